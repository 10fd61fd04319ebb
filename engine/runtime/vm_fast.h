#pragma once

// The pre-decoded form of a linked instruction list: one flat array, one entry
// per instruction in list order (entry i is instruction i), operands decoded,
// jumps as indexes, constants ready. The list stays what the debugger, the
// stream and error positions speak; the array is how the machine's fast loop
// runs it, with or without the debugger (see the trap word). The entries of a routine
// are written when a run first may reach it; until then they are zero bytes.

#include "engine/model/instruction.h"
#include "engine/model/variant.h"
#include "engine/runtime/vm_fast_array.h"

#include <cstdint>
#include <vector>

namespace vorn::vm_detail {

// X(name): the fast loop's operations. Every entry holds the operation of its
// instruction alone (`single`) and may hold a superinstruction (`op`) that
// runs this instruction and the next few in one step when the operands are
// plain integers; otherwise the superinstruction falls back to `single`.
#define VORN_FAST_OPS(X)                                                                                     \
    X(Slow)         /* the list instruction through the general dispatch */                                  \
    X(HostCall)     /* a host-member call (CallProc, CallClassProc) through its handler */                   \
    X(HostCallPush) /* super: HostCall, then the PushOutput of entry +1 (set when first run) */              \
    X(HostRead)     /* super: a fixed object's stored property read, then the PushOutput of entry +1 */      \
    X(HostMethod)   /* a host method's direct call (a: bound late); b: then the PushOutput of entry +1 */    \
    X(CallNative)   /* a script call outside this array: native recursion */                                 \
    X(End)          /* past the last instruction: the routine returns */                                     \
    X(Edge)         /* a block edge: a try block's run ends there in its own frame, else the single step */  \
    X(Prepare)      /* a: locals to clear; flags: verified; b, c: lowest, highest local */                   \
    X(PushInt)      /* k.i */                                                                                \
    X(PushDouble)   /* k.d */                                                                                \
    X(PushValue)    /* *k.v: a ready text or constant */                                                     \
    X(PushVar)      /* local a, followed */                                                                  \
    X(PushGlobal)   /* global a, followed */                                                                 \
    X(PushOutput)   /* slot FOutputBase + a */                                                               \
    X(StoreVar)     /* local a := pop */                                                                     \
    X(StoreVarRef)  /* local a followed := pop followed */                                                   \
    X(StoreGlobal)  /* global a := pop */                                                                    \
    X(StoreVarInt)  /* local a := k.i (Int64) */                                                             \
    X(CopyVar)      /* local b := local a followed */                                                        \
    X(PushIdx)      /* push element [pop] of local a (flags & fGlobal: global a), followed */                \
    X(StoreIdx)     /* element [pop] of local/global a followed := pop */                                    \
    X(Add)                                                                                                   \
    X(Sub)                                                                                                   \
    X(Mul)                                                                                                   \
    X(Div)                                                                                                   \
    X(Mod)                                                                                                   \
    X(Slash) /* real division: two plain numbers as Doubles */                                               \
    X(Not)   /* not of a Boolean */                                                                          \
    X(And)   /* and, or, xor of Booleans and plain integers: the low 32 bits, an Integer */                  \
    X(Or)                                                                                                    \
    X(Xor)                                                                                                   \
    X(Compare)     /* sub: the comparison */                                                                 \
    X(CompareJump) /* sub: the comparison; then the conditional jump of entry +1 (c: its target) */          \
    X(Jump)        /* a: target */                                                                           \
    X(JumpIf)      /* a: target; flags & fWhenTrue: jump when true */                                        \
    X(TestIf)      /* the same, the condition kept (and, or evaluated short) */                              \
    X(VarTest)     /* a case label: local a = pop, then to c when equal (flags & fWhenTrue) or unequal */    \
    X(Call)        /* a: callee's Prepare; op2: argument count; b: the callee's entry after its Prepare, */  \
                   /* as a byte offset from this entry */                                                    \
    X(Ret)                                                                                                   \
    X(ReturnLocal)   /* super: push local d, followed, then return (PushVar d; Ret, or a jump to them) */    \
    X(PushVarRef)    /* a reference to local a */                                                            \
    X(StoreReturn)   /* super: StoreVar a, then the ReturnLocal d of the next entry */                       \
    X(OperandsCall)  /* super: Operands, then the call of entry +3 */                                        \
    X(LocalAddCall)  /* super: local a + k.i pushed, then the call of entry +3 */                            \
    X(ConstCall)     /* super: PushInt, then the call of entry +1 */                                         \
    X(LocalLessJump) /* super: local a < k.i, unequal to flags & fWhenTrue: jump to c, else entry +4 */      \
    X(Operands)      /* super: two number operands and an operator, pushed */                                \
    X(OperandsStore) /* super: the same, stored into local/global c */                                       \
    X(OperandsJump)  /* super: two number operands compared, then the jump (c: its target) */                \
    X(ForStep)       /* super: the step and test of a for loop (see the linker) */                           \
    X(ElementJump)   /* super: element [local a] of local/global b compared (op2) with local d, then */      \
                     /* the conditional jump (c: its target) */                                              \
    X(LocalStep)     /* super: local a := local a + k.i, then on to entry d (a plain jump after it taken) */ \
    /* Arithmetic runs in raw registers (see vm_calc.h). */                                                  \
    X(Calc) /* super: a run over locals, globals, constants and elements (steps d .. d + op2, see vm_calc.h) \
             */                                                                                              \
    X(ElementLoad)  /* super: local c := element [local a] of local/global b (a run, see Calc) */            \
    X(ElementStore) /* super: element [local d] of local/global b := local a (a run, see Calc) */            \
    /* super: element [local d] of local/global c := element [local a] of local/global b (a run, see */      \
    /* the linker; flags & fLeftGlobal: b global, flags & fRightGlobal: c global) */                         \
    X(ElementCopy)                                                                                           \
    /* Calls, returns and element loops: */                                                                  \
    X(ElementScan) /* super: an ElementJump whose loop body is the LocalStep at +5 leading back to it */     \
    /* Operands, OperandsStore over two locals, or a local and an integer constant: */                       \
    X(OperandsLocals)                                                                                        \
    X(OperandsLocalConst)                                                                                    \
    X(StoreLocals)                                                                                           \
    X(StoreLocalConst)                                                                                       \
    /* OperandsJump over two locals (`if I <= J then`): */                                                   \
    X(LocalsJump)                                                                                            \
    /* super: Add, then the StoreReturn of entry +1 that stores and returns one local (Result := A + B) */   \
    X(AddReturn)                                                                                             \
    /* super: CopyVar, then the ReturnLocal of entry +1 that returns its local b (Result := N; end) */       \
    X(CopyReturn)                                                                                            \
    /* StoreLocals, StoreLocalConst, then the Ret of entry +4 (`X := X + Y; end`): */                        \
    X(StoreLocalsReturn)                                                                                     \
    X(StoreLocalConstReturn)                                                                                 \
    /* ElementScan of the comparisons < and >: */                                                            \
    X(ElementScanLess)                                                                                       \
    X(ElementScanGreater)

enum FastOp : std::uint8_t {
#define VORN_FAST_ENUM(name) fo##name,
    VORN_FAST_OPS(VORN_FAST_ENUM)
#undef VORN_FAST_ENUM
        foCount
};
// An entry of zero bytes, one not written yet, reads as a general step
// without an instruction: no run ever comes to one (see the linker; debug
// builds check).
static_assert(foSlow == 0);

// A push of a number operand: a local, a global slot, a plain integer or a
// Double constant (the single steps decoded it already).
constexpr bool isNumberPush(std::uint8_t single) {
    constexpr std::uint64_t pushes = (std::uint64_t(1) << foPushVar) | (std::uint64_t(1) << foPushGlobal) |
                                     (std::uint64_t(1) << foPushInt) | (std::uint64_t(1) << foPushDouble);
    return single < 64 && ((pushes >> single) & 1) != 0;
}

// Flag bits of FastCode::flags.
enum FastFlag : std::uint8_t {
    fWhenTrue = 1,    // conditional jumps: taken when the condition holds
    fGlobal = 2,      // element access, stores of superinstructions, for steps' counters: a global slot
    fLeftConst = 4,   // superinstructions: the left operand is k.i (k.d, see kDoubleConstant)
    fRightConst = 8,  // superinstructions: the right operand is k.i (k.d, see kDoubleConstant)
    fLeftGlobal = 16, // superinstructions: the left operand is global a
    fRightGlobal = 32,
    fVerified = 64, // Prepare: every operand of the routine checked at link time
    fStoreRef = 128 // OperandsStore: the store follows a reference (StoreVarRef)
};

// Arithmetic superinstructions: set in op2 beside the operator when the
// constant operand is the Double k.d (the integer handlers match no such
// operator and leave it to the Double one).
constexpr std::uint8_t kDoubleConstant = 0x80;

// Routine numbers of FastCode::routine: the global code before the first
// routine, then each routine's in list order; kUnnumberedRoutine for the
// routines beyond what 16 bits number (TatVirtualMachine::sameFastRoutine
// then tells by the routines' starts).
constexpr std::uint16_t kUnnumberedRoutine = 0;
constexpr std::uint16_t kGlobalCodeRoutine = 1;

struct FastCode {
    std::uint8_t op = foSlow;
    std::uint8_t single = foSlow;
    std::uint8_t sub = 0; // the original operation code (operators, comparisons)
    std::uint8_t flags = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;
    // Superinstructions: the operator's TInstruction, the instruction count
    // covered. Calls: op2 the argument count.
    std::uint8_t op2 = 0;
    std::uint8_t span = 1;
    // The number of the routine this instruction belongs to (see
    // kGlobalCodeRoutine), in the padding before k.
    std::uint16_t routine = kUnnumberedRoutine;
    union {
        std::int64_t i;
        double d;
        const Variant* v;
        void* data; // host calls: the data of the call's procedure (vProc.data)
    } k{};
    TSimplifiedCode* src = nullptr;
};
static_assert(sizeof(FastCode) == 40);
using FastArray = ReservedArray<FastCode>;

} // namespace vorn::vm_detail
