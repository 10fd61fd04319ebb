// The editor's Pascal highlighter: token styles, comments that run over
// lines and follow edits, fold levels, and the auto-indentation that
// QScintilla derives from the highlighter's block words.

#include "ide/pascal_lexer.h"
#include "ide/script_editor.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

using Sci = QsciScintillaBase;
// SCI_GETFOLDLEVEL packs a line's depth into its low twelve bits, offset by kFoldBase, and sets
// the kFoldHeader bit on a line that opens a fold; foldLevels undoes both.
constexpr int kFoldBase = 0x400;
constexpr int kFoldHeader = 0x2000;

// Styles the text to its end from where styling stopped (an edit moves that
// back to the edited position), as painting does.
void styleAll(ScriptEditor& editor) {
    // Starting at SCI_GETENDSTYLED rather than 0 makes the lexer resume in the middle of the text
    // with the state it left there, which is what the edit tests check against a fresh styling.
    editor.SendScintilla(Sci::SCI_COLOURISE, editor.SendScintilla(Sci::SCI_GETENDSTYLED), -1);
}

// Scintilla positions are byte offsets into the UTF-8 text, so pos counts bytes, not characters.
int styleAt(const ScriptEditor& editor, long pos) {
    return int(editor.SendScintilla(Sci::SCI_GETSTYLEAT, pos));
}

// The style of every byte of `token`'s last occurrence in line `line`, or
// -1 when its bytes differ, -2 when the line lacks it.
int styleOfToken(const ScriptEditor& editor, int line, const QString& token) {
    // The line is searched as UTF-8 bytes so the index found is a byte offset that adds straight
    // onto the line's start position; a character index would land short after "Größe", whose ö
    // and ß take one extra byte each.
    const QByteArray lineBytes = editor.text(line).toUtf8();
    const qsizetype index = lineBytes.lastIndexOf(token.toUtf8());
    if (index < 0) return -2;
    const long start = editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line) + long(index);
    const int style = styleAt(editor, start);
    // Every byte of the token must carry the first byte's style, so a token split across two
    // styles gives -1 and fails the comparison instead of passing on its first byte alone.
    for (long pos = start; pos < start + token.toUtf8().size(); ++pos)
        if (styleAt(editor, pos) != style) return -1;
    return style;
}

// Fold depth of each line, with "+" for a line that opens a fold.
QStringList foldLevels(const ScriptEditor& editor) {
    QStringList levels;
    for (int line = 0; line < editor.lineCount(); ++line) {
        const long level = editor.SendScintilla(Sci::SCI_GETFOLDLEVEL, line);
        // Example: a raw level of kFoldBase + 1 with kFoldHeader set becomes "1+", and kFoldBase
        // alone becomes "0".
        levels << QString::number((level & 0xFFF) - kFoldBase) + ((level & kFoldHeader) ? "+" : "");
    }
    return levels;
}

// Styles and fold levels of the whole text, styled to its end.
struct Highlighting {
    std::vector<int> styles;
    QStringList levels;
    // Defaulted equality compares every byte's style and every line's level, so one differing byte
    // fails an EXPECT_EQ of two results.
    bool operator==(const Highlighting&) const = default;
};

// Styling runs before any style is read, so a restyle an edit left pending is done first.
Highlighting highlightingOf(ScriptEditor& editor) {
    styleAll(editor);
    Highlighting result;
    // SCI_GETLENGTH counts bytes, so styles holds one entry per byte, with several entries for
    // each multibyte character.
    const long length = editor.SendScintilla(Sci::SCI_GETLENGTH);
    for (long pos = 0; pos < length; ++pos)
        result.styles.push_back(styleAt(editor, pos));
    result.levels = foldLevels(editor);
    return result;
}

Highlighting freshHighlightingOf(const QStringList& lines) {
    // A new editor has no styling history, so its result is what the lexer gives a text it sees
    // whole; the edit tests use it as the reference.
    ScriptEditor fresh;
    fresh.setLines(lines);
    return highlightingOf(fresh);
}

TEST(PascalLexer, HighlighterStylesEveryTokenKind) {
    struct Case {
        const char* line;
        const char* token; // its last occurrence in the line
        int style;
    };
    // Each line is followed by "next" so the second check catches any state, such as an open
    // comment, that leaks across the line end.
    const Case cases[] = {
        {"begin", "begin", PascalLexer::Keyword},
        {"BeGiN", "BeGiN", PascalLexer::Keyword},
        {"x := nil; deprecated", "deprecated", PascalLexer::Keyword},
        {"x := beginning + end1;", "beginning", PascalLexer::Default},
        {"x := beginning + end1;", "end1", PascalLexer::Default},
        {"Größe := 1;", "Größe", PascalLexer::Default},
        {"a { note } b", "{ note }", PascalLexer::Comment},
        {"a { note } b", "b", PascalLexer::Default},
        {"a (* { note *) b", "(* { note *)", PascalLexer::CommentParenthesis},
        {"a (* { note *) b", "b", PascalLexer::Default},
        {"a { (* note } b", "b", PascalLexer::Default},
        {"a // note { (*", "// note { (*", PascalLexer::CommentLine},
        {"s := 'it''s';", "'it''s'", PascalLexer::SingleQuotedString},
        {"s := \"it's\"; x", "\"it's\"", PascalLexer::DoubleQuotedString},
        {"s := \"it's\"; x", "x", PascalLexer::Default},
        {"s := \"http://x\"; y", "y", PascalLexer::Default},
        {"s := \"{\"; z", "z", PascalLexer::Default},
        {"s := '(*'; z", "z", PascalLexer::Default},
        {"s := 'a\"b'; z", "z", PascalLexer::Default},
        {"s := \"a'b\"; z", "z", PascalLexer::Default},
        {"s := 'open", "'open", PascalLexer::SingleQuotedString},
        {"x := 42;", "42", PascalLexer::Number},
        {"x := 3.14;", "3.14", PascalLexer::Number},
        {"x := 1.5e-3;", "1.5e-3", PascalLexer::Number},
        {"a[1..9]", "1", PascalLexer::Number},
        {"a[1..9]", "..", PascalLexer::Symbol},
        {"a[1..9]", "9", PascalLexer::Number},
        {"x := $1F;", "$1F", PascalLexer::HexNumber},
        {"c := #13#$0A;", "#", PascalLexer::Symbol},
        {"c := #13#$0A;", "13", PascalLexer::Number},
        {"c := #13#$0A;", "$0A", PascalLexer::HexNumber},
        {"x := a + b - c * d / e ^ f % g;", " + ", PascalLexer::Symbol},
        {"x := a + b - c * d / e ^ f % g;", " - ", PascalLexer::Symbol},
        {"x := a + b - c * d / e ^ f % g;", " * ", PascalLexer::Symbol},
        {"x := a + b - c * d / e ^ f % g;", " / ", PascalLexer::Symbol},
        {"x := a + b - c * d / e ^ f % g;", " ^ ", PascalLexer::Symbol},
        {"x := a + b - c * d / e ^ f % g;", " % ", PascalLexer::Symbol},
        {"if (a<>b) and (c[1]>=d), e: f.g;", "(", PascalLexer::Symbol},
        {"if (a<>b) and (c[1]>=d), e: f.g;", "<>", PascalLexer::Symbol},
        {"if (a<>b) and (c[1]>=d), e: f.g;", "[", PascalLexer::Symbol},
        {"if (a<>b) and (c[1]>=d), e: f.g;", "]>=", PascalLexer::Symbol},
        {"if (a<>b) and (c[1]>=d), e: f.g;", "), ", PascalLexer::Symbol},
        {"if (a<>b) and (c[1]>=d), e: f.g;", ": ", PascalLexer::Symbol},
        {"if (a<>b) and (c[1]>=d), e: f.g;", ".", PascalLexer::Symbol},
        {"x := y;", ";", PascalLexer::Symbol},
    };
    for (const Case& c : cases) {
        ScriptEditor editor;
        // A new editor per case keeps a string or comment left open by one case off the next
        // case's lines.
        editor.setLines({QString::fromUtf8(c.line), "next"});
        styleAll(editor);
        EXPECT_EQ(styleOfToken(editor, 0, QString::fromUtf8(c.token)), c.style) << c.line << " / " << c.token;
        // Nothing but a block comment reaches the next line.
        EXPECT_EQ(styleOfToken(editor, 1, "next"), PascalLexer::Default) << c.line;
    }
}

TEST(PascalLexer, BlockCommentsRunOverLinesAndFollowEdits) {
    ScriptEditor editor;
    editor.setLines({"a := 1; {", "b := 'x';", "} c := 2;", "(* d", "} e", "*) f"});
    styleAll(editor);
    EXPECT_EQ(styleOfToken(editor, 0, "{"), PascalLexer::Comment);
    EXPECT_EQ(styleOfToken(editor, 1, "b := 'x';"), PascalLexer::Comment);
    EXPECT_EQ(styleOfToken(editor, 2, "}"), PascalLexer::Comment);
    EXPECT_EQ(styleOfToken(editor, 2, "c"), PascalLexer::Default);
    EXPECT_EQ(styleOfToken(editor, 4, "} e"), PascalLexer::CommentParenthesis);
    EXPECT_EQ(styleOfToken(editor, 5, "*)"), PascalLexer::CommentParenthesis);
    EXPECT_EQ(styleOfToken(editor, 5, "f"), PascalLexer::Default);

    // Closing the comment on its own line makes the next lines code again.
    editor.insertAt(QStringLiteral(" }"), 0, 9);
    styleAll(editor);
    EXPECT_EQ(styleOfToken(editor, 1, "b"), PascalLexer::Default);
    EXPECT_EQ(styleOfToken(editor, 1, "'x'"), PascalLexer::SingleQuotedString);
    EXPECT_EQ(styleOfToken(editor, 2, "}"), PascalLexer::Symbol);
    // Matching a fresh editor shows the restyle after the edit reached every later line, not just
    // the edited one.
    EXPECT_EQ(highlightingOf(editor), freshHighlightingOf(editor.lines()));

    // Opening one further down turns the rest into comment until its close.
    editor.insertAt(QStringLiteral("{"), 1, 0);
    styleAll(editor);
    EXPECT_EQ(styleOfToken(editor, 1, "{b := 'x';"), PascalLexer::Comment);
    EXPECT_EQ(styleOfToken(editor, 2, "c"), PascalLexer::Default);
    EXPECT_EQ(highlightingOf(editor), freshHighlightingOf(editor.lines()));
}

TEST(PascalLexer, BlocksFoldFromTheirOpeningWordToTheirEnd) {
    ScriptEditor editor;
    editor.setLines({
        "unit U;",                            // 0
        "interface",                          // 1: the unit section has no end
        "type",                               // 2
        "  TFoo = class(TObject)",            // 3
        "    class function F: Integer;",     // 4
        "    R: record",                      // 5
        "      a: Integer;",                  // 6
        "      case b: Integer of",           // 7: a record's variant part
        "        0: (c: Integer);",           // 8
        "    end;",                           // 9
        "  end;",                             // 10
        "  TRef = class of TFoo;",            // 11
        "  TFwd = class;",                    // 12
        "  TBare = class(TObject);",          // 13
        "  IBar = interface",                 // 14
        "  end;",                             // 15
        "  TBar = class",                     // 16
        "  end;",                             // 17
        "procedure P;",                       // 18
        "begin",                              // 19
        "  try",                              // 20
        "    case k of 1: ; end;",            // 21
        "    s := 'begin'; { begin } // try", // 22
        "  finally end;",                     // 23
        "  repeat until x;",                  // 24
        "end;",                               // 25
        "{$REGION 'r'}",                      // 26
        "x;",                                 // 27
        "{$endregion}",                       // 28
        "end; end;",                          // 29: more ends than blocks
        "x;",                                 // 30
    });
    styleAll(editor);
    EXPECT_EQ(foldLevels(editor), QStringList({"0", "0", "0", "0+", "1",  "1+", "2", "2", "2",  "2",  "1",
                                               "0", "0", "0", "0+", "1",  "0+", "1", "0", "0+", "1+", "2",
                                               "2", "2", "1", "1",  "0+", "1",  "1", "0", "0"}));
}
// An edit: at (line, index) insert a text, or with an empty text delete
// `remove` bytes.
struct Edit {
    int line;
    int index;
    const char* insert;
    // Bytes to delete; any value above zero makes the edit a deletion and insert is then not used.
    int remove;
};

// Applies the edits one by one and compares the highlighting after each
// with that of the same text styled from scratch.
void expectEditsRestyleAsAFreshText(const QStringList& lines, const std::vector<Edit>& edits) {
    ScriptEditor editor;
    editor.setLines(lines);
    // Styling the whole text first leaves the end-styled position at the end, so each edit's
    // restyle starts from where the edit moved it, as in the editor.
    styleAll(editor);
    // Edits accumulate: each applies to the text the earlier ones left, so one edit can open a
    // comment and a later one close it.
    for (const Edit& edit : edits) {
        if (edit.remove > 0) {
            // Both ends of the selection lie on the same line, so a deletion never joins two
            // lines.
            editor.setSelection(edit.line, edit.index, edit.line, edit.index + edit.remove);
            editor.removeSelectedText();
        } else {
            editor.insertAt(QString::fromUtf8(edit.insert), edit.line, edit.index);
        }
        // The failure message carries the whole text after the edit that broke the match.
        EXPECT_EQ(highlightingOf(editor), freshHighlightingOf(editor.lines())) << editor.text().toStdString();
    }
}

TEST(PascalLexer, EditsRestyleTheLinesAfterThemAsAFreshTextWould) {
    // Each edit changes what later lines inherit: comments, block depth,
    // look-ahead.
    expectEditsRestyleAsAFreshText(
        {"type", "  TFoo = class", "", "    x: Integer;", "  end;", "begin", "  x := 1;", "end;"},
        {
            {0, 0, "{ ", 0},
            {3, 0, "}", 0},
            {0, 0, "", 2},
            {3, 0, "", 1},
            {1, 14, "(*", 0},
            {5, 0, "*)", 0},
            {1, 14, "", 2},
            {2, 0, "function ", 0},
            {2, 0, "", 9},
            {4, 2, "end; ", 0},
            {1, 14, "\"{\"", 0},
            {1, 14, "'", 0},
            {1, 0, "  IX = ", 0},
            {2, 0, "end;", 0},
            {6, 0, "begin", 0},
            {6, 0, "", 5},
        });
}

TEST(PascalLexer, CommentsAfterClassAreSkippedWhenDecidingItsBlock) {
    struct Case {
        QStringList lines;
        QStringList levels;
    };
    const Case cases[] = {
        {{"TFoo = class // note", "  x: Integer;", "end;", "x;"}, {"0+", "1", "1", "0"}},
        {{"TFoo = class { note }", "  x: Integer;", "end;", "x;"}, {"0+", "1", "1", "0"}},
        {{"TFoo = class (* note *)", "  x: Integer;", "end;", "x;"}, {"0+", "1", "1", "0"}},
        {{"TFoo = class { one", "  two } // three", "", "  x: Integer;", "end;", "x;"},
         {"0+", "1", "1", "1", "1", "0"}},
        // A routine after "= class" is the class's first member.
        {{"TFoo = class // note", "  function F: Integer;", "end;", "x;"}, {"0+", "1", "1", "0"}},
        {{"TFoo = class", "  procedure P;", "end;", "x;"}, {"0+", "1", "1", "0"}},
        {{"TFoo = class(TBase) // note", "  x: Integer;", "end;", "x;"}, {"0+", "1", "1", "0"}},
        {{"TFoo = class { later };", "x;"}, {"0", "0"}},
        {{"TFoo = class(TBase) { no members };", "x;"}, {"0", "0"}},
        {{"TRef = class // reference", "  of TFoo;", "x;"}, {"0", "0", "0"}},
        // A class member's "class" opens no block, whatever comment follows.
        {{"TFoo = class", "  class { note } function F: Integer;", "  class // note", "  var V: Integer;",
          "end;", "x;"},
         {"0+", "1", "1", "1", "1", "0"}},
        {{"IBar = interface // note", "end;", "x;"}, {"0+", "1", "0"}},
        {{"IBar = interface { later };", "x;"}, {"0", "0"}},
    };
    // Each case is styled from scratch in a new editor, so no case inherits another's fold state.
    for (const Case& c : cases) {
        ScriptEditor editor;
        editor.setLines(c.lines);
        styleAll(editor);
        EXPECT_EQ(foldLevels(editor), c.levels) << c.lines.join('|').toStdString();
    }
    // Editing a comment the decision passed over restyles the class's line.
    expectEditsRestyleAsAFreshText(
        {"type", "  TFoo = class { note", "    more }", "    function F: Integer;", "  end;", "x;"},
        {{3, 4, "; ", 0},
         {3, 4, "", 2},
         {2, 9, "", 1},
         {2, 9, "}", 0},
         {3, 4, "of ", 0},
         {3, 4, "", 3},
         {3, 0, "// ", 0},
         {4, 2, "; ", 0},
         {4, 2, "", 2},
         {3, 0, "", 3}});
}

// A word after a dot, with spaces or a line break between them, is a member name and styles
// Default; a comment between them breaks that, as does a dot inside a comment or string, and a dot
// after "end" leaves it a keyword.
TEST(PascalLexer, MemberNamesAfterADotAreIdentifiers) {
    struct Case {
        QStringList lines;
        int line;
        const char* token; // its last occurrence in the line
        int style;
    };
    const Case cases[] = {
        {{"List.End;"}, 0, "End", PascalLexer::Default},
        {{"if X.Begin then"}, 0, "Begin", PascalLexer::Default},
        {{"if X.Begin then"}, 0, "then", PascalLexer::Keyword},
        {{"List.Type := 1;"}, 0, "Type", PascalLexer::Default},
        {{"Obj . End;"}, 0, "End", PascalLexer::Default},
        {{"Obj.", "  End;"}, 1, "End", PascalLexer::Default},
        {{"x := Obj.End + 1; end;"}, 0, "end", PascalLexer::Keyword},
        {{"Obj.{ note }End;"}, 0, "End", PascalLexer::Keyword},
        {{"x := 1; // see Obj.", "end;"}, 1, "end", PascalLexer::Keyword},
        {{"s := 'Obj.'; { Obj. }", "end;"}, 1, "end", PascalLexer::Keyword},
        {{"end."}, 0, "end", PascalLexer::Keyword},
    };
    for (const Case& c : cases) {
        ScriptEditor editor;
        editor.setLines(c.lines);
        styleAll(editor);
        EXPECT_EQ(styleOfToken(editor, c.line, QString::fromUtf8(c.token)), c.style)
            << c.lines.join('|').toStdString() << " / " << c.token;
    }

    ScriptEditor editor;
    editor.setLines({"begin", "  List.End;", "  if X.Begin then Obj.Try;", "  List.Type := Obj.", "    Case;",
                     "end;", "x;"});
    styleAll(editor);
    EXPECT_EQ(foldLevels(editor), QStringList({"0+", "1", "1", "1", "1", "1", "0"}));

    // A dot typed or removed at a line's end changes the next line's word,
    // which an edit of that line alone keeps.
    expectEditsRestyleAsAFreshText(
        {"begin", "  List", "  End;", "end;"},
        {{1, 6, ".", 0}, {2, 0, " ", 0}, {1, 6, "", 1}, {1, 6, " // x.", 0}, {2, 0, " ", 0}, {1, 6, "", 6}});
}

TEST(PascalLexer, StylingStopsAtTheEndOfTheRequestedLines) {
    ScriptEditor editor;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << "x := 'a'; { b";
    editor.setLines(lines);
    const long line10 = editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, 10);
    editor.SendScintilla(Sci::SCI_COLOURISE, 0, line10 + 3);
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETENDSTYLED),
              editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, 11));
    EXPECT_EQ(styleOfToken(editor, 10, "x := 'a'; { b"), PascalLexer::Comment);
}

// Types `text` key by key, as the user does; "\n" is the Return key. The
// text is styled before each key, as painting does between key strokes.
void typeText(ScriptEditor& editor, const QString& text) {
    for (const QChar ch : text) {
        // Keeping styles current before each key matters because the indent after a Return depends
        // on whether the previous line's words are code or sit in a comment or string.
        styleAll(editor);
        // Qt's letter key codes equal the upper-case character codes, so upper-casing gives the
        // key, while the event's text keeps the character actually typed.
        const int key = ch == u'\n' ? int(Qt::Key_Return) : int(ch.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch == u'\n' ? QString() : QString(ch));
        QApplication::sendEvent(&editor, &press);
    }
}

TEST(PascalLexer, AutoIndentFollowsTheBlockKeywords) {
    ScriptEditor editor;
    typeText(editor, "procedure P;\n"
                     "begin\n"
                     "if x then\n"
                     "y := 1;\n"
                     "for i := 1 to 3 do\n"
                     "begin\n"
                     "z; // then\n"
                     "s := 'do';\n"
                     "end;\n"
                     "case k of\n"
                     "1: ;\n"
                     "end;\n"
                     "end;\n");
    // Only a line after one whose last code word is "then", "do" or "of" gains four spaces, and
    // the line after that is back at column 0; "then" in a comment and "do" in a string add
    // nothing. The final "" is the line the last Return opens.
    EXPECT_EQ(editor.lines(), QStringList({"procedure P;", "begin", "if x then", "    y := 1;",
                                           "for i := 1 to 3 do", "    begin", "z; // then", "s := 'do';",
                                           "end;", "case k of", "    1: ;", "end;", "end;", ""}));
}

} // namespace
} // namespace vorn::ide
