// Operation semantics: stores, element access, operators, tests, arrays, try
// blocks, the temporary stack.

#include "code_builder.h"

#include "engine/model/script_values.h"
#include "engine/model/variant_ops.h"
#include "engine/runtime/runtime_errors.h"
#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vorn::test {
namespace {

using Body = std::function<void(CodeBuilder&)>;

// Runs "Main" (with `locals` locals) built by `body`, with `input` as arguments.
Variant runMain(const Body& body, int locals = 0, const Variant& input = Variant::null()) {
    // Each call builds a fresh Machine, so no code, globals or runtime state carries over from one
    // case to the next.
    Machine m;
    m.script.code.prepare("Main", locals);
    body(m.script.code);
    return m.run("Main", input);
}

// Arguments travel as one array variant; the routine sees the last one as variable -1, the one
// before as -2, and so on, as the bodies below rely on.
Variant args(std::initializer_list<Variant> values) {
    return Variant::fromElements(std::vector<Variant>(values));
}

// Adds an indexed instruction: vInteger names the array or text variable, vByte is how many
// indexes it takes off the stack. The returned reference lets a caller set further operands.
TSimplifiedCode& indexed(CodeBuilder& c, TInstruction op, int variable, int count) {
    TSimplifiedCode& code = c.add(op);
    code.vInteger = variable;
    code.vByte = std::uint8_t(count);
    return code;
}

// --- Element access ----------------------------------------------------------------

TEST(VmOperations, StringElementsRead) {
    struct Case {
        int index;
        const char* expected;
    };
    // Text indexes start at 1: "abc"[2] is "b". Index 0 and negative indexes such as -5 read the
    // first character, and 4, past the end, gives an empty text.
    const Case cases[] = {{0, "a"}, {1, "a"}, {2, "b"}, {3, "c"}, {4, ""}, {-5, "a"}};
    for (const Case& k : cases) {
        const Variant result = runMain(
            [](CodeBuilder& c) {
                // The index (argument -1) goes on the stack first; the read then takes the text
                // from argument -2.
                c.pushVar(-1);
                indexed(c, inPushIdxVar, -2, 1);
                c.ret();
            },
            0, args({Variant(QStringLiteral("abc")), Variant(k.index)}));
        EXPECT_EQ(result.toString(), QString::fromUtf8(k.expected)) << k.index;
    }
    const QString error = runtimeErrorOf([] {
        runMain(
            [](CodeBuilder& c) {
                c.pushInt(1);
                c.pushInt(1);
                // Two indexes on a text variable must fail, because text has a single dimension.
                indexed(c, inPushIdxVar, -1, 2);
                c.ret();
            },
            0, Variant(QStringLiteral("abc")));
    });
    EXPECT_EQ(error, QStringLiteral("String variable has only one dimension"));
}

TEST(VmOperations, StringElementsWrite) {
    struct Case {
        int index;
        const char* value;
        const char* expected;
    };
    // A write replaces one character with the whole value. "abc"[2] := "xy" gives "axyc", an empty
    // value deletes it, index 10 past the end appends, index 0 inserts in front, and index 3
    // replaces the last character.
    const Case cases[] = {
        {2, "xy", "axyc"}, {2, "", "ac"}, {10, "z", "abcz"}, {0, "z", "zabc"}, {3, "Z", "abZ"}};
    for (const Case& k : cases) {
        const Variant result = runMain(
            [](CodeBuilder& c) {
                c.pushVar(-1);                    // value
                c.pushVar(-2);                    // index
                indexed(c, inStoreIdxVar, -3, 1); // text[index] := value
                // The store changed the routine's own argument -3, so pushing it again returns the
                // edited text.
                c.pushVar(-3);
                c.ret();
            },
            0, args({Variant(QStringLiteral("abc")), Variant(k.index), Variant(QString::fromUtf8(k.value))}));
        EXPECT_EQ(result.toString(), QString::fromUtf8(k.expected)) << k.index << " " << k.value;
    }
}

TEST(VmOperations, MultiDimensionalAndNestedArrays) {
    // Bounds come as low/high pairs, one pair per dimension: rows 0..1 and columns 0..2.
    const std::int32_t bounds[] = {0, 1, 0, 2};
    Variant grid = Variant::createArray(bounds);
    const std::int32_t at12[] = {1, 2};
    grid.arrayPut(at12, Variant(QStringLiteral("g12")));
    // grid[1, 2]
    EXPECT_EQ(runMain(
                  [](CodeBuilder& c) {
                      c.pushInt(1);
                      c.pushInt(2);
                      // On a two-dimensional array, two indexes select one cell: 1 was pushed
                      // first, so it is the row.
                      indexed(c, inPushIdxVar, -1, 2);
                      c.ret();
                  },
                  0, args({grid}))
                  .toString(),
              QStringLiteral("g12"));

    Variant inner = Variant::fromElements({Variant(10), Variant(11), Variant(12)});
    // Element 1 of outer is itself an array, so the same two-index instruction must step into it:
    // outer[1], then [2] of that.
    Variant outer = Variant::fromElements({Variant(0), inner});
    // outer[1][2] reads the inner element.
    EXPECT_EQ(runMain(
                  [](CodeBuilder& c) {
                      c.pushInt(1);
                      c.pushInt(2);
                      indexed(c, inPushIdxVar, -1, 2);
                      c.ret();
                  },
                  0, args({outer}))
                  .toInt32(),
              12);
    // outer[1][2] := 99 writes the modified inner array back.
    const Variant written = runMain(
        [](CodeBuilder& c) {
            // For a store the value goes on the stack first, then the indexes in order.
            c.pushInt(99);
            c.pushInt(1);
            c.pushInt(2);
            indexed(c, inStoreIdxVar, -1, 2);
            c.pushVar(-1);
            c.ret();
        },
        0, args({outer}));
    EXPECT_EQ(written.arrayGet(1).arrayGet(2).toInt32(), 99);
    EXPECT_EQ(outer.arrayGet(1).arrayGet(2).toInt32(), 12) << "the caller's copy is unchanged";
}

TEST(VmOperations, ElementOfAVarParameterChangesTheCallersArray) {
    Machine m;
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0); // 0: the array is argument -1
    c.pushVarByRef(-1);   // 1
    // Calls instruction 5, where Poke is prepared, with one argument. The target number holds only
    // while every instruction above takes one slot.
    c.call(5, 1);         // 2
    c.pushVar(-1);        // 3
    c.ret();              // 4
    c.prepare("Poke", 0); // 5: a = -1 (a reference)
    c.pushString("new");  // 6
    c.pushInt(0);         // 7
    // The Ref form writes through the reference held in -1, so element 0 of Main's argument array
    // becomes "new" and element 1 stays 2.
    indexed(c, inStoreIdxVarRef, -1, 1);
    c.ret();
    const Variant result = m.run("Main", args({Variant::fromElements({Variant(1), Variant(2)})}));
    EXPECT_EQ(result.arrayGet(0).toString(), QStringLiteral("new"));
}

TEST(VmOperations, ElementAccessErrors) {
    struct Case {
        const char* name;
        Variant variable;
        int indexCount;
        const char* message;
    };
    // A two-dimensional array given only one index must give the out-of-bounds error, not a read
    // of some other cell.
    const std::int32_t bounds[] = {0, 1, 0, 1};
    const Case cases[] = {
        {"integer", Variant(5), 1, "Variable is not an array"},
        {"nil object", Variant::fromObject(nullptr), 1, "Variable is not an array"},
        {"forged object", Variant::fromObject(reinterpret_cast<void*>(0x1234)), 1,
         "Variable is not an array"},
        {"too few indexes", Variant::createArray(bounds), 1,
         "Variant or safe array index out of bounds when"},
        {"out of bounds", Variant::fromElements({Variant(1)}), 1,
         "Variant or safe array index out of bounds when"},
    };
    for (const Case& k : cases) {
        const QString error = runtimeErrorOf([&] {
            runMain(
                [&](CodeBuilder& c) {
                    c.pushInt(7);
                    for (int i = 0; i < k.indexCount; ++i)
                        c.pushInt(5);
                    // Each case stores 7 with its own number of indexes, all 5, into argument -1.
                    indexed(c, inStoreIdxVar, -1, k.indexCount);
                    c.ret();
                },
                0, args({k.variable}));
        });
        // Only the start of the message is compared, because the machine appends more text after
        // it.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(k.message))) << k.name << ": " << error.toStdString();
    }
}

// --- Stores, copies and tests ----------------------------------------------------------

TEST(VmOperations, MergedStoresThroughReferencesAndDirectly) {
    struct Case {
        const char* name;
        Body store; // stores into local 0 (direct) or -1 (a var parameter)
        Variant expected;
    };
    // Builds a typed store: vInteger is the target variable, valueInt64 the constant and vByte the
    // unsigned flag.
    auto storeInt = [](TInstruction op, int local, std::int64_t v, bool unsignedFlag) {
        return [=](CodeBuilder& c) {
            TSimplifiedCode& s = c.add(op);
            s.vInteger = local;
            s.valueInt64 = v;
            s.vByte = unsignedFlag;
        };
    };
    // vInteger3 is how many leading characters of vString get stored: 5 of "helloTarget" gives
    // "hello".
    auto storeText = [](TInstruction op, int local) {
        return [=](CodeBuilder& c) {
            TSimplifiedCode& s = c.add(op);
            s.vInteger = local;
            s.vString = QStringLiteral("helloTarget");
            s.vInteger3 = 5;
        };
    };
    // vByte carries a ConstantCode. The cases show ccNil stored as a Byte 0 and ccTrue as the
    // Boolean True.
    auto storeConst = [](TInstruction op, int local, ConstantCode k) {
        return [=](CodeBuilder& c) {
            TSimplifiedCode& s = c.add(op);
            s.vInteger = local;
            s.vByte = k;
        };
    };
    // Every case writes to -1 inside Store, the reference to Main's local 0, so Main's result
    // shows what went through the reference.
    const Case cases[] = {
        {"integer", storeInt(inStoreVarRefInteger, -1, -5, false), Variant(std::int64_t(-5))},
        {"integer ref keeps unsigned", storeInt(inStoreVarRefInteger, -1, -1, true),
         Variant::fromUInt64(~std::uint64_t(0))},
        {"text prefix", storeText(inStoreVarRefString, -1), Variant(QStringLiteral("hello"))},
        {"constant nil", storeConst(inStoreVarRefConst, -1, ccNil), Variant::fromInt(0, varByte)},
        {"constant True", storeConst(inStoreVarRefConst, -1, ccTrue), Variant(true)},
        {"double",
         [](CodeBuilder& c) {
             TSimplifiedCode& s = c.add(inStoreVarRefDouble);
             s.vInteger = -1;
             s.vDouble = 2.5;
         },
         Variant(2.5)},
        {"copy",
         [](CodeBuilder& c) {
             c.pushString("copied");
             c.storeVar(0);
             // Copies Store's own local 0 (vInteger) through the reference in -1 (vInteger2); the
             // result shows the copy reached Main's local.
             TSimplifiedCode& s = c.add(inCopyVarRef);
             s.vInteger = 0;
             s.vInteger2 = -1;
         },
         Variant(QStringLiteral("copied"))},
        {"store ref",
         [](CodeBuilder& c) {
             c.pushInt(8);
             // Pops the 8 just pushed and stores it through the reference in -1.
             c.add(inStoreVarRef).vInteger = -1;
         },
         Variant(std::int64_t(8))},
    };
    for (const Case& k : cases) {
        Machine m;
        CodeBuilder& c = m.script.code;
        // Main passes its local 0 by reference to Store at instruction 5, then returns that local.
        c.prepare("Main", 1);  // 0
        c.pushVarByRef(0);     // 1
        c.call(5, 1);          // 2
        c.pushVar(0);          // 3
        c.ret();               // 4
        c.prepare("Store", 1); // 5
        k.store(c);
        c.ret();
        // The second run serves only the failure message, to print what the first one produced.
        EXPECT_TRUE(m.run("Main").isSameAs(k.expected))
            << k.name << ": " << VarContent(m.run("Main")).toStdString();
    }
    // Direct forms: the unsigned flag gives an unsigned value.
    const Variant direct = runMain(
        [&](CodeBuilder& c) {
            // The same operands as the reference case, but with the plain store into the routine's
            // own local 0.
            storeInt(inStoreVarInteger, 0, -1, true)(c);
            c.pushVar(0);
            c.ret();
        },
        1);
    // With the flag set, -1 is kept as its 64-bit pattern, all ones, with an unsigned kind.
    EXPECT_EQ(direct.kind(), varUInt64);
    EXPECT_EQ(direct.rawUInt(), ~std::uint64_t(0));
}

TEST(VmOperations, VariableTestsJumpOnTheirCondition) {
    struct Case {
        const char* name;
        Body test; // local 0 holds 5; a test that jumps goes to "yes"
        bool jumps;
    };
    // vByte is the condition: with 1 the test jumps when the values match, with 0 when they
    // differ.
    auto make = [](TInstruction op, std::uint8_t condition, std::function<void(TSimplifiedCode&)> operands) {
        return [=](CodeBuilder& c) {
            TSimplifiedCode& t = c.add(op);
            t.vByte = condition;
            operands(t);
            // here() is the number the next instruction will get. The test sits at here() - 1,
            // "no" at here(), its ret at here() + 1, so here() + 2 is the push of "yes".
            t.vInteger = c.here() + 2; // over "no"
        };
    };
    const Case cases[] = {
        {"integer equal",
         make(inVarTestInteger, 1, [](TSimplifiedCode& t) { t.vInteger2 = 0, t.vInteger3 = 5; }), true},
        {"integer different",
         make(inVarTestInteger, 0, [](TSimplifiedCode& t) { t.vInteger2 = 0, t.vInteger3 = 5; }), false},
        {"double", make(inVarTestDouble, 1, [](TSimplifiedCode& t) { t.vInteger1 = 0, t.vDouble = 5.0; }),
         true},
        {"text",
         make(inVarTestString, 1,
              [](TSimplifiedCode& t) {
                  // Local 0 holds 5; vInteger3 = 1 takes only the first character of "5x", so the
                  // text matches and the test jumps.
                  t.vInteger2 = 0;
                  t.vString = QStringLiteral("5x");
                  t.vInteger3 = 1;
              }),
         true},
        {"var", make(inVarTestVar, 1, [](TSimplifiedCode& t) { t.vInteger2 = 0, t.vInteger3 = 1; }), false},
    };
    // Both "var" operands are locals: local 0 holds 5 and local 1 is still empty, which is why
    // runMain below gets 2 locals.
    for (const Case& k : cases) {
        const Variant result = runMain(
            [&](CodeBuilder& c) {
                c.pushInt(5);
                c.storeVar(0);
                k.test(c);
                c.pushString("no");
                c.ret();
                c.pushString("yes");
                c.ret();
            },
            2);
        EXPECT_EQ(result.toString(), k.jumps ? QStringLiteral("yes") : QStringLiteral("no")) << k.name;
    }
    // inVarTest compares with the top and pops it.
    const Variant popped = runMain(
        [](CodeBuilder& c) {
            c.pushInt(5);
            c.storeVar(0);
            c.pushInt(99); // stays below
            c.pushInt(5);
            TSimplifiedCode& t = c.add(inVarTest);
            t.vInteger2 = 0;
            t.vByte = 1;
            // The target is the next instruction, the ret, so both outcomes return. Getting 99
            // shows the compared 5 was popped.
            t.vInteger = c.here() + 1;
            c.ret();
        },
        1);
    EXPECT_EQ(popped.toInt32(), 99);
}

// --- Operators and stack shuffling ----------------------------------------------------

TEST(VmOperations, OperatorsOnTheStack) {
    struct Case {
        const char* name;
        Body body;
        Variant expected;
    };
    // Argument -2 is the left operand and -1 the right one.
    auto binary = [](TInstruction op) {
        return [=](CodeBuilder& c) {
            c.pushVar(-2);
            c.pushVar(-1);
            c.op(op);
            c.ret();
        };
    };
    struct BinaryCase {
        const char* name;
        Variant a, b;
        TInstruction op;
        Variant expected;
    };
    // Worked cases: 2147483647 + 1 leaves 32 bits and becomes the Int64 2147483648; True and True
    // gives the integer -1; -7 mod 2 takes the dividend's sign, -1; -1 shr 60 shifts in zeros over
    // 64 bits, giving 15; 1 / 4 and 2 ^ 3 give Doubles.
    const BinaryCase cases[] = {
        {"concat Null", Variant::null(), Variant(5), inOperConcat, Variant(QStringLiteral("5"))},
        {"concat numbers", Variant(1), Variant(2), inOperConcat, Variant(QStringLiteral("12"))},
        {"add texts", Variant(QStringLiteral("a")), Variant(QStringLiteral("b")), inOperAdd,
         Variant(QStringLiteral("ab"))},
        {"int add", Variant(std::int64_t(40)), Variant(std::int64_t(2)), inOperAdd,
         Variant(std::int64_t(42))},
        {"int32 add overflow", Variant(2147483647), Variant(1), inOperAdd,
         Variant(std::int64_t(2147483648LL))},
        {"double mul", Variant(1.5), Variant(2.0), inOperMul, Variant(3.0)},
        {"slash", Variant(std::int64_t(1)), Variant(std::int64_t(4)), inOperSlash, Variant(0.25)},
        {"and Booleans", Variant(true), Variant(true), inOperAnd, Variant(-1)},
        {"not equal", Variant(1), Variant(2.0), inOperNE, Variant(true)},
        {"greater texts", Variant(QStringLiteral("b")), Variant(QStringLiteral("a")), inOperGreater,
         Variant(true)},
        {"less equal", Variant(std::int64_t(3)), Variant(std::int64_t(3)), inOperLE, Variant(true)},
        {"greater equal", Variant(2.0), Variant(2.5), inOperGE, Variant(false)},
        {"equal Null", Variant::null(), Variant::null(), inOperEqual, Variant(true)},
        {"mod", Variant(std::int64_t(-7)), Variant(std::int64_t(2)), inOperMod, Variant(-1)},
        {"shr", Variant(-1), Variant(60), inOperShr, Variant(15)},
        {"exp", Variant(std::int64_t(2)), Variant(std::int64_t(3)), inOperExp, Variant(8.0)},
    };
    for (const BinaryCase& k : cases) {
        const Variant result = runMain(binary(k.op), 0, args({k.a, k.b}));
        EXPECT_TRUE(result.isSameAs(k.expected)) << k.name << ": " << VarContent(result).toStdString();
    }
    const Case unary[] = {
        {"not 5",
         [](CodeBuilder& c) {
             // not on an integer behaves as a Boolean test here: 5 gives False and 0 gives True.
             c.pushInt(5);
             c.op(inOperNot);
             c.ret();
         },
         Variant(false)},
        {"not 0",
         [](CodeBuilder& c) {
             c.pushInt(0);
             c.op(inOperNot);
             c.ret();
         },
         Variant(true)},
        {"neg",
         [](CodeBuilder& c) {
             c.pushDouble(2.5);
             c.op(inOperNeg);
             c.ret();
         },
         Variant(-2.5)},
        {"swap and drop",
         [](CodeBuilder& c) {
             // After the swap the stack is 2, 1; dropping one leaves 2.
             c.pushInt(1);
             c.pushInt(2);
             c.op(inSwap2);
             c.drop(1);
             c.ret();
         },
         Variant(std::int64_t(2))},
        {"duplicate2",
         [](CodeBuilder& c) {
             // inDuplicate2 copies the top pair: 1, 2, 1, 2. Three adds then give 1 + 2 + 1 + 2 =
             // 6.
             c.pushInt(1);
             c.pushInt(2);
             c.op(inDuplicate2);
             c.op(inOperAdd);
             c.op(inOperAdd);
             c.op(inOperAdd);
             c.ret();
         },
         Variant(std::int64_t(6))},
        {"unsigned literal",
         [](CodeBuilder& c) {
             // Setting vByte on the literal marks it unsigned, so -1 comes back as 2^64 - 1.
             c.pushInt(-1).vByte = 1;
             c.ret();
         },
         Variant::fromUInt64(~std::uint64_t(0))},
    };
    for (const Case& k : unary) {
        const Variant result = runMain(k.body);
        EXPECT_TRUE(result.isSameAs(k.expected)) << k.name << ": " << VarContent(result).toStdString();
    }
}

// The machine computes plain integers and Doubles inline; every operator must
// still give exactly what the value functions give (kind, value or error).
TEST(VmOperations, InlineOperatorsAgreeWithTheValueFunctions) {
    // 2^53 + 1 is the first integer a Double cannot hold exactly, so the operands can show where
    // the inline path converts too early.
    constexpr std::int64_t p53 = std::int64_t(1) << 53;
    // The operands cover zero, signs, the 32-bit and 64-bit limits, Doubles, NaN and a Boolean.
    const Variant operands[] = {
        Variant(0),
        Variant(7),
        Variant(-7),
        Variant(-1),
        Variant(std::numeric_limits<std::int32_t>::min()),
        Variant(std::numeric_limits<std::int32_t>::max()),
        Variant(std::int64_t(1000)),
        Variant(std::int64_t(-1)),
        Variant(-p53),
        Variant(p53 + 1),
        Variant(std::numeric_limits<std::int64_t>::min()),
        Variant(0.5),
        Variant(-2.5),
        Variant(std::numeric_limits<double>::quiet_NaN()),
        Variant(true),
    };
    // Turns the shared VariantCompare result into the Boolean each comparison operator should
    // give.
    auto compare = [](bool (*test)(CompareResult)) {
        return [=](const Variant& a, const Variant& b) { return Variant(test(VariantCompare(a, b))); };
    };
    using C = CompareResult;
    struct Operator {
        TInstruction op;
        std::function<Variant(const Variant&, const Variant&)> general;
    };
    const Operator operators[] = {
        {inOperDiv, VariantIntDiv},
        {inOperMod, VariantMod},
        {inOperAdd, VariantAdd},
        {inOperSub, VariantSub},
        {inOperMul, VariantMul},
        {inOperEqual, compare([](C r) { return r == C::Equal; })},
        {inOperNE, compare([](C r) { return r != C::Equal; })},
        {inOperLess, compare([](C r) { return r == C::Less; })},
        {inOperGreater, compare([](C r) { return r == C::Greater; })},
        {inOperLE, compare([](C r) { return r == C::Less || r == C::Equal; })},
        {inOperGE, compare([](C r) { return r == C::Greater || r == C::Equal; })},
    };
    // One machine holds a routine per operator and serves every run: 11 operators times 15 by 15
    // operand pairs, 2475 runs.
    Machine m;
    CodeBuilder& c = m.script.code;
    for (const Operator& o : operators) {
        // The name comes from the instruction's number, so each operator gets its own routine
        // name.
        c.prepare(QStringLiteral("Op%1").arg(int(o.op)), 0);
        c.pushVar(-2);
        c.pushVar(-1);
        c.op(o.op);
        c.ret();
    }
    for (const Operator& o : operators)
        for (const Variant& a : operands)
            for (const Variant& b : operands) {
                const std::string name = std::to_string(int(o.op)) + " " + VarContent(a).toStdString() +
                                         ", " + VarContent(b).toStdString();
                Variant expected;
                QString expectedError;
                // The general function decides the expectation. If it throws, the machine must
                // fail with a message that starts the same way.
                try {
                    expected = o.general(a, b);
                } catch (const Exception& e) {
                    expectedError = e.message();
                }
                const QString routine = QStringLiteral("Op%1").arg(int(o.op));
                if (expectedError.isEmpty()) {
                    const Variant result = m.run(routine, args({a, b}));
                    // A NaN result is checked by kind and isnan alone, since NaN compares unequal
                    // even to itself.
                    if (expected.kind() == varDouble && std::isnan(expected.rawDouble()))
                        EXPECT_TRUE(result.kind() == varDouble && std::isnan(result.rawDouble())) << name;
                    else
                        EXPECT_TRUE(result.isSameAs(expected))
                            << name << ": " << VarContent(result).toStdString() << " instead of "
                            << VarContent(expected).toStdString();
                } else {
                    // The same arguments are run again, this time expecting the error.
                    const QString error = runtimeErrorOf([&] { m.run(routine, args({a, b})); });
                    EXPECT_TRUE(error.startsWith(expectedError)) << name << ": " << error.toStdString();
                }
            }
}

// One plain integer index is read and written inline; other indexes, typed
// arrays and stores of an array into itself go the general way.
TEST(VmOperations, OneIndexElementAccess) {
    const Variant vector = [] {
        // The vector has indexes 3..5, filled with 30, 40 and 50, so each read value tells which
        // element was hit.
        Variant v = Variant::createVector(3, 5);
        for (std::int32_t i = 3; i <= 5; ++i)
            v.arrayPut(i, Variant(i * 10));
        return v;
    }();
    struct Case {
        const char* name;
        Variant index;
        Variant expected; // Empty: an index error
        const char* error = "Variant or safe array index out of bounds";
    };
    // An empty expected value marks an error case. It then uses the default out-of-bounds message
    // unless it gives its own.
    const Case reads[] = {
        {"Integer", Variant(4), Variant(40)},
        {"Int64", Variant(std::int64_t(5)), Variant(50)},
        // Never cut to 32 bits (which would read element 3).
        {"Int64 beyond 32 bits", Variant((std::int64_t(1) << 32) + 3), Variant(), "Range check error"},
        {"Double", Variant(4.0), Variant(40)},
        {"below", Variant(2), Variant()},
        {"above", Variant(std::int64_t(6)), Variant()},
        {"far below", Variant(std::numeric_limits<std::int32_t>::min()), Variant()},
    };
    for (const Case& k : reads) {
        auto read = [&] {
            return runMain(
                [](CodeBuilder& c) {
                    c.pushVar(-1);
                    indexed(c, inPushIdxVar, -2, 1);
                    c.ret();
                },
                0, args({vector, k.index}));
        };
        // Error cases only compare the start of the message; other cases compare kind and value.
        if (k.expected.isEmpty())
            EXPECT_TRUE(
                runtimeErrorOf(read).startsWith(QString::fromLatin1(k.error)))
                << k.name;
        else
            EXPECT_TRUE(read().isSameAs(k.expected)) << k.name;
    }
    for (const Case& k : reads) {
        auto write = [&] {
            return runMain(
                [](CodeBuilder& c) {
                    c.pushString("new");
                    c.pushVar(-1);
                    indexed(c, inStoreIdxVar, -2, 1);
                    c.pushVar(-2);
                    c.ret();
                },
                0, args({vector, k.index}));
        };
        if (k.expected.isEmpty()) {
            EXPECT_TRUE(
                runtimeErrorOf(write).startsWith(QString::fromLatin1(k.error)))
                << k.name;
            continue;
        }
        const Variant written = write();
        // Recovers the written index from the read value: 40 / 10 is element 4.
        const std::int32_t at = k.expected.toInt32() / 10;
        EXPECT_EQ(written.arrayGet(at).toString(), QStringLiteral("new")) << k.name;
        EXPECT_EQ(vector.arrayGet(at).toInt32(), at * 10) << k.name << ": the caller's array is unchanged";
    }

    // An array of Integers converts what is stored (ties to even).
    const std::int32_t bounds[] = {0, 1};
    // The array holds Integers, so the stored 2.5 is converted: ties go to even, giving 2.
    const Variant typed = runMain(
        [](CodeBuilder& c) {
            c.pushDouble(2.5);
            c.pushInt(1);
            indexed(c, inStoreIdxVar, -1, 1);
            c.pushVar(-1);
            c.ret();
        },
        0, args({Variant::createArray(bounds, varInteger)}));
    EXPECT_TRUE(typed.arrayGet(1).isSameAs(Variant(2)));

    // a[0] := a stores the array as it was, so the result holds no cycle.
    const Variant self = runMain(
        [](CodeBuilder& c) {
            // Stores argument -1 into its own element 3. The result's element 3 is the array as it
            // was, with 30 at its index 3, and element 4 is untouched.
            c.pushVar(-1);
            c.pushInt(3);
            indexed(c, inStoreIdxVar, -1, 1);
            c.pushVar(-1);
            c.ret();
        },
        0, args({vector}));
    EXPECT_EQ(self.arrayGet(3).arrayGet(3).toInt32(), 30);
    EXPECT_EQ(self.arrayGet(4).toInt32(), 40);
}

// A[I] := A[J] over an array of the routine's own and over one it shares
// with its caller: numbers are copied in place, anything else (a text
// element, an index that is no plain integer, one out of bounds, a shared
// array) as the single instructions do it, in the fast loop as in the list
// loop, and the caller's array never changes.
TEST(VmOperations, ElementCopiedToAnotherAsTheSingleInstructionsDo) {
    // Elements: 30 (a number), "text" and 5.5, so number copies and text copies can be told apart.
    const Variant vector = [] {
        Variant v = Variant::createVector(3, 5);
        v.arrayPut(3, Variant(30));
        v.arrayPut(4, Variant(QStringLiteral("text")));
        v.arrayPut(5, Variant(5.5));
        return v;
    }();
    // Indexes cover plain and Int64 integers, a text element, a Double index, one out of bounds
    // and one past 32 bits.
    const Variant indexes[] = {Variant(3), Variant(std::int64_t(5)),
                               Variant(4), Variant(4.0),
                               Variant(6), Variant((std::int64_t(1) << 32) + 3)};
    // Main(A, I, J): when Own, A[I] := 0 first, which gives the routine an
    // array of its own; then A[I] := A[J]; A.
    const auto run = [&](bool own, bool listLoop, const Variant& to, const Variant& from) {
        Machine m;
        CodeBuilder& c = m.script.code;
        c.prepare("Main", 0);
        // A[I] := 0 first makes the routine write to its argument, giving it an array of its own
        // before the copy.
        if (own) {
            c.pushInt(0);
            c.pushVar(-2);
            indexed(c, inStoreIdxVar, -3, 1);
        }
        c.pushVar(-1);
        indexed(c, inPushIdxVar, -3, 1);
        c.pushVar(-2);
        indexed(c, inStoreIdxVar, -3, 1);
        c.pushVar(-3);
        c.ret();
        // armListLoop makes the same program run under the list loop; each outcome must match the
        // fast loop's text.
        if (listLoop) m.armListLoop();
        QString text;
        try {
            const Variant result = m.run("Main", args({vector, to, from}));
            for (std::int32_t i = 3; i <= 5; ++i)
                text += VarToStr(result.arrayGet(i)) +
                        QStringLiteral(" kind %1; ").arg(result.arrayGet(i).kind());
        } catch (const EraDizedierRuntime& error) {
            // An error is turned into text too, so fast and list runs compare errors just as they
            // compare results.
            text = error.OriginalMessage();
        }
        return text;
    };
    for (const bool own : {false, true})
        for (const Variant& to : indexes)
            for (const Variant& from : indexes) {
                // Every pair is checked twice, once with the array shared with the caller and once
                // with the routine's own copy.
                const QString fast = run(own, false, to, from);
                EXPECT_EQ(fast, run(own, true, to, from))
                    << VarToStr(to).toStdString() << " " << VarToStr(from).toStdString()
                    << (own ? ", own" : "");
                EXPECT_FALSE(fast.isEmpty());
            }
    // Own array, A[3] := 0 then A[3] := A[5], so the first element reads 5.5 with a Double's kind.
    EXPECT_EQ(run(true, false, Variant(3), Variant(5)).section(';', 0, 0), QStringLiteral("5.5 kind 5"));
    // Shared array, A[5] := A[3]: the third section, after the "; " separator, shows 30 with an
    // Integer's kind.
    EXPECT_EQ(run(false, false, Variant(5), Variant(3)).section(';', 2, 2), QStringLiteral(" 30 kind 3"));
    EXPECT_EQ(vector.arrayGet(3).toInt32(), 30);
    EXPECT_EQ(vector.arrayGet(5).toDouble(), 5.5);
}

TEST(VmOperations, ShortCircuitTestsKeepTheTop) {
    // (0 and ...) short-circuits to the label after the operator, keeping 0.
    const Variant result = runMain([](CodeBuilder& c) {
        c.pushInt(0);
        // Instruction 5 is the first ret, after the operator. Returning 0 shows the jump kept the
        // tested value on the stack.
        c.jump(inTestIfFalse, 5);
        c.pushInt(1);
        c.op(inOperAnd);
        c.ret();
        c.ret();
    });
    EXPECT_EQ(result.toInt32(), 0);
}

// --- Arrays ---------------------------------------------------------------------------

TEST(VmOperations, ArrayConstructorsAndDeclaredArrays) {
    const Variant built = runMain([](CodeBuilder& c) {
        c.pushInt(1);
        c.pushString("two");
        // Takes two values off the stack in push order: element 0 is 1 and element 1 is "two".
        c.add(inArrayOf).vInteger = 2;
        c.ret();
    });
    ASSERT_TRUE(built.isArray());
    EXPECT_EQ(built.arrayHigh(), 1);
    EXPECT_EQ(built.arrayGet(1).toString(), QStringLiteral("two"));

    // Two variables declared with one size each get their own array of size + 1.
    const Variant declared = runMain(
        [](CodeBuilder& c) {
            c.pushDouble(2.5); // rounds to 2: indexes 0 .. 2
            // Makes an array from the size on the stack but leaves the size there, so the second
            // declaration can read it again.
            c.add(inInitArray).vInteger = 1;
            c.storeVar(0);
            c.add(inInitArray).vInteger = 1;
            c.storeVar(1);
            // Drops the shared size once both arrays have been stored.
            c.drop(1);
            c.pushInt(9);
            c.pushInt(2);
            // Writes 9 to element 2 of the first array only. The second array's element 2 stays
            // empty, so the two arrays are separate.
            indexed(c, inStoreIdxVar, 0, 1);
            c.pushVar(0);
            c.pushVar(1);
            c.add(inArrayOf).vInteger = 2;
            c.ret();
        },
        2);
    const Variant first = declared.arrayGet(0), second = declared.arrayGet(1);
    EXPECT_EQ(first.arrayHigh(), 2);
    EXPECT_EQ(first.arrayGet(2).toInt32(), 9);
    EXPECT_TRUE(second.arrayGet(2).isEmpty());
}

TEST(VmOperations, ArrayConstructorHoldsValuesNotReferences) {
    const Variant built = runMain(
        [](CodeBuilder& c) {
            c.pushInt(5);
            c.storeVar(0);
            // Pushes a reference to local 0; the array must hold the value 5 it points at.
            c.pushVarByRef(0);
            c.add(inArrayOf).vInteger = 1;
            c.ret();
        },
        1);
    EXPECT_FALSE(built.arrayGet(0).isRef());
    EXPECT_EQ(built.arrayGet(0).toInt32(), 5);
}

// --- Temporary stack ---------------------------------------------------------------------

TEST(VmOperations, TemporaryStackRestoresOrderAndIsBounded) {
    const Variant result = runMain([](CodeBuilder& c) {
        c.pushString("a");
        c.pushString("b");
        // Moves the top two values to the temporary stack.
        c.add(inSaveStackValue).vInteger = 2;
        c.pushString("-");
        // Loading two brings "a" and "b" back in their first order above "-", so the two
        // concatenations give "-ab".
        c.add(inLoadStackValue).vInteger = 2;
        c.op(inOperConcat);
        c.op(inOperConcat);
        c.ret();
    });
    EXPECT_EQ(result.toString(), QStringLiteral("-ab"));

    Machine m;
    CodeBuilder& c = m.script.code;
    c.prepare("Main", 0);
    // Fifty-one saves of one value each must overflow the temporary stack.
    for (int i = 0; i < 51; ++i) {
        c.pushInt(i);
        c.add(inSaveStackValue).vInteger = 1;
    }
    c.ret();
    EXPECT_TRUE(
        runtimeErrorOf([&] { m.run("Main"); }).startsWith(QStringLiteral("Temporary stack overflow")));
    // The temporary stack is empty again after the failed run.
    EXPECT_EQ(m.vm->TempStackTop(), 0) << "reset when the run ends";

    Machine n;
    n.script.code.prepare("Main", 0);
    // Loading from an empty temporary stack must fail.
    n.script.code.add(inLoadStackValue).vInteger = 1;
    EXPECT_TRUE(
        runtimeErrorOf([&] { n.run("Main"); }).startsWith(QStringLiteral("Temporary stack underflow")));
}

// --- Try blocks ---------------------------------------------------------------------------

// A unit whose global 0 is a log text; `log(c, "x")` appends "x" to it.
struct LogProgram : Machine {
    // The global setup empties global 0 before any routine runs.
    LogProgram() {
        script.globals = 1;
        script.code.globalPrepare(1);
        script.code.pushString("");
        script.code.storeGlobal(0);
    }
    static void log(CodeBuilder& c, const char* text) {
        // Reads global 0, appends the text and stores it back, so the log keeps call order.
        c.pushGlobal(0);
        c.pushString(QString::fromUtf8(text));
        c.op(inOperConcat);
        c.storeGlobal(0);
    }
    static void fail(CodeBuilder& c) {
        // Integer division of 1 by 0, which the tests expect to fail with "Division by zero".
        c.pushInt(1);
        c.pushInt(0);
        c.op(inOperDiv);
    }
    // Global 0 sits in stack slot 0, so the log can be read after a run.
    QString logText() { return vm->StackSlot(0).toString(); }
};

TEST(VmOperations, FinallyRunsBeforeTheEnclosingExceptBlock) {
    LogProgram p;
    CodeBuilder& c = p.script.code;
    c.prepare("Main", 0);
    c.pushString("below"); // stays on the stack
    // Both blocks get their operands later: vInteger is where the handler starts and vInteger2
    // where it ends.
    TSimplifiedCode& outer = c.add(inTryExcept);
    TSimplifiedCode& inner = c.add(inTryFinally);
    LogProgram::log(c, "a");
    // The division is the third instruction fail adds, two past here().
    const int failing = c.here() + 2;
    LogProgram::fail(c);
    LogProgram::log(c, "b");
    // The finally block starts here; "b" above is skipped by the error.
    inner.vInteger = c.here();
    LogProgram::log(c, "f");
    inner.vInteger2 = c.here();
    LogProgram::log(c, "c");
    // The except block starts here, after "c", which the error also skips.
    outer.vInteger = c.here();
    LogProgram::log(c, "x");
    outer.vInteger2 = c.here();
    // "below" is on top again, so duplicating and concatenating gives "belowbelow", followed by
    // the log "afx".
    c.op(inDuplicate); // the stack top is back at the try/except's start
    c.op(inOperConcat);
    c.pushGlobal(0);
    c.op(inOperConcat);
    c.ret();
    EXPECT_EQ(p.run("Main").toString(), QStringLiteral("belowbelowafx"));
    EXPECT_EQ(p.vm->LastExceptionMessage(), QStringLiteral("Division by zero"));
    EXPECT_EQ(p.vm->LastExceptionClassName(), QStringLiteral("EDivByZero"));
    // The reported line is the failing instruction's number plus one.
    EXPECT_EQ(p.vm->LastExceptionLine(), failing + 1);
    EXPECT_EQ(p.vm->InTryExcept(), 0);
}

TEST(VmOperations, ErrorInsideFinallyBlockReportsTheFailingInstruction) {
    LogProgram p;
    CodeBuilder& c = p.script.code;
    c.prepare("Main", 0);
    // Only a try/finally surrounds the error, so it runs the finally block and leaves the run.
    TSimplifiedCode& block = c.add(inTryFinally);
    const int failing = c.here() + 2;
    LogProgram::fail(c);
    block.vInteger = c.here();
    LogProgram::log(c, "f");
    block.vInteger2 = c.here();
    c.pushInt(0);
    c.ret();
    try {
        p.run("Main");
        FAIL() << "no error";
    } catch (const EraDizedierRuntime& e) {
        // Row and the "Source position" suffix both give the failing instruction's number plus
        // one.
        EXPECT_EQ(e.Row(), failing + 1);
        EXPECT_TRUE(e.OriginalMessage().startsWith(
            QStringLiteral("Division by zero when evaluating instruction OperDiv")));
        EXPECT_TRUE(e.OriginalMessage().endsWith(QStringLiteral("Source position: %1,25").arg(failing + 1)))
            << e.OriginalMessage().toStdString();
    }
    // The finally block ran exactly once before the error left the run.
    EXPECT_EQ(p.logText(), QStringLiteral("f"));
}

TEST(VmOperations, ExceptionHandledInsideAFinallyBlockDoesNotReplaceThePassingOne) {
    LogProgram p;
    CodeBuilder& c = p.script.code;
    c.prepare("Main", 0);
    TSimplifiedCode& block = c.add(inTryFinally);
    const int failing = c.here() + 2;
    LogProgram::fail(c); // the error that passes
    block.vInteger = c.here();
    // The inner try/except has an empty handler: start and end point to the same place.
    TSimplifiedCode& inner = c.add(inTryExcept);
    c.pushString("x");
    c.pushInt(1);
    c.op(inOperSub); // handled inside the finally block
    inner.vInteger = c.here();
    // "x" - 1 fails inside the finally block and is handled there, so the division error keeps
    // passing outward.
    inner.vInteger2 = c.here();
    block.vInteger2 = c.here();
    c.ret();
    const QString error = runtimeErrorOf([&] { p.run("Main"); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Division by zero when evaluating instruction OperDiv")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("Source position: %1,25").arg(failing + 1)))
        << error.toStdString();
    // The recorded class and line still belong to the division, not to the handled error.
    EXPECT_EQ(p.vm->LastExceptionClassName(), QStringLiteral("EDivByZero"));
    EXPECT_EQ(p.vm->LastExceptionLine(), failing + 1);
}

TEST(VmOperations, SecondExceptionHasItsOwnPosition) {
    // The except block itself fails: the recorded position is its own.
    LogProgram p;
    CodeBuilder& c = p.script.code;
    c.prepare("Main", 0);
    TSimplifiedCode& block = c.add(inTryExcept);
    LogProgram::fail(c);
    block.vInteger = c.here();
    c.pushString("x");
    c.pushInt(1);
    // Records the subtraction's number; the error it raises replaces the first one.
    const int second = c.here();
    c.op(inOperSub);
    block.vInteger2 = c.here();
    c.ret();
    const QString error = runtimeErrorOf([&] { p.run("Main"); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not convert"))) << error.toStdString();
    // The position recorded is the subtraction's own number plus one.
    EXPECT_EQ(p.vm->LastExceptionLine(), second + 1);
    EXPECT_EQ(p.vm->InTryExcept(), 0);
}

TEST(VmOperations, ExitInsideTryFinallyKeepsTheResult) {
    LogProgram p;
    CodeBuilder& c = p.script.code;
    c.prepare("F", 1);
    TSimplifiedCode& block = c.add(inTryFinally);
    c.pushInt(5);
    c.storeVar(0);
    // An exit jump whose target is filled in below, past the finally block.
    TSimplifiedCode& exit = c.jump(inJump, 0);
    c.pushInt(99);
    block.vInteger = c.here();
    LogProgram::log(c, "f");
    block.vInteger2 = c.here();
    // The exit lands after the finally block; the log shows the block still ran, and local 0 keeps
    // 5.
    exit.vInteger = c.here();
    c.pushVar(0);
    c.ret();
    EXPECT_EQ(p.run("F").toInt32(), 5);
    EXPECT_EQ(p.logText(), QStringLiteral("f"));
}

TEST(VmOperations, ContinueOutOfTryBlockInALoop) {
    // for i := 1 to n do try i := i + 1; continue; finally end: every
    // continue leaves the block by a jump and nests one more loop.
    auto program = [](LogProgram& p) {
        CodeBuilder& c = p.script.code;
        c.prepare("Loop", 1); // n = -1, i = 0
        c.pushInt(0);
        c.storeVar(0);
        // The loop test starts here; each jump back re-enters the try block before the old one was
        // closed.
        const int loop = c.here();
        c.pushVar(0);
        c.pushVar(-1);
        c.op(inOperLess);
        TSimplifiedCode& done = c.jump(inJumpIfFalse, 0);
        TSimplifiedCode& block = c.add(inTryFinally);
        c.pushVar(0);
        c.pushInt(1);
        c.op(inOperAdd);
        c.storeVar(0);
        // The continue jumps out of the try block without reaching its finally part, so each pass
        // leaves one more open block.
        c.jump(inJump, loop); // continue
        block.vInteger = c.here();
        LogProgram::log(c, "f");
        block.vInteger2 = c.here();
        // Reached only after the finally block has run.
        c.jump(inJump, loop);
        done.vInteger = c.here();
        c.pushVar(0);
        c.ret();
    };
    LogProgram small;
    program(small);
    EXPECT_EQ(small.run("Loop", Variant(10)).toInt32(), 10);
    // Ten passes leave ten open blocks, and each finally block runs as the routine returns.
    EXPECT_EQ(small.logText(), QString(10, QLatin1Char('f')))
        << "the finally blocks run when the routine returns";

    LogProgram large;
    program(large);
    // 100000 open blocks exceed the nesting limit and must fail.
    const QString error = runtimeErrorOf([&] { large.run("Loop", Variant(100000)); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Too many nested calls or blocks"))) << error.toStdString();
    // After the failure no try/except is left counted, and the next run works.
    EXPECT_EQ(large.vm->InTryExcept(), 0);
    EXPECT_EQ(large.run("Loop", Variant(3)).toInt32(), 3) << "usable afterwards";
}

TEST(VmOperations, TryBlocksRestoreTheTemporaryStack) {
    // An exception between a save and its load: the except block finds the
    // temporary stack as it was when the block began.
    LogProgram p;
    CodeBuilder& c = p.script.code;
    c.prepare("Main", 0);
    // Saved before the try block, so it must still be there after the handler.
    c.pushString("outer");
    c.add(inSaveStackValue).vInteger = 1;
    TSimplifiedCode& block = c.add(inTryExcept);
    c.pushString("inner");
    // Saved inside the try block; the error comes before any load.
    c.add(inSaveStackValue).vInteger = 1;
    LogProgram::fail(c);
    block.vInteger = c.here();
    block.vInteger2 = c.here();
    c.add(inLoadStackValue).vInteger = 1;
    c.ret();
    // The load after the handler finds "outer", because the temporary stack went back to its depth
    // at the block's start.
    EXPECT_EQ(p.run("Main").toString(), QStringLiteral("outer"));
    EXPECT_EQ(p.vm->TempStackTop(), 0);
}

TEST(VmOperations, AbortIsCaughtByExceptAndPassesUnwrappedOtherwise) {
    LogProgram p;
    CodeBuilder& c = p.script.code;
    c.prepare("Caught", 0);
    // An abort inside a try/except runs the handler, which logs "x".
    TSimplifiedCode& block = c.add(inTryExcept);
    c.op(inAbort);
    block.vInteger = c.here();
    LogProgram::log(c, "x");
    block.vInteger2 = c.here();
    c.pushGlobal(0);
    c.ret();
    c.prepare("Passes", 0);
    c.op(inAbort);
    c.ret();
    EXPECT_EQ(p.run("Caught").toString(), QStringLiteral("x"));
    // Without a handler, the abort leaves as EAbort itself, and the machine is no longer running
    // afterwards.
    EXPECT_THROW(p.run("Passes"), EAbort);
    EXPECT_FALSE(p.vm->Running());
}

TEST(VmOperations, AfterATryExceptForeignErrorsAreWrappedAgain) {
    LogProgram p;
    CodeBuilder& c = p.script.code;
    c.prepare("Main", 0);
    TSimplifiedCode& block = c.add(inTryExcept);
    // The try block succeeds, so its except block, the ret below, is skipped.
    c.pushInt(1);
    c.drop(1);
    block.vInteger = c.here();
    c.ret();
    block.vInteger2 = c.here();
    // This division runs after the try/except has ended.
    LogProgram::fail(c);
    c.ret();
    const QString error = runtimeErrorOf([&] { p.run("Main"); });
    // The error after the block carries the "when evaluating" context again.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Division by zero when evaluating"))) << error.toStdString();
}

} // namespace
} // namespace vorn::test
