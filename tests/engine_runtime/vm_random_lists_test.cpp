// Malformed instruction lists (random operation codes and operands) end in an
// exception or a result, never in a crash or an access outside the stacks.

#include "code_builder.h"

#include <gtest/gtest.h>

#include <random>

namespace vorn::test {
namespace {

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
