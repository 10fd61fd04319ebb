#include "engine/compiler/grammars/grammars.h"

#include "engine/compiler/grammars/grammar_texts.h"

namespace vorn {

// The grammar files are kept with plain line feeds, which the parser's reader
// takes as they are.
const QString& reVOZOZA_GRAMMAR() {
    static const QString text = QString::fromUtf8(grammar_texts::pascal);
    return text;
}

const QString& atBASIC_GRAMMAR() {
    static const QString text = QString::fromUtf8(grammar_texts::basic);
    return text;
}

} // namespace vorn
