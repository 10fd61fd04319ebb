// The editor's own services on a bare editor: the automatic end of a block
// and the trimming of trailing blanks from a line the caret leaves.

#include "ide/editor_services.h"

#include "engine/scripting/scripter.h"
#include "ide/script_editor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

class EditorServicesTest : public ::testing::Test {
protected:
    EditorServicesTest() { editor.show(); }
    // The editor reports caret moves when it updates.
    void moveCaret(int line, int index) {
        editor.setCursorPosition(line, index);
        QCoreApplication::processEvents();
    }
    TraDizedier scripter;
    ScriptEditor editor;
    EditorServices services{scripter, editor};
};

TEST_F(EditorServicesTest, BlockEndKeepsTheTextTheLineBreakCarried) {
    // Enter inside "begin x := 1;" after the begin: the rest of the line moved down.
    editor.setLines({"procedure Go;", "begin", "  x := 1;"});
    editor.setCursorPosition(2, 0);
    EXPECT_FALSE(services.completeBlockEnd());
    EXPECT_EQ(editor.lines(), QStringList({"procedure Go;", "begin", "  x := 1;"}));

    // An empty new line gets the block's end.
    editor.setLines({"procedure Go;", "begin", "  "});
    editor.setCursorPosition(2, 2);
    EXPECT_TRUE(services.completeBlockEnd());
    EXPECT_EQ(editor.lines(), QStringList({"procedure Go;", "begin", "    ", "end;"}));
}

TEST_F(EditorServicesTest, LeavingALineWithBlanksKeepsTheSelectionAndTheRedo) {
    editor.setLines({"a := 1;", "    ", "b := 2;"});
    QCoreApplication::processEvents();
    moveCaret(1, 4);
    // Shift+Down from the blank line: the selection being made stays.
    editor.setSelection(1, 4, 2, 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor.hasSelectedText());
    EXPECT_EQ(editor.lines(), QStringList({"a := 1;", "    ", "b := 2;"}));

    // An edit, the caret on the blank line, Undo: Redo still brings the edit back.
    editor.setLines({"a := 1;", "    ", "b := 2;"});
    QCoreApplication::processEvents();
    moveCaret(2, 6);
    editor.insert(QStringLiteral("0"));
    moveCaret(1, 4);
    editor.undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.lines().value(2), "b := 2;");
    ASSERT_TRUE(editor.isRedoAvailable());
    editor.redo();
    EXPECT_EQ(editor.lines().value(2), "b := 20;");

    // Without either, the line the caret leaves loses its blanks.
    moveCaret(1, 4);
    moveCaret(0, 0);
    EXPECT_EQ(editor.lines(), QStringList({"a := 1;", "", "b := 20;"}));
}

} // namespace
} // namespace vorn::ide
