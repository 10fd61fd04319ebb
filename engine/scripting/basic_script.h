#pragma once

// The Basic dialect's script unit: loads the Basic grammar and generates code
// through the handlers it shares with the Pascal front end, plus its own for
// what Basic writes differently (declarations, if/elseif, do loops, exit,
// return).

#include "engine/scripting/pascal_script.h"

namespace vorn {

// The decoded text of a Basic string literal ("say ""hi""").
QString ExtractBasicQuotedString(const QString& text);

class TatBasicScript : public TScriptFrontEnd {
public:
    explicit TatBasicScript(TraDizedis* collection);
    ~TatBasicScript() override;

    void Clear() override;
    QString EncodeSingleAssign(const QString& variableName, const QString& expression) override;

private:
    void hookHandlers();

    // Program structure and declarations.
    void beforeProgram(TNoTerminalNode* node);
    void afterProgram(TNoTerminalNode* node);
    void afterLabel(TNoTerminalNode* node) override;
    void afterInputArgs(TNoTerminalNode* node);
    void afterExternal(TNoTerminalNode* node);
    void afterVarDecl(TNoTerminalNode* node);

    // Statements.
    void beforeThen(TNoTerminalNode* node);
    void afterThen(TNoTerminalNode* node);
    void beforeElseIf(TNoTerminalNode* node);
    void afterTestLoopExpr(TNoTerminalNode* node);
    void afterLoopTestExpr(TNoTerminalNode* node);
    void afterExitRoutine(TNoTerminalNode* node);
    void afterExitLoop(TNoTerminalNode* node);
    void afterReturn(TNoTerminalNode* node);

    bool specialKeyWord(const QString& upperName, TDataOperation operation) override;
    QString decodeString(const QString& text) const override { return ExtractBasicQuotedString(text); }
    QString endSubLabel() const;

    TSimplifiedCode* m_globalPrepare = nullptr;
};

} // namespace vorn
