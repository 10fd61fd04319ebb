/*
 * Checks ExtractZipFile and ExtractZipData, which unpack a ZIP archive from a path or from bytes
 * into a target folder, creating it and its subfolders. Archives are built with libzip through
 * writeZip, or byte by byte with makeStoredZip where libzip would not store the bytes wanted. The
 * tests cover names that would leave the target (the whole archive is refused before any file is
 * written), per-entry and total size limits checked against both declared and actually unpacked
 * sizes, damaged or unreadable input, and write failures, each raised as EZipError with a message
 * naming the entry, archive or file.
 */
#include "platform/net/zip_extract.h"
#include "tests/net/zip_test_support.h"
#include "tests/rtl/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>
#include <zip.h>

namespace vorn::net {
namespace {

using Entries = std::vector<std::pair<QByteArray, QByteArray>>; // name, content; name ending "/" is a folder

// Writes a ZIP archive with libzip; entry names are stored exactly as given.
void writeZip(const QString& path, const Entries& entries) {
    int error = 0;
    // ZIP_TRUNCATE replaces an archive left by an earlier call, so a test can rewrite zipPath()
    // several times.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        if (name.endsWith('/')) {
            ASSERT_GE(zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // With freep 0 libzip does not take ownership of the buffer and reads it only when
        // zip_close writes the archive, so the entries passed by reference must outlive that call.
        zip_source_t* source = zip_source_buffer(archive, content.constData(), content.size(), 0);
        ASSERT_NE(source, nullptr);
        // ZIP_FL_OVERWRITE lets a later entry of the same name replace an earlier one instead of
        // failing; ZIP_FL_ENC_UTF_8 marks the name as UTF-8, which the café entry relies on.
        ASSERT_GE(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0)
            << name.constData();
    }
    // zip_close is where the archive is actually written; a nonzero result means no usable file.
    ASSERT_EQ(zip_close(archive), 0);
}

// A missing or unreadable file reads as empty, so tests that must tell a zero-byte file apart use
// QFile::exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// dir is deleted with everything in it when the fixture ends; target lies two levels below it and
// does not exist at first, so extraction must create out/CSV itself.
class ZipExtract : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString zipPath() const { return dir.filePath(QStringLiteral("csv.zip")); }
    QString target() const { return dir.filePath(QStringLiteral("out/CSV")); }
};

TEST_F(ZipExtract, EveryEntryLandsUnderItsRelativePath) {
    // 300 KiB in a folder two levels deep, an explicit folder entry, a UTF-8 name, content
    // starting with a byte-order mark that must be written unchanged, and a zero-length file.
    const QByteArray big(300 * 1024, 'x');
    writeZip(zipPath(), {{"Lighting.csv", "{A},\"Lamp\"\r\n"},
                         {"sub/deeper/Motor.csv", big},
                         {"empty/", {}},
                         {"caf\xc3\xa9.csv", "\xef\xbb\xbf"
                                             "1"},
                         {"zero.csv", {}}});
    ExtractZipFile(zipPath(), target());
    EXPECT_EQ(readFile(target() + QStringLiteral("/Lighting.csv")), QByteArray("{A},\"Lamp\"\r\n"));
    EXPECT_EQ(readFile(target() + QStringLiteral("/sub/deeper/Motor.csv")), big);
    EXPECT_TRUE(QDir(target() + QStringLiteral("/empty")).exists());
    EXPECT_EQ(readFile(target() + QStringLiteral("/caf\u00e9.csv")), QByteArray("\xef\xbb\xbf"
                                                                                "1"));
    // readFile cannot tell an empty file from a missing one, so existence is checked instead.
    EXPECT_TRUE(QFile::exists(target() + QStringLiteral("/zero.csv")));

    // From memory the same, replacing what is there.
    QFile::remove(target() + QStringLiteral("/Lighting.csv"));
    writeZip(zipPath(), {{"Lighting.csv", "new"}});
    // The same archive from bytes instead of a path, written into the already existing target.
    ExtractZipData(readFile(zipPath()), target());
    EXPECT_EQ(readFile(target() + QStringLiteral("/Lighting.csv")), QByteArray("new"));
}

TEST_F(ZipExtract, ArchivesWithAnEscapingNameWriteNothing) {
    // Each name escapes in its own way: a parent step, an absolute path, a parent step after a
    // subfolder, backslash separators, a drive letter, a leading backslash, sub/.. which resolves
    // to the target itself, and a NUL inside the name; the explicit length 13 keeps the NUL and
    // what follows it.
    const QByteArray unsafe[] = {"../evil.csv",
                                 "/tmp/abs.csv",
                                 "sub/../../evil.csv",
                                 "..\\evil.csv",
                                 "C:/evil.csv",
                                 "\\evil.csv",
                                 "sub/..",
                                 QByteArray("evil.csv\0.txt", 13)};
    for (const QByteArray& name : unsafe) {
        // Each case starts with no target folder, so first.csv can only exist if this case wrote
        // it.
        QDir(target()).removeRecursively();
        if (name.contains('\0')) {
            // libzip would write the name cut at the NUL: the archive is built byte by byte.
            QFile zip(zipPath());
            ASSERT_TRUE(zip.open(QIODevice::WriteOnly | QIODevice::Truncate));
            zip.write(nettest::makeStoredZip({{"first.csv", "ok"}, {name, "bad"}}));
        } else {
            // first.csv comes before the bad entry, so finding no first.csv afterwards shows every
            // name is checked before anything is written.
            writeZip(zipPath(), {{"first.csv", "ok"}, {name, "bad"}});
        }
        EXPECT_THROW(ExtractZipFile(zipPath(), target()), EZipError) << name.constData();
        EXPECT_THROW(ExtractZipData(readFile(zipPath()), target()), EZipError) << name.constData();
        EXPECT_FALSE(QFile::exists(target() + QStringLiteral("/first.csv"))) << name.constData();
        // out/evil.csv is where ../evil.csv would land, one level above target.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/evil.csv"))));
        EXPECT_FALSE(IsSafeZipEntryName(QString::fromUtf8(name))) << name.constData();
    }
    // Dots are rejected only as a whole path component: a..b.csv and ..a/b are plain names, and a
    // trailing slash marks a folder.
    for (const char* name : {"a.csv", "a/b.csv", "a..b.csv", "..a/b", "dir/"})
        EXPECT_TRUE(IsSafeZipEntryName(QString::fromUtf8(name))) << name;
}

TEST_F(ZipExtract, NamesBeginningWithAColonStayInTheTargetFolder) {
    // Qt reads a path beginning with ":" as a resource; the entries are plain names here.
    const QString previous = QDir::currentPath();
    // With the temporary dir as the current folder, an entry resolved against the current folder
    // instead of the target would land in dir, where the final loop looks for it.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    writeZip(zipPath(), {{":folder/", {}}, {":sub/a.csv", "a"}, {":b.csv", "b"}});
    EXPECT_NO_THROW(ExtractZipFile(zipPath(), target()));
    // Restored right after extraction; the checks below use absolute paths built from dir and
    // target.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(target() + QStringLiteral("/:folder")).exists());
    EXPECT_EQ(readFile(target() + QStringLiteral("/:sub/a.csv")), QByteArray("a"));
    EXPECT_EQ(readFile(target() + QStringLiteral("/:b.csv")), QByteArray("b"));
    for (const char* outside : {":folder", ":sub", ":b.csv"})
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QString::fromLatin1(outside)))) << outside;
}

TEST_F(ZipExtract, AnEntryLargerThanTheLimitIsRefusedNamedAsItIs) {
    // The name holds %1 and %2 and the expected message keeps them, so the name must not act as a
    // QString::arg placeholder; the 10-byte entry is over the 4-byte limit given as third
    // argument.
    writeZip(zipPath(), {{"big%1%2.csv", "0123456789"}});
    try {
        ExtractZipFile(zipPath(), target(), 4);
        // Reached only if no EZipError was thrown.
        ADD_FAILURE() << "an entry above the limit was extracted";
    } catch (const EZipError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The entry \"big%1%2.csv\" of the ZIP archive is larger than 4 bytes"));
    }
    EXPECT_FALSE(QFile::exists(target() + QStringLiteral("/big%1%2.csv")));
}

// The archive with every entry's declared size in its local and central
// headers replaced by `size`.
QByteArray declaringSize(QByteArray zip, quint32 size) {
    // Only the uncompressed size is replaced: counting the fields in the order makeStoredZip
    // writes them (signature 4 bytes, then version, flags, method, time and date at 2 each, CRC 4,
    // compressed size 4), it sits at offset 22 in a local header, and at 24 in a central one,
    // which has one more version field; the compressed sizes stay true.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(&size), 4);
    for (const auto& [signature, offset] : {std::pair{"PK\x03\x04", 22}, std::pair{"PK\x01\x02", 24}})
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4))
            zip.replace(at + offset, 4, bytes);
    return zip;
}

// Entries within their own bound but larger in all than the total bound: the
// declared sizes refuse the archive before anything is written; where they
// lie, the bytes unpacked stop it, and the file being written is removed.
TEST_F(ZipExtract, EntriesLargerInAllThanTheLimitAreRefusedNamingTheArchive) {
    // Three 40-byte entries make 120 bytes in all.
    const QByteArray entry(40, 'x');
    writeZip(zipPath(), {{"a.csv", entry}, {"b.csv", entry}, {"c.csv", entry}});
    const QByteArray zip = readFile(zipPath());
    // Guards the patching in declaringSize: the archive must hold exactly three local headers.
    ASSERT_EQ(zip.count("PK\x03\x04"), 3);
    const QString inMemory = QStringLiteral("The ZIP archive unpacks to more than 100 bytes");
    struct Case {
        const char* name;
        std::function<void()> extract;
        QString error;
        QStringList left; // the files the target folder holds afterwards
    };
    // With an entry bound of 50 and a total of 100, the file and memory cases are refused on the
    // declared 120 before any file exists, and an entry bound of 0 still leaves the total in
    // force; with every size declared as 1 the declared total of 3 passes, a.csv and b.csv are
    // written (40, then 80 bytes), and c.csv passes 100 while being unpacked, so its partial file
    // is removed.
    const Case cases[] = {
        {"file",
         [&] { ExtractZipFile(zipPath(), target(), 50, 100); },
         QStringLiteral("The ZIP archive \"%1\" unpacks to more than 100 bytes").arg(zipPath()),
         {}},
        {"memory", [&] { ExtractZipData(zip, target(), 50, 100); }, inMemory, {}},
        {"memory, no entry bound", [&] { ExtractZipData(zip, target(), 0, 100); }, inMemory, {}},
        {"sizes declared too small",
         [&] { ExtractZipData(declaringSize(zip, 1), target(), 50, 100); },
         inMemory,
         {QStringLiteral("a.csv"), QStringLiteral("b.csv")}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to every failure reported in this iteration.
        SCOPED_TRACE(c.name);
        QDir(target()).removeRecursively();
        try {
            c.extract();
            ADD_FAILURE() << "entries above the total limit were extracted";
        } catch (const EZipError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
        // Compares the sorted names of the files left in target.
        EXPECT_EQ(QDir(target()).entryList(QDir::Files, QDir::Name), c.left);
    }
    // Up to the limit everything is extracted.
    ExtractZipData(zip, target(), 40, 120);
    EXPECT_EQ(readFile(target() + QStringLiteral("/c.csv")), entry);
}

TEST_F(ZipExtract, UnreadableArchivesRaise) {
    // Text that is no archive, a missing file, bytes that start with a local header signature and
    // then break off, no bytes at all and a zero-length file must each raise EZipError.
    QFile file(zipPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a zip archive");
    file.close();
    EXPECT_THROW(ExtractZipFile(zipPath(), target()), EZipError);
    EXPECT_THROW(ExtractZipFile(dir.filePath(QStringLiteral("missing.zip")), target()), EZipError);
    EXPECT_THROW(ExtractZipData(QByteArray("PK\x03\x04 broken"), target()), EZipError);
    EXPECT_THROW(ExtractZipData(QByteArray(), target()), EZipError);
    // Reopening with Truncate and closing leaves an empty file at the same path.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    EXPECT_THROW(ExtractZipFile(zipPath(), target()), EZipError);
}

TEST_F(ZipExtract, ArchivesFromMemoryAreCheckedForDamage) {
    // A stored entry keeps its content as plain bytes, so it can be found and changed inside the
    // archive.
    QByteArray zip = nettest::makeStoredZip({{"a/b.csv", "hello"}});
    ExtractZipData(zip, target());
    EXPECT_EQ(readFile(target() + QStringLiteral("/a/b.csv")), QByteArray("hello"));
    // Flip one byte of the stored content: the checksum no longer matches.
    zip[zip.indexOf("hello")] = 'j';
    QDir(target()).removeRecursively();
    // Only the CRC check can catch this: names, sizes and structure are unchanged.
    EXPECT_THROW(ExtractZipData(zip, target()), EZipError);
}

TEST_F(ZipExtract, AnEntryThatCannotBeWrittenWholeFailsNamingIt) {
    // Small enough to stay in the write buffer until the file is closed.
    const QByteArray content(3000, 'x');
    // 3000 bytes against a 1000-byte file size limit: the failure shows only when the buffered
    // bytes are flushed, so it has to be caught where the file is closed, not only where it is
    // written.
    const QByteArray zip = nettest::makeStoredZip({{"a.csv", content}});
    QString error;
    {
        ::vorn::testing::ScopedFileSizeLimit limit(1000);
        // Where the platform cannot impose the limit the test is skipped rather than passed.
        if (!limit.active()) GTEST_SKIP() << "no file-size limit can be set";
        try {
            ExtractZipData(zip, target());
        } catch (const EZipError& e) {
            // If nothing is thrown, error stays empty and the check below fails.
            error = e.message();
        }
    }
    // The path in the message is absolute, built from target with QDir::absolutePath, and the
    // reason follows the colon.
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Cannot write \"%1/a.csv\": ").arg(QDir(target()).absolutePath())))
        << error.toStdString();
}

} // namespace
} // namespace vorn::net
