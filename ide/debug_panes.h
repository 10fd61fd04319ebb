#pragma once

// The "Debug Environment" panes without widgets: what the property,
// SExpressions and global-properties grids show for the open project, the
// value edits typed into the property grid, the row a script's write
// updates, and taking over the item chosen for debugging.

#include "ide/key_value_grid.h"
#include "project/project.h"

#include <functional>
#include <vector>

namespace vorn::ide {

// The key prefix (exact case) of the item's SExpressions.
inline QString SExpressionsKeyPrefix() {
    return QStringLiteral("Internal.Sexpressions");
}

// The dictionary a row of the property grid shows a value of.
enum class PropertySource { None, Item, ExistingItem, DefaultFile, BasicFile, CompleteFile };

struct DebugPropertyRows {
    KeyValueRows properties;
    // The block of each property row, in the same order.
    std::vector<PropertySource> propertySources;
    KeyValueRows sexpressions;
};

// The pairs of a dictionary as rows of the key and the value's text, sorted
// ignoring case.
KeyValueRows SortedResultRows(const TResultDictionary& dict);

// The item's data split into properties and SExpressions, each sorted; then
// the existing item (when shown), the default file data and, by the import
// flags, the basic and complete file data, each block sorted by itself.
DebugPropertyRows DebugPropertyRowsOf(const TProject& project);
// The global script properties in their own order.
KeyValueRows GlobalPropertyRowsOf(const TProject& project);

// The value object an edit of the property grid changes: the item, the
// existing item, the default file data, then the basic and complete file
// data as the import flags allow; null when the key is in none of them.
TResult* EditablePropertyOf(TProject& project, const QString& key);
// The project's dictionary of a block; null for none.
TResultDictionary* SourceDictionary(TProject& project, PropertySource source);

class DebugPanes {
public:
    using LogSink = std::function<void(const QString& line)>;
    using ErrorSink = std::function<void(const QString& message)>;

    DebugPanes(KeyValueModel& properties, KeyValueModel& globals, KeyValueModel& sexpressions);

    void setProject(TProject* project) { m_project = project; }
    TProject* project() const { return m_project; }
    // Where conversion errors of an edit are reported (the error box).
    void setErrorSink(ErrorSink sink) { m_error = std::move(sink); }

    // Refills the three grids from the project.
    void fill();
    void updateGlobalProperties();
    // Refills the global-properties grid when it no longer shows the
    // project's global properties: a script's delete raises no event, so
    // the main window calls this when a run ends or pauses.
    void syncGlobalProperties();
    // A script wrote `key`. A key may be shown once per block: each row of
    // it shows the value of its own block again, so only the row of the
    // block written changes. A row of the key appended by an earlier write
    // shows `text`; without any row of the key, one is appended.
    void dataChanged(const QString& key, const QString& text);
    // An edited value cell. Unknown keys log "Invalid Data in Properties"
    // through the project; a number or Boolean that does not parse is
    // reported and changes nothing. An accepted edit marks the project
    // changed, so closing asks to save it.
    bool editValue(const QString& key, const QString& text);
    // The edit of the value cell of `row`: changes the value of that row's
    // own block (a key shown in two blocks is two values), otherwise as editValue.
    bool editRow(int row, const QString& key, const QString& text);
    // The chosen item (and its existing counterpart, when any) becomes the
    // project's current item; the project is marked changed and the grids refilled.
    void takeSelectedItem(const TResultDictionary& item, const TResultDictionary* existingItem);

private:
    PropertySource sourceOfRow(int row) const;
    bool setValue(TResult* value, const QString& text);
    // Shows again the value of its own block in every row of `key` but `except`.
    bool refreshRowsOf(const QString& key, int except);

    KeyValueModel& m_properties;
    KeyValueModel& m_globals;
    KeyValueModel& m_sexpressions;
    TProject* m_project = nullptr;
    // The block of each row of the property grid.
    std::vector<PropertySource> m_rowSources;
    ErrorSink m_error;
};

} // namespace vorn::ide
