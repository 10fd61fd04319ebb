/*
 * Checks the text the entity-graph writer produces for a small fixture graph, both as parsed JSON
 * and character by character. Each test gets a fresh pool and graph from `SetUp`, and `write`
 * keeps the raw text in `text` for checks that the parsed value cannot show, such as escapes and
 * counts of markers. The tests cover the header members, how entities are numbered in the order
 * they are first met, back-references, members left out, how values are encoded, and the errors
 * that abandon a document.
 */
#include "sync/entity_graph_writer.h"

#include "domain/entities/organization.h"
#include "graph_test_support.h"
#include "platform/json/json_error.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn::sync {
namespace {

using synctest::EntityPool;
using synctest::guidText;

// Because gtest builds a new fixture object for every test, entities added by one test never reach
// another.
class EntityGraphWriter : public ::testing::Test {
protected:
    void SetUp() override { g = synctest::buildSmallGraph(pool); }

    // Both forms come from one call: the parsed value for structural checks, and `text` for exact
    // spelling.
    json::Value write(orm::Entity* entity) {
        text = writer.ToJson(entity);
        return json::parse(text);
    }

    EntityPool pool;
    synctest::SmallGraph g{};
    TTarvickJsonSerializer writer;
    QString text;
};

TEST_F(EntityGraphWriter, LiteralDocumentOfOneEntity) {
    auto* schedule = pool.make<TIBF_OperatingSchedule>(42);
    schedule->SetName(QStringLiteral("Night / Day"));
    schedule->SetHoursPerYear(1234.5);
    // The header always comes first, in this order. Numbers carry a fraction even when whole
    // (`1.0`), `"/"` is escaped as `"\/"`, and members without a value are written as `null`
    // rather than left out.
    EXPECT_EQ(writer.ToJson(schedule),
              R"({"$typename":"IBF_OperatingSchedule","$id":1.0,"$selfcontained":true,)"
              R"("ID":"{00000000-0000-0000-0000-000000000042}","Name":"Night \/ Day","File":null,)"
              R"("HoursPerYear":1234.5,"HoursPerYearInPeak":null})");
}

TEST_F(EntityGraphWriter, HeaderAndBackReferences) {
    const json::Value doc = write(g.file);
    // At least three members are needed because the first three are the header checked next.
    ASSERT_GE(doc.memberCount(), 3);
    EXPECT_EQ(doc.member(0).name, "$typename");
    EXPECT_EQ(doc.member(0).value.stringValue(), "IBF_File");
    EXPECT_EQ(doc.member(1).name, "$id");
    EXPECT_EQ(doc.member(1).value.numberText(), "1.0");
    EXPECT_EQ(doc.member(2).name, "$selfcontained");
    EXPECT_TRUE(doc.member(2).value.toBool());
    EXPECT_EQ(doc.find(u"ID")->stringValue(), guidText(3));

    // Both areas refer back to the file by its number; no nested object is self-contained.
    const json::Value& areas = *doc.find(u"Areas");
    ASSERT_EQ(areas.size(), 2);
    for (const json::Value& area : areas.elements()) {
        // The file is the first entity written, so it is number 1, and every back-reference to it
        // is `{"$ref":1.0}`.
        EXPECT_EQ(json::toJsonString(*area.find(u"File")), R"({"$ref":1.0})");
        EXPECT_EQ(area.find(u"$selfcontained"), nullptr);
    }
    // Items of the office refer back to it by the office's own number.
    const json::Value& office = areas.at(0);
    const QString officeNumber = office.find(u"$id")->numberText();
    for (const json::Value& item : office.find(u"AreaItems")->elements())
        EXPECT_EQ(item.find(u"Area")->find(u"$ref")->numberText(), officeNumber);
    // Counting in the raw text shows the marker appears once in the whole document, on the
    // top-level object only.
    EXPECT_EQ(text.count(QStringLiteral("\"$selfcontained\"")), 1);
}

TEST_F(EntityGraphWriter, NumbersFollowTheOrderOfFirstMeeting) {
    const json::Value doc = write(g.file);
    // Every entity gets its number before its members: a depth-first walk
    // meets the numbers 1, 2, 3, ... in document order.
    std::vector<QString> numbers;
    // The entity's own `$id` is recorded before its members are visited, so the walk is pre-order
    // and matches the order in which the writer hands out numbers.
    std::function<void(const json::Value&)> walk = [&](const json::Value& v) {
        if (v.isArray())
            for (const json::Value& e : v.elements())
                walk(e);
        if (!v.isObject()) return;
        if (const json::Value* id = v.find(u"$id")) numbers.push_back(id->numberText());
        for (const json::Member& m : v.members())
            walk(m.value);
    };
    walk(doc);
    ASSERT_EQ(numbers.size(), 9u); // file, 2 areas, 2 items, utility, tier, schedule, program stub
    // Position i must hold number i+1: index 0 gives "1.0" and index 8 gives "9.0", with no gaps
    // or repeats.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], QString::number(i + 1) + QStringLiteral(".0"));
}

TEST_F(EntityGraphWriter, MarkedMembers) {
    const json::Value doc = write(g.file);
    // These members are missing from the object entirely, not written as `null`.
    for (const char* left : {"Building", "AssignedToUsers", "VisibleToUsers"})
        EXPECT_EQ(doc.find(QString::fromLatin1(left)), nullptr) << left;
    const json::Value* program = doc.find(u"Program");
    ASSERT_NE(program, nullptr);
    // The program is written as a stub of exactly three members: type name, number and ID, with
    // none of its own data.
    EXPECT_EQ(program->memberCount(), 3);
    EXPECT_EQ(program->member(0).value.stringValue(), "IBF_Program");
    EXPECT_EQ(program->member(1).name, "$id");
    EXPECT_EQ(program->member(2).name, "ID");
    EXPECT_EQ(program->member(2).value.stringValue(), guidText(2));
    // Items leave their organisation out.
    const json::Value& lamp = doc.find(u"Areas")->at(0).find(u"AreaItems")->at(0);
    EXPECT_EQ(lamp.find(u"Organization"), nullptr);
    // The item is written in full apart from the one omitted member.
    EXPECT_NE(lamp.find(u"ClassIdentifier"), nullptr);
}

TEST_F(EntityGraphWriter, TopLevelEntityMetAgainIsABackReference) {
    auto* schedule = pool.make<TIBF_OperatingSchedule>(50);
    schedule->SetFile(g.file);
    g.file->Operating_Schedules().append(schedule);
    // Written as the top-level entity, the schedule is number 1, which makes the file nested
    // inside it number 2.
    const json::Value doc = write(schedule);
    const json::Value& file = *doc.find(u"File");
    EXPECT_EQ(file.find(u"$id")->numberText(), "2.0");
    EXPECT_EQ(file.find(u"$selfcontained"), nullptr);
    // The schedule inside the file's list is the top-level entity: a back-reference.
    bool found = false;
    for (const json::Value& s : file.find(u"Operating_Schedules")->elements())
        found = found || json::toJsonString(s) == R"({"$ref":1.0})";
    EXPECT_TRUE(found);
}

TEST_F(EntityGraphWriter, ValueEncodings) {
    auto* record = pool.make<TIBF_TimeRecord>(60);
    record->SetUsageTime(QTime(8, 30));
    const json::Value timeDoc = write(record);
    // Times are written with milliseconds. An unset date is written as an empty string, and an
    // absent reference as `null`.
    EXPECT_EQ(timeDoc.find(u"UsageTime")->stringValue(), "08:30:00.000");
    EXPECT_EQ(timeDoc.find(u"SyncDate")->stringValue(), ""); // the date 0
    EXPECT_EQ(timeDoc.find(u"Source")->stringValue(), "VORN");
    EXPECT_EQ(timeDoc.find(u"Backlink")->kind(), json::Kind::Null);

    const json::Value doc = write(g.file);
    EXPECT_EQ(doc.find(u"FileState")->stringValue(), "InProgress");
    EXPECT_EQ(doc.find(u"FileType")->stringValue(), "ProposalData");
    EXPECT_TRUE(doc.find(u"Locked")->toBool());
    // Doubles get enough digits to read back the same value, and whole numbers keep `.0`, so 2
    // becomes "2.0".
    EXPECT_EQ(doc.find(u"Default_Operating_Schedule")->numberText(), "0.10000000000000001");
    EXPECT_EQ(doc.find(u"FileTypeIndex")->numberText(), "2.0");
    EXPECT_EQ(doc.find(u"LastModifiedDate")->stringValue(), "2024-05-01 10:15:30.250");
    EXPECT_EQ(doc.find(u"ProposalResults")->kind(), json::Kind::Null);  // nullable text without value
    EXPECT_EQ(doc.find(u"Attachments")->stringValue(), "");             // plain empty text
    EXPECT_EQ(doc.find(u"ToDo")->size(), 0);                            // empty list
    EXPECT_EQ(doc.find(u"ClientInfo")->kind(), json::Kind::Null);       // no reference
    EXPECT_EQ(doc.find(u"AuditScriptDatas")->kind(), json::Kind::Null); // field name less "F"

    const json::Value& office = doc.find(u"Areas")->at(0);
    EXPECT_EQ(office.find(u"AreaCount")->numberText(), "7.0");
    EXPECT_EQ(office.find(u"Depth")->numberText(), "-3.0");
    // Very large and very small doubles use exponent form and carry no `.0`.
    EXPECT_EQ(office.find(u"F3")->numberText(), "1E20");
    EXPECT_FALSE(office.find(u"B2")->toBool());
    EXPECT_EQ(office.find(u"S100_1")->stringValue(), "");
    EXPECT_EQ(office.find(u"CompareID")->stringValue(), guidText(99));
    EXPECT_EQ(doc.find(u"Areas")->at(1).find(u"CompareID")->kind(), json::Kind::Null); // the all-zero GUID
    EXPECT_EQ(office.find(u"AreaItems")->at(0).find(u"F1")->numberText(), "1.5E-5");
    // The integer member is written through the same number form as doubles, fraction included.
    EXPECT_EQ(office.find(u"AreaItems")->at(0).find(u"I20")->numberText(), "-2147483648.0");
}

TEST_F(EntityGraphWriter, Base64MembersAndStringEscapes) {
    write(g.file);
    const json::Value doc = json::parse(text);
    const QString encoded = doc.find(u"FileMeasures")->stringValue();
    EXPECT_TRUE(encoded.contains(QStringLiteral("\r\n")));
    // The encoded value holds line breaks, yet it still decodes back to the stored text.
    EXPECT_EQ(orm::json::Base64ToText(encoded), g.file->FileMeasures().Value());
    // In the text the lines break as \r\n and every "/" is escaped.
    const qsizetype at = text.indexOf(QStringLiteral("\"FileMeasures\":\""));
    ASSERT_GE(at, 0);
    // The value's text starts 16 characters after `at`, the length of `"FileMeasures":"`. The
    // search for the closing quote starts there, and since Base64 holds no quote it ends at the
    // value's end.
    const QString raw = text.mid(at, text.indexOf(u'"', at + 16) - at);
    EXPECT_TRUE(raw.contains(QStringLiteral("\\r\\n")));
    EXPECT_TRUE(raw.contains(QStringLiteral("\\/")));
    for (qsizetype i = 0; i < raw.size(); ++i)
        if (raw[i] == u'/') {
            EXPECT_EQ(raw[i - 1], u'\\') << i;
        }
    // Control characters are escaped, so the document stays valid JSON.
    EXPECT_TRUE(text.contains(QStringLiteral(R"(line one\nline two\ttab \u0001 control)")));
    // Checking the raw text shows that no unescaped control character got through.
    EXPECT_FALSE(text.contains(QChar(1)));
}

TEST_F(EntityGraphWriter, EachCallStartsAFreshDocument) {
    const json::Value first = write(g.file);
    const json::Value second = write(g.file);
    // No numbering or seen-entity state survives between calls: the second document is equal to
    // the first and starts again at 1.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second.find(u"$id")->numberText(), "1.0");
    EXPECT_NE(second.find(u"Areas")->at(0).find(u"Name"), nullptr); // written in full again
}

TEST_F(EntityGraphWriter, ExcludedNamesAndNullEntity) {
    // Exclusion goes by field name with the leading "F", and the lower-case "fareas" still removes
    // `Areas`, so the match ignores case.
    writer.excludedPropertyNames << QStringLiteral("fareas") << QStringLiteral("FFileID");
    const json::Value doc = write(g.file);
    EXPECT_EQ(doc.find(u"Areas"), nullptr);
    EXPECT_EQ(doc.find(u"FileID"), nullptr);
    EXPECT_NE(doc.find(u"FileState"), nullptr);
    // A null entity gives the JSON literal rather than an empty string or an exception.
    EXPECT_EQ(writer.ToJson(nullptr), "null");
}

TEST_F(EntityGraphWriter, NumbersJsonCannotHoldAbandonTheDocument) {
    g.office->SetWidth(std::nan(""));
    // JSON has no form for NaN, so the whole call throws instead of writing a partial document.
    EXPECT_THROW(writer.ToJson(g.file), json::EJsonWriteError);
    g.office->SetWidth(2.0);
    EXPECT_NO_THROW(writer.ToJson(g.file)); // nothing of the failed call remains
}

TEST_F(EntityGraphWriter, OrdinalEnumerationMode) {
    orm::TJsonSettings settings;
    settings.EnumMode = orm::TJsonEnumMode::Ordinal;
    // The ordinal mode writes an enumeration by position, so `InProgress` becomes 1.0 instead of
    // its name.
    TTarvickJsonSerializer ordinal(orm::TMappingExplorer::Default(), settings);
    const json::Value doc = json::parse(ordinal.ToJson(g.file));
    EXPECT_EQ(doc.find(u"FileState")->numberText(), "1.0");
}

TEST_F(EntityGraphWriter, EnumerationOutsideItsValuesIsAnError) {
    // An enumeration value with no name or position among the type's values cannot be written in
    // either mode, so the writer throws.
    g.file->SetFileState(static_cast<TEnumFileState>(9));
    EXPECT_THROW(writer.ToJson(g.file), orm::EMemberTypeNotSupported);
}

TEST_F(EntityGraphWriter, DeepGraphsEndInAnErrorNotAStackOverflow) {
    TIZW_Organization* previous = nullptr;
    TIZW_Organization* top = nullptr;
    // Each organisation points to the next, giving a chain 1000 deep. Writing it hits the writer's
    // depth limit and throws `EJsonWriteError` before the call stack runs out.
    for (int i = 0; i < 1000; ++i) {
        auto* org = pool.make<TIZW_Organization>(1000 + i);
        if (previous) previous->SetIsSubOrganizationOf(org);
        if (!top) top = org;
        previous = org;
    }
    EXPECT_THROW(writer.ToJson(top), json::EJsonWriteError);

    // A cycle of references is written once with a back-reference.
    auto* a = pool.make<TIZW_Organization>(3000);
    auto* b = pool.make<TIZW_Organization>(3001);
    a->SetIsSubOrganizationOf(b);
    b->SetIsSubOrganizationOf(a);
    const json::Value doc = write(a);
    // a is number 1 and b is nested inside it, so b's reference back to a becomes `{"$ref":1.0}`
    // and the cycle ends.
    EXPECT_EQ(json::toJsonString(*doc.find(u"IsSubOrganizationOf")->find(u"IsSubOrganizationOf")),
              R"({"$ref":1.0})");
}

TEST_F(EntityGraphWriter, LazyObjectOfAProxyInformation) {
    TJsonProxyInfo info;
    info.isList = true;
    info.className = QStringLiteral("IBF_File");
    info.memberName = QStringLiteral("Areas");
    info.key = QVariant(QStringLiteral("k/1"));
    // Proxy information is written as a small lazy object: kind, key, class and member in this
    // order, with the key's `/` escaped like any other string.
    EXPECT_EQ(writer.ToJson(info), R"({"$proxy":"list","key":"k\/1","class":"IBF_File","member":"Areas"})");
}

} // namespace
} // namespace vorn::sync
