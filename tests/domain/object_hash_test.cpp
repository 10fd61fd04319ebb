/*
 * Tests GetObjectHash, which turns an entity into an upper-case hex digest of its property texts
 * joined with no separator. For area items, the fixture's map() installs a single class mapping in
 * the global areaItemClassMappings, and item() builds an item whose class identifier selects that
 * mapping. The hashed texts are the mapped members in mapping order, then the class identifier and
 * the name. SetUp registers the entity classes, and TearDown clears the mappings so no test sees
 * another's. The m_invariant member pins invariant format settings, because number and date texts,
 * and with them the hashes, follow the current settings.
 */
#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/info_records.h"
#include "domain/entities/project_info.h"
#include "domain/store/class_mappings.h"
#include "domain/store/local_database.h"
#include "domain/store/object_hash.h"
#include "domain/store/settings.h"
#include "platform/rtl/format_settings.h"
#include "tests/json/qt_print.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

const QString kEmptyInput = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");

class ObjectHash : public ::testing::Test {
protected:
    // As at program start: every class known, the hash installed.
    void SetUp() override { RegisterLocalStoreEntities(); }
    // areaItemClassMappings is shared global state, so it is cleared here or a mapping from one
    // test would still match items in the next.
    void TearDown() override { areaItemClassMappings.Clear(); }

    // One mapped member: column is the property name looked up on the target descriptor, and
    // excluded is passed as the mapping's own exclude-from-hash flag.
    struct Slot {
        const char* column;
        bool excluded = false;
    };
    // A mapping of "Lamp" (or another identifier) bound to the named area-item properties.
    static void map(std::initializer_list<Slot> members, const char* classIdentifier = "Lamp",
                    const char* target = "IBF_AreaItem") {
        // Clearing first means each call replaces the mapping rather than adding a second one,
        // which the second half of ItemsWithoutAUsableMappingHashEmptyInput relies on.
        areaItemClassMappings.Clear();
        auto mapping = std::make_unique<TAreaItemClassMapping>();
        mapping->ClassIdentifier = QString::fromLatin1(classIdentifier);
        mapping->TargetType = QString::fromLatin1(target);
        // Only the literal target "IBF_AreaItem" resolves properties on the area-item descriptor;
        // any other target uses the client-info one, so a test can build a mapping whose members
        // an area item does not have.
        const orm::EntityDescriptor& d = QString::fromLatin1(target) == u"IBF_AreaItem"
                                             ? TIBF_AreaItem::descriptor()
                                             : TIBF_ClientInfo::descriptor();
        for (const Slot& s : members) {
            const TRttiProperty* p = d.findProperty(QString::fromLatin1(s.column));
            // ASSERT in a void helper returns from map only, leaving no mapping installed, and the
            // message names the column that failed to resolve.
            ASSERT_NE(p, nullptr) << s.column;
            // Every argument but the property, its column name and the exclusion flag is a fixed
            // default.
            mapping->AddProperty(p, QString::fromLatin1(s.column), false, false, QString(), QString(),
                                 QString(), false, s.excluded);
        }
        areaItemClassMappings.Add(std::move(mapping));
    }
    static std::unique_ptr<TIBF_AreaItem> item(const char* name, const char* classIdentifier = "Lamp") {
        auto i = std::make_unique<TIBF_AreaItem>();
        i->SetClassIdentifier(QString::fromLatin1(classIdentifier));
        i->SetName(QString::fromUtf8(name));
        return i;
    }
    ScopedFormatSettings m_invariant{FormatSettings::invariant()};
};

TEST_F(ObjectHash, MappedPropertiesInOrderThenClassIdentifierAndName) {
    // F2 drops out through its Slot flag and MaterialCost through its entity-level exclusion,
    // while the unset DeemedSavingGas gives the empty text; the true B1 gives "-1", the
    // nullable-Boolean form.
    map({{"F1"}, {"I1"}, {"B1"}, {"S100_1"}, {"F2", true}, {"Area"}, {"MaterialCost"}, {"DeemedSavingGas"}});
    auto lamp = item("T8 é");
    lamp->SetF(1, 1.5);
    lamp->SetI(1, -3);
    lamp->SetB(1, true);
    lamp->SetS100(1, QStringLiteral("x"));
    lamp->SetF(2, 9.0);         // excluded by the mapping
    lamp->SetMaterialCost(4.0); // excluded on the entity
    auto area = std::make_unique<TIBF_Area>();
    lamp->SetArea(area.get()); // a reference is never hashed
    // MD5 of "1.5" "-3" "-1" "x" "" "Lamp" "T8 ?"
    EXPECT_EQ(GetObjectHash(lamp.get()), QStringLiteral("0732A4D9C7FDC01D81008F37373C0F17"));
}

// Null members add no text and nothing marks a member's position, so F1=5 and F2=5 both hash as
// "5LampFixture", as the last check shows.
TEST_F(ObjectHash, NullSlotsContributeNothing) {
    map({{"F1"}, {"F2"}});
    auto allNull = item("Fixture");
    EXPECT_EQ(GetObjectHash(allNull.get()),
              QStringLiteral("DCD8F43FE2DFEFEB68D80F80DD781705")); // "LampFixture"
    auto first = item("Fixture");
    first->SetF(1, 5.0);
    auto second = item("Fixture");
    second->SetF(2, 5.0);
    EXPECT_EQ(GetObjectHash(first.get()),
              QStringLiteral("97F8AD5AE968320A60D03F0FAC0020F1")); // "5LampFixture"
    EXPECT_EQ(GetObjectHash(first.get()), GetObjectHash(second.get()));
}

TEST_F(ObjectHash, DoubleTextUsesTheGeneralFormat) {
    map({{"F1"}});
    struct Case {
        double value;
        const char* hash;
    };
    // Each value is written to F1 and must hash to the digest of its general-format text followed
    // by "LampX".
    const Case cases[] = {
        {0.000001, "07A3A7A91112B59CB146F8B737033004"},              // "1E-6"
        {123456789012345.0, "F4297FBDFF6F7D4CAD514AE4128C1E12"},     // fixed up to 15 digits
        {0.00001, "030AB983B0B9A5D7DEF9079FA6C5FDC9"},               // fixed from 0.00001 on
        {0.000025, "499CF2738558D43D34E0A791F2BC4D06"},              // "0.000025"
        {-9.99999999999999e-05, "AC9EC49A726ADD88E0AE601998739F67"}, // "-0.0000999999999999999"
    };
    for (const Case& c : cases) {
        auto x = item("X");
        x->SetF(1, c.value);
        EXPECT_EQ(GetObjectHash(x.get()), QString::fromLatin1(c.hash)) << c.value;
    }
    // Only the decimal separator changes, to show that the hash follows the current format
    // settings rather than a fixed culture.
    FormatSettings comma = FormatSettings::invariant();
    comma.decimalSeparator = u',';
    // This scope overrides the fixture's invariant settings for the rest of the test.
    ScopedFormatSettings german(comma);
    auto x = item("X");
    x->SetF(1, 2.5);
    EXPECT_EQ(GetObjectHash(x.get()), QStringLiteral("FB0B512B05511C03C42C194E2DF4DC02")); // "2,5LampX"
}

TEST_F(ObjectHash, ItemsWithoutAUsableMappingHashEmptyInput) {
    map({{"F1"}});
    auto unmapped = item("Fixture", "NoSuchClass");
    unmapped->SetF(1, 1.0);
    // An unknown class identifier still yields a digest, of no input at all, not an empty string.
    EXPECT_EQ(GetObjectHash(unmapped.get()), kEmptyInput);
    // A mapping of another target class would read members the item does not have.
    map({{"S100_1"}}, "ClientThing", "IBF_ClientInfo");
    // The identifier matches a mapping, but its target is not the area-item type, so no member is
    // read and the result is the same digest as for no mapping.
    auto foreign = item("Fixture", "ClientThing");
    EXPECT_EQ(GetObjectHash(foreign.get()), kEmptyInput);
}

TEST_F(ObjectHash, AreasHashEmptyAndOtherEntitiesHashEveryProperty) {
    TIBF_Area area;
    // An area gives an empty QString, which is distinct from the digest of empty input above.
    EXPECT_EQ(GetObjectHash(&area), QString());
    TBOTableHash tableHash;
    tableHash.SetTypeName(QStringLiteral("a"));
    tableHash.SetHash(QStringLiteral("b"));
    // Without a class mapping, every property is hashed in declaration order, here type name then
    // hash.
    EXPECT_EQ(GetObjectHash(&tableHash), QStringLiteral("187EF4436122D1CC2F40DC2B92F0EBA0")); // "ab"
    // Plain Booleans give "1"/"0", nullable ones "-1"/"0", a null one nothing.
    TQOSyncState state;
    state.SetIsFirstSyncDone(true);
    state.SetIsUserLoaded(true);
    EXPECT_EQ(GetObjectHash(&state), QStringLiteral("AA18A763F2AC8EA38D88771B0E084638")); // "00010000-1"
}

TEST_F(ObjectHash, DateTimesUseTheLocaleTimeSeparatorAndEnumerationsTheirOrdinal) {
    // A time record hashes its sync date and its source; the time of day and the backlink never.
    FormatSettings dotted = FormatSettings::invariant();
    dotted.timeSeparator = u'.';
    struct Case {
        QDateTime syncDate;
        FormatSettings settings;
        const char* hash;
    };
    // The 89 milliseconds check that the millisecond field is written with three digits, "089".
    const QDateTime stamp(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    const Case cases[] = {
        // "1899-12-30 00:00:00.000" "0": an unset date-time is day zero, the source its first value
        {QDateTime(), FormatSettings::invariant(), "0A09B4AE39974B7F1CB75AD0F9EDF148"},
        // "2026-03-04 05:06:07.089" "1"
        {stamp, FormatSettings::invariant(), "4F2D6901657610AB53A444218ABD982D"},
        // "2026-03-04 05.06.07.089" "1"
        {stamp, dotted, "FF9C032F65DF0E55F19010DA5A59DDED"},
    };
    for (const Case& c : cases) {
        // Each case installs its own settings, so the dotted time separator does not leak into
        // later cases.
        ScopedFormatSettings locale(c.settings);
        TIBF_TimeRecord record;
        record.SetSyncDate(c.syncDate);
        // In the unset case the source stays at its first value and gives "0". The usage time set
        // here never shows in the hash.
        if (c.syncDate.isValid()) {
            record.SetSource(TEnumTimeRecordSource::Portal);
            record.SetUsageTime(QTime(1, 2));
        }
        EXPECT_EQ(GetObjectHash(&record), QString::fromLatin1(c.hash)) << c.syncDate.toString().toStdString();
    }
}

TEST_F(ObjectHash, MembersExcludedOnTheEntityNeverContribute) {
    // Notes and the dynamic-visibility text of a project info carry ExcludeFromHash.
    TIBF_ProjectInfo project;
    project.SetClassIdentifier(QStringLiteral("P"));
    project.SetNotes(QStringLiteral("n"));
    project.SetDynamicVisibility(QStringLiteral("{}"));
    // Only the class identifier "P" is hashed, since the notes and dynamic-visibility text are
    // excluded on the entity.
    EXPECT_EQ(GetObjectHash(&project), QStringLiteral("44C29EDB103A2872F519AD0C9A0FDAAA")); // "P"
}

TEST_F(ObjectHash, TheSavingHookStoresTheHash) {
    map({{"F1"}});
    auto lamp = item("Fixture");
    lamp->SetF(1, 5.0);
    // The item and its value match NullSlotsContributeNothing, so the stored ID must equal that
    // test's "5LampFixture" digest.
    lamp->OnSaving();
    EXPECT_EQ(lamp->AreaItemHashID(), QStringLiteral("97F8AD5AE968320A60D03F0FAC0020F1"));
    EXPECT_TRUE(lamp->LastModifiedDate().isValid());
}

} // namespace
} // namespace vorn
