#pragma once

// The "Library" panel: everything a script may call, as a tree built from
// the scripter's class registry. LibraryTree builds the nodes without
// widgets; TfmLibraryBrowser puts them into the panel's tree control.

#include <QString>

#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace vorn {
class TatCustomScripter;
class TreVozozaRefactor;
} // namespace vorn

namespace vorn::ide {

enum class LibraryNodeKind { Category, Class, MemberGroup, Method, Property, Variable, Function, Constant };

struct LibraryNode {
    LibraryNodeKind kind = LibraryNodeKind::Category;
    QString caption;
    // What the tree sorts by; empty for category and member-group nodes.
    QString name;
    int image = 0;
    std::vector<LibraryNode> children;
};

// The tree of "Classes", "Functions", "Variables" and "Constants", every
// level sorted by name; empty without a scripter.
std::vector<LibraryNode> BuildLibraryTree(TatCustomScripter* scripter);

class TfmLibraryBrowser {
public:
    TfmLibraryBrowser();
    ~TfmLibraryBrowser();
    TfmLibraryBrowser(const TfmLibraryBrowser&) = delete;
    TfmLibraryBrowser& operator=(const TfmLibraryBrowser&) = delete;

    void SetScripter(TatCustomScripter* scripter) { FScripter = scripter; }
    // The tree scrolls sideways to show whole captions, however narrow the panel.
    void SetTreeView(QTreeWidget* tree);
    // Rebuilds the tree from the registry as it is now and expands it.
    void RefreshTree();

    // The text "Use" pastes: the caption of a selected leaf; empty otherwise.
    QString SelectedLeafCaption() const;

private:
    void BuildTree();
    void addNodes(QTreeWidgetItem* parent, const std::vector<LibraryNode>& nodes);

    TatCustomScripter* FScripter = nullptr;
    QTreeWidget* FTree = nullptr;
};

} // namespace vorn::ide
