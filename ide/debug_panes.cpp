#include "ide/debug_panes.h"

namespace vorn::ide {

KeyValueRows SortedResultRows(const TResultDictionary& dict) {
    KeyValueRows rows;
    rows.reserve(std::size_t(dict.size()));
    for (const auto& [key, value] : dict)
        rows.push_back({key, ResultText(*value)});
    SortRowsIgnoringCase(rows);
    return rows;
}

namespace {

void append(KeyValueRows& to, KeyValueRows rows) {
    to.insert(to.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

} // namespace

DebugPropertyRows DebugPropertyRowsOf(const TProject& project) {
    DebugPropertyRows result;
    for (const auto& [key, value] : project.areaItemData) {
        KeyValueRows& to = key.startsWith(SExpressionsKeyPrefix(), Qt::CaseSensitive) ? result.sexpressions
                                                                                      : result.properties;
        to.push_back({key, ResultText(*value)});
    }
    SortRowsIgnoringCase(result.properties);
    SortRowsIgnoringCase(result.sexpressions);
    if (project.showExistingItem) append(result.properties, SortedResultRows(project.existingAreaItemData));
    append(result.properties, SortedResultRows(project.defaultFileData));
    if (project.importBasicFileData || project.importCompleteFileData)
        append(result.properties, SortedResultRows(project.basicFileData));
    if (project.importCompleteFileData) append(result.properties, SortedResultRows(project.completeFileData));
    return result;
}

KeyValueRows GlobalPropertyRowsOf(const TProject& project) {
    KeyValueRows rows;
    if (project.FGlobalScriptProperties)
        for (const shapes::GlobalProperty& property : project.FGlobalScriptProperties->items)
            rows.push_back({property.name, property.value});
    return rows;
}

TResult* EditablePropertyOf(TProject& project, const QString& key) {
    TResultRef* found = project.areaItemData.find(key);
    if (!found) found = project.existingAreaItemData.find(key);
    if (!found) found = project.defaultFileData.find(key);
    if (!found && (project.importBasicFileData || project.importCompleteFileData))
        found = project.basicFileData.find(key);
    if (!found && project.importCompleteFileData) found = project.completeFileData.find(key);
    return found ? found->get() : nullptr;
}

DebugPanes::DebugPanes(KeyValueModel& properties, KeyValueModel& globals, KeyValueModel& sexpressions)
    : m_properties(properties), m_globals(globals), m_sexpressions(sexpressions) {
    m_properties.setEditHandler(
        [this](const QString& key, const QString& text) { return editValue(key, text); });
}

void DebugPanes::fill() {
    if (!m_project) {
        m_properties.setRows({});
        m_sexpressions.setRows({});
        m_globals.setRows({});
        return;
    }
    DebugPropertyRows rows = DebugPropertyRowsOf(*m_project);
    m_properties.setRows(std::move(rows.properties));
    m_sexpressions.setRows(std::move(rows.sexpressions));
    updateGlobalProperties();
}

void DebugPanes::updateGlobalProperties() {
    m_globals.setRows(m_project ? GlobalPropertyRowsOf(*m_project) : KeyValueRows{});
}

void DebugPanes::dataChanged(const QString& key, const QString& text) {
    m_properties.showValue(key, text);
}

bool DebugPanes::editValue(const QString& key, const QString& text) {
    if (!m_project) return false;
    TResult* value = EditablePropertyOf(*m_project, key);
    if (!value) {
        if (m_project->OnLog) m_project->OnLog(*m_project, QStringLiteral("Invalid Data in Properties"));
        return false;
    }
    try {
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
    m_project->areaItemData.clear();
    m_project->existingAreaItemData.clear();
    for (const auto& [key, value] : chosen)
        m_project->areaItemData.addOrSet(key, value);
    if (existingItem)
        for (const auto& [key, value] : chosenExisting)
            m_project->existingAreaItemData.addOrSet(key, value);
    m_project->isChanged = true;
    fill();
}

} // namespace vorn::ide
