/*
 * Builds two tool windows, each wrapping one item view that fills the window. A context-menu
 * action on each view copies the current entry to the clipboard as a script literal made by
 * PascalStringLiteral. The caller sets the public fields a window reads, itemClass or
 * valueListName and project, then calls Present. Present rebuilds the view, shows the window and
 * brings it to the front, so calling it on an open window replaces its content.
 */
#include "ide/class_mapping_dialogs.h"

#include "domain/store/class_mappings.h"
#include "platform/rtl/text_routines.h"
#include "project/expression_conversion.h"
#include "project/project.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn::ide {

namespace {

// With ActionsContextMenu the view's right-click menu lists its actions, here the copy action
// owned by the view.
QAction* copyAction(QWidget* owner, const QString& caption) {
    auto* copy = new QAction(caption, owner);
    copy->setObjectName(QStringLiteral("acCopyToClipboard"));
    owner->addAction(copy);
    owner->setContextMenuPolicy(Qt::ActionsContextMenu);
    return copy;
}

// Zero margins let the single view fill the window.
void fill(QWidget* window, QWidget* content) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

} // namespace

TformClassMapping::TformClassMapping(QWidget* parent)
    : QWidget(parent, Qt::Window), m_grid(new QTableWidget) {
    setObjectName(QStringLiteral("formClassMapping"));
    setWindowTitle(QStringLiteral("Class Mapping"));
    resize(640, 480);
    m_grid->setObjectName(QStringLiteral("sgProperties"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    fill(this, m_grid);
    connect(copyAction(m_grid, QStringLiteral("Copy To Clipboard")), &QAction::triggered, this,
            [this] { copyToClipboard(); });
}

void TformClassMapping::Present() {
    // Looked up in the shared registry areaItemClassMappings; without a mapping the window keeps
    // its content, title and visibility.
    TAreaItemClassMapping* mapping = areaItemClassMappings.GetMapping(itemClass);
    if (!mapping) return;
    setWindowTitle(QStringLiteral("Class Mapping for ") + itemClass);
    // A sorted copy: the registry keeps its own order.
    QList<TAreaItemPropertyMappingAccessor*> sorted = mapping->Properties();
    // Ordered by name with AnsiCompareStr; stable_sort keeps registry order among equal names.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return AnsiCompareStr(a->Name(), b->Name()) < 0; });
    // Read before the grid is rebuilt, so the row can be restored below.
    const int previousRow = m_grid->currentRow();
    m_grid->clear();
    m_grid->setColumnCount(3);
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Mapped")});
    m_grid->setColumnWidth(0, 300);
    m_grid->setColumnWidth(1, 200);
    m_grid->setColumnWidth(2, 100);
    m_grid->setRowCount(int(sorted.size()) + 1); // one empty row at the end
    for (int row = 0; row < sorted.size(); ++row) {
        const TAreaItemPropertyMappingAccessor* property = sorted[row];
        m_grid->setItem(row, 0, new QTableWidgetItem(property->Name()));
        m_grid->setItem(row, 1, new QTableWidgetItem(property->DataType()));
        // The Mapped column stays empty for a property without an RTTI property.
        m_grid->setItem(
            row, 2,
            new QTableWidgetItem(property->RTTIProperty() ? property->RTTIProperty()->name : QString()));
    }
    // A row is always current, so that "Copy To Clipboard" has one: the row
    // current before while the grid still has it, else the last; the first
    // at the first look.
    m_grid->setCurrentCell(std::clamp(previousRow, 0, m_grid->rowCount() - 1), 0);
    show();
    raise(); // a window already open comes to the front with its new content
}

bool TformClassMapping::copyToClipboard() {
    const int row = m_grid->currentRow();
    if (row < 0) return false;
    const QTableWidgetItem* name = m_grid->item(row, 0);
    // A row without a name item, such as the empty last row, copies the literal of an empty
    // string.
    QGuiApplication::clipboard()->setText(PascalStringLiteral(name ? name->text() : QString()));
    return true;
}

TformValueList::TformValueList(QWidget* parent) : QWidget(parent, Qt::Window), m_values(new QListWidget) {
    setObjectName(QStringLiteral("formValueList"));
    resize(320, 420);
    m_values->setObjectName(QStringLiteral("lbValues"));
    fill(this, m_values);
    connect(copyAction(m_values, QStringLiteral("Copy to Clipboard")), &QAction::triggered, this,
            [this] { copyToClipboard(); });
}

void TformValueList::Present() {
    // The title is set even when no list matches; the list then stays empty.
    setWindowTitle(QStringLiteral("Value List: %1").arg(valueListName));
    m_values->clear();
    // Without a project the window shows an empty list.
    if (project)
        for (const TProjectProgramValueList& list : project->valueLists)
            if (list.name.compare(valueListName, Qt::CaseInsensitive) == 0) m_values->addItems(list.values);
    show();
    raise();
}

bool TformValueList::copyToClipboard() {
    const QListWidgetItem* item = m_values->currentItem();
    // Being current is not enough: an item that was deselected copies nothing.
    if (!item || !item->isSelected()) return false;
    QGuiApplication::clipboard()->setText(PascalStringLiteral(item->text()));
    return true;
}

} // namespace vorn::ide
