// Entity graphs saved to a real SQLite file, reloaded lazily through a fresh
// connection and object manager, and compared member by member; cascades of
// removal as the entity declarations give them.

#include "domain/entities/anchor.h"
#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/class_mapping.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "domain/entities/project_info.h"
#include "tests/domain/entity_test_support.h"

namespace vorn::domaintest {
namespace {

// Shorthand for the process-wide mapping explorer that the helpers and tests here consult.
orm::TMappingExplorer& explorer() {
    return orm::TMappingExplorer::Default();
}

// Writes a member by name through the explorer, for members the tests set without a typed setter.
// The name must exist, because findMember's result is dereferenced without a check.
void setHiddenMember(orm::Entity& e, const char* member, const QVariant& value) {
    const orm::EntityDescriptor& d = explorer().descriptorOf(e);
    explorer().SetMemberValue(e, *d.findMember(QLatin1String(member)), value);
}

// Date-times are zone-less wall clock values, kept with the UTC spec.
QDateTime at(int hour, int minute, int ms) {
    // Only hour, minute and milliseconds vary, on a fixed date with second 7. The millisecond part
    // lets the round trip show whether sub-second precision survives.
    return QDateTime(QDate(2026, 3, 14), QTime(hour, minute, 7, ms), Qt::UTC);
}

// A whole audit file with one of everything it owns or refers to; nothing is
// saved yet.
struct FileGraph {
    // Each object is created with the graph, and every one is reachable from file, directly or
    // through program, area, item or utility. One Save of the file therefore stores the whole
    // graph.
    TIZW_Organization* organization = new TIZW_Organization;
    TIBF_Program* program = new TIBF_Program;
    TIBF_Building* building = new TIBF_Building;
    TIBF_File* file = new TIBF_File;
    TIBF_Area* area = new TIBF_Area;
    TIBF_Area* emptyArea = new TIBF_Area;
    TIBF_AreaItem* item = new TIBF_AreaItem;
    TIBF_AreaItem* controlled = new TIBF_AreaItem;
    TIBF_ControlAreaItem* control = new TIBF_ControlAreaItem;
    TIBF_Utility* utility = new TIBF_Utility;
    TIBF_TieredCost* tier = new TIBF_TieredCost;
    TIBF_OperatingSchedule* schedule = new TIBF_OperatingSchedule;
    TIBF_ToDo* toDo = new TIBF_ToDo;
    TIBF_UserLinkAssignedToUsers* assigned = new TIBF_UserLinkAssignedToUsers;
    TIBF_UserLinkVisibleToUsers* visible = new TIBF_UserLinkVisibleToUsers;
    TIBF_ClientInfo* clientInfo = new TIBF_ClientInfo;
    TIBF_BuildingInfo* buildingInfo = new TIBF_BuildingInfo;
    TIBF_ProjectInfo* projectInfo = new TIBF_ProjectInfo;

    // Both sides of each relation are set, the child's reference and the parent's list, so the
    // in-memory graph already looks the way a reload should rebuild it.
    FileGraph() {
        organization->SetName(QStringLiteral("Acme"));
        organization->SetNumberOfAllowableSubOrganizations(3);
        program->SetTitle(QStringLiteral("Lighting 2026"));
        program->SetOwner(organization);
        program->SetIsMultiFamily(true);
        program->SetTaxMaterial(0.0725);
        program->SetProgramLookupTables(QStringLiteral("{\"tables\":[]}"));
        program->SetAreaItemScripts(QStringLiteral("[]"));
        building->SetGoogleAddress(QStringLiteral("1 Main St"));
        building->SetLatitude(52.5);

        file->SetFileType(TEnumFileType::MonitorInspection);
        file->SetFileState(TEnumFileState::Done);
        file->SetFileID(QStringLiteral("1042"));
        file->SetFileTypeIndex(2);
        file->SetLocked(true);
        file->SetLastModifiedDate(at(9, 30, 125));
        file->SetFileMeasures(QStringLiteral("measures"));
        // An empty but non-null string, checked after reload to stay distinct from a never-set
        // value such as SelectedPrograms.
        file->SetSelectedFundingSources(QString()); // present but empty
        // A tiny negative double checks that the column keeps sign and precision.
        file->SetDefault_Operating_ScheduleInPeak(-1.5e-7);
        file->SetAuditScriptData(QStringLiteral("{\"a\":1}"));
        file->SetHistory(QStringLiteral("h"));
        file->SetBuilding(building);
        building->Files() << file;
        file->SetProgram(program);
        file->SetClientInfo(clientInfo);
        file->SetBuildingInfo(buildingInfo);
        file->SetProjectInfo(projectInfo);

        clientInfo->SetCompany(QStringLiteral("Client Co"));
        clientInfo->SetMailingSameAsProperty(true);
        // Indexed setters write one numbered slot each, so the dump compares a few set slots among
        // the rest of each family.
        clientInfo->SetF(30, 1.25);
        clientInfo->SetI(1, -7);
        clientInfo->SetB(30, false);
        clientInfo->SetS100(50, QStringLiteral("fifty"));
        clientInfo->SetSExpressions(5, QStringLiteral("expr"));
        clientInfo->SetClassIdentifier(QStringLiteral("CI"));
        buildingInfo->SetF(70, 70.5);
        buildingInfo->SetI(20, 20);
        buildingInfo->SetB(50, true);
        buildingInfo->SetYearBuilt(1987);
        buildingInfo->SetDynamicVisibility(QStringLiteral("{\"items\":[]}"));
        projectInfo->SetS100(30, QStringLiteral("thirty"));
        // Checked after reload to come back whole at 5000 characters.
        projectInfo->SetSUnlimited_1(QString(5000, u'x')); // longer than any declared width
        projectInfo->SetB(1, true);

        area->SetName(QStringLiteral("Lobby"));
        area->SetWidth(10);
        area->SetDepth(12);
        // A fresh random id on each run is harmless, since the comparison is between the same
        // graph before and after reload.
        area->SetCompareID(QUuid::createUuid());
        area->SetF(10, 3.5);
        area->SetS100(10, QStringLiteral("ten"));
        area->SetAllowedClassMappingModule(QStringLiteral("Lighting"));
        setHiddenMember(*area, "Tags", QStringLiteral("tag"));
        area->SetFile(file);
        emptyArea->SetName(QStringLiteral("Empty"));
        emptyArea->SetFile(file);
        file->Areas() << area << emptyArea;

        // The non-ASCII character checks that text comes back with its encoding intact.
        item->SetName(QStringLiteral("Fixture \u00e9"));
        item->SetClassIdentifier(QStringLiteral("LightingFixture"));
        item->SetOrganization(organization);
        // The 999 milliseconds show whether sub-second parts are rounded or dropped.
        item->SetLastModifiedDate(at(23, 59, 999));
        // Extreme values: 1e300 lies near the end of the double range, and 2147483647 is the
        // largest 32-bit int.
        item->SetF(70, 1e300);
        item->SetI(20, 2147483647);
        item->SetB(50, false);
        item->SetS100(50, QStringLiteral("s100"));
        item->SetSExpressions(10, QStringLiteral("ten"));
        // Exactly 8000 characters, the width recorded for S8000_1 in the schema tests.
        item->SetS8000_1(QString(8000, u'y'));
        setHiddenMember(*item, "OtherCosts", 12.5);
        setHiddenMember(*item, "UseDeemedSavings", true);
        item->SetArea(area);
        // The id is assigned before saving because the control stores it as a plain link id, not a
        // reference. Without it the link would hold a null uuid.
        controlled->ID = QUuid::createUuid();
        controlled->SetName(QStringLiteral("Controlled"));
        controlled->SetArea(area);
        area->AreaItems() << item << controlled;
        // The control points at item through a reference and at controlled only through the id. It
        // belongs to item's controlled-items list.
        control->SetControl(item);
        control->SetAreaItemLinkID(controlled->ID);
        control->SetControlledCount(4);
        item->ControlledItems() << control;

        // The utility with its tier, the schedule, the to-do and the two user links fill the
        // file's remaining lists, each with its back reference set.
        utility->SetName(QStringLiteral("Electric"));
        utility->SetJSONData(QStringLiteral("{}"));
        utility->SetFile(file);
        tier->SetMaxUnit(500);
        tier->SetUtility(utility);
        utility->TieredCosts() << tier;
        file->Utilities() << utility;
        schedule->SetName(QStringLiteral("Office"));
        schedule->SetHoursPerYear(2600);
        schedule->SetFile(file);
        file->Operating_Schedules() << schedule;
        toDo->SetTask(QStringLiteral("Check meters"));
        toDo->SetIsAuditStep(true);
        toDo->SetAuditStepHTMLText(QStringLiteral("<b>x</b>"));
        toDo->SetBacklink(file);
        file->ToDo() << toDo;
        assigned->SetFileBacklink(file);
        file->AssignedToUsers() << assigned;
        visible->SetFileBacklink(file);
        file->VisibleToUsers() << visible;
    }
};

// The fixture adds nothing to StoreFixture; it only gives these tests their own name.
class EntityStoreTest : public StoreFixture {};

TEST_F(EntityStoreTest, FileGraphRoundTripsMemberByMemberAndLoadsLazily) {
    FileGraph g;
    // Only the file is saved and the rest of the graph goes with it. The ID is read after Save.
    manager().Save(g.file);
    const QUuid fileId = g.file->ID;
    // The dump is taken from the in-memory objects before reopening. More than 900 lines shows it
    // walked the whole graph rather than the file alone.
    const GraphDump before(g.file);
    EXPECT_GT(before.lines().size(), 900);

    // reopen discards the in-memory objects, so everything below is read back through a new
    // connection and object manager.
    reopen();
    TIBF_File* file = manager().Find<TIBF_File>(fileId);
    ASSERT_NE(file, nullptr);
    const orm::EntityDescriptor& d = TIBF_File::descriptor();
    // Directly after Find, neither the list nor the single reference is loaded; the size() call
    // then loads the list.
    EXPECT_FALSE(explorer().IsLoaded(*file, *d.findMember(QStringLiteral("Areas"))));
    EXPECT_FALSE(explorer().IsLoaded(*file, *d.findMember(QStringLiteral("ClientInfo"))));
    EXPECT_EQ(file->Areas().size(), 2);
    EXPECT_TRUE(explorer().IsLoaded(*file, *d.findMember(QStringLiteral("Areas"))));

    // Compares every member of every reachable object before and after the reload.
    expectSameGraph(before, GraphDump(file));
    EXPECT_EQ(file->FullFileID(), QStringLiteral("1042/-3"));
    EXPECT_EQ(file->ProjectInfo()->SUnlimited_1().Value().size(), 5000);
    // A value set to empty stays set and a never-set value stays null, so the store keeps the two
    // apart.
    EXPECT_TRUE(file->SelectedFundingSources().HasValue());
    EXPECT_TRUE(file->SelectedPrograms().IsNull());
}

TEST_F(EntityStoreTest, EnumerationsAreStoredAsOrdinals) {
    FileGraph g;
    manager().Save(g.file);
    // Enumerations are written as ordinal numbers and read back here as text. Reordering the
    // enumerators would change what existing rows mean.
    EXPECT_EQ(columnText(QStringLiteral("IBF_FILE"), QStringLiteral("FILE_TYPE"),
                         QStringLiteral("IBF_File_ID"), g.file->ID),
              QStringLiteral("12"));
    EXPECT_EQ(columnText(QStringLiteral("IBF_FILE"), QStringLiteral("FILE_STATE"),
                         QStringLiteral("IBF_File_ID"), g.file->ID),
              QStringLiteral("2"));
}

TEST_F(EntityStoreTest, RemovingAFileRemovesWhatItOwnsAndKeepsBuildingAndProgram) {
    FileGraph g;
    manager().Save(g.file);
    const QUuid fileId = g.file->ID;
    // Reopening before Remove makes the removal start from a lazily loaded file, so the cascade
    // has to load the owned parts itself.
    reopen();
    manager().Remove(manager().Find<TIBF_File>(fileId));
    reopen();
    // No class owned by the file, directly or through its areas, items and utilities, may keep a
    // row.
    for (const orm::EntityDescriptor* gone :
         {&TIBF_File::descriptor(), &TIBF_Area::descriptor(), &TIBF_AreaItem::descriptor(),
          &TIBF_ControlAreaItem::descriptor(), &TIBF_Utility::descriptor(), &TIBF_TieredCost::descriptor(),
          &TIBF_OperatingSchedule::descriptor(), &TIBF_ToDo::descriptor(),
          &TIBF_UserLinkAssignedToUsers::descriptor(), &TIBF_UserLinkVisibleToUsers::descriptor(),
          &TIBF_ClientInfo::descriptor(), &TIBF_BuildingInfo::descriptor(), &TIBF_ProjectInfo::descriptor()})
        EXPECT_EQ(rowCount(*gone), 0) << gone->className.toStdString();
    // Building, program and organisation are only referred to, not owned, so each keeps its one
    // row.
    EXPECT_EQ(rowCount(TIBF_Building::descriptor()), 1);
    EXPECT_EQ(rowCount(TIBF_Program::descriptor()), 1);
    EXPECT_EQ(rowCount(TIZW_Organization::descriptor()), 1);
}

TEST_F(EntityStoreTest, RemovingABuildingKeepsItsFiles) {
    FileGraph g;
    manager().Save(g.file);
    const QUuid fileId = g.file->ID;
    const QUuid buildingId = g.building->ID;
    reopen();
    TIBF_Building* building = manager().Find<TIBF_Building>(buildingId);
    // The size() call loads the file list before Remove. The file survives with its building
    // reference cleared and its areas intact.
    ASSERT_EQ(building->Files().size(), 1);
    manager().Remove(building);
    reopen();
    TIBF_File* file = manager().Find<TIBF_File>(fileId);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Building(), nullptr);
    EXPECT_EQ(file->Areas().size(), 2);
}

TEST_F(EntityStoreTest, OrganisationFamilyRoundTripsAndCascades) {
    // The parent is never saved directly; it is reachable through the child's sub-organisation
    // reference.
    auto* parent = new TIZW_Organization;
    parent->SetName(QStringLiteral("Parent"));
    auto* org = new TIZW_Organization;
    org->SetName(QStringLiteral("Child"));
    org->SetFedTaxID(QStringLiteral("12-345"));
    org->SetAllowCreateOrganizations(true);
    org->SetIsSubOrganizationOf(parent);
    auto* info = new TIZW_OrganizationInformationItem;
    info->SetOrganization(org);
    org->OrganizationInformationItems() << info;
    auto* extension = new TIBF_OrganizationExtensionForBuildings;
    extension->SetBusinessType(QStringLiteral("Retail"));
    extension->SetOrganizationLink(org);
    auto* store = new TIBF_OrganizationStateStore;
    store->SetIDPrefix(QStringLiteral("AC"));
    store->SetFileIDCounter(41);
    store->SetOrganization(org);
    auto* error = new TIZW_ErrorLogEntry;
    error->SetDate(at(1, 2, 3));
    error->SetErrorSummary(QStringLiteral("boom"));
    // Saving the extension saves the organisation it links to. The store refers to the same
    // organisation, and the error entry stands alone.
    manager().Save(extension);
    manager().Save(store);
    manager().Save(error);
    const GraphDump extensionBefore(extension), storeBefore(store), errorBefore(error);
    const QUuid orgId = org->ID, parentId = parent->ID, extensionId = extension->ID, storeId = store->ID,
                errorId = error->ID;

    reopen();
    expectSameGraph(extensionBefore,
                    GraphDump(manager().Find<TIBF_OrganizationExtensionForBuildings>(extensionId)));
    expectSameGraph(storeBefore, GraphDump(manager().Find<TIBF_OrganizationStateStore>(storeId)));
    expectSameGraph(errorBefore, GraphDump(manager().Find<TIZW_ErrorLogEntry>(errorId)));

    // Another reopen, so removal starts from freshly loaded objects rather than those the
    // comparisons just loaded.
    reopen();
    // Removing the child cascades to its information items. It keeps the parent it refers to and
    // leaves the state store with a cleared reference instead of removing it.
    manager().Remove(manager().Find<TIZW_Organization>(orgId));
    reopen();
    EXPECT_EQ(rowCount(TIZW_OrganizationInformationItem::descriptor()), 0);
    EXPECT_NE(manager().Find<TIZW_Organization>(parentId), nullptr);
    EXPECT_EQ(manager().Find<TIBF_OrganizationStateStore>(storeId)->Organization(), nullptr);
}

TEST_F(EntityStoreTest, AnchorSavesTransferredFilesWithTheirGraph) {
    FileGraph g;
    auto* anchor = new TIBF_UserExtension;
    anchor->SetMobileDeviceName(QStringLiteral("desk"));
    anchor->SetMobileAppID(QUuid::createUuid());
    auto* userState = new TIBF_LibrarySyncUserState;
    userState->SetLastSyncDate(at(12, 0, 0));
    auto* classState = new TIBF_LibrarySyncClassState;
    classState->SetClassName(QStringLiteral("LightingFixture"));
    classState->SetState(QStringLiteral("done"));
    userState->ClassStates() << classState;
    anchor->SetSyncUserState(userState);
    auto* record = new TIBF_TimeRecord;
    record->SetSource(TEnumTimeRecordSource::Portal);
    record->SetUsageTime(QTime(1, 30, 0, 250));
    record->SetSyncDate(at(8, 0, 0));
    record->SetBacklink(anchor);
    anchor->UsageRecords() << record;
    auto* request = new TIBF_UserRequest;
    request->SetFileID(QStringLiteral("1042"));
    request->SetIsDeclined(true);
    anchor->UserRequests() << request;
    // The file is attached only through the anchor's transfer list, so saving the anchor saves the
    // whole file graph with it.
    anchor->TransferFiles() << g.file;

    manager().Save(anchor);
    const GraphDump before(anchor);
    const QUuid anchorId = anchor->ID;
    // The list is held in a column of the file table, storing the anchor's id as upper-case braced
    // text.
    EXPECT_EQ(columnText(QStringLiteral("IBF_FILE"),
                         QStringLiteral("LIST_IBF_UserExtension_TransferFiles_ID"),
                         QStringLiteral("IBF_File_ID"), g.file->ID),
              anchorId.toString(QUuid::WithBraces).toUpper());

    reopen();
    TIBF_UserExtension* loaded = manager().Find<TIBF_UserExtension>(anchorId);
    ASSERT_NE(loaded, nullptr);
    expectSameGraph(before, GraphDump(loaded));
    EXPECT_EQ(rowCount(TIZW_UserExtension::descriptor()), 0); // the anchor keeps its own table

    // Removal cascades through the sync user state to its class states, and to the transferred
    // files, usage records and user requests.
    manager().Remove(loaded);
    reopen();
    EXPECT_EQ(rowCount(TIBF_LibrarySyncClassState::descriptor()), 0);
    EXPECT_EQ(rowCount(TIBF_File::descriptor()), 0);
    EXPECT_EQ(rowCount(TIBF_TimeRecord::descriptor()), 0);
    EXPECT_EQ(rowCount(TIBF_UserRequest::descriptor()), 0);
}

TEST_F(EntityStoreTest, ClassMappingsRoundTripAndCascade) {
    auto* module = new TIBF_AreaItemClassMappingModule;
    module->SetMappingModule(QStringLiteral("Lighting"));
    auto* mapping = new TIBF_AreaItemClassMapping;
    mapping->SetClassIdentifier(QStringLiteral("LightingFixture"));
    mapping->SetDisplayGroups(QStringLiteral("General,Financial"));
    mapping->SetIsControl(true);
    module->ClassMappings() << mapping;
    for (int i = 0; i < 3; ++i) {
        auto* property = new TIBF_MappingProperty;
        // 500 repeated characters ('a', 'b' or 'c' by index) fill the recorded width of Name and
        // keep the three names distinct.
        property->SetName(QString(500, QChar(u'a' + i)));
        property->SetColumnName(QStringLiteral("F%1").arg(i + 1));
        property->SetDataType(QStringLiteral("Double"));
        // Only the second property is read-only, so a flag lost or shifted between rows shows in
        // the dump.
        property->SetIsReadOnly(i == 1);
        mapping->Properties() << property;
    }
    auto* vlMapping = new TIBF_ValueListMapping;
    vlMapping->SetClassIdentifier(QStringLiteral("IBF_VL_BuildingType"));
    vlMapping->SetColumnName(QStringLiteral("StringValue"));
    manager().Save(module);
    // The value-list mapping is saved on its own and has no link to the module.
    manager().Save(vlMapping);
    const GraphDump before(module), vlBefore(vlMapping);
    const QUuid moduleId = module->ID, mappingId = mapping->ID, vlId = vlMapping->ID;

    reopen();
    TIBF_AreaItemClassMappingModule* loaded = manager().Find<TIBF_AreaItemClassMappingModule>(moduleId);
    expectSameGraph(before, GraphDump(loaded));
    expectSameGraph(vlBefore, GraphDump(manager().Find<TIBF_ValueListMapping>(vlId)));
    TIBF_AreaItemClassMapping* loadedMapping = manager().Find<TIBF_AreaItemClassMapping>(mappingId);
    // Never set, so both must come back null rather than empty.
    EXPECT_TRUE(loadedMapping->TargetType().IsNull());
    EXPECT_TRUE(loadedMapping->ControllableClassIdentifiers().IsNull());

    // Mappings and their properties go with the module, while the separate value-list mapping
    // keeps its row.
    manager().Remove(loaded);
    reopen();
    EXPECT_EQ(rowCount(TIBF_AreaItemClassMapping::descriptor()), 0);
    EXPECT_EQ(rowCount(TIBF_MappingProperty::descriptor()), 0);
    EXPECT_EQ(rowCount(TIBF_ValueListMapping::descriptor()), 1);
}

// The value-list entry's organisation, assigned through the property, is kept
// on save (a setter that dropped it would lose it silently).
TEST_F(EntityStoreTest, ValueListKeepsItsOrganisationLoadedWithTheEntry) {
    auto* org = new TIZW_Organization;
    org->SetName(QStringLiteral("Owner"));
    auto* entry = new TIBF_ValueList;
    entry->SetClassIdentifier(QStringLiteral("IBF_VL_BuildingType"));
    entry->SetStringValue(QStringLiteral("Office"));
    entry->SetOrganization(org);
    auto* viaReflection = new TIBF_ValueList;
    // The reflective setter takes the organisation as a QVariant holding an Entity pointer and
    // must keep it just as the typed setter does.
    TIBF_ValueList::descriptor()
        .findProperty(QStringLiteral("Organization"))
        ->setter(*viaReflection, QVariant::fromValue<orm::Entity*>(org));
    // The organisation is saved with the first entry, which refers to it.
    manager().Save(entry);
    manager().Save(viaReflection);
    const QUuid entryId = entry->ID, otherId = viaReflection->ID, orgId = org->ID;

    reopen();
    TIBF_ValueList* loaded = manager().Find<TIBF_ValueList>(entryId);
    const orm::MemberDescriptor& member =
        *TIBF_ValueList::descriptor().findMember(QStringLiteral("Organization"));
    EXPECT_TRUE(explorer().IsLoaded(*loaded, member)); // eager, not lazy
    ASSERT_NE(loaded->Organization(), nullptr);
    EXPECT_EQ(loaded->Organization()->ID, orgId);
    // Pointer equality: the object manager hands out one object per id, so both entries share the
    // organisation loaded with the first.
    EXPECT_EQ(manager().Find<TIBF_ValueList>(otherId)->Organization(), loaded->Organization());
}

TEST_F(EntityStoreTest, ProgramKeepsOwnerAndSignableDocumentsUnset) {
    auto* program = new TIBF_Program;
    program->SetTitle(QStringLiteral("P"));
    program->SetClassIdentifiers(QStringLiteral("[\"A\"]"));
    manager().Save(program);
    const GraphDump before(program);
    const QUuid id = program->ID;
    reopen();
    TIBF_Program* loaded = manager().Find<TIBF_Program>(id);
    expectSameGraph(before, GraphDump(loaded));
    // Owner was never set, and it must still be unset after the reload, as must SignableDocuments.
    EXPECT_EQ(loaded->Owner(), nullptr);
    EXPECT_TRUE(loaded->SignableDocuments().IsNull());
}

// A reference setter following the convention reads (and so loads) the current
// target first; the time record's and the anchor's setters only store.
TEST_F(EntityStoreTest, OnlyConventionalReferenceSettersLoadTheCurrentTarget) {
    FileGraph g;
    auto* anchor = new TIBF_UserExtension;
    auto* record = new TIBF_TimeRecord;
    record->SetBacklink(anchor);
    anchor->UsageRecords() << record;
    auto* state = new TIBF_LibrarySyncUserState;
    anchor->SetSyncUserState(state);
    anchor->TransferFiles() << g.file;
    manager().Save(anchor);
    const QUuid areaId = g.area->ID, fileId = g.file->ID, recordId = record->ID, anchorId = anchor->ID,
                stateId = state->ID;

    reopen();
    TIBF_Area* area = manager().Find<TIBF_Area>(areaId);
    // The file is not mapped before the call. Setting the area's file to null reads the current
    // file first, which loads and maps it.
    ASSERT_FALSE(manager().IsIdMapped(TIBF_File::descriptor(), fileId));
    area->SetFile(nullptr);
    EXPECT_TRUE(manager().IsIdMapped(TIBF_File::descriptor(), fileId));

    TIBF_TimeRecord* loadedRecord = manager().Find<TIBF_TimeRecord>(recordId);
    ASSERT_FALSE(manager().IsIdMapped(TIBF_UserExtension::descriptor(), anchorId));
    // Both the typed and the reflective setter are called with null, and neither may load the
    // anchor.
    loadedRecord->SetBacklink(nullptr);
    TIBF_TimeRecord::descriptor().findProperty(QStringLiteral("Backlink"))->setter(*loadedRecord, QVariant());
    EXPECT_FALSE(manager().IsIdMapped(TIBF_UserExtension::descriptor(), anchorId));

    TIBF_UserExtension* loadedAnchor = manager().Find<TIBF_UserExtension>(anchorId);
    // Clearing the anchor's sync state must not load the current state either.
    loadedAnchor->SetSyncUserState(nullptr);
    EXPECT_FALSE(manager().IsIdMapped(TIBF_LibrarySyncUserState::descriptor(), stateId));
}

// Two ways the mapping layer could lose entity data, guarded by the object manager.
//
// A file's client information is an owned part (cascade Remove); when a second
// file refers to the same record, removing the first must not take it from
// the second.
TEST_F(EntityStoreTest, RemovalKeepsAnOwnedPartThatAnotherEntityStillRefersTo) {
    auto* first = new TIBF_File;
    auto* second = new TIBF_File;
    auto* shared = new TIBF_ClientInfo;
    first->SetClientInfo(shared);
    second->SetClientInfo(shared);
    manager().Save(first);
    manager().Save(second);
    const QUuid secondId = second->ID;
    // No reopen before this removal, so it works on in-memory objects where second still refers to
    // the shared record.
    manager().Remove(first);
    reopen();
    TIBF_File* kept = manager().Find<TIBF_File>(secondId);
    ASSERT_NE(kept->ClientInfo(), nullptr);
    // Once its last referrer goes, the part goes with it.
    manager().Remove(kept);
    reopen();
    EXPECT_EQ(rowCount(TIBF_ClientInfo::descriptor()), 0);
}

// An area appended to a file's list but without its back reference set must
// not vanish from the list on reload (the list is stored through the child's
// reference).
TEST_F(EntityStoreTest, MappedByListKeepsAnElementWithoutBackReference) {
    auto* file = new TIBF_File;
    // The area is only appended; its file reference is never set.
    file->Areas() << new TIBF_Area;
    manager().Save(file);
    const QUuid id = file->ID;
    reopen();
    // One area after reload shows that saving set the child's reference from the list.
    EXPECT_EQ(manager().Find<TIBF_File>(id)->Areas().size(), 1);
}

} // namespace
} // namespace vorn::domaintest
