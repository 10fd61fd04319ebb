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
class TLocalDatabase;
} // namespace vorn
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
    // Bounds the logout when a run ends early and when the object is released
    // (on the main thread, which a service that stopped answering must not hold).
    long releaseLogoutTimeoutMs = 5000;

    // The defaults with another pause between attempts.
    static TZQXSyncSettings WithRetryPause(int ms) {
        TZQXSyncSettings settings;
        settings.retryPauseMs = ms;
        return settings;
    }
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
    // The store the run reads and writes; none: the stages that need one fail.
    // The run takes it to its worker thread and gives it back when it ends.
    void SetStore(TLocalDatabase* store) { FStore = store; }
    TLocalDatabase* Store() const { return FStore; }
    // Starts the run on a worker thread and returns at once. Needs a
    // QCoreApplication; OnDone arrives through its event loop.
    void Execute();
    // Asks the run to stop: a request in progress is aborted, no further
    // attempt or stage starts; the current stage ends failed with
    // "Synchronisation cancelled", then OnDone. Main thread.
    void Cancel();
    bool IsCancelled() const { return FCancelled.load(); }
    // Whether a run is in progress (started and OnDone not yet raised).
    bool IsRunning() const { return !FThread.isNull(); }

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

    const TNotifyStage& OnStageStart() const { return FOnStageStart; }
    void SetOnStageStart(TNotifyStage handler) { FOnStageStart = std::move(handler); }
    const TNotifyStage& OnStageEnd() const { return FOnStageEnd; }
    void SetOnStageEnd(TNotifyStage handler) { FOnStageEnd = std::move(handler); }
    const TNotifyProgressEvent& OnStageProgress() const { return FOnStageProgress; }
    void SetOnStageProgress(TNotifyProgressEvent handler) { FOnStageProgress = std::move(handler); }
    const TNotifyEvent& OnDone() const { return FOnDone; }
    void SetOnDone(TNotifyEvent handler) { FOnDone = std::move(handler); }

    // The error text of the last service call.
    const QString& ErrorString() const { return errorString; }
    // For a handler put in place of a stage's own.
    void SetErrorString(const QString& text) { errorString = text; }
    // Notices collected by the file uploads.
    const QStringList& NotificationMessages() const { return notificationMessages; }
    // The result of the last connect.
    bool IsConnected() const { return isConnected; }
    // The message the send-e-mail stage sends.
    TZQXModel_Email& EmailData() { return *emailData; }
    qint32 MaxRetryCount() const { return maxRetryCount; }
    void SetMaxRetryCount(qint32 count) { maxRetryCount = count; }
    // Read when a run starts.
    const TZQXSyncSettings& Settings() const { return FSettings; }
    void SetSettings(const TZQXSyncSettings& settings) { FSettings = settings; }
    // The ids and file-type texts of the files the last file stage moved.
    const QStringList& FileIDs() const { return fileIDs; }
    const QStringList& FileTypes() const { return fileTypes; }
    // The file marks the uploads ask; none: the store's own.
    void SetIsFileMarkedAsDone(bool (*mark)(const TIBF_File*)) { FIsFileMarkedAsDone = mark; }
    void SetIsFileMarkedAsChanged(bool (*mark)(const TIBF_File*)) { FIsFileMarkedAsChanged = mark; }

private:
    using Handler = void (TZQXSyncThread::*)();
    static const std::array<Handler, kZQXSyncStageCount>& handlers();

    // The stages in order; false when one ended the run early (a final
    // failure or a cancel).
    bool runStages();
    void runStage();
    void runHandler(TZQXSyncStage stage);
    // A synchronous call into the main thread (directly when no worker runs).
    void toMainThread(const std::function<void()>& call);
    void DoDone();
    void Done();
    // Deletes a token the service still holds, every wait bounded by the
    // release timeout and past any cancel: the caller must not be held long.
    void logOutBounded();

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
    QStringList fileIDs;
    QStringList fileTypes;
    std::unique_ptr<TZQXToken> tokenObj;
    TNotifyStage FOnStageStart;
    TNotifyProgressEvent FOnStageProgress;
    TNotifyStage FOnStageEnd;
    TNotifyEvent FOnDone;
    double FDaysAfterToday = 0;
    QString errorString;
    QStringList notificationMessages;
    bool isConnected = false;
    std::unique_ptr<TZQXModel_Email> emailData;
    qint32 maxRetryCount = 10;

    TZQXSyncSettings FSettings;
    TLocalDatabase* FStore = nullptr;
    bool (*FIsFileMarkedAsDone)(const TIBF_File*) = nullptr;
    bool (*FIsFileMarkedAsChanged)(const TIBF_File*) = nullptr;
    qsizetype FActivitiesRecorded = 0; // by the attempts of the current stage
    std::array<TZQXStageHandler, kZQXSyncStageCount> FStageOverrides;
    std::atomic<bool> FCancelled{false};
    QPointer<TWorkerThread> FThread;
};

} // namespace vorn::sync
