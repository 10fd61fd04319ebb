#include "engine/compiler/grammars/grammars.h"

#include "engine/compiler/grammars/grammar_texts.h"

#include <QStringList>

namespace vorn {

namespace {

// The grammar files are kept with plain line feeds; the texts use CR LF.
QString withCrLf(const char* text) {
    QString s = QString::fromUtf8(text);
    s.remove(u'\r');
    if (s.endsWith(u'\n')) s.chop(1);
    return s.split(u'\n').join(QStringLiteral("\r\n"));
}

} // namespace

const QString& reVOZOZA_GRAMMAR() {
    static const QString text = withCrLf(grammar_texts::pascal);
    return text;
}

const QString& atBASIC_GRAMMAR() {
    static const QString text = withCrLf(grammar_texts::basic);
    return text;
}

} // namespace vorn
