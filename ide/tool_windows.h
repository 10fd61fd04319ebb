#pragma once

// The tool windows and dialogs the main window owns beside its panes: item
// selection, import from the store, project data, class mapping and value
// list. Created hidden with the main window and reused; each remembers its
// bounds (and, where the configuration has a field for it, its visibility).

#include "ide/layout_store.h"

#include <QWidget>

namespace vorn {
class TProject;
}

namespace vorn::ide {

class TFormImportFromDatabase;
class TFormProjectView;
class TFormSelectItem;
class TformClassMapping;
class TformValueList;

// Applies a stored rectangle (when larger than 64 x 64) and visibility.
void RestoreWindow(QWidget& window, const LayoutStore& layout, SavedWindow which);
// Records the window's rectangle and visibility.
void RecordWindow(const QWidget& window, LayoutStore& layout, SavedWindow which);

class ToolWindows {
public:
    explicit ToolWindows(QWidget* mainWindow);

    TFormSelectItem& selectItem() const { return *m_selectItem; }
    TFormImportFromDatabase& importer() const { return *m_import; }
    TFormProjectView& projectView() const { return *m_projectView; }
    TformClassMapping& classMapping() const { return *m_classMapping; }
    TformValueList& valueList() const { return *m_valueList; }

    // The open project was loaded, imported or replaced: the windows read
    // the new one and the item selection forgets its earlier choice.
    void setProject(TProject* project);

    void restore(const LayoutStore& layout);
    void record(LayoutStore& layout) const;

private:
    TFormSelectItem* m_selectItem;
    TFormImportFromDatabase* m_import;
    TFormProjectView* m_projectView;
    TformClassMapping* m_classMapping;
    TformValueList* m_valueList;
};

} // namespace vorn::ide
