// Computed values, the overridden hooks of the entities with generic slots, the
// setter convention per member and the reflection names of the members.

#include "domain/entities/anchor.h"
#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/class_mapping.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "domain/entities/project_info.h"
#include "domain/reflection.h"

#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace vorn::domaintest {
namespace {

// Records every UpdateAdapter report as "Name=changed".
template <class E> class Recording : public E {
public:
    // Only records the report and does not call E::UpdateAdapter, so the base class never reacts
    // to the change.
    void UpdateAdapter(const QString& propertyName, bool changed) override {
        reports << propertyName + (changed ? QStringLiteral("=1") : QStringLiteral("=0"));
    }
    // Reports are kept in call order, and the tests compare the whole list.
    QStringList reports;
};

// FullFileID is the file ID, a slash, the prefix for the file type, a dash and the index plus one.
// A null index counts as 0, and types without a prefix leave it empty. For example, ProposalData
// with 2 gives 1042/PL-3, and 2147483647 gives 2147483648 without wrapping.
TEST(FileTest, FullFileIdFromTypeAndIndex) {
    struct Case {
        TEnumFileType type;
        Nullable<qint32> index;
        const char* expected;
    };
    const Case cases[] = {
        {TEnumFileType::ProposalData, 2, "1042/PL-3"},
        {TEnumFileType::ProposalData, {}, "1042/PL-1"},
        {TEnumFileType::MonitorInspection, {}, "1042/-1"},
        {TEnumFileType::SiteAssessmentData, 0, "1042/SA-1"},
        {TEnumFileType::ConsolidatedSiteAssessmentData, 0, "1042/CSA-1"},
        {TEnumFileType::ConsolidatedProposalData, 0, "1042/CPL-1"},
        {TEnumFileType::AcceptedProposalData, 0, "1042/APL-1"},
        {TEnumFileType::InstallationData, 0, "1042/IN-1"},
        {TEnumFileType::ConsolidatedInstallationData, 0, "1042/CIN-1"},
        {TEnumFileType::VerificationData, 9, "1042/VE-10"},
        {TEnumFileType::SiteAssessmentDataNoTransformations, 0, "1042/-1"},
        {TEnumFileType::ProposalData, -1, "1042/PL-0"},
        {TEnumFileType::ProposalData, 2147483647, "1042/PL-2147483648"},
    };
    for (const Case& c : cases) {
        TIBF_File file;
        file.SetFileID(QStringLiteral("1042"));
        file.SetFileType(c.type);
        file.SetFileTypeIndex(c.index);
        EXPECT_EQ(file.FullFileID().toStdString(), c.expected);
    }
    // A new file's power densities are the empty JSON array text.
    EXPECT_EQ(TIBF_File().GetRealPowerDensities(), QStringLiteral("[]"));
}

TEST(FileTest, NewFileHasEmptyListsAndNoReferences) {
    TIBF_File file;
    EXPECT_TRUE(file.Areas().isEmpty());
    EXPECT_TRUE(file.Utilities().isEmpty());
    EXPECT_TRUE(file.VisibleToUsers().isEmpty());
    EXPECT_TRUE(file.Operating_Schedules().isEmpty());
    EXPECT_TRUE(file.AssignedToUsers().isEmpty());
    EXPECT_TRUE(file.ToDo().isEmpty());
    EXPECT_EQ(file.ClientInfo(), nullptr);
    EXPECT_EQ(file.Program(), nullptr);
    EXPECT_TRUE(file.ID.isNull());
}

TEST(NewEntityTest, ListsStartEmptyAndReferencesUnset) {
    TIZW_Organization organization;
    EXPECT_TRUE(organization.OrganizationInformationItems().isEmpty());
    EXPECT_EQ(organization.IsSubOrganizationOf(), nullptr);
    EXPECT_TRUE(TIBF_Building().Files().isEmpty());
    EXPECT_TRUE(TIBF_Area().AreaItems().isEmpty());
    EXPECT_TRUE(TIBF_Utility().TieredCosts().isEmpty());
    EXPECT_TRUE(TIBF_AreaItem().ControlledItems().isEmpty());
    EXPECT_TRUE(TIBF_LibrarySyncUserState().ClassStates().isEmpty());
    EXPECT_TRUE(TIBF_AreaItemClassMappingModule().ClassMappings().isEmpty());
    EXPECT_TRUE(TIBF_AreaItemClassMapping().Properties().isEmpty());
    TIBF_UserExtension anchor;
    EXPECT_TRUE(anchor.UsageRecords().isEmpty());
    EXPECT_TRUE(anchor.TransferFiles().isEmpty());
    EXPECT_TRUE(anchor.UserRequests().isEmpty());
    EXPECT_EQ(anchor.SyncUserState(), nullptr);
    TIBF_ProjectInfo project;
    // The generic slot getters F, B and S100 start null.
    EXPECT_TRUE(project.F(30).IsNull());
    EXPECT_TRUE(project.B(1).IsNull());
    EXPECT_TRUE(project.S100(1).IsNull());
}

// SquareFeet is Width times Depth, so 10 by 12 gives 120. It is null once Depth is null, and
// Height plays no part.
TEST(AreaTest, SquareFeetIsWidthTimesDepth) {
    TIBF_Area area;
    area.SetWidth(10);
    area.SetDepth(12);
    EXPECT_EQ(area.SquareFeet().Value(), 120.0);
    area.SetDepth({});
    area.SetHeight(3);
    EXPECT_TRUE(area.SquareFeet().IsNull());
    const orm::PropertyDescriptor* p = TIBF_Area::descriptor().findProperty(QStringLiteral("SquareFeet"));
    ASSERT_NE(p, nullptr);
    // The reflected property is read-only, and its getter gives an invalid QVariant when the value
    // is null.
    EXPECT_FALSE(p->isWritable());
    EXPECT_FALSE(p->getter(area).isValid());
}

// Client and building info fall back to their built-in mapping names whenever the identifier is
// empty, even after it is set to empty text. Project and area item give empty text instead. Any
// non-empty identifier is returned as set.
TEST(ClassIdentifierTest, DefaultsPerEntity) {
    TIBF_ClientInfo client;
    TIBF_BuildingInfo building;
    TIBF_ProjectInfo project;
    TIBF_AreaItem item;
    EXPECT_EQ(client.GetClassIdentifier(), QStringLiteral("DefaultClientInfoMapping"));
    EXPECT_EQ(building.GetClassIdentifier(), QStringLiteral("DefaultBuildingInfoMapping"));
    EXPECT_EQ(project.GetClassIdentifier(), QString());
    EXPECT_EQ(item.GetClassIdentifier(), QString());
    client.SetClassIdentifier(QString());
    building.SetClassIdentifier(QString());
    EXPECT_EQ(client.GetClassIdentifier(), QStringLiteral("DefaultClientInfoMapping"));
    EXPECT_EQ(building.GetClassIdentifier(), QStringLiteral("DefaultBuildingInfoMapping"));
    client.SetClassIdentifier(QStringLiteral("x"));
    building.SetClassIdentifier(QStringLiteral("y"));
    project.SetClassIdentifier(QStringLiteral("P"));
    item.SetClassIdentifier(QStringLiteral("I"));
    EXPECT_EQ(client.GetClassIdentifier(), QStringLiteral("x"));
    EXPECT_EQ(building.GetClassIdentifier(), QStringLiteral("y"));
    EXPECT_EQ(project.GetClassIdentifier(), QStringLiteral("P"));
    EXPECT_EQ(item.GetClassIdentifier(), QStringLiteral("I"));
}

// GetSExpressions returns the non-empty slot texts in increasing slot index, whatever order they
// were set in, and skips empty ones. Project info uses numbered setters, while the others take the
// slot index.
TEST(SExpressionsTest, PresentTextsInIndexOrder) {
    TIBF_ProjectInfo project;
    project.SetSExpressions1(QStringLiteral("a"));
    project.SetSExpressions3(QString());
    project.SetSExpressions4(QStringLiteral("b"));
    EXPECT_EQ(project.GetSExpressions(), (QStringList{"a", "b"}));

    TIBF_ClientInfo client;
    client.SetSExpressions(5, QStringLiteral("five"));
    client.SetSExpressions(2, QStringLiteral("two"));
    EXPECT_EQ(client.GetSExpressions(), (QStringList{"two", "five"}));

    TIBF_AreaItem item;
    EXPECT_TRUE(item.GetSExpressions().isEmpty());
    item.SetSExpressions(10, QStringLiteral("ten"));
    item.SetSExpressions(3, QString());
    item.SetSExpressions(1, QStringLiteral("one"));
    EXPECT_EQ(item.GetSExpressions(), (QStringList{"one", "ten"}));

    TIBF_BuildingInfo building;
    building.SetSExpressions(1, QStringLiteral("b1"));
    EXPECT_EQ(building.GetSExpressions(), (QStringList{"b1"}));
}

// The same for the four entities that keep a visibility record as JSON text.
template <class E> class DynamicVisibilityTest : public ::testing::Test {};
using VisibilityEntities =
    ::testing::Types<TIBF_ProjectInfo, TIBF_ClientInfo, TIBF_BuildingInfo, TIBF_AreaItem>;
// The typed suite runs each test body once for every entity type in the list.
TYPED_TEST_SUITE(DynamicVisibilityTest, VisibilityEntities);

// With nothing stored, GetDynamicVisibilities returns an empty record, not null. Storing nullptr
// writes empty text, which still reads back as a record. Stored text "null" gives nullptr and an
// array throws Exception.
TYPED_TEST(DynamicVisibilityTest, StoresAndParsesTheRecord) {
    TypeParam entity;
    std::unique_ptr<JSONDynamicVisibilities> empty = entity.GetDynamicVisibilities();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->items.isEmpty());

    entity.SetDynamicVisibilities(nullptr);
    ASSERT_TRUE(entity.DynamicVisibility().HasValue());
    EXPECT_EQ(entity.DynamicVisibility().Value(), QString());
    EXPECT_NE(entity.GetDynamicVisibilities(), nullptr);

    JSONDynamicVisibilities record;
    record.AddOrModify(QStringLiteral("Wattage"), false);
    record.AddOrModifyColor(QStringLiteral("Count"), 0xFF00FFu);
    entity.SetDynamicVisibilities(&record);
    ASSERT_EQ(record.items.size(), 2); // not taken over
    std::unique_ptr<JSONDynamicVisibilities> read = entity.GetDynamicVisibilities();
    ASSERT_NE(read, nullptr);
    // The record read back is parsed from the stored text, and its lookups ignore case.
    EXPECT_FALSE(read->IsVisible(QStringLiteral("WATTAGE")));
    EXPECT_EQ(read->GetBackgroundColor(QStringLiteral("count")), 0xFF00FFu);

    entity.SetDynamicVisibility(QStringLiteral("null"));
    EXPECT_EQ(entity.GetDynamicVisibilities(), nullptr);
    entity.SetDynamicVisibility(QStringLiteral("[1,2]"));
    EXPECT_THROW(entity.GetDynamicVisibilities(), Exception);
}

// With no hash function, OnSaving stamps the MD5 of no input. A set function is called once per
// OnSaving. A save reports LastModifiedDate and then AreaItemHashID, but a save whose hash does
// not change reports only the date.
TEST(AreaItemTest, OnSavingStampsHashAndUtcTime) {
    SetAreaItemHashFunction(nullptr);
    TIBF_AreaItem item;
    item.OnSaving();
    EXPECT_EQ(item.AreaItemHashID(), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E")); // MD5 of no input

    // The counter is static because the lambda captures nothing.
    static int calls = 0;
    SetAreaItemHashFunction([](TIBF_AreaItem&) {
        ++calls;
        return QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    });
    Recording<TIBF_AreaItem> recorded;
    recorded.OnSaving();
    EXPECT_EQ(recorded.reports, (QStringList{"LastModifiedDate=1", "AreaItemHashID=1"}));
    const QDateTime first = recorded.LastModifiedDate();
    recorded.reports.clear();
    recorded.OnSaving();
    EXPECT_EQ(recorded.reports.size(), 1); // the hash is unchanged: only the time is set
    EXPECT_EQ(recorded.AreaItemHashID(), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_GE(recorded.LastModifiedDate(), first);
    EXPECT_EQ(calls, 2);
    // Clearing the hash function again gives later tests in the process the default hash.
    SetAreaItemHashFunction(nullptr);
}

// The stamp is the current time in UTC whatever the local zone.
TEST(AreaItemTest, OnSavingWritesUtcWallClockInAnotherZone) {
    // The old TZ is saved for restoring; isNull tells an unset variable from one set to empty
    // text.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "XXX-2"); // two hours ahead of UTC, no daylight time
    // tzset makes the C runtime reread TZ after the change; the restore below calls it again.
    tzset();
    TIBF_AreaItem item;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    item.OnSaving();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QDateTime stamped = item.LastModifiedDate();
    // The stamp must carry the UTC time spec and fall between two UTC readings taken around
    // OnSaving.
    EXPECT_EQ(stamped.timeSpec(), Qt::UTC);
    EXPECT_LE(before, stamped);
    EXPECT_LE(stamped, after);
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}

// Some setters report through UpdateAdapter and some only store. Reports use member names such as
// F5 and S100_30, and a reporting setter reports even when the value is unchanged, with changed
// false.
TEST(SetterConventionTest, OnlyConventionalSettersReportChanges) {
    Recording<TIBF_ProjectInfo> project;
    project.SetB(5, true);
    project.SetNotes(QStringLiteral("n"));
    project.SetSExpressions2(QStringLiteral("s"));
    project.SetSUnlimited_1(QStringLiteral("u"));
    EXPECT_TRUE(project.reports.isEmpty());
    project.SetF(5, 1.0);
    // Setting the same value again still reports, as F5=0.
    project.SetF(5, 1.0);
    project.SetS100(30, QStringLiteral("x"));
    project.SetClassIdentifier(QStringLiteral("C"));
    EXPECT_EQ(project.reports, (QStringList{"F5=1", "F5=0", "S100_30=1", "ClassIdentifier=1"}));

    Recording<TIBF_File> file;
    file.SetHistory(QStringLiteral("h"));
    file.SetConfiguration(QStringLiteral("c"));
    file.SetAuditScriptData(QStringLiteral("a"));
    file.SetLastModifiedDate(QDateTime::currentDateTime());
    EXPECT_TRUE(file.reports.isEmpty());
    file.SetFileID(QStringLiteral("1"));
    // Setting FileMeasures to an empty value reports it as unchanged, FileMeasures=0.
    file.SetFileMeasures({});
    EXPECT_EQ(file.reports, (QStringList{"FileID=1", "FileMeasures=0"}));

    Recording<TIBF_Program> program;
    program.SetAreaItemScripts(QStringLiteral("[]"));
    program.SetSExpressionsClientInfoForNewFiles3(QStringLiteral("e"));
    EXPECT_TRUE(program.reports.isEmpty());
    program.SetLogos(QStringLiteral("l"));
    EXPECT_EQ(program.reports, (QStringList{"Logos=1"}));

    Recording<TIBF_Utility> utility;
    utility.SetJSONData(QStringLiteral("{}"));
    EXPECT_EQ(utility.reports, (QStringList{"JSONData=1"}));

    Recording<TIBF_Area> area;
    TIBF_File owner;
    // SetFile reports under the property name _File, with 0 on the second identical assignment,
    // while SetAllowedClassMappingModule stays silent.
    area.SetFile(&owner);
    area.SetFile(&owner);
    area.SetAllowedClassMappingModule(QStringLiteral("m"));
    EXPECT_EQ(area.reports, (QStringList{"_File=1", "_File=0"}));
}

// Reflection setters follow the same convention as the C++ ones.
TEST(SetterConventionTest, GeneratedPropertiesReportLikeTheirSetters) {
    // Each reflected setter must report exactly when its C++ setter does: for example, B50 stays
    // silent and F70 reports.
    struct Case {
        const char* property;
        QVariant value;
        bool reports;
    };
    const Case cases[] = {
        {"B50", true, false},          {"F70", 2.5, true},          {"S100_50", "x", true},
        {"SExpressions10", "e", true}, {"SUnlimited_1", "u", true}, {"Name", "n", true},
        {"OtherCosts", 1.0, false},
    };
    for (const Case& c : cases) {
        Recording<TIBF_AreaItem> item;
        const orm::PropertyDescriptor* p =
            TIBF_AreaItem::descriptor().findProperty(QLatin1String(c.property));
        // Only OtherCosts may lack a property; any other missing name fails the expectation.
        if (!p) {
            EXPECT_STREQ(c.property, "OtherCosts"); // a field without a property
            continue;
        }
        p->setter(item, c.value);
        EXPECT_EQ(!item.reports.isEmpty(), c.reports) << c.property;
    }
}

// The writable properties of every audit entity class with the class, and an
// entity of some class other than `of` (a building, or an area for a building).
struct AssignmentFixture {
    TIBF_Building building;
    TIBF_Area area;
    // The area is chosen only when `of` derives from the building, since the building itself would
    // then be of that class.
    orm::Entity& stranger(const orm::EntityDescriptor& of) {
        return of.inheritsFrom(TIBF_Building::descriptor()) ? static_cast<orm::Entity&>(area)
                                                            : static_cast<orm::Entity&>(building);
    }
    // Registers the entities, then walks the default explorer's mapped classes of the two audit
    // units. visit is called for each writable property with a "Class.Property" label for failure
    // messages.
    template <class F> void forEachWritableProperty(F visit) {
        RegisterBuildingFoundationEntities();
        for (const orm::EntityDescriptor* d : orm::TMappingExplorer::Default().mappedClasses()) {
            if (d->unitName != BuildingFoundationUnit() && d->unitName != TarvickFrameworkUnit()) continue;
            for (const orm::PropertyDescriptor* p : d->allProperties())
                if (p->isWritable()) visit(*d, *p, (d->className + u'.' + p->name).toStdString());
        }
    }
};

// Every reference property, the ones that only store included, refuses an
// object of a class other than its target's (the entity-graph reader drops such
// a value from a downloaded graph) and keeps what it held; one of the target's
// class is taken.
TEST(PropertyAssignmentTest, ReferenceRefusesATargetOfAnotherClass) {
    AssignmentFixture f;
    int checked = 0;
    f.forEachWritableProperty(
        [&](const orm::EntityDescriptor& d, const orm::PropertyDescriptor& p, const std::string& name) {
            // Only reference properties are checked here; each owner and target instance is freed
            // when the lambda returns.
            if (p.memberKind != orm::MemberKind::Reference) return;
            const orm::EntityDescriptor& target = p.member->targetDescriptor();
            std::unique_ptr<orm::Entity> owner(d.create());
            std::unique_ptr<orm::Entity> right(target.create());
            // The refused assignment must also leave the reference unset, as the getter check
            // below shows.
            EXPECT_THROW(p.setter(*owner, QVariant::fromValue(&f.stranger(target))), orm::EMappingException)
                << name;
            EXPECT_EQ(p.getter(*owner).value<orm::Entity*>(), nullptr) << name;
            p.setter(*owner, QVariant::fromValue(right.get()));
            EXPECT_EQ(p.getter(*owner).value<orm::Entity*>(), right.get()) << name;
            ++checked;
        });
    // The count confirms that the walk visited every reference property and did not silently skip
    // any.
    EXPECT_EQ(checked, 24); // 23 declared, one inherited
}

// A property set on an object of another class refuses it instead of writing
// into the object as if it were of the property's class, whether the property
// reports a change or only stores.
TEST(PropertyAssignmentTest, PropertyRefusesAnOwnerOfAnotherClass) {
    AssignmentFixture f;
    int direct = 0;
    f.forEachWritableProperty(
        [&](const orm::EntityDescriptor& d, const orm::PropertyDescriptor& p, const std::string& name) {
            // A non-reference property is set with the value read from a fresh instance of its own
            // class; a reference is set with an empty QVariant.
            const QVariant value = p.memberKind == orm::MemberKind::Reference
                                       ? QVariant()
                                       : p.getter(*std::unique_ptr<orm::Entity>(d.create()));
            // stranger(d) is never of class d, so every writable property must throw on it.
            EXPECT_THROW(p.setter(f.stranger(d), value), orm::EMappingException) << name;
            // Counting direct-access properties shows that the walk includes ones that only store,
            // not just reporting setters.
            direct += p.access == orm::PropertyAccess::Direct;
        });
    EXPECT_GT(direct, 0);
}

// Some members expose their property under another name, such as File as _File and
// AuditScriptDatas as AuditScriptData, and some have none. For each case the loop checks every
// property bound to the member, and whether one exists at all.
TEST(ReflectionNamesTest, PropertiesAndMembersKeepTheirServiceNames) {
    struct Case {
        const orm::EntityDescriptor& entity;
        const char* member;
        const char* property; // nullptr: the member has no property
    };
    const Case cases[] = {
        {TIBF_Area::descriptor(), "File", "_File"},
        {TIBF_Utility::descriptor(), "File", "_File"},
        {TIBF_OperatingSchedule::descriptor(), "File", "_File"},
        {TIBF_File::descriptor(), "Program", "_Program"},
        {TIBF_File::descriptor(), "AuditScriptDatas", "AuditScriptData"},
        {TIBF_Utility::descriptor(), "JSONDatd", "JSONData"},
        {TIBF_Area::descriptor(), "Tags", nullptr},
        {TIBF_AreaItem::descriptor(), "OtherCosts", nullptr},
        {TIBF_AreaItem::descriptor(), "UseDeemedSavings", nullptr},
        {TIBF_UserExtension::descriptor(), "TransferFiles", "TransferFiles"},
    };
    for (const Case& c : cases) {
        const orm::MemberDescriptor* m = c.entity.findMember(QLatin1String(c.member));
        ASSERT_NE(m, nullptr) << c.member;
        bool found = false;
        for (const orm::PropertyDescriptor* p : c.entity.allProperties())
            if (p->member == m) {
                found = true;
                EXPECT_EQ(p->name.toStdString(), c.property ? c.property : "");
            }
        EXPECT_EQ(found, c.property != nullptr) << c.member;
    }
    // FullFileID is exposed as a property, ClientInfo is writable, and the Areas list is not.
    EXPECT_NE(TIBF_File::descriptor().findProperty(QStringLiteral("FullFileID")), nullptr);
    EXPECT_EQ(TIBF_File::descriptor().findProperty(QStringLiteral("ClientInfo"))->isWritable(), true);
    EXPECT_FALSE(TIBF_File::descriptor().findProperty(QStringLiteral("Areas"))->isWritable());
}

TEST(ReflectionNamesTest, ClassMetadata) {
    RegisterBuildingFoundationEntities();
    EXPECT_NE(TIBF_UserExtension::descriptor().attribute<AnchorAttribute>(), nullptr);
    EXPECT_EQ(TIZW_UserExtension::descriptor().attribute<AnchorAttribute>(), nullptr);
    // The anchor attribute sits on TIBF_UserExtension but not on its parent TIZW_UserExtension.
    EXPECT_EQ(TIBF_UserExtension::descriptor().parent(), &TIZW_UserExtension::descriptor());
    // The display group order is one text with the group names joined by "~~##~~".
    EXPECT_EQ(TIBF_AreaItem::descriptor().attribute<DisplayGroupOrderAttribute>()->order,
              QStringLiteral("General~~##~~Deemed Savings~~##~~Financial"));
    EXPECT_EQ(TIBF_File::descriptor().qualifiedName(),
              QStringLiteral("DeroraDU.BuildingFoundation.TIBF_File"));
    EXPECT_EQ(TIZW_Organization::descriptor().qualifiedName(),
              QStringLiteral("DeroraDU.TarvickFramework.TIZW_Organization"));
    EXPECT_EQ(TIBF_ValueList::descriptor().attribute<DisplayNameAttribute>(), nullptr);
    const orm::MemberDescriptor* program = TIBF_File::descriptor().findMember(QStringLiteral("Program"));
    EXPECT_NE(program->attribute<SyncOIDOnlyAttribute>(), nullptr);
    const orm::MemberDescriptor* owner = TIBF_Program::descriptor().findMember(QStringLiteral("Owner"));
    EXPECT_NE(owner->attribute<MobileNoSyncAttribute>(), nullptr);
    const orm::PropertyDescriptor* history = TIBF_File::descriptor().findProperty(QStringLiteral("History"));
    EXPECT_NE(history->attribute<ExcludeFromHashAttribute>(), nullptr);
    const orm::PropertyDescriptor* type =
        TIBF_BuildingInfo::descriptor().findProperty(QStringLiteral("BuildingType"));
    ASSERT_NE(type->attribute<ValueListAttribute>(), nullptr);
    EXPECT_EQ(type->attribute<ValueListAttribute>()->typeName, QStringLiteral("IBF_VL_BuildingType"));
    EXPECT_TRUE(type->attribute<ValueListAttribute>()->allowManualEntries);
}

// The reflection operations over the audit entities.
TEST(ReflectionNamesTest, AnchorTypeLookupsAndListTypes) {
    // The local registry holds both user-extension classes. GetAnchorClass returns the one
    // carrying the anchor attribute, and the simple-name lookup matches case exactly.
    orm::TMappingExplorer registry;
    for (const orm::EntityDescriptor* d :
         {&TIZW_UserExtension::descriptor(), &TIBF_UserExtension::descriptor(), &TIBF_File::descriptor(),
          &TIBF_Area::descriptor()})
        registry.registerClass(*d);
    EXPECT_EQ(GetAnchorClass(registry), &TIBF_UserExtension::descriptor());
    EXPECT_EQ(TRttiContextHelper::FindTypeBySimpleName(QStringLiteral("TIBF_File"), registry),
              &TIBF_File::descriptor());
    EXPECT_EQ(TRttiContextHelper::FindTypeBySimpleName(QStringLiteral("tibf_file"), registry), nullptr);
    // The full type name of a list member wraps the target's qualified name in TList<>, which
    // IsGenericTList recognises.
    const QString areas = TIBF_File::descriptor().findMember(QStringLiteral("Areas"))->fullTypeName();
    EXPECT_EQ(areas, QStringLiteral("TList<DeroraDU.BuildingFoundation.TIBF_Area>"));
    EXPECT_TRUE(TRttiTypeHelper::IsGenericTList(areas));
    TIBF_Area area;
    // GetProperty finds the property even though the name's case differs.
    EXPECT_EQ(TObjectHelper::GetProperty(&area, QStringLiteral("name"))->name, QStringLiteral("Name"));
    const orm::MemberDescriptor* type = TIBF_File::descriptor().findMember(QStringLiteral("FileType"));
    // FileType has 13 names, and name 12 matches the ordinal of MonitorInspection checked below.
    ASSERT_EQ(type->enumNames.size(), 13);
    EXPECT_EQ(type->enumNames.at(12), QStringLiteral("MonitorInspection"));
}

// Each enumerator's ordinal is its position in the declaration, counting from 0.
TEST(EnumerationTest, OrdinalsFollowDeclarationOrder) {
    EXPECT_EQ(static_cast<int>(TEnumFileType::MonitorInspection), 12);
    EXPECT_EQ(static_cast<int>(TEnumFileType::VerificationData), 7);
    EXPECT_EQ(static_cast<int>(TEnumFileState::Done), 2);
    EXPECT_EQ(static_cast<int>(TEnumTimeRecordSource::Portal), 1);
}

} // namespace
} // namespace vorn::domaintest
