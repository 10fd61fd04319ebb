#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vorn {

// The 8-bit code page (Windows-1252) of every 8-bit text: text files, "ANSI"
// conversions and the bytes of Chr and Ord above 127.
QString FromWindows1252(QByteArrayView bytes);
QChar FromWindows1252(char byte);
// Characters outside the code page become "?".
QByteArray ToWindows1252(QStringView text);

} // namespace vorn
