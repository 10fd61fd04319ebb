#include "ide/pascal_lexer.h"

#include <QColor>
#include <QFont>

namespace vorn::ide {

const char* PascalLexer::keywordList() {
    return "unit interface implementation uses const program private public published protected property "
           "function finalise initialise var begin with end for to do not if then else type while repeat "
           "until "
           "break continue virtual override default class stored inherited procedure constructor destructor "
           "finally raise string try except stdcall cdecl pascal nil case reintroduce packed record message "
           "in "
           "is shl shr mod div xor or and of set downto exports library as asm dynamic object threadvar file "
           "abstract overload assembler absolute automated external register dispinterface resourcestring "
           "near "
           "far label out safecall dispid array inline forward platform deprecated";
}

PascalLexer::PascalLexer(QObject* parent) : QsciLexerPascal(parent) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10); // 13 pixels at 96 dots per inch; QScintilla sizes fonts in points
    setDefaultFont(font);
    setFont(font);
    setDefaultColor(Qt::black);
    // Folds routines and blocks, and {$region} ... {$endregion}.
    setFoldPreprocessor(true);
    setFoldCompact(false);
    setColor(Qt::black, -1);

    QFont bold = font;
    bold.setBold(true);
    QFont italic = font;
    italic.setItalic(true);

    setColor(QColor(0, 128, 0), Keyword);
    setFont(bold, Keyword);
    for (int style : {SingleQuotedString, UnclosedString, Character})
        setColor(Qt::blue, style);
    setColor(Qt::red, Operator);
    for (int style : {Comment, CommentParenthesis, CommentLine}) {
        setFont(italic, style);
        setColor(Qt::darkGray, style);
    }
    for (int style : {Number, HexNumber}) {
        setFont(bold, style);
        setColor(QColor(255, 0, 255), style);
    }
}

const char* PascalLexer::keywords(int set) const {
    if (set == 1) return keywordList();
    return QsciLexerPascal::keywords(set);
}

} // namespace vorn::ide
