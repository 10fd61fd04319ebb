/*
 * Maps the building, file and area entities and their child records: utilities with tiered costs,
 * operating schedules, control links, time records and two kinds of user link. A building lists
 * its files. A file lists its areas, utilities, schedules, to-dos and user links, and an area
 * lists its items. Each such list is the inverse of a back-reference on the child, named in
 * mappedBy and stored in the child's join column. The file also holds single references to
 * program, building info, client info and project info through join columns on its own table. Two
 * computed members are added: FullFileID on the file and SquareFeet on the area.
 */
#include "domain/entities/building_file.h"

#include "domain/entities/anchor.h"
#include "domain/entities/area_item.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "domain/entities/project_info.h"

namespace vorn {

using orm::CascadeOwned;
using orm::CascadeParent;

namespace {

// Value names of TEnumFileType in ordinal order.
QStringList fileTypeNames() {
    // The order must match the TEnumFileType ordinals: FileType is stored through this list, and
    // FullFileID's suffix table relies on the same positions for its first eight entries.
    return {QStringLiteral("SiteAssessmentData"),
            QStringLiteral("ConsolidatedSiteAssessmentData"),
            QStringLiteral("ProposalData"),
            QStringLiteral("ConsolidatedProposalData"),
            QStringLiteral("AcceptedProposalData"),
            QStringLiteral("InstallationData"),
            QStringLiteral("ConsolidatedInstallationData"),
            QStringLiteral("VerificationData"),
            QStringLiteral("SiteAssessmentDataNoTransformations"),
            QStringLiteral("InstallationDataNoTransformations"),
            QStringLiteral("VerificationDataNoTransformations"),
            QStringLiteral("CallbackNoTransformations"),
            QStringLiteral("MonitorInspection")};
}

} // namespace

// ---- TIBF_Building

TIBF_Building::TIBF_Building() = default;
TIBF_Building::~TIBF_Building() = default;

VORN_DEFINE_LIST(TIBF_Building, TIBF_File, Files)

void TIBF_Building::describe(orm::EntityBuilder<TIBF_Building>& b) {
    using C = TIBF_Building;
    describeClass(b, BuildingFoundationUnit(), "Building", "");
    b.id(&C::ID, QStringLiteral("IBF_Building_ID"));
    b.column(QStringLiteral("Longitude"), &C::FLongitude) << Meta().detail().list().name("Longitude");
    b.column(QStringLiteral("GoogleAddress"), &C::FGoogleAddress) << Meta().detail().list().name("Address");
    // Removing a building leaves its files.
    b.manyValuedAssociation(QStringLiteral("Files"), &C::FFiles)
            .cascade(CascadeParent)
            .mappedBy(QStringLiteral("Building"))
        << Meta().detail().list().name("Files");
    b.column(QStringLiteral("Latitude"), &C::FLatitude) << Meta().detail().list().name("Latitude");
}

// ---- TIBF_File

TIBF_File::TIBF_File() = default;
TIBF_File::~TIBF_File() = default;

// Adds nothing to the base save hook; unlike TIBF_AreaItem, no timestamp or hash is stamped here.
void TIBF_File::OnSaving() {
    TBOBaseObject::OnSaving();
}

// Each list pairs with a back-reference on the child class. The Program reference is exposed under
// the property name "_Program".
VORN_DEFINE_LIST(TIBF_File, TIBF_Area, Areas)
VORN_DEFINE_LIST(TIBF_File, TIBF_Utility, Utilities)
VORN_DEFINE_LIST(TIBF_File, TIBF_UserLinkVisibleToUsers, VisibleToUsers)
VORN_DEFINE_REFERENCE(TIBF_File, TIBF_Building, Building, "Building")
VORN_DEFINE_LIST(TIBF_File, TIBF_OperatingSchedule, Operating_Schedules)
VORN_DEFINE_LIST(TIBF_File, TIBF_UserLinkAssignedToUsers, AssignedToUsers)
VORN_DEFINE_LIST(TIBF_File, TIBF_ToDo, ToDo)
VORN_DEFINE_REFERENCE(TIBF_File, TIBF_Program, Program, "_Program")
VORN_DEFINE_REFERENCE(TIBF_File, TIBF_BuildingInfo, BuildingInfo, "BuildingInfo")
VORN_DEFINE_REFERENCE(TIBF_File, TIBF_ClientInfo, ClientInfo, "ClientInfo")
VORN_DEFINE_REFERENCE(TIBF_File, TIBF_ProjectInfo, ProjectInfo, "ProjectInfo")

QString TIBF_File::FullFileID() const {
    // Suffixes for the first eight file types, indexed by FileType ordinal.
    static const char* const suffixes[] = {"SA", "CSA", "PL", "CPL", "APL", "IN", "CIN", "VE"};
    const auto ordinal = static_cast<qint32>(FFileType);
    // Ordinals 8 to 12 (the NoTransformations kinds and MonitorInspection), and any value outside
    // 0 to 7, get an empty suffix. For example, ordinal 9 with FileID "A12" and index 2 gives
    // "A12/-3".
    const QString suffix = ordinal >= 0 && ordinal < 8 ? QLatin1String(suffixes[ordinal]) : QString();
    // Widened to 64 bits before adding 1, so the largest qint32 index still prints as one more. A
    // null index goes through ValueOrDefault. Example: FileID "A12", FileType
    // ConsolidatedProposalData (ordinal 3) and FileTypeIndex 0 give "A12/CPL-1".
    const qint64 index = static_cast<qint64>(FFileTypeIndex.ValueOrDefault()) + 1;
    return FFileID + u'/' + suffix + u'-' + QString::number(index);
}

QString TIBF_File::GetRealPowerDensities() const {
    return QStringLiteral("[]");
}

void TIBF_File::describe(orm::EntityBuilder<TIBF_File>& b) {
    using C = TIBF_File;
    describeClass(b, BuildingFoundationUnit(), "File", "General");
    b.id(&C::ID, QStringLiteral("IBF_File_ID"));
    // Stored as a TEnumFileType value named by fileTypeNames; its metadata asks for list view but
    // not detail().
    b.column(QStringLiteral("FileType"), &C::FFileType)
            .enumeration(QStringLiteral("TEnumFileType"), fileTypeNames())
        << Meta().list().name("File Type");
    // Inverse of TIBF_Area's back-reference. mappedBy uses the association name "File", not the
    // "_File" property name set on the area side.
    b.manyValuedAssociation(QStringLiteral("Areas"), &C::FAreas)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("File"))
        << Meta().detail().list().name("Areas");
    b.column(QStringLiteral("Attachments"), &C::FAttachments) << Meta().name("Attchments");
    b.manyValuedAssociation(QStringLiteral("Utilities"), &C::FUtilities)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("File"))
        << Meta().detail().list().name("Utilities");
    b.column(QStringLiteral("TransformationGroups"), &C::FTransformationGroups)
        << Meta().group("General").name("Transformation Groups");
    // Both user-link lists map onto a FileBacklink reference, one on each link class; the two
    // lists stay apart because they hold different child classes.
    b.manyValuedAssociation(QStringLiteral("VisibleToUsers"), &C::FVisibleToUsers)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("FileBacklink"))
        << Meta().detail().list().name("Visible to users").mobileNoSync();
    b.column(QStringLiteral("Locked"), &C::FLocked) << Meta().name("Locked");
    // Inverse side of TIBF_Building's Files list. It is CascadeParent like the building's list,
    // and like every back-reference to a parent in this file.
    b.association(QStringLiteral("Building"), &C::FBuilding)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_File_Building_ID"))
        << Meta().name("Building").mobileNoSync();
    b.manyValuedAssociation(QStringLiteral("Operating_Schedules"), &C::FOperating_Schedules)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("File"))
        << Meta().detail().name("Operating Schedules");
    b.column(QStringLiteral("FileMeasures"), &C::FFileMeasures) << Meta().name("Measures");
    b.column(QStringLiteral("IsArchived"), &C::FIsArchived) << Meta().name("Archived");
    b.column(QStringLiteral("FileID"), &C::FFileID) << Meta().name("File ID");
    b.column(QStringLiteral("FileProposals"), &C::FFileProposals) << Meta().detail().list().name("Proposals");
    b.column(QStringLiteral("GoogleAddress"), &C::FGoogleAddress)
        << Meta().name("Google Address").stringSize(200);
    b.manyValuedAssociation(QStringLiteral("AssignedToUsers"), &C::FAssignedToUsers)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("FileBacklink"))
        << Meta().detail().list().name("Assigned Users").mobileNoSync();
    b.column(QStringLiteral("Default_Operating_Schedule"), &C::FDefault_Operating_Schedule)
        << Meta().detail().name("Default Operating Schedule");
    // Inverse of TIBF_ToDo's Backlink, which is described in anchor.cpp.
    b.manyValuedAssociation(QStringLiteral("ToDo"), &C::FToDo)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("Backlink"))
        << Meta().detail().name("To Do");
    // Excluded from the hash, like the LastModifiedDate of areas and items.
    b.column(QStringLiteral("LastModifiedDate"), &C::FLastModifiedDate).directProperty()
        << Meta().name("Last Modified Date").excludeFromHash();
    // FullFileID prints this value plus one.
    b.column(QStringLiteral("FileTypeIndex"), &C::FFileTypeIndex) << Meta().name("File Type Index");
    // Unlike the info references below, Program is CascadeParent, is exposed as "_Program", and is
    // synced by object id only.
    b.association(QStringLiteral("Program"), &C::FProgram)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_File_Program_ID"))
            .propertyName(QStringLiteral("_Program"))
        << Meta().detail().list().name("Program").syncOidOnly();
    b.column(QStringLiteral("SelectedPrograms"), &C::FSelectedPrograms)
        << Meta().detail().list().name("Selected Programs");
    // Info records are CascadeOwned and linked through a join column on the file's table, so each
    // file points at one record of each kind.
    b.association(QStringLiteral("BuildingInfo"), &C::FBuildingInfo)
            .cascade(CascadeOwned)
            .joinColumn(QStringLiteral("IBF_File_BuildingInfo_ID"))
        << Meta().detail().list().name("Building Info");
    // Stored through the three names New, InProgress and Done, in that order.
    b.column(QStringLiteral("FileState"), &C::FFileState)
            .enumeration(QStringLiteral("TEnumFileState"),
                         {QStringLiteral("New"), QStringLiteral("InProgress"), QStringLiteral("Done")})
        << Meta().list().name("File State");
    b.association(QStringLiteral("ClientInfo"), &C::FClientInfo)
            .cascade(CascadeOwned)
            .joinColumn(QStringLiteral("IBF_File_ClientInfo_ID"))
        << Meta().detail().name("Client Info");
    // ProjectInfo carries no Meta, unlike the other info references.
    b.association(QStringLiteral("ProjectInfo"), &C::FProjectInfo)
        .cascade(CascadeOwned)
        .joinColumn(QStringLiteral("IBF_File_ProjectInfo_ID"));
    // Hidden from both detail and list views by passing false.
    b.column(QStringLiteral("ProposalResults"), &C::FProposalResults)
        << Meta().detail(false).list(false).name("ProposalResults");
    b.column(QStringLiteral("AreaItemNotes"), &C::FAreaItemNotes) << Meta().name("AreaItemNotes");
    b.column(QStringLiteral("FileNotes"), &C::FFileNotes) << Meta().name("FileNotes");
    b.column(QStringLiteral("AreaNotes"), &C::FAreaNotes) << Meta().name("AreaNotes");
    b.column(QStringLiteral("FileDrawings"), &C::FFileDrawings) << Meta().name("FileDrawings");
    b.column(QStringLiteral("Default_Operating_ScheduleInPeak"), &C::FDefault_Operating_ScheduleInPeak)
        << Meta().detail().name("Default Peak Operating Schedule");
    b.column(QStringLiteral("SignableDocuments"), &C::FSignableDocuments) << Meta().name("SignableDocuments");
    b.column(QStringLiteral("SelectedFundingSources"), &C::FSelectedFundingSources);
    b.column(QStringLiteral("History"), &C::FHistory).directProperty() << Meta().excludeFromHash();
    b.column(QStringLiteral("Configuration"), &C::FConfiguration).directProperty()
        << Meta().excludeFromHash();
    b.column(QStringLiteral("GlobalScriptProperties"), &C::FGlobalScriptProperties)
        << Meta().excludeFromHash();
    // The column AuditScriptDatas is exposed under the property name AuditScriptData.
    b.column(QStringLiteral("AuditScriptDatas"), &C::FAuditScriptDatas)
            .propertyName(QStringLiteral("AuditScriptData"))
            .directProperty()
        << Meta().excludeFromHash();
    // Computed from FileID, FileType and FileTypeIndex on each read. Its display name is attached
    // through propertyAttr, as no Meta is chained to computed().
    b.computed(QStringLiteral("FullFileID"), &C::FullFileID);
    b.propertyAttr<DisplayNameAttribute>(QStringLiteral("FullFileID"), QStringLiteral("File ID"));
}

// ---- TIBF_Area

TIBF_Area::TIBF_Area() = default;
TIBF_Area::~TIBF_Area() = default;

// Adds nothing to the base save hook, as with the file.
void TIBF_Area::OnSaving() {
    TBOBaseObject::OnSaving();
}

// The property name "_File" matches the propertyName set in describe.
VORN_DEFINE_REFERENCE(TIBF_Area, TIBF_File, File, "_File")
VORN_DEFINE_LIST(TIBF_Area, TIBF_AreaItem, AreaItems)

Nullable<double> TIBF_Area::SquareFeet() const {
    // Width times depth only: width 10 and depth 12 give 120. If either value is null the result
    // is null, and Height is not used.
    if (FWidth.HasValue() && FDepth.HasValue()) return FWidth.Value() * FDepth.Value();
    return {};
}

void TIBF_Area::describe(orm::EntityBuilder<TIBF_Area>& b) {
    using C = TIBF_Area;
    describeClass(b, BuildingFoundationUnit(), "Area", "General");
    b.id(&C::ID, QStringLiteral("IBF_Area_ID"));
    b.column(QStringLiteral("OverrideEnergyReduction"), &C::FOverrideEnergyReduction)
        << Meta().name("Override Energy Reduction").excludeFromHash();
    b.column(QStringLiteral("AreaStatus"), &C::FAreaStatus)
        << Meta().group("General").name("Area Status").stringSize(100).excludeFromHash();
    b.column(QStringLiteral("AreaCount"), &C::FAreaCount)
        << Meta().detail().list().name("Area Count").excludeFromHash();
    // Back-reference to the owning file, stored in IBF_Area_File_ID and exposed under the property
    // name "_File".
    b.association(QStringLiteral("File"), &C::FFile)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_Area_File_ID"))
            .propertyName(QStringLiteral("_File"))
        << Meta().detail().list().name("File");
    b.column(QStringLiteral("Default_Operating_Schedule"), &C::FDefault_Operating_Schedule)
        << Meta().detail().name("Default Operating Schedule").excludeFromHash();
    // Inverse of TIBF_AreaItem's Area reference.
    b.manyValuedAssociation(QStringLiteral("AreaItems"), &C::FAreaItems)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("Area"))
        << Meta().detail().list().name("Area Items");
    b.column(QStringLiteral("Description"), &C::FDescription)
        << Meta().detail().list().name("Description").stringSize(200);
    b.column(QStringLiteral("LastModifiedDate"), &C::FLastModifiedDate).directProperty()
        << Meta().name("Last Modified Date").excludeFromHash();
    b.column(QStringLiteral("Width"), &C::FWidth) << Meta().detail().list().name("Width");
    b.column(QStringLiteral("ProposedPowerDensity"), &C::FProposedPowerDensity)
        << Meta().name("Proposed Power Density").excludeFromHash();
    b.column(QStringLiteral("Tags"), &C::FTags).noProperty();
    b.column(QStringLiteral("Location"), &C::FLocation)
        << Meta().detail().list().name("Location").stringSize(100);
    b.column(QStringLiteral("Height"), &C::FHeight) << Meta().detail().list().name("Height");
    // Name and AreaType are the area's two required members, each up to 100 characters.
    b.column(QStringLiteral("Name"), &C::FName)
        << Meta().detail().list().name("Name").required().stringSize(100);
    b.column(QStringLiteral("AreaType"), &C::FAreaType)
        << Meta().detail().list().name("Area Type").required().stringSize(100);
    b.column(QStringLiteral("Depth"), &C::FDepth) << Meta().detail().list().name("Depth");
    b.column(QStringLiteral("CompareID"), &C::FCompareID) << Meta().name("CompareID").excludeFromHash();
    b.column(QStringLiteral("ExistingWatts"), &C::FExistingWatts)
        << Meta().detail().list().name("ExistingWatts");
    b.column(QStringLiteral("AreaNotes"), &C::FAreaNotes) << Meta().name("Area Notes").excludeFromHash();
    // Unlike the item's families, these take no length: only S100_ sets stringSize, and B is not a
    // direct property here.
    b.slotFamily(QStringLiteral("F"), &C::FF);
    b.slotFamily(QStringLiteral("I"), &C::FI);
    b.slotFamily(QStringLiteral("B"), &C::FB);
    b.slotFamily(QStringLiteral("S100_"), &C::FS100) << Meta().stringSize(100);
    // Single string columns named like the item's, without the explicit columnName and length used
    // there.
    b.column(QStringLiteral("S8000_1"), &C::FS8000_1) << Meta().stringSize(8000);
    b.column(QStringLiteral("SUnlimited_1"), &C::FSUnlimited_1);
    b.column(QStringLiteral("History"), &C::FHistory).directProperty() << Meta().excludeFromHash();
    b.column(QStringLiteral("Configuration"), &C::FConfiguration).directProperty()
        << Meta().excludeFromHash();
    // Kept out of the hash along with History and Configuration.
    b.column(QStringLiteral("AllowedClassMappingModule"), &C::FAllowedClassMappingModule).directProperty()
        << Meta().excludeFromHash();
    // Computed on read from Width and Depth. The attributes after it make it visible in both views
    // under "Square Feet".
    b.computed(QStringLiteral("SquareFeet"), &C::SquareFeet);
    b.propertyAttr<VisibleInDetailViewAttribute>(QStringLiteral("SquareFeet"), true);
    b.propertyAttr<VisibleInListViewAttribute>(QStringLiteral("SquareFeet"), true);
    b.propertyAttr<DisplayNameAttribute>(QStringLiteral("SquareFeet"), QStringLiteral("Square Feet"));
}

// ---- TIBF_ControlAreaItem

VORN_DEFINE_REFERENCE(TIBF_ControlAreaItem, TIBF_AreaItem, Control, "Control")

void TIBF_ControlAreaItem::describe(orm::EntityBuilder<TIBF_ControlAreaItem>& b) {
    using C = TIBF_ControlAreaItem;
    describeClass(b, BuildingFoundationUnit(), "Control Area Item", "");
    b.id(&C::ID, QStringLiteral("IBF_ControlAreaItem_ID"));
    b.column(QStringLiteral("ControlledCount"), &C::FControlledCount)
        << Meta().detail().list().name("ControlledCount");
    // Inverse of TIBF_AreaItem's ControlledItems and required. AreaItemLinkID below is a plain
    // column, not an association, and is also required.
    b.association(QStringLiteral("Control"), &C::FControl)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_ControlAreaItem_Control_ID"))
        << Meta().detail().list().name("Control").required();
    b.column(QStringLiteral("AreaItemLinkID"), &C::FAreaItemLinkID).directProperty()
        << Meta().detail().list().name("Area Item").required();
}

// ---- TIBF_OperatingSchedule

VORN_DEFINE_REFERENCE(TIBF_OperatingSchedule, TIBF_File, File, "_File")

void TIBF_OperatingSchedule::describe(orm::EntityBuilder<TIBF_OperatingSchedule>& b) {
    using C = TIBF_OperatingSchedule;
    describeClass(b, BuildingFoundationUnit(), "Operating Schedule", "General");
    b.id(&C::ID, QStringLiteral("IBF_OperatingSchedule_ID"));
    // The schedule's only required member.
    b.column(QStringLiteral("Name"), &C::FName)
        << Meta().detail().list().group("General").name("Name").required();
    // Inverse of TIBF_File's Operating_Schedules list; the display name is "Backlink" although the
    // association is named File.
    b.association(QStringLiteral("File"), &C::FFile)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_OperatingSchedule_File_ID"))
            .propertyName(QStringLiteral("_File"))
        << Meta().name("Backlink");
    b.column(QStringLiteral("HoursPerYear"), &C::FHoursPerYear)
        << Meta().detail().list().group("General").name("Hours Per Year");
    // Stored apart from HoursPerYear; nothing here derives one from the other.
    b.column(QStringLiteral("HoursPerYearInPeak"), &C::FHoursPerYearInPeak)
        << Meta().detail().list().group("General").name("Hours Per Year in peak demand");
}

// ---- TIBF_Utility

TIBF_Utility::TIBF_Utility() = default;
TIBF_Utility::~TIBF_Utility() = default;

VORN_DEFINE_REFERENCE(TIBF_Utility, TIBF_File, File, "_File")
VORN_DEFINE_LIST(TIBF_Utility, TIBF_TieredCost, TieredCosts)

void TIBF_Utility::describe(orm::EntityBuilder<TIBF_Utility>& b) {
    using C = TIBF_Utility;
    describeClass(b, BuildingFoundationUnit(), "Utility", "General");
    b.id(&C::ID, QStringLiteral("IBF_Utility_ID"));
    b.column(QStringLiteral("Cost"), &C::FCost) << Meta().detail().list().name("Cost");
    // Inverse of TIBF_File's Utilities list, exposed as "_File".
    b.association(QStringLiteral("File"), &C::FFile)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_Utility_File_ID"))
            .propertyName(QStringLiteral("_File"))
        << Meta().name("File");
    b.column(QStringLiteral("Usage"), &C::FUsage) << Meta().detail().list().name("Usage");
    // Inverse of TIBF_TieredCost's Utility reference.
    b.manyValuedAssociation(QStringLiteral("TieredCosts"), &C::FTieredCosts)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("Utility"))
        << Meta().detail().group("General").name("Tiered Costs");
    b.column(QStringLiteral("Name"), &C::FName)
        << Meta().detail().list().group("General").name("Name").required();
    // Required, with its values taken from the IBF_FuelType value list.
    b.column(QStringLiteral("FuelType"), &C::FFuelType)
        << Meta().detail().list().group("General").name("Fuel Type").required().valueList("IBF_FuelType");
    b.column(QStringLiteral("UsagePeak"), &C::FUsagePeak) << Meta().detail().list().name("Usage Peak");
    b.column(QStringLiteral("CostPeak"), &C::FCostPeak) << Meta().detail().list().name("Cost Peak");
    b.column(QStringLiteral("AccountNumber"), &C::FAccountNumber)
        << Meta().detail().list().group("General").name("Account Number");
    // The column JSONDatd is exposed under the property name JSONData; the member keeps the
    // column's name.
    b.column(QStringLiteral("JSONDatd"), &C::FJSONDatd).propertyName(QStringLiteral("JSONData"));
    // These last three columns carry no Meta.
    b.column(QStringLiteral("UnitCost"), &C::FUnitCost);
    b.column(QStringLiteral("UnitCostPeak"), &C::FUnitCostPeak);
    b.column(QStringLiteral("FuelUnit"), &C::FFuelUnit);
}

// ---- TIBF_TieredCost

VORN_DEFINE_REFERENCE(TIBF_TieredCost, TIBF_Utility, Utility, "Utility")

void TIBF_TieredCost::describe(orm::EntityBuilder<TIBF_TieredCost>& b) {
    using C = TIBF_TieredCost;
    describeClass(b, BuildingFoundationUnit(), "Tiered Cost", "General");
    b.id(&C::ID, QStringLiteral("IBF_TieredCost_ID"));
    // All three tier members are required.
    b.column(QStringLiteral("CostPerUnit"), &C::FCostPerUnit)
        << Meta().detail().list().group("General").name("Cost per unit").required();
    b.column(QStringLiteral("MaxUnit"), &C::FMaxUnit)
        << Meta().detail().list().group("General").name("Max Units").required();
    b.column(QStringLiteral("Name"), &C::FName)
        << Meta().detail().list().group("General").name("Name").required();
    // Inverse of TIBF_Utility's TieredCosts list.
    b.association(QStringLiteral("Utility"), &C::FUtility)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_TieredCost_Utility_ID"))
        << Meta().name("Backlink");
}

// ---- TIBF_TimeRecord

VORN_DEFINE_STORED_REFERENCE(TIBF_TimeRecord, TIBF_UserExtension, Backlink)

void TIBF_TimeRecord::describe(orm::EntityBuilder<TIBF_TimeRecord>& b) {
    using C = TIBF_TimeRecord;
    describeClass(b, BuildingFoundationUnit(), "Time Record", "General");
    b.id(&C::ID, QStringLiteral("IBF_TimeRecord_ID"));
    // Every time-record member, the back-reference included, is a direct property.
    b.column(QStringLiteral("SyncDate"), &C::FSyncDate).directProperty()
        << Meta().detail().list().group("General").name("Sync Date");
    // Stored through the names VORN and Portal, in that order.
    b.column(QStringLiteral("Source"), &C::FSource)
            .enumeration(QStringLiteral("TEnumTimeRecordSource"),
                         {QStringLiteral("VORN"), QStringLiteral("Portal")})
            .directProperty()
        << Meta().detail().list().group("General").name("Source");
    b.column(QStringLiteral("UsageTime"), &C::FUsageTime).directProperty()
        << Meta().detail().list().group("General").name("Usage Time");
    // Inverse of TIBF_UserExtension's UsageRecords, stored in IBF_TimeRecord_Backlink_ID.
    b.association(QStringLiteral("Backlink"), &C::FBacklink)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_TimeRecord_Backlink_ID"))
            .directProperty()
        << Meta().name("Backlink");
}

// ---- user links

VORN_DEFINE_REFERENCE(TIBF_UserLinkAssignedToUsers, TIBF_File, FileBacklink, "FileBacklink")
VORN_DEFINE_REFERENCE(TIBF_UserLinkVisibleToUsers, TIBF_File, FileBacklink, "FileBacklink")

void TIBF_UserLinkAssignedToUsers::describe(orm::EntityBuilder<TIBF_UserLinkAssignedToUsers>& b) {
    using C = TIBF_UserLinkAssignedToUsers;
    // Both link classes share the display name "Link User". They differ only in id column, join
    // column and the label of the file reference ("File" here, "Backlink" on the visible-to link).
    describeClass(b, BuildingFoundationUnit(), "Link User", "");
    b.id(&C::ID, QStringLiteral("IBF_UserLinkAssignedToUsers_ID"));
    b.association(QStringLiteral("FileBacklink"), &C::FFileBacklink)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_UserLinkAssignedToUsers_FileBacklink_ID"))
        << Meta().detail().list().name("File");
}

void TIBF_UserLinkVisibleToUsers::describe(orm::EntityBuilder<TIBF_UserLinkVisibleToUsers>& b) {
    using C = TIBF_UserLinkVisibleToUsers;
    describeClass(b, BuildingFoundationUnit(), "Link User", "");
    b.id(&C::ID, QStringLiteral("IBF_UserLinkVisibleToUsers_ID"));
    b.association(QStringLiteral("FileBacklink"), &C::FFileBacklink)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_UserLinkVisibleToUsers_FileBacklink_ID"))
        << Meta().detail().list().name("Backlink");
}

// Each entity described in this file is listed once here.
VORN_DEFINE_ENTITY(TIBF_Building)
VORN_DEFINE_ENTITY(TIBF_File)
VORN_DEFINE_ENTITY(TIBF_Area)
VORN_DEFINE_ENTITY(TIBF_ControlAreaItem)
VORN_DEFINE_ENTITY(TIBF_OperatingSchedule)
VORN_DEFINE_ENTITY(TIBF_Utility)
VORN_DEFINE_ENTITY(TIBF_TieredCost)
VORN_DEFINE_ENTITY(TIBF_TimeRecord)
VORN_DEFINE_ENTITY(TIBF_UserLinkAssignedToUsers)
VORN_DEFINE_ENTITY(TIBF_UserLinkVisibleToUsers)

} // namespace vorn
