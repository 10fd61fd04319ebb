// Malformed instruction lists (random operation codes and operands) end in an
// exception or a result, never in a crash or an access outside the stacks.

#include "code_builder.h"

#include <gtest/gtest.h>

#include "engine/model/script_values.h"

#include <QRegularExpression>

#include <bit>
#include <functional>
#include <limits>
#include <random>

namespace vorn::test {
namespace {

// A random list whose jumps, tests, try blocks and calls only lead forward
// (so that every run ends) and that calls at most once (so that recursion
// stays linear): such a list runs on the machine's pre-decoded fast loop.
void forwardOnlyProgram(std::mt19937& random, FakeScript& script) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    script.globals = pick(0, 3);
    CodeBuilder& c = script.code;
    const int length = pick(5, 40);
    c.prepare("Main", pick(0, 3));
    bool called = false;
    // The shapes the fast loop runs in one step, among random instructions.
    const TInstruction common[] = {inPushVar,          inPushInteger,     inOperAdd,       inOperLess,
                                   inJumpIfFalse,      inStoreVar,        inPushGlobalVar, inOperMod,
                                   inPushGlobalIdxVar, inCopyVar,         inJump,          inStoreGlobalVar,
                                   inOperLE,           inStoreVarInteger, inPushOutput,    inCallProc,
                                   inCallClassProc,    inPushDouble,      inOperMul};
    for (int i = 1; i < length; ++i) {
        TInstruction op = pick(0, 2) == 0 ? TInstruction(pick(0, InstructionCount - 1))
                                          : common[pick(0, int(std::size(common)) - 1)];
        if (op == inBreakPoint || (op == inCall && called)) op = inDrop;
        called = called || op == inCall;
        TSimplifiedCode& code = c.add(op);
        const bool leadsSomewhere = op == inJump || op == inJumpIfFalse || op == inJumpIfTrue ||
                                    op == inTestIfFalse || op == inTestIfTrue || op == inTryFinally ||
                                    op == inTryExcept || (op >= inVarTest && op <= inVarTestVar);
        code.vInteger = op == inCall ? 0 : leadsSomewhere ? pick(i + 1, length + 2) : pick(-5, length + 2);
        code.vByte = std::uint8_t(pick(0, 10) == 0 ? 255 : pick(0, 4));
        code.vInteger1 = pick(0, 3) == 0 ? pick(0, 3) : 0;
        code.vSmallInt = std::int16_t(pick(0, 1));
        code.vInteger2 =
            op == inTryFinally || op == inTryExcept ? pick(i + 1, length + 2) : pick(-5, length + 2);
        code.vInteger3 = pick(-3, 8);
        if (op == inPushInteger || op == inStoreVarInteger) // the operand word holds the constant
            code.valueInt64 =
                pick(0, 4) == 0 ? std::numeric_limits<std::int64_t>::max() - pick(0, 2) : pick(-3, 8);
        if (op == inPushDouble) code.vDouble = pick(-4, 8) * 0.5;
        code.vSave2 = pick(0, 3) == 0 ? pick(1, 3) : pick(0, 1 << 20);
        code.vString = QStringLiteral("name%1").arg(pick(0, 9));
        code.vString2 = pick(0, 5) == 0 ? QStringLiteral("TatInternalObject0001") : QStringLiteral("TX");
    }
}

// A well-formed list of random expression statements over two plain
// locals, two plain globals and a global array: operands of every source
// (locals, globals, constants, Doubles, elements), chains of operators,
// results stored into variables and elements or compared for a jump. Values
// of other kinds, overflows, zero divisors and indexes outside the array
// come up among them.
void expressionProgram(std::mt19937& random, FakeScript& script) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    script.globals = 3;
    CodeBuilder& c = script.code;
    c.prepare("Main", 2);
    auto pushInteger = [&](std::int64_t value) { c.add(inPushInteger).valueInt64 = value; };
    auto pushValue = [&] {
        switch (pick(0, 5)) {
        case 0:
            c.add(inPushDouble).vDouble = pick(-4, 8) * 0.5;
            break;
        case 1:
            c.add(inPushString).vString = QStringLiteral("7");
            break;
        case 2:
            pushInteger(std::numeric_limits<std::int64_t>::max() - pick(0, 1));
            break;
        default:
            pushInteger(pick(-2, 9));
            break;
        }
    };
    // Slot 0 of the globals holds the array (indexes 0 .. 4); 1 and 2 are plain.
    pushInteger(4);
    c.add(inInitArray).vInteger = 1;
    c.add(inStoreGlobalVar).vInteger = 0;
    c.add(inDrop).vInteger = 1;
    auto element = [&](TInstruction op) {
        TSimplifiedCode& code = c.add(op);
        code.vInteger = 0;
        code.vByte = 1;
    };
    for (int slot = 0; slot < 2; ++slot) {
        pushValue();
        c.add(inStoreVar).vInteger = slot;
        pushValue();
        c.add(inStoreGlobalVar).vInteger = slot + 1;
    }
    for (int index = 0; index < 4; ++index) {
        pushValue();
        pushInteger(index);
        element(inStoreGlobalIdxVar);
    }
    const TInstruction operators[] = {inOperAdd, inOperSub, inOperMul, inOperDiv, inOperMod};
    std::function<void(int)> expression = [&](int depth) {
        switch (pick(0, depth > 2 ? 4 : 7)) {
        case 0:
            c.add(inPushVar).vInteger = pick(0, 1);
            break;
        case 1:
            c.add(inPushGlobalVar).vInteger = pick(1, 2);
            break;
        case 2:
            pushInteger(pick(-1, 5));
            break;
        case 3:
            c.add(inPushDouble).vDouble = pick(1, 6) * 0.5;
            break;
        case 4:
        case 5:
            expression(depth + 1);
            element(inPushGlobalIdxVar);
            break;
        default:
            expression(depth + 1);
            expression(depth + 1);
            c.add(operators[pick(0, int(std::size(operators)) - 1)]);
            break;
        }
    };
    std::vector<TSimplifiedCode*> exits;
    const int statements = pick(3, 12);
    for (int i = 0; i < statements; ++i) {
        switch (pick(0, 9)) {
        case 9: { // a scan: while an element at a local compares with a local, the local steps on
            const int index = pick(0, 1);
            const int head = c.here();
            c.add(inPushVar).vInteger = index;
            element(inPushGlobalIdxVar);
            c.add(inPushVar).vInteger = pick(0, 1);
            c.add(TInstruction(pick(inOperNE, inOperLess)));
            exits.push_back(&c.add(pick(0, 1) ? inJumpIfFalse : inJumpIfTrue));
            c.add(inPushVar).vInteger = index;
            const int size = pick(0, 5);
            pushInteger(size == 0 ? std::numeric_limits<std::int64_t>::max() - pick(0, 1) : pick(1, 2));
            c.add(pick(0, 1) ? inOperAdd : inOperSub);
            c.add(inStoreVar).vInteger = index;
            c.add(inJump).vInteger = head;
            break;
        }
        case 7: // a swap's moves: a local from an element at a local, an element at a local from a local
            c.add(inPushVar).vInteger = pick(0, 1);
            if (pick(0, 1)) {
                element(inPushGlobalIdxVar);
                c.add(inStoreVar).vInteger = pick(0, 1);
            } else {
                c.add(inPushVar).vInteger = pick(0, 1);
                element(inStoreGlobalIdxVar);
            }
            break;
        case 6: { // a loop's step: a local plus or minus a constant, stored back, maybe a jump after it
            const int slot = pick(0, 1);
            c.add(inPushVar).vInteger = slot;
            const int size = pick(0, 5);
            pushInteger(size == 0   ? std::numeric_limits<std::int64_t>::max() - pick(0, 1)
                        : size == 1 ? std::numeric_limits<std::int64_t>::min()
                                    : pick(-2, 3));
            c.add(pick(0, 1) ? inOperAdd : inOperSub);
            c.add(inStoreVar).vInteger = slot;
            if (pick(0, 2) == 0) exits.push_back(&c.add(inJump));
            break;
        }
        case 8: { // a plain variable and a Double constant, either way round: X := Y * 0.5
            const bool constantFirst = pick(0, 1);
            if (constantFirst) c.add(inPushDouble).vDouble = pick(-3, 5) * 0.5;
            if (pick(0, 1))
                c.add(inPushVar).vInteger = pick(0, 1);
            else
                c.add(inPushGlobalVar).vInteger = pick(1, 2);
            if (!constantFirst) c.add(inPushDouble).vDouble = pick(-3, 5) * 0.5;
            c.add(operators[pick(0, int(std::size(operators)) - 1)]);
            if (pick(0, 1))
                c.add(inStoreVar).vInteger = pick(0, 1);
            else
                c.add(inStoreGlobalVar).vInteger = pick(1, 2);
            break;
        }
        case 5: // a loop's condition: an element at a local compared with a local
            c.add(inPushVar).vInteger = pick(0, 1);
            element(inPushGlobalIdxVar);
            c.add(inPushVar).vInteger = pick(0, 1);
            c.add(TInstruction(pick(inOperNE, inOperLess)));
            exits.push_back(&c.add(pick(0, 1) ? inJumpIfFalse : inJumpIfTrue));
            break;
        case 0:
            expression(0);
            c.add(inStoreVar).vInteger = pick(0, 1);
            break;
        case 1:
            expression(0);
            c.add(inStoreGlobalVar).vInteger = pick(1, 2);
            break;
        case 2:
        case 3:
            expression(0);
            expression(0);
            element(inStoreGlobalIdxVar);
            break;
        default:
            expression(0);
            expression(0);
            c.add(TInstruction(pick(inOperNE, inOperLess)));
            exits.push_back(&c.add(pick(0, 1) ? inJumpIfFalse : inJumpIfTrue));
            break;
        }
    }
    // The jumps lead to the end, where the routine gives back the array.
    const int end = c.here();
    for (TSimplifiedCode* exit : exits)
        exit->vInteger = end;
    c.add(inPushGlobalVar).vInteger = 0;
    c.add(inStoreVar).vInteger = 0;
}

// What a run gave: the result's text and the globals as the run left them (so
// that a value stored and never read again is compared too), or the error's
// class and message. After an error neither the globals nor the stack content
// the error names are compared: a list that pops below its own frame shows
// slots whose leftovers differ between one step per instruction and several
// (a comparison taken together with its jump leaves no Boolean).
// An exec hook armed on the machine: its runs take traced steps, counted in `steps`.
void armTracedSteps(Machine& m, int& steps) {
    m.vm->SetOnExecHook({[](void* count, TatVirtualMachine&) { ++*static_cast<int*>(count); }, &steps});
    m.vm->SetCallExecHookEvent(true);
}

QString outcome(Machine& m, const Variant& input) {
    QString text;
    try {
        text = QStringLiteral("result ") + VarContent(m.run("Main", input));
    } catch (const Exception& e) {
        QString message = e.message();
        message.replace(QRegularExpression(QStringLiteral("Stack content is: \\[.*\\]\\.")), QString());
        return e.className() + QStringLiteral(": ") + message;
    }
    for (int slot = 0; slot < m.script.globals; ++slot) {
        // Doubles to the last bit: the content text rounds them.
        const Variant& value = m.vm->StackSlot(slot);
        text += QStringLiteral("; global %1 = ").arg(slot) +
                (value.kind() == varDouble ? QString::number(value.rawDouble(), 'g', 17) : VarContent(value));
    }
    return text;
}

// A run on the pre-decoded entries (no debugger feature armed) and a run in
// traced steps (an exec hook armed: every instruction through the general
// dispatch of the list, then the hook) give the same result or the same error
// for each list a generator makes; some of them end in an error, some in a
// result.
void expectLoopsAgree(std::uint32_t seed, void (*generate)(std::mt19937&, FakeScript&)) {
    std::mt19937 random(seed);
    const Variant input = Variant::fromElements({Variant(1), Variant(QStringLiteral("two"))});
    int errors = 0;
    const int programs = 600;
    for (int program = 0; program < programs; ++program) {
        const std::mt19937 start = random;
        Machine fast, traced;
        std::mt19937 first = start, second = start;
        generate(first, fast.script);
        generate(second, traced.script);
        random = first;
        int steps = 0;
        armTracedSteps(traced, steps);
        const QString expected = outcome(traced, input);
        EXPECT_GT(steps, 0) << "program " << program;
        EXPECT_EQ(outcome(fast, input).toStdString(), expected.toStdString()) << "program " << program;
        errors += expected.startsWith(QStringLiteral("result ")) ? 0 : 1;
        EXPECT_FALSE(fast.vm->Running());
        EXPECT_EQ(fast.vm->InTryExcept(), 0);
        EXPECT_EQ(fast.vm->TempStackTop(), 0);
    }
    EXPECT_GT(errors, 0);
    EXPECT_LT(errors, programs);
}

TEST(VmRandomLists, EntriesAndTracedStepsAgree) {
    expectLoopsAgree(20261215, forwardOnlyProgram);
}

TEST(VmRandomLists, EntriesAndTracedStepsAgreeOnExpressions) {
    expectLoopsAgree(20261216, expressionProgram);
}

// A well-formed list of random arithmetic statements over three locals and
// three globals of every number kind (Integer, Int64 small and beyond 2^53,
// Double) and a few others (a text, Null): operator chains of + - * div mod
// over locals, globals, integer and Double constants and Integers made by
// div; results stored into locals, globals and a variable passed by
// reference, pushed for a real division, or compared for a jump over the
// next statement; for loops up or down over such statements, their stop
// value of any kind. Integer overflows (2147483647 + 1), Int64 overflows, zero
// and -1 divisors come up among them. The locals end up in globals 3 .. 5, so
// that every value is compared, Doubles to the last bit.
void arithmeticProgram(std::mt19937& random, FakeScript& script) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t beyondExact = (std::int64_t(1) << 53) + 1;
    script.globals = 6;
    CodeBuilder& c = script.code;
    auto integerConstant = [&] {
        const std::int64_t values[] = {-1,          0,       1, 2, 3, 7, 1000, 2147483647, -2147483647 - 1,
                                       beyondExact, int64Max};
        return values[pick(0, int(std::size(values)) - 1)];
    };
    auto doubleConstant = [&] {
        const double values[] = {0.5, 0.1, 3.0, -2.5, 1e308, 1.0 / 3.0};
        return values[pick(0, int(std::size(values)) - 1)];
    };
    // An Integer (not an Int64): a constant div 1.
    auto pushInteger32 = [&] {
        c.pushInt(pick(0, 2) == 0 ? (pick(0, 1) ? 2147483647 : -2147483647 - 1) : pick(-9, 9));
        c.pushInt(1);
        c.op(inOperDiv);
    };
    auto pushSeed = [&] {
        switch (pick(0, 7)) {
        case 0:
        case 1:
            pushInteger32();
            break;
        case 2:
            c.pushInt(integerConstant());
            break;
        case 3:
        case 4:
            c.pushDouble(pick(0, 1) ? doubleConstant() : pick(-4, 8) * 0.25);
            break;
        case 5:
            if (pick(0, 1))
                c.pushString(QStringLiteral("7"));
            else
                c.pushConst(ccNull);
            break;
        default:
            c.pushInt(pick(-3, 9));
            break;
        }
    };
    const TInstruction operators[] = {inOperAdd, inOperSub, inOperMul, inOperDiv, inOperMod};
    int counters = 0; // inside a for loop: its counter (local 3) is an operand too
    std::function<void(int)> expression = [&](int depth) {
        switch (pick(0, depth > 2 ? 4 : 7)) {
        case 0:
            c.pushVar(pick(0, 2 + counters));
            break;
        case 1:
            c.pushGlobal(pick(0, 2));
            break;
        case 2:
            c.pushInt(integerConstant());
            break;
        case 3:
            c.pushDouble(doubleConstant());
            break;
        case 4:
            pushInteger32();
            break;
        default:
            expression(depth + 1);
            expression(depth + 1);
            c.op(pick(0, 15) == 0 ? inOperSlash : operators[pick(0, int(std::size(operators)) - 1)]);
            break;
        }
    };

    c.globalPrepare(script.globals); // the globals below every routine's locals
    // Scale(var X; A): X := X * A + 1 - A.
    const int scale = c.here();
    c.prepare("Scale", 0);
    c.pushVar(-2);
    c.pushVar(-1);
    c.op(inOperMul);
    c.pushInt(1);
    c.op(inOperAdd);
    c.pushVar(-1);
    c.op(inOperSub);
    c.add(inStoreVarRef).vInteger = -2;
    c.ret();

    // Locals 3 and 4: a for loop's counter and stop value.
    c.prepare("Main", 5);
    for (int slot = 0; slot < 3; ++slot) {
        pushSeed();
        c.storeVar(slot);
        pushSeed();
        c.storeGlobal(slot);
    }
    TSimplifiedCode* pending = nullptr; // a jump over the statement just made
    auto store = [&](int kind) {
        switch (kind) {
        case 0:
            expression(0);
            c.storeVar(pick(0, 2));
            break;
        case 1:
            expression(0);
            c.storeGlobal(pick(0, 2));
            break;
        default:
            c.pushVarByRef(pick(0, 2));
            expression(1);
            c.call(scale, 2);
            break;
        }
    };
    const int statements = pick(2, 10);
    for (int i = 0; i < statements; ++i) {
        TSimplifiedCode* jump = nullptr;
        switch (pick(0, 6)) {
        case 0:
        case 1:
            store(0);
            break;
        case 2:
            store(1);
            break;
        case 3:
            store(2);
            break;
        case 4: { // for I := start to|downto stop do a few statements
            const bool up = pick(0, 1);
            c.pushInt(pick(-2, 2));
            // The stop value: an Int64, an Integer, a Double, a text or Null (a
            // few rounds at most: Null is below every number, so only up).
            switch (pick(up ? 0 : 1, 6)) {
            case 0:
                c.pushConst(ccNull);
                break;
            case 3:
                c.pushInt(up ? pick(-1, 4) : pick(-4, 1));
                c.pushInt(1);
                c.op(inOperDiv);
                break;
            case 1:
                c.pushDouble(pick(-4, 8) * 0.5);
                break;
            case 2:
                c.pushString(QStringLiteral("2"));
                break;
            default:
                c.pushInt(up ? pick(-1, 4) : pick(-4, 1));
                break;
            }
            c.storeVar(4);
            const int head = c.here();
            c.storeVar(3);
            c.pushVar(3);
            c.pushVar(4);
            c.op(up ? inOperLE : inOperGE);
            TSimplifiedCode& exit = c.jump(inJumpIfFalse, 0);
            // The body accumulates, so that every round counts: X := X op (...).
            counters = 1;
            for (int body = pick(1, 3); body > 0; --body) {
                const int slot = pick(0, 2);
                const bool global = pick(0, 3) == 0;
                if (global)
                    c.pushGlobal(slot);
                else
                    c.pushVar(slot);
                expression(1);
                c.op(operators[pick(0, int(std::size(operators)) - 1)]);
                if (global)
                    c.storeGlobal(slot);
                else
                    c.storeVar(slot);
            }
            counters = 0;
            c.pushInt(up ? 1 : -1);
            c.pushVar(3);
            c.op(inOperAdd);
            c.jump(inJump, head);
            exit.vInteger = c.here();
            break;
        }
        default:
            expression(0);
            expression(0);
            c.op(TInstruction(pick(inOperNE, inOperLess)));
            jump = &c.add(pick(0, 1) ? inJumpIfFalse : inJumpIfTrue);
            break;
        }
        if (pending) pending->vInteger = c.here();
        pending = jump;
    }
    if (pending) pending->vInteger = c.here();
    for (int slot = 0; slot < 3; ++slot) {
        c.pushVar(slot);
        c.storeGlobal(3 + slot);
    }
}

TEST(VmRandomLists, EntriesAndTracedStepsAgreeOnArithmetic) {
    expectLoopsAgree(20261218, arithmeticProgram);
}

// Statements whose operators take the result of the operator just before,
// in a loop over which that result changes kind: X starts as each seed
// (Integer, Int64, Double, a text) and grows through an Integer overflow,
// an Int64 overflow or into Doubles, so that the operators, stores,
// comparisons (alone and joined by and/or), copies and pushes after it see
// each kind in turn, and a round the fast loop does not decide goes back to
// the single steps mid-loop. The runs on the entries and in traced steps end
// with the same values or the same error.
TEST(VmRandomLists, EntriesAndTracedStepsAgreeWhileResultsChangeKind) {
    // Locals: X 0, Y 1, the counter 2, the stop value 3; G the global 0.
    const std::function<void(CodeBuilder&)> statements[] = {
        [](CodeBuilder& c) { // X := X * 3 + I
            c.pushVar(0), c.pushInt(3), c.op(inOperMul), c.pushVar(2), c.op(inOperAdd), c.storeVar(0);
        },
        [](CodeBuilder& c) { // Y := Y * 0.5 + X - I
            c.pushVar(1), c.pushDouble(0.5), c.op(inOperMul), c.pushVar(0), c.op(inOperAdd);
            c.pushVar(2), c.op(inOperSub), c.storeVar(1);
        },
        [](CodeBuilder& c) { // X := X * 7 - (X div 3) mod 5
            c.pushVar(0), c.pushInt(7), c.op(inOperMul), c.pushVar(0), c.pushInt(3), c.op(inOperDiv);
            c.pushInt(5), c.op(inOperMod), c.op(inOperSub), c.storeVar(0);
        },
        [](CodeBuilder& c) { // G := G * X + I mod 3
            c.pushGlobal(0), c.pushVar(0), c.op(inOperMul), c.pushVar(2), c.pushInt(3), c.op(inOperMod);
            c.op(inOperAdd), c.storeGlobal(0);
        },
        [](CodeBuilder& c) { // if X mod 4 < X * 2 + Y then X := X * X + 1
            c.pushVar(0), c.pushInt(4), c.op(inOperMod), c.pushVar(0), c.pushInt(2), c.op(inOperMul);
            c.pushVar(1), c.op(inOperAdd), c.op(inOperLess);
            TSimplifiedCode& over = c.jump(inJumpIfFalse, 0);
            c.pushVar(0), c.pushVar(0), c.op(inOperMul), c.pushInt(1), c.op(inOperAdd), c.storeVar(0);
            over.vInteger = c.here();
        },
        [](CodeBuilder& c) { // if 1 < Y - I mod 2 then Y := Y - 1.5; Y := Y * 2 (a Double below 1 or not)
            c.pushInt(1), c.pushVar(1), c.pushVar(2), c.pushInt(2), c.op(inOperMod), c.op(inOperSub);
            c.op(inOperLess);
            TSimplifiedCode& over = c.jump(inJumpIfFalse, 0);
            c.pushVar(1), c.pushDouble(1.5), c.op(inOperSub), c.storeVar(1);
            over.vInteger = c.here();
            c.pushVar(1), c.pushInt(2), c.op(inOperMul), c.storeVar(1);
        },
        [](CodeBuilder& c) { // X := (X * 5 - I) / 2 + X * 3
            c.pushVar(0), c.pushInt(5), c.op(inOperMul), c.pushVar(2), c.op(inOperSub), c.pushInt(2);
            c.op(inOperSlash), c.pushVar(0), c.pushInt(3), c.op(inOperMul), c.op(inOperAdd), c.storeVar(0);
        },
        [](CodeBuilder& c) { // if (X * X > I) and (Y <= X + 2) then X := X * 3 + 1 (X * X overflows)
            c.pushVar(0), c.pushVar(0), c.op(inOperMul), c.pushVar(2), c.op(inOperGreater);
            TSimplifiedCode& test = c.jump(inTestIfFalse, 0);
            c.pushVar(1), c.pushVar(0), c.pushInt(2), c.op(inOperAdd), c.op(inOperLE), c.op(inOperAnd);
            test.vInteger = c.here();
            TSimplifiedCode& over = c.jump(inJumpIfFalse, 0);
            c.pushVar(0), c.pushInt(3), c.op(inOperMul), c.pushInt(1), c.op(inOperAdd), c.storeVar(0);
            over.vInteger = c.here();
        },
        [](CodeBuilder& c) { // if (X < -5) or (Y < X - I) then Y := Y + X * 0.5; X := X + I
            c.pushVar(0), c.pushInt(-5), c.op(inOperLess);
            TSimplifiedCode& test = c.jump(inTestIfTrue, 0);
            c.pushVar(1), c.pushVar(0), c.pushVar(2), c.op(inOperSub), c.op(inOperLess), c.op(inOperOr);
            test.vInteger = c.here();
            TSimplifiedCode& over = c.jump(inJumpIfFalse, 0);
            c.pushVar(1), c.pushVar(0), c.pushDouble(0.5), c.op(inOperMul), c.op(inOperAdd), c.storeVar(1);
            over.vInteger = c.here();
            c.pushVar(0), c.pushVar(2), c.op(inOperAdd), c.storeVar(0);
        },
        [](CodeBuilder& c) { // the test of or joined by and (True leaves, False and (...) is False):
            // unless (X > 99) or-test and (I < 50) then X := X * 2 + I
            c.pushVar(0), c.pushInt(99), c.op(inOperGreater);
            TSimplifiedCode& test = c.jump(inTestIfTrue, 0);
            c.pushVar(2), c.pushInt(50), c.op(inOperLess), c.op(inOperAnd);
            test.vInteger = c.here();
            TSimplifiedCode& over = c.jump(inJumpIfTrue, 0);
            c.pushVar(0), c.pushInt(2), c.op(inOperMul), c.pushVar(2), c.op(inOperAdd), c.storeVar(0);
            over.vInteger = c.here();
        },
        [](CodeBuilder& c) { // if (I mod 4 * 2^31) and (X > Y) then X := X - Y (a test of an Int64 whose
            // low 32 bits, all that and gives, are 0 for I mod 4 = 2)
            c.pushVar(2), c.pushInt(4), c.op(inOperMod), c.pushInt(std::int64_t(1) << 31), c.op(inOperMul);
            TSimplifiedCode& test = c.jump(inTestIfFalse, 0);
            c.pushVar(0), c.pushVar(1), c.op(inOperGreater), c.op(inOperAnd);
            test.vInteger = c.here();
            TSimplifiedCode& over = c.jump(inJumpIfFalse, 0);
            c.pushVar(0), c.pushVar(1), c.op(inOperSub), c.storeVar(0);
            over.vInteger = c.here();
            c.pushVar(0), c.pushInt(5), c.op(inOperMul), c.pushInt(1), c.op(inOperAdd), c.storeVar(0);
        },
        [](CodeBuilder& c) { // Y := X; X := Y * 3 + 1 (a copy of whatever X holds)
            TSimplifiedCode& copy = c.add(inCopyVar);
            copy.vInteger = 0;
            copy.vInteger2 = 1;
            c.pushVar(1), c.pushInt(3), c.op(inOperMul), c.pushInt(1), c.op(inOperAdd), c.storeVar(0);
        },
    };
    const std::function<void(CodeBuilder&)> seeds[] = {
        [](CodeBuilder& c) { c.pushInt(2), c.pushInt(1), c.op(inOperDiv); }, // an Integer
        [](CodeBuilder& c) { c.pushInt(2); },                                // an Int64
        [](CodeBuilder& c) { c.pushDouble(1.5); },
        [](CodeBuilder& c) { c.pushString(QStringLiteral("7")); },
    };
    int results = 0;
    for (std::size_t statement = 0; statement < std::size(statements); ++statement) {
        for (std::size_t seed = 0; seed < std::size(seeds); ++seed) {
            auto build = [&](FakeScript& script) {
                script.globals = 3;
                CodeBuilder& c = script.code;
                c.globalPrepare(script.globals);
                c.prepare("Main", 4);
                seeds[seed](c);
                c.storeVar(0);
                c.pushDouble(0.25);
                c.storeVar(1);
                c.pushInt(3), c.pushInt(1), c.op(inOperDiv), c.storeGlobal(0);
                // for I := 1 to 90: the statement, then the counter's step.
                c.pushInt(1);
                c.pushInt(90);
                c.storeVar(3);
                const int head = c.here();
                c.storeVar(2);
                c.pushVar(2), c.pushVar(3), c.op(inOperLE);
                TSimplifiedCode& exit = c.jump(inJumpIfFalse, 0);
                statements[statement](c);
                c.pushInt(1), c.pushVar(2), c.op(inOperAdd);
                c.jump(inJump, head);
                exit.vInteger = c.here();
                c.pushVar(0), c.storeGlobal(1);
                c.pushVar(1), c.storeGlobal(2);
            };
            Machine fast, traced;
            build(fast.script);
            build(traced.script);
            int steps = 0;
            armTracedSteps(traced, steps);
            const Variant input;
            const QString expected = outcome(traced, input);
            EXPECT_GT(steps, 90) << "statement " << statement << ", seed " << seed;
            EXPECT_EQ(outcome(fast, input).toStdString(), expected.toStdString())
                << "statement " << statement << ", seed " << seed;
            results += expected.startsWith(QStringLiteral("result ")) ? 1 : 0;
        }
    }
    EXPECT_GT(results, 0);
}

// S := S + I mod 7 - (I div 10) mod 3 and F := F + I * 0.1 - F * 0.001 for I
// from 1 to 2000 give the values IEEE doubles and exact integers give for the
// same operations in the same order, to the last bit.
TEST(VmRandomLists, LoopArithmeticMatchesIeeeDoublesToTheLastBit) {
    Machine m;
    m.script.globals = 2;
    CodeBuilder& c = m.script.code;
    c.globalPrepare(2);
    c.prepare("Main", 1);
    c.pushInt(0);
    c.storeGlobal(0);
    c.pushDouble(0.0);
    c.storeGlobal(1);
    c.pushInt(1);
    c.storeVar(0);
    const int head = c.here();
    c.pushVar(0);
    c.pushInt(2000);
    c.op(inOperGreater);
    TSimplifiedCode& exit = c.jump(inJumpIfTrue, 0);
    c.pushGlobal(0);
    c.pushVar(0);
    c.pushInt(7);
    c.op(inOperMod);
    c.op(inOperAdd);
    c.pushVar(0);
    c.pushInt(10);
    c.op(inOperDiv);
    c.pushInt(3);
    c.op(inOperMod);
    c.op(inOperSub);
    c.storeGlobal(0);
    c.pushGlobal(1);
    c.pushVar(0);
    c.pushDouble(0.1);
    c.op(inOperMul);
    c.op(inOperAdd);
    c.pushGlobal(1);
    c.pushDouble(0.001);
    c.op(inOperMul);
    c.op(inOperSub);
    c.storeGlobal(1);
    c.pushVar(0);
    c.pushInt(1);
    c.op(inOperAdd);
    c.storeVar(0);
    c.jump(inJump, head);
    exit.vInteger = c.here();
    m.run("Main");

    std::int64_t s = 0;
    double f = 0.0;
    // volatile: the compiler neither folds the loop nor contracts the operations.
    volatile double tenth = 0.1, thousandth = 0.001;
    for (std::int64_t i = 1; i <= 2000; ++i) {
        s = s + i % 7 - (i / 10) % 3;
        const double product = double(i) * tenth;
        const double sum = f + product;
        const double decay = f * thousandth;
        f = sum - decay;
    }
    EXPECT_EQ(m.vm->StackSlot(0).toInt64(), s);
    ASSERT_EQ(m.vm->StackSlot(1).kind(), varDouble);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(m.vm->StackSlot(1).rawDouble()), std::bit_cast<std::uint64_t>(f));
}

TEST(VmRandomLists, NeverReachOutsideTheMachine) {
    std::mt19937 random(20261214);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int finished = 0, failed = 0;
    for (int program = 0; program < 400; ++program) {
        Machine m;
        m.script.globals = pick(0, 3);
        CodeBuilder& c = m.script.code;
        const int length = pick(5, 40);
        c.prepare("Main", pick(0, 3));
        for (int i = 1; i < length; ++i) {
            TInstruction op = TInstruction(pick(0, InstructionCount - 1));
            if (op == inBreakPoint) // only the debugger writes one, with its procedure
                op = inDrop;
            TSimplifiedCode& code = c.add(op);
            code.vInteger = pick(-5, length + 2);
            code.vByte = std::uint8_t(pick(0, 10) == 0 ? 255 : pick(0, 4));
            code.vInteger1 = pick(0, 3);
            code.vSmallInt = std::int16_t(pick(0, 1));
            code.vInteger2 = pick(-5, length + 2);
            code.vInteger3 = pick(-3, 8);
            code.vSave2 = pick(0, 3) == 0 ? pick(1, 3) : pick(0, 1 << 20);
            code.vString = QStringLiteral("name%1").arg(pick(0, 9));
            code.vString2 = pick(0, 5) == 0 ? QStringLiteral("TatInternalObject0001") : QStringLiteral("TX");
        }
        // Random jumps may loop: a hook ends any run after a budget of steps.
        static int steps;
        steps = 0;
        m.vm->SetOnExecHook({[](void*, TatVirtualMachine& vm) {
                                 if (++steps > 5000) vm.Halt();
                             },
                             nullptr});
        m.vm->SetCallExecHookEvent(true);
        const Variant input = Variant::fromElements({Variant(1), Variant(QStringLiteral("two"))});
        try {
            m.run("Main", input);
            ++finished;
        } catch (const Exception&) {
            ++failed;
        }
        EXPECT_FALSE(m.vm->Running());
        EXPECT_EQ(m.vm->InTryExcept(), 0);
        EXPECT_EQ(m.vm->TempStackTop(), 0);
    }
    EXPECT_GT(finished, 0);
    EXPECT_GT(failed, 0);
}

// A well-formed list of script calls in the shapes the fast loop takes along
// with the call: an argument computed from two operands, the callee's result
// pushed after it, by-reference arguments, `Result := ...` as the last
// statement, a then branch that jumps to the function's end, a recursive
// function guarded by a comparison. Values of other kinds, overflows and
// recursion too deep come up among them.
void callProgram(std::mt19937& random, FakeScript& script) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    CodeBuilder& c = script.code;
    auto pushInteger = [&](std::int64_t value) { c.add(inPushInteger).valueInt64 = value; };
    auto pushValue = [&] {
        switch (pick(0, 6)) {
        case 0:
            c.add(inPushDouble).vDouble = pick(-2, 8) * 0.5;
            break;
        case 1:
            c.pushString(QStringLiteral("3"));
            break;
        default:
            pushInteger(pick(-2, 6));
            break;
        }
    };

    // Fib(N): if N < k then Result := N else Result := Fib(N - 1) op Fib(N - 2).
    const int fib = c.here();
    c.prepare("Fib", 1);
    c.pushVar(-1);
    pushInteger(pick(1, 3));
    // N < k or N <= k jumps to the else part when false; N >= k or N > k when true.
    const bool whenTrue = pick(0, 1);
    c.op(whenTrue ? (pick(0, 1) ? inOperGE : inOperGreater) : (pick(0, 1) ? inOperLess : inOperLE));
    TSimplifiedCode& toElse = c.jump(whenTrue ? inJumpIfTrue : inJumpIfFalse, 0);
    if (pick(0, 1)) {
        TSimplifiedCode& copy = c.add(inCopyVar);
        copy.vInteger = -1;
        copy.vInteger2 = 0;
    } else {
        c.pushVar(-1);
        c.storeVar(0);
    }
    TSimplifiedCode& toEnd = c.jump(inJump, 0);
    toElse.vInteger = c.here();
    for (int step = 1; step <= 2; ++step) {
        c.pushVar(-1);
        pushInteger(step == 1 && pick(0, 39) == 0 ? 0 : step); // a zero step recurses too deep
        c.op(inOperSub);
        c.call(fib, 1);
        c.pushOutput();
    }
    c.op(pick(0, 3) ? inOperAdd : inOperMul);
    c.storeVar(0);
    toEnd.vInteger = c.here();
    c.pushVar(0);
    c.ret();

    // Accumulate(var Sum; Value): Sum := Sum + Value.
    const int accumulate = c.here();
    c.prepare("Accumulate", 0);
    c.pushVar(-2);
    c.pushVar(-1);
    c.op(inOperAdd);
    c.add(inStoreVarRef).vInteger = -2;
    c.ret();

    // Mix(A, B, C): Result := (A + B * C) mod 1000.
    const int mix = c.here();
    c.prepare("Mix", 1);
    c.pushVar(-3);
    c.pushVar(-2);
    c.pushVar(-1);
    c.op(inOperMul);
    c.op(inOperAdd);
    pushInteger(1000);
    c.op(inOperMod);
    c.storeVar(0);
    c.pushVar(0);
    c.ret();

    // Main: Result (local 0) and N (local 1, small: Fib's calls grow
    // exponentially with it) from random values, then calls.
    c.prepare("Main", 2);
    pushValue();
    c.storeVar(0);
    pushValue();
    c.storeVar(1);
    const int statements = pick(1, 6);
    for (int i = 0; i < statements; ++i) {
        switch (pick(0, 3)) {
        case 0: // Result := Result + Fib(N + k)
            c.pushVar(0);
            c.pushVar(1);
            pushInteger(pick(-1, 2));
            c.op(inOperAdd);
            c.call(fib, 1);
            c.pushOutput();
            c.op(inOperAdd);
            c.storeVar(0);
            break;
        case 1: // Accumulate(Result, Mix(N, Result, k))
            c.pushVarByRef(0);
            c.pushVar(1);
            c.pushVar(0);
            pushInteger(pick(1, 5));
            c.call(mix, 3);
            c.pushOutput();
            c.call(accumulate, 2);
            break;
        case 2: // Accumulate(Result, value)
            c.pushVarByRef(0);
            pushValue();
            c.call(accumulate, 2);
            break;
        default: // Result := Fib(value)
            pushValue();
            c.call(fib, 1);
            c.pushOutput();
            c.storeVar(0);
            break;
        }
    }
    // Result returned, so that the value of every call counts.
    c.pushVar(0);
    c.ret();
}

TEST(VmRandomLists, EntriesAndTracedStepsAgreeOnCalls) {
    expectLoopsAgree(20261217, callProgram);
}

} // namespace
} // namespace vorn::test
