#pragma once

#include "platform/rtl/format_settings.h"

namespace vorn::test {

// Settings with a comma as decimal separator and day-first dates, to prove
// that conversions follow the settings rather than a fixed convention.
inline FormatSettings commaSettings() {
    FormatSettings s;
    s.decimalSeparator = u',';
    s.thousandSeparator = u'.';
    s.dateSeparator = u'.';
    s.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.longTimeFormat = QStringLiteral("hh:nn:ss");
    return s;
}

} // namespace vorn::test
