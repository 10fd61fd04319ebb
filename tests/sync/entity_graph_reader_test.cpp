/*
 * Tests TTarvickJsonDeserializer, which turns parsed JSON documents into entity graphs:
 * "$typename" picks a registered class, "$id" and "$ref" numbers link back-references, and an
 * OnFindObject handler supplies the instance for each identity. The fixture registers the building
 * entities and hooks the handler to synctest::FreshInstances, which records each request in calls,
 * so a test can count how many objects were asked for. read and readAs parse text first; errorOf
 * turns a raised Exception into its message so cases can compare error texts. Later tests cover
 * server references, deferred loading, lazy proxies, ownership and type-name mapping.
 */
#include "sync/entity_graph_reader.h"

#include "domain/entities/organization.h"
#include "graph_test_support.h"
#include "platform/json/json_reader.h"
#include "platform/rtl/format_settings.h"
#include "sync/entity_graph_names.h"

#include <gtest/gtest.h>

namespace vorn::sync {
namespace {

using orm::EIncompatibleJsonValueType;
using synctest::guid;
using synctest::guidText;

// Type and format errors put this line before their detail; messages that quote the offending
// text, starting with a single quote, come without it, as ConversionErrors and GuidMembers check.
const char kPrefix[] = "Incompatible json value. Cannot serialize to the proper type.\r\n";

class EntityGraphReader : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBuildingFoundationEntities();
        // Set after registration; without a handler the reader cannot get instances and raises, as
        // the bare reader in IdentitiesFromOutsideAreChecked shows.
        reader.OnFindObject = fresh.handler();
    }

    orm::Entity* read(const QByteArray& text) { return reader.FromJson(json::parse(text)); }
    template <class T> T* readAs(const QByteArray& text) { return reader.FromJsonAs<T>(json::parse(text)); }

    // The message of the error reading `text` raises (empty when none).
    QString errorOf(const QByteArray& text) {
        // Only the framework's Exception is caught; any other exception ends the test.
        try {
            read(text);
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    }

    // Members are destroyed in reverse order, so reader and fresh go before the pool that fresh is
    // built on.
    synctest::EntityPool pool;
    synctest::FreshInstances fresh{pool, {}};
    TTarvickJsonDeserializer reader;
};

// A file as the service sends it: integer numbers, a GUID without braces,
// an ISO date with an offset, a back-reference, an unknown member.
const QByteArray kServerFile = R"({
  "$typename": "IBF_File", "$id": 1, "$selfcontained": true,
  "ID": "{00000000-0000-0000-0000-000000000003}",
  "FileID": "F-7", "FileState": "Done", "FileType": 2, "Locked": false,
  "FileMeasures": "W3sibWVhc3VyZSI6IkxFRFwvVDgifV0=",
  "FileProposals": "null",
  "LastModifiedDate": "2024-05-01T10:00:00+02:00",
  "Default_Operating_Schedule": 1.25,
  "Program": {"$typename": "IBF_Program", "$id": 2, "ID": "00000000-0000-0000-0000-000000000002"},
  "Areas": [
    {"$typename": "IBF_Area", "$id": 3, "ID": "{00000000-0000-0000-0000-000000000004}",
     "Name": "Office", "File": {"$ref": 1}, "AreaCount": "12", "Width": 3, "F2": null, "Tags": "a,b",
     "AreaItems": [
       {"$typename": "IBF_AreaItem", "$id": 4, "ID": "{00000000-0000-0000-0000-000000000006}",
        "Area": {"$ref": 3}, "Name": "Lamp", "ItemCount": 5, "F1": 2.5, "B3": true, "NoSuchMember": 1}
     ]},
    {"$ref": 3}, null, 17, {"$ref": 99}
  ],
  "NoSuchMember": {"x": 1}
})";

TEST_F(EntityGraphReader, ReadsTheServicesFileFormat) {
    auto* file = readAs<TIBF_File>(kServerFile);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->ID, guid(3));
    EXPECT_EQ(file->FileID(), "F-7");
    // FileState maps by name and FileType by ordinal: 2 reads as ProposalData.
    EXPECT_EQ(file->FileState(), TEnumFileState::Done);
    EXPECT_EQ(file->FileType(), TEnumFileType::ProposalData);
    EXPECT_FALSE(file->Locked());
    EXPECT_EQ(file->FileMeasures().Value(), R"([{"measure":"LED\/T8"}])");
    EXPECT_TRUE(file->FileProposals().HasValue());
    // The JSON text "null" counts as a value holding empty text, unlike a JSON null.
    EXPECT_EQ(file->FileProposals().Value(), ""); // "null" is empty text
    // The offset is applied: 10:00 at +02:00 is stored as 08:00 UTC.
    EXPECT_EQ(file->LastModifiedDate(), QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(file->Default_Operating_Schedule().Value(), 1.25);

    // The member name without its F prefix is accepted, and the braceless GUID still parses.
    ASSERT_NE(file->Program(), nullptr); // "Program" reaches the property "_Program"
    EXPECT_EQ(file->Program()->ID, guid(2));

    // Back-references included, elements that give nothing skipped.
    ASSERT_EQ(file->Areas().size(), 2);
    // Of the five array elements, the area object and its "$ref":3 give the same area; null, 17
    // and "$ref":99, a number never registered, give nothing and are dropped, which leaves 2.
    TIBF_Area* office = file->Areas().at(0);
    EXPECT_EQ(file->Areas().at(1), office);
    EXPECT_EQ(office->Name(), "Office");
    EXPECT_EQ(office->File(), file);
    // AreaCount arrives as the string "12" and still converts; Width 3 reads as 3.0; the explicit
    // null in F2 leaves no value.
    EXPECT_EQ(office->AreaCount().Value(), 12);
    EXPECT_EQ(office->Width().Value(), 3.0);
    EXPECT_FALSE(office->F(2).HasValue());
    ASSERT_EQ(office->AreaItems().size(), 1);
    TIBF_AreaItem* lamp = office->AreaItems().at(0);
    EXPECT_EQ(lamp->Area(), office);
    // NoSuchMember, in the item and at the top level, is ignored instead of raising.
    EXPECT_EQ(lamp->ItemCount().Value(), 5);
    EXPECT_EQ(lamp->F(1).Value(), 2.5);
    EXPECT_TRUE(lamp->B(3).Value());

    // The handler is asked once per identity, in document order, with the identity as written: the
    // Program's braceless GUID is passed on without braces.
    EXPECT_EQ(fresh.calls,
              QStringList({"TIBF_File " + guidText(3), "TIBF_Program 00000000-0000-0000-0000-000000000002",
                           "TIBF_Area " + guidText(4), "TIBF_AreaItem " + guidText(6)}));
    // Entities holds each distinct object once, not each occurrence: the repeated area adds
    // nothing.
    EXPECT_EQ(reader.Entities().size(), 4);
}

TEST_F(EntityGraphReader, IdentitiesAreReusedAcrossDocuments) {
    const QByteArray doc = R"({"$typename":"IBF_Area","$id":1,"ID":"{00000000-0000-0000-0000-000000000004}",
        "Name":"First","AreaItems":[
          {"$typename":"IBF_AreaItem","$id":2,"ID":"{00000000-0000-0000-0000-000000000006}","Name":"A"},
          {"$typename":"IBF_AreaItem","$id":3,"ID":"{00000000-0000-0000-0000-000000000006}","Name":"B"}]})";
    // Two elements with the same ID but different "$id" are one instance: the handler runs once
    // for the area and once for the item, and the later Name "B" overwrites "A".
    auto* area = readAs<TIBF_Area>(doc);
    EXPECT_EQ(fresh.calls.size(), 2);
    ASSERT_EQ(area->AreaItems().size(), 2);
    EXPECT_EQ(area->AreaItems().at(0), area->AreaItems().at(1));
    EXPECT_EQ(area->AreaItems().at(0)->Name(), "B");

    // A second document with the same GUID text reuses the cached object without calling the
    // handler; members it leaves out keep their values.
    auto* again =
        readAs<TIBF_Area>(R"({"$typename":"IBF_Area","$id":1,"ID":"{00000000-0000-0000-0000-000000000004}",
        "Name":"Second"})");
    EXPECT_EQ(again, area);
    EXPECT_EQ(area->Name(), "Second");
    EXPECT_EQ(area->AreaItems().size(), 2); // no list in the document: the list is left alone
    EXPECT_EQ(fresh.calls.size(), 2);
    // Another spelling of the same GUID is another object key.
    read(R"({"$typename":"IBF_Area","ID":"00000000-0000-0000-0000-000000000004"})");
    // Keys compare as text, so the braceless form needed a third handler call.
    EXPECT_EQ(fresh.calls.size(), 3);
}

TEST_F(EntityGraphReader, ArrayEmptiesTheListFirst) {
    synctest::EntityPool& p = pool;
    auto* area = p.make<TIBF_Area>(4);
    area->AreaItems() << p.make<TIBF_AreaItem>(70) << p.make<TIBF_AreaItem>(71);
    // The handler returns the prepared area for its own id and a fresh pool-owned instance for any
    // other, so the read updates a list that already holds items 70 and 71.
    reader.OnFindObject = [&](TCustomJsonDeserializer&, const orm::EntityDescriptor* cls, const QString& id,
                              orm::Entity*& result) {
        if (id == guidText(4))
            result = area;
        else
            result = p.adopt(orm::TMappingExplorer::Default().CreateInstance(*cls));
    };
    // An array that is present replaces the list: 70 and 71 are removed, the item 72 is added, and
    // the IBF_Area element is not, since the list holds area items.
    read(R"({"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}","AreaItems":[
        {"$typename":"IBF_AreaItem","$id":5,"ID":"{00000000-0000-0000-0000-000000000072}"},
        {"$typename":"IBF_Area","$id":6,"ID":"{00000000-0000-0000-0000-000000000073}"}]})");
    ASSERT_EQ(area->AreaItems().size(), 1); // the area element is of another class
    EXPECT_EQ(area->AreaItems().at(0)->ID, guid(72));
}

TEST_F(EntityGraphReader, ValueConversions) {
    // A comma decimal separator and a dot thousands separator show which conversions follow
    // regional settings: numbers written into text members and strings parsed as floats.
    ScopedFormatSettings comma([] {
        FormatSettings s;
        s.decimalSeparator = u',';
        s.thousandSeparator = u'.';
        return s;
    }());
    auto* area = readAs<TIBF_Area>(R"({"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}",
        "Name": 42, "Description": 2.5, "Location": true, "AreaType": null, "AreaNotes": {"a":1},
        "Width": "1,5", "Depth": 7, "Height": 7.0, "AreaCount": 7.0, "I1": 3.5, "I2": 4294967297,
        "CompareID": "00000000-0000-0000-0000-000000000099", "S100_1": null, "S100_2": "x"})");
    // Text members take any JSON scalar: 42 becomes "42" and true becomes "true", while null or an
    // object gives empty text.
    EXPECT_EQ(area->Name(), "42");
    EXPECT_EQ(area->Description(), "2,5"); // regional format
    EXPECT_EQ(area->Location(), "true");
    EXPECT_EQ(area->AreaType(), "");
    EXPECT_EQ(area->AreaNotes(), "");
    // The string "1,5" parses with the regional comma as 1.5; Depth 7 reads as a float and
    // AreaCount 7.0 as an integer.
    EXPECT_EQ(area->Width().Value(), 1.5);
    EXPECT_EQ(area->Depth().Value(), 7.0);
    EXPECT_EQ(area->Height().Value(), 7.0);
    EXPECT_EQ(area->AreaCount().Value(), 7); // the writer's "7.0"
    EXPECT_EQ(area->I(1).Value(), 0);        // a fraction gives the zero value
    EXPECT_EQ(area->I(2).Value(), 1);        // lower 32 bits
    // A braceless GUID string fills the nullable GUID; S100_1 given null is left without a value,
    // while S100_2 holds "x".
    EXPECT_EQ(area->CompareID().Value(), guid(99));
    EXPECT_FALSE(area->S100(1).HasValue());
    EXPECT_EQ(area->S100(2).Value(), "x");
}

TEST_F(EntityGraphReader, WritersDateFormsReadBack) {
    // A time in the writer's "hh:mm:ss.zzz" form is read, an empty date string gives an invalid
    // date instead of an error, and the enum is read by its name.
    auto* record = readAs<TIBF_TimeRecord>(
        R"({"$typename":"IBF_TimeRecord","ID":"{00000000-0000-0000-0000-000000000060}",
        "UsageTime":"08:30:00.000","SyncDate":"","Source":"Portal"})");
    EXPECT_EQ(record->UsageTime(), QTime(8, 30));
    EXPECT_FALSE(record->SyncDate().isValid());
    EXPECT_EQ(record->Source(), TEnumTimeRecordSource::Portal);
    // The second form: a date with a space separator and fractional seconds is taken as UTC, .5
    // being 500 ms; null clears the time; the float 1.0 for the enum raises nothing.
    record = readAs<TIBF_TimeRecord>(
        R"({"$typename":"IBF_TimeRecord","ID":"{00000000-0000-0000-0000-000000000060}",
        "SyncDate":"2024-02-29 23:59:58.5","UsageTime":null,"Source":1.0})");
    EXPECT_EQ(record->SyncDate(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 500), Qt::UTC));
    EXPECT_FALSE(record->UsageTime().isValid());
}

TEST_F(EntityGraphReader, ListDocuments) {
    // A top-level array gives one entry per element that yields an entity: the area, its "$ref"
    // repeat and the item; null and 5 are dropped, leaving 3.
    const QList<orm::Entity*> list = reader.FromJsonList(json::parse(QByteArray(R"([
        {"$typename":"IBF_Area","$id":1,"ID":"{00000000-0000-0000-0000-000000000004}"},
        {"$ref":1}, null, 5,
        {"$typename":"IBF_AreaItem","$id":2,"ID":"{00000000-0000-0000-0000-000000000006}","Area":{"$ref":1}}])")));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0), list.at(1));
    EXPECT_EQ(static_cast<TIBF_AreaItem*>(list.at(2))->Area(), list.at(0));
    // An object where a list is expected gives an empty list, not an error.
    EXPECT_TRUE(reader.FromJsonList(json::parse(QByteArray("{}"))).isEmpty());
}

TEST_F(EntityGraphReader, ConversionErrors) {
    struct Case {
        const char* members;
        const char* message; // prefixed by the incompatible-value text unless it starts with "'"
    } cases[] = {
        {R"("Locked": 1)", "Locked: (Boolean): Not a JSON boolean"},
        {R"("Locked": "true")", "Locked: (Boolean): Not a JSON boolean"},
        {R"("LastModifiedDate": 5)", "(TDateTime): Not a JSON String"},
        {R"("LastModifiedDate": "1 May")", "'1 May' is not a valid date and time"},
        {R"("FileTypeIndex": "7a")", "'7a' is not a valid integer value"},
        {R"("Default_Operating_Schedule": "1.x")", "'1.x' is not a valid floating point value"},
        {R"("FileState": "Closed")", "FileState: \"Closed\" is not a value of TEnumFileState"},
        {R"("FileState": 3)", "FileState: 3 is not an ordinal of TEnumFileState"},
        {R"("FileState": -1)", "FileState: -1 is not an ordinal of TEnumFileState"},
        {R"("Building": "x")", ""}, // through its property: no reference, no error
        {R"("FBuilding": "x")", "(Proxy): Expected JSON Object, Array or Null"},
        {R"("FAreas": 5)", "(Proxy): Expected JSON Object, Array or Null"},
    };
    // Each member goes into a minimal IBF_File. Booleans must be JSON booleans, neither 1 nor
    // "true"; enums take a known name or an ordinal in range, so 3 and -1 fail; "Building" goes
    // through the property and is ignored, while the field names "FBuilding" and "FAreas" get the
    // reference check.
    for (const Case& c : cases) {
        const QByteArray doc =
            QByteArray(R"({"$typename":"IBF_File","ID":"{00000000-0000-0000-0000-000000000003}",)") +
            c.members + '}';
        QString expected = QString::fromUtf8(c.message);
        // An empty expected message means the read must succeed.
        if (!expected.isEmpty() && !expected.startsWith(u'\'')) expected.prepend(QLatin1String(kPrefix));
        EXPECT_EQ(errorOf(doc), expected) << c.members;
    }
}

TEST_F(EntityGraphReader, GuidMembers) {
    // A non-string GUID is a type error and carries kPrefix; an unparsable string has only the
    // quoted message; null leaves no value.
    EXPECT_EQ(
        errorOf(R"({"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}","CompareID":5})"),
        QLatin1String(kPrefix) + "(TGUID): Not a JSON String or NULL");
    EXPECT_EQ(
        errorOf(R"({"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}","CompareID":"zz"})"),
        "'zz' is not a valid GUID value");
    auto* area = readAs<TIBF_Area>(
        R"({"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}","CompareID":null})");
    EXPECT_FALSE(area->CompareID().HasValue());
}

TEST_F(EntityGraphReader, ReferenceNumbersAndScopes) {
    // "$ref" to a number registered only outside a self-contained object, and
    // to a number registered later, gives nothing.
    auto* file =
        readAs<TIBF_File>(R"({"$typename":"IBF_File","$id":1,"ID":"{00000000-0000-0000-0000-000000000003}",
        "Areas":[{"$typename":"IBF_Area","$id":2,"$selfcontained":true,"ID":"{00000000-0000-0000-0000-000000000004}",
                  "File":{"$ref":1}},
                 {"$typename":"IBF_Area","$id":3,"ID":"{00000000-0000-0000-0000-000000000005}","File":{"$ref":4}},
                 {"$typename":"IBF_Area","$id":4,"ID":"{00000000-0000-0000-0000-000000000007}","File":{"$ref":1.0}}]})");
    // Area 2 is self-contained, so the outer "$id" 1 is out of its reach; area 3 refers forward to
    // "$id" 4, which is not yet registered when that reference is read.
    ASSERT_EQ(file->Areas().size(), 3);
    EXPECT_EQ(file->Areas().at(0)->File(), nullptr);
    EXPECT_EQ(file->Areas().at(1)->File(), nullptr);
    EXPECT_EQ(file->Areas().at(2)->File(), file); // an integral 1.0, as the writer writes it

    // The same number inside a self-contained object and outside it is fine; twice in one scope is not.
    EXPECT_EQ(errorOf(R"({"$typename":"IBF_File","$id":1,"ID":"{00000000-0000-0000-0000-000000000003}",
        "Areas":[{"$typename":"IBF_Area","$id":1,"$selfcontained":true,"ID":"{00000000-0000-0000-0000-000000000004}"}]})"),
              "");
    // Here "$id" 1 appears again without "$selfcontained", so it falls in the file's scope.
    EXPECT_EQ(errorOf(R"({"$typename":"IBF_File","$id":1,"ID":"{00000000-0000-0000-0000-000000000003}",
        "Areas":[{"$typename":"IBF_Area","$id":1,"ID":"{00000000-0000-0000-0000-000000000004}"}]})"),
              QLatin1String(kPrefix) + "Duplicate $id 1");

    // A "$ref" must be an integral JSON number in range: a fraction, a string, a value one past 32
    // bits and a huge double all raise, as does a fractional "$id".
    for (const char* bad :
         {R"({"$ref":1.5})", R"({"$ref":"1"})", R"({"$ref":4294967297})", R"({"$ref":1E300})"})
        EXPECT_THROW(read(bad), EIncompatibleJsonValueType) << bad;
    EXPECT_THROW(read(R"({"$typename":"IBF_Area","$id":2.5,"ID":"{00000000-0000-0000-0000-000000000004}"})"),
                 EIncompatibleJsonValueType);
}

TEST_F(EntityGraphReader, ObjectsThatGiveNoEntity) {
    // null, an empty array, an empty object, an unresolved "$ref" and a typed object without an ID
    // all give nullptr, and none of them calls the handler.
    EXPECT_EQ(read("null"), nullptr);
    EXPECT_EQ(read("[]"), nullptr);
    EXPECT_EQ(read("{}"), nullptr);
    EXPECT_EQ(read(R"({"$ref":1})"), nullptr);
    EXPECT_EQ(read(R"({"$typename":"IBF_Area","Name":"no identity"})"), nullptr);
    EXPECT_TRUE(fresh.calls.isEmpty());
}

TEST_F(EntityGraphReader, IdentitiesFromOutsideAreChecked) {
    EXPECT_EQ(errorOf(R"({"$typename":"IBF_Area","ID":"not a guid"})"),
              "'not a guid' is not a valid GUID value");
    // An ID or "$typename" that is not a string raises the type error.
    EXPECT_THROW(read(R"({"$typename":"IBF_Area","ID":4})"), EIncompatibleJsonValueType);
    EXPECT_THROW(read(R"({"$typename":7,"ID":"{00000000-0000-0000-0000-000000000004}"})"),
                 EIncompatibleJsonValueType);
    // A second, different identity in the same object would move the instance.
    EXPECT_EQ(errorOf(R"({"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}",
                         "id":"{00000000-0000-0000-0000-000000000005}"})"),
              QLatin1String(kPrefix) +
                  "Conflicting id \"{00000000-0000-0000-0000-000000000005}\" in an object "
                  "with ID {00000000-0000-0000-0000-000000000004}");
    // The caller's handler must supply an instance of the class, carrying that identity if any.
    TTarvickJsonDeserializer bare;
    // With no OnFindObject handler no instance can be had, which raises instead of giving nullptr.
    EXPECT_THROW(bare.FromJson(json::parse(QByteArray(
                     R"({"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}"})"))),
                 EIncompatibleJsonValueType);
    TTarvickJsonDeserializer checking;
    auto* wrongClass = pool.make<TIBF_File>();
    auto* otherId = pool.make<TIBF_Area>(8);
    orm::Entity* answer = nullptr;
    checking.OnFindObject = [&](TCustomJsonDeserializer&, const orm::EntityDescriptor*, const QString&,
                                orm::Entity*& r) { r = answer; };
    // The handler's answer is checked: nullptr, an instance of another class, and an area carrying
    // ID 8 instead of 4 all raise.
    for (orm::Entity* e : {static_cast<orm::Entity*>(nullptr), static_cast<orm::Entity*>(wrongClass),
                           static_cast<orm::Entity*>(otherId)}) {
        answer = e;
        EXPECT_THROW(
            checking.FromJson(json::parse(QByteArray(
                R"({"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}","Name":"x"})"))),
            EIncompatibleJsonValueType);
    }
    // The refusal comes before any member is applied, so the wrong instance never gets Name "x".
    EXPECT_EQ(otherId->Name(), "");
}

TEST_F(EntityGraphReader, NestingBeyondTheBoundIsAnError) {
    json::Value root = json::Value::object();
    json::Value* current = &root;
    // Builds a chain of organizations, each nested in the IsSubOrganizationOf of the one before,
    // five levels past kMaxEntityNesting; distinct GUIDs keep every level a separate object.
    for (int i = 0; i < kMaxEntityNesting + 5; ++i) {
        current->add(QStringLiteral("$typename"), json::Value::string(QStringLiteral("IZW_Organization")));
        current->add(QStringLiteral("ID"), json::Value::string(guidText(1000 + i)));
        current->add(QStringLiteral("IsSubOrganizationOf"), json::Value::object());
        current = current->find(u"IsSubOrganizationOf");
    }
    // The reader must stop with the incompatible-value error mentioning "nest deeper" rather than
    // descend without bound.
    try {
        reader.FromJson(root);
        FAIL() << "no error";
    } catch (const EIncompatibleJsonValueType& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nest deeper"))) << e.message().toStdString();
    }
}

TEST_F(EntityGraphReader, ServerReferences) {
    auto* file = readAs<TIBF_File>(R"({"$typename":"IBF_File","ID":"{00000000-0000-0000-0000-000000000003}",
        "Areas":[{"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}"}]})");
    // A server reference to a key this reader knows resolves to that entity.
    auto* second =
        readAs<TIBF_AreaItem>(R"({"$typename":"IBF_AreaItem","ID":"{00000000-0000-0000-0000-000000000007}",
        "Area":{"$reference":"single","class":"IBF_AreaItem","member":"Area","$id":"{00000000-0000-0000-0000-000000000007}",
                "$typename":"IBF_Area","key":"{00000000-0000-0000-0000-000000000004}"}})");
    // A "$reference" whose key matches an entity this reader already holds resolves to that entity
    // at once; without "key" it fails with "Missing key", and an indicator other than "single" is
    // refused.
    EXPECT_EQ(second->Area(), file->Areas().at(0));
    EXPECT_EQ(errorOf(R"({"$reference":"single","class":"c","member":"m","$id":"x","$typename":"IBF_Area"})"),
              QLatin1String(kPrefix) + "Missing key");
    EXPECT_EQ(errorOf(R"({"$reference":"many"})"), QLatin1String(kPrefix) + "Invalid $reference indicator");
}

TEST_F(EntityGraphReader, ServerReferenceKeyThatIsNoGuidNeverReachesTheHandler) {
    const struct {
        const char* key;
        const char* message;
    } cases[] = {
        {R"("not a guid")", "'not a guid' is not a valid GUID value"},
        {"null", "'null' is not a valid GUID value"},
        {"5", "'5' is not a valid GUID value"},
        {R"("{00000000-0000-0000-0000-000000000004")",
         "'{00000000-0000-0000-0000-000000000004' is not a valid GUID value"},
    };
    // Whatever JSON type the key has, it must parse as a GUID: null and 5 are quoted by their JSON
    // text, and an unclosed brace fails too; the handler is never asked and nothing is deferred.
    for (const auto& c : cases) {
        const QByteArray doc = QByteArray(R"({"$reference":"single","class":"IBF_AreaItem","member":"Area",)"
                                          R"("$id":"x","$typename":"IBF_Area","key":)") +
                               c.key + '}';
        EXPECT_EQ(errorOf(doc), QString::fromLatin1(c.message)) << c.key;
    }
    EXPECT_TRUE(fresh.calls.isEmpty());
    EXPECT_EQ(reader.DeferredLoadListCount(), 0);
}

TEST_F(EntityGraphReader, DeferredServerReferences) {
    // This handler supplies only area items, so the referenced area is not found and the reference
    // is deferred instead of failing.
    reader.OnFindObject = [this](TCustomJsonDeserializer&, const orm::EntityDescriptor* cls, const QString&,
                                 orm::Entity*& r) {
        if (cls && cls->className == QLatin1String("TIBF_AreaItem"))
            r = pool.adopt(orm::TMappingExplorer::Default().CreateInstance(*cls));
    };
    auto* item =
        readAs<TIBF_AreaItem>(R"({"$typename":"IBF_AreaItem","ID":"{00000000-0000-0000-0000-000000000006}",
        "Area":{"$reference":"single","class":"IBF_AreaItem","member":"Area","$id":"{00000000-0000-0000-0000-000000000006}",
                "$typename":"IBF_Area","key":"{00000000-0000-0000-0000-000000000004}"}})");
    EXPECT_EQ(item->Area(), nullptr);
    // The deferred entry records the owning class, the member, the target class and that it is a
    // single reference, not a list element; an index past the end raises.
    ASSERT_EQ(reader.DeferredLoadListCount(), 1);
    const TDeferredLoadItem& deferred = reader.DeferredLoadListGet(0);
    EXPECT_EQ(deferred.className, "TIBF_AreaItem");
    EXPECT_EQ(deferred.classMemberName, "Area");
    EXPECT_EQ(deferred.itemType, "TIBF_Area");
    EXPECT_FALSE(deferred.isListMember);
    EXPECT_THROW(reader.DeferredLoadListGet(1), EArgumentOutOfRangeException);
    // Without OnTryResolveFromDatabase resolution fails; once it is set, its answer is assigned to
    // the member, and removing the entry is left to the caller.
    EXPECT_FALSE(reader.TryResolveReference(deferred));

    auto* area = pool.make<TIBF_Area>(4);
    reader.OnTryResolveFromDatabase = [&](TCustomJsonDeserializer&, const TDeferredLoadItem&,
                                          orm::Entity*& r) { r = area; };
    EXPECT_TRUE(reader.TryResolveReference(deferred));
    EXPECT_EQ(item->Area(), area);
    reader.DeferredLoadListRemoveItem(deferred);
    EXPECT_EQ(reader.DeferredLoadListCount(), 0);
}

TEST_F(EntityGraphReader, LazyObjects) {
    auto* file = readAs<TIBF_File>(R"({"$typename":"IBF_File","ID":"{00000000-0000-0000-0000-000000000003}",
        "FClientInfo":{"$proxy":"single","key":"k","class":"IBF_File","member":"ClientInfo"}})");
    // A "$proxy" under the field name FClientInfo leaves the member unset.
    EXPECT_EQ(file->ClientInfo(), nullptr);
    const json::Value lazy =
        json::parse(QByteArray(R"({"$proxy":"LIST","key":7,"class":"IBF_File","member":"Areas"})"));
    // The uppercase "LIST" counts as a list and a numeric key is kept; a proxy without "class"
    // raises.
    const TJsonProxyInfo info = reader.ProxyInfoFromJson(TTarvickJsonDeserializer::Wrap(lazy));
    EXPECT_TRUE(info.isList);
    EXPECT_EQ(info.key.toLongLong(), 7);
    EXPECT_EQ(info.memberName, "Areas");
    const json::Value noClass = json::parse(QByteArray(R"({"$proxy":"single","member":"Areas"})"));
    EXPECT_THROW(reader.ProxyInfoFromJson(TTarvickJsonDeserializer::Wrap(noClass)),
                 EIncompatibleJsonValueType);
    const json::Value blob =
        json::parse(QByteArray(R"({"$lazyblob":true,"key":"k","class":"C","member":"M"})"));
    EXPECT_EQ(reader.BlobInfoFromJson(TTarvickJsonDeserializer::Wrap(blob)).memberName, "M");
}

TEST_F(EntityGraphReader, ResultOfAnotherClassIsRefused) {
    // readAs checks the class of the result: an area where a file was asked for raises.
    EXPECT_THROW(
        readAs<TIBF_File>(R"({"$typename":"IBF_Area","ID":"{00000000-0000-0000-0000-000000000004}"})"),
        EIncompatibleJsonValueType);
}

TEST_F(EntityGraphReader, OwningReaderDeletesEachEntityOnce) {
    auto owning = std::make_unique<TTarvickJsonDeserializer>();
    // With SetOwnsEntities set, the reader deletes the instances the handler created when it is
    // itself destroyed.
    owning->SetOwnsEntities(true);
    int created = 0;
    owning->OnFindObject = [&](TCustomJsonDeserializer&, const orm::EntityDescriptor* cls, const QString&,
                               orm::Entity*& r) {
        ++created;
        r = orm::TMappingExplorer::Default().CreateInstance(*cls);
    };
    owning->FromJson(json::parse(kServerFile));
    // The second read finds all four identities cached, so the handler runs four times in total
    // and nothing is owned twice.
    owning->FromJson(json::parse(kServerFile)); // the same identities again
    EXPECT_EQ(created, 4);
    EXPECT_EQ(owning->Entities().size(), 4);
    owning.reset(); // ASan reports a double delete or a leak
}

struct TypeNameCase {
    const char* name;
    const char* mapped;
    const char* cls; // resolved class, "" for none
};

TEST(EntityGraphTypeNames, MappingAndResolution) {
    RegisterBuildingFoundationEntities();
    // Mapping puts "T" before the last dotted part when it begins with "I" or "i"; other names
    // pass unchanged. Resolution ignores the namespace but is case-sensitive, so "TiBF_Area" finds
    // no class, and empty or dot-only names find none.
    const TypeNameCase cases[] = {
        {"IBF_Area", "TIBF_Area", "TIBF_Area"},
        {"Namespace.IBF_Area", "Namespace.TIBF_Area", "TIBF_Area"},
        {"Namespace.iBF_Area", "Namespace.TiBF_Area", ""},
        {"DeroraDU.BuildingFoundation.IBF_File", "DeroraDU.BuildingFoundation.TIBF_File", "TIBF_File"},
        {"BF_Area", "BF_Area", ""},
        {"TIBF_Area", "TIBF_Area", "TIBF_Area"},
        {"", "", ""},
        {".", ".", ""},
    };
    for (const TypeNameCase& c : cases) {
        EXPECT_EQ(TCustomJsonDeserializer::XAFTypeNameToLocalTypeName(QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.mapped))
            << c.name;
        const orm::EntityDescriptor* d =
            FindClassByTypeName(orm::TMappingExplorer::Default(), QString::fromLatin1(c.name));
        EXPECT_EQ(d ? d->className : QString(), QString::fromLatin1(c.cls)) << c.name;
    }
    // The reverse drops only a leading capital "T".
    EXPECT_EQ(XAFEntityName(QStringLiteral("TIBF_File")), "IBF_File");
    EXPECT_EQ(XAFEntityName(QStringLiteral("tIBF_File")), "tIBF_File");
}

} // namespace
} // namespace vorn::sync
