#pragma once

// A small in-memory project, the host object VORN registered with a
// scripter, and the host's log lines collected: what the project tests run
// real Pascal scripts against.

#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/scripting/scripter.h"
#include "platform/json/json_helpers.h"
#include "platform/rtl/format_settings.h"
#include "project/data_accessor.h"
#include "project/project.h"
#include "project/script_objects.h"

#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vorn::test {

inline TResultRef makeValue(TResultDatatype type) {
    auto v = std::make_shared<TResult>();
    v->dataType = type;
    return v;
}
inline TResultRef dbl(double d) {
    auto v = makeValue(TResultDatatype::rdtDouble);
    v->valueDouble = d;
    return v;
}
inline TResultRef boolean(bool b) {
    auto v = makeValue(TResultDatatype::rdtBoolean);
    v->valueBoolean = b;
    return v;
}
inline TResultRef str(const QString& s) {
    auto v = makeValue(TResultDatatype::rdtString);
    v->valueString = s;
    return v;
}
inline TResultRef err(const QString& s) {
    auto v = makeValue(TResultDatatype::rdtError);
    v->valueError = s;
    return v;
}
inline QUuid guid(const char* text) {
    return *json::parseGuid(QString::fromLatin1(text));
}

// What the routine libraries will give scripts, for the tests' scripts:
// the object T with T.Null, T.Empty, T.IsNull(v), T.IsEmpty(v), T.High(v), T.Matrix.
class ScriptTestTools {
public:
    Variant Null() const { return Variant::null(); }
    Variant Empty() const { return Variant(); }
    bool IsNull(const Variant& v) const { return v.followed().isNull(); }
    bool IsEmpty(const Variant& v) const { return v.followed().isEmpty(); }
    std::int32_t High(const Variant& v) const { return v.followed().arrayHigh(); }
    // A two-by-two array of empty values.
    Variant Matrix() const {
        const std::int32_t bounds[] = {0, 1, 0, 1};
        return Variant::createArray(bounds);
    }
};
VORN_RTTI_DECLARE_CLASS(ScriptTestTools);

struct DataChange {
    QString key;
    Variant value; // as the script passed it
};

class ProjectScripts : public ::testing::Test {
protected:
    // With `allObjects`, the scripter gets every object the IDE registers
    // (State, DynamicUIConfiguration, Utilities, the constants); else VORN only.
    explicit ProjectScripts(bool allObjects = false) : format(FormatSettings::invariant()) {
        project.SetAccessorOwner(accessor);
        project.OnLog = TProjectLogEvent::call(&logLine);
        project.OnDataChanged = TProjectDataChangedEvent::call(&dataChanged);
        if (allObjects)
            RegisterScriptObjects(scripter, accessor, objects);
        else
            RegisterDataAccessor(scripter, accessor);
        scripter.DefineClassByRTTI(rtti::classOf<ScriptTestTools>());
        scripter.AddObject(QStringLiteral("T"), &tools, rtti::classOf<ScriptTestTools>());
    }

    // Runs a Pascal main block with the untyped globals R, A and B (or the
    // given declarations); returns
    // the run-time error's message, or "" when the run ended normally.
    QString run(const QString& body, const QString& variables = QStringLiteral("var R, A, B;")) {
        log.clear();
        scripter.SetSourceCode({variables, QStringLiteral("begin"), body, QStringLiteral("end.")});
        try {
            scripter.Execute();
        } catch (const EraDizedierRuntime& e) {
            return e.OriginalMessage();
        }
        return QString();
    }
    // Compiles `lines`; the compile error's message, or "" when they compiled.
    QString compile(const QStringList& lines) {
        scripter.SetSourceCode(lines);
        try {
            scripter.Compile();
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    }
    Variant global(const char16_t* name) const {
        return scripter.ScriptInfo()->Globals().FindByName(name)->Value();
    }
    Variant result() const { return global(u"R"); }

    ScopedFormatSettings format;
    TProject project;
    TDataAccessor accessor;
    ScriptObjects objects;
    TraDizedier scripter;
    ScriptTestTools tools;
    QStringList log;
    std::vector<DataChange> changes;
    std::function<void(TProject&, const QString&)> logLine = [this](TProject& sender, const QString& line) {
        EXPECT_EQ(&sender, &project);
        log << line;
    };
    std::function<void(TProject&, const QString&, const Variant&)> dataChanged =
        [this](TProject& sender, const QString& key, const Variant& value) {
            EXPECT_EQ(&sender, &project);
            changes.push_back({key, value});
        };
};

} // namespace vorn::test
