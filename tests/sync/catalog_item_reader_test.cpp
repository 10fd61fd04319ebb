#include "domain/entities/area_item.h"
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
    std::unique_ptr<TIBF_AreaItem> item(GetAreaItemObject(kItemId, QStringLiteral("Lighting")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ID, kItemId);
    EXPECT_EQ(item->Name(), QStringLiteral("T8 lamp \u00e9"));
    EXPECT_EQ(item->ClassIdentifier(), QStringLiteral("Lighting"));
    EXPECT_EQ(item->ItemCount().ValueOrDefault(), 12);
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
