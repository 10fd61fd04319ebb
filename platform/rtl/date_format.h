#pragma once

#include "platform/rtl/format_settings.h"

#include <QString>
#include <QStringView>

namespace vorn {

// The date-time picture format of FormatDateTime, for a value in days since
// 30 December 1899 (the fraction is the time of day). Letters, any case:
//   c                short date, then the long time unless the time is midnight
//   d dd             day; ddd dddd short and long day name;
//   ddddd dddddd     the short and the long date format
//   m mm             month, or minute right after an h or hh;
//   mmm mmmm         short and long month name
//   yy yyyy          two- and four-digit year
//   h hh n nn s ss   hour, minute, second; z zzz milliseconds
//   t tt             the short and the long time format
//   am/pm a/p        12-hour clock for the hours before; shown as written
//   ampm             12-hour clock; the settings' AM and PM texts
//   / :              the settings' date and time separators
//   "..." '...'      literal text; any other character stands for itself
// An empty picture means "c". A value without a calendar date (NaN, infinite,
// before year 1 or after year 9999) gives FloatToStr of the value.
QString FormatDateTime(QStringView picture, double value, const FormatSettings& settings = formatSettings());

} // namespace vorn
