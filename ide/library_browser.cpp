/*
 * Builds the Library panel's tree in two stages: TreeBuilder walks the scripter's class registry
 * into plain LibraryNode values, and TfmLibraryBrowser turns those into QTreeWidgetItems.
 * Default-instance classes feed the Functions, Variables and Constants categories from their
 * methods and properties; each other class that passes the filter becomes a Classes entry with
 * Methods and Properties groups. After collection, empty member groups and empty categories are
 * removed and every level is sorted by name. Each node's image number picks a standard style icon
 * when the widget items are made, and each item keeps its node kind under Qt::UserRole.
 */
#include "ide/library_browser.h"

#include "engine/model/classes.h"
#include "engine/model/script_values.h"
#include "engine/scripting/scripter.h"
#include "engine/scripting/source_generator_pascal.h"
#include "platform/rtl/scope_exit.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

namespace vorn::ide {

namespace {

using enum LibraryNodeKind;

// The order must match the captions category() creates, since these values index m_categories.
enum CategoryIndex { ClassesIndex, FunctionsIndex, VariablesIndex, ConstantsIndex };

class TreeBuilder {
public:
    // The refactor helper is used here only to format method argument lists and property index
    // lists.
    explicit TreeBuilder(TatCustomScripter& scripter) : m_scripter(scripter), m_refactor(nullptr) {}

    std::vector<LibraryNode> build() {
        TatClasses& classes = m_scripter.Classes();
        for (int i = 0; i < classes.Count(); ++i) {
            TatClass* cls = classes.GetItem(i);
            // A default-instance class contributes global functions, variables and constants
            // instead of a class node.
            if (cls->IsDefaultInstance())
                addGlobalEntries(*cls);
            else
                addClass(*cls);
        }
        // A class whose methods are all filtered out loses its Methods group here; the class node
        // itself stays even with no groups left.
        for (LibraryNode& category : m_categories)
            for (LibraryNode& cls : category.children)
                std::erase_if(cls.children, [](const LibraryNode& n) {
                    return n.kind == MemberGroup && n.children.empty();
                });
        // category() creates all four categories at its first call, so unused ones are dropped
        // here; an empty registry leaves the list empty.
        std::erase_if(m_categories, [](const LibraryNode& n) { return n.children.empty(); });
        // Sorting after pruning keeps removed nodes out of the work.
        sortLevel(m_categories);
        // The categories are moved out, so a builder serves one build.
        return std::move(m_categories);
    }

private:
    LibraryNode& category(CategoryIndex which) {
        // All four are made together the first time, so the index is valid whichever category is
        // asked for first.
        if (m_categories.empty())
            for (const char* caption : {"Classes", "Functions", "Variables", "Constants"})
                m_categories.push_back({Category, QString::fromLatin1(caption), {}, 0, {}});
        return m_categories[std::size_t(which)];
    }

    static bool acceptClass(const TatClass& cls) {
        // A class with no FClassRef, or an internal or scripter-library class, is left out.
        if (!cls.FClassRef || cls.IsInternalObject() || cls.IsScripterLibrary()) return false;
        // These base classes are left out by name, ignoring case.
        for (const char* rejected : {"TObject", "TScriptBaseObject", "TScriptForm", "TScriptObject"})
            if (cls.Name().compare(QLatin1String(rejected), Qt::CaseInsensitive) == 0) return false;
        return true;
    }

    static bool acceptMethod(const TatMethod& method) {
        const auto is = [&](const char* name) {
            return method.Name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        // A class method Create, or a Free or Destroy, with no arguments is left out; a Create
        // that takes arguments stays.
        if (method.ArgCount() == 0 &&
            ((method.FIsClassMethod && is("Create")) || is("Free") || is("Destroy")))
            return false;
        // Methods that return a library are left out as well.
        return !method.GetReturnsLibrary();
    }

    LibraryNode methodNode(const TatMethod& method) {
        const QString args = m_refactor.BuildMethodArgs(method);
        const bool function = method.FResultDataType != tkNone;
        // A method with a result type shows image 6 (class method) or 5, one without shows 4
        // (class method) or 3.
        const int image = function ? (method.FIsClassMethod ? 6 : 5) : (method.FIsClassMethod ? 4 : 3);
        const QString caption =
            args.isEmpty() ? method.Name() : QStringLiteral("%1(%2)").arg(method.Name(), args);
        return {Method, caption, method.Name(), image, {}};
    }

    LibraryNode propertyNode(const TatProperty& property) {
        const QString indexes = m_refactor.BuildPropertyArgs(property);
        QString caption =
            indexes.isEmpty() ? property.Name() : QStringLiteral("%1[%2]").arg(property.Name(), indexes);
        const QString type = property.GetPropTypeName();
        if (!type.isEmpty()) caption += QStringLiteral(": ") + type;
        return {Property, caption, property.Name(), 7, {}};
    }

    void addClass(const TatClass& cls) {
        if (!acceptClass(cls)) return;
        // A class without an ancestor name is shown as deriving from TObject, so a caption always
        // reads "Name(Ancestor)".
        const QString ancestor = cls.FAncestorName.isEmpty() ? QStringLiteral("TObject") : cls.FAncestorName;
        LibraryNode node{Class, QStringLiteral("%1(%2)").arg(cls.Name(), ancestor), cls.Name(), 2, {}};
        LibraryNode methods{MemberGroup, QStringLiteral("Methods"), {}, 0, {}};
        LibraryNode properties{MemberGroup, QStringLiteral("Properties"), {}, 0, {}};
        for (const auto& method : cls.Methods())
            if (acceptMethod(*method)) methods.children.push_back(methodNode(*method));
        // Unlike methods, every property is listed.
        for (const auto& property : cls.Properties())
            properties.children.push_back(propertyNode(*property));
        // Both groups are always added; build removes the empty ones afterwards.
        node.children.push_back(std::move(methods));
        node.children.push_back(std::move(properties));
        category(ClassesIndex).children.push_back(std::move(node));
    }

    void addGlobalEntries(const TatClass& cls) {
        for (const auto& method : cls.Methods())
            if (acceptMethod(*method)) category(FunctionsIndex).children.push_back(methodNode(*method));
        for (const auto& property : cls.Properties()) {
            const QString& name = property->Name();
            // A writeable property is a variable; a read-only one with an empty or null value is
            // shown as a function; any other read-only one is a constant with its value.
            if (property->Writeable()) {
                category(VariablesIndex).children.push_back({Variable, name, name, 9, {}});
            } else if (property->FValue.isEmpty() || property->FValue.isNull()) {
                category(FunctionsIndex)
                    .children.push_back({Function, QStringLiteral("function ") + name, name, 5, {}});
            } else {
                category(ConstantsIndex)
                    .children.push_back({Constant,
                                         QStringLiteral("%1 = %2").arg(name, VarContent(property->FValue)),
                                         name,
                                         10,
                                         {}});
            }
        }
    }

    // Nodes with names compare by name ignoring case; a pair where either
    // has none compares equal, so categories and member groups keep their order.
    static void sortLevel(std::vector<LibraryNode>& nodes) {
        std::stable_sort(nodes.begin(), nodes.end(), [](const LibraryNode& a, const LibraryNode& b) {
            // Returning false for any unnamed node makes it compare equal to all, so it never
            // moves ahead of another.
            if (a.name.isEmpty() || b.name.isEmpty()) return false;
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        // Every level below is sorted the same way, down to the leaves.
        for (LibraryNode& node : nodes)
            sortLevel(node.children);
    }

    TatCustomScripter& m_scripter;
    TreVozozaRefactor m_refactor;
    std::vector<LibraryNode> m_categories;
};

QIcon imageIcon(int image) {
    QStyle* style = QApplication::style();
    switch (image) {
    case 0:
        return style->standardIcon(QStyle::SP_DirIcon);
    case 2:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 7:
    case 9:
        return style->standardIcon(QStyle::SP_FileIcon);
    case 10:
        return style->standardIcon(QStyle::SP_FileLinkIcon);
    // Images without a case of their own (3 to 6) share the arrow icon.
    default:
        return style->standardIcon(QStyle::SP_ArrowRight);
    }
}

} // namespace

std::vector<LibraryNode> BuildLibraryTree(TatCustomScripter* scripter) {
    // Without a scripter the tree is empty.
    if (!scripter) return {};
    return TreeBuilder(*scripter).build();
}

TfmLibraryBrowser::TfmLibraryBrowser() = default;
TfmLibraryBrowser::~TfmLibraryBrowser() = default;

void TfmLibraryBrowser::SetTreeView(QTreeWidget* tree) {
    FTree = tree;
    if (!FTree) return;
    // Captions carry parameter lists and types: the column takes the width of
    // the longest, so none is cut short with an ellipsis.
    FTree->header()->setStretchLastSection(false);
    // With stretching off, column 0 takes the width of its widest caption and the tree scrolls
    // sideways.
    FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

void TfmLibraryBrowser::RefreshTree() {
    BuildTree();
    if (FTree) FTree->expandAll();
}

void TfmLibraryBrowser::BuildTree() {
    if (!FTree) return;
    // Updates are off while items are rebuilt; ScopeExit switches them back on even if building
    // throws.
    FTree->setUpdatesEnabled(false);
    ScopeExit resume([this] { FTree->setUpdatesEnabled(true); });
    // Clearing first deletes the old items, so a rebuild never adds to them.
    FTree->clear();
    addNodes(nullptr, BuildLibraryTree(FScripter));
}

void TfmLibraryBrowser::addNodes(QTreeWidgetItem* parent, const std::vector<LibraryNode>& nodes) {
    for (const LibraryNode& node : nodes) {
        // Nodes without a parent item become top-level items of the tree.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FTree);
        item->setText(0, node.caption);
        item->setIcon(0, imageIcon(node.image));
        // The node kind is kept as an int under Qt::UserRole.
        item->setData(0, Qt::UserRole, int(node.kind));
        addNodes(item, node.children);
    }
}

QString TfmLibraryBrowser::SelectedLeafCaption() const {
    if (!FTree) return {};
    const QTreeWidgetItem* item = FTree->currentItem();
    // Only a selected item with no children gives text; a category or group with children gives an
    // empty string.
    if (!item || !item->isSelected() || item->childCount() > 0) return {};
    return item->text(0);
}

} // namespace vorn::ide
