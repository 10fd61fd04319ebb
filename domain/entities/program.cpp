/*
 * Maps the program entity and the per-user library-sync state to storage. A program points to its
 * owning organisation and holds its settings as columns. Many of those columns carry no metadata
 * or only `directProperty()`. A sync user state owns a list of per-class sync states through a
 * join column on the child table, and each child records only a state and a class name.
 */
#include "domain/entities/program.h"

#include "domain/entities/organization.h"

namespace vorn {

using orm::CascadeOwned;
using orm::CascadeParent;

// Defines the `Owner` reference that `describe` maps below. The organisation header is included
// for its target type.
VORN_DEFINE_REFERENCE(TIBF_Program, TIZW_Organization, Owner, "Owner")

void TIBF_Program::describe(orm::EntityBuilder<TIBF_Program>& b) {
    using C = TIBF_Program;
    describeClass(b, BuildingFoundationUnit(), "Program", "General");
    b.id(&C::ID, QStringLiteral("IBF_Program_ID"));
    b.column(QStringLiteral("ModulePermissions"), &C::FModulePermissions) << Meta().name("ModulePermissions");
    b.column(QStringLiteral("ValueListValues"), &C::FValueListValues) << Meta().name("ValueListValues");
    // Owner side of the program. The program table stores the organisation id in
    // `IBF_Program_Owner_ID`, and this is the only association flagged `mobileNoSync`.
    b.association(QStringLiteral("Owner"), &C::FOwner)
            .cascade(CascadeParent)
            .joinColumn(QStringLiteral("IBF_Program_Owner_ID"))
        << Meta().name("Owner").mobileNoSync();
    b.column(QStringLiteral("IsMultiFamily"), &C::FIsMultiFamily) << Meta().detail().name("Is Multi Family");
    b.column(QStringLiteral("MeasureLibrary"), &C::FMeasureLibrary) << Meta().name("Measure Library");
    // `Title` is the program's only required column.
    b.column(QStringLiteral("Title"), &C::FTitle) << Meta().detail().list().name("Title").required();
    b.column(QStringLiteral("ValueListOverrideManualEntries"), &C::FValueListOverrideManualEntries)
        << Meta().group("General").name("Value List Override Manual Entries");
    b.column(QStringLiteral("Description"), &C::FDescription) << Meta().detail().list().name("Description");
    b.column(QStringLiteral("FundingSources"), &C::FFundingSources) << Meta().name("Funding Source Library");
    b.column(QStringLiteral("Reports"), &C::FReports) << Meta().name("Reports");
    b.column(QStringLiteral("ClassIdentifiers"), &C::FClassIdentifiers) << Meta().name("ClassIdentifiers");
    b.column(QStringLiteral("SignableDocuments"), &C::FSignableDocuments) << Meta().name("SignableDocuments");
    b.column(QStringLiteral("UseFundingSourceFilteringForExistingItems"),
             &C::FUseFundingSourceFilteringForExistingItems)
        << Meta().name("UseFundingSourceFilteringForExistingItems");
    b.column(QStringLiteral("IsMultiInstallerMode"), &C::FIsMultiInstallerMode)
        << Meta().name("IsMultiInstallerMode");
    b.column(QStringLiteral("UsesRecommendations"), &C::FUsesRecommendations)
        << Meta().name("UsesRecommendations");
    // From here to `Logos`, columns are registered with no metadata at all, not even a display
    // name.
    b.column(QStringLiteral("ClientInfoClassIDForNewFiles"), &C::FClientInfoClassIDForNewFiles);
    b.column(QStringLiteral("BuildingInfoClassIDForNewFiles"), &C::FBuildingInfoClassIDForNewFiles);
    b.column(QStringLiteral("FilterColumn"), &C::FFilterColumn);
    b.column(QStringLiteral("TaxInstallation"), &C::FTaxInstallation);
    b.column(QStringLiteral("TaxMaterial"), &C::FTaxMaterial);
    b.column(QStringLiteral("TaxInstallationExpression"), &C::FTaxInstallationExpression);
    b.column(QStringLiteral("TaxMaterialExpression"), &C::FTaxMaterialExpression);
    b.column(QStringLiteral("AllowedActionList"), &C::FAllowedActionList);
    b.column(QStringLiteral("ProgramOptions"), &C::FProgramOptions);
    b.column(QStringLiteral("EnergySavingParameters"), &C::FEnergySavingParameters);
    b.column(QStringLiteral("BuildingInfoFlags"), &C::FBuildingInfoFlags);
    b.column(QStringLiteral("ProgramLookupTables"), &C::FProgramLookupTables);
    b.column(QStringLiteral("IsHideOperatingScheduleFunctionality"),
             &C::FIsHideOperatingScheduleFunctionality);
    b.column(QStringLiteral("Logos"), &C::FLogos);
    // The numbered `SExpressions…ForNewFiles` columns are separate plain columns rather than a
    // slot family like the info records' `SExpressions`. Each one is flagged `directProperty()`
    // with no metadata.
    b.column(QStringLiteral("SExpressionsClientInfoForNewFiles5"), &C::FSExpressionsClientInfoForNewFiles5)
        .directProperty();
    b.column(QStringLiteral("SExpressionsBuildingInfoForNewFiles2"),
             &C::FSExpressionsBuildingInfoForNewFiles2)
        .directProperty();
    b.column(QStringLiteral("SExpressionsBuildingInfoForNewFiles3"),
             &C::FSExpressionsBuildingInfoForNewFiles3)
        .directProperty();
    b.column(QStringLiteral("SExpressionsBuildingInfoForNewFiles1"),
             &C::FSExpressionsBuildingInfoForNewFiles1)
        .directProperty();
    b.column(QStringLiteral("SExpressionsBuildingInfoForNewFiles4"),
             &C::FSExpressionsBuildingInfoForNewFiles4)
        .directProperty();
    b.column(QStringLiteral("SExpressionsBuildingInfoForNewFiles5"),
             &C::FSExpressionsBuildingInfoForNewFiles5)
        .directProperty();
    b.column(QStringLiteral("SExpressionsClientInfoForNewFiles2"), &C::FSExpressionsClientInfoForNewFiles2)
        .directProperty();
    b.column(QStringLiteral("SExpressionsClientInfoForNewFiles3"), &C::FSExpressionsClientInfoForNewFiles3)
        .directProperty();
    b.column(QStringLiteral("SExpressionsClientInfoForNewFiles1"), &C::FSExpressionsClientInfoForNewFiles1)
        .directProperty();
    b.column(QStringLiteral("SExpressionsClientInfoForNewFiles4"), &C::FSExpressionsClientInfoForNewFiles4)
        .directProperty();
    // The script columns are also direct properties without metadata.
    b.column(QStringLiteral("BuildingInfoScripts"), &C::FBuildingInfoScripts).directProperty();
    b.column(QStringLiteral("AuditScriptItems"), &C::FAuditScriptItems).directProperty();
    b.column(QStringLiteral("ClientInfoScripts"), &C::FClientInfoScripts).directProperty();
    b.column(QStringLiteral("AreaItemScripts"), &C::FAreaItemScripts).directProperty();
    b.column(QStringLiteral("ProjectInfoScripts"), &C::FProjectInfoScripts).directProperty();
}

// Defaulted out of line, like the organisation's, for the owned `ClassStates` list.
TIBF_LibrarySyncUserState::TIBF_LibrarySyncUserState() = default;
TIBF_LibrarySyncUserState::~TIBF_LibrarySyncUserState() = default;

VORN_DEFINE_LIST(TIBF_LibrarySyncUserState, TIBF_LibrarySyncClassState, ClassStates)

void TIBF_LibrarySyncUserState::describe(orm::EntityBuilder<TIBF_LibrarySyncUserState>& b) {
    using C = TIBF_LibrarySyncUserState;
    describeClass(b, BuildingFoundationUnit(), "Library Sync User State", "General");
    b.id(&C::ID, QStringLiteral("IBF_LibrarySyncUserState_ID"));
    // Unlike the organisation's items, the child class has no back-reference. The link is kept in
    // `LIST_IBF_LibrarySyncUserState_ClassStates_ID` on the child table, and children are owned
    // and cascaded with the user state.
    b.manyValuedAssociation(QStringLiteral("ClassStates"), &C::FClassStates)
            .cascade(CascadeOwned)
            .foreignJoinColumn(QStringLiteral("LIST_IBF_LibrarySyncUserState_ClassStates_ID"))
        << Meta().detail().list().group("General").name("Class States");
    // Combines `directProperty()` with detail and list metadata in the "General" group.
    b.column(QStringLiteral("LastSyncDate"), &C::FLastSyncDate).directProperty()
        << Meta().detail().list().group("General").name("Last Sync Date");
}

void TIBF_LibrarySyncClassState::describe(orm::EntityBuilder<TIBF_LibrarySyncClassState>& b) {
    using C = TIBF_LibrarySyncClassState;
    describeClass(b, BuildingFoundationUnit(), "Library Sync State", "General");
    b.id(&C::ID, QStringLiteral("IBF_LibrarySyncClassState_ID"));
    // `State` has no group, while `ClassName` is placed in "General".
    b.column(QStringLiteral("State"), &C::FState).directProperty() << Meta().detail().list().name("State");
    b.column(QStringLiteral("ClassName"), &C::FClassName).directProperty()
        << Meta().detail().list().group("General").name("Class Name");
}

VORN_DEFINE_ENTITY(TIBF_Program)
VORN_DEFINE_ENTITY(TIBF_LibrarySyncUserState)
VORN_DEFINE_ENTITY(TIBF_LibrarySyncClassState)

} // namespace vorn
