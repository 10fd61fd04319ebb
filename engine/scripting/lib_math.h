#pragma once

// The Math library: numeric routines and constants every script can call,
// with or without the qualifier "Math". The routines are thin wrappers over the
// functions of `mathlib`, which work on native values and are what the
// handlers and the tests share.

#include "engine/runtime/library_framework.h"

#include <cstdint>

namespace vorn {

class TatVirtualMachine;
class Variant;

// Normally distributed with the given mean and standard deviation, drawn from
// the process-wide generator of platform/rtl/random.h that General's Random and
// Randomize use too, so one seed governs every library.
double RandomGauss(double mean, double stdDev);

namespace mathlib {

// Tolerance of the comparisons with an epsilon of 0.
constexpr double kDefaultResolution = 1e-12;

double ArcCos(double x);
double ArcSin(double x);
double Cot(double x);
double Sec(double x);
double Csc(double x);
double CotH(double x);
double SecH(double x);
double CscH(double x);
double ArcCot(double x);
double ArcSec(double x);
double ArcCsc(double x);
double ArcCosh(double x);
double ArcSinh(double x);
double ArcTanh(double x);
double ArcCotH(double x);
double ArcSecH(double x);
double ArcCscH(double x);
double Hypot(double x, double y);

double RadToDeg(double x);
double RadToGrad(double x);
double RadToCycle(double x);
double DegToRad(double x);
double DegToGrad(double x);
double DegToCycle(double x);
double GradToRad(double x);
double GradToDeg(double x);
double GradToCycle(double x);
double CycleToRad(double x);
double CycleToDeg(double x);
double CycleToGrad(double x);

double LnXP1(double x);
double Log10(double x);
double Log2(double x);
double LogN(double base, double x);
double IntPower(double base, std::int32_t exponent);
double Power(double base, double exponent);
// x = mantissa * 2^exponent, 0.5 <= |mantissa| < 1 (both 0 for 0; x itself and
// 0 for an infinity or a NaN).
void Frexp(double x, double& mantissa, std::int32_t& exponent);
double Ldexp(double x, std::int32_t p);

// The integer part towards zero cut to 32 bits, then one up (Ceil) or down
// (Floor) for a fraction; NaN and values beyond 64 bits give the integer
// indefinite value, whose low 32 bits are 0.
std::int32_t Ceil(double x);
std::int32_t Floor(double x);
// Raises EInvalidArgument "Invalid argument" for a digit outside -20..20.
double RoundTo(double value, std::int32_t digit);
double SimpleRoundTo(double value, std::int32_t digit);

bool SameValue(double a, double b, double epsilon = 0);
std::int32_t CompareValue(double a, double b, double epsilon = 0);
bool IsZero(double a, double epsilon = 0);

// The 32-by-16-bit unsigned division; raises EDivByZero or EIntOverflow.
void DivMod(std::uint32_t dividend, std::uint16_t divisor, std::uint16_t& quotient, std::uint16_t& remainder);
std::int32_t RandomRange(std::int32_t from, std::int32_t to);

// Finance; a failed argument test raises EInvalidArgument with the routine's name.
double FutureValue(double rate, std::int32_t nPeriods, double payment, double presentValue,
                   std::int32_t time);
double PresentValue(double rate, std::int32_t nPeriods, double payment, double futureValue,
                    std::int32_t time);
double Payment(double rate, std::int32_t nPeriods, double presentValue, double futureValue,
               std::int32_t time);
double InterestPayment(double rate, std::int32_t period, std::int32_t nPeriods, double presentValue,
                       double futureValue, std::int32_t time);
double PeriodPayment(double rate, std::int32_t period, std::int32_t nPeriods, double presentValue,
                     double futureValue, std::int32_t time);
double NumberOfPeriods(double rate, double payment, double presentValue, double futureValue,
                       std::int32_t time);
double InterestRate(std::int32_t nPeriods, double payment, double presentValue, double futureValue,
                    std::int32_t time);
double SLNDepreciation(double cost, double salvage, std::int32_t life);
double SYDDepreciation(double cost, double salvage, std::int32_t life, std::int32_t period);
double DoubleDecliningBalance(double cost, double salvage, std::int32_t life, std::int32_t period);

} // namespace mathlib

class TatMathLibrary : public ScripterLibrary<TatMathLibrary> {
public:
    using ScripterLibrary::ScripterLibrary;
    static const rtti::ClassInfo& ClassInfo();
    static const char* StaticLibraryName() { return "Math"; }

    void Init() override;

    // Handlers of routines whose arguments or results do not fit the
    // generic forms below.
    void SinCosProc(TatVirtualMachine& machine);
    void FrexpProc(TatVirtualMachine& machine);
    void DivModProc(TatVirtualMachine& machine);
    void IntPowerProc(TatVirtualMachine& machine);
    void LdexpProc(TatVirtualMachine& machine);
    void MinProc(TatVirtualMachine& machine);
    void MaxProc(TatVirtualMachine& machine);
    void SignProc(TatVirtualMachine& machine);
    void RandGProc(TatVirtualMachine& machine);
    void CompareValueProc(TatVirtualMachine& machine);
    void SameValueProc(TatVirtualMachine& machine);
    void IsZeroProc(TatVirtualMachine& machine);
    void IfThenProc(TatVirtualMachine& machine);
    void IfThen2Proc(TatVirtualMachine& machine);
    void RandomRangeProc(TatVirtualMachine& machine);
    void InRangeProc(TatVirtualMachine& machine);
    void EnsureRangeProc(TatVirtualMachine& machine);
    void RoundToProc(TatVirtualMachine& machine);
    void SimpleRoundToProc(TatVirtualMachine& machine);
    void DoubleDecliningBalanceProc(TatVirtualMachine& machine);
    void FutureValueProc(TatVirtualMachine& machine);
    void InterestPaymentProc(TatVirtualMachine& machine);
    void InterestRateProc(TatVirtualMachine& machine);
    void NumberOfPeriodsProc(TatVirtualMachine& machine);
    void PaymentProc(TatVirtualMachine& machine);
    void PeriodPaymentProc(TatVirtualMachine& machine);
    void PresentValueProc(TatVirtualMachine& machine);
    void SLNDepreciationProc(TatVirtualMachine& machine);
    void SYDDepreciationProc(TatVirtualMachine& machine);

    // The handler of a routine that is one function of the Math unit: the
    // arguments and the result convert as F's signature says.
    template <auto F> void FunctionProc(TatVirtualMachine& machine);
};

} // namespace vorn
