#pragma once

// What the synchronisation's stages share about the local store: the shared
// object manager and settings record, transactions, and the photo names the
// stored files ask for.

#include "domain/store/local_database.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace vorn {
class TIBF_File;
class TQOSettings;
class TStartupObject;
} // namespace vorn

namespace vorn::sync::syncstore {

// For the scope, the functions below use `store` on the calling thread (a
// synchronisation's worker), or raise when it is none; elsewhere they use the
// shared store.
class RunStore {
public:
    explicit RunStore(TLocalDatabase* store);
    ~RunStore();
    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;

private:
    bool m_previousInRun;
    TLocalDatabase* m_previous;
};

// The store in use (see RunStore); raises when none is open.
TLocalDatabase& store();
// Its object manager.
TTarvickObjectManager& manager();
// The application's start-up object; raises when there is none.
TStartupObject& startupObject();
// Takes the stored settings record again and loads the anchor; the record, or none.
TQOSettings* reloadSettings();
// Saves the settings record (with its sync state and user data) and flushes.
void saveSettings(TQOSettings* record);
// Saves a new entity and everything it owns; the object manager owns it afterwards.
template <class T> T* SaveGraph(std::unique_ptr<T>& entity) {
    manager().Save(entity.get());
    return entity.release();
}
// Destroys every managed instance (after a rolled-back transaction) and takes
// the settings record and the anchor again.
void DropManagedObjects();

// The instance the entity-graph reader fills for an identity: the stored
// entity (logged "Object is already in DB: "), or a new one stored at once.
orm::Entity* FindOrStoreObject(const orm::EntityDescriptor* objectClass, const QString& objectID);
// Reads one audit file's entity-graph JSON into the shared store in one
// transaction and adds it to the anchor's transfer files; the file. A text
// that cannot be read leaves no rows (the object manager starts afresh) and raises.
TIBF_File* StoreFileGraph(const QString& text, orm::Entity* anchor);

// A transaction of the shared store (a savepoint inside another).
class StoreTransaction {
public:
    StoreTransaction();
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;
    void Commit();
    void Rollback();

private:
    std::unique_ptr<orm::TSQLiteNativeConnectionAdapter::Transaction> m_tx;
};

// Foreign-key checks off for the scope, for rows that are replaced under the
// same identities (their referrers must keep their links).
class ForeignKeysSuspended {
public:
    ForeignKeysSuspended();
    ~ForeignKeysSuspended();
    ForeignKeysSuspended(const ForeignKeysSuspended&) = delete;
    ForeignKeysSuspended& operator=(const ForeignKeysSuspended&) = delete;
};

} // namespace vorn::sync::syncstore

namespace vorn::sync {

// The photo names that the stored files not yet done name (notes, then the
// pages of signable documents), each once; names that would leave the photo
// folder and empty names are left out.
QStringList GetFilesPhotoList();
// The same for the given files, those done included unless `skipDone`.
QStringList PhotoNamesOfFiles(const QList<TIBF_File*>& files, bool skipDone);
// The file name of a photo address ("mobile://a.jpg" gives "a.jpg").
QString PhotoNameOf(const QString& address);

} // namespace vorn::sync
