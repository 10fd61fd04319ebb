// The import, project-data, class-mapping and value-list windows through
// their real widgets, on a store in a temporary data folder.

#include "ide/class_mapping_dialogs.h"
#include "ide/import_dialog.h"
#include "ide/project_save_dialog.h"
#include "ide/project_view_dialog.h"
#include "ide/tool_windows.h"

#include "domain/entities/area_item.h"
#include "domain/entities/building_file.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "domain/store/class_mappings.h"
#include "tests/project/project_data_store.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// Each test works on the store in a temporary data folder; storeFiles() fills it for the tests
// that need saved files.
class ToolWindowsTest : public ::testing::Test {
protected:
    // A file of "Acme" with two areas of three and four items, and a file
    // without client info, building info or program.
    void storeFiles() {
        auto* file = new TIBF_File;
        auto* client = new TIBF_ClientInfo;
        client->SetCompany("Acme");
        file->SetClientInfo(client);
        auto* building = new TIBF_BuildingInfo;
        building->SetBuildingType("Office");
        building->SetFacilityLabel("North Wing");
        file->SetBuildingInfo(building);
        auto* program = new TIBF_Program;
        program->SetTitle("Lighting 2026");
        file->SetProgram(program);
        // Two areas of 3 and 4 items make the "Areas: 2" and "Existing Items: 7" of the summary
        // checked further down.
        for (int count : {3, 4}) {
            auto* area = new TIBF_Area;
            area->SetName(QStringLiteral("Area %1").arg(count));
            area->SetCompareID(QUuid::createUuid());
            area->SetFile(file);
            for (int i = 0; i < count; ++i) {
                auto* item = new TIBF_AreaItem;
                item->SetClassIdentifier("LED Fixture");
                item->SetName(QStringLiteral("Lamp %1").arg(i));
                item->SetArea(area);
                area->AreaItems() << item;
            }
            file->Areas() << area;
        }
        // Every object above is built with new and handed over to the store here.
        store.storeAndReload(file);
        // The second file is empty, so its summary shows blank fields and counts of 0.
        store.storeAndReload(new TIBF_File);
    }

    projecttest::AuditStore store;
};

TEST_F(ToolWindowsTest, ImportShowsTheSummaryAndOpensTheSavedProject) {
    storeFiles();
    TFormImportFromDatabase window;
    QTemporaryDir target;
    QString asked;
    QStringList opened;
    QString answer = target.filePath("acme.vornproj");
    // The answer is the name the save question returns; an empty answer acts as a cancelled
    // question.
    window.setAskFileName([&](const QString& folder) {
        asked = folder;
        return answer;
    });
    window.setOpenProject([&](const QString& name) { opened << name; });
    window.Present();
    ASSERT_EQ(window.files().count(), 2);
    // Import stays disabled until a row is chosen.
    EXPECT_FALSE(window.importButton().isEnabled());
    EXPECT_EQ(window.details().toPlainText(), "Select a file from the list above");

    // The order of the two rows is not fixed, so Acme's row is found by its text.
    const int acme = window.files().item(0)->text() == "Acme" ? 0 : 1;
    window.chooseRow(1 - acme);
    EXPECT_EQ(window.details().toPlainText(), "Company: \nBuilding Type: \nFacility Label: \nProgram: \n"
                                              "Areas: 0\nExisting Items: 0");
    window.chooseRow(acme);
    EXPECT_EQ(window.details().toPlainText(),
              "Company: Acme\nBuilding Type: Office\nFacility Label: North Wing\n"
              "Program: Lighting 2026\nAreas: 2\nExisting Items: 7");
    EXPECT_TRUE(window.importButton().isEnabled());

    // Cancelling the save question does nothing at all.
    answer.clear();
    // With the question cancelled, nothing is opened, but the folder offered must still be the
    // projects folder.
    window.importButton().click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(asked.endsWith("/VORNIDE/PROJECTS")) << asked.toStdString();

    answer = target.filePath("acme.vornproj");
    window.comment().setPlainText("first look");
    // The comment typed here must reach the saved project, as loaded.comment shows below.
    window.importButton().click();
    ASSERT_EQ(opened, QStringList({answer}));
    TProject loaded;
    loaded.LoadFromDiskFile(answer);
    EXPECT_EQ(loaded.clientCompanyName, "Acme");
    EXPECT_EQ(loaded.comment, "first look");
    EXPECT_EQ(loaded.areasData.size(), 2);
}

TEST(ProjectSaveDialog, TakesANameButNotAPattern) {
    QTemporaryDir folder;
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{"*.vornproj", false}, {"acme?.vornproj", false}, {"acme", true}, {"acme.vornproj", true}};
    for (const auto& c : cases) {
        TProjectSaveDialog dialog(nullptr, QStringLiteral("Save"), folder.path());
        // A non-native dialog lets accept() run its own checks without a system window.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // "*" and "?" make a pattern, which is refused; a bare "acme" gets ".vornproj" added, so
        // both accepted names give the same path.
        dialog.selectFile(QString::fromUtf8(c.typed));
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dialog.selectedFiles(), QStringList{folder.filePath("acme.vornproj")});
        }
    }
}

TEST(ProjectSaveDialog, RefusesANameInAFolderThatDoesNotExistWithAMessage) {
    QTemporaryDir folder;
    TProjectSaveDialog dialog(nullptr, QStringLiteral("Save"), folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(folder.filePath("gone/acme.vornproj"));
    QString shown;
    // The timer fires inside the event loop of the modal message box, records its text and closes
    // it, so accept() can return.
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The message begins with the missing folder in native separators, then "Directory not found."
    // on the next line.
    EXPECT_TRUE(
        shown.startsWith(QDir::toNativeSeparators(folder.filePath("gone")) + "\nDirectory not found."))
        << shown.toStdString();
}

TResultRef text(const QString& v) {
    auto r = std::make_shared<TResult>();
    r->dataType = TResultDatatype::rdtString;
    r->valueString = v;
    return r;
}

// Names are given in mixed case so that a case-sensitive sort would put "Lobby" and "Zone" before
// "attic".
TEST(ProjectDataTree, SiblingsAreInAlphabeticalOrderWhateverTheirCase) {
    TProject project;
    for (const char* name : {"Zone", "attic", "Lobby", "basement"}) {
        auto area = std::make_shared<TResultDictionary>();
        area->add("Area.Name", text(name));
        project.areasData.add(QUuid::createUuid(), area);
    }
    TFormProjectView window;
    window.project = &project;
    window.Present();
    // Top-level row 1 is the "Complete File" root, the one that holds the areas.
    const QTreeWidgetItem* complete = window.tree().topLevelItem(1);
    ASSERT_EQ(complete->childCount(), 4);
    QStringList areas;
    for (int i = 0; i < complete->childCount(); ++i)
        areas << complete->child(i)->text(0);
    EXPECT_EQ(areas, QStringList({"Area: attic", "Area: basement", "Area: Lobby", "Area: Zone"}));
}

TEST_F(ToolWindowsTest, ProjectDataShowsTheTreeAndCopiesCompilableSnippets) {
    TProject project;
    project.clientCompanyName = "Acme";
    project.selectedProgramName = "Lighting";
    project.defaultFileData.add("Client's Name", text("Acme"));
    const QUuid areaId = QUuid::createUuid();
    auto area = std::make_shared<TResultDictionary>();
    area->add("Area.Name", text("Lobby"));
    project.areasData.add(areaId, area);
    // Two items point to the same area, once with the id in upper case and once in lower case;
    // only the upper-case form is linked to the area.
    for (const QString& owner :
         {areaId.toString(QUuid::WithBraces).toUpper(), areaId.toString(QUuid::WithBraces)}) {
        auto item = std::make_shared<TResultDictionary>();
        item->add("Internal.Name", text("Lamp " + owner.left(3)));
        item->add("Internal.AreaID", text(owner));
        project.areaItemsData.add(QUuid::createUuid(), item);
    }
    TLookupTable hours;
    hours.add("office##mon", "10");
    // The apostrophe in the table name checks that the copied snippet doubles it.
    project.programLookupTables.add("o'hours", hours);

    TFormProjectView window;
    window.Present();
    // Present() without a project leaves the window hidden.
    EXPECT_FALSE(window.isVisible()); // no project
    window.project = &project;
    window.Present();
    EXPECT_TRUE(window.isVisible());
    QTreeWidget& tree = window.tree();
    QStringList roots;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        roots << tree.topLevelItem(i)->text(0);
    EXPECT_EQ(roots, QStringList({"Basic File: Acme", "Complete File: Acme", "Default File: Acme",
                                  "Program: Lighting"}));
    QTreeWidgetItem* lobby = tree.topLevelItem(1)->child(0);
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->text(0), "Area: Lobby");
    ASSERT_EQ(lobby->childCount(), 1); // the lower-case owner id does not match
    EXPECT_EQ(lobby->child(0)->text(0), "Item: Lamp {" + areaId.toString().mid(1, 2).toUpper());

    // Row 2 is "Default File"; its first detail row copies as a GetProperty call whose quote is
    // doubled, as in "Client''s Name".
    tree.setCurrentItem(tree.topLevelItem(2));
    window.showNode(tree.topLevelItem(2));
    window.details().setCurrentIndex(window.details().model().index(0, 0));
    ASSERT_TRUE(window.copyToClipboard());
    EXPECT_EQ(QApplication::clipboard()->text(), "VORN.GetProperty('Client''s Name')");

    // The first child of the "Program" root is the lookup table.
    QTreeWidgetItem* table = tree.topLevelItem(3)->child(0);
    EXPECT_EQ(table->text(0), "Lookup Table: o'hours");
    tree.setCurrentItem(table);
    window.showNode(table);
    window.details().setCurrentIndex(window.details().model().index(0, 0));
    ASSERT_TRUE(window.copyToClipboard());
    EXPECT_EQ(QApplication::clipboard()->text(),
              "VORN.TableLookupDual('o''hours', primaryKey, secondaryKey);");
}

TEST_F(ToolWindowsTest, ClassMappingListsASortedCopyAndValueListsJoinByName) {
    store.addClassMapping("Fixture", "", {{"b", "F1"}, {"A", "F2"}, {"a", "S100_1"}});
    TformClassMapping mapping;
    // A class with no mapping leaves the window hidden and the title without a class name.
    mapping.itemClass = "Nothing";
    mapping.Present();
    EXPECT_FALSE(mapping.isVisible());
    EXPECT_EQ(mapping.windowTitle(), "Class Mapping");

    // The class is looked up ignoring case, so "FIXTURE" finds "Fixture" while the title keeps the
    // text as given.
    mapping.itemClass = "FIXTURE";
    mapping.Present();
    EXPECT_EQ(mapping.windowTitle(), "Class Mapping for FIXTURE");
    QTableWidget& grid = mapping.properties();
    // Three properties make four rows; the last is empty and copies as "''".
    ASSERT_EQ(grid.rowCount(), 4);
    // Case-sensitive locale order: "A" and "a" (in the locale's order of the two) before "b".
    EXPECT_EQ(QSet<QString>({grid.item(0, 0)->text(), grid.item(1, 0)->text()}), QSet<QString>({"A", "a"}));
    EXPECT_EQ(grid.item(2, 0)->text(), "b");
    EXPECT_EQ(grid.item(2, 2)->text(), "F1");
    // The store keeps "b" first, so the sorted grid is built from a copy of the properties.
    EXPECT_EQ(areaItemClassMappings.GetMapping("fixture")->Properties().first()->Name(), "b");
    grid.setCurrentCell(3, 0);
    ASSERT_TRUE(mapping.copyToClipboard());
    EXPECT_EQ(QApplication::clipboard()->text(), "''");

    TProject project;
    // "LampType" and "lamptype" join ignoring case into three values, in the order of their lists:
    // T8, O'Neil, LED.
    project.valueLists = {{"LampType", {"T8", "O'Neil"}}, {"Other", {"x"}}, {"lamptype", {"LED"}}};
    TformValueList values;
    values.project = &project;
    values.valueListName = "LAMPTYPE";
    values.Present();
    EXPECT_EQ(values.windowTitle(), "Value List: LAMPTYPE");
    ASSERT_EQ(values.values().count(), 3);
    EXPECT_EQ(values.values().item(2)->text(), "LED");
    // With no current row there is nothing to copy, so the call returns false.
    EXPECT_FALSE(values.copyToClipboard());
    values.values().setCurrentRow(1);
    ASSERT_TRUE(values.copyToClipboard());
    EXPECT_EQ(QApplication::clipboard()->text(), "'O''Neil'");
}

TEST_F(ToolWindowsTest, ClassMappingAlwaysHasACurrentRowToCopy) {
    store.addClassMapping("Fixture", "", {{"Watts", "F1"}, {"Lumen", "F2"}, {"Type", "S100_1"}});
    store.addClassMapping("Boiler", "", {{"Efficiency", "F1"}});
    TformClassMapping mapping;
    // Before any Present() there are no rows, so the copy fails.
    EXPECT_FALSE(mapping.copyToClipboard());
    struct Step {
        const char* itemClass;
        int pickRow; // -1: leave the current row as it is
        const char* copied;
    };
    const Step steps[] = {
        {"Fixture", -1, "'Lumen'"}, // the first row at the first look
        {"Fixture", 2, "'Watts'"},  //
        {"Fixture", -1, "'Watts'"}, // shown again: the same row
        {"Boiler", -1, "''"},       // fewer rows: the last, empty one
        {"Fixture", 0, "'Lumen'"},  //
        {"Boiler", -1, "'Efficiency'"},
    };
    for (const Step& step : steps) {
        mapping.itemClass = step.itemClass;
        mapping.Present();
        // Picking a cell in column 1 still copies the property name in column 0.
        if (step.pickRow >= 0) mapping.properties().setCurrentCell(step.pickRow, 1);
        ASSERT_TRUE(mapping.copyToClipboard()) << step.itemClass;
        EXPECT_EQ(QApplication::clipboard()->text(), step.copied) << step.itemClass;
    }
}

TEST_F(ToolWindowsTest, WindowsRememberTheirBoundsAndVisibility) {
    QTemporaryDir dir;
    const QString path = dir.filePath("configuration.json");
    {
        QWidget main;
        ToolWindows windows(&main);
        windows.projectView().setGeometry(30, 40, 500, 300);
        windows.projectView().show();
        // A size this small is not restored; the window comes back with another size.
        windows.classMapping().setGeometry(10, 10, 50, 50); // too small to restore
        LayoutStore layout(path);
        windows.record(layout);
        layout.save();
    }
    QWidget main;
    ToolWindows windows(&main);
    windows.restore(LayoutStore(path));
    EXPECT_TRUE(windows.projectView().isVisible());
    EXPECT_EQ(windows.projectView().geometry().size(), QSize(500, 300));
    EXPECT_FALSE(windows.classMapping().isVisible());
    // Only a size other than 50×50 is required, not any particular size.
    EXPECT_NE(windows.classMapping().geometry().size(), QSize(50, 50));
}

} // namespace
} // namespace vorn::ide
