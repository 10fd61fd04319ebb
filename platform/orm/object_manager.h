#pragma once

#include "platform/orm/connection.h"
#include "platform/orm/mapping_explorer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace vorn::orm {

class TObjectManager;

// Saving cascades from object to object along references and lists: a chain
// of objects to save deeper than this ends the write with an EOrmException
// instead of exhausting the stack.
inline constexpr int kMaxCascadeDepth = 1000;

enum class TCompareOp { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Like };

// A query on one class: conditions on members (values are always bound as
// parameters, names resolved through the descriptor), order, and a row limit.
class TCriteria {
public:
    TCriteria(TObjectManager& manager, const EntityDescriptor& descriptor);

    // Condition on a value member or a reference (give the target object or its
    // id). An invalid QVariant compares with IS NULL / IS NOT NULL.
    TCriteria& Where(const QString& member, const QVariant& value, TCompareOp op = TCompareOp::Equal);
    TCriteria& Add(const QString& member, const QVariant& value) { return Where(member, value); }
    TCriteria& OrderBy(const QString& member, bool ascending = true);
    TCriteria& Take(int count);
    QList<Entity*> List();
    // The first row, or none.
    Entity* UniqueResult();
    // The SQL the criteria runs (for diagnostics and tests).
    QString sql() const;

private:
    struct Condition {
        QString column;
        TCompareOp op;
        QVariant value;
    };
    QString columnOf(const QString& member, QVariant* value) const;

    TObjectManager& m_manager;
    const EntityDescriptor& m_descriptor;
    std::vector<Condition> m_conditions;
    QStringList m_order;
    int m_take = -1;
};

template <class T> class TTypedCriteria {
public:
    TTypedCriteria(TObjectManager& manager) : m_criteria(manager, T::descriptor()) {}
    TTypedCriteria& Where(const QString& member, const QVariant& value, TCompareOp op = TCompareOp::Equal) {
        m_criteria.Where(member, value, op);
        return *this;
    }
    TTypedCriteria& Add(const QString& member, const QVariant& value) { return Where(member, value); }
    TTypedCriteria& OrderBy(const QString& member, bool ascending = true) {
        m_criteria.OrderBy(member, ascending);
        return *this;
    }
    TTypedCriteria& Take(int count) {
        m_criteria.Take(count);
        return *this;
    }
    QList<T*> List() {
        QList<T*> result;
        for (Entity* e : m_criteria.List())
            result.append(static_cast<T*>(e));
        return result;
    }
    T* UniqueResult() { return static_cast<T*>(m_criteria.UniqueResult()); }

private:
    TCriteria m_criteria;
};

// Loads, caches, saves and removes entities on one connection. Every object it
// loads or saves is managed: it is the one instance for its id (identity map),
// it belongs to the manager and dies with it or with Clear(). Every write
// (Save, Update, SaveOrUpdate, Remove, Flush, TarvickSaveWithID) runs with its
// cascades in one transaction (a savepoint inside a caller's transaction): on
// failure nothing of it stays in the file, and the manager's bookkeeping and
// generated ids are restored.
class TObjectManager : public LazyLoader {
public:
    explicit TObjectManager(TSQLiteNativeConnectionAdapter& connection,
                            TMappingExplorer& explorer = TMappingExplorer::Default());
    ~TObjectManager() override;
    TObjectManager(const TObjectManager&) = delete;
    TObjectManager& operator=(const TObjectManager&) = delete;

    TSQLiteNativeConnectionAdapter& Connection() noexcept { return m_connection; }
    TMappingExplorer& Explorer() noexcept { return m_explorer; }

    // The managed instance for the id, else the stored row, else none.
    Entity* Find(const EntityDescriptor& descriptor, const QUuid& id);
    template <class T> T* Find(const QUuid& id) { return static_cast<T*>(Find(T::descriptor(), id)); }
    TCriteria CreateCriteria(const EntityDescriptor& descriptor) { return TCriteria(*this, descriptor); }
    template <class T> TTypedCriteria<T> Find() { return TTypedCriteria<T>(*this); }
    // Every stored object of the class; the list does not own them.
    QList<Entity*> FindAll(const EntityDescriptor& descriptor);
    template <class T> QList<T*> FindAll() { return Find<T>().List(); }

    // Inserts a new entity (a new GUID when its id is empty) with its cascades;
    // refuses an entity that already has an id (EObjectAlreadyHasId). Saving a
    // mapped-by list sets each element's empty back reference to the owner.
    void Save(Entity* entity);
    // Writes a managed entity's row, or attaches an unmanaged one that has an id.
    void Update(Entity* entity);
    // Save for a new entity, Update for a stored one.
    void SaveOrUpdate(Entity* entity);
    // Deletes the entity's row with its Remove cascades; a cascade target that
    // another stored row (or a managed object's unwritten link) still refers to
    // is kept. The removed instances stay alive (unmanaged) until Clear() or the
    // manager's end, so pointers held elsewhere never dangle.
    void Remove(Entity* entity);
    // Writes every managed entity whose columns changed, saving new entities
    // reached through cascading members.
    void Flush();
    void Flush(Entity* entity);
    // Destroys every managed (and removed) instance and empties the identity map.
    void Clear();

    // Inserts an entity that already carries its id (a new GUID when it has none),
    // cascading as Save does; EObjectAlreadyPersistent when the id is managed.
    void TarvickSaveWithID(Entity* entity);
    // The worker of TarvickSaveWithID; `deleted` is passed along unused.
    void TarvickInternalSave(Entity* entity, Entity* master, QSet<Entity*>& processed,
                             QList<Entity*>& deleted);

    bool IsIdMapped(const EntityDescriptor& descriptor, const QUuid& id) const;
    bool IsMapped(const Entity* entity) const;
    Entity* FindMapped(const EntityDescriptor& descriptor, const QUuid& id) const;
    // The stored columns recorded when the entity was loaded or last written
    // (a compact encoding, see RowStateWriter); none when not managed.
    const QByteArray* GetOldState(const Entity* entity) const;
    // The current columns in the same encoding.
    QByteArray CurrentState(Entity* entity) const;
    // True when not managed, or when a column differs from the recorded state.
    bool IsChanged(Entity* entity) const;
    QList<Entity*> ManagedObjects() const;
    qsizetype ManagedCount() const noexcept { return m_managed.size(); }

    // LazyLoader
    Entity* loadReference(const MemberDescriptor& member, const QUuid& key) override;
    void loadList(const Entity& owner, const MemberDescriptor& member, ListProxyBase& list) override;

private:
    friend class TCriteria;
    struct Managed {
        const TableMapping* table = nullptr;
        QByteArray state;
    };
    using Processed = QSet<Entity*>;

    QHash<QUuid, Entity*>& identity(const TableMapping& table);
    const QHash<QUuid, Entity*>* identityIfAny(const TableMapping& table) const;
    const TableMapping& tableOf(const Entity& entity) const;

    // Runs a write in a transaction (a savepoint inside the caller's), or
    // bare when it is one statement, which SQLite keeps atomic by itself.
    void runWrite(const std::function<void()>& work, bool singleStatement = false);
    // Whether saving a new entity of this class writes exactly one row.
    bool isSingleInsert(const Entity& entity) const;
    void addUndo(std::function<void()> undo);

    void saveNew(Entity* entity, Processed& processed);
    void saveOrUpdateInternal(Entity* entity, Processed& processed);
    void updateInternal(Entity* entity, Processed& processed, bool force);
    void cascadeReferences(const TableMapping& table, Entity* entity, Processed& processed);
    void cascadeLists(const TableMapping& table, Entity* entity, Processed& processed, bool ownerIsNew);
    bool linkBack(Entity& element, const MemberDescriptor& backLink, Entity* owner);
    // Records what a stored mapped-by list holds now; members it held when last
    // read or written and no longer holds are noted for releaseDroppedMembers.
    void noteListMembers(Entity* owner, const MemberDescriptor& member, ListProxyBase& list, bool ownerIsNew);
    // Ends the noted members' belonging to their owner: an owned part goes with
    // its own parts, any other member (or a part something else still uses)
    // loses its link. A member that names another owner, or that another list
    // holds, is left as it is.
    void releaseDroppedMembers();
    void rewriteRow(Entity* entity);

    // Removal: the entity's row goes at once; the targets of its Remove cascades
    // wait until every row of the removal is gone and go only when nothing else
    // still refers to them.
    struct RemovalCheck;
    void removeWithCascades(Entity* root, Processed& processed);
    void removeInternal(Entity* entity, Processed& processed, std::vector<Entity*>& candidates);
    bool isReferencedElsewhere(Entity* target, RemovalCheck& check);
    QString referrersQuery(const EntityDescriptor& target, RemovalCheck& check);
    void insertRow(const TableMapping& table, Entity* entity);
    void updateRow(const TableMapping& table, Entity* entity);
    bool rowExists(const TableMapping& table, const QUuid& id);
    QVariant referenceKey(Entity& entity, const MemberDescriptor& member) const;
    void registerManaged(const TableMapping& table, Entity* entity, const QUuid& id);
    void setState(Entity* entity, QByteArray state);
    // Writes the entity's row state into `out` (emptied first).
    void writeState(const TableMapping& table, Entity* entity, RowStateBuffer& out) const;
    // The row state, built in m_scratch and copied into an array of its exact size.
    QByteArray exactState(const TableMapping& table, Entity* entity) const;
    // Forgets a managed entity (the undo of its registration).
    void forgetManaged(Entity* entity);

    mutable RowStateBuffer m_scratch; // reused while row states are built and compared
    std::vector<Entity*> materializeRows(const TableMapping& table, Statement& stmt);
    Entity* materialize(const TableMapping& table, Statement& stmt, bool* fresh);
    void loadEager(const std::vector<Entity*>& fresh);
    QString listQuery(const MemberDescriptor& list);

    TSQLiteNativeConnectionAdapter& m_connection;
    TMappingExplorer& m_explorer;
    QHash<const Entity*, Managed> m_managed;
    std::vector<QHash<QUuid, Entity*>> m_identity; // by table slot
    QList<Entity*> m_removed;
    QSet<const Entity*> m_removedSet;
    QHash<const MemberDescriptor*, QString> m_listQueries;
    // The members of each mapped-by list as last read from or written to the store.
    struct ListState {
        Entity* owner = nullptr;
        const MemberDescriptor* member = nullptr;
        QList<Entity*> members;
    };
    QHash<const ListProxyBase*, ListState> m_listStates;
    struct DroppedMember {
        Entity* owner;
        const MemberDescriptor* member;
        Entity* element;
    };
    std::vector<DroppedMember> m_dropped; // noted during the current write

    // Prepared statements per table (by slot), prepared on first use.
    enum StatementKind { InsertRow, UpdateRow, DeleteRow, SelectById, RowExists, StatementKinds };
    struct TableStatements {
        const TableMapping* table = nullptr;
        std::unique_ptr<Statement> statements[StatementKinds];
    };
    Statement& tableStatement(const TableMapping& table, StatementKind kind);
    std::vector<TableStatements> m_tableStatements;
    std::vector<std::function<void()>>* m_undo = nullptr;
    std::vector<std::function<void()>> m_undoSteps;
    int m_eagerDepth = 0;
    int m_cascadeDepth = 0; // objects the running save cascade is nested in
};

} // namespace vorn::orm
