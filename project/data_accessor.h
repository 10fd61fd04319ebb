#pragma once

// The host object `VORN`: the one way scripts reach the open project. Every
// public method is callable from scripts (the class is described for the
// engine's registration by type information); the engine converts each
// argument to the declared type and the result back to a script value.
//
// A data problem never raises into the script: the host writes a log line
// through the owner's OnLog ("Scripter error => ..." as a rule) and returns a
// neutral result. Only conversion errors of values that have no text form
// (a null value written, an array nested too deep to log) reach the script.

#include "domain/json/pdf_annotation.h"
#include "engine/model/variant.h"
#include "engine/model/variant_rtti.h"
#include "platform/rtti/builders.h"
#include "project/project.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

class TatCustomScripter;

class TDataAccessor {
public:
    TDataAccessor();
    virtual ~TDataAccessor();
    TDataAccessor(const TDataAccessor&) = delete;
    TDataAccessor& operator=(const TDataAccessor&) = delete;

    // ---- the script API (declaration order is the order scripts see)

    // The value stored under `name`: the current item, its "Existing." view
    // (with showExistingItem), the default file data, the basic and complete
    // file data (with their import flags) and the area, first hit answers.
    // A missing key gives the null value.
    Variant GetProperty(const QString& name);
    // Converts `value` to the stored value's type and writes it in place:
    // default file data, basic and complete file data (with their flags),
    // area, current item; the first that holds the key takes the write.
    void SetProperty(const QString& name, const Variant& value);
    // A text from the program's lookup tables (names and keys lower-cased), or null.
    Variant TableLookup(const QString& table, const QString& key);
    // As TableLookup with the key primaryKey + "##" + secondaryKey.
    Variant TableLookupDual(const QString& table, const QString& primaryKey, const QString& secondaryKey);
    // Writes a value to the log: null, empty, arrays element by element (two
    // levels), anything else as its text.
    void LogString(const Variant& value);
    // Checks the key in the write order and logs; no visibility is kept here.
    void SetVisibility(const QString& mappedPropertyName, bool visible);
    // Checks the key in the write order and logs; no colour is kept here.
    // True when the key was found.
    bool SetBackgroundColor(const QString& propertyName, std::int32_t color);
    // With the flag set, the value of `propertyName` of every item of the class.
    Variant SearchGlobal(const QString& classIdentifier, const QString& propertyName,
                         bool searchInExistingItems);
    // The braced upper-case ids of every item of the class.
    Variant SearchGlobalExistingItemIDS(const QString& classIdentifier);
    // The value of `propertyName` of the item `id` of the class, or empty.
    Variant GetPropertyGlobal(const QString& classIdentifier, const QString& id, const QString& propertyName);
    // The "Area.Name" of every area of the file.
    Variant GetAreaNames();
    // Checks that the current item has the property and `items` is an array;
    // nothing is overridden here.
    bool OverrideValueListItems(const QString& propertyName, const Variant& items);

    // ---- host side

    // The project whose data the host serves (set by TProject::SetAccessorOwner).
    TProject* owner = nullptr;
    // Every annotation object handed to a script; they live as long as the host.
    std::vector<std::unique_ptr<shapes::TJSONPDFAnnotation>> annotationObjectsForDestroying;

private:
    void Log(const QString& text);
    // The stored value as a script value; logs its "VORN.GetProperty" line.
    Variant CreateResult(const QString& name, const TResult& value);
    // The value under `key` in the read or write order, or null.
    TResultRef* FindForRead(const QString& key);
    TResultDictionary* FindForWrite(const QString& key);
};

VORN_RTTI_DECLARE_CLASS(TDataAccessor);

// Registers the class TDataAccessor (public members) with the scripter and
// adds `accessor` as the script object `VORN`.
void RegisterDataAccessor(TatCustomScripter& scripter, TDataAccessor& accessor);

} // namespace vorn
