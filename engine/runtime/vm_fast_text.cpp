// The pre-decoded array as text: what the linker made of each routine whose
// superinstructions are derived, one line an entry, with the steps of its
// runs below it. Addresses (host data, handlers) are left out, so that the
// same script always gives the same text.

#include "engine/model/instruction.h"
#include "engine/model/script_values.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_calc.h"
#include "engine/runtime/vm_fast.h"
#include "engine/runtime/vm_internal.h"

#include <QStringList>

namespace vorn {

using namespace vm_detail;

namespace {

// Names come from the VORN_FAST_OPS list, each op stringized in its listed order, so a fast op's
// number indexes its own name.
const char* fastOpName(std::uint8_t op) {
    static const char* const names[] = {
#define VORN_FAST_NAME(name) #name,
        VORN_FAST_OPS(VORN_FAST_NAME)
#undef VORN_FAST_NAME
    };
    // An op number past the table shows as "?" instead of reading beyond the array.
    return op < std::size(names) ? names[op] : "?";
}

QString number(std::int64_t value) {
    return QString::number(value);
}

QString real(double value) {
    // Seventeen significant digits are enough for a double's text to read back as the same value,
    // so constants print exactly.
    return QString::number(value, 'g', 17);
}

// A calculation operand: a register (r), local (l), global (g), constant
// or the previous step's result (p).
QString calcSource(std::uint8_t source, std::int32_t offset, const std::vector<CalcValue>& cells) {
    // Each operand kind below reads the same slot: registers, locals and globals print it with a
    // letter, while the constant kinds use it to index cells.
    const std::int32_t slot = calcSlotOf(offset);
    switch (source) {
    case csSlot:
        // A constant beyond the registers: a Boolean, or an integer div and mod check when run.
        if (slot >= int(kCalcRegisters))
            return cells[std::size_t(slot)].kind == varBoolean
                       ? QLatin1String(cells[std::size_t(slot)].bits ? "True" : "False")
                       : number(cells[std::size_t(slot)].bits);
        return QStringLiteral("r%1").arg(slot);
    case csLocal:
        return QStringLiteral("l%1").arg(slot);
    case csGlobal:
        return QStringLiteral("g%1").arg(slot);
    case csInt:
        return number(cells[std::size_t(slot)].bits);
    case csReal:
        // The cell's 64 bits are reinterpreted as a double, not converted, so a stored 1.5 prints
        // as 1.5.
        return real(std::bit_cast<double>(cells[std::size_t(slot)].bits));
    case csInteger:
        return QStringLiteral("r%1:int").arg(slot);
    case csPrevious:
        return QStringLiteral("p");
    default:
        // Every source not matched above prints as the previous step's result read as an integer.
        return QStringLiteral("p:int");
    }
}

// A comparison of a step by the orders it holds for (compareOrders).
QLatin1String comparison(std::uint8_t orders) {
    static const char* const names[] = {"<>", "<", "=", "<=", ">", "<>", ">="};
    // The table is indexed by orders as a set of bits: 1 for less, 2 for equal, 4 for greater. For
    // example, orders 3 prints "<=" and 6 prints ">=". An index past the table falls back to entry
    // 0.
    return QLatin1String(names[orders < std::size(names) ? orders : 0]);
}

QString calcStepText(const CalcStep& step, const std::vector<CalcValue>& cells) {
    static const char* const operators[] = {"+",    "-",    "*",  "div", "mod", "/",  "cmp",
                                            "test", "jump", "[]", "and", "or",  "xor"};
    // The default case below indexes this table by op, so its length must stay tied to the ops up
    // to cXor.
    static_assert(std::size(operators) == cXor + 1);
    const QString left = calcSource(step.leftSource, step.left, cells);
    // A csInt or csReal right operand takes its value from step.constant itself rather than from a
    // cell, unlike calcSource.
    const QString right = step.rightSource == csInt    ? number(step.constant)
                          : step.rightSource == csReal ? real(std::bit_cast<double>(step.constant))
                                                       : calcSource(step.rightSource, step.right, cells);
    const QString whenTrue = step.whenTrue ? QStringLiteral("true") : QStringLiteral("false");
    // Chain fields hold byte offsets over CalcStep records, and dividing turns them into a step
    // count. For example, an offset of 2*sizeof(CalcStep) prints 2.
    const auto chain = [](std::int32_t offset) {
        return QString::number(offset / std::int32_t(sizeof(CalcStep)));
    };
    switch (step.op) {
    case cStore:
    case cCopy:
    case cSet:
    case cStoreRef:
    case cStoreGlobal:
    case cStoreBack:
        // The six store kinds share one format. cStoreRef gets the "^l" prefix, cStoreGlobal "g"
        // and the rest "l", and only cStoreBack says "back to".
        return QStringLiteral("%1%2 := %3; %4 %5, step %6")
            .arg(QLatin1String(step.op == cStoreRef      ? "^l"
                               : step.op == cStoreGlobal ? "g"
                                                         : "l"))
            .arg(calcSlotOf(step.target))
            .arg(left, QLatin1String(step.op == cStoreBack ? "back to" : "on at"), number(step.next),
                 chain(step.chain));
    case cStoreElement:
        // In an element store the right operand is the index and the left the stored value.
        return QStringLiteral("%1%2[%3] := %4; on at %5, step %6")
            .arg(QLatin1Char(step.targetSource == csGlobal ? 'g' : 'l'))
            .arg(calcSlotOf(step.target))
            .arg(right, left, number(step.next), chain(step.chain));
    case cPush:
        return QStringLiteral("push %1; on at %2").arg(left, number(step.next));
    case cJump:
        return QStringLiteral("jump when (%1 %2 %3) = %4: to %5, step %6; else %7, step %8")
            .arg(left, comparison(step.compare), right, whenTrue, number(step.jumpNext),
                 chain(step.jumpChain), number(step.next), chain(step.chain));
    case cJumpIf:
        return QStringLiteral("jump when %1 = %2: to %3, step %4; else %5, step %6")
            .arg(left, whenTrue, number(step.jumpNext), chain(step.jumpChain), number(step.next),
                 chain(step.chain));
    case cBranch:
        return QStringLiteral("leave when %1 = %2: to %3, step %4")
            .arg(left, whenTrue, number(step.jumpNext), chain(step.jumpChain));
    case cTest:
        return QStringLiteral("leave when (%1 %2 %3) = %4: to %5, step %6")
            .arg(left, comparison(step.compare), right, whenTrue, number(step.jumpNext),
                 chain(step.jumpChain));
    case cCompare:
        return QStringLiteral("(%1 %2 %3)").arg(left, comparison(step.compare), right);
    case cElement:
        return QStringLiteral("%1[%2]").arg(left, right);
    case cNot:
        return QStringLiteral("not %1").arg(left);
    case cMove:
        return left;
    case cForUp:
    case cForDown:
    case cForUpGlobal:
    case cForDownGlobal:
        // The 'g' prefix is chosen by op >= cForUpGlobal, so both global loop kinds must follow
        // the local ones in the op numbering. step.left and step.right are raw slot numbers here,
        // and step.constant is the loop step.
        return QStringLiteral("for %1%2 %3 l%4 step %5: body %6, step %7; exit %8, step %9")
            .arg(QLatin1Char(step.op >= cForUpGlobal ? 'g' : 'l'))
            .arg(step.left)
            .arg(step.op == cForUp || step.op == cForUpGlobal ? QStringLiteral("<=") : QStringLiteral(">="))
            .arg(step.right)
            .arg(number(step.constant), number(step.next), chain(step.chain), number(step.jumpNext),
                 chain(step.jumpChain));
    case cBack:
        return QStringLiteral("back to %1, step %2").arg(number(step.next), chain(step.chain));
    case cExit:
        return QStringLiteral("exit to %1").arg(step.next);
    case cStoreReturn:
        return QStringLiteral("l%1 := %2; return it at %3")
            .arg(calcSlotOf(step.target))
            .arg(left, number(step.next));
    default:
        // Plain binary operations print infix, with the operator named by its op number.
        return QStringLiteral("%1 %2 %3").arg(left, QString::fromLatin1(operators[step.op]), right);
    }
}

} // namespace

// FFastRoutines holds each routine's first index in FFast, and routine k ends where k+1 begins.
// The last one ends at count, one short of FFast's size, so the final entry is never listed. When
// FUnfused exists, only routines in state rsFused are shown.
QString TatVirtualMachine::LinkedCodeText() const {
    QStringList lines;
    const int count = int(FFast.size()) - 1;
    // Marks the steps printed under their foCalc entry, so the chained pass below does not print
    // them twice.
    std::vector<bool> listed(FCalcSteps.size());
    for (std::size_t k = 0; k < FFastRoutines.size(); ++k) {
        if (FUnfused && FUnfused->state[k] != rsFused) continue;
        const int begin = FFastRoutines[k];
        const int end = k + 1 < FFastRoutines.size() ? FFastRoutines[k + 1] : count;
        lines << QStringLiteral("routine at %1").arg(begin);
        for (int i = begin; i < end; ++i) {
            const FastCode& f = FFast[std::size_t(i)];
            // The index is right-aligned to width 5. When the fused op differs from the single op
            // it stands for, the single op follows in parentheses.
            QString line = QStringLiteral("%1 %2").arg(i, 5).arg(QString::fromLatin1(fastOpName(f.op)));
            if (f.single != f.op)
                line += QStringLiteral(" (%1)").arg(QString::fromLatin1(fastOpName(f.single)));
            if (f.span != 1) line += QStringLiteral(" span %1").arg(f.span);
            // Zero fields are omitted. For example, a=0, b=2 adds only " b=2".
            const std::pair<char, std::int64_t> fields[] = {{'a', f.a}, {'b', f.b},   {'c', f.c},
                                                            {'d', f.d}, {'o', f.op2}, {'f', f.flags}};
            for (const auto& [name, value] : fields)
                if (value) line += QStringLiteral(" %1=%2").arg(QLatin1Char(name)).arg(value);
            // k is read as a double for a push of a double, or for an operand entry whose op2 has
            // kDoubleConstant. It is read as a value for a push of a non-null value, and otherwise
            // as an integer. Host call and read entries skip k so that no address reaches the
            // text.
            const bool doubleConstant =
                (f.op == foOperands || f.op == foOperandsStore || f.op == foOperandsJump) &&
                (f.op2 & kDoubleConstant);
            if (f.single == foPushDouble || doubleConstant)
                line += QStringLiteral(" k=%1").arg(real(f.k.d));
            else if (f.single == foPushValue && f.k.v)
                line += QStringLiteral(" k=%1").arg(VarContent(*f.k.v));
            else if (f.single != foHostCall && f.op != foHostRead && f.op != foHostCallPush && f.k.i)
                line += QStringLiteral(" k=%1").arg(f.k.i);
            if (f.src) line += QStringLiteral(" [%1]").arg(InstructionName(f.src->OpCode));
            lines << line;
            if (f.op == foCalc)
                for (int s = f.d; s <= f.d + f.op2; ++s) {
                    lines << QStringLiteral("        step %1: %2")
                                 .arg(s)
                                 .arg(calcStepText(FCalcSteps[std::size_t(s)], FCalcSlots));
                    listed[std::size_t(s)] = true;
                }
        }
        // The steps of the routine that only chains reach (the runs of
        // entries that keep another superinstruction, moves, exits, loops).
        for (std::size_t s = 0; s < FCalcSteps.size(); ++s)
            if (!listed[s] && FCalcSteps[s].head >= begin && FCalcSteps[s].head < end)
                lines << QStringLiteral("    chained step %1 of entry %2: %3")
                             .arg(s)
                             .arg(FCalcSteps[s].head)
                             .arg(calcStepText(FCalcSteps[s], FCalcSlots));
    }
    // A newline is added after the last line too, so no routines at all gives a single newline.
    return lines.join(u'\n') + u'\n';
}

} // namespace vorn
