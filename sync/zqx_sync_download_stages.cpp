// The download stages of a synchronisation: user record, definitions,
// value lists, catalog, programs, audit files, photos and logos.

#include "sync/zqx_sync_thread.h"

namespace vorn::sync {

void TZQXSyncThread::DoGetUser() {
    NotImplemented("DoGetUser");
}

void TZQXSyncThread::DoGetDefinitions() {
    NotImplemented("DoGetDefinitions");
}

void TZQXSyncThread::DoGetValueListItems() {
    NotImplemented("DoGetValueListItems");
}

void TZQXSyncThread::DoUpdateValueLists() {
    NotImplemented("DoUpdateValueLists");
}

void TZQXSyncThread::DoGetAreaItems() {
    NotImplemented("DoGetAreaItems");
}

void TZQXSyncThread::DoUpdateAreaItems() {
    NotImplemented("DoUpdateAreaItems");
}

void TZQXSyncThread::DoGetPrograms() {
    NotImplemented("DoGetPrograms");
}

void TZQXSyncThread::DoGetFiles() {
    NotImplemented("DoGetFiles");
}

void TZQXSyncThread::DoGetSpecificFile() {
    NotImplemented("DoGetSpecificFile");
}

void TZQXSyncThread::DoGetPhotos() {
    NotImplemented("DoGetPhotos");
}

void TZQXSyncThread::DoGetMissingLogos() {
    NotImplemented("DoGetMissingLogos");
}

} // namespace vorn::sync
