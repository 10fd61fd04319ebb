#pragma once

#include "platform/rtl/exception.h"

namespace vorn {

// The run-time library's error classes, under the class names and with the
// messages scripts see and test for.

// The silent abort: ends a run without an error report ("Operation aborted").
VORN_DECLARE_EXCEPTION(EAbort, Exception);
// Text that is no number, date or other value ("'%s' is not a valid integer value", ...).
VORN_DECLARE_EXCEPTION(EConvertError, Exception);

// Integer arithmetic.
VORN_DECLARE_EXCEPTION(EIntError, Exception);
VORN_DECLARE_EXCEPTION(EDivByZero, EIntError);   // "Division by zero"
VORN_DECLARE_EXCEPTION(EIntOverflow, EIntError); // "Integer overflow"
VORN_DECLARE_EXCEPTION(ERangeError, EIntError);  // "Range check error"

// Floating-point arithmetic and math routines.
VORN_DECLARE_EXCEPTION(EMathError, Exception);
VORN_DECLARE_EXCEPTION(EInvalidArgument, EMathError); // "Invalid argument"
VORN_DECLARE_EXCEPTION(EInvalidOp, EMathError);       // "Invalid floating point operation"
VORN_DECLARE_EXCEPTION(EZeroDivide, EMathError);      // "Floating point division by zero"
VORN_DECLARE_EXCEPTION(EOverflow, EMathError);        // "Floating point overflow"

// A value of the wrong type, and an index or key error of a collection; one
// class each for the whole program, so a handler catches every raiser's error.
VORN_DECLARE_EXCEPTION(EInvalidCast, Exception);
VORN_DECLARE_EXCEPTION(EListError, Exception);

[[noreturn]] void RaiseAbort();
[[noreturn]] void RaiseDivByZero();
[[noreturn]] void RaiseIntOverflow();
[[noreturn]] void RaiseRangeError();
[[noreturn]] void RaiseInvalidArgument();

} // namespace vorn
