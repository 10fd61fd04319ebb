#include "graph_test_support.h"
#include "platform/json/json_reader.h"
#include "sync/entity_graph_reader.h"
#include "sync/entity_graph_writer.h"

#include "tests/domain/entity_test_support.h"

#include <gtest/gtest.h>

namespace vorn::sync {
namespace {

using synctest::EntityPool;
using synctest::SyncedGraphDump;

void expectSameDump(const SyncedGraphDump& before, const SyncedGraphDump& after) {
    EXPECT_EQ(before.lines().keys(), after.lines().keys());
    for (auto it = before.lines().cbegin(); it != before.lines().cend(); ++it)
        EXPECT_EQ(after.lines().value(it.key()).toStdString(), it.value().toStdString())
            << it.key().toStdString();
}

// Members without a property of their own name, set through the mapping layer.
void setHiddenMembers(synctest::SmallGraph& g) {
    const orm::TMappingExplorer& x = orm::TMappingExplorer::Default();
    x.SetMemberValue(*g.office, *TIBF_Area::descriptor().findMember(QStringLiteral("Tags")),
                     QStringLiteral("north;wing"));
    x.SetMemberValue(*g.lamp, *TIBF_AreaItem::descriptor().findMember(QStringLiteral("OtherCosts")), 12.25);
    g.file->SetAuditScriptData(QStringLiteral("{\"steps\":[]}"));
    g.utility->SetJSONData(QStringLiteral("[1,2]"));
}

TEST(EntityGraphRoundTrip, SmallGraphThroughWriterAndReader) {
    EntityPool pool;
    synctest::SmallGraph g = synctest::buildSmallGraph(pool);
    setHiddenMembers(g);
    // A nullable GUID holding the all-zero GUID is written as null, like no value.
    g.store->SetCompareID(Nullable<QUuid>());
    const SyncedGraphDump before(g.building);
    EXPECT_GT(before.lines().size(), 400);

    const QString text = TTarvickJsonSerializer().ToJson(g.building);
    EntityPool readPool;
    synctest::FreshInstances fresh{readPool, {}};
    TTarvickJsonDeserializer reader;
    reader.OnFindObject = fresh.handler();
    auto* building = reader.FromJsonAs<TIBF_Building>(json::parse(text));
    ASSERT_NE(building, nullptr);
    EXPECT_NE(building, g.building);
    EXPECT_EQ(fresh.calls.size(), 10); // every entity once, the program through its stub

    expectSameDump(before, SyncedGraphDump(building));
    // What the document does not carry stays unset.
    TIBF_File* file = building->Files().at(0);
    EXPECT_EQ(file->Building(), nullptr);
    EXPECT_EQ(file->Program()->Title(), "");
    // Writing what was read gives the same text.
    EXPECT_EQ(TTarvickJsonSerializer().ToJson(building), text);
}

class EntityGraphStore : public domaintest::StoreFixture {};

TEST_F(EntityGraphStore, StoredGraphIsLoadedWhileWrittenAndFilledInPlaceWhenRead) {
    EntityPool pool;
    synctest::SmallGraph g = synctest::buildSmallGraph(pool);
    manager().TarvickSaveWithID(g.file);
    pool.releaseAll(); // the store manages every entity of the graph now
    const QUuid fileId = g.file->ID;
    reopen();

    TIBF_File* file = manager().Find<TIBF_File>(fileId);
    ASSERT_NE(file, nullptr);
    const orm::EntityDescriptor& d = TIBF_File::descriptor();
    EXPECT_FALSE(manager().Explorer().IsLoaded(*file, *d.findMember(QStringLiteral("Areas"))));
    EXPECT_FALSE(manager().Explorer().IsLoaded(*file, *d.findMember(QStringLiteral("Program"))));
    const QString text = TTarvickJsonSerializer().ToJson(file);
    json::Value doc = json::parse(text);
    ASSERT_EQ(doc.find(u"Areas")->size(), 2);
    EXPECT_EQ(doc.find(u"Areas")->at(0).find(u"AreaItems")->size(), 2);
    EXPECT_EQ(doc.find(u"Program")->find(u"ID")->stringValue(), synctest::guidText(2));

    // The synchronisation's way: the instance of an identity comes from the store.
    reopen();
    TTarvickJsonDeserializer reader;
    EntityPool fresh;
    int created = 0;
    reader.OnFindObject = [&](TCustomJsonDeserializer&, const orm::EntityDescriptor* cls, const QString& id,
                              orm::Entity*& result) {
        result = manager().Find(*cls, QUuid::fromString(id));
        if (!result) {
            ++created;
            result = fresh.adopt(manager().Explorer().CreateInstance(*cls));
        }
    };
    // The document now lists only the store area, renamed.
    json::Value& areas = *doc.find(u"Areas");
    json::Value store = areas.at(1);
    store.find(u"Name")->operator=(json::Value::string(QStringLiteral("Back store")));
    areas = json::Value::array();
    areas.append(store);
    auto* read = reader.FromJsonAs<TIBF_File>(doc);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(read, manager().Find<TIBF_File>(fileId));
    ASSERT_EQ(read->Areas().size(), 1);
    EXPECT_EQ(read->Areas().at(0)->Name(), "Back store");
    EXPECT_EQ(read->Areas().at(0)->File(), read);
}

} // namespace
} // namespace vorn::sync
