// Malformed instruction lists (random operation codes and operands) end in an
// exception or a result, never in a crash or an access outside the stacks.

#include "code_builder.h"

#include <gtest/gtest.h>

#include "engine/model/script_values.h"

#include <QRegularExpression>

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
    const TInstruction common[] = {inPushVar,  inPushInteger,    inOperAdd, inOperLess,         inJumpIfFalse,
                                   inStoreVar, inPushGlobalVar,  inOperMod, inPushGlobalIdxVar, inCopyVar,
                                   inJump,     inStoreGlobalVar, inOperLE,  inStoreVarInteger,  inPushOutput,
                                   inCallProc, inCallClassProc};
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
        code.vSave2 = pick(0, 3) == 0 ? pick(1, 3) : pick(0, 1 << 20);
        code.vString = QStringLiteral("name%1").arg(pick(0, 9));
        code.vString2 = pick(0, 5) == 0 ? QStringLiteral("TatInternalObject0001") : QStringLiteral("TX");
    }
}

// What a run gave: the result's text, or the error's class and message. The
// stack content an error names is left out: a list that pops below its own
// frame shows slots whose leftovers differ between one step per instruction
// and several (a comparison taken together with its jump leaves no Boolean).
QString outcome(Machine& m, const Variant& input) {
    try {
        return QStringLiteral("result ") + VarContent(m.run("Main", input));
    } catch (const Exception& e) {
        QString message = e.message();
        message.replace(QRegularExpression(QStringLiteral("Stack content is: \\[.*\\]\\.")), QString());
        return e.className() + QStringLiteral(": ") + message;
    }
}

// The fast loop (no debugger feature armed) and the list loop (an exec hook
// armed) give the same result or the same error for the same list.
TEST(VmRandomLists, FastLoopAndListLoopAgree) {
    std::mt19937 random(20261215);
    const Variant input = Variant::fromElements({Variant(1), Variant(QStringLiteral("two"))});
    int errors = 0;
    for (int program = 0; program < 600; ++program) {
        const std::mt19937 seed = random;
        Machine fast, listed;
        std::mt19937 first = seed, second = seed;
        forwardOnlyProgram(first, fast.script);
        forwardOnlyProgram(second, listed.script);
        random = first;
        listed.vm->OnExecHook = {[](void*, TatVirtualMachine&) {}, nullptr};
        listed.vm->SetCallExecHookEvent(true);
        const QString expected = outcome(listed, input);
        EXPECT_EQ(outcome(fast, input).toStdString(), expected.toStdString()) << "program " << program;
        errors += expected.startsWith(QStringLiteral("result ")) ? 0 : 1;
        EXPECT_FALSE(fast.vm->Running());
        EXPECT_EQ(fast.vm->InTryExcept(), 0);
        EXPECT_EQ(fast.vm->TempStackTop(), 0);
    }
    EXPECT_GT(errors, 0);
    EXPECT_LT(errors, 600);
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
        m.vm->OnExecHook = {[](void*, TatVirtualMachine& vm) {
                                if (++steps > 5000) vm.Halt();
                            },
                            nullptr};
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

} // namespace
} // namespace vorn::test
