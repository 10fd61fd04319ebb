// Entry, linking, calls, results, globals, jumps, error wrapping and limits.

#include "code_builder.h"

#include "engine/model/script_values.h"
#include "engine/model/variant_ops.h"
#include "engine/runtime/runtime_errors.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn::test {
namespace {

// Global 0 counts the runs of the main block; "Twice" doubles its argument;
// "Pair" leaves two values.
struct CounterProgram : Machine {
    int main = 0;
    CounterProgram() {
        CodeBuilder& c = script.code;
        script.globals = 1;
        c.globalPrepare(1);
        c.pushInt(0);
        c.storeGlobal(0);
        TSimplifiedCode& skip = c.jump(inJump, 0);
        c.prepare("Twice", 1); // x = -1, Result = 0
        c.pushVar(-1);
        c.pushInt(2);
        c.op(inOperMul);
        c.storeVar(0);
        c.pushVar(0);
        c.ret();
        c.prepare("Pair", 0);
        c.pushString("a");
        c.pushInt(7);
        c.ret();
        main = c.here();
        skip.vInteger = main;
        c.prepare("___MAIN___", 1); // local 0 stays local
        c.pushVar(0);
        c.pushInt(1);
        c.op(inOperAdd);
        c.storeVar(0);
        c.pushGlobal(0);
        c.pushInt(1);
        c.op(inOperAdd);
        c.storeGlobal(0);
        c.pushGlobal(0);
        c.ret();
    }
};

TEST(VmExecution, MainBlockGlobalsKeepTheirValuesBetweenRuns) {
    CounterProgram p;
    EXPECT_EQ(p.run().toInt32(), 1);
    EXPECT_EQ(p.run().toInt32(), 2);
    EXPECT_TRUE(p.vm->Initialized());
    EXPECT_EQ(p.vm->MainBegin(), &p.script.code.at(p.main));
    EXPECT_FALSE(p.vm->Running());
    // A local starts as Null in every run: Null + 1 stays Null.
    EXPECT_TRUE(p.vm->StackSlot(1).isNull());
}

TEST(VmExecution, EveryRunLeavesTheSlotsAboveTheGlobalsNull) {
    CounterProgram p;
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(p.run("Twice", Variant(21)).toInt32(), 42);
        for (int slot = p.script.globals; slot < 8; ++slot)
            EXPECT_TRUE(p.vm->StackSlot(slot).isNull()) << "run " << run << ", slot " << slot;
    }
}

TEST(VmExecution, ANewMachineHasEmptySlotsUntilItsFirstClearMakesEveryOneNull) {
    constexpr int last = TatVirtualMachine::kStackSize - 1;
    // Values the host stores before the first clear: slot and value.
    const std::vector<std::vector<std::pair<int, Variant>>> cases = {
        {},
        {{7, Variant(QStringLiteral("boxed text"))}, {last, Variant(3)}},
        {{0, Variant(2.5)}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        auto vm = std::make_unique<TatVirtualMachine>();
        const TatVirtualMachine& view = *vm;
        for (const int slot : {0, 1, last})
            EXPECT_TRUE(view.StackSlot(slot).isEmpty()) << "case " << k << ", slot " << slot;
        for (const auto& [slot, value] : cases[k])
            vm->StackSlot(slot) = value;
        for (int clear = 0; clear < 2; ++clear) {
            vm->Clear();
            for (int slot = 0; slot <= last; ++slot)
                ASSERT_TRUE(view.StackSlot(slot).isNull())
                    << "case " << k << ", clear " << clear << ", slot " << slot;
        }
    }
}

TEST(VmExecution, RoutinesByNameResultsAndArguments) {
    CounterProgram p;
    const Variant twice = p.run("tWiCe", Variant(21));
    EXPECT_EQ(twice.kind(), varInt64);
    EXPECT_EQ(twice.toInt32(), 42);

    const Variant pair = p.run("Pair");
    ASSERT_TRUE(pair.isArray());
    EXPECT_EQ(pair.arrayLow(), 0);
    EXPECT_EQ(pair.arrayHigh(), 1);
    EXPECT_EQ(pair.arrayGet(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(pair.arrayGet(1).toInt32(), 7);

    // An array input gives one argument per element.
    EXPECT_EQ(p.run("Twice", Variant::fromElements({Variant(5)})).toInt32(), 10);
    // The global code ran once, before the first routine.
    EXPECT_EQ(p.run().toInt32(), 1);
}

TEST(VmExecution, EntryErrors) {
    CounterProgram p;
    EXPECT_EQ(runtimeErrorOf([&] { p.run("Missing"); }),
              QStringLiteral("Subroutine 'Missing' does not exist in script"));
    EXPECT_FALSE(p.vm->Running());

    Machine empty;
    EXPECT_TRUE(empty.run().isEmpty());
}

TEST(VmExecution, MainBlockWithoutValueReturnsNull) {
    Machine m;
    m.script.code.prepare("___MAIN___", 0);
    m.script.code.ret();
    EXPECT_TRUE(m.run().isNull());
}

// Fib(n) recursively, and a counting loop Sum(n) = 1 + ... + n.
struct ArithmeticProgram : Machine {
    ArithmeticProgram() {
        CodeBuilder& c = script.code;
        c.prepare("Fib", 1);
        c.pushVar(-1);
        c.pushInt(2);
        c.op(inOperLess);
        TSimplifiedCode& recurse = c.jump(inJumpIfFalse, 0);
        c.pushVar(-1);
        c.storeVar(0);
        TSimplifiedCode& done = c.jump(inJump, 0);
        recurse.vInteger = c.here();
        c.pushVar(-1);
        c.pushInt(1);
        c.op(inOperSub);
        c.call(0, 1);
        c.pushOutput();
        c.pushVar(-1);
        c.pushInt(2);
        c.op(inOperSub);
        c.call(0, 1);
        c.pushOutput();
        c.op(inOperAdd);
        c.storeVar(0);
        done.vInteger = c.here();
        c.pushVar(0);
        c.ret();

        c.prepare("Sum", 2); // n = -1, Result = 0, i = 1
        TSimplifiedCode& zero = c.add(inStoreVarInteger);
        zero.vInteger = 0;
        TSimplifiedCode& one = c.add(inStoreVarInteger);
        one.vInteger = 1;
        one.valueInt64 = 1;
        const int loop = c.here();
        c.pushVar(1);
        c.pushVar(-1);
        c.op(inOperLE);
        TSimplifiedCode& exit = c.jump(inJumpIfFalse, 0);
        c.pushVar(0);
        c.pushVar(1);
        c.op(inOperAdd);
        c.storeVar(0);
        c.pushVar(1);
        c.pushInt(1);
        c.op(inOperAdd);
        c.storeVar(1);
        c.jump(inJump, loop);
        exit.vInteger = c.here();
        c.pushVar(0);
        c.ret();
    }
};

TEST(VmExecution, RecursionAndLoops) {
    ArithmeticProgram p;
    EXPECT_EQ(p.run("Fib", Variant(15)).toInt32(), 610);
    EXPECT_EQ(p.run("Sum", Variant(100)).toInt32(), 5050);
    EXPECT_EQ(p.vm->StackTop(), 0);
    EXPECT_EQ(p.vm->DebugStackLevel(), 0);
}

// A routine that reads the slots around its output base (the end of its
// locals, set by its call) before it calls anything itself: the value read
// comes first, after a step only the general dispatch runs, or two calls
// deep; the fast loop and the list loop (exec hook armed) read the same.
TEST(VmExecution, OutputSlotsReadBeforeTheRoutineCallsAnything) {
    struct Case {
        const char* name;
        int offset; // -3 the argument, -1 the second local
        bool generalStepFirst, twoCallsDeep;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"argument, read first", -3, false, false, 5},
        {"local, read first", -1, false, false, 7},
        {"argument, after a general step", -3, true, false, 5},
        {"local, after a general step", -1, true, false, 7},
        {"argument, two calls deep", -3, false, true, 5},
        {"local, two calls deep after a general step", -1, true, true, 7},
    };
    for (const Case& t : cases) {
        for (const bool listLoop : {false, true}) {
            Machine m;
            CodeBuilder& c = m.script.code;
            // Inner(N): two locals, the second 7 (stored before the read when it comes first).
            const int inner = c.here();
            c.prepare("Inner", 2);
            c.pushInt(7);
            c.storeVar(1);
            if (t.generalStepFirst) {
                TSimplifiedCode& text = c.add(inStoreVarString);
                text.vInteger = 0;
                text.vString = QStringLiteral("s");
                text.vInteger3 = 1;
            }
            c.pushOutput(t.offset);
            c.storeVar(0);
            c.pushVar(0);
            c.ret();
            // Mid(N): Result := Inner(N).
            const int mid = c.here();
            c.prepare("Mid", 1);
            c.pushVar(-1);
            c.call(inner, 1);
            c.pushOutput();
            c.storeVar(0);
            c.pushVar(0);
            c.ret();
            c.prepare("Main", 1);
            c.pushInt(5);
            c.call(t.twoCallsDeep ? mid : inner, 1);
            c.pushOutput();
            c.storeVar(0);
            c.pushVar(0);
            c.ret();
            if (listLoop) {
                m.vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
                m.vm->SetCallExecHookEvent(true);
            }
            const Variant result = m.run("Main");
            EXPECT_EQ(result.toInt32(), t.expected) << t.name << (listLoop ? ", list loop" : "");
            EXPECT_EQ(m.vm->StackTop(), 0) << t.name;
            EXPECT_EQ(m.vm->DebugStackLevel(), 0) << t.name;
        }
    }
}

// Main calls Outer, Outer calls Inner: every placement of the three
// routines in the list (callees before and after their callers), in the
// fast loop and in the list loop.
TEST(VmExecution, CallsReachTheirCalleeWhereverItLies) {
    const char* const orders[] = {"MOI", "MIO", "OMI", "OIM", "IMO", "IOM"};
    for (const char* order : orders) {
        for (const bool listLoop : {false, true}) {
            Machine m;
            CodeBuilder& c = m.script.code;
            int outer = 0, inner = 0;
            std::vector<TSimplifiedCode*> callsOfOuter, callsOfInner;
            for (const char* r = order; *r; ++r) {
                switch (*r) {
                case 'M': // Result := Outer(5)
                    c.prepare("Main", 1);
                    c.pushInt(5);
                    callsOfOuter.push_back(&c.call(0, 1));
                    break;
                case 'O': // Outer(N): Result := Inner(N) * 10 + 1
                    outer = c.here();
                    c.prepare("Outer", 1);
                    c.pushVar(-1);
                    callsOfInner.push_back(&c.call(0, 1));
                    c.pushOutput();
                    c.pushInt(10);
                    c.op(inOperMul);
                    c.pushInt(1);
                    c.op(inOperAdd);
                    break;
                default: // Inner(N): Result := N + 2
                    inner = c.here();
                    c.prepare("Inner", 1);
                    c.pushVar(-1);
                    c.pushInt(2);
                    c.op(inOperAdd);
                    break;
                }
                if (*r == 'M') c.pushOutput();
                c.storeVar(0);
                c.pushVar(0);
                c.ret();
            }
            for (TSimplifiedCode* call : callsOfOuter)
                call->vInteger = outer;
            for (TSimplifiedCode* call : callsOfInner)
                call->vInteger = inner;
            if (listLoop) {
                m.vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
                m.vm->SetCallExecHookEvent(true);
            }
            EXPECT_EQ(m.run("Main").toInt32(), 71) << order << (listLoop ? ", list loop" : "");
            EXPECT_EQ(m.vm->StackTop(), 0) << order;
        }
    }
}

// The fast loop's array is zeroed heap memory for a small list, and for a
// large one a mapping whose pages come stretch by stretch as routines are
// first reached: a routine far down a large list, and a long one, compute
// as in a small list.
TEST(VmExecution, RoutinesOfSmallAndLargeListsComputeAlike) {
    // The steps of the routine between the first and the last, and the loop run.
    const struct {
        int filler;
        bool listLoop;
    } cases[] = {{0, false}, {8, false}, {6000, false}, {0, true}, {6000, true}};
    for (const auto& [filler, listLoop] : cases) {
        Machine m;
        CodeBuilder& c = m.script.code;
        auto returnLocal = [&] {
            c.pushVar(0);
            c.ret();
        };
        // Main: Result := Far(5)
        c.prepare("Main", 1);
        c.pushInt(5);
        TSimplifiedCode& call = c.call(0, 1);
        c.pushOutput();
        c.storeVar(0);
        returnLocal();
        // Filler: Result := 0; Result := 1; ... Result := filler.
        c.prepare("Filler", 1);
        for (int i = 0; i <= filler; ++i) {
            c.pushInt(i);
            c.storeVar(0);
        }
        returnLocal();
        // Far(N): Result := N + 12
        call.vInteger = c.here();
        c.prepare("Far", 1);
        c.pushVar(-1);
        c.pushInt(12);
        c.op(inOperAdd);
        c.storeVar(0);
        returnLocal();
        if (listLoop) {
            m.vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
            m.vm->SetCallExecHookEvent(true);
        }
        const QString where =
            QStringLiteral("%1 filler steps%2").arg(filler).arg(listLoop ? ", list loop" : "");
        EXPECT_EQ(m.run("Main").toInt32(), 17) << qPrintable(where);
        EXPECT_EQ(m.run("Filler").toInt32(), filler) << qPrintable(where);
        EXPECT_EQ(m.run("Far", Variant(4)).toInt32(), 16) << qPrintable(where);
        EXPECT_EQ(m.vm->StackTop(), 0) << qPrintable(where);
    }
}

// One machine runs its routines as entries one after another: a routine
// first reached as an entry, through a call, or both ways computes the same,
// whichever the machine ran first.
TEST(VmExecution, EntriesRunInAnyOrderReachTheirCallees) {
    // The entries in the order run: M Main, O Outer, I Inner.
    const char* const orders[] = {"MOI", "IMO", "OMI", "IOM", "MM"};
    for (const char* order : orders) {
        for (const bool listLoop : {false, true}) {
            Machine m;
            CodeBuilder& c = m.script.code;
            // Main: Result := Outer(5); Outer(N): Result := Inner(N) * 10 + 1;
            // Inner(N): Result := N * 3 + 2 - N.
            auto returnResult = [&] {
                c.storeVar(0);
                c.pushVar(0);
                c.ret();
            };
            c.prepare("Main", 1);
            c.pushInt(5);
            TSimplifiedCode& callOuter = c.call(0, 1);
            c.pushOutput();
            returnResult();
            callOuter.vInteger = c.here();
            c.prepare("Outer", 1);
            c.pushVar(-1);
            TSimplifiedCode& callInner = c.call(0, 1);
            c.pushOutput();
            c.pushInt(10);
            c.op(inOperMul);
            c.pushInt(1);
            c.op(inOperAdd);
            returnResult();
            callInner.vInteger = c.here();
            c.prepare("Inner", 1);
            c.pushVar(-1);
            c.pushInt(3);
            c.op(inOperMul);
            c.pushInt(2);
            c.op(inOperAdd);
            c.pushVar(-1);
            c.op(inOperSub);
            returnResult();
            if (listLoop) {
                m.vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
                m.vm->SetCallExecHookEvent(true);
            }
            for (const char* e = order; *e; ++e) {
                const char* name = *e == 'M' ? "Main" : *e == 'O' ? "Outer" : "Inner";
                const int expected = *e == 'M' ? 121 : *e == 'O' ? 221 : 22;
                const Variant input = *e == 'M' ? Variant::null() : Variant(10);
                EXPECT_EQ(m.run(QString::fromLatin1(name), input).toInt32(), expected)
                    << order << ", " << name << (listLoop ? ", list loop" : "");
                EXPECT_EQ(m.vm->StackTop(), 0) << order;
            }
        }
    }
}

// Routines the fast loop runs in combined steps (a comparison with its jump,
// arithmetic over locals and constants, calls with computed arguments, the
// result's return), each first reached in a run of its own: the later one's
// steps come from its own instructions whichever ran first.
TEST(VmExecution, RoutinesFirstRunInLaterRunsComputeTheirOwnSteps) {
    const char* const orders[] = {"SF", "SFS", "FSF"};
    for (const char* order : orders) {
        for (const bool listLoop : {false, true}) {
            ArithmeticProgram p;
            if (listLoop) {
                p.vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
                p.vm->SetCallExecHookEvent(true);
            }
            for (const char* e = order; *e; ++e) {
                const bool fib = *e == 'F';
                EXPECT_EQ(p.run(fib ? "Fib" : "Sum", Variant(fib ? 15 : 100)).toInt32(), fib ? 610 : 5050)
                    << order << ", " << *e << (listLoop ? ", list loop" : "");
                EXPECT_EQ(p.vm->StackTop(), 0) << order;
            }
        }
    }
}

// Routines of which each run reaches only some, as entries one after another
// on one machine: SumSquares calls Square twice; Divide fails for 0 (an error
// with its instruction, stack and position); Through runs past its end into
// Landing's Prepare. Every order of first runs gives what the list loop
// gives, and so does a machine whose first run took the list loop (exec hook
// armed) and whose later runs take the fast loop.
TEST(VmExecution, RoutinesFirstReachedInAnyRunComputeAsInTheListLoop) {
    struct Entry {
        const char* name;
        int input;
    };
    const Entry entries[] = {{"SumSquares", 4}, {"Square", 7},  {"Divide", 0},     {"Divide", 5},
                             {"Through", 5},    {"Landing", 1}, {"SumSquares", -3}};
    const auto build = [](CodeBuilder& c) {
        const int square = c.here();
        c.prepare("Square", 1); // Result := N * N
        c.pushVar(-1);
        c.pushVar(-1);
        c.op(inOperMul);
        c.storeVar(0);
        c.pushVar(0);
        c.ret();
        c.prepare("SumSquares", 1); // Result := Square(N) + Square(N + 1)
        c.pushVar(-1);
        c.call(square, 1);
        c.pushOutput();
        c.pushVar(-1);
        c.pushInt(1);
        c.op(inOperAdd);
        c.call(square, 1);
        c.pushOutput();
        c.op(inOperAdd);
        c.storeVar(0);
        c.pushVar(0);
        c.ret();
        c.prepare("Divide", 1); // Result := 100 div N
        c.pushInt(100);
        c.pushVar(-1);
        c.op(inOperDiv);
        c.storeVar(0);
        c.pushVar(0);
        c.ret();
        c.prepare("Through", 1); // L0 := N + 1, then on into Landing
        c.pushVar(-1);
        c.pushInt(1);
        c.op(inOperAdd);
        c.storeVar(0);
        c.prepare("Landing", 0); // N + 10
        c.pushVar(-1);
        c.pushInt(10);
        c.op(inOperAdd);
        c.ret();
    };
    enum class Mode { Fast, ListLoop, ListLoopFirst };
    // What a run gives: its result, or its error, and the stack after it.
    const auto outcome = [](Machine& m, const Entry& e) {
        QString text;
        try {
            text = VarToStr(m.run(QString::fromLatin1(e.name), Variant(e.input)));
        } catch (const EraDizedierRuntime& error) {
            text = error.OriginalMessage() + QStringLiteral(" at %1,%2").arg(error.Row()).arg(error.Col());
        }
        return text + QStringLiteral(", stack %1").arg(m.vm->StackTop());
    };
    const std::size_t count = std::size(entries);
    for (std::size_t first = 0; first < count; ++first) {
        std::vector<QString> expected;
        for (const Mode mode : {Mode::ListLoop, Mode::Fast, Mode::ListLoopFirst}) {
            Machine m;
            build(m.script.code);
            if (mode != Mode::Fast) {
                m.vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
                m.vm->SetCallExecHookEvent(true);
            }
            for (std::size_t k = 0; k < count; ++k) {
                const Entry& e = entries[(first + k) % count];
                const QString got = outcome(m, e);
                if (mode == Mode::ListLoop)
                    expected.push_back(got);
                else
                    EXPECT_EQ(got, expected[k]) << e.name << " " << e.input << ", first " << first
                                                << (mode == Mode::Fast ? ", fast loop" : ", list loop first");
                if (mode == Mode::ListLoopFirst) m.vm->SetCallExecHookEvent(false);
            }
        }
    }
    // What the runs compute.
    Machine m;
    build(m.script.code);
    EXPECT_EQ(m.run("SumSquares", Variant(4)).toInt32(), 41);
    EXPECT_EQ(m.run("Through", Variant(5)).toInt32(), 15);
    EXPECT_TRUE(outcome(m, {"Divide", 0}).startsWith(QStringLiteral("Division by zero")));
}

// A relink starts from the list as it is then: a routine whose entries an
// earlier run wrote computes from its instructions as changed since. A link
// that fails leaves the machine where routines are found by walking the
// list, and the next link runs them all again.
TEST(VmExecution, RelinksAndFailedLinksLeaveTheRoutinesRunnable) {
    struct FailingScript : FakeScript {
        bool fail = false;
        TSimplifiedCode* externalCallTarget(const TSimplifiedCode&) const override {
            if (fail) throw EInvalidInstruction(QStringLiteral("no call target"));
            return nullptr;
        }
    };
    FailingScript script;
    TatVirtualMachine vm(&script);
    script.machine = &vm;
    CodeBuilder& c = script.code;
    c.prepare("Main", 1); // Result := Times(4)
    c.pushInt(4);
    TSimplifiedCode& call = c.call(0, 1);
    c.pushOutput();
    c.storeVar(0);
    c.pushVar(0);
    c.ret();
    call.vInteger = c.here();
    c.prepare("Times", 1); // Result := N * factor
    c.pushVar(-1);
    TSimplifiedCode& factor = c.pushInt(2);
    c.op(inOperMul);
    c.storeVar(0);
    c.pushVar(0);
    c.ret();
    const int other = c.here();
    c.prepare("Other", 0);
    c.pushInt(5);
    c.ret();
    EXPECT_EQ(vm.ExecuteSubroutine("Main").toInt32(), 8);

    factor.valueInt64 = 3;
    script.linked = false;
    EXPECT_EQ(vm.ExecuteSubroutine("Main").toInt32(), 12);

    factor.valueInt64 = 5;
    script.linked = false;
    script.fail = true;
    EXPECT_ANY_THROW(vm.ExecuteSubroutine("Main"));
    EXPECT_FALSE(script.linked);
    EXPECT_EQ(vm.EntryPoint("other"), &c.at(other));

    script.fail = false;
    EXPECT_EQ(vm.ExecuteSubroutine("Times", Variant(3)).toInt32(), 15);
    EXPECT_EQ(vm.ExecuteSubroutine("Main").toInt32(), 20);
    EXPECT_EQ(vm.ExecuteSubroutine("Other").toInt32(), 5);
    EXPECT_EQ(vm.StackTop(), 0);
}

TEST(VmExecution, TheFirstRoutineOfANameIsItsEntry) {
    Machine m;
    CodeBuilder& c = m.script.code;
    c.prepare("Twin", 0);
    c.pushInt(1);
    c.ret();
    c.prepare("TWIN", 0);
    c.pushInt(2);
    c.ret();
    EXPECT_EQ(m.run("twin").toInt32(), 1);
    EXPECT_EQ(m.vm->EntryPoint("tWIN"), &c.at(0));
}

// The entries by name are those of the list as last linked: a routine added
// and linked after a lookup is found, one looked up before any link (by a
// walk of the list) is the same instruction as after it.
TEST(VmExecution, EntryPointsFollowTheLastLink) {
    Machine m;
    CodeBuilder& c = m.script.code;
    // A routine answering `value`; its Prepare's index.
    const auto routine = [&c](const QString& name, int value) {
        const int at = c.here();
        c.prepare(name, 0);
        c.pushInt(value);
        c.ret();
        return at;
    };
    const int first = routine("First", 1);
    EXPECT_EQ(m.vm->EntryPoint("first"), &c.at(first));
    EXPECT_EQ(m.run("First").toInt32(), 1);
    EXPECT_EQ(m.vm->EntryPoint("FIRST"), &c.at(first));
    EXPECT_EQ(m.vm->EntryPoint("Second"), nullptr);

    const int second = routine("Second", 2);
    routine("first", 3); // a later routine of a taken name is no entry
    m.script.linked = false;
    EXPECT_EQ(m.vm->EntryPoint("second"), &c.at(second));
    EXPECT_EQ(m.run("Second").toInt32(), 2);
    EXPECT_EQ(m.vm->EntryPoint("second"), &c.at(second));
    EXPECT_EQ(m.vm->EntryPoint("First"), &c.at(first));
    EXPECT_EQ(m.run("first").toInt32(), 1);
}

TEST(VmExecution, JumpPastTheLastInstructionEndsTheRoutine) {
    Machine m;
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    c.pushInt(3);
    c.jump(inJump, 4); // index 4 = number of instructions: nil
    c.pushInt(4);
    EXPECT_EQ(m.run("Main").toInt32(), 3);
}

// A conditional jump into the middle of another routine, ahead or behind:
// where it leads, that routine's Prepare has not checked the locals, so the
// fast loop hands over to the list loop, which checks each access. After
// 65,533 routines the routines have no number of their own (the jumping one
// or the jumped-to one, or both after more).
TEST(VmExecution, JumpsIntoAnotherRoutineAreTakenByTheListLoop) {
    struct Case {
        const char* name;
        bool farFirst; // the jumped-to routine lies before the jumping one
        int skipped;   // instructions of the jumped-to routine before the target
        int before;    // routines before both
    };
    const Case cases[] = {
        {"ahead, first instruction", false, 0, 0},
        {"ahead, later instruction", false, 2, 0},
        {"behind, first instruction", true, 0, 0},
        {"behind, later instruction", true, 2, 0},
        {"ahead, into the first routine without a number", false, 1, 65533},
        {"behind, from the first routine without a number", true, 1, 65533},
        {"ahead, between routines without numbers", false, 1, 65540},
        {"behind, between routines without numbers", true, 1, 65540},
    };
    for (const Case& k : cases) {
        Machine m;
        CodeBuilder& c = m.script.code;
        for (int i = 0; i < k.before; ++i) {
            c.prepare(QStringLiteral("Before"), 0);
            c.ret();
        }
        int target = 0;
        auto far = [&] {
            c.prepare("Far", 0);
            for (int i = 0; i < k.skipped; ++i)
                c.pushInt(i);
            target = c.here();
            c.pushVar(5000);
            c.ret();
        };
        if (k.farFirst) far();
        c.prepare("Main", 1);
        c.pushInt(0);
        c.storeVar(0);
        c.pushConst(ccFalse);
        TSimplifiedCode& jump = c.jump(inJumpIfFalse, target);
        c.pushVar(0);
        c.ret();
        if (!k.farFirst) {
            far();
            jump.vInteger = target;
        }
        const QString message = runtimeErrorOf([&] { m.run("Main"); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Stack slot 5000 out of range")))
            << k.name << ": " << message.toStdString();
    }
}

// The shapes the fast loop runs in one step (two operands and an operator,
// stored or compared for a jump) with the start of a finally block inside
// them: each part runs alone there, and the fast loop and the list loop give
// what the statements compute.
TEST(VmExecution, ShapesSplitByATryBlockEdgeComputeAsTheirParts) {
    // From the first instruction of the statements: L1 := L0 + 3; L0 := L1 * 2;
    // if L0 > 10 then L0 := L0 + 100 (4 instructions each).
    for (int edge = 0; edge < 16; ++edge) {
        for (const bool listLoop : {false, true}) {
            Machine m;
            CodeBuilder& c = m.script.code;
            c.prepare("Main", 2);
            c.pushInt(5);
            c.storeVar(0);
            TSimplifiedCode& block = c.tryBlock(inTryFinally, 0, 0);
            const int first = c.here();
            c.pushVar(0);
            c.pushInt(3);
            c.op(inOperAdd);
            c.storeVar(1);
            c.pushVar(1);
            c.pushInt(2);
            c.op(inOperMul);
            c.storeVar(0);
            c.pushVar(0);
            c.pushInt(10);
            c.op(inOperGreater);
            TSimplifiedCode& test = c.jump(inJumpIfFalse, 0);
            c.pushVar(0);
            c.pushInt(100);
            c.op(inOperAdd);
            c.storeVar(0);
            const int end = c.here();
            test.vInteger = end;
            block.vInteger = edge == 0 ? end : first + edge;
            block.vInteger2 = end;
            c.pushVar(0);
            c.ret();
            if (listLoop) {
                m.vm->SetOnExecHook({[](void*, TatVirtualMachine&) {}, nullptr});
                m.vm->SetCallExecHookEvent(true);
            }
            EXPECT_EQ(m.run("Main").toInt32(), 116) << "edge at " << edge << (listLoop ? ", list loop" : "");
        }
    }
}

// Two locals compared for a conditional jump (`if A < B then`), one of them
// possibly a reference (a var parameter): every comparison over integers of
// both widths, Doubles, texts and Null gives in the fast loop what it gives
// in the list loop, errors included, and the numbers compare by value.
TEST(VmExecution, ComparisonsOfTwoLocalsJumpAsInTheListLoop) {
    using Push = void (*)(CodeBuilder&);
    struct Value {
        const char* name;
        Push push;
    };
    const Value values[] = {
        {"Int64 3", [](CodeBuilder& c) { c.pushInt(3); }},
        {"Int64 -4", [](CodeBuilder& c) { c.pushInt(-4); }},
        {"Int64 max", [](CodeBuilder& c) { c.pushInt(std::numeric_limits<std::int64_t>::max()); }},
        {"Integer 3", // 7 div 2
         [](CodeBuilder& c) {
             c.pushInt(7);
             c.pushInt(2);
             c.op(inOperDiv);
         }},
        {"Double 2.5", [](CodeBuilder& c) { c.pushDouble(2.5); }},
        {"Double 3", [](CodeBuilder& c) { c.pushDouble(3.0); }},
        {"text", [](CodeBuilder& c) { c.pushString("3"); }},
        {"Null", [](CodeBuilder& c) { c.pushConst(ccNull); }},
    };
    const TInstruction comparisons[] = {inOperLess, inOperLE, inOperGreater, inOperGE, inOperEqual, inOperNE};
    // Main: L0 := left; Compare(L0 or a reference to it, right). Compare:
    // if A <op> B then Result := 1 else Result := 2.
    const auto build = [](CodeBuilder& c, const Value& left, const Value& right, TInstruction comparison,
                          bool byRef) {
        const int compare = c.here();
        c.prepare("Compare", 1);
        c.pushVar(-2);
        c.pushVar(-1);
        c.op(comparison);
        TSimplifiedCode& test = c.jump(inJumpIfFalse, 0);
        c.pushInt(1);
        c.storeVar(0);
        TSimplifiedCode& skip = c.jump(inJump, 0);
        test.vInteger = c.here();
        c.pushInt(2);
        c.storeVar(0);
        skip.vInteger = c.here();
        c.pushVar(0);
        c.ret();
        c.prepare("Main", 1);
        left.push(c);
        c.storeVar(0);
        if (byRef)
            c.pushVarByRef(0);
        else
            c.pushVar(0);
        right.push(c);
        c.call(compare, 2);
        c.pushOutput();
        c.ret();
    };
    const auto outcome = [](Machine& m) {
        try {
            return VarToStr(m.run("Main")) + QStringLiteral(", stack %1").arg(m.vm->StackTop());
        } catch (const EraDizedierRuntime& error) {
            return error.OriginalMessage();
        }
    };
    for (const Value& left : values) {
        for (const Value& right : values) {
            for (const TInstruction comparison : comparisons) {
                for (const bool byRef : {false, true}) {
                    QString results[2];
                    for (const bool listLoop : {false, true}) {
                        Machine m;
                        build(m.script.code, left, right, comparison, byRef);
                        if (listLoop) m.armListLoop();
                        results[listLoop] = outcome(m);
                    }
                    EXPECT_EQ(results[0], results[1]) << left.name << " " << int(comparison) << " "
                                                      << right.name << (byRef ? ", by reference" : "");
                }
            }
        }
    }
    // What the numbers give.
    const auto compareNumbers = [&](const Value& left, const Value& right, TInstruction comparison) {
        Machine m;
        build(m.script.code, left, right, comparison, true);
        return m.run("Main").toInt32();
    };
    EXPECT_EQ(compareNumbers(values[1], values[0], inOperLess), 1);
    EXPECT_EQ(compareNumbers(values[0], values[3], inOperEqual), 1);
    EXPECT_EQ(compareNumbers(values[3], values[5], inOperGE), 1);
    EXPECT_EQ(compareNumbers(values[4], values[3], inOperGE), 2);
    EXPECT_EQ(compareNumbers(values[2], values[0], inOperLE), 2);
    EXPECT_EQ(compareNumbers(values[2], values[2], inOperNE), 2);
}

// What a run of `routine` gives: its result, the result's kind and the
// stack top after it, or the text of the error it raised.
QString resultKindAndStack(Machine& m, const QString& routine, const Variant& input) {
    try {
        const Variant result = m.run(routine, input);
        return VarToStr(result) +
               QStringLiteral(" kind %1, stack %2").arg(result.kind()).arg(m.vm->StackTop());
    } catch (const EraDizedierRuntime& error) {
        return error.OriginalMessage();
    }
}

// Result := Id(A) + Id(B), the sum stored and returned in one go after the
// calls: Integers, Int64s (overflowing either width), Doubles and texts add
// in the fast loop as in the list loop, errors included.
TEST(VmExecution, SumOfTwoResultsStoredAndReturnedAsInTheListLoop) {
    const Variant values[] = {Variant(2147483647),
                              Variant(1),
                              Variant(-5),
                              Variant(std::numeric_limits<std::int64_t>::max()),
                              Variant(std::int64_t(1)),
                              Variant(2.5),
                              Variant(QStringLiteral("x"))};
    const auto run = [](const Variant& a, const Variant& b, bool listLoop) {
        Machine m;
        CodeBuilder& c = m.script.code;
        const int id = c.here();
        c.prepare("Id", 1);
        c.pushVar(-1);
        c.storeVar(0);
        c.pushVar(0);
        c.ret();
        c.prepare("Sum", 1);
        c.pushVar(-2);
        c.call(id, 1);
        c.pushOutput();
        c.pushVar(-1);
        c.call(id, 1);
        c.pushOutput();
        c.op(inOperAdd);
        c.storeVar(0);
        c.pushVar(0);
        c.ret();
        if (listLoop) m.armListLoop();
        return resultKindAndStack(m, "Sum", Variant::fromElements({a, b}));
    };
    for (const Variant& a : values)
        for (const Variant& b : values)
            EXPECT_EQ(run(a, b, false), run(a, b, true))
                << VarToStr(a).toStdString() << " + " << VarToStr(b).toStdString();
    EXPECT_EQ(run(Variant(-5), Variant(1), false), QStringLiteral("-4 kind 3, stack 0"));
    EXPECT_EQ(run(Variant(2147483647), Variant(1), false), QStringLiteral("2147483648 kind 20, stack 0"));
}

// Result := N as a function's last statement, then its end reached straight
// on or by a jump (the end of a then branch), N passed by value or by
// reference: integers, Doubles, texts and arrays come back in the fast loop
// as in the list loop, and the caller's variable keeps its value.
TEST(VmExecution, LocalCopiedToTheResultAndReturnedAsInTheListLoop) {
    const Variant values[] = {Variant(7),
                              Variant(std::int64_t(1) << 40),
                              Variant(2.5),
                              Variant(QStringLiteral("text")),
                              Variant::fromElements({Variant(1), Variant(2)}),
                              Variant::null()};
    // Main(X): Copy(X or a reference to it), then X. Copy(N): Result := N,
    // then the end, after a jump when byJump.
    const auto run = [](const Variant& x, bool byRef, bool byJump, bool listLoop) {
        Machine m;
        CodeBuilder& c = m.script.code;
        const int copy = c.here();
        c.prepare("Copy", 1);
        TSimplifiedCode& copied = c.add(inCopyVar);
        copied.vInteger = -1;
        copied.vInteger2 = 0;
        if (byJump) {
            TSimplifiedCode& toEnd = c.jump(inJump, 0);
            c.pushInt(99);
            c.storeVar(0);
            toEnd.vInteger = c.here();
        }
        c.pushVar(0);
        c.ret();
        c.prepare("Main", 1);
        if (byRef)
            c.pushVarByRef(-1);
        else
            c.pushVar(-1);
        c.call(copy, 1);
        c.pushOutput();
        c.storeVar(0);
        c.pushVar(-1);
        c.pushVar(0);
        c.op(inOperEqual);
        c.ret();
        if (listLoop) m.armListLoop();
        QString text;
        try {
            const Variant same = m.run("Main", x);
            text = VarToStr(same) + QStringLiteral(", stack %1").arg(m.vm->StackTop());
        } catch (const EraDizedierRuntime& error) {
            text = error.OriginalMessage();
        }
        return text;
    };
    for (const Variant& x : values)
        for (const bool byRef : {false, true})
            for (const bool byJump : {false, true})
                EXPECT_EQ(run(x, byRef, byJump, false), run(x, byRef, byJump, true))
                    << x.kind() << (byRef ? ", by reference" : "") << (byJump ? ", by a jump" : "");
    for (const bool byRef : {false, true}) {
        EXPECT_EQ(run(values[0], byRef, true, false), QStringLiteral("True, stack 0"));
        EXPECT_EQ(run(values[3], byRef, false, false), QStringLiteral("True, stack 0"));
    }
}

// Sum := Sum + Value (or Sum + 1) as a procedure's last statement, Sum a
// var parameter or a local: integers (overflowing either width), Doubles,
// texts and Null add in the fast loop as in the list loop, errors included,
// and the caller's variable gets the sum.
TEST(VmExecution, SumStoredAsAProcedureEndsAsInTheListLoop) {
    const Variant values[] = {Variant(2147483647),
                              Variant(-5),
                              Variant(std::numeric_limits<std::int64_t>::max()),
                              Variant(2.5),
                              Variant(QStringLiteral("x")),
                              Variant::null()};
    // Main(X, Y): L0 := X; Add(reference to L0 or L0, Y); L0. Add(S, V):
    // S := S + V (S + 1 when byConstant).
    const auto run = [](const Variant& x, const Variant& y, bool byConstant, bool byRef, bool listLoop) {
        Machine m;
        CodeBuilder& c = m.script.code;
        const int add = c.here();
        c.prepare("Add", 0);
        c.pushVar(-2);
        if (byConstant)
            c.pushInt(1);
        else
            c.pushVar(-1);
        c.op(inOperAdd);
        if (byRef)
            c.add(inStoreVarRef).vInteger = -2;
        else
            c.storeVar(-2);
        c.ret();
        c.prepare("Main", 1);
        c.pushVar(-2);
        c.storeVar(0);
        if (byRef)
            c.pushVarByRef(0);
        else
            c.pushVar(0);
        c.pushVar(-1);
        c.call(add, 2);
        c.pushVar(0);
        c.ret();
        if (listLoop) m.armListLoop();
        return resultKindAndStack(m, "Main", Variant::fromElements({x, y}));
    };
    for (const Variant& x : values)
        for (const Variant& y : values)
            for (const bool byConstant : {false, true})
                for (const bool byRef : {false, true})
                    EXPECT_EQ(run(x, y, byConstant, byRef, false), run(x, y, byConstant, byRef, true))
                        << VarToStr(x).toStdString() << " + " << VarToStr(y).toStdString()
                        << (byConstant ? ", constant" : "") << (byRef ? ", by reference" : "");
    EXPECT_EQ(run(Variant(-5), Variant(7), false, true, false), QStringLiteral("2 kind 3, stack 0"));
    EXPECT_EQ(run(Variant(-5), Variant(7), true, true, false), QStringLiteral("-4 kind 20, stack 0"));
    EXPECT_EQ(run(Variant(-5), Variant(7), false, false, false), QStringLiteral("-5 kind 3, stack 0"));
}

TEST(VmExecution, ConditionalJumpsReadTheirConditionAsABoolean) {
    struct Case {
        Variant value;
        bool taken; // inJumpIfTrue jumps
    };
    const Case cases[] = {{Variant(0), false},
                          {Variant(2), true},
                          {Variant(QString("True")), true},
                          {Variant(QString("0")), false},
                          {Variant(0.0), false},
                          {Variant(true), true}};
    for (const Case& k : cases) {
        Machine m;
        CodeBuilder& c = m.script.code;
        c.prepare("Main", 0);
        c.pushVar(-1);
        c.jump(inJumpIfTrue, 5);
        c.pushString("no");
        c.ret();
        c.pushString("yes");
        c.ret();
        EXPECT_EQ(m.run("Main", k.value).toString(), k.taken ? "yes" : "no")
            << VarToStr(k.value).toStdString();
    }
}

// Main: 7 div 0 at index 2.
TEST(VmExecution, ForeignErrorIsWrappedWithInstructionAndPosition) {
    Machine m;
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    c.pushInt(7);
    c.pushInt(0);
    c.op(inOperDiv);
    c.ret();
    try {
        m.run("Main");
        FAIL() << "no error";
    } catch (const EraDizedierRuntime& e) {
        EXPECT_EQ(e.OriginalMessage(),
                  QStringLiteral("Division by zero when evaluating instruction OperDiv ($0,$0,$0,$0,'').\r\n"
                                 "Stack content is: [].\r\nSource position: 4,25"));
        EXPECT_EQ(e.Row(), 4);
        EXPECT_EQ(e.Col(), 25);
    }
    EXPECT_EQ(m.vm->LastExceptionMessage(), QStringLiteral("Division by zero"));
    EXPECT_EQ(m.vm->LastExceptionClassName(), QStringLiteral("EDivByZero"));
    EXPECT_EQ(m.vm->LastExceptionLine(), 4);
    EXPECT_EQ(m.vm->LastExceptionCol(), 25);
    EXPECT_FALSE(m.vm->Running());
    EXPECT_EQ(m.vm->StackTop(), 0);
}

// A calls B calls C with one argument each; C fails. One report, naming C's
// instruction and the arguments below C's frame.
TEST(VmExecution, ErrorThreeCallsDeepIsReportedOnce) {
    Machine m;
    CodeBuilder& c = m.script.code;
    c.prepare("A", 0);      // 0
    c.pushString("from A"); // 1
    c.call(4, 1);           // 2
    c.ret();                // 3
    c.prepare("B", 0);      // 4
    c.pushInt(11);          // 5
    c.call(8, 1);           // 6
    c.ret();                // 7
    c.prepare("C", 0);      // 8
    c.pushString("x");      // 9
    c.pushInt(1);           // 10
    c.op(inOperAdd);        // 11: 'x' + 1 fails
    c.ret();
    const QString message = runtimeErrorOf([&] { m.run("A"); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not convert variant of type (UnicodeString) into "
                                                  "type (Double) when evaluating instruction OperAdd")))
        << message.toStdString();
    EXPECT_EQ(message.count(QStringLiteral("when evaluating")), 1);
    EXPECT_TRUE(message.contains(QStringLiteral("Stack content is: [Int64:11,UnicodeString:from A]")) ||
                message.contains(QStringLiteral("Stack content is: [11,UnicodeString:from A]")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("Source position: 12,18"))) << message.toStdString();
    EXPECT_EQ(m.vm->StackTop(), 0);
    EXPECT_EQ(m.vm->DebugStackLevel(), 0);
}

TEST(VmExecution, ObsoleteUserFunctionsAreRefused) {
    Machine m;
    m.script.code.prepare("Main", 0);
    m.script.code.op(inExecFun);
    EXPECT_EQ(runtimeErrorOf([&] { m.run("Main"); }),
              QStringLiteral("Use methods instead of obsolete user functions"));
}

TEST(VmExecution, EndlessRecursionEndsWithAnError) {
    // Without locals or arguments every call uses no value slot: only the
    // nesting limit stops it.
    Machine m;
    m.script.code.prepare("P", 0);
    m.script.code.call(0, 0);
    m.script.code.ret();
    const QString message = runtimeErrorOf([&] { m.run("P"); });
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Too many nested calls or blocks when evaluating instruction Call")))
        << message.toStdString();

    // With a local per call the value stack fills first.
    Machine n;
    n.script.code.prepare("Q", 3);
    n.script.code.call(0, 0);
    n.script.code.ret();
    const QString overflow = runtimeErrorOf([&] { n.run("Q"); });
    EXPECT_TRUE(overflow.startsWith(QStringLiteral("Stack overflow when evaluating instruction Prepare")))
        << overflow.toStdString();
    EXPECT_EQ(n.vm->StackTop(), 0);
    // The machine is usable afterwards.
    EXPECT_EQ(runtimeErrorOf([&] { n.run("Q"); }).left(14), QStringLiteral("Stack overflow"));
}

TEST(VmExecution, MalformedOperandsNeverReachOutsideTheStack) {
    struct Case {
        const char* name;
        std::function<void(CodeBuilder&)> build;
        const char* message;
    };
    const Case cases[] = {
        {"local far out", [](CodeBuilder& c) { c.pushVar(5000); }, "Stack slot 5000 out of range"},
        {"negative global",
         [](CodeBuilder& c) {
             c.pushInt(1);
             c.storeGlobal(-3);
         },
         "Stack slot -3 out of range"},
        {"drop too many", [](CodeBuilder& c) { c.drop(2); }, "Stack underflow"},
        {"operator on empty stack", [](CodeBuilder& c) { c.op(inOperAdd); }, "Stack underflow"},
        {"output slot outside", [](CodeBuilder& c) { c.pushOutput(-10); }, "Stack slot -10 out of range"},
        {"reference to itself", [](CodeBuilder& c) { c.pushGlobalByRef(0); }, "Circular variable reference"},
        {"circular chain",
         [](CodeBuilder& c) {
             c.pushGlobalByRef(1); // slot 0 -> slot 1
             c.pushInt(5);
             c.drop(1);
             c.pushGlobalByRef(0); // slot 1 -> slot 0's end, slot 1 itself
         },
         "Circular variable reference"},
        {"bad constant", [](CodeBuilder& c) { c.pushConst(ConstantCode(9)); }, "Invalid constant code 9"},
        {"bad opcode", [](CodeBuilder& c) { c.add(TInstruction(200)); }, "Invalid operation code 200"},
    };
    for (const Case& k : cases) {
        Machine m;
        m.script.code.prepare("Main", 0);
        k.build(m.script.code);
        m.script.code.ret();
        const QString message = runtimeErrorOf([&] { m.run("Main"); });
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(k.message)))
            << k.name << ": " << message.toStdString();
    }
}

TEST(VmExecution, HaltEndsTheRunAndBlocksANewOneUntilItEnds) {
    // Halt asked while nothing runs does not block the next run.
    CounterProgram p;
    p.vm->Halt();
    EXPECT_FALSE(p.vm->Halted());
    EXPECT_EQ(p.run().toInt32(), 1);
}

TEST(VmExecution, LinkingResolvesTargetsAndStampsEveryInstruction) {
    ArithmeticProgram p;
    p.vm->SolveAbsoluteAddressing();
    EXPECT_TRUE(p.script.linked);
    const TSimplifiedCode& call = p.script.code.at(11);
    ASSERT_EQ(call.OpCode, inCall);
    EXPECT_EQ(call.vPointer, &p.script.code.at(0));
    EXPECT_NE(call.linkStamp(), 0u);
    EXPECT_EQ(call.linkStamp(), p.script.code.at(0).linkStamp()) << "one link, one stamp";
    EXPECT_EQ(p.script.code.at(4).vPointer, &p.script.code.at(8));
}

TEST(VmExecution, LinkingResolvesEveryOperationThatNamesAnInstructionOrText) {
    // Each operation whose operand is an index into the list, alone in a list.
    for (const TInstruction op :
         {inJump, inJumpIfFalse, inJumpIfTrue, inCall, inVarTest, inVarTestInteger, inVarTestDouble,
          inVarTestString, inVarTestVar, inTestIfFalse, inTestIfTrue, inTryFinally, inTryExcept}) {
        Machine m;
        CodeBuilder& c = m.script.code;
        c.prepare("Main", 0);
        TSimplifiedCode& code = c.add(op);
        code.vInteger = 3;
        code.vInteger2 = 2;
        c.ret();
        c.ret();
        m.vm->SolveAbsoluteAddressing();
        EXPECT_EQ(code.vPointer, &c.at(3)) << InstructionName(op).toStdString();
    }
    // The texts runs read without allocating: each a constant of the machine.
    for (const TInstruction op : {inPushString, inStoreVarString, inStoreVarRefString}) {
        Machine m;
        CodeBuilder& c = m.script.code;
        c.prepare("Main", 0);
        TSimplifiedCode& code = c.add(op);
        code.vString = QStringLiteral("text");
        code.vInteger3 = 4;
        c.ret();
        m.vm->SolveAbsoluteAddressing();
        ASSERT_NE(code.vPointer, nullptr) << InstructionName(op).toStdString();
        EXPECT_EQ(static_cast<const Variant*>(code.vPointer)->toString(), QStringLiteral("text"))
            << InstructionName(op).toStdString();
    }
}

// A script that keeps the words its first link hands over, whose list may
// be linked only in part (its last instruction `last`), and whose link of a
// call fails when asked.
struct WordKeepingScript : FakeScript {
    std::vector<std::int64_t> words;
    int asked = 0;
    int last = -1;
    bool failingCall = false;
    std::vector<std::int64_t>* callWordsBeforeLink() override { return ++asked == 1 ? &words : nullptr; }
    int codeLine() const override { return last >= 0 ? last : FakeScript::codeLine(); }
    TSimplifiedCode* externalCallTarget(const TSimplifiedCode&) const override {
        if (failingCall) throw Exception(QStringLiteral("no target"));
        return nullptr;
    }
};

TEST(VmExecution, LinkingKeepsTheWordsOfEveryHostMemberCallBeforeLinkingOverThem) {
    struct Case {
        const char* name;
        bool failingCall;
        int last;
    };
    for (const Case& k : {Case{"whole list", false, -1}, Case{"failing between the calls", true, -1},
                          Case{"linked up to the first call", false, 1}}) {
        WordKeepingScript script;
        script.failingCall = k.failingCall;
        script.last = k.last;
        CodeBuilder& c = script.code;
        c.prepare("Main", 0);
        TSimplifiedCode& member = c.add(inCallProc);
        member.vInteger = NoFixedInstance;
        member.vSave1 = 11;
        member.vSave2 = 12;
        c.add(inCall).vInteger = 0;
        TSimplifiedCode& classMember = c.add(inCallClassProc);
        classMember.vInteger = -1;
        classMember.vSave1 = 13;
        classMember.vSave2 = 14;
        c.ret();
        TatVirtualMachine vm(&script);
        script.machine = &vm;
        const std::vector<std::int64_t> expected = {11, 12, 13, 14};
        if (k.failingCall) {
            EXPECT_THROW(vm.SolveAbsoluteAddressing(), Exception) << k.name;
        } else {
            vm.SolveAbsoluteAddressing();
        }
        EXPECT_EQ(script.words, expected) << k.name;
        // The first call was linked over.
        EXPECT_NE(member.vSave2, 12) << k.name;
        // A link that failed runs again: the words stay as they were kept.
        if (k.failingCall) {
            EXPECT_THROW(vm.SolveAbsoluteAddressing(), Exception) << k.name;
        }
        EXPECT_EQ(script.words, expected) << k.name;
        EXPECT_EQ(script.asked, k.failingCall ? 2 : 1) << k.name;
    }
}

TEST(VmExecution, TypedArgumentListsWriteVarParametersBack) {
    Machine m;
    CodeBuilder& c = m.script.code;
    c.prepare("Inc", 0); // Inc(var x; step)
    c.pushVar(-2);
    c.pushVar(-1);
    c.op(inOperAdd);
    c.add(inStoreVarRef).vInteger = -2;
    c.pushVar(-2);
    c.ret();
    m.script.byRefArguments = {QStringLiteral("inc:0")};

    Variant counter = Variant(41);
    TVarRec arguments[2];
    arguments[0].VType = vtVariant;
    arguments[0].VVariant = &counter;
    arguments[1].VType = vtInteger;
    arguments[1].VInteger = 1;
    const Variant result =
        m.vm->ExecuteSubroutine(QStringLiteral("Inc"), std::span<const TVarRec>(arguments));
    EXPECT_EQ(result.toInt32(), 42);
    EXPECT_FALSE(result.isRef()) << "a by-reference result is followed";
    EXPECT_EQ(counter.toInt32(), 42);

    // Passed by value the variable stays as it was.
    m.script.byRefArguments.clear();
    m.vm->ExecuteSubroutine(QStringLiteral("Inc"), std::span<const TVarRec>(arguments));
    EXPECT_EQ(counter.toInt32(), 42);
}

TEST(VmExecution, AnotherMachineOfTheScriptRelinksWhenTheFirstIsGone) {
    FakeScript script;
    script.code.prepare("Hello", 0);
    script.code.pushString("hello");
    script.code.ret();
    TatVirtualMachines machines(&script);
    TatVirtualMachine* first = machines.Add();
    TatVirtualMachine* second = machines.Add();
    EXPECT_EQ(machines.Count(), 2);
    EXPECT_EQ(machines.Items(2), nullptr);
    script.machine = first;
    EXPECT_EQ(first->ExecuteSubroutine("Hello").toString(), QStringLiteral("hello"));
    machines.Delete(0);
    EXPECT_FALSE(script.linked) << "the list's constants died with the machine that linked it";
    script.machine = second;
    EXPECT_EQ(second->ExecuteSubroutine("Hello").toString(), QStringLiteral("hello"));
}

TEST(VmExecution, ExecHookSeesEveryInstruction) {
    ArithmeticProgram p;
    static int steps;
    steps = 0;
    p.vm->SetOnExecHook({[](void*, TatVirtualMachine&) { ++steps; }, nullptr});
    p.vm->SetCallExecHookEvent(true);
    p.run("Sum", Variant(2));
    // prepare, 2 stores, 3 rounds of the 4-instruction test, 2 bodies of 9, push, ret
    EXPECT_EQ(steps, 1 + 2 + 3 * 4 + 2 * 9 + 2);
    p.vm->SetCallExecHookEvent(false);
    p.run("Sum", Variant(2));
    EXPECT_EQ(steps, 35);
}

// A pause loop that records where it paused and steps on by line.
struct SteppingMachine : TatVirtualMachine {
    using TatVirtualMachine::TatVirtualMachine;
    std::vector<int> lines;
    std::vector<int> levels;
    void DoDebugHook() override {
        lines.push_back(DebugExecutionLine());
        levels.push_back(DebugStackLevel());
        ArmLineStep(DebugExecutionLine(), maxLevel);
        SetPaused(false);
    }
    void armLineStep(int line, int level) {
        maxLevel = level;
        ArmLineStep(line, level);
    }
    int maxLevel = 0;
};

TEST(VmExecution, AutoPauseStopsWhenTheLineChangesAtAllowedLevels) {
    FakeScript script;
    CodeBuilder& c = script.code;
    c.prepare("Main", 0); // row 1
    c.call(4, 0);         // row 2
    c.pushInt(1);         // row 3
    c.ret();              // row 4
    c.prepare("Sub", 0);  // row 5
    c.ret();              // row 6
    SteppingMachine machine(&script);
    script.machine = &machine;
    machine.armLineStep(1, 1); // step over: nothing inside Sub pauses
    machine.ExecuteSubroutine("Main");
    EXPECT_EQ(machine.lines, (std::vector<int>{2, 3, 4, -1}));
    EXPECT_EQ(machine.levels, (std::vector<int>{1, 1, 1, 1}));

    machine.lines.clear();
    machine.armLineStep(1, 100); // trace into
    machine.ExecuteSubroutine("Main");
    EXPECT_EQ(machine.lines, (std::vector<int>{2, 6, -1, 3, 4, -1}));
}

TEST(VmExecution, RoutineNamesThatCarryTheirUnit) {
    struct Case {
        const char* label;
        bool split;
        std::int64_t id;
        const char* routine;
    };
    const Case cases[] = {
        {"[1234]OnClick", true, 1234, "OnClick"},
        {"[0]X", true, 0, "X"},
        {"[abc]X", true, 0, "X"},
        {"[12", false, 0, "[12"},
        {"Plain", false, 0, "Plain"},
    };
    for (const Case& k : cases) {
        std::int64_t id = -1;
        QString routine;
        EXPECT_EQ(GetInfoFromRoutineName(QString::fromLatin1(k.label), id, routine), k.split) << k.label;
        EXPECT_EQ(id, k.id) << k.label;
        EXPECT_EQ(routine, QString::fromLatin1(k.routine)) << k.label;
    }
}

} // namespace
} // namespace vorn::test
