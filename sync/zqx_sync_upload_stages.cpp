// The upload stages of a synchronisation: audit files, photos, activities,
// the user's external-system id and e-mail.

#include "sync/zqx_sync_thread.h"

namespace vorn::sync {

void TZQXSyncThread::DoPostFiles() {
    NotImplemented("DoPostFiles");
}

void TZQXSyncThread::DoPostCurrentFile() {
    NotImplemented("DoPostCurrentFile");
}

void TZQXSyncThread::DoPostPhotos() {
    NotImplemented("DoPostPhotos");
}

void TZQXSyncThread::DoPostCurrentFilePhotos() {
    NotImplemented("DoPostCurrentFilePhotos");
}

void TZQXSyncThread::DoRehashFiles() {
    NotImplemented("DoRehashFiles");
}

void TZQXSyncThread::DoPostDownloadActivities() {
    NotImplemented("DoPostDownloadActivities");
}

void TZQXSyncThread::DoPostUploadActivities() {
    NotImplemented("DoPostUploadActivities");
}

void TZQXSyncThread::DoUpdateUser() {
    NotImplemented("DoUpdateUser");
}

void TZQXSyncThread::DoSendEmail() {
    NotImplemented("DoSendEmail");
}

} // namespace vorn::sync
