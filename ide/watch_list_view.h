#pragma once

// The "Watchlist" panel: one row per watch of the engine, in the engine's
// order, with the expression, the value text of its last evaluation and a
// check box for its Enabled flag; and the "Watch Properties" dialog that
// edits one watch.

#include <QDialog>
#include <QTreeWidget>

#include <functional>

class QCheckBox;
class QLineEdit;

namespace vorn {
class TatCustomScripter;
class TraDizedierWatch;
class TraDizedierWatches;
} // namespace vorn

namespace vorn::ide {

// The text the "Value" column shows for the watch's status and result.
QString WatchValueText(const TraDizedierWatch& watch);

class WatchPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit WatchPropertiesDialog(QWidget* parent = nullptr);
    // Shows the watch's expression and flag; OK stores both and evaluates it.
    bool edit(TraDizedierWatch& watch);
    QLineEdit& expression() const { return *m_expression; }
    QCheckBox& enabled() const { return *m_enabled; }

private:
    QLineEdit* m_expression;
    QCheckBox* m_enabled;
};

class TVORNWatchListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TVORNWatchListView(QWidget* parent = nullptr);

    void SetScripter(TatCustomScripter* scripter);
    // The engine's watch collection, or none without an engine.
    TraDizedierWatches* Watches() const;

    TraDizedierWatch* AddWatch();
    QTreeWidgetItem* AddItemFromWatch(TraDizedierWatch* watch);
    QTreeWidgetItem* FindItemByWatch(const TraDizedierWatch* watch) const;
    static TraDizedierWatch* WatchFromItem(const QTreeWidgetItem* item);

    TraDizedierWatch* DlgAddWatch();
    bool DlgEditWatch(TraDizedierWatch* watch);
    // Edits the one selected watch: the current item when it is selected,
    // else the first selected item; none when nothing is selected.
    bool DlgEditSelectedWatch();
    QTreeWidgetItem* SelectedItem() const;
    void DeleteWatch(TraDizedierWatch* watch);
    void DeleteSelectedWatches();

    // Evaluates the item's watch and shows its expression, value text and flag.
    void UpdateItem(QTreeWidgetItem* item);
    // Rebuilds the list from the engine's watches, each evaluated.
    void UpdateList();
    // The refresh of a debug hook: rebuilds the list only while a compiled
    // script runs with a next line inside a routine; errors on the way are
    // swallowed and leave the list as it was.
    void UpdateWhilePaused();

protected:
    // In-place editing edits the caption (the expression), wherever in the
    // row it starts: the value is the engine's, never the author's.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void itemChangedByUser(QTreeWidgetItem* item, int column);

    TatCustomScripter* FScripter = nullptr;
    int FUpdatingItem = 0;
};

} // namespace vorn::ide
