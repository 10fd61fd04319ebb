#pragma once

// The "Debug Environment" panes without widgets: what the property,
// SExpressions and global-properties grids show for the open project, the
// value edits typed into the property grid, the row a script's write
// updates, and taking over the item chosen for debugging.

#include "ide/key_value_grid.h"
#include "project/project.h"

#include <functional>

namespace vorn::ide {

// The key prefix (exact case) of the item's SExpressions.
inline QString SExpressionsKeyPrefix() {
    return QStringLiteral("Internal.Sexpressions");
}

struct DebugPropertyRows {
    KeyValueRows properties;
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
    // A script wrote `key`: its row shows the value's text, appended when missing.
    void dataChanged(const QString& key, const QString& text);
    // An edited value cell. Unknown keys log "Invalid Data in Properties"
    // through the project; a number or Boolean that does not parse is
    // reported and changes nothing. An accepted edit marks the project
    // changed, so closing asks to save it.
    bool editValue(const QString& key, const QString& text);
    // The chosen item (and its existing counterpart, when any) becomes the
    // project's current item; the project is marked changed and the grids refilled.
    void takeSelectedItem(const TResultDictionary& item, const TResultDictionary* existingItem);

private:
    KeyValueModel& m_properties;
    KeyValueModel& m_globals;
    KeyValueModel& m_sexpressions;
    TProject* m_project = nullptr;
    ErrorSink m_error;
};

} // namespace vorn::ide
