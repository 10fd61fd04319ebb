/*
 * Implements the General library's script routines. The kRoutines table describes each routine,
 * and Init registers it on the library's class together with the last-exception properties and
 * TObject's Create and Free. Each handler here reads its arguments from the calling
 * TatVirtualMachine and computes with the platform text, format and math routines. It answers
 * either through ReturnOutputArg or, for by-reference routines such as Delete, Insert, Inc and
 * Dec, by overwriting an argument with SetInputArg. textArg and returnText share the text
 * handling, and GeneralRound and GeneralTrunc hold conversions to the 64-bit range.
 */
#include "engine/scripting/lib_general.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/scripter.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_float.h"
#include "platform/rtl/text_routines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vorn {

// Registers TatSystemLibrary with the RTTI under that name, with TraDizedierLibrary as its base;
// ClassInfo below answers this registration and Init hands it to DefineClass.
VORN_RTTI_CLASS(TatSystemLibrary,
                rtti::ClassBuilder<TatSystemLibrary, TraDizedierLibrary>("TatSystemLibrary"))

const rtti::ClassInfo& TatSystemLibrary::ClassInfo() {
    return rttiClassInfo(static_cast<const TatSystemLibrary*>(nullptr));
}

namespace {

// Each row holds name, argument count, how many trailing arguments may be left off, result kind,
// the number of by-reference positions, those positions, hint and handler: Copy takes 2 or 3
// arguments and DecodeDate writes back arguments 1 to 3. VORN_GENERAL(Trim) gives
// &routine<&TatSystemLibrary::TrimProc>.
#define VORN_GENERAL(name) &routine<&TatSystemLibrary::name##Proc>
// The text-file handlers are members without the Proc suffix, so this macro takes the member name
// as it stands: the "EOF" row names Eof.
#define VORN_GENERAL_FILE(name) &routine<&TatSystemLibrary::name>

// The script API of the library: name, arguments, optional trailing
// arguments, result kind, by-reference positions, hint.
const GeneralRoutineRow kRoutines[] = {
    {"UpperCase", 1, 0, tkString, 0, {}, "S: string", VORN_GENERAL(UpperCase)},
    {"LowerCase", 1, 0, tkString, 0, {}, "S: string", VORN_GENERAL(LowerCase)},
    {"CompareStr", 2, 0, tkInteger, 0, {}, "S1:string;S2:string", VORN_GENERAL(CompareStr)},
    {"CompareText", 2, 0, tkInteger, 0, {}, "S1:string;S2:string", VORN_GENERAL(CompareText)},
    {"AnsiUpperCase", 1, 0, tkString, 0, {}, "S: string", VORN_GENERAL(AnsiUpperCase)},
    {"AnsiLowerCase", 1, 0, tkString, 0, {}, "S: string", VORN_GENERAL(AnsiLowerCase)},
    {"AnsiCompareStr", 2, 0, tkString, 0, {}, "S1:string;S2:string", VORN_GENERAL(AnsiCompareStr)},
    {"AnsiCompareText", 2, 0, tkString, 0, {}, "S1:string;S2:string", VORN_GENERAL(AnsiCompareText)},
    {"Trim", 1, 0, tkString, 0, {}, "S: string", VORN_GENERAL(Trim)},
    {"TrimLeft", 1, 0, tkString, 0, {}, "S: string", VORN_GENERAL(TrimLeft)},
    {"TrimRight", 1, 0, tkString, 0, {}, "S: string", VORN_GENERAL(TrimRight)},
    {"IsValidIdent", 1, 0, tkInteger, 0, {}, "Ident: string", VORN_GENERAL(IsValidIdent)},
    {"IntToStr", 1, 0, tkString, 0, {}, "Value: integer", VORN_GENERAL(IntToStr)},
    {"IntToHex", 2, 0, tkString, 0, {}, "Value: integer; Digits: integer", VORN_GENERAL(IntToHex)},
    {"StrToInt", 1, 0, tkInteger, 0, {}, "S: string", VORN_GENERAL(StrToInt)},
    {"StrToIntDef", 2, 0, tkInteger, 0, {}, "S: string; Default: integer", VORN_GENERAL(StrToIntDef)},
    {"FloatToStr", 1, 0, tkString, 0, {}, "Value: extended", VORN_GENERAL(FloatToStr)},
    {"Format", 2, 0, tkString, 0, {}, "Format: string; Args: VariantArray", VORN_GENERAL(Format)},
    {"FormatFloat", 2, 0, tkString, 0, {}, "Format: string; Value: extended", VORN_GENERAL(FormatFloat)},
    {"StrToFloat", 1, 0, tkFloat, 0, {}, "S: string", VORN_GENERAL(StrToFloat)},
    {"EncodeDate", 3, 0, tkFloat, 0, {}, "Year: Word; Month: Word; Day: Word", VORN_GENERAL(EncodeDate)},
    {"EncodeTime",
     4,
     0,
     tkFloat,
     0,
     {},
     "Hour: Word; Min: Word; Sec: Word; MSec: Word",
     VORN_GENERAL(EncodeTime)},
    {"DecodeDate",
     4,
     0,
     tkInteger,
     3,
     {1, 2, 3},
     "DateTime: TDateTime; Year: Word; Month: Word; Day: Word",
     VORN_GENERAL(DecodeDate)},
    {"DecodeTime",
     5,
     0,
     tkInteger,
     4,
     {1, 2, 3, 4},
     "DateTime: TDateTime; Hour: Word; Min: Word; Sec: Word; MSec: Word",
     VORN_GENERAL(DecodeTime)},
    {"DayOfWeek", 1, 0, tkInteger, 0, {}, "Datetime: TDateTime", VORN_GENERAL(DayOfWeek)},
    {"Date", 0, 0, tkFloat, 0, {}, nullptr, VORN_GENERAL(Date)},
    {"Time", 0, 0, tkFloat, 0, {}, nullptr, VORN_GENERAL(Time)},
    {"Now", 0, 0, tkFloat, 0, {}, nullptr, VORN_GENERAL(Now)},
    {"IncMonth",
     2,
     0,
     tkFloat,
     0,
     {},
     "DateTime: TDateTime; NumberOfMonths: integer",
     VORN_GENERAL(IncMonth)},
    {"IsLeapYear", 1, 0, tkInteger, 0, {}, "Year: Word", VORN_GENERAL(IsLeapYear)},
    {"DateToStr", 1, 0, tkString, 0, {}, "DateTime: TDateTime", VORN_GENERAL(DateToStr)},
    {"TimeToStr", 1, 0, tkString, 0, {}, "DateTime: TDateTime", VORN_GENERAL(TimeToStr)},
    {"DateTimeToStr", 1, 0, tkString, 0, {}, "DateTime: TDateTime", VORN_GENERAL(DateTimeToStr)},
    {"StrToDate", 1, 0, tkFloat, 0, {}, "S: string", VORN_GENERAL(StrToDate)},
    {"StrToTime", 1, 0, tkFloat, 0, {}, "S: string", VORN_GENERAL(StrToTime)},
    {"StrToDateTime", 1, 0, tkFloat, 0, {}, "S: string", VORN_GENERAL(StrToDateTime)},
    {"FormatDateTime",
     2,
     0,
     tkFloat,
     0,
     {},
     "Format: string; DateTime: TDateTime",
     VORN_GENERAL(FormatDateTime)},
    {"Beep", 0, 0, tkNone, 0, {}, nullptr, VORN_GENERAL(Beep)},
    {"VarIsNull", 1, 0, tkInteger, 0, {}, "V: Variant", VORN_GENERAL(VarIsNull)},
    {"Round", 1, 0, tkInt64, 0, {}, "X: Real", VORN_GENERAL(Round)},
    {"Trunc", 1, 0, tkInt64, 0, {}, "X: Real", VORN_GENERAL(Trunc)},
    {"Copy", 3, 1, tkString, 0, {}, "S: string; Index: integer; Count: integer", VORN_GENERAL(Copy)},
    {"Delete", 3, 0, tkString, 1, {0}, "S: string; Index: integer; Count: integer", VORN_GENERAL(Delete)},
    {"Insert", 3, 0, tkString, 1, {1}, "SubStr: string; Dest: string; Index: integer", VORN_GENERAL(Insert)},
    {"Pos", 2, 0, tkInteger, 0, {}, "SubStr: string; Str: string", VORN_GENERAL(Pos)},
    {"Length", 1, 0, tkInteger, 0, {}, "S: string or array", VORN_GENERAL(Length)},
    {"ShowMessage", 1, 0, tkString, 0, {}, "Msg: string", VORN_GENERAL(ShowMessage)},
    {"InputQuery",
     3,
     0,
     tkString,
     1,
     {2},
     "ACaption: string; APrompt: string; Value: string",
     VORN_GENERAL(InputQuery)},
    {"Raise", 1, 0, tkNone, 0, {}, "ExceptionMsg: string", VORN_GENERAL(Raise)},
    {"CreateOleObject", 1, 0, tkVariant, 0, {}, "ClassName: string", VORN_GENERAL(CreateOleObject)},
    {"GetActiveOleObject", 1, 0, tkVariant, 0, {}, "ClassName: string", VORN_GENERAL(GetActiveOleObject)},
    {"VarToStr", 1, 0, tkString, 0, {}, "V: Variant", VORN_GENERAL(VarToStr)},
    {"Dec", 1, 0, tkInteger, 1, {0}, "X: Ordinal", VORN_GENERAL(Dec)},
    {"Inc", 1, 0, tkInteger, 1, {0}, "X: Ordinal", VORN_GENERAL(Inc)},
    {"High", 1, 0, tkInteger, 0, {}, "X: VariantArray or Array", VORN_GENERAL(High)},
    {"Low", 1, 0, tkInteger, 0, {}, "X: VariantArray or Array", VORN_GENERAL(Low)},
    {"VarArrayHighBound",
     2,
     0,
     tkInteger,
     0,
     {},
     "A: variant; Dim: integer",
     VORN_GENERAL(VarArrayHighBound)},
    {"VarArrayLowBound", 2, 0, tkInteger, 0, {}, "A: variant; Dim: integer", VORN_GENERAL(VarArrayLowBound)},
    {"VarArrayCreate",
     2,
     0,
     tkVariant,
     0,
     {},
     "Bounds: VariantArray; AVarType: integer",
     VORN_GENERAL(VarArrayCreate)},
    {"Random", 1, 1, tkFloat, 0, {}, "ARange: integer", VORN_GENERAL(Random)},
    {"Machine", 0, 0, tkClass, 0, {}, nullptr, VORN_GENERAL(Machine)},
    {"Scripter", 0, 0, tkClass, 0, {}, nullptr, VORN_GENERAL(Scripter)},
    {"Assigned", 1, 0, tkInteger, 0, {}, "P: Variant", VORN_GENERAL(Assigned)},
    {"Interpret", 1, 0, tkNone, 0, {}, "ScriptCode: string", VORN_GENERAL(Interpret)},
    {"SetOf", 1, 0, tkSet, 0, {}, "Values: VariantArray", VORN_GENERAL(SetOf)},
    {"Sin", 1, 0, tkFloat, 0, {}, "X: extended", VORN_GENERAL(Sin)},
    {"Cos", 1, 0, tkFloat, 0, {}, "X: extended", VORN_GENERAL(Cos)},
    {"Abs", 1, 0, tkFloat, 0, {}, "X: Real", VORN_GENERAL(Abs)},
    {"ArcTan", 1, 0, tkFloat, 0, {}, "X: extended", VORN_GENERAL(ArcTan)},
    {"Chdir", 1, 0, tkNone, 0, {}, "S: string", VORN_GENERAL(Chdir)},
    {"Chr", 1, 0, tkString, 0, {}, "X: Byte", VORN_GENERAL(Chr)},
    {"Exp", 1, 0, tkFloat, 0, {}, "X: extended", VORN_GENERAL(Exp)},
    {"Frac", 1, 0, tkFloat, 0, {}, "X: extended", VORN_GENERAL(Frac)},
    {"Int", 1, 0, tkInteger, 0, {}, "X: extended", VORN_GENERAL(Int)},
    {"Ln", 1, 0, tkFloat, 0, {}, "X: extended", VORN_GENERAL(Ln)},
    {"Odd", 1, 0, tkEnumeration, 0, {}, "X: integer", VORN_GENERAL(Odd)},
    {"Ord", 1, 0, tkInteger, 0, {}, "X: Ordinal", VORN_GENERAL(Ord)},
    {"Sqr", 1, 0, tkFloat, 0, {}, "X: Real", VORN_GENERAL(Sqr)},
    {"Sqrt", 1, 0, tkFloat, 0, {}, "X: extended", VORN_GENERAL(Sqrt)},
    {"AssignFile", 2, 0, tkClass, 1, {0}, "F: File; FileName: string", VORN_GENERAL_FILE(AssignFile)},
    {"Reset", 1, 0, tkNone, 0, {}, "F: File", VORN_GENERAL_FILE(Reset)},
    {"Rewrite", 1, 0, tkNone, 0, {}, "F: File", VORN_GENERAL_FILE(Rewrite)},
    {"Append", 1, 0, tkNone, 0, {}, "F: File", VORN_GENERAL_FILE(Append)},
    {"CloseFile", 1, 0, tkNone, 0, {}, "F: File", VORN_GENERAL_FILE(CloseFile)},
    {"Write", 2, 0, tkNone, 0, {}, "F: File; Value", VORN_GENERAL_FILE(Write)},
    {"WriteLn", 2, 0, tkNone, 0, {}, "F: File; Value", VORN_GENERAL_FILE(WriteLn)},
    {"ReadLn", 1, 0, tkVariant, 0, {}, "F: File", VORN_GENERAL_FILE(ReadLn)},
    {"EOF", 1, 0, tkVariant, 0, {}, "F: File", VORN_GENERAL_FILE(Eof)},
    {"FilePos", 1, 0, tkInteger, 0, {}, "F: File", VORN_GENERAL_FILE(FilePos)},
    {"FileSize", 1, 0, tkInteger, 0, {}, "F: File", VORN_GENERAL_FILE(FileSize)},
};

#undef VORN_GENERAL
#undef VORN_GENERAL_FILE

// 2^63: the first double beyond the 64-bit range.
constexpr double kInt64Limit = 9223372036854775808.0;

// Answers `text` as the routine's result, moving it into the Variant rather than copying it.
void returnText(TatVirtualMachine& machine, QString text) {
    machine.ReturnOutputArg(Variant(std::move(text)));
}

// The text of argument `index` as GetInputArgAsString reads it, held by
// `value`: a text argument is read where it lies, without copying the text.
const QString& textArg(TatVirtualMachine& machine, int index, Variant& value) {
    // The caller's `value` owns whatever text the returned reference points to, so the reference
    // is valid only while that Variant lives; each caller declares one just before the call.
    value = machine.GetInputArg(index);
    // A non-text argument is replaced by its VarToStr form, so an integer 42 is read as "42"; a
    // text argument stays as fetched.
    if (!value.isString()) value = Variant(VarToStr(value));
    return value.rawString();
}

// One element of Format's argument array as the formatter's typed argument.
FormatArg formatArgOf(const Variant& element) {
    // Integer kinds up to 32 bits go as 32-bit integers, dates as their floating value, currency
    // and Int64 as their raw 64-bit integers, and the three string kinds as text.
    switch (element.kind()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
        return FormatArg::fromInt(element.toInt32());
    case varSingle:
    case varDouble:
    case varDate:
        return FormatArg::fromFloat(element.rawDouble());
    case varCurrency:
        return FormatArg::fromCurrency(element.rawInt());
    case varInt64:
        return FormatArg::fromInt64(element.rawInt());
    case varBoolean:
        return FormatArg::fromBool(element.toBool());
    case varOleStr:
    case varString:
    case varUString:
        return FormatArg::fromText(element.rawString());
    default:
        // Any kind not listed above stops the whole Format call here, before any text is built.
        RaiseRuntimeError(QStringLiteral("Illegal argument to Format function"));
    }
}

} // namespace

// Answers the same static kRoutines array that Init registers, so entries come in registration
// order and stay valid for the program's life.
std::span<const GeneralRoutineRow> GeneralRoutineTable() {
    return kRoutines;
}

std::int64_t GeneralRound(double value) {
    // The test is a negated range check so that a NaN, for which every comparison is false, lands
    // in the fallback. Infinities and values from 2^63 up or below -2^63 land there too, so 1e19
    // gives INT64_MIN.
    if (!(value >= -kInt64Limit && value < kInt64Limit)) return std::numeric_limits<std::int64_t>::min();
    // nearbyint follows the current rounding mode: to nearest, ties to even.
    const double rounded = std::nearbyint(value);
    // Only a rounded value below 2^63 reaches the cast, which keeps the conversion to int64
    // defined.
    if (!(rounded < kInt64Limit)) return std::numeric_limits<std::int64_t>::min();
    // Examples of ties: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    return std::int64_t(rounded);
}

std::int64_t GeneralTrunc(double value) {
    // Same bounds as GeneralRound; -2^63 itself is in range and converts exactly.
    if (!(value >= -kInt64Limit && value < kInt64Limit)) return std::numeric_limits<std::int64_t>::min();
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return std::int64_t(value);
}

void TatSystemLibrary::Init() {
    // The library's class has to exist before DefineRoutines attaches the table's methods and
    // DefineLastExceptionProperties its properties to it.
    TatClass* cls = Scripter()->DefineClass(&ClassInfo());
    // Only AssignFile names a result class.
    DefineRoutines<TatSystemLibrary>(cls, this, kRoutines, [](QStringView name) -> const rtti::ClassInfo* {
        return name == u"AssignFile" ? &TFileClass::ClassInfo() : nullptr;
    });
    DefineLastExceptionProperties(cls);
    // TObject's class gets Create and Free, bound to this library's handlers. Create takes no
    // arguments and answers a class value, Free takes none and answers nothing, and the final flag
    // is set only for Create.
    TatClass* root = Scripter()->DefineClass(&TObject::ClassInfo());
    root->DefineMethod(QStringLiteral("Create"), 0, tkClass, nullptr,
                       routine<&TatSystemLibrary::TObjectCreateProc>(this), true);
    root->DefineMethod(QStringLiteral("Free"), 0, tkNone, nullptr,
                       routine<&TatSystemLibrary::TObjectFreeProc>(this), false);
}

// ---- strings

void TatSystemLibrary::UpperCaseProc(TatVirtualMachine& machine) {
    // The local Variant keeps the argument's text alive while UpperCase reads it through textArg's
    // reference; the other one-argument text routines follow the same pattern.
    Variant text;
    returnText(machine, UpperCase(textArg(machine, 0, text)));
}

void TatSystemLibrary::LowerCaseProc(TatVirtualMachine& machine) {
    Variant text;
    returnText(machine, LowerCase(textArg(machine, 0, text)));
}

void TatSystemLibrary::CompareStrProc(TatVirtualMachine& machine) {
    // Both arguments are read with GetInputArgAsString, and the comparison's answer is narrowed to
    // a 32-bit script integer.
    machine.ReturnOutputArg(
        Variant(std::int32_t(CompareStr(machine.GetInputArgAsString(0), machine.GetInputArgAsString(1)))));
}

void TatSystemLibrary::CompareTextProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(
        Variant(std::int32_t(CompareText(machine.GetInputArgAsString(0), machine.GetInputArgAsString(1)))));
}

void TatSystemLibrary::AnsiUpperCaseProc(TatVirtualMachine& machine) {
    Variant text;
    returnText(machine, AnsiUpperCase(textArg(machine, 0, text)));
}

void TatSystemLibrary::AnsiLowerCaseProc(TatVirtualMachine& machine) {
    Variant text;
    returnText(machine, AnsiLowerCase(textArg(machine, 0, text)));
}

void TatSystemLibrary::AnsiCompareStrProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(
        std::int32_t(AnsiCompareStr(machine.GetInputArgAsString(0), machine.GetInputArgAsString(1)))));
}

void TatSystemLibrary::AnsiCompareTextProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(
        std::int32_t(AnsiCompareText(machine.GetInputArgAsString(0), machine.GetInputArgAsString(1)))));
}

void TatSystemLibrary::TrimProc(TatVirtualMachine& machine) {
    Variant text;
    returnText(machine, Trim(textArg(machine, 0, text)));
}

void TatSystemLibrary::TrimLeftProc(TatVirtualMachine& machine) {
    Variant text;
    returnText(machine, TrimLeft(textArg(machine, 0, text)));
}

void TatSystemLibrary::TrimRightProc(TatVirtualMachine& machine) {
    Variant text;
    returnText(machine, TrimRight(textArg(machine, 0, text)));
}

void TatSystemLibrary::IsValidIdentProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(IsValidIdent(machine.GetInputArgAsString(0))));
}

void TatSystemLibrary::CopyProc(TatVirtualMachine& machine) {
    Variant value;
    const QString& text = textArg(machine, 0, value);
    // Copy is 1-based and forgiving: an Index below 1 counts as 1, so Copy('Hello', 0, 2) gives
    // 'He'.
    const std::int64_t index = std::max<std::int64_t>(PositionArg(machine, 1), 1);
    // With Count left off (the routine's one optional argument), the int32 maximum takes the rest
    // of the text.
    const std::int64_t count =
        machine.InputArgCount() > 2 ? PositionArg(machine, 2) : std::numeric_limits<std::int32_t>::max();
    const std::int64_t start = index - 1;
    // A non-positive Count or a start past the end gives empty text rather than an error.
    // Otherwise the count is cut to what remains: Copy('Hello', 2, 3) takes mid(1, 3) = 'ell', and
    // Copy('Hello', 4, 10) takes 'lo'.
    if (count <= 0 || start >= text.size()) return returnText(machine, QString());
    returnText(machine, text.mid(start, qsizetype(std::min<std::int64_t>(count, text.size() - start))));
}

void TatSystemLibrary::DeleteProc(TatVirtualMachine& machine) {
    QString text = machine.GetInputArgAsString(0);
    const std::int64_t index = PositionArg(machine, 1);
    const std::int64_t count = PositionArg(machine, 2);
    // Only an Index inside 1..length with a positive Count removes anything, and the count is cut
    // to the tail. For example, 'Hello' with 2, 3 loses three characters from offset 1, leaving
    // 'Ho'.
    if (index >= 1 && index <= text.size() && count > 0)
        text.remove(qsizetype(index - 1), qsizetype(std::min<std::int64_t>(count, text.size() - index + 1)));
    // S is by-reference argument 0, so the result goes back into it as a string value, even when
    // nothing was removed.
    machine.SetInputArg(0, Variant(std::move(text)));
}

void TatSystemLibrary::InsertProc(TatVirtualMachine& machine) {
    const QString part = machine.GetInputArgAsString(0);
    QString dest = machine.GetInputArgAsString(1);
    const std::int64_t index = PositionArg(machine, 2);
    // Index is clamped into the text, so 0 or less inserts at the front and anything past the end
    // appends: Insert('XY', 'abc', 2) gives 'aXYbc'.
    const std::int64_t at = std::clamp<std::int64_t>(index - 1, 0, dest.size());
    dest.insert(qsizetype(at), part);
    // Dest is by-reference argument 1 and receives the joined text.
    machine.SetInputArg(1, Variant(std::move(dest)));
}

void TatSystemLibrary::PosProc(TatVirtualMachine& machine) {
    Variant partValue, textValue;
    const QString& part = textArg(machine, 0, partValue);
    const QString& text = textArg(machine, 1, textValue);
    // Pos is 1-based with 0 for no match, so indexOf's -1 becomes 0 and Pos('lo', 'Hello') gives 3
    // + 1 = 4. An empty SubStr or Str answers 0 without searching.
    const std::int32_t position = part.isEmpty() || text.isEmpty() ? 0 : std::int32_t(text.indexOf(part) + 1);
    machine.ReturnOutputArg(Variant(position));
}

void TatSystemLibrary::LengthProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(ScriptValueLength(machine.GetInputArg(0))));
}

void TatSystemLibrary::ChrProc(TatVirtualMachine& machine) {
    // Only the low 16 bits become the UTF-16 code unit, so Chr(65) and Chr(65601) both give 'A',
    // and Chr(-1) gives the unit 0xFFFF.
    const char16_t unit = char16_t(std::uint32_t(machine.GetInputArgAsInteger(0)) & 0xFFFF);
    returnText(machine, QString(QChar(unit)));
}

// ---- numbers and conversions

void TatSystemLibrary::IntToStrProc(TatVirtualMachine& machine) {
    // Read as a 64-bit integer, so values beyond the 32-bit range print in full.
    returnText(machine, QString::number(machine.GetInputArgAsInt64(0)));
}

void TatSystemLibrary::IntToHexProc(TatVirtualMachine& machine) {
    // Reading the value as unsigned shows negatives in 32-bit two's complement. IntToHex(-1, 4)
    // gives 'FFFFFFFF', since Digits only pads and never cuts.
    const std::uint32_t value = std::uint32_t(machine.GetInputArgAsInteger(0));
    const int digits = machine.GetInputArgAsInteger(1);
    // Digits goes through CheckScriptTextLength before it sizes the zero padding.
    CheckScriptTextLength(digits);
    QString text = QString::number(value, 16).toUpper();
    // Zeros are prepended up to Digits, so IntToHex(255, 4) gives '00FF'; a Digits of zero or less
    // adds none.
    if (digits > text.size()) text.prepend(QString(digits - text.size(), u'0'));
    returnText(machine, std::move(text));
}

void TatSystemLibrary::StrToIntProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(StrToInt(machine.GetInputArgAsString(0))));
}

void TatSystemLibrary::StrToIntDefProc(TatVirtualMachine& machine) {
    const QString text = machine.GetInputArgAsString(0);
    const std::int32_t fallback = machine.GetInputArgAsInteger(1);
    std::int32_t value = 0;
    // Text that TryStrToInt rejects answers the Default argument; `value` is used only when the
    // parse succeeds.
    machine.ReturnOutputArg(Variant(TryStrToInt(text, value) ? value : fallback));
}

void TatSystemLibrary::FloatToStrProc(TatVirtualMachine& machine) {
    returnText(machine, FloatToStr(machine.GetInputArgAsFloat(0)));
}

void TatSystemLibrary::FormatProc(TatVirtualMachine& machine) {
    const Variant args = machine.GetInputArg(1);
    // Only a one-dimensional array is accepted as Args; any other value, a scalar included, raises
    // before anything is formatted.
    if (!args.isArray() || args.arrayDimCount() != 1)
        RaiseRuntimeError(QStringLiteral("Format function expects second argument as a variant vector"));
    // Every array keeps its elements as script values, whatever element kind it
    // was created with, so reading them never goes past their storage.
    std::vector<FormatArg> list;
    list.reserve(args.arrayElementCount());
    // Elements are converted in order. One of an unsupported kind raises in formatArgOf, and the
    // format string is never read.
    for (const Variant& element : args.arrayElements())
        list.push_back(formatArgOf(element));
    // Wide fields repeated in a short format could ask for gigabytes.
    std::optional<QString> text = FormatAtMost(machine.GetInputArgAsString(0), list, kMaxScriptTextLength);
    // FormatAtMost gives no text when the output would pass kMaxScriptTextLength, and that is
    // reported as an out-of-memory error rather than a runtime error.
    if (!text) throw EOutOfMemory(QStringLiteral("Out of memory"));
    returnText(machine, std::move(*text));
}

void TatSystemLibrary::FormatFloatProc(TatVirtualMachine& machine) {
    const QString picture = machine.GetInputArgAsString(0);
    returnText(machine, FormatFloat(picture, machine.GetInputArgAsFloat(1)));
}

void TatSystemLibrary::StrToFloatProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(StrToFloat(machine.GetInputArgAsString(0))));
}

void TatSystemLibrary::RoundProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(GeneralRound(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::TruncProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(GeneralTrunc(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::IntProc(TatVirtualMachine& machine) {
    // std::trunc keeps a double, so Int(-2.7) answers the float -2.0 rather than an integer.
    machine.ReturnOutputArg(Variant(std::trunc(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::FracProc(TatVirtualMachine& machine) {
    const double x = machine.GetInputArgAsFloat(0);
    // The fraction keeps the sign of X: Frac(-2.75) gives -0.75.
    machine.ReturnOutputArg(Variant(x - std::trunc(x)));
}

void TatSystemLibrary::AbsProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::fabs(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::SqrProc(TatVirtualMachine& machine) {
    const double x = machine.GetInputArgAsFloat(0);
    machine.ReturnOutputArg(Variant(x * x));
}

void TatSystemLibrary::SqrtProc(TatVirtualMachine& machine) {
    // A negative X gives NaN through std::sqrt rather than a script error.
    machine.ReturnOutputArg(Variant(std::sqrt(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::ExpProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::exp(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::LnProc(TatVirtualMachine& machine) {
    // std::log gives -infinity for 0 and NaN for negatives; neither raises.
    machine.ReturnOutputArg(Variant(std::log(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::SinProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::sin(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::CosProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::cos(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::ArcTanProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::atan(machine.GetInputArgAsFloat(0))));
}

void TatSystemLibrary::OddProc(TatVirtualMachine& machine) {
    // Testing the low bit works for negatives in two's complement: Odd(-3) is true.
    machine.ReturnOutputArg(Variant((machine.GetInputArgAsInteger(0) & 1) != 0));
}

void TatSystemLibrary::OrdProc(TatVirtualMachine& machine) {
    const Variant value = machine.GetInputArg(0);
    // Any kind no branch takes leaves 0. Ordinals keep their low 32 bits read as signed, so 2^32 +
    // 5 gives 5 and 0xFFFFFFFF gives -1. A string gives its first UTF-16 unit (Ord('A') = 65,
    // empty text 0).
    std::int64_t result = 0;
    // True answers -1, not 1, and False answers 0.
    if (value.kind() == varBoolean)
        result = value.rawBool() ? -1 : 0;
    else if (ScriptValueIsOrdinal(value))
        result = std::int32_t(std::uint32_t(std::uint64_t(value.rawInt())));
    else if (ScriptValueIsString(value))
        result = value.rawString().isEmpty() ? 0 : value.rawString().front().unicode();
    machine.ReturnOutputArg(Variant(result));
}

void TatSystemLibrary::IncProc(TatVirtualMachine& machine) {
    // Unsigned arithmetic wraps instead of overflowing, so Inc of 2147483647 gives -2147483648. X
    // is by-reference argument 0 and receives the new value.
    const std::uint32_t x = std::uint32_t(machine.GetInputArgAsInteger(0));
    machine.SetInputArg(0, Variant(std::int32_t(x + 1)));
}

void TatSystemLibrary::DecProc(TatVirtualMachine& machine) {
    // Dec wraps the same way: Dec of -2147483648 gives 2147483647.
    const std::uint32_t x = std::uint32_t(machine.GetInputArgAsInteger(0));
    machine.SetInputArg(0, Variant(std::int32_t(x - 1)));
}

} // namespace vorn
