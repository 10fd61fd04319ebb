// The machine's hot paths: the operator table on integers, doubles and short
// texts, and dispatch-heavy instruction lists (a counting loop, recursive calls).

#include "engine/model/variant_ops.h"
#include "engine/runtime/machine_context.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace vorn {
namespace {

// --- Operators -------------------------------------------------------------------

void BM_OperatorAddIntegers(benchmark::State& state) {
    Variant a = 40, b = 2;
    for (auto _ : state) {
        // a goes through DoNotOptimize on every pass, so the operands cannot be treated as
        // constants and the add cannot be moved out of the loop.
        benchmark::DoNotOptimize(a);
        Variant result = VariantAdd(a, b);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_OperatorAddIntegers);

void BM_OperatorAddDoubles(benchmark::State& state) {
    Variant a = 40.5, b = 1.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Variant result = VariantAdd(a, b);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_OperatorAddDoubles);

void BM_OperatorConcatShortStrings(benchmark::State& state) {
    const Variant a = QStringLiteral("Hello, "), b = QStringLiteral("world");
    for (auto _ : state) {
        Variant result = VariantAdd(a, b);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_OperatorConcatShortStrings);

void BM_OperatorCompareMixed(benchmark::State& state) {
    // The operands are of different kinds: an integer and a double.
    Variant a = 40, b = 40.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(VariantCompare(a, b));
    }
}
BENCHMARK(BM_OperatorCompareMixed);

// --- Instruction lists ----------------------------------------------------------

class BenchScript : public VirtualMachineScript {
public:
    // Owns the instructions. Each one is a separate heap object, so references returned by add
    // stay valid when the vector grows and reallocates.
    std::vector<std::unique_ptr<TSimplifiedCode>> code;
    // Reported by solvedAddressing and set through setSolvedAddressing; it starts false for each
    // new script.
    bool linked = false;

    // Appends an instruction with its operand in vInteger and links the previous instruction's
    // Next to it, so firstInstruction starts a chain in append order. The returned reference lets
    // a caller set more fields, or patch a jump target later.
    TSimplifiedCode& add(TInstruction op, std::int32_t operand = 0) {
        auto c = std::make_unique<TSimplifiedCode>();
        c->OpCode = op;
        c->vInteger = operand;
        if (!code.empty()) code.back()->Next = c.get();
        code.push_back(std::move(c));
        return *code.back();
    }
    // The index the next added instruction will get. The builders use such indices as jump
    // operands.
    int here() const { return int(code.size()); }

    VirtualMachineScripter* machineScripter() const override { return nullptr; }
    TSimplifiedCode* firstInstruction() const override { return code.empty() ? nullptr : code.front().get(); }
    // Index of the last instruction, or -1 when none has been added.
    int codeLine() const override { return int(code.size()) - 1; }
    bool isCompiled() const override { return true; }
    void compile() override {}
    bool solvedAddressing() const override { return linked; }
    void setSolvedAddressing(bool solved) override { linked = solved; }
    void expandDebugInfo() override {}
    int globalCount() const override { return 0; }
    // Answers true for any name.
    bool hasRoutine(const QString&) const override { return true; }
    // Raises the error at row 0, column 0, because this script keeps no position data.
    void runtimeError(const QString& message) override { throw EraDizedierRuntime(this, 0, 0, message); }
    QString errorComplement(std::int32_t) const override { return QString(); }
    void rowColFromInstruction(const TSimplifiedCode*, int& row, int& col) const override { row = col = 0; }
    TatClass* findClass(int, const QString&) override { return nullptr; }
    TatProperty* findProperty(TatClass*, int, const QString&) override { return nullptr; }
    TatMethod* findMethod(TatClass*, int, const QString&) override { return nullptr; }
    int internalClassIndex() const override { return -1; }
    void* defaultInstanceObject(int) const override { return nullptr; }
};

// function Count(n): i := 0; s := 0; while i < n do begin s := s + i; i := i + 1 end; Result := s
void buildCount(BenchScript& s) {
    s.add(inPrepare, 3).vString = QStringLiteral("Count"); // n = -1; Result 0, i 1, s 2
    s.add(inStoreVarInteger, 1);
    s.add(inStoreVarInteger, 2);
    // Index of the loop test. The two stores above come before it, so they run once.
    const int loop = s.here();
    s.add(inPushVar, 1);
    s.add(inPushVar, -1);
    s.add(inOperLess);
    // Its target is not known until the body is built, so vInteger is patched after the closing
    // jump has been added.
    TSimplifiedCode& exit = s.add(inJumpIfFalse);
    s.add(inPushVar, 2);
    s.add(inPushVar, 1);
    s.add(inOperAdd);
    s.add(inStoreVar, 2);
    s.add(inPushVar, 1);
    s.add(inPushInteger).valueInt64 = 1;
    s.add(inOperAdd);
    s.add(inStoreVar, 1);
    s.add(inJump, loop);
    // here() is now the index just past the closing jump, so a false test leaves the loop there.
    // For n = 100000 the body runs 100000 times and s ends at 4999950000.
    exit.vInteger = s.here();
    // Operand 2 and vInteger2 0 name s and Result in the slot layout given at the routine's start.
    TSimplifiedCode& copy = s.add(inCopyVar, 2);
    copy.vInteger2 = 0;
    s.add(inPushVar, 0);
    s.add(inRet);
}

// function Fib(n): if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2)
void buildFib(BenchScript& s) {
    // Index of inPrepare, the target of both recursive inCall steps below.
    const int entry = s.here();
    s.add(inPrepare, 1).vString = QStringLiteral("Fib");
    s.add(inPushVar, -1);
    s.add(inPushInteger).valueInt64 = 2;
    s.add(inOperLess);
    TSimplifiedCode& recurse = s.add(inJumpIfFalse);
    // Base case n < 2: n (slot -1) goes to Result (slot 0), and the following jump skips the
    // recursive branch.
    TSimplifiedCode& copy = s.add(inCopyVar, -1);
    copy.vInteger2 = 0;
    TSimplifiedCode& done = s.add(inJump);
    recurse.vInteger = s.here();
    s.add(inPushVar, -1);
    s.add(inPushInteger).valueInt64 = 1;
    s.add(inOperSub);
    // First recursive call, on the n - 1 computed just above; its inPushOutput 0 follows it.
    s.add(inCall, entry).vByte = 1;
    s.add(inPushOutput, 0);
    s.add(inPushVar, -1);
    s.add(inPushInteger).valueInt64 = 2;
    s.add(inOperSub);
    s.add(inCall, entry).vByte = 1;
    s.add(inPushOutput, 0);
    // Adds the two values pushed after the calls and stores the sum in Result.
    s.add(inOperAdd);
    s.add(inStoreVar, 0);
    done.vInteger = s.here();
    s.add(inPushVar, 0);
    s.add(inRet);
}

// function Concat(n): repeats s := 'ab' + 'cd' n times.
void buildConcat(BenchScript& s) {
    s.add(inPrepare, 2).vString = QStringLiteral("Concat"); // n = -1; Result 0, i 1
    s.add(inStoreVarInteger, 1);
    const int loop = s.here();
    s.add(inPushVar, 1);
    s.add(inPushVar, -1);
    s.add(inOperLess);
    TSimplifiedCode& exit = s.add(inJumpIfFalse);
    // Both texts are pushed again on every pass, so each iteration performs a fresh concatenation
    // of two short strings.
    s.add(inPushString).vString = QStringLiteral("ab");
    s.add(inPushString).vString = QStringLiteral("cd");
    s.add(inOperAdd);
    s.add(inStoreVar, 0);
    s.add(inPushVar, 1);
    s.add(inPushInteger).valueInt64 = 1;
    s.add(inOperAdd);
    s.add(inStoreVar, 1);
    s.add(inJump, loop);
    exit.vInteger = s.here();
    s.add(inPushVar, 0);
    s.add(inRet);
}

void runRoutine(benchmark::State& state, void (*build)(BenchScript&), const char* routine) {
    // Script and machine are built once per benchmark run, outside the timed loop. Only the
    // ExecuteSubroutine calls and the conversion of the routine name are timed.
    BenchScript script;
    build(script);
    TatVirtualMachine machine(&script);
    // The argument comes from the registered Arg value, for example 100000 for the counting loop.
    const Variant n = Variant(std::int64_t(state.range(0)));
    for (auto _ : state) {
        Variant result = machine.ExecuteSubroutine(QString::fromLatin1(routine), n);
        benchmark::DoNotOptimize(result);
    }
}

void BM_MachineCountingLoop(benchmark::State& state) {
    runRoutine(state, buildCount, "Count");
    // 14 instructions per iteration
    state.SetItemsProcessed(state.iterations() * state.range(0) * 14);
}
BENCHMARK(BM_MachineCountingLoop)->Arg(100000);

void BM_MachineRecursiveFib(benchmark::State& state) {
    runRoutine(state, buildFib, "Fib");
    // For the registered n = 20, fib(21) = 10946, so one run makes 21891 calls.
    state.SetLabel("calls = 2 * fib(n + 1) - 1");
}
BENCHMARK(BM_MachineRecursiveFib)->Arg(20);

void BM_MachineConcatShortStrings(benchmark::State& state) {
    runRoutine(state, buildConcat, "Concat");
    // One item per concatenation, so n = 10000 items per routine run.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MachineConcatShortStrings)->Arg(10000);

// A host run of a routine that does nothing: the fixed cost of an entry.
void buildEmpty(BenchScript& s) {
    s.add(inPrepare, 0).vString = QStringLiteral("Empty");
    s.add(inRet);
}

void BM_MachineHostRun(benchmark::State& state) {
    // The routine has no locals and does no work, so each run measures only entering and leaving
    // it; Arg(0) just supplies the argument.
    runRoutine(state, buildEmpty, "Empty");
}
BENCHMARK(BM_MachineHostRun)->Arg(0);

} // namespace
} // namespace vorn
