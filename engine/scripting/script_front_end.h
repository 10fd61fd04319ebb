#pragma once

// The front end shared by the script dialects: the compile state and the
// handlers both hang on their grammars.

#include "engine/scripting/script_unit.h"

#include <bitset>
#include <climits>
#include <exception>
#include <vector>

namespace vorn {

class TNoTerminal;
class TNoTerminalNode;

enum TLoopStatement : std::uint8_t { lsNone, lsFor, lsWhile, lsRepeat };
enum TPascalDirectiveType : std::uint8_t { pdtNone, pdtForm, pdtClass };
enum TElementType : std::uint8_t {
    etUnknown,
    etVariable,
    etProperty,
    etMethod,
    etRoutine,
    etFunction,
    etClass,
    etKeyword,
    etTypeCast
};

// A hexadecimal literal ("$FF") as a 32-bit integer; digits beyond eight shift out.
std::int32_t HexToInt(QStringView text);

// What the shared front-end handlers need to know of a dialect: the rule
// numbers they test (-1 where the dialect has no such rule), the operator
// table, the reserved words, the comment directives and the texts that differ.
struct TFrontEndDialect {
    struct Operator {
        const char* id;
        int level; // a lower level binds tighter
    };
    int id, main, expression, argList, caseTest, caseBranch, exceptRule, withObj, frac, exp;
    int forControl, forDownto, step, arrayDecl, byRef, byVal, newCall;
    // The rules whose handlers reach beyond the script (libraries, external routines).
    int uses, imports, external;
    const Operator* operators; // indexed by operation code - inOperNE
    const char* const* reservedWords;
    std::size_t reservedWordCount;
    const char* formDirective;  // upper-case opener of the form directive
    const char* classDirective; // upper-case opener of the class directive
    const char* formDirectiveError;
    const char* classDirectiveError;
    const char* mainResultName;       // the main block's result variable
    bool resultNamedAfterRoutine;     // a function's result push names the routine, not "Result"
    const char* propertyCannotBeRead; // "%1" is the property
    const char* withObjectRequired;   // a with object that is no object
    bool checkRealLiterals;           // a real literal out of range is "Invalid number"
};

// The code generation shared by the Pascal and Basic front ends: the state of
// one compile and the handlers both dialects hang on their grammar rules.
class TScriptFrontEnd : public TraDizedi {
public:
    ~TScriptFrontEnd() override;

    void Clear() override;

protected:
    // The refactor class writes the dialect's generated source; without one the unit
    // gets the dialect-neutral generator.
    TScriptFrontEnd(TraDizedis* collection, const TFrontEndDialect& dialect,
                    TRefactorClass refactorClass = nullptr);

    using Handler = void (TScriptFrontEnd::*)(TNoTerminalNode*);
    // Hangs before/after handlers (either may be null) on a rule.
    void hook(int rule, Handler before, Handler after);
    // Walks the parse tree and calls the hooked handlers by rule index. In a compile
    // the walk begins during the parse: the root's children are scanned as soon as the
    // parser can no longer drop them (each top-level routine as it ends), and their
    // subtrees go back to the parser for the rest of the parse, so that the tree never
    // holds more than the declarations, one routine and the main block. A failure of
    // that part waits for the end of the parse, where a syntax error comes first; here
    // the walk goes on with the rest.
    void GenerateCode() override;
    void PrepareCodeDuringParse() override;
    // While the walk runs during the parse, an error is reported only at its end.
    void ReportCompileError(const QString& message, int row, int col) override;
    void ReportRuntimeError(const QString& message) override;
    // The heading of a routine or the main block (dialect-specific).
    virtual void afterLabel(TNoTerminalNode* node) = 0;
    // The decoded text of a string literal of the dialect.
    virtual QString decodeString(const QString& text) const = 0;
    // The decoded text of a string literal node.
    QString stringLiteral(const TNoTerminalNode* node);
    // Checks an implementation's variables against its earlier prototype.
    void checkPrototype(TatRoutineInfo* routine);

    // One element of a name chain, as its code node sees it.
    struct Element {
        TNoTerminalNode* codeNode = nullptr;
        QStringView written; // the name as the source writes it
        // The name as the compile's shared string: made only where the name is
        // not a variable's (a variable's code needs just the written text).
        QString name;
        int argCount = 0;
        int idxCount = 0;
        bool hasArgList = false;
        bool hasUpnode = false;
        bool hasSubnode = false;
        TDataOperation operation = doRead;
    };
    // What an argument list or an index list saves of the element it belongs to.
    struct SavedChainState {
        TatClass* currentClass = nullptr;
        bool isClassReference = false;
        std::uint32_t byRefArgMask = 0;
        int pushList = -1;
    };
    using PushList = std::vector<TSimplifiedCode*>;
    // The loop data of an open for statement.
    struct ForLoop {
        QString name;
        std::int32_t index = 0;
        bool global = false;
        double step = 1;
        bool controlled = false; // the control part was compiled (not so in a cut tree)
    };

    // Program structure and declarations.
    void afterUses(TNoTerminalNode* node, bool isDefault);
    void afterUsesDefault(TNoTerminalNode* node) { afterUses(node, true); }
    void afterImports(TNoTerminalNode* node) { afterUses(node, false); }
    // An identifier goes on stIdentifierList (its text, read in place).
    void afterId(TNoTerminalNode* node);
    // The node's text (InputTokenView), found without a look-up of its buffer
    // (defined inline in script_front_end.cpp, its only user).
    QStringView tokenView(const TNoTerminalNode* node) const;
    // The same, telling whether the text runs to the end of its buffer.
    QStringView tokenView(const TNoTerminalNode* node, bool& reachesEnd) const;
    // The text of a name or a number literal without the remarks written
    // right after it, which the parser takes into its span.
    QStringView nameView(const TNoTerminalNode* node);
    // The same for a string literal of that delimiter (nameView: none).
    QStringView withoutRemarksAfter(const TNoTerminalNode* node, QChar delimiter);
    QStringView withoutTrailingRemarks(QStringView token, QChar delimiter);
    // The node's text as the compile's one shared string of that text.
    const QString& nodeText(const TNoTerminalNode* node);
    // The same as an instruction's text.
    const CodeText& nodeCode(const TNoTerminalNode* node);
    // nodeText of a type name, as an instruction's text: declarations repeat
    // a few type names, so the last one is kept and compared before a
    // look-up, and the variables declared with it share its text.
    const CodeText& typeNameText(const TNoTerminalNode* node);
    void afterConstExpr(TNoTerminalNode* node);
    void beforeSubRoutine(TNoTerminalNode* node);
    void afterSubRoutine(TNoTerminalNode* node);
    void beforeMain(TNoTerminalNode* node);
    void afterMain(TNoTerminalNode* node);
    bool acceptNodeId(TNoTerminalNode* node);
    void extractSourceRemark(TatSyntaxParser* parser, int first, int last);
    void compileForm(const QString& formClass, const QString& formFile, int position);
    void compileScriptClass(const QString& className);

    // Statements.
    void beforeIf(TNoTerminalNode* node);
    void beforeElse(TNoTerminalNode* node);
    void afterIf(TNoTerminalNode* node);
    void beforeFor(TNoTerminalNode* node);
    void afterForControl(TNoTerminalNode* node);
    void afterStep(TNoTerminalNode* node);
    void afterFor(TNoTerminalNode* node);
    void beforeWhile(TNoTerminalNode* node);
    void beforeWhileControl(TNoTerminalNode* node);
    void afterWhileControl(TNoTerminalNode* node);
    void afterWhile(TNoTerminalNode* node);
    void positionAtLoopStart(const TNoTerminalNode* loop);
    void beforeRepeat(TNoTerminalNode* node);
    void beforeUntil(TNoTerminalNode* node);
    void afterUntil(TNoTerminalNode* node);
    void beforeCase(TNoTerminalNode* node);
    void afterCaseExpr(TNoTerminalNode* node);
    void beforeCaseBranch(TNoTerminalNode* node);
    void afterCaseTest(TNoTerminalNode* node);
    void beforeCaseMatch(TNoTerminalNode* node);
    void afterCaseMatch(TNoTerminalNode* node);
    void afterCaseBranch(TNoTerminalNode* node);
    void afterCase(TNoTerminalNode* node);
    void beforeTry(TNoTerminalNode* node);
    void afterTryStatements(TNoTerminalNode* node);
    void afterTryUpshot(TNoTerminalNode* node);
    // A jump out of the current loop (break, continue) or out of the routine
    // (exit). Each try statement the jump leaves runs the jump's protected or
    // handler part in a block of its own: the jump carries their number in
    // vInteger1, so that the machine ends those blocks, running every finally
    // part on the way, before it goes on at the target.
    TSimplifiedCode* appendLeavingJump(const QString& label, bool leavesRoutine);
    std::int64_t currentLoopKey() const;
    // Hands an external routine to the scripter and renames it "@" + name.
    void prepareExternal(TatRoutineInfo* routine);
    void afterWithObj(TNoTerminalNode* node);
    void afterWith(TNoTerminalNode* node);

    // Expressions and literals.
    void beforeExpression(TNoTerminalNode* node);
    void afterExpression(TNoTerminalNode* node);
    // The operators an expression left pending, and its start mark.
    void emitPendingOperators();
    void afterOperator(TNoTerminalNode* node);
    // What afterOperator does (inline in the walk, which handles most operators).
    void takeOperator(const TNoTerminalNode* node);
    // The operation code of an operator's text (trailing blanks and case
    // ignored); -1 for none.
    int operatorCode(QStringView token) const;
    // The operation code of an operator node's text (operatorCode of its tokenText).
    int operatorOf(const TNoTerminalNode* node);
    // The node's text up to a remark in it (what StrToken gives), without a copy.
    QStringView tokenText(const TNoTerminalNode* node) const;
    void afterUnary(TNoTerminalNode* node);
    void emitOperator(std::int32_t entry);
    void afterReal(TNoTerminalNode* node);
    // What afterReal does with the common literal, decimal digits alone (at
    // most 18, which always fit): the push of its value. False, with nothing
    // done, for any other text.
    bool pushDigits(const TNoTerminalNode* node);
    void afterHex(TNoTerminalNode* node);
    void afterString(TNoTerminalNode* node);
    void afterVector(TNoTerminalNode* node);

    // Name chains.
    void beforeArgList(TNoTerminalNode* node);
    void afterArgList(TNoTerminalNode* node);
    void beforeIndexing(TNoTerminalNode* node);
    void afterIndexing(TNoTerminalNode* node);
    // The code of the name on top of the identifier stack, taken from it.
    void makeDataElementCode(TNoTerminalNode* codeNode, TDataOperation operation);
    // The code of the name written so, whose code hangs on `codeNode`.
    void namedElementCode(TNoTerminalNode* codeNode, TDataOperation operation, QStringView written);
    // The variable a name stands for when it is written alone (no arguments,
    // indexes, object or member): null for any other name, and for a name no
    // variable has.
    TatVariableInfo* variableNamedAlone(const TNoTerminalNode* codeNode, QStringView written,
                                        int& index) const;
    // The same for a name whose chain is known to be of four children: the
    // name, an argument list and an index list without children, and its code.
    TatVariableInfo* variableOfPlainChain(const TNoTerminalNode* chain, QStringView written,
                                          int& index) const;
    // namedElementCode for a name whose chain is so known (most names the walk
    // meets), read or written: one function for each, each the lighter for it.
    template <TDataOperation Operation> void plainNameCode(TNoTerminalNode* codeNode, QStringView written);
    void variableAloneCode(TatVariableInfo* variable, int index, const TNoTerminalNode* codeNode,
                           QStringView written, TDataOperation operation);
    // A variable of the routine being compiled, else a global, of that name
    // (the first step of resolving a name); with its index (VarIndex).
    TatVariableInfo* variableByName(QStringView written, int& index) const;
    TatVariableInfo* variableByName(QStringView written) const;
    // The variables variableByName found last, by the length and first
    // letter of their names: each is the answer for its routine while the
    // names of the symbol table stay as they were (their change count), for
    // a name equal to the variable's own.
    struct VariableHit {
        std::uint64_t generation = 0; // 0: none (the count starts at 1)
        const TatRoutineInfo* routine = nullptr;
        TatVariableInfo* variable = nullptr;
        int index = -1; // the variable's VarIndex
    };
    static constexpr std::size_t VariableHitSlots = 32;
    mutable VariableHit m_variableHits[VariableHitSlots] = {};
    // Ends the push list of the element just compiled: its variables are settled.
    void closeLastPushList();
    // The code of any other name: resolved in turn as a variable, a routine,
    // a member of a with object, a property or method, a class, a type cast,
    // a keyword, what the host's hook makes of it, or an implicit local.
    // Out of line: the few names that need it do not weigh on the common one.
    [[gnu::noinline]] void resolveElementCode(TNoTerminalNode* codeNode, TDataOperation operation,
                                              QStringView written);
    void beforeCallCode(TNoTerminalNode* node) { makeDataElementCode(node, doExec); }
    void beforeCallPtrCode(TNoTerminalNode* node) { makeDataElementCode(node, doAddr); }
    void beforeDataValCode(TNoTerminalNode* node) { makeDataElementCode(node, doRead); }
    void beforeDataRefCode(TNoTerminalNode* node) { makeDataElementCode(node, doWrite); }
    // The dialect's keywords; true when the name is one for that operation
    // and its code has been emitted.
    virtual bool specialKeyWord(const QString& upperName, TDataOperation operation) = 0;
    // The class whose default property an element with indexes reads or
    // writes; null for none.
    TatClass* knownDefaultPropertyClass(TElementType type, TatVariableInfo* variable, TatProperty* property,
                                        TatMethod* method, const Element& element) const;
    // `index`: the variable's VarIndex.
    void generateVariableCode(TatVariableInfo* variable, int index, const TNoTerminalNode* codeNode,
                              QStringView written, TDataOperation operation, int idxCount, bool follows);
    void generatePropertyCode(TatProperty* property, const QString& name, int idxCount, int instance,
                              TDataOperation operation, bool follows);
    void generateMethodCode(TatMethod* method, const Element& element, int instance, bool follows,
                            bool hasDefaultProperty);
    void generateRoutineCode(TatRoutineInfo* routine, const Element& element, bool follows);
    void updateByRefPushVars(TatMethod* method, TatRoutineInfo* routine);
    // The argument expression nodes of an element's argument list.
    std::vector<TNoTerminalNode*> argumentNodes(const Element& element) const;
    bool varIsByRef(const TNoTerminalNode* codeNode, int& argumentPosition) const;

    // Helpers.
    void error(const QString& message);
    TSimplifiedCode* append(TInstruction opCode);
    TSimplifiedCode* appendJump(TInstruction opCode, const QString& label);
    TSimplifiedCode* appendJump(TInstruction opCode, const GeneratedLabel& label);
    TatClasses* registry() const { return const_cast<TScriptFrontEnd*>(this)->ScriptClasses(); }
    int classIndex(const TatClass* cls) const;
    bool shortBooleanEval() const;
    bool optionExplicit() const;
    bool deferObjectResolution() const;
    // The compile stacks the handlers use, typed: statement and loop numbers of
    // open statements (stContext), the pending operators of open expressions
    // (stPendingOperators, an expression's start marked by OperatorDelimiter)
    // and the identifiers read and not yet taken (stIdentifierList). A pop of
    // an empty one is the generator's empty-stack error.
    void pushContext(std::int32_t value) { m_contextStack.push_back(value); }
    std::int32_t popContext() { return popFrom(m_contextStack, stContext); }
    static constexpr std::int32_t OperatorDelimiter = INT32_MIN;
    std::int32_t topOperator() {
        if (m_operatorStack.empty()) EmptyStackError(stPendingOperators);
        return m_operatorStack.back();
    }
    std::int32_t popOperator() { return popFrom(m_operatorStack, stPendingOperators); }
    QString popIdentifier();
    // The same as an instruction's text.
    CodeText popIdentifierCode();
    // The identifier taken, as its text in the source: valid while the tree scan runs.
    QStringView popIdentifierText() { return popFrom(m_identifierStack, stIdentifierList); }
    template <class T> T popFrom(std::vector<T>& stack, TStackType type) {
        if (stack.empty()) EmptyStackError(type);
        T value = std::move(stack.back());
        stack.pop_back();
        return value;
    }
    // The push list of that number; null when it holds nothing (or none has the number).
    PushList* pushList(int index) {
        return index >= 0 && std::size_t(index) < FPushVarListObjects.size()
                   ? &FPushVarListObjects[std::size_t(index)]
                   : nullptr;
    }
    // The push list of that number, made when it is first filled; null when none has the number.
    PushList* pushListToFill(int index);
    int newPushList() { return m_pushListCount++; }
    void resetState();

    const TFrontEndDialect& m_dialect;
    // UndefinedClass(), read once: the code of every variable read sets it.
    TatClass* const m_undefinedClass = UndefinedClass();

    std::int32_t FForCount = 0, FCurrentFor = 0;
    std::int32_t FWhileCount = 0, FCurrentWhile = 0;
    std::int32_t FRepeatCount = 0, FCurrentRepeat = 0;
    std::int32_t FIfCount = 0, FCurrentIf = 0;
    std::int32_t FCaseCount = 0, FCurrentCase = 0;
    std::int32_t FWithCount = 0, FCurrentWith = 0;
    std::int32_t FOperatorCount = 0, FCurrentOperator = 0;
    std::int32_t FCaseVarIndex = 0;
    std::int32_t FCaseBranchLevel = 0;
    TLoopStatement FCurrentLoop = lsNone;
    TatClass* FCurrentClass = nullptr;
    bool FIsClassReference = false;
    std::uint32_t FLastByRefArgMask = 0;
    std::uint32_t FByRefArgMask = 0;
    bool FThereIsAnySubrot = false;
    // The push lists of the compile, by number, up to the last one filled:
    // most lists stay empty and are never made.
    std::vector<PushList> FPushVarListObjects;
    int m_pushListCount = 0;
    int FPushVarList = -1;
    int FLastPushVarList = -1;

    // Typed companions of stContext and stTempVariables: saved chain state,
    // open try instructions, the hidden variables of open with objects and
    // the loop data of open for statements.
    std::vector<SavedChainState> m_argListStates;
    std::vector<SavedChainState> m_indexingStates;
    struct OpenTry {
        TSimplifiedCode* code;
        std::int64_t loop; // the loop the try statement stands in
    };
    std::vector<OpenTry> m_tryStack;
    std::vector<TatVariableInfo*> m_withVariables;
    std::vector<ForLoop> m_forLoops;
    std::vector<std::int32_t> m_contextStack;
    std::vector<std::int32_t> m_operatorStack;
    // The identifiers read and not yet taken, as views of their text: no
    // string is made for a name the code needs only to look up. Emptied when
    // the tree scan ends.
    std::vector<QStringView> m_identifierStack;
    // The name of the hidden variable that holds a case statement's value
    // ("#Case<number>") as an instruction's text, remembered for the last
    // number asked for.
    const CodeText& caseSelectorName(std::int32_t caseNumber);
    std::int32_t m_caseSelectorNumber = 0;
    CodeText m_caseSelectorName;

private:
    // Lets the tests compile with the whole tree scanned after the parse.
    friend struct FrontEndPaths;

    // The handlers of each rule, by rule index.
    struct RuleHandlers {
        Handler before = nullptr;
        Handler after = nullptr;
    };
    std::vector<RuleHandlers> m_handlers;
    // The walk's table, built once per compile (beginWalk): per rule, its handlers and
    // scan events set on it from outside (called where it has no handler), and in its
    // flags whether anything runs before or after its nodes and whether its children
    // go last to first; one more entry, without handlers, for a node of no rule.
    struct RuleScan {
        Handler before = nullptr;
        Handler after = nullptr;
        TNoTerminal* rule = nullptr;
    };
    enum ScanFlag : std::uint16_t {
        RunsBefore = 1,
        RunsAfter = 2,
        Reverse = 4,
        SkipsLeaf = 8,
        EmptyArgList = 16,
        TakesName = 32,
        ReadsName = 64,
        WritesName = 128,
        // A number literal, whose only handler is afterReal.
        PushesNumber = 256,
        // An operator between operands, whose only handler is afterOperator.
        TakesOperator = 512
    };
    using ScanFlags = std::uint16_t;
    std::vector<RuleScan> m_scanRules;
    std::vector<ScanFlags> m_scanFlags;
    // The rule whose handlers are beforeExpression and afterExpression (an
    // index no rule has when none): the walk does what they do in place.
    std::size_t m_expressionRule = SIZE_MAX;
    // The rules of the name, the empty argument list and the empty index list
    // the walk passes a name alone by (NoRuleIndex: none).
    static constexpr int NoRuleIndex = INT_MIN;
    int m_plainChainRules[3] = {NoRuleIndex, NoRuleIndex, NoRuleIndex};
    // Idle: no table; Begun: the root not entered yet; Open: its children from
    // m_rootNext on are left; Closed: they are skipped, its after handler is left; Done.
    enum class WalkState : std::uint8_t { Idle, Begun, Open, Closed, Done };
    WalkState m_walk = WalkState::Idle;
    int m_rootNext = 0;
    void beginWalk();
    // Scans the root's children from m_rootNext to the last one it has now; with
    // `toEnd`, the walk's end too (the root's after handler).
    void walkTree(bool toEnd);
    // Forgets the walk and whatever the part done during the parse left.
    void endWalk() noexcept;
    // The parser's call when the root's children so far are final: scans them and
    // gives their subtrees back, unless the walk must wait for the end of the parse.
    void rootChildrenFinal();
    // Whether the source may hold a directive (a remark whose handler does more than
    // skip it): looked for in the whole text.
    bool mayHoldDirective() const;
    // Whether the node or one of its children is of a rule whose handlers reach beyond
    // the script.
    bool reachesHost(const TNoTerminalNode* node) const;
    bool m_codeDuringParse = true; // off only in the tests, which compare both ways
    bool m_streaming = false;      // the walk may go on during the parse in progress
    bool m_deferReports = false;   // the walk runs during the parse
    // The failure of the part of the walk done during the parse, and the report it
    // made (pending), made again at the end.
    std::exception_ptr m_streamError;
    struct DeferredReport {
        bool pending = false;
        bool runtime = false;
        QString message;
        int row = 0;
        int col = 0;
    };
    DeferredReport m_deferredReport;
    // What a deferred report raises to end the walk.
    struct DeferredReportRaised {};
    // One entry per open node of the tree walk; kept between compiles.
    struct ScanFrame {
        TNoTerminalNode* node;
        // The next child to visit (the one before it when reverse) and where the
        // visits end.
        TNoTerminalNode* const* at;
        TNoTerminalNode* const* end;
        std::uint32_t rule; // the node's entry in the scan's rule table
        bool reverse;       // children last to first
    };
    std::vector<ScanFrame> m_scanStack;
    // The dialect's operator texts packed one character a byte (at most
    // eight characters; longer ones never match) with their lengths: an
    // open-addressed table of their operation codes (0: a free slot; the
    // first of equal texts is kept).
    static constexpr int OperatorCount = inOperNot - inOperNE + 1;
    static constexpr std::size_t OperatorSlots = 64;
    struct OperatorSlot {
        std::uint64_t key = 0;
        std::uint8_t length = 0;
        std::uint8_t code = 0;
    };
    OperatorSlot m_operatorSlots[OperatorSlots] = {};
    static_assert(inOperNE > 0, "operation code 0 marks a free slot");
    static std::size_t operatorSlotOf(std::uint64_t key) {
        return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 58);
    }
    // The operation code of an operator text so packed; -1 for none.
    int operatorOfKey(std::uint64_t key, qsizetype length) const {
        for (std::size_t i = operatorSlotOf(key);; i = (i + 1) % OperatorSlots) {
            const OperatorSlot& slot = m_operatorSlots[i];
            if (!slot.code) return -1;
            if (slot.key == key && slot.length == length) return slot.code;
        }
    }
    // The dialect's reserved words, each packed lower-case seven bits a
    // character (all are ASCII and at most nine long), with its length: an
    // open-addressed table (length 0: a free slot). An ASCII identifier packed
    // the same way is a reserved word when the table holds its key.
    static constexpr std::size_t ReservedSlots = 128;
    static constexpr std::size_t MaxReservedLength = 9;
    struct ReservedSlot {
        std::uint64_t key = 0;
        std::uint8_t length = 0;
    };
    ReservedSlot m_reservedSlots[ReservedSlots] = {};
    // By a letter a to z: bit n set when a reserved word of n characters
    // begins with it (either case). A name whose first letter and length no
    // word has is none of them, whatever its other characters.
    std::uint16_t m_reservedStarts[26] = {};
    static_assert(MaxReservedLength < 16, "a length is a bit of m_reservedStarts");
    static std::size_t reservedSlotOf(std::uint64_t key) {
        return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 57);
    }
    // Whether the text (not all ASCII) is one of the dialect's reserved words,
    // case ignored. Out of line: the ASCII names of nearly every script never
    // come here, and the check made for each of them is lighter without it.
    [[gnu::noinline]] bool isReservedText(QStringView text) const;
    bool isReservedKey(std::uint64_t key, std::uint8_t length) const {
        for (std::size_t i = reservedSlotOf(key);; i = (i + 1) % ReservedSlots) {
            const ReservedSlot& slot = m_reservedSlots[i];
            if (!slot.length) return false;
            if (slot.key == key && slot.length == length) return true;
        }
    }
    // The main input while the tree scan runs and no included buffer exists
    // (m_scanInputSet): the text of every node.
    QStringView m_scanInput;
    bool m_scanInputSet = false;
    // The characters a remark of the dialect can begin with.
    std::bitset<128> m_remarkStarts;
    // By an ASCII character, what operatorOf found for a token of that one
    // character, plus two (-1, no operator, is 1; 0: not looked up yet, or a
    // character that begins a remark).
    std::uint8_t m_singleOperators[128] = {};
    static_assert(inOperNot + 2 < 256, "an operation code fits m_singleOperators");
    bool m_remarkStartsNonAscii = true;
    // Each identifier text of the compile as one shared string value, held
    // as an instruction's text: the identifier stack, the symbol table and
    // the instructions share it instead of holding a copy per occurrence, and
    // a variable declared with it takes it as its code name without a look-up.
    // An open-addressed table (a power of two in size; hash 0 marks a free
    // slot) of the texts' hashes and places in the list of texts: the table
    // has two to four slots per text, each a quarter of a slot that would
    // hold the text itself.
    struct Identifier {
        std::uint32_t hash = 0;
        std::uint32_t text = 0;
    };
    const CodeText& identifierCode(QStringView text);
    const QString& identifierText(QStringView text) { return identifierCode(text).text(); }
    std::vector<Identifier> m_identifiers;
    std::vector<CodeText> m_identifierTexts;
    CodeText m_lastTypeName; // typeNameText's last answer (one of the table's texts)
};

} // namespace vorn
