// The library tree built from a scripter set up as the IDE's: classes with
// their members, the routines, variables and constants, with their captions,
// and "Use" on leaves only.

#include "ide/library_browser.h"

#include "engine/scripting/scripter.h"
#include "ide/script_setup.h"
#include "project/data_accessor.h"
#include "project/project.h"
#include "project/script_objects.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// Returns the first node at this level whose caption equals `caption` exactly, or nullptr;
// children are not searched.
const LibraryNode* child(const std::vector<LibraryNode>& nodes, const QString& caption) {
    for (const LibraryNode& node : nodes)
        if (node.caption == caption) return &node;
    return nullptr;
}

// Like child(), but matches a caption prefix, for captions that carry a parameter list or type.
const LibraryNode* childStartingWith(const std::vector<LibraryNode>& nodes, const QString& start) {
    for (const LibraryNode& node : nodes)
        if (node.caption.startsWith(start)) return &node;
    return nullptr;
}

// Scripter set up as the IDE sets it up, with the project bound to the accessor, the script
// objects registered, and one extra integer variable named Counter pointing at the fixture's
// `counter`.
class LibraryTreeTest : public ::testing::Test {
protected:
    LibraryTreeTest() {
        ConfigureIdeScripter(scripter);
        project.SetAccessorOwner(accessor);
        RegisterScriptObjects(scripter, accessor, objects);
        scripter.AddVariable(QStringLiteral("Counter"), &counter);
    }
    TProject project;
    TDataAccessor accessor;
    ScriptObjects objects;
    TraDizedier scripter;
    std::int32_t counter = 0;
};

TEST_F(LibraryTreeTest, ListsClassesRoutinesVariablesAndConstantsWithCaptions) {
    const std::vector<LibraryNode> tree = BuildLibraryTree(&scripter);
    QStringList categories;
    for (const LibraryNode& node : tree)
        categories << node.caption;
    // Exactly four categories in this order; the test reaches them by index, tree[0] to tree[3].
    EXPECT_EQ(categories, QStringList({"Classes", "Functions", "Variables", "Constants"}));

    const LibraryNode* accessorClass = childStartingWith(tree[0].children, "TDataAccessor(");
    ASSERT_NE(accessorClass, nullptr);
    ASSERT_FALSE(accessorClass->children.empty()); // no properties: its "Properties" node is gone
    EXPECT_EQ(accessorClass->children[0].caption, "Methods");
    const std::vector<LibraryNode>& methods = accessorClass->children[0].children;
    EXPECT_NE(childStartingWith(methods, "GetProperty("), nullptr);
    // Create is left out as a prefix and Free as an exact caption, so neither appears among the
    // methods.
    EXPECT_EQ(childStartingWith(methods, "Create"), nullptr);
    EXPECT_EQ(child(methods, "Free"), nullptr);
    // Sorted by name, ignoring case.
    for (std::size_t i = 1; i < methods.size(); ++i)
        EXPECT_LE(methods[i - 1].name.compare(methods[i].name, Qt::CaseInsensitive), 0);

    EXPECT_NE(childStartingWith(tree[1].children, "ShowMessage("), nullptr);
    EXPECT_NE(child(tree[2].children, "Counter"), nullptr);
    // Constant captions take the form "name = type:value".
    EXPECT_NE(child(tree[3].children, "valTrue = Byte:2"), nullptr);
    EXPECT_NE(child(tree[3].children, "CPDFAnnotationSignature = UnicodeString:signature"), nullptr);

    // No class node keeps an empty member group.
    for (const LibraryNode& cls : tree[0].children)
        for (const LibraryNode& group : cls.children)
            EXPECT_FALSE(group.children.empty()) << cls.caption.toStdString();
    // A null scripter gives an empty tree instead of a failure.
    EXPECT_TRUE(BuildLibraryTree(nullptr).empty());
}

TEST_F(LibraryTreeTest, BrowserFillsTheTreeAndUsesLeavesOnly) {
    QTreeWidget tree;
    TfmLibraryBrowser browser;
    browser.SetScripter(&scripter);
    browser.SetTreeView(&tree);
    browser.RefreshTree();
    ASSERT_EQ(tree.topLevelItemCount(), 4);
    QTreeWidgetItem* classes = tree.topLevelItem(0);
    // The Classes category is shown expanded after a refresh.
    EXPECT_TRUE(classes->isExpanded());
    tree.setCurrentItem(classes);
    // A category is not a leaf, so selecting it yields an empty caption.
    EXPECT_EQ(browser.SelectedLeafCaption(), "");
    QTreeWidgetItem* constants = tree.topLevelItem(3);
    tree.setCurrentItem(constants->child(0));
    EXPECT_EQ(browser.SelectedLeafCaption(), constants->child(0)->text(0));

    // A narrow panel scrolls sideways instead of cutting captions short.
    tree.resize(120, 300);
    tree.show();
    QCoreApplication::processEvents();
    const QTreeWidgetItem* method =
        tree.findItems("GetProperty(", Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
    ASSERT_NE(method, nullptr);
    // Column 0 is at least as wide as the longest caption here, so the 120-pixel panel needs a
    // horizontal scroll range.
    EXPECT_GT(tree.columnWidth(0), tree.fontMetrics().horizontalAdvance(method->text(0)));
    EXPECT_GT(tree.horizontalScrollBar()->maximum(), 0);

    // A registration made later shows after the next refresh.
    std::int32_t later = 0;
    // `later` is registered into the fixture's scripter, and the refresh must pick it up.
    scripter.AddVariable(QStringLiteral("AddedLater"), &later);
    browser.RefreshTree();
    EXPECT_FALSE(tree.findItems("AddedLater", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

} // namespace
} // namespace vorn::ide
