#pragma once

#include "platform/orm/descriptor.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QUuid>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vorn::orm {

enum class ColumnRole {
    Id,        // the identity column (primary key)
    Value,     // a value member
    Reference, // a single reference's join column
    ListLink   // a column that an owner's list adds to this (the child's) table
};

struct ColumnMapping {
    QString name;
    ColumnRole role = ColumnRole::Value;
    // Id/Value/Reference: the member of this class; ListLink: the owner's list member.
    const MemberDescriptor* member = nullptr;
    const EntityDescriptor* owner = nullptr; // ListLink: the class owning the list
    ColumnType type = ColumnType::Text;
    bool notNull = false;
    int length = 0;
    QString referencedTable; // Reference, ListLink
    QString referencedColumn;
};

// The table of one mapped class with the SQL the object manager runs on it.
struct TableMapping {
    const EntityDescriptor* entity = nullptr;
    QString table;
    std::vector<ColumnMapping> columns; // identity first
    int slot = -1;                      // dense index for per-table caches
    std::vector<int> stored;            // columns written and read with the row (no ListLink)
    QString insertSql;
    QString updateSql; // SET stored columns but the id; id bound last
    QString deleteSql;
    QString selectSql; // SELECT stored columns FROM table (no WHERE)
    QString selectByIdSql;
    QString existsSql;
    std::vector<const MemberDescriptor*> references; // reference members, for cascades
    std::vector<const MemberDescriptor*> lists;      // list members, for cascades

    const ColumnMapping& idColumn() const { return columns.front(); }
    const ColumnMapping* listLinkColumn(const MemberDescriptor& listMember) const;
    const ColumnMapping* columnOfMember(const MemberDescriptor& member) const;
};

// The mapping metadata: the registered classes, their tables, and generic
// access to member values by descriptor. One default instance for the run.
class TMappingExplorer {
public:
    TMappingExplorer() = default;
    TMappingExplorer(const TMappingExplorer&) = delete;
    TMappingExplorer& operator=(const TMappingExplorer&) = delete;

    static TMappingExplorer& Default();

    // Adds a class (idempotent); registration order is kept.
    void registerClass(const EntityDescriptor& descriptor);
    std::vector<const EntityDescriptor*> classes() const;
    // Classes that have a table, in registration order.
    std::vector<const EntityDescriptor*> mappedClasses() const;
    // Exact, case-sensitive class-name lookup.
    const EntityDescriptor* findClass(const QString& className) const;
    const EntityDescriptor* classOf(const Entity& entity) const;
    const EntityDescriptor& descriptorOf(const Entity& entity) const; // raises EMappingException
    bool hasTable(const EntityDescriptor& descriptor) const;
    const TableMapping& table(const EntityDescriptor& descriptor) const; // raises EMappingException

    // Join column of a reference member.
    QString referenceColumnName(const MemberDescriptor& reference) const;
    // The child's reference member a mapped-by list is stored through.
    const MemberDescriptor& mappedByMember(const MemberDescriptor& list) const;

    // Generic member access.
    QVariant GetMemberValue(Entity& entity, const MemberDescriptor& member) const;
    void SetMemberValue(Entity& entity, const MemberDescriptor& member, const QVariant& value) const;
    QUuid GetIdValue(const Entity& entity) const;
    void SetIdValue(Entity& entity, const QUuid& id) const;
    Entity* CreateInstance(const EntityDescriptor& descriptor) const;
    // A reference's target, loading it when needed.
    Entity* GetReference(Entity& entity, const MemberDescriptor& reference) const;
    void SetReference(Entity& entity, const MemberDescriptor& reference, Entity* target) const;
    // A list member's list view, loading it when needed.
    ListProxyBase& GetList(Entity& entity, const MemberDescriptor& list) const;
    // Loads a lazy member now (reference or list); other members are left alone.
    void ForceLoad(Entity& entity, const MemberDescriptor& member) const;
    bool IsLoaded(Entity& entity, const MemberDescriptor& member) const;
    // Deletes `root` and every entity it reaches through references and list
    // elements already in memory, each once (shared and circular references
    // included): the whole graph of a document read without an object
    // manager, which its reader hands out as the caller's. Nothing is loaded.
    void DeleteGraph(Entity* root) const;
    // `root` and every entity it reaches that way, each once, `root` first
    // (none for no root): the entities DeleteGraph deletes.
    std::vector<Entity*> GraphOf(Entity* root) const;

private:
    // Refuses a member of another class (its accessors would misread the object).
    void checkMember(const Entity& entity, const MemberDescriptor& member) const;
    std::unique_ptr<TableMapping> buildTable(const EntityDescriptor& descriptor) const;

    mutable QRecursiveMutex m_mutex;
    std::vector<const EntityDescriptor*> m_classes;
    QHash<QString, const EntityDescriptor*> m_byName;
    std::unordered_map<std::type_index, const EntityDescriptor*> m_byType;
    mutable QHash<const EntityDescriptor*, const TableMapping*> m_tables;
    mutable std::vector<std::unique_ptr<TableMapping>> m_tableStore; // never shrinks
    // Slot of each class; stays the same when a later registration rebuilds its
    // table, so identity maps keyed by slot never split.
    mutable QHash<const EntityDescriptor*, int> m_slots;
};

} // namespace vorn::orm
