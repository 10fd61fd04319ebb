#pragma once

#include "platform/orm/attribute.h"
#include "platform/orm/entity.h"
#include "platform/orm/proxy.h"
#include "platform/orm/value_traits.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <QMetaType>

struct sqlite3_stmt;

namespace vorn::orm {

class EntityDescriptor;
using DescriptorGetter = const EntityDescriptor& (*)();

enum class MemberKind { Id, Value, Reference, List };

// Cascade set of a reference or list.
enum CascadeFlag : unsigned { CascadeNone = 0, SaveUpdate = 1, Merge = 2, Remove = 4 };
using CascadeSet = unsigned;
inline constexpr CascadeSet CascadeParent = SaveUpdate | Merge;         // links to a parent or peer
inline constexpr CascadeSet CascadeOwned = SaveUpdate | Merge | Remove; // owned parts and lists

// How a list finds its elements.
enum class ListStorage {
    MappedBy,          // a reference member of the child holds the owner's id
    ForeignJoinColumn, // a declared column added to the child's table
    Implicit           // a column named by the rule added to the child's table
};

// Reads and writes one stored value member (identity or value) of an entity.
class ValueAccessor {
public:
    virtual ~ValueAccessor() = default;
    virtual void bind(sqlite3_stmt* stmt, int index, const Entity& entity) const = 0;
    virtual void read(sqlite3_stmt* stmt, int column, Entity& entity) const = 0;
    virtual QVariant get(const Entity& entity) const = 0;
    // Appends the value to a row state (see RowStateWriter).
    virtual void state(const Entity& entity, RowStateWriter& out) const = 0;
    virtual void set(Entity& entity, const QVariant& value) const = 0;
};

class ReferenceAccessor {
public:
    virtual ~ReferenceAccessor() = default;
    virtual ProxyBase& proxy(Entity& entity) const = 0;
};

class ListAccessor {
public:
    virtual ~ListAccessor() = default;
    virtual ListProxyBase& list(Entity& entity) const = 0;
};

// One stored member (a field) of an entity class.
class MemberDescriptor {
public:
    MemberKind kind = MemberKind::Value;
    QString name;      // member name: "ID", "Name", "File", "F12"
    QString fieldName; // stored field: "ID", "FName", "FFile", "FF12"
    QString
        typeName; // for reflection: "string", "Nullable<Double>", "Proxy<TIBF_File>", "TList<U.TIBF_Area>"
    const EntityDescriptor* declaringClass = nullptr;
    int index = -1; // position in the declaring class's own members

    // Value and identity members.
    ColumnType columnType = ColumnType::Text;
    bool nullable = false;
    int length = 0;        // 0: the default string width; -1: no limit
    QString enumTypeName;  // for enumerations
    QStringList enumNames; // value names in ordinal order
    std::shared_ptr<const ValueAccessor> value;

    // Column: the declared name, or the rule applied to the member name.
    QString columnName;
    bool explicitColumn = false;

    // References and lists.
    DescriptorGetter target = nullptr;
    CascadeSet cascade = CascadeNone;
    bool lazy = true;
    std::shared_ptr<const ReferenceAccessor> reference;
    std::shared_ptr<const ListAccessor> list;
    ListStorage listStorage = ListStorage::Implicit;
    QString mappedBy;          // member of the child that refers back
    QString foreignJoinColumn; // declared column in the child's table

    AttributeList attributes; // field attributes

    // Type name for reflection; a list's names the element class with its unit
    // ("TList<DeroraDU.BuildingFoundation.TIBF_Area>").
    QString fullTypeName() const;
    bool isValue() const noexcept { return kind == MemberKind::Id || kind == MemberKind::Value; }
    bool cascades(CascadeFlag flag) const noexcept { return (cascade & flag) != 0; }
    const EntityDescriptor& targetDescriptor() const { return target(); }
    template <class A> const A* attribute() const { return firstAttributeOfType<A>(attributes); }
};

enum class PropertyAccess { Direct, Notifying, Custom, Computed };

// A public property of an entity class, as reflection and the class mappings see it.
class PropertyDescriptor {
public:
    QString name;
    QString typeName;
    const EntityDescriptor* declaringClass = nullptr;
    const MemberDescriptor* member = nullptr; // the field behind it, none when computed
    PropertyAccess access = PropertyAccess::Direct;
    bool isNullable = false;
    ColumnType valueType = ColumnType::Text; // meaningful for value properties
    MemberKind memberKind = MemberKind::Value;
    std::function<QVariant(Entity&)> getter;              // none: write-only
    std::function<void(Entity&, const QVariant&)> setter; // none: read-only
    AttributeList attributes;

    bool isReadable() const noexcept { return static_cast<bool>(getter); }
    bool isWritable() const noexcept { return static_cast<bool>(setter); }
    template <class A> const A* attribute() const { return firstAttributeOfType<A>(attributes); }
};

// A method callable through reflection.
class MethodDescriptor {
public:
    QString name;
    int parameterCount = 0;
    const EntityDescriptor* declaringClass = nullptr;
    std::function<QVariant(Entity&, const QVariantList&)> invoke;
    AttributeList attributes;
};

// Everything the mapping layer and reflection know about one class, built once
// from the class's description (see EntityBuilder).
class EntityDescriptor {
public:
    QString className; // "TIBF_Area"
    QString unitName;  // "DeroraDU.BuildingFoundation"
    QString tableName; // "IBF_AREA"
    QString key;       // "IBF_Area"
    std::type_index type = typeid(void);
    DescriptorGetter parentGetter = nullptr;
    bool isEntity = true;
    bool automapping = true;
    Entity* (*create)() = nullptr;

    std::vector<std::unique_ptr<MemberDescriptor>> ownMembers;
    std::vector<std::unique_ptr<PropertyDescriptor>> ownProperties;
    std::vector<std::unique_ptr<MethodDescriptor>> ownMethods;
    AttributeList attributes; // the class's own

    const EntityDescriptor* parent() const { return parentGetter ? &parentGetter() : nullptr; }
    QString qualifiedName() const { return unitName.isEmpty() ? className : unitName + u'.' + className; }

    // Stored members of the class and its ancestors, the identity first.
    const std::vector<const MemberDescriptor*>& members() const;
    const MemberDescriptor* idMember() const;
    // Member by name (case-insensitive), own class first, then each ancestor.
    const MemberDescriptor* findMember(const QString& name) const;
    const MemberDescriptor* findField(const QString& fieldName) const;
    const PropertyDescriptor* findProperty(const QString& name) const;
    const MethodDescriptor* findMethod(const QString& name) const;
    // Own properties in declaration order, then the parent's, up to the root.
    std::vector<const PropertyDescriptor*> allProperties() const;
    std::vector<const MemberDescriptor*> allFields() const;
    std::vector<const MethodDescriptor*> allMethods() const;
    // Own attributes, then each ancestor's.
    AttributeList allAttributes() const;
    bool inheritsFrom(const EntityDescriptor& other) const;

    template <class A> const A* attribute() const { return firstAttributeOfType<A>(allAttributes()); }

    // Called once when the description is complete: fixes indexes, owners,
    // automatic column names and the flattened member list.
    void seal();

private:
    // Name look-ups without regard to ASCII case, built by seal(): own names
    // first, then each ancestor's, so the first declaration of a name wins.
    // The keys view the descriptors' own names, which never change once sealed.
    struct FoldedHash {
        std::size_t operator()(QStringView name) const noexcept;
    };
    struct FoldedEqual {
        bool operator()(QStringView a, QStringView b) const noexcept;
    };
    template <class T> using NameIndex = std::unordered_map<QStringView, const T*, FoldedHash, FoldedEqual>;

    std::vector<const MemberDescriptor*> m_members;
    NameIndex<MemberDescriptor> m_membersByName;
    NameIndex<MemberDescriptor> m_membersByField;
    NameIndex<PropertyDescriptor> m_propertiesByName;
};

} // namespace vorn::orm

Q_DECLARE_METATYPE(vorn::orm::Entity*)
Q_DECLARE_METATYPE(vorn::orm::ListProxyBase*)
