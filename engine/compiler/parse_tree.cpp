/*
 * Implements the parse tree's child lists, node positions and text, and the NodeArena that stores
 * them. Nodes are placed in fixed-size chunks cut from slabs, and child lists of two or more live
 * in power-of-two blocks cut from block chunks, while a list of one keeps its child in m_single.
 * Position setters take 1-based positions relative to the parent and store them as absolute input
 * positions, which text readers clamp to the node's buffer. The arena can be rewound (reset,
 * dropRootGrandchildren) so that parsing again reuses the same memory, and freeMemory gives back
 * all but the root's slab.
 */
#include "engine/compiler/parse_tree.h"

#include "engine/compiler/grammar.h"
#include "engine/compiler/syntax_parser.h"

#include <algorithm>
#include <bit>
#include <new>

namespace vorn {

namespace {
// A block chunk made for a larger block is sized to that block instead.
constexpr size_t BlockChunkSize = 8192; // child slots per chunk of list blocks
} // namespace

void TNoTerminalNodes::outOfRange(int index) {
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// The node is made by the parser's allocator with the owner as parent, then appended to the
// owner's list through the arena, which may move the list to a larger block.
TNoTerminalNode* TNoTerminalNodes::Add(int noTerminalIndex) {
    TNoTerminalNode* owner = Node();
    TatSyntaxParser* parser = owner->atSyntaxParser();
    TNoTerminalNode* node = parser->allocateNode(noTerminalIndex, owner);
    parser->m_arena.append(owner, node);
    return node;
}

// Linear scan that returns the first child with the rule index, so a duplicate rule later in the
// list is never found.
int TNoTerminalNodes::IndexOf(int noTerminalIndex) const {
    const int count = Count();
    TNoTerminalNode* const* items = begin();
    for (int i = 0; i < count; ++i)
        if (items[i]->m_noTerminalIndex == noTerminalIndex) return i;
    return -1;
}

// Returns null both when the parser has no rule of that name and when no child has that rule.
TNoTerminalNode* TNoTerminalNodes::FindByNoTerminalName(const QString& name) const {
    const TatSyntaxParser* parser = Node()->atSyntaxParser();
    const int rule = parser->NoTerminals().IndexOf(name);
    if (rule < 0) return nullptr;
    const int i = IndexOf(rule);
    return i < 0 ? nullptr : begin()[i];
}

void TNoTerminalNode::indexTooLarge(int index) {
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TNoTerminalNode::tooManyIncludes() {
    throw Exception(QStringLiteral("Too many included input buffers"));
}

// A negative include index means the node lies in the main input.
TInclude* TNoTerminalNode::Include() const {
    return m_include >= 0 ? atSyntaxParser()->Includes().Items(m_include) : nullptr;
}

TNoTerminal* TNoTerminalNode::NoTerminal() const {
    const TNoTerminals& rules = atSyntaxParser()->NoTerminals();
    if (m_noTerminalIndex < 0 || m_noTerminalIndex >= rules.Count()) return nullptr;
    return rules.Items(m_noTerminalIndex);
}

// The node takes the include buffer that is current when it starts, which SetInputFinalPos then
// requires at its end.
void TNoTerminalNode::SetInputInitialPos(int pos) {
    m_inputInitialPos = pos;
    setInclude(atSyntaxParser()->currentIncludeIndex());
}

void TNoTerminalNode::SetInputFinalPos(int pos) {
    if (atSyntaxParser()->currentIncludeIndex() != m_include)
        throw Exception(QStringLiteral(
            "Invalid included input buffer. Each nodes must begin and end on the same input buffer"));
    m_inputFinalPos = pos;
}

// Relative positions are 1-based from the parent's start: a parent at 10 and a child at 12 give 3,
// and SetInitialPos(3) stores 3 + 10 - 1 = 12. A root's positions are absolute.
int TNoTerminalNode::InitialPos() const {
    if (!m_parent) return m_inputInitialPos;
    return m_inputInitialPos - m_parent->m_inputInitialPos + 1;
}

void TNoTerminalNode::SetInitialPos(int pos) {
    SetInputInitialPos(m_parent ? pos + m_parent->m_inputInitialPos - 1 : pos);
}

int TNoTerminalNode::FinalPos() const {
    if (!m_parent) return m_inputFinalPos;
    return m_inputFinalPos - m_parent->m_inputInitialPos + 1;
}

void TNoTerminalNode::SetFinalPos(int pos) {
    SetInputFinalPos(m_parent ? pos + m_parent->m_inputInitialPos - 1 : pos);
}

// Moves the final position by the difference between the new length and TokenLenght, leaving the
// start where it is.
void TNoTerminalNode::SetTokenLenght(int length) {
    SetInputFinalPos(m_inputFinalPos + length - TokenLenght());
}

QStringView TNoTerminalNode::buffer() const {
    if (const TInclude* include = Include()) return include->InputBuffer;
    return atSyntaxParser()->MainInput();
}

QStringView TNoTerminalNode::InputTokenView() const {
    const QStringView text = buffer();
    // Clamp to the buffer: positions of a node in progress or of an edited tree may
    // reach past it.
    const qsizetype first = std::max<qsizetype>(m_inputInitialPos, 1);
    // For example, positions 0 to 5 in a buffer of 3 characters give first 1 and last 3, so the
    // view is the whole buffer.
    const qsizetype last = std::min<qsizetype>(m_inputFinalPos, text.size());
    if (last < first) return {};
    return text.mid(first - 1, last - first + 1);
}

// The index is 1-based within the token; anything outside it gives a null QChar.
QChar TNoTerminalNode::InputChar(int index) const {
    const QStringView token = InputTokenView();
    if (index < 1 || index > token.size()) return QChar();
    return token[index - 1];
}

// The token is cut at the first position where the parser finds a remark opener, so a trailing
// remark is dropped.
QString TNoTerminalNode::StrToken() const {
    const QStringView token = InputTokenView();
    const TatSyntaxParser* parser = atSyntaxParser();
    for (qsizetype i = 0; i < token.size(); ++i)
        if (parser->RemarkOpenerAt(token, static_cast<int>(i)) > 0) return token.left(i).toString();
    return token.toString();
}

void TNoTerminalNode::ChangeNodeString(const QString& text) {
    TatSyntaxParser* parser = atSyntaxParser();
    // Children are dropped from the last, and each is removed from the list before it is released,
    // so the list never holds a released node.
    while (m_count > 0) {
        TNoTerminalNode* child = m_nodes.back();
        parser->m_arena.truncate(this, m_count - 1);
        parser->releaseNode(child);
    }
    const int oldLength = TokenLenght();
    QString input = parser->Input();
    // Both clamps keep replace within the input even when the node's positions reach past it.
    const qsizetype first = std::clamp<qsizetype>(m_inputInitialPos - 1, 0, input.size());
    const qsizetype length = std::clamp<qsizetype>(oldLength, 0, input.size() - first);
    input.replace(first, length, text);
    parser->setCurrentBuffer(input);
    const int delta = static_cast<int>(text.size()) - oldLength;
    // Positions after the node are shifted by the change in length, and the node's own end moves
    // with its text.
    if (delta != 0) {
        parser->ChangePositions(this, delta);
        m_inputFinalPos += delta;
    }
}

void NodeArena::ChunkDeleter::operator()(void* chunk) const {
    ::operator delete(static_cast<void**>(chunk)[-1]);
}

// A slab is cut from a block one chunk larger, at the first chunk boundary past
// the address of the block, which is kept just below the slab. An aligned
// allocation would give the slack back to the heap, where small blocks then
// take it and split the memory of freed slabs, which a later large block (the
// code stream) could have used. The slack before and after the chunks holds
// list blocks instead, which are freed with the slab.
void* NodeArena::newSlab(size_t chunks, std::vector<BlockChunk>* slack) {
    const size_t bytes = (chunks + 1) * ChunkBytes;
    void* block = ::operator new(bytes);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const auto first = start + sizeof(void*);
    // Rounds up to a ChunkBytes boundary, which needs ChunkBytes to be a power of two, and leaves
    // at least one pointer's room before the slab for the block address read by ChunkDeleter.
    void** slab = reinterpret_cast<void**>((first + ChunkBytes - 1) & ~std::uintptr_t{ChunkBytes - 1});
    slab[-1] = block;
    if (slack) {
        static_assert(alignof(std::max_align_t) % sizeof(TNoTerminalNode*) == 0);
        const auto addSlack = [slack](std::uintptr_t from, std::uintptr_t to) {
            const size_t size = (to - from) / sizeof(TNoTerminalNode*);
            // Slack of fewer than two slots is dropped, since a list block holds at least two
            // children.
            if (size >= 2) slack->push_back({reinterpret_cast<TNoTerminalNode**>(from), size});
        };
        const auto slabStart = reinterpret_cast<std::uintptr_t>(slab);
        addSlack(start, slabStart - sizeof(void*));
        addSlack(slabStart + chunks * ChunkBytes, start + bytes);
    }
    return slab;
}

void NodeArena::setHeader(void* chunk, TatSyntaxParser* parser) {
    static_assert(sizeof(ChunkHeader) <= sizeof(TNoTerminalNode));
    new (chunk) ChunkHeader{parser};
}

NodeArena::~NodeArena() = default;

void* NodeArena::slotOfNewChunk() {
    if (m_chunk == m_chunks.size()) {
        // Slabs double with each one added (2, 4, ... chunks after the root's slab of one), up to
        // MaxSlabChunks. Chunks made earlier are reused after a rewind before any new slab is
        // made.
        const size_t chunks = std::min(MaxSlabChunks, size_t{1} << std::min<size_t>(m_slabs.size(), 5));
        m_slabs.emplace_back(newSlab(chunks, &m_blockChunks));
        char* slab = static_cast<char*>(m_slabs.back().get());
        for (size_t i = 0; i < chunks; ++i)
            m_chunks.push_back(slab + i * ChunkBytes);
    }
    void* chunk = m_chunks[m_chunk++];
    setHeader(chunk, m_parser);
    TNoTerminalNode* first = firstNode(chunk);
    m_chunkEnd = first + NodesPerChunk;
    // Only the first chunk holds the root, so its first free slot is the second node.
    if (m_chunk == 1) ++first; // the root's chunk: its first node is the root
    m_next = first + 1;
    return first;
}

TNoTerminalNode* NodeArena::allocateRoot() {
    m_slabs.emplace_back(newSlab(1, &m_blockChunks));
    m_chunks.push_back(m_slabs.back().get());
    // Block chunks from the root slab's slack are counted here, so freeMemory keeps exactly those.
    m_keptBlockChunks = m_blockChunks.size();
    setHeader(m_chunks.front(), m_parser);
    return new (firstNode(m_chunks.front())) TNoTerminalNode(0, nullptr);
}

void NodeArena::releaseSubtree(TNoTerminalNode* node) {
    // An explicit stack keeps deep trees from exhausting the call stack; children are pushed
    // before truncate empties each list.
    m_work.clear();
    m_work.push_back(node);
    while (!m_work.empty()) {
        TNoTerminalNode* n = m_work.back();
        m_work.pop_back();
        for (TNoTerminalNode* child : n->m_nodes)
            m_work.push_back(child);
        truncate(n, 0);
        freeNode(n);
    }
}

// All cursors rewind while slabs and block chunks stay, so the next allocations overwrite the same
// memory.
void NodeArena::reset() {
    m_bareChildren = 0;
    m_afterBareChunk = 0;
    m_afterBareNext = m_afterBareChunkEnd = nullptr;
    m_rootBlock = nullptr;
    m_chunk = 0;
    m_next = m_chunkEnd = nullptr;
    m_free = nullptr;
    m_blockChunk = 0;
    m_blockNext = m_blockEnd = nullptr;
    std::fill(std::begin(m_freeBlocks), std::end(m_freeBlocks), nullptr);
}

// Children from m_bareChildren onward are remade as bare leaves with the same rule, positions and
// include. All nodes made after the bare children of the previous call are discarded by rewinding
// the chunk cursor.
void NodeArena::dropRootGrandchildren(TNoTerminalNode* root) {
    const int count = root->m_count;
    TNoTerminalNode** items = count >= 2 ? root->m_nodes.m_items : &root->m_nodes.m_single;
    // What the new bare children hold is read before their memory is cut again.
    m_leaves.clear();
    for (int i = m_bareChildren; i < count; ++i) {
        const TNoTerminalNode& child = *items[i];
        m_leaves.push_back(
            {child.m_inputInitialPos, child.m_inputFinalPos, child.m_noTerminalIndex, child.m_include});
    }
    // The list stays where it is when it is the block kept last time (grown in place or
    // not); otherwise it is cut again first.
    const bool inPlace = count >= 2 && items == m_rootBlock;
    // A list that is not the kept block is copied out first, because the block cursor restarts at
    // the first block chunk and may reuse its memory.
    if (!inPlace) m_children.assign(items, items + count);
    m_chunk = m_afterBareChunk;
    m_next = m_afterBareNext;
    m_chunkEnd = m_afterBareChunkEnd;
    // The free lists are cleared because they may point into the memory just discarded.
    m_free = nullptr;
    std::fill(std::begin(m_freeBlocks), std::end(m_freeBlocks), nullptr);
    if (inPlace) {
        m_blockChunk = m_rootBlockChunk;
        // The block cursor resumes just past the kept block's full capacity, for example 8 slots
        // for 5 children.
        m_blockNext = m_rootBlock + (std::ptrdiff_t{1} << sizeClassOf(count));
        m_blockEnd = m_rootBlockEnd;
    } else {
        m_blockChunk = 0;
        m_blockNext = m_blockEnd = nullptr;
        if (count >= 2) {
            m_rootBlock = allocateBlock(sizeClassOf(count));
            m_rootBlockChunk = m_blockChunk;
            m_rootBlockEnd = m_blockEnd;
            std::copy_n(m_children.data(), count, m_rootBlock);
            root->m_nodes.m_items = m_rootBlock;
        } else {
            m_rootBlock = nullptr;
            if (count == 1) root->m_nodes.m_single = m_children[0];
        }
        items = count >= 2 ? m_rootBlock : &root->m_nodes.m_single;
    }
    for (int i = m_bareChildren; i < count; ++i) {
        const LeafData& leaf = m_leaves[static_cast<size_t>(i - m_bareChildren)];
        auto* node = new (slot()) TNoTerminalNode(leaf.rule, root, leaf.initialPos, leaf.include);
        node->m_inputFinalPos = leaf.finalPos;
        items[i] = node;
    }
    m_bareChildren = count;
    m_afterBareChunk = m_chunk;
    m_afterBareNext = m_next;
    m_afterBareChunkEnd = m_chunkEnd;
}

void NodeArena::freeMemory() {
    reset();
    // Keeps only the root's slab, if any, with the block chunks cut from its slack; the arena's
    // own block chunks are freed.
    const size_t kept = std::min<size_t>(m_slabs.size(), 1);
    m_chunks.resize(kept);
    m_slabs.resize(kept);
    m_blockChunks.resize(m_keptBlockChunks);
    m_ownBlockChunks.clear();
    m_work.shrink_to_fit();
}

void NodeArena::moveToLargerBlock(TNoTerminalNode* owner) {
    TNoTerminalNodes& nodes = owner->m_nodes;
    const int count = owner->m_count; // a full block's size (a power of two)
    // Count 8 gives class 3, so the children move to a block of 16.
    const int sizeClass = std::countr_zero(static_cast<unsigned>(count));
    TNoTerminalNode** grown = allocateBlock(sizeClass + 1);
    std::copy_n(nodes.m_items, count, grown);
    freeBlock(nodes.m_items, sizeClass);
    nodes.m_items = grown;
}

int NodeArena::addEmptyLeaves(TNoTerminalNode* owner, const grammar::Token* tokens, std::uint32_t rules,
                              int initialPos, int include) {
    // The list takes the block its new count implies first, then the leaves are made in
    // their places. The count changes, and a list of one child or none is given its new
    // block, only once they all exist: should making one fail, the list keeps its children.
    int added = 0;
    // Each set bit of rules picks a token whose value names the rule of one leaf; clearing the
    // lowest bit per step counts them, so 0b1010 adds two leaves.
    for (std::uint32_t rest = rules; rest != 0; rest &= rest - 1)
        ++added;
    if (added == 0) return 0;
    TNoTerminalNodes& nodes = owner->m_nodes;
    const int count = owner->m_count;
    const int total = count + added;
    TNoTerminalNode** items;
    if (total == 1) {
        items = &nodes.m_single;
    } else if (count <= 1) {
        items = allocateBlock(sizeClassOf(total));
        // With no children, this slot is overwritten by the leaf made at index 0.
        items[0] = nodes.m_single; // taken over by the first leaf when there was none
    } else {
        if (const int sizeClass = sizeClassOf(total); sizeClass != sizeClassOf(count))
            growBlock(owner, sizeClass);
        items = nodes.m_items;
    }
    for (int i = count; rules != 0; rules &= rules - 1, ++i) {
        auto* leaf = new (slot()) TNoTerminalNode(tokens[std::countr_zero(rules)].value, owner, initialPos,
                                                  static_cast<std::int16_t>(include));
        // An end one before the start makes each leaf an empty span at initialPos.
        leaf->m_inputFinalPos = initialPos - 1;
        items[i] = leaf;
    }
    if (count <= 1 && total > 1) nodes.m_items = items;
    owner->m_count = total;
    return added;
}

void NodeArena::growBlock(TNoTerminalNode* owner, int sizeClass) {
    TNoTerminalNodes& nodes = owner->m_nodes;
    const int count = owner->m_count;
    const auto oldSize = std::ptrdiff_t{1} << sizeClassOf(count);
    const auto size = std::ptrdiff_t{1} << sizeClass;
    // The block grows in place when it was the last one cut and the current block chunk has room;
    // growing 4 slots to 8 needs 4 more.
    if (nodes.m_items + oldSize == m_blockNext && m_blockEnd - m_blockNext >= size - oldSize) {
        m_blockNext += size - oldSize;
        return;
    }
    TNoTerminalNode** grown = allocateBlock(sizeClass);
    std::copy_n(nodes.m_items, count, grown);
    freeBlock(nodes.m_items, sizeClassOf(count));
    nodes.m_items = grown;
}

void NodeArena::truncate(TNoTerminalNode* owner, int count) {
    TNoTerminalNodes& nodes = owner->m_nodes;
    const int oldCount = owner->m_count;
    if (count >= oldCount) return;
    if (oldCount >= 2) {
        const int oldClass = sizeClassOf(oldCount);
        // A list of one or none gives its block back and keeps the remaining child in m_single.
        if (count <= 1) {
            TNoTerminalNode* first = nodes.m_items[0];
            freeBlock(nodes.m_items, oldClass);
            nodes.m_single = count == 1 ? first : nullptr;
        } else if (const int newClass = sizeClassOf(count); newClass != oldClass) {
            // Keep the block the smaller count implies, so the class stays a function of it.
            TNoTerminalNode** smaller = allocateBlock(newClass);
            std::copy_n(nodes.m_items, count, smaller);
            freeBlock(nodes.m_items, oldClass);
            nodes.m_items = smaller;
        }
    } else {
        nodes.m_single = nullptr;
    }
    owner->m_count = count;
}

TNoTerminalNode** NodeArena::allocateNewBlock(int sizeClass) {
    const size_t size = size_t{1} << sizeClass;
    // Chunks too small for the block are passed over and not tried again until the cursor is
    // rewound.
    while (m_blockChunk < m_blockChunks.size() && m_blockChunks[m_blockChunk].size < size)
        ++m_blockChunk;
    if (m_blockChunk == m_blockChunks.size()) {
        const size_t chunkSize = std::max(BlockChunkSize, size);
        // Slots are written before they are read: the chunk is left uninitialised.
        m_ownBlockChunks.push_back(std::make_unique_for_overwrite<TNoTerminalNode*[]>(chunkSize));
        m_blockChunks.push_back({m_ownBlockChunks.back().get(), chunkSize});
    }
    const BlockChunk& chunk = m_blockChunks[m_blockChunk++];
    // The rest of the chosen chunk becomes the cursor's range, so the next blocks are cut from it.
    m_blockNext = chunk.data + size;
    m_blockEnd = chunk.data + chunk.size;
    return chunk.data;
}

} // namespace vorn
