#pragma once

// Unpacks ZIP archives (libzip) into a folder, keeping the entries' relative
// paths. Entry names that would land outside the folder are refused.

#include "platform/rtl/exception.h"

#include <QByteArray>
#include <QString>

namespace vorn::net {

// The archive cannot be read, an entry name is unsafe, or a file cannot be written.
VORN_DECLARE_EXCEPTION(EZipError, Exception);

// Whether an entry name stays inside the target folder: relative, no ".."
// component, no drive letter, no NUL. Backslashes count as separators.
bool IsSafeZipEntryName(const QString& name);

// Extracts every entry of the archive file into `targetFolder` (created when
// missing); directory entries become folders, existing files are replaced.
// Every name is checked before anything is written, so an archive with one
// unsafe entry writes nothing. An entry larger than `maxEntryBytes`, or
// entries larger in all than `maxTotalBytes` (each limit when above 0), are
// an error; declared sizes are checked before anything is written, and the
// bytes actually unpacked while writing (the file being written when a limit
// is passed is removed). An empty file is not an archive. Raises EZipError.
void ExtractZipFile(const QString& zipFile, const QString& targetFolder, qint64 maxEntryBytes = 0,
                    qint64 maxTotalBytes = 0);
// The same for an archive held in memory.
void ExtractZipData(const QByteArray& zipData, const QString& targetFolder, qint64 maxEntryBytes = 0,
                    qint64 maxTotalBytes = 0);

} // namespace vorn::net
