#pragma once

#include "platform/rtl/format_settings.h"

#include <QString>

namespace vorn {

// A date-time value counts days since 30 December 1899; the fraction is the time of day.

// The short date, followed by the long time unless the time is exactly midnight.
QString DateTimeToStr(double value, const FormatSettings& settings = formatSettings());
QString DateToStr(double value, const FormatSettings& settings = formatSettings());
QString TimeToStr(double value, const FormatSettings& settings = formatSettings());

} // namespace vorn
