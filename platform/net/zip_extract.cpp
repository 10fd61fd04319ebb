#include "platform/net/zip_extract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <zip.h>

namespace vorn::net {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

QString zipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

QString tooLarge(const QString& name, qint64 limit) {
    // One pass: markers such as "%2" in the entry's name stay as they are.
    return QStringLiteral("The entry \"%1\" of the ZIP archive is larger than %2 bytes")
        .arg(name, QString::number(limit));
}

// `archive`: the archive's file name, empty for one held in memory.
QString tooLargeInAll(const QString& archive, qint64 limit) {
    if (archive.isEmpty()) return QStringLiteral("The ZIP archive unpacks to more than %1 bytes").arg(limit);
    return QStringLiteral("The ZIP archive \"%1\" unpacks to more than %2 bytes")
        .arg(archive, QString::number(limit));
}

// Unpacks an open archive; the caller keeps it.
void extractArchive(zip_t* archive, const QString& archiveName, const QString& targetFolder,
                    qint64 maxEntryBytes, qint64 maxTotalBytes) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) throw EZipError(QStringLiteral("Cannot read the ZIP archive"));

    // Check every name first: an unsafe archive writes nothing.
    std::vector<QString> names;
    names.reserve(static_cast<std::size_t>(count));
    zip_uint64_t declaredTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw EZipError(QStringLiteral("Cannot read the ZIP archive: ") +
                            zipErrorText(zip_get_error(archive)));
        const QString name = QString::fromUtf8(raw);
        if (!IsSafeZipEntryName(name))
            throw EZipError(QStringLiteral("Unsafe entry name in ZIP archive: \"%1\"").arg(name));
        if (maxEntryBytes > 0 || maxTotalBytes > 0) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
                throw EZipError(QStringLiteral("Cannot read the ZIP archive: ") +
                                zipErrorText(zip_get_error(archive)));
            if (stat.valid & ZIP_STAT_SIZE) {
                if (maxEntryBytes > 0 && stat.size > static_cast<zip_uint64_t>(maxEntryBytes))
                    throw EZipError(tooLarge(name, maxEntryBytes));
                // The sum so far stays within the limit, so the room left never wraps.
                if (maxTotalBytes > 0 && stat.size > static_cast<zip_uint64_t>(maxTotalBytes) - declaredTotal)
                    throw EZipError(tooLargeInAll(archiveName, maxTotalBytes));
                declaredTotal += stat.size;
            }
        }
        names.push_back(QString(name).replace(u'\\', u'/'));
    }

    QDir target(targetFolder);
    if (!target.mkpath(QStringLiteral(".")))
        throw EZipError(QStringLiteral("Cannot create the folder \"%1\"").arg(targetFolder));
    const QString folder = QDir::cleanPath(target.absolutePath()) + u'/';
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 writtenTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString& name = names[static_cast<std::size_t>(i)];
        // Joined by hand: QDir::filePath takes a name beginning with ":" for an
        // absolute resource path and would leave the target folder.
        const QString path = folder + name;
        if (name.endsWith(u'/')) {
            if (!QDir().mkpath(path))
                throw EZipError(QStringLiteral("Cannot create the folder \"%1\"").arg(path));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw EZipError(QStringLiteral("Cannot create the folder for \"%1\"").arg(path));
        std::unique_ptr<zip_file_t, EntryCloser> entry(
            zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0));
        if (!entry)
            throw EZipError(QStringLiteral("Cannot read \"%1\" from the ZIP archive: %2")
                                .arg(name, zipErrorText(zip_get_error(archive))));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EZipError(QStringLiteral("Cannot write \"%1\": %2").arg(path, out.errorString()));
        qint64 written = 0;
        for (;;) {
            const zip_int64_t read =
                zip_fread(entry.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            if (read < 0)
                throw EZipError(QStringLiteral("Cannot read \"%1\" from the ZIP archive: %2")
                                    .arg(name, zipErrorText(zip_file_get_error(entry.get()))));
            if (read == 0) break;
            written += read;
            writtenTotal += read;
            // The declared size may lie; what is unpacked counts. The file
            // that passes a limit is removed.
            const bool entryTooLarge = maxEntryBytes > 0 && written > maxEntryBytes;
            if (entryTooLarge || (maxTotalBytes > 0 && writtenTotal > maxTotalBytes)) {
                out.close();
                out.remove();
                throw EZipError(entryTooLarge ? tooLarge(name, maxEntryBytes)
                                              : tooLargeInAll(archiveName, maxTotalBytes));
            }
            if (out.write(buffer.constData(), read) != read)
                throw EZipError(QStringLiteral("Cannot write \"%1\": %2").arg(path, out.errorString()));
        }
        // What is still buffered is written now, where a full disk is noticed.
        if (!out.flush())
            throw EZipError(QStringLiteral("Cannot write \"%1\": %2").arg(path, out.errorString()));
        // Closing reports a CRC mismatch of the entry.
        if (zip_fclose(entry.release()) != 0)
            throw EZipError(QStringLiteral("Damaged entry \"%1\" in the ZIP archive").arg(name));
    }
}

} // namespace

bool IsSafeZipEntryName(const QString& name) {
    if (name.isEmpty() || name.contains(QChar(0))) return false;
    const QString normal = QString(name).replace(u'\\', u'/');
    if (normal.startsWith(u'/')) return false;
    if (normal.size() >= 2 && normal[1] == u':') return false; // drive letter
    for (const QString& part : normal.split(u'/')) {
        if (part == QStringLiteral("..")) return false;
    }
    return true;
}

void ExtractZipFile(const QString& zipFile, const QString& targetFolder, qint64 maxEntryBytes,
                    qint64 maxTotalBytes) {
    // libzip takes an empty file for an empty archive; a download that came
    // back empty must not pass for a catalog without entries.
    if (QFileInfo(zipFile).isFile() && QFileInfo(zipFile).size() == 0)
        throw EZipError(QStringLiteral("The ZIP archive \"%1\" is empty").arg(zipFile));
    int errorCode = 0;
    Archive archive(zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        throw EZipError(QStringLiteral("Cannot open the ZIP archive \"%1\": %2").arg(zipFile, text));
    }
    extractArchive(archive.get(), zipFile, targetFolder, maxEntryBytes, maxTotalBytes);
}

void ExtractZipData(const QByteArray& zipData, const QString& targetFolder, qint64 maxEntryBytes,
                    qint64 maxTotalBytes) {
    if (zipData.isEmpty()) throw EZipError(QStringLiteral("The ZIP archive is empty"));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(zipData.constData(), static_cast<zip_uint64_t>(zipData.size()), 0, &error);
    if (!source) {
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        throw EZipError(QStringLiteral("Cannot read the ZIP archive: ") + text);
    }
    Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_source_free(source);
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        throw EZipError(QStringLiteral("Cannot open the ZIP archive: ") + text);
    }
    zip_error_fini(&error);
    extractArchive(archive.get(), QString(), targetFolder, maxEntryBytes, maxTotalBytes);
}

} // namespace vorn::net
