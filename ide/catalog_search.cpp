/*
 * Reads the catalog search index into TBOSearchItem entries and serves them to views.
 * ReadSearchIndex splits each line with SplitIndexLine, checks it and decodes the quote code.
 * SearchItemModel holds the resulting vector as a two-column table. CatalogFilter sits on that
 * model and hides rows by class identifier and search words. The filter reaches entries only
 * through SearchItemModel::item, so with any other source model it accepts no row.
 */
#include "ide/catalog_search.h"

#include "domain/paths.h"

#include <QFile>

namespace vorn::ide {

namespace {

// The index writes this code in place of a double quote; decodeQuotes turns each occurrence back
// into one quote.
const QString kQuoteCode = QStringLiteral(">><<");

QString decodeQuotes(QString text) {
    return text.replace(kQuoteCode, QStringLiteral("\""));
}

} // namespace

// Walks the line once with index i, reading one field per outer pass; a trailing comma gives a
// final empty field and an empty line gives one empty field. Example: "x""y"z,w gives x"yz and w.
QStringList SplitIndexLine(const QString& line) {
    QStringList fields;
    QString field;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        field.clear();
        // A quote opens a quoted field only as its first character; anywhere else it is copied as
        // it stands.
        if (i < n && line[i] == u'"') {
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    // A doubled quote inside a quoted field stands for one quote, and the field
                    // stays open.
                    if (i + 1 < n && line[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Anything between the closing quote and the next comma belongs to the field.
            while (i < n && line[i] != u',')
                field += line[i++];
        } else {
            while (i < n && line[i] != u',')
                field += line[i++];
        }
        fields << field;
        // With no comma left, the field just stored was the last.
        if (i >= n) break;
        ++i; // the comma
    }
    return fields;
}

std::vector<TBOSearchItem> ReadSearchIndex(const QString& fileName,
                                           const std::function<void(const QString&)>& skipped) {
    std::vector<TBOSearchItem> items;
    QFile file(fileName);
    // A missing or unreadable file gives an empty list, with nothing reported to skipped.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return items;
    int lineNumber = 0;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        ++lineNumber;
        // A byte order mark can only lead the file, so it is dropped from the first line alone.
        if (lineNumber == 1 && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        // readLine keeps the line end; both CR and LF are cut, so files with CRLF line ends split
        // the same way.
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        // Blank lines are counted but not reported, so later line numbers still match the file.
        if (line.isEmpty()) continue;
        const QStringList fields = SplitIndexLine(line);
        QString fault;
        if (fields.size() < 5)
            fault = QStringLiteral("fewer than five fields");
        else if (!IsPlainFileName(fields[1]))
            fault = QStringLiteral("class identifier \"%1\" cannot name a catalog file").arg(fields[1]);
        if (!fault.isEmpty()) {
            if (skipped)
                skipped(
                    QStringLiteral("Catalog search index, line %1 skipped: %2").arg(lineNumber).arg(fault));
            continue;
        }
        // The class identifier and item id are kept as read; only the search text and caption use
        // the quote code.
        items.emplace_back(decodeQuotes(fields[0]), decodeQuotes(fields[4]), fields[1], fields[2]);
    }
    return items;
}

// ------------------------------------------------------------ model

void SearchItemModel::setItems(std::vector<TBOSearchItem> items) {
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

const TBOSearchItem* SearchItemModel::item(int row) const {
    // Out-of-range rows, including -1, give null rather than failing.
    return row >= 0 && std::size_t(row) < m_items.size() ? &m_items[std::size_t(row)] : nullptr;
}

// A linear scan with exact, case-sensitive matches on both keys, so the first of any duplicates
// wins.
int SearchItemModel::rowOf(const TBOSearchItem& entry) const {
    for (std::size_t row = 0; row < m_items.size(); ++row)
        if (m_items[row].itemId == entry.itemId && m_items[row].classIdentifier == entry.classIdentifier)
            return int(row);
    return -1;
}

int SearchItemModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows or columns.
    return parent.isValid() ? 0 : int(m_items.size());
}

int SearchItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant SearchItemModel::data(const QModelIndex& index, int role) const {
    const TBOSearchItem* entry = item(index.row());
    if (!entry || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    // Tool tips show the same text as the cell; any column but 0 shows the class identifier.
    return index.column() == 0 ? entry->searchstring : entry->classIdentifier;
}

QVariant SearchItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Item") : QStringLiteral("Class");
}

// ------------------------------------------------------------ filter

void CatalogFilter::setClassIdentifier(const QString& classIdentifier) {
    // The comparison here is case-sensitive, so a change of case alone still refilters.
    if (classIdentifier == m_classIdentifier) return;
    m_classIdentifier = classIdentifier;
    invalidateFilter();
}

void CatalogFilter::setSearchText(const QString& text) {
    // Splitting on spaces without empty parts: "  red  box " gives red and box, and spacing
    // changes alone cause no refilter.
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words == m_words) return;
    m_words = words;
    invalidateFilter();
}

const TBOSearchItem* CatalogFilter::item(int proxyRow) const {
    // A row outside the proxy maps to an invalid source index and so gives null.
    const QModelIndex source = mapToSource(index(proxyRow, 0));
    const auto* model = qobject_cast<const SearchItemModel*>(sourceModel());
    return model && source.isValid() ? model->item(source.row()) : nullptr;
}

bool CatalogFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* model = qobject_cast<const SearchItemModel*>(sourceModel());
    const TBOSearchItem* entry = model ? model->item(sourceRow) : nullptr;
    if (!entry) return false;
    // An empty class identifier skips the class test.
    if (!m_classIdentifier.isEmpty() &&
        entry->classIdentifier.compare(m_classIdentifier, Qt::CaseInsensitive) != 0)
        return false;
    // Each word must occur somewhere as a substring; with no words every row of the class passes.
    for (const QString& word : m_words)
        if (!entry->searchstring.contains(word, Qt::CaseInsensitive)) return false;
    return true;
}

} // namespace vorn::ide
