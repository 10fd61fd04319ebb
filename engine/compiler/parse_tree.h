#pragma once

// The parse tree: one node per grammar rule that matched. Nodes live in their
// parser's node arena; the parser owns the whole tree.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace vorn {

class TNoTerminal;
class TNoTerminalNode;
class TatSyntaxParser;
class TInclude;

// The child list of a node, in the order the children were matched. The pointers
// live in a block of the node arena whose size is the count rounded up to a power of
// two, so a list grows by doubling without a heap allocation of its own.
class TNoTerminalNodes {
public:
    TNoTerminalNodes() = default;
    TNoTerminalNodes(const TNoTerminalNodes&) = delete;
    TNoTerminalNodes& operator=(const TNoTerminalNodes&) = delete;

    // The node that holds the list (every list is a node's member).
    TNoTerminalNode* Node() const;
    int Count() const { return m_count; }
    TNoTerminalNode* Items(int index) const {
        if (index < 0 || index >= m_count) outOfRange(index);
        return m_items[index];
    }
    TNoTerminalNode* operator[](int index) const { return Items(index); }

    // Appends a node of the given rule with the owner's parser.
    TNoTerminalNode* Add(int noTerminalIndex);
    // Position of the first child of the given rule, or -1.
    int IndexOf(int noTerminalIndex) const;
    // First child of the rule of that name (ignoring case), or none.
    TNoTerminalNode* FindByNoTerminalName(const QString& name) const;

    TNoTerminalNode* const* begin() const { return m_items; }
    TNoTerminalNode* const* end() const { return m_items + m_count; }

private:
    friend class TNoTerminalNode;
    friend class TatSyntaxParser;
    friend class NodeArena;

    TNoTerminalNode* back() const { return m_items[m_count - 1]; }
    [[noreturn]] static void outOfRange(int index);

    TNoTerminalNode** m_items = nullptr; // arena block; none while the list is empty
    int m_count = 0;
};

class TNoTerminalNode {
public:
    int NoTerminalIndex() const { return m_noTerminalIndex; }
    // The node's rule, or none when the index names no rule.
    TNoTerminal* NoTerminal() const;
    TatSyntaxParser* atSyntaxParser() const { return m_parser; }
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
    int Count() const { return m_nodes.Count(); }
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

    void reset(TatSyntaxParser* parser, int noTerminalIndex, TNoTerminalNode* parent) {
        m_parser = parser;
        m_parent = parent;
        m_noTerminalIndex = noTerminalIndex;
        m_inputInitialPos = -1;
        m_inputFinalPos = -1;
        m_include = -1;
        m_nodes.m_items = nullptr;
        m_nodes.m_count = 0;
    }
    QStringView buffer() const;

    TatSyntaxParser* m_parser = nullptr;
    TNoTerminalNode* m_parent = nullptr;
    int m_noTerminalIndex = 0;
    int m_inputInitialPos = -1;
    int m_inputFinalPos = -1;
    int m_include = -1; // index in the parser's includes; -1 for the main input
    TNoTerminalNodes m_nodes;
};

inline TNoTerminalNode* TNoTerminalNodes::Node() const {
    static_assert(std::is_standard_layout_v<TNoTerminalNode>);
    const char* self = reinterpret_cast<const char*>(this);
    return const_cast<TNoTerminalNode*>(
        reinterpret_cast<const TNoTerminalNode*>(self - offsetof(TNoTerminalNode, m_nodes)));
}

// Storage of the tree's nodes and of their child lists. Nodes dropped by backtracking
// go to a free list and are reused, child-list blocks to a free list of their size, and
// a new parse reuses everything, so a parse allocates only while it grows beyond any
// earlier one. Nothing is freed one by one: the memory goes back in whole chunks.
class NodeArena {
public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    TNoTerminalNode* allocate(TatSyntaxParser* parser, int noTerminalIndex, TNoTerminalNode* parent) {
        TNoTerminalNode* node;
        if (!m_free.empty()) {
            node = m_free.back();
            m_free.pop_back();
        } else if (m_next != m_chunkEnd) {
            node = m_next++;
        } else {
            node = allocateFromNewChunk();
        }
        node->reset(parser, noTerminalIndex, parent);
        return node;
    }
    // Returns the node and its whole subtree to the free lists (no recursion).
    void release(TNoTerminalNode* node);
    // Forgets every node at once, keeping the memory for the next parse.
    void reset();
    // Forgets every node and gives the memory back.
    void freeMemory();

    // Appends a child to a list, growing its block when the count reaches a power of two.
    void append(TNoTerminalNodes& nodes, TNoTerminalNode* child) {
        const int count = nodes.m_count;
        // Counts 0, 1, 2, 4, 8, ... fill their block.
        if ((count & (count - 1)) == 0) growBlock(nodes);
        nodes.m_items[count] = child;
        nodes.m_count = count + 1;
    }
    // Drops the last children of a list (without releasing them).
    void truncate(TNoTerminalNodes& nodes, int count);

private:
    static constexpr int SizeClasses = 32;
    TNoTerminalNode* allocateFromNewChunk();
    void growBlock(TNoTerminalNodes& nodes);
    TNoTerminalNode** allocateBlock(int sizeClass);
    void freeBlock(TNoTerminalNode** block, int sizeClass);

    struct BlockChunk {
        std::unique_ptr<TNoTerminalNode*[]> data;
        size_t size = 0;
    };

    std::vector<std::unique_ptr<TNoTerminalNode[]>> m_chunks;
    size_t m_chunk = 0;                    // chunk nodes are cut from since the last reset
    TNoTerminalNode* m_next = nullptr;     // next unused node in it
    TNoTerminalNode* m_chunkEnd = nullptr; // and its end
    std::vector<TNoTerminalNode*> m_free;
    std::vector<TNoTerminalNode*> m_work;
    std::vector<BlockChunk> m_blockChunks;
    size_t m_blockChunk = 0; // chunk blocks are cut from, and how much of it is used
    size_t m_blockUsed = 0;
    TNoTerminalNode** m_freeBlocks[SizeClasses] = {}; // a free block's first slot links the next
};

} // namespace vorn
