#pragma once

// Helpers the front end's source files share; not part of the engine's API.

#include "engine/compiler/parse_tree.h"
#include "engine/compiler/syntax_parser.h"
#include "engine/scripting/script_front_end.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace vorn {

// Inline here, for the front end's source files alone: nearly every handler
// appends, several times per statement.
inline TSimplifiedCode* TScriptFrontEnd::append(TInstruction opCode) {
    TSimplifiedCode* code = AppendInstruction(opCode);
    const TatSyntaxParser* parser = Parser(); // the one CodeParser gives, without the virtual call
    code->vDebugInfo = parser ? parser->ScanningInputPos() : 0;
    return code;
}

} // namespace vorn

namespace vorn::front_end_detail {

inline QString num(std::int64_t n) {
    return QString::number(n);
}

// The children of a node with the given rule, read in place as the loop
// goes (the loops that use it never change the node's children).
class ChildrenOf {
public:
    class iterator {
    public:
        iterator(TNoTerminalNode* const* at, TNoTerminalNode* const* end, int rule)
            : m_at(at), m_end(end), m_rule(rule) {
            skip();
        }
        TNoTerminalNode* operator*() const { return *m_at; }
        iterator& operator++() {
            ++m_at;
            skip();
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_at != other.m_at; }

    private:
        void skip() {
            while (m_at != m_end && (*m_at)->NoTerminalIndex() != m_rule)
                ++m_at;
        }
        TNoTerminalNode* const* m_at;
        TNoTerminalNode* const* m_end;
        int m_rule;
    };
    ChildrenOf(const TNoTerminalNode* node, int rule)
        : m_begin(node->Nodes().begin()), m_end(node->Nodes().end()), m_rule(rule) {}
    iterator begin() const { return {m_begin, m_end, m_rule}; }
    iterator end() const { return {m_end, m_end, m_rule}; }

private:
    TNoTerminalNode* const* m_begin;
    TNoTerminalNode* const* m_end;
    int m_rule;
};

inline ChildrenOf childrenOf(const TNoTerminalNode* node, int rule) {
    return {node, rule};
}

// The number of children of a node with the given rule.
inline int countChildrenOf(const TNoTerminalNode* node, int rule) {
    int count = 0;
    for (TNoTerminalNode* child : node->Nodes())
        count += child->NoTerminalIndex() == rule;
    return count;
}

inline TNoTerminalNode* firstChildOf(const TNoTerminalNode* node, int rule) {
    for (TNoTerminalNode* child : node->Nodes())
        if (child->NoTerminalIndex() == rule) return child;
    return nullptr;
}

} // namespace vorn::front_end_detail
