#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vorn {

// The 8-bit code page of the platform's "ANSI" strings (Windows-1252).
QString FromWindows1252(QByteArrayView bytes);
QChar FromWindows1252(char byte);
// Characters outside the code page become "?".
QByteArray ToWindows1252(QStringView text);

} // namespace vorn
