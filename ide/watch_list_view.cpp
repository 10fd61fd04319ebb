#include "ide/watch_list_view.h"

#include "engine/model/script_values.h"
#include "engine/runtime/debug_breakpoints.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/scripter.h"
#include "engine/scripting/watch_debug.h"
#include "ide/key_value_grid.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vorn::ide {

namespace {

// Raises the nesting counter for a scope: check-box changes made while it
// is raised come from the list itself, not from the author.
struct Updating {
    explicit Updating(int& counter) : m_counter(counter) { ++m_counter; }
    ~Updating() { --m_counter; }
    int& m_counter;
};

QString valueText(const Variant& value) {
    try {
        return VarToStr(value);
    } catch (const Exception&) {
        return VarTypeName(value.followed().kind());
    }
}

QString arrayText(const Variant& array) {
    QString text = QStringLiteral("(Array): ");
    const std::int32_t low = array.arrayLow(1);
    const std::int32_t high = array.arrayHigh(1);
    for (std::int64_t i = low; i <= high; ++i)
        text += QStringLiteral("{%1: %2}, ").arg(i).arg(valueText(array.arrayGet(std::int32_t(i))));
    return text;
}

// Evaluates the watch with the breakpoints of the paused script lifted. A
// watch whose expression calls a routine with a breakpoint would otherwise
// stop inside the refresh of the list: a pause within the pause, where the
// author's next command resumes the watch instead of the run, and the
// refresh that follows stops there again.
void evaluateWithoutStops(TraDizedierWatch& watch) {
    TraDizedi* script = watch.Scripter().CurrentScript();
    TatVirtualMachine* machine = script ? script->VirtualMachine() : nullptr;
    if (!machine || !machine->Running()) {
        watch.Evaluate();
        return;
    }
    // Lifting the breakpoint the run is stopped at moves its next
    // instruction onto the restored one; it goes back to where it was.
    TSimplifiedCode* const next = machine->NextInstruction();
    machine->BreakPoints().WhileLifted([&] { watch.Evaluate(); });
    machine->SetNextInstruction(next);
}

} // namespace

QString WatchValueText(const TraDizedierWatch& watch) {
    switch (watch.WatchStatus()) {
    case wsNotEvaluated:
        return QStringLiteral("(not evaluated)");
    case wsEvaluated: {
        const Variant& result = watch.LastResult().followed();
        if (result.isArray()) {
            try {
                return arrayText(result);
            } catch (const Exception&) {
                return VarTypeName(result.kind());
            }
        }
        return valueText(result);
    }
    case wsCompileError:
        return QStringLiteral("(compile error on expression)");
    case wsRuntimeError:
        return QStringLiteral("(runtime error on expression)");
    case wsProcessNotAvailable:
        break;
    }
    return QStringLiteral("(process not accessible)");
}

// ------------------------------------------------------------ dialog

WatchPropertiesDialog::WatchPropertiesDialog(QWidget* parent)
    : QDialog(parent), m_expression(new QLineEdit), m_enabled(new QCheckBox(QStringLiteral("Enabled"))) {
    setObjectName(QStringLiteral("WatchPropertiesDialog"));
    setWindowTitle(QStringLiteral("Watch Properties"));
    auto* label = new QLabel(QStringLiteral("&Expression:"));
    label->setBuddy(m_expression);
    m_expression->setObjectName(QStringLiteral("edExpression"));
    m_expression->setMinimumWidth(280);
    m_enabled->setObjectName(QStringLiteral("cbEnabled"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_expression);
    layout->addWidget(m_enabled);
    layout->addWidget(buttons);
}

bool WatchPropertiesDialog::edit(TraDizedierWatch& watch) {
    m_expression->setText(watch.Expression());
    m_enabled->setChecked(watch.Enabled());
    m_expression->setFocus();
    if (exec() != QDialog::Accepted) return false;
    watch.SetExpression(m_expression->text());
    watch.SetEnabled(m_enabled->isChecked());
    evaluateWithoutStops(watch);
    return true;
}

// ------------------------------------------------------------ list

TVORNWatchListView::TVORNWatchListView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("watchListview"));
    resize(200, 120);
    setRootIsDecorated(false);
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Watch name"), QStringLiteral("Value")});
    setColumnWidth(0, 100);
    header()->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(this, &QTreeWidget::itemChanged, this, &TVORNWatchListView::itemChangedByUser);
}

void TVORNWatchListView::SetScripter(TatCustomScripter* scripter) {
    FScripter = scripter;
    UpdateList();
}

TraDizedierWatches* TVORNWatchListView::Watches() const {
    return FScripter ? &FScripter->Watches() : nullptr;
}

TraDizedierWatch* TVORNWatchListView::AddWatch() {
    TraDizedierWatches* watches = Watches();
    if (!watches) return nullptr;
    TraDizedierWatch* watch = watches->Add();
    AddItemFromWatch(watch);
    return watch;
}

QTreeWidgetItem* TVORNWatchListView::AddItemFromWatch(TraDizedierWatch* watch) {
    Updating updating(FUpdatingItem);
    auto* item = new QTreeWidgetItem(this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(watch)));
    item->setText(0, watch->Expression());
    item->setCheckState(0, watch->Enabled() ? Qt::Checked : Qt::Unchecked);
    return item;
}

QTreeWidgetItem* TVORNWatchListView::FindItemByWatch(const TraDizedierWatch* watch) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (WatchFromItem(topLevelItem(i)) == watch) return topLevelItem(i);
    return nullptr;
}

TraDizedierWatch* TVORNWatchListView::WatchFromItem(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<TraDizedierWatch*>(item->data(0, Qt::UserRole).value<quintptr>())
                : nullptr;
}

bool TVORNWatchListView::DlgEditWatch(TraDizedierWatch* watch) {
    if (!watch) return false;
    WatchPropertiesDialog dialog(this);
    if (!dialog.edit(*watch)) return false;
    UpdateItem(FindItemByWatch(watch));
    return true;
}

TraDizedierWatch* TVORNWatchListView::DlgAddWatch() {
    TraDizedierWatch* watch = AddWatch();
    if (!watch) return nullptr;
    if (DlgEditWatch(watch)) return watch;
    DeleteWatch(watch);
    return nullptr;
}

QTreeWidgetItem* TVORNWatchListView::SelectedItem() const {
    // The current item may have been deselected (a Ctrl+click) or be left
    // over from a selection cleared since: it counts only while selected.
    if (QTreeWidgetItem* current = currentItem(); current && current->isSelected()) return current;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) return topLevelItem(i);
    return nullptr;
}

bool TVORNWatchListView::DlgEditSelectedWatch() {
    return DlgEditWatch(WatchFromItem(SelectedItem()));
}

void TVORNWatchListView::DeleteWatch(TraDizedierWatch* watch) {
    if (!watch) return;
    delete FindItemByWatch(watch);
    watch->Watches().Delete(watch);
}

void TVORNWatchListView::DeleteSelectedWatches() {
    Updating updating(FUpdatingItem);
    const QList<QTreeWidgetItem*> selected = selectedItems();
    for (QTreeWidgetItem* item : selected)
        DeleteWatch(WatchFromItem(item));
}

void TVORNWatchListView::UpdateItem(QTreeWidgetItem* item) {
    TraDizedierWatch* watch = WatchFromItem(item);
    if (!watch) return;
    Updating updating(FUpdatingItem);
    evaluateWithoutStops(*watch);
    // Evaluating runs script code, which may stop at a breakpoint; the list
    // may have been rebuilt at that stop, so the item is looked up again.
    item = FindItemByWatch(watch);
    if (!item) return;
    item->setText(0, watch->Expression());
    item->setText(1, CellText(WatchValueText(*watch)));
    item->setCheckState(0, watch->Enabled() ? Qt::Checked : Qt::Unchecked);
}

void TVORNWatchListView::UpdateList() {
    Updating updating(FUpdatingItem);
    setUpdatesEnabled(false);
    clear();
    if (TraDizedierWatches* watches = Watches()) {
        // Every item first: a rebuild at a stop inside an evaluation below
        // leaves a whole list, which the rest of this loop then updates.
        for (int i = 0; i < watches->Count(); ++i)
            AddItemFromWatch(watches->GetItem(i));
        for (int i = 0; i < watches->Count(); ++i)
            UpdateItem(FindItemByWatch(watches->GetItem(i)));
    }
    setUpdatesEnabled(true);
}

void TVORNWatchListView::UpdateWhilePaused() {
    if (!FScripter) return;
    try {
        TraDizedi* script = FScripter->CurrentScript();
        if (!script || !FScripter->Running() || !FScripter->Compiled() ||
            FScripter->DebugExecutionLine() == -1)
            return;
        const TatVirtualMachine* machine = script->VirtualMachine();
        if (machine && machine->PrepareInstruction()) UpdateList();
    } catch (const Exception&) {
        // The list keeps its previous content.
    }
}

void TVORNWatchListView::itemChangedByUser(QTreeWidgetItem* item, int column) {
    if (FUpdatingItem != 0 || column != 0) return;
    TraDizedierWatch* watch = WatchFromItem(item);
    if (!watch) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    if (checked != watch->Enabled()) {
        watch->SetEnabled(checked);
    } else if (item->text(0) != watch->Expression()) {
        // The end of an in-place edit of the caption.
        watch->SetExpression(item->text(0));
    } else {
        return;
    }
    UpdateItem(item);
}

bool TVORNWatchListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    return QTreeWidget::edit(index.siblingAtColumn(0), trigger, event);
}

void TVORNWatchListView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (state() != QAbstractItemView::EditingState) {
                DlgEditSelectedWatch();
                event->accept();
                return;
            }
            break;
        case Qt::Key_Insert:
            DlgAddWatch();
            event->accept();
            return;
        case Qt::Key_Delete:
            DeleteSelectedWatches();
            event->accept();
            return;
        default:
            break;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void TVORNWatchListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    // A double click beside the rows selects nothing and edits nothing.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && item->isSelected()) DlgEditWatch(WatchFromItem(item));
}

} // namespace vorn::ide
