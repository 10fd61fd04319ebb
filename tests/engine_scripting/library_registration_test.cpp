// What the Math and StrUtils libraries register with every scripter: their
// place among the libraries, every routine with its argument counts, result
// kind, by-reference arguments and parameter hints, and their constants.

#include "engine/model/classes.h"
#include "engine/scripting/lib_math.h"
#include "engine/scripting/lib_strutils.h"
#include "engine/scripting/scripter.h"
#include "script_runner.h"

#include <bit>
#include <cmath>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// byRef lists argument indices, which expectRoutines folds into a bit mask. hint is the argument
// text as hintOf rebuilds it.
struct RoutineRow {
    const char* name;
    int args;
    int optional;
    TatTypeKind kind;
    std::vector<int> byRef;
    const char* hint;
};

// Rows are in the expected registration order. expectRoutines compares by position, so reordering,
// adding or dropping a row changes the result.
const std::vector<RoutineRow>& mathRows() {
    // Function-local static: built once on first use and shared by every later call.
    static const std::vector<RoutineRow> rows = {
        {"ArcCos", 1, 0, tkVariant, {}, "X: Extended"},
        {"ArcSin", 1, 0, tkVariant, {}, "X: Extended"},
        {"ArcTan2", 2, 0, tkVariant, {}, "Y: Extended; X: Extended"},
        {"SinCos", 3, 0, tkNone, {1, 2}, "Theta: Single; Sin: Single; Cos: Single"},
        {"Tan", 1, 0, tkVariant, {}, "X: Single"},
        {"Cotan", 1, 0, tkVariant, {}, "X: Single"},
        {"Secant", 1, 0, tkVariant, {}, "X: Single"},
        {"Cosecant", 1, 0, tkVariant, {}, "X: Single"},
        {"Hypot", 2, 0, tkVariant, {}, "X: Single; Y: Single"},
        {"RadToDeg", 1, 0, tkVariant, {}, "Radians: Single"},
        {"RadToGrad", 1, 0, tkVariant, {}, "Radians: Single"},
        {"RadToCycle", 1, 0, tkVariant, {}, "Radians: Single"},
        {"DegToRad", 1, 0, tkVariant, {}, "Degrees: Single"},
        {"DegToGrad", 1, 0, tkVariant, {}, "Degrees: Single"},
        {"DegToCycle", 1, 0, tkVariant, {}, "Degrees: Single"},
        {"GradToRad", 1, 0, tkVariant, {}, "Grads: Single"},
        {"GradToDeg", 1, 0, tkVariant, {}, "Grads: Single"},
        {"GradToCycle", 1, 0, tkVariant, {}, "Grads: Single"},
        {"CycleToRad", 1, 0, tkVariant, {}, "Cycles: Single"},
        {"CycleToDeg", 1, 0, tkVariant, {}, "Cycles: Single"},
        {"CycleToGrad", 1, 0, tkVariant, {}, "Cycles: Single"},
        {"Cot", 1, 0, tkVariant, {}, "X: Single"},
        {"Sec", 1, 0, tkVariant, {}, "X: Single"},
        {"Csc", 1, 0, tkVariant, {}, "X: Single"},
        {"Cosh", 1, 0, tkVariant, {}, "X: Single"},
        {"Sinh", 1, 0, tkVariant, {}, "X: Single"},
        {"Tanh", 1, 0, tkVariant, {}, "X: Single"},
        {"CotH", 1, 0, tkVariant, {}, "X: Single"},
        {"SecH", 1, 0, tkVariant, {}, "X: Single"},
        {"CscH", 1, 0, tkVariant, {}, "X: Single"},
        {"ArcCot", 1, 0, tkVariant, {}, "X: Single"},
        {"ArcSec", 1, 0, tkVariant, {}, "X: Single"},
        {"ArcCsc", 1, 0, tkVariant, {}, "X: Single"},
        {"ArcCosh", 1, 0, tkVariant, {}, "X: Single"},
        {"ArcSinh", 1, 0, tkVariant, {}, "X: Single"},
        {"ArcTanh", 1, 0, tkVariant, {}, "X: Single"},
        {"ArcCotH", 1, 0, tkVariant, {}, "X: Single"},
        {"ArcSecH", 1, 0, tkVariant, {}, "X: Single"},
        {"ArcCscH", 1, 0, tkVariant, {}, "X: Single"},
        {"LnXP1", 1, 0, tkVariant, {}, "X: Single"},
        {"Log10", 1, 0, tkVariant, {}, "X: Single"},
        {"Log2", 1, 0, tkVariant, {}, "X: Single"},
        {"LogN", 2, 0, tkVariant, {}, "Base: Single; X: Single"},
        {"IntPower", 2, 0, tkVariant, {}, "Base: Single; Exponent: Integer"},
        {"Power", 2, 0, tkVariant, {}, "Base: Extended; Exponent: Extended"},
        {"Frexp", 3, 0, tkNone, {1, 2}, "X: Extended; Mantissa: Extended; Exponent: Integer"},
        {"Ldexp", 2, 0, tkVariant, {}, "X: Single; P: Integer"},
        {"Ceil", 1, 0, tkInteger, {}, "X: Single"},
        {"Floor", 1, 0, tkInteger, {}, "X: Single"},
        {"Min", 2, 0, tkInteger, {}, "A: Integer; B: Integer"},
        {"Max", 2, 0, tkInteger, {}, "A: Integer; B: Integer"},
        {"RandG", 2, 0, tkVariant, {}, "Mean: Single; StdDev: Single"},
        {"IsNan", 1, 0, tkVariant, {}, "AValue: Double"},
        {"IsInfinite", 1, 0, tkVariant, {}, "AValue: Single"},
        {"Sign", 1, 0, tkEnumeration, {}, "AValue: Integer"},
        {"CompareValue", 3, 1, tkEnumeration, {}, "A: Extended; B: Extended; Epsilon: Extended = 0"},
        {"SameValue", 3, 1, tkVariant, {}, "A: Extended; B: Extended; Epsilon: Extended = 0"},
        {"IsZero", 2, 1, tkVariant, {}, "A: Extended; Epsilon: Extended = 0"},
        {"IfThen", 3, 1, tkInteger, {}, "AValue: Boolean; ATrue: Integer; AFalse: Integer = 0"},
        {"IfThen2", 3, 0, tkVariant, {}, "AValue: Boolean; ATrue: Variant; AFalse: Variant"},
        {"RandomRange", 2, 0, tkInteger, {}, "AFrom: Integer; ATo: Integer"},
        {"InRange", 3, 0, tkVariant, {}, "AValue: Integer; AMin: Integer; AMax: Integer"},
        {"EnsureRange", 3, 0, tkInteger, {}, "AValue: Integer; AMin: Integer; AMax: Integer"},
        {"DivMod", 4, 0, tkNone, {2, 3}, "Dividend: Cardinal; Divisor: Word; Result: Word; Remainder: Word"},
        {"RoundTo", 2, 0, tkVariant, {}, "AValue: Extended; ADigit: TRoundToEXRangeExtended"},
        {"SimpleRoundTo", 2, 1, tkVariant, {}, "AValue: Single; ADigit: TRoundToRange = -2"},
        {"DoubleDecliningBalance",
         4,
         0,
         tkVariant,
         {},
         "Cost: Extended; Salvage: Extended; Life: Integer; Period: Integer"},
        {"FutureValue",
         5,
         0,
         tkVariant,
         {},
         "Rate: Extended; NPeriods: Integer; Payment: Extended; PresentValue: Extended; PaymentTime: "
         "TPaymentTime"},
        {"InterestPayment",
         6,
         0,
         tkVariant,
         {},
         "Rate: Extended; Period: Integer; NPeriods: Integer; PresentValue: Extended; FutureValue: Extended; "
         "PaymentTime: TPaymentTime"},
        {"InterestRate",
         5,
         0,
         tkVariant,
         {},
         "NPeriods: Integer; Payment: Extended; PresentValue: Extended; FutureValue: Extended; PaymentTime: "
         "TPaymentTime"},
        {"NumberOfPeriods",
         5,
         0,
         tkVariant,
         {},
         "Rate: Extended; Payment: Extended; PresentValue: Extended; FutureValue: Extended; PaymentTime: "
         "TPaymentTime"},
        {"Payment",
         5,
         0,
         tkVariant,
         {},
         "Rate: Extended; NPeriods: Integer; PresentValue: Extended; FutureValue: Extended; PaymentTime: "
         "TPaymentTime"},
        {"PeriodPayment",
         6,
         0,
         tkVariant,
         {},
         "Rate: Extended; Period: Integer; NPeriods: Integer; PresentValue: Extended; FutureValue: Extended; "
         "PaymentTime: TPaymentTime"},
        {"PresentValue",
         5,
         0,
         tkVariant,
         {},
         "Rate: Extended; NPeriods: Integer; Payment: Extended; FutureValue: Extended; PaymentTime: "
         "TPaymentTime"},
        {"SLNDepreciation", 3, 0, tkVariant, {}, "Cost: Extended; Salvage: Extended; Life: Integer"},
        {"SYDDepreciation",
         4,
         0,
         tkVariant,
         {},
         "Cost: Extended; Salvage: Extended; Life: Integer; Period: Integer"},
        {"VarIsEmpty", 1, 0, tkVariant, {}, "V: Variant"},
        {"VarIsClear", 1, 0, tkVariant, {}, "V: Variant"},
        {"VarIsOrdinal", 1, 0, tkVariant, {}, "V: Variant"},
        {"VarIsFloat", 1, 0, tkVariant, {}, "V: Variant"},
        {"VarIsNumeric", 1, 0, tkVariant, {}, "V: Variant"},
        {"VarIsStr", 1, 0, tkVariant, {}, "V: Variant"},
        {"VarIsArray", 1, 0, tkVariant, {}, "A: Variant"},
    };
    return rows;
}

// Same positional rules as mathRows, for the StrUtils class.
const std::vector<RoutineRow>& strUtilsRows() {
    static const std::vector<RoutineRow> rows = {
        {"ResemblesText", 2, 0, tkVariant, {}, "AText: string; AOther: string"},
        {"ContainsText", 2, 0, tkVariant, {}, "AText: string; ASubText: string"},
        {"StartsText", 2, 0, tkVariant, {}, "ASubText: string; AText: string"},
        {"EndsText", 2, 0, tkVariant, {}, "ASubText: string; AText: string"},
        {"ReplaceText", 3, 0, tkVariant, {}, "AText: string; AFromText: string; AToText: string"},
        {"ContainsStr", 2, 0, tkVariant, {}, "AText: string; ASubText: string"},
        {"StartsStr", 2, 0, tkVariant, {}, "ASubText: string; AText: string"},
        {"EndsStr", 2, 0, tkVariant, {}, "ASubText: string; AText: string"},
        {"ReplaceStr", 3, 0, tkVariant, {}, "AText: string; AFromText: string; AToText: string"},
        {"DupeString", 2, 0, tkVariant, {}, "AText: string; ACount: Integer"},
        {"ReverseString", 1, 0, tkVariant, {}, "AText: string"},
        {"StuffString",
         4,
         0,
         tkVariant,
         {},
         "AText: string; AStart: Cardinal; ALength: Cardinal; ASubText: string"},
        {"IfThen", 3, 1, tkVariant, {}, "AValue: Boolean; ATrue: string; AFalse: string = '"},
        {"LeftStr", 2, 0, tkVariant, {}, "AText: AnsiString; ACount: Integer"},
        {"RightStr", 2, 0, tkVariant, {}, "AText: AnsiString; ACount: Integer"},
        {"MidStr", 3, 0, tkVariant, {}, "AText: AnsiString; AStart: Integer; ACount: Integer"},
        {"LeftBStr", 2, 0, tkVariant, {}, "AText: AnsiString; AByteCount: Integer"},
        {"RightBStr", 2, 0, tkVariant, {}, "AText: AnsiString; AByteCount: Integer"},
        {"MidBStr", 3, 0, tkVariant, {}, "AText: AnsiString; AByteStart: Integer; AByteCount: Integer"},
        {"SearchBuf",
         6,
         1,
         tkVariant,
         {},
         "Buf: PAnsiChar; BufLen: Integer; SelStart: Integer; SelLength: Integer; SearchString: AnsiString; "
         "Options: TStringSearchOptions = [soDown]"},
        {"PosEx", 3, 1, tkInteger, {}, "SubStr: string; S: string; Offset: Integer = 1"},
        {"Soundex", 2, 1, tkVariant, {}, "AText: string; ALength: TSoundexLength = 4"},
        {"SoundexInt", 2, 1, tkInteger, {}, "AText: string; ALength: TSoundexIntLength = 4"},
        {"DecodeSoundexInt", 1, 0, tkVariant, {}, "AValue: Integer"},
        {"SoundexWord", 1, 0, tkInteger, {}, "AText: string"},
        {"DecodeSoundexWord", 1, 0, tkVariant, {}, "AValue: Word"},
        {"SoundexSimilar", 3, 1, tkVariant, {}, "AText: string; AOther: string; ALength: TSoundexLength = 4"},
        {"SoundexCompare", 3, 1, tkInteger, {}, "AText: string; AOther: string; ALength: TSoundexLength = 4"},
        {"SoundexProc", 2, 0, tkVariant, {}, "AText: string; AOther: string"},
    };
    return rows;
}

// The hint text as the registry keeps it, put back together.
QString hintOf(const TatMethod& m) {
    // Each argument becomes "Name: Type", with " = default" added only when default text exists,
    // and the parts are joined with "; ". For example, three arguments with a default on the last
    // give "A: Extended; B: Extended; Epsilon: Extended = 0".
    QStringList parts;
    for (int i = 0; i < m.ArgDefs().Count(); ++i) {
        const TatDataDef& d = m.ArgDefs().Items(i);
        QString part = d.FName + QStringLiteral(": ") + d.FDataTypeName;
        if (!d.FDefaultValueText.isEmpty()) part += QStringLiteral(" = ") + d.FDefaultValueText;
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

// The ASSERTs return from this void helper on failure, leaving the calling test to go on with its
// remaining statements.
void expectRoutines(TatClass* cls, const std::vector<RoutineRow>& rows, const QString& library) {
    ASSERT_NE(cls, nullptr);
    // Counts must match first, so indexing methods by row position stays in range.
    ASSERT_EQ(cls->Methods().Count(), int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const RoutineRow& row = rows[std::size_t(i)];
        const TatMethod* m = cls->Methods().Items(i);
        EXPECT_EQ(m->Name(), row.name) << i;
        EXPECT_EQ(m->ArgCount(), row.args) << row.name;
        EXPECT_EQ(m->FDefArgCount, row.optional) << row.name;
        EXPECT_EQ(m->FResultDataType, row.kind) << row.name;
        // Every routine here is an instance method with a bound procedure and no class-typed
        // result, and it carries the library name as its context.
        EXPECT_EQ(m->FResultClass, nullptr) << row.name;
        EXPECT_FALSE(m->FIsClassMethod) << row.name;
        EXPECT_TRUE(AssignedMethod(m->FProc)) << row.name;
        EXPECT_EQ(m->FLibContext, library) << row.name;
        EXPECT_EQ(hintOf(*m), QString::fromLatin1(row.hint)) << row.name;
        // Indices become bits, so SinCos {1, 2} gives 6 and DivMod {2, 3} gives 12.
        std::uint32_t mask = 0;
        for (int b : row.byRef)
            mask |= 1u << b;
        EXPECT_EQ(m->FByRefArgMask, mask) << row.name;
    }
}

TEST(LibraryRegistration, EveryScripterHasMathThenStrUtilsAsDefaultInstancesAndAccessors) {
    TraDizedier s;
    std::vector<QString> names;
    for (TraDizedierLibrary* lib : s.LibInstances())
        names.push_back(lib->LibraryName());
    // Math is located first so that the next instance can be checked.
    const auto math = std::find(names.begin(), names.end(), QStringLiteral("Math"));
    ASSERT_NE(math, names.end());
    // Checked before dereferencing, so a Math at the end fails the test instead of reading past
    // the end.
    ASSERT_NE(math + 1, names.end());
    EXPECT_EQ(*(math + 1), "StrUtils");
    const struct {
        const char *library, *cls;
    } cases[] = {{"Math", "TatMathLibrary"}, {"StrUtils", "TatStrUtilsLibrary"}};
    for (const auto& c : cases) {
        // Each library should have a default instance of its own class and an accessor of the same
        // name on the internal class.
        TatObject* instance = s.DefaultInstances()->Find(QString::fromLatin1(c.library));
        ASSERT_NE(instance, nullptr) << c.library;
        ASSERT_NE(instance->FatClass, nullptr) << c.library;
        EXPECT_EQ(instance->FatClass->Name(), c.cls);
        EXPECT_NE(s.InternalClass()->MethodByName(QString::fromLatin1(c.library)), nullptr) << c.library;
    }
}

TEST(LibraryRegistration, MathRoutinesInTableOrder) {
    TraDizedier s;
    // Compared against the Math table and the library name "Math".
    expectRoutines(s.ClassByName("TatMathLibrary"), mathRows(), "Math");
}

TEST(LibraryRegistration, StrUtilsRoutinesInTableOrder) {
    TraDizedier s;
    // Compared against the StrUtils table and the library name "StrUtils".
    expectRoutines(s.ClassByName("TatStrUtilsLibrary"), strUtilsRows(), "StrUtils");
}

// Constants are read-only properties of the library class, checked in order for name, variant kind
// and value.
TEST(LibraryRegistration, MathConstants) {
    TraDizedier s;
    TatClass* cls = s.ClassByName("TatMathLibrary");
    ASSERT_NE(cls, nullptr);
    const struct {
        const char* name;
        VarKind kind;
        double value;
    } cases[] = {
        {"ptEndOfPeriod", varByte, 0},
        {"ptStartOfPeriod", varByte, 1},
        {"rmNearest", varByte, 0},
        {"rmDown", varByte, 1},
        {"rmUp", varByte, 2},
        {"rmTruncate", varByte, 3},
        {"exInvalidOp", varByte, 0},
        {"exDenormalized", varByte, 1},
        {"exZeroDivide", varByte, 2},
        {"exOverflow", varByte, 3},
        {"exUnderflow", varByte, 4},
        {"exPrecision", varByte, 5},
        {"MinSingle", varDouble, 1.1754943508222875e-38},
        {"MaxSingle", varDouble, 3.4028234663852886e+38},
        {"MinDouble", varDouble, 2.2250738585072014e-308},
        {"MaxDouble", varDouble, 1.7976931348623157e+308},
        {"NaN", varDouble, NAN},
        {"Infinity", varDouble, HUGE_VAL},
        {"NegInfinity", varDouble, -HUGE_VAL},
        {"NegativeValue", varShortInt, -1},
        {"ZeroValue", varByte, 0},
        {"PositiveValue", varShortInt, 1},
    };
    // Exact count, so the Math class must have no properties besides these constants.
    ASSERT_EQ(cls->Properties().Count(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        const TatProperty* p = cls->Properties().Items(i);
        EXPECT_EQ(p->Name(), c.name);
        EXPECT_FALSE(p->Writeable()) << c.name;
        EXPECT_EQ(p->FValue.kind(), c.kind) << c.name;
        if (std::isnan(c.value))
            EXPECT_EQ(std::bit_cast<std::uint64_t>(p->FValue.rawDouble()), 0xFFF8000000000000u);
        else
            EXPECT_EQ(p->FValue.toDouble(), c.value) << c.name;
    }
}

TEST(LibraryRegistration, StrUtilsPropertyAndConstants) {
    TraDizedier s;
    TatClass* cls = s.ClassByName("TatStrUtilsLibrary");
    ASSERT_NE(cls, nullptr);
    // One property followed by three constants.
    ASSERT_EQ(cls->Properties().Count(), 4);
    const TatProperty* delimiters = cls->Properties().Items(0);
    EXPECT_EQ(delimiters->Name(), "WordDelimiters");
    // WordDelimiters is a read-only instance property with an integer type and no property class.
    EXPECT_EQ(delimiters->FDataType, tkInteger);
    EXPECT_FALSE(delimiters->Writeable());
    EXPECT_FALSE(delimiters->FIsClassProp);
    EXPECT_EQ(delimiters->FPropertyClass, nullptr);
    const char* names[] = {"soDown", "soMatchCase", "soWholeWord"};
    // Offset by one because index 0 holds WordDelimiters. The constants follow with values 0, 1
    // and 2, each as varByte.
    for (int i = 0; i < 3; ++i) {
        const TatProperty* p = cls->Properties().Items(i + 1);
        EXPECT_EQ(p->Name(), names[i]);
        EXPECT_EQ(p->FValue.kind(), varByte);
        EXPECT_EQ(p->FValue.toInt32(), i);
    }
}

} // namespace
} // namespace vorn::test
