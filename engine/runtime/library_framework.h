#pragma once

// Routine libraries: the unit in which host code gives scripts a set of
// routines, properties and constants. Library classes are registered once per
// process, in a fixed order, by the engine's start-up (`StartScriptEngine`);
// every scripter created afterwards instantiates those not marked for explicit
// loading, and the others on demand (a uses clause or `LoadLibrary`).

#include "engine/model/classes.h"
#include "engine/model/method_pointer.h"
#include "platform/rtti/builders.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vorn {

class TatClass;
class TatCustomScripter;
class TatMethod;
class TatProperty;
class TatVirtualMachine;
class TraDizedierLibrary;

// Removes a member a library defined. One that compiled code still refers to
// stays in the registry (code finds members by position) but answers every
// call with a run-time error, since what it was bound to goes away.
void RemoveLibraryMethod(TatClass& cls, TatMethod* method);
void RemoveLibraryProperty(TatClass& cls, TatProperty* property);
// The run-time error of a call of such a member.
[[noreturn]] void RetiredMemberError(const QString& name);

// An index, position or count argument of a text routine, read as a 64-bit
// integer: beyond 32 bits it is a range error, never cut down to another
// position.
std::int32_t PositionArg(TatVirtualMachine& machine, int index);

// A class reference to a library class: what the global list holds and what
// a scripter instantiates.
struct TraDizedierLibraryClass {
    // The host class the library registers for itself (Init convention 1).
    const rtti::ClassInfo* classInfo = nullptr;
    // The name scripts know the library by ("General", "Math", ...).
    QString (*libraryName)() = nullptr;
    TraDizedierLibrary* (*create)(TatCustomScripter* scripter) = nullptr;

    QString LibraryName() const { return libraryName ? libraryName() : QString(); }
};

// The default library name of a class: its name less a leading "T" or "t".
QString DefaultLibraryName(const QString& className);

class TraDizedierLibrary {
public:
    explicit TraDizedierLibrary(TatCustomScripter* scripter);
    virtual ~TraDizedierLibrary();
    TraDizedierLibrary(const TraDizedierLibrary&) = delete;
    TraDizedierLibrary& operator=(const TraDizedierLibrary&) = delete;

    // Registers the library's content; runs once per instance.
    virtual void Init() = 0;
    // Undoes what Init did that the registry does not undo by itself.
    virtual void Finalize() {}
    // The class this instance is of (exactly).
    virtual const TraDizedierLibraryClass& LibraryClass() const = 0;
    QString LibraryName() const { return LibraryClass().LibraryName(); }

    TatCustomScripter* Scripter() const { return FScripter; }
    const QString& DefaultInstanceName() const { return FDefaultInstanceName; }

    // The machine procedure of every accessor method: answers the library
    // instance itself as an object value.
    void SelfProc(TatVirtualMachine& machine);

    TatCustomScripter* FScripter;
    QString FDefaultInstanceName;
};

// Describes library class `L` once: `L::ClassInfo()` gives its host class and
// `L::StaticLibraryName()`, when `L` declares it, its library name.
template <class L> const TraDizedierLibraryClass& LibraryClassOf() {
    static const TraDizedierLibraryClass cls = [] {
        TraDizedierLibraryClass c;
        c.classInfo = &L::ClassInfo();
        if constexpr (requires { L::StaticLibraryName(); })
            c.libraryName = [] { return QString(L::StaticLibraryName()); };
        else
            c.libraryName = [] { return DefaultLibraryName(L::ClassInfo().name()); };
        c.create = [](TatCustomScripter* scripter) -> TraDizedierLibrary* { return new L(scripter); };
        return c;
    }();
    return cls;
}

// Base for a concrete library class `L`: supplies LibraryClass().
template <class L, class Base = TraDizedierLibrary> class ScripterLibrary : public Base {
public:
    using Base::Base;
    const TraDizedierLibraryClass& LibraryClass() const override { return LibraryClassOf<L>(); }
};

// One routine of a library's script API, as Init registers it: the name, the
// argument count, the optional trailing arguments, the result kind, the
// by-reference arguments (0-based positions in `byRef`), the hint text (null:
// none) and the handler bound to the library instance (null: not registered).
// Every routine library states its API as one table of these rows.
template <class L> struct RoutineRow {
    const char* name;
    int argCount;
    int optionalCount;
    TatTypeKind resultKind;
    int byRefCount;
    std::uint8_t byRef[4];
    const char* hint;
    TMachineProc (*bind)(L* library);
};

namespace library_detail {
template <class Handler> struct HandlerLibrary;
template <class L> struct HandlerLibrary<void (L::*)(TatVirtualMachine&)> { using type = L; };

// The Latin-1 texts of a routine table (`perRow` per row, `textAt` reads
// text `i`, null for none) as QStrings, converted once per process into one
// block that is never freed: the registry and every copy of a name refer to
// that block, so registering the table allocates no text. `table` identifies
// the table; a table whose texts differ from those converted for it is
// converted again.
struct TableText {
    const QString* texts = nullptr;
    // No two rows have the same first text (their names, case ignored).
    bool distinctNames = false;
};
TableText TableTexts(const void* table, std::size_t rows, std::size_t perRow,
                     const char* (*textAt)(const void* table, std::size_t i));
} // namespace library_detail

// The `bind` of a row: the library class comes from the handler's signature,
// as in `&routine<&TatMathLibrary::MinProc>`.
template <auto Handler>
TMachineProc routine(typename library_detail::HandlerLibrary<decltype(Handler)>::type* library) {
    using L = typename library_detail::HandlerLibrary<decltype(Handler)>::type;
    return TMachineProc::bind<L, Handler>(library);
}

// Registers the rows that have a handler as methods of `cls`, in table order.
// `resultClassOf`, when given, names the class a routine's result is of.
template <class L>
void DefineRoutines(TatClass* cls, L* library, std::span<const RoutineRow<L>> rows,
                    const rtti::ClassInfo* (*resultClassOf)(QStringView name) = nullptr) {
    // Texts 2i and 2i+1: the name and the hint of row i.
    const library_detail::TableText text =
        library_detail::TableTexts(rows.data(), rows.size(), 2, [](const void* table, std::size_t i) {
            const RoutineRow<L>& row = static_cast<const RoutineRow<L>*>(table)[i / 2];
            return i % 2 ? row.hint : row.name;
        });
    // Into a class of no methods and no descendants, rows of distinct names
    // are appended without looking each name up first.
    const bool append = text.distinctNames && cls->Methods().Count() == 0 && cls->FDescendants.empty();
    // One allocation of the method list instead of one per doubling.
    cls->Methods().Reserve(std::size_t(cls->Methods().Count()) + rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RoutineRow<L>& row = rows[i];
        if (!row.bind) continue;
        const QString& name = text.texts[2 * i];
        const rtti::ClassInfo* resultClass = resultClassOf ? resultClassOf(name) : nullptr;
        TatMethod* method =
            append ? cls->DefineNewMethod(name, row.argCount, row.resultKind, resultClass, row.bind(library),
                                          false, row.optionalCount, text.texts[2 * i + 1])
                   : cls->DefineMethod(name, row.argCount, row.resultKind, resultClass, row.bind(library),
                                       false, row.optionalCount, text.texts[2 * i + 1]);
        if (row.byRefCount > 0)
            method->SetVarArgs(std::span<const std::uint8_t>(row.byRef, std::size_t(row.byRefCount)));
    }
}

// The host class of the library base class (what the registry recognises
// libraries by).
VORN_RTTI_DECLARE_CLASS(TraDizedierLibrary);

class TatLibraryListItem {
public:
    TatLibraryListItem(const TraDizedierLibraryClass* libraryClass, bool explicitLoad)
        : FLibraryClass(libraryClass), FExplicitLoad(explicitLoad) {}
    const TraDizedierLibraryClass* LibraryClass() const { return FLibraryClass; }
    bool ExplicitLoad() const { return FExplicitLoad; }
    void SetExplicitLoad(bool value) { FExplicitLoad = value; }
    // Copies the library class only.
    void Assign(const TatLibraryListItem& source) { FLibraryClass = source.FLibraryClass; }

private:
    const TraDizedierLibraryClass* FLibraryClass;
    bool FExplicitLoad;
};

// The process-wide list of registered library classes, in registration order.
class TatLibraryList {
public:
    TatLibraryListItem* Add(const TraDizedierLibraryClass* libraryClass, bool explicitLoad);
    int Count() const { return int(m_items.size()); }
    // EListError for an index outside 0..Count-1.
    TatLibraryListItem* GetItem(int index) const;
    // The first item whose class's library name equals the name (case ignored).
    TatLibraryListItem* FindByLibraryName(const QString& libName) const;
    // Frees the first item whose class is exactly `libraryClass`.
    void Remove(const TraDizedierLibraryClass* libraryClass);

private:
    std::vector<std::unique_ptr<TatLibraryListItem>> m_items;
};

TatLibraryList& atLibraryList();

// Appends a library class to the global list (no duplicate check: lookups take
// the first match). Only the engine's start-up calls it, before any scripter
// exists.
TatLibraryListItem* RegisterScripterLibrary(const TraDizedierLibraryClass& libraryClass, bool explicitLoad);

} // namespace vorn
