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
#include "project/bulk_rows.h"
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

    // Global script properties: named texts shared across items and runs.
    // Names compare without regard to case; a name keeps the form it was
    // first written in. A miss logs and gives the neutral result.
    void GlobalPropertySet(const QString& name, const Variant& value);
    QString GlobalPropertyGetAsString(const QString& name);
    double GlobalPropertyGetAsNumber(const QString& name);
    bool GlobalPropertyGetAsBoolean(const QString& name);
    bool GlobalPropertyExists(const QString& name);
    // True when a property was removed.
    bool GlobalPropertyDelete(const QString& name);
    bool GlobalPropertyDeleteAll();
    void GlobalPropertiesDump();

    // The audit step's HTML text and the request to open its information view.
    void SetAuditStepHTMLText(const QString& text);
    // The texts of a one-dimensional array, each followed by CR LF.
    void SetAuditStepHTMLTextArray(const Variant& data);
    bool OpenInfo();

    // Regular expressions; an invalid pattern (or one that exhausts the
    // match limits) raises ERegularExpressionError into the script.
    bool RegExIsMatch(const QString& input, const QString& pattern);
    QString RegExReplace(const QString& input, const QString& pattern, const QString& replacement);
    Variant RegExSplit(const QString& input, const QString& pattern);

    // Device operations. The environment has no device screens, documents or
    // proposals: each operation logs what it would do; those that answer
    // return fixed test data so a script runs to its end.
    bool GetVisibility(const QString& mappedPropertyName);
    void SetDefaultOperatingSchedule(const QString& opName, double value, double valueInPeak, bool setValue,
                                     bool setValueInPeak);
    bool SetInspectionRating(const QString& measureid, const QString& transformationID, const QString& areaid,
                             const QString& rating);
    QString GetInspectionRating(const QString& measureid, const QString& transformationID,
                                const QString& areaid);
    Variant GetPropertyGlobalRecommended(const QString& measureID, const QString& transformationID,
                                         const QString& propertyName);
    Variant GetProposalIDs();
    Variant GetRecommendedTargetIDs(const QString& measureid, const QString& transformationID);
    Variant SearchGlobalRecommendedItemIDS(const QString& classIdentifier);
    // A new three-row test result, kept by the host until it is destroyed.
    TDataAccessorBulkResult*
    RetrieveGlobalPropertiesRecommendedAndExistingBulk(const QString& classIdentifier,
                                                       const Variant& arrayOfPropertyNames,
                                                       bool useProposalMeasures, const QString& proposalID);
    Variant GetDocumentNames();
    Variant GetReportNames();
    bool IsDocumentSigned(const QString& documentName);
    bool IsPDFDocumentProcessed(const QString& documentName);
    Variant GetPDFAnnotationItemList(const QString& documentName);
    // A new test annotation for "signature", "checkmark", "text" or "date"
    // (any case), an empty one otherwise; kept by the host until it is destroyed.
    shapes::TJSONPDFAnnotation* GetPDFAnnotationObject(const QString& documentName,
                                                       const QString& annotationName);
    bool HasPDFAnnotationObject(const QString& documentName, const QString& annotationName);
    bool OpenArea(const QString& areaName);
    bool OpenAreaItemExisting(const QString& areaName, const QString& areaItemName);
    bool OpenAreaItemExistingByID(const QString& id);
    bool OpenBuildingInfo();
    bool OpenClientInfo();
    bool OpenReport(const QString& reportName);
    bool OpenReports();
    bool OpenDocuments();
    bool OpenDocument(const QString& documentName);
    bool OpenDrawings();
    bool OpenInspectionRating(const QString& measureid, const QString& transformationID,
                              const QString& areaid);
    void SetAuditStepDetailText(const QString& text);

    // Rule rows applied at once. Validation rows [name, operation, value,
    // value2, trueColor, falseColor, trueVisibility, falseVisibility] set
    // visibility and colour; message rows [name, operation, value, value2,
    // text(, ignore)] write the text of the first row that holds into
    // `messagePropertyName`. Bad rows are logged and skipped.
    void BulkValidation(const Variant& data);
    void BulkVornMessage(const Variant& data, const QString& messagePropertyName);
    void LogTDataAccessorBulkResult(TDataAccessorBulkResult* value);

    // ---- host side

    // The project whose data the host serves (set by TProject::SetAccessorOwner).
    TProject* owner = nullptr;
    // Every annotation object handed to a script; they live as long as the host.
    std::vector<std::unique_ptr<shapes::TJSONPDFAnnotation>> annotationObjectsForDestroying;
    // Every bulk result handed to a script; they live as long as the host.
    std::vector<std::unique_ptr<TDataAccessorBulkResult>> DataAccessorBulkResultObjectsForDestroying;

private:
    void Log(const QString& text);
    // The stored value as a script value; logs its "VORN.GetProperty" line.
    Variant CreateResult(const QString& name, const TResult& value);
    // The value under `key` in the read or write order, or null.
    TResultRef* FindForRead(const QString& key);
    TResultDictionary* FindForWrite(const QString& key);
    // The global property of that name (case-insensitive), or nullptr after
    // logging the miss.
    shapes::GlobalProperty* FindGlobalProperty(const QString& name);
    // The rows of a bulk call; bad data and bad rows are logged with the
    // operation's prefix. `messageRows` selects the message row shape.
    std::vector<TDataAccessorBulkData> ParseBulkRows(const Variant& data, const QString& operation,
                                                     bool messageRows);
};

VORN_RTTI_DECLARE_CLASS(TDataAccessor);

// Registers the class TDataAccessor (public members) with the scripter and
// adds `accessor` as the script object `VORN`.
void RegisterDataAccessor(TatCustomScripter& scripter, TDataAccessor& accessor);

} // namespace vorn
