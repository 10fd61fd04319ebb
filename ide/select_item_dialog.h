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
#include <optional>

class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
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

    // The choices the lists and buttons make, by data; each answers whether
    // it chose (a refused choice leaves the earlier one in place). A catalog
    // entry's row in the index is looked up unless the caller knows it.
    bool chooseProjectItem(const QUuid& id);
    bool chooseCatalogEntry(const TBOSearchItem& entry, int indexRow = -1);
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillClassIdentifierLists();
    void fillProjectItems();
    void refreshPreview();
    void log(const QString& line) const;
    // The line of the project list or the row of the catalog list the
    // author moved to or clicked.
    void chooseProjectLine(const QListWidgetItem& line);
    void chooseCatalogRow(int proxyRow);
    // Changes the catalog filter without taking the row the list moves to
    // for a choice.
    void filterCatalog(const std::function<void()>& change);
    // Highlights the chosen row in the project and catalog lists and no
    // other, so a row the author could not choose does not look chosen.
    void markChoice();
    // The chosen catalog entry's row in the list, when it shows it.
    QModelIndex chosenCatalogIndex() const;
    // A list taking the focus without a current row goes on from its
    // highlighted row, or else keeps no current row, so that Down selects
    // its first row. Answers whether it delivered the focus event itself.
    bool takeFocus(QAbstractItemView& list, Qt::FocusReason reason);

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
    // Where the choice came from, to highlight it: a project item's id, the
    // catalog entry (its row in the index), or neither for a new item.
    QUuid m_chosenProjectItem;
    std::optional<TBOSearchItem> m_chosenEntry;
    int m_chosenEntryRow = -1;
    // The catalog row the last selection tried, until the click that made
    // it, and the row last refused, until the next selection.
    int m_triedCatalogRow = -1;
    int m_refusedCatalogRow = -1;
    // Set while the program itself moves the lists' current rows.
    bool m_marking = false;
    std::function<void(const QString&)> m_log;
};

} // namespace vorn::ide
