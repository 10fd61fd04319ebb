#pragma once

// Script units: one script's source lines, the parser that reads them, the
// code generated from them, its symbol table, the machines that run the code,
// the units it uses and the objects it sees by default; and the collection of
// a scripter's script units.

#include "engine/compiler/code_generator.h"
#include "engine/compiler/source_text.h"
#include "engine/model/classes.h"
#include "engine/model/script_info.h"
#include "engine/runtime/machine_context.h"
#include "engine/scripting/script_unit_scripter.h"
#include "engine/scripting/source_generator.h"
#include "platform/rtti/builders.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace vorn {

class TatSyntaxParser;
class TatVirtualMachine;
class TraDizedis;
class TraDizediBreaks;

// The code stream of a script while its instruction records are not written
// yet: the bytes before them (header, implicit class references and used
// units, as they were when the code was made, then the symbol table unless
// it is written later), and the two operand words of each host-member call
// as they were then, in list order (linking puts the member's procedure in
// their place): the records hold them until the first link, which keeps them
// here as it meets them (see VirtualMachineScript::callWordsBeforeLink).
// A symbol table written later (a compiled script's table is
// not changed until the next compile or Clear) names its declared classes by
// the names they had then: the scripter may free or rename a class meanwhile,
// and later compiles add implicit classes, so neither is read again.
struct PendingCodeStream {
    QByteArray head;
    bool symbolTableLater = false;
    DeclaredClassNames classNames; // with the symbol table written later
    bool callWordsKept = false;    // callWords holds the words, not the records
    std::vector<std::int64_t> callWords;
};

// The engine's internal object class: each script unit owns one instance,
// registered under a class of its own ("TatInternalObject" + the instance's
// address), which carries the script-level objects and properties.
class TatInternalObject {
public:
    virtual ~TatInternalObject() = default;
};
VORN_RTTI_DECLARE_CLASS(TatInternalObject);

// A unit named in a uses or imports clause.
class TatUsedUnit {
public:
    QString UnitName;
    bool IsDefault = false; // the unit's library becomes a default instance (uses)
    bool IsScript = false;  // the unit is another script
    std::int32_t DeclSourcePos = 0;
};

class TatUsedUnits {
public:
    TatUsedUnit* Add();
    // First unit of that name (ASCII case ignored), or null.
    TatUsedUnit* FindByName(const QString& name) const;
    int Count() const { return int(m_items.size()); }
    TatUsedUnit* Items(int index) const;
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TatUsedUnit>> m_items;
};

class TraDizedi : public CodeGenerator, public VirtualMachineScript, public TatScriptLink {
public:
    // A unit of `collection` (its scripter's); null for a unit of no scripter,
    // which has no machine and reports nothing. `refactorClass` creates the
    // dialect's source generator (the dialect-neutral base when null).
    explicit TraDizedi(TraDizedis* collection, TRefactorClass refactorClass = nullptr);
    // Never throws: failures of the clean-up are logged.
    ~TraDizedi() override;

    // ---- virtual operations
    // The source of a one-statement script assigning `expression` to a new
    // variable; each dialect supplies it.
    virtual QString EncodeSingleAssign(const QString& variableName, const QString& expression);
    // Declares a routine of that name in the source through the dialect's
    // source generator; 0 without one.
    virtual int DeclareEventHandler(const QString& routineName);
    virtual void Clear();
    virtual void Compile();
    void SilentCompile();

    // ---- state
    ScriptUnitScripter* Scripter() const { return m_scripter; }
    TraDizedis* Collection() const { return m_collection; }
    TatSyntaxParser* Parser() const { return m_parser.get(); }
    TraDizediInfo* ScriptInfo() const { return m_scriptInfo.get(); }
    TatVirtualMachine* VirtualMachine() const {
        return m_machines.empty() ? nullptr : m_machines.front().get();
    }
    int VirtualMachineCount() const { return int(m_machines.size()); }
    TatVirtualMachine* VirtualMachines(int index) const { return m_machines.at(std::size_t(index)).get(); }
    TatUsedUnits& UsedUnits() { return m_usedUnits; }
    TatObjects* DefInstances() const { return m_defInstances.get(); }
    TatObject* IntInstance() const;

    const QStringList& SourceCode() const { return m_sourceCode.Lines(); }
    // Replaces the source lines (refused while the script runs) and clears the script.
    void SetSourceCode(const QStringList& lines);
    // The same from a text broken into lines at each LF (a CR before it
    // belongs to the break); the text is compiled as it is and split into
    // lines only when they are asked for.
    void SetSourceText(const QString& text);

    bool Compiled() const { return m_compiled; }
    // True compiles, False clears; the current value does nothing.
    void SetCompiled(bool value);
    bool SilentCompiled() const { return m_silentCompiled; }
    // Code insight clears it after compiling an editor text, so that the
    // source generator compiles the stored source again.
    void SetSilentCompiled(bool value) { m_silentCompiled = value; }
    bool SolvedAddressing() const { return m_solvedAddressing; }
    bool Compiling() const { return m_compiling; }
    bool ClearingScript() const { return m_clearingScript; }

    // The source generator of the script's dialect (never null).
    TraDizediRefactor* Refactor() const { return m_refactor.get(); }
    // Edits by the source generator in progress: clearing the script then
    // keeps the host events bound to its routines.
    std::int32_t Refactoring() const { return m_refactoring; }
    void SetRefactoring(std::int32_t count) { m_refactoring = count; }

    const QString& UnitName() const { return m_unitName; }
    void SetUnitName(const QString& name) { m_unitName = name; }
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }

    // The routine whose code is being generated (set by the front ends).
    TatRoutineInfo* CurrentRoutine = nullptr;
    // Debug scripts: the routine of the copied symbol table whose body the
    // debug script's main block becomes.
    TatRoutineInfo* DebugScriptMainRoutine = nullptr;
    // Debug scripts: the live routine's entry in the debugged script's code.
    // The debug main routine takes that routine's name, so a call of the name
    // from the debug script goes here rather than into the debug script itself.
    TSimplifiedCode* DebugScriptMainEntry = nullptr;

    // The instance a script-based class's run script serves (its "Self").
    void* OriginalObject = nullptr;

    // Raised while the script is destroyed.
    std::function<void(TraDizedi&)> OnDestroy;

    // ---- debug scripts
    TraDizedi* OriginalScript() const { return m_originalScript; }
    void SetOriginalScript(TraDizedi* script);
    const std::vector<TraDizedi*>& DerivedScripts() const { return m_derivedScripts; }

    // Debug scripts: while compiled against another script, they see that
    // script's default instances (its internal instance first) and internal
    // class; Restore gives them back their own. Borrowing twice keeps the
    // first saved list.
    void BorrowDefaultInstances(const TraDizedi& from);
    void RestoreDefaultInstances() noexcept;

    // ---- line breaks: kept across compiles, re-armed after every expansion
    TraDizediBreaks& Breaks() const { return *m_breaks; }

    // ---- variables
    // Declares a global or a local of the current routine; a source position
    // of -1 means the node being scanned.
    TatVariableInfo* DeclareVariable(const QString& name, std::int32_t argIndex, TatArgumentModifier modifier,
                                     bool global, std::int32_t sourcePos = -1);
    // The same for a name held as an instruction's text, which the variable
    // takes as its code name.
    TatVariableInfo* DeclareVariable(const CodeText& name, std::int32_t argIndex,
                                     TatArgumentModifier modifier, bool global, std::int32_t sourcePos = -1) {
        TatVariableInfo* variable = DeclareVariable(name.text(), argIndex, modifier, global, sourcePos);
        if (variable) variable->ShareCodeName(name);
        return variable;
    }
    // The variable an identifier denotes (current routine first, then the
    // globals); declared on the spot without OptionExplicit or while
    // compiling silently; else "Undeclared variable '%s'" (null when that
    // report returns).
    TatVariableInfo* RegisterVariableReference(const QString& identifier);
    // Emits the store of the value on top of the machine stack into the variable.
    // Inline: it runs for every store the front ends compile.
    [[gnu::always_inline]] void OptimizeStoreVar(TatVariableInfo* variable, bool ignoreConstant = false) {
        if (variable->Modifier == moConst && !ignoreConstant) constantStoreError(*variable);
        EmitStoreVar(variable->VarIndex(), variable->CodeName(), variable->Global,
                     variable->Modifier == moVar);
    }

    // ---- objects the script sees
    void* LoadLibrary(const QString& name, bool isDefault);
    // Adds the object as a default instance of this script; returns its class.
    TatClass* UsesObject(void* object, const rtti::ClassInfo* cls, const QString& name = QString(),
                         const QString& className = QString());
    void UnuseObject(const QString& className);
    // A named object property of the internal instance's class.
    void AddObject(const QString& name, void* object, const rtti::ClassInfo* cls);
    void RemoveObject(const QString& name);
    TatProperty* DefineProp(const QString& name, TatTypeKind dataType, TMachineProc getter,
                            TMachineProc setter, const rtti::ClassInfo* propertyClass = nullptr,
                            bool isClassProp = false, std::int32_t indexCount = 0);
    void DoUnknownElement(TElementContext& context);

    // ---- compiled code (code_stream.cpp): the stream of every normal compile
    // and of loaded code, saved and loaded without the source. Its bytes are
    // those of the code as the compile or the load left it; the instruction
    // records, and after a compile the symbol table, are written into it on
    // the first request (see PendingCodeStream).
    const QByteArray& CodeStream() const {
        if (m_pendingStream) finishCodeStream();
        return m_codeStream;
    }
    virtual void SaveCodeToStream(QByteArray& stream);
    void SaveCodeToFile(const QString& fileName);
    virtual void LoadCodeFromStream(const QByteArray& stream);
    void LoadCodeFromFile(const QString& fileName);
    // `useBehavior`: a script-based class registers its class again.
    void InternalLoadCodeFromStream(const QByteArray& stream, bool useBehavior);

    // ---- machines and positions
    // Raises NoMachineError when the script has no machine.
    void CheckMachine() const;
    // Raises NoScriptFormClassError: this build has no script form class.
    void CheckScriptFormClass() const;
    // The text of the form file `name` found through the scripter, every line
    // ended by CR LF; a missing file is the run-time error "Cannot find form
    // file "<name>".".
    QString GetFormFileAsString(const QString& name);
    void DoBreakpointStop();
    // Rewrites debug positions into rows and columns once per compile; with
    // `requiresCompilation` it first compiles and links when needed.
    void ExpandDebugInfo(bool requiresCompilation);

    // ---- VirtualMachineScript
    VirtualMachineScripter* machineScripter() const override { return m_scripter; }
    TSimplifiedCode* firstInstruction() const override { return FirstInstruction(); }
    int codeLine() const override { return CodeLine(); }
    bool isCompiled() const override { return m_compiled; }
    void compile() override { Compile(); }
    bool solvedAddressing() const override { return m_solvedAddressing; }
    void setSolvedAddressing(bool solved) override { m_solvedAddressing = solved; }
    // Before a run: the positions of a normal compile are left to their first
    // reader; others are rewritten now (as by ExpandDebugInfo).
    void expandDebugInfo() override;
    void readyDebugPositions() const override { ReadyDebugPositions(); }
    bool isDebugScript() const override { return IsDebugScript(); }
    std::vector<std::int64_t>* callWordsBeforeLink() override;
    int globalCount() const override;
    bool hasRoutine(const QString& name) const override;
    bool isByRefArgument(const QString& routine, int index) const override;
    void runtimeError(const QString& message) override { RuntimeError(message); }
    QString errorComplement(std::int32_t debugInfo) const override { return ErrorComplement(debugInfo); }
    void rowColFromInstruction(const TSimplifiedCode* instruction, int& row, int& col) const override {
        GetRowColFromInst(instruction, row, col);
    }
    void doBreakpointStop() override { DoBreakpointStop(); }
    std::unique_ptr<MachineDebugger> createDebugger(TatVirtualMachine& machine) override;
    void addOneShotLineBreak(int line) override;
    TatClass* findClass(int index, const QString& name) override;
    TatProperty* findProperty(TatClass* owner, int index, const QString& name) override;
    TatMethod* findMethod(TatClass* owner, int index, const QString& name) override;
    int internalClassIndex() const override;
    void* defaultInstanceObject(int number) const override;
    TSimplifiedCode* externalCallTarget(const TSimplifiedCode& call) const override {
        return ExternalCallTarget(call);
    }

    // ---- TatScriptLink
    TatMachineInterface* ScriptMachine() override;
    TatClasses* ScriptClasses() override;
    const TSimplifiedCode* ScriptFirstInstruction() const override { return FirstInstruction(); }

protected:
    TatSyntaxParser* CodeParser() const override { return m_parser.get(); }
    void ReportCompileError(const QString& message, int row, int col) override;
    void ReportRuntimeError(const QString& message) override;
    TSimplifiedCode* OriginalRoutineEntry(const QString& name) const override;
    // Breakpoints are re-armed after every expansion of debug positions.
    virtual void UpdateBreakpoints();
    // Runs the handlers over the parse tree: the rules' scan events here; a
    // front end with handlers of its own dispatches them itself.
    virtual void GenerateCode();
    // Called just before the parse of a compile, whose tree serves only
    // GenerateCode: a front end may begin the code generation during the parse
    // (GenerateCode then does the rest). Nothing by default.
    virtual void PrepareCodeDuringParse() {}

private:
    // Reports a store into a constant (a report that may return: the store is then emitted).
    void constantStoreError(const TatVariableInfo& variable);
    void internalCompile(bool silent);
    void sourceCodeChange();
    void releaseInternalInstance() noexcept;
    void checkLoaded(const TatClassRef& ref);
    // "Error in loaded compiled code: <kind> "<name>" not registered".
    static QString notRegisteredText(const char* kind, const QString& name);
    // A member of `owner` in `list` by stored index or name; a missing one is
    // reported as a run-time error of the script (findMethod, findProperty).
    template <class Item, class List>
    Item* findMember(const TatClass& owner, List& list, int index, const QString& name, const char* kind);
    // The code stream of the code as it stands: the header, implicit class
    // references and used units written now, the records on the first
    // request, the symbol table now with `symbolTableNow`, else with the records.
    void beginCodeStream(bool symbolTableNow);
    void finishCodeStream() const;
    void detachDerivedScripts() noexcept;
    // Compiles and links when asked, and settles the positions (see
    // DebugPositionsSettled).
    void settleDebugPositions(bool requiresCompilation);

    TraDizedis* m_collection;
    ScriptUnitScripter* m_scripter;
    // Declared first so it goes last: it may look at the script while it goes.
    std::unique_ptr<TraDizediRefactor> m_refactor;
    std::unique_ptr<TatSyntaxParser> m_parser;
    std::unique_ptr<TraDizediInfo> m_scriptInfo;
    std::vector<std::unique_ptr<TatVirtualMachine>> m_machines;
    TatUsedUnits m_usedUnits;
    std::unique_ptr<TatObjects> m_defInstances;
    std::unique_ptr<TatInternalObject> m_internalObject;
    TatClass* m_internalClass = nullptr;
    SourceLines m_sourceCode;
    mutable QByteArray m_codeStream;
    // The part of the code stream not written yet; null once it is written
    // and for a script that has no stream.
    mutable std::unique_ptr<PendingCodeStream> m_pendingStream;
    QString m_unitName;
    QString m_fileName;

    TraDizedi* m_originalScript = nullptr;
    std::vector<TraDizedi*> m_derivedScripts;
    std::unique_ptr<TraDizediBreaks> m_breaks;
    std::unique_ptr<TatObjects> m_ownDefInstances;
    TatClass* m_ownInternalClass = nullptr;

    bool m_compiled = false;
    bool m_silentCompiled = false;
    bool m_solvedAddressing = false;
    bool m_compiling = false;
    bool m_clearingScript = false;
    bool m_rollbackSourceCode = false;
    std::int32_t m_refactoring = 0;
};

// The script units of one scripter, in creation order.
class TraDizedis {
public:
    using ItemFactory = std::function<std::unique_ptr<TraDizedi>(TraDizedis&)>;

    explicit TraDizedis(ScriptUnitScripter* scripter = nullptr);
    ~TraDizedis();
    TraDizedis(const TraDizedis&) = delete;
    TraDizedis& operator=(const TraDizedis&) = delete;

    ScriptUnitScripter* Scripter() const { return m_scripter; }
    // The item class: plain TraDizedi unless the scripter sets another.
    void SetItemClass(ItemFactory factory) { m_itemClass = std::move(factory); }

    // A new unit of the scripter's default script class, or of the item class.
    TraDizedi* Add();
    int Count() const { return int(m_items.size()); }
    TraDizedi* Items(int index) const;
    int IndexOf(const TraDizedi* script) const;
    // First unit whose UnitName equals `name` (ASCII case ignored), or null.
    TraDizedi* FindByUnitName(const QString& name) const;
    // Destroys the unit (null or foreign: nothing). A unit whose machine is
    // running (an instance of a script-based class freed by its own code)
    // leaves the collection at once and is destroyed once it has returned.
    void Delete(TraDizedi* script);
    void Clear();

private:
    // Destroys the units that left while running and have returned since.
    void releaseReturned();

    ScriptUnitScripter* m_scripter;
    ItemFactory m_itemClass;
    std::vector<std::unique_ptr<TraDizedi>> m_items;
    std::vector<std::unique_ptr<TraDizedi>> m_leftWhileRunning;
};

} // namespace vorn
