/*
 * Backs the two-column key/value grids: KeyValueModel keeps a vector of rows and serves them to a
 * QTableView, and KeyValueGrid is that view, owning its model and switching between row selection
 * and in-place value editing. The display and tooltip roles pass through CellText, which cuts a
 * cell to 2000 characters on one line, while the edit role gives the editor the whole value. An
 * edit reaches the rows only through the handler given to setEditHandler: setData asks it first
 * and stores the text only if it accepts. Callers fill the model with setRows (a full reset) or
 * appendRows, and change one value with showValue or showValueAt.
 */
#include "ide/key_value_grid.h"

#include "platform/rtl/text_routines.h"

#include <QHeaderView>

#include <algorithm>

namespace vorn::ide {

void SortRowsIgnoringCase(KeyValueRows& rows) {
    // stable_sort keeps rows whose joined lines compare equal in their earlier order, and joining
    // key and value orders rows that share a key by their values.
    std::stable_sort(rows.begin(), rows.end(), [](const KeyValueRow& a, const KeyValueRow& b) {
        return AnsiCompareText(a.key + u'=' + a.value, b.key + u'=' + b.value) < 0;
    });
}

QString CellText(const QString& text) {
    constexpr qsizetype kShown = 2000;
    // Example: for a 2500-character text whose character at index 1999 is a high surrogate, the
    // cut keeps 1999 characters, so the pair at indexes 1999 and 2000 is dropped whole instead of
    // split.
    QString shown = text;
    // A surrogate pair is kept whole or left out.
    if (shown.size() > kShown) shown.truncate(shown.at(kShown - 1).isHighSurrogate() ? kShown - 1 : kShown);
    const auto isBreak = [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    // A value with no line break is returned here with only the length cut applied.
    if (std::none_of(shown.cbegin(), shown.cend(), isBreak)) return shown;
    // One line per cell, in the watch list as in the grids: a line break
    // would make a watch's row as tall as its text, and shows only
    // a middle line of a property's value.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // "\r\n" has already become one space, so each break left (a lone CR or LF, U+2028, U+2029)
    // becomes one space: "a\r\nb\nc" turns into "a b c".
    std::replace_if(shown.begin(), shown.end(), isBreak, u' ');
    return shown;
}

KeyValueModel::KeyValueModel(QObject* parent) : QAbstractTableModel(parent) {}

void KeyValueModel::setRows(KeyValueRows rows) {
    // A reset makes attached views drop their selection and current index; the vector is moved in,
    // not copied.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void KeyValueModel::appendRows(const KeyValueRows& rows) {
    // Without this return an empty list would announce a range whose last row comes before its
    // first.
    if (rows.empty()) return;
    // Example: with 3 rows held and 2 appended, rows 3 to 4 are announced.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    endInsertRows();
}

int KeyValueModel::findKey(const QString& key) const {
    // A linear scan: with duplicate keys the first row wins.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key) return int(i);
    return -1;
}

void KeyValueModel::showValue(const QString& key, const QString& text) {
    const int row = findKey(key);
    if (row < 0) {
        // A new key becomes a new last row, announced through appendRows so views see it.
        appendRows({{key, text}});
        return;
    }
    showValueAt(row, text);
}

void KeyValueModel::showValueAt(int row, const QString& text) {
    // An index outside the rows is ignored without notice.
    if (row < 0 || std::size_t(row) >= m_rows.size()) return;
    m_rows[std::size_t(row)].value = text;
    // Only the value cell of that row is reported changed.
    emit dataChanged(index(row, 1), index(row, 1));
}

int KeyValueModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent means a request for children, and there are none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int KeyValueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant KeyValueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || std::size_t(index.row()) >= m_rows.size()) return {};
    // Any other role, such as decoration or font, gets an empty QVariant.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
    const KeyValueRow& row = m_rows[std::size_t(index.row())];
    const QString& text = index.column() == 0 ? row.key : row.value;
    // The editor gets the whole value: what it writes back replaces it.
    return role == Qt::EditRole ? text : CellText(text);
}

QVariant KeyValueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Key") : QStringLiteral("Value");
}

Qt::ItemFlags KeyValueModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The key column is never editable; a value cell is editable only with editing switched on and
    // a handler set.
    if (index.column() == 1 && m_editable && m_edit) flags |= Qt::ItemIsEditable;
    return flags;
}

bool KeyValueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != 1 || !m_edit || std::size_t(index.row()) >= m_rows.size())
        return false;
    KeyValueRow& row = m_rows[std::size_t(index.row())];
    const QString text = value.toString();
    // The handler gets the row, its key and the new text; if it refuses, the stored value stays
    // and the editor's text is dropped.
    if (!m_edit(index.row(), row.key, text)) return false;
    row.value = text;
    emit dataChanged(index, index);
    return true;
}

KeyValueGrid::KeyValueGrid(const QString& name, QWidget* parent)
    : QTableView(parent), m_model(new KeyValueModel(this)) {
    setObjectName(name);
    setModel(m_model);
    verticalHeader()->hide();
    // Each row is one text line high plus four pixels, in keeping with the one-line cell text.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(true);
    setWordWrap(false);
    // Grids start in row selection with no edit triggers.
    setEditing(false);
}

int KeyValueGrid::currentRowIndex() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

QString KeyValueGrid::currentKey() const {
    const int row = currentRowIndex();
    return row < 0 ? QString() : m_model->rows()[std::size_t(row)].key;
}

QString KeyValueGrid::currentValue() const {
    const int row = currentRowIndex();
    return row < 0 ? QString() : m_model->rows()[std::size_t(row)].value;
}

void KeyValueGrid::setEditing(bool on) {
    m_model->setEditable(on);
    // With editing on, single cells are selected so a value cell can be edited on its own;
    // otherwise whole rows are.
    setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing over a selected value cell start an edit.
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

} // namespace vorn::ide
