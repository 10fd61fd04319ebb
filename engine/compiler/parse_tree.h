#pragma once

// The parse tree: one node per grammar rule that matched. Nodes live in their
// parser's node arena; the parser owns the whole tree.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace vorn {

class TNoTerminal;
class TNoTerminalNode;
class TatSyntaxParser;
class TInclude;
namespace grammar {
struct Token;
}

// The child list of a node, in the order the children were matched. A single child is
// held in place; two or more live in a block of the node arena whose size is the count
// rounded up to a power of two, so a list grows by doubling without a heap allocation
// of its own. The count is kept by the node, beside the other small fields.
class TNoTerminalNodes {
public:
    TNoTerminalNodes(const TNoTerminalNodes&) = delete;
    TNoTerminalNodes& operator=(const TNoTerminalNodes&) = delete;

    // The node that holds the list (every list is a node's member).
    TNoTerminalNode* Node() const;
    inline int Count() const;
    TNoTerminalNode* Items(int index) const {
        if (index < 0 || index >= Count()) outOfRange(index);
        return begin()[index];
    }
    TNoTerminalNode* operator[](int index) const { return Items(index); }

    // Appends a node of the given rule with the owner's parser.
    TNoTerminalNode* Add(int noTerminalIndex);
    // Position of the first child of the given rule, or -1.
    int IndexOf(int noTerminalIndex) const;
    // First child of the rule of that name (ignoring case), or none.
    TNoTerminalNode* FindByNoTerminalName(const QString& name) const;

    inline TNoTerminalNode* const* begin() const;
    TNoTerminalNode* const* end() const { return begin() + Count(); }

private:
    friend class TNoTerminalNode;
    friend class TatSyntaxParser;
    friend class NodeArena;

    TNoTerminalNodes() = default; // only as a node's member
    TNoTerminalNode* back() const { return begin()[Count() - 1]; }
    [[noreturn]] static void outOfRange(int index);

    union {
        TNoTerminalNode** m_items;           // arena block of a list of two or more
        TNoTerminalNode* m_single = nullptr; // the child of a list of one
    };
};

class TNoTerminalNode {
public:
    int NoTerminalIndex() const { return m_noTerminalIndex; }
    // The node's rule, or none when the index names no rule.
    TNoTerminal* NoTerminal() const;
    inline TatSyntaxParser* atSyntaxParser() const;
    TInclude* Include() const;

    // Absolute 1-based positions in the node's input buffer; -1 in a new node.
    int InputInitialPos() const { return m_inputInitialPos; }
    int InputFinalPos() const { return m_inputFinalPos; }
    // Also records the parser's current include as the node's buffer.
    void SetInputInitialPos(int pos);
    // Raises when the parser is in another buffer than the one the node began in.
    void SetInputFinalPos(int pos);

    TNoTerminalNodes& Nodes() { return m_nodes; }
    const TNoTerminalNodes& Nodes() const { return m_nodes; }
    int Count() const { return m_count; }
    TNoTerminalNode* Items(int index) const { return m_nodes.Items(index); }

    // The collection holding this node; none for the root.
    TNoTerminalNodes* OwnerNodes() const { return m_parent ? &m_parent->m_nodes : nullptr; }
    TNoTerminalNode* ParentNode() const { return m_parent; }

    // Positions relative to the parent's first position (absolute for the root).
    int InitialPos() const;
    void SetInitialPos(int pos);
    int FinalPos() const;
    void SetFinalPos(int pos);

    int TokenLenght() const { return m_inputFinalPos - m_inputInitialPos + 1; }
    void SetTokenLenght(int length);

    // The characters the node consumed; the view is valid until the input changes.
    QStringView InputTokenView() const;
    QString InputToken() const { return InputTokenView().toString(); }
    // The i-th character (1-based) of the node's span; a null character outside it.
    QChar InputChar(int index) const;
    // InputToken cut before the first remark opener inside it.
    QString StrToken() const;

    // Replaces the node's span in the parser's input and drops its children; the other
    // nodes are shifted by the change of length.
    void ChangeNodeString(const QString& text);

private:
    friend class TatSyntaxParser;
    friend class TNoTerminalNodes;
    friend class NodeArena;

    // Nodes exist only in node chunks (see NodeArena), whose header names the parser.
    // A new node has no children, no positions and the main input as its buffer. The
    // rule index is range-checked by the arena.
    TNoTerminalNode(int noTerminalIndex, TNoTerminalNode* parent)
        : m_parent(parent), m_noTerminalIndex(static_cast<std::int16_t>(noTerminalIndex)) {}
    // A new node that begins at `initialPos` of the buffer of include `include`, which
    // the caller has checked to fit.
    TNoTerminalNode(int noTerminalIndex, TNoTerminalNode* parent, int initialPos, std::int16_t include)
        : m_parent(parent), m_inputInitialPos(initialPos),
          m_noTerminalIndex(static_cast<std::int16_t>(noTerminalIndex)), m_include(include) {}

    // Makes the node a new one (it holds nothing that needs destroying).
    void reset(int noTerminalIndex, TNoTerminalNode* parent) {
        new (this) TNoTerminalNode(noTerminalIndex, parent);
    }
    // Rule and include indexes are stored in 16 bits; larger ones are refused.
    [[noreturn]] static void indexTooLarge(int index);
    [[noreturn]] static void tooManyIncludes();
    void setInclude(int index) {
        if (index != static_cast<std::int16_t>(index)) tooManyIncludes();
        m_include = static_cast<std::int16_t>(index);
    }
    QStringView buffer() const;

    TNoTerminalNode* m_parent = nullptr;
    TNoTerminalNodes m_nodes;
    int m_inputInitialPos = -1;
    int m_inputFinalPos = -1;
    int m_count = 0;
    std::int16_t m_noTerminalIndex = 0;
    std::int16_t m_include = -1; // index in the parser's includes; -1 for the main input
};

static_assert(sizeof(TNoTerminalNode) == 32);

inline TNoTerminalNode* TNoTerminalNodes::Node() const {
    static_assert(std::is_standard_layout_v<TNoTerminalNode>);
    const char* self = reinterpret_cast<const char*>(this);
    return const_cast<TNoTerminalNode*>(
        reinterpret_cast<const TNoTerminalNode*>(self - offsetof(TNoTerminalNode, m_nodes)));
}

inline int TNoTerminalNodes::Count() const {
    return Node()->m_count;
}

inline TNoTerminalNode* const* TNoTerminalNodes::begin() const {
    return Count() == 1 ? &m_single : m_items;
}

// Storage of the tree's nodes and of their child lists. Nodes are cut from aligned
// chunks whose first slot names the parser, so a node finds its parser from its own
// address. Nodes dropped by backtracking go to a free list and are reused, child-list
// blocks to a free list of their size, and a new parse reuses everything, so a parse
// allocates only while it grows beyond any earlier one. Nothing is freed one by one:
// the memory goes back in whole chunks.
class NodeArena {
public:
    static constexpr size_t ChunkBytes = 32768;
    static constexpr size_t NodesPerChunk = ChunkBytes / sizeof(TNoTerminalNode) - 1;
    // A list of n children (n > 1) holds a block of 2^max(1, ceil(log2 n)) slots. The
    // class follows from the count alone, so the list keeps no capacity. The smallest
    // block holds two children: most lists that have any have more than one, and starting
    // there saves a move from one slot to two.
    static constexpr int MinSizeClass = 1;
    // The size class of the block of a list of `count` children (count > 1).
    static int sizeClassOf(int count) {
        return std::max(MinSizeClass, static_cast<int>(std::bit_width(static_cast<unsigned>(count - 1))));
    }

    explicit NodeArena(TatSyntaxParser* parser) : m_parser(parser) {}
    ~NodeArena();
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    // The parser of a node, read from the header of its chunk.
    static TatSyntaxParser* parserOf(const TNoTerminalNode* node) {
        const auto chunk = reinterpret_cast<std::uintptr_t>(node) & ~std::uintptr_t{ChunkBytes - 1};
        return reinterpret_cast<const ChunkHeader*>(chunk)->parser;
    }

    TNoTerminalNode* allocate(int noTerminalIndex, TNoTerminalNode* parent) {
        if (noTerminalIndex != static_cast<std::int16_t>(noTerminalIndex))
            TNoTerminalNode::indexTooLarge(noTerminalIndex);
        return new (slot()) TNoTerminalNode(noTerminalIndex, parent);
    }
    // Whether a node can hold the rule index and the include index; a node's indexes are
    // 16 bits wide.
    static bool indexesFit(int noTerminalIndex, int include) {
        return noTerminalIndex == static_cast<std::int16_t>(noTerminalIndex) &&
               include == static_cast<std::int16_t>(include);
    }
    // Raises the error of the first index that does not fit, for indexes that do not
    // both fit (see indexesFit).
    [[noreturn]] static void indexesDoNotFit(int noTerminalIndex) {
        if (noTerminalIndex != static_cast<std::int16_t>(noTerminalIndex))
            TNoTerminalNode::indexTooLarge(noTerminalIndex);
        TNoTerminalNode::tooManyIncludes();
    }
    // A new node appended to the owner's `count` children, that begins at initialPos of the
    // buffer of the include of that index (-1: the main input). The caller has made sure
    // that both indexes fit (indexesFit).
    TNoTerminalNode* addChild(TNoTerminalNode* owner, int count, int noTerminalIndex, int initialPos,
                              int include) {
        auto* node = new (slot())
            TNoTerminalNode(noTerminalIndex, owner, initialPos, static_cast<std::int16_t>(include));
        append(owner, node, count);
        return node;
    }
    // Appends an empty leaf at initialPos (ending before it) of the buffer of include
    // `include` to the owner's children for the rule of each token of `tokens` whose bit is
    // set in `rules`, and returns their number. The caller has made sure that the indexes
    // fit (indexesFit). The leaves are appended together: the list takes the block its new
    // count implies in one step, where appending them one by one would grow it step by step.
    int addEmptyLeaves(TNoTerminalNode* owner, const grammar::Token* tokens, std::uint32_t rules,
                       int initialPos, int include);
    // The parser's root, outside the pools: the first node of the first chunk, which the
    // arena keeps with its slab until it is destroyed (the other nodes of that chunk and
    // the list blocks in the slab's slack serve every parse), so that a small parse takes
    // no memory of its own. Called once, before any other node is cut.
    TNoTerminalNode* allocateRoot();
    // Returns the node and its whole subtree to the free lists (no recursion).
    void release(TNoTerminalNode* node) {
        if (node->m_count == 0) { // a leaf, the common case
            freeNode(node);
            return;
        }
        releaseSubtree(node);
    }
    // Forgets every node at once, keeping the memory for the next parse.
    void reset();
    // For a tree that holds nothing but the root and its children with their subtrees:
    // forgets the subtrees of the children made since the last call (or reset). Those
    // children stay, without children of their own, cut again right after the ones made
    // bare before; the root's list block stays first among the blocks (cut again there
    // when it has moved). Every other node and block cut since the last call, and the
    // free lists, are forgotten: the next nodes and blocks are cut from that memory.
    void dropRootGrandchildren(TNoTerminalNode* root);
    // Forgets every node and gives the memory back, but for the root's slab.
    void freeMemory();

    // Appends a child to a list, growing its block when the count reaches a power of two.
    void append(TNoTerminalNode* owner, TNoTerminalNode* child) { append(owner, child, owner->m_count); }
    // The same for an owner whose child count the caller has read.
    void append(TNoTerminalNode* owner, TNoTerminalNode* child, int count) {
        TNoTerminalNodes& nodes = owner->m_nodes;
        if (count == 0) {
            nodes.m_single = child;
        } else if (count == 1) { // the child held in place moves to a smallest block
            TNoTerminalNode* single = nodes.m_single;
            nodes.m_items = allocateBlock(MinSizeClass);
            nodes.m_items[0] = single;
            nodes.m_items[1] = child;
        } else {
            // Counts 2, 4, 8, ... fill their storage. A block that is the last one cut from
            // the current chunk, with room after it, grows where it is.
            if ((count & (count - 1)) == 0) {
                if (nodes.m_items + count == m_blockNext && m_blockEnd - m_blockNext >= count)
                    m_blockNext += count;
                else
                    moveToLargerBlock(owner);
            }
            nodes.m_items[count] = child;
        }
        owner->m_count = count + 1;
    }
    // Drops the last children of a list (without releasing them).
    void truncate(TNoTerminalNode* owner, int count);
    // Drops the children of a list after the first `count` and releases them with their
    // subtrees. A list that keeps its block (two or more children left, in a block of the
    // same size) only takes the new count.
    void dropChildren(TNoTerminalNode* owner, int count) {
        const int oldCount = owner->m_count;
        TNoTerminalNode* const* items = owner->m_nodes.begin();
        for (int i = oldCount - 1; i >= count; --i)
            release(items[i]);
        if (count >= 2 && std::bit_width(static_cast<unsigned>(count - 1)) ==
                              std::bit_width(static_cast<unsigned>(oldCount - 1))) {
            owner->m_count = count;
            return;
        }
        truncate(owner, count);
    }
    // dropChildren for the commonest cut of backtracking: the list's last child, a leaf,
    // where the list keeps its block or is left with one child or none. Returns false,
    // with nothing changed, for any other cut.
    bool dropLastLeaf(TNoTerminalNode* owner, int count) {
        if (owner->m_count != count + 1) return false;
        TNoTerminalNodes& nodes = owner->m_nodes;
        if (count == 0) {
            TNoTerminalNode* last = nodes.m_single;
            if (last->m_count != 0) return false;
            freeNode(last);
            nodes.m_single = nullptr;
        } else if (count == 1) {
            TNoTerminalNode** items = nodes.m_items;
            if (items[1]->m_count != 0) return false;
            freeNode(items[1]);
            TNoTerminalNode* first = items[0];
            freeBlock(items, MinSizeClass);
            nodes.m_single = first;
        } else {
            // A count that is a power of two takes a smaller block (see truncate).
            if ((count & (count - 1)) == 0 || nodes.m_items[count]->m_count != 0) return false;
            freeNode(nodes.m_items[count]);
        }
        owner->m_count = count;
        return true;
    }

private:
    struct ChunkHeader {
        TatSyntaxParser* parser;
    };
    struct ChunkDeleter {
        void operator()(void* chunk) const;
    };
    using Slab = std::unique_ptr<void, ChunkDeleter>; // one or more chunks
    // Room for list blocks: a chunk of its own or the slack a slab leaves around its
    // aligned chunks.
    struct BlockChunk {
        TNoTerminalNode** data = nullptr;
        size_t size = 0;
    };
    // A slab of `chunks` aligned chunks; the slack before and after them goes to the list
    // blocks when `slack` is given.
    static void* newSlab(size_t chunks, std::vector<BlockChunk>* slack = nullptr);
    static void setHeader(void* chunk, TatSyntaxParser* parser);
    static TNoTerminalNode* firstNode(void* chunk) {
        return reinterpret_cast<TNoTerminalNode*>(static_cast<char*>(chunk) + sizeof(TNoTerminalNode));
    }

    static constexpr int SizeClasses = 32;
    // Room for a node: a released one, the next of the current chunk or a new chunk's first.
    void* slot() {
        if (TNoTerminalNode* freed = m_free) {
            m_free = freed->m_nodes.m_single;
            return freed;
        }
        if (m_next != m_chunkEnd) return m_next++;
        return slotOfNewChunk();
    }
    // Puts a node without children on the free list, the last one released being the first
    // reused. A released node names no rule and no parent; its empty child list links the
    // next free node.
    void freeNode(TNoTerminalNode* node) {
        node->m_parent = nullptr;
        node->m_noTerminalIndex = -1;
        node->m_nodes.m_single = m_free;
        m_free = node;
    }
    // The first free node slot of the next chunk (raw memory: nodes are constructed as they
    // are cut, so a chunk is touched only as far as the tree grows).
    void* slotOfNewChunk();
    void releaseSubtree(TNoTerminalNode* node);
    // Moves a full list to a block twice the size.
    void moveToLargerBlock(TNoTerminalNode* owner);
    // Gives a list of two or more children the block of a larger size class: where its
    // block is the last one cut, with room after it, the block grows where it is.
    void growBlock(TNoTerminalNode* owner, int sizeClass);
    TNoTerminalNode** allocateBlock(int sizeClass) {
        if (TNoTerminalNode** block = m_freeBlocks[sizeClass]) {
            m_freeBlocks[sizeClass] = reinterpret_cast<TNoTerminalNode**>(block[0]);
            return block;
        }
        const auto size = std::ptrdiff_t{1} << sizeClass;
        if (m_blockEnd - m_blockNext >= size) {
            TNoTerminalNode** block = m_blockNext;
            m_blockNext += size;
            return block;
        }
        return allocateNewBlock(sizeClass);
    }
    // A block cut from the next chunk with room for it.
    TNoTerminalNode** allocateNewBlock(int sizeClass);
    void freeBlock(TNoTerminalNode** block, int sizeClass) {
        block[0] = reinterpret_cast<TNoTerminalNode*>(m_freeBlocks[sizeClass]);
        m_freeBlocks[sizeClass] = block;
    }

    TatSyntaxParser* m_parser;
    // Chunks are cut from slabs of growing size (up to MaxSlabChunks), so that a small
    // tree stays small. The slabs are small too: the chunks the last one holds unused
    // lie in the heap below the blocks the compile takes after the parse, so they add
    // to its peak. The slack of a slab's alignment holds list blocks (see newSlab).
    static constexpr size_t MaxSlabChunks = 4;
    std::vector<Slab> m_slabs;             // the first holds the root (see allocateRoot)
    std::vector<void*> m_chunks;           // in the slabs, in order
    size_t m_keptBlockChunks = 0;          // the first block chunks, in the root's slab
    size_t m_chunk = 0;                    // chunk nodes are cut from since the last reset
    TNoTerminalNode* m_next = nullptr;     // next unused node slot in it
    TNoTerminalNode* m_chunkEnd = nullptr; // and its end
    TNoTerminalNode* m_free = nullptr;     // the free list (see freeNode)
    std::vector<TNoTerminalNode*> m_work;
    std::vector<BlockChunk> m_blockChunks;
    // The chunks of blocks that are not the slack of a slab.
    std::vector<std::unique_ptr<TNoTerminalNode*[]>> m_ownBlockChunks;
    size_t m_blockChunk = 0;                 // the next chunk blocks are cut from
    TNoTerminalNode** m_blockNext = nullptr; // the room left in the current one
    TNoTerminalNode** m_blockEnd = nullptr;
    TNoTerminalNode** m_freeBlocks[SizeClasses] = {}; // a free block's first slot links the next
    // What dropRootGrandchildren keeps: the number of the root's children made bare, the
    // node cursor after them, and the root's list block (null when it has none there)
    // with the block cursor's chunk and end where it was cut.
    int m_bareChildren = 0;
    size_t m_afterBareChunk = 0;
    TNoTerminalNode* m_afterBareNext = nullptr;
    TNoTerminalNode* m_afterBareChunkEnd = nullptr;
    TNoTerminalNode** m_rootBlock = nullptr;
    size_t m_rootBlockChunk = 0;
    TNoTerminalNode** m_rootBlockEnd = nullptr;
    // Scratch of dropRootGrandchildren.
    struct LeafData {
        int initialPos;
        int finalPos;
        std::int16_t rule;
        std::int16_t include;
    };
    std::vector<LeafData> m_leaves;
    std::vector<TNoTerminalNode*> m_children;
};

inline TatSyntaxParser* TNoTerminalNode::atSyntaxParser() const {
    return NodeArena::parserOf(this);
}

} // namespace vorn
