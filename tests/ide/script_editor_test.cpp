// The editor boundary: QScintilla keeps UTF-8 bytes, the rest of the IDE
// sees lines of QString and 0-based line numbers.

#include "ide/script_editor.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// Each line holds characters that take more than one byte in UTF-8, one of them outside the Basic
// Multilingual Plane, so lines() must rebuild the same QStrings from the editor's bytes, with the
// empty line kept as a line of its own.
TEST(ScriptEditor, LinesRoundTripOutsideAscii) {
    ScriptEditor editor;
    const QStringList lines = {"// Größe in m²", "", "  s := 'Wärme € 😀';", "end."};
    editor.setLines(lines);
    EXPECT_EQ(editor.lines(), lines);
    EXPECT_EQ(editor.lineCount(), 4);
    editor.setCursorPosition(2, 3);
    EXPECT_EQ(editor.caretLine(), 2);
}

TEST(ScriptEditor, MarksStayOnTheirLinesAndIgnoreLinesOutsideTheText) {
    ScriptEditor editor;
    editor.setLines({"a", "b", "c"});
    editor.setBreakpointMark(1, true);
    // Setting the same mark twice does not stack: the single clear below removes it, as the check
    // after it shows.
    editor.setBreakpointMark(1, true);
    editor.setBreakpointMark(7, true);
    editor.setExecutableMark(2);
    editor.setExecutableMark(-1);
    EXPECT_TRUE(editor.hasBreakpointMark(1));
    EXPECT_FALSE(editor.hasBreakpointMark(7));
    EXPECT_TRUE(editor.hasExecutableMark(2));
    editor.setBreakpointMark(1, false);
    EXPECT_FALSE(editor.hasBreakpointMark(1));
    editor.clearExecutableMarks();
    EXPECT_FALSE(editor.hasExecutableMark(2));

    editor.setActiveLine(2);
    EXPECT_EQ(editor.activeLine(), 2);
    editor.setActiveLine(3);
    EXPECT_EQ(editor.activeLine(), -1);
    editor.setErrorLine(0);
    EXPECT_EQ(editor.errorLine(), 0);
    // Replacing the whole text drops the error line, so errorLine() returns -1 again.
    editor.setLines({"x"});
    EXPECT_EQ(editor.errorLine(), -1);
}

TEST(ScriptEditor, ModifiedLinesAreMarkedOnceSwitchedOn) {
    ScriptEditor editor;
    editor.setLines({"begin", "  x := 1;", "  y := 'Ä';", "end."});
    editor.insertAt(QStringLiteral("z"), 0, 0);
    EXPECT_FALSE(editor.hasModifiedLineMark(0)); // not yet switched on
    editor.enableModifiedLineMarks();
    editor.insertAt(QStringLiteral("// ü\r\n"), 2, 9);
    EXPECT_FALSE(editor.hasModifiedLineMark(0));
    EXPECT_FALSE(editor.hasModifiedLineMark(1));
    EXPECT_TRUE(editor.hasModifiedLineMark(2));
    EXPECT_TRUE(editor.hasModifiedLineMark(3));
    EXPECT_FALSE(editor.hasModifiedLineMark(4));
    // Loading new lines clears every modified-line mark.
    editor.setLines({"begin", "end."});
    EXPECT_FALSE(editor.hasModifiedLineMark(0));
    EXPECT_FALSE(editor.hasModifiedLineMark(1));
}

TEST(ScriptEditor, EveryEditReportsAChange) {
    ScriptEditor editor;
    int changes = 0;
    QObject::connect(&editor, &QsciScintilla::textChanged, [&changes] { ++changes; });
    editor.setLines({"begin", "end."});
    const int afterLoad = changes;
    // Loading may emit textChanged more than once, so only "at least one" is required, and the
    // edit is judged against that count.
    EXPECT_GE(afterLoad, 1);
    editor.insertAt(QStringLiteral("x"), 0, 0);
    EXPECT_GT(changes, afterLoad);
}

// A letter with Alt held is a menu or command key: it types nothing and goes
// on to the window. With Ctrl and Alt together (AltGr on some systems) and
// without Alt, the character is typed.
TEST(ScriptEditor, AltWithALetterTypesNothing) {
    // typed is the text the key event carries; text is what the editor must hold afterwards, empty
    // when nothing may be typed.
    struct Case {
        Qt::KeyboardModifiers modifiers;
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {Qt::AltModifier, "f", ""},
        {Qt::AltModifier | Qt::ShiftModifier, "F", ""},
        {Qt::ControlModifier | Qt::AltModifier, "@", "@"},
        {Qt::NoModifier, "f", "f"},
        {Qt::ShiftModifier, "F", "F"},
    };
    for (const Case& c : cases) {
        ScriptEditor editor;
        const QString typed = QString::fromLatin1(c.typed);
        // The key code is the upper-case form of the typed character: "f" gives 'F', which is
        // Qt::Key_F, and "@" gives Qt::Key_At.
        QKeyEvent press(QEvent::KeyPress, typed.toUpper()[0].unicode(), c.modifiers, typed);
        QApplication::sendEvent(&editor, &press);
        EXPECT_EQ(editor.text(), QString::fromLatin1(c.text)) << c.typed << " " << c.modifiers;
        // The event counts as accepted exactly when a character was typed, so an Alt-letter left
        // unaccepted can go on to the window.
        EXPECT_EQ(press.isAccepted(), *c.text != '\0') << c.typed << " " << c.modifiers;
    }
}

} // namespace
} // namespace vorn::ide
