/*
 * Turns the project's result dictionaries into key/value rows for three debug panes: item
 * properties, S-expressions and global properties. Edits made in the property pane are written
 * back into those dictionaries. Property rows come in blocks, one per dictionary the project's
 * flags enable, and a parallel list records each row's source so an edit or data change reaches
 * the right value. Rows appended later for keys that matched no row have no source, and their
 * edits fall back to a search across the dictionaries. fill rebuilds rows and sources together,
 * keeping them index-aligned.
 */
#include "ide/debug_panes.h"

namespace vorn::ide {

// Each value is converted with ResultText, then the rows are sorted by key ignoring case.
KeyValueRows SortedResultRows(const TResultDictionary& dict) {
    KeyValueRows rows;
    rows.reserve(std::size_t(dict.size()));
    for (const auto& [key, value] : dict)
        rows.push_back({key, ResultText(*value)});
    SortRowsIgnoringCase(rows);
    return rows;
}

namespace {

void append(DebugPropertyRows& to, KeyValueRows rows, PropertySource source) {
    // Sources are added in the same count as rows, so propertySources[i] always names the block of
    // properties[i].
    to.propertySources.insert(to.propertySources.end(), rows.size(), source);
    to.properties.insert(to.properties.end(), std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
}

} // namespace

DebugPropertyRows DebugPropertyRowsOf(const TProject& project) {
    DebugPropertyRows result;
    KeyValueRows item;
    for (const auto& [key, value] : project.areaItemData) {
        // Keys starting with the S-expression prefix, matched case-sensitively, go to their own
        // pane instead of the item block.
        KeyValueRows& to =
            key.startsWith(SExpressionsKeyPrefix(), Qt::CaseSensitive) ? result.sexpressions : item;
        to.push_back({key, ResultText(*value)});
    }
    SortRowsIgnoringCase(item);
    SortRowsIgnoringCase(result.sexpressions);
    // Blocks follow in a fixed order: item, existing item when shown, default file, basic file,
    // complete file.
    append(result, std::move(item), PropertySource::Item);
    if (project.showExistingItem)
        append(result, SortedResultRows(project.existingAreaItemData), PropertySource::ExistingItem);
    append(result, SortedResultRows(project.defaultFileData), PropertySource::DefaultFile);
    // Basic file data shows under either import flag, complete file data only under the complete
    // one.
    if (project.importBasicFileData || project.importCompleteFileData)
        append(result, SortedResultRows(project.basicFileData), PropertySource::BasicFile);
    if (project.importCompleteFileData)
        append(result, SortedResultRows(project.completeFileData), PropertySource::CompleteFile);
    return result;
}

KeyValueRows GlobalPropertyRowsOf(const TProject& project) {
    KeyValueRows rows;
    // Without global script properties the pane is empty; the properties keep their stored order,
    // unsorted.
    if (project.FGlobalScriptProperties)
        for (const shapes::GlobalProperty& property : project.FGlobalScriptProperties->items)
            rows.push_back({property.name, property.value});
    return rows;
}

// Searched in block order, so the first dictionary holding the key wins; existing item data is
// searched even when showExistingItem is off.
TResult* EditablePropertyOf(TProject& project, const QString& key) {
    TResultRef* found = project.areaItemData.find(key);
    if (!found) found = project.existingAreaItemData.find(key);
    if (!found) found = project.defaultFileData.find(key);
    if (!found && (project.importBasicFileData || project.importCompleteFileData))
        found = project.basicFileData.find(key);
    if (!found && project.importCompleteFileData) found = project.completeFileData.find(key);
    return found ? found->get() : nullptr;
}

TResultDictionary* SourceDictionary(TProject& project, PropertySource source) {
    switch (source) {
    case PropertySource::Item:
        return &project.areaItemData;
    case PropertySource::ExistingItem:
        return &project.existingAreaItemData;
    case PropertySource::DefaultFile:
        return &project.defaultFileData;
    case PropertySource::BasicFile:
        return &project.basicFileData;
    case PropertySource::CompleteFile:
        return &project.completeFileData;
    // None alone maps to no dictionary.
    case PropertySource::None:
        break;
    }
    return nullptr;
}

DebugPanes::DebugPanes(KeyValueModel& properties, KeyValueModel& globals, KeyValueModel& sexpressions)
    : m_properties(properties), m_globals(globals), m_sexpressions(sexpressions) {
    // Edits in the property pane reach editRow with the row, the key and the typed text.
    m_properties.setEditHandler(
        [this](int row, const QString& key, const QString& text) { return editRow(row, key, text); });
}

void DebugPanes::fill() {
    if (!m_project) {
        // Without a project every pane and the row sources are emptied.
        m_rowSources.clear();
        m_properties.setRows({});
        m_sexpressions.setRows({});
        m_globals.setRows({});
        return;
    }
    DebugPropertyRows rows = DebugPropertyRowsOf(*m_project);
    m_rowSources = std::move(rows.propertySources);
    m_properties.setRows(std::move(rows.properties));
    m_sexpressions.setRows(std::move(rows.sexpressions));
    // Globals are replaced unconditionally here, unlike in syncGlobalProperties.
    updateGlobalProperties();
}

void DebugPanes::updateGlobalProperties() {
    m_globals.setRows(m_project ? GlobalPropertyRowsOf(*m_project) : KeyValueRows{});
}

void DebugPanes::syncGlobalProperties() {
    KeyValueRows rows = m_project ? GlobalPropertyRowsOf(*m_project) : KeyValueRows{};
    // Rows are replaced only when they differ, so a repeated sync leaves the pane untouched.
    if (rows != m_globals.rows()) m_globals.setRows(std::move(rows));
}

PropertySource DebugPanes::sourceOfRow(int row) const {
    // Out-of-range rows count as having no source.
    return row >= 0 && std::size_t(row) < m_rowSources.size() ? m_rowSources[std::size_t(row)]
                                                              : PropertySource::None;
}

// A key can show in several blocks; each such row is re-read from its own dictionary and redrawn
// only when its text changed. Rows without a source, the row at except and rows whose dictionary
// lacks the key are left alone but still count as found.
bool DebugPanes::refreshRowsOf(const QString& key, int except) {
    bool found = false;
    const KeyValueRows& rows = m_properties.rows();
    for (int row = 0; row < int(rows.size()); ++row) {
        if (rows[std::size_t(row)].key != key) continue;
        found = true;
        TResultDictionary* dict = m_project ? SourceDictionary(*m_project, sourceOfRow(row)) : nullptr;
        const TResultRef* value = dict ? dict->find(key) : nullptr;
        if (row == except || !value) continue;
        const QString text = ResultText(**value);
        if (text != rows[std::size_t(row)].value) m_properties.showValueAt(row, text);
    }
    return found;
}

void DebugPanes::dataChanged(const QString& key, const QString& text) {
    // A key that no row shows is appended as a row with no source, and the source list grows to
    // the new row count.
    if (!refreshRowsOf(key, -1)) {
        m_properties.appendRows({{key, text}});
        m_rowSources.resize(m_properties.rows().size(), PropertySource::None);
        return;
    }
    // Rows the writes appended belong to no block: they show what was written.
    const KeyValueRows& rows = m_properties.rows();
    for (int row = 0; row < int(rows.size()); ++row)
        if (rows[std::size_t(row)].key == key && sourceOfRow(row) == PropertySource::None)
            m_properties.showValueAt(row, text);
}

// A row from a block writes into that block's dictionary; a row without a source falls back to the
// first dictionary holding the key.
bool DebugPanes::editRow(int row, const QString& key, const QString& text) {
    if (!m_project) return false;
    const PropertySource source = sourceOfRow(row);
    if (source == PropertySource::None) return editValue(key, text);
    const TResultRef* value = SourceDictionary(*m_project, source)->find(key);
    if (!setValue(value ? value->get() : nullptr, text)) return false;
    // Another block may share the value object.
    refreshRowsOf(key, row);
    return true;
}

bool DebugPanes::editValue(const QString& key, const QString& text) {
    return m_project && setValue(EditablePropertyOf(*m_project, key), text);
}

bool DebugPanes::setValue(TResult* value, const QString& text) {
    // A key with no value to write is reported through the project's log, if one is set.
    if (!value) {
        if (m_project->OnLog) m_project->OnLog(*m_project, QStringLiteral("Invalid Data in Properties"));
        return false;
    }
    try {
        // A text that SetResultFromText rejects throws; its message goes to m_error if set, and
        // the project is not marked changed.
        SetResultFromText(*value, text);
    } catch (const Exception& e) {
        if (m_error) m_error(e.message());
        return false;
    }
    m_project->isChanged = true;
    return true;
}

void DebugPanes::takeSelectedItem(const TResultDictionary& item, const TResultDictionary* existingItem) {
    if (!m_project) return;
    // Copy first: the chosen dictionaries may be the project's own.
    const TResultDictionary chosen = item;
    const TResultDictionary chosenExisting = existingItem ? *existingItem : TResultDictionary();
    // Both dictionaries are emptied even when existingItem is null, so a missing existing item
    // clears the old one.
    m_project->areaItemData.clear();
    m_project->existingAreaItemData.clear();
    for (const auto& [key, value] : chosen)
        m_project->areaItemData.addOrSet(key, value);
    if (existingItem)
        for (const auto& [key, value] : chosenExisting)
            m_project->existingAreaItemData.addOrSet(key, value);
    m_project->isChanged = true;
    // fill rebuilds every pane, so rows and sources match the new data.
    fill();
}

} // namespace vorn::ide
