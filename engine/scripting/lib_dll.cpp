/*
 * Script routines declared with an external library are bound here to native functions and called
 * through libffi. Each declaration becomes a method on the TatDLL library's class, and the
 * method's handler is DispatchDllCall, which is given a shared DllRoutineBinding. When script code
 * calls it, DispatchDllCall collects the machine's input arguments into DllArgument records and
 * passes them to CallDllFunction. That function opens the module with dlopen, converts each value
 * into a NativeSlot, calls the function through a libffi loaded on first use, and converts the
 * result and by-reference values back. DefineExternal needs the class that Init registers, and
 * DisposeDLL removes a script's bindings and deletes a library instance once no script uses it.
 */
#include "engine/scripting/lib_dll.h"

#include "engine/model/classes.h"
#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/scripter.h"
#include "platform/rtl/windows1252.h"

#include <QFile>

#include <ffi.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>

namespace vorn {

// Registers TatDLL with the runtime type system under the name "TatDLL", as a subclass of
// TraDizedierLibrary.
VORN_RTTI_CLASS(TatDLL, (rtti::ClassBuilder<TatDLL, TraDizedierLibrary>("TatDLL")))

const rtti::ClassInfo& TatDLL::ClassInfo() {
    return rttiClassInfo(static_cast<const TatDLL*>(nullptr));
}

void TatDLL::Init() {
    // DefineExternal adds its methods to the class stored here, so Init has to run before any
    // external routine is defined.
    FatClass = Scripter()->DefineClass(&ClassInfo());
}

// Clears the binding's routine so that any later dispatch through it raises RetiredMemberError.
// When code may still call the binding, it goes to the scripter instead of being destroyed with
// this entry.
void TatDLL::removeMethod(External& external) {
    // A method another declaration replaced is that declaration's to remove;
    // code linked before the replacement may still hold this binding.
    const bool usedByCode = !external.method || external.method->UsedByCode();
    if (FatClass && external.method) RemoveLibraryMethod(*FatClass, external.method);
    external.binding->routine = nullptr;
    if (usedByCode) Scripter()->KeepForLinkedCode(std::move(external.binding));
}

void TatDLL::Finalize() {
    // Removes the entries newest first before the list is emptied.
    for (auto it = m_methods.rbegin(); it != m_methods.rend(); ++it)
        removeMethod(*it);
    m_methods.clear();
}

void TatDLL::DefineExternal(TraDizedi& script, TatRoutineInfo& routine) {
    FScript = &script;
    FFileName = routine.ExternalDll;
    QString name = routine.Name();
    // A leading '@' is dropped from the method name, so "@Foo" is defined as "Foo".
    if (name.startsWith(u'@')) name.remove(0, 1);
    const int count = routine.Variables().Count();
    auto binding = std::make_shared<DllRoutineBinding>(DllRoutineBinding{&routine, name});
    // The handler holds only a raw pointer to the binding. The shared pointer stays in m_methods,
    // or with the scripter after removeMethod, and that keeps the pointer valid.
    const TMachineProc proc{&DispatchDllCall, binding.get()};
    // For a function, the last variable holds the result, so a function with three variables gets
    // a two-argument method.
    TatMethod* method = routine.IsFunction
                            ? FatClass->DefineMethod(name, count - 1, routine.ResultTypeKind(),
                                                     routine.ResultClassRef(), proc, false, 0)
                            : FatClass->DefineMethod(name, count, tkNone, nullptr, proc, false, 0);
    if (routine.ByRefArgMask != 0) {
        std::vector<std::uint8_t> positions;
        for (int i = 0; i < routine.Variables().Count(); ++i)
            if (routine.Variables().Items(i)->Modifier == moVar) positions.push_back(std::uint8_t(i));
        // Marks the positions of the var parameters so the machine treats those arguments as
        // by-reference.
        method->SetVarArgs(positions);
    }
    // When DefineMethod returns a method that an earlier entry already holds, that entry lets go
    // of it. Only the newest entry then removes it, and removeMethod keeps the older bindings
    // alive for linked code.
    for (External& entry : m_methods)
        if (entry.method == method) entry.method = nullptr;
    m_methods.push_back(External{&script, method, std::move(binding)});
}

// Drops every entry defined by `script`. The result is true when no entries remain, which
// DisposeDLL takes as leave to delete the library.
bool TatDLL::ForgetScript(const TraDizedi& script) {
    for (auto it = m_methods.begin(); it != m_methods.end();) {
        if (it->script == &script) {
            removeMethod(*it);
            it = m_methods.erase(it);
        } else {
            ++it;
        }
    }
    return m_methods.empty();
}

// ------------------------------------------------------------ the scripter's part

void TatCustomScripter::PrepareExternalRoutine(TraDizedi& script, TatRoutineInfo& routine) {
    // The shared TatDLL instance, looked up under its static library name.
    auto* library =
        static_cast<TatDLL*>(FindLibrary(QString::fromLatin1(TatDLL::StaticLibraryName()), true, false));
    library->DefineExternal(script, routine);
    // Records the script so that DisposeDLL has work to do for it.
    m_scriptsWithDLL.insert(&script);
    // Adds the library's unit to the script's used units, as a default, non-script unit, but only
    // when the script does not list it yet.
    TatUsedUnit* unit = script.UsedUnits().FindByName(library->LibraryName());
    if (!unit) {
        unit = script.UsedUnits().Add();
        unit->UnitName = library->LibraryName();
        unit->IsDefault = true;
        unit->IsScript = false;
        unit->DeclSourcePos = -1;
    }
}

void TatCustomScripter::DisposeDLL(TraDizedi& script) {
    // Returns at once for a script that never defined an external routine.
    if (!m_scriptsWithDLL.erase(&script)) return;
    // Iterates over a copy because RemoveLibraryInstance is called inside the loop.
    const std::vector<TraDizedierLibrary*> instances = m_libInstances;
    for (TraDizedierLibrary* instance : instances) {
        // Only instances whose library class is exactly TatDLL are touched.
        if (&instance->LibraryClass() != &LibraryClassOf<TatDLL>()) continue;
        auto* library = static_cast<TatDLL*>(instance);
        if (library->FScript == &script) library->FScript = nullptr;
        // A library that still has entries from other scripts is kept.
        if (!library->ForgetScript(script)) continue;
        RemoveLibraryInstance(library, library->LibraryName());
        delete library;
    }
}

// ------------------------------------------------------------ the call

QString DllTypeCodeName(std::int32_t code) {
    // Names for codes 0 to 17, looked up by index; any other code is shown as its number, so 99
    // gives "99".
    static const char* const names[] = {
        "vtInteger",  "vtBoolean", "vtChar",      "vtExtended",   "vtString",    "vtPointer",
        "vtPChar",    "vtObject",  "vtClass",     "vtWideChar",   "vtPWideChar", "vtAnsiString",
        "vtCurrency", "vtVariant", "vtInterface", "vtWideString", "vtInt64",     "vtUnicodeString"};
    if (code >= 0 && code < std::int32_t(std::size(names))) return QString::fromLatin1(names[code]);
    return QString::number(code);
}

void DispatchDllCall(void* data, TatVirtualMachine& machine) {
    const auto* binding = static_cast<const DllRoutineBinding*>(data);
    // A binding retired by removeMethod raises an error here, before anything is called.
    if (!binding->routine) RetiredMemberError(binding->name);
    TatRoutineInfo* routine = binding->routine;
    auto* script = dynamic_cast<TraDizedi*>(machine.Script());
    auto* scripter = script ? dynamic_cast<TatCustomScripter*>(script->Scripter()) : nullptr;
    // The call is refused when the machine has no script, the script has no scripter, or the
    // scripter disallows DLL calls.
    if (!scripter || !scripter->AllowDLLCalls())
        RaiseRuntimeError(
            QStringLiteral("Cannot call external function \"%1\". DLL calls not allowed in scripter.")
                .arg(routine->Name()));
    const TatVariablesInfo& variables = routine->Variables();
    // A function's last variable is its result. That variable's SystemType becomes the result
    // code, and a procedure uses 0.
    const int argCount = variables.Count() - (routine->IsFunction ? 1 : 0);
    const std::int32_t resultCode =
        routine->IsFunction && variables.Count() > 0 ? variables.Items(variables.Count() - 1)->SystemType : 0;
    // The max guards against a function declared with no variables, where argCount would be -1.
    std::vector<DllArgument> args(std::size_t(std::max(argCount, 0)));
    for (int i = 0; i < argCount; ++i) {
        const TatVariableInfo* variable = variables.Items(i);
        args[std::size_t(i)].value =
            i < machine.InputArgCount() ? machine.GetInputArg(i).followed() : Variant();
        args[std::size_t(i)].typeCode = variable->SystemType;
        args[std::size_t(i)].byRef = variable->Modifier == moVar;
    }
    // By-reference arguments go back to the script also when the call fails.
    struct WriteBack {
        TatVirtualMachine& machine;
        std::vector<DllArgument>& args;
        // This destructor runs when DispatchDllCall leaves, whether CallDllFunction returned or
        // threw. It stores each by-reference value from the last argument to the first, and it
        // skips negative type codes because nothing was passed for them.
        ~WriteBack() {
            for (int i = int(args.size()) - 1; i >= 0; --i)
                if (args[std::size_t(i)].byRef && args[std::size_t(i)].typeCode >= 0) {
                    try {
                        machine.SetInputArg(i, args[std::size_t(i)].value);
                    } catch (...) {
                        // the call's own error, if any, is the one reported
                    }
                }
        }
    } writeBack{machine, args};
    // Without an ExternalName, the routine's name is used with its first character removed.
    const QString entry = routine->ExternalName.isEmpty() ? routine->Name().mid(1) : routine->ExternalName;
    const Variant result =
        CallDllFunction(routine->ExternalDll, entry, args, resultCode, routine->CallingConvention);
    // A procedure returns nothing to the machine; the native result was converted anyway and is
    // dropped.
    if (routine->IsFunction) machine.ReturnOutputArg(result);
}

namespace {

// One native value and what keeps its pointed-to data alive.
struct NativeSlot {
    // All members start at the slot's address, so &slot.i64 is where libffi reads a value of any
    // of these types.
    union {
        std::int64_t i64;
        std::int32_t i32;
        std::uint32_t u32;
        std::int16_t i16;
        std::uint16_t u16;
        std::int8_t i8;
        std::uint8_t u8;
        float f32;
        double f64;
        long double f80;
        void* pointer;
    };
    // The text and variant members below keep pointed-to data alive until the slot is destroyed
    // after the call.
    QByteArray bytes;          // 8-bit text, short string
    QString wide;              // UTF-16 text
    Variant variant;           // a variant passed by address
    void* reference = nullptr; // the address passed for a by-reference argument
    NativeSlot() : f80(0) {}
};

// The two-level macro expands its argument before turning it into a string. A symbol name that is
// itself a macro is therefore looked up under the name it expands to.
#define VORN_FFI_NAME(symbol) VORN_FFI_TEXT(symbol)
#define VORN_FFI_TEXT(symbol) #symbol

// libffi, opened on the first native call rather than linked: few runs make
// one, and every library loaded at start-up costs every run its mapping,
// relocation and symbol look-ups.
struct FfiLibrary {
    decltype(&ffi_prep_cif) prepCif = nullptr;
    decltype(&ffi_call) call = nullptr;
    ffi_type* sint8 = nullptr;
    ffi_type* uint8 = nullptr;
    ffi_type* sint16 = nullptr;
    ffi_type* uint16 = nullptr;
    ffi_type* sint32 = nullptr;
    ffi_type* uint32 = nullptr;
    ffi_type* sint64 = nullptr;
    ffi_type* floatType = nullptr;
    ffi_type* doubleType = nullptr;
    ffi_type* longDouble = nullptr;
    ffi_type* pointer = nullptr;
};

// The loaded library; null when it cannot be opened or lacks an entry.
const FfiLibrary* loadFfi() {
    // RTLD_LOCAL keeps libffi's symbols out of the global namespace that later modules resolve
    // against.
    void* handle = ::dlopen(VORN_FFI_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    // Static, so the address returned stays valid for the process. loadFfi runs only once, through
    // ffiLibrary.
    static FfiLibrary library;
    bool complete = true;
    auto entry = [&](auto& target, const char* name) {
        // Each dlsym result is cast to the member's own type. A missing symbol leaves a null and
        // clears `complete`.
        target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(::dlsym(handle, name));
        complete = complete && target;
    };
    entry(library.prepCif, "ffi_prep_cif");
    entry(library.call, "ffi_call");
    entry(library.sint8, "ffi_type_sint8");
    entry(library.uint8, "ffi_type_uint8");
    entry(library.sint16, "ffi_type_sint16");
    entry(library.uint16, "ffi_type_uint16");
    entry(library.sint32, "ffi_type_sint32");
    entry(library.uint32, "ffi_type_uint32");
    entry(library.sint64, "ffi_type_sint64");
    entry(library.floatType, "ffi_type_float");
    entry(library.doubleType, "ffi_type_double");
    entry(library.longDouble, VORN_FFI_NAME(ffi_type_longdouble));
    entry(library.pointer, "ffi_type_pointer");
    return complete ? &library : nullptr;
}

const FfiLibrary& ffiLibrary() {
    // The static is set on the first call only. A failed load is remembered, so every later call
    // throws again without retrying.
    static const FfiLibrary* const library = loadFfi();
    if (!library)
        throw Exception(QStringLiteral("Cannot load library %1").arg(QLatin1StringView(VORN_FFI_SONAME)));
    return *library;
}

// Maps a type code to its libffi type, grouping codes by native width. An unlisted code such as 14
// gives null for an argument, which CallDllFunction refuses, and sint32 for a result.
ffi_type* ffiTypeOf(const FfiLibrary& ffi, std::int32_t code, bool forResult) {
    switch (code) {
    case 0:
    case 100:
        return ffi.sint32;
    case 200:
    case 300:
        return ffi.uint32;
    case 1:
    case 2:
    case 502:
        return ffi.uint8;
    case 602:
        return ffi.sint8;
    case 9:
    case 709:
        return ffi.uint16;
    case 809:
        return ffi.sint16;
    case 3:
        return ffi.longDouble;
    case 400:
        return ffi.floatType;
    case 912:
    case 1012:
    case 1112:
        return ffi.doubleType;
    case 12:
    case 16:
    case 1212:
        return ffi.sint64;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 13:
    case 15:
    case 17:
        return ffi.pointer;
    default:
        return forResult ? ffi.sint32 : nullptr;
    }
}

// Currency: the value times 10,000, rounded half to even.
std::int64_t toCurrency(const Variant& value) {
    // A value that is already currency is passed through as its raw integer. Otherwise 1.23456
    // becomes 12345.6 and then 12346, and 0.00005 becomes 0.5 and then 0 under the default
    // round-to-nearest mode.
    if (value.kind() == varCurrency) return value.rawInt();
    return std::int64_t(std::nearbyint(VarToFloat(value) * 10000.0));
}

const char16_t* wideText(NativeSlot& slot, const Variant& value) {
    // The returned pointer points into slot.wide, so it is valid only as long as the slot is.
    slot.wide = VarToStr(value);
    return reinterpret_cast<const char16_t*>(slot.wide.utf16());
}

char* ansiText(NativeSlot& slot, const Variant& value) {
    // Converts to Windows-1252 and keeps the bytes in the slot; the returned pointer lives as long
    // as the slot does.
    slot.bytes = ToWindows1252(VarToStr(value));
    return slot.bytes.data();
}

// Fills the slot with the native value of `value` for `code`.
void toNative(NativeSlot& slot, std::int32_t code, const Variant& value) {
    switch (code) {
    case 0:
    case 100:
        slot.i32 = VarToInteger(value);
        return;
    case 200:
    case 300:
        slot.u32 = std::uint32_t(VarToInteger(value));
        return;
    case 1:
        slot.u8 = VarToBoolean(value) ? 1 : 0;
        return;
    case 2:
    case 502:
    case 602:
        slot.u8 = std::uint8_t(VarToChar(value));
        return;
    case 9:
    case 709:
    case 809:
        slot.u16 = std::uint16_t(VarToWideChar(value));
        return;
    case 3:
        slot.f80 = VarToFloat(value);
        return;
    case 400:
        slot.f32 = float(VarToFloat(value));
        return;
    case 912:
    case 1012:
    case 1112:
        slot.f64 = VarToFloat(value);
        return;
    case 12:
        slot.i64 = toCurrency(value);
        return;
    case 16:
        slot.i64 = VarToInt64(value);
        return;
    case 1212:
        slot.i64 = std::int64_t(std::nearbyint(VarToFloat(value)));
        return;
    case 4: {
        // A length byte and at most 255 characters.
        QByteArray text = ToWindows1252(VarToStr(value)).left(255);
        slot.bytes = QByteArray(256, '\0');
        slot.bytes[0] = char(text.size());
        std::memcpy(slot.bytes.data() + 1, text.constData(), std::size_t(text.size()));
        slot.pointer = slot.bytes.data();
        return;
    }
    case 5:
        // A native address: only reachable with DLL calls allowed.
        slot.pointer = reinterpret_cast<void*>(std::uintptr_t(VarToInt64(value)));
        return;
    case 7:
    case 8:
        slot.pointer = VarToObject(value);
        return;
    case 6:
    case 11:
        slot.pointer = ansiText(slot, value);
        return;
    case 10:
    case 15:
    case 17:
        slot.pointer = const_cast<char16_t*>(wideText(slot, value));
        return;
    case 13:
        // The callee receives the address of the slot's own copy of the value, not the script's
        // variant.
        slot.variant = value;
        slot.pointer = &slot.variant;
        return;
    default:
        // An unknown code passes a null pointer.
        slot.pointer = nullptr;
        return;
    }
}

// The script value of a native value of `code` at `address`.
Variant fromNative(std::int32_t code, const void* address) {
    // `address` must point at a NativeSlot. Its union members are read according to `code`.
    const auto& slot = *static_cast<const NativeSlot*>(address);
    switch (code) {
    case 0:
    case 100:
        return Variant(slot.i32);
    case 200:
    case 300:
        // Widened to 64 bits, so 0xFFFFFFFF comes back as 4294967295 rather than -1.
        return Variant(std::int64_t(slot.u32));
    case 1:
        return Variant(slot.u8 != 0);
    case 2:
        return Variant(QString(FromWindows1252(char(slot.u8))));
    case 502:
        return Variant(std::int32_t(slot.u8));
    case 602:
        return Variant(std::int32_t(slot.i8));
    case 9:
        return Variant(QString(QChar(slot.u16)));
    case 709:
        return Variant(std::int32_t(slot.u16));
    case 809:
        return Variant(std::int32_t(slot.i16));
    case 3:
        return Variant(double(slot.f80));
    case 400:
        return Variant(double(slot.f32));
    case 912:
    case 1012:
        return Variant(slot.f64);
    case 1112:
        return Variant::fromDate(slot.f64);
    case 12:
        return Variant::fromCurrency(slot.i64);
    case 16:
        return Variant(slot.i64);
    case 1212:
        return Variant(double(slot.i64));
    case 4: {
        // Reads the length byte and then that many bytes after it. A null pointer gives an empty
        // string.
        const auto* bytes = static_cast<const unsigned char*>(slot.pointer);
        if (!bytes) return Variant(QString());
        return Variant(FromWindows1252(QByteArrayView(reinterpret_cast<const char*>(bytes + 1), bytes[0])));
    }
    case 6:
    case 11:
        return Variant(slot.pointer ? FromWindows1252(QByteArrayView(static_cast<const char*>(slot.pointer)))
                                    : QString());
    case 10:
    case 15:
    case 17:
        return Variant(slot.pointer ? QString::fromUtf16(static_cast<const char16_t*>(slot.pointer))
                                    : QString());
    case 5:
    case 8:
        return Variant::fromObject(slot.pointer);
    case 7:
        return ObjectToVar(slot.pointer);
    case 13:
        return slot.pointer ? *static_cast<const Variant*>(slot.pointer) : Variant();
    default:
        // An unknown code reads the low 32-bit member, matching the sint32 that ffiTypeOf gives
        // unknown result codes.
        return Variant(slot.i32);
    }
}

void* openLibrary(const QString& file) {
    const QByteArray name = QFile::encodeName(file);
    // A module the process has already loaded is used as it is.
    if (void* handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_NOLOAD)) return handle;
    return ::dlopen(name.constData(), RTLD_NOW);
}

} // namespace

Variant CallDllFunction(const QString& file, const QString& function, std::span<DllArgument> args,
                        std::int32_t resultCode, TatCallingConvention /*calling*/) {
    // The one System V ABI has one calling convention: the declared one makes
    // no difference. Modules stay loaded for the process.
    // An empty name would open the program itself rather than a library.
    void* handle = file.isEmpty() ? nullptr : openLibrary(file);
    if (!handle) throw Exception(QStringLiteral("Cannot load library %1").arg(file));
    // The function is looked up by the UTF-8 bytes of its name.
    void* entry = ::dlsym(handle, function.toUtf8().constData());
    if (!entry) throw Exception(QStringLiteral("Function %1 not found in library %2").arg(function, file));

    const FfiLibrary& ffi = ffiLibrary();
    const std::size_t count = args.size();
    // One slot per argument, at a fixed address for the whole call, because values[] and the
    // by-reference pointers point into the slots.
    std::deque<NativeSlot> natives(count);
    std::vector<ffi_type*> types(count);
    std::vector<void*> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        const DllArgument& arg = args[i];
        NativeSlot& slot = natives[i];
        // A by-reference argument is passed as a pointer. values[i] holds the address of
        // slot.reference, so libffi passes the address stored there.
        if (arg.byRef) {
            types[i] = ffi.pointer;
            if (arg.typeCode < 0) {
                slot.reference = nullptr; // unknown type: a null address, nothing comes back
            } else {
                // Code 14 by reference passes the script value as a raw integer address, without
                // conversion.
                if (arg.typeCode == 14)
                    slot.pointer = reinterpret_cast<void*>(std::uintptr_t(VarToInt64(arg.value)));
                else
                    toNative(slot, arg.typeCode, arg.value);
                // The address of the native value itself; a short string and
                // a variant live outside the slot's union, which holds their address.
                slot.reference = arg.typeCode == 4 || arg.typeCode == 13 ? slot.pointer : &slot.i64;
            }
            values[i] = &slot.reference;
            continue;
        }
        // Code 14 by value has no libffi type and is refused just below.
        types[i] = arg.typeCode == 14 ? nullptr : ffiTypeOf(ffi, arg.typeCode, false);
        if (!types[i])
            throw Exception(QStringLiteral("Argument #%1 value (%2) not supported")
                                .arg(i)
                                .arg(DllTypeCodeName(arg.typeCode)));
        toNative(slot, arg.typeCode, arg.value);
        // The value's native form starts at the union's first byte, whatever its width.
        values[i] = &slot.i64;
    }

    ffi_type* resultType = ffiTypeOf(ffi, resultCode, true);
    ffi_cif cif;
    // The default ABI is used whatever calling convention was declared.
    if (ffi.prepCif(&cif, FFI_DEFAULT_ABI, unsigned(count), resultType, types.data()) != FFI_OK)
        throw Exception(QStringLiteral("Cannot call function %1 of library %2").arg(function, file));
    // Room for any result; small integers are widened to a full register.
    NativeSlot result;
    // Zeroed so that the bytes a narrow result leaves unwritten read as 0.
    alignas(16) unsigned char raw[32] = {};
    ffi.call(&cif, FFI_FN(entry), raw, values.data());
    // libffi returns integer results narrower than a register widened to ffi_arg. The value is
    // read at that width and stored in i64.
    if (resultType == ffi.sint32 || resultType == ffi.uint32 || resultType == ffi.uint8 ||
        resultType == ffi.sint8 || resultType == ffi.uint16 || resultType == ffi.sint16) {
        ffi_arg widened;
        std::memcpy(&widened, raw, sizeof widened);
        result.i64 = std::int64_t(widened);
    } else {
        // Every other result type is copied with the size of the largest union member.
        std::memcpy(&result.f80, raw, sizeof result.f80);
    }

    // By-reference values come back in their script form.
    for (std::size_t i = 0; i < count; ++i)
        if (args[i].byRef && args[i].typeCode >= 0) {
            // Code 14 is read back as code 5, so an address that comes back becomes an object
            // value.
            const std::int32_t code = args[i].typeCode == 14 ? 5 : args[i].typeCode;
            args[i].value = fromNative(code, &natives[i]);
        }
    return fromNative(resultCode, &result);
}

} // namespace vorn
