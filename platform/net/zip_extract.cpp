#include "platform/net/zip_extract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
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

// Reads `length` bytes of the archive from `offset` (fewer at its end).
using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;

quint64 littleEndian(const QByteArray& bytes, qint64 at, int width) {
    quint64 value = 0;
    if (at < 0 || at + width > bytes.size()) return 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes[at + i]);
    return value;
}

// libzip hands entry names out as C strings, cut at a NUL byte, so that a
// name holding one would be written under its first part. The names are read
// here from the central directory, where each comes with its length (and from
// the Unicode path field that stands for it). Answers the first name holding
// a NUL, its NUL bytes shown as "\0"; none when every name is free of them.
std::optional<QString> nameWithNul(qint64 size, const ReadAt& read) {
    constexpr quint32 kEnd = 0x06054b50, kEnd64 = 0x06064b50, kLocator64 = 0x07064b50, kEntry = 0x02014b50;
    const qint64 tailLength = std::min<qint64>(size, 22 + 0xFFFF); // the record and its longest comment
    const QByteArray tail = read(size - tailLength, tailLength);
    qint64 end = tail.size() - 22;
    while (end >= 0 && littleEndian(tail, end, 4) != kEnd)
        --end;
    if (end < 0) return std::nullopt; // libzip found the directory its own way
    quint64 entries = littleEndian(tail, end + 10, 2);
    quint64 directorySize = littleEndian(tail, end + 12, 4);
    qint64 directoryEnd = size - tailLength + end;
    if (end >= 20 && littleEndian(tail, end - 20, 4) == kLocator64) {
        const auto record64 = static_cast<qint64>(littleEndian(tail, end - 20 + 8, 8));
        const QByteArray record = read(record64, 56);
        if (littleEndian(record, 0, 4) == kEnd64) {
            entries = littleEndian(record, 32, 8);
            directorySize = littleEndian(record, 40, 8);
            directoryEnd = record64;
        }
    }
    if (directorySize > static_cast<quint64>(directoryEnd)) return std::nullopt;
    // Measured back from its end: data put before the archive moves no offset here.
    const QByteArray directory =
        read(directoryEnd - static_cast<qint64>(directorySize), static_cast<qint64>(directorySize));
    const auto shown = [](QByteArray name) { return QString::fromUtf8(name.replace('\0', "\\0")); };
    qint64 at = 0;
    for (quint64 n = 0; n < entries && littleEndian(directory, at, 4) == kEntry; ++n) {
        const auto nameLength = static_cast<qint64>(littleEndian(directory, at + 28, 2));
        const auto extraLength = static_cast<qint64>(littleEndian(directory, at + 30, 2));
        const auto commentLength = static_cast<qint64>(littleEndian(directory, at + 32, 2));
        const QByteArray name = directory.mid(at + 46, nameLength);
        if (name.contains('\0')) return shown(name);
        const qint64 extraEnd = std::min<qint64>(at + 46 + nameLength + extraLength, directory.size());
        for (qint64 field = at + 46 + nameLength; field + 4 <= extraEnd;) {
            const auto id = littleEndian(directory, field, 2);
            const auto length = static_cast<qint64>(littleEndian(directory, field + 2, 2));
            // The Unicode path field: a version byte and the CRC of the name before the name.
            if (id == 0x7075 && length > 5) {
                const QByteArray unicodeName = directory.mid(field + 9, length - 5);
                if (unicodeName.contains('\0')) return shown(unicodeName);
            }
            field += 4 + length;
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    return std::nullopt;
}

// Unpacks an open archive; the caller keeps it. `size` and `read` give the
// archive's raw bytes.
void extractArchive(zip_t* archive, const QString& archiveName, const QString& targetFolder,
                    qint64 maxEntryBytes, qint64 maxTotalBytes, qint64 size, const ReadAt& read) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) throw EZipError(QStringLiteral("Cannot read the ZIP archive"));
    if (const std::optional<QString> name = nameWithNul(size, read))
        throw EZipError(QStringLiteral("Unsafe entry name in ZIP archive: \"%1\"").arg(*name));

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
    QFile raw(zipFile);
    if (!raw.open(QIODevice::ReadOnly))
        throw EZipError(
            QStringLiteral("Cannot open the ZIP archive \"%1\": %2").arg(zipFile, raw.errorString()));
    extractArchive(
        archive.get(), zipFile, targetFolder, maxEntryBytes, maxTotalBytes, raw.size(),
        [&raw](qint64 offset, qint64 length) { return raw.seek(offset) ? raw.read(length) : QByteArray(); });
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
    extractArchive(archive.get(), QString(), targetFolder, maxEntryBytes, maxTotalBytes, zipData.size(),
                   [&zipData](qint64 offset, qint64 length) { return zipData.mid(offset, length); });
}

} // namespace vorn::net
