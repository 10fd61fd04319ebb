/*
 * Declares three persisted entities built on TBOBaseObject, each with a plain QUuid ID and members
 * declared through the VORN property macros. TIBF_Program links to its owning TIZW_Organization
 * through a reference and keeps its definition parts as many separate text, flag and number
 * members. TIBF_LibrarySyncUserState owns a list of TIBF_LibrarySyncClassState records next to one
 * LastSyncDate, so a user's sync progress is split into one record per class.
 */
#pragma once

// An audit program as the service delivers it (definition parts kept as JSON
// text), and the per-user and per-class state of the catalog library sync.

#include "domain/entities/entity_support.h"

namespace vorn {

class TIZW_Organization;
// TIBF_LibrarySyncUserState names this type in its ClassStates list before the full definition
// further down, so it must be declared here first.
class TIBF_LibrarySyncClassState;

// Program definition record; the Nullable members can be null as distinct from empty text, false
// or zero, while the plain QString members such as Title and ClassIdentifiers have no null state.
class TIBF_Program : public TBOBaseObject {
    VORN_ENTITY(TIBF_Program)
public:
    // The ID is a plain field outside the property macros.
    QUuid ID;

    // The stored-property members further down use a different macro from these, so a new member
    // must pick the macro that matches how its neighbours of the same kind are declared.
    VORN_PROPERTY(QString, ModulePermissions)
    VORN_PROPERTY(QString, ValueListValues)
    VORN_REFERENCE(TIZW_Organization, Owner)
    VORN_PROPERTY(Nullable<bool>, IsMultiFamily)
    VORN_PROPERTY(Nullable<QString>, MeasureLibrary)
    VORN_PROPERTY(QString, Title)
    VORN_PROPERTY(QString, ValueListOverrideManualEntries)
    VORN_PROPERTY(QString, Description)
    VORN_PROPERTY(Nullable<QString>, FundingSources)
    VORN_PROPERTY(Nullable<QString>, Reports)
    VORN_PROPERTY(QString, ClassIdentifiers)
    VORN_PROPERTY(Nullable<QString>, SignableDocuments)
    VORN_PROPERTY(Nullable<bool>, UseFundingSourceFilteringForExistingItems)
    VORN_PROPERTY(Nullable<bool>, IsMultiInstallerMode)
    VORN_PROPERTY(Nullable<bool>, UsesRecommendations)
    VORN_PROPERTY(Nullable<QString>, ClientInfoClassIDForNewFiles)
    VORN_PROPERTY(Nullable<QString>, BuildingInfoClassIDForNewFiles)
    VORN_PROPERTY(Nullable<QString>, FilterColumn)
    VORN_PROPERTY(Nullable<double>, TaxInstallation)
    VORN_PROPERTY(Nullable<double>, TaxMaterial)
    VORN_PROPERTY(Nullable<QString>, TaxInstallationExpression)
    VORN_PROPERTY(Nullable<QString>, TaxMaterialExpression)
    VORN_PROPERTY(Nullable<QString>, AllowedActionList)
    VORN_PROPERTY(Nullable<QString>, ProgramOptions)
    VORN_PROPERTY(Nullable<QString>, EnergySavingParameters)
    VORN_PROPERTY(Nullable<QString>, BuildingInfoFlags)
    VORN_PROPERTY(Nullable<QString>, ProgramLookupTables)
    VORN_PROPERTY(Nullable<bool>, IsHideOperatingScheduleFunctionality)
    VORN_PROPERTY(Nullable<QString>, Logos)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsClientInfoForNewFiles5)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsBuildingInfoForNewFiles2)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsBuildingInfoForNewFiles3)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsBuildingInfoForNewFiles1)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsBuildingInfoForNewFiles4)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsBuildingInfoForNewFiles5)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsClientInfoForNewFiles2)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsClientInfoForNewFiles3)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsClientInfoForNewFiles1)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressionsClientInfoForNewFiles4)
    VORN_STORED_PROPERTY(Nullable<QString>, BuildingInfoScripts)
    VORN_STORED_PROPERTY(Nullable<QString>, AuditScriptItems)
    VORN_STORED_PROPERTY(Nullable<QString>, ClientInfoScripts)
    VORN_STORED_PROPERTY(Nullable<QString>, AreaItemScripts)
    VORN_STORED_PROPERTY(Nullable<QString>, ProjectInfoScripts)
};

// Sync state of one user; the constructor and destructor are declared out of line rather than
// defaulted in the class.
class TIBF_LibrarySyncUserState : public TBOBaseObject {
    VORN_ENTITY(TIBF_LibrarySyncUserState)
public:
    TIBF_LibrarySyncUserState();
    ~TIBF_LibrarySyncUserState() override;

    QUuid ID;

    // One record per class, with a single LastSyncDate for the whole user rather than one per
    // class.
    VORN_LIST(TIBF_LibrarySyncClassState, ClassStates)
    VORN_STORED_PROPERTY(QDateTime, LastSyncDate)
};

// Sync state of one class; ClassName identifies the class, and State is free text whose values
// this header does not restrict.
class TIBF_LibrarySyncClassState : public TBOBaseObject {
    VORN_ENTITY(TIBF_LibrarySyncClassState)
public:
    QUuid ID;

    VORN_STORED_PROPERTY(QString, State)
    VORN_STORED_PROPERTY(QString, ClassName)
};

} // namespace vorn
