/*
 * Tests the stage runner that TZQXSyncThread drives on a worker thread: stage order, retries with
 * a reconnect after each failed attempt, cancelling, when it logs out, which store it uses, and
 * how its worker ends. A global environment creates one QCoreApplication, so callbacks and the
 * worker's end reach the main thread through its event loop. The SyncRun fixture collects log
 * lines under a mutex and builds each sync with no pause between attempts, plus recorders that
 * turn every start, end and progress callback into one line of text. run() blocks in an event loop
 * until OnDone and then checks that no callback came from another thread and that no worker thread
 * is left. Tests compare the lines in events and the fake service's journal against expected
 * sequences.
 */
#include "domain/app_log.h"
#include "domain/store/local_database.h"
#include "domain/store/settings.h"
#include "platform/rtl/exception.h"
#include "sync/sync_store.h"
#include "sync/worker_thread.h"
#include "sync/zqx_sync_thread.h"
#include "tests/domain/temp_home.h"
#include "tests/sync/fake_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace vorn::sync {
namespace {

using synctest::FakeService;
using synctest::Fault;

// One application object for the process: the worker's events and its end
// reach the main thread through its event loop.
class QtApplication : public ::testing::Environment {
public:
    // QCoreApplication keeps references to argc and argv, so they are members that live as long as
    // m_app.
    void SetUp() override { m_app = std::make_unique<QCoreApplication>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    // argv entries are char*, so the name is kept in a writable array rather than taken from a
    // literal.
    char m_name[8] = "test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};
// The environment is registered during static initialisation; gtest takes ownership of it and
// calls SetUp before the first test.
[[maybe_unused]] ::testing::Environment* const g_qt = ::testing::AddGlobalTestEnvironment(new QtApplication);

// The table is indexed by the stage's enum value, so its order follows TZQXSyncStage's
// enumerators, starting with None at 0.
QString stageName(TZQXSyncStage stage) {
    static const char* names[] = {"None",
                                  "Connect",
                                  "GetUser",
                                  "Register",
                                  "GetDefinitions",
                                  "GetValueListItems",
                                  "GetAreaItems",
                                  "GetPrograms",
                                  "GetFiles",
                                  "GetSpecificFile",
                                  "GetPhotos",
                                  "UpdateAreaItems",
                                  "UpdateValueLists",
                                  "PostFiles",
                                  "PostCurrentFile",
                                  "PostPhotos",
                                  "PostCurrentFilePhotos",
                                  "RehashFiles",
                                  "DisConnect",
                                  "PostDownloadActivities",
                                  "PostUploadActivities",
                                  "GetLogos",
                                  "UpdateUser",
                                  "SendEmail"};
    return QString::fromLatin1(names[stage]);
}

class SyncRun : public testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        // The sink can be called from the worker thread, so lines are appended under logMutex,
        // which logged() also takes when it reads them.
        InitializeLog([this](const QString& line) {
            std::lock_guard lock(logMutex);
            logLines << line;
        });
    }
    void TearDown() override {
        // The log is shut down before TempHome tears down, so the sink that captures this fixture
        // is gone before the fixture ends.
        ShutdownLog();
        TempHome::TearDown();
    }

    std::unique_ptr<TZQXSyncThread> makeSync(const char* password = FakeService::kPassword) {
        auto sync = std::make_unique<TZQXSyncThread>(service.url(), QString::fromLatin1(FakeService::kUser),
                                                     QString::fromLatin1(password));
        // A zero pause keeps eleven attempts quick; the cancel tests replace it with 600000 ms, a
        // pause that only a cancel ends.
        sync->SetSettings(TZQXSyncSettings::WithRetryPause(0));
        const auto record = [this](const QString& line) {
            // events is appended without a lock; a callback on any thread other than the
            // application's sets offMainThread, which run() checks afterwards.
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) offMainThread = true;
            events << line;
        };
        sync->SetOnStageStart([record](TZQXSyncThread& s, TZQXSyncStage last, TZQXSyncStage stage, bool ok) {
            // Gives lines like "start None>Connect - #1/3": the previous stage, the new stage, the
            // ok flag passed in, then the 1-based index and the stage count.
            record(QStringLiteral("start %1>%2 %3 #%4/%5")
                       .arg(stageName(last), stageName(stage), ok ? "ok" : "-")
                       .arg(s.CurrentStageIndex())
                       .arg(s.StagesCount()));
        });
        sync->SetOnStageEnd([record](TZQXSyncThread&, TZQXSyncStage last, TZQXSyncStage stage, bool ok) {
            // Gives lines like "end None>Connect ok", where the flag is the stage's result.
            record(QStringLiteral("end %1>%2 %3").arg(stageName(last), stageName(stage), ok ? "ok" : "-"));
        });
        sync->SetOnStageProgress(
            [record](TZQXSyncThread&, TZQXSyncStage stage, const QString& message, bool ok) {
                // Gives lines like "progress Connect Finally failed. Cannot ignore this error. -".
                record(QStringLiteral("progress %1 %2 %3").arg(stageName(stage), message, ok ? "ok" : "-"));
            });
        return sync;
    }

    // Runs to OnDone through the event loop.
    void run(TZQXSyncThread& sync, const std::vector<TZQXSyncStage>& stages) {
        QEventLoop loop;
        // Quitting the loop from OnDone is what ends loop.exec below, so OnDone has to be set
        // before Execute starts the worker.
        sync.SetOnDone([&](TZQXSyncThread&) {
            events << QStringLiteral("done");
            loop.quit();
        });
        sync.SetStages(stages);
        sync.Execute();
        loop.exec();
        // Objects released with deleteLater are deleted here, so the thread count below sees them
        // gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(offMainThread);
        EXPECT_EQ(TWorkerThreads::Count(), 0);
    }

    bool logged(const QString& text) {
        std::lock_guard lock(logMutex);
        for (const QString& line : logLines)
            if (line.contains(text)) return true;
        return false;
    }

    // The three lines each reconnect adds: a progress message, a Connect stage that reuses the
    // failing stage's counter (#2/3 when it is the second of three stages) and the Connect stage's
    // end.
    QStringList reconnect(const char* stage, const char* connectResult = "ok") {
        return {QStringLiteral("progress %1 Security Manager: Cloud Server Connecting... -").arg(stage),
                QStringLiteral("start %1>Connect - #2/3").arg(stage),
                QStringLiteral("end %1>Connect %2").arg(stage, connectResult)};
    }

    FakeService service;
    QStringList events;
    bool offMainThread = false;
    std::mutex logMutex;
    QStringList logLines;
};

// With no stages the run only takes and releases the wake lock and reports done; nothing is sent
// to the service.
TEST_F(SyncRun, EmptyStageListOnlyTakesAndReleasesTheWakeLock) {
    auto sync = makeSync();
    run(*sync, {});
    EXPECT_EQ(events, QStringList{QStringLiteral("done")});
    EXPECT_TRUE(logged(QStringLiteral("TSyncBase.Create")));
    EXPECT_TRUE(logged(QStringLiteral("AcquireWakeLock")));
    EXPECT_TRUE(logged(QStringLiteral("ReleaseWakeLock")));
    EXPECT_TRUE(service.journal().isEmpty());
}

TEST_F(SyncRun, FailedConnectIsNotRetriedAndStopsTheRun) {
    auto sync = makeSync("wrong");
    // A wrong password makes Connect fail with the final-failure text after one token request,
    // with no reconnect, and Register never starts.
    run(*sync, {zqxssConnect, zqxssRegister});
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("start None>Connect - #1/2"),
                           QStringLiteral("progress Connect Finally failed. Cannot ignore this error. -"),
                           QStringLiteral("end None>Connect -"), QStringLiteral("done")}));
    EXPECT_EQ(service.journal(), QStringList{QStringLiteral("POST Tokens/Token")});
    EXPECT_EQ(sync->ErrorString(), QStringLiteral("Username or Password is invalid!"));
    EXPECT_FALSE(sync->IsConnected());
    EXPECT_FALSE(sync->Success());
}

// A stage whose handler always returns false runs eleven times, and a reconnect (logout, then
// login) follows every failed attempt, the last one included. GetUser then ends the run, while
// DisConnect's failure is ignored and Register still runs.
TEST_F(SyncRun, StageThatAlwaysFailsIsAttemptedElevenTimes) {
    struct Case {
        TZQXSyncStage stage;
        const char* name;
        const char* finalText;
        bool runGoesOn;
    } cases[] = {
        {zqxssGetUser, "GetUser", "Finally failed. Cannot ignore this error.", false},
        {zqxssDisConnect, "DisConnect", "Operation Failed repeatedly. Issue can be ignored. Continuing...",
         true},
    };
    for (const Case& c : cases) {
        events.clear();
        service.clearJournal();
        auto sync = makeSync();
        int attempts = 0;
        sync->SetStageHandler(c.stage, [&attempts](TZQXSyncThread& s) {
            ++attempts;
            s.SetErrorString(QStringLiteral("stage error"));
            return false;
        });
        run(*sync, {zqxssConnect, c.stage, zqxssRegister});

        EXPECT_EQ(attempts, 11) << c.name;
        QStringList expected{QStringLiteral("start None>Connect - #1/3"),
                             QStringLiteral("end None>Connect ok"),
                             QStringLiteral("start Connect>%1 - #2/3").arg(c.name)};
        // Eleven reconnect blocks, one after each failed attempt.
        for (int i = 0; i < 11; ++i)
            expected << reconnect(c.name);
        // The final text shows whether the failure may be ignored: GetUser's may not, DisConnect's
        // may.
        expected << QStringLiteral("progress %1 %2 -").arg(c.name, c.finalText)
                 << QStringLiteral("end %1>%1 -").arg(c.name);
        if (c.runGoesOn)
            expected << QStringLiteral("start %1>Register - #3/3").arg(c.name)
                     << QStringLiteral("end %1>Register ok").arg(c.name);
        expected << QStringLiteral("done");
        EXPECT_EQ(events, expected) << c.name;
        // The stage's own error survives the reconnects that follow it.
        if (!c.runGoesOn) {
            EXPECT_EQ(sync->ErrorString(), QStringLiteral("stage error"));
        }

        // The first login, then one DELETE and POST pair for each of the eleven reconnects.
        QStringList journal{QStringLiteral("POST Tokens/Token")};
        for (int i = 0; i < 11; ++i)
            journal << QStringLiteral("DELETE Tokens/Token?accessToken=tok")
                    << QStringLiteral("POST Tokens/Token");
        // A run that a final failure ends logs out at its end.
        if (!c.runGoesOn) journal << QStringLiteral("DELETE Tokens/Token?accessToken=tok");
        EXPECT_EQ(service.journal(), journal) << c.name;
    }
}

TEST_F(SyncRun, StageThatSucceedsOnTheThirdAttemptEndsWell) {
    auto sync = makeSync();
    int attempts = 0;
    // Attempts one and two fail and the third succeeds: two reconnect blocks, then the stage ends
    // ok and the run goes on.
    sync->SetStageHandler(zqxssGetPrograms, [&attempts](TZQXSyncThread&) { return ++attempts == 3; });
    run(*sync, {zqxssConnect, zqxssGetPrograms, zqxssRegister});
    QStringList expected{QStringLiteral("start None>Connect - #1/3"), QStringLiteral("end None>Connect ok"),
                         QStringLiteral("start Connect>GetPrograms - #2/3")};
    expected << reconnect("GetPrograms") << reconnect("GetPrograms");
    expected << QStringLiteral("end GetPrograms>GetPrograms ok")
             << QStringLiteral("start GetPrograms>Register - #3/3")
             << QStringLiteral("end GetPrograms>Register ok") << QStringLiteral("done");
    EXPECT_EQ(events, expected);
    // Success reports the whole run; the two failed attempts before it do not count against it.
    EXPECT_TRUE(sync->Success());
}

// A thrown Exception is not retried: there is no reconnect, the stage ends with "-", the third
// stage never starts, the message becomes the error string and the wake lock is still released.
TEST_F(SyncRun, ExceptionInAStageEndsTheRunAndIsLogged) {
    auto sync = makeSync();
    sync->SetStageHandler(zqxssGetFiles,
                          [](TZQXSyncThread&) -> bool { throw Exception(QStringLiteral("disk full")); });
    run(*sync, {zqxssRegister, zqxssGetFiles, zqxssRegister});
    EXPECT_EQ(events, (QStringList{QStringLiteral("start None>Register - #1/3"),
                                   QStringLiteral("end None>Register ok"),
                                   QStringLiteral("start Register>GetFiles - #2/3"),
                                   QStringLiteral("end Register>GetFiles -"), QStringLiteral("done")}));
    EXPECT_EQ(sync->ErrorString(), QStringLiteral("disk full"));
    EXPECT_TRUE(logged(QStringLiteral("Exception in TZQXSyncThread: disk full")));
    EXPECT_TRUE(logged(QStringLiteral("ReleaseWakeLock")));
}

TEST_F(SyncRun, CancelAbortsTheRequestInProgressAndStopsTheRun) {
    auto sync = makeSync();
    sync->SetSettings(TZQXSyncSettings::WithRetryPause(600000)); // a pause that only a cancel can end
    TZQXSyncThread* target = sync.get();
    // The service answers slowly; the run is cancelled while it waits.
    service.fail("Photos/Photo", Fault::Slow);
    // The hook fires when the request reaches the service, while the worker is waiting for the
    // slow reply.
    service.onRequest("Photos/Photo", [target] { target->Cancel(); });
    sync->SetStageHandler(zqxssGetPhotos, [](TZQXSyncThread& s) {
        QByteArray bytes;
        QString error;
        const bool ok = TZQXPhotos(s.Connection()).GetPhoto(QStringLiteral("portal://a.jpg"), error, bytes);
        s.SetErrorString(error);
        return ok;
    });
    run(*sync, {zqxssConnect, zqxssGetPhotos, zqxssRegister});
    // The cancelled stage ends without any reconnect block, and Register never starts.
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("start None>Connect - #1/3"), QStringLiteral("end None>Connect ok"),
                           QStringLiteral("start Connect>GetPhotos - #2/3"),
                           QStringLiteral("end Connect>GetPhotos -"), QStringLiteral("done")}));
    EXPECT_EQ(sync->ErrorString(), QStringLiteral("Synchronisation cancelled"));
    EXPECT_TRUE(sync->IsCancelled());
}

// StopAll is sent while the worker waits for the photo; the sync ends cancelled, GetUser sends
// nothing, and the logout is still made.
TEST_F(SyncRun, StoppingAllWorkersEndsARunningSyncAsACancelDoes) {
    auto sync = makeSync();
    sync->SetSettings(TZQXSyncSettings::WithRetryPause(600000));
    // The program ends while the service answers slowly.
    service.fail("Photos/Photo", Fault::Slow);
    service.onRequest("Photos/Photo", [] {
        // The call is queued to the application object, so StopAll runs on the main thread, not in
        // the service's request hook.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { TWorkerThreads::StopAll(); }, Qt::QueuedConnection);
    });
    sync->SetStageHandler(zqxssGetPhotos, [](TZQXSyncThread& s) {
        QByteArray bytes;
        QString error;
        const bool ok = TZQXPhotos(s.Connection()).GetPhoto(QStringLiteral("portal://a.jpg"), error, bytes);
        s.SetErrorString(error);
        return ok;
    });
    run(*sync, {zqxssConnect, zqxssGetPhotos, zqxssGetUser});
    EXPECT_TRUE(sync->IsCancelled());
    EXPECT_EQ(service.journal(),
              (QStringList{QStringLiteral("POST Tokens/Token"),
                           QStringLiteral("GET Photos/Photo?accessToken=tok&photoURI=portal%3A%2F%2Fa.jpg"),
                           QStringLiteral("DELETE Tokens/Token?accessToken=tok")}));
}

TEST_F(SyncRun, CancelEndsThePauseBetweenAttempts) {
    auto sync = makeSync();
    sync->SetSettings(TZQXSyncSettings::WithRetryPause(600000));
    // GetUser always fails; after the first reconnect the worker enters the 600000 ms pause, and a
    // zero-delay timer cancels it there.
    sync->SetStageHandler(zqxssGetUser, [](TZQXSyncThread&) { return false; });
    TZQXSyncThread* target = sync.get();
    // The recorder made by makeSync is kept and called first, so end lines still reach events.
    const TNotifyStage record = sync->OnStageEnd();
    sync->SetOnStageEnd([&](TZQXSyncThread& s, TZQXSyncStage last, TZQXSyncStage stage, bool ok) {
        record(s, last, stage, ok);
        // After the first reconnect the worker pauses; the cancel comes while it waits.
        if (stage == zqxssConnect) QTimer::singleShot(0, [target] { target->Cancel(); });
    });
    run(*sync, {zqxssGetUser, zqxssRegister});
    QStringList expected{QStringLiteral("start None>GetUser - #1/2")};
    // With two stages the reconnect's Connect reuses the failing stage's counter #1/2 instead of
    // #2/3; only one reconnect block appears, so no second attempt is made.
    expected << reconnect("GetUser").replaceInStrings(QStringLiteral("#2/3"), QStringLiteral("#1/2"))
             << QStringLiteral("end GetUser>GetUser -") << QStringLiteral("done");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(sync->ErrorString(), QStringLiteral("Synchronisation cancelled"));
}

TEST_F(SyncRun, ReleasingAFinishedSyncLogsOutOnlyWhenTheRunHasNot) {
    // The release happens on the main thread: a logout the run already made
    // is not sent again, where a service that stopped answering would hold the window.
    const struct {
        std::vector<TZQXSyncStage> stages;
        int logoutsByTheRun;
    } cases[] = {{{zqxssConnect, zqxssDisConnect}, 1}, {{zqxssConnect, zqxssRegister}, 0}};
    for (const auto& c : cases) {
        service.clearJournal();
        auto sync = makeSync();
        run(*sync, c.stages);
        const auto logouts = [this] {
            return service.journal().filter(QStringLiteral("DELETE Tokens/Token")).size();
        };
        EXPECT_EQ(logouts(), c.logoutsByTheRun);
        sync.reset();
        EXPECT_EQ(logouts(), 1) << c.logoutsByTheRun;
    }
}

TEST_F(SyncRun, ARunEndedEarlyLogsOutBeforeItReportsItsEnd) {
    // An error, a cancel, a final failure: the token goes before OnDone,
    // not when the object is released.
    enum class End { Error, Cancel, FinalFailure };
    for (const End end : {End::Error, End::Cancel, End::FinalFailure}) {
        service.clearJournal();
        auto sync = makeSync();
        // With a retry count of zero, GetUser's false result ends the run without a second
        // attempt.
        sync->SetMaxRetryCount(0);
        sync->SetStageHandler(zqxssGetUser, [end](TZQXSyncThread& s) -> bool {
            if (end == End::Error) throw Exception(QStringLiteral("disk full"));
            if (end == End::Cancel) s.Cancel();
            return false;
        });
        int logoutsAtDone = -1;
        QEventLoop loop;
        sync->SetOnDone([&](TZQXSyncThread&) {
            // Logouts are counted when OnDone runs, so a logout sent only when the object is
            // released would give a lower count.
            logoutsAtDone = service.journal().filter(QStringLiteral("DELETE Tokens/Token")).size();
            loop.quit();
        });
        sync->SetStages({zqxssConnect, zqxssGetUser, zqxssGetFiles});
        sync->Execute();
        loop.exec();
        // A final failure's reconnect has logged out once before.
        EXPECT_EQ(logoutsAtDone, end == End::FinalFailure ? 2 : 1) << static_cast<int>(end);
    }
}

// The store given through SetStore is the one syncstore::store() returns inside the stage on the
// worker; after the run the main thread finds the saved settings object in it.
TEST_F(SyncRun, TheRunOwnsTheStoreGivenToItUntilItEnds) {
    TLocalDatabase store(home() + QStringLiteral("/run.sdb"));
    auto sync = makeSync();
    sync->SetStore(&store);
    bool onWorker = false;
    bool runStore = false;
    sync->SetStageHandler(zqxssGetUser, [&](TZQXSyncThread&) {
        onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
        runStore = &syncstore::store() == &store;
        syncstore::manager().Save(new TQOSettings); // debug builds stop a thread that does not own it
        return true;
    });
    run(*sync, {zqxssGetUser});
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(runStore);
    // Exactly one TQOSettings is found, the one the stage saved on the worker.
    EXPECT_EQ(store.ObjectManager().FindAll<TQOSettings>().size(), 1); // the main thread's again
}

// Execute starts the worker while the main thread runs no event loop, so none of its events can be
// delivered before reset. reset stops the worker and waits for it, and posting events afterwards
// delivers nothing: no done, no lines and no thread left.
TEST_F(SyncRun, ReleasingARunningSyncDoesNotWaitForTheBlockedMainThread) {
    auto sync = makeSync();
    bool done = false;
    sync->SetOnDone([&done](TZQXSyncThread&) { done = true; });
    sync->SetStages({zqxssConnect, zqxssGetUser});
    sync->Execute();
    // The main thread handles no event: the worker's first event cannot be
    // delivered. Releasing the object stops the worker and waits for it.
    sync.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(done);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(TWorkerThreads::Count(), 0);
}

// TWorkerThreads is used directly: a method that throws and an empty method both end their thread,
// call the notify callback on the main thread and leave no thread behind.
TEST_F(SyncRun, WorkerThatRaisesOrHasNoMethodStillEndsAndNotifies) {
    for (bool raise : {true, false}) {
        QEventLoop loop;
        bool notified = false;
        // Left empty in the case without a throw, so the worker has no method to run.
        TWorkerMethod method;
        if (raise) method = [](TWorkerThread&) { throw Exception(QStringLiteral("broken worker")); };
        TWorkerThreads::ScheduleThread(method, [&](TWorkerThread&) {
            notified = QThread::currentThread() == QCoreApplication::instance()->thread();
            loop.quit();
        });
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(notified) << raise;
        EXPECT_EQ(TWorkerThreads::Count(), 0);
    }
    // The thrown message is logged under the worker-thread prefix, followed by the exception's own
    // "Exception: " text.
    EXPECT_TRUE(logged(QStringLiteral("Exception in worker thread: Exception: broken worker")));
}

} // namespace
} // namespace vorn::sync
