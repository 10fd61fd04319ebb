#pragma once

// "Project Data": a tree of what the open project holds for scripts (the
// three file dictionaries, the areas with their items, the program with its
// lookup tables), the keys and values of the chosen node, and script
// snippets that read the chosen key through VORN, copied to the clipboard.

#include "ide/key_value_grid.h"
#include "project/project.h"

#include <QWidget>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace vorn::ide {

enum class TPVType { pvFile, pvArea, pvItem, pvProgram, pvTable };

// What a tree node shows: a snapshot of its rows, taken when the tree was built.
struct TPVDto {
    TPVType itemType = TPVType::pvFile;
    KeyValueRows rows;
    QString programName;
    QString tableName;
};

// The snippet "Copy to Clipboard" gives for the name of a row; empty for the
// program node. Names are written as Pascal string literals.
QString ProjectViewSnippet(TPVType type, const QString& name, const QString& tableName);

class TFormProjectView : public QWidget {
    Q_OBJECT
public:
    explicit TFormProjectView(QWidget* parent = nullptr);

    // Set by the caller; not owned.
    TProject* project = nullptr;

    // Rebuilds the tree from the project and shows the window; nothing
    // without a project.
    void Present();
    // Shows the rows of a tree node in the grid.
    void showNode(QTreeWidgetItem* node);
    // Copies the snippet of the grid's current row; false when there is none.
    bool copyToClipboard();

    QTreeWidget& tree() const { return *m_tree; }
    KeyValueGrid& details() const { return *m_details; }

private:
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, TPVDto dto);
    const TPVDto* dtoOf(const QTreeWidgetItem* node) const;

    QTreeWidget* m_tree;
    KeyValueGrid* m_details;
    std::vector<TPVDto> dtos;
};

} // namespace vorn::ide
