#pragma once

// The Pascal dialect's script unit, which loads the Pascal grammar and adds
// its own handlers to the shared front end.

#include "engine/scripting/script_front_end.h"

namespace vorn {

// The decoded text of a string literal ('It''s'#13#10, #$41 ...).
QString ExtractQuotedString(const QString& text);

// The Pascal dialect's script unit.
class TreVozozaScript : public TScriptFrontEnd {
public:
    explicit TreVozozaScript(TraDizedis* collection);
    ~TreVozozaScript() override;

    QString EncodeSingleAssign(const QString& variableName, const QString& expression) override;

private:
    void hookHandlers();
    void beforeGlobalDecl(TNoTerminalNode* node);
    void afterVarList(TNoTerminalNode* node);
    // Gives a variable the type of `typeNode`, taken from `typed` (declared
    // with the same type) when there is one; answers the variable that holds
    // the type for the next names of the list.
    const TatVariableInfo* declareType(TatVariableInfo& variable, TNoTerminalNode* typeNode,
                                       const TatVariableInfo* typed);
    void afterLabel(TNoTerminalNode* node) override;
    void afterInputArgs(TNoTerminalNode* node);
    void afterExternal(TNoTerminalNode* node);
    void beforeThen(TNoTerminalNode* node);
    void afterThen(TNoTerminalNode* node);
    void afterAsClass(TNoTerminalNode* node);
    bool specialKeyWord(const QString& upperName, TDataOperation operation) override;
    QString decodeString(const QString& text) const override { return ExtractQuotedString(text); }
};

} // namespace vorn
