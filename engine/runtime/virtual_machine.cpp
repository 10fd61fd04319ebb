#include "engine/runtime/virtual_machine.h"

#include "engine/model/engine_errors.h"
#include "engine/model/variant_ops.h"
#include "engine/runtime/debug_breakpoints.h"
#include "engine/runtime/host_call_site.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/vm_calc.h"
#include "engine/runtime/vm_fast.h"
#include "engine/runtime/vm_internal.h"
#include "platform/rtl/scope_exit.h"

#include <algorithm>
#include <memory>
#include <new>
#include <pthread.h>

namespace vorn {

using namespace vm_detail;

namespace {

// The row and column (from 1) of `code`, through the script when there is one.
void rowColOf(const VirtualMachineScript* script, const TSimplifiedCode& code, int& row, int& col) {
    if (script)
        script->rowColFromInstruction(&code, row, col);
    else
        decodeDebugInfo(code.vDebugInfo, row, col);
}

// A run asked for while a halted one still unwinds is refused.
void refuseWhileHalted(bool halted) {
    if (halted)
        FatalError(
            QStringLiteral("Script execution is being halted. A new execution can only start after the "
                           "current execution finishes."));
}

} // namespace

TatVirtualMachine::TatVirtualMachine(VirtualMachineScript* script)
    : FScript(script), FBreakPoints(std::make_unique<TraDizediBreakPoints>(*this)) {
    installMachineInterface();
}

TatVirtualMachine::~TatVirtualMachine() {
    FDebugger.reset();
    FBreakPoints.reset();
    // The text constants of the list die with this machine: another machine
    // of the script links the list again before it runs it.
    if (FLinkedScript && FScript && FScript->solvedAddressing()) FScript->setSolvedAddressing(false);
}

VirtualMachineScripter* TatVirtualMachine::Scripter() const {
    return FScript ? FScript->machineScripter() : nullptr;
}

// --- Stack helpers ---------------------------------------------------------

void TatVirtualMachine::stackOverflow() const {
    throw EStackOverflow(QStringLiteral("Stack overflow"));
}

void TatVirtualMachine::stackUnderflow() const {
    throw EInvalidInstruction(QStringLiteral("Stack underflow"));
}

void TatVirtualMachine::slotOutOfRange(int slot) const {
    throw EInvalidInstruction(QStringLiteral("Stack slot %1 out of range").arg(slot));
}

void TatVirtualMachine::checkReferenceStore(const Variant& reference, const Variant* destination) const {
    const Variant* target = reference.refTarget();
    for (int step = 0; target; ++step) {
        if (target == destination || step > kStackSize)
            throw EInvalidInstruction(QStringLiteral("Circular variable reference"));
        target = target->refTarget();
    }
}

void TatVirtualMachine::pushReference(Variant& variable) {
    if (FStackTop >= kStackSize) stackOverflow();
    Variant reference = Variant::reference(&variable);
    assign(FProcStack[FStackTop], std::move(reference));
    ++FStackTop;
}

void TatVirtualMachine::nestingOverflow() const {
    throw EStackOverflow(QStringLiteral("Too many nested calls or blocks"));
}

std::uintptr_t TatVirtualMachine::nativeStackFloor() {
    static thread_local const std::uintptr_t floor = [] {
        pthread_attr_t attributes;
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return std::uintptr_t(0);
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
        return std::uintptr_t(low) + std::min<std::size_t>(size / 8, std::size_t(1) << 20);
    }();
    return floor;
}

// --- Errors ----------------------------------------------------------------

void TatVirtualMachine::RuntimeError(const QString& message) {
    // A watch or an in-process script reports through its own status, never
    // through the paused script's error events.
    if (FScript && FDebugScriptDepth == 0) FScript->runtimeError(message);
    // No script (or an error path that did not raise): report it ourselves, so
    // a failure never continues as if it had succeeded.
    int row = 0, col = 0;
    if (FCurrentInstruction) rowColOf(FScript, *FCurrentInstruction, row, col);
    if (FDebugScriptDepth > 0) throw EUnreportedRuntime(FScript, row, col, message);
    throw EraDizedierRuntime(FScript, row, col, message);
}

void TatVirtualMachine::runtimeErrorAt(const QString& message, const TSimplifiedCode& code) {
    QString complement;
    if (FScript) {
        FScript->readyDebugPositions();
        complement = FScript->errorComplement(code.vDebugInfo);
    } else {
        int row = 0, col = 0;
        decodeDebugInfo(code.vDebugInfo, row, col);
        complement = QStringLiteral(".\r\nSource position: %1,%2").arg(row).arg(col);
    }
    RuntimeError(message + complement);
}

void TatVirtualMachine::clearLastException() {
    FLastExceptionMessage.clear();
    FLastExceptionHelpContext = 0;
    FLastExceptionClassName.clear();
    FLastExceptionLine = 0;
    FLastExceptionCol = 0;
    FRecordedException = nullptr;
    FFailingInstruction = nullptr;
}

void TatVirtualMachine::recordException(const Exception& e) {
    if (&e == FRecordedException && e.message() == FLastExceptionMessage)
        return; // the same exception passing another loop: keep its position
    FLastExceptionMessage = e.message();
    FLastExceptionHelpContext = 0;
    FLastExceptionClassName = e.className();
    // A new exception: its own position, never one left by an earlier one.
    FRecordedException = &e;
    FFailingInstruction = FCurrentInstruction;
    FLastExceptionLine = 0;
    FLastExceptionCol = 0;
    if (auto* runtime = dynamic_cast<const EraDizedierRuntime*>(&e);
        runtime && (runtime->Row() || runtime->Col())) {
        FLastExceptionLine = runtime->Row();
        FLastExceptionCol = runtime->Col();
    } else if (FCurrentInstruction) {
        rowColOf(FScript, *FCurrentInstruction, FLastExceptionLine, FLastExceptionCol);
    }
}

QString TatVirtualMachine::GetStackContentAsString() const {
    QString text;
    const int last = std::max(0, FStackTop - 4);
    for (int slot = FStackTop - 1; slot >= last; --slot) {
        if (slot >= kStackSize) continue;
        if (!text.isEmpty()) text += QLatin1Char(',');
        text += VarContent(FProcStack[slot].followed());
    }
    if (FStackTop > 4) text += QStringLiteral("...");
    return text;
}

bool TatVirtualMachine::HandleScriptRunException(const Exception& e) {
    if (FInTryExcept > 0) return false;
    recordException(e);
    if (dynamic_cast<const EraDizedierRuntime*>(&e) || dynamic_cast<const EAbort*>(&e)) return false;
    // The instruction that failed, even when a finally block ran since.
    TSimplifiedCode* code = FFailingInstruction ? FFailingInstruction : FCurrentInstruction;
    if (!code) RuntimeError(QStringLiteral("Undefined instruction"));
    FCurrentInstruction = code;
    const auto report = [&] {
        return QStringLiteral("%1 when evaluating instruction %2.\r\nStack content is: [%3]")
            .arg(e.message(),
                 InstructionText(code->OpCode, code->vInteger, code->vByte, code->vInteger2, code->vInteger3,
                                 code->vString),
                 GetStackContentAsString());
    };
    QString text;
    try {
        text = report();
    } catch (const std::bad_alloc&) {
        // The failed run's values (a huge text, say) hold the memory the
        // report needs, and copying one into the stack content needs as much
        // again: the run ends here, so they go first.
        clearSlots(0);
        std::fill(std::begin(FTempStack), std::end(FTempStack), Variant());
        text = report();
    }
    runtimeErrorAt(text, *code);
}

// --- Clear, linking, global code ------------------------------------------------

void TatVirtualMachine::clearSlots(int from) {
    from = std::max(from, 0);
    // Slots never written hold nothing to release: a Null is made in each of
    // them without a look (the first clear of a new machine meets only those).
    const int fresh = std::max(from, FFreshFrom);
    if (fresh < FNullFrom) {
        Variant* const end = FProcStack + FNullFrom;
        for (Variant* slot = FProcStack + fresh; slot != end; ++slot)
            std::construct_at(slot, Variant::null());
    }
    // Most other slots are Null already: only the others are written, and none
    // of those cleared before and untouched since is looked at again.
    for (int slot = std::min(FNullFrom, fresh) - 1; slot >= from; --slot)
        if (!FProcStack[slot].isNull()) FProcStack[slot].setNull();
    FNullFrom = std::min(FNullFrom, from);
    // Fresh slots below `from` stay as they are, but are no longer told apart.
    FFreshFrom = kStackSize;
}

void TatVirtualMachine::Clear() {
    FBreakPoints->Clear();
    // Debug scripts compiled against the code that goes now call into it.
    if (FDebugger) FDebugger->codeCleared();
    FDebugStackLevel = 0;
    FRunning = false;
    FMainBegin = nullptr;
    FInitialized = false;
    FInTryExcept = 0;
    clearSlots(0);
    std::fill(std::begin(FTempStack), std::end(FTempStack), Variant());
    FTempStackTop = 0;
    FStackTop = 0;
    FStackBase = 0;
    FNesting = 0;
}

void TatVirtualMachine::InitializeScript(bool doBeforeExecute) {
    if (FInitialized || FInitializing || !FScript || !FScript->isCompiled() || FPrepareInstruction) return;
    if (doBeforeExecute)
        if (auto* scripter = Scripter()) scripter->beforeExecute(*this, QString());
    refuseWhileHalted(FHalted);
    if (!FScript->solvedAddressing()) SolveAbsoluteAddressing();
    FScript->expandDebugInfo();
    slotsTouched();
    FStackTop = 0;
    FStackBase = 0;
    FNextInstruction = nullptr;
    FCurrentInstruction = FScript->firstInstruction();
    FInitializing = true;
    ScopeExit done([this] { FInitializing = false; });
    try {
        // The global code stops at the first routine (of its own frame).
        runFast(RunStops{nullptr, nullptr, true});
    } catch (const Exception& e) {
        // An error of a global declaration names the declaration's place.
        if (!HandleScriptRunException(e)) throw;
    }
    FMainBegin = FCurrentInstruction;
    FInitialStackTop = FStackTop;
    FInitialized = true;
}

// --- Host entry -----------------------------------------------------------------

TSimplifiedCode* TatVirtualMachine::EntryPoint(const QString& label) const {
    if (!FScript) return nullptr;
    if (FEntryPointsDue) {
        // The first routine of a name is its entry, in the order the link met them.
        FEntryPointsDue = false;
        for (TSimplifiedCode* const prepare : FFastRoutineCode)
            FEntryPoints.try_emplace(prepare->vString, prepare);
    }
    if (FScript->solvedAddressing() && !FEntryPoints.empty()) {
        const auto entry = FEntryPoints.find(QStringView(label));
        return entry == FEntryPoints.end() ? nullptr : entry->second;
    }
    for (TSimplifiedCode* code = FScript->firstInstruction(); code; code = code->Next)
        if (code->OpCode == inPrepare && rtti::sameName(code->vString.text(), label)) return code;
    return nullptr;
}

int TatVirtualMachine::DebugExecutionLine() const {
    if (!FNextInstruction) return -1;
    if (FScript) FScript->readyDebugPositions();
    return FNextInstruction->vDebugInfo & 0xFFFFF;
}

TSimplifiedCode* TatVirtualMachine::InstructionByLine(int row) const {
    if (!FScript) return nullptr;
    FScript->readyDebugPositions();
    for (TSimplifiedCode* code = FScript->firstInstruction(); code; code = code->Next)
        if ((code->vDebugInfo & 0xFFFFF) == row) return code;
    return nullptr;
}

Variant TatVirtualMachine::ExecuteSubroutine(const QString& label) {
    return ExecuteSubroutine(label, nullVariant());
}

Variant TatVirtualMachine::Execute(const Variant& input) {
    return ExecuteSubroutine(QString(), input);
}

Variant TatVirtualMachine::Execute() {
    return ExecuteSubroutine(QString(), nullVariant());
}

Variant TatVirtualMachine::ExecuteSubroutine(const QString& label, const Variant& input) {
    // Null gives no argument, an array one per element, anything else one.
    std::vector<Variant> arguments;
    const Variant& value = input.followed();
    if (value.isArray()) {
        const int low = value.arrayLow(), high = value.arrayHigh();
        if (high >= low) arguments.reserve(std::size_t(high - low + 1));
        for (int i = low; i <= high; ++i)
            arguments.push_back(value.arrayGet(i).followed());
    } else if (!value.isNull()) {
        arguments.push_back(value);
    }
    return runEntry(label, arguments);
}

Variant TatVirtualMachine::ExecuteSubroutine(const QString& label, std::span<const TVarRec> arguments) {
    // Each element becomes a value of its own; a by-reference parameter gets a
    // reference to it, and what the routine leaves there goes back to the
    // caller's variants.
    // The script is compiled first: its symbols tell the by-reference parameters.
    if (!prepareEntry(label)) return Variant();
    std::vector<Variant> values;
    values.reserve(arguments.size());
    for (const TVarRec& element : arguments)
        values.push_back(VariantFromVarRec(element));
    std::vector<Variant> pushed;
    pushed.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        pushed.push_back(FScript->isByRefArgument(label, int(i)) ? Variant::reference(&values[i])
                                                                 : values[i]);
    Variant result = runEntry(label, pushed, true);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i].VType == vtVariant && arguments[i].VVariant)
            *const_cast<Variant*>(arguments[i].VVariant) = values[i];
    return result;
}

bool TatVirtualMachine::prepareEntry(const QString& label) {
    if (VirtualMachineScripter* scripter = Scripter()) scripter->beforeExecute(*this, label);
    refuseWhileHalted(FHalted);
    if (!FScript) return false;
    if (!FScript->isCompiled()) FScript->compile();
    if (!FScript->solvedAddressing()) SolveAbsoluteAddressing();
    FScript->expandDebugInfo();
    if (!label.isEmpty() && !FScript->hasRoutine(label))
        RuntimeError(QStringLiteral("Subroutine '%1' does not exist in script").arg(label));
    return true;
}

Variant TatVirtualMachine::runEntry(const QString& label, std::span<const Variant> arguments, bool prepared) {
    if (!prepared && !prepareEntry(label)) return Variant();
    VirtualMachineScripter* scripter = Scripter();

    clearLastException();

    // State to restore however the run ends.
    TSimplifiedCode* const savedNext = FNextInstruction;
    TSimplifiedCode* const savedCurrent = FCurrentInstruction;
    void* const savedObject = FCurrentObject;
    TatClass* const savedClass = FCurrentClass;
    const Variant savedOleObject = FCurrentOleObject;
    const bool anyWasRunning = scripter ? scripter->isAnyRunning() : FRunning;
    VirtualMachineScript* const savedScript = scripter ? scripter->currentMachineScript() : nullptr;
    const bool nested = FPrepareInstruction != nullptr;
    const int globals = FScript->globalCount();
    const bool preventInit = scripter && scripter->preventStackInitialization();

    enterNesting();
    FRunning = true;
    if (scripter) scripter->setCurrentMachineScript(FScript);

    int savedTop = 0;
    int argumentBase = 0, argumentSlots = 0;
    auto finish = [&]() {
        // References the host passed point at its own values: none may stay
        // behind in the stack once the run is over.
        for (int slot = argumentBase; slot < argumentBase + argumentSlots; ++slot)
            if (FProcStack[slot].isRef()) FProcStack[slot] = nullVariant();
        if (nested) {
            FStackTop = savedTop;
            FNextInstruction = savedNext;
            FCurrentInstruction = savedCurrent;
            FCurrentObject = savedObject;
            FCurrentClass = savedClass;
            FCurrentOleObject = savedOleObject;
        } else {
            FNextInstruction = nullptr;
            if (!preventInit) clearSlots(globals);
            FCurrentOleObject = Variant();
            FTempStackTop = 0;
            FRunning = false;
            DoRunningChanged();
        }
        if (!anyWasRunning) SetPaused(false);
        if (scripter) scripter->setCurrentMachineScript(savedScript);
        leaveNesting();
    };

    Variant result;
    try {
        if (nested) {
            // Above everything the interrupted routine uses: the host call's
            // output slot, or the live top when the run did not come from a call.
            savedTop = FStackTop;
            FStackTop = std::max(FOutputBase, FStackTop);
        } else {
            DoRunningChanged();
            if (!preventInit) clearSlots(globals);
            FTempStackTop = 0;
            if (FInitialized) {
                FStackTop = FInitialStackTop;
            } else {
                FStackTop = 0;
                InitializeScript(false);
            }
            savedTop = FStackTop;
        }
        slotsTouched();
        FCurrentInstruction = label.isEmpty() ? FMainBegin : EntryPoint(label);
        if (!label.isEmpty() && !FCurrentInstruction)
            RuntimeError(QStringLiteral("Subroutine '%1' does not exist in script").arg(label));
        if (FCurrentInstruction && FScript->firstInstruction()) {
            if (FCurrentInstruction->OpCode != inPrepare)
                RuntimeError(QStringLiteral(
                    "Invalid subroutine call. Entry point should be a \"Prepare\" instruction"));
            const int argCount = int(arguments.size());
            needRoom(argCount);
            for (int i = 0; i < argCount; ++i)
                FProcStack[FStackTop + i] = arguments[std::size_t(i)];
            argumentBase = FStackTop;
            argumentSlots = argCount;
            FStackTop += argCount;
            const int locals = FCurrentInstruction->vInteger;
            const int count = ExecProcess(argCount) - locals;
            if (count == 1) {
                result = StackSlot(FStackTop + locals).followed();
            } else if (count > 1) {
                std::vector<Variant> values;
                values.reserve(count);
                for (int i = 0; i < count; ++i)
                    values.push_back(StackSlot(FStackTop + locals + i).followed());
                result = Variant::fromElements(std::move(values));
            } else {
                result = nullVariant();
            }
            FStackTop -= argCount;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    FHalted = false;
    return result;
}

void TatVirtualMachine::SetRunning(bool running) {
    if (running)
        Execute();
    else
        Halt();
}

void TatVirtualMachine::Halt() {
    FCurrentInstruction = nullptr;
    FNextInstruction = nullptr;
    FHalted = FRunning;
    SetPaused(false);
}

void TatVirtualMachine::SetPaused(bool paused) {
    if (FPaused == paused) return;
    // Whoever shows the pause reads the next instruction's position.
    if (paused && FScript) FScript->readyDebugPositions();
    FPaused = paused;
    // Pausing one machine pauses every machine of the scripter.
    if (auto* scripter = Scripter()) scripter->setScripterPaused(paused);
    FOnPauseChanged(*this);
}

void TatVirtualMachine::DoRunningChanged() {
    FOnRunningChanged(*this);
    if (FScript && !FScript->isDebugScript())
        if (auto* scripter = Scripter()) scripter->checkRunningChanged(*this);
}

void TatVirtualMachine::DoDebugHook() {
    // Without a pause loop there is nothing to wait for.
    SetPaused(false);
}

void TatVirtualMachine::ScripterDoDebugHook() {
    if (auto* scripter = Scripter()) scripter->doDebugHook(*this);
}

void TatVirtualMachine::ScripterSingleDebugHook() {
    if (auto* scripter = Scripter()) scripter->singleDebugHook(*this);
}

bool GetInfoFromRoutineName(const QString& label, std::int64_t& unitId, QString& routine) {
    unitId = 0;
    routine = label;
    if (!label.startsWith(QLatin1Char('['))) return false;
    const qsizetype close = label.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    bool ok = false;
    const std::int64_t id = label.mid(1, close - 1).toLongLong(&ok, 10);
    unitId = ok ? id : 0;
    routine = label.mid(close + 1);
    return true;
}

TatVirtualMachine* TatVirtualMachines::Add() {
    m_items.push_back(m_factory ? m_factory(m_script) : std::make_unique<TatVirtualMachine>(m_script));
    return m_items.back().get();
}

TatVirtualMachine* TatVirtualMachines::Items(int index) const {
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].get() : nullptr;
}

void TatVirtualMachines::Delete(int index) {
    if (index >= 0 && index < Count()) m_items.erase(m_items.begin() + index);
}

} // namespace vorn
