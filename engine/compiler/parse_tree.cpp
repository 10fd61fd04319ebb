#include "engine/compiler/parse_tree.h"

#include "engine/compiler/syntax_parser.h"

namespace vorn {

namespace {
constexpr size_t ChunkSize = 1024;
}

TNoTerminalNode* TNoTerminalNodes::Items(int index) const {
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[static_cast<size_t>(index)];
}

TNoTerminalNode* TNoTerminalNodes::Add(int noTerminalIndex) {
    TNoTerminalNode* node = m_owner->m_parser->allocateNode(noTerminalIndex, m_owner);
    m_items.push_back(node);
    return node;
}

int TNoTerminalNodes::IndexOf(int noTerminalIndex) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->m_noTerminalIndex == noTerminalIndex) return static_cast<int>(i);
    return -1;
}

TNoTerminalNode* TNoTerminalNodes::FindByNoTerminalName(const QString& name) const {
    if (!m_owner || !m_owner->m_parser) return nullptr;
    const int rule = m_owner->m_parser->NoTerminals().IndexOf(name);
    if (rule < 0) return nullptr;
    const int i = IndexOf(rule);
    return i < 0 ? nullptr : m_items[static_cast<size_t>(i)];
}

void TNoTerminalNode::reset(TatSyntaxParser* parser, int noTerminalIndex, TNoTerminalNode* parent) {
    m_parser = parser;
    m_parent = parent;
    m_include = nullptr;
    m_noTerminalIndex = noTerminalIndex;
    m_inputInitialPos = -1;
    m_inputFinalPos = -1;
    m_nodes.m_owner = this;
    m_nodes.m_items.clear();
}

TNoTerminal* TNoTerminalNode::NoTerminal() const {
    if (!m_parser) return nullptr;
    const TNoTerminals& rules = m_parser->NoTerminals();
    if (m_noTerminalIndex < 0 || m_noTerminalIndex >= rules.Count()) return nullptr;
    return rules.Items(m_noTerminalIndex);
}

void TNoTerminalNode::SetInputInitialPos(int pos) {
    m_inputInitialPos = pos;
    m_include = m_parser ? m_parser->CurrentInclude() : nullptr;
}

void TNoTerminalNode::SetInputFinalPos(int pos) {
    if (m_parser && m_parser->CurrentInclude() != m_include)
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
    if (m_include) return m_include->InputBuffer;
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
    for (TNoTerminalNode* child : m_nodes.m_items)
        m_parser->releaseNode(child);
    m_nodes.m_items.clear();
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

TNoTerminalNode* NodeArena::allocate(TatSyntaxParser* parser, int noTerminalIndex, TNoTerminalNode* parent) {
    TNoTerminalNode* node;
    if (!m_free.empty()) {
        node = m_free.back();
        m_free.pop_back();
    } else {
        const size_t chunk = m_used / ChunkSize;
        if (chunk == m_chunks.size()) m_chunks.emplace_back(ChunkSize);
        node = &m_chunks[chunk][m_used % ChunkSize];
        ++m_used;
    }
    node->reset(parser, noTerminalIndex, parent);
    return node;
}

void NodeArena::release(TNoTerminalNode* node) {
    m_work.clear();
    m_work.push_back(node);
    while (!m_work.empty()) {
        TNoTerminalNode* n = m_work.back();
        m_work.pop_back();
        for (TNoTerminalNode* child : n->m_nodes.m_items)
            m_work.push_back(child);
        n->m_nodes.m_items.clear();
        n->m_parent = nullptr;
        n->m_noTerminalIndex = -1;
        m_free.push_back(n);
    }
}

void NodeArena::reset() {
    m_used = 0;
    m_free.clear();
}

} // namespace vorn
