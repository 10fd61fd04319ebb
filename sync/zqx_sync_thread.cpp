#include "sync/zqx_sync_thread.h"

#include "domain/app_log.h"
#include "domain/store/application.h"
#include "domain/store/local_database.h"
#include "domain/store/settings.h"
#include "platform/rtl/exception.h"
#include "sync/sync_store.h"
#include "sync/worker_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace vorn::sync {

namespace {

QString messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// Wakes a pause between attempts when the run is cancelled.
std::mutex g_pauseMutex;
std::condition_variable g_pauseWake;

} // namespace

bool IsIgnorableStage(TZQXSyncStage stage) {
    return stage == zqxssRegister || stage == zqxssDisConnect || stage == zqxssPostDownloadActivities ||
           stage == zqxssPostUploadActivities;
}

void AcquireWakeLock() {
    Log(TLogType::ltInfo, QStringLiteral("AcquireWakeLock"));
}

void ReleaseWakeLock() {
    Log(TLogType::ltInfo, QStringLiteral("ReleaseWakeLock"));
}

const std::array<TZQXSyncThread::Handler, kZQXSyncStageCount>& TZQXSyncThread::handlers() {
    static const std::array<Handler, kZQXSyncStageCount> table = {
        nullptr,
        &TZQXSyncThread::DoConnect,
        &TZQXSyncThread::DoGetUser,
        &TZQXSyncThread::DoRegister,
        &TZQXSyncThread::DoGetDefinitions,
        &TZQXSyncThread::DoGetValueListItems,
        &TZQXSyncThread::DoGetAreaItems,
        &TZQXSyncThread::DoGetPrograms,
        &TZQXSyncThread::DoGetFiles,
        &TZQXSyncThread::DoGetSpecificFile,
        &TZQXSyncThread::DoGetPhotos,
        &TZQXSyncThread::DoUpdateAreaItems,
        &TZQXSyncThread::DoUpdateValueLists,
        &TZQXSyncThread::DoPostFiles,
        &TZQXSyncThread::DoPostCurrentFile,
        &TZQXSyncThread::DoPostPhotos,
        &TZQXSyncThread::DoPostCurrentFilePhotos,
        &TZQXSyncThread::DoRehashFiles,
        &TZQXSyncThread::DoDisConnect,
        &TZQXSyncThread::DoPostDownloadActivities,
        &TZQXSyncThread::DoPostUploadActivities,
        &TZQXSyncThread::DoGetMissingLogos,
        &TZQXSyncThread::DoUpdateUser,
        &TZQXSyncThread::DoSendEmail,
    };
    return table;
}

TZQXSyncThread::TZQXSyncThread(const QString& url_, const QString& username_, const QString& pwd_)
    : url(url_), username(username_), pwd(pwd_), tokenObj(std::make_unique<TZQXToken>(url_)),
      emailData(std::make_unique<TZQXModel_Email>()) {
    Log(TLogType::ltInfo, QStringLiteral("TSyncBase.Create"));
}

TZQXSyncThread::~TZQXSyncThread() {
    if (FThread) {
        // The run still holds this object: stop it and wait. Its end is not
        // reported to anyone, the receivers may be gone already.
        Cancel();
        FThread->SetOnTerminate({});
        TWorkerThreads::StopAndWait(FThread);
    }
    if (tokenObj) logOutBounded();
}

void TZQXSyncThread::logOutBounded() {
    if (tokenObj->LoggedOut()) return;
    tokenObj->SetCancelFlag(nullptr);
    TZQXConnectionSettings release = FSettings.connection;
    release.requestTimeoutMs = std::min(release.requestTimeoutMs, FSettings.releaseLogoutTimeoutMs);
    release.connectTimeoutMs = std::min(release.connectTimeoutMs, FSettings.releaseLogoutTimeoutMs);
    release.stallTimeoutMs = std::min(release.stallTimeoutMs, FSettings.releaseLogoutTimeoutMs);
    tokenObj->SetSettings(release);
    tokenObj->DeleteToken();
}

void TZQXSyncThread::SetStageHandler(TZQXSyncStage stage, TZQXStageHandler handler) {
    FStageOverrides.at(stage) = std::move(handler);
}

void TZQXSyncThread::Execute() {
    if (FThread) return; // one run at a time
    FCancelled = false;
    tokenObj->SetSettings(FSettings.connection);
    tokenObj->SetCancelFlag(&FCancelled);
    FThread = TWorkerThreads::ScheduleThread([this](TWorkerThread& thread) { DoExecute(&thread); },
                                             [this](TWorkerThread&) { DoDone(); });
    // A stop of every worker (the program ending) must end this run as a
    // cancel does: the request in progress, the pause and the remaining stages.
    FThread->SetOnStopRequest([this] { Cancel(); });
    FThread->setObjectName(QStringLiteral("synchronisation")); // named by the store's thread check
}

void TZQXSyncThread::Cancel() {
    {
        std::lock_guard lock(g_pauseMutex);
        FCancelled = true;
    }
    g_pauseWake.notify_all();
}

void TZQXSyncThread::DoDone() {
    FThread = nullptr;
    Done();
}

void TZQXSyncThread::Done() {
    // The receiver may release this object: nothing is touched afterwards.
    if (FOnDone) FOnDone(*this);
}

void TZQXSyncThread::toMainThread(const std::function<void()>& call) {
    if (threadReference)
        threadReference->Synchronize(call);
    else
        call();
}

void TZQXSyncThread::StageStart(TZQXSyncStage last, TZQXSyncStage stage, bool success) {
    lastStage = last;
    isSuccess = success;
    toMainThread([&] {
        if (FOnStageStart) FOnStageStart(*this, lastStage, stage, isSuccess);
    });
}

void TZQXSyncThread::StageEnd(TZQXSyncStage last, TZQXSyncStage stage, bool success) {
    lastStage = last;
    isSuccess = success;
    toMainThread([&] {
        if (FOnStageEnd) FOnStageEnd(*this, lastStage, stage, isSuccess);
    });
}

void TZQXSyncThread::StageProgress(TZQXSyncStage stage, const QString& message, bool success) {
    progressMessage = message;
    isSuccess = success;
    toMainThread([&] {
        if (FOnStageProgress) FOnStageProgress(*this, stage, progressMessage, isSuccess);
    });
}

void TZQXSyncThread::runHandler(TZQXSyncStage stage) {
    if (const TZQXStageHandler& replacement = FStageOverrides.at(stage)) {
        isSuccess = replacement(*this);
        return;
    }
    const Handler handler = handlers().at(stage);
    if (handler)
        (this->*handler)();
    else
        isSuccess = false;
}

// The attempts of the current stage with their reconnects; the caller raises
// the stage's end.
void TZQXSyncThread::runStage() {
    int retryCount = 0;
    for (;;) {
        runHandler(currentStage);
        if (isSuccess || currentStage == zqxssConnect || FCancelled) break;
        // The stage's own error is what the user needs to see at its end,
        // not the (usually empty) text of the reconnect.
        const QString stageError = errorString;
        StageProgress(currentStage, QStringLiteral("Security Manager: Cloud Server Connecting..."),
                      isSuccess);
        StageStart(currentStage, zqxssConnect, isSuccess);
        DoDisConnect();
        DoConnect();
        StageEnd(currentStage, zqxssConnect, isSuccess);
        if (!stageError.isEmpty()) errorString = stageError;
        ++retryCount;
        isSuccess = false;
        if (retryCount > maxRetryCount || FCancelled) break;
        std::unique_lock lock(g_pauseMutex);
        if (FSettings.retryPauseMs > 0)
            g_pauseWake.wait_for(lock, std::chrono::milliseconds(FSettings.retryPauseMs),
                                 [this] { return FCancelled.load(); });
        if (FCancelled) break;
    }
    if (!isSuccess && FCancelled) errorString = QStringLiteral("Synchronisation cancelled");
}

void TZQXSyncThread::DoExecute(TWorkerThread* thread) {
    threadReference = thread;
    // The store is this thread's for the run: the main thread may not use it
    // until the run has ended (debug builds stop a program that does).
    std::optional<TLocalDatabase::ThreadHandOver> handOver;
    if (FStore) handOver.emplace(*FStore);
    syncstore::RunStore runStore(FStore);
    bool endedEarly = false;
    try {
        AcquireWakeLock();
        try {
            endedEarly = !runStages();
        } catch (...) {
            ReleaseWakeLock();
            throw;
        }
        ReleaseWakeLock();
    } catch (...) {
        endedEarly = true;
        errorString = messageOf(std::current_exception());
        Log(TLogType::ltExcept, QStringLiteral("Exception in TZQXSyncThread: ") + errorString);
    }
    // A run that did not reach its end (an error, a cancel, a final failure)
    // never reached its logout stage either: the token must not stay alive on
    // the service until this object is released.
    if (endedEarly || FCancelled) logOutBounded();
}

bool TZQXSyncThread::runStages() {
    lastStage = currentStage = zqxssNone;
    for (std::size_t i = 0; i < executionStages.size() && !FCancelled; ++i) {
        currentStage = executionStages[i];
        FcurrentStageIndex = static_cast<qint32>(i + 1);
        isSuccess = false;
        FActivitiesRecorded = 0;
        StageStart(lastStage, currentStage, false);
        bool stop = false;
        try {
            runStage();
            FSuccess = isSuccess;
            if (!isSuccess) {
                if (FCancelled) {
                    stop = true;
                } else if (IsIgnorableStage(currentStage)) {
                    StageProgress(
                        currentStage,
                        QStringLiteral("Operation Failed repeatedly. Issue can be ignored. Continuing..."),
                        false);
                } else {
                    StageProgress(currentStage, QStringLiteral("Finally failed. Cannot ignore this error."),
                                  false);
                    stop = true;
                }
            }
        } catch (...) {
            // The stage still ends for its receivers, as failed and with the
            // error's text (a handler may have set its success before the
            // error); the error itself is handled by the caller, after the clean-up.
            const std::exception_ptr error = std::current_exception();
            isSuccess = FSuccess = false;
            errorString = messageOf(error);
            try {
                StageEnd(lastStage, currentStage, isSuccess);
            } catch (...) {
            }
            std::rethrow_exception(error);
        }
        StageEnd(lastStage, currentStage, isSuccess);
        if (stop) return false;
        lastStage = currentStage;
    }
    return true;
}

// --- Login and logout, used by the run loop's reconnect ---------------------

void TZQXSyncThread::DoConnect() {
    errorString.clear();
    int status = 0;
    isSuccess = isConnected = tokenObj->GetToken(username, pwd, status, errorString);
    if (!FStore || !GApplication || !GApplication->StartupObject()) return;
    TStartupObject* startup = GApplication->StartupObject();
    startup->ReloadSettings();
    TQOSettings* record = startup->Settings();
    if (!record) return;
    record->SetIsUserAndPasswordCorrect(isSuccess);
    if (isSuccess) {
        record->SetUserID(tokenObj->UserOID());
        record->SetFullName(tokenObj->FullName());
    }
    syncstore::saveSettings(record);
}

void TZQXSyncThread::DoDisConnect() {
    isSuccess = tokenObj->DeleteToken();
}

void TZQXSyncThread::DoRegister() {
    isSuccess = true;
}

bool TZQXSyncThread::endedByCancel() {
    if (!FCancelled) return false;
    isSuccess = false;
    return true;
}

} // namespace vorn::sync
