/*
 * Keeps a compiled script's symbol table: its routines with their variables, its globals, and the
 * script-level settings, with the live values of variables read and written through the script's
 * machine. Variable and routine entries live in a per-table SymbolArena when the table is known,
 * or on the heap otherwise, and their destroying deletes return each one to the place it came
 * from. Type texts resolve to a declared class and a built-in code through a one-entry cache in
 * TypeNamedBy. The table saves itself as named properties in two passes, one counting bytes and
 * one writing them, and loads back the same names, clearing itself if loading fails.
 */
#include "engine/model/script_info.h"

#include "engine/model/engine_errors.h"
#include "engine/model/instruction.h"
#include "engine/model/machine_interface.h"
#include "engine/model/property_stream.h"
#include "platform/rtti/ascii_name.h"

#include <algorithm>
#include <functional>

namespace vorn {

// ------------------------------------------------------------ built-in types

std::int32_t SystemTypeOf(QStringView typeText) {
    // Views of the names with their lengths: a comparison of lengths rules
    // out most entries without reading their texts.
    static constexpr struct {
        // The type name as written in the table; matching goes through rtti::sameName.
        QStringView name;
        // The built-in code returned for that name; pchar and pwidechar share a code.
        std::int32_t code;
    } table[] = {
        {u"integer", 0},         {u"boolean", 1},           {u"char", 2},
        {u"extended", 3},        {u"shortstring", 4},       {u"pointer", 5},
        {u"pchar", 10},          {u"pansichar", 6},         {u"tobject", 7},
        {u"class", 8},           {u"widechar", 9},          {u"pwidechar", 10},
        {u"ansistring", 11},     {u"currency", 12},         {u"variant", 13},
        {u"interface", 14},      {u"widestring", 15},       {u"int64", 16},
        {u"longint", vtLongint}, {u"cardinal", vtCardinal}, {u"longword", vtLongword},
        {u"single", vtSingle},   {u"byte", vtByte},         {u"shortint", vtShortint},
        {u"word", vtWord},       {u"smallint", vtSmallint}, {u"string", 17},
        {u"double", vtDouble},   {u"real", vtReal},         {u"tdatetime", vtDateTime},
        {u"comp", vtComp},
    };
    // The first matching entry wins; a text matching none, such as a class name like "TButton",
    // gives -1.
    for (const auto& entry : table)
        if (rtti::sameName(entry.name, typeText)) return entry.code;
    return -1;
}

// ------------------------------------------------------------ symbol arena

// Each kind of entry has a pool of equal slots, cut from a chain of blocks: the
// first block small (most scripts declare a few symbols), each next one twice
// as large up to about a page. A free slot keeps the next free one where the
// entry was. A slot holds the entry alone: whoever frees an entry names its
// type by its size, which names its pool. Blocks are freed with the arena, or
// once the table is cleared and no entry is left in them.
class SymbolArena {
public:
    // One arena belongs to each TraDizediInfo; copying is deleted so two owners never free the
    // same blocks.
    SymbolArena() = default;
    SymbolArena(const SymbolArena&) = delete;
    SymbolArena& operator=(const SymbolArena&) = delete;
    ~SymbolArena() {
        for (Pool& pool : m_pools)
            pool.freeBlocks();
    }

    // Reuses a freed slot first, then the unused tail of the last block, and only then a new
    // block; live counts the entries handed out so trim knows when a pool is empty.
    void* allocate(std::size_t size) {
        Pool& pool = poolFor(size);
        std::byte* slot = pool.freeSlots;
        if (slot) {
            pool.freeSlots = *reinterpret_cast<std::byte**>(slot);
        } else {
            // fromNewBlock counts the entry in live itself, so its slot is returned directly.
            if (pool.next == pool.end) return pool.fromNewBlock();
            slot = pool.next;
            pool.next += pool.slotSize;
        }
        ++pool.live;
        return slot;
    }
    // The size must be the one the entry was allocated with, since it picks the pool; the slot
    // only joins the free list and its memory stays in the block until trim or the arena's
    // destruction.
    void release(void* entry, std::size_t size) {
        Pool& pool = poolFor(size);
        auto* slot = static_cast<std::byte*>(entry);
        *reinterpret_cast<std::byte**>(slot) = pool.freeSlots;
        pool.freeSlots = slot;
        --pool.live;
    }
    // Frees the blocks of every pool no entry lives in.
    void trim() {
        // A pool with live entries keeps all of its blocks, even ones whose every slot is free.
        for (Pool& pool : m_pools)
            if (pool.live == 0) pool.freeBlocks();
    }

private:
    // A block's head; its slots follow (entries need no more than pointer
    // alignment, checked below).
    struct Block {
        // Blocks form a chain from the newest back to the first, which freeBlocks walks.
        Block* previous;
        // Kept so the next block can double it.
        std::size_t slotCount;
    };
    struct Pool {
        // A multiple of alignof(Block), so every slot after the header stays pointer-aligned.
        const std::size_t slotSize;
        Block* last = nullptr;
        std::byte* next = nullptr; // the unused slots of the last block
        std::byte* end = nullptr;
        // Head of the free list threaded through the freed slots themselves.
        std::byte* freeSlots = nullptr;
        std::size_t live = 0;
        // The first slot of a new block. Out of line: the slot taken on
        // every other declaration needs no registers saved for it.
        [[gnu::noinline]] std::byte* fromNewBlock() {
            // Blocks of at most about a page with the heap's own header: little
            // is left unused after the last entry, or at the end of a block.
            constexpr std::size_t firstSlots = 8;
            constexpr std::size_t blockBytes = 4096 - 2 * sizeof(void*);
            // Example on a 64-bit target with 48-byte slots: blockBytes is 4080, less a 16-byte
            // header leaves 4064, so most is 84; an entry larger than a block still gets one slot.
            const std::size_t most = std::max<std::size_t>(1, (blockBytes - sizeof(Block)) / slotSize);
            // Counts run 8, 16, 32, 64, then 84 for every later block in that example.
            const std::size_t count = last ? std::min(2 * last->slotCount, most) : std::min(firstSlots, most);
            auto* block = static_cast<Block*>(::operator new(sizeof(Block) + count * slotSize));
            block->previous = last;
            block->slotCount = count;
            last = block;
            std::byte* const slot = reinterpret_cast<std::byte*>(block + 1);
            next = slot + slotSize;
            end = slot + count * slotSize;
            ++live;
            return slot;
        }
        void freeBlocks() {
            while (last)
                ::operator delete(std::exchange(last, last->previous));
            // The free list is dropped too: its slots lay in the blocks just freed.
            next = end = freeSlots = nullptr;
        }
    };
    static constexpr std::size_t slotSizeOf(std::size_t size) {
        // Rounds a size up to the alignment of Block; with 8-byte alignment a 44-byte entry takes
        // a 48-byte slot.
        return (size + alignof(Block) - 1) / alignof(Block) * alignof(Block);
    }
    Pool& poolFor(std::size_t size) {
        Q_ASSERT(size == sizeof(TatVariableInfo) || size == sizeof(TatRoutineInfo));
        // Pool 0 serves variables and pool 1 routines.
        return m_pools[size == sizeof(TatVariableInfo) ? 0 : 1];
    }
    Pool m_pools[2] = {{slotSizeOf(sizeof(TatVariableInfo))}, {slotSizeOf(sizeof(TatRoutineInfo))}};
};

// A free slot stores the next free pointer in its first bytes, so an entry must be at least that
// large and need no stricter alignment.
static_assert(alignof(TatVariableInfo) <= alignof(void*) && sizeof(TatVariableInfo) >= sizeof(void*));
static_assert(alignof(TatRoutineInfo) <= alignof(void*) && sizeof(TatRoutineInfo) >= sizeof(void*));
// Without distinct sizes poolFor could not tell the two kinds apart on release.
static_assert(sizeof(TatVariableInfo) != sizeof(TatRoutineInfo), "the size of an entry names its pool");

namespace {

// No table means no arena: the entry goes to the global heap.
SymbolArena* arenaOf(const TraDizediInfo* info) {
    return info ? info->Arena() : nullptr;
}

} // namespace

void* SymbolArenaEntry::allocate(std::size_t size, SymbolArena* arena) {
    // The arena passed to release must be the one used here, or null for both.
    return arena ? arena->allocate(size) : ::operator new(size);
}

void SymbolArenaEntry::release(void* entry, std::size_t size, SymbolArena* arena) {
    if (arena)
        arena->release(entry, size);
    else
        ::operator delete(entry);
}

void TatVariableInfo::operator delete(TatVariableInfo* entry, std::destroying_delete_t) {
    // The arena is found before the destructor runs, because ScriptInfo walks the entry's
    // collection, which cannot be asked once the entry is destroyed.
    SymbolArena* const arena = arenaOf(entry->ScriptInfo());
    entry->~TatVariableInfo();
    release(entry, sizeof(TatVariableInfo), arena);
}

void TatRoutineInfo::operator delete(TatRoutineInfo* entry, std::destroying_delete_t) {
    SymbolArena* const arena = arenaOf(entry->ScriptInfo());
    entry->~TatRoutineInfo();
    release(entry, sizeof(TatRoutineInfo), arena);
}

// ------------------------------------------------------------ variables

constinit const QString RareText::s_none;

// A local's routine is its collection's owner; a global, whose collection belongs to the table,
// reports the table's main routine.
TatRoutineInfo* TatVariableInfo::Routine() const {
    const TatVariablesInfo* owner = Collection();
    if (!owner) return nullptr;
    if (owner->OwnerRoutine()) return owner->OwnerRoutine();
    return owner->OwnerInfo() ? owner->OwnerInfo()->MainRoutine : nullptr;
}

// Globals reach the table directly; locals reach it through their routine.
TraDizediInfo* TatVariableInfo::ScriptInfo() const {
    const TatVariablesInfo* owner = Collection();
    if (!owner) return nullptr;
    if (owner->OwnerInfo()) return owner->OwnerInfo();
    return owner->OwnerRoutine() ? owner->OwnerRoutine()->ScriptInfo() : nullptr;
}

// The slot of the live value, or an error explaining why there is none. For
// a read of a global without a machine: null (the value reads Empty).
Variant* TatVariableInfo::Slot(bool forWrite) const {
    TraDizediInfo* info = ScriptInfo();
    TatScriptLink* script = info ? info->Script() : nullptr;
    TatMachineInterface* machine = script ? script->ScriptMachine() : nullptr;
    // A global's index is absolute on the machine stack; the script is initialized first so the
    // global exists before its slot is taken.
    if (IsGlobalSlot()) {
        if (!machine) {
            if (!forWrite) return nullptr;
            ScriptInfoError(
                QStringLiteral("Variable '%1' cannot be written: the script has no virtual machine")
                    .arg(Name()));
        }
        machine->EnsureScriptInitialized();
        Variant* slot = machine->StackSlot(VarIndex());
        if (!slot) ScriptInfoError(QStringLiteral("Variable '%1' is not available").arg(Name()));
        return slot;
    }
    const TatRoutineInfo* routine = Routine();
    const QString routineName = routine ? routine->Name() : QString();
    // A local exists only in the frame of a running routine, found through the machine's current
    // prepare instruction.
    const TSimplifiedCode* entry = machine ? machine->PrepareInstruction() : nullptr;
    if (!entry)
        ScriptInfoError(QStringLiteral("Variable '%1' is only available while routine '%2' is running")
                            .arg(Name(), routineName));
    // The frame must be this routine's own: the instruction has to be an inPrepare whose name
    // matches; reads and writes get different messages.
    if (entry->OpCode != inPrepare || !rtti::sameName(entry->vString.text(), routineName)) {
        if (forWrite)
            ScriptInfoError(QStringLiteral("Variable '%1' is not available during execution of routine '%2'")
                                .arg(Name(), routineName));
        ScriptInfoError(
            QStringLiteral("Variable '%1' of routine '%2' is not available during execution of routine '%3'")
                .arg(Name(), routineName, entry->vString));
    }
    // A local's index is relative to the frame's stack base.
    Variant* slot = machine->StackSlot(machine->StackBase() + VarIndex());
    if (!slot) ScriptInfoError(QStringLiteral("Variable '%1' is not available").arg(Name()));
    return slot;
}

Variant TatVariableInfo::Value() const {
    const Variant* slot = Slot(false);
    if (!slot) return Variant();
    // A slot holding a reference, as a by-reference argument does, reads the variable it refers
    // to.
    if (const Variant* target = slot->refTarget()) return *target;
    return *slot;
}

void TatVariableInfo::SetValue(const Variant& value) {
    Variant* slot = Slot(true);
    // Never store a reference: references do not chain.
    Variant plain = value.isRef() ? *value.refTarget() : value;
    // Writing through the reference changes the caller's variable rather than rebinding the slot.
    if (Variant* target = slot->refTarget())
        *target = std::move(plain);
    else
        *slot = std::move(plain);
}

void TatVariableInfo::SetTypeFromString(const QString& text) {
    TraDizediInfo* info = ScriptInfo();
    TatClasses* classes = info && info->Script() ? info->Script()->ScriptClasses() : nullptr;
    if (info) {
        // The declarations pass their TypeDecl: its answer serves for both.
        const TraDizediInfo::TypeNamed& type = info->TypeNamedBy(classes, text);
        DeclaredClass = type.declaredClass;
        // The cached built-in code belongs to text; it is reused only when text is TypeDecl,
        // otherwise TypeDecl's own code is looked up, so SystemType always follows TypeDecl.
        SystemType =
            &TypeDecl.text() == &text || TypeDecl == text ? type.systemType : SystemTypeOf(TypeDecl.text());
    } else {
        DeclaredClass = nullptr;
        SystemType = SystemTypeOf(TypeDecl.text());
    }
    // A class type with no built-in code takes the code the table gives "tobject".
    if (SystemType < 0 && DeclaredClass) SystemType = 7;
}

bool TatVariableInfo::SameDeclaration(const TatVariableInfo& other) const {
    // TypeDecl, SystemType, source position and Global do not take part in the comparison.
    return rtti::sameName(Name(), other.Name()) && ArgIndex == other.ArgIndex && Modifier == other.Modifier &&
           DeclaredClass == other.DeclaredClass;
}

// TypeDecl, SystemType and Visibility are left unchanged; callers that need them set them
// separately.
void TatVariableInfo::Assign(const TatVariableInfo& source) {
    if (this == &source) return;
    SetName(source.Name());
    DeclarationSourcePos = source.DeclarationSourcePos;
    ArgIndex = source.ArgIndex;
    Modifier = source.Modifier;
    DeclaredClass = source.DeclaredClass;
    Global = source.Global;
}

TatVariableInfo* TatVariablesInfo::Add(const QString& name) {
    // A routine has a few variables: room for them at once rather than
    // growing through one, two and four.
    if (Count() == 0) Reserve(8);
    TatRoutineInfo* const routine = OwnerRoutine();
    // The entry goes to the arena of the routine's table, or of the owning table for globals, or
    // to the heap when neither is known.
    TraDizediInfo* info = routine ? routine->ScriptInfo() : OwnerInfo();
    // Nothing throws before the entry is in the list, which frees it in the
    // arena it was made in.
    auto* v = ::new (SymbolArenaEntry::allocate(sizeof(TatVariableInfo), arenaOf(info))) TatVariableInfo;
    v->SetName(name);
    return Append(std::unique_ptr<TatVariableInfo>(v));
}

void TatVariablesInfo::Assign(const TatVariablesInfo& source) {
    if (this == &source) return;
    Clear();
    for (const auto& v : source)
        Add()->Assign(*v);
}

// ------------------------------------------------------------ routines

TraDizediInfo* TatRoutineInfo::ScriptInfo() const {
    const TatRoutinesInfo* owner = Collection();
    return owner ? owner->ScriptInfo() : nullptr;
}

// A negative argIndex declares a local; zero or more declares an argument.
TatVariableInfo* TatRoutineInfo::DeclareVariable(const QString& name, std::int32_t sourcePos,
                                                 std::int32_t argIndex, TatArgumentModifier modifier) {
    TatVariableInfo* v = m_variables.Add(name);
    v->DeclarationSourcePos = sourcePos;
    v->ArgIndex = argIndex;
    v->Modifier = modifier;
    if (argIndex >= 0) {
        ++ArgCount;
        // Example: a var argument with index 3 sets bit 3 (value 8); the modulo keeps the shift
        // below 32.
        if (modifier == moVar) ByRefArgMask |= 1u << (unsigned(argIndex) % 32);
    }
    return v;
}

void TatRoutineInfo::SetResultTypeDecl(const QString& text) {
    m_resultTypeDecl = text;
    SetTypeFromString(text);
}

// The stored copy's text is passed, so the reference stays valid during the lookup.
void TatRoutineInfo::SetResultTypeDecl(const CodeText& text) {
    m_resultTypeDecl = text;
    SetTypeFromString(m_resultTypeDecl.text());
}

void TatRoutineInfo::SetTypeFromString(const QString& text) {
    TraDizediInfo* info = ScriptInfo();
    TatClasses* classes = info && info->Script() ? info->Script()->ScriptClasses() : nullptr;
    // Without a class collection ResultClass keeps its previous value.
    if (classes) ResultClass = info->TypeNamedBy(classes, text).declaredClass;
}

void TatRoutineInfo::Assign(const TatRoutineInfo& source) {
    if (this == &source) return;
    // The variables are rebuilt from the source's, each a fresh entry in this routine's own arena.
    m_variables.Assign(source.m_variables);
    SetName(source.Name());
    DeclarationInstruction = source.DeclarationInstruction;
    IsFunction = source.IsFunction;
    ArgCount = source.ArgCount;
    ByRefArgMask = source.ByRefArgMask;
    ResultIndex = source.ResultIndex;
    CallingConvention = source.CallingConvention;
    ExternalDll = source.ExternalDll;
    ExternalName = source.ExternalName;
    m_resultTypeDecl = source.m_resultTypeDecl;
    ResultClass = source.ResultClass;
}

TatRoutineInfo* TatRoutinesInfo::Add(const QString& name) {
    // Made and freed as a variable is (above).
    auto* r = ::new (SymbolArenaEntry::allocate(sizeof(TatRoutineInfo), arenaOf(m_info))) TatRoutineInfo;
    r->SetName(name);
    return Append(std::unique_ptr<TatRoutineInfo>(r));
}

// Names come in collection order; the list is cleared first, so an empty collection gives an empty
// list.
void TatRoutinesInfo::GetNames(QStringList& names) const {
    names.clear();
    for (const auto& r : *this)
        names.append(r->Name());
}

void TatRoutinesInfo::Assign(const TatRoutinesInfo& source) {
    if (this == &source) return;
    Clear();
    for (const auto& r : source)
        Add()->Assign(*r);
}

// ------------------------------------------------------------ symbol table

TraDizediInfo::TraDizediInfo(TatScriptLink* script)
    : m_arena(std::make_unique<SymbolArena>()), m_routines(this), m_globals(this), m_script(script) {}

TraDizediInfo::~TraDizediInfo() {
    // The entries first, while their arena lives.
    m_routines.Clear();
    m_globals.Clear();
}

TatRoutineInfo* TraDizediInfo::DeclareRoutine(const QString& name, TSimplifiedCode* declaration,
                                              bool isFunction) {
    TatRoutineInfo* r = m_routines.Add(name);
    r->DeclarationInstruction = declaration;
    r->IsFunction = isFunction;
    return r;
}

namespace {

// True when `a` and `b` hold one shared, counted copy of a text: no holder
// changes it in place while another holds it, so the texts are equal.
// (Texts over raw data, with no count, take the comparison.)
bool shareCountedText(const QString& a, const QString& b) {
    return a.isSharedWith(b) && a.constData() == b.constData() && a.size() == b.size();
}

} // namespace

// A one-entry cache: consecutive declarations of one type, such as three variables of one class,
// resolve the class once. The returned reference stays valid until the next call or Clear.
const TraDizediInfo::TypeNamed& TraDizediInfo::TypeNamedBy(TatClasses* classes, const QString& text) {
    // A class found stays valid while its collection's stamp does: a removal changes the stamp.
    if (m_lastTypeSet && m_lastType.classes == classes &&
        (!classes || classes->Stamp() == m_lastType.classesStamp) &&
        (shareCountedText(m_lastType.text, text) || m_lastType.text == text))
        return m_lastType;
    // Any change of text, collection or stamp replaces the entry, so the cache holds only the last
    // lookup.
    m_lastType.text = text;
    m_lastType.classes = classes;
    m_lastType.classesStamp = classes ? classes->Stamp() : 0;
    m_lastType.declaredClass = classes ? classes->ClassByName(text) : nullptr;
    m_lastType.systemType = SystemTypeOf(text);
    m_lastTypeSet = true;
    return m_lastType;
}

void TraDizediInfo::Clear() {
    // The cache is reset so a later table never reuses a class found for the earlier one.
    m_lastType = TypeNamed{};
    m_lastTypeSet = false;
    // MainRoutine points into m_routines, so it is dropped before the routines are freed.
    MainRoutine = nullptr;
    m_routines.Clear();
    m_globals.Clear();
    // Each pool is now empty, so trim returns all of its blocks.
    m_arena->trim();
    FormResource.clear();
    ScriptClassName.clear();
    UnitName.clear();
    Behavior = sbNormal;
}

// Walks the instruction list once, counting instructions into CodeSize and binding each inPrepare
// to its routine by name.
void TraDizediInfo::UpdateRoutineInfoPointers() {
    CodeSize = 0;
    const TSimplifiedCode* first = m_script ? m_script->ScriptFirstInstruction() : nullptr;
    for (const TSimplifiedCode* i = first; i; i = i->Next) {
        ++CodeSize;
        if (i->OpCode != inPrepare) continue;
        // A routine with no matching entry is added; routines not named by any instruction keep
        // their previous DeclarationInstruction.
        TatRoutineInfo* r = RoutineByName(i->vString.text());
        if (!r) r = m_routines.Add(i->vString);
        // The name is rewritten from the instruction text, so a match found by rtti::sameName
        // takes the text as the code writes it.
        r->SetName(i->vString);
        r->DeclarationInstruction = const_cast<TSimplifiedCode*>(i);
    }
}

// ------------------------------------------------------------ persistence

namespace {

// The text written for an absent class or routine: written by reference, not copied per entry.
const QString s_noText;

// The items of a variables collection (its head written by the caller), each
// item one block.
// The name written for the variable's declared class: the class's own, or
// the one `classNames` took for it.
const QString& declaredClassName(const TatVariableInfo& v, const DeclaredClassNames* classNames) {
    // A variable with no class writes the shared empty text.
    if (!v.DeclaredClass) return s_noText;
    return classNames ? classNames->NameOf(v.DeclaredClass) : v.DeclaredClass->Name();
}

template <class Writer>
void saveVariables(Writer& w, const TatVariablesInfo& list, const DeclaredClassNames* classNames) {
    for (const auto& v : list)
        w.WriteBlock([&v, classNames](auto& e) {
            e.BeginItem();
            e.WriteString(u"VarName", v->Name());
            e.WriteInteger(u"DeclarationSourcePos", v->DeclarationSourcePos);
            e.WriteInteger(u"ArgIndex", v->ArgIndex);
            e.WriteEnum(u"Modifier", v->Modifier);
            e.WriteBoolean(u"Global", v->Global);
            e.WriteString(u"DeclaredClassName", declaredClassName(*v, classNames));
            e.WriteString(u"TypeDecl", v->TypeDecl);
            e.WriteInteger(u"SystemType", v->SystemType);
            e.WriteEnum(u"Visibility", v->Visibility);
            e.EndItem();
        });
}

// Rejects a stored value above the last enumerator; for example Modifier accepts values up to
// moVar.
template <class E> E enumIn(std::uint8_t value, std::uint8_t max) {
    if (value > max) throw EReadError(QStringLiteral("Invalid property value"));
    return E(value);
}

// The collection's name has already been read by the caller; this reads its count and then one
// item per variable.
void loadVariables(PropertyReader& r, TatVariablesInfo& list) {
    const std::int32_t n = r.ReadCollectionCount();
    for (std::int32_t i = 0; i < n; ++i) {
        TatVariableInfo* v = list.Add();
        // Properties are read until the item ends; unknown names are skipped, so a newer stream
        // still loads.
        while (r.Next()) {
            const QString& p = r.Name();
            if (p == u"VarName")
                v->SetName(r.ReadString());
            else if (p == u"DeclarationSourcePos")
                v->DeclarationSourcePos = r.ReadInteger();
            else if (p == u"ArgIndex")
                v->ArgIndex = r.ReadInteger();
            else if (p == u"Modifier")
                v->Modifier = enumIn<TatArgumentModifier>(r.ReadEnum(), moVar);
            else if (p == u"Global")
                v->Global = r.ReadBoolean();
            else if (p == u"DeclaredClassName")
                v->SetDeclaredClassName(r.ReadString());
            else if (p == u"TypeDecl")
                v->TypeDecl = r.ReadString();
            else if (p == u"SystemType")
                v->SystemType = r.ReadInteger();
            else if (p == u"Visibility")
                v->Visibility = enumIn<TatVariableVisibility>(r.ReadEnum(), vvPrivate);
            else
                r.Skip();
        }
    }
}

} // namespace

// The first pass only counts bytes, so the buffer is reserved once and the second pass writes
// without growing it.
QByteArray TraDizediInfo::SaveToBytes() const {
    ByteWriter out;
    out.reserve(SaveTo(nullptr));
    SaveTo(&out);
    return out.take();
}

namespace {

// The table's properties, written or counted by `w`.
template <class Writer>
std::size_t saveInfo(Writer& w, const TraDizediInfo& info, const DeclaredClassNames* classNames) {
    // Each routine item is split into two blocks around its variables, because saveVariables
    // writes its own blocks inside the item; LoadFromBytes reads Variables as a property of the
    // routine.
    w.BeginCollection(u"Routines", info.Routines().Count());
    for (const auto& r : info.Routines()) {
        w.WriteBlock([&r](auto& e) {
            e.BeginItem();
            e.WriteString(u"Name", r->Name());
            e.BeginCollection(u"Variables", r->Variables().Count());
        });
        saveVariables(w, r->Variables(), classNames);
        w.WriteBlock([&r](auto& e) {
            e.WriteBoolean(u"IsFunction", r->IsFunction);
            e.WriteInteger(u"ArgCount", r->ArgCount);
            e.WriteInteger(u"ByRefArgMask", std::int32_t(r->ByRefArgMask));
            e.WriteInteger(u"ResultIndex", r->ResultIndex);
            e.WriteEnum(u"CallingConvention", r->CallingConvention);
            e.WriteString(u"ExternalDll", r->ExternalDll);
            e.WriteString(u"ExternalName", r->ExternalName);
            e.WriteString(u"ResultTypeDecl", r->ResultTypeDecl());
            e.WriteEnum(u"Visibility", r->Visibility);
            e.EndItem();
        });
    }
    // The globals follow all routines as a collection whose items saveVariables writes.
    w.BeginCollection(u"Globals", info.Globals().Count());
    saveVariables(w, info.Globals(), classNames);
    // The main routine is stored by name, not by position.
    w.WriteString(u"MainRoutineName", info.MainRoutine ? info.MainRoutine->Name() : s_noText);
    w.WriteString(u"ScriptClassName", info.ScriptClassName);
    w.WriteString(u"FormResource", info.FormResource);
    w.WriteEnum(u"Behavior", info.Behavior);
    w.WriteString(u"UnitName", info.UnitName);
    w.EndProperties();
    // Written bytes for the writer, counted bytes for the sizer: both walk the same calls.
    return w.Written();
}

} // namespace

// A null output only sizes the stream.
std::size_t TraDizediInfo::SaveTo(ByteWriter* out, const DeclaredClassNames* classNames) const {
    if (!out) {
        PropertySizer sizer;
        return saveInfo(sizer, *this, classNames);
    }
    PropertyWriter w(*out);
    return saveInfo(w, *this, classNames);
}

DeclaredClassNames TraDizediInfo::DeclaredClassNamesNow() const {
    // The classes first, each once (a run of variables of one class is the
    // usual case), then their names.
    std::vector<const TatClass*> declared;
    // Only a repeat of the class just taken is skipped here; other repeats go in sort and unique
    // below.
    const auto take = [&declared](const TatVariablesInfo& list) {
        for (const auto& v : list)
            if (v->DeclaredClass && (declared.empty() || declared.back() != v->DeclaredClass))
                declared.push_back(v->DeclaredClass);
    };
    for (const auto& r : m_routines)
        take(r->Variables());
    take(m_globals);
    // std::less gives a total order on pointers, which NameOf's binary search relies on.
    std::sort(declared.begin(), declared.end(), std::less<const TatClass*>());
    declared.erase(std::unique(declared.begin(), declared.end()), declared.end());
    DeclaredClassNames names;
    names.m_names.reserve(declared.size());
    // Each class's name is taken once, as it stands now, so a save uses these names even if a
    // class is renamed later.
    for (const TatClass* cls : declared)
        names.m_names.emplace_back(cls, cls->Name());
    return names;
}

// Binary search over the pointer-sorted pairs that DeclaredClassNamesNow built.
const QString& DeclaredClassNames::NameOf(const TatClass* cls) const {
    const auto at =
        std::lower_bound(m_names.begin(), m_names.end(), cls, [](const auto& entry, const TatClass* key) {
            return std::less<const TatClass*>()(entry.first, key);
        });
    // Every class the table declares was taken: the table is not changed
    // after its names are.
    Q_ASSERT(at != m_names.end() && at->first == cls);
    // A class not taken yields the empty text.
    return at != m_names.end() && at->first == cls ? at->second : s_noText;
}

// Reads the properties saveInfo writes; names it does not know are skipped.
void TraDizediInfo::LoadFromBytes(const QByteArray& bytes) {
    // Loading always starts from an empty table, so nothing of the earlier contents is mixed in.
    Clear();
    try {
        PropertyReader r(bytes);
        while (r.Next()) {
            const QString& p = r.Name();
            if (p == u"Routines") {
                const std::int32_t n = r.ReadCollectionCount();
                for (std::int32_t i = 0; i < n; ++i) {
                    // Each item becomes a fresh routine before its properties are read; Name may
                    // arrive after other properties.
                    TatRoutineInfo* routine = m_routines.Add();
                    while (r.Next()) {
                        const QString& q = r.Name();
                        if (q == u"Name")
                            routine->SetName(r.ReadString());
                        else if (q == u"Variables")
                            loadVariables(r, routine->Variables());
                        else if (q == u"IsFunction")
                            routine->IsFunction = r.ReadBoolean();
                        else if (q == u"ArgCount")
                            routine->ArgCount = r.ReadInteger();
                        else if (q == u"ByRefArgMask")
                            routine->ByRefArgMask = std::uint32_t(r.ReadInteger());
                        else if (q == u"ResultIndex")
                            routine->ResultIndex = r.ReadInteger();
                        else if (q == u"CallingConvention")
                            routine->CallingConvention =
                                enumIn<TatCallingConvention>(r.ReadEnum(), ccSafeCall);
                        else if (q == u"ExternalDll")
                            routine->ExternalDll = r.ReadString();
                        else if (q == u"ExternalName")
                            routine->ExternalName = r.ReadString();
                        else if (q == u"ResultTypeDecl")
                            routine->SetResultTypeDecl(r.ReadString());
                        else if (q == u"Visibility")
                            routine->Visibility = enumIn<TatRoutineVisibility>(r.ReadEnum(), rvPrivate);
                        else
                            r.Skip();
                    }
                }
            } else if (p == u"Globals") {
                loadVariables(r, m_globals);
            } else if (p == u"MainRoutineName") {
                // MainRoutineName comes after the Routines collection in the stream saveInfo
                // writes.
                SetMainRoutineName(r.ReadString());
            } else if (p == u"ScriptClassName") {
                ScriptClassName = r.ReadString();
            } else if (p == u"FormResource") {
                FormResource = r.ReadString();
            } else if (p == u"Behavior") {
                Behavior = enumIn<TraDizediBehavior>(r.ReadEnum(), sbForm);
            } else if (p == u"UnitName") {
                UnitName = r.ReadString();
            } else {
                r.Skip();
            }
        }
    } catch (...) {
        // A failed load leaves an empty table rather than a partial one, then passes the error on.
        Clear();
        throw;
    }
}

} // namespace vorn
