/*
 * Implements the containers that carry a bulk query result to scripts, and the rule test used by
 * bulk validation and bulk messages. The row list publishes itself when built and each row as it
 * is added. It withdraws all of them when destroyed, so scripts reach a row only while the list
 * owns it. The class descriptions expose every row field, the list's Count and its default indexed
 * Items, and the result's items property. BulkTestHolds compares a property value with a rule
 * row's bounds through a null-aware comparison that ranks null below every other value.
 */
#include "project/bulk_rows.h"

#include "engine/model/named_items.h"
#include "engine/model/variant_ops.h"

namespace vorn {

TDataAccessorBulkResultRowList::TDataAccessorBulkResultRowList() {
    // Published in the constructor, so a script can reach the list as soon as a result holding it
    // exists, even before any row is added.
    PublishHostObject(this);
}

TDataAccessorBulkResultRowList::~TDataAccessorBulkResultRowList() {
    // Rows are withdrawn first, while the vector still owns them. The members are destroyed only
    // after this body runs, so every address passed here still points to a live row.
    for (const auto& row : rows)
        WithdrawHostObject(row.get());
    WithdrawHostObject(this);
}

void TDataAccessorBulkResultRowList::Add(std::unique_ptr<TDataAccessorBulkResultRow> row) {
    // Each row is registered as it joins the list, so Items[i] returns an object scripts may use.
    // The registration lasts until the list's destructor withdraws it.
    PublishHostObject(row.get());
    rows.push_back(std::move(row));
}

TDataAccessorBulkResultRow* TDataAccessorBulkResultRowList::GetItem(std::int32_t index) const {
    // Rejects negative indexes and Count itself. With three rows, indexes 0, 1 and 2 are read; -1
    // or 3 raises EListError naming the index.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // Returns a borrowed pointer; the list keeps ownership, so the row stays valid only as long as
    // the list does.
    return rows[std::size_t(index)].get();
}

using Row = TDataAccessorBulkResultRow;

// Each field is listed under the name scripts use to read it; a field left out here cannot be seen
// by scripts.
VORN_RTTI_CLASS(TDataAccessorBulkResultRow,
                rtti::ClassBuilder<Row>("TDataAccessorBulkResultRow")
                    .field<&Row::areaID>("areaID")
                    .field<&Row::hasExisting>("hasExisting")
                    .field<&Row::hasRecommendation>("hasRecommendation")
                    .field<&Row::existingOID>("existingOID")
                    .field<&Row::existingCount>("existingCount")
                    .field<&Row::recommendedCount>("recommendedCount")
                    .field<&Row::recommendedValues>("recommendedValues")
                    .field<&Row::existingValues>("existingValues")
                    .field<&Row::existingInstallationState>("existingInstallationState")
                    .field<&Row::recommendedInstallationState>("recommendedInstallationState")
                    .field<&Row::recommendedInspectionState>("recommendedInspectionState")
                    .field<&Row::recommendedMonitorInspectionState>("recommendedMonitorInspectionState")
                    .field<&Row::recommendedInstallationDateTime>("recommendedInstallationDateTime")
                    .field<&Row::recommendedInspectionDateTime>("recommendedInspectionDateTime")
                    .field<&Row::recommendedMonitorInspectionDate>("recommendedMonitorInspectionDate")
                    .field<&Row::unitInstallationCost>("unitInstallationCost")
                    .field<&Row::unitItemCost>("unitItemCost")
                    .field<&Row::unitInstallationPrice>("unitInstallationPrice")
                    .field<&Row::unitItemPrice>("unitItemPrice")
                    .field<&Row::unitMaterialTax>("unitMaterialTax")
                    .field<&Row::unitInstallationTax>("unitInstallationTax")
                    .field<&Row::usedInProposal>("usedInProposal"))

VORN_RTTI_CLASS(TDataAccessorBulkResultRowList,
                rtti::ClassBuilder<TDataAccessorBulkResultRowList>("TDataAccessorBulkResultRowList")
                    .property<&TDataAccessorBulkResultRowList::Count>("Count")
                    .indexedProperty<&TDataAccessorBulkResultRowList::GetItem>("Items", {"Index"}, true))

VORN_RTTI_CLASS(TDataAccessorBulkResult,
                rtti::ClassBuilder<TDataAccessorBulkResult>("TDataAccessorBulkResult")
                    .property<&TDataAccessorBulkResult::itemsList>("items"))

} // namespace vorn

namespace vorn {

namespace {

// Null equals only null and orders before every other value.
CompareResult compare(const Variant& left, const Variant& right) {
    // References are followed before the null test, so a reference to null counts as null. Null vs
    // 5 gives Less, 5 vs null gives Greater, null vs null gives Equal.
    const bool leftNull = left.followed().isNull();
    const bool rightNull = right.followed().isNull();
    if (leftNull || rightNull)
        return leftNull && rightNull ? CompareResult::Equal
               : leftNull            ? CompareResult::Less
                                     : CompareResult::Greater;
    // Only two non-null values reach the general comparison, which applies the script conversion
    // rules and may raise their error.
    return VariantCompare(left, right);
}

// Combines Greater and Equal, so the null ordering above carries over: greaterOrEqual(null, 5) is
// false and greaterOrEqual(5, null) is true.
bool greaterOrEqual(const Variant& left, const Variant& right) {
    const CompareResult r = compare(left, right);
    return r == CompareResult::Greater || r == CompareResult::Equal;
}

bool lessOrEqual(const Variant& left, const Variant& right) {
    const CompareResult r = compare(left, right);
    return r == CompareResult::Less || r == CompareResult::Equal;
}

// An empty string counts as empty after following references, but a number such as 0 or a false
// boolean does not.
bool nullOrEmpty(const Variant& left) {
    const Variant& v = left.followed();
    if (v.isString()) return v.rawString().isEmpty();
    return v.isNull();
}

} // namespace

// Dispatches on the row's operation and compares `left` with value and, for the range tests,
// value2.
bool BulkTestHolds(const TDataAccessorBulkData& row, const Variant& left) {
    switch (row.operation) {
    case valEquals:
        return compare(left, row.value) == CompareResult::Equal;
    case valLess:
        return compare(left, row.value) == CompareResult::Less;
    case valGreater:
        return compare(left, row.value) == CompareResult::Greater;
    case valNotEqual: {
        // Null against any non-null value is not Equal, so valNotEqual holds for it.
        const CompareResult r = compare(left, row.value);
        return r != CompareResult::Equal;
    }
    case valLessOrEqual:
        return lessOrEqual(left, row.value);
    case valGreaterOrEqual:
        return greaterOrEqual(left, row.value);
    case valInRange:
        // Both bounds are inclusive: with value 1 and value2 10, a left of 1 or 10 passes and 11
        // fails. If value2 is below value, no left passes. A null left fails whenever the lower
        // bound is non-null.
        return greaterOrEqual(left, row.value) && lessOrEqual(left, row.value2);
    case valNotInRange:
        return !(greaterOrEqual(left, row.value) && lessOrEqual(left, row.value2));
    case valIsNullOrEmpty:
        return nullOrEmpty(left);
    case valIsNotNullOrEmpty:
        return !nullOrEmpty(left);
    case valAlways:
        return true;
    default:
        // Operations outside 0 .. 10 never hold.
        return false;
    }
}

} // namespace vorn
