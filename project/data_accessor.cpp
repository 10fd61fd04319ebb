#include "project/data_accessor.h"

#include "engine/model/script_values.h"
#include "engine/runtime/scripter.h"
#include "platform/json/json_helpers.h"
#include "platform/rtl/conversions.h"

namespace vorn {

namespace {

// Booleans in the host's own log lines read "-1" and "0".
QString flagText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// The text form of a script value; a null value or an array has none and
// raises the value type's conversion error.
QString textForm(const Variant& value) {
    return value.toString();
}

const QString kClassIdentifierKey = QStringLiteral("Internal.ClassIdentifier");

bool belongsToClass(const TResultDictionary& item, const QString& classIdentifier) {
    const TResultRef* value = item.find(kClassIdentifierKey);
    return value && (*value)->valueString == classIdentifier;
}

} // namespace

TDataAccessor::TDataAccessor() = default;

TDataAccessor::~TDataAccessor() = default;

void TDataAccessor::Log(const QString& text) {
    LogString(Variant(text));
}

Variant TDataAccessor::CreateResult(const QString& name, const TResult& value) {
    switch (value.dataType) {
    case TResultDatatype::rdtDouble:
        Log(QStringLiteral("VORN.GetProperty('%1') => double: %2").arg(name, FloatToStr(value.valueDouble)));
        return Variant(value.valueDouble);
    case TResultDatatype::rdtBoolean:
        Log(QStringLiteral("VORN.GetProperty('%1') => boolean: %2").arg(name, flagText(value.valueBoolean)));
        return Variant(value.valueBoolean);
    case TResultDatatype::rdtString:
        Log(QStringLiteral("VORN.GetProperty('%1') => string: %2").arg(name, value.valueString));
        return Variant(value.valueString);
    case TResultDatatype::rdtError:
        Log(QStringLiteral("VORN.GetProperty('%1') => error: %2").arg(name, value.valueError));
        return Variant(value.valueError);
    }
    return Variant::null();
}

TResultRef* TDataAccessor::FindForRead(const QString& key) {
    if (!owner) return nullptr;
    TProject& p = *owner;
    if (TResultRef* v = p.areaItemData.find(key)) return v;
    if (p.showExistingItem)
        if (TResultRef* v = p.existingAreaItemData.find(key)) return v;
    if (TResultRef* v = p.defaultFileData.find(key)) return v;
    if (p.importBasicFileData || p.importCompleteFileData)
        if (TResultRef* v = p.basicFileData.find(key)) return v;
    if (p.importCompleteFileData)
        if (TResultRef* v = p.completeFileData.find(key)) return v;
    return p.areaData.find(key);
}

TResultDictionary* TDataAccessor::FindForWrite(const QString& key) {
    if (!owner) return nullptr;
    TProject& p = *owner;
    if (p.defaultFileData.contains(key)) return &p.defaultFileData;
    if ((p.importBasicFileData || p.importCompleteFileData) && p.basicFileData.contains(key))
        return &p.basicFileData;
    if (p.importCompleteFileData && p.completeFileData.contains(key)) return &p.completeFileData;
    if (p.areaData.contains(key)) return &p.areaData;
    if (p.areaItemData.contains(key)) return &p.areaItemData;
    return nullptr;
}

Variant TDataAccessor::GetProperty(const QString& name) {
    if (const TResultRef* value = FindForRead(name)) return CreateResult(name, **value);
    Log(QStringLiteral("Scripter error => Data.GetProperty(), property not found \"%1\"").arg(name));
    return Variant::null();
}

void TDataAccessor::SetProperty(const QString& name, const Variant& value) {
    TResultDictionary* dict = FindForWrite(name);
    if (!dict) {
        Log(QStringLiteral("Scripter error => Data.SetProperty(), property not found \"%1\"").arg(name));
        return;
    }
    const TResultRef stored = *dict->find(name);
    // Convert first, store after: a failing conversion leaves the value as it was.
    try {
        switch (stored->dataType) {
        case TResultDatatype::rdtDouble:
            stored->valueDouble = value.toDouble();
            break;
        case TResultDatatype::rdtBoolean:
            stored->valueBoolean = value.toBool();
            break;
        case TResultDatatype::rdtString:
            stored->valueString = value.toString();
            break;
        case TResultDatatype::rdtError:
            stored->valueError = value.toString();
            break;
        }
    } catch (const Exception& e) {
        // A value without a text form (null) cannot be named here: its
        // conversion error goes on to the script.
        Log(QStringLiteral("Scripter error => VORN.SetProperty('%1', '%2'): %3")
                .arg(name, textForm(value), e.message()));
        return;
    }
    dict->addOrSet(name, stored);
    Log(QStringLiteral("VORN.SetProperty('%1', '%2') => success.").arg(name, textForm(value)));
    if (owner->OnDataChanged) owner->OnDataChanged(*owner, name, value);
}

Variant TDataAccessor::TableLookup(const QString& table, const QString& key) {
    const TLookupTable* found = owner ? owner->programLookupTables.find(table.toLower()) : nullptr;
    if (!found) {
        Log(QStringLiteral("Scripter error => TableLookup(table, key): table \"%1\" not found.").arg(table));
        return Variant::null();
    }
    const QString* text = found->find(key.toLower());
    if (!text) {
        Log(QStringLiteral("Scripter error => TableLookup(table, key): Lookup key \"%1\" not found in table "
                           "\"%2\".")
                .arg(key, table));
        return Variant::null();
    }
    Log(QStringLiteral("Data.TableLookup('%1', '%2') => %3").arg(table, key, *text));
    return Variant(*text);
}

Variant TDataAccessor::TableLookupDual(const QString& table, const QString& primaryKey,
                                       const QString& secondaryKey) {
    const TLookupTable* found = owner ? owner->programLookupTables.find(table.toLower()) : nullptr;
    if (!found) {
        Log(QStringLiteral("Scripter error => TableLookupDual(table, primaryKey, secondaryKey): table \"%1\" "
                           "not found.")
                .arg(table));
        return Variant::null();
    }
    const QString joined = primaryKey + QStringLiteral("##") + secondaryKey;
    const QString* text = found->find(joined.toLower());
    if (!text) {
        Log(QStringLiteral("Scripter error => TableLookupDual(table, primaryKey, secondaryKey): Lookup key "
                           "\"%1\" not found in table \"%2\".")
                .arg(joined, table));
        Log(QStringLiteral(
            "Key building rule: primaryKey##secondaryKey. All keys are converted to lower case."));
        return Variant::null();
    }
    Log(QStringLiteral("VORN.TableLookupDual('%1', '%2', '%3') => %4")
            .arg(table, primaryKey, secondaryKey, *text));
    return Variant(*text);
}

void TDataAccessor::LogString(const Variant& value) {
    if (!owner || !owner->OnLog) return;
    TProject& project = *owner;
    const auto emitLine = [&project](const QString& line) { project.OnLog(project, line); };
    const Variant& v = value.followed();
    if (v.isNull()) {
        emitLine(QStringLiteral("VORN.LogString: IsNull"));
    } else if (v.isEmpty()) {
        emitLine(QStringLiteral("VORN.LogString: IsEmpty"));
    } else if (v.isArray()) {
        emitLine(QStringLiteral("VORN.LogString IsArray:"));
        for (std::int32_t i = v.arrayLow(), high = v.arrayHigh(); i <= high; ++i) {
            const Variant& element = v.arrayGet(i).followed();
            if (element.isArray()) {
                for (std::int32_t j = element.arrayLow(), innerHigh = element.arrayHigh(); j <= innerHigh;
                     ++j) {
                    const Variant& inner = element.arrayGet(j).followed();
                    const QString text = inner.isNull()    ? QStringLiteral("null")
                                         : inner.isEmpty() ? QStringLiteral("empty")
                                                           : textForm(inner);
                    emitLine(QStringLiteral("[%1,%2]: %3").arg(QString::number(i), QString::number(j), text));
                }
            } else if (element.isNull()) {
                emitLine(QString::number(i) + QStringLiteral(": Null"));
            } else if (element.isEmpty()) {
                emitLine(QString::number(i) + QStringLiteral(": Empty"));
            } else {
                emitLine(QString::number(i) + QStringLiteral(": ") + textForm(element));
            }
        }
    } else {
        QString line;
        try {
            line = textForm(v);
        } catch (const Exception& e) {
            line = QStringLiteral("VORN.LogString (exception): ") + e.message();
        }
        emitLine(line);
    }
}

void TDataAccessor::SetVisibility(const QString& mappedPropertyName, bool visible) {
    if (FindForWrite(mappedPropertyName))
        Log(QStringLiteral("VORN.SetVisibility('%1', %2) => success.")
                .arg(mappedPropertyName, flagText(visible)));
    else
        Log(QStringLiteral("Scripter error => Data.SetVisibility(), property not found \"%1\"")
                .arg(mappedPropertyName));
}

bool TDataAccessor::SetBackgroundColor(const QString& propertyName, std::int32_t color) {
    if (FindForWrite(propertyName)) {
        Log(QStringLiteral("VORN.SetBackgroundColor('%1', %2) => success.")
                .arg(propertyName, QString::number(color)));
        return true;
    }
    Log(QStringLiteral("Scripter error => Data.SetBackgroundColor(), property not found \"%1\"")
            .arg(propertyName));
    return false;
}

Variant TDataAccessor::SearchGlobal(const QString& classIdentifier, const QString& propertyName,
                                    bool searchInExistingItems) {
    Log(QStringLiteral("VORN.SearchGlobal(%1, %2, %3)")
            .arg(classIdentifier, propertyName, flagText(searchInExistingItems)));
    std::vector<Variant> found;
    if (searchInExistingItems && owner) {
        for (const auto& [id, item] : owner->areaItemsData) {
            if (!belongsToClass(*item, classIdentifier)) continue;
            if (const TResultRef* value = item->find(propertyName))
                found.push_back(CreateResult(propertyName, **value));
            else
                Log(QStringLiteral("SearchGlobal: property %1 is not in the classidentifer %2")
                        .arg(propertyName, classIdentifier));
        }
    }
    return Variant::fromElements(std::move(found));
}

Variant TDataAccessor::SearchGlobalExistingItemIDS(const QString& classIdentifier) {
    Log(QStringLiteral("VORN.SearchGlobalExistingItemIDS(%1)").arg(classIdentifier));
    std::vector<Variant> ids;
    if (owner)
        for (const auto& [id, item] : owner->areaItemsData)
            if (belongsToClass(*item, classIdentifier)) ids.emplace_back(json::formatGuid(id));
    return Variant::fromElements(std::move(ids));
}

Variant TDataAccessor::GetPropertyGlobal(const QString& classIdentifier, const QString& id,
                                         const QString& propertyName) {
    if (owner) {
        for (const auto& [itemId, item] : owner->areaItemsData) {
            if (!belongsToClass(*item, classIdentifier)) continue;
            if (json::formatGuid(itemId) != id) {
                Log(QStringLiteral("VORN.GetPropertyGlobal: id %1 not found in classidentifer %2")
                        .arg(id, classIdentifier));
                continue;
            }
            const TResultRef* value = item->find(propertyName);
            if (!value) {
                Log(QStringLiteral("VORN.GetPropertyGlobal: property %1 is not in the classidentifer %2")
                        .arg(propertyName, classIdentifier));
                return Variant();
            }
            const Variant result = CreateResult(propertyName, **value);
            Log(QStringLiteral("VORN.GetPropertyGlobal(%1, %2, %3) => %4")
                    .arg(classIdentifier, id, propertyName, VarToStr(result)));
            return result;
        }
    }
    Log(QStringLiteral("VORNGetPropertyGlobal: classidentifer %1 not found").arg(classIdentifier));
    return Variant();
}

Variant TDataAccessor::GetAreaNames() {
    std::vector<Variant> names;
    if (owner)
        for (const auto& [id, area] : owner->areasData)
            names.emplace_back(area->at(QStringLiteral("Area.Name"))->valueString);
    return Variant::fromElements(std::move(names));
}

bool TDataAccessor::OverrideValueListItems(const QString& propertyName, const Variant& items) {
    if (!owner || !owner->areaItemData.contains(propertyName)) {
        Log(QStringLiteral("Scripter error => Data.OverrideValueListItems(), property not found \"%1\"")
                .arg(propertyName));
        return false;
    }
    if (items.followed().isArray()) {
        Log(QStringLiteral(
            "VORN.OverrideValueListItems -> function was called. No execution in IDE. Property "
            "exists. items is an Array. ValueList cannot be checked"));
        return true;
    }
    Log(QStringLiteral(
            "Scripter error => Data.OverrideValueListItems(), parameter items must be an array \"%1\"")
            .arg(textForm(items)));
    return false;
}

VORN_RTTI_CLASS(
    TDataAccessor,
    rtti::ClassBuilder<TDataAccessor>("TDataAccessor")
        .method<&TDataAccessor::GetProperty>("GetProperty", {"name"})
        .method<&TDataAccessor::SetProperty>("SetProperty", {"name", "value"})
        .method<&TDataAccessor::TableLookup>("TableLookup", {"table", "key"})
        .method<&TDataAccessor::TableLookupDual>("TableLookupDual", {"table", "primaryKey", "secondaryKey"})
        .method<&TDataAccessor::LogString>("LogString", {"value"})
        .method<&TDataAccessor::SetVisibility>("SetVisibility", {"mappedPropertyName", "visible"})
        .method<&TDataAccessor::SetBackgroundColor>("SetBackgroundColor", {"propertyName", "color"})
        .method<&TDataAccessor::SearchGlobal>("SearchGlobal",
                                              {"classIdentifier", "propertyName", "searchInExistingItems"})
        .method<&TDataAccessor::SearchGlobalExistingItemIDS>("SearchGlobalExistingItemIDS",
                                                             {"classIdentifier"})
        .method<&TDataAccessor::GetPropertyGlobal>("GetPropertyGlobal",
                                                   {"classIdentifier", "id", "propertyName"})
        .method<&TDataAccessor::GetAreaNames>("GetAreaNames")
        .method<&TDataAccessor::OverrideValueListItems>("OverrideValueListItems", {"propertyName", "items"}))

void RegisterDataAccessor(TatCustomScripter& scripter, TDataAccessor& accessor) {
    scripter.DefineClassByRTTI(rtti::classOf<TDataAccessor>());
    scripter.AddObject(QStringLiteral("VORN"), &accessor, rtti::classOf<TDataAccessor>());
}

} // namespace vorn
