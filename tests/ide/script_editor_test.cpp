// The editor boundary: QScintilla keeps UTF-8 bytes, the rest of the IDE
// sees lines of QString and 0-based line numbers.

#include "ide/script_editor.h"

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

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
    EXPECT_GE(afterLoad, 1);
    editor.insertAt(QStringLiteral("x"), 0, 0);
    EXPECT_GT(changes, afterLoad);
}

} // namespace
} // namespace vorn::ide
