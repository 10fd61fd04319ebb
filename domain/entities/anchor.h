#pragma once

// The anchor of the user's local data, user requests, the to-do and audit
// steps of a file, the building-specific organisation extension, and the
// start-up of the building-foundation entity module.

#include "domain/entities/organization.h"

namespace vorn {

class TIBF_File;
class TIBF_LibrarySyncUserState;
class TIBF_TimeRecord;
class TIBF_UserRequest;

// The one entity from which everything downloaded for the user is reached.
class TIBF_UserExtension : public TIZW_UserExtension {
    VORN_ENTITY(TIBF_UserExtension)
public:
    TIBF_UserExtension();
    ~TIBF_UserExtension() override;

    VORN_STORED_PROPERTY(Nullable<QUuid>, MobileAppID)
    VORN_LIST(TIBF_TimeRecord, UsageRecords)
    VORN_STORED_PROPERTY(QString, MobileDeviceName)
    VORN_REFERENCE(TIBF_LibrarySyncUserState, SyncUserState)
    VORN_LIST(TIBF_File, TransferFiles)
    VORN_LIST(TIBF_UserRequest, UserRequests)
};

// A request to transfer a file to the user.
class TIBF_UserRequest : public TBOBaseObject {
    VORN_ENTITY(TIBF_UserRequest)
public:
    QUuid ID;

    VORN_PROPERTY(bool, IsDeclined)
    VORN_PROPERTY(QString, Comment)
    VORN_PROPERTY(QString, SenderID)
    VORN_PROPERTY(QString, FileID)
    VORN_PROPERTY(QString, OriginalProgramTitle)
};

// One to-do or audit step of an audit file.
class TIBF_ToDo : public TBOBaseObject {
    VORN_ENTITY(TIBF_ToDo)
public:
    QUuid ID;

    VORN_PROPERTY(bool, Completed)
    VORN_REFERENCE(TIBF_File, Backlink)
    VORN_PROPERTY(QString, Task)
    VORN_PROPERTY(Nullable<bool>, IsAuditStep)
    VORN_PROPERTY(Nullable<QString>, AuditStepDetailText)
    VORN_PROPERTY(Nullable<QString>, AuditStepScript)
    VORN_PROPERTY(Nullable<QString>, AuditStepTitle)
    VORN_PROPERTY(Nullable<QString>, AuditStepStateData)
    VORN_PROPERTY(Nullable<QString>, AuditStepHTMLText)
};

class TIBF_OrganizationExtensionForBuildings : public TIZW_OrganizationExtension {
    VORN_ENTITY(TIBF_OrganizationExtensionForBuildings)
public:
    VORN_PROPERTY(QString, BusinessType)
    VORN_PROPERTY(QString, BusinessFunction)
};

// Makes every entity class of the building-foundation module known to the
// mapping layer, once per process, before a store is opened; also registers
// the organisation unit's classes. Safe to call more than once.
void RegisterBuildingFoundationEntities();

} // namespace vorn
