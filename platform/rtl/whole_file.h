#pragma once

#include <QByteArray>
#include <QString>

namespace vorn {

// What ReplaceWholeFile does where no temporary file can be made beside the target.
enum class WholeFileFallback {
    None,        // fail: the old file stays as it was
    WriteInPlace // rewrite the file itself when it is writable (a folder without write access)
};

// Replaces the file at `path` with `bytes` as a whole. The bytes go into a
// temporary file beside it, which is flushed and checked before it is renamed
// over the old file, so a full disk or a file-size limit leaves the old file as
// it was instead of a short one. Returns true on success; otherwise false with
// the system's reason in `error` (the caller names the file in its message).
bool ReplaceWholeFile(const QString& path, const QByteArray& bytes, QString* error,
                      WholeFileFallback fallback = WholeFileFallback::None);

} // namespace vorn
