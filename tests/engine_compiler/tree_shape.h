#pragma once

// A parse tree written out node by node in preorder (rule index and input range
// of each), so that two trees compare as two strings; and a whole parse outcome
// (every result field and the tree) the same way.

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

// The results of a parse and its tree in one text, for comparing two parsers
// that must agree field by field.
inline QString parseOutcome(const TParsingResults& r, TNoTerminalNode* root) {
    return QStringLiteral("result %1, suggestion %2, input %3, syntax %4, rule %5, furthest %6 (%7)\n")
               .arg(int(r.Result))
               .arg(r.Suggestion.unicode())
               .arg(r.InputPos)
               .arg(r.SyntaxPos)
               .arg(r.NoTerminalIndex)
               .arg(r.MaxInputPos)
               .arg(int(r.LastResult)) +
           treeShape(root);
}

} // namespace vorn::test
