/*
 * Declares the audited-item entity and the hook that decides how its hash is computed. Named
 * members map one to one onto columns, while the VORN_SLOTS families hold fixed-size arrays of
 * generic values named by prefix. The save hook and the accessor overrides are defined in the
 * matching source file, which also keeps the installed hash function.
 */
#pragma once

// One audited item of an area (or a catalog item): named members and the
// generic slots that the item's class mapping names.

#include "domain/entities/entity_support.h"

namespace vorn {

class TIBF_Area;
class TIBF_AreaItem;
class TIBF_ControlAreaItem;
class TIZW_Organization;

// Computes an item's object hash (32 upper-case hexadecimal digits). The object
// hash installs it; until then an item hashes like one without a class mapping.
using AreaItemHashFunction = QString (*)(TIBF_AreaItem& item);
// A null function is replaced by the built-in default, so the stored pointer is never null.
void SetAreaItemHashFunction(AreaItemHashFunction function);

// Keeps its object hash in AreaItemHashID and refreshes it, together with LastModifiedDate, in
// OnSaving.
class TIBF_AreaItem : public TBOBaseObject {
    VORN_ENTITY(TIBF_AreaItem)
public:
    TIBF_AreaItem();
    ~TIBF_AreaItem() override;

    // Primary key, mapped to IBF_AreaItem_ID.
    QUuid ID;

    // Back-reference to the owning area and the inverse side of TIBF_Area's AreaItems list.
    VORN_REFERENCE(TIBF_Area, Area)
    VORN_PROPERTY(Nullable<qint32>, ItemCount)
    VORN_PROPERTY(QDateTime, LastModifiedDate)
    VORN_PROPERTY(Nullable<double>, UtilityUnitIncentive)
    VORN_PROPERTY(Nullable<double>, Operating_Schedule)
    VORN_PROPERTY(QString, AreaItemHashID)
    VORN_PROPERTY(Nullable<bool>, PowerDensityExempt)
    VORN_PROPERTY(QString, Name)
    VORN_PROPERTY(Nullable<double>, MaterialCost)
    VORN_PROPERTY(Nullable<double>, LaborCost)
    VORN_FIELD(Nullable<double>, OtherCosts)
    VORN_REFERENCE(TIZW_Organization, Organization)
    VORN_LIST(TIBF_ControlAreaItem, ControlledItems)
    VORN_PROPERTY(Nullable<QString>, AllocationName)
    VORN_FIELD(Nullable<bool>, UseDeemedSavings)
    VORN_PROPERTY(Nullable<double>, DeemedSavingGas)
    VORN_PROPERTY(Nullable<double>, DeemedSavingOil)
    VORN_PROPERTY(Nullable<double>, DeemedSavingElectricity)
    VORN_PROPERTY(Nullable<double>, DeemedSavingWater)
    VORN_PROPERTY(QString, ClassIdentifier)
    VORN_PROPERTY(Nullable<double>, MaintenanceCostPerYear)
    VORN_PROPERTY(Nullable<double>, EnergyConsumptionRateElectricity)
    VORN_PROPERTY(Nullable<double>, EnergyConsumptionRateWater)
    VORN_PROPERTY(Nullable<double>, EnergyConsumptionRateOil)
    VORN_PROPERTY(Nullable<double>, EnergyConsumptionRateGas)
    VORN_PROPERTY(Nullable<double>, ControlEnergyConsumptionRateSavingsPercentage)
    VORN_PROPERTY(Nullable<QString>, SUnlimited_1)
    VORN_PROPERTY(Nullable<QString>, S8000_1)
    VORN_PROPERTY(Nullable<double>, Operating_ScheduleInPeak)
    VORN_PROPERTY(Nullable<bool>, IsRecommendationItem)
    VORN_PROPERTY(Nullable<QString>, MeasureID)
    VORN_PROPERTY(Nullable<QString>, AdditionalNote)
    VORN_PROPERTY(Nullable<QString>, InstallerID)
    VORN_PROPERTY(Nullable<QString>, History)
    VORN_PROPERTY(Nullable<QString>, Configuration)
    VORN_PROPERTY(Nullable<QString>, FilterProperty)
    VORN_PROPERTY(Nullable<QString>, MeasureUnit)
    VORN_PROPERTY(Nullable<double>, DeemedSavingPropane)
    VORN_PROPERTY(Nullable<double>, EnergyConsumptionRatePropane)
    VORN_PROPERTY(Nullable<double>, DeemedSavingOther)
    VORN_PROPERTY(Nullable<double>, EnergyConsumptionRateOther)
    VORN_PROPERTY(Nullable<QString>, DynamicVisibility)
    VORN_PROPERTY(Nullable<bool>, IsExistingAndRecommended)
    VORN_PROPERTY(Nullable<bool>, IsAllFundingSources)
    VORN_PROPERTY(Nullable<bool>, MustBeChanged)
    VORN_PROPERTY(Nullable<double>, UnitQty)
    VORN_PROPERTY(Nullable<double>, UnitMaterialCost)
    VORN_PROPERTY(Nullable<double>, UnitLaborCost)
    VORN_SLOTS(Nullable<double>, "F", F, 70)
    VORN_SLOTS(Nullable<qint32>, "I", I, 20)
    VORN_DIRECT_SLOTS(Nullable<bool>, B, 50)
    VORN_SLOTS(Nullable<QString>, "S100_", S100, 50)
    VORN_SLOTS(Nullable<QString>, "SExpressions", SExpressions, 10)

public:
    // Stamps the item: hash into AreaItemHashID when it changed, and the
    // current UTC time into LastModifiedDate.
    void OnSaving() override;
    // ClassIdentifier as stored (no default).
    QString GetClassIdentifier() override;
    // Returns only the SExpressions slots that hold a non-empty value, in slot order.
    QStringList GetSExpressions() override;
    // Parsed afresh from DynamicVisibility on each call; the caller owns the result.
    std::unique_ptr<JSONDynamicVisibilities> GetDynamicVisibilities() override;
    // Writes the serialised form into DynamicVisibility through its setter.
    void SetDynamicVisibilities(const JSONDynamicVisibilities* value) override;
};

} // namespace vorn
