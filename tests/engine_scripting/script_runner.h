#pragma once

// Runs small Pascal programs with a fresh scripter and reads back their
// globals or the message of the run-time error they end in.

#include "engine/model/script_info.h"
#include "engine/model/variant.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/scripting/scripter.h"

#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vorn::test {

class ScriptRunner {
public:
    // Runs the program and answers its global `name`.
    Variant global(const QString& source, const QString& name) {
        scripter.SetSourceCode(source.split(u'\n'));
        scripter.ExecuteSubroutine(QString());
        return scripter.ScriptInfo()->Globals().FindByName(name)->Value();
    }
    // The value of one expression, assigned to a variant global.
    Variant eval(const QString& expression) {
        return global(QStringLiteral("var\n  R: Variant;\nbegin\n  R := %1;\nend.").arg(expression),
                      QStringLiteral("R"));
    }
    // The message of the run-time error the expression raises; empty when it
    // runs through.
    QString evalError(const QString& expression) {
        return runError(QStringLiteral("var\n  R: Variant;\nbegin\n  R := %1;\nend.").arg(expression));
    }
    QString runError(const QString& source) {
        try {
            scripter.SetSourceCode(source.split(u'\n'));
            scripter.ExecuteSubroutine(QString());
        } catch (const EraDizedierRuntime& e) {
            // The machine appends the instruction and the stack to the
            // routine's own message.
            const QString message = e.OriginalMessage();
            const qsizetype cut = message.indexOf(QStringLiteral(" when evaluating instruction"));
            return cut < 0 ? message : message.left(cut);
        }
        return QString();
    }

    TraDizedier scripter;
};

} // namespace vorn::test
