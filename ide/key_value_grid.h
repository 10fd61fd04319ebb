#pragma once

// Two-column name/value grids: the model (rows of a key and its text) and
// the table view that shows it. The debug panes, the preview of the item
// selection and the details of the project view use them.

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <vector>

namespace vorn::ide {

struct KeyValueRow {
    QString key;
    QString value;
    friend bool operator==(const KeyValueRow&, const KeyValueRow&) = default;
};
using KeyValueRows = std::vector<KeyValueRow>;

// Sorts rows ignoring case, each compared as the whole line "key=value".
void SortRowsIgnoringCase(KeyValueRows& rows);

// The part of a value a one-line cell shows: its beginning, as far as any
// screen can show it, with each line break shown as a space. Laying out a
// text of a million characters takes the toolkit seconds at every paint, so
// whole values of that size would freeze the window; edits and commands
// still use the whole value.
QString CellText(const QString& text);

class KeyValueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Called when the value cell of `row` was edited; false rejects the text.
    using EditHandler = std::function<bool(int row, const QString& key, const QString& text)>;

    explicit KeyValueModel(QObject* parent = nullptr);

    void setRows(KeyValueRows rows);
    void appendRows(const KeyValueRows& rows);
    const KeyValueRows& rows() const { return m_rows; }
    // The first row of `key`, or -1.
    int findKey(const QString& key) const;
    // Shows `text` in the first row of `key`, appending a row when there is none.
    void showValue(const QString& key, const QString& text);
    // Shows `text` in the value cell of `row`.
    void showValueAt(int row, const QString& text);

    // Value cells can be edited only with a handler and editing switched on.
    void setEditHandler(EditHandler handler) { m_edit = std::move(handler); }
    void setEditable(bool editable) { m_editable = editable; }
    bool editable() const { return m_editable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    KeyValueRows m_rows;
    EditHandler m_edit;
    bool m_editable = false;
};

class KeyValueGrid : public QTableView {
    Q_OBJECT
public:
    explicit KeyValueGrid(const QString& name, QWidget* parent = nullptr);

    KeyValueModel& model() const { return *m_model; }
    // The current row, or -1 when none is current.
    int currentRowIndex() const;
    // The key of the current row; empty when none.
    QString currentKey() const;
    QString currentValue() const;
    // Row selection (no editing) or cell selection with in-place editing of values.
    void setEditing(bool on);

private:
    KeyValueModel* m_model;
};

} // namespace vorn::ide
