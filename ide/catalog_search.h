#pragma once

// The catalog search index ("searchIndex.csv" in the catalog folder) and the
// model the item selection lists it with: entries read line by line, a
// table model over them, and a filter by class identifier and search text
// that is applied as the author types, without reading the file again.

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <functional>
#include <vector>

namespace vorn::ide {

// One entry of the index.
struct TBOSearchItem {
    TBOSearchItem() = default;
    TBOSearchItem(QString searchstring, QString objectCaption, QString classIdentifier, QString itemId)
        : searchstring(std::move(searchstring)), objectCaption(std::move(objectCaption)),
          classIdentifier(std::move(classIdentifier)), itemId(std::move(itemId)) {}
    QString searchstring;
    QString objectCaption;
    QString classIdentifier;
    QString itemId;
};

// The fields of one index line: split at commas only, a field may be
// enclosed in double quotes (a doubled quote inside stands for one).
QStringList SplitIndexLine(const QString& line);

// Reads the index (UTF-8, one entry a line) in file order; a missing file
// gives none. Fields: search text, class identifier, item id, (unread),
// caption; ">><<" inside the search text and caption stands for a double
// quote. A line with fewer than five fields, or whose class identifier
// could not name a file in the catalog folder, is skipped and reported to
// `skipped` with its line number; empty lines are ignored.
std::vector<TBOSearchItem> ReadSearchIndex(const QString& fileName,
                                           const std::function<void(const QString&)>& skipped = {});

class SearchItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setItems(std::vector<TBOSearchItem> items);
    const std::vector<TBOSearchItem>& items() const { return m_items; }
    const TBOSearchItem* item(int row) const;
    // The first row of the entry with `entry`'s class identifier and item id, or -1.
    int rowOf(const TBOSearchItem& entry) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TBOSearchItem> m_items;
};

// Entries of one class identifier (ignoring case; empty: all) whose search
// text holds every word of the filter text (ignoring case), in index order.
class CatalogFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setClassIdentifier(const QString& classIdentifier);
    void setSearchText(const QString& text);
    const TBOSearchItem* item(int proxyRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_classIdentifier;
    QStringList m_words;
};

} // namespace vorn::ide
