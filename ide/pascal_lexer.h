#pragma once

// The editor's Pascal highlighter: the script dialect's 93 keywords, strings
// between apostrophes and between double quotes, the three comment forms,
// numbers, symbols, and the fold levels of the blocks. It styles only the
// range the editor asks for, one line at a time from the start of a line;
// what a line hands on to the next (an open comment, the block depth) is
// kept in the line's state, so an edit re-styles from its own line on.

#include <Qsci/qscilexercustom.h>

namespace vorn::ide {

class PascalLexer : public QsciLexerCustom {
public:
    enum Style {
        Default = 0,
        Comment = 1,            // { ... }
        CommentParenthesis = 2, // (* ... *)
        CommentLine = 3,        // // to the end of the line
        Keyword = 4,
        SingleQuotedString = 5,
        DoubleQuotedString = 6,
        Number = 7,
        HexNumber = 8, // $ and hexadecimal digits
        Symbol = 9,
    };

    explicit PascalLexer(QObject* parent = nullptr);

    const char* language() const override;
    QString description(int style) const override;
    const char* keywords(int set) const override;
    void styleText(int start, int end) override;

    // What QScintilla's auto-indentation and word handling read.
    const char* blockStart(int* style = nullptr) const override;
    const char* blockStartKeyword(int* style = nullptr) const override;
    const char* blockEnd(int* style = nullptr) const override;
    int braceStyle() const override;
    QStringList autoCompletionWordSeparators() const override;

    // The keywords, blank-separated, in lower case (matching ignores case).
    static const char* keywordList();
};

} // namespace vorn::ide
