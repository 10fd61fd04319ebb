#include "platform/rtl/whole_file.h"

#include <QSaveFile>

namespace vorn {

bool ReplaceWholeFile(const QString& path, const QByteArray& bytes, QString* error,
                      WholeFileFallback fallback) {
    QSaveFile file(path);
    file.setDirectWriteFallback(fallback == WholeFileFallback::WriteInPlace);
    const auto failed = [&] {
        if (error) *error = file.errorString();
        // Without commit the temporary file is removed and the old file kept.
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) return failed();
    // QSaveFile::commit flushes its buffer while closing but does not look at
    // the result, and would put a short file in place: the flush is made and
    // checked here, before commit.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError)
        return failed();
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    if (error) error->clear();
    return true;
}

} // namespace vorn
