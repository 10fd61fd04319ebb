#include "ide/pascal_lexer.h"

#include "platform/rtl/ascii_case.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorn::ide {

namespace {

using Sci = QsciScintillaBase;

// Fold levels as QScintilla reads them: a base level, the depth added, and a
// flag on the line whose blocks open more than they close.
constexpr int kFoldLevelBase = 0x400;
constexpr int kFoldLevelHeader = 0x2000;
constexpr int kFoldLevelMax = 0xFFF;
constexpr int kMaxDepth = kFoldLevelMax - kFoldLevelBase;
// Depths up to this one remember whether their block is a record.
constexpr int kRecordDepths = 16;
// How far a block decision looks for the next token past blanks and
// comments, so that an unclosed comment after "class" cannot make every
// keystroke below it restyle from there.
constexpr long kLookAheadBytes = 4096;

enum OpenComment { NoComment = 0, BraceComment = 1, ParenthesisComment = 2 };

// What a line hands on to the next, kept in the line's state.
struct LineState {
    int comment = NoComment;
    // The line's blocks depend on text after its end ("class" followed by a
    // later line's word): an edit further down re-styles this line too.
    bool looksAhead = false;
    int depth = 0;
    // Bit d-1 set: the block at depth d is a record, where "case" opens no block.
    unsigned records = 0;

    static LineState decode(long value) {
        LineState state;
        state.comment = int(value & 3);
        state.looksAhead = (value & 4) != 0;
        state.depth = int((value >> 3) & 0xFFF);
        state.records = unsigned((value >> 15) & 0xFFFF);
        return state;
    }
    int encode() const { return comment | (looksAhead ? 4 : 0) | (depth << 3) | int(records << 15); }
    bool inRecord() const {
        return depth > 0 && depth <= kRecordDepths && (records & (1u << (depth - 1))) != 0;
    }
    void open(bool record) {
        if (depth >= kMaxDepth) return;
        ++depth;
        if (depth > kRecordDepths) return;
        if (record)
            records |= 1u << (depth - 1);
        else
            records &= ~(1u << (depth - 1));
    }
    void close() {
        if (depth == 0) return;
        if (depth <= kRecordDepths) records &= ~(1u << (depth - 1));
        --depth;
    }
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Bytes of multi-byte UTF-8 characters count as letters: "Größe" is one word.
bool isWordStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool isWordChar(char c) {
    return isWordStart(c) || isDigit(c);
}
bool isSymbol(char c) {
    return std::string_view(" ,;:.(){}[]=+-*/^%<>#").find(c) != std::string_view::npos;
}
char lower(char c) {
    return char(asciiLower(static_cast<unsigned char>(c)));
}

const std::unordered_set<std::string_view>& keywordSet() {
    static const std::unordered_set<std::string_view> set = [] {
        std::unordered_set<std::string_view> words;
        const std::string_view list = PascalLexer::keywordList();
        size_t from = 0;
        while (from < list.size()) {
            size_t to = list.find(' ', from);
            if (to == std::string_view::npos) to = list.size();
            if (to > from) words.insert(list.substr(from, to - from));
            from = to + 1;
        }
        return words;
    }();
    return set;
}

// One styling pass over whole lines: styles, fold levels and line states.
class StylingPass {
public:
    StylingPass(PascalLexer& lexer, QsciScintilla& editor, int firstLine, int lastLine)
        : m_lexer(lexer), m_editor(editor), m_firstLine(firstLine), m_lastLine(lastLine) {
        m_length = m_editor.SendScintilla(Sci::SCI_GETLENGTH);
        m_from = lineStart(firstLine);
        m_to = lineStart(lastLine + 1);
        m_text.assign(size_t(m_to - m_from) + 1, '\0');
        if (m_to > m_from) m_editor.SendScintilla(Sci::SCI_GETTEXTRANGE, m_from, m_to, m_text.data());
    }

    void run() {
        LineState state;
        if (m_firstLine > 0)
            state = LineState::decode(m_editor.SendScintilla(Sci::SCI_GETLINESTATE, m_firstLine - 1));
        m_afterDot = m_firstLine > 0 && followsMemberDot(m_from);
        m_lexer.startStyling(int(m_from));
        for (int line = m_firstLine; line <= m_lastLine; ++line) {
            const long start = lineStart(line);
            const long end = lineStart(line + 1);
            long contentEnd = end;
            while (contentEnd > start && (at(contentEnd - 1) == '\n' || at(contentEnd - 1) == '\r'))
                --contentEnd;
            const int depthBefore = state.depth;
            styleLine(state, start, contentEnd, end);
            // Lines up to the one a look-ahead reached are styled again with it.
            state.looksAhead = m_decidedAt >= contentEnd;

            int level = kFoldLevelBase + depthBefore;
            if (state.depth > depthBefore) level |= kFoldLevelHeader;
            if (m_editor.SendScintilla(Sci::SCI_GETFOLDLEVEL, line) != level)
                m_editor.SendScintilla(Sci::SCI_SETFOLDLEVEL, line, level);
            const int encoded = state.encode();
            if (m_editor.SendScintilla(Sci::SCI_GETLINESTATE, line) != encoded)
                m_editor.SendScintilla(Sci::SCI_SETLINESTATE, line, encoded);
        }
    }

private:
    long lineStart(int line) const {
        const long lines = m_editor.SendScintilla(Sci::SCI_GETLINECOUNT);
        if (line >= lines) return m_length;
        return m_editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
    }

    // The byte at a document position: from the fetched lines, else from the
    // editor; 0 outside the document.
    char at(long pos) const {
        if (pos >= m_from && pos < m_to) return m_text[size_t(pos - m_from)];
        if (pos < 0 || pos >= m_length) return '\0';
        return char(m_editor.SendScintilla(Sci::SCI_GETCHARAT, pos));
    }

    long skipBlanksBackward(long pos) const {
        while (pos >= 0 && isBlank(at(pos)))
            --pos;
        return pos;
    }

    // Where the token after `pos` starts, past blanks and the three comment
    // forms, across lines; the document's length at its end, and -1 when no
    // token starts within the look-ahead. Records how far it read.
    long nextTokenStart(long pos) {
        const long limit = std::min(m_length, pos + kLookAheadBytes);
        while (pos < limit) {
            const char c = at(pos);
            const char next = pos + 1 < limit ? at(pos + 1) : '\0';
            if (isBlank(c)) {
                ++pos;
            } else if (c == '{' || (c == '(' && next == '*')) {
                const std::string_view closing = c == '{' ? "}" : "*)";
                const long close = find(closing, pos + long(closing.size()), limit);
                pos = close < 0 ? limit : close + long(closing.size());
            } else if (c == '/' && next == '/') {
                while (pos < limit && at(pos) != '\n' && at(pos) != '\r')
                    ++pos;
            } else {
                decidedAt(pos);
                return pos;
            }
        }
        decidedAt(pos);
        return pos < m_length ? -1 : m_length;
    }

    long find(std::string_view what, long from, long to) const {
        for (long pos = from; pos + long(what.size()) <= to; ++pos) {
            size_t matched = 0;
            while (matched < what.size() && at(pos + long(matched)) == what[matched])
                ++matched;
            if (matched == what.size()) return pos;
        }
        return -1;
    }

    std::string lowerWord(long from, long to) const {
        std::string word;
        for (long pos = from; pos < to && word.size() < 16; ++pos)
            word += lower(at(pos));
        return word;
    }

    long wordEnd(long pos) const {
        while (pos < m_length && isWordChar(at(pos)))
            ++pos;
        return pos;
    }

    void style(long length, int style) {
        if (length > 0) m_lexer.setStyling(int(length), style);
    }

    // Whether the code before `pos`, past blanks and line breaks, ends in a
    // member access's dot. The lines before `pos` are styled already, so a
    // dot in a comment or a string shows in its style.
    bool followsMemberDot(long pos) const {
        const long before = skipBlanksBackward(pos - 1);
        return before >= 0 && at(before) == '.' && at(before - 1) != '.' &&
               m_editor.SendScintilla(Sci::SCI_GETSTYLEAT, before) == PascalLexer::Symbol;
    }

    // Records that a block decision read the text up to `pos`.
    void decidedAt(long pos) { m_decidedAt = std::max(m_decidedAt, pos); }

    // "class" opens no block before a class member ("class function"), in a
    // class reference ("class of"), as a forward declaration ("class;") or as
    // a declaration without members ("class(TBase);"). In a type declaration
    // ("TFoo = class") a routine or field word after it is the class's first
    // member. Comments between "class" and the word are skipped.
    bool classOpensBlock(long from, long after) {
        const long next = nextTokenStart(after);
        if (next < 0) return true;
        const char c = at(next);
        if (c == ';') return false;
        if (c == '(') {
            long pos = next + 1;
            while (pos < m_length &&
                   (isWordChar(at(pos)) || isBlank(at(pos)) || at(pos) == '.' || at(pos) == ','))
                ++pos;
            if (at(pos) != ')') return true;
            const long semicolon = nextTokenStart(pos + 1);
            return semicolon < 0 || at(semicolon) != ';';
        }
        if (!isWordStart(c)) return true;
        const std::string word = lowerWord(next, wordEnd(next));
        if (word == "of") return false;
        const long before = skipBlanksBackward(from - 1);
        if (before >= 0 && at(before) == '=') return true;
        static const std::unordered_set<std::string_view> members = {
            "function", "procedure", "var", "property", "constructor", "destructor", "operator"};
        return members.count(word) == 0;
    }

    // "interface" opens a block only as a type ("= interface"), not as the
    // unit section, which has no "end", and not as a forward declaration.
    bool interfaceOpensBlock(long from, long after) {
        const long before = skipBlanksBackward(from - 1);
        if (before < 0 || at(before) != '=') return false;
        const long next = nextTokenStart(after);
        return next < 0 || at(next) != ';';
    }

    void foldKeyword(LineState& state, const std::string& word, long from, long to) {
        if (word == "begin" || word == "try")
            state.open(false);
        else if (word == "record")
            state.open(true);
        else if (word == "case") {
            // The variant part of a record closes with the record's "end".
            if (!state.inRecord()) state.open(false);
        } else if (word == "class") {
            if (classOpensBlock(from, to)) state.open(false);
        } else if (word == "interface") {
            if (interfaceOpensBlock(from, to)) state.open(false);
        } else if (word == "end")
            state.close();
    }

    // {$region} and {$endregion} fold like a block.
    void foldDirective(LineState& state, long from, long contentEnd) {
        if (from + 2 >= contentEnd || at(from + 1) != '$') return;
        const std::string word = lowerWord(from + 2, std::min(wordEnd(from + 2), contentEnd));
        if (word == "region")
            state.open(false);
        else if (word == "endregion")
            state.close();
    }

    // Styles a comment from `from` (after its opening) to its closing within
    // the line, or to the end of the line and leaves it open.
    long comment(LineState& state, long start, long from, long contentEnd, long end, int kind) {
        const std::string_view closing = kind == BraceComment ? "}" : "*)";
        const int commentStyle =
            kind == BraceComment ? PascalLexer::Comment : PascalLexer::CommentParenthesis;
        const long close = find(closing, from, contentEnd);
        if (close < 0) {
            style(end - start, commentStyle);
            state.comment = kind;
            return end;
        }
        const long after = close + long(closing.size());
        style(after - start, commentStyle);
        state.comment = NoComment;
        return after;
    }

    void styleLine(LineState& state, long start, long contentEnd, long end) {
        long pos = start;
        if (state.comment != NoComment) {
            pos = comment(state, pos, pos, contentEnd, end, state.comment);
            m_afterDot = false;
        }
        while (pos < contentEnd) {
            const char c = at(pos);
            const char next = pos + 1 < contentEnd ? at(pos + 1) : '\0';
            long tokenEnd = pos + 1;
            int tokenStyle = PascalLexer::Default;
            if (c == '{') {
                foldDirective(state, pos, contentEnd);
                pos = comment(state, pos, pos + 1, contentEnd, end, BraceComment);
                m_afterDot = false;
                continue;
            }
            if (c == '(' && next == '*') {
                pos = comment(state, pos, pos + 2, contentEnd, end, ParenthesisComment);
                m_afterDot = false;
                continue;
            }
            if (c == '/' && next == '/') {
                style(end - pos, PascalLexer::CommentLine);
                pos = end;
                m_afterDot = false;
                continue;
            }
            if (c == '\'' || c == '"') {
                // An unclosed string ends with its line.
                const long close = find(std::string_view(&c, 1), pos + 1, contentEnd);
                tokenEnd = close < 0 ? contentEnd : close + 1;
                tokenStyle = c == '"' ? PascalLexer::DoubleQuotedString : PascalLexer::SingleQuotedString;
            } else if (isDigit(c)) {
                tokenEnd = numberEnd(pos, contentEnd);
                tokenStyle = PascalLexer::Number;
            } else if (c == '$') {
                while (tokenEnd < contentEnd && isHexDigit(at(tokenEnd)))
                    ++tokenEnd;
                tokenStyle = tokenEnd > pos + 1 ? PascalLexer::HexNumber : PascalLexer::Default;
            } else if (isWordStart(c)) {
                tokenEnd = std::min(wordEnd(pos), contentEnd);
                const std::string word = lowerWord(pos, tokenEnd);
                // A member name after a dot ("List.End") is never a keyword.
                if (!m_afterDot && tokenEnd - pos <= 16 && keywordSet().count(word) != 0) {
                    tokenStyle = PascalLexer::Keyword;
                    foldKeyword(state, word, pos, tokenEnd);
                }
            } else if (isSymbol(c)) {
                tokenStyle = PascalLexer::Symbol;
            }
            style(tokenEnd - pos, tokenStyle);
            // A single dot, not one of a range's two, introduces a member.
            if (c == '.')
                m_afterDot = next != '.' && at(pos - 1) != '.';
            else if (!isBlank(c))
                m_afterDot = false;
            pos = tokenEnd;
        }
        // The line break is a symbol.
        if (pos < end) style(end - pos, PascalLexer::Symbol);
    }

    // Digits, a fraction ("1..2" is a range, not a fraction) and an exponent.
    long numberEnd(long pos, long contentEnd) const {
        auto digits = [&](long p) {
            while (p < contentEnd && isDigit(at(p)))
                ++p;
            return p;
        };
        pos = digits(pos);
        if (pos + 1 < contentEnd && at(pos) == '.' && isDigit(at(pos + 1))) pos = digits(pos + 1);
        if (pos + 1 < contentEnd && (at(pos) == 'e' || at(pos) == 'E')) {
            long exponent = pos + 1;
            if ((at(exponent) == '+' || at(exponent) == '-') && exponent + 1 < contentEnd) ++exponent;
            if (isDigit(at(exponent))) pos = digits(exponent);
        }
        return pos;
    }

    PascalLexer& m_lexer;
    QsciScintilla& m_editor;
    int m_firstLine;
    int m_lastLine;
    long m_length = 0;
    long m_from = 0;
    long m_to = 0;
    std::vector<char> m_text;
    long m_decidedAt = -1;
    // The last token was a member access's dot.
    bool m_afterDot = false;
};

} // namespace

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

PascalLexer::PascalLexer(QObject* parent) : QsciLexerCustom(parent) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10); // 13 pixels at 96 dots per inch; QScintilla sizes fonts in points
    setDefaultFont(font);
    setFont(font);
    setDefaultColor(Qt::black);
    setColor(Qt::black, -1);

    QFont bold = font;
    bold.setBold(true);
    QFont italic = font;
    italic.setItalic(true);

    setColor(QColor(0, 128, 0), Keyword);
    setFont(bold, Keyword);
    for (int style : {SingleQuotedString, DoubleQuotedString})
        setColor(Qt::blue, style);
    setColor(Qt::red, Symbol);
    for (int style : {Comment, CommentParenthesis, CommentLine}) {
        setFont(italic, style);
        setColor(Qt::darkGray, style);
    }
    for (int style : {Number, HexNumber}) {
        setFont(bold, style);
        setColor(QColor(255, 0, 255), style);
    }
}

const char* PascalLexer::language() const {
    return "Pascal";
}

QString PascalLexer::description(int style) const {
    switch (style) {
    case Default:
        return QStringLiteral("Default");
    case Comment:
        return QStringLiteral("'{ ... }' style comment");
    case CommentParenthesis:
        return QStringLiteral("'(* ... *)' style comment");
    case CommentLine:
        return QStringLiteral("Line comment");
    case Keyword:
        return QStringLiteral("Keyword");
    case SingleQuotedString:
        return QStringLiteral("Single-quoted string");
    case DoubleQuotedString:
        return QStringLiteral("Double-quoted string");
    case Number:
        return QStringLiteral("Number");
    case HexNumber:
        return QStringLiteral("Hexadecimal number");
    case Symbol:
        return QStringLiteral("Symbol");
    default:
        return QString();
    }
}

const char* PascalLexer::keywords(int set) const {
    return set == 1 ? keywordList() : nullptr;
}

void PascalLexer::styleText(int start, int end) {
    QsciScintilla* scintilla = editor();
    if (!scintilla || end <= start) return;
    int firstLine = int(scintilla->SendScintilla(Sci::SCI_LINEFROMPOSITION, start));
    // A line whose blocks depend on later lines is styled again with them.
    while (firstLine > 0 &&
           LineState::decode(scintilla->SendScintilla(Sci::SCI_GETLINESTATE, firstLine - 1)).looksAhead)
        --firstLine;
    const int lastLine = int(scintilla->SendScintilla(Sci::SCI_LINEFROMPOSITION, end - 1));
    StylingPass(*this, *scintilla, firstLine, std::max(firstLine, lastLine)).run();
}

// The words and styles are those of QScintilla's own Pascal lexer, which the
// editor's auto-indentation was built on: "begin" and "end" are looked for in
// the symbol style, which no word has, so only the keywords of
// blockStartKeyword indent the line that follows them.
const char* PascalLexer::blockStart(int* style) const {
    if (style) *style = Symbol;
    return "begin";
}

const char* PascalLexer::blockStartKeyword(int* style) const {
    if (style) *style = Keyword;
    return "case class do else for then private protected public published repeat try while type";
}

const char* PascalLexer::blockEnd(int* style) const {
    if (style) *style = Symbol;
    return "end";
}

int PascalLexer::braceStyle() const {
    return Symbol;
}

QStringList PascalLexer::autoCompletionWordSeparators() const {
    return {QStringLiteral("."), QStringLiteral("^")};
}

} // namespace vorn::ide
