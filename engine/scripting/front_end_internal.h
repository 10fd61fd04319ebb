#pragma once

// Helpers the front end's source files share; not part of the engine's API.

#include "engine/compiler/parse_tree.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace vorn::front_end_detail {

inline QString num(std::int64_t n) {
    return QString::number(n);
}

// The children of a node with the given rule.
inline std::vector<TNoTerminalNode*> childrenOf(const TNoTerminalNode* node, int rule) {
    std::vector<TNoTerminalNode*> result;
    for (TNoTerminalNode* child : node->Nodes())
        if (child->NoTerminalIndex() == rule) result.push_back(child);
    return result;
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
