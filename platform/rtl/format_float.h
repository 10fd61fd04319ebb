#pragma once

#include "platform/rtl/format_settings.h"

#include <QString>
#include <QStringView>

namespace vorn {

// The numeric picture format of FormatFloat. Up to three sections separated by
// ";": positive (and default), negative (shown without its sign), zero. In a
// section:
//   0          digit placeholder, shows a digit or a zero
//   #          digit placeholder, shows a digit or nothing
//   .          the first one places the decimal separator (shown only when
//              decimals follow)
//   ,          anywhere before the point: thousand separators between groups of three
//   E+ E- e+ e-  scientific notation; the zeros after it give the minimum
//              exponent digits ("+" shows the sign always, "-" only when negative)
//   "..." '...'  literal text; any other character stands for itself
// Rounding is half away from zero on the decimal digits. An empty picture, and a
// value of 10^18 or more without scientific notation, give the general format
// with 15 digits. NaN and infinities give "NAN", "INF", "-INF".
QString FormatFloat(QStringView picture, double value,
                    const FormatSettings& settings = numberFormatSettings());

} // namespace vorn
