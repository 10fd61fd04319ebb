#include "engine/scripting/pascal_script.h"

#include "engine/compiler/grammars/grammars.h"
#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/scripting/source_generator_pascal.h"

#include <QLocale>
#include <cmath>

namespace vorn {

namespace {

constexpr const char* MainRoutineName = "___MAIN___";

// Operator texts and levels, indexed by operation code - inOperNE (a lower
// level binds tighter). No Pascal token is "XXXX": concatenation is "+".
constexpr TFrontEndDialect::Operator PascalOperators[] = {
    {"<>", 4},  {">=", 4},  {"<=", 4},  {"=", 4},  {">", 4}, {"<", 4},   {"+", 3},   {"XXXX", 3},
    {"-", 3},   {"OR", 3},  {"XOR", 3}, {"*", 2},  {"/", 2}, {"DIV", 2}, {"MOD", 2}, {"AND", 2},
    {"SHL", 2}, {"SHR", 2}, {"^", 1},   {"IS", 1}, {"", 0},  {"NOT", 0},
};
static_assert(std::size(PascalOperators) == inOperNot - inOperNE + 1);

const char* const ReservedWords[] = {
    "begin",  "end",   "var",  "try",       "except",   "finally", "do", "if",   "then",  "while",   "for",
    "repeat", "until", "case", "with",      "not",      "and",     "or", "xor",  "div",   "mod",     "shl",
    "shr",    "is",    "as",   "procedure", "function", "program", "to", "step", "const", "forward",
};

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

QString num(std::int64_t n) {
    return QString::number(n);
}

// The children of a node with the given rule.
std::vector<TNoTerminalNode*> childrenOf(const TNoTerminalNode* node, int rule) {
    std::vector<TNoTerminalNode*> result;
    for (TNoTerminalNode* child : node->Nodes())
        if (child->NoTerminalIndex() == rule) result.push_back(child);
    return result;
}

TNoTerminalNode* firstChildOf(const TNoTerminalNode* node, int rule) {
    for (TNoTerminalNode* child : node->Nodes())
        if (child->NoTerminalIndex() == rule) return child;
    return nullptr;
}

int digitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return 0;
}

// A number literal read with "." as decimal separator.
bool readDouble(const QString& text, double& value) {
    bool ok = false;
    value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value);
}

} // namespace

std::int32_t HexToInt(QStringView text) {
    std::uint32_t value = 0;
    for (qsizetype i = 1; i < text.size(); ++i)
        value = (value << 4) | std::uint32_t(digitValue(text[i]));
    return std::int32_t(value);
}

QString ExtractQuotedString(const QString& text) {
    constexpr QChar delimiter = u'\'';
    QString result;
    QString pending;
    bool hex = false;
    bool literal = false;
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        bool ok = true;
        std::int64_t code = 0;
        if (hex) {
            code = HexToInt(QStringLiteral("$") + pending);
        } else {
            code = pending.toInt(&ok);
        }
        result += ok ? QChar(char16_t(code & 0xFFFF)) : QChar(u'.');
        pending.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (literal) {
            if (c == delimiter) {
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

// ---------------------------------------------------------------- construction

TScriptFrontEnd::TScriptFrontEnd(TraDizedis* collection, const TFrontEndDialect& dialect,
                                 TRefactorClass refactorClass)
    : TraDizedi(collection, refactorClass), m_dialect(dialect) {
    Parser()->OnExtractRemark = [this](TatSyntaxParser* p, int first, int last) {
        extractSourceRemark(p, first, last);
    };
    resetState();
}

TScriptFrontEnd::~TScriptFrontEnd() = default;

void TScriptFrontEnd::hook(int rule, Handler before, Handler after) {
    TNodeScanProc b, a;
    if (before) b = [this, before](TNoTerminalNode* node) { (this->*before)(node); };
    if (after) a = [this, after](TNoTerminalNode* node) { (this->*after)(node); };
    Parser()->NoTerminals().Items(rule)->AssignNodeScanningEvents(b, a);
}

TreVozozaScript::TreVozozaScript(TraDizedis* collection)
    : TScriptFrontEnd(collection, PascalDialect, &CreateRefactor<TreVozozaRefactor>) {
    TatSyntaxParser* parser = Parser();
    parser->SetGrammarText(reVOZOZA_GRAMMAR());
    parser->SetStringDelimitter(u'\'');
    parser->Comments().Clear();
    parser->Comments().Add(QStringLiteral("{"), QStringLiteral("}"));
    parser->Comments().Add(QStringLiteral("(*"), QStringLiteral("*)"));
    parser->Comments().Add(QStringLiteral("//"), QStringLiteral("\r"));
    hookHandlers();
}

TreVozozaScript::~TreVozozaScript() = default;

void TreVozozaScript::hookHandlers() {
    TNoTerminals& rules = Parser()->NoTerminals();
    using S = TreVozozaScript;
    const auto own = [](void (S::*handler)(TNoTerminalNode*)) { return static_cast<Handler>(handler); };
    hook(noGlobalDecl, own(&S::beforeGlobalDecl), nullptr);
    hook(noMain, &S::beforeMain, &S::afterMain);
    rules.Items(noUses)->AssignNodeScanningEvents({}, [this](TNoTerminalNode* n) { afterUses(n, true); });
    rules.Items(noImports)->AssignNodeScanningEvents({}, [this](TNoTerminalNode* n) { afterUses(n, false); });
    hook(noSubroutine, &S::beforeSubRoutine, &S::afterSubRoutine);
    hook(noExternal, nullptr, own(&S::afterExternal));
    hook(noInputArgs, nullptr, own(&S::afterInputArgs));
    hook(noConstExpr, nullptr, &S::afterConstExpr);
    hook(noVarList, nullptr, own(&S::afterVarList));
    hook(noStatement, nullptr, nullptr);
    hook(noBlock, nullptr, nullptr);
    rules.Items(noCall_code)
        ->AssignNodeScanningEvents([this](TNoTerminalNode* n) { makeDataElementCode(n, doExec); }, {});
    rules.Items(noCall_ptr_code)
        ->AssignNodeScanningEvents([this](TNoTerminalNode* n) { makeDataElementCode(n, doAddr); }, {});
    rules.Items(noData_val_code)
        ->AssignNodeScanningEvents([this](TNoTerminalNode* n) { makeDataElementCode(n, doRead); }, {});
    rules.Items(noData_ref_code)
        ->AssignNodeScanningEvents([this](TNoTerminalNode* n) { makeDataElementCode(n, doWrite); }, {});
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
    rules.Items(noId)->AssignNodeScanningEvents(
        {}, [this](TNoTerminalNode* n) { StackPush(stIdentifierList, n->InputToken()); });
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

void TScriptFrontEnd::resetState() {
    const std::int32_t init = CounterInit();
    FForCount = FCurrentFor = FWhileCount = FCurrentWhile = FRepeatCount = FCurrentRepeat = init;
    FIfCount = FCurrentIf = FCaseCount = FCurrentCase = FCaseBranchLevel = FCaseVarIndex = init;
    FWithCount = FCurrentWith = FOperatorCount = FCurrentOperator = init;
    FCurrentLoop = lsNone;
    FThereIsAnySubrot = false;
    FCurrentClass = nullptr;
    FIsClassReference = false;
    FByRefArgMask = FLastByRefArgMask = 0;
    FPushVarListObjects.clear();
    FPushVarList = FLastPushVarList = -1;
    m_argListStates.clear();
    m_indexingStates.clear();
    m_tryStack.clear();
    m_withVariables.clear();
    m_forLoops.clear();
}

void TScriptFrontEnd::Clear() {
    TraDizedi::Clear();
    resetState();
}

QString TreVozozaScript::EncodeSingleAssign(const QString& variableName, const QString& expression) {
    return QStringLiteral("procedure ____Dummy; begin end;\r\nvar %1;\r\nbegin\r\n  %1 := %2;\r\nend;")
        .arg(variableName, expression);
}

// ---------------------------------------------------------------- helpers

void TScriptFrontEnd::error(const QString& message) {
    CompileError(message, ScanningInputPos());
}

TSimplifiedCode* TScriptFrontEnd::append(TInstruction opCode) {
    TSimplifiedCode* code = AppendInstruction(opCode);
    code->vDebugInfo = ScanningInputPos();
    return code;
}

TSimplifiedCode* TScriptFrontEnd::appendJump(TInstruction opCode, const QString& label) {
    TSimplifiedCode* code = append(opCode);
    code->vInteger = RegisterReference(label);
    return code;
}

int TScriptFrontEnd::classIndex(const TatClass* cls) const {
    TatClasses* classes = registry();
    return classes && cls ? classes->IndexOfItem(cls) : -1;
}

bool TScriptFrontEnd::shortBooleanEval() const {
    return Scripter() && Scripter()->ShortBooleanEval();
}

bool TScriptFrontEnd::optionExplicit() const {
    return Scripter() && Scripter()->OptionExplicit();
}

bool TScriptFrontEnd::deferObjectResolution() const {
    TatClasses* classes = registry();
    return classes && classes->FScripter && classes->FScripter->DeferObjectResolution();
}

TScriptFrontEnd::PushList* TScriptFrontEnd::pushList(int index) {
    return index >= 0 && index < int(FPushVarListObjects.size()) ? &FPushVarListObjects[std::size_t(index)]
                                                                 : nullptr;
}

int TScriptFrontEnd::newPushList() {
    FPushVarListObjects.emplace_back();
    return int(FPushVarListObjects.size()) - 1;
}

// ---------------------------------------------------------------- program structure

void TreVozozaScript::beforeGlobalDecl(TNoTerminalNode* node) {
    int count = 0;
    for (TNoTerminalNode* child : node->Nodes()) {
        if (child->NoTerminalIndex() == noConstDecl)
            count += int(childrenOf(child, noConstExpr).size());
        else if (child->NoTerminalIndex() == noVarDecl)
            for (TNoTerminalNode* list : childrenOf(child, noVarList))
                count += int(childrenOf(list, noId).size());
    }
    TSimplifiedCode* code = AppendInstruction(inGlobalPrepare);
    code->vDebugInfo = node->InputInitialPos();
    code->vInteger = count;
}

void TScriptFrontEnd::afterUses(TNoTerminalNode* node, bool isDefault) {
    for (TNoTerminalNode* id : childrenOf(node, m_dialect.id)) {
        const QString name = StackPopAsString(stIdentifierList);
        void* library = nullptr;
        try {
            library = LoadLibrary(name, isDefault);
        } catch (const EatCompileError&) {
            throw;
        } catch (const EAbort&) {
            throw; // the silent abort ends the compile without a report
        } catch (const Exception& e) {
            error(e.message());
        }
        TatUsedUnit* unit = UsedUnits().Add();
        unit->UnitName = name;
        unit->IsDefault = isDefault;
        unit->IsScript = library && Scripter() && Scripter()->IsScriptLibrary(library);
        unit->DeclSourcePos = id->InputInitialPos();
    }
}

void TScriptFrontEnd::afterConstExpr(TNoTerminalNode* node) {
    if (node->Count() == 0) return; // a tree cut at the cursor
    TNoTerminalNode* nameNode = node->Items(0);
    TatVariableInfo* constant = DeclareVariable(nameNode->InputToken(), -1, moConst,
                                                CurrentRoutine == nullptr, nameNode->InputInitialPos());
    OptimizeStoreVar(constant, true);
}

void TreVozozaScript::afterVarList(TNoTerminalNode* node) {
    TNoTerminalNode* typeNode = node->Count() ? node->Items(node->Count() - 1) : nullptr;
    if (typeNode && typeNode->NoTerminalIndex() != noVarType) typeNode = nullptr;
    const bool isArray =
        typeNode && typeNode->Count() == 1 && typeNode->Items(0)->NoTerminalIndex() == noArrayDecl;
    const bool global = CurrentRoutine == nullptr;
    for (TNoTerminalNode* id : childrenOf(node, noId)) {
        TatVariableInfo* variable =
            DeclareVariable(id->InputToken(), -1, moNone, global, id->InputInitialPos());
        if (!variable) continue;
        if (typeNode) {
            variable->TypeDecl = typeNode->InputToken();
            variable->SetTypeFromString(variable->TypeDecl);
        }
        if (isArray) {
            append(inInitArray)->vInteger = 1;
            TSimplifiedCode* store = append(global ? inStoreGlobalVar : inStoreVar);
            store->vInteger = variable->VarIndex();
            store->vString = variable->VarName();
        }
    }
    if (isArray) append(inDrop)->vInteger = 1;
    if (firstChildOf(node, noId)) StackPop(stIdentifierList);
}

void TScriptFrontEnd::beforeSubRoutine(TNoTerminalNode*) {
    if (FThereIsAnySubrot) return;
    appendJump(inJump, QString::fromLatin1(MainRoutineName));
    FThereIsAnySubrot = true;
}

void TreVozozaScript::afterLabel(TNoTerminalNode* node) {
    const bool isMain = node->NoTerminalIndex() == noMain;
    if (!isMain && !firstChildOf(node, noId)) return; // a tree cut at the cursor
    const QString name = StackPopAsString(stIdentifierList);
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
        DefineReferenceAddress(name);
        prepare = AppendInstruction(inPrepare);
        prepare->vString = name;
        prepare->vDebugInfo = node->InputInitialPos();
    }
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
            found->SetName(QStringLiteral("#") + found->Name());
            TatRoutineInfo* routine = info->DeclareRoutine(name, LastInstruction(), isFunction);
            routine->Prototype = found;
            // The implementation keeps the declared result type (its own, or
            // the prototype's when it repeats none).
            TNoTerminalNode* resultType = subroutine ? firstChildOf(subroutine, noId) : nullptr;
            routine->SetResultTypeDecl(resultType ? resultType->InputToken() : found->ResultTypeDecl());
            CurrentRoutine = routine;
            return;
        }
    }
    TatRoutineInfo* routine = info->DeclareRoutine(name, prepare, isFunction);
    CurrentRoutine = routine;
    if (isFunction && subroutine)
        if (TNoTerminalNode* resultType = firstChildOf(subroutine, noId))
            routine->SetResultTypeDecl(resultType->InputToken());
}

void TreVozozaScript::afterInputArgs(TNoTerminalNode* node) {
    TatRoutineInfo* routine = CurrentRoutine;
    if (!routine) return;
    int argIndex = 0;
    for (TNoTerminalNode* group : node->Nodes()) {
        const int rule = group->NoTerminalIndex();
        if (rule != noByRef && rule != noByVal) continue;
        TNoTerminalNode* typeNode = group->Count() ? group->Items(group->Count() - 1) : nullptr;
        if (typeNode && typeNode->NoTerminalIndex() != noVarType) typeNode = nullptr;
        for (TNoTerminalNode* nameNode : childrenOf(group, noVarName)) {
            if (nameNode->Count() == 0) continue; // a tree cut at the cursor
            TNoTerminalNode* id = nameNode->Items(0);
            TatVariableInfo* parameter = routine->DeclareVariable(id->InputToken(), id->InputInitialPos(),
                                                                  argIndex, rule == noByRef ? moVar : moNone);
            if (typeNode) {
                parameter->TypeDecl = typeNode->InputToken();
                parameter->SetTypeFromString(parameter->TypeDecl);
            }
            StackPop(stIdentifierList);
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

void TScriptFrontEnd::checkPrototype(TatRoutineInfo* routine) {
    if (const TatRoutineInfo* prototype = routine->Prototype) {
        const TatVariablesInfo& mine = routine->Variables();
        const TatVariablesInfo& theirs = prototype->Variables();
        const QString message =
            QStringLiteral("Implementation of routine '%1' differs from previous declaration")
                .arg(routine->Name());
        if (mine.Count() != theirs.Count()) {
            error(message);
        } else {
            for (int i = 0; i < mine.Count(); ++i)
                if (!mine.Items(i)->SameDeclaration(*theirs.Items(i))) {
                    CompileError(message, mine.Items(i)->DeclarationSourcePos);
                    break;
                }
        }
    }
}

void TreVozozaScript::afterExternal(TNoTerminalNode* node) {
    TatRoutineInfo* routine = CurrentRoutine;
    if (!routine) return;
    int next = 0;
    routine->CallingConvention = ccRegister;
    if (node->Count() && node->Items(0)->NoTerminalIndex() == noCallingConvetion) {
        const QString word = node->Items(0)->InputToken().trimmed().toLower();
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
    routine->ExternalDll =
        next < node->Count() ? ExtractQuotedString(node->Items(next)->InputToken()) : QString();
    routine->ExternalName = next + 1 < node->Count() ? node->Items(next + 1)->InputToken() : routine->Name();
    prepareExternal(routine);
}

void TScriptFrontEnd::afterSubRoutine(TNoTerminalNode*) {
    TatRoutineInfo* routine = CurrentRoutine;
    if (!routine || !routine->DeclarationInstruction) return;
    DefineReferenceAddress(QStringLiteral("@EndSub") + num(ScriptInfo()->Routines().IndexOfItem(routine)));
    if (routine->IsFunction) {
        TSimplifiedCode* push = append(inPushVar);
        push->vInteger = routine->ResultIndex;
        push->vString = m_dialect.resultNamedAfterRoutine ? routine->Name() : QStringLiteral("Result");
    }
    routine->DeclarationInstruction->vInteger = routine->LocalVarCount();
    append(inRet);
}

void TScriptFrontEnd::beforeMain(TNoTerminalNode* node) {
    StackPush(stIdentifierList, QString::fromLatin1(MainRoutineName));
    afterLabel(node);
    if (IsDebugScript()) return;
    ScriptInfo()->MainRoutine = CurrentRoutine;
    if (CurrentRoutine && CurrentRoutine->IsFunction) {
        TatVariableInfo* result = CurrentRoutine->DeclareVariable(
            QString::fromLatin1(m_dialect.mainResultName), ScanningInputPos(), -1, moNone);
        CurrentRoutine->ResultIndex = result->VarIndex();
    }
}

void TScriptFrontEnd::afterMain(TNoTerminalNode* node) {
    afterSubRoutine(node);
}

bool TScriptFrontEnd::acceptNodeId(TNoTerminalNode* node) {
    const TNoTerminalNode* parent = node->ParentNode();
    const TNoTerminalNode* grand = parent ? parent->ParentNode() : nullptr;
    if (parent && grand && parent->NoTerminalIndex() == grand->NoTerminalIndex()) return true;
    const QStringView text = node->InputTokenView();
    if (text.size() < 2 || text.size() > 9) return true; // no reserved word is shorter or longer
    for (std::size_t i = 0; i < m_dialect.reservedWordCount; ++i)
        if (const char* word = m_dialect.reservedWords[i];
            text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

void TScriptFrontEnd::extractSourceRemark(TatSyntaxParser* parser, int first, int last) {
    const QString remark = parser->Input().mid(first - 1, last - first + 1);
    const QString upper = remark.toUpper();
    TPascalDirectiveType type = pdtNone;
    if (upper.startsWith(QLatin1String(m_dialect.formDirective)))
        type = pdtForm;
    else if (upper.startsWith(QLatin1String(m_dialect.classDirective)))
        type = pdtClass;
    if (type == pdtNone) return;
    const qsizetype blank = remark.indexOf(u' ');
    const QString argument = blank < 0 ? QString() : remark.mid(blank + 1).chopped(1).trimmed();
    // Directive errors are reported at the directive itself: no node is being
    // scanned while the parser reads remarks.
    if (type == pdtForm) {
        const qsizetype comma = argument.indexOf(u',');
        const QString formClass = comma < 0 ? QString() : argument.left(comma).trimmed();
        const QString formFile = comma < 0 ? QString() : argument.mid(comma + 1).trimmed();
        if (formClass.isEmpty() || formFile.isEmpty())
            CompileError(QString::fromLatin1(m_dialect.formDirectiveError), first);
        compileForm(formClass, formFile, first);
    } else {
        if (argument.isEmpty()) CompileError(QString::fromLatin1(m_dialect.classDirectiveError), first);
        compileScriptClass(argument);
    }
}

void TScriptFrontEnd::compileForm(const QString&, const QString&, int position) {
    try {
        CheckScriptFormClass();
    } catch (const EatInternalError& e) {
        // This build has no script form class: the refusal is a compile error
        // at the directive (a silent compile goes on without the form).
        CompileError(e.message(), position);
    }
}

void TScriptFrontEnd::compileScriptClass(const QString& className) {
    ScriptInfo()->ScriptClassName = className;
    ScriptInfo()->Behavior = sbClass;
    if (Scripter() && !SilentCompilation()) Scripter()->RegisterScriptClass(*this);
}

// ---------------------------------------------------------------- statements

void TScriptFrontEnd::beforeIf(TNoTerminalNode*) {
    StackPush(stContext, FCurrentIf);
    FCurrentIf = ++FIfCount;
}

void TreVozozaScript::beforeThen(TNoTerminalNode* node) {
    const bool hasElse = firstChildOf(node->ParentNode(), noElse) != nullptr;
    appendJump(inJumpIfFalse,
               (hasElse ? QStringLiteral("@Else") : QStringLiteral("@EndIf")) + num(FCurrentIf));
}

void TreVozozaScript::afterThen(TNoTerminalNode* node) {
    if (firstChildOf(node->ParentNode(), noElse))
        appendJump(inJump, QStringLiteral("@EndIf") + num(FCurrentIf));
}

void TScriptFrontEnd::beforeElse(TNoTerminalNode*) {
    DefineReferenceAddress(QStringLiteral("@Else") + num(FCurrentIf));
}

void TScriptFrontEnd::afterIf(TNoTerminalNode*) {
    DefineReferenceAddress(QStringLiteral("@EndIf") + num(FCurrentIf));
    FCurrentIf = StackPopAsInt(stContext);
}

void TScriptFrontEnd::beforeFor(TNoTerminalNode*) {
    StackPush(stContext, FCurrentFor);
    FCurrentFor = ++FForCount;
    StackPush(stContext, std::int32_t(FCurrentLoop));
    FCurrentLoop = lsFor;
    m_forLoops.emplace_back();
}

void TScriptFrontEnd::afterForControl(TNoTerminalNode* node) {
    if (m_forLoops.empty() || node->Count() < 3 || node->Items(0)->NoTerminalIndex() != m_dialect.id)
        return; // a tree cut at the cursor
    ForLoop& loop = m_forLoops.back();
    const QString n = num(FCurrentFor);
    TatVariableInfo* stop = DeclareVariable(QStringLiteral("#ForStop") + n, -1, moNone, false);
    OptimizeStoreVar(stop);
    DefineReferenceAddress(QStringLiteral("@ForLoop") + n);

    const QString name = node->Items(0)->InputToken();
    StackPop(stIdentifierList);
    TatVariableInfo* v = RegisterVariableReference(name);
    loop.global = v && v->Global;
    loop.index = v ? v->VarIndex() : 0;
    loop.name = v ? v->VarName() : name;
    loop.controlled = true;
    TSimplifiedCode* store =
        append(loop.global ? inStoreGlobalVar : (v && v->Modifier == moVar ? inStoreVarRef : inStoreVar));
    store->vInteger = loop.index;
    store->vString = loop.name;

    TSimplifiedCode* push = append(loop.global ? inPushGlobalVar : inPushVar);
    push->vInteger = loop.index;
    push->vString = loop.name;
    TSimplifiedCode* pushStop = append(inPushVar);
    pushStop->vInteger = stop->VarIndex();
    pushStop->vString = stop->VarName();

    // The step: -1 for downto, 1 without step, else the literal (read again,
    // and reported, by afterStep).
    loop.step = node->NoTerminalIndex() == m_dialect.forDownto ? -1 : 1;
    if (node->NoTerminalIndex() == m_dialect.forControl)
        if (TNoTerminalNode* stepNode = firstChildOf(node->ParentNode(), m_dialect.step))
            if (!readDouble(stepNode->InputToken(), loop.step)) loop.step = 1;
    append(loop.step < 0 ? inOperGE : inOperLE);
    appendJump(inJumpIfFalse, QStringLiteral("@EndFor") + n);
}

void TScriptFrontEnd::afterStep(TNoTerminalNode* node) {
    double step = 0;
    if (!readDouble(node->InputToken(), step)) {
        error(QStringLiteral("Invalid number \"%1\"").arg(node->InputToken()));
        step = 1;
    }
    if (!m_forLoops.empty()) m_forLoops.back().step = step;
}

void TScriptFrontEnd::afterFor(TNoTerminalNode*) {
    const QString n = num(FCurrentFor);
    const ForLoop loop = m_forLoops.empty() ? ForLoop{} : m_forLoops.back();
    if (!m_forLoops.empty()) m_forLoops.pop_back();
    if (loop.controlled) {
        DefineReferenceAddress(QStringLiteral("@ForStep") + n);
        if (loop.step != std::trunc(loop.step))
            append(inPushDouble)->vDouble = loop.step;
        else
            append(inPushInteger)->valueInt64 = std::int64_t(std::llround(loop.step));
        TSimplifiedCode* push = append(loop.global ? inPushGlobalVar : inPushVar);
        push->vInteger = loop.index;
        push->vString = loop.name;
        append(inOperAdd);
        appendJump(inJump, QStringLiteral("@ForLoop") + n);
        DefineReferenceAddress(QStringLiteral("@EndFor") + n);
    }
    FCurrentLoop = TLoopStatement(StackPopAsInt(stContext));
    FCurrentFor = StackPopAsInt(stContext);
}

void TScriptFrontEnd::beforeWhile(TNoTerminalNode*) {
    StackPush(stContext, FCurrentWhile);
    FCurrentWhile = FWhileCount++;
    StackPush(stContext, std::int32_t(FCurrentLoop));
    FCurrentLoop = lsWhile;
}

void TScriptFrontEnd::beforeWhileControl(TNoTerminalNode*) {
    DefineReferenceAddress(QStringLiteral("@WhileLoop") + num(FCurrentWhile));
}

void TScriptFrontEnd::afterWhileControl(TNoTerminalNode*) {
    appendJump(inJumpIfFalse, QStringLiteral("@EndWhile") + num(FCurrentWhile));
}

void TScriptFrontEnd::afterWhile(TNoTerminalNode*) {
    appendJump(inJump, QStringLiteral("@WhileLoop") + num(FCurrentWhile));
    DefineReferenceAddress(QStringLiteral("@EndWhile") + num(FCurrentWhile));
    FCurrentLoop = TLoopStatement(StackPopAsInt(stContext));
    FCurrentWhile = StackPopAsInt(stContext);
}

void TScriptFrontEnd::beforeRepeat(TNoTerminalNode*) {
    StackPush(stContext, FCurrentRepeat);
    FCurrentRepeat = ++FRepeatCount;
    StackPush(stContext, std::int32_t(FCurrentLoop));
    FCurrentLoop = lsRepeat;
    DefineReferenceAddress(QStringLiteral("@RepeatLoop") + num(FCurrentRepeat));
}

void TScriptFrontEnd::beforeUntil(TNoTerminalNode*) {
    DefineReferenceAddress(QStringLiteral("@RepeatTest") + num(FCurrentRepeat));
}

void TScriptFrontEnd::afterUntil(TNoTerminalNode*) {
    appendJump(inJumpIfFalse, QStringLiteral("@RepeatLoop") + num(FCurrentRepeat));
    DefineReferenceAddress(QStringLiteral("@EndRepeat") + num(FCurrentRepeat));
    FCurrentLoop = TLoopStatement(StackPopAsInt(stContext));
    FCurrentRepeat = StackPopAsInt(stContext);
}

void TScriptFrontEnd::beforeCase(TNoTerminalNode*) {
    StackPush(stContext, FCurrentCase);
    FCurrentCase = ++FCaseCount;
    StackPush(stContext, FCaseVarIndex);
}

void TScriptFrontEnd::afterCaseExpr(TNoTerminalNode*) {
    TatVariableInfo* selector =
        DeclareVariable(QStringLiteral("#Case") + num(FCurrentCase), -1, moNone, false);
    FCaseVarIndex = selector->VarIndex();
    OptimizeStoreVar(selector);
}

void TScriptFrontEnd::beforeCaseBranch(TNoTerminalNode*) {
    ++FCaseBranchLevel;
    DefineReferenceAddress(QStringLiteral("@Case%1Branch%2").arg(FCurrentCase).arg(FCaseBranchLevel));
}

void TScriptFrontEnd::afterCaseTest(TNoTerminalNode* node) {
    const TNoTerminalNode* branch = node->ParentNode();
    bool anotherFollows = false;
    bool seen = false;
    for (TNoTerminalNode* child : branch->Nodes()) {
        if (child == node)
            seen = true;
        else if (seen && child->NoTerminalIndex() == m_dialect.caseTest)
            anotherFollows = true;
    }
    const QString selector = QStringLiteral("#Case") + num(FCurrentCase);
    if (anotherFollows)
        OptimizeVarTest(FCaseVarIndex, selector,
                        QStringLiteral("@Case%1Match%2").arg(FCurrentCase).arg(FCaseBranchLevel), 1);
    else
        OptimizeVarTest(FCaseVarIndex, selector,
                        QStringLiteral("@Case%1Branch%2").arg(FCurrentCase).arg(FCaseBranchLevel + 1), 0);
}

void TScriptFrontEnd::beforeCaseMatch(TNoTerminalNode*) {
    DefineReferenceAddress(QStringLiteral("@Case%1Match%2").arg(FCurrentCase).arg(FCaseBranchLevel));
}

void TScriptFrontEnd::afterCaseMatch(TNoTerminalNode* node) {
    const TNoTerminalNode* branch = node->ParentNode();
    if (branch->Count() && branch->Items(branch->Count() - 1)->NoTerminalIndex() == m_dialect.caseBranch)
        appendJump(inJump, QStringLiteral("@EndCase") + num(FCurrentCase));
}

void TScriptFrontEnd::afterCaseBranch(TNoTerminalNode*) {
    --FCaseBranchLevel;
}

void TScriptFrontEnd::afterCase(TNoTerminalNode*) {
    DefineReferenceAddress(QStringLiteral("@EndCase") + num(FCurrentCase));
    FCaseVarIndex = StackPopAsInt(stContext);
    FCurrentCase = StackPopAsInt(stContext);
}

void TScriptFrontEnd::beforeTry(TNoTerminalNode* node) {
    const bool isExcept = node->Count() > 1 && node->Items(1)->NoTerminalIndex() == m_dialect.exceptRule;
    TSimplifiedCode* code = append(isExcept ? inTryExcept : inTryFinally);
    const std::int64_t loop = currentLoopKey();
    m_tryStack.push_back({code, loop});
    m_tryStack.push_back({code, loop});
}

std::int64_t TScriptFrontEnd::currentLoopKey() const {
    std::int32_t number = 0;
    switch (FCurrentLoop) {
    case lsFor:
        number = FCurrentFor;
        break;
    case lsWhile:
        number = FCurrentWhile;
        break;
    case lsRepeat:
        number = FCurrentRepeat;
        break;
    case lsNone:
        break;
    }
    return (std::int64_t(FCurrentLoop) << 32) | std::uint32_t(number);
}

void TScriptFrontEnd::prepareExternal(TatRoutineInfo* routine) {
    if (Scripter()) Scripter()->PrepareExternalRoutine(*this, *routine);
    // Calls of the name now reach the "_DLL_" method, not a script routine.
    routine->SetName(QStringLiteral("@") + routine->Name());
}

TSimplifiedCode* TScriptFrontEnd::appendLeavingJump(const QString& label, bool leavesRoutine) {
    // An open try statement has one or two entries on the stack (one while
    // its handler part compiles), always next to each other.
    const std::int64_t loop = currentLoopKey();
    std::int32_t leaves = 0;
    const TSimplifiedCode* previous = nullptr;
    for (const OpenTry& open : m_tryStack) {
        if (open.code == previous) continue;
        previous = open.code;
        if (leavesRoutine || open.loop == loop) ++leaves;
    }
    TSimplifiedCode* jump = appendJump(inJump, label);
    jump->vInteger1 = leaves;
    return jump;
}

void TScriptFrontEnd::afterTryStatements(TNoTerminalNode*) {
    if (m_tryStack.empty()) return;
    m_tryStack.back().code->vInteger = CodeLine() + 1;
    m_tryStack.pop_back();
}

void TScriptFrontEnd::afterTryUpshot(TNoTerminalNode*) {
    if (m_tryStack.empty()) return;
    m_tryStack.back().code->vInteger2 = CodeLine() + 1;
    m_tryStack.pop_back();
}

void TScriptFrontEnd::afterWithObj(TNoTerminalNode*) {
    if (!FCurrentClass) {
        error(QString::fromLatin1(m_dialect.withObjectRequired));
    } else if (FCurrentClass == UndefinedClass()) {
        error(QStringLiteral(
            "Undefined class in \"with\" clause. \r\nCast the expression to a known class or use "
            "a variable that was declared with a defined class"));
    }
    ++FCurrentWith;
    ++FWithCount;
    TatVariableInfo* variable = DeclareVariable(QStringLiteral("#With") + num(FWithCount), -1, moNone, false);
    variable->DeclaredClass = FCurrentClass;
    OptimizeStoreVar(variable);
    m_withVariables.push_back(variable);
}

void TScriptFrontEnd::afterWith(TNoTerminalNode* node) {
    for (std::size_t i = childrenOf(node, m_dialect.withObj).size(); i > 0 && !m_withVariables.empty(); --i)
        m_withVariables.pop_back();
}

// ---------------------------------------------------------------- expressions

void TScriptFrontEnd::beforeExpression(TNoTerminalNode*) {
    StackPushDelimitter(stPendingOperators);
}

void TScriptFrontEnd::emitOperator(std::int32_t entry) {
    const int opCode = entry >> 20;
    append(TInstruction(opCode));
    if (shortBooleanEval() && (opCode == inOperOr || opCode == inOperAnd))
        DefineReferenceAddress(QStringLiteral("@Oper") + num(entry & 0xFFFFF));
}

void TScriptFrontEnd::afterExpression(TNoTerminalNode*) {
    while (!StackDelimitterFound(stPendingOperators))
        emitOperator(StackPopAsInt(stPendingOperators));
    StackPop(stPendingOperators);
}

void TScriptFrontEnd::afterOperator(TNoTerminalNode* node) {
    QString text = node->StrToken();
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    text = text.toUpper();
    int opCode = -1;
    for (int code = inOperNE; code <= inOperNot; ++code)
        if (text == QLatin1String(m_dialect.operators[code - inOperNE].id)) {
            opCode = code;
            break;
        }
    if (opCode < 0) return; // the grammar admits no other text
    FCurrentOperator = ++FOperatorCount;
    const auto level = [this](int code) { return m_dialect.operators[code - inOperNE].level; };
    while (!StackDelimitterFound(stPendingOperators) &&
           level(StackViewAsInt(stPendingOperators) >> 20) <= level(opCode))
        emitOperator(StackPopAsInt(stPendingOperators));
    if (shortBooleanEval()) {
        if (opCode == inOperOr)
            appendJump(inTestIfTrue, QStringLiteral("@Oper") + num(FCurrentOperator));
        else if (opCode == inOperAnd)
            appendJump(inTestIfFalse, QStringLiteral("@Oper") + num(FCurrentOperator));
    }
    StackPush(stPendingOperators, (opCode << 20) | FCurrentOperator);
}

void TScriptFrontEnd::afterUnary(TNoTerminalNode* node) {
    FCurrentOperator = ++FOperatorCount;
    const QString text = node->StrToken().trimmed();
    if (text == u"+") return;
    const int opCode = text == u"-" ? inOperNeg : inOperNot;
    StackPush(stPendingOperators, (opCode << 20) | FCurrentOperator);
}

// The bound of an array type written for a parameter: parameters get their
// values from the caller, so the bound must not be left on the stack.
static bool isParameterArrayBound(const TNoTerminalNode* node, const TFrontEndDialect& dialect) {
    const TNoTerminalNode* array = node->ParentNode();
    if (dialect.arrayDecl < 0 || !array || array->NoTerminalIndex() != dialect.arrayDecl) return false;
    const TNoTerminalNode* type = array->ParentNode();
    const TNoTerminalNode* group = type ? type->ParentNode() : nullptr;
    return group && (group->NoTerminalIndex() == dialect.byRef || group->NoTerminalIndex() == dialect.byVal);
}

void TScriptFrontEnd::afterReal(TNoTerminalNode* node) {
    if (isParameterArrayBound(node, m_dialect)) return;
    const QString text = node->InputToken();
    const bool isInteger = !firstChildOf(node, m_dialect.frac) && !firstChildOf(node, m_dialect.exp);
    if (isInteger) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        TSimplifiedCode* push = append(inPushInteger);
        if (ok) {
            push->valueInt64 = value;
            return;
        }
        const qulonglong unsignedValue = text.toULongLong(&ok);
        if (ok) {
            push->vByte = 1;
            push->valueUInt64 = unsignedValue;
            return;
        }
    } else {
        double value = 0;
        if (readDouble(text, value)) {
            append(inPushDouble)->vDouble = value;
            return;
        }
        if (!m_dialect.checkRealLiterals) {
            // Unchecked: what the conversion gives (infinity beyond the range).
            append(inPushDouble)->vDouble = QLocale::c().toDouble(text);
            return;
        }
    }
    // A literal that does not convert is an ordinary compile error; the push
    // keeps the stack's shape for a silent compile that goes on.
    if (isInteger)
        LastInstruction()->valueInt64 = 0;
    else
        append(inPushInteger);
    error(QStringLiteral("Invalid number \"%1\"").arg(text));
}

void TScriptFrontEnd::afterHex(TNoTerminalNode* node) {
    append(inPushInteger)->valueInt64 = HexToInt(node->InputTokenView());
}

void TScriptFrontEnd::afterString(TNoTerminalNode* node) {
    append(inPushString)->vString = decodeString(node->InputToken());
}

void TScriptFrontEnd::afterVector(TNoTerminalNode* node) {
    append(inArrayOf)->vInteger = std::int32_t(childrenOf(node, m_dialect.expression).size());
}

// ---------------------------------------------------------------- argument lists and indexes

void TScriptFrontEnd::beforeArgList(TNoTerminalNode* node) {
    SavedChainState saved;
    saved.pushList = FPushVarList;
    const bool hasArguments = firstChildOf(node, m_dialect.expression) != nullptr;
    if (hasArguments) {
        saved.currentClass = FCurrentClass;
        saved.isClassReference = FIsClassReference;
        saved.byRefArgMask = FByRefArgMask;
        FByRefArgMask = 0;
    }
    m_argListStates.push_back(saved);
    FPushVarList = newPushList();
}

void TScriptFrontEnd::afterArgList(TNoTerminalNode* node) {
    if (m_argListStates.empty()) return;
    const SavedChainState saved = m_argListStates.back();
    m_argListStates.pop_back();
    if (firstChildOf(node, m_dialect.expression)) {
        FLastByRefArgMask = FByRefArgMask;
        FCurrentClass = saved.currentClass;
        FIsClassReference = saved.isClassReference;
        FByRefArgMask = saved.byRefArgMask;
    }
    FLastPushVarList = FPushVarList;
    FPushVarList = saved.pushList;
}

void TScriptFrontEnd::beforeIndexing(TNoTerminalNode* node) {
    if (!firstChildOf(node, m_dialect.expression)) return;
    SavedChainState saved;
    saved.currentClass = FCurrentClass;
    saved.isClassReference = FIsClassReference;
    saved.pushList = FLastPushVarList;
    m_indexingStates.push_back(saved);
}

void TScriptFrontEnd::afterIndexing(TNoTerminalNode* node) {
    if (!firstChildOf(node, m_dialect.expression) || m_indexingStates.empty()) return;
    const SavedChainState saved = m_indexingStates.back();
    m_indexingStates.pop_back();
    FCurrentClass = saved.currentClass;
    FIsClassReference = saved.isClassReference;
    FLastPushVarList = saved.pushList;
}

void TreVozozaScript::afterAsClass(TNoTerminalNode* node) {
    const QString className = node->InputToken();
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

// ---------------------------------------------------------------- name chains

std::vector<TNoTerminalNode*> TScriptFrontEnd::argumentNodes(const Element& element) const {
    const TNoTerminalNode* chain = element.codeNode->ParentNode();
    return childrenOf(chain->Items(1), m_dialect.expression);
}

bool TScriptFrontEnd::varIsByRef(TNoTerminalNode* codeNode, int& argumentPosition) const {
    const TNoTerminalNode* chain = codeNode->ParentNode();
    const TNoTerminalNode* expression = chain ? chain->ParentNode() : nullptr;
    if (!expression || expression->NoTerminalIndex() != m_dialect.expression || expression->Count() != 1)
        return false;
    const TNoTerminalNode* list = expression->ParentNode();
    if (!list || list->NoTerminalIndex() != m_dialect.argList) return false;
    int position = 0;
    for (TNoTerminalNode* child : list->Nodes()) {
        if (child->NoTerminalIndex() != m_dialect.expression) continue;
        if (child == expression) {
            argumentPosition = position;
            return true;
        }
        ++position;
    }
    return false;
}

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
        appendLeavingJump(QStringLiteral("@EndSub") + num(index), true)->vString = upperName;
        return true;
    }
    if (upperName == u"BREAK" || upperName == u"CONTINUE") {
        const bool isBreak = upperName == u"BREAK";
        QString label;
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
    return upperName == u"NOTHING";
}

TatClass* TScriptFrontEnd::knownDefaultPropertyClass(TElementType type, TatVariableInfo* variable,
                                                     TatProperty* property, TatMethod* method,
                                                     const Element& element) const {
    if (element.idxCount == 0) return nullptr;
    TatClass* cls = nullptr;
    switch (type) {
    case etVariable:
        cls = variable ? variable->DeclaredClass : nullptr;
        break;
    case etProperty:
        if (property && property->FDataType == tkClass && property->FIndexCount < element.idxCount)
            property->UpdateObjectInfo(cls);
        break;
    case etMethod:
        if (method && method->FResultDataType == tkClass) method->UpdateObjectInfo(cls);
        break;
    default:
        break;
    }
    if (cls == UndefinedClass()) return nullptr;
    return cls && cls->FDefaultProperty ? cls : nullptr;
}

void TScriptFrontEnd::makeDataElementCode(TNoTerminalNode* codeNode, TDataOperation operation) {
    TNoTerminalNode* chain = codeNode->ParentNode();
    Element e;
    e.codeNode = codeNode;
    e.operation = operation;
    e.name = StackPopAsString(stIdentifierList);
    TNoTerminalNode* argList = chain->Items(1);
    e.argCount = int(childrenOf(argList, m_dialect.expression).size());
    e.hasArgList = e.argCount > 0 || argList->TokenLenght() > 0;
    e.idxCount = int(childrenOf(chain->Items(2), m_dialect.expression).size());
    e.hasUpnode = chain->ParentNode() && chain->ParentNode()->NoTerminalIndex() == chain->NoTerminalIndex();
    e.hasSubnode = chain->Count() > 4;
    // Object creation ("new" and a class name) resolves only to the class's
    // class method Create.
    const bool newClause = m_dialect.newCall >= 0 && chain->NoTerminalIndex() == m_dialect.newCall;

    if (!e.hasUpnode) {
        FCurrentClass = nullptr;
        FIsClassReference = false;
    }

    TElementType type = etUnknown;
    TatVariableInfo* variable = nullptr;
    TatRoutineInfo* routine = nullptr;
    TatProperty* property = nullptr;
    TatMethod* method = nullptr;
    TatClass* cls = nullptr;
    int instance = -1;
    TatScripterLink* scripterLink = registry() ? registry()->FScripter : nullptr;
    TatObjects* scripterInstances = scripterLink ? scripterLink->DefaultInstances() : nullptr;

    for (int pass = 1; pass <= 2 && type == etUnknown; ++pass) {
        // 1. a variable of the routine, then a global
        if (!e.hasArgList && !e.hasUpnode && !newClause) {
            if (CurrentRoutine) variable = CurrentRoutine->VariableByName(e.name);
            if (!variable) variable = ScriptInfo()->Globals().FindByName(e.name);
            if (variable) type = etVariable;
        }
        // 2. a routine of the script
        const bool plainWriteTarget = !e.hasArgList && operation == doWrite && !e.hasSubnode;
        if (type == etUnknown && !e.hasUpnode && !plainWriteTarget && !newClause) {
            routine = ScriptInfo()->RoutineByName(e.name);
            if (routine) type = etRoutine;
        }
        // 3 and 4. a member of an open with object, the last opened first
        if (type == etUnknown && !FCurrentClass && !e.hasUpnode && !newClause) {
            for (int step = 0; step < 2 && type == etUnknown; ++step) {
                if (step == 0 && e.hasArgList) continue;
                for (auto it = m_withVariables.rbegin(); it != m_withVariables.rend(); ++it) {
                    TatVariableInfo* with = *it;
                    if (with->DeclaredClass == UndefinedClass()) {
                        error(QStringLiteral("\"With\" clause is not supporting variables yet"));
                        continue;
                    }
                    if (!with->DeclaredClass) continue;
                    if (step == 0)
                        property = with->DeclaredClass->PropertyByName(e.name);
                    else
                        method = with->DeclaredClass->MethodByName(e.name);
                    if (property || method) {
                        TSimplifiedCode* code = append(inWithObject);
                        code->vInteger = with->VarIndex();
                        code->vString = with->VarName();
                        FCurrentClass = with->DeclaredClass;
                        instance = -1;
                        type = property ? etProperty : etMethod;
                        break;
                    }
                }
            }
        }
        // 5 and 6. a property or method of the current class or of a default instance
        for (int step = 0; step < 2 && type == etUnknown; ++step) {
            const bool methods = step == 1;
            if (!methods && (e.hasArgList || newClause)) continue;
            if (newClause && !FCurrentClass) {
                TatClass* created = registry() ? registry()->ClassByName(e.name) : nullptr;
                method = created ? created->ClassMethodByName(QStringLiteral("Create")) : nullptr;
                if (method) {
                    FCurrentClass = created;
                    FIsClassReference = true;
                    e.name = method->Name();
                    instance = -1;
                    type = etMethod;
                }
            } else if (newClause) {
                continue;
            } else if (FCurrentClass) {
                if (FCurrentClass == UndefinedClass()) {
                    type = methods ? etMethod : etProperty;
                } else if (methods) {
                    method = FIsClassReference ? FCurrentClass->ClassMethodByName(e.name)
                                               : FCurrentClass->MethodByName(e.name);
                    if (method) type = etMethod;
                } else {
                    property = FIsClassReference ? FCurrentClass->ClassPropertyByName(e.name)
                                                 : FCurrentClass->PropertyByName(e.name);
                    if (property) type = etProperty;
                }
                instance = -1;
            } else if (!e.hasUpnode) {
                int found = -1;
                if (methods)
                    found = DefInstances()->FindInstanceByMethodName(e.name, method);
                else
                    found = DefInstances()->FindInstanceByPropertyName(e.name, property);
                if (found >= 0) {
                    instance = EncodeScriptDefaultInstance(found);
                } else if (scripterInstances) {
                    if (methods)
                        found = scripterInstances->FindInstanceByMethodName(e.name, method);
                    else
                        found = scripterInstances->FindInstanceByPropertyName(e.name, property);
                    instance = found;
                }
                if (found >= 0) type = methods ? etMethod : etProperty;
            }
        }
        // 7. a class
        TatClasses* classes = registry();
        if (type == etUnknown && !e.hasUpnode && !e.hasArgList && (e.hasSubnode || operation == doRead) &&
            classes && !newClause) {
            cls = classes->ClassByName(e.name);
            if (cls) type = etClass;
        }
        // 8. a type cast
        if (type == etUnknown && !e.hasUpnode && e.argCount == 1 && classes && !newClause) {
            cls = classes->ClassByName(e.name);
            if (cls) type = etTypeCast;
        }
        // 9. a keyword
        if (type == etUnknown && !e.hasArgList && !e.hasSubnode && operation != doWrite && !newClause &&
            specialKeyWord(e.name.toUpper(), operation))
            type = etKeyword;
        // 10. the host's unknown-element hook, once
        if (type == etUnknown && pass == 1) {
            TElementContext context;
            context.HasArgList = e.hasArgList;
            context.HasUpnode = e.hasUpnode;
            context.HasSubNode = e.hasSubnode;
            context.Operation = operation;
            context.ArgCount = e.argCount;
            context.IdxCount = e.idxCount;
            context.ElementName = e.name;
            context.CurrentClass = FCurrentClass;
            context.IsNewClause = newClause;
            DoUnknownElement(context);
            if (!context.RepeatChecking) break;
        }
    }

    // 11. an implicit local, or the report
    if (type == etUnknown) {
        if (!optionExplicit() && operation == doWrite && !e.hasArgList && !e.hasUpnode && !e.hasSubnode &&
            CurrentRoutine) {
            variable = CurrentRoutine->DeclareVariable(e.name, codeNode->InputInitialPos(), -1, moNone);
            type = etVariable;
        } else {
            QString message;
            if (newClause)
                message = QStringLiteral("Unknown class or create method not found in class: '%1'");
            else if (e.hasUpnode && e.hasArgList)
                message = FCurrentClass ? QStringLiteral("Unknown member method: '%1'")
                                        : QStringLiteral("Object required to access member method: '%1'");
            else if (e.hasUpnode)
                message = FCurrentClass ? QStringLiteral("Unknown member identifier: '%1'")
                                        : QStringLiteral("Object required to access member: '%1'");
            else if (e.hasArgList)
                message = QStringLiteral("Unknown method or routine: '%1'");
            else
                message = QStringLiteral("Unknown identifier or variable is not declared: '%1'");
            error(message.arg(e.name));
            return;
        }
    }

    // A default property takes the element's indexes: set them aside.
    TatClass* defaultClass = nullptr;
    int defaultIndexCount = 0;
    if (type == etVariable || type == etProperty || type == etMethod) {
        defaultClass = knownDefaultPropertyClass(type, variable, property, method, e);
        if (defaultClass) {
            defaultIndexCount = defaultClass->FDefaultProperty->FIndexCount;
            TSimplifiedCode* with = nullptr;
            if (LastInstruction() && LastInstruction()->OpCode == inWithObject && CodeLine() >= 1)
                with = RemoveLastInstruction();
            append(inSaveStackValue)->vInteger = defaultIndexCount;
            if (with) AppendInstruction(with);
            e.idxCount -= defaultIndexCount;
        }
    }
    const bool follows = e.hasSubnode || defaultClass != nullptr;

    switch (type) {
    case etVariable:
        generateVariableCode(variable, e, follows);
        break;
    case etProperty:
        generatePropertyCode(property, e.name, e.idxCount, instance, operation, follows);
        break;
    case etMethod:
        generateMethodCode(method, e, instance, follows, defaultClass != nullptr);
        break;
    case etRoutine:
        generateRoutineCode(routine, e, e.hasSubnode);
        break;
    case etClass:
        if (e.hasSubnode) {
            FCurrentClass = cls;
            FIsClassReference = true;
        } else if (operation == doRead) {
            TSimplifiedCode* push = append(inPushClass);
            push->vInteger = classIndex(cls);
            push->vString = e.name;
        } else {
            error(QStringLiteral("Invalid use of class reference '%1'").arg(e.name));
        }
        break;
    case etTypeCast:
        // The argument is the cast value itself: passed by value, so that
        // assigning the cast never makes an alias of the variable.
        updateByRefPushVars(nullptr, nullptr);
        FCurrentClass = cls;
        break;
    default:
        break;
    }

    if (PushList* list = pushList(FLastPushVarList)) list->clear();
    FLastPushVarList = -1;

    if (defaultClass) {
        append(inLoadStackValue)->vInteger = defaultIndexCount;
        TatProperty* defaultProperty = defaultClass->FDefaultProperty;
        FCurrentClass = defaultClass;
        generatePropertyCode(defaultProperty, defaultProperty->Name(), defaultIndexCount, -1, operation,
                             e.hasSubnode);
    }
}

void TScriptFrontEnd::generateVariableCode(TatVariableInfo* variable, const Element& e, bool follows) {
    const bool global = variable->Global;
    if (follows || e.operation == doRead) {
        int position = 0;
        if (e.operation == doRead && !follows && e.idxCount == 0 && varIsByRef(e.codeNode, position)) {
            TSimplifiedCode* push = append(global ? inPushGlobalVarByRef : inPushVarByRef);
            push->vInteger = variable->VarIndex();
            push->vString = variable->VarName();
            push->vInteger2 = position;
            if (PushList* list = pushList(FPushVarList)) list->push_back(push);
            FByRefArgMask |= 1u << (unsigned(position) % 32);
        } else if (e.idxCount == 0) {
            TSimplifiedCode* push = append(global ? inPushGlobalVar : inPushVar);
            push->vInteger = variable->VarIndex();
            push->vString = variable->VarName();
        } else {
            TSimplifiedCode* push = append(global ? inPushGlobalIdxVar : inPushIdxVar);
            push->vInteger = variable->VarIndex();
            push->vString = variable->VarName();
            push->vByte = std::uint8_t(e.idxCount);
        }
        FCurrentClass =
            deferObjectResolution() || !variable->DeclaredClass ? UndefinedClass() : variable->DeclaredClass;
        return;
    }
    if (e.operation == doExec) {
        error(QStringLiteral("Variable '%1' cannot be called as a function or routine").arg(e.name));
        return;
    }
    if (e.idxCount == 0) {
        OptimizeStoreVar(variable, false);
        return;
    }
    TSimplifiedCode* store = append(
        global ? inStoreGlobalIdxVar : (variable->Modifier == moVar ? inStoreIdxVarRef : inStoreIdxVar));
    store->vInteger = variable->VarIndex();
    store->vByte = std::uint8_t(e.idxCount);
    store->vString = variable->VarName();
}

void TScriptFrontEnd::generatePropertyCode(TatProperty* property, const QString& name, int idxCount,
                                           int instance, TDataOperation operation, bool follows) {
    const QString indexingError =
        QStringLiteral("Invalid array indexing for property '%1'. Expected %2 dimensions");
    if (follows || operation != doWrite) {
        if ((operation == doExec || operation == doAddr) && !follows && FCurrentClass != UndefinedClass())
            error(QStringLiteral("Property '%1' cannot be called as a method").arg(name));
        if (property) {
            if (!property->FGetter.code) error(QString::fromLatin1(m_dialect.propertyCannotBeRead).arg(name));
            if (property->FIndexCount != idxCount) error(indexingError.arg(name).arg(property->FIndexCount));
            TSimplifiedCode* call = append(FIsClassReference ? inCallClassProc : inCallProc);
            call->vInteger = FIsClassReference ? classIndex(property->atClass()) : instance;
            RelativeGetterRef(property, call);
            call->vString = name;
            call->vInteger1 = idxCount;
            property->UpdateObjectInfo(FCurrentClass);
        } else {
            TSimplifiedCode* call = append(inCallProc);
            call->vInteger = instance;
            RelativeGetterRef(nullptr, call);
            call->vString = name;
            if (operation == doExec && !follows)
                call->vSmallInt = 1;
            else
                call->vInteger1 = idxCount;
        }
    } else if (!property) {
        TSimplifiedCode* call = append(inCallProc);
        call->vInteger = instance;
        call->vByte = 255;
        RelativeSetterRef(nullptr, call);
        call->vString = name;
        call->vInteger1 = idxCount;
    } else {
        if (!property->FSetter.code) error(QStringLiteral("Property '%1' cannot be written").arg(name));
        if (property->FIndexCount != idxCount) error(indexingError.arg(name).arg(property->FIndexCount));
        TSimplifiedCode* call = append(FIsClassReference ? inCallClassProc : inCallProc);
        call->vInteger = FIsClassReference ? classIndex(property->atClass()) : instance;
        call->vByte = FIsClassReference ? 1 : 255;
        RelativeSetterRef(property, call);
        call->vString = name;
        call->vInteger1 = idxCount;
    }
    if (follows || operation == doRead) append(inPushOutput);
    FIsClassReference = false;
}

void TScriptFrontEnd::generateMethodCode(TatMethod* method, const Element& e, int instance, bool follows,
                                         bool hasDefaultProperty) {
    const QString& name = e.name;
    const bool plainWrite = e.operation == doWrite && !follows;
    if (method) {
        if (method->FResultDataType == tkNone && (follows || e.operation == doRead))
            error(QStringLiteral("Method '%1' not result any value").arg(name));
        if (follows && method->FResultDataType != tkClass && method->FResultDataType != tkVariant)
            error(QStringLiteral("Method '%1' not result an object").arg(name));
        if (!method->FProc.code) error(QStringLiteral("Method '%1' was not defined").arg(name));
        if (plainWrite && !hasDefaultProperty)
            error(QStringLiteral("Assign to method '%1' is not allowed").arg(name));
        const int least = method->ArgCount() - method->FDefArgCount;
        if (e.argCount < least) {
            if (method->FDefArgCount > 0)
                error(QStringLiteral(
                          "Not enough actual parameters for method '%1'. Expected %2 to %3 parameters")
                          .arg(name)
                          .arg(least)
                          .arg(method->ArgCount()));
            else
                error(QStringLiteral("Not enough actual parameters for method '%1'. Expected %2 parameters")
                          .arg(name)
                          .arg(method->ArgCount()));
        }
        if (e.argCount > method->ArgCount())
            error(QStringLiteral("Too many parameters for method '%1'. Expected %2 parameters")
                      .arg(name)
                      .arg(method->ArgCount()));
        if (e.argCount > 0) {
            const std::vector<TNoTerminalNode*> arguments = argumentNodes(e);
            for (int i = 0; i < e.argCount && i < int(arguments.size()); ++i)
                if (method->IsByRefArg(std::uint8_t(i)) &&
                    !(FLastByRefArgMask & (1u << (unsigned(i) % 32)))) {
                    CompileError(QStringLiteral("Method '%1' expects variable reference").arg(name),
                                 arguments[std::size_t(i)]->InputInitialPos() - 1);
                    break;
                }
        }
        updateByRefPushVars(method, nullptr);
        TSimplifiedCode* call = append(FIsClassReference ? inCallClassProc : inCallProc);
        call->vInteger = FIsClassReference ? classIndex(method->atClass()) : instance;
        call->vByte = std::uint8_t(e.argCount);
        call->vSmallInt = 1;
        RelativeMethodRef(method, call);
        call->vString = name;
        method->UpdateObjectInfo(FCurrentClass);
    } else {
        if (plainWrite) error(QStringLiteral("Assign to method '%1' is not allowed").arg(name));
        TSimplifiedCode* call = append(inCallProc);
        call->vInteger = instance;
        call->vByte = std::uint8_t(e.argCount);
        call->vSmallInt = 1;
        RelativeMethodRef(nullptr, call);
        call->vString = name;
    }
    if (e.idxCount > 0 && !hasDefaultProperty)
        error(QStringLiteral("Method indexation as an array is not supported"));
    if (follows || e.operation == doRead || hasDefaultProperty) append(inPushOutput);
    FIsClassReference = false;
}

void TScriptFrontEnd::generateRoutineCode(TatRoutineInfo* routine, const Element& e, bool follows) {
    const QString& name = e.name;
    if (e.operation == doWrite && !follows) {
        error(QStringLiteral("Assign to routine '%1' is not allowed").arg(name));
        return;
    }
    if (e.argCount < routine->ArgCount)
        error(QStringLiteral("Not enough actual parameters for subroutine '%1'. Expected %2 parameters")
                  .arg(name)
                  .arg(routine->ArgCount));
    if (e.argCount > routine->ArgCount)
        error(QStringLiteral("Too many parameters for subroutine '%1'. Expected %2 parameters")
                  .arg(name)
                  .arg(routine->ArgCount));
    const std::vector<TNoTerminalNode*> arguments = argumentNodes(e);
    for (int i = 0; i < e.argCount && i < routine->ArgCount && i < int(arguments.size()); ++i)
        if (routine->Variables().Items(i)->Modifier == moVar &&
            !(FLastByRefArgMask & (1u << (unsigned(i) % 32)))) {
            CompileError(QStringLiteral("Subroutine '%1' expects variable reference").arg(name),
                         arguments[std::size_t(i)]->InputInitialPos() - 1);
            break;
        }
    updateByRefPushVars(nullptr, routine);
    TSimplifiedCode* call = append(inCall);
    call->vInteger = RegisterReference(name);
    call->vByte = std::uint8_t(e.argCount);
    call->vString = name;
    if (e.idxCount > 0) error(QStringLiteral("Call indexation as an array is not supported"));
    if (follows || e.operation == doRead) append(inPushOutput);
}

void TScriptFrontEnd::updateByRefPushVars(TatMethod* method, TatRoutineInfo* routine) {
    PushList* list = pushList(FLastPushVarList);
    if (!list) return;
    for (TSimplifiedCode* push : *list) {
        const int position = push->vInteger2;
        bool byRef = false;
        if (method)
            byRef = method->IsByRefArg(std::uint8_t(position));
        else if (routine && position < routine->Variables().Count())
            byRef = routine->Variables().Items(position)->Modifier == moVar;
        if (!byRef) push->OpCode = push->OpCode == inPushGlobalVarByRef ? inPushGlobalVar : inPushVar;
        push->vInteger2 = 0;
    }
}

} // namespace vorn
