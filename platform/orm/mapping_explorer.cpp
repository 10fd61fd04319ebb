/*
 * Keeps the registry of entity descriptors, looked up by class name and by runtime type, and
 * builds each registered class's table mapping (columns, stored column order and the SQL run on
 * the table) on first request, caching it under a mutex. Registering a class drops every cached
 * mapping, because list-link columns of one table depend on the lists of all registered classes; a
 * rebuilt mapping keeps its class's slot number. Member access by descriptor first checks that the
 * member belongs to the object's class, then goes through the member's value, reference or list
 * accessor. GraphOf and DeleteGraph walk only what is already in memory.
 */
#include "platform/orm/mapping_explorer.h"

#include "platform/orm/exceptions.h"
#include "platform/orm/naming.h"

#include <QSet>
#include <QStringList>

namespace vorn::orm {

namespace {

// Double quotes make the name a SQL identifier, so mixed case and reserved words keep working in
// the generated statements.
QString quoted(const QString& name) {
    return u'"' + name + u'"';
}

} // namespace

// Registers with the process-wide default explorer; a type already registered is ignored.
void registerDescriptor(const EntityDescriptor& descriptor) {
    TMappingExplorer::Default().registerClass(descriptor);
}

// Matched by the member's address and only among ListLink columns; null when the list is mapped-by
// or when its column was skipped as a duplicate name in buildTable.
const ColumnMapping* TableMapping::listLinkColumn(const MemberDescriptor& listMember) const {
    for (const ColumnMapping& c : columns)
        if (c.role == ColumnRole::ListLink && c.member == &listMember) return &c;
    return nullptr;
}

// ListLink columns are excluded because a list whose elements are of its own class adds a link
// column carrying that same member to its own table.
const ColumnMapping* TableMapping::columnOfMember(const MemberDescriptor& member) const {
    for (const ColumnMapping& c : columns)
        if (c.role != ColumnRole::ListLink && c.member == &member) return &c;
    return nullptr;
}

// A function-local static, so it is built on the first call and that construction is thread-safe
// in C++11 and later.
TMappingExplorer& TMappingExplorer::Default() {
    static TMappingExplorer explorer;
    return explorer;
}

// Duplicates are detected by runtime type only; a second type with an already used class name
// replaces the name lookup entry, since QHash::insert overwrites.
void TMappingExplorer::registerClass(const EntityDescriptor& descriptor) {
    QMutexLocker lock(&m_mutex);
    if (m_byType.count(descriptor.type)) return;
    m_classes.push_back(&descriptor);
    m_byName.insert(descriptor.className, &descriptor);
    m_byType.emplace(descriptor.type, &descriptor);
    // Only the lookup is cleared; m_tableStore still owns the old mappings, so references handed
    // out earlier stay valid.
    m_tables.clear(); // a new class may add list columns to existing tables
}

std::vector<const EntityDescriptor*> TMappingExplorer::classes() const {
    QMutexLocker lock(&m_mutex);
    return m_classes;
}

// Same test as hasTable; every class in m_classes is registered, so only the entity flag and the
// identity member decide.
std::vector<const EntityDescriptor*> TMappingExplorer::mappedClasses() const {
    QMutexLocker lock(&m_mutex);
    std::vector<const EntityDescriptor*> result;
    for (const EntityDescriptor* d : m_classes)
        if (d->isEntity && d->idMember()) result.push_back(d);
    return result;
}

const EntityDescriptor* TMappingExplorer::findClass(const QString& className) const {
    QMutexLocker lock(&m_mutex);
    return m_byName.value(className, nullptr);
}

const EntityDescriptor* TMappingExplorer::classOf(const Entity& entity) const {
    QMutexLocker lock(&m_mutex);
    // Keyed by the dynamic type; an object of an unregistered subclass yields null and is not
    // mapped through its base class.
    auto it = m_byType.find(std::type_index(typeid(entity)));
    return it == m_byType.end() ? nullptr : it->second;
}

const EntityDescriptor& TMappingExplorer::descriptorOf(const Entity& entity) const {
    if (const EntityDescriptor* d = classOf(entity)) return *d;
    // typeid names are implementation-defined and may be mangled, so the message can show a
    // compiler-specific spelling.
    throw EMappingException(
        QStringLiteral("Class %1 is not mapped").arg(QLatin1String(typeid(entity).name())));
}

bool TMappingExplorer::hasTable(const EntityDescriptor& descriptor) const {
    QMutexLocker lock(&m_mutex);
    return descriptor.isEntity && descriptor.idMember() && m_byType.count(descriptor.type);
}

const TableMapping& TMappingExplorer::table(const EntityDescriptor& descriptor) const {
    QMutexLocker lock(&m_mutex);
    if (const TableMapping* t = m_tables.value(&descriptor, nullptr)) return *t;
    // hasTable locks m_mutex again on this thread, which QRecursiveMutex permits.
    if (!hasTable(descriptor))
        throw EMappingException(QStringLiteral("Class %1 has no table").arg(descriptor.className));
    std::unique_ptr<TableMapping> built = buildTable(descriptor);
    // A rebuilt class keeps its old slot; a new class takes the next free one. Example: A and B
    // built as slots 0 and 1; registering C clears m_tables; B rebuilt finds slot 1, and C built
    // later gets 2.
    auto slot = m_slots.constFind(&descriptor);
    built->slot = slot != m_slots.cend() ? *slot : static_cast<int>(m_slots.size());
    m_slots.insert(&descriptor, built->slot);
    const TableMapping* raw = built.get();
    m_tableStore.push_back(std::move(built));
    m_tables.insert(&descriptor, raw);
    return *raw;
}

// An explicit column wins; otherwise the name is sqlName of the member plus the target's id
// column. Example: member "ParentArea" with a target id column "ID" gives "PARENT_AREA_ID".
QString TMappingExplorer::referenceColumnName(const MemberDescriptor& reference) const {
    if (reference.explicitColumn) return reference.columnName;
    const MemberDescriptor* targetId = reference.targetDescriptor().idMember();
    if (!targetId)
        throw EMappingException(QStringLiteral("Target of %1 has no identity").arg(reference.name));
    return sqlName(reference.name) + u'_' + targetId->columnName;
}

// The lookup is by the name held in mappedBy; a missing member or one that is not a reference
// raises EMappingException with both class names.
const MemberDescriptor& TMappingExplorer::mappedByMember(const MemberDescriptor& list) const {
    const EntityDescriptor& child = list.targetDescriptor();
    const MemberDescriptor* m = child.findMember(list.mappedBy);
    if (!m || m->kind != MemberKind::Reference)
        throw EMappingException(
            QStringLiteral("List %1.%2 is mapped by %3, which %4 does not have as a reference")
                .arg(list.declaringClass->className, list.name, list.mappedBy, child.className));
    return *m;
}

// Value, id and reference columns come first in members() order, then link columns for other
// classes' lists; idColumn() takes the front column, so that order decides which column is the
// key.
std::unique_ptr<TableMapping> TMappingExplorer::buildTable(const EntityDescriptor& d) const {
    auto t = std::make_unique<TableMapping>();
    t->entity = &d;
    t->table = d.tableName;
    for (const MemberDescriptor* m : d.members()) {
        // Reference and list members are collected for cascades before the column decision, so
        // lists are recorded even though they get no column here.
        if (m->kind == MemberKind::Reference)
            t->references.push_back(m);
        else if (m->kind == MemberKind::List)
            t->lists.push_back(m);
        ColumnMapping c;
        c.member = m;
        c.owner = &d;
        if (m->isValue()) {
            c.role = m->kind == MemberKind::Id ? ColumnRole::Id : ColumnRole::Value;
            c.name = m->columnName;
            c.type = m->columnType;
            c.notNull = !m->nullable;
            c.length = m->length;
        } else if (m->kind == MemberKind::Reference) {
            const EntityDescriptor& target = m->targetDescriptor();
            c.role = ColumnRole::Reference;
            c.name = referenceColumnName(*m);
            c.type = ColumnType::Guid;
            c.referencedTable = target.tableName;
            // Empty only for an explicit column name, since referenceColumnName raises when the
            // target has no identity.
            c.referencedColumn = target.idMember() ? target.idMember()->columnName : QString();
        } else {
            // A list member has no column in its own class's table.
            continue;
        }
        t->columns.push_back(c);
    }
    // Columns that lists of other classes (or of this one) keep in this table.
    for (const EntityDescriptor* owner : m_classes) {
        if (!owner->isEntity || !owner->idMember()) continue;
        for (const MemberDescriptor* m : owner->members()) {
            // Mapped-by lists are stored through the child's own reference column, so they add
            // nothing here.
            if (m->kind != MemberKind::List || m->listStorage == ListStorage::MappedBy) continue;
            if (&m->targetDescriptor() != &d) continue;
            ColumnMapping c;
            c.role = ColumnRole::ListLink;
            c.member = m;
            c.owner = owner;
            c.type = ColumnType::Guid;
            // Default name example: list "Areas" of an owner with table "SITE" and id column "ID"
            // gives "AREAS_SITE_ID".
            c.name = m->listStorage == ListStorage::ForeignJoinColumn
                         ? m->foreignJoinColumn
                         : sqlName(m->name) + u'_' + owner->tableName + u'_' + owner->idMember()->columnName;
            c.referencedTable = owner->tableName;
            c.referencedColumn = owner->idMember()->columnName;
            // A link column whose name equals any column already present, ignoring case, is not
            // added, and listLinkColumn then finds none for that list.
            bool duplicate = false;
            for (const ColumnMapping& existing : t->columns)
                duplicate = duplicate || existing.name.compare(c.name, Qt::CaseInsensitive) == 0;
            if (!duplicate) t->columns.push_back(c);
        }
    }

    // stored keeps the indices of every column except ListLink ones, which the owning side writes
    // with its own UPDATE; all generated statements use this order.
    QStringList names, placeholders, sets;
    for (int i = 0; i < static_cast<int>(t->columns.size()); ++i) {
        const ColumnMapping& c = t->columns[i];
        if (c.role == ColumnRole::ListLink) continue;
        t->stored.push_back(i);
        names << quoted(c.name);
        placeholders << QStringLiteral("?");
        // The id is left out of SET and bound last in the WHERE clause, so update parameters are
        // the stored columns minus the id, then the id.
        if (c.role != ColumnRole::Id) sets << quoted(c.name) + QStringLiteral(" = ?");
    }
    const QString table = quoted(t->table);
    const QString id = quoted(t->idColumn().name);
    t->insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, names.join(u", "), placeholders.join(u", "));
    // A table holding only its id has nothing to update; updateRow returns early on the empty
    // text.
    t->updateSql = sets.isEmpty()
                       ? QString()
                       : QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, sets.join(u", "), id);
    t->deleteSql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, id);
    // Columns are selected in stored order, so result column i belongs to columns[stored[i]] when
    // rows are read.
    t->selectSql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(u", "), table);
    t->selectByIdSql = t->selectSql + QStringLiteral(" WHERE %1 = ?").arg(id);
    t->existsSql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, id);
    return t;
}

// inheritsFrom lets a member declared on a base class be used with an object of a derived class; a
// member with no declaring class is refused.
void TMappingExplorer::checkMember(const Entity& entity, const MemberDescriptor& member) const {
    const EntityDescriptor& d = descriptorOf(entity);
    if (!member.declaringClass || !d.inheritsFrom(*member.declaringClass))
        throw EMappingException(
            QStringLiteral("%1 is not a member of class %2").arg(member.name, d.className));
}

QVariant TMappingExplorer::GetMemberValue(Entity& entity, const MemberDescriptor& member) const {
    checkMember(entity, member);
    switch (member.kind) {
    case MemberKind::Id:
    case MemberKind::Value:
        // Id and value members go straight through the value accessor.
        return member.value->get(entity);
    case MemberKind::Reference:
        // The target is fetched through GetReference, which may load it.
        return QVariant::fromValue<Entity*>(GetReference(entity, member));
    case MemberKind::List:
        // The pointer refers to the list view inside the entity and is valid while the entity
        // lives; the view is loaded first.
        return QVariant::fromValue<ListProxyBase*>(&GetList(entity, member));
    }
    return {};
}

void TMappingExplorer::SetMemberValue(Entity& entity, const MemberDescriptor& member,
                                      const QVariant& value) const {
    checkMember(entity, member);
    switch (member.kind) {
    case MemberKind::Id:
    case MemberKind::Value:
        member.value->set(entity, value);
        return;
    case MemberKind::Reference: {
        // An invalid variant clears the reference; SetReference checks the target's class.
        Entity* target = value.isValid() ? value.value<Entity*>() : nullptr;
        SetReference(entity, member, target);
        return;
    }
    case MemberKind::List:
        throw EMappingException(QStringLiteral("List member %1 cannot be assigned").arg(member.name));
    }
}

// A class without an identity member gives a null QUuid; an unregistered object raises
// EMappingException in descriptorOf.
QUuid TMappingExplorer::GetIdValue(const Entity& entity) const {
    const MemberDescriptor* id = descriptorOf(entity).idMember();
    if (!id) return {};
    return id->value->get(entity).toUuid();
}

void TMappingExplorer::SetIdValue(Entity& entity, const QUuid& id) const {
    const MemberDescriptor* member = descriptorOf(entity).idMember();
    if (!member) throw EMappingException(QStringLiteral("Class has no identity"));
    member->value->set(entity, QVariant(id));
}

Entity* TMappingExplorer::CreateInstance(const EntityDescriptor& descriptor) const {
    if (!descriptor.create)
        throw EMappingException(QStringLiteral("Class %1 cannot be instantiated").arg(descriptor.className));
    return descriptor.create();
}

Entity* TMappingExplorer::GetReference(Entity& entity, const MemberDescriptor& reference) const {
    checkMember(entity, reference);
    return reference.reference->proxy(entity).getEntity();
}

// Null is always accepted; otherwise the target's own registered class must inherit from the
// reference's target class.
void TMappingExplorer::SetReference(Entity& entity, const MemberDescriptor& reference, Entity* target) const {
    checkMember(entity, reference);
    if (target) {
        const EntityDescriptor* targetClass = classOf(*target);
        if (!targetClass || !targetClass->inheritsFrom(reference.targetDescriptor()))
            throw EMappingException(
                QStringLiteral("Object of wrong class assigned to %1").arg(reference.name));
    }
    reference.reference->proxy(entity).setEntity(target);
}

ListProxyBase& TMappingExplorer::GetList(Entity& entity, const MemberDescriptor& list) const {
    checkMember(entity, list);
    // ensureLoaded runs before returning, so callers see the stored elements.
    ListProxyBase& view = list.list->list(entity);
    view.ensureLoaded();
    return view;
}

// GraphOf finishes the whole walk before the first delete, so no object is read after being freed.
void TMappingExplorer::DeleteGraph(Entity* root) const {
    for (Entity* entity : GraphOf(root))
        delete entity;
}

std::vector<Entity*> TMappingExplorer::GraphOf(Entity* root) const {
    if (!root) return {};
    // reached doubles as the breadth-first queue; indexing instead of iterators survives push_back
    // growing the vector.
    std::vector<Entity*> reached{root};
    QSet<Entity*> seen{root};
    const auto reach = [&](Entity* entity) {
        if (entity && !seen.contains(entity)) {
            seen.insert(entity);
            reached.push_back(entity);
        }
    };
    for (std::size_t i = 0; i < reached.size(); ++i) {
        Entity& entity = *reached[i];
        const EntityDescriptor* descriptor = classOf(entity);
        // An unregistered object is still returned, but nothing it holds is followed.
        if (!descriptor) continue;
        for (const MemberDescriptor* member : descriptor->members()) {
            if (member->kind == MemberKind::Reference) {
                // peek reads the target without loading it, so an unloaded reference adds nothing.
                reach(member->reference->proxy(entity).peek());
            } else if (member->kind == MemberKind::List) {
                const ListProxyBase& list = member->list->list(entity);
                for (qsizetype k = 0; k < list.entityCount(); ++k)
                    reach(list.entityAt(k));
            }
        }
    }
    return reached;
}

void TMappingExplorer::ForceLoad(Entity& entity, const MemberDescriptor& member) const {
    checkMember(entity, member);
    if (member.kind == MemberKind::Reference)
        member.reference->proxy(entity).getEntity();
    else if (member.kind == MemberKind::List)
        member.list->list(entity).ensureLoaded();
}

bool TMappingExplorer::IsLoaded(Entity& entity, const MemberDescriptor& member) const {
    checkMember(entity, member);
    if (member.kind == MemberKind::Reference) return member.reference->proxy(entity).isLoaded();
    if (member.kind == MemberKind::List) return member.list->list(entity).isLoaded();
    // Members other than references and lists are always in memory.
    return true;
}

} // namespace vorn::orm
