#pragma once

#include "engine/model/instruction.h"
#include "engine/model/machine_interface.h"
#include "engine/model/method_pointer.h"
#include "engine/model/script_values.h"
#include "engine/model/variant.h"
#include "engine/runtime/machine_context.h"
#include "engine/runtime/vm_fast_array.h"
#include "platform/rtl/exception.h"
#include "platform/rtti/ascii_name.h"
#include "platform/rtti/live_objects.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace vorn {

class TatVirtualMachine;
struct HostCallSite;
class TraDizediBreakPoints;
class TatDebugWatches;

namespace vm_detail {
struct FastCode;
struct CalcStep;
struct CalcValue;
struct FastLinkLists;
} // namespace vm_detail

namespace rtti {
class ClassInfo;
} // namespace rtti

// Splits a routine name that carries its unit, "[" + unit id + "]" + name:
// false (and the whole label as the routine) for a plain name. A unit id that
// is no decimal number gives 0, which selects no unit. The caller resolves the
// id against its own live script units only; it is never used as an address.
bool GetInfoFromRoutineName(const QString& label, std::int64_t& unitId, QString& routine);

// The machine as the registry's own procedures and the symbol table see it.
class MachineInterfaceAdapter final : public TatMachineInterface {
public:
    explicit MachineInterfaceAdapter(TatVirtualMachine& machine) : m_machine(machine) {}
    Variant GetInputArg(int index) override;
    void ReturnOutputArg(const Variant& value) override;
    void* CurrentObject() override;
    QString CurrentPropertyName() override;
    Variant* StackSlot(int index) override;
    int StackBase() const override;
    const TSimplifiedCode* PrepareInstruction() const override;
    void EnsureScriptInitialized() override;

private:
    TatVirtualMachine& m_machine;
};

// A notify event of the machine (OnExecHook, OnPauseChanged, OnRunningChanged):
// plain code and data pointers, cheap to test on every instruction.
struct MachineNotifyEvent {
    void (*code)(void* data, TatVirtualMachine& sender) = nullptr;
    void* data = nullptr;

    explicit operator bool() const { return code != nullptr; }
    void operator()(TatVirtualMachine& sender) const {
        if (code) code(data, sender);
    }
};

// The stack machine that runs one script unit's linked instruction list: one
// value stack holding the unit's globals and the frames of running routines, a
// small temporary stack, host calls through machine procedures.
//
// Use: the script unit implements VirtualMachineScript (code, symbol table,
// error path, by-name linking) and its scripter VirtualMachineScripter
// (registry, default instances, running state); the unit creates one machine
// with itself and calls ExecuteSubroutine. The first run after a compile links
// the list and runs the global code once. Machine procedures reached through
// inCallProc read their arguments with the GetInputArg... family and answer
// with ReturnOutputArg; they may call ExecuteSubroutine again (a nested run).
// Every failure is an exception: run-time errors go through the script's
// error path (EraDizedierRuntime), foreign ones are wrapped once with the
// failing instruction, its operands, the stack content and the source position.
class TatVirtualMachine {
public:
    static constexpr int kStackSize = 3000;
    static constexpr int kTempStackSize = 50;
    // Nested execution loops (routine calls, try blocks, nested runs) that one
    // run may stack up before it ends with a run-time error instead of
    // overflowing the native stack.
    static constexpr int kMaxNesting = 1200;

    explicit TatVirtualMachine(VirtualMachineScript* script = nullptr);
    virtual ~TatVirtualMachine();
    TatVirtualMachine(const TatVirtualMachine&) = delete;
    TatVirtualMachine& operator=(const TatVirtualMachine&) = delete;

    // --- Host entry points --------------------------------------------------
    // Runs the routine `label` (the main block when empty). `input`: Null gives
    // no argument, an array one argument per element, anything else one.
    Variant ExecuteSubroutine(const QString& label, const Variant& input);
    Variant ExecuteSubroutine(const QString& label);
    // Arguments as typed values; a by-reference parameter receives a reference
    // and, after a normal return, the value it left is copied back into every
    // element the caller passed as a variant.
    Variant ExecuteSubroutine(const QString& label, std::span<const TVarRec> arguments);
    Variant Execute(const Variant& input);
    Variant Execute();

    void Halt();
    // Hands the message to the script's run-time error path; always raises.
    [[noreturn]] void RuntimeError(const QString& message);
    void Clear();
    virtual void SolveAbsoluteAddressing();
    void InitializeScript(bool doBeforeExecute);
    // One routine activation: runs from the current instruction until it ends;
    // returns the number of values it left above its entry top.
    int ExecProcess(int paramCount);
    bool HandleScriptRunException(const Exception& e);
    virtual void DoRunningChanged();
    // The pause loop; the base machine has none and simply resumes.
    virtual void DoDebugHook();
    void ScripterDoDebugHook();
    void ScripterSingleDebugHook();
    void SetPaused(bool paused);

    // The first inPrepare whose routine name equals `label` (ASCII case ignored).
    TSimplifiedCode* EntryPoint(const QString& label) const;
    QString GetStackContentAsString() const;

    // --- Argument access for machine procedures ----------------------------
    int InputArgCount() const;
    Variant GetInputArg(int i) const;
    // The stack slot of input argument `i` as it is (possibly a reference).
    const Variant& InputArgSlot(int i) const { return StackSlot(FCurrentInputArgBase + i); }
    // The slots of input arguments 0 .. count-1 when all are on the stack, else null.
    const Variant* InputArgSlots(int count) const {
        const int base = FCurrentInputArgBase;
        if (base < 0 || count > kStackSize - base) [[unlikely]]
            return nullptr;
        return FProcStack + base;
    }
    Variant GetInputArgAsVariant(int i) const { return GetInputArg(i); }
    QString GetInputArgAsString(int i) const;
    QString GetInputArgAsWideString(int i) const;
    std::int32_t GetInputArgAsInteger(int i) const;
    std::int64_t GetInputArgAsInt64(int i) const;
    std::uint64_t GetInputArgAsUInt64(int i) const;
    bool GetInputArgAsBoolean(int i) const;
    double GetInputArgAsFloat(int i) const;
    double GetInputArgAsDateTime(int i) const;
    char16_t GetInputArgAsChar(int i) const;
    char16_t GetInputArgAsWideChar(int i) const;
    // The live object the argument stands for; null for anything else.
    void* GetInputArgAsObject(int i) const;
    // The registry class pushed by inPushClass; null when the value is none.
    TatClass* GetInputArgAsRegistryClass(int i) const;
    // The host class of that registry class; null when none.
    const rtti::ClassInfo* GetInputArgAsClass(int i) const;
    // The registry class that `address` stands for when it is one; else null.
    TatClass* RegistryClassAt(std::uint64_t address) const;
    Variant GetArrayIndex(int d) const;
    std::int32_t GetArrayIndexAsInteger(int d) const;
    QString GetArrayIndexAsString(int d) const;
    void ReturnOutputArg(const Variant& value);
    void ReturnOutputArgAsVariant(const Variant& value) { ReturnOutputArg(value); }
    void SetInputArg(int i, const Variant& value);
    void SetInputArgIfByRef(int i, const Variant& value);
    void* CurrentObject() const { return FCurrentObject; }
    TatClass* CurrentClass() const;
    const Variant& CurrentOleObject() const { return FCurrentOleObject; }
    QString CurrentMethodName() const;
    QString CurrentPropertyName() const;
    // What the running call instruction remembers (host_call_site.h); null
    // when none runs, or when a default property lends the member its name
    // (the site's answers hold for the instruction's member names only).
    HostCallSite* CurrentHostCallSite() const {
        const TSimplifiedCode* code = FCurrentInstruction;
        if (!FRunning || !code || (code->OpCode != inCallProc && code->OpCode != inCallClassProc) ||
            !FTempCurrentPropertyName.isEmpty())
            return nullptr;
        return static_cast<HostCallSite*>(code->vPointer2());
    }
    // The registry entry of `object` when it is a live object, else null; the
    // answer is kept for the next asks about the same object (valid until the
    // next call).
    const LiveObjectEntry* FindLiveObject(const void* object) {
        return LiveObjects::findRemembered(std::uint64_t(reinterpret_cast<std::uintptr_t>(object)),
                                           FLiveObject);
    }

    // The late-binding procedures the linker binds unresolved members to.
    void UndefinedGetterProc();
    void UndefinedSetterProc();
    void UndefinedMethodProc();
    // The code of the procedure UndefinedMethodProc is linked as.
    static TGenericProc::Code lateMethodProc();

    // --- Published state ----------------------------------------------------
    VirtualMachineScript* Script() const { return FScript; }
    VirtualMachineScripter* Scripter() const;
    const QString& LastExceptionMessage() const { return FLastExceptionMessage; }
    int LastExceptionLine() const { return FLastExceptionLine; }
    int LastExceptionCol() const { return FLastExceptionCol; }
    int LastExceptionHelpContext() const { return FLastExceptionHelpContext; }
    const QString& LastExceptionClassName() const { return FLastExceptionClassName; }
    bool Halted() const { return FHalted; }
    bool Running() const { return FRunning; }
    // True runs the main block, False halts.
    void SetRunning(bool running);
    bool Paused() const { return FPaused; }
    bool Initialized() const { return FInitialized; }
    bool CallExecHookEvent() const { return FCallExecHookEvent; }
    void SetCallExecHookEvent(bool on) { FCallExecHookEvent = on; }
    // The host's yield hook (a window keeping itself alive while a script
    // runs, so that its Pause and Script reset reach an endless loop): the
    // execution loop calls it every kJumpsPerYield jumps back, and after
    // every traced step. Null disarms it.
    void SetYieldHook(MachineNotifyEvent hook) {
        FYieldHook = hook;
        FTrapYield = bool(hook);
        if (hook) FJumpTicks = std::min(FJumpTicks, kJumpsPerYield);
    }
    TSimplifiedCode* CurrentInstruction() const { return FCurrentInstruction; }
    TSimplifiedCode* NextInstruction() const { return FNextInstruction; }
    void SetNextInstruction(TSimplifiedCode* next) { FNextInstruction = next; }
    void SetCurrentInstruction(TSimplifiedCode* current) { FCurrentInstruction = current; }
    TSimplifiedCode* PrepareInstruction() const { return FPrepareInstruction; }
    // Whether the next instruction is one at which the innermost block loop
    // ends (in that block's routine activation, not a nested call's).
    bool AtBlockStop() const {
        return FNextInstruction && FDebugStackLevel == FBlockStops.level &&
               (FNextInstruction == FBlockStops.a || FNextInstruction == FBlockStops.b);
    }
    // Sets the paused flag without the pause-changed event (line stepping).
    void SetPausedFlag(bool paused) { FPaused = paused; }
    // The row (from 1) of the next instruction; -1 when there is none.
    int DebugExecutionLine() const;
    // The first instruction, in list order, on row `row` (from 1); null when none.
    TSimplifiedCode* InstructionByLine(int row) const;
    TSimplifiedCode* MainBegin() const { return FMainBegin; }
    int DebugStackLevel() const { return FDebugStackLevel; }
    int InTryExcept() const { return FInTryExcept; }
    void SetFastSolving(bool fast) { FFastSolving = fast; }
    // What the linker made of the routines run so far, as text (vm_fast_text.cpp).
    QString LinkedCodeText() const;

    // Live values: the stack and its registers, for the symbol table, watches
    // and the debugger.
    int StackTop() const { return FStackTop; }
    int StackBase() const { return FStackBase; }
    int OutputBase() const { return FOutputBase; }
    int TempStackTop() const { return FTempStackTop; }
    // Slot `index` (0 .. kStackSize-1) of the value stack; out of range raises.
    Variant& StackSlot(int index) {
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(kStackSize)) [[unlikely]]
            slotOutOfRange(index);
        slotsTouched();
        return FProcStack[index];
    }
    const Variant& StackSlot(int index) const {
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(kStackSize)) [[unlikely]]
            slotOutOfRange(index);
        return FProcStack[index];
    }

    const MachineNotifyEvent& OnExecHook() const { return FOnExecHook; }
    void SetOnExecHook(MachineNotifyEvent event) { FOnExecHook = event; }
    const MachineNotifyEvent& OnPauseChanged() const { return FOnPauseChanged; }
    void SetOnPauseChanged(MachineNotifyEvent event) { FOnPauseChanged = event; }
    const MachineNotifyEvent& OnRunningChanged() const { return FOnRunningChanged; }
    void SetOnRunningChanged(MachineNotifyEvent event) { FOnRunningChanged = event; }
    // This machine has armed breakpoints.
    bool HasArmedBreakPoints() const { return FTrapBreaks; }
    // A line step or run to a line armed and not yet reached.
    bool AutoPause() const { return FAutoPause; }
    void CancelAutoPause() { FAutoPause = false; }

    // --- Debugger (debug_commands.cpp, watch_debug_script.cpp) ------------
    // Commands act on a paused machine (else they only call the hook); see
    // the debugger's documentation in debug_commands.cpp.
    TraDizediBreakPoints& BreakPoints() const { return *FBreakPoints; }
    // The machine's watches (the debugger its script supplies).
    TatDebugWatches& DebugWatches() const;
    void DebugTraceInto();
    void DebugStepOver();
    void DebugTraceIntoLine();
    void DebugStepOverLine();
    void DebugRunUntilReturn();
    void DebugRunToPoint(TSimplifiedCode* instruction);
    void DebugRunToLine(int line);
    // True when a breakpoint was removed (not whether one exists now).
    bool DebugToggleBreakPoint(TSimplifiedCode* instruction);
    // The instruction of the line; null (and nothing changed) when it has none.
    TSimplifiedCode* DebugToggleBreakLine(int line);
    // The scripter's Paused (every machine's flag, no pause-changed event).
    void ScripterSetPaused(bool paused);
    // OnBreakpointStop through the script and its scripter.
    void DoBreakpointStop();
    // Runs debug code compiled against the routine this machine is paused in
    // as a continuation of that routine, on its live stack: the code's own
    // `ownSlots` are dropped at its end, `finish` then reads what it left, and
    // every register is restored afterwards.
    void ExecuteDebugCode(TSimplifiedCode* first, int ownSlots, const std::function<void()>& finish);
    // Compiles and runs script text inside the running script.
    void InProcessExecute(const QString& scriptText);
    // Dialogs of the General library (the base machine has none).
    virtual void PerformShowMessage(const QString& /*message*/) {}
    virtual bool PerformInputQuery(const QString& /*caption*/, const QString& /*prompt*/,
                                   QString& /*value*/) {
        return false;
    }
    virtual int PerformMessageBox(const QString& /*text*/, int /*type*/, const QString& /*caption*/) {
        return 0;
    }

    // One of this machine's breakpoints was armed or removed: the execution
    // loop runs the routines that have one in traced steps.
    void BreakPointsChanged(bool armed) {
        FArmedBreaks += armed ? 1 : -1;
        FTrapBreaks = FArmedBreaks > 0;
        ++FBreakEpoch;
    }
    // After the procedure of a linked host-member call was rewritten: its
    // entry in the pre-decoded array, when written, takes the procedure's
    // data along (the fast loop reads it there).
    void HostProcRewritten(const TSimplifiedCode& code);

    // The machine's interface for code below the runtime (registry, symbol table).
    TatMachineInterface& MachineInterface() { return FInterface; }

    // Runs one instruction through the general dispatch (a debugger's step).
    void ComputeInstruction(TSimplifiedCode& code);

protected:
    // Arms a line step: the run pauses at the first instruction of a line
    // other than `fromLine` at a stack level up to `maxLevel` (a derived
    // machine's pause loop may step on by itself).
    void ArmLineStep(int fromLine, int maxLevel);
    // On a paused machine: a line step from its line, the run resumed.
    void stepByLine(int maxLevel);
    // After a stop is armed: the run resumes, or starts when none runs.
    void runToStop();

private:
    // The trap word: everything of the debugger and the host that the
    // execution loop must hear of, one flag a byte, so that the loop tests
    // them with a single load, where Lua tests its hook: at calls (this
    // machine's breakpoints), every so many jumps back (the yield hook),
    // after what its entries leave to the general dispatch, and after every
    // traced step. Auto-pause (stepping by line), a pause, a single
    // instruction and the exec hook (after every instruction) make every
    // step a traced one; this machine's breakpoints those of the routines
    // they are in.
    union {
        struct {
            bool FAutoPause;
            bool FPaused;
            bool FCallExecHookEvent;
            // One instruction and no more (ComputeInstruction).
            bool FTrapSingle;
            // This machine has armed breakpoints.
            bool FTrapBreaks;
            // The yield hook is armed.
            bool FTrapYield;
            bool FTrapUnused[2];
        };
        std::uint64_t FTrap = 0;
    };
    // The fast loop calls the yield hook every so many jumps back (loops),
    // as Lua calls its count hook. The jumps back still to go before the
    // trap word is read (counted without a hook too).
    static constexpr int kJumpsPerYield = 16;
    int FJumpTicks = kJumpsPerYield;
    MachineNotifyEvent FYieldHook;
    int FAutoPauseCurLine = 0;
    // This machine's armed breakpoints, and a count of their changes: a run
    // that sees it change asks again, at the next instruction and at each
    // return, whether the routine there has one.
    int FArmedBreaks = 0;
    std::uint32_t FBreakEpoch = 0;
    int FMaxPauseStackLevel = 0;

    // The registers of a routine activation that a call or a debug script
    // saves and puts back.
    struct Registers {
        int stackBase, inputBase, outputBase, inputOffset, outputOffset;
        int currentInputArgBase, currentArrayIndexBase, currentOutputArgIndex;
        TSimplifiedCode* prepare;
    };
    Registers registers() const {
        return {FStackBase,
                FInputBase,
                FOutputBase,
                FInputOffset,
                FOutputOffset,
                FCurrentInputArgBase,
                FCurrentArrayIndexBase,
                FCurrentOutputArgIndex,
                FPrepareInstruction};
    }
    void setRegisters(const Registers& saved) {
        FStackBase = saved.stackBase;
        FInputBase = saved.inputBase;
        FOutputBase = saved.outputBase;
        FInputOffset = saved.inputOffset;
        FOutputOffset = saved.outputOffset;
        FCurrentInputArgBase = saved.currentInputArgBase;
        FCurrentArrayIndexBase = saved.currentArrayIndexBase;
        FCurrentOutputArgIndex = saved.currentOutputArgIndex;
        FPrepareInstruction = saved.prepare;
    }
    // A routine activation: saved on entry and restored on every exit.
    struct SavedFrame {
        Registers registers;
        TSimplifiedCode* next;
        int entryTop, argCount;
        // The entry to go on with after the return; -1 for a call made by
        // a traced step.
        int fastReturn = -1;
    };
    // A script call the fast loop made and has not yet written out as a
    // SavedFrame: everything else of the frame follows from the call's entry
    // in the array and from the registers around it (see flushLeanFrames).
    struct LeanFrame {
        vm_detail::FastCode* back; // the entry after the call
        Variant* callerBase;       // the caller's stack base
    };
    // Writes the fast loop's lean frames (oldest first) out as the SavedFrames
    // the calls would have pushed, and the registers of the newest activation
    // (its stack base `currentBase`, at entry `current`) into the machine.
    void flushLeanFrames(int count, int currentBase, int current);
    // A host run's first steps: the before-execute event, the halted check,
    // compile, link and the routine check. False when there is no script.
    bool prepareEntry(const QString& label);
    // A host run of `label` with `arguments`; `prepared` when prepareEntry
    // has been done for it.
    Variant runEntry(const QString& label, std::span<const Variant> arguments, bool prepared = false);
    // The general dispatch of one list instruction (script calls by native
    // recursion, never on the frame stack).
    void dispatch(TSimplifiedCode& code);
    // Where a run ends besides its routine's return, in its own frame: the
    // stops of a try block (block edges, whose entries check them), or (the
    // global code, which has no entries) the first routine.
    struct RunStops {
        const TSimplifiedCode* a = nullptr;
        const TSimplifiedCode* b = nullptr;
        bool atRoutine = false;
    };
    // The execution loop (vm_fast.cpp): runs from the current instruction
    // until its routine returns or a stop is reached, on the pre-decoded
    // entries while the trap word lets it, in traced steps otherwise.
    void runFast(const RunStops& stops);
    // The loop itself (runFast readies the routines it may reach first).
    void runFastLoop(std::size_t frameBase, const RunStops& stops);
    // One traced step: the current instruction through the general dispatch
    // (a script call onto the frame stack), then, when `heard`, the trap
    // word's check.
    void tracedStep(bool heard);
    // The return of a callee a traced step entered: its frame left, then the
    // call heard as tracedStep hears an instruction.
    void tracedReturn(bool heard);
    // Whether one of this machine's breakpoints is in the routine of the entry `at`.
    bool breakInFastRoutine(const vm_detail::FastCode* at) const;
    // The entry a run goes on at for `code` when the debugger lets the
    // entries take it: a routine's entry, or any instruction of a routine
    // whose locals fit where its activation sits, outside the routines of
    // this machine's breakpoints; -1 when the run goes on in traced steps.
    int plainEntry(const TSimplifiedCode* code) const;
    // inOperAdd of a plain integer and a value its inline paths leave (an
    // overflow, or another kind on the right), through the general rules;
    // true when it was a for loop's step past the 64-bit range, which ends
    // the loop instead.
    [[gnu::cold, gnu::noinline]] bool integerAddEndedForLoop(TSimplifiedCode& code);
    // A host call's entry on its first run in the fast loop: the superinstruction it starts, if any.
    static void quickenHostCall(vm_detail::FastCode& entry);
    // Links the first `count` instructions of the list (vm_link.cpp) and
    // reserves their pre-decoded array, whose entries are written routine by
    // routine (decodeReachable). linkSeldom gathers in `targets` the
    // instructions whose targets are indexes, linked once the walk is done.
    void linkList(int count);
    void linkSeldom(TSimplifiedCode& code, std::vector<TSimplifiedCode*>& targets);
    // After the link: every routine waits for its entries and superinstructions.
    void fuseFastCode();
    // Before a run of the fast loop from the current instruction: when it is
    // a Prepare of the array, the entries of every routine the run may reach,
    // and while no other run holds the arrays, their superinstructions.
    void readyFastRun();
    // The entries of the routine `routine` (a number of FFastRoutines) and
    // of every routine its calls reach, those not written yet (vm_link.cpp),
    // then their calls readied. Entries are only ever added where no run
    // goes, so any run may be under way.
    void decodeReachable(std::size_t routine);
    void decodeRoutine(std::size_t routine, std::vector<int>& calls, std::vector<std::size_t>& callees);
    // The superinstructions of the routine `routine` and of every routine
    // its calls reach, those that have none yet (vm_fast_link.cpp); while no
    // run of the fast loop holds the arrays. Their entries are written already.
    void fuseReachable(std::size_t routine);
    void fuseRoutine(vm_detail::FastLinkLists& lists, int begin, int end);
    // A link that failed part way: no array the fast loop could enter.
    void dropFastCode();
    // The instruction's entry in this machine's array; -1 when it has none
    // (or when its entry is not written yet).
    int fastIndexOf(const TSimplifiedCode* code) const;
    // The number (in FFastRoutines) of the routine whose Prepare `code` is
    // in the linked list; -1 for any other instruction. Read from the list
    // and the Prepares: the routine's entries may not be written yet.
    int fastRoutineOf(const TSimplifiedCode* code) const;
    // Whether the entry `to` of the array belongs to the routine of `from`
    // (from a Prepare to the next; the global code before the first); the
    // second by the entries' indexes, for routines without a number.
    [[gnu::always_inline]] inline bool sameFastRoutine(const vm_detail::FastCode* from,
                                                       const vm_detail::FastCode* to) const;
    bool sameFastRoutine(int from, int to) const;
    [[gnu::always_inline]] inline bool enterFrame(TSimplifiedCode& code);
    inline void leaveFrame();
    inline void restoreFrame(const SavedFrame& saved);
    // A call's checks and registers before its callee's frame; returns its argument count.
    inline int beginCall(const TSimplifiedCode& code, TSimplifiedCode* callee);
    // The registers of a frame whose `argCount` arguments end at `entryTop`.
    void openFrame(int entryTop, int argCount) {
        FInputBase = entryTop - argCount;
        FInputOffset = 0;
        ++FDebugStackLevel;
        FStackBase = entryTop;
    }
    [[noreturn]] void unwindFrames(std::size_t base);
    void afterStep();
    // What runs for `next` when the machine is already stopped there: the
    // saved original of this machine's breakpoint on it, so that going on
    // from a stop on a breakpoint's instruction does not stop there again.
    TSimplifiedCode* pastOwnBreak(TSimplifiedCode* next) const;
    // Runs the instruction the paused run goes on with; false when there is none.
    bool stepPausedRun();
    // Runs instructions from `start` while the current one is neither stop nor nil.
    void runBlock(TSimplifiedCode* start, TSimplifiedCode* stopA, const TSimplifiedCode* stopB = nullptr);
    // The stops of the innermost block loop (a try, except or finally block)
    // and the routine nesting it runs in.
    struct BlockStops {
        TSimplifiedCode* a = nullptr;
        const TSimplifiedCode* b = nullptr;
        int level = 0;
    };
    BlockStops FBlockStops;
    // The bound holds for the native stack as well: a nested loop whose
    // frame lies below the floor of the thread's stack ends the same way.
    void enterNesting() {
        const auto frame = std::uintptr_t(__builtin_frame_address(0));
        if (FNesting >= kMaxNesting || frame < FStackFloor) [[unlikely]]
            nestingOverflow();
        if (FNesting == 0) FStackFloor = nativeStackFloor();
        ++FNesting;
    }
    [[noreturn]] void nestingOverflow() const;
    // The lowest native stack address of this thread a nested loop may start
    // at: the stack's end and a margin for the deepest call between two loops.
    static std::uintptr_t nativeStackFloor();
    void leaveNesting() { --FNesting; }

    // A slot number from a base and an operand, added without sign: an
    // operand from damaged loaded code far beyond the stack wraps to a slot
    // the bounds checks refuse instead of overflowing.
    static int slotSum(int base, int offset) {
        return static_cast<int>(static_cast<unsigned>(base) + static_cast<unsigned>(offset));
    }

    // Stack helpers: bounds checked once per operation, errors out of line.
    Variant& local(int index) {
        // Added without sign: an index from damaged code far beyond the
        // stack wraps to a slot out of range instead of overflowing.
        const unsigned slot = static_cast<unsigned>(FStackBase) + static_cast<unsigned>(index);
        if (slot >= static_cast<unsigned>(kStackSize)) [[unlikely]]
            slotOutOfRange(static_cast<int>(slot));
        return FProcStack[slot];
    }
    Variant& global(int index) {
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(kStackSize)) [[unlikely]]
            slotOutOfRange(index);
        return FProcStack[index];
    }
    Variant& top() { return FProcStack[FStackTop - 1]; }
    void needValues(int count) const {
        if (count < 0 || FStackTop - count < 0) [[unlikely]]
            stackUnderflow();
    }
    void needRoom(int count) const {
        if (count < 0 || count > kStackSize - FStackTop) [[unlikely]]
            stackOverflow();
    }
    // A reference stored into `destination` must not lead back to it: a
    // circular chain would never end when followed.
    void assign(Variant& destination, const Variant& value) {
        if (value.isRef()) [[unlikely]]
            checkReferenceStore(value, &destination);
        destination = value;
    }
    void assign(Variant& destination, Variant&& value) {
        if (value.isRef()) [[unlikely]]
            checkReferenceStore(value, &destination);
        destination = std::move(value);
    }
    void checkReferenceStore(const Variant& reference, const Variant* destination) const;
    void pushReference(Variant& variable);
    void push(const Variant& value) {
        if (FStackTop >= kStackSize) [[unlikely]]
            stackOverflow();
        FProcStack[FStackTop++] = value;
    }
    void push(Variant&& value) {
        if (FStackTop >= kStackSize) [[unlikely]]
            stackOverflow();
        FProcStack[FStackTop++] = std::move(value);
    }
    void clearSlots(int from);
    // Anything that may write a slot (a run, a step, the host's access) calls
    // this: clearSlots then looks at every slot again.
    void slotsTouched() {
        FNullFrom = kStackSize;
        FFreshFrom = kStackSize;
    }
    [[noreturn]] void stackOverflow() const;
    [[noreturn]] void stackUnderflow() const;
    [[noreturn]] void slotOutOfRange(int slot) const;

    // Error bookkeeping.
    struct LastException {
        QString message, className;
        int line, col;
        const void* recorded;
        TSimplifiedCode* failing;
    };
    LastException lastException() const {
        return {FLastExceptionMessage, FLastExceptionClassName, FLastExceptionLine,
                FLastExceptionCol,     FRecordedException,      FFailingInstruction};
    }
    void setLastException(const LastException& last) {
        FLastExceptionMessage = last.message;
        FLastExceptionClassName = last.className;
        FLastExceptionLine = last.line;
        FLastExceptionCol = last.col;
        FRecordedException = last.recorded;
        FFailingInstruction = last.failing;
    }
    void clearLastException();
    void recordException(const Exception& e);
    [[noreturn]] void runtimeErrorAt(const QString& message, const TSimplifiedCode& code);

    // Operations (defined in vm_operations.cpp).
    void opPushClass(TSimplifiedCode& code);
    void opPushIdxVar(const Variant& variable, int indexCount);
    void opStoreIdxVar(Variant& target, int indexCount);
    // One plain integer index into a one-dimensional array: done inline; false
    // where the general element access must decide (and raise).
    [[gnu::always_inline]] inline bool pushElementFast(const Variant& variable, int indexCount);
    [[gnu::always_inline]] inline bool storeElementFast(Variant& target, int indexCount);
    void opBinary(TSimplifiedCode& code);
    void opTryFinally(TSimplifiedCode& code);
    void opTryExcept(TSimplifiedCode& code);
    void opArrayOf(TSimplifiedCode& code);
    void opInitArray();
    void opCastClass(TSimplifiedCode& code);
    void opWithObject(TSimplifiedCode& code);
    void opSaveStackValue(int count);
    void opLoadStackValue(int count);
    void opCall(TSimplifiedCode& code);
    // The host-call instructions: inline (below), so that the fast loop's
    // host-call step takes them along.
    // `data` is the data of the call's procedure (code.vProc.data, or its
    // copy in the call's pre-decoded entry).
    inline void opCallProc(TSimplifiedCode& code, void* data);
    void opCallClassProc(TSimplifiedCode& code, void* data);
    void opOperIs();
    [[noreturn]] void opAbort();

    Variant getArrayElement(const Variant& value, int d, int n, int firstIndexSlot);
    void setArrayElement(Variant& target, int d, int n, int firstIndexSlot, const Variant& value);
    // A jump that leaves try statements (break, continue, exit) ends the
    // blocks they run in one by one: each try statement's operation passes it
    // on after its finally part ran; the last one lands on the target.
    void startLeaving(const TSimplifiedCode& jump);
    bool passLeaving();

    // Registry lookups of the machine (vm_registry.cpp).
    TatClass* classByName(const QString& name) const;
    // The class the instruction names, looked up by name when the link left
    // it unresolved; `error` (the name as %1) when there is none.
    TatClass* classForCode(TSimplifiedCode& code, const char* error);
    bool objectIsOfClass(void* object, const TatClass* cls) const;
    bool setDefaultPropertyElement(void* object, int d, int n, int firstIndexSlot);

    // Host-call support (vm_host_calls.cpp, vm_link.cpp, vm_registry.cpp).
    // The two steps of a call instruction (inline, below).
    [[gnu::always_inline]] inline void takeCallObject(const TSimplifiedCode& code);
    // takeCallObject for an object value (the slot at FStackTop) other than a
    // plain 64-bit integer: a reference, another kind that converts to a
    // number, or none.
    [[gnu::noinline]] void takeOtherCallObject();
    inline void callMachineProc(const TSimplifiedCode& code, void* data);
    // The error of calling a member the linker left unbound.
    [[noreturn, gnu::cold, gnu::noinline]] void unboundMemberError(const TSimplifiedCode& code);
    bool currentIsCall() const;
    void linkCallProc(TSimplifiedCode& code, bool classProc);
    // The procedure a property read links to: the getter, or one that puts
    // the stored value straight into the output slot when the getter only
    // answers that value (a named object, a constant).
    static TGenericProc propertyReadProc(TGenericProc getter);
    static void answerStoredValue(void* property, TatVirtualMachine& machine);
    static void answerStoredObject(void* property, TatVirtualMachine& machine);
    // The registry class `index`, or (code loaded from a stream) `name`.
    TatClass* linkClass(int index, const QString& name, bool byIndex);
    TatClasses* registry() const;
    static void installMachineInterface();
    // The registry class of the current object, with its property and method
    // of the current instruction's name; null when an automation call already
    // did the work.
    TatClass* lateBoundClass(const char* noObjectFormat, int kind, TatProperty*& property,
                             TatMethod*& method);
    // lateBoundClass without an object: an automation call made (true), or
    // the live object an interface value stands for made current.
    [[gnu::noinline]] bool lateObjectOfValue(VirtualMachineScripter& scripter, int kind);
    // lateBoundClass when the call site does not answer: the object made
    // current (or an automation call made), the class loaded and its members
    // looked up by name, then remembered at the site.
    [[gnu::noinline]] TatClass* lateBoundClassLoaded(const char* noObjectFormat, int kind,
                                                     TatProperty*& property, TatMethod*& method);
    // lateBoundClass when the site holds the class of the current object.
    TatClass* lateClassOfSite(HostCallSite& site, TatProperty*& property, TatMethod*& method);
    TatClass* lateBoundClassFound(const rtti::ClassInfo* info, TatClasses* classes, const QString& name,
                                  HostCallSite* site, TatProperty*& property, TatMethod*& method);
    // Whether UndefinedMethodProc, given `given` arguments for an object of
    // host class `cls`, would call GenericMethodMachineProc as the site holds.
    bool lateSiteAnswers(HostCallSite& site, const rtti::ClassInfo* cls, int given);
    // The format's %1 is the member's name.
    [[noreturn, gnu::cold, gnu::noinline]] void lateBindingError(const char* format);
    [[noreturn, gnu::cold, gnu::noinline]] void noInstructionError();
    // A late-bound property that takes no indexes, or a method read as a
    // value, given some (UndefinedGetterProc, UndefinedSetterProc): `reader`
    // answers the member's value, an object when `holdsObject`; `refusal` is
    // the error when no default property of an object takes the indexes.
    [[gnu::cold, gnu::noinline]] void lateDefaultPropertyAccess(const TGenericProc& reader, bool holdsObject,
                                                                bool write, const QString& refusal);
    // The call gives fewer or more arguments than `method` takes.
    [[noreturn, gnu::cold, gnu::noinline]] void argumentCountError(const TatMethod& method);

    VirtualMachineScript* FScript = nullptr;

    void* FCurrentObject = nullptr;
    TatClass* FCurrentClass = nullptr;
    Variant FCurrentOleObject;

    Variant FProcStack[kStackSize];
    // The slots from this one on hold Null and nothing may have written them
    // since clearSlots cleared them: the next clearSlots skips them.
    int FNullFrom = kStackSize;
    // The slots from this one on were never written since the machine was
    // built: Empty, holding nothing to release, so a clear just overwrites them.
    // Only before the first clear (FNullFrom is kStackSize then).
    int FFreshFrom = 0;
    int FStackTop = 0;
    int FStackBase = 0;
    int FInputBase = 0;
    int FOutputBase = 0;
    int FInputOffset = 0;
    int FOutputOffset = 0;
    int FCurrentInputArgBase = 0;
    int FCurrentArrayIndexBase = 0;
    int FCurrentOutputArgIndex = 0;
    TSimplifiedCode* FNextInstruction = nullptr;
    TSimplifiedCode* FCurrentInstruction = nullptr;

    QString FLastExceptionMessage;
    int FLastExceptionLine = 0;
    int FLastExceptionCol = 0;
    int FLastExceptionHelpContext = 0;
    QString FLastExceptionClassName;

    TSimplifiedCode* FPrepareInstruction = nullptr;
    bool FHalted = false;
    bool FRunning = false;
    TSimplifiedCode* FMainBegin = nullptr;
    int FInitialStackTop = 0;
    bool FInitialized = false;
    int FInTryExcept = 0;
    bool FFastSolving = true;

    Variant FTempStack[kTempStackSize];
    int FTempStackTop = 0;
    int FDebugStackLevel = 0;
    QString FTempCurrentPropertyName;

    MachineInterfaceAdapter FInterface{*this};
    std::unique_ptr<TraDizediBreakPoints> FBreakPoints;
    MachineNotifyEvent FOnExecHook;
    MachineNotifyEvent FOnPauseChanged;
    MachineNotifyEvent FOnRunningChanged;
    // Created on first use by the script (watches, in-process scripts).
    mutable std::unique_ptr<MachineDebugger> FDebugger;
    MachineDebugger& debugger() const;

    // Debug scripts being run on this machine: their errors reach no event.
    int FDebugScriptDepth = 0;
    // Every nested loop and call of this machine (calls, try blocks, runs).
    int FNesting = 0;
    std::uintptr_t FStackFloor = 0;
    // Callers of the script calls the execution loops run without recursion.
    std::vector<SavedFrame> FFrames;
    // The exception whose position the last-exception fields hold, and the
    // instruction it left, so that a wrapped report names the failing one.
    const void* FRecordedException = nullptr;
    TSimplifiedCode* FFailingInstruction = nullptr;
    bool FInitializing = false;
    // Try statements still to leave by the jump being taken, and its target.
    int FLeaveCount = 0;
    TSimplifiedCode* FLeaveTarget = nullptr;
    // Text constants of the linked list, ready to push without allocating.
    std::deque<Variant> FConstants;
    // What each host-call instruction of the linked list remembers.
    std::vector<std::unique_ptr<HostCallSite>> FHostCallSites;
    // The live object the host calls asked about last (FindLiveObject).
    RememberedLiveObject FLiveObject;
    // This machine linked its script's list (its constants live here).
    bool FLinkedScript = false;
    // Entry points of the linked list by routine name (ASCII case ignored),
    // gathered from the pre-decoded array when a routine is first asked for
    // by name (most runs never are).
    mutable std::unordered_map<QString, TSimplifiedCode*, rtti::NameHash, rtti::NameEqual> FEntryPoints;
    mutable bool FEntryPointsDue = false;
    // The pre-decoded form of the list this machine linked last, and the
    // stamp its instructions carry. Its room is reserved at the link; the
    // entries of a routine are written when a run first may reach it.
    vm_detail::ReservedArray<vm_detail::FastCode> FFast;
    std::uint32_t FFastStamp = 0;
    // The entries of the array's Prepares in list order: where its routines
    // start; and their instructions.
    std::vector<int> FFastRoutines;
    std::vector<TSimplifiedCode*> FFastRoutineCode;
    // The fast loop's calls since it last wrote its registers out (one run of
    // the loop at a time has any: a nested run starts after that write).
    std::unique_ptr<LeanFrame[]> FLeanFrames;
    // The fast loop's next lean frame, and the one that would be too deep
    // (each lean frame is one nesting).
    LeanFrame* FLeanTop = nullptr;
    LeanFrame* FLeanEnd = nullptr;
    // The steps of the runs computed in raw registers, and their
    // registers followed by their constants.
    std::vector<vm_detail::CalcStep> FCalcSteps;
    std::vector<vm_detail::CalcValue> FCalcSlots;
    // The link's lists while routines wait for their entries or
    // superinstructions, and the runs of the fast loop under way (nested
    // through calls that leave it).
    std::unique_ptr<vm_detail::FastLinkLists> FUnfused;
    int FFastRuns = 0;
};

inline void TatVirtualMachine::takeCallObject(const TSimplifiedCode& code) {
    FCurrentObject = code.vPointer;
    if (FCurrentObject) return;
    needValues(1);
    --FStackTop;
    const Variant& value = FProcStack[FStackTop];
    if (value.kind() != varInt64) [[unlikely]]
        return takeOtherCallObject();
    // A 64-bit integer holds no box: its copy is the number.
    const std::int64_t address = value.rawInt();
    FCurrentOleObject.setInt64(address);
    // Only a live object; any other number is nil.
    const LiveObjectEntry* entry = LiveObjects::findRemembered(std::uint64_t(address), FLiveObject);
    FCurrentObject = entry ? entry->address : nullptr;
}

inline void TatVirtualMachine::callMachineProc(const TSimplifiedCode& code, void* data) {
    const TGenericProc::Code proc = code.vProc.code;
    if (!proc) [[unlikely]]
        unboundMemberError(code);
    MachineProc(TGenericProc{proc, data})(*this);
}

inline void TatVirtualMachine::opCallProc(TSimplifiedCode& code, void* data) {
    FCurrentOutputArgIndex = FOutputBase = FStackTop;
    needValues(code.vInteger1);
    FStackTop -= code.vInteger1;
    FCurrentArrayIndexBase = FStackTop;
    if (code.vByte == 255) {
        // Property write: the value lies below the object.
        takeCallObject(code);
        needValues(1);
        FStackTop -= 1;
        FCurrentInputArgBase = FStackTop;
    } else {
        needValues(code.vByte);
        FStackTop -= code.vByte;
        FCurrentInputArgBase = FStackTop;
        takeCallObject(code);
    }
    FCurrentClass = nullptr;
    callMachineProc(code, data);
}

// The machines of one script unit, of the machine class the unit was given
// (the windowed application uses its debugger's machine). Owns its machines;
// the first is the unit's machine.
class TatVirtualMachines {
public:
    using MachineFactory = std::unique_ptr<TatVirtualMachine> (*)(VirtualMachineScript* script);

    explicit TatVirtualMachines(VirtualMachineScript* script, MachineFactory factory = nullptr)
        : m_script(script), m_factory(factory) {}
    TatVirtualMachines(const TatVirtualMachines&) = delete;
    TatVirtualMachines& operator=(const TatVirtualMachines&) = delete;

    TatVirtualMachine* Add();
    int Count() const { return int(m_items.size()); }
    // Null outside 0 .. Count-1.
    TatVirtualMachine* Items(int index) const;
    void Delete(int index);
    void Clear() { m_items.clear(); }

private:
    VirtualMachineScript* m_script;
    MachineFactory m_factory;
    std::vector<std::unique_ptr<TatVirtualMachine>> m_items;
};

} // namespace vorn
