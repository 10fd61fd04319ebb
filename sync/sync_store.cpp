#include "sync/sync_store.h"

#include "domain/store/application.h"
#include "domain/store/settings.h"

namespace vorn::sync::syncstore {

namespace {
TLocalDatabase& store() {
    if (!objectStore) throw ELocalDatabaseError(QStringLiteral("The local database is not open"));
    return *objectStore;
}
} // namespace

TTarvickObjectManager& manager() {
    return store().ObjectManager();
}

TStartupObject& startupObject() {
    if (!GApplication || !GApplication->StartupObject())
        throw ELocalDatabaseError(QStringLiteral("No application object"));
    return *GApplication->StartupObject();
}

TQOSettings* reloadSettings() {
    TStartupObject& startup = startupObject();
    startup.ReloadSettings();
    startup.CheckSettings(); // links a missing sync state or user data
    startup.CheckAnchorObject();
    return startup.Settings();
}

void saveSettings(TQOSettings* record) {
    if (!record) return;
    manager().SaveOrUpdate(record);
    manager().Flush();
}

void DropManagedObjects() {
    store().ClearObjectManager();
    reloadSettings();
}

StoreTransaction::StoreTransaction()
    : m_tx(std::make_unique<orm::TSQLiteNativeConnectionAdapter::Transaction>(store().SQLiteAdapter())) {}

StoreTransaction::~StoreTransaction() = default;

void StoreTransaction::Commit() {
    m_tx->Commit();
}

void StoreTransaction::Rollback() {
    m_tx->Rollback();
}

ForeignKeysSuspended::ForeignKeysSuspended() {
    store().SQLiteAdapter().DisableForeignKeys();
}

ForeignKeysSuspended::~ForeignKeysSuspended() {
    try {
        store().SQLiteAdapter().EnableForeignKeys();
    } catch (...) {
        // A destructor must not throw; the next statement reports a broken connection.
    }
}

} // namespace vorn::sync::syncstore
