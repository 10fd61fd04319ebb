// The upload stages of a synchronisation: audit files, photos, activities,
// the user's external-system id and e-mail.

#include "sync/zqx_sync_thread.h"

#include "domain/case_helpers.h"
#include "domain/entities/anchor.h"
#include "domain/entities/building_file.h"
#include "domain/entities/info_records.h"
#include "domain/paths.h"
#include "domain/store/application.h"
#include "domain/store/settings.h"
#include "sync/sync_store.h"
#include "sync/zqx_programs_files.h"

#include <QFile>
#include <QFileInfo>

namespace vorn::sync {

using namespace syncstore;

namespace {

// Looks up the FileType member's enum names through the ORM descriptor. When the member is missing
// or the ordinal is out of range it falls back to the number, so ordinal 7 with five names gives
// "7". The result is the type text that postActivities sends with each file id.
QString fileTypeName(const TIBF_File& file) {
    const orm::MemberDescriptor* member = TIBF_File::descriptor().findMember(QStringLiteral("FileType"));
    const int ordinal = static_cast<int>(file.FileType());
    return member && ordinal >= 0 && ordinal < member->enumNames.size() ? member->enumNames[ordinal]
                                                                        : QString::number(ordinal);
}

} // namespace

// Makes one attempt and, on failure, a single retry. If both fail, it posts the file to the
// FailedFile controller instead and returns the outcome of that post. Only a successful normal
// upload records the returned id and type. When the FailedFile post succeeds, the result is also
// true, so DoPostFiles treats the file as sent and removes it, yet no activity is recorded for it.
bool TZQXSyncThread::uploadFile(TIBF_File* file, const QString& progressText) {
    TZQXFiles files(*tokenObj);
    // Callbacks are handed over only when set; otherwise the TZQXFiles object keeps its own.
    if (FIsFileMarkedAsDone) files.isFileMarkedAsDone = FIsFileMarkedAsDone;
    if (FIsFileMarkedAsChanged) files.isFileMarkedAsChanged = FIsFileMarkedAsChanged;
    int status = 0;
    QString id;
    // The error text and id are cleared before each attempt, so a retry never shows the first
    // attempt's values. isSuccess is a member that the StageProgress calls read.
    auto attempt = [&] {
        errorString.clear();
        id.clear();
        isSuccess = files.PostOrPutFile(file, id, status, errorString);
        return isSuccess;
    };
    if (!attempt()) {
        StageProgress(currentStage, errorString, false);
        StageProgress(currentStage, QStringLiteral("Retrying to send file"), isSuccess);
        DoConnect();
        StageProgress(currentStage, progressText, isSuccess);
        if (!attempt()) {
            StageProgress(currentStage,
                          QStringLiteral("Retry failed for fileID: ") + id +
                              QStringLiteral(". Posting to FailedFile controller. Error was: ") + errorString,
                          isSuccess);
            DoConnect();
            errorString.clear();
            id.clear();
            isSuccess = files.PutFailedFile(file, id, status, errorString);
            if (isSuccess)
                StageProgress(currentStage, QStringLiteral("Posting to FailedFile controller was successful"),
                              true);
            else
                StageProgress(currentStage,
                              QStringLiteral("Posting to FailedFile controller failed with message: ") +
                                  errorString,
                              false);
            return isSuccess;
        }
    }
    // A successful upload can still return an error text. It becomes a notification prefixed with
    // the client's company, or just ": text" when the file has no client info.
    if (!errorString.isEmpty()) {
        const TIBF_ClientInfo* client = file->ClientInfo();
        const QString notice = (client ? client->Company() : QString()) + QStringLiteral(": ") + errorString;
        notificationMessages.append(notice);
        StageProgress(currentStage, notice, isSuccess);
    }
    // fileIDs and fileTypes stay aligned by index; postActivities pairs them by position.
    fileIDs.append(id);
    fileTypes.append(fileTypeName(*file));
    return true;
}

// Deletes the files the service has confirmed, with their owned parts, in one
// transaction; foreign keys stay on so that nothing is left pointing at them.
static void removeUploadedFiles(const QList<TIBF_File*>& uploaded, TIBF_UserExtension* anchor) {
    TTarvickObjectManager& om = manager();
    StoreTransaction tx;
    for (auto it = uploaded.crbegin(); it != uploaded.crend(); ++it) {
        TIBF_File* file = *it;
        RemoveFileStateObjectForFile(file);
        if (anchor) anchor->TransferFiles().removeAll(file);
        // The application's current file is cleared so it does not point at a file about to be
        // removed.
        if (GApplication && GApplication->currentFile == file) GApplication->currentFile = nullptr;
        // The anchor is saved after the file has left its list and before the file itself is
        // removed.
        if (anchor) om.SaveOrUpdate(anchor);
        om.Remove(file);
    }
    om.Flush();
    tx.Commit();
}

// Uploads the anchor's transfer files in order, stopping at the first file for which even the
// fallback failed. Cleanup happens only if every file went through: all TQOFileState records are
// removed, the uploaded files are deleted and the anchor is saved. After a stop, files already
// sent remain in TransferFiles.
void TZQXSyncThread::DoPostFiles() {
    isSuccess = true;
    fileIDs.clear();
    fileTypes.clear();
    reloadSettings();
    auto* anchor = dynamic_cast<TIBF_UserExtension*>(startupObject().anchorObject);
    // This takes a copy, so the loop is unaffected when removeUploadedFiles later edits the
    // anchor's list.
    const QList<TIBF_File*> transfer = anchor ? anchor->TransferFiles() : QList<TIBF_File*>();
    QList<TIBF_File*> uploaded;
    bool allSent = true;
    const qsizetype n = transfer.size();
    for (qsizetype k = 0; k < n; ++k) {
        // With k = 0 and n = 3 the text is "(1 of 3)".
        const QString p = QStringLiteral("(%1 of %2)").arg(k + 1).arg(n);
        StageProgress(currentStage, p, isSuccess);
        if (!uploadFile(transfer[k], p)) {
            allSent = false;
            break;
        }
        uploaded.append(transfer[k]);
    }
    isSuccess = allSent;
    if (isSuccess) {
        ClearFileStateList();
        TQOSettings* record = reloadSettings();
        // Every file state in the store goes, not only those of the uploaded files.
        for (TQOFileState* state : manager().FindAll<TQOFileState>()) {
            if (record) record->GetFileStates().removeAll(state);
            manager().Remove(state);
        }
        removeUploadedFiles(uploaded, anchor);
        if (GApplication) GApplication->SaveAnchor();
    }
    // This runs whether or not the upload succeeded.
    startupObject().CheckAnchorObject();
}

// The single-file form of DoPostFiles, using the application's current file. With no current file
// it reports success and sends nothing. Unlike DoPostFiles, it connects before the first attempt
// and leaves file states in place.
void TZQXSyncThread::DoPostCurrentFile() {
    isSuccess = true;
    fileIDs.clear();
    fileTypes.clear();
    TIBF_File* file = GApplication ? GApplication->currentFile : nullptr;
    if (file) {
        const QString p = QStringLiteral("(%1 of %2)").arg(1).arg(1);
        StageProgress(currentStage, p, isSuccess);
        DoConnect();
        isSuccess = uploadFile(file, p);
        if (isSuccess) {
            reloadSettings();
            removeUploadedFiles({file}, dynamic_cast<TIBF_UserExtension*>(startupObject().anchorObject));
            GApplication->SaveAnchor();
        }
    }
    startupObject().CheckAnchorObject();
}

// Sends each photo named for the given files from the photo folder, using its bare file name.
// Missing or unreadable photos are skipped without error but still counted in the progress text.
// The first failed PUT sets isSuccess to false and stops the loop.
void TZQXSyncThread::postPhotosOf(const QList<TIBF_File*>& files) {
    isSuccess = true;
    const QStringList wanted = PhotoNamesOfFiles(files, false);
    TZQXPhotos photos(*tokenObj);
    const qsizetype m = wanted.size();
    for (qsizetype i = 0; i < m; ++i) {
        StageProgress(currentStage, QStringLiteral("(%1 of %2)").arg(i + 1).arg(m), isSuccess);
        const QString path = FileInFolder(GetPhotoPath(), wanted[i]);
        if (!QFileInfo::exists(path)) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        errorString.clear();
        // The whole photo is read into memory before sending.
        if (!photos.PutPhoto(QFileInfo(path).fileName(), errorString, file.readAll())) {
            isSuccess = false;
            StageProgress(currentStage, errorString, false);
            break;
        }
    }
}

void TZQXSyncThread::DoPostPhotos() {
    postPhotosOf(manager().FindAll<TIBF_File>());
}

// isSuccess is set here as well, because postPhotosOf does not run when there is no current file.
void TZQXSyncThread::DoPostCurrentFilePhotos() {
    isSuccess = true;
    if (GApplication && GApplication->currentFile) postPhotosOf({GApplication->currentFile});
}

void TZQXSyncThread::DoRehashFiles() {
    isSuccess = true;
    if (GApplication) GApplication->RehashFiles();
}

// A retry of the stage goes on after the activities the service has
// recorded already: a second request would record the same activity twice.
void TZQXSyncThread::postActivities(TZQXFileActivity activity) {
    isSuccess = true;
    TZQXFileActivities activities(*tokenObj);
    // FActivitiesRecorded is not reset here. On failure it stays at the failed index, so the next
    // run starts with that activity. fileTypes.value gives an empty text for an index it lacks.
    for (; FActivitiesRecorded < fileIDs.size(); ++FActivitiesRecorded) {
        errorString.clear();
        isSuccess = activities.PutActivity(fileIDs[FActivitiesRecorded], fileTypes.value(FActivitiesRecorded),
                                           activity, errorString);
        if (!isSuccess) {
            StageProgress(currentStage, errorString, false);
            return;
        }
    }
}

void TZQXSyncThread::DoPostDownloadActivities() {
    postActivities(TZQXFileActivity::Downloaded);
}

void TZQXSyncThread::DoPostUploadActivities() {
    postActivities(TZQXFileActivity::Uploaded);
}

// Contacts the service only when the settings record's user data marks the external-system id as
// changed. Otherwise it succeeds without a request. UpdateUser clears that mark on success.
void TZQXSyncThread::DoUpdateUser() {
    isSuccess = true;
    TQOSettings* record =
        GApplication && GApplication->StartupObject() ? GApplication->StartupObject()->Settings() : nullptr;
    const TQOUserData* data = record ? record->GetUserData() : nullptr;
    if (!data || !data->isExternalSystemUserIDUpdated().ValueOrDefault()) return;
    errorString.clear();
    int status = 0;
    isSuccess = tokenObj->UpdateUser(status, errorString);
    if (!isSuccess) StageProgress(currentStage, errorString, false);
}

void TZQXSyncThread::DoSendEmail() {
    errorString.clear();
    TZQXEmails emails(*tokenObj);
    // With no emailData the stage fails with an empty error text, and no request is made.
    isSuccess = emailData && emails.PutEmail(*emailData, errorString);
    if (!isSuccess) StageProgress(currentStage, errorString, false);
}

} // namespace vorn::sync
