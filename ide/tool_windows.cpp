/*
 * Creates the five tool windows with the main window as their parent, hands them the open project,
 * and saves or restores their geometry and visibility through a LayoutStore. The free functions do
 * the per-window work, and ToolWindows applies them to each window under its own SavedWindow key.
 */
#include "ide/tool_windows.h"

#include "ide/class_mapping_dialogs.h"
#include "ide/import_dialog.h"
#include "ide/project_view_dialog.h"
#include "ide/select_item_dialog.h"

namespace vorn::ide {

// Geometry and visibility are applied separately, each only when the store holds a value for it.
void RestoreWindow(QWidget& window, const LayoutStore& layout, SavedWindow which) {
    if (const auto rect = layout.rect(which)) window.setGeometry(*rect);
    if (const auto visible = layout.visible(which)) window.setVisible(*visible);
}

void RecordWindow(const QWidget& window, LayoutStore& layout, SavedWindow which) {
    layout.setRect(which, window.geometry());
    layout.setVisible(which, window.isVisible());
}

// As children of the main window, the windows are deleted with it, so ToolWindows deletes none of
// them.
ToolWindows::ToolWindows(QWidget* mainWindow)
    : m_selectItem(new TFormSelectItem(mainWindow)), m_import(new TFormImportFromDatabase(mainWindow)),
      m_projectView(new TFormProjectView(mainWindow)), m_classMapping(new TformClassMapping(mainWindow)),
      m_valueList(new TformValueList(mainWindow)) {}

// The selection is cleared right after the new project is set, because the earlier choice pointed
// into the old project's dictionaries. The import dialog takes no project.
void ToolWindows::setProject(TProject* project) {
    m_selectItem->project = project;
    m_selectItem->clearSelection();
    m_projectView->project = project;
    m_valueList->project = project;
}

void ToolWindows::restore(const LayoutStore& layout) {
    RestoreWindow(*m_classMapping, layout, SavedWindow::ClassMapping);
    RestoreWindow(*m_projectView, layout, SavedWindow::ProjectView);
    // A modal dialog is shown only by its command; only its bounds are applied.
    if (const auto rect = layout.rect(SavedWindow::SelectItem)) m_selectItem->setGeometry(*rect);
    RestoreWindow(*m_valueList, layout, SavedWindow::ValueList);
}

// The item selection's visibility is recorded too, though restore reads only its bounds.
void ToolWindows::record(LayoutStore& layout) const {
    RecordWindow(*m_classMapping, layout, SavedWindow::ClassMapping);
    RecordWindow(*m_projectView, layout, SavedWindow::ProjectView);
    RecordWindow(*m_selectItem, layout, SavedWindow::SelectItem);
    RecordWindow(*m_valueList, layout, SavedWindow::ValueList);
}

} // namespace vorn::ide
