// A whole synchronisation from the IDE, as a person would do it by hand: the
// Options dialog fills an empty store from the service (two audit files with
// photos), the import window lists both files and imports one into a project,
// and a changed file goes back to the service.

#include "domain/entities/anchor.h"
#include "domain/paths.h"
#include "domain/store/application.h"
#include "domain/store/class_mappings.h"
#include "domain/store/local_database.h"
#include "ide/form_options.h"
#include "ide/import_dialog.h"
#include "project/project.h"
#include "tests/domain/temp_home.h"
#include "tests/sync/fake_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

using synctest::FakeService;
using synctest::Reply;

QByteArray auditFile(const char* fileId, const char* company, const char* photo) {
    const QByteArray notes = QByteArray(R"({\"photoNotes\":[{\"id\":\"n1\",\"photoPath\":\"mobile://)") +
                             photo + R"(\"}],\"textNotes\":[]})";
    return QByteArray(R"({"$typename":"IBF_File","$id":1,"$selfcontained":true,"ID":")") + fileId +
           R"(","ClientInfo":{"$typename":"IBF_ClientInfo","$id":2,"ID":"{)" + QByteArray(fileId).mid(1, 8) +
           R"(-0000-0000-0000-000000000001}","Company":")" + company +
           R"("},"Areas":[{"$typename":"IBF_Area","$id":3,"ID":"{)" + QByteArray(fileId).mid(1, 8) +
           R"(-0000-0000-0000-000000000002}","Name":"Lobby","AreaItems":[{"$typename":"IBF_AreaItem","$id":4,)"
           R"("ID":"{)" +
           QByteArray(fileId).mid(1, 8) +
           R"(-0000-0000-0000-000000000003}","Name":"Lamp","ClassIdentifier":"Lamp"}]}],"AreaItemNotes":")" +
           notes + "\"}";
}

class SyncEndToEnd : public vorn::testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        service.setReply("GET", "Files/AssignedFiles",
                         Reply::json(R"([{"id":"f1","fileInfo":{"fileType":"SiteAssessmentData"}},)"
                                     R"({"id":"f2","fileInfo":{"fileType":"SiteAssessmentData"}}])"));
        service.setReplyWhen(
            "GET", "Files/File", "id=f1",
            Reply::json(auditFile("{11111111-AAAA-4AAA-8AAA-000000000000}", "Acme", "a.jpg")));
        service.setReplyWhen(
            "GET", "Files/File", "id=f2",
            Reply::json(auditFile("{22222222-BBBB-4BBB-8BBB-000000000000}", "Bolt", "b.jpg")));
        app = std::make_unique<TQOApplication>();
        GApplication = app.get();
        app->StartupObject()->StartWorkingAction();
    }
    void TearDown() override {
        app.reset();
        areaItemClassMappings.Clear();
        valueListClassMappings.Clear();
        TempHome::TearDown();
    }

    FakeService service;
    std::unique_ptr<TQOApplication> app;
};

TEST_F(SyncEndToEnd, OptionsDialogSynchronisesImportsAndUploads) {
    // 1. Options: account and address, Connect, wait for the run to end.
    TFormOptions options;
    options.showMessage = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    options.controller().onThreadCreated = [](sync::TZQXSyncThread& s) { s.settings.retryPauseMs = 0; };
    options.edtUser->setText(QString::fromLatin1(FakeService::kUser));
    options.edtPassword->setText(QString::fromLatin1(FakeService::kPassword));
    options.edtURL->setText(service.url());
    options.btnConnect->click();
    EXPECT_FALSE(options.btnConnect->isEnabled());
    QEventLoop loop;
    while (options.controller().IsRunning())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    const QString log = options.memStatus->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Getting Files finished"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("Disconnected from server"))) << log.toStdString();
    EXPECT_TRUE(options.btnConnect->isEnabled());
    EXPECT_EQ(QDir(GetPhotoPath()).entryList(QDir::Files), (QStringList{"a.jpg", "b.jpg"}));

    // 2. Import from Database lists both files; one becomes a project.
    TFormImportFromDatabase importWindow;
    const QString projectFile = QDir(home()).filePath(QStringLiteral("acme.vornproj"));
    QStringList opened;
    importWindow.setAskFileName([&](const QString&) { return projectFile; });
    importWindow.setOpenProject([&](const QString& name) { opened << name; });
    importWindow.Present();
    ASSERT_EQ(importWindow.files().count(), 2);
    const int acme = importWindow.files().item(0)->text() == u"Acme" ? 0 : 1;
    importWindow.chooseRow(acme);
    importWindow.importButton().click();
    ASSERT_EQ(opened, QStringList{projectFile});
    TProject project;
    project.LoadFromDiskFile(projectFile);
    EXPECT_EQ(project.clientCompanyName, QStringLiteral("Acme"));
    EXPECT_EQ(project.areasData.size(), 1);

    // 3. A changed file goes back; the service's journal holds the upload.
    sync::TZQXSyncThread upload(service.url(), QString::fromLatin1(FakeService::kUser),
                                QString::fromLatin1(FakeService::kPassword));
    upload.isFileMarkedAsChanged = [](const TIBF_File*) { return true; };
    upload.SetStages({sync::zqxssConnect, sync::zqxssPostFiles, sync::zqxssDisConnect});
    upload.DoExecute(nullptr);
    EXPECT_TRUE(upload.Success()) << upload.errorString.toStdString();
    EXPECT_EQ(service.journal().filter(QStringLiteral("POST Files/PostOrPutFile")).size(), 2);
}

} // namespace
} // namespace vorn::ide
