#pragma once

#include "platform/rtl/format_settings.h"

#include <QString>
#include <QStringView>

namespace vorn {

// Calendar routines on date-time values: days since 30 December 1899, the
// time of day as the fraction (for dates before that day the fraction is
// still added in magnitude: -1.25 is 29 December 1899, 06:00).

bool IsLeapYear(int year);
// Year 1..9999, month 1..12, day within the month.
bool TryEncodeDate(int year, int month, int day, double& value);
// Failure raises EConvertError "Invalid argument to date encode".
double EncodeDate(int year, int month, int day);
// Hour 0..23, minute and second 0..59, millisecond 0..999.
bool TryEncodeTime(int hour, int minute, int second, int msec, double& value);
// Failure raises EConvertError "Invalid argument to time encode".
double EncodeTime(int hour, int minute, int second, int msec);

// A value without a calendar date (NaN, infinite, outside years 1..9999)
// raises EConvertError "'%s' is not a valid date and time" in DecodeDate;
// DecodeTime decodes a NaN or infinite value to zeros.
void DecodeDate(double value, int& year, int& month, int& day);
void DecodeTime(double value, int& hour, int& minute, int& second, int& msec);
// 1 for Sunday to 7 for Saturday; 0 for a value without a calendar date.
int DayOfWeek(double value);
// Moves by whole months (negative: back), the day cut to the target month's
// length, the time of day kept. A result outside years 1..9999 raises
// EConvertError "Invalid argument to date encode".
double IncMonth(double value, int months);

// The local clock: date and time, today at midnight, the time of day.
double Now();
double Date();
double Time();

// Text by the settings' short date format (its order of day, month and year;
// one or two numbers with the date separator; the current year when left
// out; two-digit years by the century window) and time separator
// ("h[:n[:s[.z]]]" with an optional AM/PM text before or after), or a time
// as the settings' long or short time format writes it. Blanks around are
// allowed.
bool TryStrToDate(QStringView text, double& value, const FormatSettings& settings = formatSettings());
bool TryStrToTime(QStringView text, double& value, const FormatSettings& settings = formatSettings());
// A date, optionally followed by a time, or a time alone.
bool TryStrToDateTime(QStringView text, double& value, const FormatSettings& settings = formatSettings());
// Failures raise EConvertError "'%s' is not a valid date", "'%s' is not a
// valid time", "'%s' is not a valid date and time".
double StrToDate(QStringView text, const FormatSettings& settings = formatSettings());
double StrToTime(QStringView text, const FormatSettings& settings = formatSettings());
double StrToDateTime(QStringView text, const FormatSettings& settings = formatSettings());

} // namespace vorn
