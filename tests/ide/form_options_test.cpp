// The Options dialog offscreen through its widgets: validation messages, the
// masked password, and a first synchronisation against the fake service with
// the log it writes.

#include "ide/form_options.h"

#include "domain/store/application.h"
#include "domain/store/class_mappings.h"
#include "domain/store/settings.h"
#include "tests/domain/temp_home.h"
#include "tests/sync/fake_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

using synctest::FakeService;

// Fixture for each test: TempHome supplies a temporary home, a fresh TQOApplication is published
// through GApplication, and a FakeService serves the dialog's connections; the form itself is made
// only by open().
class FormOptionsTest : public vorn::testing::TempHome {
protected:
    // TempHome::SetUp runs first so the application and its startup object are created under the
    // temporary home, and GApplication is set before StartWorkingAction so anything that call
    // reaches can find the application.
    void SetUp() override {
        TempHome::SetUp();
        app = std::make_unique<TQOApplication>();
        GApplication = app.get();
        app->StartupObject()->StartWorkingAction();
    }
    // Teardown runs in reverse order: the form goes before the application it works against, and
    // both class mapping stores are cleared so entries from one test never show up in the next.
    void TearDown() override {
        form.reset();
        app.reset();
        areaItemClassMappings.Clear();
        valueListClassMappings.Clear();
        TempHome::TearDown();
    }
    // Makes a new dialog with test hooks: messages go into `messages` instead of a box, a cancel
    // is always confirmed, and each sync thread the controller creates gets a zero retry pause and
    // zero retries, so a failing connection ends at once instead of waiting between attempts.
    TFormOptions& open() {
        form = std::make_unique<TFormOptions>();
        form->showMessage = [this](const QString& text) { messages << text; };
        form->confirmCancel = [] { return true; };
        form->controller().onThreadCreated = [](sync::TZQXSyncThread& s) {
            s.SetSettings(sync::TZQXSyncSettings::WithRetryPause(0));
            s.SetMaxRetryCount(0);
        };
        return *form;
    }
    // Clicks Connect and pumps events while the controller reports a run; if the click starts no
    // run the loop is skipped. The last processEvents delivers what the finished run posted at its
    // end, such as its closing log lines.
    void connectAndWait(TFormOptions& f) {
        QEventLoop loop;
        f.btnConnect->click();
        while (f.controller().IsRunning())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    // Dereferences form, so open() must have been called first.
    QStringList logLines() const { return form->memStatus->toPlainText().split(u'\n'); }

    std::unique_ptr<TQOApplication> app;
    std::unique_ptr<TFormOptions> form;
    QStringList messages;
    FakeService service;
};

// One click with all three fields empty yields both validation messages in this order and writes
// nothing to the status log.
TEST_F(FormOptionsTest, MissingFieldsShowBothMessagesAndStartNothing) {
    TFormOptions& f = open();
    f.edtUser->clear();
    f.edtPassword->clear();
    f.edtURL->clear();
    f.btnConnect->click();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Password or Username is missing!"),
                                     QStringLiteral("Service URL is missing! Contact support!")}));
    EXPECT_TRUE(f.memStatus->toPlainText().isEmpty());
    // The password field stays masked after the failed attempt.
    EXPECT_EQ(f.edtPassword->echoMode(), QLineEdit::Password);
    messages.clear();
    f.edtUser->setText(QStringLiteral("ann"));
    f.edtPassword->setText(QStringLiteral("secret"));
    f.edtURL->setText(QStringLiteral("http://portal.example.org"));
    f.btnConnect->click();
    // With user and password present, a URL without https is refused by its own message alone and
    // no run starts.
    EXPECT_EQ(messages, QStringList{QStringLiteral("The service URL must begin with https://")});
    EXPECT_FALSE(f.controller().IsRunning());
}

// Blanks alone count as a missing URL; padding and trailing slashes around a real address are
// removed before it is stored.
TEST_F(FormOptionsTest, TheServiceAddressIsTakenWithoutBlanksAroundItOrAClosingSlash) {
    TFormOptions& f = open();
    f.edtUser->setText(QString::fromLatin1(FakeService::kUser));
    f.edtPassword->setText(QString::fromLatin1(FakeService::kPassword));
    f.edtURL->setText(QStringLiteral("  "));
    f.btnConnect->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Service URL is missing! Contact support!")});
    EXPECT_FALSE(f.controller().IsRunning());

    // With one blank in front and "// " behind, the stored PortalURL must equal service.url()
    // exactly.
    f.edtURL->setText(QStringLiteral(" ") + service.url() + QStringLiteral("// "));
    connectAndWait(f);
    TQOSettings* settings = app->StartupObject()->Settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->PortalURL(), service.url());
    // The status text is streamed on failure so the log shows why the credentials were not
    // accepted.
    EXPECT_TRUE(settings->IsUserAndPasswordCorrect()) << f.memStatus->toPlainText().toStdString();
}

TEST_F(FormOptionsTest, WrongPasswordEndsWithTheFailureSummary) {
    TFormOptions& f = open();
    f.edtUser->setText(QString::fromLatin1(FakeService::kUser));
    f.edtPassword->setText(QStringLiteral("wrong"));
    f.edtURL->setText(service.url());
    connectAndWait(f);
    const QStringList lines = logLines();
    // The first three log lines are not checked; from index 3 the run shows step 1 of 10, the
    // connect attempt, the stage failure and two "Failed:" summary lines, ending with the advice
    // line.
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[3], QStringLiteral("Processing step 1 of 10"));
    EXPECT_EQ(lines[4], QStringLiteral("Connecting to server..."));
    EXPECT_EQ(lines[5], QStringLiteral("Stage connect: Finally failed. Cannot ignore this error."));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("Failed: ")));
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("Failed: No Connection ")));
    EXPECT_EQ(lines.last(), QStringLiteral("Try again or contact support."));
    // The typed password must appear nowhere in the log.
    EXPECT_FALSE(f.memStatus->toPlainText().contains(QStringLiteral("wrong")));
    // Connect is usable again once the failed run has ended.
    EXPECT_TRUE(f.btnConnect->isEnabled());
}

TEST_F(FormOptionsTest, FirstSynchronisationMarksItselfDone) {
    TFormOptions& f = open();
    f.edtUser->setText(QString::fromLatin1(FakeService::kUser));
    f.edtPassword->setText(QString::fromLatin1(FakeService::kPassword));
    f.edtURL->setText(service.url());
    connectAndWait(f);
    TQOSettings* settings = app->StartupObject()->Settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->GetSyncState()->IsFirstSyncDone()) << f.memStatus->toPlainText().toStdString();
    EXPECT_TRUE(settings->IsUserAndPasswordCorrect());
    EXPECT_EQ(logLines().last(), QStringLiteral("Disconnected from server"));
    // The stored last sync log keeps the whole run's text, including a stage line that is no
    // longer the visible log's last line.
    EXPECT_TRUE(settings->LastSyncLog().ValueOrDefault().contains(QStringLiteral("Getting Logos finished")));
    // The next run is the refresh list.
    connectAndWait(f);
    // After a first synchronisation has been marked done, the next run counts 9 steps where the
    // first counted 10.
    EXPECT_TRUE(f.memStatus->toPlainText().contains(QStringLiteral("Processing step 1 of 9")));
}

TEST_F(FormOptionsTest, NewLogLinesAreInViewAfterTheDialogWasClosedAndOpenedAgain) {
    TFormOptions& f = open();
    f.show();
    QScrollBar& bar = *f.memStatus->verticalScrollBar();
    // Each call logs one file-stage progress line straight through the controller, without any
    // sync run.
    auto line = [&](int n) { f.controller().DoStageProgress(sync::zqxssGetFiles, QString::number(n)); };
    for (int n = 0; n < 60; ++n)
        line(n);
    QCoreApplication::processEvents();
    // After 60 lines the status box is scrolled to its end.
    EXPECT_EQ(bar.value(), bar.maximum());
    // A run's last lines arrive while the dialog is closed; the next run's in the reopened one.
    f.hide();
    line(60);
    line(61);
    f.show();
    QCoreApplication::processEvents();
    line(62);
    QCoreApplication::processEvents();
    // A maximum above zero shows the text overflows, so the next check means scrolled to the
    // bottom and not merely 0 equal to 0.
    EXPECT_GT(bar.maximum(), 0);
    EXPECT_EQ(bar.value(), bar.maximum());
}

TEST_F(FormOptionsTest, ClosingDuringARunReturnsTheStoreOnlyAfterTheRunHasEnded) {
    TFormOptions& f = open();
    f.edtUser->setText(QString::fromLatin1(FakeService::kUser));
    f.edtPassword->setText(QString::fromLatin1(FakeService::kPassword));
    f.edtURL->setText(service.url());
    // The slow fault on the assigned-files request keeps the run inside the file stage long enough
    // to close the dialog during it.
    service.fail("Files/AssignedFiles", synctest::Fault::Slow);
    f.show();
    f.btnConnect->click();
    QEventLoop loop;
    // Waits until the controller's log ends with the file stage's opening line, so the run is
    // blocked on the slow request.
    while (!f.controller().LogText().endsWith(QStringLiteral("Getting Files...")))
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // "Done", and Yes to cancelling: the window may use the store once the dialog is gone.
    f.btnDone->click();
    // The click returns only after the run has ended: the dialog is hidden, no run remains and the
    // log carries the cancellation.
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.controller().IsRunning());
    EXPECT_TRUE(logLines().contains(QStringLiteral("Failed: Synchronisation cancelled")))
        << f.memStatus->toPlainText().toStdString();
}

} // namespace
} // namespace vorn::ide
