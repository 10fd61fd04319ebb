#pragma once

// Shared declaration helpers of the audit entities: the property macros that
// give every member its field and accessors in declaration order, and the
// compact metadata record that the descriptions attach as attributes.

#include "domain/base_object.h"
#include "domain/dynamic_visibilities.h"
#include "domain/metadata.h"
#include "platform/orm/entity_builder.h"
#include "platform/orm/nullable.h"
#include "platform/orm/proxy.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QUuid>
#include <array>
#include <memory>
#include <optional>

namespace vorn {

// Unit names under which reflection lists the entity classes (functions, so
// that descriptions built during static initialisation see them).
inline QString BuildingFoundationUnit() {
    return QStringLiteral("DeroraDU.BuildingFoundation");
}
inline QString TarvickFrameworkUnit() {
    return QStringLiteral("DeroraDU.TarvickFramework");
}

// Metadata of one member, as the entity tables document it, written fluently:
// Meta().detail().list().group("General").name("Name").required(). Unset parts
// attach nothing.
class Meta {
public:
    // VisibleInDetailView
    Meta& detail(bool visible = true) {
        m_detail = visible;
        return *this;
    }
    // VisibleInListView
    Meta& list(bool visible = true) {
        m_list = visible;
        return *this;
    }
    // DisplayGroup (no image)
    Meta& group(const char* name) {
        m_group = name;
        return *this;
    }
    // DisplayName
    Meta& name(const char* name) {
        m_name = name;
        return *this;
    }
    // RuleRequiredField
    Meta& required() {
        m_required = true;
        return *this;
    }
    // StringSize: a nominal size, not the column width
    Meta& stringSize(int size) {
        m_stringSize = size;
        return *this;
    }
    Meta& excludeFromHash() {
        m_excludeFromHash = true;
        return *this;
    }
    Meta& valueList(const char* type, bool manualEntries = false) {
        m_valueList = type;
        m_manualEntries = manualEntries;
        return *this;
    }
    // a marker on the field, read by the entity-graph writer
    Meta& mobileNoSync() {
        m_mobileNoSync = true;
        return *this;
    }
    // a marker on the field, read by the entity-graph writer
    Meta& syncOidOnly() {
        m_syncOidOnly = true;
        return *this;
    }
    // PortalSyncIn and -out
    Meta& portalSync() {
        m_portalSync = true;
        return *this;
    }

    template <class Builder> void applyTo(Builder& b) const;

private:
    std::optional<bool> m_detail;
    std::optional<bool> m_list;
    const char* m_group = nullptr;
    const char* m_name = nullptr;
    bool m_required = false;
    int m_stringSize = 0;
    bool m_excludeFromHash = false;
    const char* m_valueList = nullptr;
    bool m_manualEntries = false;
    bool m_mobileNoSync = false;
    bool m_syncOidOnly = false;
    bool m_portalSync = false;
};

template <class Builder> void Meta::applyTo(Builder& b) const {
    if (m_detail) b.template attr<VisibleInDetailViewAttribute>(*m_detail);
    if (m_list) b.template attr<VisibleInListViewAttribute>(*m_list);
    if (m_group) b.template attr<DisplayGroupAttribute>(QString::fromUtf8(m_group), QString());
    if (m_name) b.template attr<DisplayNameAttribute>(QString::fromUtf8(m_name));
    if (m_required)
        b.template attr<RuleRequiredFieldAttribute>(QString(), TRuleResultType::rrtError, QString());
    if (m_stringSize) b.template attr<StringSizeAttribute>(m_stringSize);
    if (m_excludeFromHash) b.template attr<ExcludeFromHashAttribute>();
    if (m_valueList) b.template attr<ValueListAttribute>(QString::fromUtf8(m_valueList), m_manualEntries);
    if (m_mobileNoSync) b.template attr<MobileNoSyncAttribute>();
    if (m_syncOidOnly) b.template attr<SyncOIDOnlyAttribute>();
    if (m_portalSync) {
        b.template attr<PortalSyncInAttribute>();
        b.template attr<PortalSyncoutAttribute>();
    }
}

// Attaches the metadata to a member (or to every member of a slot family).
template <class Builder> Builder& operator<<(Builder&& b, const Meta& m) {
    m.applyTo(b);
    return b;
}

// Class-level markers shared by every entity: display name and group order.
template <class C>
orm::EntityBuilder<C>& describeClass(orm::EntityBuilder<C>& b, const QString& unit, const char* displayName,
                                     const char* groupOrder) {
    b.unit(unit)
        .template attr<DisplayNameAttribute>(QString::fromUtf8(displayName))
        .template attr<DisplayGroupOrderAttribute>(QString::fromUtf8(groupOrder));
    return b;
}

// Setter convention: report the change under the property's name, then store.
template <class T>
void assignReported(TBOBaseObject& self, const QString& property, T& field, const T& value) {
    self.UpdateAdapter(property, !(field == value));
    field = value;
}

// Name of slot n of a family ("F" 12 -> "F12", "S100_" 3 -> "S100_3").
inline QString slotName(const char* prefix, int n) {
    return QLatin1String(prefix) + QString::number(n);
}

} // namespace vorn

// A value member with a public property; the setter reports, then stores.
#define VORN_PROPERTY(Type, Name)                                                                            \
public:                                                                                                      \
    const Type& Name() const {                                                                               \
        return F##Name;                                                                                      \
    }                                                                                                        \
    void Set##Name(const Type& value) {                                                                      \
        ::vorn::assignReported(*this, QStringLiteral(#Name), F##Name, value);                                \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type F##Name{};

// A value member whose setter only stores.
#define VORN_STORED_PROPERTY(Type, Name)                                                                     \
public:                                                                                                      \
    const Type& Name() const {                                                                               \
        return F##Name;                                                                                      \
    }                                                                                                        \
    void Set##Name(const Type& value) {                                                                      \
        F##Name = value;                                                                                     \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type F##Name{};

// A value member stored in a field without a public property.
#define VORN_FIELD(Type, Name)                                                                               \
private:                                                                                                     \
    Type F##Name{};

// A lazy single reference; the accessors are defined in the source file with
// VORN_DEFINE_REFERENCE (the target class may be incomplete here).
#define VORN_REFERENCE(Target, Name)                                                                         \
public:                                                                                                      \
    Target* Name();                                                                                          \
    void Set##Name(Target* value);                                                                           \
                                                                                                             \
private:                                                                                                     \
    ::vorn::orm::Proxy<Target> F##Name;

// A lazy list owned as a list object (not its elements); read-only property.
#define VORN_LIST(Target, Name)                                                                              \
public:                                                                                                      \
    QList<Target*>& Name();                                                                                  \
                                                                                                             \
private:                                                                                                     \
    ::vorn::orm::ListProxy<Target> F##Name;

// A numbered family of nullable slots over one array; slot n is element n-1.
#define VORN_SLOTS(Type, Prefix, Family, Count)                                                              \
public:                                                                                                      \
    static constexpr int Family##Count = Count;                                                              \
    const Type& Family(int n) const {                                                                        \
        return F##Family.at(static_cast<std::size_t>(n - 1));                                                \
    }                                                                                                        \
    void Set##Family(int n, const Type& value) {                                                             \
        ::vorn::assignReported(*this, ::vorn::slotName(Prefix, n),                                           \
                               F##Family.at(static_cast<std::size_t>(n - 1)), value);                        \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    std::array<Type, Count> F##Family{};

// A family whose properties read and write the fields directly (no report).
#define VORN_DIRECT_SLOTS(Type, Family, Count)                                                               \
public:                                                                                                      \
    static constexpr int Family##Count = Count;                                                              \
    const Type& Family(int n) const {                                                                        \
        return F##Family.at(static_cast<std::size_t>(n - 1));                                                \
    }                                                                                                        \
    void Set##Family(int n, const Type& value) {                                                             \
        F##Family.at(static_cast<std::size_t>(n - 1)) = value;                                               \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    std::array<Type, Count> F##Family{};

// Reference accessors: the getter loads on first read; the setter reads the
// current target first, reports under the property's name, then stores.
#define VORN_DEFINE_REFERENCE(Class, Target, Name, PropertyName)                                             \
    Target* Class::Name() {                                                                                  \
        return F##Name.get();                                                                                \
    }                                                                                                        \
    void Class::Set##Name(Target* value) {                                                                   \
        Target* current = F##Name.get();                                                                     \
        UpdateAdapter(QStringLiteral(PropertyName), value != current);                                       \
        F##Name.set(value);                                                                                  \
    }

// Reference whose setter stores without reading the current target.
#define VORN_DEFINE_STORED_REFERENCE(Class, Target, Name)                                                    \
    Target* Class::Name() {                                                                                  \
        return F##Name.get();                                                                                \
    }                                                                                                        \
    void Class::Set##Name(Target* value) {                                                                   \
        F##Name.set(value);                                                                                  \
    }

#define VORN_DEFINE_LIST(Class, Target, Name)                                                                \
    QList<Target*>& Class::Name() {                                                                          \
        return F##Name.get();                                                                                \
    }
