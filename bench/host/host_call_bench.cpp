// A host call from a script: an early-bound and a late-bound call of a host
// method taking an integer and a string, in a counting loop on a real machine.
// The counter "allocs/call" counts heap allocations (malloc, and through it
// operator new) per call; argument conversion must add none.

#include "engine/model/classes.h"
#include "engine/model/host_record_wrapper.h"
#include "engine/model/host_types.h"
#include "engine/runtime/host_class_registration.h"
#include "engine/runtime/machine_context.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtti/builders.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {
// Turned on only around each timed ExecuteSubroutine call, so allocations made during setup,
// linking, warm-up and the benchmark's own bookkeeping are not counted.
bool g_counting = false;
std::size_t g_allocations = 0;
} // namespace

extern "C" {
// These glibc entry points let the overrides below count a call and still allocate through the
// real allocator; calling malloc from inside the replacement malloc would recurse.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);

// Replacing malloc also counts operator new wherever it allocates through malloc; free is not
// replaced because only allocations are counted.
void* malloc(std::size_t size) {
    if (g_counting) ++g_allocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    if (g_counting) ++g_allocations;
    return __libc_calloc(count, size);
}
// Every realloc counts as one allocation, whether it grows, shrinks or moves the block.
void* realloc(void* pointer, std::size_t size) {
    if (g_counting) ++g_allocations;
    return __libc_realloc(pointer, size);
}
}

namespace vorn {

class BenchHost {
public:
    // Returns base plus the text's length in UTF-16 code units, e.g. Weigh(3, "text") gives 3 + 4
    // = 7.
    std::int32_t Weigh(std::int32_t base, const QString& text) const {
        return base + std::int32_t(text.size());
    }
};
// Registers Weigh under the class name TBenchHost with parameter names Base and Text;
// DefineClassByRTTI in runCalls builds the script class from this description.
VORN_RTTI_CLASS(BenchHost, rtti::ClassBuilder<BenchHost>("TBenchHost")
                               .method<&BenchHost::Weigh>("Weigh", {"Base", "Text"}))

namespace {

// A minimal scripter: it hands the machine its class list, default instances and record wrappers,
// reports that nothing is running and keeps whatever script it is told is current.
class BenchScripter : public VirtualMachineScripter, public TatScripterLink, public HostTypeScripter {
public:
    // Declared before objects, which is constructed from its address; members initialise in
    // declaration order, so reordering them would give objects an unconstructed list.
    TatClasses classes{this};
    TatObjects objects{&classes};
    RecordWrapperPool wrappers;
    VirtualMachineScript* current = nullptr;

    // The interface is const, but callers receive a mutable list, hence the const_cast.
    TatClasses* machineClasses() const override { return const_cast<TatClasses*>(&classes); }
    void* defaultInstanceObject(int) const override { return nullptr; }
    bool isAnyRunning() const override { return false; }
    VirtualMachineScript* currentMachineScript() const override { return current; }
    void setCurrentMachineScript(VirtualMachineScript* script) override { current = script; }
    QString LibraryNameUnderRegistration() const override { return QString(); }
    bool DeferObjectResolution() const override { return false; }
    TatObjects* DefaultInstances() override { return &objects; }
    const void* ProcedureObject() const override { return this; }
    RecordWrapperPool& RecordWrappers() override { return wrappers; }
};

// A script whose code is a hand-built chain of instructions. It reports itself as compiled, so the
// machine runs the chain as built, and linked records whether addressing has been resolved.
class BenchScript : public VirtualMachineScript {
public:
    std::vector<std::unique_ptr<TSimplifiedCode>> code;
    bool linked = false;
    VirtualMachineScripter* scripter = nullptr;

    // Appends an instruction, links it from the previous one through Next and returns it so the
    // caller can set further fields. unique_ptr keeps every instruction's address stable while the
    // vector grows.
    TSimplifiedCode& add(TInstruction op, std::int32_t operand = 0) {
        auto c = std::make_unique<TSimplifiedCode>();
        c->OpCode = op;
        c->vInteger = operand;
        if (!code.empty()) code.back()->Next = c.get();
        code.push_back(std::move(c));
        return *code.back();
    }
    // Index the next add will receive, used as a jump target.
    int here() const { return int(code.size()); }

    VirtualMachineScripter* machineScripter() const override { return scripter; }
    TSimplifiedCode* firstInstruction() const override { return code.empty() ? nullptr : code.front().get(); }
    // Index of the last instruction, or -1 when there is none.
    int codeLine() const override { return int(code.size()) - 1; }
    bool isCompiled() const override { return true; }
    void compile() override {}
    bool solvedAddressing() const override { return linked; }
    void setSolvedAddressing(bool solved) override { linked = solved; }
    void expandDebugInfo() override {}
    int globalCount() const override { return 0; }
    bool hasRoutine(const QString&) const override { return true; }
    // Any runtime error ends the run with an exception at row 0, column 0.
    void runtimeError(const QString& message) override { throw EraDizedierRuntime(this, 0, 0, message); }
    QString errorComplement(std::int32_t) const override { return QString(); }
    void rowColFromInstruction(const TSimplifiedCode*, int& row, int& col) const override { row = col = 0; }
    TatClass* findClass(int, const QString&) override { return nullptr; }
    TatProperty* findProperty(TatClass*, int, const QString&) override { return nullptr; }
    TatMethod* findMethod(TatClass*, int, const QString&) override { return nullptr; }
    int internalClassIndex() const override { return -1; }
    void* defaultInstanceObject(int) const override { return nullptr; }
};

// function Calls(n): i := 0; while i < n do begin Host.Weigh(i, 'text'); i := i + 1 end
void buildCalls(BenchScript& s, TatClasses& classes, TatClass* cls, const BenchHost* host, bool lateBound) {
    s.add(inPrepare, 2).vString = QStringLiteral("Calls"); // n = -1; Result 0, i 1
    s.add(inStoreVarInteger, 1);
    const int loop = s.here();
    s.add(inPushVar, 1);
    s.add(inPushVar, -1);
    s.add(inOperLess);
    // Its target is not yet known; it is filled in once the loop's end has been emitted.
    TSimplifiedCode& exit = s.add(inJumpIfFalse);
    // The host object's address travels as a plain integer, the first of the three values pushed
    // for the call: address, i and 'text'.
    s.add(inPushInteger).valueInt64 = std::int64_t(reinterpret_cast<std::uintptr_t>(host));
    s.add(inPushVar, 1);
    s.add(inPushString).vString = QStringLiteral("text");
    TSimplifiedCode& call = s.add(inCallProc, NoFixedInstance);
    call.vByte = 2;
    call.vSmallInt = 1;
    call.vString = QStringLiteral("Weigh");
    call.vString2 = cls->Name();
    // Late bound stores only the member kind. Early bound also encodes the method's index within
    // the class and the class's index in the list.
    call.vSave2 = lateBound
                      ? std::int64_t(mrMethodCall)
                      : EncodeMemberRef(mrMethodCall, cls->Methods().IndexOfItem(cls->MethodByName(u"Weigh")),
                                        classes.IndexOfItem(cls));
    s.add(inPushVar, 1);
    s.add(inPushInteger).valueInt64 = 1;
    s.add(inOperAdd);
    s.add(inStoreVar, 1);
    s.add(inJump, loop);
    // Points the exit jump at the instruction after the loop, which pushes Result and returns.
    exit.vInteger = s.here();
    s.add(inPushVar, 0);
    s.add(inRet);
}

void runCalls(benchmark::State& state, bool lateBound) {
    BenchScripter scripter;
    scripter.classes.AddClass(QStringLiteral("TatInternalObject"));
    TatClass* cls = DefineClassByRTTI(scripter.classes, rtti::classOf<BenchHost>());
    BenchHost host;
    // Ties host's address to its RTTI class, the object the pushed integer refers to.
    scripter.classes.RetainLiveObject(&host, rtti::classOf<BenchHost>());
    BenchScript script;
    script.scripter = &scripter;
    buildCalls(script, scripter.classes, cls, &host, lateBound);
    TatVirtualMachine machine(&script);
    const Variant n = Variant(std::int64_t(state.range(0)));
    // This first run is kept outside the timed loop: it links the code and performs any one-time
    // allocations, so the counter sees only steady-state calls.
    machine.ExecuteSubroutine(QStringLiteral("Calls"), n); // links and warms up

    std::size_t allocations = 0;
    for (auto _ : state) {
        g_allocations = 0;
        g_counting = true;
        Variant result = machine.ExecuteSubroutine(QStringLiteral("Calls"), n);
        g_counting = false;
        allocations += g_allocations;
        benchmark::DoNotOptimize(result);
    }
    // Each iteration makes range(0) host calls, e.g. 3 iterations × 10,000 = 30,000 calls.
    // allocs/call divides every counted allocation by that total, so allocations made by the loop
    // itself count as well.
    const double calls = double(state.iterations()) * double(state.range(0));
    state.SetItemsProcessed(std::int64_t(calls));
    state.counters["allocs/call"] = double(allocations) / calls;
}

void BM_HostCallEarlyBound(benchmark::State& state) {
    runCalls(state, false);
}
// The argument is n, the script's own loop count.
BENCHMARK(BM_HostCallEarlyBound)->Arg(10000);

void BM_HostCallLateBound(benchmark::State& state) {
    runCalls(state, true);
}
BENCHMARK(BM_HostCallLateBound)->Arg(10000);

} // namespace
} // namespace vorn
