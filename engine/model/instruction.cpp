/*
 * Turns operation codes into names and the text form that errors and listings show. It also
 * implements the reference-counted instruction texts and handlers. A thread-local stack of
 * CodeTextPools interns texts in an open-addressed table and cuts their nodes from shared blocks.
 * Handlers are shared nodes that carry a link stamp. An instruction's side word holds either the
 * handler node itself or, tagged by its low bit, a side node that also holds the rarer operands.
 */
#include "engine/model/instruction.h"

#include <algorithm>
#include <new>

namespace vorn {

namespace {

// Indexed by operation code, so the order must match TInstruction entry for entry.
constexpr const char* kNames[InstructionCount] = {
    "inPrepare",
    "inPushInteger",
    "inPushDouble",
    "inPushString",
    "inPushConst",
    "inPushOutput",
    "inPushClass",
    "inDuplicate",
    "inDuplicate2",
    "inDrop",
    "inSwap2",
    "inOperNE",
    "inOperGE",
    "inOperLE",
    "inOperEqual",
    "inOperGreater",
    "inOperLess",
    "inOperAdd",
    "inOperConcat",
    "inOperSub",
    "inOperOr",
    "inOperXor",
    "inOperMul",
    "inOperSlash",
    "inOperDiv",
    "inOperMod",
    "inOperAnd",
    "inOperShl",
    "inOperShr",
    "inOperExp",
    "inOperIs",
    "inOperNeg",
    "inOperNot",
    "inJumpIfFalse",
    "inJumpIfTrue",
    "inJump",
    "inStoreVar",
    "inStoreVarRef",
    "inStoreIdxVar",
    "inStoreIdxVarRef",
    "inStoreVarInteger",
    "inStoreVarRefInteger",
    "inStoreVarDouble",
    "inStoreVarRefDouble",
    "inStoreVarString",
    "inStoreVarRefString",
    "inStoreVarConst",
    "inStoreVarRefConst",
    "inCopyVar",
    "inCopyVarRef",
    "inStoreInput",
    "inPushVar",
    "inPushIdxVar",
    "inPushVarByRef",
    "inVarTest",
    "inVarTestInteger",
    "inVarTestDouble",
    "inVarTestString",
    "inVarTestVar",
    "inStoreGlobalVar",
    "inStoreGlobalIdxVar",
    "inPushGlobalVar",
    "inPushGlobalIdxVar",
    "inPushGlobalVarByRef",
    "inCall",
    "inRet",
    "inExecFun",
    "inCallProc",
    "inTryFinally",
    "inTryExcept",
    "inCallClassProc",
    "inBreakPoint",
    "inAbort",
    "inArrayOf",
    "inCastClass",
    "inWithObject",
    "inGlobalPrepare",
    "inTestIfFalse",
    "inTestIfTrue",
    "inSaveStackValue",
    "inLoadStackValue",
    "inInitArray",
    "inCopyGlobalVar",
};

} // namespace

QString InstructionName(int opCode) {
    if (opCode < 0 || opCode >= InstructionCount) return QString();
    return QString::fromLatin1(kNames[opCode]);
}

QString InstructionShortName(int opCode) {
    // Drops the two-letter "in" prefix; an out-of-range code stays empty.
    return InstructionName(opCode).mid(2);
}

QString InstructionText(int opCode, std::int32_t integer, std::uint8_t byteValue, std::int32_t integer2,
                        std::int32_t integer3, const QString& text) {
    // Negative values print as their 32-bit pattern: -1 gives "FFFFFFFF", and a byte of 1 gives
    // "1".
    const auto hex = [](std::int32_t value) { return QString::number(std::uint32_t(value), 16).toUpper(); };
    return QStringLiteral("%1 ($%2,$%3,$%4,$%5,'%6')")
        .arg(InstructionShortName(opCode), hex(integer), hex(byteValue), hex(integer2), hex(integer3), text);
}

namespace {
// The innermost open pool of this thread; pool constructors push onto this chain and destructors
// pop it.
thread_local CodeTextPool* t_pool = nullptr;
}

constinit const QString CodeText::s_none;
constinit const QString CodeTextAndTarget::s_none;

void CodeText::assign(const QString& text) {
    Node* node = nullptr;
    if (!text.isEmpty()) {
        if (t_pool) {
            node = t_pool->shared(text);
            // The pool keeps its own reference in its table, so each CodeText takes one more.
            retain(node);
        } else {
            node = new Node;
            node->text = text;
        }
    }
    // The new node is installed before the old one is released, so assigning a text that lives in
    // the current node stays valid.
    release(std::exchange(m_node, node));
}

SharedProc& SharedProc::operator=(const TGenericProc& proc) {
    if (m_node && m_node->proc == proc) return *this;
    // A different proc gets a fresh node with stamp 0; an empty proc leaves no node.
    release(std::exchange(m_node, make(proc, 0)));
    return *this;
}

namespace instruction_detail {

SideNode& SideWord::ensureSide() {
    if (SideNode* node = side()) return *node;
    auto* node = new SideNode;
    // No retain is needed: the word's own reference moves into the side node.
    node->handler.m_node = reinterpret_cast<SharedProc::Node*>(m_word); // its reference moves along
    // The low bit tags a side node; SideNode's alignment of at least 2 keeps that bit free.
    m_word = reinterpret_cast<std::uintptr_t>(node) | 1;
    return *node;
}

} // namespace instruction_detail

InstructionHandler& InstructionHandler::operator=(const TGenericProc& proc) {
    const SharedProc::Node* node = handler();
    // Only a different proc makes a new node, and that node keeps the record's current stamp.
    if (node ? node->proc == proc : proc == TGenericProc{}) return *this;
    setHandler(SharedProc::make(proc, node ? node->stamp : 0));
    return *this;
}

InstructionHandler& InstructionHandler::operator=(const SharedProc& proc) {
    SharedProc::Node* const node = handler();
    SharedProc::Node* const other = proc.m_node;
    if (node == other) return *this;
    // The shared copy serves when it carries the same link stamp.
    if ((node ? node->stamp : 0) == (other ? other->stamp : 0)) {
        SharedProc::retain(other);
        setHandler(other);
        return *this;
    }
    // Stamps differ, e.g. record stamp 5 and argument stamp 0: a new node with the argument's proc
    // and stamp 5 replaces the handler.
    return *this = TGenericProc(proc);
}

InstructionSide::InstructionSide(const InstructionSide& other) {
    if (const instruction_detail::SideNode* node = other.Compute.side()) {
        // A side node is copied deeply; its members take their own references.
        Compute.m_word = reinterpret_cast<std::uintptr_t>(new instruction_detail::SideNode(*node)) | 1;
    } else {
        Compute.m_word = other.Compute.m_word;
        // Without a side node the copy shares the handler node by one more reference.
        SharedProc::retain(other.Compute.handler());
    }
}

void InstructionSide::destroySide() noexcept {
    // Deleting the side node releases its handler and text through their destructors.
    delete Compute.side();
}

// A run of nodes in one allocation. It holds one count per node not yet
// destroyed, and one more while its pool may still cut nodes from it.
struct CodeText::Block {
    // The initial count is the pool's hold while it may still cut nodes from this block.
    std::atomic<std::size_t> holds{1};
    std::size_t capacity = 0;

    static constexpr std::size_t nodesOffset() {
        // Rounds the header size up to Node's alignment, e.g. 20 becomes 24 when that alignment is
        // 8.
        return (sizeof(Block) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
    }
    static Block* make(std::size_t capacity) {
        // Raw storage: nodes are constructed in it only by newNode.
        void* memory = ::operator new(nodesOffset() + capacity * sizeof(Node));
        Block* block = new (memory) Block;
        block->capacity = capacity;
        return block;
    }
    Node* slot(std::size_t index) {
        return reinterpret_cast<Node*>(reinterpret_cast<char*>(this) + nodesOffset()) + index;
    }
    static void drop(Block* block) noexcept {
        if (block && block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            block->~Block();
            ::operator delete(block);
        }
    }
};

void CodeText::destroy(Node* node) noexcept {
    // A node without a block was allocated alone; a block node is destroyed in place and drops one
    // hold on its block.
    Block* const block = node->block;
    if (!block) {
        delete node;
        return;
    }
    node->~Node();
    Block::drop(block);
}

CodeTextPool::CodeTextPool() : m_previous(std::exchange(t_pool, this)) {}

CodeTextPool::~CodeTextPool() {
    // Restores the outer pool, then gives back the table's references. Nodes still held by
    // CodeTexts, and their blocks, live on; the recent cache only borrows pointers.
    t_pool = m_previous;
    for (CodeText::Node* node : m_slots)
        CodeText::release(node);
    CodeText::Block::drop(m_block);
}

namespace {
// Names are short: a multiplicative hash over the code units is enough.
std::uint32_t textHash(const QString& text) {
    std::size_t h = std::size_t(text.size());
    for (const QChar c : text)
        h = (h ^ c.unicode()) * 0x100000001B3ull;
    // Seeded with the length; the high bits are folded in before truncating to 32 bits.
    return std::uint32_t(h ^ (h >> 29));
}

// The first block serves a small script; later ones double up to a bound.
constexpr std::size_t FirstBlockNodes = 32;
// Successive blocks hold 32, 64, 128, 128, ... nodes.
constexpr std::size_t MaxBlockNodes = 128;
} // namespace

CodeText::Node* CodeTextPool::newNode(const QString& text, std::uint32_t hash) {
    if (!m_block || m_blockUsed == m_block->capacity) {
        const std::size_t capacity =
            m_block ? std::min(m_block->capacity * 2, MaxBlockNodes) : FirstBlockNodes;
        // Only the pool's hold on the full block goes; its live nodes keep it until the last one
        // is destroyed.
        CodeText::Block::drop(std::exchange(m_block, CodeText::Block::make(capacity)));
        m_blockUsed = 0;
    }
    CodeText::Node* node = new (m_block->slot(m_blockUsed++)) CodeText::Node;
    // Each node holds the block once.
    m_block->holds.fetch_add(1, std::memory_order_relaxed);
    node->hash = hash;
    node->block = m_block;
    node->text = text;
    return node;
}

CodeText::Node* CodeTextPool::shared(const QString& text) {
    CodeText::Node*& recent =
        m_recent[(reinterpret_cast<std::uintptr_t>(text.constData()) >> 4) % RecentSize];
    // A hit needs the same character storage and length, so no characters are compared.
    if (recent && recent->text.constData() == text.constData() && recent->text.size() == text.size())
        return recent;
    recent = lookup(text);
    return recent;
}

CodeText::Node* CodeTextPool::lookup(const QString& text) {
    // Keeps the table at most half full. The empty table grows to 256 at once; with 128 entries,
    // 258 > 256 doubles it to 512.
    if (2 * (m_count + 1) > m_slots.size()) grow();
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t hash = textHash(text);
    // Linear probing; it always ends because free slots remain.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        CodeText::Node*& slot = m_slots[i];
        if (!slot) {
            slot = newNode(text, hash);
            ++m_count;
            return slot;
        }
        // The stored hash is compared first, to skip most text comparisons.
        if (slot->hash == hash && slot->text == text) return slot;
    }
}

void CodeTextPool::grow() {
    // Always a power of two, at least 256, so masking replaces the modulo.
    std::vector<CodeText::Node*> old(std::max<std::size_t>(m_slots.size() * 2, 256), nullptr);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (CodeText::Node* node : old) {
        if (!node) continue;
        std::size_t i = node->hash & mask;
        // Reinserts by the stored hash; entries are distinct, so only a free slot is sought.
        while (m_slots[i])
            i = (i + 1) & mask;
        m_slots[i] = node;
    }
}

} // namespace vorn
