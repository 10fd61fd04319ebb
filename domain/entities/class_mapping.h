/*
 * Declares the stored class and value-list definitions. A module owns a list of class mappings,
 * and each mapping owns its mapped properties. Value-list mappings and value-list entries carry
 * ClassIdentifier strings of their own rather than references to a class mapping. Value members
 * use the reporting VORN_PROPERTY setters, and the entry's organisation reference has hand-written
 * accessors.
 */
#pragma once

// Stored definitions of item classes and value lists as the service delivers
// them: modules of class mappings, their mapped properties, value-list
// mappings and value-list entries.

#include "domain/entities/entity_support.h"

namespace vorn {

class TIBF_AreaItemClassMapping;
class TIBF_MappingProperty;
class TIZW_Organization;

class TIBF_AreaItemClassMappingModule : public TBOBaseObject {
    VORN_ENTITY(TIBF_AreaItemClassMappingModule)
public:
    TIBF_AreaItemClassMappingModule();
    ~TIBF_AreaItemClassMappingModule() override;

    QUuid ID;

    VORN_PROPERTY(QString, MappingModule)
    VORN_LIST(TIBF_AreaItemClassMapping, ClassMappings)
};

class TIBF_AreaItemClassMapping : public TBOBaseObject {
    VORN_ENTITY(TIBF_AreaItemClassMapping)
public:
    TIBF_AreaItemClassMapping();
    ~TIBF_AreaItemClassMapping() override;

    QUuid ID;

    VORN_PROPERTY(QString, DisplayGroups)
    VORN_PROPERTY(QString, ClassIdentifier)
    VORN_PROPERTY(bool, IsControl)
    VORN_LIST(TIBF_MappingProperty, Properties)
    VORN_PROPERTY(Nullable<QString>, TargetType)
    VORN_PROPERTY(Nullable<QString>, ControllableClassIdentifiers)
};

// IsReadOnly and IsExcludeFromHash are Nullable, so an unset value is kept apart from false.
// AllowManualVLEntries is a plain bool that starts false.
class TIBF_MappingProperty : public TBOBaseObject {
    VORN_ENTITY(TIBF_MappingProperty)
public:
    QUuid ID;

    VORN_PROPERTY(bool, AllowManualVLEntries)
    VORN_PROPERTY(QString, Name)
    VORN_PROPERTY(QString, ValueListClassType)
    VORN_PROPERTY(QString, DataType)
    VORN_PROPERTY(QString, ColumnName)
    VORN_PROPERTY(QString, DisplayGroup)
    VORN_PROPERTY(Nullable<bool>, IsReadOnly)
    VORN_PROPERTY(Nullable<bool>, IsExcludeFromHash)
};

class TIBF_ValueListMapping : public TBOBaseObject {
    VORN_ENTITY(TIBF_ValueListMapping)
public:
    QUuid ID;

    VORN_PROPERTY(QString, DataType)
    VORN_PROPERTY(QString, ClassIdentifier)
    VORN_PROPERTY(QString, ColumnName)
};

class TIBF_ValueList : public TBOBaseObject {
    VORN_ENTITY(TIBF_ValueList)
public:
    QUuid ID;

    VORN_PROPERTY(Nullable<double>, FloatValue)
    VORN_PROPERTY(QString, StringValue)
    VORN_PROPERTY(Nullable<qint32>, IntegerValue)
    VORN_PROPERTY(QString, ClassIdentifier)

public:
    // Held directly (loaded with the entry), not through a lazy proxy.
    TIZW_Organization* Organization();
    void SetOrganization(TIZW_Organization* value);

private:
    // Uses the same proxy type as VORN_REFERENCE fields. The accessors in the source file read it
    // before reporting and then set it.
    orm::Proxy<TIZW_Organization> FOrganization;
};

} // namespace vorn
