/*
 * Maps the organisation unit's entities and the per-organisation numbering store to storage. The
 * list and reference members are defined first, then each `describe` registers its class, its id
 * and its columns. An organisation owns its information items through a list whose back side is
 * the item's `Organization` reference. Items, organisation extensions, the numbering store and
 * sub-organisations point to an organisation with `CascadeParent` and a named join column.
 * `registerTarvickFrameworkEntities` touches the descriptor of each organisation-unit class. The
 * numbering store belongs to the building unit and is not among them.
 */
#include "domain/entities/organization.h"

namespace vorn {

using orm::CascadeOwned;
using orm::CascadeParent;

// Defined out of line so that construction and destruction happen here, where the header has
// already completed `TIZW_OrganizationInformationItem` for the list member.
TIZW_Organization::TIZW_Organization() = default;
TIZW_Organization::~TIZW_Organization() = default;

// Two references below share the name "Organization", on the item and on the numbering store. They
// are told apart by their owning class.
VORN_DEFINE_LIST(TIZW_Organization, TIZW_OrganizationInformationItem, OrganizationInformationItems)
VORN_DEFINE_REFERENCE(TIZW_Organization, TIZW_Organization, IsSubOrganizationOf, "IsSubOrganizationOf")
VORN_DEFINE_REFERENCE(TIZW_OrganizationInformationItem, TIZW_Organization, Organization, "Organization")
VORN_DEFINE_REFERENCE(TIZW_OrganizationExtension, TIZW_Organization, OrganizationLink, "OrganizationLink")
VORN_DEFINE_REFERENCE(TIBF_OrganizationStateStore, TIZW_Organization, Organization, "Organization")

void TIZW_Organization::describe(orm::EntityBuilder<TIZW_Organization>& b) {
    using C = TIZW_Organization;
    describeClass(b, TarvickFrameworkUnit(), "Organization", "General");
    b.id(&C::ID, QStringLiteral("IZW_Organization_ID"));
    b.column(QStringLiteral("NumberOfAllowableSubOrganizations"), &C::FNumberOfAllowableSubOrganizations)
        << Meta().name("Number of Allowable Sub Organizations");
    b.column(QStringLiteral("AllowCreateOrganizations"), &C::FAllowCreateOrganizations)
        << Meta().name("Allow Create Organizations");
    // `Name` is the only required column on the organisation.
    b.column(QStringLiteral("Name"), &C::FName) << Meta().detail().list().name("Name").required();
    b.column(QStringLiteral("FedTaxID"), &C::FFedTaxID)
        << Meta().detail().list().group("General").name("Fed Tax ID");
    b.column(QStringLiteral("Description"), &C::FDescription) << Meta().detail().list().name("Description");
    // `mappedBy` names the item's "Organization" association, so the item side holds the join
    // column `IZW_OrganizationInformationItem_Organization_ID`. Renaming either side breaks the
    // link. Items are cascaded as owned by the organisation.
    b.manyValuedAssociation(QStringLiteral("OrganizationInformationItems"), &C::FOrganizationInformationItems)
            .cascade(CascadeOwned)
            .mappedBy(QStringLiteral("Organization"))
        << Meta().detail().list().name("Organization Information Items");
    // A self-reference. A sub-organisation stores its parent's id in
    // `IZW_Organization_IsSubOrganizationOf_ID`.
    b.association(QStringLiteral("IsSubOrganizationOf"), &C::FIsSubOrganizationOf)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IZW_Organization_IsSubOrganizationOf_ID"))
        << Meta().name("Is Suborganization of");
    b.column(QStringLiteral("StateTaxID"), &C::FStateTaxID)
        << Meta().detail().list().group("General").name("State Tax ID");
}

void TIZW_OrganizationInformationItem::describe(orm::EntityBuilder<TIZW_OrganizationInformationItem>& b) {
    using C = TIZW_OrganizationInformationItem;
    describeClass(b, TarvickFrameworkUnit(), "Organization Information Item", "");
    b.id(&C::ID, QStringLiteral("IZW_OrganizationInformationItem_ID"));
    b.association(QStringLiteral("Organization"), &C::FOrganization)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IZW_OrganizationInformationItem_Organization_ID"))
        << Meta().name("Organization");
}

// Registers only the class and its id, with no columns.
void TIZW_UserExtension::describe(orm::EntityBuilder<TIZW_UserExtension>& b) {
    describeClass(b, TarvickFrameworkUnit(), "User Extension", "");
    b.id(&TIZW_UserExtension::ID, QStringLiteral("IZW_UserExtension_ID"));
}

void TIZW_OrganizationExtension::describe(orm::EntityBuilder<TIZW_OrganizationExtension>& b) {
    using C = TIZW_OrganizationExtension;
    describeClass(b, TarvickFrameworkUnit(), "Organization Extension", "");
    b.id(&C::ID, QStringLiteral("IZW_OrganizationExtension_ID"));
    b.association(QStringLiteral("OrganizationLink"), &C::FOrganizationLink)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IZW_OrganizationExtension_OrganizationLink_ID"))
        << Meta().detail().name("Organization");
}

void TIZW_ErrorLogEntry::describe(orm::EntityBuilder<TIZW_ErrorLogEntry>& b) {
    using C = TIZW_ErrorLogEntry;
    describeClass(b, TarvickFrameworkUnit(), "Error", "General");
    b.id(&C::ID, QStringLiteral("IZW_ErrorLogEntry_ID"));
    b.column(QStringLiteral("Date"), &C::FDate) << Meta().detail().list().group("General").name("Date");
    b.column(QStringLiteral("ErrorSummary"), &C::FErrorSummary)
        << Meta().detail().list().group("General").name("Summary");
    b.column(QStringLiteral("ErrorDetails"), &C::FErrorDetails)
        << Meta().detail().group("General").name("Details");
}

void TIBF_OrganizationStateStore::describe(orm::EntityBuilder<TIBF_OrganizationStateStore>& b) {
    using C = TIBF_OrganizationStateStore;
    describeClass(b, BuildingFoundationUnit(), "Organization State Store", "");
    b.id(&C::ID, QStringLiteral("IBF_OrganizationStateStore_ID"));
    b.column(QStringLiteral("ProjectIDCounter"), &C::FProjectIDCounter)
        << Meta().detail().list().name("Project ID Counter");
    b.column(QStringLiteral("FileIDCounter"), &C::FFileIDCounter)
        << Meta().detail().list().name("File ID COunter");
    // The store must point to an organisation. Both the association and `IDPrefix` are marked
    // required.
    b.association(QStringLiteral("Organization"), &C::FOrganization)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_OrganizationStateStore_Organization_ID"))
        << Meta().detail().list().name("Organization").required();
    b.column(QStringLiteral("IDPrefix"), &C::FIDPrefix)
        << Meta().detail().list().name("ID Prefix").required();
}

VORN_DEFINE_ENTITY(TIZW_Organization)
VORN_DEFINE_ENTITY(TIZW_OrganizationInformationItem)
VORN_DEFINE_ENTITY(TIZW_UserExtension)
VORN_DEFINE_ENTITY(TIZW_OrganizationExtension)
VORN_DEFINE_ENTITY(TIZW_ErrorLogEntry)
VORN_DEFINE_ENTITY(TIBF_OrganizationStateStore)

void registerTarvickFrameworkEntities() {
    // Calls `descriptor()` for each of the five organisation-unit classes, in the unit's order.
    TIZW_Organization::descriptor();
    TIZW_OrganizationInformationItem::descriptor();
    TIZW_UserExtension::descriptor();
    TIZW_OrganizationExtension::descriptor();
    TIZW_ErrorLogEntry::descriptor();
}

} // namespace vorn
