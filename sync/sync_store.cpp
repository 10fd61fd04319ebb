/*
 * Gives sync code one way to reach the local database, the object manager and the settings record.
 * A RunStore object points the calling thread at a database for its lifetime, and store() answers
 * that database or, outside a run, the global objectStore. FindOrStoreObject resolves entity
 * references met by the JSON reader, and StoreFileGraph stores a whole file reply inside one
 * StoreTransaction, rolling back and dropping held instances on any failure.
 */
#include "sync/sync_store.h"

#include "domain/app_log.h"
#include "domain/case_helpers.h"
#include "domain/entities/anchor.h"
#include "domain/entities/building_file.h"
#include "domain/store/application.h"
#include "domain/store/settings.h"
#include "platform/json/json_helpers.h"
#include "platform/json/json_reader.h"
#include "platform/orm/json_support.h"
#include "sync/entity_graph_reader.h"

namespace vorn::sync::syncstore {

namespace {
// Per thread, so a run on a worker thread can use its own database while other threads keep the
// global one.
struct ThreadStore {
    bool inRun = false;
    TLocalDatabase* store = nullptr;
};
thread_local ThreadStore t_store;
} // namespace

// The previous pair is kept and restored by the destructor, so nested RunStore objects unwind in
// reverse order.
RunStore::RunStore(TLocalDatabase* store) : m_previousInRun(t_store.inRun), m_previous(t_store.store) {
    t_store = {true, store};
}

RunStore::~RunStore() {
    t_store = {m_previousInRun, m_previous};
}

TLocalDatabase& store() {
    if (t_store.inRun) {
        // Inside a run a null database raises instead of falling back to objectStore.
        if (!t_store.store) throw ELocalDatabaseError(QStringLiteral("The local database is not open"));
        return *t_store.store;
    }
    if (!objectStore) throw ELocalDatabaseError(LocalStoreUnavailable());
    return *objectStore;
}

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
    // A null record is ignored; otherwise it is saved and flushed at once.
    if (!record) return;
    manager().SaveOrUpdate(record);
    manager().Flush();
}

void DropManagedObjects() {
    store().ClearObjectManager();
    reloadSettings();
}

orm::Entity* FindOrStoreObject(const orm::EntityDescriptor* objectClass, const QString& objectID) {
    if (!objectClass) return nullptr;
    // An entity stored under an id of its own would be a new one on every run.
    const std::optional<QUuid> parsed = json::parseGuid(objectID);
    // A null GUID is refused like text that does not parse, and the refusal is both logged and
    // raised.
    if (!parsed || parsed->isNull()) {
        const QString text = QStringLiteral("%1 refused: its id \"%2\" from the service is not a GUID")
                                 .arg(objectClass->className, objectID);
        Log(TLogType::ltExcept, text);
        orm::json::raiseIncompatible(text);
    }
    const QUuid id = *parsed;
    TTarvickObjectManager& om = manager();
    // An entity already known under the id is answered as it is; no JSON values are applied to it
    // here.
    if (orm::Entity* stored = om.Find(*objectClass, id)) {
        Log(TLogType::ltInfo, QStringLiteral("Object is already in DB: ") + objectClass->className);
        return stored;
    }
    // Held by unique_ptr until the end, so it is deleted if setting the id or saving raises.
    std::unique_ptr<orm::Entity> created(orm::TMappingExplorer::Default().CreateInstance(*objectClass));
    orm::TMappingExplorer::Default().SetIdValue(*created, id);
    om.TarvickSaveWithID(created.get());
    return created.release(); // the object manager owns it now
}

TIBF_File* StoreFileGraph(const QString& text, orm::Entity* anchorObject) {
    TTarvickObjectManager& om = manager();
    // An anchorObject of another type gives a null anchor, and the file is then stored without
    // being linked.
    auto* anchor = dynamic_cast<TIBF_UserExtension*>(anchorObject);
    // Parsed before the transaction opens, so text that is not JSON raises with nothing started.
    const json::Value document = json::parse(text);
    StoreTransaction tx;
    TIBF_File* file = nullptr;
    try {
        TTarvickJsonDeserializer reader;
        reader.OnFindObject = [](TCustomJsonDeserializer&, const orm::EntityDescriptor* cls,
                                 const QString& id,
                                 orm::Entity*& found) { found = FindOrStoreObject(cls, id); };
        file = reader.FromJsonAs<TIBF_File>(document);
        // A reply that describes no file must not pass for a downloaded one.
        if (!file) orm::json::raiseIncompatible(QStringLiteral("The file reply describes no audit file"));
        // The file is linked to the anchor only once, also when the reply names one already
        // listed.
        if (anchor && !anchor->TransferFiles().contains(file)) anchor->TransferFiles().append(file);
        om.SaveOrUpdate(file);
        AddFileToFileStateList(file);
        if (anchor) om.SaveOrUpdate(anchor);
        om.Flush();
        tx.Commit();
    } catch (...) {
        // Rollback first, then the held instances are dropped; with a start-up object the settings
        // record is reloaded too, else only the manager is cleared. The exception is then
        // rethrown.
        tx.Rollback();
        // The manager may hold instances whose rows the rollback removed.
        if (GApplication && GApplication->StartupObject())
            DropManagedObjects();
        else
            store().ClearObjectManager();
        throw;
    }
    return file;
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
    // Foreign keys stay off from construction until destruction, on the store current at each of
    // those times.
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
