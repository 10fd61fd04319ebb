#pragma once

// Organisations that own programs, value-list entries and catalog items, the
// user and organisation extension points, the error log and the per-organisation
// numbering store.

#include "domain/entities/entity_support.h"

namespace vorn {

class TIZW_OrganizationInformationItem;

class TIZW_Organization : public TBOBaseObject {
    VORN_ENTITY(TIZW_Organization)
public:
    TIZW_Organization();
    ~TIZW_Organization() override;

    QUuid ID;

    VORN_PROPERTY(Nullable<qint32>, NumberOfAllowableSubOrganizations)
    VORN_PROPERTY(bool, AllowCreateOrganizations)
    VORN_PROPERTY(QString, Name)
    VORN_PROPERTY(QString, FedTaxID)
    VORN_PROPERTY(QString, Description)
    VORN_LIST(TIZW_OrganizationInformationItem, OrganizationInformationItems)
    VORN_REFERENCE(TIZW_Organization, IsSubOrganizationOf)
    VORN_PROPERTY(QString, StateTaxID)
};

class TIZW_OrganizationInformationItem : public TBOBaseObject {
    VORN_ENTITY(TIZW_OrganizationInformationItem)
public:
    QUuid ID;

    VORN_REFERENCE(TIZW_Organization, Organization)
};

// Base of the anchor entity (TIBF_UserExtension).
class TIZW_UserExtension : public TBOBaseObject {
    VORN_ENTITY(TIZW_UserExtension)
public:
    QUuid ID;
};

// Base of TIBF_OrganizationExtensionForBuildings.
class TIZW_OrganizationExtension : public TBOBaseObject {
    VORN_ENTITY(TIZW_OrganizationExtension)
public:
    QUuid ID;

    VORN_REFERENCE(TIZW_Organization, OrganizationLink)
};

class TIZW_ErrorLogEntry : public TBOBaseObject {
    VORN_ENTITY(TIZW_ErrorLogEntry)
public:
    QUuid ID;

    VORN_PROPERTY(QDateTime, Date)
    VORN_PROPERTY(QString, ErrorSummary)
    VORN_PROPERTY(QString, ErrorDetails)
};

// Per-organisation counters and prefix for numbering files and projects.
class TIBF_OrganizationStateStore : public TBOBaseObject {
    VORN_ENTITY(TIBF_OrganizationStateStore)
public:
    QUuid ID;

    VORN_PROPERTY(Nullable<qint32>, ProjectIDCounter)
    VORN_PROPERTY(Nullable<qint32>, FileIDCounter)
    VORN_REFERENCE(TIZW_Organization, Organization)
    VORN_PROPERTY(QString, IDPrefix)
};

// Registers the classes of the organisation unit, in the unit's order.
void registerTarvickFrameworkEntities();

} // namespace vorn
