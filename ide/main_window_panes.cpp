// The main window's debug panes, watch list and tool windows: the "Debug
// Environment" grids and "Select Item", the "Watchlist" panel and its
// commands, and the item-selection, import, project-data, class-mapping and
// value-list windows opened from the window's commands and lists.

#include "engine/scripting/watch_debug.h"
#include "ide/class_mapping_dialogs.h"
#include "ide/debug_panes.h"
#include "ide/import_dialog.h"
#include "ide/key_value_grid.h"
#include "ide/main_window.h"
#include "ide/project_view_dialog.h"
#include "ide/script_editor.h"
#include "ide/select_item_dialog.h"
#include "ide/tool_windows.h"
#include "ide/view_expressions.h"
#include "ide/watch_list_view.h"
#include "project/project.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QToolBox>

namespace vorn::ide {

namespace {

// Each non-null action joins the widget's action list in order, and each null entry becomes a
// separator owned by the widget; with the actions context-menu policy set at the end,
// right-clicking shows exactly this list.
void addPopupActions(QWidget* widget, std::initializer_list<QAction*> actions) {
    for (QAction* action : actions) {
        if (!action) {
            auto* separator = new QAction(widget);
            separator->setSeparator(true);
            widget->addAction(separator);
            continue;
        }
        widget->addAction(action);
    }
    widget->setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace

// Builds the debug panes over the three grids' models and the tool windows, wires their callbacks
// and the window's signals, then points both at the current project. m_panes and m_tools must
// exist before any of the connected signals fire.
void MainWindow::createPanes() {
    m_panes = std::make_unique<DebugPanes>(m_propertyGrid->model(), m_globalGrid->model(),
                                           m_sexpressionGrid->model());
    m_panes->setErrorSink([this](const QString& message) { showError(message); });
    m_tools = std::make_unique<ToolWindows>(this);
    m_tools->selectItem().setLog([this](const QString& line) { addLog(line); });
    // The saved import is opened as the current project (which refreshes the
    // lists). The open project's changes are offered for saving before the
    // import is written, as it may be written over that project's file.
    m_tools->importer().setMayReplaceProject([this] { return offerToSaveChanges(); });
    // The import's open request uses m_projectOpener when one is set. Otherwise it calls
    // loadProject with askFirst false, since the unsaved changes were already offered before the
    // import was written.
    m_tools->importer().setOpenProject([this](const QString& fileName) {
        if (m_projectOpener)
            m_projectOpener(fileName);
        else
            loadProject(fileName, false);
    });
    m_tools->importer().setErrorSink([this](const QString& message) { showError(message); });
    m_tools->importer().setMessageSink([this](const QString& message) { m_questions->showMessage(message); });
    // Watches are evaluated by the same scripter that doLoadProject hands the script's source to.
    m_watchList->SetScripter(m_scripter.get());

    // doLoadProject emits projectLoaded after the editor and check marks are set, so every load
    // re-points the panes and tool windows at the project.
    connect(this, &MainWindow::projectLoaded, this, [this] { setPanesProject(m_project.get()); });
    connect(this, &MainWindow::projectDataChanged, this,
            [this](const QString& key, const QString& text) { m_panes->dataChanged(key, text); });
    connect(this, &MainWindow::globalPropertiesChanged, this, [this] { m_panes->updateGlobalProperties(); });
    connect(this, &MainWindow::evaluationFlagsChanged, this, [this] { m_panes->fill(); });
    // With updateWatches false, a pause leaves the watch values as they were.
    connect(this, &MainWindow::debugPaused, this, [this](bool updateWatches) {
        if (updateWatches) m_watchList->UpdateWhilePaused();
    });
    connectPaneCommands();
    setPanesProject(m_project.get());
}

void MainWindow::connectPaneCommands() {
    using enum ActionId;
    // Marks the action as implemented and runs its command through guarded, then actionControl, so
    // action states are refreshed after every command.
    auto on = [this](ActionId id, std::function<void()> command) {
        m_implemented[std::size_t(id)] = true;
        connect(action(id), &QAction::triggered, this, [this, command = std::move(command)] {
            guarded(command);
            actionControl();
        });
    };
    on(acAddWatch, [this] { addWatch(); });
    on(acViewWatch, [this] { showWatchList(); });
    on(acCMView, [this] { viewClassMapping(); });
    on(acVLView, [this] { viewValueList(); });
    on(acFileImportFromDatabase, [this] { m_tools->importer().Present(); });
    on(acViewProjectView, [this] { m_tools->projectView().Present(); });
    on(acEditSelectedProperty,
       [this] { m_propertyGrid->setEditing(action(acEditSelectedProperty)->isChecked()); });
    // Qt flips the check state before triggered is emitted, so the grid's editing mode follows the
    // check mark shown.
    action(acEditSelectedProperty)->setCheckable(true);

    auto* viewUse = new QAction(QStringLiteral("View/Use..."), this);
    viewUse->setObjectName(QStringLiteral("pmExpressionsViewUse"));
    // The View/Use item and double-clicks on the expression grid go through guarded but not
    // actionControl, unlike the commands registered with on().
    connect(viewUse, &QAction::triggered, this, [this] { guarded([this] { viewSExpression(); }); });
    addPopupActions(m_sexpressionGrid, {viewUse});
    connect(m_sexpressionGrid, &QAbstractItemView::doubleClicked, this,
            [this] { guarded([this] { viewSExpression(); }); });
    addPopupActions(m_propertyGrid,
                    {action(acUseSelectedProperty), action(acSelectedPropertyUseSet),
                     action(acEditSelectedProperty), nullptr, action(acCreateValidatorFromSelectedProperty),
                     action(acCreateVornMessageFromSelectedProperty)});
    addPopupActions(m_itemClasses, {action(acCMView), action(acCMNewInstance), action(acCMCopyToClipboard)});
    addPopupActions(m_valueLists, {action(acVLUse), action(acVLView)});
    // Double-clicking an entry triggers the same action as its menu item, so it takes the guarded
    // path and the action-state refresh.
    connect(m_itemClasses, &QListWidget::itemDoubleClicked, action(acCMView), &QAction::trigger);
    connect(m_valueLists, &QListWidget::itemDoubleClicked, action(acVLView), &QAction::trigger);
    connect(m_selectItem, &QPushButton::clicked, this, [this] { guarded([this] { selectItem(); }); });
}

// The project may be null: Select Item is then disabled, and fill still redraws the grids.
void MainWindow::setPanesProject(TProject* project) {
    m_panes->setProject(project);
    m_tools->setProject(project);
    m_selectItem->setEnabled(project != nullptr);
    m_panes->fill();
}

void MainWindow::fillValueLists() {
    QStringList names;
    // Before createPanes has run, m_panes is null and the window's own project is listed. Without
    // any project, the list ends up empty.
    if (const TProject* project = m_panes ? m_panes->project() : m_project.get())
        for (const TProjectProgramValueList& list : project->valueLists)
            names << list.name;
    names.sort(Qt::CaseInsensitive);
    m_valueLists->clear();
    m_valueLists->addItems(names);
}

void MainWindow::selectItem() {
    if (!m_panes->project()) return;
    TFormSelectItem& dialog = m_tools->selectItem();
    dialog.project = m_panes->project();
    // A cancelled dialog, or one without a selected item, leaves the panes unchanged.
    if (dialog.Present() != QDialog::Accepted || !dialog.selectedItem()) return;
    m_panes->takeSelectedItem(*dialog.selectedItem(), dialog.selectedExistingItem());
    // After the item is taken, the check marks are filled again from the project's evaluation
    // flags.
    flagsToCheckMarks();
}

void MainWindow::addWatch() {
    if (m_editor->hasSelectedText()) {
        // The watch stays even when its dialog is cancelled.
        if (TraDizedierWatch* watch = m_watchList->AddWatch()) {
            // Only an editor selection gives the new watch its expression. Otherwise DlgAddWatch
            // builds the watch from its own dialog.
            watch->SetExpression(m_editor->selectedText());
            // Its row was made before the watch had its expression.
            if (!m_watchList->DlgEditWatch(watch))
                m_watchList->UpdateItem(m_watchList->FindItemByWatch(watch));
        }
    } else {
        m_watchList->DlgAddWatch();
    }
    // The watch list is brought to the front in both cases, even when a dialog was cancelled.
    showWatchList();
}

void MainWindow::showWatchList() {
    m_toolBox->setCurrentWidget(m_watchList);
}

void MainWindow::viewSExpression() {
    // Without a viewer this does nothing. With no current row, the viewer is called with null.
    if (!m_expressionViewer) return;
    const int row = m_sexpressionGrid->currentRowIndex();
    if (row < 0) {
        m_expressionViewer(nullptr);
        return;
    }
    // The row is copied here, so the pointer handed to the viewer is valid only during the call.
    const KeyValueRow chosen = m_sexpressionGrid->model().rows()[std::size_t(row)];
    m_expressionViewer(&chosen);
}

void MainWindow::viewClassMapping() {
    // Selected, not just current: a list entered by Tab has a current first row nobody chose.
    const QListWidgetItem* item = m_itemClasses->currentItem();
    if (!item || !item->isSelected()) return;
    // The chosen class's text is set on the tool window before Present, which shows that class.
    m_tools->classMapping().itemClass = item->text();
    m_tools->classMapping().Present();
}

void MainWindow::viewValueList() {
    // Selected, not just current: a list entered by Tab has a current first row nobody chose.
    const QListWidgetItem* item = m_valueLists->currentItem();
    if (!item || !item->isSelected()) return;
    // The value list's name is handed to the tool window before it is shown, as for class
    // mappings.
    m_tools->valueList().valueListName = item->text();
    m_tools->valueList().Present();
}

void MainWindow::restorePaneWindows() {
    m_tools->restore(m_layout);
    // Restoring and recording cover the same windows. The options window is skipped when there is
    // none.
    RestoreWindow(*m_viewExpressions, m_layout, SavedWindow::ViewExpressions);
    if (m_optionsWindow) RestoreWindow(*m_optionsWindow, m_layout, SavedWindow::Options);
}

void MainWindow::recordPaneWindows() {
    m_tools->record(m_layout);
    RecordWindow(*m_viewExpressions, m_layout, SavedWindow::ViewExpressions);
    if (m_optionsWindow) RecordWindow(*m_optionsWindow, m_layout, SavedWindow::Options);
}

} // namespace vorn::ide
