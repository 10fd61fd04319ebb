#include "engine/compiler/grammars/grammars.h"

#include "engine/compiler/grammar_build.h"

namespace vorn {

namespace {

// A string of its own holding the grammar's text (the scripters load the lines instead).
QString textOf(const grammar::BuiltinGrammar& builtin) {
    return QString(reinterpret_cast<const QChar*>(builtin.characters.data() + builtin.text.at),
                   builtin.text.size);
}

} // namespace

// The grammar files are kept with plain line feeds, which the parser's reader
// takes as they are.
const QString& reVOZOZA_GRAMMAR() {
    static const QString text = textOf(grammar::pascalGrammar);
    return text;
}

const QString& atBASIC_GRAMMAR() {
    static const QString text = textOf(grammar::basicGrammar);
    return text;
}

const QStringList& reVOZOZA_GRAMMAR_LINES() {
    static const QStringList lines = grammar::pascalGrammar.lineList();
    return lines;
}

const QStringList& atBASIC_GRAMMAR_LINES() {
    static const QStringList lines = grammar::basicGrammar.lineList();
    return lines;
}

} // namespace vorn
