#include "engine/model/instruction.h"

namespace vorn {

namespace {

constexpr const char* kNames[InstructionCount] = {
    "inPrepare",
    "inPushInteger",
    "inPushDouble",
    "inPushString",
    "inPushConst",
    "inPushOutput",
    "inPushClass",
    "inDuplicate",
    "inDuplicate2",
    "inDrop",
    "inSwap2",
    "inOperNE",
    "inOperGE",
    "inOperLE",
    "inOperEqual",
    "inOperGreater",
    "inOperLess",
    "inOperAdd",
    "inOperConcat",
    "inOperSub",
    "inOperOr",
    "inOperXor",
    "inOperMul",
    "inOperSlash",
    "inOperDiv",
    "inOperMod",
    "inOperAnd",
    "inOperShl",
    "inOperShr",
    "inOperExp",
    "inOperIs",
    "inOperNeg",
    "inOperNot",
    "inJumpIfFalse",
    "inJumpIfTrue",
    "inJump",
    "inStoreVar",
    "inStoreVarRef",
    "inStoreIdxVar",
    "inStoreIdxVarRef",
    "inStoreVarInteger",
    "inStoreVarRefInteger",
    "inStoreVarDouble",
    "inStoreVarRefDouble",
    "inStoreVarString",
    "inStoreVarRefString",
    "inStoreVarConst",
    "inStoreVarRefConst",
    "inCopyVar",
    "inCopyVarRef",
    "inStoreInput",
    "inPushVar",
    "inPushIdxVar",
    "inPushVarByRef",
    "inVarTest",
    "inVarTestInteger",
    "inVarTestDouble",
    "inVarTestString",
    "inVarTestVar",
    "inStoreGlobalVar",
    "inStoreGlobalIdxVar",
    "inPushGlobalVar",
    "inPushGlobalIdxVar",
    "inPushGlobalVarByRef",
    "inCall",
    "inRet",
    "inExecFun",
    "inCallProc",
    "inTryFinally",
    "inTryExcept",
    "inCallClassProc",
    "inBreakPoint",
    "inAbort",
    "inArrayOf",
    "inCastClass",
    "inWithObject",
    "inGlobalPrepare",
    "inTestIfFalse",
    "inTestIfTrue",
    "inSaveStackValue",
    "inLoadStackValue",
    "inInitArray",
    "inCopyGlobalVar",
};

} // namespace

QString InstructionName(int opCode) {
    if (opCode < 0 || opCode >= InstructionCount) return QString();
    return QString::fromLatin1(kNames[opCode]);
}

QString InstructionShortName(int opCode) {
    return InstructionName(opCode).mid(2);
}

} // namespace vorn
