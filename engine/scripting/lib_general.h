#pragma once

// The General library: the global routines every script can call without a
// uses clause (strings, numbers, formatting, dates, variants and arrays, ...).
// Its class, "TatSystemLibrary", holds the routines as methods; every scripter
// publishes its instance as the default instance "General".

#include "engine/model/classes.h"
#include "engine/model/method_pointer.h"
#include "engine/model/root_object.h"
#include "engine/runtime/library_framework.h"
#include "platform/rtl/text_file.h"

#include <cstdint>
#include <span>

namespace vorn {

class TatVirtualMachine;

// The object the text-file routines pass around: a text-file record bound to
// a file name. Scripts hold it in a variable; the library never frees it
// (it is registered as a script-owned live object, which Free may destroy).
class TFileClass : public TObject {
public:
    explicit TFileClass(const QString& fileName) : FTextFile(fileName) {}
    static const rtti::ClassInfo& ClassInfo();
    // Closing on destruction ignores errors: a destructor cannot report them.
    TextFile FTextFile;
};

class TatSystemLibrary : public ScripterLibrary<TatSystemLibrary> {
public:
    using ScripterLibrary::ScripterLibrary;
    static const rtti::ClassInfo& ClassInfo();
    static const char* StaticLibraryName() { return "General"; }

    void Init() override;

    // ---- strings
    void UpperCaseProc(TatVirtualMachine& machine);
    void LowerCaseProc(TatVirtualMachine& machine);
    void CompareStrProc(TatVirtualMachine& machine);
    void CompareTextProc(TatVirtualMachine& machine);
    void AnsiUpperCaseProc(TatVirtualMachine& machine);
    void AnsiLowerCaseProc(TatVirtualMachine& machine);
    void AnsiCompareStrProc(TatVirtualMachine& machine);
    void AnsiCompareTextProc(TatVirtualMachine& machine);
    void TrimProc(TatVirtualMachine& machine);
    void TrimLeftProc(TatVirtualMachine& machine);
    void TrimRightProc(TatVirtualMachine& machine);
    void IsValidIdentProc(TatVirtualMachine& machine);
    void CopyProc(TatVirtualMachine& machine);
    void DeleteProc(TatVirtualMachine& machine);
    void InsertProc(TatVirtualMachine& machine);
    void PosProc(TatVirtualMachine& machine);
    void LengthProc(TatVirtualMachine& machine);
    void ChrProc(TatVirtualMachine& machine);

    // ---- numbers and conversions
    void IntToStrProc(TatVirtualMachine& machine);
    void IntToHexProc(TatVirtualMachine& machine);
    void StrToIntProc(TatVirtualMachine& machine);
    void StrToIntDefProc(TatVirtualMachine& machine);
    void FloatToStrProc(TatVirtualMachine& machine);
    void FormatProc(TatVirtualMachine& machine);
    void FormatFloatProc(TatVirtualMachine& machine);
    void StrToFloatProc(TatVirtualMachine& machine);
    void RoundProc(TatVirtualMachine& machine);
    void TruncProc(TatVirtualMachine& machine);
    void IntProc(TatVirtualMachine& machine);
    void FracProc(TatVirtualMachine& machine);
    void AbsProc(TatVirtualMachine& machine);
    void SqrProc(TatVirtualMachine& machine);
    void SqrtProc(TatVirtualMachine& machine);
    void ExpProc(TatVirtualMachine& machine);
    void LnProc(TatVirtualMachine& machine);
    void SinProc(TatVirtualMachine& machine);
    void CosProc(TatVirtualMachine& machine);
    void ArcTanProc(TatVirtualMachine& machine);
    void OddProc(TatVirtualMachine& machine);
    void OrdProc(TatVirtualMachine& machine);
    void IncProc(TatVirtualMachine& machine);
    void DecProc(TatVirtualMachine& machine);

    // ---- dates and times
    void EncodeDateProc(TatVirtualMachine& machine);
    void EncodeTimeProc(TatVirtualMachine& machine);
    void DecodeDateProc(TatVirtualMachine& machine);
    void DecodeTimeProc(TatVirtualMachine& machine);
    void DayOfWeekProc(TatVirtualMachine& machine);
    void DateProc(TatVirtualMachine& machine);
    void TimeProc(TatVirtualMachine& machine);
    void NowProc(TatVirtualMachine& machine);
    void IncMonthProc(TatVirtualMachine& machine);
    void IsLeapYearProc(TatVirtualMachine& machine);
    void DateToStrProc(TatVirtualMachine& machine);
    void TimeToStrProc(TatVirtualMachine& machine);
    void DateTimeToStrProc(TatVirtualMachine& machine);
    void StrToDateProc(TatVirtualMachine& machine);
    void StrToTimeProc(TatVirtualMachine& machine);
    void StrToDateTimeProc(TatVirtualMachine& machine);
    void FormatDateTimeProc(TatVirtualMachine& machine);

    // ---- variants and arrays
    void VarIsNullProc(TatVirtualMachine& machine);
    void VarToStrProc(TatVirtualMachine& machine);
    void HighProc(TatVirtualMachine& machine);
    void LowProc(TatVirtualMachine& machine);
    void VarArrayHighBoundProc(TatVirtualMachine& machine);
    void VarArrayLowBoundProc(TatVirtualMachine& machine);
    void VarArrayCreateProc(TatVirtualMachine& machine);
    void SetOfProc(TatVirtualMachine& machine);

    // ---- objects, the engine, exceptions, random numbers
    void AssignedProc(TatVirtualMachine& machine);
    void MachineProc(TatVirtualMachine& machine);
    void ScripterProc(TatVirtualMachine& machine);
    void RaiseProc(TatVirtualMachine& machine);
    void TObjectCreateProc(TatVirtualMachine& machine);
    void TObjectFreeProc(TatVirtualMachine& machine);
    void RandomProc(TatVirtualMachine& machine);
    void ChdirProc(TatVirtualMachine& machine);
    void CreateOleObjectProc(TatVirtualMachine& machine);
    void GetActiveOleObjectProc(TatVirtualMachine& machine);

    // ---- dialogs and run-time evaluation
    void ShowMessageProc(TatVirtualMachine& machine);
    void InputQueryProc(TatVirtualMachine& machine);
    void BeepProc(TatVirtualMachine& machine);
    void InterpretProc(TatVirtualMachine& machine);

    // ---- text files (EOF is a macro of the C library: the handler is Eof)
    void AssignFile(TatVirtualMachine& machine);
    void Reset(TatVirtualMachine& machine);
    void Rewrite(TatVirtualMachine& machine);
    void Append(TatVirtualMachine& machine);
    void CloseFile(TatVirtualMachine& machine);
    void Write(TatVirtualMachine& machine);
    void WriteLn(TatVirtualMachine& machine);
    void ReadLn(TatVirtualMachine& machine);
    void Eof(TatVirtualMachine& machine);
    void FilePos(TatVirtualMachine& machine);
    void FileSize(TatVirtualMachine& machine);

    // ---- the last exception (read-only properties)
    void GetLastExceptionMessageProc(TatVirtualMachine& machine);
    void GetLastExceptionHelpContextProc(TatVirtualMachine& machine);
    void GetLastExceptionClassNameProc(TatVirtualMachine& machine);
    void GetLastExceptionLineProc(TatVirtualMachine& machine);
    void GetLastExceptionColProc(TatVirtualMachine& machine);

private:
    void DefineLastExceptionProperties(TatClass* cls);
};

// The registration of one routine of the General library, as Init makes it.
using GeneralRoutineRow = RoutineRow<TatSystemLibrary>;

// The routine table in registration order.
std::span<const GeneralRoutineRow> GeneralRoutineTable();

// The rounding of Round and Trunc: a NaN, an infinity or a value beyond the
// 64-bit range gives the smallest 64-bit integer.
std::int64_t GeneralRound(double value);
std::int64_t GeneralTrunc(double value);

} // namespace vorn
