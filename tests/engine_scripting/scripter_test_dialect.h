#pragma once

// A test dialect for the scripter and its hosts: any words compile to one
// hand-made program, so scripter behaviour can be tested before and apart
// from the real front ends.

#include "engine/compiler/syntax_parser.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/scripter.h"
#include "engine/scripting/scripter_startup.h"

namespace vorn::test {

// A one-rule dialect: any words compile to the same hand-made program.
// Globals Count (starting at 0) and Divisor; "Ok" returns 5; the main block increments Count
// and then divides 1 by Divisor (failing while it is 0) at the position of
// the third line's first word.
class FixedScript : public TraDizedi {
public:
    explicit FixedScript(TraDizedis* scripts) : TraDizedi(scripts) {
        Parser()->SetGrammar({QStringLiteral("<program>:( <word>) "), QStringLiteral("<word>:@[({@|#})]")});
        Parser()->NoTerminals().Items(0)->AssignNodeScanningEvents(
            {}, [this](TNoTerminalNode*) { emitProgram(); });
    }
    // Character position (1-based) of the third line's first word.
    int divisionPosition = 0;

private:
    TSimplifiedCode* add(TInstruction op, std::int64_t value = 0) {
        TSimplifiedCode* code = AppendInstruction(op);
        code->vInteger = std::int32_t(value);
        code->valueInt64 = value;
        code->vDebugInfo = 1;
        ++m_count;
        return code;
    }
    void emitProgram() {
        m_count = 0;
        DeclareVariable("Count", -1, moNone, true, 1);
        DeclareVariable("Divisor", -1, moNone, true, 1);
        add(inGlobalPrepare, 2);
        add(inPushInteger, 0);
        add(inStoreGlobalVar, 0);
        TSimplifiedCode* skip = add(inJump);
        TSimplifiedCode* ok = add(inPrepare, 1);
        ok->vString = "Ok";
        ScriptInfo()->DeclareRoutine(ok->vString, ok, true);
        add(inPushInteger, 5);
        add(inStoreVar, 0);
        add(inPushVar, 0);
        add(inRet);
        skip->vInteger = m_count;
        TSimplifiedCode* main = add(inPrepare, 0);
        main->vString = "___MAIN___";
        ScriptInfo()->MainRoutine = ScriptInfo()->DeclareRoutine(main->vString, main, false);
        add(inPushGlobalVar, 0);
        add(inPushInteger, 1);
        add(inOperAdd);
        add(inStoreGlobalVar, 0);
        add(inPushInteger, 1);
        add(inPushGlobalVar, 1);
        const QStringList& lines = SourceCode();
        divisionPosition = int(lines.value(0).size() + lines.value(1).size() + 4) + 1;
        add(inOperDiv)->vDebugInfo = divisionPosition;
        add(inDrop, 1);
        add(inRet);
    }
    int m_count = 0;
};

inline std::unique_ptr<TraDizedi> makeFixedScript(TraDizedis& scripts) {
    return std::make_unique<FixedScript>(&scripts);
}

// Installs the test dialect as Pascal for one test.
struct WithFixedDialect {
    // The engine's own set-up first, so that it cannot replace the test
    // dialect when the first scripter starts it.
    ScriptDialectFactory saved = (StartScriptEngine(), ScriptDialect(slPascal));
    WithFixedDialect() { SetScriptDialect(slPascal, &makeFixedScript); }
    ~WithFixedDialect() { SetScriptDialect(slPascal, saved); }
};

} // namespace vorn::test
