/*
 * Runs queries and writes of mapped objects over one SQLite connection. TCriteria builds a SELECT
 * on one class's table from member conditions and hands the rows to the manager, which
 * materializes each row once per id through a per-slot identity map, records a byte snapshot of
 * its stored columns for change detection, and leaves references and lists pending until accessed
 * or eagerly loaded. Every write goes through runWrite, which opens a transaction unless one
 * statement suffices and keeps an undo log that restores the in-memory bookkeeping if the write
 * fails. Saves, updates and removals cascade along member flags; mapped-by list membership is
 * tracked so elements dropped from a list can be unlinked or removed when the write ends. Clear
 * deletes every object the manager holds.
 */
#include "platform/orm/object_manager.h"

#include "platform/orm/exceptions.h"
#include "platform/orm/global_configs.h"
#include "platform/orm/value_traits.h"
#include "platform/rtl/scope_exit.h"

#include <QStringList>
#include <optional>

namespace vorn::orm {

namespace {

QString quoted(const QString& name) {
    return u'"' + name + u'"';
}

// Any value not listed falls back to "=".
const char* opText(TCompareOp op) {
    switch (op) {
    case TCompareOp::Equal:
        return "=";
    case TCompareOp::NotEqual:
        return "<>";
    case TCompareOp::Less:
        return "<";
    case TCompareOp::LessOrEqual:
        return "<=";
    case TCompareOp::Greater:
        return ">";
    case TCompareOp::GreaterOrEqual:
        return ">=";
    case TCompareOp::Like:
        return "LIKE";
    }
    return "=";
}

// The reference members through which a class's own owned children (its
// mapped-by lists that cascade removal) point back at it: those children go
// with it, so their links do not keep it.
QSet<const MemberDescriptor*> ownChildLinks(const TMappingExplorer& explorer, const EntityDescriptor& d) {
    // mappedByMember raises EMappingException when the list's mappedBy names no reference in the
    // child class.
    QSet<const MemberDescriptor*> links;
    for (const MemberDescriptor* m : d.members())
        if (m->kind == MemberKind::List && m->listStorage == ListStorage::MappedBy &&
            m->cascades(CascadeFlag::Remove))
            links.insert(&explorer.mappedByMember(*m));
    return links;
}

// Order counts: the same elements in another order count as a change.
bool sameMembers(const QList<Entity*>& recorded, const ListProxyBase& list) {
    if (recorded.size() != list.entityCount()) return false;
    for (qsizetype i = 0; i < recorded.size(); ++i)
        if (recorded[i] != list.entityAt(i)) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- criteria

TCriteria::TCriteria(TObjectManager& manager, const EntityDescriptor& descriptor)
    : m_manager(manager), m_descriptor(descriptor) {}

// Besides the column name, a value given for the condition is turned into what is stored: an
// entity into its id, an enumeration into an int, GUID text into a QUuid; lists and members
// without a column raise EMappingException.
QString TCriteria::columnOf(const QString& memberName, QVariant* value) const {
    const MemberDescriptor* m = m_descriptor.findMember(memberName);
    if (!m || m->kind == MemberKind::List)
        throw EMappingException(
            QStringLiteral("Class %1 has no stored member %2").arg(m_descriptor.className, memberName));
    const TableMapping& table = m_manager.m_explorer.table(m_descriptor);
    const ColumnMapping* column = table.columnOfMember(*m);
    if (!column) throw EMappingException(QStringLiteral("Member %1 has no column").arg(memberName));
    // Only a variant whose type is exactly Entity* is converted; a null entity pointer becomes an
    // invalid variant and so an IS NULL test.
    if (value && m->kind == MemberKind::Reference && value->isValid() && value->canConvert<Entity*>() &&
        value->userType() == qMetaTypeId<Entity*>()) {
        Entity* target = value->value<Entity*>();
        *value = target ? QVariant(m_manager.m_explorer.GetIdValue(*target)) : QVariant();
    } else if (value && m->columnType == ColumnType::Enumeration && value->isValid()) {
        *value = QVariant(value->toInt());
    } else if (value && column->type == ColumnType::Guid && value->isValid() &&
               value->userType() != QMetaType::QUuid) {
        // GUIDs are stored in one text form; any accepted spelling must match it.
        const QUuid id = QUuid::fromString(value->toString());
        // Empty text passes this check and becomes a null QUuid.
        if (id.isNull() && !value->toString().isEmpty())
            throw EMappingException(QStringLiteral("%1 is not a GUID").arg(value->toString()));
        *value = QVariant(id);
    }
    return column->name;
}

// An invalid value turns into IS NULL, or IS NOT NULL for NotEqual, in sql(), and binds no
// parameter.
TCriteria& TCriteria::Where(const QString& member, const QVariant& value, TCompareOp op) {
    QVariant bound = value;
    const QString column = columnOf(member, &bound);
    m_conditions.push_back({column, op, bound});
    return *this;
}

// No value is passed, so columnOf only resolves the column; an unknown member raises
// EMappingException.
TCriteria& TCriteria::OrderBy(const QString& member, bool ascending) {
    m_order << quoted(columnOf(member, nullptr)) +
                   (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    return *this;
}

// A negative count means no LIMIT clause.
TCriteria& TCriteria::Take(int count) {
    m_take = count;
    return *this;
}

// Placeholders appear in condition order, skipping invalid values; List binds them in the same
// order. Example: one condition on "c", OrderBy on "d", Take(5) gives: selectSql WHERE "c" = ?
// ORDER BY "d" ASC, rowid ASC LIMIT 5.
QString TCriteria::sql() const {
    const TableMapping& table = m_manager.m_explorer.table(m_descriptor);
    QString text = table.selectSql;
    QStringList where;
    for (const Condition& c : m_conditions) {
        if (!c.value.isValid())
            where << quoted(c.column) + (c.op == TCompareOp::NotEqual ? QStringLiteral(" IS NOT NULL")
                                                                      : QStringLiteral(" IS NULL"));
        else
            where << quoted(c.column) + u' ' + QLatin1String(opText(c.op)) + QStringLiteral(" ?");
    }
    if (!where.isEmpty()) text += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    QStringList order = m_order;
    order << QStringLiteral("rowid ASC"); // stored order as the tie-breaker
    text += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    if (m_take >= 0) text += QStringLiteral(" LIMIT %1").arg(m_take);
    return text;
}

// The cached statement is reset when the block ends, even if reading throws.
QList<Entity*> TCriteria::List() {
    const TableMapping& table = m_manager.m_explorer.table(m_descriptor);
    std::vector<Entity*> rows;
    {
        Statement& stmt = m_manager.m_connection.cachedStatement(sql());
        ScopeExit resetStatement([&stmt] { stmt.reset(); });
        int index = 1;
        for (const Condition& c : m_conditions)
            if (c.value.isValid()) stmt.bind(index++, c.value);
        rows = m_manager.materializeRows(table, stmt);
    }
    QList<Entity*> result(rows.begin(), rows.end());
    return result;
}

// m_take stays 1 on this criteria for later List calls.
Entity* TCriteria::UniqueResult() {
    m_take = 1;
    QList<Entity*> rows = List();
    return rows.isEmpty() ? nullptr : rows.first();
}

// ---------------------------------------------------------------- manager

TObjectManager::TObjectManager(TSQLiteNativeConnectionAdapter& connection, TMappingExplorer& explorer)
    : m_connection(connection), m_explorer(explorer) {}

// Every managed and removed object is deleted, so callers' pointers to them dangle afterwards.
TObjectManager::~TObjectManager() {
    Clear();
}

// Statements are cached per table slot and kind, created on first use.
Statement& TObjectManager::tableStatement(const TableMapping& table, StatementKind kind) {
    const std::size_t slot = static_cast<std::size_t>(table.slot);
    if (m_tableStatements.size() <= slot) m_tableStatements.resize(slot + 1);
    TableStatements& entry = m_tableStatements[slot];
    // A rebuilt mapping has a new address and maybe new SQL, so the slot's statements are dropped
    // and prepared again.
    if (entry.table != &table) { // first use, or the table was rebuilt by a later registration
        for (auto& stmt : entry.statements)
            stmt.reset();
        entry.table = &table;
    }
    std::unique_ptr<Statement>& stmt = entry.statements[kind];
    if (!stmt) {
        const QString* sqlText = nullptr;
        switch (kind) {
        case InsertRow:
            sqlText = &table.insertSql;
            break;
        case UpdateRow:
            sqlText = &table.updateSql;
            break;
        case DeleteRow:
            sqlText = &table.deleteSql;
            break;
        case SelectById:
            sqlText = &table.selectByIdSql;
            break;
        // The remaining kind is RowExists.
        default:
            sqlText = &table.existsSql;
            break;
        }
        stmt = std::make_unique<Statement>(m_connection.handle(), *sqlText);
    }
    return *stmt;
}

// Grows on demand; slots stay fixed across table rebuilds, so one class keeps one map.
QHash<QUuid, Entity*>& TObjectManager::identity(const TableMapping& table) {
    if (static_cast<int>(m_identity.size()) <= table.slot) m_identity.resize(table.slot + 1);
    return m_identity[table.slot];
}

// Unlike identity, never grows: null when no object of that slot has been seen yet.
const QHash<QUuid, Entity*>* TObjectManager::identityIfAny(const TableMapping& table) const {
    if (static_cast<int>(m_identity.size()) <= table.slot) return nullptr;
    return &m_identity[table.slot];
}

const TableMapping& TObjectManager::tableOf(const Entity& entity) const {
    return m_explorer.table(m_explorer.descriptorOf(entity));
}

bool TObjectManager::IsIdMapped(const EntityDescriptor& descriptor, const QUuid& id) const {
    return FindMapped(descriptor, id) != nullptr;
}

Entity* TObjectManager::FindMapped(const EntityDescriptor& descriptor, const QUuid& id) const {
    // Checked first because table() raises for a class without a table.
    if (!m_explorer.hasTable(descriptor)) return nullptr;
    const auto* map = identityIfAny(m_explorer.table(descriptor));
    return map ? map->value(id, nullptr) : nullptr;
}

bool TObjectManager::IsMapped(const Entity* entity) const {
    return entity && m_managed.contains(entity);
}

// The pointer goes into m_managed and is invalidated by later inserts or removals there.
const QByteArray* TObjectManager::GetOldState(const Entity* entity) const {
    auto it = m_managed.constFind(entity);
    return it == m_managed.cend() ? nullptr : &it->state;
}

QList<Entity*> TObjectManager::ManagedObjects() const {
    QList<Entity*> result;
    result.reserve(m_managed.size());
    // Keys are held as const Entity*; the objects themselves belong to the manager.
    for (auto it = m_managed.cbegin(); it != m_managed.cend(); ++it)
        result.append(const_cast<Entity*>(it.key()));
    return result;
}

// An unloaded reference gives its pending key (possibly null), a loaded null or removed target an
// invalid variant, and a target without id raises ETransientObjectException.
QVariant TObjectManager::referenceKey(Entity& entity, const MemberDescriptor& member) const {
    ProxyBase& proxy = member.reference->proxy(entity);
    if (!proxy.isLoaded()) return QVariant(proxy.pendingKey());
    Entity* target = proxy.peek();
    if (!target || m_removedSet.contains(target)) return {};
    const QUuid id = m_explorer.GetIdValue(*target);
    if (id.isNull())
        throw ETransientObjectException(QStringLiteral("%1.%2 refers to an unsaved object")
                                            .arg(member.declaringClass->className, member.name));
    return QVariant(id);
}

// Serializes the stored columns in stored order; references are written as the target's id, so a
// new target counts as a change while edits inside the target do not.
void TObjectManager::writeState(const TableMapping& table, Entity* entity, RowStateBuffer& out) const {
    out.clear();
    RowStateWriter writer(out);
    for (int index : table.stored) {
        const ColumnMapping& c = table.columns[index];
        if (c.role == ColumnRole::Reference) {
            ProxyBase& proxy = c.member->reference->proxy(*entity);
            Entity* target = proxy.isLoaded() ? proxy.peek() : nullptr;
            if (!proxy.isLoaded())
                writer.guid(proxy.pendingKey()); // an empty key holds no target: null
            else if (target && !m_removedSet.contains(target))
                writer.guid(m_explorer.GetIdValue(*target));
            else
                writer.null();
        } else {
            c.member->value->state(*entity, writer);
        }
    }
}

// m_scratch is shared and reused, so its bytes are copied out before any other write can overwrite
// them.
QByteArray TObjectManager::exactState(const TableMapping& table, Entity* entity) const {
    writeState(table, entity, m_scratch);
    return m_scratch.toByteArray();
}

QByteArray TObjectManager::CurrentState(Entity* entity) const {
    return exactState(tableOf(*entity), entity);
}

// An object the manager does not hold always counts as changed.
bool TObjectManager::IsChanged(Entity* entity) const {
    const QByteArray* old = GetOldState(entity);
    if (!old) return true;
    writeState(tableOf(*entity), entity, m_scratch);
    return !m_scratch.equals(*old);
}

void TObjectManager::registerManaged(const TableMapping& table, Entity* entity, const QUuid& id) {
    identity(table).insert(id, entity);
    // The snapshot is taken after the row is written, so the object starts out unchanged.
    m_managed.insert(entity, Managed{&table, exactState(table, entity)});
    // An object removed earlier and stored again is managed, no longer removed:
    // links to it are written, and Clear destroys it once.
    if (m_removedSet.remove(entity)) {
        m_removed.removeOne(entity);
        addUndo([this, entity] {
            m_removed.append(entity);
            m_removedSet.insert(entity);
        });
    }
}

void TObjectManager::forgetManaged(Entity* entity) {
    auto it = m_managed.find(entity);
    if (it == m_managed.end()) return;
    identity(*it->table).remove(m_explorer.GetIdValue(*entity));
    m_managed.erase(it);
}

void TObjectManager::setState(Entity* entity, QByteArray state) {
    auto it = m_managed.find(entity);
    if (it != m_managed.end()) it->state = std::move(state);
}

// ---------------------------------------------------------------- loading

Entity* TObjectManager::materialize(const TableMapping& table, Statement& stmt, bool* fresh) {
    // Column 0 is the id, since stored starts at the identity column.
    sqlite3_stmt* s = stmt.handle();
    const QUuid id = sql::readGuid(s, 0);
    auto& map = identity(table);
    // An object already in memory is returned as it is: the row's values are ignored, so unflushed
    // changes survive.
    if (Entity* existing = map.value(id, nullptr)) {
        *fresh = false;
        return existing;
    }
    Entity* entity = m_explorer.CreateInstance(*table.entity);
    for (std::size_t i = 0; i < table.stored.size(); ++i) {
        const ColumnMapping& c = table.columns[table.stored[i]];
        // Reference columns become pending keys; the target is loaded only when accessed or
        // eagerly.
        if (c.role == ColumnRole::Reference)
            c.member->reference->proxy(*entity).setPending(this, c.member,
                                                           sql::readGuid(s, static_cast<int>(i)));
        else
            c.member->value->read(s, static_cast<int>(i), *entity);
    }
    // Each list waits, with its owner, until it is accessed.
    for (const MemberDescriptor* m : table.entity->members())
        if (m->kind == MemberKind::List) m->list->list(*entity).setPending(this, entity, m);
    map.insert(id, entity);
    // Snapshot right after reading, so a freshly read object is unchanged.
    m_managed.insert(entity, Managed{&table, exactState(table, entity)});
    *fresh = true;
    return entity;
}

// All rows are stepped before eager loading, since loading runs further statements.
std::vector<Entity*> TObjectManager::materializeRows(const TableMapping& table, Statement& stmt) {
    std::vector<Entity*> rows;
    std::vector<Entity*> fresh;
    while (stmt.step()) {
        bool isFresh = false;
        Entity* e = materialize(table, stmt, &isFresh);
        rows.push_back(e);
        if (isFresh) fresh.push_back(e);
    }
    // Reset before loadEager, so nested loads that use the same cached SQL text get the statement
    // free.
    stmt.reset();
    loadEager(fresh);
    return rows;
}

// Nested loads each add one depth level. With MaxEagerFetchDepth 2: the queried rows load their
// eager members at depth 0, the objects so loaded do the same at depth 1, and objects reached at
// depth 2 keep their members pending.
void TObjectManager::loadEager(const std::vector<Entity*>& fresh) {
    if (fresh.empty() || m_eagerDepth >= TGlobalConfigs::GetInstance().MaxEagerFetchDepth) return;
    ++m_eagerDepth;
    try {
        for (Entity* e : fresh)
            for (const MemberDescriptor* m : m_explorer.descriptorOf(*e).members())
                if (!m->lazy) m_explorer.ForceLoad(*e, *m);
    } catch (...) {
        // The depth count is restored on failure too, so later loads are not wrongly cut off.
        --m_eagerDepth;
        throw;
    }
    --m_eagerDepth;
}

// A null id returns null without a query; an id already in memory needs no query; a missing row
// gives null.
Entity* TObjectManager::Find(const EntityDescriptor& descriptor, const QUuid& id) {
    if (id.isNull()) return nullptr;
    const TableMapping& table = m_explorer.table(descriptor);
    if (Entity* managed = identity(table).value(id, nullptr)) return managed;
    std::vector<Entity*> rows;
    {
        Statement& stmt = tableStatement(table, SelectById);
        ScopeExit resetStatement([&stmt] { stmt.reset(); });
        sql::bindGuid(stmt.handle(), 1, id);
        rows = materializeRows(table, stmt);
    }
    return rows.empty() ? nullptr : rows.front();
}

QList<Entity*> TObjectManager::FindAll(const EntityDescriptor& descriptor) {
    return CreateCriteria(descriptor).List();
}

// Goes through Find, so an object already in memory is used and a null key gives null.
Entity* TObjectManager::loadReference(const MemberDescriptor& member, const QUuid& key) {
    return Find(member.targetDescriptor(), key);
}

// One text per list member, cached; rowid order keeps the elements in stored order. Example: a
// child table "C" linked by column "K" gives selectSql followed by WHERE "K" = ? ORDER BY rowid.
QString TObjectManager::listQuery(const MemberDescriptor& list) {
    auto it = m_listQueries.constFind(&list);
    if (it != m_listQueries.cend()) return *it;
    const TableMapping& child = m_explorer.table(list.targetDescriptor());
    QString column;
    if (list.listStorage == ListStorage::MappedBy) {
        column = m_explorer.referenceColumnName(m_explorer.mappedByMember(list));
    } else {
        const ColumnMapping* link = child.listLinkColumn(list);
        if (!link)
            throw EMappingException(
                QStringLiteral("List %1 has no column in %2").arg(list.name, child.table));
        column = link->name;
    }
    const QString text = child.selectSql + QStringLiteral(" WHERE %1 = ? ORDER BY rowid").arg(quoted(column));
    m_listQueries.insert(&list, text);
    return text;
}

// Removed objects are left out; for mapped-by lists the accepted members are recorded, so a later
// save can tell which ones were dropped.
void TObjectManager::loadList(const Entity& owner, const MemberDescriptor& member, ListProxyBase& list) {
    const TableMapping& child = m_explorer.table(member.targetDescriptor());
    const QUuid ownerId = m_explorer.GetIdValue(owner);
    std::vector<Entity*> rows;
    {
        Statement& stmt = m_connection.cachedStatement(listQuery(member));
        ScopeExit resetStatement([&stmt] { stmt.reset(); });
        sql::bindGuid(stmt.handle(), 1, ownerId);
        rows = materializeRows(child, stmt);
    }
    QList<Entity*> members;
    for (Entity* e : rows)
        if (!m_removedSet.contains(e) && list.appendEntity(e)) members.append(e);
    if (member.listStorage == ListStorage::MappedBy)
        m_listStates.insert(&list, ListState{const_cast<Entity*>(&owner), &member, members});
}

// ---------------------------------------------------------------- writing

void TObjectManager::addUndo(std::function<void()> undo) {
    // Undo steps are only recorded while runWrite is active.
    if (m_undo) m_undo->push_back(std::move(undo));
}

// No references or lists means no cascades, so saving is a single INSERT.
bool TObjectManager::isSingleInsert(const Entity& entity) const {
    const TableMapping& table = tableOf(entity);
    return table.references.empty() && table.lists.empty();
}

// A write started inside another write runs as part of it. On failure, the undo steps run newest
// first, restoring in-memory state; Commit is reached only if the work and the release of dropped
// members both succeed.
void TObjectManager::runWrite(const std::function<void()>& work, bool singleStatement) {
    if (m_undo) { // already inside a write of this manager
        work();
        return;
    }
    // One vector serves every write, since writes on a manager do not overlap.
    std::vector<std::function<void()>>& undo = m_undoSteps; // reused: writes run one at a time
    undo.clear();
    m_undo = &undo;
    m_dropped.clear();
    try {
        if (singleStatement) {
            // One statement is atomic on its own: no savepoint around it.
            work();
        } else {
            TSQLiteNativeConnectionAdapter::Transaction tx(m_connection);
            work();
            // Runs after all cascades, so an element dropped from one list but put in another
            // during the same write is kept.
            releaseDroppedMembers();
            tx.Commit();
        }
    } catch (...) {
        // m_undo is cleared first, so nothing done by the undo steps is recorded, and the next
        // write starts fresh.
        m_undo = nullptr;
        m_dropped.clear();
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (*it)();
        undo.clear();
        throw;
    }
    m_undo = nullptr;
    undo.clear();
}

// Parameters follow stored order, matching the column list of insertSql; references are bound as
// ids or NULL.
void TObjectManager::insertRow(const TableMapping& table, Entity* entity) {
    Statement& stmt = tableStatement(table, InsertRow);
    ScopeExit resetStatement([&stmt] { stmt.reset(); });
    sqlite3_stmt* s = stmt.handle();
    int index = 1;
    for (int column : table.stored) {
        const ColumnMapping& c = table.columns[column];
        if (c.role == ColumnRole::Reference) {
            const QVariant key = referenceKey(*entity, *c.member);
            if (key.isValid() && !key.toUuid().isNull())
                sql::bindGuid(s, index, key.toUuid());
            else
                sql::bindNull(s, index);
        } else {
            c.member->value->bind(s, index, *entity);
        }
        ++index;
    }
    stmt.step();
}

// Binds the stored columns other than the id, then the id last for the WHERE clause.
void TObjectManager::updateRow(const TableMapping& table, Entity* entity) {
    if (table.updateSql.isEmpty()) return;
    Statement& stmt = tableStatement(table, UpdateRow);
    ScopeExit resetStatement([&stmt] { stmt.reset(); });
    sqlite3_stmt* s = stmt.handle();
    int index = 1;
    for (int column : table.stored) {
        const ColumnMapping& c = table.columns[column];
        if (c.role == ColumnRole::Id) continue;
        if (c.role == ColumnRole::Reference) {
            const QVariant key = referenceKey(*entity, *c.member);
            if (key.isValid() && !key.toUuid().isNull())
                sql::bindGuid(s, index, key.toUuid());
            else
                sql::bindNull(s, index);
        } else {
            c.member->value->bind(s, index, *entity);
        }
        ++index;
    }
    table.idColumn().member->value->bind(s, index, *entity);
    stmt.step();
    // No row changed: another connection removed it, and the write would be lost.
    if (sql::changedRows(s) == 0)
        throw EObjectNotStored(
            QStringLiteral("The object of class %1 with id %2 is no longer stored")
                .arg(table.entity->className,
                     sql::guidText(table.idColumn().member->value->get(*entity).toUuid())));
}

// True when the query yields a row.
bool TObjectManager::rowExists(const TableMapping& table, const QUuid& id) {
    Statement& stmt = tableStatement(table, RowExists);
    ScopeExit resetStatement([&stmt] { stmt.reset(); });
    sql::bindGuid(stmt.handle(), 1, id);
    return stmt.step();
}

// Runs before this object's row is written, so each saved target already has the id that
// referenceKey binds.
void TObjectManager::cascadeReferences(const TableMapping& table, Entity* entity, Processed& processed) {
    for (const MemberDescriptor* m : table.references) {
        if (!m->cascades(CascadeFlag::SaveUpdate)) continue;
        ProxyBase& proxy = m->reference->proxy(*entity);
        Entity* target = proxy.peek(); // an unloaded target is unchanged: nothing to save
        if (target && !m_removedSet.contains(target)) saveOrUpdateInternal(target, processed);
    }
}

// Runs after the owner's row is written, so its id exists when elements are linked to it.
void TObjectManager::cascadeLists(const TableMapping& table, Entity* entity, Processed& processed,
                                  bool ownerIsNew) {
    const EntityDescriptor& d = *table.entity;
    for (const MemberDescriptor* m : table.lists) {
        ListProxyBase& list = m->list->list(*entity);
        // A list never loaded was not changed and is left alone.
        if (!list.isLoaded()) continue;
        if (m->cascades(CascadeFlag::SaveUpdate)) {
            // A mapped-by list is stored only through its elements' back
            // references: an element appended without one would be saved with no
            // owner and drop out of the list on reload.
            const MemberDescriptor* backLink =
                m->listStorage == ListStorage::MappedBy ? &m_explorer.mappedByMember(*m) : nullptr;
            for (qsizetype i = 0; i < list.entityCount(); ++i) {
                Entity* element = list.entityAt(i);
                if (!element || m_removedSet.contains(element)) continue;
                // An element saved earlier in this write and only now linked back needs its row
                // written again; otherwise the ordinary save handles it.
                const bool written = processed.contains(element) && IsMapped(element);
                const bool linked = backLink && linkBack(*element, *backLink, entity);
                if (linked && written)
                    rewriteRow(element); // saved earlier in this write, before the link was set
                else
                    saveOrUpdateInternal(element, processed);
            }
        }
        // Mapped-by lists are stored through the elements' rows; only their membership is recorded
        // here.
        if (m->listStorage == ListStorage::MappedBy) {
            noteListMembers(entity, *m, list, ownerIsNew);
            continue;
        }
        // The list's column in the child table links exactly the current elements.
        const TableMapping& child = m_explorer.table(m->targetDescriptor());
        const ColumnMapping* link = child.listLinkColumn(*m);
        if (!link) continue;
        const QUuid ownerId = m_explorer.GetIdValue(*entity);
        const QString column = quoted(link->name);
        // All existing links to this owner are cleared, then the current elements are linked.
        // Example: stored A, B and now B, C: both cleared, then B and C set, so A ends up
        // unlinked.
        if (!ownerIsNew)
            m_connection.Execute(
                QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?").arg(quoted(child.table), column),
                {QVariant(ownerId)});
        Statement& stmt = m_connection.cachedStatement(
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                .arg(quoted(child.table), column, quoted(child.idColumn().name)));
        for (qsizetype i = 0; i < list.entityCount(); ++i) {
            Entity* element = list.entityAt(i);
            if (!element || m_removedSet.contains(element)) continue;
            // Elements must already be stored; without SaveUpdate cascade an unsaved element
            // raises ETransientObjectException.
            if (!IsMapped(element))
                throw ETransientObjectException(
                    QStringLiteral("%1.%2 holds an unsaved object").arg(d.className, m->name));
            ScopeExit resetStatement([&stmt] { stmt.reset(); });
            sql::bindGuid(stmt.handle(), 1, ownerId);
            sql::bindGuid(stmt.handle(), 2, m_explorer.GetIdValue(*element));
            stmt.step();
        }
    }
}

// Returns true only when it set the link; the undo step puts back the previous target.
bool TObjectManager::linkBack(Entity& element, const MemberDescriptor& backLink, Entity* owner) {
    ProxyBase& proxy = backLink.reference->proxy(element);
    // Only an empty link is set (one to a removed object is stored as empty);
    // an element that names another owner is left as it is.
    if (!proxy.isLoaded()) return false;
    if (Entity* current = proxy.peek(); current && !m_removedSet.contains(current)) return false;
    const EntityDescriptor* ownerClass = m_explorer.classOf(*owner);
    // The owner's class must fit the back reference's target class, or the link is left empty.
    if (!ownerClass || !ownerClass->inheritsFrom(backLink.targetDescriptor())) return false;
    Entity* previous = proxy.peek();
    proxy.setEntity(owner);
    addUndo([&proxy, previous] { proxy.setEntity(previous); });
    return true;
}

// Records a mapped-by list's current members. Members missing from the last record of the same
// owner go to m_dropped, except for a new owner, whose list had no stored members.
void TObjectManager::noteListMembers(Entity* owner, const MemberDescriptor& member, ListProxyBase& list,
                                     bool ownerIsNew) {
    auto it = m_listStates.find(&list);
    const bool known = it != m_listStates.end();
    // Same owner and same members: nothing changed, nothing recorded.
    if (known && it->owner == owner && sameMembers(it->members, list)) return;
    QList<Entity*> current;
    current.reserve(list.entityCount());
    for (qsizetype i = 0; i < list.entityCount(); ++i)
        if (Entity* element = list.entityAt(i); element && !m_removedSet.contains(element))
            current.append(element);
    if (known && !ownerIsNew && it->owner == owner) {
        const QSet<Entity*> kept(current.cbegin(), current.cend());
        for (Entity* element : it->members)
            if (!kept.contains(element)) m_dropped.push_back({owner, &member, element});
    }
    std::optional<ListState> previous;
    if (known) previous = *it;
    m_listStates.insert(&list, ListState{owner, &member, std::move(current)});
    // The undo step restores the previous record or removes the new one.
    addUndo([this, &list, previous] {
        if (previous)
            m_listStates.insert(&list, *previous);
        else
            m_listStates.remove(&list);
    });
}

// Writes the row even if unchanged and refreshes the snapshot; the undo restores the old one.
void TObjectManager::rewriteRow(Entity* entity) {
    const TableMapping& table = tableOf(*entity);
    updateRow(table, entity);
    auto it = m_managed.find(entity);
    QByteArray old = it != m_managed.end() ? it->state : QByteArray();
    setState(entity, exactState(table, entity));
    addUndo([this, entity, old] { setState(entity, old); });
}

void TObjectManager::saveNew(Entity* entity, Processed& processed) {
    // Marked first, so a cycle reaching this object again stops here.
    if (processed.contains(entity)) return;
    processed.insert(entity);
    const TableMapping& table = tableOf(*entity);
    const ValueAccessor& idAccessor = *table.idColumn().member->value;
    QUuid id = idAccessor.get(*entity).toUuid();
    // A null id gets a fresh one; the undo resets it to null so a failed save leaves the object
    // without an id.
    if (id.isNull()) {
        id = QUuid::createUuid();
        idAccessor.set(*entity, QVariant(id));
        addUndo([entity, &idAccessor] { idAccessor.set(*entity, QVariant(QUuid())); });
    } else if (identity(table).contains(id)) {
        throw EObjectAlreadyPersistent(
            QStringLiteral("An object of class %1 with id %2 is already persistent")
                .arg(table.entity->className, sql::guidText(id)));
    }
    cascadeReferences(table, entity, processed);
    insertRow(table, entity);
    registerManaged(table, entity, id);
    addUndo([this, entity] { forgetManaged(entity); });
    cascadeLists(table, entity, processed, true);
}

// Three cases: a held object is updated; an object with no id, or whose row does not exist, is
// inserted; an unheld object whose row exists is attached and written over the row.
void TObjectManager::saveOrUpdateInternal(Entity* entity, Processed& processed) {
    if (processed.contains(entity)) return;
    // Every cascade to a further object passes here, so this counts how deep
    // the save is nested; a chain of new or changed objects can be far longer
    // than anything the stack holds.
    if (m_cascadeDepth >= kMaxCascadeDepth)
        throw EOrmException(QStringLiteral("Cannot save objects linked in a chain deeper than %1 objects")
                                .arg(kMaxCascadeDepth));
    ++m_cascadeDepth;
    ScopeExit leave([this] { --m_cascadeDepth; });
    if (IsMapped(entity)) {
        updateInternal(entity, processed, false);
        return;
    }
    const TableMapping& table = tableOf(*entity);
    const QUuid id = m_explorer.GetIdValue(*entity);
    if (id.isNull() || !rowExists(table, id)) {
        saveNew(entity, processed);
        return;
    }
    // Another object in memory already holds that row.
    if (identity(table).contains(id))
        throw EObjectAlreadyPersistent(
            QStringLiteral("An object of class %1 with id %2 is already persistent")
                .arg(table.entity->className, sql::guidText(id)));
    // A detached copy of a stored row: attach it and write it.
    processed.insert(entity);
    cascadeReferences(table, entity, processed);
    updateRow(table, entity);
    registerManaged(table, entity, id);
    addUndo([this, entity] { forgetManaged(entity); });
    cascadeLists(table, entity, processed, false);
}

// force writes the row even when the snapshot is unchanged; Update uses it, Flush does not.
void TObjectManager::updateInternal(Entity* entity, Processed& processed, bool force) {
    if (processed.contains(entity)) return;
    processed.insert(entity);
    const TableMapping& table = tableOf(*entity);
    cascadeReferences(table, entity, processed);
    writeState(table, entity, m_scratch);
    auto it = m_managed.find(entity);
    if (force || it == m_managed.end() || !m_scratch.equals(it->state)) {
        QByteArray current = m_scratch.toByteArray(); // before the row's writes reuse it
        updateRow(table, entity);
        QByteArray old = it != m_managed.end() ? it->state : QByteArray();
        setState(entity, std::move(current));
        addUndo([this, entity, old] { setState(entity, old); });
    }
    cascadeLists(table, entity, processed, false);
}

// What a removal needs to decide whether a cascade target is still referred
// to, gathered once per Remove.
struct TObjectManager::RemovalCheck {
    // Filled on the first isReferencedElsewhere call, once per removal.
    bool ready = false;
    // Tables are read from sqlite_master; a class whose table does not exist has no rows to check.
    QSet<QString> tables; // tables present in the file
    QHash<const EntityDescriptor*, QString> queries;
    // Managed objects whose loaded references point at each target; their
    // unwritten links count as well as stored ones.
    QMultiHash<const Entity*, std::pair<const Entity*, const MemberDescriptor*>> referrers;
};

// Objects not held, or already handled, are skipped; targets owned by cascade are only collected,
// and the caller decides whether each goes.
void TObjectManager::removeInternal(Entity* entity, Processed& processed, std::vector<Entity*>& candidates) {
    if (processed.contains(entity) || !IsMapped(entity)) return;
    processed.insert(entity);
    const EntityDescriptor& d = m_explorer.descriptorOf(*entity);
    const TableMapping& table = m_explorer.table(d);
    // Owned lists and targets are read before the row goes, while the links
    // that find them are still stored.
    for (const MemberDescriptor* m : d.members()) {
        if (!m->cascades(CascadeFlag::Remove)) continue;
        if (m->kind == MemberKind::List) {
            // GetList and GetReference load the members, so owned children not yet in memory are
            // found.
            ListProxyBase& list = m_explorer.GetList(*entity, *m);
            for (qsizetype i = 0; i < list.entityCount(); ++i)
                if (Entity* element = list.entityAt(i)) candidates.push_back(element);
        } else if (m->kind == MemberKind::Reference) {
            if (Entity* target = m_explorer.GetReference(*entity, *m)) candidates.push_back(target);
        }
    }

    const QUuid id = m_explorer.GetIdValue(*entity);
    {
        Statement& stmt = tableStatement(table, DeleteRow);
        ScopeExit resetStatement([&stmt] { stmt.reset(); });
        sql::bindGuid(stmt.handle(), 1, id);
        stmt.step();
    }
    // The object is not deleted; it stays in m_removed until Clear, and the undo step puts it back
    // into both maps.
    Managed managed = m_managed.take(entity);
    identity(table).remove(id);
    m_removed.append(entity);
    m_removedSet.insert(entity);
    addUndo([this, entity, &table, id, managed] {
        m_removed.removeOne(entity);
        m_removedSet.remove(entity);
        identity(table).insert(id, entity);
        m_managed.insert(entity, managed);
    });
}

// Example: root R owns A and B, and X still refers to B. Round one removes A and keeps B; the next
// round checks B again and, if no round removed anything, the loop ends with B kept.
void TObjectManager::removeWithCascades(Entity* root, Processed& processed) {
    std::vector<Entity*> candidates;
    removeInternal(root, processed, candidates);
    RemovalCheck check;
    // A target kept because something still refers to it is looked at again
    // after every round that removed something, since the referrer may have
    // gone in that round.
    for (bool removed = true; removed && !candidates.empty();) {
        removed = false;
        std::vector<Entity*> round;
        round.swap(candidates);
        for (Entity* target : round) {
            if (processed.contains(target) || !IsMapped(target)) continue;
            if (isReferencedElsewhere(target, check)) {
                candidates.push_back(target);
                continue;
            }
            removeInternal(target, processed, candidates);
            removed = true;
        }
    }
}

// One query per target class, cached in the check: a UNION ALL over every reference column able to
// point at that class, stopping at the first row; empty when no such column exists.
QString TObjectManager::referrersQuery(const EntityDescriptor& target, RemovalCheck& check) {
    auto it = check.queries.constFind(&target);
    if (it != check.queries.cend()) return *it;
    const QSet<const MemberDescriptor*> ownLinks = ownChildLinks(m_explorer, target);
    QStringList parts;
    for (const EntityDescriptor* d : m_explorer.mappedClasses()) {
        const TableMapping& table = m_explorer.table(*d);
        if (!check.tables.contains(table.table)) continue; // no table, no rows
        for (const ColumnMapping& c : table.columns) {
            if (c.role != ColumnRole::Reference || ownLinks.contains(c.member)) continue;
            // A column counts when its target class is the target's class or a base of it.
            if (!target.inheritsFrom(c.member->targetDescriptor())) continue;
            // ?1 is the target's id; a row's link to itself does not count.
            parts << QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1 AND %3 <> ?1")
                         .arg(quoted(table.table), quoted(c.name), quoted(table.idColumn().name));
        }
    }
    const QString text =
        parts.isEmpty() ? QString() : parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" LIMIT 1");
    check.queries.insert(&target, text);
    return text;
}

// Links held in memory count first, since they may not be written yet; only then are stored rows
// queried.
bool TObjectManager::isReferencedElsewhere(Entity* target, RemovalCheck& check) {
    if (!check.ready) {
        Statement stmt =
            m_connection.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (stmt.step())
            check.tables.insert(sql::readText(stmt.handle(), 0));
        // The in-memory referrers are gathered once; removal is instead checked against
        // m_removedSet each time.
        for (auto it = m_managed.cbegin(); it != m_managed.cend(); ++it) {
            Entity* referrer = const_cast<Entity*>(it.key());
            for (const MemberDescriptor* m : it->table->references)
                if (Entity* linked = m->reference->proxy(*referrer).peek())
                    check.referrers.insert(linked, {referrer, m});
        }
        check.ready = true;
    }
    const EntityDescriptor& d = m_explorer.descriptorOf(*target);
    const QSet<const MemberDescriptor*> ownLinks = ownChildLinks(m_explorer, d);
    for (auto it = check.referrers.constFind(target); it != check.referrers.cend() && it.key() == target;
         ++it) {
        const auto& [referrer, member] = *it;
        // A link from the object to itself, from an object already removed, or through the
        // target's own owned children does not keep it.
        if (referrer != target && !m_removedSet.contains(referrer) && !ownLinks.contains(member)) return true;
    }
    const QString text = referrersQuery(d, check);
    if (text.isEmpty()) return false;
    Statement& stmt = m_connection.cachedStatement(text);
    ScopeExit resetStatement([&stmt] { stmt.reset(); });
    sql::bindGuid(stmt.handle(), 1, m_explorer.GetIdValue(*target));
    return stmt.step();
}

// An element dropped from a mapped-by list that still names that owner is removed when the list
// cascades removal and nothing else refers to it; otherwise its back reference is cleared and its
// row written.
void TObjectManager::releaseDroppedMembers() {
    if (m_dropped.empty()) return;
    std::vector<DroppedMember> dropped;
    dropped.swap(m_dropped);
    // Members that a list still holds after this write stay where they are.
    QSet<const Entity*> listed;
    for (auto it = m_listStates.cbegin(); it != m_listStates.cend(); ++it)
        if (!m_removedSet.contains(it->owner))
            for (Entity* element : it->members)
                listed.insert(element);
    RemovalCheck check;
    Processed gone;
    for (const DroppedMember& d : dropped) {
        Entity* element = d.element;
        if (!IsMapped(element) || listed.contains(element)) continue;
        const MemberDescriptor& backLink = m_explorer.mappedByMember(*d.member);
        ProxyBase& proxy = backLink.reference->proxy(*element);
        // A loaded link is compared by pointer, an unloaded one by its pending key against the
        // owner's id.
        const bool linked = proxy.isLoaded() ? proxy.peek() == d.owner
                                             : proxy.pendingKey() == m_explorer.GetIdValue(*d.owner);
        if (!linked) continue; // it names another owner now
        if (d.member->cascades(CascadeFlag::Remove) && !isReferencedElsewhere(element, check)) {
            removeWithCascades(element, gone);
            continue;
        }
        // getEntity may load the target so the undo step can restore it.
        Entity* previous = proxy.getEntity();
        proxy.setEntity(nullptr);
        addUndo([&proxy, previous] { proxy.setEntity(previous); });
        rewriteRow(element);
    }
}

void TObjectManager::Save(Entity* entity) {
    if (!entity) return;
    // Only new objects are saved: a held object, or any with an id, raises EObjectAlreadyHasId.
    if (IsMapped(entity) || !m_explorer.GetIdValue(*entity).isNull())
        throw EObjectAlreadyHasId(QStringLiteral("Cannot save an object of class %1 that already has an id")
                                      .arg(m_explorer.descriptorOf(*entity).className));
    runWrite(
        [&] {
            Processed processed;
            saveNew(entity, processed);
        },
        isSingleInsert(*entity));
}

void TObjectManager::Update(Entity* entity) {
    if (!entity) return;
    // An unheld object with an id goes through saveOrUpdateInternal, which inserts it when its row
    // does not exist.
    if (!IsMapped(entity) && m_explorer.GetIdValue(*entity).isNull())
        throw EObjectNotManaged(QStringLiteral("Cannot update an object without an id"));
    runWrite([&] {
        Processed processed;
        if (IsMapped(entity))
            updateInternal(entity, processed, true);
        else
            saveOrUpdateInternal(entity, processed);
    });
}

void TObjectManager::SaveOrUpdate(Entity* entity) {
    if (!entity) return;
    // Chooses between insert, attach and update for each object, as saveOrUpdateInternal does.
    runWrite([&] {
        Processed processed;
        saveOrUpdateInternal(entity, processed);
    });
}

void TObjectManager::Remove(Entity* entity) {
    if (!entity) return;
    // Only held objects can be removed; cascades follow Remove flags.
    if (!IsMapped(entity))
        throw EObjectNotManaged(QStringLiteral("Cannot remove an object that the manager does not hold"));
    runWrite([&] {
        Processed processed;
        removeWithCascades(entity, processed);
    });
}

void TObjectManager::Flush() {
    runWrite([&] {
        Processed processed;
        // The list is taken beforehand, because saving may add held objects; each is checked again
        // before updating.
        for (Entity* e : ManagedObjects())
            if (IsMapped(e)) updateInternal(e, processed, false);
    });
}

void TObjectManager::Flush(Entity* entity) {
    if (!entity) return;
    // Only held objects can be flushed; cascades still reach other objects.
    if (!IsMapped(entity))
        throw EObjectNotManaged(QStringLiteral("Cannot flush an object that the manager does not hold"));
    runWrite([&] {
        Processed processed;
        updateInternal(entity, processed, false);
    });
}

void TObjectManager::TarvickSaveWithID(Entity* entity) {
    if (!entity) return;
    // The outer runWrite makes the nested one run inline in the same write.
    runWrite([&] {
        Processed processed;
        QList<Entity*> deleted;
        TarvickInternalSave(entity, nullptr, processed, deleted);
    });
}

void TObjectManager::TarvickInternalSave(Entity* entity, Entity* master, QSet<Entity*>& processed,
                                         QList<Entity*>& deleted) {
    (void)master;
    (void)deleted;
    // Objects already handled in this write are skipped.
    if (!entity || processed.contains(entity)) return;
    const TableMapping& table = tableOf(*entity);
    const QUuid id = m_explorer.GetIdValue(*entity);
    // Unlike Save, a preset id is kept, since saveNew only creates one for a null id; a held
    // object or an id already in memory raises EObjectAlreadyPersistent.
    if (IsMapped(entity) || (!id.isNull() && identity(table).contains(id)))
        throw EObjectAlreadyPersistent(
            QStringLiteral("An object of class %1 with id %2 is already persistent")
                .arg(table.entity->className, sql::guidText(id)));
    runWrite([&] { saveNew(entity, processed); }, isSingleInsert(*entity));
}

void TObjectManager::Clear() {
    // Removed instances first, then every managed one; none owns another.
    QList<Entity*> doomed = m_removed;
    // All bookkeeping is cleared before deleting, so the manager holds no pointer to a freed
    // object; cached statements and list queries are kept.
    for (auto it = m_managed.cbegin(); it != m_managed.cend(); ++it)
        doomed.append(const_cast<Entity*>(it.key()));
    m_removed.clear();
    m_removedSet.clear();
    m_listStates.clear();
    m_dropped.clear();
    m_managed.clear();
    m_identity.clear();
    qDeleteAll(doomed);
}

} // namespace vorn::orm
