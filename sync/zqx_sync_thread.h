#pragma once

// One synchronisation with the data-exchange service: an ordered list of
// stages run one after the other on a worker thread, each retried after a
// reconnect when it fails. Start, progress and end of each stage and the end
// of the run are reported through events that run on the main thread.
//
// Each stage has one handler member (table in zqx_sync_thread.cpp). The login
// and logout handlers live with the run loop; the download handlers are in
// zqx_sync_download_stages.cpp, the upload handlers in
// zqx_sync_upload_stages.cpp.

#include "sync/zqx_photos.h"
#include "sync/zqx_token.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vorn {
class TIBF_File;
}
namespace vorn::orm {
class Entity;
class EntityDescriptor;
} // namespace vorn::orm

namespace vorn::sync {

class TWorkerThread;

enum TZQXSyncStage : quint8 {
    zqxssNone,
    zqxssConnect,
    zqxssGetUser,
    zqxssRegister,
    zqxssGetDefinitions,
    zqxssGetValueListItems,
    zqxssGetAreaItems,
    zqxssGetPrograms,
    zqxssGetFiles,
    zqxssGetSpecificFile,
    zqxssGetPhotos,
    zqxssUpdateAreaItems,
    zqxssUpdateValueLists,
    zqxssPostFiles,
    zqxssPostCurrentFile,
    zqxssPostPhotos,
    zqxssPostCurrentFilePhotos,
    zqxssRehashFiles,
    zqxssDisConnect,
    zqxssPostDownloadActivities,
    zqxssPostUploadActivities,
    zqxssGetLogos,
    zqxssUpdateUser,
    zqxssSendEmail,
};
inline constexpr int kZQXSyncStageCount = zqxssSendEmail + 1;

// Whether a stage's final failure lets the run go on.
bool IsIgnorableStage(TZQXSyncStage stage);

class TZQXSyncThread;

// isFailed carries the success flag: true means the stage succeeded.
using TNotifyStage = std::function<void(TZQXSyncThread& sender, TZQXSyncStage lastStage,
                                        TZQXSyncStage currentStage, bool isFailed)>;
using TNotifyProgressEvent = std::function<void(TZQXSyncThread& sender, TZQXSyncStage currentStage,
                                                const QString& amessage, bool isFailed)>;
using TNotifyEvent = std::function<void(TZQXSyncThread& sender)>;

// A handler put in place of a stage's own (tests, and stages built elsewhere):
// answers the stage's success and may set errorString.
using TZQXStageHandler = std::function<bool(TZQXSyncThread& sync)>;

// Pauses and limits of a run; the defaults suit the service.
struct TZQXSyncSettings {
    int retryPauseMs = 2000; // between a failed attempt's reconnect and the next attempt
    TZQXConnectionSettings connection;
    // Bounds the logout when the object is released: that runs on the caller's
    // (the main) thread, which a service that stopped answering must not hold.
    long releaseLogoutTimeoutMs = 5000;
};

// Log lines of the run.
void AcquireWakeLock();
void ReleaseWakeLock();

class TZQXSyncThread {
public:
    TZQXSyncThread(const QString& url, const QString& username, const QString& pwd);
    // Stops a run still in progress and waits for it (its OnDone is not
    // raised), then logs out when a token is held that the run did not log out.
    ~TZQXSyncThread();
    TZQXSyncThread(const TZQXSyncThread&) = delete;
    TZQXSyncThread& operator=(const TZQXSyncThread&) = delete;

    void SetStages(const std::vector<TZQXSyncStage>& stages) { executionStages = stages; }
    // Starts the run on a worker thread and returns at once. Needs a
    // QCoreApplication; OnDone arrives through its event loop.
    void Execute();
    // Asks the run to stop: a request in progress is aborted, no further
    // attempt or stage starts; the current stage ends failed with
    // "Synchronisation cancelled", then OnDone. Main thread.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    // Whether a run is in progress (started and OnDone not yet raised).
    bool IsRunning() const { return !m_thread.isNull(); }

    // The worker body; public so that a test can run it on its own thread.
    void DoExecute(TWorkerThread* threadReference);

    // Puts `handler` in place of the stage's own handler; none restores it.
    void SetStageHandler(TZQXSyncStage stage, TZQXStageHandler handler);

    // Events: delivered on the main thread while the worker waits.
    void StageStart(TZQXSyncStage last, TZQXSyncStage stage, bool success);
    void StageEnd(TZQXSyncStage last, TZQXSyncStage stage, bool success);
    void StageProgress(TZQXSyncStage stage, const QString& message, bool success);

    bool Success() const { return FSuccess; }
    int StagesCount() const { return static_cast<int>(executionStages.size()); }
    int CurrentStageIndex() const { return FcurrentStageIndex; }
    TZQXSyncStage CurrentStage() const { return currentStage; }
    double DaysAfterToday() const { return FDaysAfterToday; }
    void SetDaysAfterToday(double days) { FDaysAfterToday = days; }
    TZQXToken& Connection() { return *tokenObj; }

    TNotifyStage OnStageStart;
    TNotifyStage OnStageEnd;
    TNotifyProgressEvent OnStageProgress;
    TNotifyEvent OnDone;

    QString errorString;
    QStringList notificationMessages;
    bool isConnected = false;
    std::unique_ptr<TZQXModel_Email> emailData;
    qint32 maxRetryCount = 10;
    // Read when a run starts.
    TZQXSyncSettings settings;

private:
    using Handler = void (TZQXSyncThread::*)();
    static const std::array<Handler, kZQXSyncStageCount>& handlers();

    void runStage();
    void runHandler(TZQXSyncStage stage);
    // A synchronous call into the main thread (directly when no worker runs).
    void toMainThread(const std::function<void()>& call);
    void DoDone();
    void Done();

    // Handlers, one per stage.
    void DoConnect();
    void DoDisConnect();
    void DoRegister();
    void DoGetUser();
    void DoGetDefinitions();
    void DoGetValueListItems();
    void DoGetAreaItems();
    void DoGetPrograms();
    void DoGetFiles();
    void DoGetSpecificFile();
    void DoGetPhotos();
    void DoUpdateAreaItems();
    void DoUpdateValueLists();
    void DoPostFiles();
    void DoPostCurrentFile();
    void DoPostPhotos();
    void DoPostCurrentFilePhotos();
    void DoRehashFiles();
    void DoPostDownloadActivities();
    void DoPostUploadActivities();
    void DoGetMissingLogos();
    void DoUpdateUser();
    void DoSendEmail();
    // A handler not built yet: the stage fails with a clear text.
    void NotImplemented(const char* handler);
    // For handlers that go on past a failed request (photos, logos): a cancel
    // leaves their work unfinished, so the stage fails and records nothing.
    bool endedByCancel();

    // The instance supplier of the entity-graph reader: the stored entity of
    // the identity, or a new one stored at once.
    void DoFindObject(const orm::EntityDescriptor* objectClass, const QString& objectID,
                      orm::Entity*& foundObject);
    // Downloads the assigned open files (only the one with `onlyId` when
    // given), each stored as it arrives; false on a failed request.
    bool downloadFiles(const QString& onlyId);
    // Uploads one file with its retry and the failed-file fallback; false
    // when even the fallback failed.
    bool uploadFile(TIBF_File* file, const QString& progressText);
    // Uploads the photos named by the given files.
    void postPhotosOf(const QList<TIBF_File*>& files);
    // Records the activity of each file of `fileIDs` not recorded yet in this stage.
    void postActivities(TZQXFileActivity activity);

    QString url;
    QString username;
    QString pwd;
    bool FSuccess = false;
    TWorkerThread* threadReference = nullptr;
    TZQXSyncStage lastStage = zqxssNone;
    TZQXSyncStage currentStage = zqxssNone;
    qint32 FcurrentStageIndex = 0;
    QString progressMessage;
    bool isSuccess = false;
    std::vector<TZQXSyncStage> executionStages;
    qsizetype m_activitiesRecorded = 0; // by the attempts of the current stage

public:
    QStringList fileIDs;
    QStringList fileTypes;
    // The file marks the uploads ask; the store's own by default.
    bool (*isFileMarkedAsDone)(const TIBF_File*) = nullptr;
    bool (*isFileMarkedAsChanged)(const TIBF_File*) = nullptr;

private:
    std::unique_ptr<TZQXToken> tokenObj;
    double FDaysAfterToday = 0;
    std::array<TZQXStageHandler, kZQXSyncStageCount> m_overrides;
    std::atomic<bool> m_cancelled{false};
    QPointer<TWorkerThread> m_thread;
};

} // namespace vorn::sync
