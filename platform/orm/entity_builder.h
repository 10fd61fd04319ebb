#pragma once

#include "platform/orm/descriptor.h"
#include "platform/orm/exceptions.h"
#include "platform/orm/naming.h"

#include <array>
#include <functional>
#include <type_traits>

namespace vorn::orm {

class TMappingExplorer;
void registerDescriptor(const EntityDescriptor& descriptor); // adds it to the default explorer

namespace detail {

template <class T> struct IsProxy : std::false_type {};
template <class T> struct IsProxy<Proxy<T>> : std::true_type {};

// Converts a C++ value to and from the QVariant form used by reflection.
template <class T, class Enable = void> struct VariantConv {
    static QVariant to(const T& v) { return ColumnTraits<T>::toVariant(v); }
    static T from(const QVariant& v) { return ColumnTraits<T>::fromVariant(v); }
};
template <class T> struct VariantConv<T*, std::enable_if_t<std::is_base_of_v<Entity, T>>> {
    static QVariant to(T* v) { return QVariant::fromValue<Entity*>(v); }
    static T* from(const QVariant& v) {
        Entity* e = v.isValid() ? v.value<Entity*>() : nullptr;
        if (!e) return nullptr;
        T* typed = dynamic_cast<T*>(e);
        if (!typed) throw EMappingException(QStringLiteral("Object of wrong class assigned to a reference"));
        return typed;
    }
};

template <class T> QString valueTypeName() {
    if constexpr (IsNullable<T>::value)
        return QStringLiteral("Nullable<%1>")
            .arg(QLatin1String(ColumnTraits<typename T::ValueType>::typeName));
    else
        return QLatin1String(ColumnTraits<T>::typeName);
}

// Locators give the stored field of an object: a plain field or one slot of a family.
template <class C, class T> struct FieldLocator {
    T C::*field;
    T& at(C& c) const { return c.*field; }
    const T& at(const C& c) const { return c.*field; }
};
template <class C, class T, std::size_t N> struct SlotLocator {
    std::array<T, N> C::*family;
    std::size_t index;
    T& at(C& c) const { return (c.*family)[index]; }
    const T& at(const C& c) const { return (c.*family)[index]; }
};

template <class C, class T, class Loc> class TypedValueAccessor final : public ValueAccessor {
public:
    explicit TypedValueAccessor(Loc loc) : m_loc(loc) {}
    void bind(sqlite3_stmt* s, int i, const Entity& e) const override {
        ColumnTraits<T>::bind(s, i, m_loc.at(static_cast<const C&>(e)));
    }
    void read(sqlite3_stmt* s, int c, Entity& e) const override {
        m_loc.at(static_cast<C&>(e)) = ColumnTraits<T>::read(s, c);
    }
    QVariant get(const Entity& e) const override {
        return ColumnTraits<T>::toVariant(m_loc.at(static_cast<const C&>(e)));
    }
    void set(Entity& e, const QVariant& v) const override {
        m_loc.at(static_cast<C&>(e)) = ColumnTraits<T>::fromVariant(v);
    }
    void state(const Entity& e, RowStateWriter& out) const override {
        ColumnTraits<T>::state(out, m_loc.at(static_cast<const C&>(e)));
    }

private:
    Loc m_loc;
};

template <class C, class T> class TypedReferenceAccessor final : public ReferenceAccessor {
public:
    explicit TypedReferenceAccessor(Proxy<T> C::*field) : m_field(field) {}
    ProxyBase& proxy(Entity& e) const override { return static_cast<C&>(e).*m_field; }

private:
    Proxy<T> C::*m_field;
};

template <class C, class T> class TypedListAccessor final : public ListAccessor {
public:
    explicit TypedListAccessor(ListProxy<T> C::*field) : m_field(field) {}
    ListProxyBase& list(Entity& e) const override { return static_cast<C&>(e).*m_field; }

private:
    ListProxy<T> C::*m_field;
};

// Properties and methods are reached through reflection with any object: an
// object of another class is refused instead of being misread.
template <class C> C& checkedCast(Entity& e) {
    C* c = dynamic_cast<C*>(&e);
    if (!c)
        throw EMappingException(
            QStringLiteral("Object is not of class %1").arg(QLatin1String(C::staticClassName())));
    return *c;
}

// Calls UpdateAdapter(name, changed) when the class has it (the entity base does).
template <class C> void notifyChange(C& c, const QString& name, bool changed) {
    if constexpr (requires(C & x) { x.UpdateAdapter(QString(), true); })
        c.UpdateAdapter(name, changed);
    else {
        (void)c;
        (void)name;
        (void)changed;
    }
}

} // namespace detail

template <class C> class EntityBuilder;

// Configures one member (and the property generated for it) while a class is described.
template <class C> class MemberBuilder {
public:
    MemberBuilder(EntityBuilder<C>& owner, MemberDescriptor* member, PropertyDescriptor* property)
        : m_owner(owner), m_member(member), m_property(property) {}

    // Explicit column name, used verbatim.
    MemberBuilder& columnName(const QString& name) {
        m_member->columnName = name;
        m_member->explicitColumn = true;
        return *this;
    }
    // Text width of the column; -1 means no limit.
    MemberBuilder& length(int width) {
        m_member->length = width;
        return *this;
    }
    // Names the enumeration type and, in ordinal order, its value names (the
    // entity-graph JSON writes enumerations by name).
    MemberBuilder& enumeration(const QString& enumTypeName, const QStringList& valueNames = {}) {
        m_member->enumTypeName = enumTypeName;
        m_member->enumNames = valueNames;
        m_member->typeName =
            m_member->nullable ? QStringLiteral("Nullable<%1>").arg(enumTypeName) : enumTypeName;
        if (m_property) m_property->typeName = m_member->typeName;
        return *this;
    }
    MemberBuilder& cascade(CascadeSet set) {
        m_member->cascade = set;
        return *this;
    }
    MemberBuilder& joinColumn(const QString& name) { return columnName(name); }
    MemberBuilder& mappedBy(const QString& childMember) {
        m_member->listStorage = ListStorage::MappedBy;
        m_member->mappedBy = childMember;
        return *this;
    }
    MemberBuilder& foreignJoinColumn(const QString& name) {
        m_member->listStorage = ListStorage::ForeignJoinColumn;
        m_member->foreignJoinColumn = name;
        return *this;
    }
    // Loaded together with its owner instead of on first read.
    MemberBuilder& eager() {
        m_member->lazy = false;
        return *this;
    }

    // The property takes another name ("_File" for the member "File").
    MemberBuilder& propertyName(const QString& name) {
        if (m_property) m_property->name = name;
        return *this;
    }
    // The stored field has a name other than "F" + member name ("IBLITE_Password").
    MemberBuilder& fieldName(const QString& name) {
        m_member->fieldName = name;
        return *this;
    }
    // The property reads and writes the field without reporting a change (and,
    // for a reference, without reading the current target first).
    MemberBuilder& directProperty();
    // A field without a public property.
    MemberBuilder& noProperty() {
        m_owner.dropProperty(m_property);
        m_property = nullptr;
        return *this;
    }
    // The property has no setter.
    MemberBuilder& readOnly() {
        if (m_property) m_property->setter = nullptr;
        return *this;
    }
    // The property goes through the class's own getter and setter.
    template <class R, class A> MemberBuilder& property(R (C::*getter)() const, void (C::*setter)(A)) {
        return customProperty(getter, setter);
    }
    template <class R, class A> MemberBuilder& property(R (C::*getter)(), void (C::*setter)(A)) {
        return customProperty(getter, setter);
    }
    template <class R> MemberBuilder& property(R (C::*getter)() const) {
        return customProperty<R, int>(getter, nullptr);
    }

    // Metadata attribute; synchronisation markers go on the field, the rest on
    // the property (on the field when there is no property).
    template <class A, class... Args> MemberBuilder& attr(Args&&... args) {
        auto a = std::make_shared<const A>(std::forward<Args>(args)...);
        if (a->appliesToField() || !m_property)
            m_member->attributes.push_back(a);
        else
            m_property->attributes.push_back(a);
        return *this;
    }

    MemberDescriptor& member() { return *m_member; }
    PropertyDescriptor* propertyDescriptor() { return m_property; }

private:
    template <class G, class S> MemberBuilder& customProperty(G getter, S setter) {
        if (!m_property) m_property = m_owner.addProperty(m_member->name, m_member);
        using R = std::decay_t<std::invoke_result_t<G, C&>>;
        m_property->access = PropertyAccess::Custom;
        m_property->getter = [getter](Entity& e) {
            return detail::VariantConv<R>::to((detail::checkedCast<C>(e).*getter)());
        };
        if constexpr (std::is_same_v<S, std::nullptr_t>)
            m_property->setter = nullptr;
        else {
            using A = std::decay_t<typename SetterArg<S>::type>;
            if (setter)
                m_property->setter = [setter](Entity& e, const QVariant& v) {
                    (detail::checkedCast<C>(e).*setter)(detail::VariantConv<A>::from(v));
                };
            else
                m_property->setter = nullptr;
        }
        return *this;
    }
    template <class S> struct SetterArg;
    template <class A> struct SetterArg<void (C::*)(A)> { using type = A; };

    friend class EntityBuilder<C>;

    EntityBuilder<C>& m_owner;
    MemberDescriptor* m_member;
    PropertyDescriptor* m_property;
    // For a reference: stores the new target without reading the current one,
    // refusing an object of another class like the reporting setter does.
    std::function<void(Entity&, const QVariant&)> m_storeReference;
};

// Configures every member of a numbered slot family at once.
template <class C> class FamilyBuilder {
public:
    explicit FamilyBuilder(std::vector<MemberBuilder<C>> members) : m_members(std::move(members)) {}
    FamilyBuilder& length(int width) {
        for (auto& m : m_members)
            m.length(width);
        return *this;
    }
    FamilyBuilder& directProperty() {
        for (auto& m : m_members)
            m.directProperty();
        return *this;
    }
    FamilyBuilder& noProperty() {
        for (auto& m : m_members)
            m.noProperty();
        return *this;
    }
    template <class A, class... Args> FamilyBuilder& attr(const Args&... args) {
        for (auto& m : m_members)
            m.template attr<A>(args...);
        return *this;
    }
    std::size_t size() const { return m_members.size(); }

private:
    std::vector<MemberBuilder<C>> m_members;
};

// Describes an entity class once: members with their columns, references and
// lists with their cascades, properties, methods and attributes.
//
//   void TIBF_Area::describe(orm::EntityBuilder<TIBF_Area>& b) {
//       b.unit("DeroraDU.BuildingFoundation").attr<DisplayNameAttribute>("Area");
//       b.id(&TIBF_Area::ID, "IBF_Area_ID");
//       b.column("Name", &TIBF_Area::FName).attr<DisplayNameAttribute>("Name");
//       b.association("File", &TIBF_Area::FFile).joinColumn("IBF_Area_File_ID")
//           .cascade(orm::CascadeParent).propertyName("_File");
//       b.manyValuedAssociation("AreaItems", &TIBF_Area::FAreaItems).mappedBy("Area")
//           .cascade(orm::CascadeOwned);
//       b.slotFamily("F", &TIBF_Area::FF); // F1..F10 from std::array<Nullable<double>, 10>
//   }
template <class C> class EntityBuilder {
public:
    explicit EntityBuilder(EntityDescriptor& d) : m_d(d) {}

    EntityBuilder& unit(const QString& unitName) {
        m_d.unitName = unitName;
        return *this;
    }
    // The class derives from the mapped class P and inherits its members.
    template <class P> EntityBuilder& inherits() {
        static_assert(std::is_base_of_v<P, C>);
        m_d.parentGetter = &P::descriptor;
        return *this;
    }
    // Not persistent itself (no table); reflection still knows it.
    EntityBuilder& notEntity() {
        m_d.isEntity = false;
        return *this;
    }
    template <class A, class... Args> EntityBuilder& attr(Args&&... args) {
        m_d.attributes.push_back(std::make_shared<const A>(std::forward<Args>(args)...));
        return *this;
    }

    // The identity member (a GUID); its column defaults to "<table key>_ID".
    MemberBuilder<C> id(QUuid C::*field, const QString& column = QString()) {
        MemberDescriptor* m = addValueMember<QUuid>(QStringLiteral("ID"), QStringLiteral("ID"),
                                                    detail::FieldLocator<C, QUuid>{field}, false);
        m->kind = MemberKind::Id;
        m->columnName = column.isEmpty() ? tableKey(m_d.className) + QStringLiteral("_ID") : column;
        m->explicitColumn = true;
        m_d.attributes.push_back(
            std::make_shared<const IdAttribute>(QStringLiteral("ID"), QStringLiteral("Guid")));
        return MemberBuilder<C>(*this, m, nullptr);
    }

    // A value member stored in field `F<name>`; the property of the same name
    // reports the change through UpdateAdapter, then stores.
    template <class T> MemberBuilder<C> column(const QString& name, T C::*field) {
        MemberDescriptor* m =
            addValueMember<T>(name, QStringLiteral("F") + name, detail::FieldLocator<C, T>{field}, true);
        return withDefaults(MemberBuilder<C>(*this, m, lastProperty(m)));
    }

    // From here on, generated properties of value members and references store
    // without reporting a change (classes whose setters only assign the field).
    EntityBuilder& directSetters(bool on = true) {
        m_directSetters = on;
        return *this;
    }

    // A single reference (lazy unless eager()); join column by declaration or,
    // without one, the rule applied to the member name plus "_" and the target's identity column.
    template <class T> MemberBuilder<C> association(const QString& name, Proxy<T> C::*field) {
        auto m = std::make_unique<MemberDescriptor>();
        m->kind = MemberKind::Reference;
        m->name = name;
        m->fieldName = QStringLiteral("F") + name;
        m->nullable = true;
        m->columnType = ColumnType::Guid;
        m->target = &T::descriptor;
        m->typeName = QStringLiteral("Proxy<%1>").arg(QLatin1String(T::staticClassName()));
        m->reference = std::make_shared<detail::TypedReferenceAccessor<C, T>>(field);
        MemberDescriptor* raw = m.get();
        m_d.ownMembers.push_back(std::move(m));
        PropertyDescriptor* p = addProperty(name, raw);
        p->memberKind = MemberKind::Reference;
        p->typeName = QLatin1String(T::staticClassName());
        p->access = PropertyAccess::Notifying;
        p->getter = [field](Entity& e) {
            return QVariant::fromValue<Entity*>((detail::checkedCast<C>(e).*field).get());
        };
        p->setter = [field, p](Entity& e, const QVariant& v) {
            C& c = detail::checkedCast<C>(e);
            T* value = detail::VariantConv<T*>::from(v);
            T* current = (c.*field).get();
            detail::notifyChange(c, p->name, value != current);
            (c.*field).set(value);
        };
        MemberBuilder<C> built(*this, raw, p);
        built.m_storeReference = [field](Entity& e, const QVariant& v) {
            C& c = detail::checkedCast<C>(e);
            (c.*field).set(detail::VariantConv<T*>::from(v));
        };
        return withDefaults(std::move(built));
    }

    // A list of entities (lazy unless eager()); storage by mappedBy(),
    // foreignJoinColumn() or, with neither, a column named by the rule.
    template <class T> MemberBuilder<C> manyValuedAssociation(const QString& name, ListProxy<T> C::*field) {
        auto m = std::make_unique<MemberDescriptor>();
        m->kind = MemberKind::List;
        m->name = name;
        m->fieldName = QStringLiteral("F") + name;
        m->target = &T::descriptor;
        m->typeName = QStringLiteral("TList<%1>").arg(QLatin1String(T::staticClassName()));
        m->list = std::make_shared<detail::TypedListAccessor<C, T>>(field);
        MemberDescriptor* raw = m.get();
        m_d.ownMembers.push_back(std::move(m));
        PropertyDescriptor* p = addProperty(name, raw);
        p->memberKind = MemberKind::List;
        p->typeName = raw->typeName; // qualified by MemberDescriptor::fullTypeName()
        p->access = PropertyAccess::Direct;
        p->getter = [field](Entity& e) {
            auto& list = detail::checkedCast<C>(e).*field;
            list.ensureLoaded();
            return QVariant::fromValue<ListProxyBase*>(&list);
        };
        return MemberBuilder<C>(*this, raw, p);
    }

    // A numbered slot family generated from one declaration: members
    // <prefix><first> .. <prefix><first+N-1> over std::array<T, N>, each with its
    // own column (by the rule) and property of the member's name.
    template <class T, std::size_t N>
    FamilyBuilder<C> slotFamily(const QString& prefix, std::array<T, N> C::*family, int first = 1) {
        std::vector<MemberBuilder<C>> built;
        built.reserve(N);
        for (std::size_t i = 0; i < N; ++i) {
            const QString name = prefix + QString::number(first + static_cast<int>(i));
            MemberDescriptor* m = addValueMember<T>(name, QStringLiteral("F") + name,
                                                    detail::SlotLocator<C, T, N>{family, i}, true);
            built.push_back(withDefaults(MemberBuilder<C>(*this, m, lastProperty(m))));
        }
        return FamilyBuilder<C>(std::move(built));
    }

    // A property without a field (computed from others).
    template <class R> PropertyDescriptor& computed(const QString& name, R (C::*getter)() const) {
        PropertyDescriptor* p = addProperty(name, nullptr);
        using V = std::decay_t<R>;
        p->access = PropertyAccess::Computed;
        if constexpr (IsNullable<V>::value) {
            p->isNullable = true;
            p->valueType = ColumnTraits<typename V::ValueType>::type;
        } else if constexpr (!std::is_pointer_v<V>) {
            p->valueType = ColumnTraits<V>::type;
        }
        p->typeName = std::is_pointer_v<V> ? QStringLiteral("TObject") : detail::valueTypeName<V>();
        p->getter = [getter](Entity& e) {
            return detail::VariantConv<V>::to((detail::checkedCast<C>(e).*getter)());
        };
        return *p;
    }
    template <class A, class... Args> EntityBuilder& propertyAttr(const QString& property, Args&&... args) {
        for (auto& p : m_d.ownProperties)
            if (p->name == property)
                p->attributes.push_back(std::make_shared<const A>(std::forward<Args>(args)...));
        return *this;
    }

    // A method callable through reflection.
    template <class R> EntityBuilder& method(const QString& name, R (C::*fn)()) {
        return addMethod0(name, fn);
    }
    template <class R> EntityBuilder& method(const QString& name, R (C::*fn)() const) {
        return addMethod0(name, fn);
    }
    EntityBuilder& method(const QString& name, int parameterCount,
                          std::function<QVariant(Entity&, const QVariantList&)> invoke) {
        auto m = std::make_unique<MethodDescriptor>();
        m->name = name;
        m->parameterCount = parameterCount;
        m->declaringClass = &m_d;
        m->invoke = std::move(invoke);
        m_d.ownMethods.push_back(std::move(m));
        return *this;
    }

    EntityDescriptor& descriptor() { return m_d; }

    // Internal: used by MemberBuilder.
    PropertyDescriptor* addProperty(const QString& name, const MemberDescriptor* member) {
        auto p = std::make_unique<PropertyDescriptor>();
        p->name = name;
        p->member = member;
        p->declaringClass = &m_d;
        PropertyDescriptor* raw = p.get();
        m_d.ownProperties.push_back(std::move(p));
        return raw;
    }
    void dropProperty(PropertyDescriptor* p) {
        if (!p) return;
        for (auto it = m_d.ownProperties.begin(); it != m_d.ownProperties.end(); ++it)
            if (it->get() == p) {
                m_d.ownProperties.erase(it);
                return;
            }
    }

private:
    template <class T, class Loc>
    MemberDescriptor* addValueMember(const QString& name, const QString& fieldName, Loc loc,
                                     bool withProperty) {
        auto m = std::make_unique<MemberDescriptor>();
        m->kind = MemberKind::Value;
        m->name = name;
        m->fieldName = fieldName;
        m->nullable = IsNullable<T>::value;
        m->columnType = ColumnTraits<T>::type;
        m->typeName = detail::valueTypeName<T>();
        m->value = std::make_shared<detail::TypedValueAccessor<C, T, Loc>>(loc);
        MemberDescriptor* raw = m.get();
        m_d.ownMembers.push_back(std::move(m));
        if (withProperty) {
            PropertyDescriptor* p = addProperty(name, raw);
            p->typeName = raw->typeName;
            p->isNullable = raw->nullable;
            p->valueType = raw->columnType;
            p->access = PropertyAccess::Notifying;
            p->getter = [loc](Entity& e) {
                return ColumnTraits<T>::toVariant(loc.at(detail::checkedCast<C>(e)));
            };
            p->setter = [loc, p](Entity& e, const QVariant& v) {
                C& c = detail::checkedCast<C>(e);
                T value = ColumnTraits<T>::fromVariant(v);
                T& field = loc.at(c);
                detail::notifyChange(c, p->name, !(field == value));
                field = std::move(value);
            };
            m_lastProperty = p;
        } else {
            m_lastProperty = nullptr;
        }
        return raw;
    }
    PropertyDescriptor* lastProperty(const MemberDescriptor* m) {
        return (m_lastProperty && m_lastProperty->member == m) ? m_lastProperty : nullptr;
    }
    template <class F> EntityBuilder& addMethod0(const QString& name, F fn) {
        return method(name, 0, [fn](Entity& e, const QVariantList&) {
            using R = std::invoke_result_t<F, C&>;
            if constexpr (std::is_void_v<R>) {
                (detail::checkedCast<C>(e).*fn)();
                return QVariant();
            } else {
                return detail::VariantConv<std::decay_t<R>>::to((detail::checkedCast<C>(e).*fn)());
            }
        });
    }

    MemberBuilder<C> withDefaults(MemberBuilder<C> member) {
        if (m_directSetters) member.directProperty();
        return member;
    }

    EntityDescriptor& m_d;
    PropertyDescriptor* m_lastProperty = nullptr;
    bool m_directSetters = false;
};

template <class C> MemberBuilder<C>& MemberBuilder<C>::directProperty() {
    if (!m_property) return *this;
    m_property->access = PropertyAccess::Direct;
    if (m_member->kind == MemberKind::Reference) {
        m_property->setter = m_storeReference;
    } else if (m_member->value) {
        auto accessor = m_member->value;
        m_property->setter = [accessor](Entity& e, const QVariant& v) {
            accessor->set(detail::checkedCast<C>(e), v);
        };
    }
    return *this;
}

// Builds the descriptor of C from C::describe and registers it with the default mapping explorer.
template <class C> const EntityDescriptor& buildDescriptor(const char* className) {
    static const EntityDescriptor* built = [className] {
        auto* d = new EntityDescriptor;
        d->className = QLatin1String(className);
        d->key = tableKey(d->className);
        d->tableName = tableNameOfClass(d->className);
        d->type = typeid(C);
        if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
            d->create = [] { return static_cast<Entity*>(new C); };
        d->attributes.push_back(std::make_shared<const EntityAttribute>());
        d->attributes.push_back(std::make_shared<const AutomappingAttribute>());
        EntityBuilder<C> builder(*d);
        C::describe(builder);
        if (!d->isEntity) d->attributes.erase(d->attributes.begin(), d->attributes.begin() + 2);
        d->seal();
        registerDescriptor(*d);
        return d;
    }();
    return *built;
}

// Registers classes with the default mapping explorer in the given order (the
// store builds its schema from what is registered when it opens).
template <class... Classes> void registerEntityClasses() {
    (Classes::descriptor(), ...);
}

} // namespace vorn::orm

// Declares the description hooks of an entity class; put it in the class body.
// The class then defines `static void describe(vorn::orm::EntityBuilder<Class>&)`
// in its source file and places VORN_DEFINE_ENTITY(Class) beside it.
#define VORN_ENTITY(Class)                                                                                   \
public:                                                                                                      \
    static const ::vorn::orm::EntityDescriptor& descriptor();                                                \
    static constexpr const char* staticClassName() {                                                         \
        return #Class;                                                                                       \
    }                                                                                                        \
    /* The class's one description; being a member, it reaches private fields. */                            \
    static void describe(::vorn::orm::EntityBuilder<Class>& builder);                                        \
                                                                                                             \
private:

#define VORN_DEFINE_ENTITY(Class)                                                                            \
    const ::vorn::orm::EntityDescriptor& Class::descriptor() {                                               \
        return ::vorn::orm::buildDescriptor<Class>(#Class);                                                  \
    }
