#include "engine/runtime/host_member_access.h"

#include "engine/model/classes.h"
#include "engine/model/instruction.h"
#include "engine/model/script_values.h"
#include "engine/model/variant_ops.h"
#include "engine/runtime/host_call_site.h"
#include "engine/runtime/machine_context.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtl/windows1252.h"
#include "platform/rtti/ascii_name.h"
#include "platform/rtti/live_objects.h"

#include <bit>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace vorn {

namespace {

using rtti::TypedValue;
using rtti::TypeKind;

[[noreturn]] void fail(TatVirtualMachine& machine, const QString& message) {
    machine.RuntimeError(message);
}

std::uint64_t addressOf(const void* object) {
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(object));
}

HostTypeScripter* hostScripter(TatVirtualMachine& machine) {
    return dynamic_cast<HostTypeScripter*>(machine.Scripter());
}

RecordWrapperPool& recordWrappers(TatVirtualMachine& machine) {
    HostTypeScripter* scripter = hostScripter(machine);
    return scripter ? scripter->RecordWrappers() : ProcessRecordWrappers();
}

TatClasses* registryOf(TatVirtualMachine& machine) {
    VirtualMachineScripter* scripter = machine.Scripter();
    return scripter ? scripter->machineClasses() : nullptr;
}

bool isEmptyValue(const Variant& value) {
    return value.kind() == varEmpty || value.kind() == varNull;
}

bool isQString(const rtti::TypeInfo* type) {
    return type == rtti::typeOf<QString>();
}

// Arguments of one host call: inline for the usual few, so a call of a
// method with scalar and string parameters allocates nothing here; only the
// arguments the call has are constructed and destroyed.
class ArgBuffer {
public:
    explicit ArgBuffer(std::size_t count) : m_size(count) {
        if (count > Inline) {
            m_heap.resize(count);
            m_data = m_heap.data();
        } else {
            m_data = std::launder(reinterpret_cast<TypedValue*>(m_inline));
            std::uninitialized_default_construct_n(m_data, count);
        }
    }
    ~ArgBuffer() {
        if (m_heap.empty()) std::destroy_n(m_data, m_size);
    }
    ArgBuffer(const ArgBuffer&) = delete;
    ArgBuffer& operator=(const ArgBuffer&) = delete;
    TypedValue& operator[](std::size_t i) { return m_data[i]; }
    std::span<TypedValue> span() { return {m_data, m_size}; }

private:
    static constexpr std::size_t Inline = 8;
    alignas(TypedValue) unsigned char m_inline[Inline * sizeof(TypedValue)];
    std::vector<TypedValue> m_heap;
    TypedValue* m_data;
    std::size_t m_size;
};

} // namespace

// The value functions serve both the TypedValue arguments and direct calls.
namespace host_detail {

std::int64_t ordinalValue(const rtti::TypeInfo* type, const Variant& value) {
    const Variant& v = value.followed();
    // An Integer or Int64 holds its value sign-extended: what toInt64 and
    // toUInt64 answer for it.
    if (v.kind() == varInteger || v.kind() == varInt64) return v.rawInt();
    if (isEmptyValue(v)) return 0;
    if ((type->kind == rtti::TypeKind::Char || type->kind == rtti::TypeKind::WChar) && v.isString()) {
        const QString& text = v.rawString();
        if (text.isEmpty()) return 0;
        // An 8-bit character takes the code of its code page ("?" when it has none).
        if (type->kind == rtti::TypeKind::Char)
            return std::uint8_t(ToWindows1252(QStringView(text).left(1)).at(0));
        return text.at(0).unicode();
    }
    if (type->ordinalType == rtti::OrdinalType::U64) return std::int64_t(v.toUInt64());
    return v.toInt64();
}

double floatValue(const Variant& value) {
    const Variant& v = value.followed();
    return isEmptyValue(v) ? 0.0 : v.toDouble();
}

QString textValue(const Variant& value) {
    const Variant& v = value.followed();
    if (v.isString()) return v.rawString();
    if (isEmptyValue(v)) return QString();
    return v.toString();
}

// ReturnOutputArg of the value as a 64-bit integer, stored in place.
[[gnu::always_inline]] inline void returnOrdinal(TatVirtualMachine& machine, std::int64_t value) {
    machine.StackSlot(machine.OutputBase()).setInt64(value);
}

// How a prepared call's result becomes a script value: the common kinds
// directly (as hostToScript makes them), the rest through hostToScript.
enum ResultForm : std::uint8_t { rfAny, rfOrdinal, rfDouble, rfText };

// The result of a direct call into the output slot, in the site's form.
[[gnu::always_inline]] inline void returnDirectResult(TatVirtualMachine& machine, const HostCallSite& site,
                                                      rtti::DirectResult& result) {
    switch (site.resultForm) {
    case rfOrdinal:
        returnOrdinal(machine, result.ordinal);
        break;
    case rfDouble:
        machine.ReturnOutputArg(Variant(result.real));
        break;
    default: // rfText: a direct call answers no other form
        machine.ReturnOutputArg(Variant(std::move(result.text)));
        break;
    }
}

// callDirectMethod without a shaped call, or when an argument must first be
// made a text: each argument slot asked for and converted in turn.
void callDirectMethodConverting(TatVirtualMachine& machine, const HostCallSite& site, void* self);

// One argument as a shaped call passes it (as callDirectMethod's loop
// does); false for a text argument that must first be converted.
template <HostCallSite::DirectForm Form>
[[gnu::always_inline]] inline bool shapedArg(const rtti::MethodInfo& method, std::size_t i,
                                             const Variant& slot, rtti::DirectArg& arg) {
    if constexpr (Form == HostCallSite::DirectReal) {
        arg.real = floatValue(slot);
    } else if constexpr (Form == HostCallSite::DirectText) {
        if (!slot.isString()) [[unlikely]]
            return false;
        arg.text = &slot.rawString();
    } else {
        const Variant& value = slot.followed();
        arg.ordinal = value.kind() == varInteger || value.kind() == varInt64
                          ? value.rawInt()
                          : ordinalValue(method.params.constData()[i].type, value);
    }
    return true;
}

// The direct call for parameters of the forms `Forms`, in order. A text
// argument that must first be converted sends the call to
// callDirectMethodConverting, which converts from the first argument again
// (the conversions have no effects, so the first one to fail is the same).
template <HostCallSite::DirectForm... Forms>
void callShaped(TatVirtualMachine& machine, const HostCallSite& site, void* self, const Variant* argSlots) {
    const rtti::MethodInfo& method = *site.method;
    rtti::DirectArg args[sizeof...(Forms) + 1];
    std::size_t i = 0;
    const bool passed = ((shapedArg<Forms>(method, i, argSlots[i], args[i]) && (++i, true)) && ...);
    if (!passed) [[unlikely]]
        return callDirectMethodConverting(machine, site, self);
    rtti::DirectResult result;
    // Without parameters the invoker reads no argument.
    method.direct(self, sizeof...(Forms) ? args : nullptr, result);
    if (site.answers) returnDirectResult(machine, site, result);
}

// A call through the method's direct invoker: the arguments go from their
// slots to the C++ parameters, converted in order (so that a conversion error
// names the first bad argument), and the result straight to the output slot.
[[gnu::always_inline]] inline void callDirectMethod(TatVirtualMachine& machine, const HostCallSite& site,
                                                    void* self) {
    const Variant* const argSlots = machine.InputArgSlots(int(site.method->params.size()));
    if (argSlots && site.shapedCall) [[likely]]
        return site.shapedCall(machine, site, self, argSlots);
    callDirectMethodConverting(machine, site, self);
}

namespace {
using Form = HostCallSite::DirectForm;
constexpr Form O = HostCallSite::DirectOrdinal, R = HostCallSite::DirectReal, T = HostCallSite::DirectText;

// The shaped calls of `forms[0 .. count-1]` with the forms `Known` taken already.
template <Form... Known> HostCallSite::ShapedCall shapedCallAfter(const Form* forms, int count) {
    if (count == 0) return &callShaped<Known...>;
    if constexpr (sizeof...(Known) < 3) {
        switch (forms[0]) {
        case HostCallSite::DirectReal:
            return shapedCallAfter<Known..., R>(forms + 1, count - 1);
        case HostCallSite::DirectText:
            return shapedCallAfter<Known..., T>(forms + 1, count - 1);
        default:
            return shapedCallAfter<Known..., O>(forms + 1, count - 1);
        }
    }
    return nullptr;
}
} // namespace

HostCallSite::ShapedCall shapedCallFor(const HostCallSite::DirectForm* forms, int count) {
    return shapedCallAfter<>(forms, count);
}

void callDirectMethodConverting(TatVirtualMachine& machine, const HostCallSite& site, void* self) {
    const rtti::MethodInfo& method = *site.method;
    const int count = int(method.params.size());
    rtti::DirectArg args[HostCallSite::MaxPreparedArgs];
    // Texts converted from other values; made only when an argument needs one.
    std::unique_ptr<QString[]> converted;
    for (int i = 0; i < count; ++i) {
        const Variant& slot = machine.InputArgSlot(i);
        switch (site.directForms[i]) {
        case HostCallSite::DirectReal:
            shapedArg<HostCallSite::DirectReal>(method, std::size_t(i), slot, args[i]);
            break;
        case HostCallSite::DirectText:
            if (!shapedArg<HostCallSite::DirectText>(method, std::size_t(i), slot, args[i])) {
                if (!converted) converted = std::make_unique<QString[]>(std::size_t(count));
                converted[std::size_t(i)] = textValue(slot);
                args[i].text = &converted[std::size_t(i)];
            }
            break;
        default:
            shapedArg<HostCallSite::DirectOrdinal>(method, std::size_t(i), slot, args[i]);
            break;
        }
    }
    rtti::DirectResult result;
    method.direct(self, args, result);
    if (site.answers) returnDirectResult(machine, site, result);
}

} // namespace host_detail

using namespace host_detail;

namespace {

void ordinalArgument(TatVirtualMachine&, const rtti::TypeInfo* type, const Variant& value, TypedValue& out) {
    out.assignOrdinal(ordinalValue(type, value), type);
}

void floatArgument(TatVirtualMachine&, const rtti::TypeInfo* type, const Variant& value, TypedValue& out) {
    out.assignFloat(floatValue(value), type);
}

void textArgument(TatVirtualMachine&, const rtti::TypeInfo*, const Variant& value, TypedValue& out) {
    out.set<QString>(textValue(value));
}

void anyArgument(TatVirtualMachine& machine, const rtti::TypeInfo* type, const Variant& value,
                 TypedValue& out) {
    ScrPrepareValue(machine, type, value, out);
}

HostArgConverter argumentConverter(const rtti::TypeInfo* type) {
    if (!type) return &anyArgument;
    switch (type->kind) {
    case TypeKind::Integer:
    case TypeKind::Int64:
    case TypeKind::Char:
    case TypeKind::WChar:
        return &ordinalArgument;
    case TypeKind::Float:
        return &floatArgument;
    case TypeKind::String:
    case TypeKind::LString:
    case TypeKind::UString:
        return isQString(type) ? &textArgument : &anyArgument;
    default:
        return &anyArgument;
    }
}

// The object and class a member access works on: the machine's current
// object with the class it was registered with, or, for a call on a class
// name, that registry class's host class.
struct HostTarget {
    void* object = nullptr;
    const rtti::ClassInfo* cls = nullptr;
};

HostTarget currentTarget(TatVirtualMachine& machine) {
    HostTarget target;
    if (void* object = machine.CurrentObject()) {
        if (const LiveObjectEntry* entry = machine.FindLiveObject(object)) {
            target.object = object;
            target.cls = entry->classInfo;
        }
        return target;
    }
    if (TatClass* cls = machine.CurrentClass()) target.cls = cls->FClassRef;
    return target;
}

QString methodFormat(const char* what) {
    return QStringLiteral("Object or Record required to access %1: '%2'").arg(QLatin1String(what));
}

// A member access needs the class of its object (or of the class it is called on).
void requireClass(TatVirtualMachine& machine, const HostTarget& target, const char* what,
                  const QString& name) {
    if (target.cls) return;
    if (target.object)
        fail(machine, QStringLiteral("The object has no class information to access %1 '%2'")
                          .arg(QLatin1String(what), name));
    fail(machine, methodFormat(what).arg(name));
}

// The target of an instance member: an object is required.
void* instanceOf(TatVirtualMachine& machine, const HostTarget& target, const rtti::ClassInfo* owner,
                 const char* what, const QString& name) {
    if (!target.object) fail(machine, methodFormat(what).arg(name));
    // An object of the declaring class itself is that class's object already.
    return target.cls == owner ? target.object : target.cls->upcast(target.object, owner);
}

// A property or field of the current property name in the target's class, as
// `find` looks it up ("Unknown property" when there is none), with the class
// that declares it.
template <class Info> struct TargetMember {
    QString name;
    HostTarget target;
    const rtti::ClassInfo* owner = nullptr;
    const Info* info = nullptr;
    // The object the member works on; an object is required.
    void* self(TatVirtualMachine& machine) const {
        return instanceOf(machine, target, owner, "property", name);
    }
};

template <class Info>
TargetMember<Info> targetMember(TatVirtualMachine& machine,
                                const Info* (rtti::ClassInfo::*find)(QStringView, const rtti::ClassInfo**)
                                    const) {
    TargetMember<Info> member{machine.CurrentPropertyName(), currentTarget(machine)};
    requireClass(machine, member.target, "property", member.name);
    member.info = (member.target.cls->*find)(member.name, &member.owner);
    if (!member.info) fail(machine, QStringLiteral("Unknown property: '%1'").arg(member.name));
    return member;
}

void enumRangeCheck(TatVirtualMachine& machine, const rtti::TypeInfo* type, std::int64_t ordinal) {
    const rtti::EnumInfo* info = type->enumInfo;
    if (info && (ordinal < info->minValue || ordinal > info->maxValue))
        fail(machine,
             QStringLiteral("Value %1 is out of range for type '%2'").arg(ordinal).arg(type->name()));
}

// An object argument: nil, or a live object whose class is `expected` or
// descends from it, seen as an object of that class (`expectedName` names it
// in the error).
void* objectOfClass(TatVirtualMachine& machine, std::int64_t address, const rtti::ClassInfo* expected,
                    const QString& expectedName) {
    if (address == 0) return nullptr;
    LiveObjectEntry entry;
    if (!expected || !LiveObjects::find(std::uint64_t(address), entry) || !entry.classInfo ||
        !entry.classInfo->inheritsFrom(expected))
        fail(machine, QStringLiteral("Object is not of expected class '%1'").arg(expectedName));
    return entry.classInfo->upcast(entry.address, expected);
}

void objectArgument(TatVirtualMachine& machine, const rtti::TypeInfo* type, std::int64_t address,
                    TypedValue& out) {
    out = TypedValue::fromObject(objectOfClass(machine, address, type->classInfo(), type->name()), type);
}

// A set's bits stored in the set type's size; a set wider than 32 bits gets
// the bits zero-extended.
void setArgument(const rtti::TypeInfo* type, std::int32_t bits, TypedValue& out) {
    out = TypedValue(type);
    rtti::writeOrdinal(type->ordinalType, out.data(), std::int64_t(std::uint32_t(bits)));
}

class EnumNamesOf : public EnumNames {
public:
    explicit EnumNamesOf(const rtti::EnumInfo* info) : m_info(info) {}
    std::int32_t ordinalOf(QStringView name) const override {
        std::int64_t ordinal = 0;
        if (m_info && m_info->valueOf(name, ordinal)) return std::int32_t(ordinal);
        return -1;
    }

private:
    const rtti::EnumInfo* m_info;
};

bool isBooleanType(const rtti::TypeInfo* type) {
    return type && type->kind == TypeKind::Enumeration && type->enumInfo && type->enumInfo->isBoolean;
}

// A new object a constructor made: the script owns it and may free it.
void adoptCreatedObject(const TypedValue& result) {
    if (result.kind() != TypeKind::Class) return;
    void* object = result.asObject();
    if (!object || LiveObjects::contains(addressOf(object))) return;
    LiveObjectEntry entry;
    entry.address = object;
    entry.classInfo = result.type()->classInfo();
    entry.owner = LiveObjectOwner::Script;
    entry.destroy = entry.classInfo ? entry.classInfo->destroy : nullptr;
    LiveObjects::add(entry);
}

Variant ordinalResult(std::int64_t value) {
    return Variant::fromInt(value, varInt64);
}

// The value of a property of method type, as the scripter translates it;
// null when it does not.
Variant methodPropertyValue(TatVirtualMachine& machine, void* self, const rtti::PropertyInfo* property) {
    Variant value = Variant::null();
    HostTypeScripter* scripter = hostScripter(machine);
    if (!scripter || !scripter->TranslateMethodGetter(machine, self, property, value))
        value = Variant::null();
    return value;
}

ResultForm resultFormOf(const rtti::TypeInfo* type) {
    if (!type) return rfAny;
    switch (type->kind) {
    case TypeKind::Integer:
    case TypeKind::Char:
    case TypeKind::WChar:
    case TypeKind::Int64:
        return rfOrdinal;
    case TypeKind::Float:
        return type->floatType == rtti::FloatType::Double ? rfDouble : rfAny;
    case TypeKind::String:
    case TypeKind::LString:
    case TypeKind::WString:
    case TypeKind::UString:
        return isQString(type) ? rfText : rfAny;
    default:
        return rfAny;
    }
}

// Converts the arguments, calls, answers the result and writes by-reference
// arguments back.
void callHostMethod(TatVirtualMachine& machine, const rtti::MethodInfo& method, void* self) {
    const std::size_t count = std::size_t(method.params.size());
    ArgBuffer args(count);
    for (std::size_t i = 0; i < count; ++i)
        ScrPrepareValue(machine, method.params.at(qsizetype(i)).type, machine.GetInputArg(int(i)), args[i]);
    TypedValue result = method.invoke(self, args.span());
    if (method.isConstructor) adoptCreatedObject(result);
    if (method.isConstructor || ScrTypeKind(method.resultType) != tkNone)
        ReturnOutputArgValue(machine, result);
    for (std::size_t i = 0; i < count; ++i)
        if (method.params.at(qsizetype(i)).isByRef()) SetInputArgValue(machine, int(i), args[i]);
}

// callHostMethod with what the call site prepared for the method.
void callPreparedMethod(TatVirtualMachine& machine, const HostCallSite& site, void* self) {
    const rtti::MethodInfo& method = *site.method;
    if (site.direct && (self || !method.needsInstance())) {
        callDirectMethod(machine, site, self);
        return;
    }
    const std::size_t count = std::size_t(method.params.size());
    ArgBuffer args(count);
    for (std::size_t i = 0; i < count; ++i)
        site.converters[i](machine, method.params.at(qsizetype(i)).type, machine.InputArgSlot(int(i)),
                           args[i]);
    TypedValue result = method.invoke(self, args.span());
    if (method.isConstructor) adoptCreatedObject(result);
    if (site.answers) {
        switch (site.resultForm) {
        case rfOrdinal:
            returnOrdinal(machine, result.ordinal());
            break;
        case rfDouble:
            machine.ReturnOutputArg(Variant(result.asFloat()));
            break;
        case rfText:
            machine.ReturnOutputArg(Variant(std::move(result.as<QString>())));
            break;
        default:
            ReturnOutputArgValue(machine, result);
            break;
        }
    }
    for (std::uint32_t byRef = site.byRefArgs; byRef; byRef &= byRef - 1) {
        const int i = std::countr_zero(byRef);
        SetInputArgValue(machine, i, args[std::size_t(i)]);
    }
}

// Remembers the method found for targets of host class `cls` at the call site.
void rememberMethod(HostCallSite& site, const rtti::ClassInfo* cls, const rtti::MethodInfo* method,
                    const rtti::ClassInfo* owner) {
    site.methodHostClass = cls;
    site.method = method;
    site.methodOwner = owner;
    const qsizetype count = method->params.size();
    site.methodPrepared = count <= HostCallSite::MaxPreparedArgs;
    site.direct = false;
    site.shapedCall = nullptr;
    if (!site.methodPrepared) return;
    site.byRefArgs = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const rtti::ParamInfo& param = method->params.at(i);
        site.converters[i] = argumentConverter(param.type);
        if (param.isByRef()) site.byRefArgs |= 1u << i;
        // A direct invoker takes only integers, Doubles and texts.
        const TypeKind kind = param.type ? param.type->kind : TypeKind::Integer;
        site.directForms[i] =
            kind == TypeKind::Float ? HostCallSite::DirectReal
            : kind == TypeKind::String || kind == TypeKind::LString || kind == TypeKind::UString
                ? HostCallSite::DirectText
                : HostCallSite::DirectOrdinal;
    }
    site.answers = method->isConstructor || ScrTypeKind(method->resultType) != tkNone;
    site.resultForm = method->isConstructor ? rfAny : resultFormOf(method->resultType);
    // Direct invokers exist only for integer, Double and string parameters
    // passed by value and such results, which the converters and result
    // forms above take without a detour as well.
    site.direct = method->direct && !method->isConstructor && (!site.answers || site.resultForm != rfAny);
    site.shapedCall = site.direct ? shapedCallFor(site.directForms, int(count)) : nullptr;
}

// The method of that name taking `count` arguments among `methods`; `named`
// is set when any method has the name.
template <class Methods>
const rtti::MethodInfo* overloadIn(const Methods& methods, QStringView name, int count, bool& named) {
    for (const rtti::MethodInfo& m : methods) {
        if (!rtti::sameName(m.name, name)) continue;
        named = true;
        if (m.params.size() == count) return &m;
    }
    return nullptr;
}

// The same for a class: its own methods first, then each ancestor's.
const rtti::MethodInfo* findOverload(const rtti::ClassInfo* cls, QStringView name, int count,
                                     const rtti::ClassInfo*& owner, bool& named) {
    named = false;
    for (const rtti::ClassInfo* c = cls; c; c = c->parent())
        if (const rtti::MethodInfo* method = overloadIn(c->methods(), name, count, named)) {
            owner = c;
            return method;
        }
    return nullptr;
}

// The name of the member a method call reaches: a default property lends its own.
QString calledMemberName(TatVirtualMachine& machine) {
    QString name = machine.CurrentMethodName();
    return name.isEmpty() ? machine.CurrentPropertyName() : name;
}

[[noreturn]] void noOverload(TatVirtualMachine& machine, const QString& name, int count, bool named) {
    if (!named) fail(machine, QStringLiteral("Unknown method: '%1'").arg(name));
    fail(machine, QStringLiteral("No overload of method '%1' takes %2 parameters").arg(name).arg(count));
}

// The number of indexes the call instruction supplies must be the number the
// accessor takes; a default-property access supplies exactly that many.
void checkIndexCount(TatVirtualMachine& machine, const QString& name, int expected) {
    const TSimplifiedCode* code = machine.CurrentInstruction();
    if (!code || (code->OpCode != inCallProc && code->OpCode != inCallClassProc)) return;
    if (code->vInteger1 != expected)
        fail(machine, QStringLiteral("Indexed property '%1' expects %2 indexes, not %3")
                          .arg(name)
                          .arg(expected)
                          .arg(code->vInteger1));
}

// The class among `cls` and its ancestors that declares `property`.
const rtti::ClassInfo* declaringClass(const rtti::ClassInfo* cls, const rtti::PropertyInfo* property) {
    for (const rtti::ClassInfo* c = cls; c; c = c->parent()) {
        const auto& list = c->properties();
        if (!list.empty() && property >= list.data() && property < list.data() + list.size()) return c;
    }
    return nullptr;
}

Variant hostToScript(TatVirtualMachine& machine, const TypedValue& value, bool writeBack);

Variant arrayToScript(TatVirtualMachine& machine, const TypedValue& value) {
    const rtti::TypeInfo* type = value.type();
    const rtti::TypeInfo* element = type->elementType();
    void* data = const_cast<void*>(value.data());
    const std::size_t n = type->arrayOps.length(data);
    std::vector<Variant> elements;
    elements.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        elements.push_back(
            hostToScript(machine, TypedValue(element, type->arrayOps.element(data, i)), false));
    return Variant::fromElements(std::move(elements));
}

Variant hostToScript(TatVirtualMachine& machine, const TypedValue& value, bool writeBack) {
    const rtti::TypeInfo* type = value.type();
    if (!type) return Variant();
    switch (type->kind) {
    case TypeKind::Record:
        return Variant::fromObject(recordWrappers(machine).Create(value));
    case TypeKind::Class:
        return Variant::fromObject(value.asObject());
    case TypeKind::Enumeration:
        if (isBooleanType(type) && !writeBack) return Variant(value.ordinal() != 0);
        return ordinalResult(value.ordinal());
    case TypeKind::Integer:
    case TypeKind::Char:
    case TypeKind::WChar:
    case TypeKind::Int64:
        if (writeBack && type == rtti::typeOf<std::int32_t>()) return Variant(std::int32_t(value.ordinal()));
        return ordinalResult(value.ordinal());
    case TypeKind::Set:
        if (writeBack) return ordinalResult(value.ordinal());
        return Variant(std::int32_t(std::uint32_t(value.ordinal())));
    case TypeKind::Float:
        if (type->floatType == rtti::FloatType::Single) return Variant(float(value.asFloat()));
        return Variant(value.asFloat());
    case TypeKind::String:
    case TypeKind::LString:
    case TypeKind::WString:
    case TypeKind::UString:
        if (isQString(type)) return Variant(value.as<QString>());
        break;
    case TypeKind::Variant:
        // A value, never a reference into host memory.
        return Variant(value.as<Variant>().followed());
    case TypeKind::ClassRef: {
        const rtti::ClassInfo* cls = value.asClass();
        TatClasses* classes = registryOf(machine);
        TatClass* registered = (cls && classes) ? classes->CheckLoaded(cls) : nullptr;
        return Variant::fromObject(registered);
    }
    case TypeKind::DynArray:
        return arrayToScript(machine, value);
    case TypeKind::Method:
        return Variant::null();
    default:
        break;
    }
    rtti::throwInvalidCast();
}

void arrayArgument(TatVirtualMachine& machine, const rtti::TypeInfo* type, const Variant& value,
                   TypedValue& out) {
    if (!value.isArray() || value.arrayDimCount() != 1) rtti::throwInvalidCast();
    const rtti::TypeInfo* element = type->elementType();
    const std::int32_t low = value.arrayLow(1);
    const std::int32_t high = value.arrayHigh(1);
    out = TypedValue(type);
    const std::size_t n = high >= low ? std::size_t(std::int64_t(high) - low + 1) : 0;
    type->arrayOps.resize(out.data(), n);
    TypedValue item;
    for (std::size_t i = 0; i < n; ++i) {
        ScrPrepareValue(machine, element, value.arrayGet(std::int32_t(low + std::int64_t(i))), item);
        element->ops.assign(type->arrayOps.element(out.data(), i), item.data());
    }
}

} // namespace

// ------------------------------------------------------------ conversions

void ScrPrepareValue(TatVirtualMachine& machine, const rtti::TypeInfo* type, const Variant& value,
                     TypedValue& out) {
    const Variant& v = value.followed();
    if (!type) fail(machine, QStringLiteral("Untyped parameters cannot be passed from scripts"));
    switch (type->kind) {
    case TypeKind::Class:
        objectArgument(machine, type, v.toInt64(), out);
        return;
    case TypeKind::Enumeration:
        if (isBooleanType(type)) {
            out = TypedValue::fromOrdinal(VariantEquals(v, Variant(std::int32_t(0))) ? 0 : 1, type);
        } else {
            const std::int64_t ordinal = v.toInt64();
            enumRangeCheck(machine, type, ordinal);
            out = TypedValue::fromOrdinal(ordinal, type);
        }
        return;
    case TypeKind::Record:
        if (isEmptyValue(v)) break;
        if (ScriptValueIsOrdinal(v)) {
            TGenericRecordWrapper* wrapper = AsRecordWrapper(VarToObject(v));
            if (wrapper && wrapper->FRecordType == type) {
                out = wrapper->FRecordValue;
                return;
            }
        }
        fail(machine, QStringLiteral("Record is not of expected type '%1'").arg(type->name()));
    case TypeKind::ClassRef:
        if (TatClass* cls =
                v.kind() == varInt64 ? machine.RegistryClassAt(std::uint64_t(v.rawInt())) : nullptr) {
            out = TypedValue::fromClass(cls->FClassRef);
            return;
        }
        break;
    case TypeKind::Set:
        setArgument(type, v.toInt32(), out);
        return;
    case TypeKind::WString:
        if (!isQString(type)) break;
        out.set<QString>(VarToStr(v));
        return;
    case TypeKind::String:
    case TypeKind::LString:
    case TypeKind::UString:
        if (!isQString(type)) break;
        textArgument(machine, type, v, out);
        return;
    case TypeKind::Variant:
        out.set<Variant>(v);
        return;
    case TypeKind::Integer:
    case TypeKind::Int64:
    case TypeKind::Char:
    case TypeKind::WChar:
        ordinalArgument(machine, type, v, out);
        return;
    case TypeKind::Float:
        floatArgument(machine, type, v, out);
        return;
    case TypeKind::DynArray:
        if (isEmptyValue(v)) break;
        arrayArgument(machine, type, v, out);
        return;
    default:
        break;
    }
    // Anything else (and an empty record or array): only the empty value
    // converts, to the type's empty value.
    if (isEmptyValue(v)) {
        out = TypedValue(type);
        return;
    }
    rtti::throwInvalidCast();
}

void ReturnOutputArgValue(TatVirtualMachine& machine, const TypedValue& value) {
    machine.ReturnOutputArg(hostToScript(machine, value, false));
}

void SetInputArgValue(TatVirtualMachine& machine, int index, const TypedValue& value) {
    if (value.kind() == TypeKind::Record) {
        // Back into the wrapper the variable holds, so a loop that passes the
        // same record variable does not leave a new wrapper per call.
        const Variant current = machine.GetInputArg(index);
        if (ScriptValueIsOrdinal(current)) {
            TGenericRecordWrapper* wrapper = AsRecordWrapper(VarToObject(current));
            if (wrapper && wrapper->FRecordType == value.type()) {
                machine.SetInputArg(index, current);
                wrapper->FRecordValue = value;
                return;
            }
        }
    }
    machine.SetInputArg(index, hostToScript(machine, value, true));
}

void FreeScriptObject(TatVirtualMachine& machine, void* object) {
    if (LiveObjects::freeScriptObject(addressOf(object)) == FreeResult::NotOwned)
        fail(machine, QStringLiteral("Cannot free an object owned by the host"));
}

// ------------------------------------------------------------ methods

namespace {

// The method of the instruction's name and argument count for the target's
// class, remembered at the call site (when there is one), then called. Out
// of line, so that a call the site answers sets up none of its frame.
[[gnu::noinline]] void findAndCallMethod(TatVirtualMachine& machine, const HostTarget& target,
                                         HostCallSite* site) {
    const QString name = calledMemberName(machine);
    requireClass(machine, target, "method", name);
    const int count = machine.InputArgCount();
    const rtti::ClassInfo* owner = nullptr;
    bool named = false;
    const rtti::MethodInfo* method = findOverload(target.cls, name, count, owner, named);
    if (!method) noOverload(machine, name, count, named);
    if (site) rememberMethod(*site, target.cls, method, owner);
    void* self = method->needsInstance() ? instanceOf(machine, target, owner, "method", name) : nullptr;
    // The first call already takes the path the site prepared for the next ones.
    if (site && site->methodPrepared)
        callPreparedMethod(machine, *site, self);
    else
        callHostMethod(machine, *method, self);
}

} // namespace

void GenericMethodMachineProc(void*, TatVirtualMachine& machine) {
    const HostTarget target = currentTarget(machine);
    HostCallSite* site = target.cls ? machine.CurrentHostCallSite() : nullptr;
    if (site && site->methodHostClass == target.cls) {
        // The name and argument count are the instruction's, as when the
        // method was found for this class.
        const rtti::MethodInfo& method = *site->method;
        void* self = method.needsInstance() ? instanceOf(machine, target, site->methodOwner, "method",
                                                         machine.CurrentInstruction()->vString)
                                            : nullptr;
        if (site->methodPrepared)
            callPreparedMethod(machine, *site, self);
        else
            callHostMethod(machine, method, self);
        return;
    }
    findAndCallMethod(machine, target, site);
}

void GenericRecordMethodMachineProc(void*, TatVirtualMachine& machine) {
    TGenericRecordWrapper* wrapper = AsRecordWrapper(machine.CurrentObject());
    const rtti::RecordInfo* record = wrapper ? wrapper->Record() : nullptr;
    if (!record) fail(machine, QStringLiteral("Cannot execute record method. No type info available."));
    const QString name = calledMemberName(machine);
    const int count = machine.InputArgCount();
    bool named = false;
    const rtti::MethodInfo* method = overloadIn(record->methods(), name, count, named);
    if (!method) noOverload(machine, name, count, named);
    // An instance method works on the wrapper's own copy, so its changes stay.
    callHostMethod(machine, *method, method->needsInstance() ? wrapper->Rec() : nullptr);
}

// ------------------------------------------------------------ properties and fields

void GenericPropGetterMachineProc(void*, TatVirtualMachine& machine) {
    const auto member = targetMember(machine, &rtti::ClassInfo::findProperty);
    const rtti::PropertyInfo* property = member.info;
    void* self = member.self(machine);
    if (ScrTypeKind(property->type) == tkMethod) {
        machine.ReturnOutputArg(property->visibility == rtti::Visibility::Published
                                    ? methodPropertyValue(machine, self, property)
                                    : Variant::null());
        return;
    }
    ReturnOutputArgValue(machine, property->get(self));
}

void GenericPropSetterMachineProc(void*, TatVirtualMachine& machine) {
    const auto member = targetMember(machine, &rtti::ClassInfo::findProperty);
    const rtti::PropertyInfo* property = member.info;
    void* self = member.self(machine);
    if (ScrTypeKind(property->type) == tkMethod) {
        HostTypeScripter* scripter = hostScripter(machine);
        if (scripter && property->visibility == rtti::Visibility::Published)
            scripter->TranslateMethodSetter(machine, self, property, machine.GetInputArg(0));
        return;
    }
    TypedValue value;
    ScrPrepareValue(machine, property->type, machine.GetInputArg(0), value);
    property->set(self, value);
}

void GenericIdxPropGetterMachineProc(void*, TatVirtualMachine& machine) {
    const auto member = targetMember(machine, &rtti::ClassInfo::findIndexedProperty);
    if (ScrTypeKind(member.info->type) == tkMethod) {
        machine.ReturnOutputArg(Variant::null());
        return;
    }
    const rtti::MethodInfo* reader = member.info->reader();
    if (!reader) fail(machine, QStringLiteral("Could not find getter or setter for indexed property."));
    const int count = int(reader->params.size());
    checkIndexCount(machine, member.name, count);
    ArgBuffer indexes{std::size_t(count)};
    for (int i = 0; i < count; ++i)
        ScrPrepareValue(machine, reader->params.at(i).type, machine.GetArrayIndex(i),
                        indexes[std::size_t(i)]);
    void* self = reader->needsInstance() ? member.self(machine) : nullptr;
    ReturnOutputArgValue(machine, reader->invoke(self, indexes.span()));
}

void GenericIdxPropSetterMachineProc(void*, TatVirtualMachine& machine) {
    const auto member = targetMember(machine, &rtti::ClassInfo::findIndexedProperty);
    if (ScrTypeKind(member.info->type) == tkMethod) return;
    const rtti::MethodInfo* writer = member.info->writer();
    if (!writer || writer->params.isEmpty())
        fail(machine, QStringLiteral("Could not find getter or setter for indexed property."));
    const int count = int(writer->params.size()) - 1;
    checkIndexCount(machine, member.name, count);
    ArgBuffer args{std::size_t(count) + 1};
    for (int i = 0; i < count; ++i)
        ScrPrepareValue(machine, writer->params.at(i).type, machine.GetArrayIndex(i), args[std::size_t(i)]);
    ScrPrepareValue(machine, writer->params.at(count).type, machine.GetInputArg(0), args[std::size_t(count)]);
    void* self = writer->needsInstance() ? member.self(machine) : nullptr;
    writer->invoke(self, args.span());
}

void GenericFieldGetterMachineProc(void*, TatVirtualMachine& machine) {
    const auto field = targetMember(machine, &rtti::ClassInfo::findField);
    ReturnOutputArgValue(machine, field.info->get(field.self(machine)));
}

void GenericFieldSetterMachineProc(void*, TatVirtualMachine& machine) {
    const auto field = targetMember(machine, &rtti::ClassInfo::findField);
    void* self = field.self(machine);
    TypedValue value;
    ScrPrepareValue(machine, field.info->type, machine.GetInputArg(0), value);
    field.info->set(self, value);
}

void GenericRecordFieldGetterMachineProc(void*, TatVirtualMachine& machine) {
    TGenericRecordWrapper* wrapper = AsRecordWrapper(machine.CurrentObject());
    const rtti::RecordInfo* record = wrapper ? wrapper->Record() : nullptr;
    if (!record) {
        // Not a record: no value, and none left over from an earlier call.
        machine.ReturnOutputArg(Variant::null());
        return;
    }
    const QString name = machine.CurrentPropertyName();
    const rtti::FieldInfo* field = record->findField(name);
    if (!field) fail(machine, QStringLiteral("Unknown property: '%1'").arg(name));
    ReturnOutputArgValue(machine, field->get(wrapper->Rec()));
}

void GenericRecordFieldSetterMachineProc(void*, TatVirtualMachine& machine) {
    TGenericRecordWrapper* wrapper = AsRecordWrapper(machine.CurrentObject());
    const rtti::RecordInfo* record = wrapper ? wrapper->Record() : nullptr;
    if (!record) return;
    const QString name = machine.CurrentPropertyName();
    const rtti::FieldInfo* field = record->findField(name);
    if (!field) fail(machine, QStringLiteral("Unknown property: '%1'").arg(name));
    TypedValue value;
    ScrPrepareValue(machine, field->type, machine.GetInputArg(0), value);
    field->set(wrapper->Rec(), value);
}

// ------------------------------------------------------------ records and components

void RecordCreateProc(void*, TatVirtualMachine& machine) {
    TatClass* cls = machine.CurrentClass();
    if (!cls || !cls->FRecordRef)
        fail(machine, QStringLiteral("Cannot create record: '%1' is no record type")
                          .arg(cls ? cls->Name() : QString()));
    TGenericRecordWrapper* wrapper = recordWrappers(machine).Create(TypedValue(cls->FRecordRef));
    machine.ReturnOutputArg(Variant::fromObject(wrapper));
}

void RecordFreeProc(void*, TatVirtualMachine& machine) {
    void* object = machine.CurrentObject();
    if (!object) return;
    if (AsRecordWrapper(object)) {
        LiveObjects::freeScriptObject(addressOf(object));
        return;
    }
    LiveObjectEntry entry;
    if (LiveObjects::find(addressOf(object), entry) && !entry.scriptMayFree())
        fail(machine, QStringLiteral("Cannot free an object owned by the host"));
}

void ComponentCreateProc(void*, TatVirtualMachine& machine) {
    TatClass* cls = machine.CurrentClass();
    const rtti::ClassInfo* host = cls ? cls->FClassRef : nullptr;
    if (!host || !host->createWithOwner)
        fail(machine, QStringLiteral("Class '%1' cannot be created").arg(cls ? cls->Name() : QString()));
    // The owner argument: an object of the owner class the constructor takes.
    const rtti::ClassInfo* ownerClass = host->ownerClass ? host->ownerClass() : nullptr;
    void* owner = objectOfClass(machine, machine.GetInputArgAsInt64(0), ownerClass,
                                ownerClass ? ownerClass->name() : QString());
    void* object = host->createWithOwner(owner);
    if (object) {
        LiveObjectEntry entry;
        entry.address = object;
        entry.classInfo = host;
        if (owner) {
            // The owner destroys it; the registry forgets it with the scripter.
            if (TatClasses* classes = registryOf(machine)) classes->RetainLiveObject(object, host);
        } else {
            entry.owner = LiveObjectOwner::Script;
            entry.destroy = host->destroy;
            LiveObjects::add(entry);
        }
    }
    machine.ReturnOutputArg(Variant::fromObject(object));
}

// ------------------------------------------------------------ published properties

namespace {

struct PublishedTarget {
    const rtti::PropertyInfo* info = nullptr;
    void* self = nullptr;
};

PublishedTarget publishedTarget(TatVirtualMachine& machine, TatProperty* property) {
    PublishedTarget target;
    target.info = property->FPropInfo;
    if (!target.info) return target;
    void* object = machine.CurrentObject();
    if (!object) fail(machine, methodFormat("property").arg(property->Name()));
    const rtti::ClassInfo* cls = LiveObjectClass(object);
    const rtti::ClassInfo* owner = cls ? declaringClass(cls, target.info) : nullptr;
    if (!owner)
        fail(machine, QStringLiteral("Object is not of expected class '%1'")
                          .arg(property->atClass() ? property->atClass()->Name() : QString()));
    target.self = cls->upcast(object, owner);
    return target;
}

} // namespace

void RTTIGetterProc(void* data, TatVirtualMachine& machine) {
    auto* property = static_cast<TatProperty*>(data);
    const PublishedTarget target = publishedTarget(machine, property);
    if (!target.info) {
        machine.ReturnOutputArg(Variant::null());
        return;
    }
    Variant result = Variant::null();
    switch (property->FDataType) {
    case tkMethod:
        result = methodPropertyValue(machine, target.self, target.info);
        break;
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkSet:
    case tkInt64:
        result = ordinalResult(target.info->get(target.self).ordinal());
        break;
    case tkEnumeration: {
        const TypedValue value = target.info->get(target.self);
        result = isBooleanType(value.type()) ? Variant(value.ordinal() != 0) : ordinalResult(value.ordinal());
        break;
    }
    case tkFloat:
        result = Variant(target.info->get(target.self).asFloat());
        break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
        const TypedValue value = target.info->get(target.self);
        if (isQString(value.type())) result = Variant(value.as<QString>());
        break;
    }
    case tkClass:
        result = Variant::fromObject(target.info->get(target.self).asObject());
        break;
    case tkVariant: {
        const TypedValue value = target.info->get(target.self);
        if (value.kind() == TypeKind::Variant) result = value.as<Variant>().followed();
        break;
    }
    default:
        break;
    }
    machine.ReturnOutputArg(result);
}

void RTTISetterProc(void* data, TatVirtualMachine& machine) {
    auto* property = static_cast<TatProperty*>(data);
    const PublishedTarget target = publishedTarget(machine, property);
    if (!target.info) return;
    const rtti::TypeInfo* type = target.info->type;
    TypedValue value;
    switch (property->FDataType) {
    case tkMethod:
        if (HostTypeScripter* scripter = hostScripter(machine))
            scripter->TranslateMethodSetter(machine, target.self, target.info, machine.GetInputArg(0));
        return;
    case tkInteger:
    case tkChar:
    case tkWChar:
        value = TypedValue::fromOrdinal(machine.GetInputArgAsInteger(0), type);
        break;
    case tkEnumeration: {
        const EnumNamesOf names(type->enumInfo);
        const std::int32_t ordinal = VarToEnumInteger(machine.GetInputArg(0), names);
        if (isBooleanType(type)) {
            // A host Boolean holds 0 or 1 only; every other number is true.
            value = TypedValue::fromOrdinal(ordinal != 0 ? 1 : 0, type);
        } else {
            enumRangeCheck(machine, type, ordinal);
            value = TypedValue::fromOrdinal(ordinal, type);
        }
        break;
    }
    case tkFloat:
        value = TypedValue::fromFloat(machine.GetInputArgAsFloat(0), type);
        break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        if (!isQString(type)) return;
        value.set<QString>(machine.GetInputArgAsString(0));
        break;
    case tkSet: {
        const rtti::TypeInfo* element = type->elementType();
        const EnumNamesOf names(element ? element->enumInfo : nullptr);
        setArgument(type, VarToSet(machine.GetInputArg(0), element ? &names : nullptr), value);
        break;
    }
    case tkClass:
        objectArgument(machine, type, VarToInt64(machine.GetInputArg(0)), value);
        break;
    case tkVariant:
        value.set<Variant>(machine.GetInputArg(0));
        break;
    case tkInt64:
        value = TypedValue::fromOrdinal(machine.GetInputArgAsInt64(0), type);
        break;
    default:
        return;
    }
    target.info->set(target.self, value);
}

} // namespace vorn
