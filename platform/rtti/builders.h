#pragma once

// Template builders that describe C++ types for scripts. Exposing a member
// costs one line:
//
//   VORN_RTTI_CLASS(Counter, rtti::ClassBuilder<Counter, Base>("TCounter")
//       .method<&Counter::add>("Add", {"Amount"})
//       .property<&Counter::count, &Counter::setCount>("Count")
//       .section(rtti::Visibility::Published)
//       .property<&Counter::title>("Title"))
//
// Parameter and result types are deduced; parameter names are given by hand
// so completion and hints can show them. A non-const reference parameter is a
// by-reference (var) parameter. Built-in types are shown to scripts under
// their script names: `Integer`, `Int64`, `Double`, `Boolean`, `string`...

#include "platform/rtti/class_info.h"
#include "platform/rtti/live_objects.h"
#include "platform/rtti/type_info.h"
#include "platform/rtti/typed_value.h"

#include <QChar>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vorn::rtti {

// ---------------------------------------------------------------- values

template <class T> ValueOps valueOpsOf() {
    ValueOps ops;
    ops.size = sizeof(T);
    ops.align = alignof(T);
    ops.construct = [](void* where) { new (where) T{}; };
    ops.copyConstruct = [](void* where, const void* from) { new (where) T(*static_cast<const T*>(from)); };
    ops.assign = [](void* to, const void* from) { *static_cast<T*>(to) = *static_cast<const T*>(from); };
    ops.destroy = [](void* what) { static_cast<T*>(what)->~T(); };
    return ops;
}

template <class T> constexpr OrdinalType ordinalTypeOf() {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
    if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? OrdinalType::S8 : OrdinalType::U8;
    else if constexpr (sizeof(T) == 2)
        return std::is_signed_v<T> ? OrdinalType::S16 : OrdinalType::U16;
    else if constexpr (sizeof(T) == 4)
        return std::is_signed_v<T> ? OrdinalType::S32 : OrdinalType::U32;
    else
        return std::is_signed_v<T> ? OrdinalType::S64 : OrdinalType::U64;
}

template <class T> TypeInfo makeScalarType(const char* name, TypeKind kind) {
    TypeInfo t;
    t.ownName = QString::fromLatin1(name);
    t.kind = kind;
    t.ops = valueOpsOf<T>();
    if constexpr (std::is_integral_v<T>) t.ordinalType = ordinalTypeOf<T>();
    if constexpr (std::is_floating_point_v<T>)
        t.floatType = sizeof(T) == 4 ? FloatType::Single : FloatType::Double;
    return t;
}

// ---------------------------------------------------------------- types

// TypeTraits<T>::get() gives the description of T. Built-in types are
// specialised below; a pointer to a described class is an object reference;
// enumerations, records and any other type are found through the function
// `rttiTypeOf(T*)` that VORN_RTTI_ENUM / VORN_RTTI_RECORD (or the type's own
// header) declare beside the type, found by argument-dependent lookup.
template <class T, class = void> struct TypeTraits {
    static const TypeInfo* get() { return &rttiTypeOf(static_cast<T*>(nullptr)); }
};

#define VORN_RTTI_SCALAR(T, NAME, KIND)                                                                      \
    template <> struct TypeTraits<T> {                                                                       \
        static const TypeInfo* get() {                                                                       \
            static const TypeInfo t = makeScalarType<T>(NAME, TypeKind::KIND);                               \
            return &t;                                                                                       \
        }                                                                                                    \
    }

VORN_RTTI_SCALAR(double, "Double", Float);
VORN_RTTI_SCALAR(float, "Single", Float);
VORN_RTTI_SCALAR(char16_t, "WideChar", WChar);
VORN_RTTI_SCALAR(QString, "string", UString);
#undef VORN_RTTI_SCALAR

// Integers of every width, named by size and signedness as scripts know them.
template <class T> constexpr const char* integerTypeName() {
    constexpr bool s = std::is_signed_v<T>;
    if constexpr (sizeof(T) == 1)
        return s ? "ShortInt" : "Byte";
    else if constexpr (sizeof(T) == 2)
        return s ? "SmallInt" : "Word";
    else if constexpr (sizeof(T) == 4)
        return s ? "Integer" : "Cardinal";
    else
        return s ? "Int64" : "UInt64";
}
template <class T>
constexpr bool isPlainInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, char16_t> && !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
    !std::is_same_v<T, char32_t>;
template <class T> struct TypeTraits<T, std::enable_if_t<isPlainInteger<T>>> {
    static const TypeInfo* get() {
        static const TypeInfo t =
            makeScalarType<T>(integerTypeName<T>(), sizeof(T) == 8 ? TypeKind::Int64 : TypeKind::Integer);
        return &t;
    }
};

// An 8-bit character of the Windows-1252 code page: its code is 0 to 255,
// whatever the signedness of char.
template <> struct TypeTraits<char> {
    static const TypeInfo* get() {
        static const TypeInfo t = [] {
            TypeInfo r = makeScalarType<char>("AnsiChar", TypeKind::Char);
            r.ordinalType = OrdinalType::U8;
            return r;
        }();
        return &t;
    }
};

template <> struct TypeTraits<QChar> {
    static const TypeInfo* get() {
        static const TypeInfo t = [] {
            TypeInfo r = makeScalarType<QChar>("WideChar", TypeKind::WChar);
            r.ordinalType = OrdinalType::U16;
            return r;
        }();
        return &t;
    }
};

template <> struct TypeTraits<bool> {
    static const TypeInfo* get() {
        static const EnumInfo e{0, 1, {QStringLiteral("False"), QStringLiteral("True")}, true};
        static const TypeInfo t = [] {
            TypeInfo r = makeScalarType<bool>("Boolean", TypeKind::Enumeration);
            r.ordinalType = OrdinalType::U8;
            r.enumInfo = &e;
            return r;
        }();
        return &t;
    }
};

template <class T> const TypeInfo* typeOf() {
    using Plain = std::remove_cvref_t<T>;
    if constexpr (std::is_void_v<Plain>)
        return nullptr;
    else if constexpr (std::is_pointer_v<Plain> && std::is_class_v<std::remove_pointer_t<Plain>>)
        // `const C*` and `C*` are one object-reference type.
        return TypeTraits<std::remove_const_t<std::remove_pointer_t<Plain>>*>::get();
    else
        return TypeTraits<Plain>::get();
}

template <class T> const ClassInfo* classOf() {
    return &rttiClassInfo(static_cast<const T*>(nullptr));
}

// An object reference: a pointer to a described class.
template <class C> struct TypeTraits<C*, std::enable_if_t<std::is_class_v<C>>> {
    static const TypeInfo* get() {
        static const TypeInfo t = [] {
            TypeInfo r;
            r.kind = TypeKind::Class;
            r.ops = valueOpsOf<C*>();
            r.classFn = [] { return classOf<std::remove_const_t<C>>(); };
            return r;
        }();
        return &t;
    }
};

// A class used as a value (the host's class references).
struct ClassRef {
    const ClassInfo* cls = nullptr;
    friend bool operator==(const ClassRef&, const ClassRef&) = default;
};
template <> struct TypeTraits<ClassRef> {
    static const TypeInfo* get() {
        static const TypeInfo t = [] {
            TypeInfo r;
            r.ownName = QStringLiteral("TClass");
            r.kind = TypeKind::ClassRef;
            r.ops = valueOpsOf<ClassRef>();
            return r;
        }();
        return &t;
    }
};

// A set of enumeration values: bit i for ordinal i, stored in `Storage`.
template <class E, class Storage = std::uint32_t> struct SetOf {
    Storage bits = 0;
    bool contains(E e) const { return (bits >> unsigned(e)) & 1u; }
    SetOf& include(E e) {
        bits = Storage(bits | (Storage(1) << unsigned(e)));
        return *this;
    }
    friend bool operator==(const SetOf&, const SetOf&) = default;
};
template <class E, class S> struct TypeTraits<SetOf<E, S>> {
    static const TypeInfo* get() {
        static const TypeInfo t = [] {
            TypeInfo r;
            r.kind = TypeKind::Set;
            r.ops = valueOpsOf<SetOf<E, S>>();
            r.ordinalType = ordinalTypeOf<S>();
            r.elementFn = [] { return typeOf<E>(); };
            r.ownName = QStringLiteral("set of ") + typeOf<E>()->name();
            return r;
        }();
        return &t;
    }
};

// A dynamic array.
template <class T> struct TypeTraits<QList<T>> {
    static const TypeInfo* get() {
        static const TypeInfo t = [] {
            TypeInfo r;
            r.kind = TypeKind::DynArray;
            r.ops = valueOpsOf<QList<T>>();
            r.elementFn = [] { return typeOf<T>(); };
            r.ownName = QStringLiteral("array of ") + typeOf<T>()->name();
            r.arrayOps.length = [](const void* a) {
                return std::size_t(static_cast<const QList<T>*>(a)->size());
            };
            r.arrayOps.element = [](void* a, std::size_t i) -> void* {
                return static_cast<QList<T>*>(a)->data() + i;
            };
            r.arrayOps.resize = [](void* a, std::size_t n) {
                static_cast<QList<T>*>(a)->resize(qsizetype(n));
            };
            return r;
        }();
        return &t;
    }
};

inline EnumInfo enumInfoFromNames(QStringList names) {
    EnumInfo e;
    e.maxValue = names.size() - 1;
    e.names = std::move(names);
    return e;
}

// Description of an enumeration type `E` whose values run from 0 with the given names.
template <class E> TypeInfo makeEnumType(const char* name, const EnumInfo* info) {
    static_assert(std::is_enum_v<E>);
    using U = std::underlying_type_t<E>;
    TypeInfo t;
    t.ownName = QString::fromLatin1(name);
    t.kind = TypeKind::Enumeration;
    t.ops = valueOpsOf<E>();
    t.ordinalType = ordinalTypeOf<U>();
    t.enumInfo = info;
    return t;
}

template <class R> TypeInfo makeRecordType(const char* name, const RecordInfo* (*recordFn)()) {
    TypeInfo t;
    t.ownName = QString::fromLatin1(name);
    t.kind = TypeKind::Record;
    t.ops = valueOpsOf<R>();
    t.recordFn = recordFn;
    return t;
}

// ---------------------------------------------------------------- calls

namespace detail {

template <class F> struct FnTraits;
template <class C, class R, class... A> struct FnTraits<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr bool member = true;
};
template <class C, class R, class... A> struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class... A> struct FnTraits<R (*)(A...)> {
    using Class = void;
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr bool member = false;
};
template <class R, class... A> struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

// The storage an argument of C++ type A lives in while a call is made.
template <class A> std::remove_cvref_t<A>& argRef(TypedValue& v) {
    return *static_cast<std::remove_cvref_t<A>*>(v.data());
}

template <class A> constexpr std::uint8_t paramFlags() {
    if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)
        return pfVar;
    else if constexpr (std::is_const_v<std::remove_reference_t<A>> && std::is_reference_v<A>)
        return pfConst;
    else
        return 0;
}

template <class Tuple> struct ParamList;
template <class... A> struct ParamList<std::tuple<A...>> {
    static QList<ParamInfo> make(std::initializer_list<const char*> names) {
        QList<ParamInfo> out;
        out.reserve(sizeof...(A));
        const TypeInfo* types[] = {typeOf<A>()..., nullptr};
        const std::uint8_t flags[] = {paramFlags<A>()..., 0};
        auto name = names.begin();
        for (std::size_t i = 0; i < sizeof...(A); ++i) {
            ParamInfo p;
            if (name != names.end())
                p.name = QString::fromUtf8(*name++);
            else
                p.name = QStringLiteral("P%1").arg(i);
            p.type = types[i];
            p.flags = flags[i];
            out.push_back(p);
        }
        return out;
    }
};

template <class R, class Call> void storeResult(TypedValue* result, Call&& call) {
    if constexpr (std::is_void_v<R>) {
        call();
    } else {
        using Plain = std::remove_cvref_t<R>;
        result->set<Plain>(Plain(call()));
    }
}

template <auto M, class Self, class... A, std::size_t... I>
void callMember(void* self, TypedValue* args, TypedValue* result, std::tuple<A...>*,
                std::index_sequence<I...>) {
    using R = typename FnTraits<decltype(M)>::Result;
    auto* obj = static_cast<Self*>(self);
    storeResult<R>(result, [&]() -> decltype(auto) { return (obj->*M)(argRef<A>(args[I])...); });
}

template <auto F, class... A, std::size_t... I>
void callFree(TypedValue* args, TypedValue* result, std::tuple<A...>*, std::index_sequence<I...>) {
    using R = typename FnTraits<decltype(F)>::Result;
    storeResult<R>(result, [&]() -> decltype(auto) { return F(argRef<A>(args[I])...); });
}

template <auto M, class Self> void invokeMember(void* self, TypedValue* args, TypedValue* result) {
    using Tr = FnTraits<decltype(M)>;
    callMember<M, Self>(self, args, result, static_cast<typename Tr::Args*>(nullptr),
                        std::make_index_sequence<std::tuple_size_v<typename Tr::Args>>{});
}

template <auto F> void invokeFree(void*, TypedValue* args, TypedValue* result) {
    using Tr = FnTraits<decltype(F)>;
    callFree<F>(args, result, static_cast<typename Tr::Args*>(nullptr),
                std::make_index_sequence<std::tuple_size_v<typename Tr::Args>>{});
}

// Direct calls: parameters and results of these types are read and written
// without a TypedValue. A parameter written back (a non-constant reference)
// takes the TypedValue path, which writes it back.
template <class A> constexpr bool isDirectParam() {
    using P = std::remove_cvref_t<A>;
    if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)
        return false;
    else
        return isPlainInteger<P> || std::is_same_v<P, double> || std::is_same_v<P, QString>;
}
template <class R> constexpr bool isDirectResult() {
    using P = std::remove_cvref_t<R>;
    return std::is_void_v<R> || isPlainInteger<P> || std::is_same_v<P, double> || std::is_same_v<P, QString>;
}
template <class Tr, class Args = typename Tr::Args> struct DirectSignature;
template <class Tr, class... A> struct DirectSignature<Tr, std::tuple<A...>> {
    static constexpr bool value = (isDirectParam<A>() && ...) && isDirectResult<typename Tr::Result>();
};

// A text parameter is handed a reference to the caller's text (or to the
// argument's conversion): no copy of a string that already exists.
template <class A> constexpr bool isDirectText = std::is_same_v<std::remove_cvref_t<A>, QString>;
template <class A>
using DirectValue = std::conditional_t<isDirectText<A>, const QString&, std::remove_cvref_t<A>>;

// An argument as the parameter's type: an integer narrowed to its width as
// an ordinal store narrows it.
template <class A> DirectValue<A> directArg(const DirectArg& arg) {
    using P = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<P, double>)
        return arg.real;
    else if constexpr (isDirectText<A>)
        return *arg.text;
    else
        return static_cast<P>(arg.ordinal);
}

template <class R, class Call> void storeDirectResult(DirectResult& result, Call&& call) {
    using P = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<R>)
        call();
    else if constexpr (std::is_same_v<P, double>)
        result.real = call();
    else if constexpr (std::is_same_v<P, QString>)
        result.text = call();
    else
        result.ordinal = static_cast<std::int64_t>(call());
}

template <auto M, class Self, class... A, std::size_t... I>
void callMemberDirect(void* self, const DirectArg* args, DirectResult& result, std::tuple<A...>*,
                      std::index_sequence<I...>) {
    using R = typename FnTraits<decltype(M)>::Result;
    auto* obj = static_cast<Self*>(self);
    storeDirectResult<R>(result, [&]() -> decltype(auto) { return (obj->*M)(directArg<A>(args[I])...); });
}

template <auto F, class... A, std::size_t... I>
void callFreeDirect(const DirectArg* args, DirectResult& result, std::tuple<A...>*,
                    std::index_sequence<I...>) {
    using R = typename FnTraits<decltype(F)>::Result;
    storeDirectResult<R>(result, [&]() -> decltype(auto) { return F(directArg<A>(args[I])...); });
}

template <auto M, class Self>
void invokeMemberDirect(void* self, const DirectArg* args, DirectResult& result) {
    using Tr = FnTraits<decltype(M)>;
    callMemberDirect<M, Self>(self, args, result, static_cast<typename Tr::Args*>(nullptr),
                              std::make_index_sequence<std::tuple_size_v<typename Tr::Args>>{});
}

template <auto F> void invokeFreeDirect(void*, const DirectArg* args, DirectResult& result) {
    using Tr = FnTraits<decltype(F)>;
    callFreeDirect<F>(args, result, static_cast<typename Tr::Args*>(nullptr),
                      std::make_index_sequence<std::tuple_size_v<typename Tr::Args>>{});
}

template <class C, class... A, std::size_t... I>
void construct(TypedValue* args, TypedValue* result, std::index_sequence<I...>) {
    result->set<C*>(new C(argRef<A>(args[I])...));
}

template <class C, class... A> void invokeConstructor(void*, TypedValue* args, TypedValue* result) {
    construct<C, A...>(args, result, std::index_sequence_for<A...>{});
}

template <auto M> struct MemberPointer;
template <class C, class T, T C::*M> struct MemberPointer<M> {
    using Class = C;
    using Type = T;
};

} // namespace detail

// A member pointer of the wanted signature, to pick one of several overloads:
// `.method<rtti::overload<int(int)>(&Calc::add)>("Add", {"X"})`.
template <class Sig, class C> constexpr auto overload(Sig C::*member) {
    return member;
}

// ---------------------------------------------------------------- members

template <auto M>
MethodInfo makeMethod(QString name, Visibility visibility, std::initializer_list<const char*> params) {
    using Tr = detail::FnTraits<decltype(M)>;
    MethodInfo m;
    m.name = std::move(name);
    m.visibility = visibility;
    m.resultType = typeOf<typename Tr::Result>();
    m.params = detail::ParamList<typename Tr::Args>::make(params);
    if constexpr (Tr::member) {
        m.invoker = &detail::invokeMember<M, typename Tr::Class>;
        if constexpr (detail::DirectSignature<Tr>::value)
            m.direct = &detail::invokeMemberDirect<M, typename Tr::Class>;
    } else {
        m.isClassMethod = true;
        m.invoker = &detail::invokeFree<M>;
        if constexpr (detail::DirectSignature<Tr>::value) m.direct = &detail::invokeFreeDirect<M>;
    }
    return m;
}

// Getter: a data member, or a member function without arguments.
template <auto Get> void (*makeGetter())(const void*, TypedValue&) {
    if constexpr (std::is_member_object_pointer_v<decltype(Get)>) {
        using C = typename detail::MemberPointer<Get>::Class;
        using T = typename detail::MemberPointer<Get>::Type;
        return [](const void* self, TypedValue& out) { out.set<T>(static_cast<const C*>(self)->*Get); };
    } else {
        using Tr = detail::FnTraits<decltype(Get)>;
        using C = typename Tr::Class;
        using T = std::remove_cvref_t<typename Tr::Result>;
        return [](const void* self, TypedValue& out) {
            out.set<T>(T((const_cast<C*>(static_cast<const C*>(self))->*Get)()));
        };
    }
}

// Setter: a data member, or a member function taking the value.
template <auto Set> void (*makeSetter())(void*, const TypedValue&) {
    if constexpr (std::is_same_v<decltype(Set), std::nullptr_t>) {
        return nullptr;
    } else if constexpr (std::is_member_object_pointer_v<decltype(Set)>) {
        using C = typename detail::MemberPointer<Set>::Class;
        using T = typename detail::MemberPointer<Set>::Type;
        return [](void* self, const TypedValue& in) { static_cast<C*>(self)->*Set = in.as<T>(); };
    } else {
        using Tr = detail::FnTraits<decltype(Set)>;
        using C = typename Tr::Class;
        using T = std::remove_cvref_t<std::tuple_element_t<0, typename Tr::Args>>;
        return [](void* self, const TypedValue& in) { (static_cast<C*>(self)->*Set)(in.as<T>()); };
    }
}

template <auto Get> const TypeInfo* memberType() {
    if constexpr (std::is_member_object_pointer_v<decltype(Get)>)
        return typeOf<typename detail::MemberPointer<Get>::Type>();
    else
        return typeOf<typename detail::FnTraits<decltype(Get)>::Result>();
}

template <auto F> FieldInfo makeField(QString name, Visibility visibility) {
    using C = typename detail::MemberPointer<F>::Class;
    using T = typename detail::MemberPointer<F>::Type;
    FieldInfo f;
    f.name = std::move(name);
    f.visibility = visibility;
    f.type = typeOf<T>();
    f.address = [](void* self) -> void* { return &(static_cast<C*>(self)->*F); };
    return f;
}

// ---------------------------------------------------------------- builders

// Collects the description of class C, whose parent class is P (void for a
// root class). Members are added in the current section's visibility (Public
// until `section` changes it), like the sections of a class declaration.
template <class C, class P = void> class ClassBuilder {
public:
    explicit ClassBuilder(const char* name) {
        m_parts.name = QString::fromLatin1(name);
        m_parts.type = typeOf<C*>();
        if constexpr (!std::is_void_v<P>) {
            static_assert(std::is_base_of_v<P, C>);
            m_parts.parent = classOf<P>();
            m_parts.toParent = [](void* p) -> void* { return static_cast<P*>(static_cast<C*>(p)); };
        }
        if constexpr (std::is_destructible_v<C>) m_parts.destroy = [](void* p) { delete static_cast<C*>(p); };
    }

    ClassBuilder& section(Visibility v) {
        m_visibility = v;
        return *this;
    }
    // The class has no published type information (no published property is listed).
    ClassBuilder& withoutTypeInfo() {
        m_parts.hasTypeInfo = false;
        return *this;
    }

    // An instance method (member function) or a class method (static function).
    template <auto M> ClassBuilder& method(const char* name, std::initializer_list<const char*> params = {}) {
        m_parts.methods.push_back(makeMethod<M>(QString::fromLatin1(name), m_visibility, params));
        return *this;
    }
    // A method whose by-reference parameters are output-only.
    template <auto M>
    ClassBuilder& methodWithOut(const char* name, std::initializer_list<const char*> params = {}) {
        MethodInfo m = makeMethod<M>(QString::fromLatin1(name), m_visibility, params);
        for (ParamInfo& p : m.params)
            if (p.flags & pfVar) p.flags = pfOut;
        m_parts.methods.push_back(std::move(m));
        return *this;
    }
    // A constructor taking A...; it returns a new object the caller owns.
    template <class... A>
    ClassBuilder& constructor(const char* name, std::initializer_list<const char*> params = {}) {
        MethodInfo m;
        m.name = QString::fromLatin1(name);
        m.visibility = m_visibility;
        m.isConstructor = true;
        m.resultType = typeOf<C*>();
        m.params = detail::ParamList<std::tuple<A...>>::make(params);
        m.invoker = &detail::invokeConstructor<C, A...>;
        m_parts.methods.push_back(std::move(m));
        return *this;
    }
    // A component constructor: objects are created with an owner.
    template <class Owner> ClassBuilder& ownerConstructor() {
        m_parts.createWithOwner = [](void* owner) -> void* { return new C(static_cast<Owner*>(owner)); };
        m_parts.ownerClass = &classOf<Owner>;
        return *this;
    }

    // A property read through `Get` and written through `Set` (omitted:
    // read-only). Each is a data member or an accessor member function.
    template <auto Get, auto Set = nullptr> ClassBuilder& property(const char* name) {
        PropertyInfo p;
        p.name = QString::fromLatin1(name);
        p.visibility = m_visibility;
        p.type = memberType<Get>();
        p.getter = makeGetter<Get>();
        p.setter = makeSetter<Set>();
        m_parts.properties.push_back(std::move(p));
        return *this;
    }
    // A write-only property.
    template <auto Set> ClassBuilder& writeOnlyProperty(const char* name) {
        using Tr = detail::FnTraits<decltype(Set)>;
        PropertyInfo p;
        p.name = QString::fromLatin1(name);
        p.visibility = m_visibility;
        p.type = typeOf<std::tuple_element_t<0, typename Tr::Args>>();
        p.setter = makeSetter<Set>();
        m_parts.properties.push_back(std::move(p));
        return *this;
    }

    // An indexed property: `Get(indexes...)` reads, `Set(indexes..., value)`
    // writes (nullptr: read-only). `indexes` names the index parameters.
    template <auto Get, auto Set = nullptr>
    ClassBuilder& indexedProperty(const char* name, std::initializer_list<const char*> indexes,
                                  bool isDefault = false) {
        IndexedPropertyInfo p;
        p.name = QString::fromLatin1(name);
        p.visibility = m_visibility;
        p.isDefault = isDefault;
        if constexpr (!std::is_same_v<decltype(Get), std::nullptr_t>) {
            p.readMethod = makeMethod<Get>(QStringLiteral("Get") + p.name, m_visibility, indexes);
            p.hasReadMethod = true;
            p.type = p.readMethod.resultType;
        }
        if constexpr (!std::is_same_v<decltype(Set), std::nullptr_t>) {
            p.writeMethod = makeMethod<Set>(QStringLiteral("Set") + p.name, m_visibility, indexes);
            if (!p.writeMethod.params.isEmpty()) {
                p.writeMethod.params.last().name = QStringLiteral("Value");
                if (!p.type) p.type = p.writeMethod.params.last().type;
            }
            p.hasWriteMethod = true;
        }
        m_parts.indexedProperties.push_back(std::move(p));
        return *this;
    }

    template <auto F> ClassBuilder& field(const char* name) {
        m_parts.fields.push_back(makeField<F>(QString::fromLatin1(name), m_visibility));
        return *this;
    }

    ClassParts&& parts() { return std::move(m_parts); }
    operator ClassParts&&() { return std::move(m_parts); }

private:
    ClassParts m_parts;
    Visibility m_visibility = Visibility::Public;
};

// Collects the description of record type R (a C++ struct).
template <class R> class RecordBuilder {
public:
    RecordBuilder() { m_parts.type = typeOf<R>(); }

    template <auto F> RecordBuilder& field(const char* name) {
        m_parts.fields.push_back(makeField<F>(QString::fromLatin1(name), Visibility::Public));
        return *this;
    }
    template <auto M>
    RecordBuilder& method(const char* name, std::initializer_list<const char*> params = {}) {
        m_parts.methods.push_back(makeMethod<M>(QString::fromLatin1(name), Visibility::Public, params));
        return *this;
    }

    operator RecordParts&&() { return std::move(m_parts); }

private:
    RecordParts m_parts;
};

// Registers `object` as a live script-visible object of its described class.
// Objects scripts may free (script-created ones) are destroyed through the
// class's destructor.
template <class T> void addLiveObject(T* object, LiveObjectOwner owner) {
    LiveObjectEntry entry;
    entry.address = const_cast<void*>(static_cast<const void*>(object));
    entry.type = &typeid(T);
    entry.classInfo = classOf<std::remove_const_t<T>>();
    entry.owner = owner;
    if (owner == LiveObjectOwner::Script || owner == LiveObjectOwner::RecordWrapper)
        entry.destroy = [](void* p) { delete static_cast<T*>(p); };
    LiveObjects::add(entry);
}

} // namespace vorn::rtti

// Declares, beside class T (in T's namespace), the function that describes it.
#define VORN_RTTI_DECLARE_CLASS(T) const ::vorn::rtti::ClassInfo& rttiClassInfo(const T*)

// Defines the description of class T from a ClassBuilder expression.
#define VORN_RTTI_CLASS(T, ...)                                                                              \
    const ::vorn::rtti::ClassInfo& rttiClassInfo(const T*) {                                                 \
        static const ::vorn::rtti::ClassInfo info{__VA_ARGS__};                                              \
        return info;                                                                                         \
    }

// Describes enumeration E (values 0, 1, ... with the given names); put it in
// E's namespace, in a header.
#define VORN_RTTI_ENUM(E, NAME, ...)                                                                         \
    inline const ::vorn::rtti::TypeInfo& rttiTypeOf(E*) {                                                    \
        static const ::vorn::rtti::EnumInfo info = ::vorn::rtti::enumInfoFromNames({__VA_ARGS__});           \
        static const ::vorn::rtti::TypeInfo type = ::vorn::rtti::makeEnumType<E>(NAME, &info);               \
        return type;                                                                                         \
    }

// Declares the description of record type R (in R's namespace, in a header).
#define VORN_RTTI_DECLARE_RECORD(R)                                                                          \
    const ::vorn::rtti::TypeInfo& rttiTypeOf(R*);                                                            \
    const ::vorn::rtti::RecordInfo& rttiRecordInfo(const R*)

// Defines the description of record type R named NAME from a RecordBuilder expression.
#define VORN_RTTI_RECORD(R, NAME, ...)                                                                       \
    const ::vorn::rtti::TypeInfo& rttiTypeOf(R*) {                                                           \
        static const ::vorn::rtti::TypeInfo type = ::vorn::rtti::makeRecordType<R>(                          \
            NAME, [] { return &rttiRecordInfo(static_cast<const R*>(nullptr)); });                           \
        return type;                                                                                         \
    }                                                                                                        \
    const ::vorn::rtti::RecordInfo& rttiRecordInfo(const R*) {                                               \
        static const ::vorn::rtti::RecordInfo info{__VA_ARGS__};                                             \
        return info;                                                                                         \
    }
