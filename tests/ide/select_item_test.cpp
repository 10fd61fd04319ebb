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
#include <QFocusEvent>
#include <QItemSelectionModel>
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

// The rows the catalog list highlights, by their row in the list.
std::vector<int> highlightedRows(const TFormSelectItem& dialog) {
    std::vector<int> rows;
    for (const QModelIndex& index : dialog.catalogList().selectionModel()->selectedRows())
        rows.push_back(index.row());
    return rows;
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

    // Adds a project item named `name` and answers its dictionary.
    const TResultDictionary* addProjectItem(const QString& name) {
        auto item = std::make_shared<TResultDictionary>();
        auto text = std::make_shared<TResult>();
        text->dataType = TResultDatatype::rdtString;
        text->valueString = name;
        item->add("Internal.Name", text);
        project.areaItemsData.add(QUuid::createUuid(), item);
        return item.get();
    }
    // The dialog shown on its catalog page.
    void showCatalog() {
        dialog.prepare();
        dialog.show();
        dialog.pages().setCurrentIndex(1);
    }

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
    // The preview shows its keys whole.
    const KeyValueGrid& preview = dialog.preview();
    EXPECT_GT(preview.columnWidth(0), preview.fontMetrics().horizontalAdvance("Existing.IsDefined"));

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

// Arrow keys choose as a click does, in both lists, and Return then accepts
// that choice. Only a row the author moves to chooses: the list taking the
// focus does not.
TEST_F(SelectItemTest, KeyboardChoosesTheRowMovedTo) {
    addProjectItem("Boiler");
    const TResultDictionary* lamp = addProjectItem("Lamp");
    dialog.prepare();
    dialog.show();
    dialog.pages().setCurrentIndex(0);
    passFocusOver(dialog.projectItems());
    EXPECT_EQ(dialog.selectedItem(), nullptr);
    pressKey(dialog.projectItems(), Qt::Key_Down);
    pressKey(dialog.projectItems(), Qt::Key_Down);
    EXPECT_EQ(dialog.selectedItem(), lamp);
    EXPECT_TRUE(previewLines(dialog).contains("Internal.Name=Lamp"));
    pressReturn(dialog.projectItems());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedItem(), lamp);

    dialog.setResult(QDialog::Rejected);
    showCatalog();
    passFocusOver(dialog.catalogList());
    EXPECT_EQ(dialog.selectedItem(), lamp);
    pressKey(dialog.catalogList(), Qt::Key_Down);
    pressKey(dialog.catalogList(), Qt::Key_Up);
    ASSERT_EQ(dialog.selectedItem(), &project.areaItemTempData) << log.join('\n').toStdString();
    EXPECT_TRUE(previewLines(dialog).contains("Wattage=32"));
    EXPECT_EQ(highlightedRows(dialog), std::vector<int>{0});
    EXPECT_TRUE(dialog.projectItems().selectedItems().isEmpty()); // the project item is no longer the choice
    pressReturn(dialog.catalogList());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedItem(), &project.areaItemTempData);
}

void focusIn(QWidget& widget, Qt::FocusReason reason) {
    QFocusEvent in(QEvent::FocusIn, reason);
    QApplication::sendEvent(&widget, &in);
}

// A list taking the focus without a current row chooses nothing and keeps
// no current row, however the focus came: Down then selects its first row,
// the next Down the second, and Up the first again. A list showing the
// choice goes on from it.
TEST_F(SelectItemTest, AListTakingTheFocusChoosesNothingAndDownStartsAtItsFirstRow) {
    const TResultDictionary* boiler = addProjectItem("Boiler");
    const TResultDictionary* lamp = addProjectItem("Lamp");
    addProjectItem("Pump");
    dialog.prepare();
    dialog.show();
    dialog.pages().setCurrentIndex(0);
    QListWidget& items = dialog.projectItems();

    // Tab, Backtab, a shortcut, a click, a page switch, the window's
    // activation, a closed pop-up.
    for (const Qt::FocusReason reason :
         {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::ShortcutFocusReason, Qt::MouseFocusReason,
          Qt::OtherFocusReason, Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        dialog.prepare();
        focusIn(items, reason);
        EXPECT_EQ(dialog.selectedItem(), nullptr) << reason;
        EXPECT_FALSE(items.currentIndex().isValid()) << reason;
        EXPECT_TRUE(items.selectedItems().isEmpty()) << reason;
    }
    pressKey(items, Qt::Key_Down);
    EXPECT_EQ(dialog.selectedItem(), boiler);
    pressKey(items, Qt::Key_Down);
    EXPECT_EQ(dialog.selectedItem(), lamp);
    pressKey(items, Qt::Key_Up);
    EXPECT_EQ(dialog.selectedItem(), boiler);
    pressKey(items, Qt::Key_Space, " ");
    EXPECT_EQ(dialog.selectedItem(), boiler);
    EXPECT_TRUE(items.item(0)->isSelected());
    pressReturn(items);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedItem(), boiler);

    // Shown again with Lamp chosen: the list has no current row, and Tab
    // keeps the choice, going on from it.
    const QUuid lampId = items.item(1)->data(Qt::UserRole).toUuid();
    dialog.prepare();
    dialog.chooseProjectItem(lampId);
    ASSERT_EQ(dialog.selectedItem(), lamp);
    ASSERT_FALSE(items.currentIndex().isValid());
    focusIn(items, Qt::BacktabFocusReason);
    EXPECT_EQ(dialog.selectedItem(), lamp);
    EXPECT_EQ(items.currentRow(), 1);
    pressKey(items, Qt::Key_Down);
    EXPECT_EQ(items.currentRow(), 2);
}

// Typing in the search box filters the rows; the choice stays, highlighted
// while its row is shown, and no other row becomes the choice.
TEST_F(SelectItemTest, FilterKeepsTheChoice) {
    showCatalog();
    pressKey(dialog.catalogList(), Qt::Key_Down);
    ASSERT_EQ(dialog.selectedItem(), &project.areaItemTempData);
    const QStringList preview = previewLines(dialog);
    typeText(dialog.search(), "troffer");
    EXPECT_EQ(dialog.catalogFilter().rowCount(), 2);
    EXPECT_EQ(dialog.selectedItem(), &project.areaItemTempData);
    EXPECT_EQ(highlightedRows(dialog), std::vector<int>{0});
    EXPECT_EQ(dialog.catalogList().currentIndex().row(), 0);

    dialog.search().clear();
    typeText(dialog.search(), "bare");
    EXPECT_EQ(dialog.catalogFilter().rowCount(), 1);
    EXPECT_EQ(dialog.selectedItem(), &project.areaItemTempData);
    EXPECT_EQ(previewLines(dialog), preview);
    EXPECT_TRUE(highlightedRows(dialog).empty());
    EXPECT_TRUE(log.filter("not found").isEmpty()) << log.join('\n').toStdString();

    dialog.search().clear();
    EXPECT_EQ(highlightedRows(dialog), std::vector<int>{0});
    pressKey(dialog.catalogList(), Qt::Key_Down); // on from the choice
    EXPECT_EQ(dialog.catalogList().currentIndex().row(), 1);
}

// A row that cannot be chosen (its catalog file is missing, or the item is
// not in it) loses its highlight at once; the earlier choice keeps it, and
// the arrow keys still go on past that row.
TEST_F(SelectItemTest, RowThatCannotBeChosenIsNotLeftHighlighted) {
    showCatalog();
    dialog.catalogList().selectionModel()->select(
        dialog.catalogFilter().index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(dialog.selectedItem(), nullptr);
    EXPECT_TRUE(highlightedRows(dialog).empty());

    dialog.catalogList().setCurrentIndex(dialog.catalogFilter().index(0, 0));
    ASSERT_EQ(dialog.selectedItem(), &project.areaItemTempData);
    const QStringList preview = previewLines(dialog);
    for (int row : {1, 2}) {
        pressKey(dialog.catalogList(), Qt::Key_Down);
        EXPECT_EQ(dialog.catalogList().currentIndex().row(), row);
        EXPECT_EQ(highlightedRows(dialog), std::vector<int>{0}) << row;
        EXPECT_EQ(previewLines(dialog), preview) << row;
    }
    ASSERT_EQ(log.filter("not found").size(), 1) << log.join('\n').toStdString();
}

TEST_F(SelectItemTest, CatalogClassColumnShowsWholeIdentifiers) {
    showCatalog();
    const QTreeView& list = dialog.catalogList();
    EXPECT_GT(list.columnWidth(1), list.fontMetrics().horizontalAdvance("LED Fixture"));
}

// Catalog files written on Windows may differ in letter case from the names
// the program builds: the index and a class's catalog are found all the same.
TEST_F(SelectItemTest, CatalogFilesAreFoundIgnoringTheCaseOfTheirNames) {
    QDir csv(GetCSVPath());
    // Other tests find the files under the names the program builds.
    const std::shared_ptr<void> removeRenamed(nullptr, [&csv](void*) {
        csv.remove("SEARCHINDEX.CSV");
        csv.remove("led fixture.Csv");
    });
    ASSERT_TRUE(csv.rename("searchIndex.csv", "SEARCHINDEX.CSV"));
    ASSERT_TRUE(csv.rename("LED Fixture.csv", "led fixture.Csv"));
    showCatalog();
    EXPECT_EQ(dialog.catalogFilter().rowCount(), 3);
    pressKey(dialog.catalogList(), Qt::Key_Down);
    ASSERT_EQ(dialog.selectedItem(), &project.areaItemTempData) << log.join('\n').toStdString();
    EXPECT_TRUE(previewLines(dialog).contains("Wattage=32"));
}

TEST(SearchIndexLine, SplitsAtCommasOnlyAndKeepsQuotedCommas) {
    EXPECT_EQ(SplitIndexLine("a b,\"c, d\",\"e\"\"f\",,g"), QStringList({"a b", "c, d", "e\"f", "", "g"}));
}

} // namespace
} // namespace vorn::ide
