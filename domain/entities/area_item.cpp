/*
 * Implements the audited-item entity: its save hook, its slot and visibility accessors, its
 * mapping description, and the process-wide hook that computes an item's hash.
 * SetAreaItemHashFunction installs the function kept in g_hashFunction. Until then, or after it is
 * given null, every item gets the same fixed digest. On each save, OnSaving runs the base hook,
 * hashes the item through the current function, stamps LastModifiedDate with UTC time, and writes
 * AreaItemHashID only when the digest changed. describe maps the named columns, the associations
 * to area, organisation and controlled items, and five generic slot families.
 */
#include "domain/entities/area_item.h"

#include "domain/entities/building_file.h"
#include "domain/entities/organization.h"
#include "domain/entities/visibility_support.h"

#include <QCryptographicHash>

namespace vorn {

using orm::CascadeOwned;
using orm::CascadeParent;

namespace {

// Hash of an item whose class has no mapping: MD5 of no input.
QString unmappedItemHash(TIBF_AreaItem&) {
    // Hashes an empty byte array, so the digest is one constant shared by every item. It has the
    // same form the installed function returns: upper-case hexadecimal digits.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5).toHex().toUpper());
}

// Process-wide pointer read on every save. It starts at the default and is only reassigned by
// SetAreaItemHashFunction, which never stores null.
AreaItemHashFunction g_hashFunction = &unmappedItemHash;

// The current time in UTC (the local time less the zone's offset at this
// moment), as the zone-less wall clock that the store keeps.
QDateTime currentUtcWallClock() {
    return QDateTime::currentDateTimeUtc();
}

} // namespace

// Passing null restores unmappedItemHash instead of storing a null pointer, so OnSaving can always
// call through g_hashFunction.
void SetAreaItemHashFunction(AreaItemHashFunction function) {
    g_hashFunction = function ? function : &unmappedItemHash;
}

TIBF_AreaItem::TIBF_AreaItem() = default;
TIBF_AreaItem::~TIBF_AreaItem() = default;

VORN_DEFINE_REFERENCE(TIBF_AreaItem, TIBF_Area, Area, "Area")
VORN_DEFINE_REFERENCE(TIBF_AreaItem, TIZW_Organization, Organization, "Organization")
VORN_DEFINE_LIST(TIBF_AreaItem, TIBF_ControlAreaItem, ControlledItems)

void TIBF_AreaItem::OnSaving() {
    // The base hook runs first, so whatever it does happens before the hash and the timestamp are
    // taken.
    TBOBaseObject::OnSaving();
    // The hash is taken before LastModifiedDate changes, so the new stamp is not seen by the hash
    // function on this save.
    const QString hash = g_hashFunction(*this);
    SetLastModifiedDate(currentUtcWallClock());
    // Comparing first skips the setter when the digest is unchanged. For example, if the installed
    // function returns the stored digest again, AreaItemHashID is not set at all.
    if (hash != FAreaItemHashID) SetAreaItemHashID(hash);
}

QString TIBF_AreaItem::GetClassIdentifier() {
    // Returns the stored member as is; no fallback value is applied when it was never set.
    return FClassIdentifier;
}

QStringList TIBF_AreaItem::GetSExpressions() {
    QStringList result;
    // Null and empty slots are skipped and slot order is kept: slots [null, "a", "", "b"] give
    // ["a", "b"].
    for (const Nullable<QString>& s : FSExpressions)
        if (s.HasValue() && !s.Value().isEmpty()) result.append(s.Value());
    return result;
}

std::unique_ptr<JSONDynamicVisibilities> TIBF_AreaItem::GetDynamicVisibilities() {
    // Parses the DynamicVisibility text on every call; the caller owns the returned object.
    return parseDynamicVisibilities(FDynamicVisibility);
}

void TIBF_AreaItem::SetDynamicVisibilities(const JSONDynamicVisibilities* value) {
    // Serialises the given visibilities into the DynamicVisibility column through its setter. A
    // null pointer is passed on to dynamicVisibilitiesText unchanged.
    SetDynamicVisibility(dynamicVisibilitiesText(value));
}

void TIBF_AreaItem::describe(orm::EntityBuilder<TIBF_AreaItem>& b) {
    using C = TIBF_AreaItem;
    // The last argument names the General, Deemed Savings and Financial groups in one string.
    // Other groups used below (Energy Consumption Rate, Control Savings, Recommendation Item)
    // appear only in member metadata.
    describeClass(b, BuildingFoundationUnit(), "Item", "General~~##~~Deemed Savings~~##~~Financial");
    b.id(&C::ID, QStringLiteral("IBF_AreaItem_ID"));
    // Inverse side of TIBF_Area's AreaItems list (mappedBy "Area"); the area id lives in
    // IBF_AreaItem_Area_ID.
    b.association(QStringLiteral("Area"), &C::FArea)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_AreaItem_Area_ID"))
        << Meta().name("Area").excludeFromHash();
    b.column(QStringLiteral("ItemCount"), &C::FItemCount) << Meta().name("Item Count").excludeFromHash();
    b.column(QStringLiteral("LastModifiedDate"), &C::FLastModifiedDate)
        << Meta().name("Last Modified Date").excludeFromHash();
    b.column(QStringLiteral("UtilityUnitIncentive"), &C::FUtilityUnitIncentive)
        << Meta().detail().list().group("Financial").name("Utility Unit Incentive").excludeFromHash();
    b.column(QStringLiteral("Operating_Schedule"), &C::FOperating_Schedule)
        << Meta().detail().name("Operating Schedule").excludeFromHash();
    // The digest written by OnSaving is marked excludeFromHash, like the other bookkeeping
    // members.
    b.column(QStringLiteral("AreaItemHashID"), &C::FAreaItemHashID)
        << Meta().name("Area Item Hash ID").excludeFromHash();
    b.column(QStringLiteral("PowerDensityExempt"), &C::FPowerDensityExempt)
        << Meta().detail().list().group("General").name("Power Density Exempt").excludeFromHash();
    // Name is limited to 128 characters and, unlike the bookkeeping and financial columns around
    // it, carries no excludeFromHash.
    b.column(QStringLiteral("Name"), &C::FName) << Meta().detail().list().name("Name").stringSize(128);
    b.column(QStringLiteral("MaterialCost"), &C::FMaterialCost)
        << Meta().detail().list().group("Financial").name("Material Cost").excludeFromHash();
    b.column(QStringLiteral("LaborCost"), &C::FLaborCost)
        << Meta().detail().list().group("Financial").name("Labor Cost").excludeFromHash();
    // Stored with noProperty; the header declares it with VORN_FIELD rather than VORN_PROPERTY.
    // UseDeemedSavings below is handled the same way.
    b.column(QStringLiteral("OtherCosts"), &C::FOtherCosts).noProperty();
    b.association(QStringLiteral("Organization"), &C::FOrganization)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_AreaItem_Organization_ID"))
        << Meta().name("Organization").excludeFromHash().mobileNoSync();
    // Inverse of TIBF_ControlAreaItem's Control reference; passing false hides it from both detail
    // and list views.
    b.manyValuedAssociation(QStringLiteral("ControlledItems"), &C::FControlledItems)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("Control"))
        << Meta().detail(false).list(false).name("Controlled Items").excludeFromHash();
    b.column(QStringLiteral("AllocationName"), &C::FAllocationName)
        << Meta().stringSize(100).excludeFromHash();
    b.column(QStringLiteral("UseDeemedSavings"), &C::FUseDeemedSavings).noProperty();
    b.column(QStringLiteral("DeemedSavingGas"), &C::FDeemedSavingGas)
        << Meta().detail().group("Deemed Savings").name("Deemed Saving Gas");
    b.column(QStringLiteral("DeemedSavingOil"), &C::FDeemedSavingOil)
        << Meta().detail().group("Deemed Savings").name("Deemed Saving Oil");
    b.column(QStringLiteral("DeemedSavingElectricity"), &C::FDeemedSavingElectricity)
        << Meta().detail().group("Deemed Savings").name("Deemed Saving Electricity");
    b.column(QStringLiteral("DeemedSavingWater"), &C::FDeemedSavingWater)
        << Meta().detail().group("Deemed Savings").name("Deemed Saving Water");
    // Hidden from both views, limited to 64 characters, and not excluded from the hash.
    b.column(QStringLiteral("ClassIdentifier"), &C::FClassIdentifier)
        << Meta().detail(false).list(false).name("Class Identifier").stringSize(64);
    b.column(QStringLiteral("MaintenanceCostPerYear"), &C::FMaintenanceCostPerYear)
        << Meta().detail().list().group("Financial").name("Other Costs").excludeFromHash();
    b.column(QStringLiteral("EnergyConsumptionRateElectricity"), &C::FEnergyConsumptionRateElectricity)
        << Meta().detail().group("Energy Consumption Rate").name("Energy Consumption Rate Electricity");
    b.column(QStringLiteral("EnergyConsumptionRateWater"), &C::FEnergyConsumptionRateWater)
        << Meta().detail().group("Energy Consumption Rate").name("Energy Consumption Rate Water");
    b.column(QStringLiteral("EnergyConsumptionRateOil"), &C::FEnergyConsumptionRateOil)
        << Meta().detail().group("Energy Consumption Rate").name("Energy Consumption Rate Oil");
    b.column(QStringLiteral("EnergyConsumptionRateGas"), &C::FEnergyConsumptionRateGas)
        << Meta().detail().group("Energy Consumption Rate").name("Energy Consumption Rate Gas");
    b.column(QStringLiteral("ControlEnergyConsumptionRateSavingsPercentage"),
             &C::FControlEnergyConsumptionRateSavingsPercentage)
        << Meta().detail().group("Control Savings").name("Savings Electricity [%]");
    // Gives an explicit upper-case column name and length -1 for this unbounded string. S8000_1
    // below instead sets 8000 as both column length and stringSize.
    b.column(QStringLiteral("SUnlimited_1"), &C::FSUnlimited_1)
        .columnName(QStringLiteral("SUNLIMITED_1"))
        .length(-1);
    b.column(QStringLiteral("S8000_1"), &C::FS8000_1).columnName(QStringLiteral("S8000_1")).length(8000)
        << Meta().stringSize(8000);
    b.column(QStringLiteral("Operating_ScheduleInPeak"), &C::FOperating_ScheduleInPeak)
        << Meta().detail().name("Operating Schedule in peak demand").excludeFromHash();
    b.column(QStringLiteral("IsRecommendationItem"), &C::FIsRecommendationItem)
        << Meta().detail().group("Recommendation Item").name("IsRecommendationItem").excludeFromHash();
    b.column(QStringLiteral("MeasureID"), &C::FMeasureID) << Meta().stringSize(64).excludeFromHash();
    b.column(QStringLiteral("AdditionalNote"), &C::FAdditionalNote) << Meta().excludeFromHash();
    b.column(QStringLiteral("InstallerID"), &C::FInstallerID) << Meta().excludeFromHash();
    b.column(QStringLiteral("History"), &C::FHistory) << Meta().excludeFromHash();
    b.column(QStringLiteral("Configuration"), &C::FConfiguration) << Meta().excludeFromHash();
    b.column(QStringLiteral("FilterProperty"), &C::FFilterProperty) << Meta().excludeFromHash();
    b.column(QStringLiteral("MeasureUnit"), &C::FMeasureUnit) << Meta().stringSize(100).excludeFromHash();
    // These four deemed-saving and consumption columns carry no Meta at all.
    b.column(QStringLiteral("DeemedSavingPropane"), &C::FDeemedSavingPropane);
    b.column(QStringLiteral("EnergyConsumptionRatePropane"), &C::FEnergyConsumptionRatePropane);
    b.column(QStringLiteral("DeemedSavingOther"), &C::FDeemedSavingOther);
    b.column(QStringLiteral("EnergyConsumptionRateOther"), &C::FEnergyConsumptionRateOther);
    b.column(QStringLiteral("DynamicVisibility"), &C::FDynamicVisibility) << Meta().excludeFromHash();
    b.column(QStringLiteral("IsExistingAndRecommended"), &C::FIsExistingAndRecommended)
        << Meta().excludeFromHash();
    b.column(QStringLiteral("IsAllFundingSources"), &C::FIsAllFundingSources) << Meta().excludeFromHash();
    b.column(QStringLiteral("MustBeChanged"), &C::FMustBeChanged) << Meta().excludeFromHash();
    b.column(QStringLiteral("UnitQty"), &C::FUnitQty);
    b.column(QStringLiteral("UnitMaterialCost"), &C::FUnitMaterialCost)
        << Meta().detail().list().group("Financial").name("Material Cost").excludeFromHash();
    b.column(QStringLiteral("UnitLaborCost"), &C::FUnitLaborCost)
        << Meta().detail().list().group("Financial").name("Labor Cost").excludeFromHash();
    b.slotFamily(QStringLiteral("F"), &C::FF);
    b.slotFamily(QStringLiteral("I"), &C::FI);
    b.slotFamily(QStringLiteral("B"), &C::FB).directProperty();
    b.slotFamily(QStringLiteral("S100_"), &C::FS100).length(100) << Meta().stringSize(100);
    b.slotFamily(QStringLiteral("SExpressions"), &C::FSExpressions) << Meta().excludeFromHash();
}

VORN_DEFINE_ENTITY(TIBF_AreaItem)

} // namespace vorn
