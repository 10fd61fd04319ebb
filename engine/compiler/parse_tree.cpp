#include "engine/compiler/parse_tree.h"

#include "engine/compiler/syntax_parser.h"

#include <algorithm>
#include <bit>

namespace vorn {

namespace {
constexpr size_t NodeChunkSize = 1024;
constexpr size_t BlockChunkSize = 8192; // child slots per chunk of list blocks
} // namespace

void TNoTerminalNodes::outOfRange(int index) {
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TNoTerminalNode* TNoTerminalNodes::Add(int noTerminalIndex) {
    TNoTerminalNode* owner = Node();
    TatSyntaxParser* parser = owner->m_parser;
    TNoTerminalNode* node = parser->allocateNode(noTerminalIndex, owner);
    parser->m_arena.append(*this, node);
    return node;
}

int TNoTerminalNodes::IndexOf(int noTerminalIndex) const {
    for (int i = 0; i < m_count; ++i)
        if (m_items[i]->m_noTerminalIndex == noTerminalIndex) return i;
    return -1;
}

TNoTerminalNode* TNoTerminalNodes::FindByNoTerminalName(const QString& name) const {
    const TatSyntaxParser* parser = Node()->m_parser;
    if (!parser) return nullptr;
    const int rule = parser->NoTerminals().IndexOf(name);
    if (rule < 0) return nullptr;
    const int i = IndexOf(rule);
    return i < 0 ? nullptr : m_items[i];
}

TInclude* TNoTerminalNode::Include() const {
    return m_include >= 0 && m_parser ? m_parser->Includes().Items(m_include) : nullptr;
}

TNoTerminal* TNoTerminalNode::NoTerminal() const {
    if (!m_parser) return nullptr;
    const TNoTerminals& rules = m_parser->NoTerminals();
    if (m_noTerminalIndex < 0 || m_noTerminalIndex >= rules.Count()) return nullptr;
    return rules.Items(m_noTerminalIndex);
}

void TNoTerminalNode::SetInputInitialPos(int pos) {
    m_inputInitialPos = pos;
    m_include = m_parser ? m_parser->currentIncludeIndex() : -1;
}

void TNoTerminalNode::SetInputFinalPos(int pos) {
    if (m_parser && m_parser->currentIncludeIndex() != m_include)
        throw Exception(QStringLiteral(
            "Invalid included input buffer. Each nodes must begin and end on the same input buffer"));
    m_inputFinalPos = pos;
}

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

void TNoTerminalNode::SetTokenLenght(int length) {
    SetInputFinalPos(m_inputFinalPos + length - TokenLenght());
}

QStringView TNoTerminalNode::buffer() const {
    if (const TInclude* include = Include()) return include->InputBuffer;
    if (m_parser) return m_parser->MainInput();
    return {};
}

QStringView TNoTerminalNode::InputTokenView() const {
    const QStringView text = buffer();
    // Clamp to the buffer: positions of a node in progress or of an edited tree may
    // reach past it.
    const qsizetype first = std::max<qsizetype>(m_inputInitialPos, 1);
    const qsizetype last = std::min<qsizetype>(m_inputFinalPos, text.size());
    if (last < first) return {};
    return text.mid(first - 1, last - first + 1);
}

QChar TNoTerminalNode::InputChar(int index) const {
    const QStringView token = InputTokenView();
    if (index < 1 || index > token.size()) return QChar();
    return token[index - 1];
}

QString TNoTerminalNode::StrToken() const {
    const QStringView token = InputTokenView();
    if (!m_parser) return token.toString();
    for (qsizetype i = 0; i < token.size(); ++i)
        if (m_parser->RemarkOpenerAt(token, static_cast<int>(i)) > 0) return token.left(i).toString();
    return token.toString();
}

void TNoTerminalNode::ChangeNodeString(const QString& text) {
    while (m_nodes.m_count > 0) {
        TNoTerminalNode* child = m_nodes.back();
        m_parser->m_arena.truncate(m_nodes, m_nodes.m_count - 1);
        m_parser->releaseNode(child);
    }
    const int oldLength = TokenLenght();
    QString input = m_parser->Input();
    const qsizetype first = std::clamp<qsizetype>(m_inputInitialPos - 1, 0, input.size());
    const qsizetype length = std::clamp<qsizetype>(oldLength, 0, input.size() - first);
    input.replace(first, length, text);
    m_parser->setCurrentBuffer(input);
    const int delta = static_cast<int>(text.size()) - oldLength;
    if (delta != 0) {
        m_parser->ChangePositions(this, delta);
        m_inputFinalPos += delta;
    }
}

TNoTerminalNode* NodeArena::allocateFromNewChunk() {
    if (m_chunk == m_chunks.size()) m_chunks.push_back(std::make_unique<TNoTerminalNode[]>(NodeChunkSize));
    TNoTerminalNode* first = m_chunks[m_chunk++].get();
    m_next = first + 1;
    m_chunkEnd = first + NodeChunkSize;
    return first;
}

void NodeArena::release(TNoTerminalNode* node) {
    if (node->m_nodes.m_count == 0) { // a leaf, the common case
        node->m_parent = nullptr;
        node->m_noTerminalIndex = -1;
        m_free.push_back(node);
        return;
    }
    m_work.clear();
    m_work.push_back(node);
    while (!m_work.empty()) {
        TNoTerminalNode* n = m_work.back();
        m_work.pop_back();
        TNoTerminalNodes& children = n->m_nodes;
        for (int i = 0; i < children.m_count; ++i)
            m_work.push_back(children.m_items[i]);
        truncate(children, 0);
        n->m_parent = nullptr;
        n->m_noTerminalIndex = -1;
        m_free.push_back(n);
    }
}

void NodeArena::reset() {
    m_chunk = 0;
    m_next = m_chunkEnd = nullptr;
    m_free.clear();
    m_blockChunk = 0;
    m_blockUsed = 0;
    std::fill(std::begin(m_freeBlocks), std::end(m_freeBlocks), nullptr);
}

void NodeArena::freeMemory() {
    reset();
    m_chunks.clear();
    m_blockChunks.clear();
    m_free.shrink_to_fit();
    m_work.shrink_to_fit();
}

// A list of n children (n > 0) holds a block of 2^max(1, ceil(log2 n)) slots. The
// class follows from the count alone, so the list keeps no capacity.
namespace {
// The smallest block holds two children: most lists that have any have more than one,
// and starting there saves a move from one slot to two.
constexpr int MinSizeClass = 1;

int sizeClassOf(int count) {
    return std::max(MinSizeClass, static_cast<int>(std::bit_width(static_cast<unsigned>(count - 1))));
}
} // namespace

void NodeArena::growBlock(TNoTerminalNodes& nodes) {
    const int count = nodes.m_count;
    if (count == 0) {
        nodes.m_items = allocateBlock(MinSizeClass);
        return;
    }
    const int sizeClass = sizeClassOf(count);
    if (sizeClassOf(count + 1) == sizeClass) return; // room left in a smallest block
    // The block is full: move the list to one twice the size.
    TNoTerminalNode** grown = allocateBlock(sizeClass + 1);
    std::copy_n(nodes.m_items, count, grown);
    freeBlock(nodes.m_items, sizeClass);
    nodes.m_items = grown;
}

void NodeArena::truncate(TNoTerminalNodes& nodes, int count) {
    if (count >= nodes.m_count) return;
    const int oldClass = sizeClassOf(nodes.m_count);
    if (count == 0) {
        freeBlock(nodes.m_items, oldClass);
        nodes.m_items = nullptr;
    } else if (const int newClass = sizeClassOf(count); newClass != oldClass) {
        // Keep the block the smaller count implies, so the class stays a function of it.
        TNoTerminalNode** smaller = allocateBlock(newClass);
        std::copy_n(nodes.m_items, count, smaller);
        freeBlock(nodes.m_items, oldClass);
        nodes.m_items = smaller;
    }
    nodes.m_count = count;
}

TNoTerminalNode** NodeArena::allocateBlock(int sizeClass) {
    if (TNoTerminalNode** block = m_freeBlocks[sizeClass]) {
        m_freeBlocks[sizeClass] = reinterpret_cast<TNoTerminalNode**>(block[0]);
        return block;
    }
    const size_t size = size_t{1} << sizeClass;
    while (m_blockChunk < m_blockChunks.size() && m_blockUsed + size > m_blockChunks[m_blockChunk].size) {
        ++m_blockChunk;
        m_blockUsed = 0;
    }
    if (m_blockChunk == m_blockChunks.size()) {
        const size_t chunkSize = std::max(BlockChunkSize, size);
        m_blockChunks.push_back({std::make_unique<TNoTerminalNode*[]>(chunkSize), chunkSize});
        m_blockUsed = 0;
    }
    TNoTerminalNode** block = m_blockChunks[m_blockChunk].data.get() + m_blockUsed;
    m_blockUsed += size;
    return block;
}

void NodeArena::freeBlock(TNoTerminalNode** block, int sizeClass) {
    block[0] = reinterpret_cast<TNoTerminalNode*>(m_freeBlocks[sizeClass]);
    m_freeBlocks[sizeClass] = block;
}

} // namespace vorn
