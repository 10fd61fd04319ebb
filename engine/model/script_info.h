#pragma once

// The symbol table of a compiled script: its routines with their arguments and
// local variables, its global variables and what the script declares itself to
// be. The compiler fills it; the machine, the debugger's watches and code
// insight read it; the compiled-code stream carries it.

#include "engine/model/classes.h"
#include "engine/model/instruction.h"
#include "engine/model/named_items.h"
#include "engine/model/variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vorn {

struct TSimplifiedCode;
class ByteWriter;
class TatMachineInterface;
class TraDizediInfo;
class TatRoutineInfo;

enum TraDizediBehavior : std::uint8_t { sbNormal = 0, sbClass = 1, sbForm = 2 };
enum TatCallingConvention : std::uint8_t {
    ccStdCall = 0,
    ccRegister = 1,
    ccPascal = 2,
    ccCDecl = 3,
    ccSafeCall = 4
};
enum TatRoutineVisibility : std::uint8_t { rvPublic = 0, rvPrivate = 1 };
enum TatVariableVisibility : std::uint8_t { vvPublic = 0, vvPrivate = 1 };

// Codes of built-in type names (`SystemType`) from 100 on.
enum : std::int32_t {
    vtLongint = 100,
    vtCardinal = 200,
    vtLongword = 300,
    vtSingle = 400,
    vtByte = 502,
    vtShortint = 602,
    vtWord = 709,
    vtSmallint = 809,
    vtDouble = 912,
    vtReal = 1012,
    vtDateTime = 1112,
    vtComp = 1212,
};

// The built-in type code of a declared type text (compared in lower case);
// -1 when the text names no built-in type.
std::int32_t SystemTypeOf(QStringView typeText);

// What the symbol table needs of the script unit that owns it.
class TatScriptLink {
public:
    // The script's virtual machine; null when it has none.
    virtual TatMachineInterface* ScriptMachine() = 0;
    // The registry of the script's scripter; null when it has no scripter.
    virtual TatClasses* ScriptClasses() = 0;
    // The first instruction of the script's compiled code, or null.
    virtual const TSimplifiedCode* ScriptFirstInstruction() const = 0;

protected:
    ~TatScriptLink() = default;
};

class TatVariablesInfo;

// The storage of a symbol table's variables and routines: slots cut from
// blocks the table owns and reused when an entry is freed, so that declaring
// and freeing entries costs no heap allocation each (see script_info.cpp).
class SymbolArena;

// An entry made in the arena of its owner's symbol table (on the heap without
// one). Its slot holds the entry alone: the entry is freed in the arena its
// collection leads to, which is the one it was made in (an entry never
// changes collection), so each entry type frees itself through its collection
// before it is taken apart. The entries' constructors throw nothing: a slot
// taken is given back only when its entry is freed.
class SymbolArenaEntry {
public:
    // Made only by their collections, in the storage below.
    static void* operator new(std::size_t size) = delete;
    // Storage for an entry of `size` bytes in `arena`, and back.
    static void* allocate(std::size_t size, SymbolArena* arena);
    static void release(void* entry, std::size_t size, SymbolArena* arena);
};

// A text that most entries leave empty: kept on the heap once set to a
// non-empty text, so that an unset one takes a pointer. Reads as a QString;
// an empty text reads as the null QString.
class RareText {
public:
    RareText() = default;
    RareText(const RareText& other) { *this = other.text(); }
    RareText& operator=(const RareText& other) { return *this = other.text(); }
    RareText& operator=(const QString& text) {
        if (text.isEmpty())
            m_text.reset();
        else if (m_text)
            *m_text = text;
        else
            m_text = std::make_unique<QString>(text);
        return *this;
    }
    const QString& text() const { return m_text ? *m_text : s_none; }
    operator const QString&() const { return text(); }
    bool isEmpty() const { return !m_text; }
    friend bool operator==(const RareText& a, const QString& b) { return a.text() == b; }

private:
    static constinit const QString s_none;
    std::unique_ptr<QString> m_text;
};

class TatVariableInfo : public NamedItem, public SymbolArenaEntry {
public:
    // Made by its collection, which it knows once added.
    TatVariableInfo() noexcept = default;
    static void operator delete(TatVariableInfo* entry, std::destroying_delete_t);

    const QString& VarName() const { return Name(); }
    void SetVarName(const QString& name) { SetName(name); }
    // The name as an instruction's text: made once and shared by every
    // instruction that names the variable (made again when the name changes).
    const CodeText& CodeName() const {
        if (!holdsName(m_codeName)) m_codeName = Name();
        return m_codeName;
    }
    // Takes `code` as the code name when it holds the name itself (the same
    // shared text), so that CodeName need not make it.
    void ShareCodeName(const CodeText& code) {
        if (holdsName(code)) m_codeName = code;
    }
    // The one-byte fields first: they take the padding at the end of the
    // named item, so that the entry stays small.
    TatArgumentModifier Modifier = moNone;
    bool Global = false;
    TatVariableVisibility Visibility = vvPublic;
    std::int32_t DeclarationSourcePos = 0;
    std::int32_t ArgIndex = -1;
    std::int32_t SystemType = -1;
    TatClass* DeclaredClass = nullptr;
    // The declared type's text: most declarations name one of a few types,
    // which the instructions' text pool holds once for all of them.
    CodeText TypeDecl;

    TatVariablesInfo* Collection() const;
    // The routine the variable belongs to: the owning routine, or for a
    // global the symbol table's main routine.
    TatRoutineInfo* Routine() const;
    TraDizediInfo* ScriptInfo() const;
    bool IsGlobalSlot() const; // kept in the symbol table's Globals
    // The stack slot: for a global its index in Globals (absolute); for a
    // routine's variable its index minus the routine's argument count
    // (relative to the frame base).
    int VarIndex() const;

    // The live value (a copy; one level of reference followed). Errors are
    // EraDizediInfoError; a global of a script without a machine reads Empty.
    Variant Value() const;
    // Writes the live value. A slot holding a reference (a var parameter)
    // writes through to the caller's variable. Any write that cannot be done
    // is an error (EraDizediInfoError).
    void SetValue(const Variant& value);

    void SetTypeFromString(const QString& text);
    QString DeclaredClassName() const { return DeclaredClass ? DeclaredClass->Name() : QString(); }
    void SetDeclaredClassName(const QString& name) { SetTypeFromString(name); }
    bool SameDeclaration(const TatVariableInfo& other) const;
    bool Internal() const { return !Name().isEmpty() && Name().at(0) == u'#'; }
    void Assign(const TatVariableInfo& source);

private:
    Variant* Slot(bool forWrite) const;
    // Whether `code` holds the name itself: the same shared text.
    bool holdsName(const CodeText& code) const {
        const QString& name = Name();
        return code.text().constData() == name.constData() && code.size() == name.size();
    }
    mutable CodeText m_codeName;
};

class TatVariablesInfo : public NamedItems<TatVariableInfo> {
public:
    // Owned by a routine (arguments and locals) or by the symbol table (globals).
    explicit TatVariablesInfo(TatRoutineInfo* routine)
        : NamedItems(SearchFromLast), m_owner(reinterpret_cast<std::uintptr_t>(routine)) {}
    explicit TatVariablesInfo(TraDizediInfo* info)
        : NamedItems(SearchFromLast),
          m_owner(info ? reinterpret_cast<std::uintptr_t>(info) | OwnedByTable : 0) {}
    // The variables are freed while their owner is still known here.
    ~TatVariablesInfo() { Clear(); }

    TatVariableInfo* Add(const QString& name = QString());
    TatVariableInfo* FindByName(QStringView name) const { return Find(name); }
    void Assign(const TatVariablesInfo& source);
    TatRoutineInfo* OwnerRoutine() const {
        return m_owner & OwnedByTable ? nullptr : reinterpret_cast<TatRoutineInfo*>(m_owner);
    }
    TraDizediInfo* OwnerInfo() const {
        return m_owner & OwnedByTable ? reinterpret_cast<TraDizediInfo*>(m_owner & ~OwnedByTable) : nullptr;
    }

private:
    // The owning routine, or the owning table with this bit set: one word for
    // either, as a routine's entry holds its list.
    static constexpr std::uintptr_t OwnedByTable = 1;
    std::uintptr_t m_owner;
};

class TatRoutinesInfo;

class TatRoutineInfo : public NamedItem, public SymbolArenaEntry {
public:
    // Made by its collection, which it knows once added.
    TatRoutineInfo() noexcept : m_variables(this) {}
    static void operator delete(TatRoutineInfo* entry, std::destroying_delete_t);

    TatVariablesInfo& Variables() { return m_variables; }
    const TatVariablesInfo& Variables() const { return m_variables; }
    // The one-byte fields first: they take the padding at the end of the
    // named item.
    bool IsFunction = false;
    TatCallingConvention CallingConvention = ccRegister;
    TatRoutineVisibility Visibility = rvPublic;
    std::int32_t ArgCount = 0;
    std::uint32_t ByRefArgMask = 0;
    std::int32_t ResultIndex = 0;
    TSimplifiedCode* DeclarationInstruction = nullptr;
    TatRoutineInfo* Prototype = nullptr;
    TatClass* ResultClass = nullptr;
    // Set only for routines declared external.
    RareText ExternalDll;
    RareText ExternalName;

    // Appends a variable; an argument index of 0 or more counts an argument,
    // modifier moVar marks bit (argument index mod 32) of the mask.
    TatVariableInfo* DeclareVariable(const QString& name, std::int32_t sourcePos, std::int32_t argIndex,
                                     TatArgumentModifier modifier);
    // The same for a name held as an instruction's text, which the variable
    // takes as its code name.
    TatVariableInfo* DeclareVariable(const CodeText& name, std::int32_t sourcePos, std::int32_t argIndex,
                                     TatArgumentModifier modifier) {
        TatVariableInfo* variable = DeclareVariable(name.text(), sourcePos, argIndex, modifier);
        variable->ShareCodeName(name);
        return variable;
    }
    TatVariableInfo* VariableByName(QStringView name) const { return m_variables.FindByName(name); }
    int LocalVarCount() const { return m_variables.Count() - ArgCount; }
    bool IsByRefArg(int index) const { return (ByRefArgMask >> (unsigned(index) % 32)) & 1u; }
    TraDizediInfo* ScriptInfo() const;
    TatRoutinesInfo* Collection() const;

    const QString& ResultTypeDecl() const { return m_resultTypeDecl.text(); }
    void SetResultTypeDecl(const QString& text);
    // The same for a text made an instruction's text already: shared, not looked up.
    void SetResultTypeDecl(const CodeText& text);
    QString ResultClassName() const { return ResultClass ? ResultClass->Name() : QString(); }
    void SetResultClassName(const QString& name) { SetTypeFromString(name); }
    const rtti::ClassInfo* ResultClassRef() const { return ResultClass ? ResultClass->FClassRef : nullptr; }
    TatTypeKind ResultTypeKind() const { return tkVariant; }
    void SetTypeFromString(const QString& text);
    bool Internal() const { return !Name().isEmpty() && Name().at(0) == u'#'; }
    void Assign(const TatRoutineInfo& source);

private:
    TatVariablesInfo m_variables;
    CodeText m_resultTypeDecl; // pooled as a variable's TypeDecl
};

// Inline: the code generator asks for a variable's slot at every access.
inline TatVariablesInfo* TatVariableInfo::Collection() const {
    return static_cast<TatVariablesInfo*>(List());
}

inline bool TatVariableInfo::IsGlobalSlot() const {
    const TatVariablesInfo* owner = Collection();
    return owner && owner->OwnerInfo();
}

inline int TatVariableInfo::VarIndex() const {
    const TatVariablesInfo* owner = Collection();
    if (!owner) return -1;
    const int index = owner->IndexOfItem(this);
    if (owner->OwnerInfo()) return index;
    const TatRoutineInfo* routine = owner->OwnerRoutine();
    return index - (routine ? routine->ArgCount : 0);
}

class TatRoutinesInfo : public NamedItems<TatRoutineInfo> {
public:
    explicit TatRoutinesInfo(TraDizediInfo* info) : NamedItems(SearchFromFirst), m_info(info) {}
    // The routines are freed while their table is still known here.
    ~TatRoutinesInfo() { Clear(); }
    TatRoutineInfo* Add(const QString& name = QString());
    void GetNames(QStringList& names) const;
    void Assign(const TatRoutinesInfo& source);
    TraDizediInfo* ScriptInfo() const { return m_info; }

private:
    TraDizediInfo* m_info;
};

inline TatRoutinesInfo* TatRoutineInfo::Collection() const {
    return static_cast<TatRoutinesInfo*>(List());
}

// The names of the classes a symbol table's variables declare, taken from
// the classes at one moment. A table written later with them names each class
// as it was then without reading the class, which may be freed or renamed by
// then (the table's variables keep its address, used here only as a key).
class DeclaredClassNames {
public:
    // The name taken for `cls`, one of the table's declared classes then.
    const QString& NameOf(const TatClass* cls) const;

private:
    friend class TraDizediInfo;
    std::vector<std::pair<const TatClass*, QString>> m_names; // ordered by address
};

class TraDizediInfo {
public:
    explicit TraDizediInfo(TatScriptLink* script = nullptr);
    ~TraDizediInfo();
    TraDizediInfo(const TraDizediInfo&) = delete;
    TraDizediInfo& operator=(const TraDizediInfo&) = delete;

    TatRoutinesInfo& Routines() { return m_routines; }
    const TatRoutinesInfo& Routines() const { return m_routines; }
    void SetRoutines(const TatRoutinesInfo& source) { m_routines.Assign(source); }
    TatVariablesInfo& Globals() { return m_globals; }
    const TatVariablesInfo& Globals() const { return m_globals; }
    void SetGlobals(const TatVariablesInfo& source) { m_globals.Assign(source); }
    TatScriptLink* Script() const { return m_script; }

    std::int32_t CodeSize = 0;
    TatRoutineInfo* MainRoutine = nullptr;
    QString ScriptClassName;
    QString FormResource;
    TraDizediBehavior Behavior = sbNormal;
    QString UnitName;

    bool IsForm() const { return Behavior == sbForm; }
    bool IsClass() const { return Behavior == sbClass; }

    TatRoutineInfo* DeclareRoutine(const QString& name, TSimplifiedCode* declaration, bool isFunction);
    TatRoutineInfo* RoutineByName(QStringView name) const { return m_routines.Find(name); }
    QString MainRoutineName() const { return MainRoutine ? MainRoutine->Name() : QString(); }
    void SetMainRoutineName(const QString& name) { MainRoutine = RoutineByName(name); }
    void Clear();
    // After compiled code was loaded: counts the instructions and binds each
    // routine to its entry instruction, appending routines that are missing.
    void UpdateRoutineInfoPointers();

    // The persisted properties as a byte stream, and back. Loading replaces
    // the whole content; a damaged stream is EReadError and leaves the table
    // cleared.
    QByteArray SaveToBytes() const;
    // Appends those bytes to `out`, or with no target only counts them;
    // returns their count. With `classNames`, the declared classes are named
    // by those names instead of by the classes.
    std::size_t SaveTo(ByteWriter* out, const DeclaredClassNames* classNames = nullptr) const;
    // The names of the classes the variables declare, as they are now.
    DeclaredClassNames DeclaredClassNamesNow() const;
    void LoadFromBytes(const QByteArray& bytes);

    // Where the table's variables and routines are made.
    SymbolArena* Arena() const { return m_arena.get(); }

    // What a declared type text names: the class of that name in `classes`
    // (null for none, or without classes) and the system type code
    // (SystemTypeOf). Declarations repeat a few type names: the last answer
    // is kept while the text and the classes stay the same.
    struct TypeNamed {
        QString text;
        const TatClasses* classes = nullptr;
        std::uint64_t classesStamp = 0;
        TatClass* declaredClass = nullptr;
        std::int32_t systemType = -1;
    };
    const TypeNamed& TypeNamedBy(TatClasses* classes, const QString& text);

private:
    // Declared first: freed after every entry made in it.
    std::unique_ptr<SymbolArena> m_arena;
    TatRoutinesInfo m_routines;
    TatVariablesInfo m_globals;
    TatScriptLink* m_script;
    TypeNamed m_lastType;
    bool m_lastTypeSet = false;
};

} // namespace vorn
