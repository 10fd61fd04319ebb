// The import and project-data windows driven the way an author moves
// through their lists with the keyboard: what the window shows is always
// what its button or copy command takes.

#include "ide/import_dialog.h"
#include "ide/project_view_dialog.h"

#include "tests/ide/keyboard_events.h"

#include "ide/ide_actions.h"
#include "ide/main_window.h"
#include "ide/tool_windows.h"

#include "domain/entities/building_file.h"
#include "domain/entities/info_records.h"
#include "domain/store/local_database.h"
#include "project/project.h"
#include "tests/project/project_data_store.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

TIBF_File* fileOf(const char* company) {
    auto* file = new TIBF_File;
    auto* client = new TIBF_ClientInfo;
    client->SetCompany(QString::fromUtf8(company));
    file->SetClientInfo(client);
    return file;
}

TEST(ImportDialog, TheRowMovedToWithTheKeyboardIsSummarisedAndImported) {
    projecttest::AuditStore store;
    store.storeAndReload(fileOf("Acme"));
    store.storeAndReload(fileOf("Bolt"));
    TFormImportFromDatabase window;
    QTemporaryDir target;
    const QString answer = target.filePath("moved.vornproj");
    window.setAskFileName([&](const QString&) { return answer; });
    window.Present();
    ASSERT_EQ(window.files().count(), 2);

    window.chooseRow(0);
    const QString first = window.files().item(0)->text();
    const QString second = window.files().item(1)->text();
    // The arrow keys move the current row without a click.
    window.files().setCurrentRow(1);
    EXPECT_EQ(window.details().toPlainText().section(u'\n', 0, 0).toStdString(),
              ("Company: " + second).toStdString());
    window.importButton().click();
    TProject imported;
    imported.LoadFromDiskFile(answer);
    EXPECT_EQ(imported.clientCompanyName, second);
    EXPECT_NE(imported.clientCompanyName, first);
}

// The window over a store of two files, counting the questions for the
// project file (each answered by cancelling).
class ImportKeyboardTest : public ::testing::Test {
protected:
    ImportKeyboardTest() {
        store.storeAndReload(fileOf("Acme"));
        store.storeAndReload(fileOf("Bolt"));
        window.setAskFileName([this](const QString&) {
            ++asked;
            return QString();
        });
        window.Present();
    }
    projecttest::AuditStore store;
    TFormImportFromDatabase window;
    int asked = 0;
};

// Only a row the author selects is summarised and imported: the list taking
// the focus by Tab chooses nothing, and Down then selects its first row.
TEST_F(ImportKeyboardTest, AListEnteredByTabChoosesNoFileAndDownSelectsTheFirst) {
    ASSERT_EQ(window.files().count(), 2);
    const QString prompt = window.details().toPlainText();

    passFocusOver(window.files());
    EXPECT_EQ(window.details().toPlainText().toStdString(), prompt.toStdString());
    EXPECT_FALSE(window.importButton().isEnabled());
    window.importSelected();
    EXPECT_EQ(asked, 0);

    pressKey(window.files(), Qt::Key_Down);
    ASSERT_EQ(window.files().selectedItems().size(), 1);
    EXPECT_EQ(window.files().row(window.files().selectedItems().front()), 0);
    EXPECT_EQ(window.details().toPlainText().section(u'\n', 0, 0).toStdString(),
              ("Company: " + window.files().item(0)->text()).toStdString());
    EXPECT_TRUE(window.importButton().isEnabled());
}

// Tab in the comment moves on to the button rather than typing a tab into
// the comment, and Return on the focused button imports.
TEST_F(ImportKeyboardTest, TabLeavesTheCommentAndReturnOnTheButtonImports) {
    window.chooseRow(0);
    typeText(window.comment(), QStringLiteral("ab"));
    pressKey(window.comment(), Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(window.comment().toPlainText().toStdString(), "ab");
    pressReturn(window.importButton());
    EXPECT_EQ(asked, 1);
}

// A file the synchronisation removed after the list was read imports
// nothing: the author is told, its row goes, and the button waits for
// another choice.
TEST_F(ImportKeyboardTest, AFileGoneFromTheStoreSinceTheListWasReadIsReportedAndLeavesTheList) {
    QStringList errors;
    window.setErrorSink([&](const QString& message) { errors << message; });
    window.chooseRow(0);
    const QString kept = window.files().item(1)->text();
    TLocalDatabase* database = objectStore;
    ASSERT_NE(database, nullptr);
    TIBF_File* chosen =
        database->ObjectManager().Find<TIBF_File>(window.files().item(0)->data(Qt::UserRole).toUuid());
    ASSERT_NE(chosen, nullptr);
    database->ObjectManager().Remove(chosen);
    database->ObjectManager().Flush();

    window.importSelected();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front().toStdString(), "The selected file is no longer in the local database.");
    ASSERT_EQ(window.files().count(), 1);
    EXPECT_EQ(window.files().item(0)->text(), kept);
    EXPECT_EQ(window.details().toPlainText().toStdString(), "Select a file from the list above");
    EXPECT_FALSE(window.importButton().isEnabled());
}

// The command brings a window already open to the front, where another
// window may have covered it.
TEST(ImportDialog, PresentingAnOpenWindowActivatesIt) {
    projecttest::AuditStore store;
    TFormImportFromDatabase window;
    QWidget other;
    window.Present();
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    window.Present();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

// Says Yes to the save question and counts it; keeps the messages shown.
class Questions : public UserQuestions {
public:
    int asked = 0;
    QStringList messages;
    Answer askYesNoCancel(const QString&) override {
        ++asked;
        return Answer::Yes;
    }
    void showMessage(const QString& text) override { messages << text; }
};

MainWindowOptions windowOptions(const QTemporaryDir& folder, Questions& questions) {
    MainWindowOptions options;
    options.configurationPath = folder.filePath("configuration.json");
    options.questions = &questions;
    options.openWindowStore = false;
    options.qtScriptDialogs = false;
    return options;
}

// Imports the one file of the store through the window's command into `path`.
void importTheStoredFile(MainWindow& window, const QString& path) {
    TFormImportFromDatabase& importer = window.toolWindows().importer();
    importer.setAskFileName([path](const QString&) { return path; });
    window.action(ActionId::acFileImportFromDatabase)->trigger();
    ASSERT_EQ(importer.files().count(), 1);
    importer.chooseRow(0);
    importer.importButton().click();
}

TEST(ImportDialog, AnImportWrittenOverTheOpenProjectsFileOpensAfterTheOldChangesAreSaved) {
    projecttest::AuditStore store;
    store.storeAndReload(fileOf("Bolt"));
    QTemporaryDir folder;
    const QString path = folder.filePath("audit.vornproj");
    TProject old;
    old.clientCompanyName = "Acme";
    old.SaveToDiskFile(path);
    Questions questions;
    MainWindow window(windowOptions(folder, questions));
    window.show();
    window.loadProject(path);
    window.currentProject().isChanged = true; // a change not saved yet

    importTheStoredFile(window, path);
    EXPECT_EQ(questions.asked, 1);
    EXPECT_EQ(window.currentProject().clientCompanyName.toStdString(), "Bolt");
    TProject written;
    written.LoadFromDiskFile(path);
    EXPECT_EQ(written.clientCompanyName.toStdString(), "Bolt") << "the import is what the file holds";
}

TEST(ImportDialog, KeysMetTwiceInTheImportedFileAreShownToTheAuthor) {
    projecttest::AuditStore store;
    TIBF_File* file = fileOf("Acme");
    for (const char* name : {"Power Co", "Other Co"}) {
        auto* utility = new TIBF_Utility;
        utility->SetFuelType("Electric");
        utility->SetName(QString::fromUtf8(name));
        utility->SetFile(file);
        file->Utilities() << utility;
    }
    store.storeAndReload(file);
    QTemporaryDir folder;
    Questions questions;
    MainWindow window(windowOptions(folder, questions));
    importTheStoredFile(window, folder.filePath("acme.vornproj"));
    EXPECT_EQ(questions.messages.join(u'|').toStdString(),
              "Duplicates not allowed for property Utility.Electric.Name in |"
              "Duplicates not allowed for property Utility.Electric.Usage in ");
    EXPECT_EQ(window.currentProject().defaultFileData.at("Utility.Electric.Name")->valueString, "Power Co");
}

TEST(ProjectView, TheNodeMovedToWithTheKeyboardIsShownAndCopiedFrom) {
    TProject project;
    TLookupTable hours;
    hours.add("office##mon", "10");
    project.programLookupTables.add("hours", hours);
    TLookupTable rates;
    rates.add("small", "1");
    project.programLookupTables.add("rates", rates);
    TFormProjectView window;
    window.project = &project;
    window.Present();
    QTreeWidgetItem* program = window.tree().topLevelItem(3);
    ASSERT_EQ(program->childCount(), 2);

    window.tree().setCurrentItem(program->child(0));
    window.showNode(program->child(0));
    window.details().setCurrentIndex(window.details().model().index(0, 0));
    // The arrow keys move to the other table.
    window.tree().setCurrentItem(program->child(1));
    ASSERT_EQ(window.details().model().rows().size(), 1u);
    EXPECT_EQ(window.details().model().rows()[0].key.toStdString(), "small");
    window.details().setCurrentIndex(window.details().model().index(0, 0));
    ASSERT_TRUE(window.copyToClipboard());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "VORN.TableLookup('rates', primaryKey);");
}

} // namespace
} // namespace vorn::ide
