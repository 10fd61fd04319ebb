// "Select Item for Debugging" through its real widgets, on a catalog in a
// temporary data folder and a store with one class mapping: the search
// index, the catalog filter, the preview after each kind of choice, and the
// choice forgotten when the project is replaced.

#include "ide/select_item_dialog.h"

#include "domain/paths.h"
#include "domain/store/local_database.h"
#include "ide/key_value_grid.h"
#include "sync/catalog_item_reader.h"
#include "tests/ide/keyboard_events.h"
#include "tests/project/project_data_store.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

const QString kItemId = QStringLiteral("{6F1A2B3C-4D5E-4F60-8172-93A4B5C6D7E8}");

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList previewLines(const TFormSelectItem& dialog) {
    QStringList lines;
    for (const KeyValueRow& row : dialog.preview().model().rows())
        lines << row.key + u'=' + row.value;
    return lines;
}

class SelectItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.addClassMapping("LED Fixture", "", {{"Wattage", "F1"}});
        sync::InstallCatalogItemReader();
        writeFile(GetSearchIndexFilename(),
                  "\"Troffer >><<LED>><< 2x4\",LED Fixture,\"" + kItemId.toUtf8() +
                      "\",x,Troffer\r\n"
                      "\"Boiler, gas\",boiler,{00000000-0000-0000-0000-000000000002},x,Boiler\r\n"
                      "short,line\r\n"
                      "\"Sneaky\",../../etc,{00000000-0000-0000-0000-000000000003},x,Up\r\n"
                      "\r\n"
                      "Troffer bare,led fixture,{00000000-0000-0000-0000-000000000004},x,Bare\r\n");
        writeFile(GetCSVFileName(QStringLiteral("LED Fixture")),
                  kItemId.toUtf8() + ",\"Troffer\",a,b,1,\"" +
                      QStringLiteral("{\"$typename\":\"IBF_AreaItem\",\"$id\":1,\"$selfcontained\":true,"
                                     "\"ID\":\"%1\",\"Name\":\"Troffer\",\"ClassIdentifier\":\"LED Fixture\","
                                     "\"F1\":32}")
                          .arg(kItemId)
                          .toUtf8() +
                      "\"\r\n");
        dialog.project = &project;
        dialog.setLog([this](const QString& line) { log << line; });
    }
    void TearDown() override { SetAreaItemGraphReader({}); }

    projecttest::AuditStore store;
    TProject project;
    TFormSelectItem dialog;
    QStringList log;
};

TEST_F(SelectItemTest, IndexLinesAreReadSkippedAndFiltered) {
    dialog.prepare();
    dialog.show();
    EXPECT_EQ(dialog.pages().currentIndex(), 2);
    EXPECT_EQ(dialog.catalogFilter().rowCount(), 3);
    EXPECT_EQ(dialog.catalogFilter().item(0)->searchstring, "Troffer \"LED\" 2x4");
    EXPECT_EQ(dialog.catalogFilter().item(1)->searchstring, "Boiler, gas");
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains("line 3")) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains("line 4")) << log[1].toStdString();

    dialog.catalogClasses().setCurrentText("led fixture");
    ASSERT_EQ(dialog.catalogClasses().currentText(), "led fixture"); // the registry's lower-case key
    EXPECT_EQ(dialog.catalogFilter().rowCount(), 2);
    dialog.search().setText("led troffer");
    EXPECT_EQ(dialog.catalogFilter().rowCount(), 1);
    dialog.findChild<QPushButton*>("btnClear")->click();
    EXPECT_EQ(dialog.catalogFilter().rowCount(), 1); // the search text still applies
    dialog.search().clear();
    EXPECT_EQ(dialog.catalogFilter().rowCount(), 3);
}

TEST_F(SelectItemTest, ChoosingACatalogEntryFillsThePreview) {
    dialog.prepare();
    dialog.show();
    dialog.catalogList().clicked(dialog.catalogFilter().index(0, 0));
    ASSERT_NE(dialog.selectedItem(), nullptr) << log.join('\n').toStdString();
    EXPECT_EQ(dialog.selectedItem(), &project.areaItemTempData);
    EXPECT_EQ(dialog.selectedExistingItem(), &project.existingAreaItemTempData);
    const QStringList preview = previewLines(dialog);
    EXPECT_TRUE(preview.contains("Wattage=32")) << preview.join('\n').toStdString();
    EXPECT_TRUE(preview.contains("Internal.Name=Troffer"));
    EXPECT_TRUE(project.existingAreaItemTempData.contains("Existing.Wattage"));
    // An entry whose catalog file is missing changes nothing.
    dialog.catalogList().clicked(dialog.catalogFilter().index(1, 0));
    EXPECT_EQ(previewLines(dialog), preview);
}

// Only an exact braced GUID names a catalog item; a damaged id is reported
// and leaves the choice as it was, even when its digits name a real item.
TEST_F(SelectItemTest, CatalogEntryWithDamagedItemIdIsRefused) {
    dialog.prepare();
    const QString bare = kItemId.mid(1, 36);
    for (const QString& itemId :
         {kItemId + "x", kItemId.chopped(1), bare, "{" + bare + "}}", QString("{A}")}) {
        log.clear();
        dialog.chooseCatalogEntry({"Troffer", "Troffer", "LED Fixture", itemId});
        EXPECT_EQ(dialog.selectedItem(), nullptr) << itemId.toStdString();
        EXPECT_EQ(log.join('\n').toStdString(), ("'" + itemId + "' is not a valid GUID value").toStdString());
    }
    dialog.chooseCatalogEntry({"Troffer", "Troffer", "LED Fixture", kItemId.toLower()});
    EXPECT_EQ(dialog.selectedItem(), &project.areaItemTempData);
}

TEST_F(SelectItemTest, NewItemAndProjectItemChoicesAndTheirReset) {
    dialog.prepare();
    dialog.newClasses().setCurrentText("led fixture");
    dialog.findChild<QPushButton*>("btnNew")->click();
    EXPECT_TRUE(previewLines(dialog).contains("Existing.IsDefined=True"));
    EXPECT_TRUE(previewLines(dialog).contains("Wattage=0"));
    EXPECT_TRUE(project.existingAreaItemTempData.contains("Existing.Wattage"));

    const QUuid id = QUuid::createUuid();
    auto item = std::make_shared<TResultDictionary>();
    auto name = std::make_shared<TResult>();
    name->dataType = TResultDatatype::rdtString;
    name->valueString = "Lamp";
    item->add("Internal.Name", name);
    project.areaItemsData.add(id, item);
    dialog.prepare();
    ASSERT_EQ(dialog.projectItems().count(), 1);
    dialog.chooseProjectItem(id);
    EXPECT_EQ(dialog.selectedItem(), item.get());
    EXPECT_EQ(dialog.selectedExistingItem(), nullptr);

    dialog.clearSelection(); // the project was replaced
    EXPECT_EQ(dialog.selectedItem(), nullptr);
    EXPECT_TRUE(previewLines(dialog).isEmpty());
}

// Tab over "New", "Clear" or "cancel" and on: Return in the project list
// still presses "Ok".
TEST_F(SelectItemTest, ReturnPressesOkAfterTheFocusPassedOverAnotherButton) {
    dialog.prepare();
    for (const char* button : {"btnNew", "btnClear", "btnCancel"}) {
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        passFocusOver(*dialog.findChild<QPushButton*>(button));
        pressReturn(dialog.projectItems());
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << button;
    }
}

TEST(SearchIndexLine, SplitsAtCommasOnlyAndKeepsQuotedCommas) {
    EXPECT_EQ(SplitIndexLine("a b,\"c, d\",\"e\"\"f\",,g"), QStringList({"a b", "c, d", "e\"f", "", "g"}));
}

} // namespace
} // namespace vorn::ide
