#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/store/local_database.h"
#include "sync/catalog_item_reader.h"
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

} // namespace
} // namespace vorn
