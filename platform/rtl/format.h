#pragma once

#include "platform/rtl/format_settings.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>

namespace vorn {

// One element of the typed argument list that Format reads.
struct FormatArg {
    enum class Type : std::uint8_t { Integer, Int64, Float, Currency, Boolean, Text };

    Type type = Type::Integer;
    std::int64_t integer = 0; // Integer (32-bit), Int64, Currency (scaled by 10,000), Boolean (0/1)
    double real = 0;          // Float
    QString text;             // Text

    static FormatArg fromInt(std::int32_t v) { return {Type::Integer, v, 0, {}}; }
    static FormatArg fromInt64(std::int64_t v) { return {Type::Int64, v, 0, {}}; }
    static FormatArg fromFloat(double v) { return {Type::Float, 0, v, {}}; }
    static FormatArg fromCurrency(std::int64_t scaled) { return {Type::Currency, scaled, 0, {}}; }
    static FormatArg fromBool(bool v) { return {Type::Boolean, v ? 1 : 0, 0, {}}; }
    static FormatArg fromText(QString v) { return {Type::Text, 0, 0, std::move(v)}; }
};

// The formatter of Format. Directives: "%" ["index" ":"] ["-"] [width] ["." precision]
// type, where index, width and precision are decimal numbers or "*" (taken from the
// next argument, which must be an integer), and type is one of (any case):
//   d  decimal integer; precision = minimum digits
//   u  unsigned decimal integer (32-bit integers as unsigned 32-bit)
//   x  upper-case hexadecimal integer (unsigned); precision = minimum digits
//   e  scientific "d.ddd...E+ddd"; precision = significant digits (default 15)
//   f  fixed; precision = decimals (default 2)
//   g  general, shortest; precision = significant digits (default 15)
//   n  as f with thousand separators
//   m  money, by the settings' currency string and formats; precision = decimals
//   s  text; precision = maximum characters
// "%%" is a percent sign. Width pads with blanks on the left ("-": on the right).
// An argument that does not suit its directive, an unknown directive or an
// incomplete one raises EConvertError "Format '%s' invalid or incompatible with
// argument"; a directive past the last argument raises EConvertError
// "No argument for format '%s'" (the format text in both).
QString Format(QStringView format, std::span<const FormatArg> args,
               const FormatSettings& settings = formatSettings());
// As Format, but nothing when the text would be longer than `maxLength`
// units: a short format of wide fields can ask for gigabytes.
std::optional<QString> FormatAtMost(QStringView format, std::span<const FormatArg> args, qsizetype maxLength,
                                    const FormatSettings& settings = formatSettings());

// Number texts shared with the other formatters: fixed with `decimals` digits
// (thousand separators when `thousands`), and general with `precision`
// significant digits and at least `exponentDigits` exponent digits.
QString FormatFixed(double value, int decimals, bool thousands,
                    const FormatSettings& settings = numberFormatSettings());
QString FormatGeneral(double value, int precision, int exponentDigits,
                      const FormatSettings& settings = numberFormatSettings());

} // namespace vorn
