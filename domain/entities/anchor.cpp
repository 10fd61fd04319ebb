/*
 * Supplies the mapping descriptions of four entity classes and the start-up routine for the
 * module's classes. Each describe method feeds an EntityBuilder with columns, associations and
 * display metadata. The user extension holds lists of usage records, transfer files and requests,
 * plus one sync-state reference. Each to-do hangs off a file through its Backlink.
 * RegisterBuildingFoundationEntities first runs the framework registration, then touches each
 * module class in turn: it builds the class's descriptor and one throwaway instance. Last, it
 * builds the user-request descriptor alone.
 */
#include "domain/entities/anchor.h"

#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/class_mapping.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "domain/entities/project_info.h"

#include <memory>

namespace vorn {

using orm::CascadeOwned;
using orm::CascadeParent;

// ---- TIBF_UserExtension

TIBF_UserExtension::TIBF_UserExtension() = default;
TIBF_UserExtension::~TIBF_UserExtension() = default;

VORN_DEFINE_LIST(TIBF_UserExtension, TIBF_TimeRecord, UsageRecords)
VORN_DEFINE_STORED_REFERENCE(TIBF_UserExtension, TIBF_LibrarySyncUserState, SyncUserState)
VORN_DEFINE_LIST(TIBF_UserExtension, TIBF_File, TransferFiles)
VORN_DEFINE_LIST(TIBF_UserExtension, TIBF_UserRequest, UserRequests)

void TIBF_UserExtension::describe(orm::EntityBuilder<TIBF_UserExtension>& b) {
    using C = TIBF_UserExtension;
    // Declares the base mapping before anything else; the members added below extend that mapping.
    b.inherits<TIZW_UserExtension>();
    describeClass(b, BuildingFoundationUnit(), "User Extension", "General");
    b.attr<AnchorAttribute>();
    b.column(QStringLiteral("MobileAppID"), &C::FMobileAppID).directProperty()
        << Meta().name("Mobile App ID").mobileNoSync();
    // The list is the inverse side of TIBF_TimeRecord's Backlink, whose IBF_TimeRecord_Backlink_ID
    // column holds the link. The extension side is marked CascadeOwned, while the record side is
    // CascadeParent.
    b.manyValuedAssociation(QStringLiteral("UsageRecords"), &C::FUsageRecords)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("Backlink"))
        << Meta().detail().list().group("General").name("Usage Records").mobileNoSync();
    b.column(QStringLiteral("MobileDeviceName"), &C::FMobileDeviceName).directProperty()
        << Meta().name("Mobile Device Name").mobileNoSync();
    // A single owned state object, linked through IBF_UserExtension_SyncUserState_ID rather than
    // through a mappedBy back-reference on the state.
    b.association(QStringLiteral("SyncUserState"), &C::FSyncUserState)
            .cascade(CascadeOwned)
            .joinColumn(QStringLiteral("IBF_UserExtension_SyncUserState_ID"))
            .directProperty()
        << Meta().detail().list().group("General").name("Sync User State").mobileNoSync();
    // TIBF_File has no back-reference for this list; the link is given as a foreign join column
    // instead of mappedBy. Unlike its siblings, it is flagged portalSync rather than mobileNoSync.
    b.manyValuedAssociation(QStringLiteral("TransferFiles"), &C::FTransferFiles)
            .cascade(CascadeOwned)
            .foreignJoinColumn(QStringLiteral("LIST_IBF_UserExtension_TransferFiles_ID"))
        << Meta().detail().list().name("Transfer Files").portalSync();
    // Only the cascade is given here: no mappedBy or join column, and no display metadata besides
    // mobileNoSync.
    b.manyValuedAssociation(QStringLiteral("UserRequests"), &C::FUserRequests).cascade(CascadeOwned)
        << Meta().mobileNoSync();
}

// ---- TIBF_UserRequest

void TIBF_UserRequest::describe(orm::EntityBuilder<TIBF_UserRequest>& b) {
    using C = TIBF_UserRequest;
    // Sets only the unit instead of calling describeClass, so the request gets no display name or
    // groups. None of its columns carry Meta either.
    b.unit(BuildingFoundationUnit());
    b.id(&C::ID, QStringLiteral("IBF_UserRequest_ID"));
    b.column(QStringLiteral("IsDeclined"), &C::FIsDeclined);
    b.column(QStringLiteral("Comment"), &C::FComment);
    b.column(QStringLiteral("SenderID"), &C::FSenderID);
    b.column(QStringLiteral("FileID"), &C::FFileID);
    b.column(QStringLiteral("OriginalProgramTitle"), &C::FOriginalProgramTitle);
}

// ---- TIBF_ToDo

VORN_DEFINE_REFERENCE(TIBF_ToDo, TIBF_File, Backlink, "Backlink")

void TIBF_ToDo::describe(orm::EntityBuilder<TIBF_ToDo>& b) {
    using C = TIBF_ToDo;
    // The empty group string matches the members below, none of which names a group.
    describeClass(b, BuildingFoundationUnit(), "To Do", "");
    b.id(&C::ID, QStringLiteral("IBF_ToDo_ID"));
    b.column(QStringLiteral("Completed"), &C::FCompleted) << Meta().detail().list().name("Completed");
    b.association(QStringLiteral("Backlink"), &C::FBacklink)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_ToDo_Backlink_ID"))
        << Meta().name("Backlink");
    // Task is the only to-do column with a size limit, 300 characters.
    b.column(QStringLiteral("Task"), &C::FTask) << Meta().detail().list().name("Task").stringSize(300);
    // The audit-step members are plain nullable columns with no Meta attached.
    b.column(QStringLiteral("IsAuditStep"), &C::FIsAuditStep);
    b.column(QStringLiteral("AuditStepDetailText"), &C::FAuditStepDetailText);
    b.column(QStringLiteral("AuditStepScript"), &C::FAuditStepScript);
    b.column(QStringLiteral("AuditStepTitle"), &C::FAuditStepTitle);
    b.column(QStringLiteral("AuditStepStateData"), &C::FAuditStepStateData);
    b.column(QStringLiteral("AuditStepHTMLText"), &C::FAuditStepHTMLText);
}

// ---- TIBF_OrganizationExtensionForBuildings

void TIBF_OrganizationExtensionForBuildings::describe(
    orm::EntityBuilder<TIBF_OrganizationExtensionForBuildings>& b) {
    using C = TIBF_OrganizationExtensionForBuildings;
    b.inherits<TIZW_OrganizationExtension>();
    describeClass(b, BuildingFoundationUnit(), "Organization Extension Building", "");
    // Both values are restricted to named value lists, each passed true as the second argument.
    b.column(QStringLiteral("BusinessType"), &C::FBusinessType)
        << Meta().detail().list().name("Business Type").valueList("IBF_VL_OrganizationBusinessType", true);
    b.column(QStringLiteral("BusinessFunction"), &C::FBusinessFunction)
        << Meta()
               .detail()
               .list()
               .name("Business Function")
               .valueList("IBF_VL_OrganizationBusinessFunction", true);
}

VORN_DEFINE_ENTITY(TIBF_UserExtension)
VORN_DEFINE_ENTITY(TIBF_UserRequest)
VORN_DEFINE_ENTITY(TIBF_ToDo)
VORN_DEFINE_ENTITY(TIBF_OrganizationExtensionForBuildings)

namespace {

// Creates and releases one instance of the class after making its
// description known, the way the module start-up touches every class.
template <class C> void touch() {
    // Builds the class descriptor first, then creates one instance. The unique_ptr is a temporary,
    // so that instance is destroyed at the end of the statement.
    C::descriptor();
    std::make_unique<C>();
}

} // namespace

void RegisterBuildingFoundationEntities() {
    // The framework's classes are registered before any class of this module.
    registerTarvickFrameworkEntities();
    // Each touch builds a descriptor and one throwaway instance. The calls cover the module's
    // classes except TIBF_UserRequest, which is handled after them.
    touch<TIBF_Area>();
    touch<TIBF_Building>();
    touch<TIBF_File>();
    touch<TIBF_ControlAreaItem>();
    touch<TIBF_ProjectInfo>();
    touch<TIBF_TieredCost>();
    touch<TIBF_Utility>();
    touch<TIBF_OrganizationStateStore>();
    touch<TIBF_UserExtension>();
    touch<TIBF_Program>();
    touch<TIBF_OrganizationExtensionForBuildings>();
    touch<TIBF_AreaItem>();
    touch<TIBF_UserLinkAssignedToUsers>();
    touch<TIBF_UserLinkVisibleToUsers>();
    touch<TIBF_TimeRecord>();
    touch<TIBF_LibrarySyncClassState>();
    touch<TIBF_LibrarySyncUserState>();
    touch<TIBF_OperatingSchedule>();
    touch<TIBF_ClientInfo>();
    touch<TIBF_ToDo>();
    touch<TIBF_BuildingInfo>();
    touch<TIBF_AreaItemClassMapping>();
    touch<TIBF_MappingProperty>();
    touch<TIBF_AreaItemClassMappingModule>();
    touch<TIBF_ValueList>();
    touch<TIBF_ValueListMapping>();
    // Reached through the anchor's list, not listed by the module itself.
    TIBF_UserRequest::descriptor();
}

} // namespace vorn
