// Math and StrUtils routines called from Pascal: qualified and unqualified
// names, argument conversion, results and their kinds, by-reference
// arguments, optional arguments and the errors scripts see.

#include "engine/scripting/lib_math.h"
#include "script_runner.h"

#include <QStringList>

#include <cmath>

#include "platform/rtl/random.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// The message a by-reference Math routine raises when one of its result variables still holds
// Null, since an unassigned Variant global starts as Null.
const QString kConvertNull = QStringLiteral("Could not convert variant of type (Null) into type (Double)");

// Each test gets a fresh fixture, so the scripter in r starts with no earlier source or globals.
class LibraryScripts : public ::testing::Test {
protected:
    ScriptRunner r;

    // A program that declares the variants `names`, runs `body` and answers
    // their values.
    std::vector<Variant> run(const QStringList& names, const QString& body) {
        // For names {"S", "C"} the source becomes "var\n  S, C: Variant;\nbegin\n<body>\nend.", so
        // the body can use every name.
        const QString source = QStringLiteral("var\n  %1: Variant;\nbegin\n%2\nend.")
                                   .arg(names.join(QStringLiteral(", ")), body);
        std::vector<Variant> values;
        // r.global compiles and runs the program and reads the first name, so it must run before
        // the loop, which reads the remaining names from that same run's globals.
        const Variant first = r.global(source, names.first());
        values.push_back(first);
        // The loop starts at 1 because the first name was already taken from r.global.
        for (int i = 1; i < names.size(); ++i)
            values.push_back(r.scripter.ScriptInfo()->Globals().FindByName(names[i])->Value());
        return values;
    }
    // Calls function F(V) of a program with one argument from the host.
    Variant callWith(const QString& expression, const Variant& argument) {
        // The one-line template is split on newlines because SetSourceCode takes the source as a
        // list of lines.
        r.scripter.SetSourceCode(
            QStringLiteral("function F(V: Variant): Variant;\nbegin\n  Result := %1;\nend;\n\nbegin\nend.")
                .arg(expression)
                .split(u'\n'));
        r.scripter.Compile();
        // The host value reaches F unchanged as V, through a one-element argument array, so the
        // test sees its kind without a script literal converting it.
        return r.scripter.ExecuteSubroutine(QStringLiteral("F"), Variant::fromElements({argument}));
    }
};

// Both the kind and the text are checked, so Ceil answering a varInteger 3 rather than a double 3
// counts, and so do constants such as ptStartOfPeriod arriving as varByte.
TEST_F(LibraryScripts, QualifiedAndUnqualifiedCallsAndConstants) {
    const struct {
        const char* expression;
        VarKind kind;
        const char* text;
    } cases[] = {
        {"Math.Power(2, 10)", varDouble, "1024"},
        {"Power(2, 10)", varDouble, "1024"},
        {"math.IntPower(2, -1)", varDouble, "0.5"},
        {"Math.Ceil(2.1)", varInteger, "3"},
        {"Floor(-0.5)", varInteger, "-1"},
        {"Math.SameValue(1, 1.0000000000001)", varBoolean, "True"},
        {"Math.CompareValue(1, 2)", varInteger, "-1"},
        {"Math.ptStartOfPeriod", varByte, "1"},
        {"NegativeValue", varShortInt, "-1"},
        {"StrUtils.LeftStr('abc', 2)", varUString, "ab"},
        {"LeftBStr('abc', 2)", varString, "ab"},
        {"StrUtils.PosEx('o', 'Hello World', 6)", varInteger, "8"},
        {"Soundex('Robert')", varUString, "R163"},
        {"StrUtils.soWholeWord", varByte, "2"},
        {"StrUtils.WordDelimiters", varInteger, "-1"},
        {"WordDelimiters", varInteger, "-1"},
        {"ResemblesText('Robert', 'Rupert')", varBoolean, "True"},
        {"SoundexProc('Robert', 'Rubin')", varBoolean, "False"},
    };
    for (const auto& c : cases) {
        const Variant v = r.eval(QString::fromLatin1(c.expression));
        // Streaming the expression names the failing case, since one loop covers every row.
        EXPECT_EQ(v.kind(), c.kind) << c.expression;
        EXPECT_EQ(v.toString(), c.text) << c.expression;
    }
}

TEST_F(LibraryScripts, ArgumentsAreRoundedOrParsedByEachRoutinesRule) {
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"Min(1.6, 2.2)", "2"},                // integers rounded first
        {"Max('3,5', 2)", "4"},                // the lenient text rule, ties to even
        {"Sign(-0.4)", "0"},                   //
        {"Power('2', 3)", "8"},                // the platform's strict text parse
        {"Power(True, 3)", "-1"},              // True is -1 as a float
        {"SimpleRoundTo(1.234)", "1.23"},      // default digit -2
        {"SimpleRoundTo(2.5, 0)", "3"},        //
        {"RoundTo(2.5, 0)", "2"},              //
        {"RoundTo(3.5, 0)", "4"},              //
        {"RoundTo(1.2345, -2)", "1.23"},       //
        {"Math.IfThen(True, 5)", "5"},         //
        {"Math.IfThen(False, 5)", "0"},        //
        {"Math.IfThen('True', 1, 2)", "1"},    // the platform's Boolean of a text
        {"IfThen2(1, 'a', 2)", "a"},           //
        {"IfThen2('True', 'a', 2)", "2"},      // the engine's Boolean: the text reads as 0
        {"InRange(5, 1, 5)", "True"},          //
        {"EnsureRange(7, 10, 5)", "10"},       // the minimum is tested first
        {"IsZero(2E-12)", "False"},            //
        {"IsZero(2E-12, 1E-11)", "True"},      //
        {"StrUtils.IfThen(False, 'a')", ""},   //
        {"StrUtils.IfThen(1, 'a', 'b')", "a"}, //
        {"DupeString('ab', -1)", ""},          //
        {"StuffString('abcdef', 3, 2, 'XY')", "abXYef"},
        {"ContainsText(Null, 'x')", "False"},
        {"ReplaceText('aXbx', 'x', 1)", "a1b1"},
        {"SoundexInt('Robert', 1)", "154"},
        {"DecodeSoundexInt(SoundexInt('Robert', 2))", "R1"},
        {"SoundexWord('Robert')", "21752"},
        {"DecodeSoundexWord(21752)", "R163"},
        {"SoundexCompare('Robert', 'Rupert')", "0"},
        {"SearchBuf('abc abc', 7, 0, 3, 'abc')", "abc"},
        {"SearchBuf('abc abc', 7, 5, 0, 'abc', 0)", "abc abc"},
        {"SearchBuf('abc abc', 7, 1, 0, 'abc', 0)", ""},
        {"MidStr('abcdef', 0, 2)", "ab"},
        {"RightBStr('abc', 5)", "abc"},
    };
    // Only the text is compared here; a result of any kind that prints the same passes.
    for (const auto& c : cases)
        EXPECT_EQ(r.eval(QString::fromLatin1(c.expression)).toString(), c.text) << c.expression;
}

TEST_F(LibraryScripts, UnqualifiedIfThenIsTheOneOfTheLaterLibrary) {
    // StrUtils comes after Math, so its IfThen shadows Math's.
    const Variant v = r.eval("IfThen(False, 5)");
    // The varUString kind, with an empty text for False, shows that StrUtils' IfThen answered
    // rather than Math's.
    EXPECT_EQ(v.kind(), varUString);
    EXPECT_EQ(v.toString(), "");
    // The qualified name still reaches Math's IfThen, whose False case yields the integer 0.
    EXPECT_EQ(r.eval("Math.IfThen(False, 5)").kind(), varInteger);
}

TEST_F(LibraryScripts, FloatingPointTroubleGivesNaNOrInfinity) {
    // 1/3 is a real division, so the exponent is not whole and a negative base yields NaN instead
    // of an error.
    EXPECT_TRUE(std::isnan(r.eval("Power(-8, 1/3)").toDouble()));
    // rawDouble reads the stored double itself, so the infinity can be compared exactly.
    EXPECT_EQ(r.eval("Log10(0)").rawDouble(), -HUGE_VAL);
    EXPECT_EQ(r.eval("ArcTanh(1)").rawDouble(), HUGE_VAL);
    EXPECT_EQ(r.eval("ArcCot(0)").rawDouble(), 3.14159265358979323846 / 2);
    EXPECT_EQ(r.eval("IsNan(NaN)").toString(), "True");
    EXPECT_EQ(r.eval("IsInfinite(NegInfinity)").toString(), "True");
    // Ceil of NaN gives 0 rather than raising, and CompareValue with NaN gives 1.
    EXPECT_EQ(r.eval("Ceil(NaN)").toInt32(), 0);
    EXPECT_EQ(r.eval("CompareValue(NaN, 1)").toInt32(), 1);
}

// evalError answers the message the script raised. The finance routines raise their own name as
// that message.
TEST_F(LibraryScripts, ErrorsScriptsSee) {
    const struct {
        const char* expression;
        const char* message;
    } cases[] = {
        {"RoundTo(1, 21)", "Invalid argument"},
        {"RoundTo(1, 300)", "Invalid argument"},
        {"FutureValue(-1, 10, 1, 1, 0)", "FutureValue"},
        {"SLNDepreciation(1000, 100, 0)", "SLNDepreciation"},
        {"InterestPayment(0.1, 0, 10, 1, 1, ptEndOfPeriod)", "InterestPayment"},
        {"Power(Null, 2)", "Could not convert variant of type (Null) into type (Double)"},
        {"LeftStr(Null, 1)", "Could not convert variant of type (Null) into type (UnicodeString)"},
        {"MidBStr(Null, 1, 1)", "Could not convert variant of type (Null) into type (UnicodeString)"},
        {"Math.IfThen(Null, 1, 2)", "Could not convert variant of type (Null) into type (Boolean)"},
        {"Power('abc', 2)", "Could not convert variant of type (UnicodeString) into type (Double)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.evalError(QString::fromLatin1(c.expression)), c.message) << c.expression;
}

TEST_F(LibraryScripts, PositionsAndCountsBeyond32BitsAreRangeErrorsNotOtherPositions) {
    // Cut to their low 32 bits, 4294967298 would be 2 and 4294967297 would be 1.
    const char* const expressions[] = {
        "LeftStr('abcdef', 4294967298)",
        "RightStr('abcdef', 4294967298)",
        "MidStr('abcdef', 4294967298, 2)",
        "MidStr('abcdef', 2, 4294967298)",
        "LeftBStr('abcdef', 4294967298)",
        "RightBStr('abcdef', 4294967298)",
        "MidBStr('abcdef', 4294967298, 2)",
        "MidBStr('abcdef', 2, -4294967294)",
        "DupeString('ab', 4294967298)",
        "StuffString('abcdef', 4294967298, 1, 'X')",
        "StuffString('abcdef', 2, 4294967297, 'X')",
        "PosEx('c', 'abcabc', 4294967297)",
        "SearchBuf('abc abc', 4294967303, 0, 3, 'abc')",
        "SearchBuf('abc abc', 7, 4294967296, 3, 'abc')",
        "SearchBuf('abc abc', 7, 0, 4294967299, 'abc')",
        "Copy('abcdef', 4294967298, 2)",
    };
    // Every expression fails the same way, none silently using the truncated positions described
    // above.
    for (const char* expression : expressions)
        EXPECT_EQ(r.evalError(QString::fromLatin1(expression)), "Range check error") << expression;
    // A position that still fits in 32 bits, such as 2147483647, is past the text and gives an
    // empty result, not an error.
    EXPECT_EQ(r.eval("MidStr('abcdef', 2147483647, 2)").toString(), QString());
    // -2147483648, the lowest 32-bit value, is a count below zero and gives an empty result.
    EXPECT_EQ(r.eval("LeftStr('abcdef', -2147483648)").toString(), QString());
}

TEST_F(LibraryScripts, SinCosWritesSinglePrecisionResults) {
    const auto v = run({"S", "C"}, "  S := 0;\n  C := 0;\n  Math.SinCos(1, S, C);");
    EXPECT_EQ(v[0].kind(), varDouble);
    // The expected value narrows the angle to single precision, takes the sine in double, then
    // narrows the result again; 196 checks that this differs from the plain double sin(1).
    EXPECT_EQ(v[0].toDouble(), double(float(std::sin(double(1.0f)))));
    EXPECT_EQ(v[1].toDouble(), double(float(std::cos(double(1.0f)))));
    EXPECT_NE(v[0].toDouble(), std::sin(1.0));
    // An angle beyond the single range becomes an infinity: NaN results.
    const auto big = run({"S", "C"}, "  S := 0;\n  C := 0;\n  SinCos(1E300, S, C);");
    EXPECT_TRUE(std::isnan(big[0].toDouble()));
    EXPECT_TRUE(std::isnan(big[1].toDouble()));
    // A variable holding Null fails before anything is computed or written.
    EXPECT_EQ(r.runError("var\n  S, C: Variant;\nbegin\n  S := 0;\n  SinCos(1, S, C);\nend."), kConvertNull);
}

TEST_F(LibraryScripts, FrexpWritesMantissaAndExponent) {
    // -3 = -0.75 * 2^2, so M gets -0.75 and E gets the integer 2.
    const auto v = run({"M", "E"}, "  M := 0;\n  E := 0;\n  Frexp(-3, M, E);");
    EXPECT_EQ(v[0].toDouble(), -0.75);
    EXPECT_EQ(v[1].kind(), varInteger);
    EXPECT_EQ(v[1].toInt32(), 2);
    // Here M is the Null one, and the same conversion error is expected.
    EXPECT_EQ(r.runError("var\n  M, E: Variant;\nbegin\n  E := 0;\n  Frexp(8, M, E);\nend."), kConvertNull);
}

TEST_F(LibraryScripts, DivModWritesQuotientAndRemainder) {
    // Null result variables are fine here: they convert to 0.
    const auto v = run({"Q", "R"}, "  DivMod(7, 2, Q, R);");
    EXPECT_EQ(v[0].kind(), varInteger);
    EXPECT_EQ(v[0].toInt32(), 3);
    EXPECT_EQ(v[1].toInt32(), 1);
    // A failing division leaves the variables alone.
    EXPECT_EQ(r.runError("var\n  Q, R: Variant;\nbegin\n  Q := 5;\n  DivMod(100000, 1, Q, R);\nend."),
              "Integer overflow");
    // Q keeps the 5 assigned before the failed call.
    EXPECT_EQ(r.scripter.ScriptInfo()->Globals().FindByName(u"Q")->Value().toInt32(), 5);
    // A divisor of 65536 is reported as division by zero.
    EXPECT_EQ(r.runError("var\n  Q, R: Variant;\nbegin\n  DivMod(1, 65536, Q, R);\nend."),
              "Division by zero");
}

TEST_F(LibraryScripts, ByReferenceArgumentsNeedVariables) {
    // Literals 2 and 3 stand where SinCos writes its results, so the compile itself throws.
    r.scripter.SetSourceCode({"begin", "  SinCos(1, 2, 3);", "end."});
    EXPECT_THROW(r.scripter.Compile(), Exception);
}

TEST_F(LibraryScripts, RoutineReadThroughAVariableWithoutItsArgumentsIsAnError) {
    // Each call first leaves an argument on the stack that the read must not take.
    const struct {
        const char* statements;
        const char* message;
    } cases[] = {
        {"L := StrUtils;\n  R := ReverseString('abc');\n  R := L.ReverseString;",
         "Not enough actual parameters for method 'ReverseString'. Expected 1 parameters"},
        {"L := Math;\n  R := Hypot(3, 4);\n  R := L.Hypot;",
         "Not enough actual parameters for method 'Hypot'. Expected 2 parameters"},
        {"L := StrUtils;\n  R := PosEx('b', 'abc');\n  R := L.PosEx;",
         "Not enough actual parameters for method 'PosEx'. Expected 2 to 3 parameters"},
        {"L := General;\n  R := 1;\n  Inc(R);\n  L.Inc;",
         "Not enough actual parameters for method 'Inc'. Expected 1 parameters"},
    };
    for (const auto& c : cases) {
        const QString message = r.runError(QStringLiteral("var\n  L, R: Variant;\nbegin\n  %1\nend.")
                                               .arg(QString::fromLatin1(c.statements)));
        // Only the start is compared, so text the engine adds after the expected message does not
        // matter.
        EXPECT_TRUE(message.startsWith(QString::fromLatin1(c.message))) << c.statements << "\n"
                                                                        << message.toStdString();
    }
    // A routine whose arguments are all optional is still read as a call.
    const auto v = run({"R", "L"}, "  L := General;\n  R := L.Random;");
    EXPECT_EQ(v[0].kind(), varDouble);
}

TEST_F(LibraryScripts, VariantTestsLookAtTheKind) {
    const struct {
        const char* test;
        Variant value;
        bool expected;
    } cases[] = {
        {"VarIsEmpty", Variant(), true},
        {"VarIsEmpty", Variant::null(), false},
        {"VarIsClear", Variant(), true},
        {"VarIsClear", Variant::fromDispatch(nullptr), true},
        {"VarIsClear", Variant(0), false},
        {"VarIsOrdinal", Variant(true), true},
        {"VarIsOrdinal", Variant::fromUInt64(1), true},
        {"VarIsOrdinal", Variant(1.0), false},
        {"VarIsFloat", Variant(1.5), true},
        {"VarIsFloat", Variant::fromCurrency(10000), true},
        {"VarIsFloat", Variant::fromDate(1.0), false},
        {"VarIsNumeric", Variant(true), true},
        {"VarIsNumeric", Variant::fromDate(1.0), false},
        {"VarIsNumeric", Variant("1"), false},
        {"VarIsStr", Variant::fromString("a", varOleStr), true},
        {"VarIsStr", Variant::fromString("a", varString), true},
        {"VarIsStr", Variant(1), false},
        {"VarIsArray", Variant::createVector(0, 1), true},
        {"VarIsArray", Variant(1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callWith(QStringLiteral("%1(V)").arg(QString::fromLatin1(c.test)), c.value).toBool(),
                  c.expected)
            << c.test << " " << c.value.kind();
}

TEST_F(LibraryScripts, RandomRoutinesShareTheGenerator) {
    // Reseeding with the same seed makes RandomRange answer the same number again, which shows the
    // script routines draw from the generator SetRandSeed sets.
    SetRandSeed(77);
    const Variant first = r.eval("RandomRange(0, 1000)");
    SetRandSeed(77);
    EXPECT_EQ(r.eval("RandomRange(0, 1000)").toInt32(), first.toInt32());
    EXPECT_EQ(first.kind(), varInteger);
    // Equal bounds leave only one possible value, 3.
    EXPECT_EQ(r.eval("RandomRange(3, 3)").toInt32(), 3);
    // With a deviation of 0, RandG answers the mean exactly.
    EXPECT_EQ(r.eval("RandG(5, 0)").toDouble(), 5);
}

TEST_F(LibraryScripts, FinanceFromScripts) {
    EXPECT_NEAR(r.eval("Payment(0.01, 12, 1000, 0, ptEndOfPeriod)").toDouble(), -88.84878867834166, 1e-10);
    // Feeding back the payment found above recovers the 1% rate within 1e-12.
    EXPECT_NEAR(r.eval("InterestRate(12, -88.84878867834166, 1000, 0, 0)").toDouble(), 0.01, 1e-12);
    // A rate of 2/5 = 0.4 takes 400 in period 1, then 0.4 * (1000 - 400) = 240 in period 2.
    EXPECT_EQ(r.eval("DoubleDecliningBalance(1000, 100, 5, 2)").toDouble(), 240);
    // A depreciable 900 over years summing to 1 + 2 + 3 = 6 gives period 1 a share of 3/6 * 900 =
    // 450.
    EXPECT_EQ(r.eval("SYDDepreciation(1000, 100, 3, 1)").toDouble(), 450);
}

} // namespace
} // namespace vorn::test
