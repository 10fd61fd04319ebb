#pragma once

// Small helpers shared by the machine's source files; not part of its API.

#include "engine/model/instruction.h"
#include "engine/model/script_values.h"
#include "engine/model/variant.h"
#include "engine/model/variant_ops.h"
#include "engine/runtime/runtime_errors.h"
#include "platform/rtl/text_routines.h"
#include "platform/rtti/ascii_name.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vorn::vm_detail {

inline void decodeDebugInfo(std::int32_t info, int& row, int& col) {
    row = LineNumberFromDebugInfo(info) + 1;
    col = ColNumberFromDebugInfo(info) + 1;
}

inline const Variant& nullVariant() {
    static const Variant null = Variant::null();
    return null;
}

// The linker's mark on an instruction where the loop of a try block stops:
// handlers that take the next instruction along leave it to the loop. Its
// entry's operation is foEdge, so a pass that looks for an entry's `op`
// never finds an edge; none starts a superinstruction there or covers it.
inline bool isEdge(const TSimplifiedCode* code) {
    return code->vBlockEdge != 0;
}

// What the passes that derive the superinstructions visit: the entries each
// pass may change, in list order, so that a pass visits those alone.
struct FastLinkLists {
    // Gathered for one routine at a time, when it gets its superinstructions:
    // its calls, jumps, returns, comparisons, operators and element reads,
    // and its pushes of operands, where a run may start; the part each of
    // its entries and the entry after it may play in a run (entryRole).
    std::vector<int> calls, jumps, rets, compares, operators, elementReads, pushes;
    std::vector<std::uint8_t> roles;
    // Kept by the machine after the link while routines wait for their
    // entries or superinstructions: for each routine (each Prepare of the
    // machine's list of them), how far it is (RoutineState); how many have
    // no superinstructions yet.
    std::vector<std::uint8_t> state;
    std::size_t unfused = 0;
};

// How far a routine of the pre-decoded array is: its entries zero bytes,
// written (each its own single step, calls ready), or with superinstructions.
// A routine whose entries are written has those of every routine its calls
// reach written too, so that a run only ever calls written entries.
enum RoutineState : std::uint8_t { rsWaiting, rsDecoded, rsFused };

inline TSimplifiedCode* target(const TSimplifiedCode& code) {
    return static_cast<TSimplifiedCode*>(code.vPointer);
}
inline TSimplifiedCode* target2(const TSimplifiedCode& code) {
    return static_cast<TSimplifiedCode*>(code.vPointer2());
}

// The conversion of a value to Boolean that jumps and tests use:
// Booleans as they are, numbers non-zero, texts "True"/"False" or a number.
inline bool conditionValue(const Variant& valueOrRef) {
    const Variant& value = valueOrRef.followed();
    if (value.kind() == varBoolean) return value.rawBool();
    return value.toBool();
}

// A comparison (inOperNE .. inOperLess) of two numbers of one type.
template <class V> bool compareValues(std::uint8_t op, V a, V b) {
    switch (op) {
    case inOperNE:
        return a != b;
    case inOperGE:
        return a >= b;
    case inOperLE:
        return a <= b;
    case inOperEqual:
        return a == b;
    case inOperGreater:
        return a > b;
    default:
        return a < b;
    }
}

// The comparison op of two plain numbers (integers, or Doubles beside
// integers) into result, given by kind and payload bits; false, with result
// untouched, for any other operands.
[[gnu::always_inline]] inline bool comparePlainNumbers(std::uint8_t op, VarKind l, std::int64_t a, VarKind r,
                                                       std::int64_t b, bool& result) {
    double x, y;
    if (isPlainInteger(l) && isPlainInteger(r))
        result = compareValues(op, a, b);
    else if (floatOperands(l, a, r, b, x, y))
        result = compareValues(op, x, y);
    else
        return false;
    return true;
}
[[gnu::always_inline]] inline bool comparePlainNumbers(std::uint8_t op, const Variant& a, const Variant& b,
                                                       bool& result) {
    return comparePlainNumbers(op, a.kind(), a.rawInt(), b.kind(), b.rawInt(), result);
}

// A plain integer plus an integer constant (an Int64): the sum is an Int64,
// by the one integer rule; false on an overflow.
[[gnu::always_inline]] inline bool addConstant(std::int64_t value, std::int64_t constant, std::int64_t& sum) {
    VarKind kind;
    return checkedIntegerOp(IntegerOp::add, varInt64, value, varInt64, constant, kind, sum);
}

// The values of the constant codes (ConstantCode).
inline const Variant& coreConst(std::uint8_t code) {
    static const Variant values[] = {Variant(true), Variant(false), Variant::null(), Variant(),
                                     Variant::fromInt(0, varByte)};
    if (code >= std::size(values))
        throw EInvalidInstruction(QStringLiteral("Invalid constant code %1").arg(code));
    return values[code];
}

} // namespace vorn::vm_detail
