/*
 * Implements the object scripts reach as VORN. It reads and writes project properties through the
 * owning project's layered dictionaries, looks up tables, keeps global script properties, logs
 * script values and runs bulk rule tables. Reads and writes search the dictionaries in different
 * orders. Every successful write marks the project changed and calls its data callback. Logging
 * goes through LogString to the project's OnLog callback, so without an owner or a callback
 * nothing is logged. Many device and display operations only log and return fixed test data.
 * Objects handed to scripts are kept in the accessor's vectors until it is destroyed.
 */
#include "project/data_accessor.h"

#include "engine/model/script_values.h"
#include "engine/scripting/scripter.h"
#include "platform/json/json_helpers.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/date_routines.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/sys_errors.h"
#include "platform/rtl/text_routines.h"
#include "project/host_regex.h"
#include "project/script_objects.h"

#include <QLocale>

#include <cmath>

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

// The key each item dictionary uses to name its class; belongsToClass compares its text exactly,
// with case.
const QString kClassIdentifierKey = QStringLiteral("Internal.ClassIdentifier");

// Lookup-table names and keys are stored lower-cased by the user's locale's
// rules (the import does so); a lookup folds the script's texts the same way,
// or names with letters such as the Turkish I would never be found again.
QString lookupKey(const QString& text) {
    return QLocale().toLower(text);
}

// An item without the key belongs to no class, so items lacking it never match any search.
bool belongsToClass(const TResultDictionary& item, const QString& classIdentifier) {
    const TResultRef* value = item.find(kClassIdentifierKey);
    return value && (*value)->valueString == classIdentifier;
}

// Builds a one-dimensional script array of strings; the fixed results below use it.
Variant texts(std::initializer_list<const char*> items) {
    std::vector<Variant> elements;
    for (const char* item : items)
        elements.emplace_back(QString::fromLatin1(item));
    return Variant::fromElements(std::move(elements));
}

// The result of the device operations whose answer the environment cannot
// know; nothing reads it.
constexpr bool kUnsettled = true;

// The position in this list sets the fixed data of an annotation: index 1 is the checkmark,
// indexes 2 and 3 get text fields, and the annotation index is the position plus one.
const char* const kAnnotationNames[] = {"signature", "checkmark", "text", "date"};

} // namespace

TDataAccessor::TDataAccessor() = default;

// Annotations were published by GetPDFAnnotationObject and are withdrawn here while the member
// vector still owns them. Bulk results withdraw themselves in their own destructors.
TDataAccessor::~TDataAccessor() {
    for (const auto& annotation : annotationObjectsForDestroying)
        WithdrawHostObject(annotation.get());
}

// Wraps the text as a script value, so every host log line takes LogString's plain-text path and
// shares its owner and callback checks.
void TDataAccessor::Log(const QString& text) {
    LogString(Variant(text));
}

// Logs one line naming the type and value, then returns a script value of the matching kind. An
// error result comes back as its message text, so scripts cannot tell it from a string. A type not
// listed gives null.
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

// Read order: area item, existing item only when showExistingItem is set, default file, basic file
// when either import flag is set, complete file only with the complete flag, then area data. A key
// in both area item data and default file data reads from area item data.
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

// Write order differs from read order: default file first, area item data last, and existing item
// data never. A key in both area data and area item data is read from area item data but written
// to area data.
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

// A missing property logs and returns null, so a script cannot tell it from a stored null.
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
        case TResultDatatype::rdtDouble: {
            // Text that is no number raises the conversion error here, and the general handler
            // below catches it.
            const double number = value.toDouble();
            // The project file cannot hold an infinity or a NaN: storing one
            // would make every later save fail, so the script is stopped here.
            if (!std::isfinite(number))
                throw EInvalidOp(
                    QStringLiteral("VORN.SetProperty('%1'): the value is not a finite number").arg(name));
            stored->valueDouble = number;
            break;
        }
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
    } catch (const EInvalidOp&) {
        // The non-finite error is passed on to the script rather than being logged and swallowed
        // by the handler below.
        throw;
    } catch (const Exception& e) {
        // A value without a text form (null) cannot be named here: its
        // conversion error goes on to the script.
        Log(QStringLiteral("Scripter error => VORN.SetProperty('%1', '%2'): %3")
                .arg(name, textForm(value), e.message()));
        return;
    }
    // Reached only after the conversion succeeded, so a failed conversion neither stores the value
    // nor marks the project changed.
    dict->addOrSet(name, stored);
    Log(QStringLiteral("VORN.SetProperty('%1', '%2') => success.").arg(name, textForm(value)));
    // A written value is a change to save: the close question must ask.
    owner->isChanged = true;
    // The callback gets the script's value as passed, not the converted one: writing the text "5"
    // to a number property stores 5.0 but reports "5".
    if (owner->OnDataChanged) owner->OnDataChanged(*owner, name, value);
}

// Both the table name and the key are folded with lookupKey, so "Rates" and "RATES" find the same
// table. A missing table or key logs and returns null.
Variant TDataAccessor::TableLookup(const QString& table, const QString& key) {
    const TLookupTable* found = owner ? owner->programLookupTables.find(lookupKey(table)) : nullptr;
    if (!found) {
        Log(QStringLiteral("Scripter error => TableLookup(table, key): table \"%1\" not found.").arg(table));
        return Variant::null();
    }
    const QString* text = found->find(lookupKey(key));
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
    const TLookupTable* found = owner ? owner->programLookupTables.find(lookupKey(table)) : nullptr;
    if (!found) {
        Log(QStringLiteral("Scripter error => TableLookupDual(table, primaryKey, secondaryKey): table \"%1\" "
                           "not found.")
                .arg(table));
        return Variant::null();
    }
    // The two keys are joined with "##" before folding. Primary "A" and secondary "B" look up
    // "a##b", so a key that itself holds "##" can match another split.
    const QString joined = primaryKey + QStringLiteral("##") + secondaryKey;
    const QString* text = found->find(lookupKey(joined));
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

// Logs a script value line by line. Null and empty values get a marker line, and an array gets a
// header then one line per element, counted from its own lower bound. A nested array is listed one
// level deep as [i,j] pairs. For example, ["a", null] logs "IsArray:", "0: a", "1: Null".
void TDataAccessor::LogString(const Variant& value) {
    if (!owner || !owner->OnLog) return;
    TProject& project = *owner;
    const auto emitLine = [&project](const QString& line) { project.OnLog(project, line); };
    const Variant& v = value.followed();
    // References are followed first so that a reference to an array is listed as an array.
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
        // A scalar without a text form logs the conversion message in place of the value instead
        // of stopping the script.
        try {
            line = textForm(v);
        } catch (const Exception& e) {
            line = QStringLiteral("VORN.LogString (exception): ") + e.message();
        }
        emitLine(line);
    }
}

// Checks only that a writable property of that name exists and logs the outcome; nothing about the
// property is changed.
void TDataAccessor::SetVisibility(const QString& mappedPropertyName, bool visible) {
    if (FindForWrite(mappedPropertyName))
        Log(QStringLiteral("VORN.SetVisibility('%1', %2) => success.")
                .arg(mappedPropertyName, flagText(visible)));
    else
        Log(QStringLiteral("Scripter error => Data.SetVisibility(), property not found \"%1\"")
                .arg(mappedPropertyName));
}

// Returns true exactly when a writable property of that name exists; the colour itself is only
// logged.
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

// Searches only when searchInExistingItems is true; otherwise the result is an empty array. Each
// item of the class gives one value, in the order areaItemsData is walked. Items of the class
// without the property are logged and add nothing.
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

// Returns the formatted ids of every item whose class text matches exactly; the result is empty
// without an owner.
Variant TDataAccessor::SearchGlobalExistingItemIDS(const QString& classIdentifier) {
    Log(QStringLiteral("VORN.SearchGlobalExistingItemIDS(%1)").arg(classIdentifier));
    std::vector<Variant> ids;
    if (owner)
        for (const auto& [id, item] : owner->areaItemsData)
            if (belongsToClass(*item, classIdentifier)) ids.emplace_back(json::formatGuid(id));
    return Variant::fromElements(std::move(ids));
}

// Walks the items of the class until one's formatted id equals `id`, logging each item of the
// class that does not match. It returns the first match's value, or a default Variant when that
// item lacks the property.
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
    // Reached both when no item has the class and when none of the class has the id; either way
    // the default Variant is returned.
    Log(QStringLiteral("VORNGetPropertyGlobal: classidentifer %1 not found").arg(classIdentifier));
    return Variant();
}

// One name per entry of areasData, in that container's order, read from each area's "Area.Name"
// entry.
Variant TDataAccessor::GetAreaNames() {
    std::vector<Variant> names;
    if (owner)
        for (const auto& [id, area] : owner->areasData)
            names.emplace_back(area->at(QStringLiteral("Area.Name"))->valueString);
    return Variant::fromElements(std::move(names));
}

// Only checks that the property exists in area item data and that items is an array; the value
// list itself is left as it is.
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

// Both names are folded with AnsiLowerCase, so "Rate" finds "RATE". The first match in list order
// wins. A miss logs the folded name, and this also happens when the caller is the setter.
shapes::GlobalProperty* TDataAccessor::FindGlobalProperty(const QString& name) {
    const QString wanted = AnsiLowerCase(name);
    if (owner && owner->FGlobalScriptProperties)
        for (shapes::GlobalProperty& item : owner->FGlobalScriptProperties->items)
            if (AnsiLowerCase(item.name) == wanted) return &item;
    Log(QStringLiteral("Global Property not found in getter: \"%1\"").arg(wanted));
    return nullptr;
}

// The value is stored as text via VarToStr. An existing entry keeps its stored name's spelling. A
// new entry is appended under the name as given, and the container is made on first use.
void TDataAccessor::GlobalPropertySet(const QString& name, const Variant& value) {
    const QString text = VarToStr(value);
    if (shapes::GlobalProperty* found = FindGlobalProperty(name)) {
        found->value = text;
        Log(QStringLiteral("Set Global Property %1:%2 ").arg(found->name, text));
    } else {
        if (!owner) return;
        if (!owner->FGlobalScriptProperties)
            owner->FGlobalScriptProperties = std::make_unique<shapes::GlobalProperties>();
        owner->FGlobalScriptProperties->items.push_back({name, text});
        Log(QStringLiteral("Added Global Property %1:%2 ").arg(name, text));
    }
    if (owner) owner->isChanged = true;
    if (owner->OnGlobalPropertiesChanged) owner->OnGlobalPropertiesChanged(*this);
}

QString TDataAccessor::GlobalPropertyGetAsString(const QString& name) {
    if (const shapes::GlobalProperty* found = FindGlobalProperty(name)) return found->value;
    Log(QStringLiteral("Global Property %1 does not exist").arg(name));
    return QString();
}

// Both a missing property and text that is no number give 0, the same as a stored "0"; only the
// log tells them apart.
double TDataAccessor::GlobalPropertyGetAsNumber(const QString& name) {
    const shapes::GlobalProperty* found = FindGlobalProperty(name);
    if (!found) {
        Log(QStringLiteral("Global Property %1 does not exist").arg(name));
        return 0;
    }
    double number = 0;
    if (TryStrToFloat(found->value, number)) return number;
    Log(QStringLiteral("Global Property %1:%2 does not convert to number").arg(found->name, found->value));
    return 0;
}

// Numeric text is tried first: "0" is false and "2.5" is true. Then "true" or "false" in any case
// is accepted. Anything else logs and gives false.
bool TDataAccessor::GlobalPropertyGetAsBoolean(const QString& name) {
    const shapes::GlobalProperty* found = FindGlobalProperty(name);
    if (!found) {
        Log(QStringLiteral("Global Property %1 does not exist").arg(name));
        return false;
    }
    double number = 0;
    if (TryStrToFloat(found->value, number)) return number != 0;
    if (found->value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
    if (found->value.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
    Log(QStringLiteral("Global Property %1:%2 does not convert to boolean").arg(found->name, found->value));
    return false;
}

// Uses the same folded comparison as FindGlobalProperty but logs nothing, so scripts can test for
// a property without a not-found line.
bool TDataAccessor::GlobalPropertyExists(const QString& name) {
    if (!owner || !owner->FGlobalScriptProperties) return false;
    const QString wanted = AnsiLowerCase(name);
    for (const shapes::GlobalProperty& item : owner->FGlobalScriptProperties->items)
        if (AnsiLowerCase(item.name) == wanted) return true;
    return false;
}

// Removes only the first entry whose folded name matches and reports whether one was found.
bool TDataAccessor::GlobalPropertyDelete(const QString& name) {
    if (!owner || !owner->FGlobalScriptProperties) return false;
    auto& items = owner->FGlobalScriptProperties->items;
    const QString wanted = AnsiLowerCase(name);
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (AnsiLowerCase(it->name) == wanted) {
            items.erase(it);
            // The global properties are saved with the project: the close question must ask.
            owner->isChanged = true;
            return true;
        }
    }
    return false;
}

// Replaces the container with an empty one. The project is marked changed only if entries were
// dropped. Without a container the call returns false and creates nothing.
bool TDataAccessor::GlobalPropertyDeleteAll() {
    if (!owner || !owner->FGlobalScriptProperties) return false;
    if (!owner->FGlobalScriptProperties->items.empty()) owner->isChanged = true;
    owner->FGlobalScriptProperties = std::make_unique<shapes::GlobalProperties>();
    return true;
}

// Intentionally does nothing, yet stays callable from scripts.
void TDataAccessor::GlobalPropertiesDump() {}

void TDataAccessor::SetAuditStepHTMLText(const QString& text) {
    if (owner) owner->FAuditScriptHTML = text;
    Log(QStringLiteral("VORN.SetAuditStepHTMLText -> Parameter is saved. Parameter was: ") + text);
}

// Joins the string elements of a one-dimensional array, each followed by CRLF: ["<p>", "x"] stores
// "<p>\r\nx\r\n". Non-string elements are logged and skipped. Null, non-array or multi-dimensional
// data leaves the stored HTML unchanged.
void TDataAccessor::SetAuditStepHTMLTextArray(const Variant& data) {
    const Variant& v = data.followed();
    if (v.isNull()) {
        Log(QStringLiteral("VORN.SetAuditStepHTMLTextArray: data is null"));
        return;
    }
    if (!v.isArray()) {
        Log(QStringLiteral("VORN.SetAuditStepHTMLTextArray: data is not an array"));
        return;
    }
    if (v.arrayDimCount() != 1) {
        Log(QStringLiteral("VORN.SetAuditStepHTMLTextArray: data is not a 1D array"));
        return;
    }
    QString html;
    for (std::int32_t i = v.arrayLow(), high = v.arrayHigh(); i <= high; ++i) {
        const Variant& element = v.arrayGet(i).followed();
        if (element.isString()) {
            html += element.rawString();
            html += QStringLiteral("\r\n");
        } else {
            Log(QStringLiteral("VORN.SetAuditStepHTMLTextArray: data row is not a string"));
        }
    }
    if (owner) owner->FAuditScriptHTML = html;
    Log(QStringLiteral("VORN.SetAuditStepHTMLTextArray -> Minified parameter is saved. Parameter was: ") +
        html);
}

// Records that a script asked for the info view; the flag stays on the project for the host to
// read.
bool TDataAccessor::OpenInfo() {
    if (owner) owner->FAuditScriptOpenInfo = true;
    Log(QStringLiteral("VORN.OpenInfo -> function was called. Info mockup will open."));
    return true;
}

// Delegates to the host regex helpers; the patterns follow their syntax.
bool TDataAccessor::RegExIsMatch(const QString& input, const QString& pattern) {
    return RegexIsMatch(input, pattern);
}

QString TDataAccessor::RegExReplace(const QString& input, const QString& pattern,
                                    const QString& replacement) {
    return RegexReplace(input, pattern, replacement);
}

// Copies each piece into a one-dimensional script array, in the order the helper returns them.
Variant TDataAccessor::RegExSplit(const QString& input, const QString& pattern) {
    std::vector<Variant> pieces;
    for (const QString& piece : RegexSplit(input, pattern))
        pieces.emplace_back(piece);
    return Variant::fromElements(std::move(pieces));
}

// Does no lookup and reports every property as visible.
bool TDataAccessor::GetVisibility(const QString& mappedPropertyName) {
    Log(QStringLiteral(
            "VORN.GetVisibility('%1') => success. Not implemented in Vorn IDE, always returns true")
            .arg(mappedPropertyName));
    return true;
}

// All arguments are ignored; only a success line is logged.
void TDataAccessor::SetDefaultOperatingSchedule(const QString&, double, double, bool, bool) {
    Log(QStringLiteral("VORN.SetDefaultOperatingSchedule => success."));
}

bool TDataAccessor::SetInspectionRating(const QString&, const QString&, const QString&, const QString&) {
    Log(QStringLiteral(
        "VORN.SetInspectionRating -> function was called. Does not change anything in VORN IDE."));
    return kUnsettled;
}

QString TDataAccessor::GetInspectionRating(const QString&, const QString&, const QString&) {
    Log(QStringLiteral("VORN.GetInspectionRating -> function was called. Always returns fixed test data."));
    // Fixed test data, whatever the arguments.
    return QStringLiteral("2");
}

Variant TDataAccessor::GetPropertyGlobalRecommended(const QString&, const QString&, const QString&) {
    Log(QStringLiteral(
        "VORN.GetPropertyGlobalRecommended -> function was called. Always returns fixed test data."));
    return Variant(QStringLiteral("123"));
}

// Fixed test ids; unlike its neighbours, this call logs nothing.
Variant TDataAccessor::GetProposalIDs() {
    return texts({"1234", "5678"});
}

Variant TDataAccessor::GetRecommendedTargetIDs(const QString&, const QString&) {
    Log(QStringLiteral(
        "VORN.GetRecommendedTargetIDs -> function was called. Always returns fixed test data."));
    return texts({"{3AC6147C-B71B-4AAD-88C8-AA40BB6DB5AB}"});
}

Variant TDataAccessor::SearchGlobalRecommendedItemIDS(const QString&) {
    Log(QStringLiteral(
        "VORN.SearchGlobalRecommendedItemIDS -> function was called. Always returns fixed test data."));
    // An array of two arrays, each holding two texts, so scripts see the nested shape of the real
    // answer.
    return Variant::fromElements({texts({"123", "456"}), texts({"789", "012"})});
}

// Ignores its arguments and builds three fixed rows: existing only, recommendation only, and both.
// Each call adds another result to the accessor's vector. The returned pointer stays valid until
// the accessor is destroyed. The result and its rows are published by their own constructor and
// Add.
TDataAccessorBulkResult* TDataAccessor::RetrieveGlobalPropertiesRecommendedAndExistingBulk(const QString&,
                                                                                           const Variant&,
                                                                                           bool,
                                                                                           const QString&) {
    auto result = std::make_unique<TDataAccessorBulkResult>();
    // Builds a two-element array of a value and a label; LogString lists it as "0: value" and "1:
    // label".
    const auto pair = [](Variant first, const char* second) {
        return Variant::fromElements({std::move(first), Variant(QString::fromLatin1(second))});
    };
    {
        auto row = std::make_unique<TDataAccessorBulkResultRow>();
        row->areaID = QStringLiteral("1234");
        row->hasExisting = true;
        row->existingOID = QStringLiteral("5678");
        row->existingCount = 1;
        row->existingValues = pair(Variant(std::int32_t(12)), "existing");
        row->recommendedValues = Variant::null();
        result->items->Add(std::move(row));
    }
    // Shared by the second and third rows: recommended count 2, unit costs and prices 1 to 5, and
    // marked as used in a proposal.
    const auto priced = [](TDataAccessorBulkResultRow& row) {
        row.hasRecommendation = true;
        row.recommendedCount = 2;
        row.unitInstallationCost = 1.0;
        row.unitInstallationPrice = 2.0;
        row.unitInstallationTax = 3.0;
        row.unitItemCost = 4.0;
        row.unitItemPrice = 5.0;
        row.usedInProposal = true;
    };
    {
        auto row = std::make_unique<TDataAccessorBulkResultRow>();
        row->areaID = QStringLiteral("4567");
        priced(*row);
        row->existingValues = Variant::null();
        row->recommendedValues = pair(Variant(std::int32_t(34)), "recommended");
        result->items->Add(std::move(row));
    }
    {
        auto row = std::make_unique<TDataAccessorBulkResultRow>();
        row->areaID = QStringLiteral("8901");
        row->hasExisting = true;
        priced(*row);
        row->existingOID = QStringLiteral("1234");
        row->existingCount = 2;
        // The value slot is null, so logging this row prints "0: Null" before the label.
        row->existingValues = pair(Variant::null(), "existing");
        row->recommendedValues = pair(Variant(std::int32_t(56)), "recommended");
        row->recommendedInstallationDateTime = QStringLiteral("1/1/1980 1:00 PM");
        row->recommendedInspectionState = QStringLiteral("Pass");
        row->recommendedInspectionDateTime = QStringLiteral("1/1/1980 2:00 PM");
        row->recommendedMonitorInspectionState = QStringLiteral("Fail");
        row->recommendedMonitorInspectionDate = QStringLiteral("1/1/1980 3:00 PM");
        result->items->Add(std::move(row));
    }
    DataAccessorBulkResultObjectsForDestroying.push_back(std::move(result));
    return DataAccessorBulkResultObjectsForDestroying.back().get();
}

Variant TDataAccessor::GetDocumentNames() {
    Log(QStringLiteral(
        "VORN.GetDocumentNames -> function was called. The IDE does not return values. Not yet implemented"));
    return Variant();
}

Variant TDataAccessor::GetReportNames() {
    Log(QStringLiteral("VORN.GetReportNames -> function was called. The IDE returns test data."));
    return texts({"Client Proposal", "Internal Proposal"});
}

bool TDataAccessor::IsDocumentSigned(const QString&) {
    Log(QStringLiteral(
        "VORN.IsDocumentSigned -> function was called. The IDE does not return values. Not yet implemented"));
    return kUnsettled;
}

bool TDataAccessor::IsPDFDocumentProcessed(const QString&) {
    Log(QStringLiteral("VORN.IsPDFDocumentProcessed -> function was called. The IDE always returns true for "
                       "testing purposes."));
    return true;
}

// Lists the same names that GetPDFAnnotationObject and HasPDFAnnotationObject accept.
Variant TDataAccessor::GetPDFAnnotationItemList(const QString&) {
    Log(QStringLiteral(
        "VORN.GetPDFAnnotationItemList -> function was called. The IDE returns some test names for "
        "the various annotation types."));
    return texts({"signature", "checkmark", "text", "date"});
}

// Every call makes a new annotation, published to scripts and owned by the accessor until it is
// destroyed.
shapes::TJSONPDFAnnotation* TDataAccessor::GetPDFAnnotationObject(const QString&,
                                                                  const QString& annotationName) {
    Log(QStringLiteral(
        "VORN.GetPDFAnnotationObject -> function was called. The IDE returns some test data for "
        "the various annotation types."));
    auto annotation = std::make_unique<shapes::TJSONPDFAnnotation>();
    // The name is folded before matching, so "Signature" finds "signature". An unknown name still
    // yields an annotation with default fields.
    const QString wanted = AnsiLowerCase(annotationName);
    for (int i = 0; i < 4; ++i) {
        if (wanted != QLatin1String(kAnnotationNames[i])) continue;
        // For "date" (position 3), the annotation index is 4, no checkmark, the text is today's
        // date from DateToStr(Date()), and the font settings of the text fields apply.
        annotation->annotationType = annotation->name = QString::fromLatin1(kAnnotationNames[i]);
        annotation->linkedImageIndex = 1;
        annotation->isCheckmarked = i == 1;
        annotation->annotationIndex = i + 1;
        annotation->pageIndex = 1;
        if (i >= 2) {
            annotation->text = i == 2 ? QStringLiteral("Text that was entered for this text annotation field")
                                      : DateToStr(Date());
            annotation->textFont = QStringLiteral("Helvetica");
            annotation->textFontSize = 12.0;
            annotation->textMaxCharactersPerLine = 30;
            annotation->textMaxLines = 3;
        }
        break;
    }
    PublishHostObject(annotation.get());
    annotationObjectsForDestroying.push_back(std::move(annotation));
    return annotationObjectsForDestroying.back().get();
}

// Matches the folded name against the same four test names; any other name gives false.
bool TDataAccessor::HasPDFAnnotationObject(const QString&, const QString& annotationName) {
    Log(QStringLiteral(
        "VORN.HasPDFAnnotationObject -> function was called. The IDE returns true for the test "
        "names otherwise false."));
    const QString wanted = AnsiLowerCase(annotationName);
    for (const char* name : kAnnotationNames)
        if (wanted == QLatin1String(name)) return true;
    return false;
}

// Only logs the area name; nothing is opened.
bool TDataAccessor::OpenArea(const QString& areaName) {
    Log(QStringLiteral("VORN.OpenArea -> function was called. No execution in IDE. Parameter was: ") +
        areaName);
    return kUnsettled;
}

// Logs both parameters; nothing is opened.
bool TDataAccessor::OpenAreaItemExisting(const QString& areaName, const QString& areaItemName) {
    Log(QStringLiteral(
            "VORN.OpenAreaItemExisting -> function was called. No execution in IDE. Parameters were: ") +
        areaName + QStringLiteral(" and ") + areaItemName);
    return kUnsettled;
}

bool TDataAccessor::OpenAreaItemExistingByID(const QString& id) {
    Log(QStringLiteral(
            "VORN.OpenAreaItemExistingByID -> function was called. No execution in IDE. Parameter was: ") +
        id);
    return kUnsettled;
}

bool TDataAccessor::OpenBuildingInfo() {
    Log(QStringLiteral("VORN.OpenBuildingInfo -> function was called. No ewxecution in IDE."));
    return kUnsettled;
}

bool TDataAccessor::OpenClientInfo() {
    Log(QStringLiteral("VORN.OpenClientInfo -> function was called. No ewxecution in IDE."));
    return kUnsettled;
}

bool TDataAccessor::OpenReport(const QString&) {
    Log(QStringLiteral("VORN.OpenReport -> function was called. No execution in IDE."));
    return kUnsettled;
}

bool TDataAccessor::OpenReports() {
    Log(QStringLiteral("VORN.OpenReports -> function was called. No ewxecution in IDE."));
    return kUnsettled;
}

bool TDataAccessor::OpenDocuments() {
    Log(QStringLiteral("VORN.OpenDocuments -> function was called. No ewxecution in IDE."));
    return kUnsettled;
}

bool TDataAccessor::OpenDocument(const QString& documentName) {
    Log(QStringLiteral("VORN.OpenDocument -> function was called. No execution in IDE. Parameter was: ") +
        documentName);
    return kUnsettled;
}

bool TDataAccessor::OpenDrawings() {
    Log(QStringLiteral("VORN.OpenDrawings -> function was called. No ewxecution in IDE."));
    return kUnsettled;
}

// Logs the three ids only; no rating view is opened.
bool TDataAccessor::OpenInspectionRating(const QString& measureid, const QString& transformationID,
                                         const QString& areaid) {
    Log(QStringLiteral(
            "VORN.OpenInspectionRating -> function was called. No execution in IDE. Parameters were: "
            "measureID: %1, transformationID: %2, areaID: %3")
            .arg(measureid, transformationID, areaid));
    return kUnsettled;
}

// Only logs the text; unlike the HTML setters, nothing is stored on the project.
void TDataAccessor::SetAuditStepDetailText(const QString& text) {
    Log(QStringLiteral(
            "VORN.SetAuditStepDetailText -> function was called. No execution in IDE. Parameter was: ") +
        text);
}

// A null, non-array or multi-dimensional `data` logs once and yields no rows. Each bad row is
// logged and skipped, while the others are kept in order. Validation rows need span 7, so eight
// items; message rows need span 4 or 5, so five or six items. The optional sixth item is the
// ignore flag.
std::vector<TDataAccessorBulkData> TDataAccessor::ParseBulkRows(const Variant& data, const QString& operation,
                                                                bool messageRows) {
    std::vector<TDataAccessorBulkData> rows;
    const auto error = [this, &operation](const char* what) {
        Log(QStringLiteral("Error: %1 %2").arg(operation, QLatin1String(what)));
    };
    const Variant& v = data.followed();
    if (v.isNull()) {
        error("data is null");
        return rows;
    }
    if (!v.isArray()) {
        error("data is not an array");
        return rows;
    }
    if (v.arrayDimCount() != 1) {
        error("data is not a 1d array");
        return rows;
    }
    for (std::int32_t i = v.arrayLow(), high = v.arrayHigh(); i <= high; ++i) {
        const Variant& element = v.arrayGet(i).followed();
        if (element.isNull()) {
            error("data row is null");
            continue;
        }
        if (!element.isArray()) {
            error("data row is not an array");
            continue;
        }
        if (element.arrayDimCount() != 1) {
            error("data row is not a 1d array");
            continue;
        }
        const std::int32_t span = element.arrayHigh() - element.arrayLow();
        if (messageRows ? (span != 4 && span != 5) : span != 7) {
            error(messageRows ? "data row has wrong item count" : "data row has invalid item count");
            continue;
        }
        // Items are read at 0, 1, 2, ... as the rows are written by scripts.
        const auto item = [&element](std::int32_t index) -> const Variant& {
            return element.arrayGet(index).followed();
        };
        TDataAccessorBulkData row;
        // These conversions may raise the script conversion error, which leaves this function and
        // reaches the caller's start/end bracket.
        row.name = item(0).toString();
        row.operation = item(1).toInt32();
        row.value = item(2);
        row.value2 = item(3);
        if (messageRows) {
            row.text = item(4).toString();
            if (span == 5) row.ignore = item(5).toBool();
        } else {
            row.trueColor = item(4).toInt64();
            row.falseColor = item(5).toInt64();
            row.trueVisibility = item(6).toInt32();
            row.falseVisibility = item(7).toInt32();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs every parsed row: reads the property, tests it, then applies the visibility code and colour
// of the outcome. Rows do not stop one another, so a later row for the same property can override
// an earlier one's result.
void TDataAccessor::BulkValidation(const Variant& data) {
    Log(QStringLiteral("BulkValidation start"));
    try {
        for (const TDataAccessorBulkData& row :
             ParseBulkRows(data, QStringLiteral("BulkValidation"), /*messageRows=*/false)) {
            // The property is read for every operation but valAlways, an unknown one included.
            const Variant left = row.operation == valAlways ? Variant() : GetProperty(row.name);
            // The opcode is checked only after the property was read, so an unknown opcode still
            // logs the property lookup first.
            if (row.operation < valEquals || row.operation > valAlways) {
                Log(QStringLiteral("Error: BulkValidation data row has unknown opcode"));
                continue;
            }
            const bool holds = BulkTestHolds(row, left);
            const std::int32_t visibility = holds ? row.trueVisibility : row.falseVisibility;
            const std::int64_t color = holds ? row.trueColor : row.falseColor;
            // Visibility code 1 hides the property, 2 shows it, and any other value leaves it
            // alone.
            if (visibility == 1) SetVisibility(row.name, false);
            if (visibility == 2) SetVisibility(row.name, true);
            // All 32 low bits set means "leave the colour alone".
            if ((std::uint64_t(color) & 0xFFFFFFFFu) != 0xFFFFFFFFu)
                SetBackgroundColor(row.name, std::int32_t(std::uint32_t(std::uint64_t(color) & 0xFFFFFFFFu)));
        }
    } catch (...) {
        Log(QStringLiteral("BulkValidation end"));
        throw;
    }
    Log(QStringLiteral("BulkValidation end"));
}

// Sets the message property to the text of the first row, in array order, that is not ignored and
// whose test holds. If none holds, the property keeps its value.
void TDataAccessor::BulkVornMessage(const Variant& data, const QString& messagePropertyName) {
    Log(QStringLiteral("BulkVornMessage start"));
    try {
        for (const TDataAccessorBulkData& row :
             ParseBulkRows(data, QStringLiteral("BulkVornMessage"), /*messageRows=*/true)) {
            // Ignored rows are skipped before the property is read, so they cause no lookup or
            // not-found line.
            if (row.ignore) continue;
            const Variant left = row.operation == valAlways ? Variant() : GetProperty(row.name);
            if (row.operation < valEquals || row.operation > valAlways) {
                Log(QStringLiteral("Error: BulkVornMessage data row has unknown opcode"));
                continue;
            }
            if (!BulkTestHolds(row, left)) continue;
            Log(QStringLiteral("TDataAccessor.BulkVornMessage: SetProperty \"%1\" to \"%2\"")
                    .arg(messagePropertyName, row.text));
            SetProperty(messagePropertyName, Variant(row.text));
            // Only the first matching row is applied; rows must be ordered with the most important
            // message first.
            break;
        }
    } catch (...) {
        Log(QStringLiteral("BulkVornMessage end"));
        throw;
    }
    Log(QStringLiteral("BulkVornMessage end"));
}

// Logs every field of every row, then lists both value arrays through LogString. An empty line
// separates the rows.
void TDataAccessor::LogTDataAccessorBulkResult(TDataAccessorBulkResult* value) {
    Log(QStringLiteral("VORN.LogTDataAccessorBulkResult-> Start"));
    // Without a result nothing follows the start line, not even the end line.
    if (value) {
        const auto yesNo = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
        Log(QStringLiteral("Item Count: %1").arg(value->items->Count()));
        for (std::int32_t k = 0; k < value->items->Count(); ++k) {
            // Rows are read directly from the vector, which bypasses GetItem's bounds check; k
            // stays below Count.
            const TDataAccessorBulkResultRow& row = *value->items->rows[std::size_t(k)];
            Log(QStringLiteral("ItemIndex: %1").arg(k));
            Log(QStringLiteral("AreaID: %1").arg(row.areaID));
            Log(QStringLiteral("hasExisting: %1").arg(yesNo(row.hasExisting)));
            Log(QStringLiteral("hasRecommendation: %1").arg(yesNo(row.hasRecommendation)));
            Log(QStringLiteral("existingOID: %1").arg(row.existingOID));
            Log(QStringLiteral("existingCount: %1").arg(row.existingCount));
            Log(QStringLiteral("recommendedCount: %1").arg(row.recommendedCount));
            Log(QStringLiteral("existingInstallationState: %1").arg(row.existingInstallationState));
            Log(QStringLiteral("recommendedInstallationState: %1").arg(row.recommendedInstallationState));
            Log(QStringLiteral("unitInstallationCost: %1").arg(FloatToStr(row.unitInstallationCost)));
            Log(QStringLiteral("unitInstallationPrice: %1").arg(FloatToStr(row.unitInstallationPrice)));
            Log(QStringLiteral("unitInstallationTax: %1").arg(FloatToStr(row.unitInstallationTax)));
            Log(QStringLiteral("unitItemCost: %1").arg(FloatToStr(row.unitItemCost)));
            Log(QStringLiteral("unitItemPrice: %1").arg(FloatToStr(row.unitItemPrice)));
            Log(QStringLiteral("recommendedInspectionState: ") + row.recommendedInspectionState);
            Log(QStringLiteral("recommendedInspectionDateTime: ") + row.recommendedInspectionDateTime);
            Log(QStringLiteral("recommendedMonitorInspectionState: ") +
                row.recommendedMonitorInspectionState);
            Log(QStringLiteral("recommendedMonitorInspectionDate: ") + row.recommendedMonitorInspectionDate);
            Log(QStringLiteral("usedInProposal: %1").arg(yesNo(row.usedInProposal)));
            Log(QStringLiteral("existingValues->"));
            LogString(row.existingValues);
            Log(QStringLiteral("recommendedValues->"));
            LogString(row.recommendedValues);
            Log(QString());
        }
        Log(QStringLiteral("VORN.LogTDataAccessorBulkResult-> End"));
    }
}

// Lists every method scripts may call, with the argument names they see; a method left out here is
// unreachable from scripts.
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
        .method<&TDataAccessor::OverrideValueListItems>("OverrideValueListItems", {"propertyName", "items"})
        .method<&TDataAccessor::GlobalPropertySet>("GlobalPropertySet", {"name", "value"})
        .method<&TDataAccessor::GlobalPropertyGetAsString>("GlobalPropertyGetAsString", {"name"})
        .method<&TDataAccessor::GlobalPropertyGetAsNumber>("GlobalPropertyGetAsNumber", {"name"})
        .method<&TDataAccessor::GlobalPropertyGetAsBoolean>("GlobalPropertyGetAsBoolean", {"name"})
        .method<&TDataAccessor::GlobalPropertyExists>("GlobalPropertyExists", {"name"})
        .method<&TDataAccessor::GlobalPropertyDelete>("GlobalPropertyDelete", {"name"})
        .method<&TDataAccessor::GlobalPropertyDeleteAll>("GlobalPropertyDeleteAll")
        .method<&TDataAccessor::GlobalPropertiesDump>("GlobalPropertiesDump")
        .method<&TDataAccessor::SetAuditStepHTMLText>("SetAuditStepHTMLText", {"text"})
        .method<&TDataAccessor::SetAuditStepHTMLTextArray>("SetAuditStepHTMLTextArray", {"data"})
        .method<&TDataAccessor::OpenInfo>("OpenInfo")
        .method<&TDataAccessor::RegExIsMatch>("RegExIsMatch", {"input", "pattern"})
        .method<&TDataAccessor::RegExReplace>("RegExReplace", {"input", "pattern", "replacement"})
        .method<&TDataAccessor::RegExSplit>("RegExSplit", {"input", "pattern"})
        .method<&TDataAccessor::GetVisibility>("GetVisibility", {"mappedPropertyName"})
        .method<&TDataAccessor::SetDefaultOperatingSchedule>("SetDefaultOperatingSchedule",
                                                             {"opName", "value", "valueInPeak", "setValue",
                                                              "setValueInPeak"})
        .method<&TDataAccessor::SetInspectionRating>("SetInspectionRating",
                                                     {"measureid", "transformationID", "areaid", "rating"})
        .method<&TDataAccessor::GetInspectionRating>("GetInspectionRating",
                                                     {"measureid", "transformationID", "areaid"})
        .method<&TDataAccessor::GetPropertyGlobalRecommended>("GetPropertyGlobalRecommended",
                                                              {"measureID", "transformationID",
                                                               "propertyName"})
        .method<&TDataAccessor::GetProposalIDs>("GetProposalIDs")
        .method<&TDataAccessor::GetRecommendedTargetIDs>("GetRecommendedTargetIDs",
                                                         {"measureid", "transformationID"})
        .method<&TDataAccessor::SearchGlobalRecommendedItemIDS>("SearchGlobalRecommendedItemIDS",
                                                                {"classIdentifier"})
        .method<&TDataAccessor::RetrieveGlobalPropertiesRecommendedAndExistingBulk>(
            "RetrieveGlobalPropertiesRecommendedAndExistingBulk",
            {"classIdentifier", "arrayOfPropertyNames", "useProposalMeasures", "proposalID"})
        .method<&TDataAccessor::GetDocumentNames>("GetDocumentNames")
        .method<&TDataAccessor::GetReportNames>("GetReportNames")
        .method<&TDataAccessor::IsDocumentSigned>("IsDocumentSigned", {"documentName"})
        .method<&TDataAccessor::IsPDFDocumentProcessed>("IsPDFDocumentProcessed", {"documentName"})
        .method<&TDataAccessor::GetPDFAnnotationItemList>("GetPDFAnnotationItemList", {"documentName"})
        .method<&TDataAccessor::GetPDFAnnotationObject>("GetPDFAnnotationObject",
                                                        {"documentName", "annotationName"})
        .method<&TDataAccessor::HasPDFAnnotationObject>("HasPDFAnnotationObject",
                                                        {"documentName", "annotationName"})
        .method<&TDataAccessor::OpenArea>("OpenArea", {"areaName"})
        .method<&TDataAccessor::OpenAreaItemExisting>("OpenAreaItemExisting", {"areaName", "areaItemName"})
        .method<&TDataAccessor::OpenAreaItemExistingByID>("OpenAreaItemExistingByID", {"id"})
        .method<&TDataAccessor::OpenBuildingInfo>("OpenBuildingInfo")
        .method<&TDataAccessor::OpenClientInfo>("OpenClientInfo")
        .method<&TDataAccessor::OpenReport>("OpenReport", {"reportName"})
        .method<&TDataAccessor::OpenReports>("OpenReports")
        .method<&TDataAccessor::OpenDocuments>("OpenDocuments")
        .method<&TDataAccessor::OpenDocument>("OpenDocument", {"documentName"})
        .method<&TDataAccessor::OpenDrawings>("OpenDrawings")
        .method<&TDataAccessor::OpenInspectionRating>("OpenInspectionRating",
                                                      {"measureid", "transformationID", "areaid"})
        .method<&TDataAccessor::SetAuditStepDetailText>("SetAuditStepDetailText", {"text"})
        .method<&TDataAccessor::BulkValidation>("BulkValidation", {"data"})
        .method<&TDataAccessor::BulkVornMessage>("BulkVornMessage", {"data", "messagePropertyName"})
        .method<&TDataAccessor::LogTDataAccessorBulkResult>("LogTDataAccessorBulkResult", {"value"}))

void RegisterDataAccessor(TatCustomScripter& scripter, TDataAccessor& accessor) {
    // The class is described before the instance is added under the name VORN. The scripter keeps
    // only the accessor's address, so the accessor must outlive the scripter's use of it.
    scripter.DefineClassByRTTI(rtti::classOf<TDataAccessor>());
    scripter.AddObject(QStringLiteral("VORN"), &accessor, rtti::classOf<TDataAccessor>());
}

} // namespace vorn
