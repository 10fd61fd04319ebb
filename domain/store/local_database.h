#pragma once

// The local store: one SQLite file "VORNIDE.sdb" in the data folder, its schema
// kept in step with the entity classes, the object manager over it, the clear
// operations the synchronisation uses, and the reader of single catalog items
// from the catalog files.

#include "platform/orm/database_manager.h"
#include "platform/orm/object_manager.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sys_errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Debug and sanitizer builds check that the store is used from the thread that owns it.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define VORN_STORE_THREAD_CHECK 1
#endif

namespace vorn {

class TIBF_AreaItem;

// A clear operation left rows behind, or the store could not be prepared.
VORN_DECLARE_EXCEPTION(ELocalDatabaseError, Exception);
// Another program holds a lock on the store file that did not end within the
// wait: the store was neither opened nor moved aside.
using orm::ESQLiteException;
VORN_DECLARE_EXCEPTION(ELocalDatabaseInUse, ESQLiteException);

// The object manager of the local store, with the look-ups the synchronisation needs.
class TTarvickObjectManager : public orm::TObjectManager {
public:
    using orm::TObjectManager::TObjectManager;

    // The managed instance with the object's identity, or none.
    orm::Entity* GetManagedInstance(orm::Entity* object) const;
    // Swaps the object's references, and the elements of its lists, for the
    // managed instances of the same identity where the manager holds one.
    orm::Entity* GetManagedInstanceForAssociations(orm::Entity* object);
    // True when the object is not managed, has no recorded state, or a mapped
    // column differs from the state recorded at its last load or save.
    bool IsObjectChanged(orm::Entity* object) const;
};

class TLocalDatabase {
public:
    // Opens (creating when missing) the store file in the data folder, builds,
    // checks and updates the schema, and creates the object manager. A stored
    // schema that cannot be brought up to date is moved aside under a
    // time-stamped name and started anew (logged; RebuildNotice tells the
    // user, and RebuildNotices keeps it for the start-up message). A lock
    // another program holds is waited for; one that outlasts the wait raises
    // ELocalDatabaseInUse and the file is never moved aside while another
    // program holds it. Every other SQLite error (I/O, a damaged file) reaches
    // the caller with the file untouched. The creating thread owns the store.
    TLocalDatabase();
    // The same on the given file (tests, tools).
    explicit TLocalDatabase(const QString& fileName);
    ~TLocalDatabase();
    TLocalDatabase(const TLocalDatabase&) = delete;
    TLocalDatabase& operator=(const TLocalDatabase&) = delete;

    TTarvickObjectManager& ObjectManager() {
        CheckThread();
        return *m_objectManager;
    }
    orm::TDatabaseManager& DatabaseManager() {
        CheckThread();
        return *m_databaseManager;
    }
    orm::TSQLiteNativeConnectionAdapter& SQLiteAdapter() {
        CheckThread();
        return *m_adapter;
    }
    const QString& fileName() const;
    // Whether opening rebuilt the schema empty because the update failed.
    bool wasRebuilt() const noexcept { return m_rebuilt; }
    // What the user is told about a rebuild; empty when there was none.
    const QString& RebuildNotice() const noexcept { return m_rebuildNotice; }
    // Counts the object managers this store has had; a holder of an unstored
    // entity can tell whether the manager it knew is still the current one.
    quint64 managerGeneration() const noexcept { return m_generation; }
    // The notices of every store moved aside by this process, oldest first.
    static QStringList RebuildNotices();

    // Makes the calling thread the owner of the store until the scope ends,
    // then gives it back to the thread that owned it before. A synchronisation
    // takes its store to its worker thread this way for the run.
    class ThreadHandOver {
    public:
        explicit ThreadHandOver(TLocalDatabase& store);
        ~ThreadHandOver();
        ThreadHandOver(const ThreadHandOver&) = delete;
        ThreadHandOver& operator=(const ThreadHandOver&) = delete;

    private:
        TLocalDatabase& m_store;
        QThread* m_previous;
    };
    // Debug and sanitizer builds: stops the program, naming both threads, when
    // the calling thread does not own the store. Release builds: nothing.
#ifdef VORN_STORE_THREAD_CHECK
    void CheckThread() const;
#else
    void CheckThread() const {}
#endif

    // Destroys the managed instances and starts a fresh object manager; every
    // entity pointer obtained before is invalid afterwards.
    void ClearObjectManager();
    // Deletes every stored row of one class (foreign keys off meanwhile).
    void ClearSpecificBOList(const orm::EntityDescriptor& entityClass);
    // Deletes the user's local data: every class but the library, value-list
    // and table-hash classes, the anchor class first. Raises ELocalDatabaseError
    // "Anchor not completely cleared" when rows remain.
    void ClearAllNonLibraryObjects();
    // Drops and rebuilds every table; all local data is lost.
    void ClearLibrary();

    static bool IsSysTable(const orm::EntityDescriptor& entityClass);
    static bool IsPtlTable(const orm::EntityDescriptor& entityClass);
    static bool IsLibraryObjectTable(const orm::EntityDescriptor& entityClass);

private:
    void open();
    // Foreign keys on, then the schema built, validated and brought up to date.
    void prepareSchema(bool existed);
    void rebuildAside(const QString& reason);
    // Whether another connection holds a lock on the file that keeps this one
    // from writing; waits no longer than `waitMs`.
    bool heldElsewhere(int waitMs);
    [[noreturn]] void raiseInUse(const QString& reason);
    void protectClearSecrets();
    void removeAllOf(const orm::EntityDescriptor& entityClass);
    qint64 storedRowCount(const orm::EntityDescriptor& entityClass);
    bool qualifiesForUserDataClear(const orm::EntityDescriptor& entityClass) const;

    std::unique_ptr<orm::TSQLiteNativeConnectionAdapter> m_adapter;
    std::unique_ptr<orm::TDatabaseManager> m_databaseManager;
    std::unique_ptr<TTarvickObjectManager> m_objectManager;
    bool m_rebuilt = false;
    QString m_rebuildNotice;
    quint64 m_generation = 0;
    std::atomic<QThread*> m_ownerThread;
};

// The shared store, created by the application object; none before.
extern TLocalDatabase* objectStore;

// Makes every class of the local store known to the mapping layer (idempotent).
void RegisterLocalStoreEntities();

// The folder "VORNIDE" under the user's Documents folder; not created here.
QString GetIDEPath();

namespace LocalDatabase {
// The catalog sub-folder "CSV" of the data folder; not created here.
QString GetCSVPath();
} // namespace LocalDatabase

// Builds an area item with its object graph from an entity-graph JSON document
// (UTF-8), every object a new instance that the caller owns. The entity-graph
// reader installs it; until then catalog items cannot be decoded. May raise.
using AreaItemGraphReader = std::function<orm::Entity*(const QByteArray& json)>;
void SetAreaItemGraphReader(AreaItemGraphReader reader);

class TDeSerializeStringToAreaItem {
public:
    // `text`: Base64 of the UTF-8 bytes of an entity-graph document whose root
    // is an area item (line breaks ignored). Answers the new root (owned by the
    // caller), or none when the reader answers none; a root of another class
    // raises EInvalidCast. Other errors reach the caller.
    TIBF_AreaItem* DeSerializeStringToAreaItem(const QString& text);
    // Hands out a new instance of the class for every id (nothing is looked up).
    static orm::Entity* DoFindObject(const orm::EntityDescriptor& entityClass, const QUuid& id);
};

// The catalog item with the id, read from the catalog file of the class, or
// none (a missing file, no matching line, a name that would leave the catalog
// folder, or any error of reading and decoding). The caller owns the result
// and every entity it references: hold it in an AreaItemGraph.
TIBF_AreaItem* GetAreaItemObject(const QUuid& id, const QString& className);

// Deletes a catalog item together with the entities it references (its area,
// organisation, controlled items...), which belong to no object manager.
struct AreaItemGraphDeleter {
    void operator()(TIBF_AreaItem* item) const;
};
using AreaItemGraph = std::unique_ptr<TIBF_AreaItem, AreaItemGraphDeleter>;

} // namespace vorn
