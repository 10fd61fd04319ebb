#pragma once

// A parse tree written out node by node in preorder (rule index and input range
// of each), so that two trees compare as two strings.

#include "engine/compiler/syntax_parser.h"

#include <QString>
#include <vector>

namespace vorn::test {

inline QString treeShape(TNoTerminalNode* root) {
    QString out;
    std::vector<TNoTerminalNode*> stack{root};
    while (!stack.empty()) {
        TNoTerminalNode* n = stack.back();
        stack.pop_back();
        out += QStringLiteral("%1:%2-%3 ")
                   .arg(n->NoTerminalIndex())
                   .arg(n->InputInitialPos())
                   .arg(n->InputFinalPos());
        for (int i = n->Count() - 1; i >= 0; --i)
            stack.push_back(n->Items(i));
    }
    return out;
}

} // namespace vorn::test
