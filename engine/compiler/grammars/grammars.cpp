#include "engine/compiler/grammars/grammars.h"

#include "engine/compiler/grammar_build.h"

namespace vorn {

// The grammar files are kept with plain line feeds, which the parser's reader
// takes as they are. The texts are the library's constant data, not copied.
const QString& reVOZOZA_GRAMMAR() {
    static const QString text = grammar::pascalGrammar.string(grammar::pascalGrammar.text);
    return text;
}

const QString& atBASIC_GRAMMAR() {
    static const QString text = grammar::basicGrammar.string(grammar::basicGrammar.text);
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
