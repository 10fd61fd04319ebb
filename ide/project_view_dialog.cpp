/*
 * Builds a tree of the project's data: one node each per file dictionary, area, item, program and
 * lookup table. Every node stores, as user data, its index into dtos, which holds the rows it
 * shows. Moving the current node fills the details grid with those rows. The grid's context-menu
 * action turns the current row's key into a script snippet through ProjectViewSnippet. Present()
 * clears the tree and dtos together, so indices never point into an older build.
 */
#include "ide/project_view_dialog.h"

#include "ide/debug_panes.h"
#include "platform/rtl/text_routines.h"
#include "project/expression_conversion.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vorn::ide {

namespace {

// Siblings in alphabetical order, as the grid orders its rows: "Area: attic"
// before "Area: Lobby", which a comparison of code points would turn round.
class StructureNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // When AnsiCompareText calls two texts equal, the code-point comparison decides, so
    // equal-comparing siblings still get a fixed order.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int order = AnsiCompareText(text(0), other.text(0));
        return order != 0 ? order < 0 : text(0) < other.text(0);
    }
};

// Copies each key and text of a lookup table into a row, then sorts the rows by key ignoring case.
KeyValueRows rowsOf(const TLookupTable& table) {
    KeyValueRows rows;
    rows.reserve(std::size_t(table.size()));
    for (const auto& [key, text] : table)
        rows.push_back({key, text});
    SortRowsIgnoringCase(rows);
    return rows;
}

// A missing key gives an empty string, so the node's title ends after its prefix, as in "Area: ".
QString textOf(const TResultDictionary& dict, const QString& key) {
    const TResultRef* value = dict.find(key);
    return value ? ResultText(**value) : QString();
}

} // namespace

// File, area and item rows read their key through GetProperty. A table row whose key contains "##"
// gets the dual-key lookup, and any other table row gets the single-key one. Both table snippets
// name the table, not the row key.
QString ProjectViewSnippet(TPVType type, const QString& name, const QString& tableName) {
    switch (type) {
    case TPVType::pvFile:
    case TPVType::pvArea:
    case TPVType::pvItem:
        return QStringLiteral("VORN.GetProperty(%1)").arg(PascalStringLiteral(name));
    case TPVType::pvTable:
        if (name.contains(QStringLiteral("##")))
            return QStringLiteral("VORN.TableLookupDual(%1, primaryKey, secondaryKey);")
                .arg(PascalStringLiteral(tableName));
        return QStringLiteral("VORN.TableLookup(%1, primaryKey);").arg(PascalStringLiteral(tableName));
    case TPVType::pvProgram:
        break;
    }
    // Reached for pvProgram; the empty result is what copyToClipboard treats as nothing to copy.
    return QString();
}

TFormProjectView::TFormProjectView(QWidget* parent)
    : QWidget(parent, Qt::Window), m_tree(new QTreeWidget),
      m_details(new KeyValueGrid(QStringLiteral("sgDetails"))) {
    setObjectName(QStringLiteral("FormProjectView"));
    setWindowTitle(QStringLiteral("Project Data"));
    resize(760, 520);

    m_tree->setObjectName(QStringLiteral("tvStructure"));
    m_tree->setHeaderHidden(true);
    // With sorting on, siblings appear in StructureNode order whatever order Present() adds them
    // in.
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("Structure")));
    leftLayout->addWidget(m_tree);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("Details of selected structure item:")));
    rightLayout->addWidget(m_details);
    auto* splitter = new QSplitter;
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // The action is parented to the grid, and the ActionsContextMenu policy offers it on a
    // right-click there.
    auto* copy = new QAction(QStringLiteral("Copy to Clipboard"), m_details);
    copy->setObjectName(QStringLiteral("acCopyToClipboard"));
    m_details->addAction(copy);
    m_details->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy, &QAction::triggered, this, [this] { copyToClipboard(); });
    // The copy command reads the current node: the grid follows it, whether
    // a click or the arrow keys move it.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { showNode(node); });
}

// Without a parent the node goes to the tree's top level. The dto's index is its position after
// push_back, so the first node stores 0.
QTreeWidgetItem* TFormProjectView::addNode(QTreeWidgetItem* parent, const QString& text, TPVDto dto) {
    auto* node = parent ? new StructureNode(parent) : new StructureNode(m_tree);
    node->setText(0, text);
    dtos.push_back(std::move(dto));
    node->setData(0, Qt::UserRole, qulonglong(dtos.size() - 1));
    return node;
}

const TPVDto* TFormProjectView::dtoOf(const QTreeWidgetItem* node) const {
    if (!node) return nullptr;
    const QVariant index = node->data(0, Qt::UserRole);
    // A node with no index data, or an index past the end of dtos, has no dto.
    if (!index.isValid() || index.toULongLong() >= dtos.size()) return nullptr;
    return &dtos[std::size_t(index.toULongLong())];
}

void TFormProjectView::Present() {
    if (!project) return;
    m_tree->clear();
    dtos.clear();
    // Clearing the tree can leave no current node, and showNode ignores a null node, so the old
    // rows would otherwise stay in the grid.
    m_details->model().setRows({});
    const TProject& p = *project;
    const QString company = p.clientCompanyName;
    addNode(nullptr, QStringLiteral("Default File: ") + company,
            {TPVType::pvFile, SortedResultRows(p.defaultFileData), {}, {}});
    addNode(nullptr, QStringLiteral("Basic File: ") + company,
            {TPVType::pvFile, SortedResultRows(p.basicFileData), {}, {}});
    QTreeWidgetItem* complete = addNode(nullptr, QStringLiteral("Complete File: ") + company,
                                        {TPVType::pvFile, SortedResultRows(p.completeFileData), {}, {}});
    // Areas hang under the Complete File node.
    for (const auto& [areaId, area] : p.areasData) {
        QTreeWidgetItem* areaNode =
            addNode(complete, QStringLiteral("Area: ") + textOf(*area, QStringLiteral("Area.Name")),
                    {TPVType::pvArea, SortedResultRows(*area), {}, {}});
        // The area id is written with braces in upper case to compare with each item's
        // "Internal.AreaID" text. An item with no such key, or one matching no area, gets no node.
        const QString areaText = areaId.toString(QUuid::WithBraces).toUpper();
        // Every item is checked for every area, so the work grows as areas times items.
        for (const auto& [itemId, item] : p.areaItemsData) {
            const TResultRef* owner = item->find(QStringLiteral("Internal.AreaID"));
            if (!owner || ResultText(**owner) != areaText) continue;
            addNode(areaNode, QStringLiteral("Item: ") + textOf(*item, QStringLiteral("Internal.Name")),
                    {TPVType::pvItem, SortedResultRows(*item), {}, {}});
        }
    }
    // The program node shows a single Name row, and its type gives no snippet.
    QTreeWidgetItem* program = addNode(
        nullptr, QStringLiteral("Program: ") + p.selectedProgramName,
        {TPVType::pvProgram, {{QStringLiteral("Name"), p.selectedProgramName}}, p.selectedProgramName, {}});
    // The map key becomes the dto's tableName, which the snippet names.
    for (const auto& [name, table] : p.programLookupTables)
        addNode(program, QStringLiteral("Lookup Table: ") + name,
                {TPVType::pvTable, rowsOf(table), {}, name});
    m_tree->expandAll();
    show();
}

void TFormProjectView::showNode(QTreeWidgetItem* node) {
    // A node without a dto leaves the grid as it was.
    if (const TPVDto* dto = dtoOf(node)) m_details->model().setRows(dto->rows);
}

bool TFormProjectView::copyToClipboard() {
    const TPVDto* dto = dtoOf(m_tree->currentItem());
    // No current node or no current grid row gives false, and the clipboard is not touched.
    if (!dto || m_details->currentRowIndex() < 0) return false;
    const QString snippet = ProjectViewSnippet(dto->itemType, m_details->currentKey(), dto->tableName);
    if (snippet.isEmpty()) return false;
    QGuiApplication::clipboard()->setText(snippet);
    return true;
}

} // namespace vorn::ide
