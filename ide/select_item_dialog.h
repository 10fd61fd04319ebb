#pragma once

// "Select Item for Debugging": an item of the open project, of the catalog
// (found through the catalog search index) or a new item of a class
// identifier becomes the item a debug run reads. The dialog yields the
// item's dictionary and that of its existing counterpart; the main window
// copies them into the project's current item.

#include "ide/catalog_search.h"
#include "project/project.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace vorn::ide {

class KeyValueGrid;

class TFormSelectItem : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelectItem(QWidget* parent = nullptr);
    ~TFormSelectItem() override;

    // Set before each showing; not owned.
    TProject* project = nullptr;
    // The choice; dictionaries of the project (or none).
    const TResultDictionary* selectedItem() const { return m_selectedItem.get(); }
    const TResultDictionary* selectedExistingItem() const { return m_selectedExistingItem.get(); }

    // Where skipped index lines and failed look-ups are reported.
    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }

    // Prepares the lists and shows the dialog modally; answers the modal result.
    int Present();
    // The preparation alone: the index read, the class identifiers, the
    // project's items and the catalog list.
    void prepare();
    // Forgets the choice; the project was reloaded or replaced, so the
    // dictionaries it pointed into are gone.
    void clearSelection();

    // The choices the lists and buttons make, by data.
    void chooseProjectItem(const QUuid& id);
    void chooseCatalogEntry(const TBOSearchItem& entry);
    void newItemOfClass(const QString& classIdentifier);
    void clearCatalogClass();

    QTabWidget& pages() const { return *m_pages; }
    QListWidget& projectItems() const { return *m_projectItems; }
    QComboBox& catalogClasses() const { return *m_catalogClasses; }
    QComboBox& newClasses() const { return *m_newClasses; }
    QLineEdit& search() const { return *m_search; }
    QTreeView& catalogList() const { return *m_catalogList; }
    CatalogFilter& catalogFilter() const { return *m_filter; }
    KeyValueGrid& preview() const { return *m_preview; }

private:
    void fillClassIdentifierLists();
    void fillProjectItems();
    void refreshPreview();
    void log(const QString& line) const;

    QTabWidget* m_pages;
    QListWidget* m_projectItems;
    QComboBox* m_catalogClasses;
    QComboBox* m_newClasses;
    QLineEdit* m_search;
    QTreeView* m_catalogList;
    SearchItemModel* m_searchItems;
    CatalogFilter* m_filter;
    KeyValueGrid* m_preview;
    // Held shared so a choice never outlives its dictionary.
    std::shared_ptr<const TResultDictionary> m_selectedItem;
    std::shared_ptr<const TResultDictionary> m_selectedExistingItem;
    std::function<void(const QString&)> m_log;
};

} // namespace vorn::ide
