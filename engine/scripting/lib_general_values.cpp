// The General library's routines for dates and times, variants and arrays,
// objects, exceptions and random numbers, and its last-exception properties.

#include "engine/scripting/lib_general.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "engine/runtime/host_member_access.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/date_routines.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/random.h"
#include "platform/rtti/live_objects.h"

#include <memory>
#include <vector>

namespace vorn {

namespace {

// A date argument: the value conversion to a date (a text by the locale's
// date and time formats).
double dateArg(TatVirtualMachine& machine, int i) {
    // GetInputArgAsDateTime yields the date as a double, and the date and time routines below work
    // on that double.
    return machine.GetInputArgAsDateTime(i);
}

// The integer arguments of the calendar routines are Words: their low 16 bits.
int wordArg(TatVirtualMachine& machine, int i) {
    // Only the low 16 bits are kept. For example, 70000 becomes 4464 and -1 becomes 65535, so an
    // out-of-range year or month reaches EncodeDate already wrapped.
    return std::uint16_t(std::uint32_t(machine.GetInputArgAsInteger(i)));
}

// Tags the value with the Word kind, so decoded parts and DayOfWeek come back to scripts as Words
// rather than as plain integers.
Variant word(int value) {
    return Variant::fromInt(value, varWord);
}

// The result carries the date kind rather than a bare double, so scripts see a date value.
void returnDate(TatVirtualMachine& machine, double value) {
    machine.ReturnOutputArg(Variant::fromDate(value));
}

// Binds a getter member of the library to the given library instance. The property getters then
// call back into that same instance.
template <void (TatSystemLibrary::*Getter)(TatVirtualMachine&)>
TMachineProc bindGetter(TatSystemLibrary* library) {
    return TMachineProc::bind<TatSystemLibrary, Getter>(library);
}

} // namespace

// ---- dates and times

void TatSystemLibrary::EncodeDateProc(TatVirtualMachine& machine) {
    // Year, month and day are each cut to 16 bits first. A year of 67553 reaches EncodeDate as
    // 2017.
    returnDate(machine, EncodeDate(wordArg(machine, 0), wordArg(machine, 1), wordArg(machine, 2)));
}

void TatSystemLibrary::EncodeTimeProc(TatVirtualMachine& machine) {
    returnDate(machine, EncodeTime(wordArg(machine, 0), wordArg(machine, 1), wordArg(machine, 2),
                                   wordArg(machine, 3)));
}

// Gives no result. The three parts go back into the by-reference arguments 1 to 3, each as a Word.
void TatSystemLibrary::DecodeDateProc(TatVirtualMachine& machine) {
    int year = 0, month = 0, day = 0;
    DecodeDate(dateArg(machine, 0), year, month, day);
    machine.SetInputArg(1, word(year));
    machine.SetInputArg(2, word(month));
    machine.SetInputArg(3, word(day));
}

// Same pattern as DecodeDateProc, with four out arguments ending in milliseconds.
void TatSystemLibrary::DecodeTimeProc(TatVirtualMachine& machine) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(dateArg(machine, 0), hour, minute, second, msec);
    machine.SetInputArg(1, word(hour));
    machine.SetInputArg(2, word(minute));
    machine.SetInputArg(3, word(second));
    machine.SetInputArg(4, word(msec));
}

// The day number comes back with the Word kind, like the decoded parts.
void TatSystemLibrary::DayOfWeekProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(word(DayOfWeek(dateArg(machine, 0))));
}

void TatSystemLibrary::DateProc(TatVirtualMachine& machine) {
    returnDate(machine, Date());
}

void TatSystemLibrary::TimeProc(TatVirtualMachine& machine) {
    returnDate(machine, Time());
}

void TatSystemLibrary::NowProc(TatVirtualMachine& machine) {
    returnDate(machine, Now());
}

// The date is read into a local before the month count, so a bad date is reported before a bad
// count. The count keeps its full 32-bit value, unlike the Word arguments.
void TatSystemLibrary::IncMonthProc(TatVirtualMachine& machine) {
    const double value = dateArg(machine, 0);
    returnDate(machine, IncMonth(value, machine.GetInputArgAsInteger(1)));
}

// The year passes through wordArg, so it is tested after being cut to 16 bits.
void TatSystemLibrary::IsLeapYearProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(IsLeapYear(wordArg(machine, 0))));
}

void TatSystemLibrary::DateToStrProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(DateToStr(dateArg(machine, 0))));
}

void TatSystemLibrary::TimeToStrProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(TimeToStr(dateArg(machine, 0))));
}

void TatSystemLibrary::DateTimeToStrProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(DateTimeToStr(dateArg(machine, 0))));
}

void TatSystemLibrary::StrToDateProc(TatVirtualMachine& machine) {
    returnDate(machine, StrToDate(machine.GetInputArgAsString(0)));
}

void TatSystemLibrary::StrToTimeProc(TatVirtualMachine& machine) {
    returnDate(machine, StrToTime(machine.GetInputArgAsString(0)));
}

void TatSystemLibrary::StrToDateTimeProc(TatVirtualMachine& machine) {
    returnDate(machine, StrToDateTime(machine.GetInputArgAsString(0)));
}

// The format picture is argument 0 and the date argument 1. The picture is read first, so its
// conversion errors come first.
void TatSystemLibrary::FormatDateTimeProc(TatVirtualMachine& machine) {
    const QString picture = machine.GetInputArgAsString(0);
    machine.ReturnOutputArg(Variant(FormatDateTime(picture, dateArg(machine, 1))));
}

// ---- variants and arrays

void TatSystemLibrary::VarIsNullProc(TatVirtualMachine& machine) {
    // Tests the raw argument, without converting it to any kind.
    machine.ReturnOutputArg(Variant(machine.GetInputArg(0).isNull()));
}

void TatSystemLibrary::VarToStrProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(machine.GetInputArgAsString(0)));
}

void TatSystemLibrary::HighProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(ScriptArrayHigh(machine.GetInputArg(0))));
}

void TatSystemLibrary::LowProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(ScriptArrayLow(machine.GetInputArg(0))));
}

// Argument 1 picks the dimension whose upper bound is returned. The array is read into a local
// first.
void TatSystemLibrary::VarArrayHighBoundProc(TatVirtualMachine& machine) {
    const Variant array = machine.GetInputArg(0);
    machine.ReturnOutputArg(Variant(array.arrayHigh(machine.GetInputArgAsInteger(1))));
}

void TatSystemLibrary::VarArrayLowBoundProc(TatVirtualMachine& machine) {
    const Variant array = machine.GetInputArg(0);
    machine.ReturnOutputArg(Variant(array.arrayLow(machine.GetInputArgAsInteger(1))));
}

// The bounds must come as a one-dimensional array. Its elements are converted to integers and
// passed on in order, so [0, 9, 1, 3] becomes the list 0, 9, 1, 3.
void TatSystemLibrary::VarArrayCreateProc(TatVirtualMachine& machine) {
    const Variant bounds = machine.GetInputArg(0);
    if (!bounds.isArray() || bounds.arrayDimCount() != 1)
        RaiseRuntimeError(QStringLiteral("Invalid array dimension"));
    std::vector<std::int32_t> pairs;
    pairs.reserve(bounds.arrayElementCount());
    for (const Variant& bound : bounds.arrayElements())
        pairs.push_back(VarToInteger(bound));
    // The kind is checked only after every bound has converted, so a bad bound is reported before
    // a bad kind.
    const std::int32_t kind = machine.GetInputArgAsInteger(1);
    // A kind beyond 16 bits names no element kind; it must not alias one.
    if (kind < 0 || kind > varTypeMask)
        throw EVariantArrayCreateError(QStringLiteral("Error creating variant or safe array"));
    machine.ReturnOutputArg(Variant::createArray(pairs, VarKind(kind)));
}

void TatSystemLibrary::SetOfProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(VarToSet(machine.GetInputArg(0))));
}

// ---- objects, the engine, exceptions, random numbers

void TatSystemLibrary::AssignedProc(TatVirtualMachine& machine) {
    // True only when the argument converts to a non-null object.
    machine.ReturnOutputArg(Variant(machine.GetInputArgAsObject(0) != nullptr));
}

// Hands the running machine itself to the script as an object value.
void TatSystemLibrary::MachineProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(ObjectToVar(&machine));
}

void TatSystemLibrary::ScripterProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(ObjectToVar(machine.Scripter()));
}

// A plain root object: the class's own constructors never run, so only the
// root class itself can be made this way.
void TatSystemLibrary::TObjectCreateProc(TatVirtualMachine& machine) {
    // Without a current class the message names TObject. With a derived class, Create fails and
    // names that class.
    TatClass* cls = machine.CurrentClass();
    if (!cls || cls->FClassRef != &TObject::ClassInfo())
        RaiseRuntimeError(QStringLiteral("Cannot create an instance of class '%1'")
                              .arg(cls ? cls->Name() : QStringLiteral("TObject")));
    // The object is registered with the script objects while the unique_ptr still owns it.
    // Ownership is released only when the value is built.
    auto object = std::make_unique<TObject>();
    AddScriptObject(object.get());
    machine.ReturnOutputArg(ObjectToVar(object.release()));
}

void TatSystemLibrary::TObjectFreeProc(TatVirtualMachine& machine) {
    // Free with no current object does nothing.
    if (void* object = machine.CurrentObject()) FreeScriptObject(machine, object);
}

void TatSystemLibrary::RaiseProc(TatVirtualMachine& machine) {
    RaiseRuntimeError(machine.GetInputArgAsString(0));
}

// Without an argument, returns a float. With one, the integer is reinterpreted as unsigned 32
// bits, so -1 asks for a range of 4294967295. The drawn value is then narrowed back to a signed
// 32-bit result.
void TatSystemLibrary::RandomProc(TatVirtualMachine& machine) {
    if (machine.InputArgCount() < 1) return machine.ReturnOutputArg(Variant(RandomFloat()));
    const std::uint32_t range = std::uint32_t(machine.GetInputArgAsInteger(0));
    machine.ReturnOutputArg(Variant(std::int32_t(RandomInt(range))));
}

// ---- the last exception

void TatSystemLibrary::GetLastExceptionMessageProc(TatVirtualMachine& machine) {
    // These getters read the last exception the machine recorded. The integer ones are narrowed to
    // 32 bits.
    machine.ReturnOutputArg(Variant(machine.LastExceptionMessage()));
}

void TatSystemLibrary::GetLastExceptionHelpContextProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::int32_t(machine.LastExceptionHelpContext())));
}

void TatSystemLibrary::GetLastExceptionClassNameProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(machine.LastExceptionClassName()));
}

void TatSystemLibrary::GetLastExceptionLineProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::int32_t(machine.LastExceptionLine())));
}

void TatSystemLibrary::GetLastExceptionColProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant(std::int32_t(machine.LastExceptionCol())));
}

// Each row names a property, its kind and its getter. The table keeps the five definitions in one
// place.
void TatSystemLibrary::DefineLastExceptionProperties(TatClass* cls) {
    const struct {
        const char* name;
        TatTypeKind kind;
        TMachineProc getter;
    } properties[] = {
        {"LastExceptionMessage", tkString, bindGetter<&TatSystemLibrary::GetLastExceptionMessageProc>(this)},
        {"LastExceptionHelpContext", tkInteger,
         bindGetter<&TatSystemLibrary::GetLastExceptionHelpContextProc>(this)},
        {"LastExceptionClassName", tkString,
         bindGetter<&TatSystemLibrary::GetLastExceptionClassNameProc>(this)},
        {"LastExceptionLine", tkInteger, bindGetter<&TatSystemLibrary::GetLastExceptionLineProc>(this)},
        {"LastExceptionCol", tkInteger, bindGetter<&TatSystemLibrary::GetLastExceptionColProc>(this)},
    };
    // Each property is defined with its getter and an empty TMachineProc in the setter place, so
    // no setter proc is bound.
    for (const auto& p : properties)
        cls->DefineProp(QString::fromLatin1(p.name), p.kind, p.getter, TMachineProc{}, nullptr, false, 0);
}

} // namespace vorn
