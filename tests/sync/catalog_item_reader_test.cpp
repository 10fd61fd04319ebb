#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/store/local_database.h"
#include "graph_test_support.h"
#include "sync/catalog_item_reader.h"
#include "sync/entity_graph_writer.h"
#include "tests/domain/temp_home.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace vorn {
namespace {

const QUuid kItemId = QUuid::fromString(QStringLiteral("{6F1A2B3C-4D5E-4F60-8172-93A4B5C6D7E8}"));

class CatalogItemReader : public testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        RegisterLocalStoreEntities();
        sync::InstallCatalogItemReader();
    }
    void TearDown() override {
        SetAreaItemGraphReader({});
        TempHome::TearDown();
    }
    // One catalog line: id, four plain fields, the entity graph raw in quotes.
    void writeCatalog(const QString& className, const QString& json) {
        QDir().mkpath(dataFolder() + QStringLiteral("/CSV"));
        QFile file(dataFolder() + QStringLiteral("/CSV/") + className + QStringLiteral(".csv"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((kItemId.toString(QUuid::WithBraces).toUpper() + QStringLiteral(",\"Lamp\",a,b,1,\"") +
                    json + QStringLiteral("\"\r\n"))
                       .toUtf8());
    }
};

TEST_F(CatalogItemReader, DecodesACatalogLineIntoAFreshAreaItem) {
    writeCatalog(QStringLiteral("Lighting"),
                 QStringLiteral("{\"$typename\":\"IBF_AreaItem\",\"$id\":1,\"$selfcontained\":true,"
                                "\"ID\":\"%1\",\"Name\":\"T8 lamp \u00e9\",\"ClassIdentifier\":\"Lighting\","
                                "\"ItemCount\":12}")
                     .arg(kItemId.toString(QUuid::WithBraces).toUpper()));
    const AreaItemGraph item(GetAreaItemObject(kItemId, QStringLiteral("Lighting")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ID, kItemId);
    EXPECT_EQ(item->Name(), QStringLiteral("T8 lamp \u00e9"));
    EXPECT_EQ(item->ClassIdentifier(), QStringLiteral("Lighting"));
    EXPECT_EQ(item->ItemCount().ValueOrDefault(), 12);
}

// The item's area lists the item itself, and a controlled item points back at
// it: the graph is freed whole, each entity once (the sanitizers see a leak or
// a second delete).
TEST_F(CatalogItemReader, AnItemIsFreedWithEverythingItReferences) {
    writeCatalog(
        QStringLiteral("Lighting"),
        QStringLiteral("{\"$typename\":\"IBF_AreaItem\",\"$id\":1,\"ID\":\"%1\","
                       "\"Area\":{\"$typename\":\"IBF_Area\",\"$id\":2,"
                       "\"ID\":\"{00000000-0000-0000-0000-000000000004}\",\"AreaItems\":[{\"$ref\":1}]},"
                       "\"Organization\":{\"$typename\":\"IZW_Organization\","
                       "\"ID\":\"{00000000-0000-0000-0000-000000000005}\"},"
                       "\"ControlledItems\":[{\"$typename\":\"IBF_ControlAreaItem\","
                       "\"ID\":\"{00000000-0000-0000-0000-000000000006}\",\"Control\":{\"$ref\":1}}]}")
            .arg(kItemId.toString(QUuid::WithBraces).toUpper()));
    const AreaItemGraph item(GetAreaItemObject(kItemId, QStringLiteral("Lighting")));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->Area(), nullptr);
    EXPECT_EQ(item->Area()->AreaItems().value(0), item.get());
    EXPECT_NE(item->Organization(), nullptr);
    ASSERT_EQ(item->ControlledItems().size(), 1);
    EXPECT_EQ(item->ControlledItems().at(0)->Control(), item.get());
}

TEST_F(CatalogItemReader, BrokenDocumentsRaiseAndLeaveNothingBehind) {
    // Truncated JSON, and a document whose root is not an area item.
    EXPECT_ANY_THROW(sync::ReadCatalogItemGraph(QByteArrayLiteral("{\"$typename\":\"IBF_AreaItem\",")));
    writeCatalog(QStringLiteral("Program"),
                 QStringLiteral("{\"$typename\":\"IBF_Program\",\"$id\":1,\"ID\":\"%1\"}")
                     .arg(kItemId.toString(QUuid::WithBraces).toUpper()));
    EXPECT_EQ(GetAreaItemObject(kItemId, QStringLiteral("Program")), nullptr);
}

// An item written by the entity-graph writer reads back as the same graph of
// fresh instances, which its deleter frees whole.
TEST_F(CatalogItemReader, AWrittenItemGraphReadsBackAsTheSameGraph) {
    synctest::EntityPool pool;
    const synctest::SmallGraph g = synctest::buildSmallGraph(pool);
    // A nullable GUID holding the all-zero GUID is written as null, like no value.
    g.store->SetCompareID(Nullable<QUuid>());
    const QString text = sync::TTarvickJsonSerializer().ToJson(g.lamp);
    const AreaItemGraph item(dynamic_cast<TIBF_AreaItem*>(sync::ReadCatalogItemGraph(text.toUtf8())));
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item.get(), g.lamp);
    const synctest::SyncedGraphDump before(g.lamp);
    const synctest::SyncedGraphDump after(item.get());
    EXPECT_EQ(after.lines().keys(), before.lines().keys());
    for (auto it = before.lines().cbegin(); it != before.lines().cend(); ++it)
        EXPECT_EQ(after.lines().value(it.key()).toStdString(), it.value().toStdString())
            << it.key().toStdString();
    EXPECT_EQ(sync::TTarvickJsonSerializer().ToJson(item.get()), text);
}

// A damaged document whose members refuse the objects it gives them (of
// another class) still reads; the refused objects, which the graph no longer
// reaches, are freed with the read (the leak checker sees any left behind).
TEST_F(CatalogItemReader, ObjectsADamagedDocumentLeavesOutsideTheGraphAreFreed) {
    const QString id = kItemId.toString(QUuid::WithBraces).toUpper();
    const QString area =
        QStringLiteral("{\"$typename\":\"IBF_Area\",\"ID\":\"{00000000-0000-0000-0000-000000000004}\"}");
    const QString organization = QStringLiteral(
        "{\"$typename\":\"IZW_Organization\",\"ID\":\"{00000000-0000-0000-0000-000000000005}\"}");
    const struct Case {
        const char* what;
        QString members;
        bool hasArea;
        bool hasOrganization;
    } cases[] = {
        {"both in the right places", "\"Area\":" + area + ",\"Organization\":" + organization, true, true},
        {"swapped", "\"Area\":" + organization + ",\"Organization\":" + area, false, false},
        {"an organization as the area", "\"Area\":" + organization, false, false},
        {"an area as a controlled item",
         "\"ControlledItems\":[" + area + "],\"Organization\":" + organization, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString json =
            QStringLiteral("{\"$typename\":\"IBF_AreaItem\",\"ID\":\"%1\",").arg(id) + c.members + u'}';
        const AreaItemGraph item(dynamic_cast<TIBF_AreaItem*>(sync::ReadCatalogItemGraph(json.toUtf8())));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ID, kItemId);
        EXPECT_EQ(item->Area() != nullptr, c.hasArea);
        EXPECT_EQ(item->Organization() != nullptr, c.hasOrganization);
        EXPECT_TRUE(item->ControlledItems().isEmpty());
    }
}

} // namespace
} // namespace vorn
