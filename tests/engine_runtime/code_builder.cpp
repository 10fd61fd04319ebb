/*
 * Builds hand-made instruction lists for the machine's tests and answers the fake script unit's
 * queries over them. CodeBuilder::add creates each instruction, gives it a debug position and sets
 * the previous instruction's Next to it, so the list can be walked from first() as a chain. Every
 * other builder method appends through add and then fills the operand fields that its opcode
 * reads. FakeScript finds routines by walking that chain. It also turns a run-time error into an
 * exception that carries the position of the machine's current instruction.
 */
#include "code_builder.h"

#include "engine/runtime/runtime_errors.h"

namespace vorn::test {

// The returned reference stays valid after later appends, because the vector holds owning pointers
// and not the instructions themselves.
TSimplifiedCode& CodeBuilder::add(TInstruction op) {
    auto code = std::make_unique<TSimplifiedCode>();
    code->OpCode = op;
    // The row is the index the instruction is about to take plus one, and the column is its opcode
    // plus one. For example, a third instruction (here() is 2) with opcode 5 gets row 3, column 6.
    // Error texts can therefore tell instructions apart.
    code->vDebugInfo = MakeDebugInfo(here() + 1, 1 + int(op));
    // Next links through raw pointers. They stay valid when the vector grows, because only the
    // owning pointers move and the instructions do not.
    if (!m_code.empty()) m_code.back()->Next = code.get();
    m_code.push_back(std::move(code));
    return *m_code.back();
}

TSimplifiedCode& CodeBuilder::prepare(const QString& routine, int locals) {
    // The routine name and its local count go into the same instruction. hasRoutine later matches
    // that name.
    TSimplifiedCode& code = add(inPrepare);
    code.vString = routine;
    code.vInteger = locals;
    return code;
}

TSimplifiedCode& CodeBuilder::globalPrepare(int count) {
    TSimplifiedCode& code = add(inGlobalPrepare);
    code.vInteger = count;
    return code;
}

TSimplifiedCode& CodeBuilder::pushInt(std::int64_t value) {
    TSimplifiedCode& code = add(inPushInteger);
    code.valueInt64 = value;
    return code;
}

TSimplifiedCode& CodeBuilder::pushDouble(double value) {
    TSimplifiedCode& code = add(inPushDouble);
    code.vDouble = value;
    return code;
}

TSimplifiedCode& CodeBuilder::pushString(const QString& text) {
    TSimplifiedCode& code = add(inPushString);
    code.vString = text;
    return code;
}

TSimplifiedCode& CodeBuilder::pushConst(ConstantCode constant) {
    TSimplifiedCode& code = add(inPushConst);
    code.vByte = constant;
    return code;
}

TSimplifiedCode& CodeBuilder::pushVar(int local) {
    TSimplifiedCode& code = add(inPushVar);
    code.vInteger = local;
    return code;
}

TSimplifiedCode& CodeBuilder::pushVarByRef(int local) {
    TSimplifiedCode& code = add(inPushVarByRef);
    code.vInteger = local;
    return code;
}

TSimplifiedCode& CodeBuilder::pushGlobal(int global) {
    TSimplifiedCode& code = add(inPushGlobalVar);
    code.vInteger = global;
    return code;
}

TSimplifiedCode& CodeBuilder::pushGlobalByRef(int global) {
    TSimplifiedCode& code = add(inPushGlobalVarByRef);
    code.vInteger = global;
    return code;
}

TSimplifiedCode& CodeBuilder::storeVar(int local) {
    TSimplifiedCode& code = add(inStoreVar);
    code.vInteger = local;
    return code;
}

TSimplifiedCode& CodeBuilder::storeGlobal(int global) {
    TSimplifiedCode& code = add(inStoreGlobalVar);
    code.vInteger = global;
    return code;
}

TSimplifiedCode& CodeBuilder::storeInput(int local) {
    TSimplifiedCode& code = add(inStoreInput);
    code.vInteger = local;
    return code;
}

TSimplifiedCode& CodeBuilder::op(TInstruction op) {
    return add(op);
}

TSimplifiedCode& CodeBuilder::jump(TInstruction op, int target) {
    TSimplifiedCode& code = add(op);
    code.vInteger = target;
    return code;
}

TSimplifiedCode& CodeBuilder::call(int target, int argCount) {
    TSimplifiedCode& code = add(inCall);
    code.vInteger = target;
    // The argument count is stored in the byte field, so it is cut to 8 bits: a count of 256 would
    // be stored as 0.
    code.vByte = std::uint8_t(argCount);
    return code;
}

TSimplifiedCode& CodeBuilder::pushOutput(int k) {
    TSimplifiedCode& code = add(inPushOutput);
    code.vInteger = k;
    return code;
}

TSimplifiedCode& CodeBuilder::ret() {
    return add(inRet);
}

TSimplifiedCode& CodeBuilder::drop(int count) {
    TSimplifiedCode& code = add(inDrop);
    code.vInteger = count;
    return code;
}

TSimplifiedCode& CodeBuilder::tryBlock(TInstruction op, int handler, int after) {
    TSimplifiedCode& code = add(op);
    // The try instruction carries two targets: the handler's index in vInteger and the index to
    // continue at afterwards in vInteger2.
    code.vInteger = handler;
    code.vInteger2 = after;
    return code;
}

bool FakeScript::hasRoutine(const QString& name) const {
    // Only prepare instructions count, and names match without regard to case, so
    // hasRoutine("main") finds a routine prepared as "Main".
    for (TSimplifiedCode* c = code.first(); c; c = c->Next)
        if (c->OpCode == inPrepare && c->vString.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void FakeScript::runtimeError(const QString& message) {
    // Row and column stay 0 when no machine is attached or it reports no current instruction.
    int row = 0, col = 0;
    if (machine && machine->CurrentInstruction())
        rowColFromInstruction(machine->CurrentInstruction(), row, col);
    throw EraDizedierRuntime(this, row, col, message);
}

QString FakeScript::errorComplement(std::int32_t debugInfo) const {
    // The text is meant to follow an error message, so it starts with a full stop. Both numbers
    // are printed one-based.
    return QStringLiteral(".\r\nSource position: %1,%2")
        .arg(LineNumberFromDebugInfo(debugInfo) + 1)
        .arg(ColNumberFromDebugInfo(debugInfo) + 1);
}

void FakeScript::rowColFromInstruction(const TSimplifiedCode* instruction, int& row, int& col) const {
    // Uses the same one-based numbering as errorComplement, so a thrown error and an appended
    // complement agree on the position.
    row = LineNumberFromDebugInfo(instruction->vDebugInfo) + 1;
    col = ColNumberFromDebugInfo(instruction->vDebugInfo) + 1;
}

} // namespace vorn::test
