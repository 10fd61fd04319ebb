#pragma once

// The dialect-free code generation back end that a script unit carries: the
// instruction list that grows at its end, the four compile stacks of the front
// ends' handlers, named labels with forward references, the peephole merge of
// stores, member references of host calls, compile and run-time error reports
// with source positions, and the conversion of positions into rows and columns.

#include "engine/model/instruction.h"
#include "engine/model/variant.h"
#include "platform/rtti/ascii_name.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace vorn {

class TatSyntaxParser;
class TatClass;
class TatProperty;
class TatMethod;
class NamedItem;

// The compile stacks. The back end gives them no meaning.
enum TStackType : std::uint8_t {
    stPendingOperators = 0,
    stIdentifierList = 1,
    stContext = 2,
    stTempVariables = 3
};
constexpr int StackTypeCount = 4;
// "stPendingOperators", ...; as error texts name the stacks.
QString StackTypeName(TStackType type);

// Doubles an open-addressed table of the compile (a power of two in size, at
// least `least` entries): each entry in use moves to the first free slot from
// its hash. Out of line: a table grows once per doubling, and the look-ups
// that call this run far more often and need fewer registers without it.
template <class Entry, class Used, class HashOf>
[[gnu::noinline]] void GrowOpenTable(std::vector<Entry>& table, std::size_t least, Used used, HashOf hashOf) {
    std::vector<Entry> old = std::move(table);
    table.assign(std::max(old.size() * 2, least), Entry{});
    const std::size_t mask = table.size() - 1;
    for (Entry& entry : old) {
        if (!used(entry)) continue;
        std::size_t i = hashOf(entry) & mask;
        while (used(table[i]))
            i = (i + 1) & mask;
        table[i] = std::move(entry);
    }
}

// One entry of a compile stack. Index is -1 for a delimiter (a Null entry),
// else the entry below's Index + 1 (0 at the bottom).
struct TStackElement {
    TStackElement* Previous = nullptr;
    Variant Element;
    std::int32_t Index = 0;
};

// A named jump target. Address is the index of the instruction that was last
// when the label was defined (-1 while undefined); the target is the one after.
struct TLabelSpec {
    TLabelSpec() : Name() {}
    ~TLabelSpec() {
        if (named()) Name.~CodeText();
    }
    TLabelSpec(const TLabelSpec&) = delete;
    TLabelSpec& operator=(const TLabelSpec&) = delete;

    union {
        // A generated label gets it when something asks for it by name. One
        // pointer: a script makes thousands of labels, and a routine's name
        // is the text its instructions share already.
        CodeText Name;
        // A generated label not yet named: the numbers its name is made of
        // and the kind of its texts. The low bit is set (a text's address
        // never has it), the kind is in the 8 bits above it, the second
        // number in the 23 above those and the first number in the high 32.
        // A label whose kind or second number does not fit is named when it
        // is made.
        std::uint64_t m_parts;
    };
    std::int32_t Address = -1;
    // The queued references: the last one registered, in a ring through the
    // generator's reference pool whose next entry is the first (-1: none).
    std::int32_t m_lastRef = -1;

    // Whether Name holds the name (its word read as it is stored).
    bool named() const {
        std::uint64_t word = 0;
        std::memcpy(&word, &m_parts, sizeof word);
        return !(word & 1);
    }
    // The parts of a label not yet named.
    std::uint32_t kind() const { return std::uint32_t(m_parts >> 1) & 0xFF; }
    std::int32_t first() const { return std::int32_t(std::uint32_t(m_parts >> 32)); }
    std::int32_t second() const { return std::int32_t(std::uint32_t(m_parts)) >> 9; }
};
// A script makes thousands of labels, and they live as long as its code.
static_assert(sizeof(CodeText) == sizeof(std::uint64_t));
static_assert(sizeof(TLabelSpec) == 16);

enum TDataOperation : std::uint8_t { doRead, doWrite, doExec, doAddr };

// What a front end hands to the scripter's unknown-element hook.
struct TElementContext {
    bool HasArgList = false;
    bool HasUpnode = false;
    bool HasSubNode = false;
    bool IsNewClause = false;
    TDataOperation Operation = doRead;
    std::int32_t ArgCount = 0;
    std::int32_t IdxCount = 0;
    bool RepeatChecking = false;
    QString ElementName;
    TatClass* CurrentClass = nullptr;
};

class CodeGenerator {
public:
    CodeGenerator();
    virtual ~CodeGenerator();
    CodeGenerator(const CodeGenerator&) = delete;
    CodeGenerator& operator=(const CodeGenerator&) = delete;

    // ---- instruction list
    TSimplifiedCode* FirstInstruction() const { return m_first; }
    TSimplifiedCode* LastInstruction() const { return m_last; }
    // Index of the last instruction; -1 while the list is empty.
    int CodeLine() const { return m_codeLine; }
    // Appends a zero-filled instruction with that operation code and returns it.
    TSimplifiedCode* AppendInstruction(TInstruction opCode) {
        TSimplifiedCode* code =
            m_freeRecord != m_recordsEnd ? new (m_freeRecord++) TSimplifiedCode : firstOfNewBlock();
        code->OpCode = opCode;
        AppendInstruction(code);
        return code;
    }
    // Links an existing record (for example one that RemoveLastInstruction
    // returned) as the new last instruction.
    void AppendInstruction(TSimplifiedCode* instruction) {
        instruction->Next = nullptr;
        if (m_last)
            m_last->Next = instruction;
        else
            m_first = instruction;
        m_last = instruction;
        ++m_codeLine;
    }
    // Unlinks the last instruction and returns it; the list keeps at least
    // one instruction (an internal error otherwise). The record stays owned by
    // the generator and is freed with the list, appended again or not.
    TSimplifiedCode* RemoveLastInstruction();
    // Frees the whole list; CodeLine -1.
    void ClearInstructions();

    // ---- compile stacks
    void StackPush(TStackType type, const Variant& value);
    void StackPushDelimitter(TStackType type);
    // Popping or viewing an empty stack is reported as the run-time error
    // "Empty stack when trying to pop element <stack name>" and always raises.
    Variant StackPop(TStackType type);
    QString StackPopAsString(TStackType type);
    double StackPopAsDouble(TStackType type);
    std::int32_t StackPopAsInt(TStackType type);
    bool StackPopAsBool(TStackType type);
    Variant StackView(TStackType type);
    std::int32_t StackViewAsInt(TStackType type);
    bool StackDelimitterFound(TStackType type);
    void EmptyStack(TStackType type);
    // The top entry itself (null when empty), to walk Previous without popping.
    TStackElement* GetStack(TStackType type) const { return m_stacks[type]; }
    void ClearStacks();

    // ---- labels
    // First label of that name (ASCII case ignored), or null.
    TLabelSpec* FindLabelSpec(const QString& name) const;
    TLabelSpec* NewLabelSpec(const QString& name);
    // Call right after appending the referring instruction: the label's
    // Address + 1 when it is defined (also written into the last instruction's
    // vInteger), else 0 with the reference queued until the label is defined.
    std::int32_t RegisterReference(const QString& name);
    // Defines (or redefines) the label at CodeLine: its target is the next
    // instruction appended. Queued references are resolved.
    void DefineReferenceAddress(const QString& name);
    // The same for a name held as an instruction's text: a new label shares it.
    void DefineReferenceAddress(const CodeText& name);
    // A label the front ends generate, named <prefix><first>[<infix><second>]
    // ("@EndIf3", "@Case2Branch1"). It is the label of that name, found by
    // its parts: a new one is indexed by name only when a look-up by name needs it.
    struct GeneratedLabel {
        const char* prefix;
        std::int32_t first;
        const char* infix = nullptr;
        std::int32_t second = 0;
        // The label's name; the front ends name their hidden variables
        // ("#Case3") the same way.
        QString name() const;
    };
    std::int32_t RegisterReference(const GeneratedLabel& label);
    void DefineReferenceAddress(const GeneratedLabel& label);
    void ClearLabelSpecs();
    // After the code is generated: frees what only generation uses (the
    // table that finds generated labels by their parts, the queue of
    // references once SolveUndefinedReferences left none waiting). The labels
    // themselves stay and are found by name.
    void ReleaseGenerationTables();
    int LabelSpecCount() const { return int(m_labelCount); }
    TLabelSpec* LabelSpecs(int index) const;
    // After the tree scan: labels still referenced but never defined resolve
    // to a routine of the original script (debug scripts) or are reported as
    // "Unknown method ou subroutine: '%s'".
    void SolveUndefinedReferences();

    // ---- stores
    // Emits the store of the value on top of the machine stack into variable
    // `index`, merging it with the push just emitted where it can: constants
    // become inStoreVarInteger/Double/String/Const, a pushed local inCopyVar
    // (the Ref forms for a by-reference destination). Globals are never merged.
    // Inline: it runs for every store the front ends compile.
    void EmitStoreVar(std::int32_t index, const CodeText& name, bool global, bool byRef) {
        if (global)
            emitGlobalStore(index, name, byRef);
        else
            mergeOrAppendStore(index, name, byRef);
    }
    // inVarTest of a case branch against the case variable (its name as the
    // instruction's text, which a test of the same variable shares).
    void OptimizeVarTest(std::int32_t caseVarIndex, const CodeText& caseVarName, const QString& jumpLabel,
                         std::uint8_t condition);
    void OptimizeVarTest(std::int32_t caseVarIndex, const CodeText& caseVarName,
                         const GeneratedLabel& jumpLabel, std::uint8_t condition);

    // ---- host members
    // Member reference of a host call: kind + 4 * member index + 131072 *
    // class index (the kind alone without a member: bound late by name).
    void RelativeGetterRef(TatProperty* property, TSimplifiedCode* instruction);
    void RelativeSetterRef(TatProperty* property, TSimplifiedCode* instruction);
    void RelativeMethodRef(TatMethod* method, TSimplifiedCode* instruction);

    // ---- errors
    // Reports a compile error at a 1-based source position (nothing in a
    // silent compile).
    void CompileError(const QString& message, std::int32_t position);
    void CompileError(const QString& message, int row, int col);
    // Hands a run-time error to the owner's error path (which raises when there is one).
    void RuntimeError(const QString& message);

    // ---- positions
    // Rewrites every instruction's character position into (column shl 20) +
    // row once per compile (see ExpandedDebugInfo); deferred positions are
    // rewritten from the text they were deferred with.
    void ExpandDebugPositions();
    // Once the code of a compile is final: its positions are rewritten when
    // first read (ReadyDebugPositions), from the parser's text as it is now,
    // which is kept until then (the parser may be given another text first).
    void DeferDebugPositions();
    // Every reader of the instructions' positions calls this first: it
    // rewrites deferred positions, and does nothing otherwise.
    void ReadyDebugPositions() const {
        if (m_positionsDeferred) [[unlikely]]
            expandDeferredPositions();
    }
    // Whether the positions are rows and columns; deferred ones are rewritten
    // first, since whoever asks reads them next.
    bool ExpandedDebugInfo() const {
        ReadyDebugPositions();
        return m_expandedDebugInfo;
    }
    // Rows and columns, now or on the first read: no expansion is due.
    bool DebugPositionsSettled() const { return m_expandedDebugInfo || m_positionsDeferred; }
    // Row and column (from 1) of a 0-based offset into the source lines.
    void GetRowColFromSource(int offset, int& row, int& col) const;
    void GetRowColFromInst(const TSimplifiedCode* instruction, int& row, int& col) const;
    void GetRowColFromInstStrings(const QStringList& lines, const TSimplifiedCode* instruction, int& row,
                                  int& col) const;
    // ".\r\nSource position: row,col" for an instruction's debug position.
    QString ErrorComplement(std::int32_t position) const;

    // ---- state
    bool SilentCompilation() const { return m_silentCompilation; }
    bool IsDebugScript() const { return m_isDebugScript; }
    void SetIsDebugScript(bool value);
    // First number of generated labels after a Clear: 100000 in debug scripts.
    std::int32_t CounterInit() const { return m_isDebugScript ? 100000 : 0; }
    // Position stamped on instructions and errors: the node being scanned.
    std::int32_t ScanningInputPos() const;
    // The entry instruction of an original script's routine that a debug
    // script calls (inCall); null for an ordinary call.
    TSimplifiedCode* ExternalCallTarget(const TSimplifiedCode& call) const;

protected:
    // The parser whose source and scanning position the back end reads.
    virtual TatSyntaxParser* CodeParser() const = 0;
    // Hands a compile error to the owner's error path (nothing when it has none).
    virtual void ReportCompileError(const QString& message, int row, int col) = 0;
    // Hands a run-time error to the owner's error path; may return when there
    // is none, in which case the back end raises it itself.
    virtual void ReportRuntimeError(const QString& message) = 0;
    // Debug scripts: the entry instruction of the original script's routine
    // of that name, or null.
    virtual TSimplifiedCode* OriginalRoutineEntry(const QString& /*name*/) const { return nullptr; }

    // Everything the back end holds for one compile: code, labels, stacks,
    // external targets, the expansion flag.
    void ResetCodeGeneration();
    void SetSilentCompilation(bool value) { m_silentCompilation = value; }
    // A pop or view of an empty compile stack: reported as a run-time error and raised.
    [[noreturn]] void EmptyStackError(TStackType type);
    void SetExpandedDebugInfo(bool value);

private:
    // A label's index + 1 in the tables that find labels (0: none), half the
    // size of a pointer.
    using LabelNumber = std::uint32_t;
    TStackElement* checkedTop(TStackType type);
    TStackElement* newElement();
    void releaseElement(TStackElement* element);
    void mergeOrAppendStore(std::int32_t index, const CodeText& name, bool byRef);
    void emitGlobalStore(std::int32_t index, const CodeText& name, bool byRef);
    void writeMemberRef(const NamedItem* member, std::int32_t memberIndex, TatClass* cls, MemberRefKind kind,
                        TSimplifiedCode* instruction);
    // `text`, when given, is the name as an instruction's text (a new label shares it).
    TLabelSpec* findOrCreateLabel(const QString& name, const CodeText* text = nullptr);
    TLabelSpec* findOrCreateLabel(const GeneratedLabel& label);
    TLabelSpec* findOrCreateLabelSlow(const GeneratedLabel& label, std::uint32_t kind);
    // A new label, unnamed, or named so (not entered in the index by name).
    TLabelSpec* addLabel();
    TLabelSpec* addLabel(const QString& name);
    TLabelSpec* addLabel(const CodeText& name);
    void indexGeneratedLabels() const;
    // Gives a generated label its name (made from its parts).
    void nameLabel(TLabelSpec& label) const;
    std::int32_t registerReference(TLabelSpec* label);
    void defineReferenceAddress(TLabelSpec* label);
    void appendVarTest(std::int32_t caseVarIndex, const CodeText& caseVarName, TLabelSpec* label,
                       std::uint8_t condition);
    // Starts a new block of records (the last one is full) and makes its first.
    TSimplifiedCode* firstOfNewBlock();
    void freeInstructions();

    TSimplifiedCode* m_first = nullptr;
    TSimplifiedCode* m_last = nullptr;
    int m_codeLine = -1;
    // The records live in blocks that grow with the list and are freed with
    // it: no allocation per instruction, and records of one routine close together.
    struct InstructionBlock {
        TSimplifiedCode* records;
        std::size_t capacity;
    };
    std::vector<InstructionBlock> m_blocks;
    // The unused records of the last block: [m_freeRecord, m_recordsEnd).
    TSimplifiedCode* m_freeRecord = nullptr;
    TSimplifiedCode* m_recordsEnd = nullptr;

    TStackElement* m_stacks[StackTypeCount] = {};
    // Popped entries kept for reuse: handlers push and pop for every name and
    // operator, so a compile allocates only while its stacks grow.
    TStackElement* m_freeElements = nullptr;

    // The labels in the order they were made, in blocks that never move.
    static constexpr std::size_t LabelBlockSize = 256;
    std::vector<std::unique_ptr<TLabelSpec[]>> m_labelBlocks;
    std::size_t m_labelCount = 0;
    // The unused labels of the last block: [m_freeLabel, m_labelsEnd).
    TLabelSpec* m_freeLabel = nullptr;
    TLabelSpec* m_labelsEnd = nullptr;
    TLabelSpec& labelAt(std::size_t index) const {
        return m_labelBlocks[index / LabelBlockSize][index % LabelBlockSize];
    }
    // The label of a number (index + 1) that the tables below hold.
    TLabelSpec& labelNumbered(LabelNumber number) const { return labelAt(number - 1); }
    // The queued references of all labels (the referencing instruction, null
    // when the list was empty): each label rings its own. A label's ring is
    // free again once the label is defined: new references reuse it, so
    // that the queue holds about the references of one routine.
    struct QueuedRef {
        TSimplifiedCode* code;
        std::int32_t next;
    };
    std::vector<QueuedRef> m_refs;
    std::int32_t m_freeRefs = -1; // a chain of unused entries of m_refs
    // SolveUndefinedReferences left no reference waiting (until the next clear).
    bool m_referencesSolved = false;
    // First label of each name, for constant-time look-ups in big scripts.
    // Generated labels enter it (in the order they were made) only when a
    // look-up by name comes: most are never looked up by name. The labels
    // from m_indexedLabelCount on have not been entered yet, but those named
    // by text, which enter it when they are made.
    // An open-addressed table (a power of two in size; a free slot has no
    // label), names compared ignoring case.
    struct LabelIndexEntry {
        std::uint32_t hash = 0; // the low bits of the name's hash
        LabelNumber label = 0;  // its Name is the entry's name (0: a free slot)
    };
    mutable std::vector<LabelIndexEntry> m_labelIndex;
    mutable std::size_t m_labelIndexCount = 0;
    mutable std::size_t m_indexedLabelCount = 0;
    // The entry of that name in m_labelIndex, or the free one where it goes
    // (the table has room for it); `hash` is set to the name's.
    LabelIndexEntry& labelIndexEntry(const QString& name, std::uint32_t& hash) const;
    // Enters the label under that name unless the name has one already.
    void indexLabel(const QString& name, LabelNumber label) const;
    // FindLabelSpec's label by its number (0: none).
    LabelNumber findLabelNumber(const QString& name) const;
    // A label named by text begins with "@" as generated ones do: a new
    // generated label may then have that name already.
    bool m_textLabelLikeGenerated = false;
    // Generated labels by their parts. The texts of prefix and infix become a
    // kind number (equal texts at different addresses are one kind), so that
    // a key is three numbers.
    struct GeneratedKey {
        std::uint32_t kind;
        std::int32_t first;
        std::int32_t second;
    };
    struct GeneratedSlot {
        GeneratedKey key{};
        LabelNumber label = 0; // 0: a free slot
    };
    std::uint32_t labelKind(const char* prefix, const char* infix) {
        const KindEntry* cached = kindCacheSet(prefix, infix);
        if (cached[0].kind && cached[0].prefix == prefix && cached[0].infix == infix) return cached[0].kind;
        if (cached[1].kind && cached[1].prefix == prefix && cached[1].infix == infix) return cached[1].kind;
        return uncachedLabelKind(prefix, infix);
    }
    std::uint32_t uncachedLabelKind(const char* prefix, const char* infix);
    // The slot of a generated label (0 when the label is new).
    LabelNumber& generatedSlot(const GeneratedKey& key);
    std::vector<GeneratedSlot> m_generatedSlots;
    std::size_t m_generatedCount = 0;
    // Labels by kind (kind - 1), indexed by their first number less the
    // kind's first one. A kind of two numbers holds, for each first number,
    // the labels of the first few second numbers from the kind's first one.
    // Numbers outside these runs go to the table above.
    static constexpr std::size_t PairRun = 4;
    struct Pairs {
        LabelNumber bySecond[PairRun] = {};
    };
    struct NumberedKind {
        std::int32_t base = 0;
        std::int32_t secondBase = 0;
        bool started = false;
        std::vector<LabelNumber> labels; // a kind of one number
        std::vector<Pairs> pairs;        // a kind of two
    };
    static constexpr std::int64_t MaxNumberedRun = 1 << 16;
    std::vector<NumberedKind> m_numberedKinds;
    // The label made (or, while labels named by text may have its name,
    // found), its number written to `slot`.
    TLabelSpec* createGeneratedLabel(const GeneratedLabel& label, std::uint32_t kind, LabelNumber& slot);
    // What createGeneratedLabel does when the label is named when made or
    // needs a new block (out of line).
    TLabelSpec* createGeneratedLabelSlow(const GeneratedLabel& label, std::uint32_t kind, LabelNumber& slot);
    // The kinds met in this compile, by the addresses of their parts (a
    // cache of two ways) and by their texts, and the texts themselves (by
    // kind - 1) that name the labels of a kind.
    struct KindEntry {
        const char* prefix = nullptr;
        const char* infix = nullptr;
        std::uint32_t kind = 0; // 0: an empty entry
    };
    struct KindTexts {
        QByteArray prefix;
        QByteArray infix;
        bool hasInfix = false;
    };
    KindEntry m_kindCache[64] = {};
    // The two cache entries a prefix and infix may have, chosen by their
    // addresses (the one used last first): two kinds a routine's statements
    // take in turn may fall on the same pair.
    KindEntry* kindCacheSet(const char* prefix, const char* infix) {
        const std::uint64_t addresses = (std::uint64_t(std::uintptr_t(prefix)) * 0x9E3779B97F4A7C15ull) ^
                                        std::uint64_t(std::uintptr_t(infix));
        return &m_kindCache[((addresses * 0x9E3779B97F4A7C15ull) >> 59) * 2];
    }
    std::vector<KindEntry> m_kinds;
    std::vector<KindTexts> m_kindTexts;
    std::unordered_map<const TSimplifiedCode*, TSimplifiedCode*> m_externalTargets;

    // Rewrites the positions of the records from m_first to m_last from `text`.
    void expandPositions(const QString& text) const;
    void expandDeferredPositions() const;

    bool m_silentCompilation = false;
    // Written by the first reader of deferred positions, which may hold the
    // generator const.
    mutable bool m_expandedDebugInfo = false;
    mutable bool m_positionsDeferred = false;
    // The text deferred positions are rewritten from; null once they are.
    mutable QString m_positionsText;
    bool m_isDebugScript = false;
};

// Inline in EmitStoreVar, which runs for every store of a local.
inline void CodeGenerator::mergeOrAppendStore(std::int32_t index, const CodeText& name, bool byRef) {
    TSimplifiedCode* last = m_last;
    const auto pick = [byRef](TInstruction plain, TInstruction ref) { return byRef ? ref : plain; };
    switch (last ? last->OpCode : inPrepare) {
    case inPushInteger:
        last->OpCode = pick(inStoreVarInteger, inStoreVarRefInteger);
        last->vInteger = index;
        last->vString = name;
        return;
    case inPushDouble:
        last->OpCode = pick(inStoreVarDouble, inStoreVarRefDouble);
        last->vInteger = index;
        last->vString = name;
        return;
    case inPushString:
    case inPushConst:
        last->OpCode = last->OpCode == inPushString ? pick(inStoreVarString, inStoreVarRefString)
                                                    : pick(inStoreVarConst, inStoreVarRefConst);
        last->vInteger = index;
        // vString: the constant's text followed by the variable's name.
        last->vInteger3 = std::int32_t(last->vString.size());
        last->vString += name.text();
        return;
    case inPushVar:
        last->OpCode = pick(inCopyVar, inCopyVarRef);
        last->vInteger2 = index;
        last->vInteger3 = std::int32_t(last->vString.size());
        last->vString += name.text();
        return;
    default:
        break;
    }
    TSimplifiedCode* code = AppendInstruction(pick(inStoreVar, inStoreVarRef));
    code->vInteger = index;
    code->vString = name;
    code->vDebugInfo = ScanningInputPos();
}

} // namespace vorn
