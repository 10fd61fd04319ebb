#pragma once

// Two look-up windows for script authors: the mapped properties of one item
// class ("Class Mapping for ...") and the entries of one value list of the
// open project ("Value List: ..."). Both copy the chosen name or value as a
// quoted script literal to the clipboard.

#include <QWidget>

class QListWidget;
class QTableWidget;

namespace vorn {
class TProject;
}

namespace vorn::ide {

class TformClassMapping : public QWidget {
    Q_OBJECT
public:
    explicit TformClassMapping(QWidget* parent = nullptr);

    // Set by the caller before Present.
    QString itemClass;

    // Fills the grid for itemClass and shows the window; nothing happens
    // when the registry has no mapping for it.
    void Present();
    // The name of the current row as a literal; false without a current row
    // (only before the first Present).
    bool copyToClipboard();
    QTableWidget& properties() const { return *m_grid; }

private:
    QTableWidget* m_grid;
};

class TformValueList : public QWidget {
    Q_OBJECT
public:
    explicit TformValueList(QWidget* parent = nullptr);

    QString valueListName;
    TProject* project = nullptr; // not owned

    // Lists the values of every project value list of that name (ignoring
    // case), in order, and shows the window.
    void Present();
    // The selected value as a literal; false without a selection.
    bool copyToClipboard();
    QListWidget& values() const { return *m_values; }

private:
    QListWidget* m_values;
};

} // namespace vorn::ide
