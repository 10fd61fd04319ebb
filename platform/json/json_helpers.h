#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace vorn::json {

// Dates in ISO 8601, always UTC: "2024-05-01T08:00:00.000Z". Local or zoned times are
// converted to UTC first.
QString formatIsoDateTime(const QDateTime& value);

// Reads "yyyy-mm-dd", optionally followed by "T" (or a blank) and hh:mm[:ss[.fraction]], and an
// optional zone "Z" or ±hh[:mm]. An offset converts the time to UTC; "Z" or no zone keeps the
// time as written. The result is in UTC; nullopt for any other text.
std::optional<QDateTime> parseIsoDateTime(QStringView text);

// GUIDs as 38 characters: "{" 8-4-4-4-12 upper-case hexadecimal digits "}".
QString formatGuid(const QUuid& value);
// Reads a GUID with or without braces, in either letter case; nullopt for malformed text.
std::optional<QUuid> parseGuid(QStringView text);

// Standard Base64 (RFC 4648) of the bytes; with lineLength > 0, lines of at most that many
// characters separated by CR LF.
QString base64Encode(const QByteArray& bytes, int lineLength = 0);
// Decodes standard Base64, skipping every character outside the alphabet (line breaks included).
QByteArray base64Decode(QStringView text);

} // namespace vorn::json
