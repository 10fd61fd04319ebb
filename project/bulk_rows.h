#pragma once

// The result of a bulk query of global properties: rows per area with the
// existing and recommended values of the requested properties. Scripts read
// `items` (Count, Items[i] or items[i]) and every row field.

#include "engine/model/variant.h"
#include "engine/model/variant_rtti.h"
#include "platform/rtti/builders.h"
#include "platform/rtti/live_objects.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

// Scripts reach a host object only while it is registered as live with its
// described class; these make and end that registration.
template <class T> void PublishHostObject(T* object) {
    LiveObjectEntry entry;
    entry.address = object;
    entry.type = &typeid(T);
    entry.classInfo = rtti::classOf<T>();
    entry.owner = LiveObjectOwner::Host;
    LiveObjects::add(entry);
}
inline void WithdrawHostObject(const void* object) {
    LiveObjects::remove(object);
}

class TDataAccessorBulkResultRow;
class TDataAccessorBulkResultRowList;
class TDataAccessorBulkResult;
VORN_RTTI_DECLARE_CLASS(TDataAccessorBulkResultRow);
VORN_RTTI_DECLARE_CLASS(TDataAccessorBulkResultRowList);
VORN_RTTI_DECLARE_CLASS(TDataAccessorBulkResult);

class TDataAccessorBulkResultRow {
public:
    QString areaID;
    bool hasExisting = false;
    bool hasRecommendation = false;
    QString existingOID;
    std::int32_t existingCount = 0;
    std::int32_t recommendedCount = 0;
    Variant recommendedValues;
    Variant existingValues;
    std::int32_t existingInstallationState = 0;
    std::int32_t recommendedInstallationState = 0;
    QString recommendedInspectionState;
    QString recommendedMonitorInspectionState;
    QString recommendedInstallationDateTime;
    QString recommendedInspectionDateTime;
    QString recommendedMonitorInspectionDate;
    double unitInstallationCost = 0;
    double unitItemCost = 0;
    double unitInstallationPrice = 0;
    double unitItemPrice = 0;
    double unitMaterialTax = 0;
    double unitInstallationTax = 0;
    bool usedInProposal = false;
};

// An owning list of rows; the default indexed property reads a row. The
// list and its rows are visible to scripts while they exist.
class TDataAccessorBulkResultRowList {
public:
    TDataAccessorBulkResultRowList();
    ~TDataAccessorBulkResultRowList();
    TDataAccessorBulkResultRowList(const TDataAccessorBulkResultRowList&) = delete;
    TDataAccessorBulkResultRowList& operator=(const TDataAccessorBulkResultRowList&) = delete;

    std::int32_t Count() const { return std::int32_t(rows.size()); }
    // A row; an index outside 0 .. Count - 1 raises EListError.
    TDataAccessorBulkResultRow* GetItem(std::int32_t index) const;
    void Add(std::unique_ptr<TDataAccessorBulkResultRow> row);

    std::vector<std::unique_ptr<TDataAccessorBulkResultRow>> rows;
};

class TDataAccessorBulkResult {
public:
    TDataAccessorBulkResult() { PublishHostObject(this); }
    ~TDataAccessorBulkResult() { WithdrawHostObject(this); }
    TDataAccessorBulkResult(const TDataAccessorBulkResult&) = delete;
    TDataAccessorBulkResult& operator=(const TDataAccessorBulkResult&) = delete;

    TDataAccessorBulkResultRowList* itemsList() { return items.get(); }
    // A separate object: scripts tell objects apart by address, and a member
    // at offset 0 would share its owner's.
    const std::unique_ptr<TDataAccessorBulkResultRowList> items =
        std::make_unique<TDataAccessorBulkResultRowList>();
};

} // namespace vorn

namespace vorn {

// One parsed rule row of BulkValidation or BulkVornMessage.
struct TDataAccessorBulkData {
    QString name;
    std::int32_t operation = 0;
    Variant value;
    Variant value2;
    std::int64_t trueColor = 0;
    std::int64_t falseColor = 0;
    std::int32_t trueVisibility = 0;
    std::int32_t falseVisibility = 0;
    QString text;
    bool ignore = false;
};

// Rule operations; the script constants valEquals .. valAlways.
enum TBulkOperation : std::int32_t {
    valEquals = 0,
    valLess,
    valGreater,
    valNotEqual,
    valLessOrEqual,
    valGreaterOrEqual,
    valInRange,
    valNotInRange,
    valIsNullOrEmpty,
    valIsNotNullOrEmpty,
    valAlways,
};

// Whether `left` passes the row's test. The operation must be 0 .. 10.
// Comparisons follow the script value rules (null orders first); a text
// that is no number against a number raises the conversion error.
bool BulkTestHolds(const TDataAccessorBulkData& row, const Variant& left);

} // namespace vorn
