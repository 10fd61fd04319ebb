// The expression view through its widgets (offscreen): the parse tree and
// the script follow the line the author moves to, and the tree's column is
// as wide as what it shows.

#include "ide/view_expressions.h"

#include "domain/json/expression_shapes.h"
#include "ide/script_editor.h"
#include "tests/ide/keyboard_events.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// Three expressions; the last nests comparisons deep enough that its tree
// reaches far to the right.
const char* const kExpressions =
    "{\"_expressions\":["
    "{\"_operator\":\"+\",\"_operand1\":{\"_type\":\"variable\",\"_variable\":\"Watts\"},"
    "\"_operand2\":{\"_type\":\"literal\",\"_literal\":\"2\"}},"
    "{\"_operator\":\"==\",\"_operand1\":{\"_type\":\"variable\",\"_variable\":\"Type\"},"
    "\"_operand2\":{\"_type\":\"literal\",\"_literal\":\"LED\"}},"
    "{\"_operator\":\"and\",\"_operand1\":{\"_type\":\"expression\",\"_expression\":"
    "{\"_operator\":\"not\",\"_operand1\":{\"_type\":\"expression\",\"_expression\":"
    "{\"_operator\":\"==\",\"_operand1\":{\"_type\":\"variable\",\"_variable\":"
    "\"Item.AVeryLongPropertyNameThatNeedsItsRoomInTheParseTreeColumn\"},"
    "\"_operand2\":{\"_type\":\"literal\",\"_literal\":\"x\"}}}}},"
    "\"_operand2\":{\"_type\":\"literal\",\"_literal\":\"1\"}}],"
    "\"_scriptExpressions\":[{\"script\":\"// stored script\"}]}";

class ViewExpressionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.item = expressions.get();
        view.id = "Internal.SExpressions.S1";
        view.Present();
    }
    void TearDown() override { view.close(); }
    QString root() { return view.parseTree().topLevelItem(0)->text(0); }

    std::unique_ptr<shapes::Expressions> expressions =
        shapes::fromJsonText<shapes::Expressions>(QString::fromLatin1(kExpressions));
    TFormViewExpressions view;
};

TEST_F(ViewExpressionsTest, TreeAndScriptFollowTheLineMovedToWithTheKeyboard) {
    // Present shows the first tree and the stored script.
    EXPECT_EQ(view.expressionList().currentRow(), 0);
    EXPECT_EQ(root(), "+");
    EXPECT_EQ(view.scriptEditor().lines(), QStringList{"// stored script"});

    pressKey(view.expressionList(), Qt::Key_Down);
    EXPECT_EQ(root(), "==");
    EXPECT_EQ(view.scriptEditor().lines().value(2).toStdString(),
              "  Result := vorn.GetProperty('Type') = 'LED';");
    pressKey(view.expressionList(), Qt::Key_Down);
    EXPECT_EQ(root(), "and");
    pressKey(view.expressionList(), Qt::Key_Home);
    EXPECT_EQ(root(), "+");
    EXPECT_EQ(view.scriptEditor().lines().value(2).toStdString(),
              "  Result := vorn.GetProperty('Watts') + 2;");
}

TEST_F(ViewExpressionsTest, ParseTreeColumnIsAsWideAsItsContent) {
    view.resize(500, 400); // a narrow window: the tree is narrower than its deepest line
    view.expressionList().setCurrentRow(2);
    QTreeWidget& tree = view.parseTree();
    ASSERT_EQ(root(), "and");
    QTreeWidgetItem* deepest = tree.topLevelItem(0)->child(0)->child(0)->child(0);
    ASSERT_TRUE(deepest->text(0).contains("AVeryLongPropertyName"));
    // Three levels below a decorated root.
    const int textWidth = tree.fontMetrics().horizontalAdvance(deepest->text(0));
    EXPECT_GE(tree.columnWidth(0), textWidth + 4 * tree.indentation());
}

TEST_F(ViewExpressionsTest, FlagNamesShowWhole) {
    view.resize(500, 400);
    QListWidget& flags = view.flagList();
    const QList<QListWidgetItem*> longest =
        flags.findItems("evaluateOnItemInfoPropertyChange", Qt::MatchExactly);
    ASSERT_EQ(longest.size(), 1);
    EXPECT_GE(flags.viewport()->width(), flags.visualItemRect(longest.front()).right());
}

TEST(ViewExpressionsWindow, ParseTreeColumnIsNamedBeforeTheFirstShowing) {
    // A window restored open at start-up shows before anything was presented in it.
    TFormViewExpressions view;
    ASSERT_EQ(view.parseTree().columnCount(), 1);
    EXPECT_EQ(view.parseTree().headerItem()->text(0), "Parse Tree");
}

} // namespace
} // namespace vorn::ide
