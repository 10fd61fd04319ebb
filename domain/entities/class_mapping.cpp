/*
 * Gives the mapping entities their constructors, list accessors and ORM descriptions. Each
 * describe names the BuildingFoundation unit, the id column and one column per stored member. It
 * declares the owned lists, module to class mappings and class mapping to properties, with
 * CascadeOwned, and ties a value-list entry to its organisation with CascadeParent. The
 * organisation accessors are written out by hand in the same shape as VORN_DEFINE_REFERENCE.
 */
#include "domain/entities/class_mapping.h"

#include "domain/entities/organization.h"

namespace vorn {

using orm::CascadeOwned;
using orm::CascadeParent;

TIBF_AreaItemClassMappingModule::TIBF_AreaItemClassMappingModule() = default;
TIBF_AreaItemClassMappingModule::~TIBF_AreaItemClassMappingModule() = default;

// Defines ClassMappings() to return FClassMappings.get() by reference, so callers edit the stored
// list itself.
VORN_DEFINE_LIST(TIBF_AreaItemClassMappingModule, TIBF_AreaItemClassMapping, ClassMappings)

void TIBF_AreaItemClassMappingModule::describe(orm::EntityBuilder<TIBF_AreaItemClassMappingModule>& b) {
    using C = TIBF_AreaItemClassMappingModule;
    b.unit(BuildingFoundationUnit());
    // Id columns follow IBF_<class name without the leading T>_ID, here
    // IBF_AreaItemClassMappingModule_ID.
    b.id(&C::ID, QStringLiteral("IBF_AreaItemClassMappingModule_ID"));
    b.column(QStringLiteral("MappingModule"), &C::FMappingModule);
    // No back-reference in the child: the store keeps the owner in a column
    // named by the rule.
    b.manyValuedAssociation(QStringLiteral("ClassMappings"), &C::FClassMappings).cascade(CascadeOwned);
}

TIBF_AreaItemClassMapping::TIBF_AreaItemClassMapping() = default;
TIBF_AreaItemClassMapping::~TIBF_AreaItemClassMapping() = default;

VORN_DEFINE_LIST(TIBF_AreaItemClassMapping, TIBF_MappingProperty, Properties)

void TIBF_AreaItemClassMapping::describe(orm::EntityBuilder<TIBF_AreaItemClassMapping>& b) {
    using C = TIBF_AreaItemClassMapping;
    b.unit(BuildingFoundationUnit());
    b.id(&C::ID, QStringLiteral("IBF_AreaItemClassMapping_ID"));
    b.column(QStringLiteral("DisplayGroups"), &C::FDisplayGroups);
    b.column(QStringLiteral("ClassIdentifier"), &C::FClassIdentifier);
    b.column(QStringLiteral("IsControl"), &C::FIsControl);
    // Properties is owned by the class mapping the way ClassMappings is owned by the module.
    b.manyValuedAssociation(QStringLiteral("Properties"), &C::FProperties).cascade(CascadeOwned);
    b.column(QStringLiteral("TargetType"), &C::FTargetType);
    b.column(QStringLiteral("ControllableClassIdentifiers"), &C::FControllableClassIdentifiers);
}

void TIBF_MappingProperty::describe(orm::EntityBuilder<TIBF_MappingProperty>& b) {
    using C = TIBF_MappingProperty;
    b.unit(BuildingFoundationUnit());
    b.id(&C::ID, QStringLiteral("IBF_MappingProperty_ID"));
    b.column(QStringLiteral("AllowManualVLEntries"), &C::FAllowManualVLEntries);
    // Only Name sets its column name and a length of 500; the other columns leave both to the
    // builder's defaults.
    b.column(QStringLiteral("Name"), &C::FName).columnName(QStringLiteral("Name")).length(500);
    b.column(QStringLiteral("ValueListClassType"), &C::FValueListClassType);
    b.column(QStringLiteral("DataType"), &C::FDataType);
    b.column(QStringLiteral("ColumnName"), &C::FColumnName);
    b.column(QStringLiteral("DisplayGroup"), &C::FDisplayGroup);
    b.column(QStringLiteral("IsReadOnly"), &C::FIsReadOnly);
    b.column(QStringLiteral("IsExcludeFromHash"), &C::FIsExcludeFromHash);
}

void TIBF_ValueListMapping::describe(orm::EntityBuilder<TIBF_ValueListMapping>& b) {
    using C = TIBF_ValueListMapping;
    b.unit(BuildingFoundationUnit());
    b.id(&C::ID, QStringLiteral("IBF_ValueListMapping_ID"));
    b.column(QStringLiteral("DataType"), &C::FDataType);
    b.column(QStringLiteral("ClassIdentifier"), &C::FClassIdentifier);
    b.column(QStringLiteral("ColumnName"), &C::FColumnName);
}

// The setter stores the reference like every other reference setter; a setter
// that dropped its argument would lose the entry's organisation on save.
TIZW_Organization* TIBF_ValueList::Organization() {
    return FOrganization.get();
}

void TIBF_ValueList::SetOrganization(TIZW_Organization* value) {
    // Reading the current target first lets the flag compare pointers. Passing the organisation
    // already held reports false; any other pointer, including null when one is held, reports
    // true.
    TIZW_Organization* current = FOrganization.get();
    UpdateAdapter(QStringLiteral("Organization"), value != current);
    // Stores only after reporting, in the same order as every VORN_DEFINE_REFERENCE setter.
    FOrganization.set(value);
}

void TIBF_ValueList::describe(orm::EntityBuilder<TIBF_ValueList>& b) {
    using C = TIBF_ValueList;
    b.unit(BuildingFoundationUnit());
    b.id(&C::ID, QStringLiteral("IBF_ValueList_ID"));
    b.column(QStringLiteral("FloatValue"), &C::FFloatValue);
    b.column(QStringLiteral("StringValue"), &C::FStringValue);
    b.column(QStringLiteral("IntegerValue"), &C::FIntegerValue);
    b.column(QStringLiteral("ClassIdentifier"), &C::FClassIdentifier);
    // No join column declared: the column is ORGANIZATION_IZW_Organization_ID.
    b.association(QStringLiteral("Organization"), &C::FOrganization).cascade(CascadeParent).eager()
        << Meta().mobileNoSync();
}

VORN_DEFINE_ENTITY(TIBF_AreaItemClassMappingModule)
VORN_DEFINE_ENTITY(TIBF_AreaItemClassMapping)
VORN_DEFINE_ENTITY(TIBF_MappingProperty)
VORN_DEFINE_ENTITY(TIBF_ValueListMapping)
VORN_DEFINE_ENTITY(TIBF_ValueList)

} // namespace vorn
