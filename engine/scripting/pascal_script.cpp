/*
 * Defines the Pascal dialect for the shared script front end: an operator table with binding
 * levels, the reserved words, the dialect's rule indices, directive texts and messages, and a
 * decoder for Pascal string literals. The script unit points the parser at the Pascal grammar, the
 * single-quote string delimiter and three remark forms, then attaches handlers to grammar rules.
 * The front end's tree walk runs those handlers. Declaration handlers enter variables, routines
 * and parameters into the script info. afterLabel sets CurrentRoutine, which afterInputArgs and
 * afterExternal read; both do nothing while it is null.
 */
#include "engine/scripting/pascal_script.h"

#include "engine/compiler/grammars/grammars.h"
#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/scripting/front_end_internal.h"
#include "engine/scripting/source_generator_pascal.h"

namespace vorn {

using namespace front_end_detail;

namespace {

// Operator texts and levels, indexed by operation code - inOperNE (a lower
// level binds tighter). No Pascal token is "XXXX": concatenation is "+".
constexpr TFrontEndDialect::Operator PascalOperators[] = {
    {"<>", 4},  {">=", 4},  {"<=", 4},  {"=", 4},  {">", 4}, {"<", 4},   {"+", 3},   {"XXXX", 3},
    {"-", 3},   {"OR", 3},  {"XOR", 3}, {"*", 2},  {"/", 2}, {"DIV", 2}, {"MOD", 2}, {"AND", 2},
    {"SHL", 2}, {"SHR", 2}, {"^", 1},   {"IS", 1}, {"", 0},  {"NOT", 0},
};
// One entry per operation code from inOperNE to inOperNot, in code order: the front end indexes
// the table with code - inOperNE, so a new code needs its entry here.
static_assert(std::size(PascalOperators) == inOperNot - inOperNE + 1);

// Lower case, as the front end's packed look-up expects: the constructor packs the words as they
// stand, while acceptNodeId lower-cases the name it tests, so a word with an upper-case letter
// would never match. Only words of two to MaxReservedLength characters are entered there.
const char* const ReservedWords[] = {
    "begin",  "end",   "var",  "try",       "except",   "finally", "do", "if",   "then",  "while",   "for",
    "repeat", "until", "case", "with",      "not",      "and",     "or", "xor",  "div",   "mod",     "shl",
    "shr",    "is",    "as",   "procedure", "function", "program", "to", "step", "const", "forward",
};

// The directive openers are compared with the upper-cased remark text in extractSourceRemark, so
// they stay upper case. Their first character, '{', is no letter, which lets mayHoldDirective look
// for it byte-wise.
const TFrontEndDialect PascalDialect = {
    noId,
    noMain,
    noExpression,
    noArg_list,
    noCase_test,
    noCase_branch,
    noExcept,
    noWith_Obj,
    noFrac,
    noExp,
    noFor_control,
    noFor_downto,
    noStep,
    noArrayDecl,
    noByRef,
    noByVal,
    -1,
    noUses,
    noImports,
    noExternal,
    PascalOperators,
    ReservedWords,
    std::size(ReservedWords),
    "{$FORM",
    "{$CLASS",
    "Invalid FORM directive syntax. Correct syntax is: \"$FORM CLASSNAME, FILENAME\"",
    "Invalid CLASS directive syntax. Correct syntax is \"$CLASS CLASSNAME\"",
    "Result",
    false,
    "Property '%1' cannot be read",
    "Object required in \"with\" clause",
    true,
};

} // namespace

// Decodes a literal made of quoted parts and character codes. For 'It''s'#13#10, the first quote
// opens a literal part and the doubled quote inside it gives one quote. The closing quote ends the
// part, and each '#' starts a decimal code, giving "It's" followed by characters 13 and 10. For
// #$41, the '$' switches the pending digits to hex, and the final flush gives 'A'.
QString ExtractQuotedString(const QString& text) {
    constexpr QChar delimiter = u'\'';
    QString result;
    QString pending;
    bool hex = false;
    bool literal = false;
    // Converts the digits gathered since the last marker into one character and empties them; it
    // does nothing when none were gathered, so runs of markers add nothing.
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        bool ok = true;
        std::int64_t code = 0;
        if (hex) {
            // HexToInt skips the first character (the "$" added here) and reads a non-hex digit as
            // 0, so a hex code always converts.
            code = HexToInt(QStringLiteral("$") + pending);
        } else {
            code = pending.toInt(&ok);
        }
        // Only the low 16 bits are kept: #70000 gives 70000 & 0xFFFF = 4464. Decimal text that
        // does not convert becomes '.'.
        result += ok ? QChar(char16_t(code & 0xFFFF)) : QChar(u'.');
        pending.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (literal) {
            if (c == delimiter) {
                // Inside a quoted part, two delimiters in a row stand for one delimiter character
                // and keep the part open.
                if (i + 1 < text.size() && text[i + 1] == delimiter) {
                    result += delimiter;
                    ++i;
                } else {
                    literal = false;
                }
            } else {
                result += c;
            }
            continue;
        }
        // A marker ends the pending code before it changes the mode. '#' also resets hex, so
        // #$41#66 reads 41 as hex and 66 as decimal.
        if (c == u'#' || c == u'$' || c == delimiter) {
            flush();
            if (c == u'#')
                hex = false;
            else if (c == u'$')
                hex = true;
            else
                literal = true;
            continue;
        }
        pending += c;
    }
    flush();
    return result;
}

// The Pascal dialect table and the refactor factory go to the shared front end, and the parser is
// then set up for Pascal.
TreVozozaScript::TreVozozaScript(TraDizedis* collection)
    : TScriptFrontEnd(collection, PascalDialect, &CreateRefactor<TreVozozaRefactor>) {
    TatSyntaxParser* parser = Parser();
    parser->SetGrammar(reVOZOZA_GRAMMAR_LINES());
    parser->SetStringDelimitter(u'\'');
    // The parser's remark set is emptied first so that only Pascal's three forms remain. A "//"
    // remark runs to the carriage return.
    parser->Comments().Clear();
    parser->Comments().Add(QStringLiteral("{"), QStringLiteral("}"));
    parser->Comments().Add(QStringLiteral("(*"), QStringLiteral("*)"));
    parser->Comments().Add(QStringLiteral("//"), QStringLiteral("\r"));
    hookHandlers();
}

TreVozozaScript::~TreVozozaScript() = default;

// Each hook records a before and an after handler for a rule, and beginWalk copies them into the
// walk's table; a negative rule index is ignored. The walk recognises some handlers by address and
// does their work inline: the argument-list pair, the indexing pair, afterId alone, afterReal
// alone, afterOperator alone and the expression pair. Replacing one of them with a Pascal handler
// turns that shortcut off.
void TreVozozaScript::hookHandlers() {
    TNoTerminals& rules = Parser()->NoTerminals();
    using S = TreVozozaScript;
    // Casts a TreVozozaScript member to the base Handler type, so the walk can call it through the
    // front end's pointer-to-member table.
    const auto own = [](void (S::*handler)(TNoTerminalNode*)) { return static_cast<Handler>(handler); };
    hook(noGlobalDecl, own(&S::beforeGlobalDecl), nullptr);
    hook(noMain, &S::beforeMain, &S::afterMain);
    hook(noUses, nullptr, &S::afterUsesDefault);
    hook(noImports, nullptr, &S::afterImports);
    hook(noSubroutine, &S::beforeSubRoutine, &S::afterSubRoutine);
    hook(noExternal, nullptr, own(&S::afterExternal));
    hook(noInputArgs, nullptr, own(&S::afterInputArgs));
    hook(noConstExpr, nullptr, &S::afterConstExpr);
    hook(noVarList, nullptr, own(&S::afterVarList));
    hook(noStatement, nullptr, nullptr);
    hook(noBlock, nullptr, nullptr);
    hook(noCall_code, &S::beforeCallCode, nullptr);
    hook(noCall_ptr_code, &S::beforeCallPtrCode, nullptr);
    hook(noData_val_code, &S::beforeDataValCode, nullptr);
    hook(noData_ref_code, &S::beforeDataRefCode, nullptr);
    hook(noArg_list, &S::beforeArgList, &S::afterArgList);
    hook(noIndexing, &S::beforeIndexing, &S::afterIndexing);
    hook(noAssign, nullptr, nullptr);
    hook(noFor, &S::beforeFor, &S::afterFor);
    hook(noFor_control, nullptr, &S::afterForControl);
    hook(noFor_downto, nullptr, &S::afterForControl);
    hook(noStep, nullptr, &S::afterStep);
    hook(noWhile, &S::beforeWhile, &S::afterWhile);
    hook(noWhile_control, &S::beforeWhileControl, &S::afterWhileControl);
    hook(noRepeat, &S::beforeRepeat, nullptr);
    hook(noUntil, &S::beforeUntil, &S::afterUntil);
    hook(noIf, &S::beforeIf, &S::afterIf);
    hook(noThen, own(&S::beforeThen), own(&S::afterThen));
    hook(noElse, &S::beforeElse, nullptr);
    hook(noExpression, &S::beforeExpression, &S::afterExpression);
    hook(noOperator, nullptr, &S::afterOperator);
    hook(noUnary, nullptr, &S::afterUnary);
    hook(noLabel, nullptr, own(&S::afterLabel));
    hook(noId, nullptr, &S::afterId);
    // The parser asks this before accepting an identifier node: acceptNodeId answers false for a
    // reserved word, so "begin" is not taken as a name.
    rules.Items(noId)->OnAcceptNode = [this](TNoTerminalNode* n) { return acceptNodeId(n); };
    hook(noReal, nullptr, &S::afterReal);
    hook(noHex, nullptr, &S::afterHex);
    hook(noString, nullptr, &S::afterString);
    hook(noVector, nullptr, &S::afterVector);
    hook(noTry, &S::beforeTry, nullptr);
    hook(noTry_statements, nullptr, &S::afterTryStatements);
    hook(noTry_upshot, nullptr, &S::afterTryUpshot);
    hook(noCase, &S::beforeCase, &S::afterCase);
    hook(noCase_expr, nullptr, &S::afterCaseExpr);
    hook(noCase_branch, &S::beforeCaseBranch, &S::afterCaseBranch);
    hook(noCase_test, nullptr, &S::afterCaseTest);
    hook(noCase_match, &S::beforeCaseMatch, &S::afterCaseMatch);
    hook(noWith, nullptr, &S::afterWith);
    hook(noWith_Obj, nullptr, &S::afterWithObj);
    hook(noAs_Class, nullptr, own(&S::afterAsClass));
}

// Wraps one assignment in a whole program: a dummy procedure, a declaration of the variable, and a
// main block assigning the expression. ("x", "1+2") gives "var x;" and "x := 1+2;" in the main
// block, since %1 is replaced at both places.
QString TreVozozaScript::EncodeSingleAssign(const QString& variableName, const QString& expression) {
    return QStringLiteral("procedure ____Dummy; begin end;\r\nvar %1;\r\nbegin\r\n  %1 := %2;\r\nend;")
        .arg(variableName, expression);
}

// ---------------------------------------------------------------- declarations and statements

void TreVozozaScript::beforeGlobalDecl(TNoTerminalNode* node) {
    // Counts the global slots the declaration creates, one per constant expression and one per
    // name in each var list. "const A = 1; var x, y;" gives 3, carried by the inGlobalPrepare
    // instruction.
    int count = 0;
    for (TNoTerminalNode* child : node->Nodes()) {
        if (child->NoTerminalIndex() == noConstDecl)
            count += countChildrenOf(child, noConstExpr);
        else if (child->NoTerminalIndex() == noVarDecl)
            for (TNoTerminalNode* list : childrenOf(child, noVarList))
                count += countChildrenOf(list, noId);
    }
    TSimplifiedCode* code = AppendInstruction(inGlobalPrepare);
    code->vDebugInfo = node->InputInitialPos();
    code->vInteger = count;
}

const TatVariableInfo* TreVozozaScript::declareType(TatVariableInfo& variable, TNoTerminalNode* typeNode,
                                                    const TatVariableInfo* typed) {
    // Names declared together share their type: it is looked up once.
    if (typed) {
        variable.TypeDecl = typed->TypeDecl;
        variable.DeclaredClass = typed->DeclaredClass;
        variable.SystemType = typed->SystemType;
        return typed;
    }
    // typeNameText reuses the last type's CodeText when the text repeats, so consecutive
    // declarations of one type consult the identifier table only once.
    variable.TypeDecl = typeNameText(typeNode);
    variable.SetTypeFromString(variable.TypeDecl);
    return &variable;
}

void TreVozozaScript::afterVarList(TNoTerminalNode* node) {
    // A type, when written, is the list's last child and of rule noVarType; anything else means
    // the names are untyped.
    TNoTerminalNode* typeNode = node->Count() ? node->Items(node->Count() - 1) : nullptr;
    if (typeNode && typeNode->NoTerminalIndex() != noVarType) typeNode = nullptr;
    const bool isArray =
        typeNode && typeNode->Count() == 1 && typeNode->Items(0)->NoTerminalIndex() == noArrayDecl;
    const bool global = CurrentRoutine == nullptr;
    const TatVariableInfo* typed = nullptr;
    for (TNoTerminalNode* id : childrenOf(node, noId)) {
        const CodeText name = nodeCode(id); // a copy: the table may grow meanwhile
        TatVariableInfo* variable = DeclareVariable(name, -1, moNone, global, id->InputInitialPos());
        // A name DeclareVariable refuses gets no type and no array code, and it does not become
        // the type source for later names.
        if (!variable) continue;
        if (typeNode) typed = declareType(*variable, typeNode, typed);
        // Each name of an array list gets its own inInitArray and store. The single inDrop after
        // the loop removes the value the array type's bound left on the stack.
        if (isArray) {
            append(inInitArray)->vInteger = 1;
            TSimplifiedCode* store = append(global ? inStoreGlobalVar : inStoreVar);
            store->vInteger = variable->VarIndex();
            store->vString = variable->CodeName();
        }
    }
    if (isArray) append(inDrop)->vInteger = 1;
    if (firstChildOf(node, noId)) popIdentifierText();
}

// Handles both the main block (beforeMain pushed its name) and subroutine headings, whose routine
// node is the label's grandparent. A prototype (external or forward) gets no address and no
// inPrepare, so its DeclarationInstruction stays null. afterSubRoutine skips such a routine, and a
// later implementation checks that field to tell a prototype from a duplicate.
void TreVozozaScript::afterLabel(TNoTerminalNode* node) {
    const bool isMain = node->NoTerminalIndex() == noMain;
    if (!isMain && !firstChildOf(node, noId)) return; // a tree cut at the cursor
    const CodeText code = popIdentifierCode();
    const QString& name = code.text();
    TNoTerminalNode* subroutine = isMain               ? nullptr
                                  : node->ParentNode() ? node->ParentNode()->ParentNode()
                                                       : nullptr;
    bool prototype = false;
    if (subroutine)
        for (TNoTerminalNode* child : subroutine->Nodes())
            if (child->NoTerminalIndex() == noExternal || child->NoTerminalIndex() == noForward)
                prototype = true;

    TSimplifiedCode* prepare = nullptr;
    if (!prototype) {
        DefineReferenceAddress(code);
        // The inPrepare's vInteger is filled in later by afterSubRoutine with the routine's local
        // variable count.
        prepare = AppendInstruction(inPrepare);
        prepare->vString = code;
        prepare->vDebugInfo = node->InputInitialPos();
    }
    // A debug script reuses the main routine it was given and declares no routine of its own.
    if (IsDebugScript() && isMain) {
        CurrentRoutine = DebugScriptMainRoutine;
        if (CurrentRoutine) {
            CurrentRoutine->DeclarationInstruction = prepare;
            CurrentRoutine->IsFunction = false;
        }
        return;
    }
    const bool isFunction =
        isMain || (node->ParentNode() && node->ParentNode()->NoTerminalIndex() == noFunction);
    TraDizediInfo* info = ScriptInfo();
    if (TatRoutineInfo* found = info->RoutineByName(name)) {
        if (prototype) {
            error(QStringLiteral("Illegal redeclaration of routine '%1'").arg(name));
        } else if (found->DeclarationInstruction) {
            error(QStringLiteral(
                      "Illegal reimplementation of routine '%1'.\r\nUse forward clause for prototyping")
                      .arg(name));
        } else {
            // The prototype is renamed with a "#" prefix to move it out of the name's way. The new
            // routine, declared at the inPrepare just appended, keeps a link to it for
            // checkPrototype.
            found->SetName(QStringLiteral("#") + found->Name());
            TatRoutineInfo* routine = info->DeclareRoutine(name, LastInstruction(), isFunction);
            routine->Prototype = found;
            // The implementation keeps the declared result type (its own, or
            // the prototype's when it repeats none).
            TNoTerminalNode* resultType = subroutine ? firstChildOf(subroutine, noId) : nullptr;
            routine->SetResultTypeDecl(resultType ? typeNameText(resultType).text()
                                                  : found->ResultTypeDecl());
            CurrentRoutine = routine;
            return;
        }
    }
    // The main block counts as a function here, so beforeMain can give it a result variable.
    TatRoutineInfo* routine = info->DeclareRoutine(name, prepare, isFunction);
    CurrentRoutine = routine;
    if (isFunction && subroutine)
        if (TNoTerminalNode* resultType = firstChildOf(subroutine, noId))
            routine->SetResultTypeDecl(typeNameText(resultType));
}

// Parameters are numbered across all groups in order: "(var a, b: Integer; c)" gives a=0 and b=1
// by reference, and c=2 by value. The result variable is declared after them with argument index
// -1. It must exist before checkPrototype, which compares the whole variable lists of
// implementation and prototype one by one.
void TreVozozaScript::afterInputArgs(TNoTerminalNode* node) {
    TatRoutineInfo* routine = CurrentRoutine;
    if (!routine) return;
    int argIndex = 0;
    for (TNoTerminalNode* group : node->Nodes()) {
        const int rule = group->NoTerminalIndex();
        if (rule != noByRef && rule != noByVal) continue;
        TNoTerminalNode* typeNode = group->Count() ? group->Items(group->Count() - 1) : nullptr;
        if (typeNode && typeNode->NoTerminalIndex() != noVarType) typeNode = nullptr;
        const TatVariableInfo* typed = nullptr;
        for (TNoTerminalNode* nameNode : childrenOf(group, noVarName)) {
            if (nameNode->Count() == 0) continue; // a tree cut at the cursor
            TNoTerminalNode* id = nameNode->Items(0);
            const CodeText name = nodeCode(id); // a copy: the table may grow meanwhile
            TatVariableInfo* parameter = routine->DeclareVariable(name, id->InputInitialPos(), argIndex,
                                                                  rule == noByRef ? moVar : moNone);
            if (typeNode) typed = declareType(*parameter, typeNode, typed);
            // Takes off the stack the entry afterId pushed for this parameter's name.
            popIdentifierText();
            ++argIndex;
        }
    }
    if (routine->IsFunction) {
        TatVariableInfo* result =
            routine->DeclareVariable(QStringLiteral("Result"), ScanningInputPos(), -1, moNone);
        routine->ResultIndex = result->VarIndex();
        result->TypeDecl = routine->ResultTypeDecl();
        result->SetTypeFromString(result->TypeDecl);
    }
    checkPrototype(routine);
}

// The calling convention defaults to register, and an unknown word keeps that default. A
// convention child, when present, shifts the rest by one, so with children [stdcall, 'x.dll', Foo]
// the library is read from the second child and the name from the third. Without a name child the
// routine's own name is used. prepareExternal then prefixes the routine's name with "@".
void TreVozozaScript::afterExternal(TNoTerminalNode* node) {
    TatRoutineInfo* routine = CurrentRoutine;
    if (!routine) return;
    int next = 0;
    routine->CallingConvention = ccRegister;
    if (node->Count() && node->Items(0)->NoTerminalIndex() == noCallingConvetion) {
        const QString word = nodeText(node->Items(0)).trimmed().toLower();
        if (word == u"stdcall")
            routine->CallingConvention = ccStdCall;
        else if (word == u"safecall")
            routine->CallingConvention = ccSafeCall;
        else if (word == u"cdecl")
            routine->CallingConvention = ccCDecl;
        else if (word == u"pascal")
            routine->CallingConvention = ccPascal;
        next = 1;
    }
    routine->ExternalDll = next < node->Count() ? stringLiteral(node->Items(next)) : QString();
    routine->ExternalName = next + 1 < node->Count() ? node->Items(next + 1)->InputToken() : routine->Name();
    prepareExternal(routine);
}

// The condition's false branch jumps to this if's @Else when the statement has an else part,
// otherwise to its @EndIf; beforeElse and afterIf define those labels.
void TreVozozaScript::beforeThen(TNoTerminalNode* node) {
    const bool hasElse = firstChildOf(node->ParentNode(), noElse) != nullptr;
    appendJump(inJumpIfFalse, GeneratedLabel{hasElse ? "@Else" : "@EndIf", FCurrentIf});
}

void TreVozozaScript::afterThen(TNoTerminalNode* node) {
    // The then branch jumps over the else part to @EndIf.
    if (firstChildOf(node->ParentNode(), noElse)) appendJump(inJump, GeneratedLabel{"@EndIf", FCurrentIf});
}

// A cast needs the class of the expression before it. An unknown class name still emits the cast,
// with index -1, and leaves UndefinedClass as the current class, which afterWithObj then reports.
void TreVozozaScript::afterAsClass(TNoTerminalNode* node) {
    const QString className = nodeText(node);
    if (!FCurrentClass) {
        error(QStringLiteral("Object required to cast to '%1'").arg(className));
        return;
    }
    TatClasses* classes = registry();
    TatClass* cls = classes ? classes->ClassByName(className) : nullptr;
    TSimplifiedCode* cast = append(inCastClass);
    cast->vInteger = classIndex(cls);
    cast->vString = className;
    FCurrentClass = cls ? cls : UndefinedClass();
}

// Answers true when the name was handled here, including after an error, so the caller generates
// nothing else for it. For reads, the constant's position in the list is the byte pushed, so
// reordering the list changes which constant each name yields.
bool TreVozozaScript::specialKeyWord(const QString& upperName, TDataOperation operation) {
    if (operation == doRead) {
        static const char* const constants[] = {"TRUE", "FALSE", "NULL", "UNASSIGNED", "NIL"};
        for (std::uint8_t i = 0; i < std::size(constants); ++i)
            if (upperName == QLatin1String(constants[i])) {
                TSimplifiedCode* push = append(inPushConst);
                push->vByte = i;
                push->vString = upperName;
                return true;
            }
        return false;
    }
    if (operation != doExec) return false;
    if (upperName == u"EXIT") {
        const int index = CurrentRoutine ? ScriptInfo()->Routines().IndexOfItem(CurrentRoutine) : 0;
        // Jumps to the @EndSub label afterSubRoutine defines for this routine's index. Passing
        // true counts every open try statement as left, not just those of the current loop.
        appendLeavingJump(QStringLiteral("@EndSub") + num(index), true)->vString = upperName;
        return true;
    }
    if (upperName == u"BREAK" || upperName == u"CONTINUE") {
        const bool isBreak = upperName == u"BREAK";
        QString label;
        // The innermost loop kind chooses the target: BREAK goes to the loop's end label. CONTINUE
        // goes to the for step, the while test or the until test.
        switch (FCurrentLoop) {
        case lsFor:
            label = (isBreak ? QStringLiteral("@EndFor") : QStringLiteral("@ForStep")) + num(FCurrentFor);
            break;
        case lsWhile:
            label =
                (isBreak ? QStringLiteral("@EndWhile") : QStringLiteral("@WhileLoop")) + num(FCurrentWhile);
            break;
        case lsRepeat:
            label = (isBreak ? QStringLiteral("@EndRepeat") : QStringLiteral("@RepeatTest")) +
                    num(FCurrentRepeat);
            break;
        case lsNone:
            error(isBreak ? QStringLiteral("BREAK allowed only inside FOR, WHILE or REPEAT")
                          : QStringLiteral("CONTINUE allowed only inside FOR, WHILE or REPEAT"));
            return true;
        }
        appendLeavingJump(label, false);
        return true;
    }
    if (upperName == u"ABORT") {
        append(inAbort);
        return true;
    }
    // NOTHING is accepted and generates no code; any other name is left to the caller.
    return upperName == u"NOTHING";
}

} // namespace vorn
