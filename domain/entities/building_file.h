/*
 * Declares the persistent audit-file model. A building holds files. Each file holds areas with
 * their items, utility accounts with tiered costs, operating schedules, to-dos and user links, and
 * refers back to its building and to program, building, client and project records. Value members
 * come from the entity_support macros, whose setters either report a change through UpdateAdapter
 * before storing or only store. References and lists sit behind orm::Proxy and orm::ListProxy, and
 * their accessors are defined in the source file. Enum members are stored by ordinal, so the order
 * of their values is part of the stored data.
 */
#pragma once

// The audit file with its building, areas, utility accounts, operating
// schedules, user links and time records.

#include "domain/entities/entity_support.h"

namespace vorn {

// Forward declarations are enough here because VORN_REFERENCE and VORN_LIST hold their targets
// through proxies and only declare accessors, whose bodies live in the source file.
class TIBF_Area;
class TIBF_AreaItem;
class TIBF_BuildingInfo;
class TIBF_ClientInfo;
class TIBF_File;
class TIBF_OperatingSchedule;
class TIBF_Program;
class TIBF_ProjectInfo;
class TIBF_TieredCost;
class TIBF_ToDo;
class TIBF_UserExtension;
class TIBF_UserLinkAssignedToUsers;
class TIBF_UserLinkVisibleToUsers;
class TIBF_Utility;

// Stored as ordinal numbers, first value 0.
enum class TEnumFileType : qint32 {
    // Ordinals follow declaration order: SiteAssessmentData is 0, VerificationData 7 and
    // MonitorInspection 12. Inserting or moving a value shifts every later number and changes what
    // stored files decode to. A value-initialised FileType is 0, which is SiteAssessmentData.
    SiteAssessmentData,
    ConsolidatedSiteAssessmentData,
    ProposalData,
    ConsolidatedProposalData,
    AcceptedProposalData,
    InstallationData,
    ConsolidatedInstallationData,
    VerificationData,
    SiteAssessmentDataNoTransformations,
    InstallationDataNoTransformations,
    VerificationDataNoTransformations,
    CallbackNoTransformations,
    MonitorInspection
};

// New is 0, InProgress 1 and Done 2. Since VORN_PROPERTY value-initialises its field, a new file's
// FileState is New.
enum class TEnumFileState : qint32 { New, InProgress, Done };

// VORN is 0 and Portal is 1, so a time record's value-initialised Source starts as VORN.
enum class TEnumTimeRecordSource : qint32 { VORN, Portal };

// Latitude and Longitude are Nullable<double>, so a missing coordinate is kept apart from a value
// of zero. Files lists the building's audit files.
class TIBF_Building : public TBOBaseObject {
    VORN_ENTITY(TIBF_Building)
public:
    TIBF_Building();
    ~TIBF_Building() override;

    QUuid ID;

    VORN_PROPERTY(Nullable<double>, Longitude)
    VORN_PROPERTY(QString, GoogleAddress)
    VORN_LIST(TIBF_File, Files)
    VORN_PROPERTY(Nullable<double>, Latitude)
};

class TIBF_File : public TBOBaseObject {
    VORN_ENTITY(TIBF_File)
public:
    TIBF_File();
    ~TIBF_File() override;

    void OnSaving() override;

    QUuid ID;

    // FileType, FileState, Locked and the other VORN_PROPERTY members report through
    // UpdateAdapter, with a flag that is true only when the new value differs, and then store.
    // LastModifiedDate, History and Configuration are VORN_STORED_PROPERTY members and change
    // without any report.
    VORN_PROPERTY(TEnumFileType, FileType)
    VORN_LIST(TIBF_Area, Areas)
    VORN_PROPERTY(QString, Attachments)
    VORN_LIST(TIBF_Utility, Utilities)
    VORN_PROPERTY(QString, TransformationGroups)
    VORN_LIST(TIBF_UserLinkVisibleToUsers, VisibleToUsers)
    VORN_PROPERTY(bool, Locked)
    VORN_REFERENCE(TIBF_Building, Building)
    VORN_LIST(TIBF_OperatingSchedule, Operating_Schedules)
    VORN_PROPERTY(Nullable<QString>, FileMeasures)
    VORN_PROPERTY(bool, IsArchived)
    VORN_PROPERTY(QString, FileID)
    VORN_PROPERTY(Nullable<QString>, FileProposals)
    VORN_PROPERTY(QString, GoogleAddress)
    VORN_LIST(TIBF_UserLinkAssignedToUsers, AssignedToUsers)
    VORN_PROPERTY(Nullable<double>, Default_Operating_Schedule)
    VORN_LIST(TIBF_ToDo, ToDo)
    VORN_STORED_PROPERTY(QDateTime, LastModifiedDate)
    VORN_PROPERTY(Nullable<qint32>, FileTypeIndex)
    // Property "_Program".
    VORN_REFERENCE(TIBF_Program, Program)
    VORN_PROPERTY(Nullable<QString>, SelectedPrograms)
    VORN_REFERENCE(TIBF_BuildingInfo, BuildingInfo)
    VORN_PROPERTY(TEnumFileState, FileState)
    VORN_REFERENCE(TIBF_ClientInfo, ClientInfo)
    VORN_REFERENCE(TIBF_ProjectInfo, ProjectInfo)
    VORN_PROPERTY(Nullable<QString>, ProposalResults)
    VORN_PROPERTY(Nullable<QString>, AreaItemNotes)
    VORN_PROPERTY(Nullable<QString>, FileNotes)
    VORN_PROPERTY(Nullable<QString>, AreaNotes)
    VORN_PROPERTY(Nullable<QString>, FileDrawings)
    VORN_PROPERTY(Nullable<double>, Default_Operating_ScheduleInPeak)
    VORN_PROPERTY(Nullable<QString>, SignableDocuments)
    VORN_PROPERTY(Nullable<QString>, SelectedFundingSources)
    VORN_STORED_PROPERTY(Nullable<QString>, History)
    VORN_STORED_PROPERTY(Nullable<QString>, Configuration)
    VORN_PROPERTY(Nullable<QString>, GlobalScriptProperties)

public:
    // Property "AuditScriptData" over the member "AuditScriptDatas".
    const Nullable<QString>& AuditScriptData() const { return FAuditScriptDatas; }
    // Stores without calling UpdateAdapter, so unlike the macro-generated setters, a change to
    // AuditScriptData is never reported.
    void SetAuditScriptData(const Nullable<QString>& value) { FAuditScriptDatas = value; }

    // FileID + "/" + type suffix + "-" + (FileTypeIndex or 0) + 1.
    QString FullFileID() const;
    // Power densities are not kept by this system.
    QString GetRealPowerDensities() const;

private:
    Nullable<QString> FAuditScriptDatas;
};

class TIBF_Area : public TBOBaseObject {
    VORN_ENTITY(TIBF_Area)
public:
    TIBF_Area();
    ~TIBF_Area() override;

    void OnSaving() override;

    QUuid ID;

    // F, I, B and S100 are slot families numbered 1 to 10 over the arrays FF, FI, FB and FS100.
    // F(3) reads element 2, SetF(3, v) reports under "F3" and SetS100(3, v) reports under
    // "S100_3". An n of 0 or 11 makes std::array::at throw std::out_of_range. S8000_1 and
    // SUnlimited_1 are single properties, and Tags is a field with no accessor.
    VORN_PROPERTY(QString, OverrideEnergyReduction)
    VORN_PROPERTY(QString, AreaStatus)
    VORN_PROPERTY(Nullable<qint32>, AreaCount)
    // Property "_File".
    VORN_REFERENCE(TIBF_File, File)
    VORN_PROPERTY(Nullable<double>, Default_Operating_Schedule)
    VORN_LIST(TIBF_AreaItem, AreaItems)
    VORN_PROPERTY(QString, Description)
    VORN_STORED_PROPERTY(QDateTime, LastModifiedDate)
    VORN_PROPERTY(Nullable<double>, Width)
    VORN_PROPERTY(QString, ProposedPowerDensity)
    VORN_FIELD(QString, Tags)
    VORN_PROPERTY(QString, Location)
    VORN_PROPERTY(Nullable<double>, Height)
    VORN_PROPERTY(QString, Name)
    VORN_PROPERTY(QString, AreaType)
    VORN_PROPERTY(Nullable<double>, Depth)
    VORN_PROPERTY(Nullable<QUuid>, CompareID)
    VORN_PROPERTY(Nullable<double>, ExistingWatts)
    VORN_PROPERTY(QString, AreaNotes)
    VORN_SLOTS(Nullable<double>, "F", F, 10)
    VORN_SLOTS(Nullable<qint32>, "I", I, 10)
    VORN_SLOTS(Nullable<bool>, "B", B, 10)
    VORN_SLOTS(Nullable<QString>, "S100_", S100, 10)
    VORN_PROPERTY(Nullable<QString>, S8000_1)
    VORN_PROPERTY(Nullable<QString>, SUnlimited_1)
    VORN_STORED_PROPERTY(Nullable<QString>, History)
    VORN_STORED_PROPERTY(Nullable<QString>, Configuration)
    VORN_STORED_PROPERTY(Nullable<QString>, AllowedClassMappingModule)

public:
    // Width x Depth when both have a value.
    Nullable<double> SquareFeet() const;
};

// Links a controlling item to an item it controls (by plain id).
class TIBF_ControlAreaItem : public TBOBaseObject {
    // ControlledCount and the Control reference report their changes. AreaItemLinkID is stored
    // without a report and, being a plain QUuid, starts as the null UUID.
    VORN_ENTITY(TIBF_ControlAreaItem)
public:
    QUuid ID;

    VORN_PROPERTY(Nullable<qint32>, ControlledCount)
    VORN_REFERENCE(TIBF_AreaItem, Control)
    VORN_STORED_PROPERTY(QUuid, AreaItemLinkID)
};

class TIBF_OperatingSchedule : public TBOBaseObject {
    VORN_ENTITY(TIBF_OperatingSchedule)
public:
    QUuid ID;

    VORN_PROPERTY(QString, Name)
    // Property "_File".
    VORN_REFERENCE(TIBF_File, File)
    VORN_PROPERTY(Nullable<double>, HoursPerYear)
    VORN_PROPERTY(Nullable<double>, HoursPerYearInPeak)
};

class TIBF_Utility : public TBOBaseObject {
    VORN_ENTITY(TIBF_Utility)
public:
    TIBF_Utility();
    ~TIBF_Utility() override;

    QUuid ID;

    VORN_PROPERTY(Nullable<double>, Cost)
    // Property "_File".
    VORN_REFERENCE(TIBF_File, File)
    VORN_PROPERTY(Nullable<double>, Usage)
    VORN_LIST(TIBF_TieredCost, TieredCosts)
    VORN_PROPERTY(QString, Name)
    VORN_PROPERTY(QString, FuelType)
    VORN_PROPERTY(Nullable<double>, UsagePeak)
    VORN_PROPERTY(Nullable<double>, CostPeak)
    VORN_PROPERTY(Nullable<QString>, AccountNumber)

public:
    // Property "JSONData" over the member "JSONDatd".
    const Nullable<QString>& JSONData() const { return FJSONDatd; }
    // Reports under "JSONData", the property name, while the value goes into FJSONDatd.
    void SetJSONData(const Nullable<QString>& value) {
        assignReported(*this, QStringLiteral("JSONData"), FJSONDatd, value);
    }

private:
    Nullable<QString> FJSONDatd;

    // VORN_PROPERTY opens with public:, so UnitCost, UnitCostPeak and FuelUnit get public
    // reporting accessors; only their fields are private.
    VORN_PROPERTY(Nullable<double>, UnitCost)
    VORN_PROPERTY(Nullable<double>, UnitCostPeak)
    VORN_PROPERTY(Nullable<QString>, FuelUnit)
};

class TIBF_TieredCost : public TBOBaseObject {
    VORN_ENTITY(TIBF_TieredCost)
public:
    QUuid ID;

    VORN_PROPERTY(Nullable<double>, CostPerUnit)
    VORN_PROPERTY(Nullable<double>, MaxUnit)
    VORN_PROPERTY(QString, Name)
    VORN_REFERENCE(TIBF_Utility, Utility)
};

// Usage time of the user's anchor entity; every setter only stores.
class TIBF_TimeRecord : public TBOBaseObject {
    VORN_ENTITY(TIBF_TimeRecord)
public:
    QUuid ID;

    VORN_STORED_PROPERTY(QDateTime, SyncDate)
    VORN_STORED_PROPERTY(TEnumTimeRecordSource, Source)
    VORN_STORED_PROPERTY(QTime, UsageTime)
    VORN_REFERENCE(TIBF_UserExtension, Backlink)
};

class TIBF_UserLinkAssignedToUsers : public TBOBaseObject {
    VORN_ENTITY(TIBF_UserLinkAssignedToUsers)
public:
    QUuid ID;

    VORN_REFERENCE(TIBF_File, FileBacklink)
};

class TIBF_UserLinkVisibleToUsers : public TBOBaseObject {
    VORN_ENTITY(TIBF_UserLinkVisibleToUsers)
public:
    QUuid ID;

    VORN_REFERENCE(TIBF_File, FileBacklink)
};

} // namespace vorn
