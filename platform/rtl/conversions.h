#pragma once

#include "platform/rtl/format_settings.h"
#include "platform/rtl/sys_errors.h"

#include <QString>
#include <QStringView>
#include <cstdint>

namespace vorn {

// Parse failures raise EConvertError (platform/rtl/sys_errors.h).

// General number format with 15 significant digits (7 for single precision):
// fixed notation while the decimal exponent lies in -4..14 (as 1E-5 and 1E15
// show where it switches), otherwise mantissa and "E" exponent; trailing zeros
// removed; the decimal separator of `settings`. NaN and infinities give "NAN",
// "INF" and "-INF". Without `settings`, the settings in force, which are read
// only when the text has a decimal separator.
QString FloatToStr(double value);
QString FloatToStr(double value, const FormatSettings& settings);
QString FloatToStrPrecision(double value, int precision);
QString FloatToStrPrecision(double value, int precision, const FormatSettings& settings);

// Currency (64-bit integer scaled by 10,000) in general format with up to four decimals.
QString CurrToStr(std::int64_t scaled);
QString CurrToStr(std::int64_t scaled, const FormatSettings& settings);

// Strict decimal parse: optional blanks around the number, optional sign, digits
// with at most one decimal separator (the one of `settings`), optional exponent.
// At least one digit; no thousands separators; an overflow to infinity fails.
bool TryStrToFloat(QStringView text, double& value, const FormatSettings& settings = numberFormatSettings());
// As TryStrToFloat; failure raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(QStringView text, const FormatSettings& settings = numberFormatSettings());

// Strict integer parse: optional leading blanks, optional sign, decimal digits, or
// hexadecimal digits after "$", "0x" or "x". Hexadecimal texts take the bits of the
// unsigned range (so $FFFFFFFF is -1 as a 32-bit integer); decimal texts must fit.
bool TryStrToInt(QStringView text, std::int32_t& value);
bool TryStrToInt64(QStringView text, std::int64_t& value);
bool TryStrToUInt64(QStringView text, std::uint64_t& value);
// Failure raises EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(QStringView text);
std::int64_t StrToInt64(QStringView text);

// "True"/"False" (any case) or a number (non-zero is true).
bool TryStrToBool(QStringView text, bool& value);

} // namespace vorn
