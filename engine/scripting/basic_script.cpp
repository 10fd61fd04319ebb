/*
 * Compiles Basic source into the engine's simplified instruction list. The constructor gives the
 * shared syntax parser the Basic grammar, the string delimiter and the remark markers, then hooks
 * before and after handlers to grammar rules; these run as the parser walks the tree and append
 * instructions. The dialect table gives the shared front end its rule indices, operator levels and
 * reserved words. Program handlers open a global prepare instruction and fill in its global count
 * at the end, label handling declares routines and matches them to forward prototypes, and
 * statement handlers emit jumps to labels numbered by the current if, loop or routine context.
 */
#include "engine/scripting/basic_script.h"
#include "engine/scripting/source_generator_basic.h"

#include "engine/compiler/grammars/grammars.h"
#include "engine/compiler/syntax_parser.h"
#include "engine/scripting/front_end_internal.h"

namespace vorn {

namespace {

// Spelling and level of each operator, listed in opcode order from inOperNE to inOperNot;
// comparisons are at level 4, additive operators at 3, multiplicative and shift operators at 2,
// and ^ and IS at 1.
constexpr TFrontEndDialect::Operator BasicOperators[] = {
    {"<>", 4},  {">=", 4},  {"<=", 4},  {"=", 4},  {">", 4}, {"<", 4},   {"+", 3},   {"&", 3},
    {"-", 3},   {"OR", 3},  {"XOR", 3}, {"*", 2},  {"/", 2}, {"DIV", 2}, {"MOD", 2}, {"AND", 2},
    {"SHL", 2}, {"SHR", 2}, {"^", 1},   {"IS", 1}, {"", 0},  {"NOT", 0},
};
// Ties the table length to that opcode range, so adding an opcode there without an entry fails to
// compile.
static_assert(std::size(BasicOperators) == inOperNot - inOperNE + 1);

// Lower-case keywords; their count travels with the table in the dialect and is checked just
// below.
const char* const BasicReservedWords[] = {
    "sub",  "uses",  "imports", "function", "end",    "if",    "then",    "else",   "elseif", "do",
    "loop", "until", "for",     "to",       "while",  "step",  "next",    "select", "case",   "with",
    "dim",  "const", "public",  "private",  "not",    "and",   "or",      "xor",    "div",    "mod",
    "shl",  "shr",   "exit",    "try",      "except", "catch", "finally", "return", "as",     "forward",
};
static_assert(std::size(BasicReservedWords) == 40);

// Rule indices for the shared constructs, with -1 where Basic has no such rule (downto, array
// types), then the operator and keyword tables, the #FORM and #CLASS directives with their error
// texts, and "Main" as the main routine name.
const TFrontEndDialect BasicDialect = {
    bnId,
    bnMain,
    bnExpression,
    bnArg_list,
    bnCase_test,
    bnCase_branch,
    bnExcept,
    bnWith_obj,
    bnFrac,
    bnExp,
    bnFor_control,
    -1, // no downto
    bnStep,
    -1, // no array types
    bnByRef,
    bnByVal,
    bnNew_call,
    bnUses,
    bnImports,
    bnExternal,
    BasicOperators,
    BasicReservedWords,
    std::size(BasicReservedWords),
    "#FORM",
    "#CLASS",
    "Invalid FORM directive syntax. Correct syntax is: \"#FORM CLASSNAME, FILENAME\"",
    "Invalid CLASS directive syntax. Correct syntax is \"#CLASS CLASSNAME\"",
    "Main",
    true,
    "Property '%1' cannot be readed",
    "Object or variable required in \"with\" clause",
    false,
};

// Searches only the direct children and returns the first one built by the given rule, or nullptr
// when there is none.
TNoTerminalNode* firstChildOf(const TNoTerminalNode* node, int rule) {
    for (TNoTerminalNode* child : node->Nodes())
        if (child->NoTerminalIndex() == rule) return child;
    return nullptr;
}

// True only when a visibility child exists and its text begins with "private" in any letter case,
// so a declaration without a visibility word counts as public.
bool isPrivate(const TNoTerminalNode* node, int visibilityRule) {
    const TNoTerminalNode* visibility = firstChildOf(node, visibilityRule);
    // The word, and any remark written right after it.
    return visibility && visibility->InputToken().trimmed().startsWith(u"private", Qt::CaseInsensitive);
}

} // namespace

// Decodes a sequence of quoted literals and decimal codes: text inside quotes is copied, a doubled
// quote yields one quote, and each run of digits outside quotes yields one character. For example,
// "A"13"B" gives A, the character with code 13, then B.
QString ExtractBasicQuotedString(const QString& text) {
    constexpr QChar delimiter = u'"';
    QString result;
    QString code;
    // Turns the pending digit run into one character; when the digits do not fit an int, toInt
    // fails and '.' is emitted instead.
    const auto flush = [&] {
        if (code.isEmpty()) return;
        bool ok = false;
        const int value = code.toInt(&ok);
        // Only the low 16 bits are kept, so 65601 becomes 65601 - 65536 = 65, which is 'A'.
        result += ok ? QChar(char16_t(value & 0xFFFF)) : QChar(u'.');
        code.clear();
    };
    bool literal = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (literal) {
            if (c != delimiter) {
                result += c;
            } else if (i + 1 < text.size() && text[i + 1] == delimiter) {
                result += delimiter;
                ++i;
            } else {
                // A single quote ends the literal, and digits that follow start a new code.
                literal = false;
            }
        } else if (c == delimiter) {
            flush();
            literal = true;
        } else if (c.unicode() >= '0' && c.unicode() <= '9') {
            code += c;
        } else {
            // This also ends a digit run, so 13&10 yields two characters, code 13 and then code
            // 10.
            flush(); // anything else between literals is dropped
        }
    }
    // Emits a code that ends the text, as in "x"10.
    flush();
    return result;
}

// ---------------------------------------------------------------- construction

TatBasicScript::TatBasicScript(TraDizedis* collection)
    : TScriptFrontEnd(collection, BasicDialect, &CreateRefactor<TatBasicRefactor>) {
    TatSyntaxParser* parser = Parser();
    parser->SetGrammar(atBASIC_GRAMMAR_LINES());
    parser->SetStringDelimitter(u'"');
    // The default remark markers are removed so that only Basic's three remain.
    parser->Comments().Clear();
    // "REM " and "#" open a remark at the start of the text or after a blank
    // (a space or a tab), a colon or a line break.
    const QString priorDelimiters = QStringLiteral(" \t:\r\n");
    // An apostrophe opens a remark anywhere in a line, with no check of the character before it.
    parser->Comments().Add(QStringLiteral("'"), QStringLiteral("\r"));
    // The space is part of the marker, so a word such as REMARK written without a space does not
    // open a remark.
    parser->Comments().Add(QStringLiteral("REM "), QStringLiteral("\r")).PriorDelims = priorDelimiters;
    parser->Comments().Add(QStringLiteral("#"), QStringLiteral("\r")).PriorDelims = priorDelimiters;
    // The handlers are attached to the rule table of the grammar that was just set, so this call
    // has to follow SetGrammar.
    hookHandlers();
}

TatBasicScript::~TatBasicScript() = default;

void TatBasicScript::hookHandlers() {
    TNoTerminals& rules = Parser()->NoTerminals();
    using S = TatBasicScript;
    // Converts handlers declared in this class to the base Handler type; the shared handlers are
    // passed without conversion.
    const auto own = [](void (S::*handler)(TNoTerminalNode*)) { return static_cast<Handler>(handler); };
    hook(bnProgram, own(&S::beforeProgram), own(&S::afterProgram));
    hook(bnMain, &S::beforeMain, &S::afterMain);
    hook(bnUses, nullptr, &S::afterUsesDefault);
    hook(bnImports, nullptr, &S::afterImports);
    hook(bnSubroutine, &S::beforeSubRoutine, &S::afterSubRoutine);
    // SUB and FUNCTION use the same handlers; afterLabel uses the heading's rule to tell them
    // apart.
    hook(bnFunction, &S::beforeSubRoutine, &S::afterSubRoutine);
    hook(bnExternal, nullptr, own(&S::afterExternal));
    hook(bnInputArgs, nullptr, own(&S::afterInputArgs));
    hook(bnVarDecl, nullptr, own(&S::afterVarDecl));
    hook(bnConstDecl, nullptr, &S::afterConstExpr);
    hook(bnGlobalDecl, nullptr, own(&S::afterVarDecl));
    hook(bnStatement, nullptr, nullptr);
    hook(bnCall_code, &S::beforeCallCode, nullptr);
    hook(bnData_val_code, &S::beforeDataValCode, nullptr);
    hook(bnData_ref_code, &S::beforeDataRefCode, nullptr);
    hook(bnNew_call_code, &S::beforeDataValCode, nullptr);
    hook(bnArg_list, &S::beforeArgList, &S::afterArgList);
    hook(bnIndexing, &S::beforeIndexing, &S::afterIndexing);
    hook(bnAssign, nullptr, nullptr);
    hook(bnFor, &S::beforeFor, &S::afterFor);
    hook(bnFor_control, nullptr, &S::afterForControl);
    hook(bnStep, nullptr, &S::afterStep);
    hook(bnTest_loop, &S::beforeWhile, &S::afterWhile);
    hook(bnTest_loop_expr, &S::beforeWhileControl, own(&S::afterTestLoopExpr));
    hook(bnLoop_test, &S::beforeRepeat, nullptr);
    hook(bnLoop_test_expr, &S::beforeUntil, own(&S::afterLoopTestExpr));
    // The WhileEnd rules reuse the handlers of the top-tested DO loop, so both forms produce the
    // same labels and jumps.
    hook(bnWhileEnd, &S::beforeWhile, &S::afterWhile);
    hook(bnWhileEnd_expr, &S::beforeWhileControl, &S::afterWhileControl);
    hook(bnIf, &S::beforeIf, &S::afterIf);
    hook(bnThen, own(&S::beforeThen), own(&S::afterThen));
    hook(bnThenSingle, own(&S::beforeThen), own(&S::afterThen));
    // The closing handler is the one IF uses, because beforeElseIf opens a new if context that
    // must be closed the same way.
    hook(bnElseIf, own(&S::beforeElseIf), &S::afterIf);
    hook(bnElse, &S::beforeElse, nullptr);
    hook(bnElseSingle, &S::beforeElse, nullptr);
    hook(bnExpression, &S::beforeExpression, &S::afterExpression);
    hook(bnOperator, nullptr, &S::afterOperator);
    hook(bnUnary, nullptr, &S::afterUnary);
    hook(bnLabel, nullptr, own(&S::afterLabel));
    hook(bnId, nullptr, &S::afterId);
    rules.Items(bnId)->OnAcceptNode = [this](TNoTerminalNode* n) { return acceptNodeId(n); };
    hook(bnReal, nullptr, &S::afterReal);
    hook(bnHex, nullptr, &S::afterHex);
    hook(bnString, nullptr, &S::afterString);
    hook(bnVector, nullptr, &S::afterVector);
    hook(bnTry, &S::beforeTry, nullptr);
    hook(bnTry_statements, nullptr, &S::afterTryStatements);
    hook(bnTry_upshot, nullptr, &S::afterTryUpshot);
    hook(bnCase, &S::beforeCase, &S::afterCase);
    hook(bnCase_expr, nullptr, &S::afterCaseExpr);
    hook(bnCase_branch, &S::beforeCaseBranch, &S::afterCaseBranch);
    hook(bnCase_test, nullptr, &S::afterCaseTest);
    hook(bnCase_match, &S::beforeCaseMatch, &S::afterCaseMatch);
    hook(bnExit_sub, nullptr, own(&S::afterExitRoutine));
    hook(bnExit_function, nullptr, own(&S::afterExitRoutine));
    hook(bnExit_do, nullptr, own(&S::afterExitLoop));
    hook(bnExit_for, nullptr, own(&S::afterExitLoop));
    hook(bnReturn, nullptr, own(&S::afterReturn));
    hook(bnWith, nullptr, &S::afterWith);
    hook(bnWith_obj, nullptr, &S::afterWithObj);
}

void TatBasicScript::Clear() {
    TScriptFrontEnd::Clear();
    m_globalPrepare = nullptr; // the instruction list it pointed into is gone
}

// For example, ("x", "1+2") gives an empty dummy routine, then DIM x and x = 1+2, so that the
// variable and the assignment sit at global level.
QString TatBasicScript::EncodeSingleAssign(const QString& variableName, const QString& expression) {
    return QStringLiteral("SUB ____Dummy____ END SUB\r\nDIM %1\r\n%1 = %2").arg(variableName, expression);
}

// Numbers the end-of-routine label by the routine's position in the routine list; the third
// routine gets @EndSub2, and code outside any routine uses 0.
QString TatBasicScript::endSubLabel() const {
    const int index =
        CurrentRoutine
            ? const_cast<TatBasicScript*>(this)->ScriptInfo()->Routines().IndexOfItem(CurrentRoutine)
            : 0;
    return QStringLiteral("@EndSub") + QString::number(index);
}

// ---------------------------------------------------------------- program structure

void TatBasicScript::beforeProgram(TNoTerminalNode* node) {
    // Starts at 0 because globals are declared while the body is parsed; afterProgram writes the
    // final count.
    m_globalPrepare = AppendInstruction(inGlobalPrepare);
    m_globalPrepare->vDebugInfo = node->InputInitialPos();
    m_globalPrepare->vInteger = 0;
}

void TatBasicScript::afterProgram(TNoTerminalNode*) {
    // Three global DIMs give 3. The null check covers a Clear that ran before the program ended.
    if (m_globalPrepare) m_globalPrepare->vInteger = ScriptInfo()->Globals().Count();
    m_globalPrepare = nullptr;
}

void TatBasicScript::afterLabel(TNoTerminalNode* node) {
    const bool isMain = node->NoTerminalIndex() == bnMain;
    if (!isMain && !firstChildOf(node, bnId)) return; // a tree cut at the cursor
    // Takes the routine name off the identifier stack, which keeps that stack in step with the
    // parse.
    const CodeText code = popIdentifierCode();
    const QString& name = code.text();
    // Main has no SUB or FUNCTION heading, so the prototype, visibility and result-type checks
    // below see nullptr for it.
    TNoTerminalNode* heading = isMain ? nullptr : node->ParentNode();
    bool prototype = false;
    // An EXTERNAL or FORWARD child marks a prototype; prototypes get no jump target and no
    // inPrepare instruction.
    if (heading)
        for (TNoTerminalNode* child : heading->Nodes())
            if (child->NoTerminalIndex() == bnExternal || child->NoTerminalIndex() == bnForward)
                prototype = true;

    TSimplifiedCode* prepare = nullptr;
    if (!prototype) {
        DefineReferenceAddress(code);
        prepare = AppendInstruction(inPrepare);
        prepare->vString = code;
        prepare->vDebugInfo = node->InputInitialPos();
    }
    const TatRoutineVisibility visibility =
        heading && isPrivate(heading, bnSubVisibility) ? rvPrivate : rvPublic;
    const bool isFunction = isMain || (heading && heading->NoTerminalIndex() == bnFunction);
    // In a debug script, Main becomes the routine set up by CompileDebugScript, and its prepare
    // instruction becomes that routine's declaration. IsFunction is cleared so that afterInputArgs
    // adds no result variable.
    if (IsDebugScript() && isMain) {
        CurrentRoutine = DebugScriptMainRoutine;
        if (CurrentRoutine) {
            CurrentRoutine->DeclarationInstruction = prepare;
            CurrentRoutine->IsFunction = false;
        }
        return;
    }
    // Only a function heading supplies a result type.
    TNoTerminalNode* resultType = heading && isFunction ? firstChildOf(heading, bnArgType) : nullptr;
    TraDizediInfo* info = ScriptInfo();
    TatRoutineInfo* routine = nullptr;
    // A name seen before is accepted only when it belongs to a forward prototype with no body. The
    // prototype is renamed with a leading # so that lookups by name reach the new routine, which
    // links back to it and takes its result type unless it declares one.
    if (TatRoutineInfo* found = info->RoutineByName(name)) {
        if (prototype) {
            error(QStringLiteral("Illegal redeclaration of routine '%1'").arg(name));
        } else if (found->DeclarationInstruction) {
            error(QStringLiteral(
                      "Illegal reimplementation of routine '%1'.\r\nUse forward clause for prototyping")
                      .arg(name));
        } else {
            if (found->Visibility != visibility)
                error(QStringLiteral(
                          "Cannot redeclare routine \"%1\" with a different visibility (public/private) "
                          "than its prototype.")
                          .arg(name));
            found->SetName(QStringLiteral("#") + found->Name());
            routine = info->DeclareRoutine(name, LastInstruction(), isFunction);
            routine->Prototype = found;
            routine->SetResultTypeDecl(resultType ? typeNameText(resultType).text()
                                                  : found->ResultTypeDecl());
        }
    }
    if (!routine) {
        // For a prototype, prepare is nullptr, so the routine has no declaration instruction; this
        // is the test that tells a later implementation it may fill that prototype.
        routine = info->DeclareRoutine(name, prepare, isFunction);
        if (resultType) routine->SetResultTypeDecl(typeNameText(resultType));
    }
    CurrentRoutine = routine;
    routine->Visibility = visibility;
}

void TatBasicScript::afterInputArgs(TNoTerminalNode* node) {
    TatRoutineInfo* routine = CurrentRoutine;
    if (!routine) return;
    int argIndex = 0;
    // Only ByRef and ByVal children become parameters, numbered from 0 in source order; ByRef ones
    // get moVar.
    for (TNoTerminalNode* parameterNode : node->Nodes()) {
        const int rule = parameterNode->NoTerminalIndex();
        if (rule != bnByRef && rule != bnByVal) continue;
        TNoTerminalNode* id = firstChildOf(parameterNode, bnId);
        if (!id) continue;                  // a tree cut at the cursor
        const CodeText name = nodeCode(id); // a copy: the table may grow meanwhile
        TatVariableInfo* parameter =
            routine->DeclareVariable(name, id->InputInitialPos(), argIndex, rule == bnByRef ? moVar : moNone);
        // A type, when given, is the parameter's last child.
        TNoTerminalNode* last = parameterNode->Items(parameterNode->Count() - 1);
        if (last->NoTerminalIndex() == bnArgType) {
            parameter->TypeDecl = typeNameText(last);
            parameter->SetTypeFromString(parameter->TypeDecl);
        }
        // Each parameter has one identifier entry to remove, keeping the stack balanced for later
        // handlers.
        popIdentifierText();
        ++argIndex;
    }
    if (routine->IsFunction) {
        // A function gets a local named after itself, with index -1 because it is not an argument,
        // to hold its result. ResultIndex records its slot for afterReturn.
        TatVariableInfo* result = routine->DeclareVariable(routine->Name(), ScanningInputPos(), -1, moNone);
        routine->ResultIndex = result->VarIndex();
        result->TypeDecl = routine->ResultTypeDecl();
        result->SetTypeFromString(result->TypeDecl);
    }
    // Runs once all parameters and any result variable are declared, so the whole signature is
    // available for the check.
    checkPrototype(routine);
}

void TatBasicScript::afterExternal(TNoTerminalNode* node) {
    TatRoutineInfo* routine = CurrentRoutine;
    // Handled only when the first child is the library file name.
    if (!routine || !node->Count() || node->Items(0)->NoTerminalIndex() != bnFileName) return;
    routine->ExternalDll = stringLiteral(node->Items(0));
    routine->ExternalName = routine->Name();
    routine->CallingConvention = ccStdCall;
    // The external name defaults to the routine name and the convention to stdcall; an unknown
    // convention word falls back to register, so "cdecl" gives ccCDecl and any other word gives
    // ccRegister.
    for (int i = 1; i < node->Count(); ++i) {
        TNoTerminalNode* child = node->Items(i);
        if (child->NoTerminalIndex() == bnExternalName) {
            routine->ExternalName = stringLiteral(child);
        } else if (child->NoTerminalIndex() == bnCallingConvention) {
            const QString word = nodeText(child).trimmed().toLower();
            if (word == u"stdcall")
                routine->CallingConvention = ccStdCall;
            else if (word == u"safecall")
                routine->CallingConvention = ccSafeCall;
            else if (word == u"cdecl")
                routine->CallingConvention = ccCDecl;
            else if (word == u"pascal")
                routine->CallingConvention = ccPascal;
            else
                routine->CallingConvention = ccRegister;
        }
    }
    prepareExternal(routine);
}

void TatBasicScript::afterVarDecl(TNoTerminalNode* node) {
    // Global when no routine is open, as with DIM at top level.
    const TatVariableVisibility visibility = isPrivate(node, bnGlobalVisibility) ? vvPrivate : vvPublic;
    const bool global = CurrentRoutine == nullptr;
    // Each initialised list stores its value (the last list's is on top of
    // the machine stack); a list of several names gives the value to all.
    std::vector<std::vector<TatVariableInfo*>> initialised;
    for (TNoTerminalNode* list : node->Nodes()) {
        if (list->NoTerminalIndex() != bnVarList) continue;
        TNoTerminalNode* type = firstChildOf(list, bnArgType);
        const bool hasInitializer = firstChildOf(list, bnExpression) != nullptr;
        std::vector<TatVariableInfo*> variables;
        for (TNoTerminalNode* id : list->Nodes()) {
            if (id->NoTerminalIndex() != bnId) continue;
            const CodeText name = nodeCode(id); // a copy: the table may grow meanwhile
            TatVariableInfo* variable = DeclareVariable(name, -1, moNone, global, id->InputInitialPos());
            if (!variable) continue;
            variable->Visibility = visibility;
            if (type) {
                variable->TypeDecl = typeNameText(type);
                variable->SetTypeFromString(variable->TypeDecl);
            }
            variables.push_back(variable);
        }
        if (firstChildOf(list, bnId)) popIdentifierText();
        // Lists without an initialiser are left out, since nothing was pushed for them.
        if (hasInitializer) initialised.push_back(std::move(variables));
    }
    // Stores run from the last list to the first, because the last value is on top. With lists (a)
    // = 1 and (b, c) = 2, the 2 goes into b, b is pushed again and stored into c, and then the 1
    // goes into a.
    for (auto it = initialised.rbegin(); it != initialised.rend(); ++it) {
        if (it->empty()) {
            append(inDrop)->vInteger = 1; // keep the machine stack balanced
            continue;
        }
        TatVariableInfo* first = it->front();
        OptimizeStoreVar(first, false);
        for (std::size_t i = 1; i < it->size(); ++i) {
            // Every later name in the list is given the first variable's value by pushing it again
            // and storing it.
            TSimplifiedCode* push = append(first->Global ? inPushGlobalVar : inPushVar);
            push->vInteger = first->VarIndex();
            push->vString = first->CodeName();
            OptimizeStoreVar((*it)[i], false);
        }
    }
}

// ---------------------------------------------------------------- statements

void TatBasicScript::beforeThen(TNoTerminalNode* node) {
    // More than two children in the IF node means an else part follows, so a false test jumps to
    // @Else; otherwise it jumps to @EndIf. Both labels carry the number of the current if.
    const bool hasElse = node->ParentNode()->Count() > 2;
    appendJump(inJumpIfFalse, GeneratedLabel{hasElse ? "@Else" : "@EndIf", FCurrentIf});
}

void TatBasicScript::afterThen(TNoTerminalNode* node) {
    // With exactly three children, the then part ends with a jump over the else part.
    if (node->ParentNode()->Count() == 3) appendJump(inJump, GeneratedLabel{"@EndIf", FCurrentIf});
}

void TatBasicScript::beforeElseIf(TNoTerminalNode* node) {
    // Order matters: the branch of the current if is closed as an else first, then a new if
    // context opens.
    beforeElse(node);
    beforeIf(node);
}

void TatBasicScript::afterTestLoopExpr(TNoTerminalNode* node) {
    // Test at the top of the loop: UNTIL leaves the loop when the test is true, and WHILE when it
    // is false.
    const bool isUntil = node->Count() && node->Items(0)->NoTerminalIndex() == bnUntil;
    appendJump(isUntil ? inJumpIfTrue : inJumpIfFalse, GeneratedLabel{"@EndWhile", FCurrentWhile});
}

void TatBasicScript::afterLoopTestExpr(TNoTerminalNode* node) {
    const bool isUntil = node->Count() && node->Items(0)->NoTerminalIndex() == bnUntil;
    // Test at the bottom: UNTIL loops back while the test is false, and WHILE while it is true.
    // The outer loop context is then restored from the context stack, loop kind first and repeat
    // number second.
    appendJump(isUntil ? inJumpIfFalse : inJumpIfTrue, GeneratedLabel{"@RepeatLoop", FCurrentRepeat});
    DefineReferenceAddress(GeneratedLabel{"@EndRepeat", FCurrentRepeat});
    FCurrentLoop = TLoopStatement(popContext());
    FCurrentRepeat = popContext();
}

void TatBasicScript::afterExitRoutine(TNoTerminalNode* node) {
    const bool exitFunction = node->NoTerminalIndex() == bnExit_function;
    // EXIT SUB is valid only in a SUB and EXIT FUNCTION only in a function; outside any routine
    // both are invalid.
    if (!CurrentRoutine || exitFunction != CurrentRoutine->IsFunction) {
        error(QStringLiteral("Invalid EXIT"));
        return;
    }
    appendLeavingJump(endSubLabel(), true)->vString = QStringLiteral("EXIT");
}

void TatBasicScript::afterExitLoop(TNoTerminalNode* node) {
    const bool exitFor = node->NoTerminalIndex() == bnExit_for;
    QString label;
    // Only the innermost loop kind is checked, so EXIT FOR inside a DO that is itself inside a FOR
    // is rejected.
    if (exitFor && FCurrentLoop == lsFor)
        label = QStringLiteral("@EndFor") + QString::number(FCurrentFor);
    else if (!exitFor && FCurrentLoop == lsWhile)
        label = QStringLiteral("@EndWhile") + QString::number(FCurrentWhile);
    else if (!exitFor && FCurrentLoop == lsRepeat)
        label = QStringLiteral("@EndRepeat") + QString::number(FCurrentRepeat);
    if (label.isEmpty()) {
        error(QStringLiteral("Invalid EXIT"));
        return;
    }
    appendLeavingJump(label, false);
}

void TatBasicScript::afterReturn(TNoTerminalNode* node) {
    TatRoutineInfo* routine = CurrentRoutine;
    const bool hasValue = firstChildOf(node, bnExpression) != nullptr;
    // RETURN with a value is allowed only in a function.
    if (hasValue && routine && !routine->IsFunction) {
        error(QStringLiteral("RETURN statement cannot return a value from SUB"));
        return;
    }
    if (hasValue && routine) {
        // Result slots follow the arguments in the variable list: with 2 arguments and ResultIndex
        // 0, position 2 is stored. A position outside the list stores nothing.
        const int position = routine->ResultIndex + routine->ArgCount;
        if (position >= 0 && position < routine->Variables().Count())
            OptimizeStoreVar(routine->Variables().Items(position), false);
    }
    appendLeavingJump(endSubLabel(), true)->vString = QStringLiteral("EXIT");
}

// ---------------------------------------------------------------- keywords

bool TatBasicScript::specialKeyWord(const QString& upperName, TDataOperation operation) {
    // Only reads are handled. Each name is compared exactly with the upper-cased name passed in,
    // and a match pushes the constant's code byte with its name.
    if (operation != doRead) return false;
    struct Constant {
        const char* name;
        std::uint8_t value;
    };
    static constexpr Constant constants[] = {
        {"NULL", 2}, {"FALSE", 1}, {"TRUE", 0}, {"EMPTY", 3}, {"NOTHING", 4}};
    for (const Constant& constant : constants)
        if (upperName == QLatin1String(constant.name)) {
            TSimplifiedCode* push = append(inPushConst);
            push->vByte = constant.value;
            push->vString = upperName;
            return true;
        }
    return false;
}

} // namespace vorn
