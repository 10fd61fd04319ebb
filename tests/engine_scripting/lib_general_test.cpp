// The General library: its registration (the script API) and its string,
// number and formatting routines, run from Pascal scripts.

#include "engine/model/script_info.h"
#include "engine/model/script_values.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/lib_general.h"
#include "engine/scripting/scripter.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtti/live_objects.h"
#include "platform/ui/script_ui.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <vector>

namespace vorn::test {
namespace {

// Fixture for the General library tests. Each test gets its own scripter, and the format settings
// stay fixed for the whole test, so dates read and print as day/month/year and numbers use "." for
// decimals. The helpers below all rebuild and rerun the same scripter, so globals read after a run
// belong to the last source compiled.
class GeneralLibrary : public ::testing::Test {
protected:
    // Fixed conventions: "." decimals, "," thousands.
    ScopedFormatSettings settings{FormatSettings()};
    // The one scripter all helpers share; each run replaces its source, recompiles it and executes
    // its main block.
    TraDizedier s;

    // Runs `statements` as the main block with the variants R, S, I, Y, M, D
    // and H declared, and answers the variable `name` afterwards.
    Variant run(const QString& statements, const QString& name = QStringLiteral("R")) {
        s.SetSourceCode(QStringList{"var", "  R, S, I, Y, M, D, H: variant;", "begin", statements, "end."});
        s.Compile();
        // An empty name runs the main block rather than a named routine.
        s.ExecuteSubroutine(QString());
        const TatVariableInfo* variable = s.ScriptInfo()->Globals().FindByName(name);
        // A missing name throws std::logic_error rather than the engine's Exception, so errorOf
        // does not catch it and the test fails with an unexpected exception.
        if (!variable) throw std::logic_error("no such variable");
        return variable->Value();
    }
    // The debugging text (kind label and text) of `R := expression`.
    std::string eval(const QString& expression) {
        // The result carries its kind before the text, e.g. "Integer:3" for Length('abc'), so a
        // test also sees when a routine answers the right text in the wrong kind.
        return VarContent(run(QStringLiteral("R := %1;").arg(expression))).toStdString();
    }
    // The routine's own message inside the run-time error that `statements` raise.
    std::string errorOf(const QString& statements) {
        // Only run-time errors are caught here; a compile error in `statements` still propagates
        // out of errorOf.
        try {
            run(statements);
        } catch (const EraDizedierRuntime& e) {
            QString message = e.message();
            // Drops everything up to the first line break; when there is none, indexOf gives -1
            // and mid(0) keeps the whole message.
            message = message.mid(message.indexOf(u'\n') + 1);
            // Cuts the instruction suffix off, e.g. "'12a' is not a valid integer value when
            // evaluating instruction ..." becomes the routine's own text; without the suffix,
            // left(-1) keeps the whole string.
            return message.left(message.indexOf(QStringLiteral(" when evaluating instruction")))
                .toStdString();
        }
        // Sentinel that tests compare against when a script was expected to fail.
        return "no error";
    }
};

// Checks the whole registration against GeneralRoutineTable row by row, then checks the counts so
// that no routine exists outside the table.
TEST_F(GeneralLibrary, RegistersItsRoutinesAsMethodsOfItsClass) {
    // The class whose methods are the library's routines.
    TatClass* cls = s.SystemLibrary();
    ASSERT_NE(cls, nullptr);
    ASSERT_FALSE(s.LibInstances().empty());
    EXPECT_EQ(s.LibInstances()[0]->LibraryName(), "General");
    // The default instance named "General" is what lets scripts write the qualified form
    // General.UpperCase.
    EXPECT_NE(s.DefaultInstances()->Find(QStringLiteral("General")), nullptr);
    // Every row with a handler is registered as the table says.
    int registered = 0;
    for (const GeneralRoutineRow& row : GeneralRoutineTable()) {
        TatMethod* m = cls->MethodByName(QString::fromLatin1(row.name));
        // A row without a binding fails the test at once, before its method is looked up.
        ASSERT_NE(row.bind, nullptr) << row.name;
        ++registered;
        ASSERT_NE(m, nullptr) << row.name;
        EXPECT_EQ(m->ArgCount(), row.argCount) << row.name;
        EXPECT_EQ(m->FDefArgCount, row.optionalCount) << row.name;
        EXPECT_EQ(m->FResultDataType, row.resultKind) << row.name;
        EXPECT_FALSE(m->FIsClassMethod) << row.name;
        // Builds the by-reference mask from the row's argument indices: index 0 gives 1 (Delete's
        // S), index 1 gives 2 (Insert's S) and index 2 gives 4 (InputQuery's value).
        std::uint32_t mask = 0;
        for (int i = 0; i < row.byRefCount; ++i)
            mask |= 1u << row.byRef[i];
        EXPECT_EQ(m->FByRefArgMask, mask) << row.name;
        EXPECT_EQ(m->FLibContext, "General") << row.name;
    }
    // 90 rows, 90 registered and 90 methods on the class, so the class holds exactly the table.
    EXPECT_EQ(GeneralRoutineTable().size(), 90u);
    EXPECT_EQ(registered, 90);
    EXPECT_EQ(cls->Methods().Count(), registered);
}

// Spot-checks the registration of routines whose argument counts, optional arguments, result kinds
// or var parameters scripts rely on.
TEST_F(GeneralLibrary, RegistrationDetailsThatScriptsDependOn) {
    TatClass* cls = s.SystemLibrary();
    const struct {
        const char* name;
        int args;
        int optional;
        TatTypeKind kind;
        std::uint32_t byRefMask;
        const char* firstArgument;
    } cases[] = {
        {"Copy", 3, 1, tkString, 0, "S"},
        {"Delete", 3, 0, tkString, 1, "S"},
        {"Insert", 3, 0, tkString, 2, "SubStr"},
        {"Inc", 1, 0, tkInteger, 1, "X"},
        {"Dec", 1, 0, tkInteger, 1, "X"},
        {"AnsiCompareStr", 2, 0, tkString, 0, "S1"},
        {"Int", 1, 0, tkInteger, 0, "X"},
        {"Odd", 1, 0, tkEnumeration, 0, "X"},
        {"Round", 1, 0, tkInt64, 0, "X"},
        {"Format", 2, 0, tkString, 0, "Format"},
        {"IsValidIdent", 1, 0, tkInteger, 0, "Ident"},
        {"ShowMessage", 1, 0, tkString, 0, "Msg"},
        {"InputQuery", 3, 0, tkString, 4, "ACaption"},
        {"Interpret", 1, 0, tkNone, 0, "ScriptCode"},
    };
    // Each case is looked up by its name and must exist before its details are compared.
    for (const auto& c : cases) {
        TatMethod* m = cls->MethodByName(QString::fromLatin1(c.name));
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->ArgCount(), c.args) << c.name;
        EXPECT_EQ(m->FDefArgCount, c.optional) << c.name;
        EXPECT_EQ(m->FResultDataType, c.kind) << c.name;
        EXPECT_EQ(m->FByRefArgMask, c.byRefMask) << c.name;
        // Every checked routine declares at least one argument definition.
        ASSERT_GE(m->ArgDefs().Count(), 1) << c.name;
    }
    // Scripts call the routines with or without the library's name, in any case.
    EXPECT_EQ(eval("General.UpperCase('a') + uppercase('b')"), "UnicodeString:AB");
    // Names are found without regard to case.
    EXPECT_EQ(cls->MethodByName(u"uppercase"), cls->MethodByName(u"UpperCase"));
}

// One expression and the VarContent text that eval must give for it.
struct EvalCase {
    const char* expression;
    const char* content; // VarContent of the result: kind label and text
};

// Covers case mapping, comparison, trimming, Copy, Pos, Length and Chr, including out-of-range
// indices.
TEST_F(GeneralLibrary, StringRoutines) {
    // UpperCase and LowerCase change only ASCII letters while the Ansi forms also map "é"/"É";
    // Copy treats a start of 0 as 1 and clips the count to the text; Length of the number 12345
    // counts its 5 digits; Chr keeps the low 16 bits, so 65601 - 65536 = 65 gives "A".
    const EvalCase cases[] = {
        {"UpperCase('ab\u00e9z')", "UnicodeString:AB\u00e9Z"},
        {"LowerCase('AB\u00c9Z')", "UnicodeString:ab\u00c9z"},
        {"AnsiUpperCase('ab\u00e9')", "UnicodeString:AB\u00c9"},
        {"AnsiLowerCase('AB\u00c9')", "UnicodeString:ab\u00e9"},
        {"CompareStr('a', 'b')", "Integer:-1"},
        {"CompareStr('abc', 'ab')", "Integer:1"},
        {"CompareText('ABC', 'abc')", "Integer:0"},
        {"Trim(#9' x '#13#10)", "UnicodeString:x"},
        {"TrimLeft('  x  ')", "UnicodeString:x  "},
        {"TrimRight('  x  ')", "UnicodeString:  x"},
        {"IsValidIdent('_a1')", "Boolean:True"},
        {"IsValidIdent('a.b')", "Boolean:False"},
        {"Copy('abc', 2)", "UnicodeString:bc"},
        {"Copy('abc', 0, 2)", "UnicodeString:ab"},
        {"Copy('abc', 5, 1)", "UnicodeString:"},
        {"Copy('abc', 1, -1)", "UnicodeString:"},
        {"Copy('abc', 2, 2147483647)", "UnicodeString:bc"},
        {"Pos('', 'abc')", "Integer:0"},
        {"Pos('c', 'abcabc')", "Integer:3"},
        {"Pos('x', 'abc')", "Integer:0"},
        {"Length(12345)", "Integer:5"},
        {"Length(Null)", "Integer:0"},
        {"Length([1, 2, 3])", "Integer:3"},
        {"Length('abc')", "Integer:3"},
        {"Chr(65601)", "UnicodeString:A"},
        {"Chr(233)", "UnicodeString:\u00e9"},
    };
    // Each expression goes through eval, so a wrong kind fails just as a wrong text does.
    for (const EvalCase& c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expression)), c.content) << c.expression;
}

// Text "+" appends in place to a partial result that no other value holds;
// every other holder of the text keeps it: a variable, a var parameter's
// target, an element, a routine's result, and a library result that shares
// its argument's characters (Copy of the whole text). Each case runs in a
// routine and in the main block.
TEST_F(GeneralLibrary, TextAppendsLeaveEveryOtherHolderOfTheTextUnchanged) {
    // Each body assigns R, so the expected text shows both the first holder and the appended copy,
    // separated by "|".
    const struct {
        const char* body;
        const char* expected;
    } cases[] = {
        {"A := 'ab'; B := A + 'c' + 'd'; R := A + '|' + B;", "ab|abcd"},
        {"A := 'a' + 'b'; B := A + 'c'; B := B + 'd'; R := A + '|' + B;", "ab|abcd"},
        {"A := UpperCase('ab'); B := A + 'x' + 'y'; R := A + '|' + B;", "AB|ABxy"},
        {"A := 'abc'; B := Copy(A, 1, 9) + 'd' + 'e'; R := A + '|' + B;", "abc|abcde"},
        {"A := 'hi'; B := A; Shout(A); R := A + '|' + B;", "hi!|hi"},
        {"A := ['x' + 'y']; B := A[0] + 'z'; R := A[0] + '|' + B;", "xy|xyz"},
        {"A := 'q'; B := Same(A) + 'r' + 's'; R := A + '|' + B;", "q|qrs"},
        {"A := ''; for I := 1 to 3 do begin B := A; A := A + IntToStr(I) + ','; end; R := B + '|' + A;",
         "1,2,|1,2,3,"},
    };
    // Shout changes its var parameter's target in place; Same returns its argument unchanged, so
    // its result shares the caller's text.
    const QString routines = QStringLiteral("procedure Shout(var S: string); begin S := S + '!'; end;\n"
                                            "function Same(S: string): string; begin Result := S; end;\n");
    // The last case traces as I=1: B='', A='1,'; I=2: B='1,', A='1,2,'; I=3: B='1,2,', A='1,2,3,',
    // giving "1,2,|1,2,3,".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const QString body = QString::fromUtf8(c.body);
        const QString inRoutine = QStringLiteral("var R;\n") + routines +
                                  QStringLiteral("procedure Run; var A, B, I;\nbegin ") + body +
                                  QStringLiteral(" end;\nbegin Run; end.");
        // The same body with every variable global, so appends to globals are checked too.
        const QString inMain = QStringLiteral("var R, A, B, I;\n") + routines + QStringLiteral("begin ") +
                               body + QStringLiteral(" end.");
        // Both forms are compiled and run on the same scripter, one after the other, and each must
        // give the same R.
        for (const QString& source : {inRoutine, inMain}) {
            s.SetSourceText(source);
            s.Compile();
            s.ExecuteSubroutine(QString());
            EXPECT_EQ(VarToStr(s.ScriptInfo()->Globals().FindByName(u"R")->Value()).toStdString(),
                      c.expected);
        }
    }
}

// A text appended in place is held to the same longest length as any joined
// text: past it, "+" fails with "Out of memory" and the text stays as it was.
TEST_F(GeneralLibrary, AppendingInPlaceStopsAtTheLongestTextAScriptMayBuild) {
    // S starts at 2 characters and doubles 25 times, to 2 * 2^25 = 67108864; adding 'z' to a copy
    // of it fails, and the length printed afterwards shows S unchanged. The final S := '' releases
    // the large text before run returns.
    EXPECT_EQ(VarToStr(run("S := 'xy'; for I := 1 to 25 do S := S + S; R := 'none';\n"
                           "try R := Copy(S, 1, Length(S)) + 'z'; except R := LastExceptionMessage; end;\n"
                           "R := R + ' ' + IntToStr(Length(S)); S := '';"))
                  .toStdString(),
              "Out of memory 67108864");
}

// Locale ordering may differ from one system to another, so only the kind and a magnitude of at
// most 1 are checked for the first three calls.
TEST_F(GeneralLibrary, LocaleComparisonAnswersASign) {
    for (const char* expression : {"AnsiCompareStr('apple', 'banana')", "AnsiCompareText('b', 'A')",
                                   "AnsiCompareStr('same', 'same')"}) {
        const Variant r = run(QStringLiteral("R := %1;").arg(QString::fromLatin1(expression)));
        EXPECT_EQ(r.kind(), varInteger) << expression;
        // Each result must be a plain integer -1, 0 or 1, whatever the locale orders first.
        EXPECT_LE(std::abs(r.rawInt()), 1) << expression;
    }
    // Case-insensitive comparison of equal letters must give exactly 0.
    EXPECT_EQ(eval("AnsiCompareText('abc', 'ABC')"), "Integer:0");
}

// Delete and Insert change their variable, so S itself is read back after the run.
TEST_F(GeneralLibrary, DeleteAndInsertWriteBackTheirVariable) {
    // An index of 0 or one past the end leaves the text as it is; a count running past the end
    // deletes to the end; Insert at 100 appends and at -5 prepends; a number in S is turned into
    // its text before the deletion.
    const struct {
        const char* statements;
        const char* text;
    } cases[] = {
        {"S := 'abcdef'; Delete(S, 2, 3);", "aef"},    {"S := 'abcdef'; Delete(S, 5, 100);", "abcd"},
        {"S := 'abc'; Delete(S, 0, 1);", "abc"},       {"S := 'abc'; Delete(S, 4, 1);", "abc"},
        {"S := 'abc'; Delete(S, 1, 0);", "abc"},       {"S := 123; Delete(S, 1, 1);", "23"},
        {"S := 'abc'; Insert('XY', S, 2);", "aXYbc"},  {"S := 'abc'; Insert('XY', S, 100);", "abcXY"},
        {"S := 'abc'; Insert('XY', S, -5);", "XYabc"},
    };
    // Each case reads S through run's `name` argument.
    for (const auto& c : cases)
        EXPECT_EQ(VarToStr(run(QString::fromLatin1(c.statements), "S")).toStdString(), c.text)
            << c.statements;
    // A value instead of a variable is refused by the compiler.
    EXPECT_THROW(run("Delete('abc', 1, 1);"), Exception);
}

// The increment keeps the 32-bit integer range: 2147483647 + 1 becomes -2147483648, and
// -2147483648 - 1 becomes 2147483647.
TEST_F(GeneralLibrary, IncAndDecWrapAt32Bits) {
    EXPECT_EQ(VarContent(run("I := 2147483647; Inc(I);", "I")), "Integer:-2147483648");
    EXPECT_EQ(VarContent(run("I := -2147483648; Dec(I);", "I")), "Integer:2147483647");
    // 2.6 is taken as 3, not truncated to 2, before the increment, so the result is 4.
    EXPECT_EQ(VarContent(run("I := 2.6; Inc(I);", "I")), "Integer:4");
}

// IntToHex(-1, 2) prints the full 32-bit pattern although two digits were asked for; Round of a
// half goes to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2); Round of 1e300 and Trunc of
// NaN give the lowest 64-bit value; 2^53 + 1 keeps its last digit in IntToStr; Ord(4294967295)
// reads the 32 bits as signed, giving -1.
TEST_F(GeneralLibrary, NumberRoutines) {
    const EvalCase cases[] = {
        {"IntToStr(-42)", "UnicodeString:-42"},
        {"IntToStr(9007199254740993)", "UnicodeString:9007199254740993"},
        {"IntToHex(-1, 2)", "UnicodeString:FFFFFFFF"},
        {"IntToHex(255, 4)", "UnicodeString:00FF"},
        {"StrToInt('$1F')", "Integer:31"},
        {"StrToInt(' -12')", "Integer:-12"},
        {"StrToIntDef('abc', 7)", "Integer:7"},
        {"StrToIntDef('0x10', 7)", "Integer:16"},
        {"FloatToStr(0.1 + 0.2)", "UnicodeString:0.3"},
        {"FloatToStr(1/3)", "UnicodeString:0.333333333333333"},
        {"FormatFloat('#,##0.00', 1234.5)", "UnicodeString:1,234.50"},
        {"StrToFloat('2.5')", "Double:2.5"},
        {"Round(2.5)", "2"},
        {"Round(3.5)", "4"},
        {"Round(-2.5)", "-2"},
        {"Round(1e300)", "-9223372036854775808"},
        {"Trunc(-2.7)", "-2"},
        {"Trunc(Sqrt(-1))", "-9223372036854775808"},
        {"Int(-2.7)", "Double:-2"},
        {"Frac(-2.5)", "Double:-0.5"},
        {"Abs(-3)", "Double:3"},
        {"Sqr(1.5)", "Double:2.25"},
        {"Sqrt(-1)", "Double:NAN"},
        {"Ln(0)", "Double:-INF"},
        {"Exp(0)", "Double:1"},
        {"Sin(0)", "Double:0"},
        {"Cos(0)", "Double:1"},
        {"ArcTan(1) * 4", "Double:3.14159265358979"},
        {"Odd(3)", "Boolean:True"},
        {"Odd(-2)", "Boolean:False"},
        {"Ord(True)", "-1"},
        {"Ord('A')", "65"},
        {"Ord('')", "0"},
        {"Ord(2.5)", "0"},
        {"Ord(Null)", "0"},
        {"Ord(4294967295)", "-1"},
    };
    // Runs every case through eval and reports the failing expression.
    for (const EvalCase& c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expression)), c.content) << c.expression;
}

// With "." as the decimal separator, '1,5' is refused rather than read as one and a half.
TEST_F(GeneralLibrary, ConversionErrors) {
    EXPECT_EQ(errorOf("R := StrToInt('12a');"), "'12a' is not a valid integer value");
    EXPECT_EQ(errorOf("R := StrToFloat('1,5');"), "'1,5' is not a valid floating point value");
}

// Index specifiers pick arguments out of order ('%1:s%0:s' gives "ba"), and "*" takes the width
// from the array, so 4 pads 1 to "   1" and 3 pads 'a' left-aligned to "a  ".
TEST_F(GeneralLibrary, FormatReadsAnArrayOfValues) {
    const EvalCase cases[] = {
        {"Format('%d-%s', [5, 'x'])", "UnicodeString:5-x"},
        {"Format('%.1f', [2.25])", "UnicodeString:2.3"},
        {"Format('%5.2f|%-4d|', [3.14159, 7])", "UnicodeString: 3.14|7   |"},
        {"Format('%x', [255])", "UnicodeString:FF"},
        {"Format('%d', [9007199254740993])", "UnicodeString:9007199254740993"},
        {"Format('%s', ['a' + 'b'])", "UnicodeString:ab"},
        {"Format('none', [])", "UnicodeString:none"},
        {"Format('%1:s%0:s', ['a', 'b'])", "UnicodeString:ba"},
        {"Format('%*d|%-*s|', [4, 1, 3, 'a'])", "UnicodeString:   1|a  |"},
    };
    // Runs every case through eval and reports the failing expression.
    for (const EvalCase& c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expression)), c.content) << c.expression;
}

// A scalar in place of the array, a Null element, a kind the specifier cannot take and too few
// arguments each raise their own message.
TEST_F(GeneralLibrary, FormatRefusesWhatItCannotFormat) {
    EXPECT_EQ(errorOf("R := Format('%d', 5);"),
              "Format function expects second argument as a variant vector");
    EXPECT_EQ(errorOf("R := Format('%d', [Null]);"), "Illegal argument to Format function");
    EXPECT_EQ(errorOf("R := Format('%d', [1.5]);"), "Format '%d' invalid or incompatible with argument");
    EXPECT_EQ(errorOf("R := Format('%s', [True]);"), "Format '%s' invalid or incompatible with argument");
    EXPECT_EQ(errorOf("R := Format('%d %d', [1]);"), "No argument for format '%d %d'");
}

// Scripts cannot make single-precision values of their own, so a host routine with no arguments
// returns one.
TEST_F(GeneralLibrary, FormatWidensSinglePrecisionValues) {
    TatClass* cls = s.SystemLibrary();
    // The test adds a method to this class, so it must exist first; the fixture is built fresh for
    // each test, so the count check above is unaffected.
    ASSERT_NE(cls, nullptr);
    // Scripts make no single-precision values of their own: hand one in
    // through a host routine.
    cls->DefineMethod(
        "MakeSingle", 0, tkFloat, nullptr,
        {[](void*, TatVirtualMachine& m) { m.ReturnOutputArg(Variant::fromSingle(1.25f)); }, this});
    // The single 1.25 formats as 1.3 at one decimal and 0.1 as 0.10 at two.
    EXPECT_EQ(eval("Format('%.1f|%.2f', [MakeSingle, 0.1])"), "UnicodeString:1.3|0.10");
}

// EncodeDate keeps the year to 16 bits, so 2024 + 65536 gives 2024 again; IncMonth from 31 January
// lands on 28 February and keeps the half day; 45000.75 is 15 March 2023 plus 0.75 of a day,
// 18:00.
TEST_F(GeneralLibrary, DateRoutines) {
    const EvalCase cases[] = {
        {"EncodeDate(2024, 2, 29)", "Date:29/02/2024"},
        {"EncodeDate(2024 + 65536, 2, 29)", "Date:29/02/2024"},
        {"EncodeTime(18, 30, 0, 0)", "Date:30/12/1899 18:30:00"},
        {"DayOfWeek(EncodeDate(2024, 2, 29))", "Word:5"},
        {"IncMonth(EncodeDate(2023, 1, 31) + 0.5, 1)", "Date:28/02/2023 12:00:00"},
        {"IncMonth('31/01/2023', -1)", "Date:31/12/2022"},
        {"IsLeapYear(1900)", "Boolean:False"},
        {"IsLeapYear(2000)", "Boolean:True"},
        {"DateToStr(45000.75)", "UnicodeString:15/03/2023"},
        {"TimeToStr(45000.75)", "UnicodeString:18:00:00"},
        {"DateTimeToStr(45000.75)", "UnicodeString:15/03/2023 18:00:00"},
        {"StrToDate('15/03/2023')", "Date:15/03/2023"},
        {"StrToTime('18:00')", "Date:30/12/1899 18:00:00"},
        {"StrToDateTime('15/03/2023 18:00')", "Date:15/03/2023 18:00:00"},
        {"FormatDateTime('yyyy-mm-dd hh:nn', 45000.75)", "UnicodeString:2023-03-15 18:00"},
        {"FormatDateTime('dddd', '15/03/2023')", "UnicodeString:Wednesday"},
    };
    // Runs every case through eval and reports the failing expression.
    for (const EvalCase& c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expression)), c.content) << c.expression;
    run("DecodeDate(EncodeDate(2024, 2, 29), Y, M, D); DecodeTime(0.75 + 0.5 / 86400000, H, R, S, I);");
    // Reads a global's kind and text after the last run; the decoded parts arrive as Word values.
    const auto global = [&](const char* name) {
        return VarContent(s.ScriptInfo()->Globals().FindByName(QString::fromLatin1(name))->Value())
            .toStdString();
    };
    EXPECT_EQ(global("Y"), "Word:2024");
    EXPECT_EQ(global("M"), "Word:2");
    EXPECT_EQ(global("D"), "Word:29");
    EXPECT_EQ(global("H"), "Word:18");
    EXPECT_EQ(global("R"), "Word:0");
    EXPECT_EQ(global("I"), "Word:1");
    // The clock routines give values that change from run to run, so only the kind is checked.
    for (const char* clock : {"Date", "Time", "Now"}) {
        const Variant v = run(QStringLiteral("R := %1;").arg(QString::fromLatin1(clock)));
        EXPECT_EQ(v.kind(), varDate) << clock;
    }
}

// Day -693593 is the first valid one: its time part still reads as a time of day, and a value one
// day earlier is printed as a plain number.
TEST_F(GeneralLibrary, FirstCalendarDayKeepsItsTimeOfDay) {
    // 1 January 0001 is -693593; its noon, the time added in magnitude, is -693593.5.
    const EvalCase cases[] = {
        {"TimeToStr(-693593.75)", "UnicodeString:18:00:00"},
        {"FormatDateTime('yyyy-mm-dd hh:nn', -693593.5)", "UnicodeString:0001-01-01 12:00"},
        {"DayOfWeek(-693593.5)", "Word:2"},
        {"FormatDateTime('yyyy-mm-dd hh:nn', IncMonth(-693593.5, 1))", "UnicodeString:0001-02-01 12:00"},
        {"DateToStr(-693594)", "UnicodeString:-693594"},
    };
    // Runs every case through eval and reports the failing expression.
    for (const EvalCase& c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expression)), c.content) << c.expression;
    // DecodeDate of the first day gives year, month and day 1.
    EXPECT_EQ(VarContent(run("DecodeDate(-693593.5, Y, M, D); R := Format('%d-%d-%d', [Y, M, D]);")),
              "UnicodeString:1-1-1");
    // One day before the first calendar day is refused when decoded.
    EXPECT_EQ(errorOf("DecodeDate(-693594, Y, M, D);"), "'-693594' is not a valid date and time");
}

// The year is always written with four digits, so the date text reads back to the same date.
TEST_F(GeneralLibrary, DateTextOfAnEarlyYearKeepsFourDigitsAndReadsBack) {
    // Written as "50", the year would read back as 1950.
    const EvalCase cases[] = {
        {"DateToStr(EncodeDate(999, 1, 2))", "UnicodeString:02/01/0999"},
        // Before 1899 the time of day is subtracted.
        {"DateTimeToStr(EncodeDate(50, 6, 15) - 0.5)", "UnicodeString:15/06/0050 12:00:00"},
        {"VarToStr(EncodeDate(5, 6, 15))", "UnicodeString:15/06/0005"},
        {"StrToDate(DateToStr(EncodeDate(50, 6, 15))) = EncodeDate(50, 6, 15)", "Boolean:True"},
        {"DateToStr(EncodeDate(2024, 2, 29))", "UnicodeString:29/02/2024"},
    };
    // Runs every case through eval and reports the failing expression.
    for (const EvalCase& c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expression)), c.content) << c.expression;
}

// 2023 is not a leap year, so 29 February is refused, as is hour 24.
TEST_F(GeneralLibrary, DateErrors) {
    EXPECT_EQ(errorOf("R := EncodeDate(2023, 2, 29);"), "Invalid argument to date encode");
    EXPECT_EQ(errorOf("R := EncodeTime(24, 0, 0, 0);"), "Invalid argument to time encode");
    EXPECT_EQ(errorOf("R := StrToDate('x');"), "'x' is not a valid date");
    EXPECT_EQ(errorOf("R := StrToTime('25:00');"), "'25:00' is not a valid time");
    EXPECT_EQ(errorOf("R := StrToDateTime('1/1/2000 x');"), "'1/1/2000 x' is not a valid date and time");
}

// SetOf sets one bit per element: [0, 3] gives 1 + 8 = 9, and 33 lands on bit 1 (33 mod 32),
// giving 2. Bounds come in low/high pairs, so [1, 3, 0, 4] has 0..4 as its second dimension.
TEST_F(GeneralLibrary, VariantAndArrayRoutines) {
    const EvalCase cases[] = {
        {"VarIsNull(Null)", "Boolean:True"},
        {"VarIsNull(0)", "Boolean:False"},
        {"VarToStr(Null)", "UnicodeString:"},
        {"VarToStr(12)", "UnicodeString:12"},
        {"High([1, 2, 3])", "Integer:2"},
        {"Low([1, 2, 3])", "Integer:0"},
        {"Length(VarArrayCreate([0, 2], 12))", "Integer:3"},
        {"VarArrayHighBound(VarArrayCreate([1, 3, 0, 4], 12), 2)", "Integer:4"},
        {"VarArrayLowBound(VarArrayCreate([1, 3, 0, 4], 12), 1)", "Integer:1"},
        {"SetOf([0, 3])", "Integer:9"},
        {"SetOf([33])", "Integer:2"},
        {"SetOf([])", "Integer:0"},
        {"Assigned(Null)", "Boolean:False"},
        {"Assigned(0)", "Boolean:False"},
        {"Random(0)", "Integer:0"},
    };
    // Runs every case through eval and reports the failing expression.
    for (const EvalCase& c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expression)), c.content) << c.expression;
    // Elements of kind 12 start out Empty, while kind 3 starts at Integer 0.
    EXPECT_EQ(VarContent(run("S := VarArrayCreate([0, 2], 12); R := S[2];")), "Empty");
    EXPECT_EQ(VarContent(run("S := VarArrayCreate([0, 1], 3); R := S[1];")), "Integer:0");
    // An odd number of bounds and an unknown element kind are both refused with the same message.
    EXPECT_EQ(errorOf("R := VarArrayCreate([0, 1, 2], 12);"), "Error creating variant or safe array");
    EXPECT_EQ(errorOf("R := VarArrayCreate([0, 1], 70000);"), "Error creating variant or safe array");
    EXPECT_EQ(errorOf("R := VarArrayCreate(5, 12);"), "Invalid array dimension");
    EXPECT_EQ(errorOf("R := VarArrayHighBound(VarArrayCreate([0, 1], 12), 2);"), "Invalid argument");
    EXPECT_EQ(errorOf("R := High(5);"), "Invalid argument");
    // Twenty draws of each form check the ranges of Random and Random(3), not their distribution.
    for (int i = 0; i < 20; ++i) {
        const Variant r = run("R := Random;");
        ASSERT_EQ(r.kind(), varDouble);
        EXPECT_GE(r.rawDouble(), 0.0);
        EXPECT_LT(r.rawDouble(), 1.0);
        const Variant n = run("R := Random(3);");
        ASSERT_EQ(n.kind(), varInteger);
        // The cast to unsigned makes a negative value huge, so this one comparison checks both 0
        // <= n and n < 3.
        EXPECT_LT(std::uint64_t(n.rawInt()), 3u);
    }
}

TEST_F(GeneralLibrary, RaiseAndTheLastException) {
    // The text handed to Raise is the whole message of the error.
    EXPECT_EQ(errorOf("Raise('boom');"), "boom");
    run("try\n Raise('boom');\nexcept\n R := LastExceptionMessage; S := LastExceptionClassName;\n"
        " I := LastExceptionLine; H := LastExceptionHelpContext;\nend;");
    const auto global = [&](const char* name) {
        return VarContent(s.ScriptInfo()->Globals().FindByName(QString::fromLatin1(name))->Value())
            .toStdString();
    };
    EXPECT_EQ(global("R"), "UnicodeString:boom");
    // A script's Raise shows up under this class name.
    EXPECT_EQ(global("S"), "UnicodeString:EatRuntimeError");
    EXPECT_EQ(global("I"), "Integer:5");
    EXPECT_EQ(global("H"), "Integer:0");
}

// Writes and reads one text file through a file variable held in S; run returns S, which holds the
// file object's handle.
TEST_F(GeneralLibrary, TextFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    // WriteLn ends the first line and the two Writes stay on the second, so ReadLn gives "one" and
    // then "2", with EOF true after that; FilePos before closing and FileSize after reopening both
    // come to 6.
    const Variant file = run(QStringLiteral("AssignFile(S, '%1'); Rewrite(S); WriteLn(S, 'one'); Write(S, 2);"
                                            " Write(S, Null); I := FilePos(S); CloseFile(S);"
                                            " Reset(S); R := ReadLn(S); Y := ReadLn(S); M := EOF(S);"
                                            " D := FileSize(S); CloseFile(S);")
                                 .arg(path),
                             "S");
    const auto global = [&](const char* name) {
        return VarContent(s.ScriptInfo()->Globals().FindByName(QString::fromLatin1(name))->Value())
            .toStdString();
    };
    EXPECT_EQ(global("R"), "UnicodeString:one");
    EXPECT_EQ(global("Y"), "UnicodeString:2");
    EXPECT_EQ(global("M"), "Boolean:True");
    EXPECT_EQ(global("I"), "Integer:6");
    EXPECT_EQ(global("D"), "Integer:6");
    // The file object lives until something frees it.
    ASSERT_EQ(file.kind(), varInt64);
    EXPECT_EQ(LiveObjects::freeScriptObject(std::uint64_t(file.rawInt())), FreeResult::Freed);

    EXPECT_EQ(errorOf("Reset(I);"), "File variable is not assigned");
    // An integer that is not a file handle is refused the same way.
    EXPECT_EQ(errorOf("I := 12345; WriteLn(I, 'x');"), "File variable is not assigned");
    // The missing file's error text is the system's own.
    const std::string missing = errorOf(
        QStringLiteral("AssignFile(S, '%1'); Reset(S);").arg(dir.filePath(QStringLiteral("none.txt"))));
    EXPECT_EQ(missing, "No such file or directory");
    // AssignFile already created a file object before Reset failed, so the test frees it through
    // S.
    const Variant leftOver = s.ScriptInfo()->Globals().FindByName(u"S")->Value();
    EXPECT_EQ(LiveObjects::freeScriptObject(std::uint64_t(leftOver.rawInt())), FreeResult::Freed);
}

// Automation objects cannot be created or reached in this environment; each call fails with its
// own message.
TEST_F(GeneralLibrary, AutomationObjectsDoNotExistHere) {
    EXPECT_EQ(errorOf("R := CreateOleObject('Word.Application');"), "Invalid class string");
    EXPECT_EQ(errorOf("R := GetActiveOleObject('Excel.Application');"), "Operation unavailable");
}

// ChDir changes the process's current folder, so the test puts it back before the temporary folder
// goes away.
TEST_F(GeneralLibrary, Chdir) {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    run(QStringLiteral("ChDir('%1');").arg(dir.path()));
    // Compares canonical paths, since the current path may reach the temporary folder through a
    // symbolic link.
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(dir.path()).canonicalPath());
    QDir::setCurrent(before);
    // A folder that does not exist raises the system's error text.
    EXPECT_EQ(errorOf(QStringLiteral("ChDir('%1');").arg(dir.filePath(QStringLiteral("none")))),
              "No such file or directory");
}

// A name with an embedded NUL is refused before it reaches the system, and the current folder
// stays where it was.
TEST_F(GeneralLibrary, ChdirRefusesAFolderNameWithANulCharacter) {
    // The system would read the name only up to the NUL: the existing folder.
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    EXPECT_EQ(errorOf(QStringLiteral("ChDir('%1' + Chr(0) + 'none');").arg(dir.path())), "Invalid argument");
    EXPECT_EQ(QDir::currentPath(), before);
    // Restores the folder even when the check above failed, so later tests start from the same
    // place.
    QDir::setCurrent(before);
}

// The user interface the dialogs reach: records what they show and answers
// input queries from a queue (an empty queue cancels, leaving the value as is).
class RecordingUi : public ScriptUi {
public:
    // Installs itself as the current script UI for its lifetime and keeps the one it replaced; the
    // destructor puts that one back.
    RecordingUi() : m_previous(SetCurrentScriptUi(this)) {}
    ~RecordingUi() override { SetCurrentScriptUi(m_previous); }

    // One queued reply: whether the user confirmed, and the text left in the field.
    struct Answer {
        bool confirmed;
        QString value;
    };

    void ShowMessage(const QString& text) override { shown.push_back(text); }
    // Records caption, prompt and starting value as "caption|prompt|value"; with nothing queued it
    // returns false without touching `value`.
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        asked.push_back(caption + u'|' + prompt + u'|' + value);
        if (answers.empty()) return false;
        const Answer answer = answers.front();
        answers.pop_front();
        value = answer.value;
        return answer.confirmed;
    }
    // Records the text like ShowMessage and always answers OK.
    int MessageBox(const QString& text, const QString&, int) override {
        shown.push_back(text);
        return uiIdOk;
    }
    void Beep() override { ++beeps; }
    QString ApplicationTitle() const override { return QStringLiteral("VORN test"); }
    // Reports that no message was handled.
    bool HandleOneMessage() override { return false; }
    bool IsMainThread() const override { return true; }

    std::vector<QString> shown;
    std::vector<QString> asked;
    std::deque<Answer> answers;
    int beeps = 0;

protected:
    // Exceptions reported to the UI are dropped.
    void ReportException(std::exception_ptr) override {}

private:
    // The UI that was current before this one; restored on destruction.
    ScriptUi* m_previous;
};

// Adds the recording UI to the fixture; as a member of the derived class it is installed after the
// scripter exists and removed before the scripter is destroyed.
class GeneralDialogs : public GeneralLibrary {
protected:
    RecordingUi ui;

    // Reads a global's kind and text after the last run.
    std::string global(const char* name) {
        return VarContent(s.ScriptInfo()->Globals().FindByName(QString::fromLatin1(name))->Value())
            .toStdString();
    }
};

// Null shows as an empty text and 1.5 as "1.5"; the qualified call shows its text like the plain
// one.
TEST_F(GeneralDialogs, ShowMessageShowsTheTextOfItsArgument) {
    run("ShowMessage('Total: ' + IntToStr(2)); ShowMessage(Null); ShowMessage(1.5); "
        "General.ShowMessage('x');");
    EXPECT_EQ(ui.shown, (std::vector<QString>{"Total: 2", "", "1.5", "x"}));
}

TEST_F(GeneralDialogs, InputQueryAnswersAndWritesTheValueBack) {
    // The first query is confirmed with "typed"; the second is cancelled after the field was
    // edited.
    ui.answers = {{true, QStringLiteral("typed")}, {false, QStringLiteral("edited, then cancelled")}};
    run("S := 'start'; R := InputQuery('Title', 'Name?', S); Y := S;"
        " M := InputQuery('Again', 'Name?', S);");
    // The second query starts from "typed", so the first answer was written back before it was
    // asked.
    EXPECT_EQ(ui.asked, (std::vector<QString>{"Title|Name?|start", "Again|Name?|typed"}));
    EXPECT_EQ(global("R"), "Boolean:True");
    EXPECT_EQ(global("Y"), "UnicodeString:typed");
    // A cancelled query still writes the value back.
    EXPECT_EQ(global("M"), "Boolean:False");
    EXPECT_EQ(global("S"), "UnicodeString:edited, then cancelled");
    // The text is written back as a string whatever the variable held before.
    ui.answers = {{true, QStringLiteral("7")}};
    // S held the number 3 before the query.
    run("S := 3; R := InputQuery('', '', S);");
    EXPECT_EQ(global("S"), "UnicodeString:7");
}

TEST_F(GeneralDialogs, InputQueryNeedsAVariableForItsValue) {
    // A literal cannot take the value back, so compiling fails and no dialog is ever opened.
    s.SetSourceCode(QStringList{"begin", "  InputQuery('a', 'b', 'c');", "end."});
    EXPECT_ANY_THROW(s.Compile());
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(GeneralDialogs, BeepGoesToTheUserInterface) {
    // The call with and without empty parentheses each reach the UI once.
    run("Beep; Beep();");
    EXPECT_EQ(ui.beeps, 2);
}

// The interpreted text reads and writes Work's local and the global S, and the second call sees S
// from the main block.
TEST_F(GeneralDialogs, InterpretRunsTextAgainstTheExecutingRoutine) {
    // The unit count before the run, so the test can check that Interpret leaves no unit behind.
    const int unitsBefore = s.Scripts().Count();
    s.SetSourceCode(QStringList{
        "var R, S: variant;", "procedure Work;", "var Local: integer;", "begin", "  Local := 40;",
        "  Interpret('Local := Local + 2; S := ''seen '' + IntToStr(Local);');", "  R := IntToStr(Local);",
        "end;", "begin", "  Work;", "  Interpret('ShowMessage(S)');", "end."});
    s.Compile();
    s.ExecuteSubroutine(QString());
    EXPECT_EQ(global("R"), "UnicodeString:42");
    EXPECT_EQ(global("S"), "UnicodeString:seen 42");
    EXPECT_EQ(ui.shown, (std::vector<QString>{"seen 42"}));
    // The temporary unit is gone again.
    EXPECT_EQ(s.Scripts().Count(), unitsBefore);
}

TEST_F(GeneralDialogs, InterpretErrorsAreErrorsOfTheCall) {
    const int unitsBefore = s.Scripts().Count();
    // A Raise inside the text surfaces as the call's own error, with the same message.
    EXPECT_EQ(errorOf("Interpret('Raise(''inner'')');"), "inner");
    // A syntax error inside the text also fails the call; only its presence is checked, not its
    // message.
    EXPECT_NE(errorOf("Interpret('I := ;');"), "no error");
    EXPECT_EQ(s.Scripts().Count(), unitsBefore);
    // A script's own try block catches them.
    run("try\n Interpret('Raise(''inner'')');\nexcept\n R := LastExceptionMessage;\nend;");
    EXPECT_EQ(global("R"), "UnicodeString:inner");
    EXPECT_EQ(s.Scripts().Count(), unitsBefore);
}

TEST_F(GeneralDialogs, InterpretRunTimeErrorsAreReportedOnceAtTheCall) {
    // The machine's own errors inside the text keep the text's position in
    // their message; the report is at the call, through the error event.
    struct Case {
        // The script's source lines, the row the error is reported at and the start of its
        // original message.
        QStringList source;
        int row;
        QString message;
    };
    // The first case fails inside the text at position 1,6 yet is reported at row 4; the second
    // recurses through Interpret until nesting runs out, reported at row 3.
    const Case cases[] = {
        {{"var I;", "begin", "  I := 0;", "  Interpret('I.Foo');", "end."},
         4,
         "Object or Record required to access method: 'Foo'.\r\nSource position: 1,6"},
        {{"procedure P(n: Integer);", "begin", "  Interpret('P(' + IntToStr(n + 1) + ')');", "end;", "begin",
          "  P(0);", "end."},
         3,
         "Too many nested calls or blocks when evaluating instruction Call"},
    };
    std::vector<int> reported;
    // Records the row of each run-time error the scripter reports, so the test can see that each
    // error is reported exactly once.
    auto record = [&](TatCustomScripter&, QString&, int row, int, bool&) { reported.push_back(row); };
    // The handler refers to the local lambda, which outlives every run in this test.
    s.OnRuntimeError = TScriptErrorEvent::call(&record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        reported.clear();
        s.SetSourceCode(c.source);
        s.Compile();
        try {
            s.ExecuteSubroutine(QString());
            ADD_FAILURE() << "no error";
        } catch (const EraDizedierRuntime& e) {
            // The error's row is the Interpret call in the script, not a position inside the
            // interpreted text.
            EXPECT_EQ(e.Row(), c.row);
            EXPECT_TRUE(e.OriginalMessage().startsWith(c.message)) << e.OriginalMessage().toStdString();
        }
        EXPECT_EQ(reported, std::vector<int>{c.row});
    }
}

TEST_F(GeneralDialogs, InterpretEndingInTooDeepNestingLeavesTheFullDepthForLaterCalls) {
    // The recursion through Interpret ends early, in the nesting error; once
    // it is caught, plain calls nest as deep as before.
    s.SetSourceCode(QStringList{"var R, Depth;",
                                "procedure P(n: Integer);",
                                "begin",
                                "  Interpret('P(' + IntToStr(n + 1) + ')');",
                                "end;",
                                "function D(n: Integer): Integer;",
                                "begin",
                                "  if n = 0 then",
                                "    Result := 0",
                                "  else",
                                "    Result := D(n - 1) + 1;",
                                "end;",
                                "begin",
                                "  try",
                                "    P(0);",
                                "  except",
                                "    R := LastExceptionMessage;",
                                "  end;",
                                "  Depth := D(1000);",
                                "end."});
    // The recursion through Interpret fails first and is caught in the script; D(1000) afterwards
    // must still reach its full depth.
    s.Compile();
    s.ExecuteSubroutine(QString());
    // rfind with position 0 matches only at the start, so this checks that R begins with the
    // nesting error.
    EXPECT_EQ(global("R").rfind("UnicodeString:Too many nested calls or blocks", 0), 0u) << global("R");
    // D(1000) returned 1000, so the failed recursion left the full nesting depth free for later
    // calls.
    EXPECT_EQ(global("Depth"), "1000");
}

} // namespace
} // namespace vorn::test
