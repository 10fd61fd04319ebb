/*
 * Shows an expression conversion in four parts: its flags, its expressions, the parse tree of the
 * current expression, and the resulting script. m_conversion holds all the state, and the widgets
 * only mirror it. Present copies item and id into the conversion, runs the conversion's Present
 * and then fills every widget from its results. Moving through the expression list runs the
 * conversion's ProcessParseTree and redraws the tree and the editor. The buttons convert all
 * expressions into the editor, and can also hand the script to the putIntoScript callback when a
 * project is available.
 */
#include "ide/view_expressions.h"

#include "ide/script_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vorn::ide {

namespace {

// The content takes all spare height under its caption, and zero margins keep nested panels
// aligned.
QWidget* labelled(const QString& caption, QWidget* content) {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption));
    layout->addWidget(content, 1);
    return panel;
}

// Builds the tree depth first, one QTreeWidgetItem per node. A null parent makes the items
// top-level items of the tree, and children are added by recursion, so the nesting follows the
// node nesting.
void addTreeNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<TParseTreeNode>& nodes) {
    for (const TParseTreeNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node.text);
        addTreeNodes(item, tree, node.children);
    }
}

} // namespace

// Qt::Window makes this a top-level window even though it has a parent.
TFormViewExpressions::TFormViewExpressions(QWidget* parent)
    : QWidget(parent, Qt::Window), m_flags(new QListWidget), m_expressions(new QListWidget),
      m_tree(new QTreeWidget), m_editor(new ScriptEditor) {
    m_flags->setObjectName(QStringLiteral("clbFlags"));
    m_expressions->setObjectName(QStringLiteral("lbExpressions"));
    m_tree->setObjectName(QStringLiteral("tvParseTree"));
    // The column is made as wide as its deepest line at every filling (see
    // showTree); a tree wider than the view scrolls sideways instead of
    // cutting its texts off.
    m_tree->header()->setStretchLastSection(false);
    // Named from the start: a window restored open at start-up shows before
    // its first Present.
    m_tree->setHeaderLabels({QStringLiteral("Parse Tree")});
    m_editor->setObjectName(QStringLiteral("memoScript"));
    resize(900, 640);

    auto* copy = new QPushButton(QStringLiteral("Copy Script to clipboard"));
    auto* convert = new QPushButton(QStringLiteral("Convert all Expressions to one script"));
    auto* put = new QPushButton(QStringLiteral("Convert all Expressions and put into script"));
    connect(copy, &QPushButton::clicked, this, [this] { copyScriptToClipboard(); });
    connect(convert, &QPushButton::clicked, this, [this] { convertAll(); });
    connect(put, &QPushButton::clicked, this, [this] { convertAllAndPutIntoScript(); });
    // The tree and the script follow the current line, however the author
    // moves to it; a click on the current line shows its tree again (after
    // Present showed the stored script instead).
    connect(m_expressions, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list is emptied; without this guard, ProcessParseTree would be
        // called with no expression.
        if (row >= 0) ProcessParseTree(row);
    });
    // Uses the selected line rather than the clicked one, so a click that leaves nothing selected
    // does nothing.
    connect(m_expressions, &QListWidget::itemClicked, this, [this] {
        const QList<QListWidgetItem*> selected = m_expressions->selectedItems();
        if (!selected.isEmpty()) ProcessParseTree(m_expressions->row(selected.front()));
    });

    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(labelled(QStringLiteral("Flags"), m_flags));
    left->addWidget(labelled(QStringLiteral("Parse Tree Expressions"), m_expressions));
    left->addWidget(labelled(QStringLiteral("Parse Tree of selected item"), m_tree));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copy);
    buttons->addWidget(convert);
    buttons->addWidget(put);
    buttons->addStretch();
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(labelled(QStringLiteral("Converted Parse Tree and Script"), m_editor), 1);
    rightLayout->addLayout(buttons);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    // Extra width goes to the script side, and the left column keeps its size.
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
}

// The conversion must run its Present before any widget is filled, because every widget reads the
// conversion's results.
void TFormViewExpressions::Present() {
    m_conversion.item = item;
    m_conversion.id = id;
    m_conversion.Present();
    setWindowTitle(m_conversion.caption);
    m_flags->clear();
    for (const TExpressionFlag& flag : m_conversion.flags) {
        auto* entry = new QListWidgetItem(flag.name, m_flags);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(flag.checked ? Qt::Checked : Qt::Unchecked);
    }
    // The flag names whole: the list is at least as wide as the longest.
    m_flags->setMinimumWidth(m_flags->sizeHintForColumn(0) + 2 * m_flags->frameWidth() +
                             m_flags->verticalScrollBar()->sizeHint().width());
    {
        // The conversion has shown its first expression (or the stored
        // script) already; filling the list must not show another.
        const QSignalBlocker block(m_expressions);
        m_expressions->clear();
        m_expressions->addItems(m_conversion.expressionTexts);
        // A negative selectedExpression means no expression is current, so the list is left
        // without a current row.
        if (m_conversion.selectedExpression >= 0)
            m_expressions->setCurrentRow(m_conversion.selectedExpression);
    }
    showTree();
    showEditor();
    show();
    raise();
}

// The conversion switches to expression index first, and the tree and the editor then show its new
// results.
void TFormViewExpressions::ProcessParseTree(int index) {
    m_conversion.ProcessParseTree(index);
    showTree();
    showEditor();
}

// The column count and the header come from the conversion each time. expandAll runs before the
// resize so that the deepest nodes count toward the column width.
void TFormViewExpressions::showTree() {
    m_tree->clear();
    m_tree->setColumnCount(int(m_conversion.treeColumns.size()));
    m_tree->setHeaderLabels(m_conversion.treeColumns);
    addTreeNodes(nullptr, m_tree, m_conversion.tree);
    m_tree->expandAll();
    m_tree->resizeColumnToContents(0);
}

void TFormViewExpressions::showEditor() {
    m_editor->setLines(m_conversion.editorLines);
}

// Copies the check marks back into the flags by position and stops at the shorter of the two
// lists.
void TFormViewExpressions::readFlagMarks() {
    for (int i = 0; i < m_flags->count() && std::size_t(i) < m_conversion.flags.size(); ++i)
        m_conversion.flags[std::size_t(i)].checked = m_flags->item(i)->checkState() == Qt::Checked;
}

// The editor lines are joined with newline characters.
void TFormViewExpressions::copyScriptToClipboard() {
    QApplication::clipboard()->setText(m_editor->lines().join(QLatin1Char('\n')));
}

void TFormViewExpressions::convertAll() {
    m_conversion.ConvertAllExpressionsToOneScript();
    showEditor();
}

// project is a callable that returns the target project. With no callable or no project, the
// conversion only fills the editor. The check marks are read first so that the flags the author
// set take part in the conversion. putIntoScript is optional and receives the finished script.
void TFormViewExpressions::convertAllAndPutIntoScript() {
    TProject* target = project ? project() : nullptr;
    if (!target) {
        convertAll();
        return;
    }
    readFlagMarks();
    const QString script = m_conversion.ConvertAllExpressionsAndPutIntoScript(*target);
    showEditor();
    if (putIntoScript) putIntoScript(script);
}

} // namespace vorn::ide
