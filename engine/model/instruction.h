#pragma once

#include "engine/model/method_pointer.h"

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorn {

// The operation codes, in their fixed order: the numbers are stored in the
// compiled-code stream and index the machine's handler table.
enum TInstruction : std::uint8_t {
    inPrepare,
    inPushInteger,
    inPushDouble,
    inPushString,
    inPushConst,
    inPushOutput,
    inPushClass,
    inDuplicate,
    inDuplicate2,
    inDrop,
    inSwap2,
    inOperNE,
    inOperGE,
    inOperLE,
    inOperEqual,
    inOperGreater,
    inOperLess,
    inOperAdd,
    inOperConcat,
    inOperSub,
    inOperOr,
    inOperXor,
    inOperMul,
    inOperSlash,
    inOperDiv,
    inOperMod,
    inOperAnd,
    inOperShl,
    inOperShr,
    inOperExp,
    inOperIs,
    inOperNeg,
    inOperNot,
    inJumpIfFalse,
    inJumpIfTrue,
    inJump,
    inStoreVar,
    inStoreVarRef,
    inStoreIdxVar,
    inStoreIdxVarRef,
    inStoreVarInteger,
    inStoreVarRefInteger,
    inStoreVarDouble,
    inStoreVarRefDouble,
    inStoreVarString,
    inStoreVarRefString,
    inStoreVarConst,
    inStoreVarRefConst,
    inCopyVar,
    inCopyVarRef,
    inStoreInput,
    inPushVar,
    inPushIdxVar,
    inPushVarByRef,
    inVarTest,
    inVarTestInteger,
    inVarTestDouble,
    inVarTestString,
    inVarTestVar,
    inStoreGlobalVar,
    inStoreGlobalIdxVar,
    inPushGlobalVar,
    inPushGlobalIdxVar,
    inPushGlobalVarByRef,
    inCall,
    inRet,
    inExecFun,
    inCallProc,
    inTryFinally,
    inTryExcept,
    inCallClassProc,
    inBreakPoint,
    inAbort,
    inArrayOf,
    inCastClass,
    inWithObject,
    inGlobalPrepare,
    inTestIfFalse,
    inTestIfTrue,
    inSaveStackValue,
    inLoadStackValue,
    inInitArray,
    inCopyGlobalVar,
};

constexpr int InstructionCount = 83;
static_assert(inCopyGlobalVar + 1 == InstructionCount);

// "inPrepare", "inPushInteger", ...; an empty text for a number above 82.
QString InstructionName(int opCode);
// The name without the leading "in" ("Prepare"), as error texts show it.
QString InstructionShortName(int opCode);
// An instruction as run-time errors and code listings show it: its short name,
// then vInteger, vByte, vInteger2 and vInteger3 in hexadecimal (32 bits) and
// vString, e.g. "CallProc ($FFFFFFFF,$1,$0,$0,'Foo')".
QString InstructionText(int opCode, std::int32_t integer, std::uint8_t byteValue, std::int32_t integer2,
                        std::int32_t integer3, const QString& text);

// The prefix of the hidden variable that holds a for loop's stop value
// ("#ForStop1"): the front ends declare it, and the machine recognises a
// loop's step by it.
inline constexpr char kForStopVariablePrefix[] = "#ForStop";

// Constant codes of inPushConst, inStoreVarConst and inStoreVarRefConst (vByte).
enum ConstantCode : std::uint8_t { ccTrue = 0, ccFalse = 1, ccNull = 2, ccUnassigned = 3, ccNil = 4 };

// A text operand of an instruction: one pointer in the record to a shared,
// unchangeable text (none for the empty text). It reads as a QString. While a
// CodeTextPool is open on the thread, equal texts share one copy: a compile
// names the same variables and routines on many instructions.
class CodeText {
public:
    CodeText() = default;
    CodeText(const QString& text) { assign(text); }
    CodeText(const CodeText& other) noexcept : m_node(other.m_node) { retain(m_node); }
    CodeText(CodeText&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
    CodeText& operator=(const QString& text) {
        assign(text);
        return *this;
    }
    CodeText& operator=(const CodeText& other) noexcept {
        retain(other.m_node);
        release(std::exchange(m_node, other.m_node));
        return *this;
    }
    CodeText& operator=(CodeText&& other) noexcept {
        std::swap(m_node, other.m_node);
        return *this;
    }
    CodeText& operator+=(const QString& text) {
        if (!text.isEmpty()) assign(this->text() + text);
        return *this;
    }
    ~CodeText() { release(m_node); }

    const QString& text() const { return m_node ? m_node->text : s_none; }
    operator const QString&() const { return text(); }
    qsizetype size() const { return m_node ? m_node->text.size() : 0; }
    bool isEmpty() const { return !m_node; }
    QString left(qsizetype n) const { return text().left(n); }
    int compare(const QString& other, Qt::CaseSensitivity cs = Qt::CaseSensitive) const {
        return text().compare(other, cs);
    }
    friend bool operator==(const CodeText& a, const QString& b) { return a.text() == b; }

private:
    friend class CodeTextPool;
    struct Block;
    struct Node {
        std::atomic<int> refs{1};
        std::uint32_t hash = 0; // set by the pool that made it
        Block* block = nullptr; // the pool's block it sits in; none for a node of its own
        QString text;
    };
    static constinit const QString s_none;
    static void retain(Node* node) noexcept {
        if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(Node* node) noexcept {
        if (node && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(node);
    }
    static void destroy(Node* node) noexcept;
    void assign(const QString& text);
    Node* m_node = nullptr;
};

// Makes the texts assigned to instructions on this thread, while it lives,
// share one copy per distinct text. Pools nest: the innermost one serves.
class CodeTextPool {
public:
    CodeTextPool();
    ~CodeTextPool();
    CodeTextPool(const CodeTextPool&) = delete;
    CodeTextPool& operator=(const CodeTextPool&) = delete;

private:
    friend class CodeText;
    CodeText::Node* shared(const QString& text);
    CodeText::Node* lookup(const QString& text);
    CodeText::Node* newNode(const QString& text, std::uint32_t hash);
    void grow();

    // Open addressing over a power-of-two table; null is a free slot.
    std::vector<CodeText::Node*> m_slots;
    std::size_t m_count = 0;
    // New nodes are cut from blocks rather than allocated one by one; a block
    // goes when its last node goes and the pool no longer cuts from it.
    CodeText::Block* m_block = nullptr;
    std::size_t m_blockUsed = 0;
    // The front ends pass the same shared text many times: the node last found
    // for a text's storage, checked by that storage (which the node keeps alive).
    static constexpr std::size_t RecentSize = 64;
    CodeText::Node* m_recent[RecentSize] = {};
    CodeTextPool* m_previous = nullptr;
};

namespace instruction_detail {
class SideWord;
}

// The handler the linker binds to an instruction: one pointer to a shared
// method pointer. Every instruction of a list gets the same handler: copies of
// one SharedProc (or a SharedProcBinder) share its copy. It reads as a
// TGenericProc. The shared copy also carries the stamp of the link that bound
// it (0 for none), which tells a machine whether it linked the instruction.
class SharedProc {
public:
    SharedProc() = default;
    SharedProc(const SharedProc& other) noexcept : m_node(other.m_node) { retain(m_node); }
    SharedProc& operator=(const SharedProc& other) noexcept {
        retain(other.m_node);
        release(std::exchange(m_node, other.m_node));
        return *this;
    }
    SharedProc& operator=(const TGenericProc& proc);
    ~SharedProc() { release(m_node); }

    operator TGenericProc() const { return m_node ? m_node->proc : TGenericProc{}; }
    friend bool operator==(const SharedProc& a, const TGenericProc& b) { return TGenericProc(a) == b; }

private:
    friend class SharedProcBinder;
    friend class InstructionHandler;
    friend class InstructionSide;
    friend class instruction_detail::SideWord;
    struct Node {
        std::atomic<int> refs{1};
        std::uint32_t stamp = 0;
        TGenericProc proc;
    };
    // A node for `proc` and `stamp`; none when both are empty.
    static Node* make(const TGenericProc& proc, std::uint32_t stamp) {
        return proc == TGenericProc{} && !stamp ? nullptr : new Node{{1}, stamp, proc};
    }
    static void retain(Node* node) noexcept {
        if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(Node* node) noexcept {
        if (node && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node;
    }
    Node* m_node = nullptr;
};

class InstructionSide;

namespace instruction_detail {

// What few instructions have: the member's class name of a host-member call,
// the second resolved target (try instructions, tested texts, host-call
// sites), the second integer operand and the second operand word. An
// instruction that has one of them keeps its handler here too.
struct SideNode {
    SharedProc handler;
    CodeText text2;
    void* target2 = nullptr;
    std::int64_t word2 = 0;
    std::int32_t integer1 = 0;
};
static_assert(alignof(SideNode) >= 2);

// The one word of an instruction shared by its handler (Compute), its class
// name and second target (vString2), its second integer (vInteger1) and its
// second operand word (vSave2, the data of vProc): null, the handler's shared
// node, or (when the instruction has a side node) that node's address plus
// one. The members are views of this word; only the instruction makes, copies
// and frees what it points to.
class SideWord {
public:
    SideWord(const SideWord&) = delete;

protected:
    SideWord() = default;
    ~SideWord() = default;
    SideNode* side() const { return m_word & 1 ? reinterpret_cast<SideNode*>(m_word - 1) : nullptr; }
    SharedProc::Node* handler() const {
        return m_word & 1 ? side()->handler.m_node : reinterpret_cast<SharedProc::Node*>(m_word);
    }
    // Takes over a reference to `node` and lets the previous handler go.
    void setHandler(SharedProc::Node* node) noexcept {
        SharedProc::Node* previous = nullptr;
        if (SideNode* node2 = side())
            previous = std::exchange(node2->handler.m_node, node);
        else
            previous = reinterpret_cast<SharedProc::Node*>(
                std::exchange(m_word, reinterpret_cast<std::uintptr_t>(node)));
        SharedProc::release(previous);
    }
    SideNode& ensureSide();

    std::uintptr_t m_word;

private:
    friend class vorn::InstructionSide;
};

} // namespace instruction_detail

// The handler of an instruction (its Compute member), set by the linker.
// An assignment of an equal handler keeps the record's; one of another
// handler keeps the record's link stamp.
class InstructionHandler : public instruction_detail::SideWord {
public:
    InstructionHandler& operator=(const InstructionHandler& other) { return *this = TGenericProc(other); }
    InstructionHandler& operator=(const TGenericProc& proc);
    InstructionHandler& operator=(const SharedProc& proc);
    operator TGenericProc() const {
        const SharedProc::Node* node = handler();
        return node ? node->proc : TGenericProc{};
    }
    friend bool operator==(const InstructionHandler& a, const TGenericProc& b) {
        return TGenericProc(a) == b;
    }
    // The stamp of the link that bound the handler; 0 when none did.
    std::uint32_t stamp() const {
        const SharedProc::Node* node = handler();
        return node ? node->stamp : 0;
    }

private:
    friend class vorn::InstructionSide;
    friend class SharedProcBinder;
    InstructionHandler() = default;
};

// The member's class name of a host-member call, with the second resolved
// target (the instruction's vString2 member). It reads as the text, as a
// CodeText does; a copied instruction has a copy of its own.
class CodeTextAndTarget : public instruction_detail::SideWord {
public:
    CodeTextAndTarget& operator=(const CodeTextAndTarget& other) {
        *this = other.text();
        setTarget(other.target());
        return *this;
    }
    CodeTextAndTarget& operator=(const QString& text) {
        if (instruction_detail::SideNode* node = side())
            node->text2 = text;
        else if (!text.isEmpty())
            ensureSide().text2 = text;
        return *this;
    }

    const QString& text() const {
        const instruction_detail::SideNode* node = side();
        return node ? node->text2.text() : s_none;
    }
    operator const QString&() const { return text(); }
    qsizetype size() const {
        const instruction_detail::SideNode* node = side();
        return node ? node->text2.size() : 0;
    }
    bool isEmpty() const { return size() == 0; }
    QString left(qsizetype n) const { return text().left(n); }
    friend bool operator==(const CodeTextAndTarget& a, const QString& b) { return a.text() == b; }

    void* target() const {
        const instruction_detail::SideNode* node = side();
        return node ? node->target2 : nullptr;
    }
    void setTarget(void* target) {
        if (instruction_detail::SideNode* node = side())
            node->target2 = target;
        else if (target)
            ensureSide().target2 = target;
    }

private:
    friend class vorn::InstructionSide;
    CodeTextAndTarget() = default;
    static constinit const QString s_none;
};

namespace instruction_detail {

// A number kept in the side node (`Field`): reads and assigns as a `T`; 0
// needs no node.
template <class T, T SideNode::*Field> class SideNumber : public SideWord {
public:
    SideNumber& operator=(const SideNumber& other) { return *this = T(other); }
    SideNumber& operator=(T value) {
        if (SideNode* node = side())
            node->*Field = value;
        else if (value)
            ensureSide().*Field = value;
        return *this;
    }
    operator T() const {
        const SideNode* node = side();
        return node ? node->*Field : 0;
    }

protected:
    friend class vorn::InstructionSide;
    SideNumber() = default;
};

} // namespace instruction_detail

// The second integer operand (the instruction's vInteger1 member): the index
// count of a host-member call, the finally blocks a jump leaves, the tested
// variable of inVarTestDouble.
using InstructionInteger1 =
    instruction_detail::SideNumber<std::int32_t, &instruction_detail::SideNode::integer1>;

// The second operand word (the instruction's vSave2 member): the member
// reference of a host-member call before linking, the data of its procedure
// after. Only those calls (and a debugger's break instruction) set it.
using InstructionWord2 = instruction_detail::SideNumber<std::int64_t, &instruction_detail::SideNode::word2>;

struct TSimplifiedCode;

// The machine procedure of a linked host-member call (the instruction's vProc
// member): its code is the first operand word, its data the second. Reads
// and assigns as a TGenericProc; `code` and `data` read and assign each word.
class InstructionProc {
public:
    class CodeWord {
    public:
        CodeWord(const CodeWord&) = delete;
        CodeWord& operator=(const CodeWord& other) { return *this = TGenericProc::Code(other); }
        inline CodeWord& operator=(TGenericProc::Code code);
        inline operator TGenericProc::Code() const;

    private:
        friend class InstructionProc;
        CodeWord() = default;
    };
    class DataWord : public InstructionWord2 {
    public:
        DataWord& operator=(const DataWord& other) { return *this = static_cast<void*>(other); }
        DataWord& operator=(void* data) {
            InstructionWord2::operator=(std::int64_t(reinterpret_cast<std::uintptr_t>(data)));
            return *this;
        }
        template <class T> operator T*() const {
            return static_cast<T*>(reinterpret_cast<void*>(std::uintptr_t(std::int64_t(*this))));
        }
        template <class T> friend bool operator==(const DataWord& a, T* b) {
            return static_cast<const void*>(a) == static_cast<const void*>(b);
        }

    private:
        friend class InstructionProc;
        DataWord() = default;
    };
    union {
        CodeWord code;
        DataWord data;
    };

    InstructionProc(const InstructionProc&) = delete;
    InstructionProc& operator=(const InstructionProc& other) { return *this = TGenericProc(other); }
    InstructionProc& operator=(const TGenericProc& proc) {
        code = proc.code;
        data = proc.data;
        return *this;
    }
    operator TGenericProc() const { return {code, data}; }

private:
    friend class vorn::InstructionSide;
    InstructionProc() = default;
};

// Binds the records of a list to one handler, as a linker does, with the
// link's stamp: the references are counted once for the whole list instead of
// once per record, which makes a binding a compare and a store. Takes `count`
// references up front; the ones not handed out go back when the binder ends.
class SharedProcBinder {
public:
    SharedProcBinder(const TGenericProc& proc, std::size_t count, std::uint32_t stamp = 0)
        : m_node(SharedProc::make(proc, stamp)) {
        m_proc.m_node = m_node;
        if (m_node && count) {
            m_node->refs.fetch_add(int(count), std::memory_order_relaxed);
            m_spare = count;
        }
    }
    ~SharedProcBinder() {
        if (m_spare) m_node->refs.fetch_sub(int(m_spare), std::memory_order_acq_rel); // m_proc keeps one
    }
    SharedProcBinder(const SharedProcBinder&) = delete;
    SharedProcBinder& operator=(const SharedProcBinder&) = delete;

    void bind(InstructionHandler& target) noexcept {
        const std::uintptr_t word = target.m_word;
        if (word == 0 && m_spare) [[likely]] { // a record no link bound yet, a reference in hand
            target.m_word = reinterpret_cast<std::uintptr_t>(m_node);
            --m_spare;
            return;
        }
        if (word == reinterpret_cast<std::uintptr_t>(m_node)) return;
        if (m_spare)
            --m_spare;
        else
            SharedProc::retain(m_node);
        if (word & 1) {
            target.setHandler(m_node);
        } else { // the common case: no side node, the handler in the word itself
            target.m_word = reinterpret_cast<std::uintptr_t>(m_node);
            SharedProc::release(reinterpret_cast<SharedProc::Node*>(word));
        }
    }

private:
    SharedProc m_proc;
    SharedProc::Node* m_node = nullptr;
    std::size_t m_spare = 0;
};

// The part of an instruction that owns its side word: the handler, the class
// name and second target, the second integer and the second operand word,
// each a view of that word.
class InstructionSide {
public:
    union {
        InstructionHandler Compute; // the handler, set by the linker
        CodeTextAndTarget vString2; // host-member calls: the member's class name
        InstructionInteger1 vInteger1;
        InstructionWord2 vSave2; // host-member calls: member reference before linking
        InstructionProc vProc;   // host-member calls: the machine procedure after linking
    };

    InstructionSide() noexcept { Compute.m_word = 0; }
    InstructionSide(const InstructionSide& other);
    InstructionSide(InstructionSide&& other) noexcept {
        Compute.m_word = std::exchange(other.Compute.m_word, 0);
    }
    InstructionSide& operator=(const InstructionSide& other) {
        if (this != &other) {
            InstructionSide copy(other);
            std::swap(Compute.m_word, copy.Compute.m_word);
        }
        return *this;
    }
    InstructionSide& operator=(InstructionSide&& other) noexcept {
        std::swap(Compute.m_word, other.Compute.m_word);
        return *this;
    }
    ~InstructionSide() {
        if (Compute.m_word & 1)
            destroySide();
        else
            SharedProc::release(reinterpret_cast<SharedProc::Node*>(Compute.m_word));
    }

    // The class name, second target, second integer and second operand word
    // together, for a reader that takes them all at once (the stream writer);
    // null when the instruction has none of them (empty, null and 0).
    const instruction_detail::SideNode* sideNode() const noexcept { return Compute.side(); }

private:
    void destroySide() noexcept;
};
static_assert(sizeof(InstructionSide) == sizeof(void*));

// One instruction of a compiled script: a node of the singly linked list the
// compiler appends to and the machine runs. Every field starts zero, nil or empty.
// The field after vPointer is the first 64-bit operand word and its views,
// which share storage as in the compiled-code stream (little-endian layout:
// vInteger2 is the low half of the word, vInteger3 the high half). Compute,
// vString2, vInteger1 and the second operand word (vSave2), which only
// host-member calls use, share one word (InstructionSide); vProc spans both
// operand words.
struct TSimplifiedCode : InstructionSide {
    TInstruction OpCode = inPrepare;
    std::uint8_t vByte = 0;      // argument/index count, constant code, condition
    std::int16_t vSmallInt = 0;  // host-member calls: 1 when written as a call
    std::int32_t vInteger = 0;   // main operand: slot, count, target, class, instance
    std::int32_t vDebugInfo = 0; // source position; after expansion (column shl 20) + row
    // Where the linking machine keeps this instruction in its pre-decoded
    // array (valid while the handler's link stamp equals that machine's), and
    // the linker's mark on an instruction where the loop of a try block stops.
    std::int32_t vFastIndex : 31 = -1;
    std::uint32_t vBlockEdge : 1 = 0;
    CodeText vString; // name or text operand
    TSimplifiedCode* Next = nullptr;
    void* vPointer = nullptr; // resolved target: instruction, class or instance
    union {                   // first operand word
        double vDouble;
        std::int64_t valueInt64;
        std::uint64_t valueUInt64;
        std::int64_t vSave1;
        struct {
            std::int32_t vInteger2;
            std::int32_t vInteger3;
        };
        TGenericProc::Code vProcCode; // the code of vProc
    };

    TSimplifiedCode() { vSave1 = 0; }

    // The second resolved target: try instructions, tested texts, host-call sites.
    void* vPointer2() const { return vString2.target(); }
    void setPointer2(void* target) { vString2.setTarget(target); }
    // The stamp of the link that bound this instruction's handler; 0 for none.
    std::uint32_t linkStamp() const { return Compute.stamp(); }
};

static_assert(sizeof(TGenericProc::Code) == sizeof(std::int64_t));
// Big scripts hold tens of thousands of records: keep them from growing unnoticed.
static_assert(sizeof(TSimplifiedCode) == 56);

// The code word of vProc is the record's first operand word: the view sits at
// the start of the record, as the part that owns the side word.
inline InstructionProc::CodeWord& InstructionProc::CodeWord::operator=(TGenericProc::Code code) {
    static_cast<TSimplifiedCode*>(reinterpret_cast<InstructionSide*>(this))->vProcCode = code;
    return *this;
}
inline InstructionProc::CodeWord::operator TGenericProc::Code() const {
    return static_cast<const TSimplifiedCode*>(reinterpret_cast<const InstructionSide*>(this))->vProcCode;
}

// Member references of host-member calls (vSave2 before linking):
// kind + 4 * member index + 131072 * class index.
enum MemberRefKind : std::int32_t { mrPropertyRead = 1, mrPropertyWrite = 2, mrMethodCall = 3 };

constexpr std::int64_t EncodeMemberRef(MemberRefKind kind, std::int32_t memberIndex,
                                       std::int32_t classIndex) {
    return std::int64_t(kind) + 4 * std::int64_t(memberIndex) + 131072 * std::int64_t(classIndex);
}
// The decoders read the low 32 bits, as the linker does.
constexpr std::int32_t MemberRefKindOf(std::int64_t ref) {
    return std::int32_t(std::uint32_t(ref) & 3);
}
constexpr std::int32_t MemberRefMemberIndex(std::int64_t ref) {
    return std::int32_t((std::uint32_t(ref) >> 2) & 0x7FFF);
}
constexpr std::int32_t MemberRefClassIndex(std::int64_t ref) {
    return std::int32_t(std::uint32_t(ref) >> 17);
}
// A reference equal to its kind alone: the member is bound late, by name.
constexpr bool IsLateBoundMemberRef(std::int64_t ref) {
    return ref >= 1 && ref <= 3;
}

// The host-member calls: the link puts the member's procedure in place of
// their two operand words, which the code stream keeps apart.
constexpr bool IsHostMemberCall(TInstruction op) {
    return op == inCallProc || op == inCallClassProc;
}

// Instance numbers of inCallProc (vInteger).
constexpr std::int32_t NoFixedInstance = -1;
constexpr bool IsScriptDefaultInstance(std::int32_t number) {
    return number < -1;
}
constexpr std::int32_t ScriptDefaultInstanceIndex(std::int32_t number) {
    return -number - 2;
}
constexpr std::int32_t EncodeScriptDefaultInstance(std::int32_t index) {
    return -index - 2;
}

// Debug information: (column shl 20) + row, both from 1; the row in the low 20
// bits, the column in the high 12. Values that do not fit saturate at the
// largest row (1048575) and column (4095) instead of spilling into each other.
constexpr std::int32_t MaxDebugRow = 0xFFFFF;
constexpr std::int32_t MaxDebugColumn = 0xFFF;
constexpr std::int32_t MakeDebugInfo(std::int32_t row, std::int32_t column) {
    const std::uint32_t r = row < 0             ? 0u
                            : row > MaxDebugRow ? std::uint32_t(MaxDebugRow)
                                                : std::uint32_t(row);
    const std::uint32_t c = column < 0                ? 0u
                            : column > MaxDebugColumn ? std::uint32_t(MaxDebugColumn)
                                                      : std::uint32_t(column);
    return std::int32_t((c << 20) | r);
}
// 0-based row and column of an expanded debug word.
constexpr std::int32_t LineNumberFromDebugInfo(std::int32_t info) {
    return std::int32_t(std::uint32_t(info) & 0xFFFFF) - 1;
}
constexpr std::int32_t ColNumberFromDebugInfo(std::int32_t info) {
    return std::int32_t(std::uint32_t(info) >> 20) - 1;
}

// 0-based row and column of an instruction; -1 for none.
inline std::int32_t LineNumberFromInstruction(const TSimplifiedCode* instruction) {
    return instruction ? LineNumberFromDebugInfo(instruction->vDebugInfo) : -1;
}
inline std::int32_t ColNumberFromInstruction(const TSimplifiedCode* instruction) {
    return instruction ? ColNumberFromDebugInfo(instruction->vDebugInfo) : -1;
}

// False for none, for a routine's entry (inPrepare) and for the scripter's first
// instruction (`scripterFirstInstruction`, nullptr when there is no scripter).
// The scripter-taking form lives with the scripter, which finds its first instruction.
inline bool InstructionIsExecutable(const TSimplifiedCode* scripterFirstInstruction,
                                    const TSimplifiedCode* instruction) {
    if (!instruction || instruction->OpCode == inPrepare) return false;
    return instruction != scripterFirstInstruction;
}

} // namespace vorn
