// A whole synchronisation from the IDE, as a person does it by hand:
//  1. Start the fake service: `build-asan/tests/sync/vorn-fake-service`
//     prints its address (it serves user "ann", password "secret" and two
//     audit files, "Acme" and "Bolt", each with a "Lamp" in its "Lobby").
//  2. Start vorn-ide with an empty home folder. Tools > "Options..." (it also
//     opens by itself at the first start): User "ann", Password "secret",
//     the printed address as URL, "Connect". The status log ends with
//     "Disconnected from server"; the photos are in the data folder.
//  3. File > "Import from Database": both companies are listed; choose
//     "Acme", "Import", save it as acme.vornproj. The project opens.
//  4. "Select Item" (Debug Environment): "From Project", click "Lamp", "Ok".
//     The property grid shows the lamp.
//  5. Put the script of `kCalculate` below in the editor and press F9 ("Run
//     Calculate"): the log shows "Processing procedure Calculate" and the
//     script's lines with the lamp's name.
//  6. The upload has no command of the IDE: the synchronisation's upload
//     stages send the file, and the fake service prints "POST
//     Files/PostOrPutFile".

#include "domain/paths.h"
#include "domain/store/application.h"
#include "domain/store/class_mappings.h"
#include "domain/store/local_database.h"
#include "ide/form_options.h"
#include "ide/import_dialog.h"
#include "ide/key_value_grid.h"
#include "ide/log_pane.h"
#include "ide/main_window.h"
#include "ide/script_editor.h"
#include "ide/select_item_dialog.h"
#include "ide/tool_windows.h"
#include "project/project.h"
#include "tests/domain/temp_home.h"
#include "tests/sync/sample_account.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

using synctest::FakeService;

const QStringList kCalculate = {"function Calculate;", "begin",
                                "  VORN.LogString('Item: ' + VORN.GetProperty('Internal.Name'));", "end;"};

class NoQuestions : public UserQuestions {
public:
    QStringList messages;
    Answer askYesNoCancel(const QString& text) override {
        messages << text;
        return Answer::No;
    }
    void showMessage(const QString& text) override { messages << text; }
};

class SyncEndToEnd : public vorn::testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        synctest::ServeSampleAccount(service);
    }
    void TearDown() override {
        GApplication = nullptr;
        application.reset();
        areaItemClassMappings.Clear();
        valueListClassMappings.Clear();
        TempHome::TearDown();
    }
    // The window as vorn-ide assembles it, with its Options dialog.
    MainWindowOptions windowOptions() {
        MainWindowOptions o;
        o.configurationPath = QDir(home()).filePath(QStringLiteral("configuration.json"));
        o.questions = &questions;
        o.startApplication = [this] {
            application = std::make_unique<TQOApplication>();
            GApplication = application.get();
            application->StartupObject()->StartWorkingAction();
        };
        o.showOptionsDialog = [this] {
            if (optionsDialog) optionsDialog->open();
        };
        return o;
    }

    FakeService service;
    NoQuestions questions;
    std::unique_ptr<TQOApplication> application;
    TFormOptions* optionsDialog = nullptr;
};

TEST_F(SyncEndToEnd, OptionsDialogSynchronisesImportsRunsCalculateAndUploads) {
    MainWindow window(windowOptions());
    optionsDialog = new TFormOptions(&window);
    window.show();

    // 1. Options: account and address, Connect, wait for the run to end.
    window.action(ActionId::acOptions)->trigger();
    TFormOptions& options = *optionsDialog;
    ASSERT_TRUE(options.isVisible());
    options.showMessage = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    options.controller().onThreadCreated = [](sync::TZQXSyncThread& s) {
        s.SetSettings(sync::TZQXSyncSettings::WithRetryPause(0));
    };
    options.edtUser->setText(QString::fromLatin1(FakeService::kUser));
    options.edtPassword->setText(QString::fromLatin1(FakeService::kPassword));
    options.edtURL->setText(service.url());
    options.btnConnect->click();
    EXPECT_FALSE(options.btnConnect->isEnabled());
    QEventLoop loop;
    while (options.controller().IsRunning())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    const QString status = options.memStatus->toPlainText();
    EXPECT_TRUE(status.contains(QStringLiteral("Getting Files finished"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("Disconnected from server"))) << status.toStdString();
    EXPECT_TRUE(options.btnConnect->isEnabled());
    EXPECT_EQ(QDir(GetPhotoPath()).entryList(QDir::Files), (QStringList{"a.jpg", "b.jpg"}));
    options.btnDone->click();

    // 2. Import from Database lists both files; one becomes the open project.
    TFormImportFromDatabase& importer = window.toolWindows().importer();
    const QString projectFile = QDir(home()).filePath(QStringLiteral("acme.vornproj"));
    importer.setAskFileName([&](const QString&) { return projectFile; });
    window.action(ActionId::acFileImportFromDatabase)->trigger();
    ASSERT_EQ(importer.files().count(), 2);
    importer.chooseRow(importer.files().item(0)->text() == u"Acme" ? 0 : 1);
    importer.importButton().click();
    EXPECT_EQ(window.currentProject().fileName, projectFile);
    EXPECT_EQ(window.currentProject().clientCompanyName, QStringLiteral("Acme"));

    // 3. Select Item: the project's lamp, from the modal dialog's own list.
    TFormSelectItem& dialog = window.toolWindows().selectItem();
    QStringList offered;
    QTimer::singleShot(0, &window, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        dialog.pages().setCurrentIndex(0);
        for (int row = 0; row < dialog.projectItems().count(); ++row)
            offered << dialog.projectItems().item(row)->text();
        if (QListWidgetItem* lamp = dialog.projectItems().item(0)) {
            dialog.projectItems().setCurrentItem(lamp);
            emit dialog.projectItems().itemClicked(lamp);
        }
        dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    window.findChild<QPushButton*>(QStringLiteral("btnSelectItem"))->click();
    EXPECT_EQ(offered, QStringList{"Lamp"});
    const auto name = window.currentProject().areaItemData.find(QStringLiteral("Internal.Name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ((*name)->valueString, QStringLiteral("Lamp"));

    // 4. Calculate runs against the item through VORN; its lines reach the log.
    window.editor().setLines(kCalculate);
    window.action(ActionId::acRun)->trigger();
    const QStringList log = window.logPane().lines();
    EXPECT_EQ(log.value(0), QStringLiteral("Processing procedure Calculate")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Item: Lamp"))) << log.join('\n').toStdString();
    EXPECT_FALSE(log.join('\n').contains(QStringLiteral("Script Error"))) << log.join('\n').toStdString();

    // 5. A changed file goes back; the service's journal holds the upload.
    sync::TZQXSyncThread upload(service.url(), QString::fromLatin1(FakeService::kUser),
                                QString::fromLatin1(FakeService::kPassword));
    upload.SetIsFileMarkedAsChanged([](const TIBF_File*) { return true; });
    upload.SetStages({sync::zqxssConnect, sync::zqxssPostFiles, sync::zqxssDisConnect});
    upload.SetStore(objectStore);
    upload.DoExecute(nullptr);
    EXPECT_TRUE(upload.Success()) << upload.ErrorString().toStdString();
    EXPECT_EQ(service.journal().filter(QStringLiteral("POST Files/PostOrPutFile")).size(), 2);
    EXPECT_TRUE(questions.messages.isEmpty()) << questions.messages.join('\n').toStdString();
}

} // namespace
} // namespace vorn::ide
