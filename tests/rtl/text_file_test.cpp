/*
 * Tests TextFile, a line-oriented file that reset opens for reading, rewrite opens empty for
 * writing, and append opens for adding at the end. The tests use the temporary folder fixture and
 * check the bytes on disk, positions and sizes, and that every kind of line end splits lines. They
 * also check that each failure raises EInOutError with a system-style message, and how names that
 * the system and Qt read differently are handled: one holding a NUL and one starting with a colon.
 */
#include "platform/rtl/text_file.h"

#include "platform/rtl/scope_exit.h"
#include "tests/rtl/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using TextFileTest = testing::TempFolderTest;

TEST_F(TextFileTest, WritesAppendsAndReadsLines) {
    TextFile f(path("a.txt"));
    f.rewrite();
    f.write(QString::fromUtf16(u"caf\u00e9 "));
    f.writeLn(QStringLiteral("one"));
    f.writeLn(QStringLiteral("two"));
    EXPECT_TRUE(f.eof()); // writing: always at the end
    f.close();
    // The é is written as the single byte 0xE9, and writeLn ends each line with CR LF, so the file
    // holds 5 + 5 + 5 = 15 bytes.
    EXPECT_EQ(bytes("a.txt"), QByteArray("caf\xe9 one\r\ntwo\r\n"));
    f.append();
    f.write(QStringLiteral("three"));
    // The 15 bytes already there plus the 5 of "three" give 20, so append keeps the old content.
    EXPECT_EQ(f.fileSize(), 20);
    f.close();

    f.reset();
    EXPECT_EQ(f.filePos(), 0);
    EXPECT_EQ(f.readLn(), QString::fromUtf16(u"caf\u00e9 one"));
    // After the first line the position is 10: its 8 bytes plus the CR LF.
    EXPECT_EQ(f.filePos(), 10);
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(f.readLn(), QStringLiteral("two"));
    EXPECT_EQ(f.readLn(), QStringLiteral("three"));
    EXPECT_TRUE(f.eof());
    // Reading past the end gives an empty string rather than an error.
    EXPECT_EQ(f.readLn(), QString());
    f.close();

    // Rewrite empties an existing file.
    f.rewrite();
    f.close();
    EXPECT_EQ(bytes("a.txt"), QByteArray());
}

TEST_F(TextFileTest, LineEndsOfEveryKind) {
    QFile raw(path("mixed.txt"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    // A bare LF, a bare CR and a CR LF each end one line. The empty line between the two CR LF
    // pairs is kept, and a last line with no line end still counts.
    raw.write("a\nb\rc\r\n\r\nd");
    raw.close();
    TextFile f(path("mixed.txt"));
    f.reset();
    QStringList lines;
    while (!f.eof())
        lines << f.readLn();
    EXPECT_EQ(lines, QStringList({"a", "b", "c", "", "d"}));
}

TEST_F(TextFileTest, FailuresRaiseTheInputOutputError) {
    const auto message = [](auto op) {
        try {
            op();
        } catch (const EInOutError& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    TextFile missing(path("missing.txt"));
    EXPECT_EQ(message([&] { missing.reset(); }), "No such file or directory");
    EXPECT_EQ(message([&] { missing.append(); }), "No such file or directory");
    EXPECT_FALSE(QFile::exists(path("missing.txt")));
    // After the failed opens the file stays closed, so reading, closing and asking for eof each
    // report that it is not open.
    EXPECT_EQ(message([&] { missing.readLn(); }), "File not open");
    EXPECT_EQ(message([&] { missing.close(); }), "File not open");
    EXPECT_EQ(message([&] { missing.eof(); }), "File not open");
    TextFile noDir(path("no/such/dir.txt"));
    EXPECT_EQ(message([&] { noDir.rewrite(); }), "No such file or directory");
    // The temporary folder itself is used as a name that leads to a folder, not a file.
    TextFile folder(dir.path());
    EXPECT_EQ(message([&] { folder.reset(); }), "Is a directory");
    EXPECT_EQ(message([&] { folder.rewrite(); }), "Is a directory");
    EXPECT_EQ(message([&] { folder.append(); }), "Is a directory");
    EXPECT_EQ(message([&] { folder.eof(); }), "File not open");

    TextFile f(path("b.txt"));
    f.rewrite();
    // A file opened for output cannot be read, and one opened for input cannot be written.
    EXPECT_EQ(message([&] { f.readLn(); }), "File not open for input");
    f.reset();
    EXPECT_EQ(message([&] { f.writeLn(QStringLiteral("x")); }), "File not open for output");
}

TEST_F(TextFileTest, NameWithANulCharacterIsRefusedBeforeAnyFileIsTouched) {
    // The system would read the name only up to the NUL: "cut" here.
    QFile cut(path("cut"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("keep");
    cut.close();
    // The name holds a NUL after "cut", so passing it on to the system would open or overwrite
    // "cut".
    TextFile f(path("cut") + QChar(u'\0') + QStringLiteral(".txt"));
    for (void (TextFile::*open)() : {&TextFile::reset, &TextFile::rewrite, &TextFile::append}) {
        try {
            (f.*open)();
            ADD_FAILURE() << "opened";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.message(), "Invalid argument");
        }
        EXPECT_EQ(f.mode(), TextFile::Mode::Closed);
    }
    // The file named by the part before the NUL keeps its content, and no other file appears.
    EXPECT_EQ(bytes("cut"), QByteArray("keep"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"cut"}));
}

TEST_F(TextFileTest, SizeIsTheOpenFilesWhenItsNameNoLongerLeadsToIt) {
    TextFile f(path("a.txt"));
    f.rewrite();
    f.write(QStringLiteral("abc"));
    ASSERT_TRUE(QFile::rename(path("a.txt"), path("b.txt")));
    // After the rename the old name leads nowhere, yet the size of 3 is still reported, so
    // fileSize is taken from the open file.
    EXPECT_EQ(f.fileSize(), 3);
}

TEST_F(TextFileTest, AppendOpensAnExistingFileWhoseNameBeginsWithAColon) {
    // Qt takes a name beginning with ":" for one of its resources; the
    // system takes it for a file in the current folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Restores the current folder when the test ends, even when an assertion returns early.
    ScopeExit back([&] { QDir::setCurrent(before); });
    TextFile f(QStringLiteral(":x.txt"));
    f.rewrite();
    f.write(QStringLiteral("a"));
    f.close();
    // Append must find the file that rewrite made under the same name; the size of 2 and the "ab"
    // content show that both writes reached one file.
    f.append();
    f.write(QStringLiteral("b"));
    EXPECT_EQ(f.fileSize(), 2);
    f.close();
    // Reads the file back through an absolute path, which Qt does not take for a resource.
    QFile written(dir.path() + QStringLiteral("/:x.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("ab"));
}

} // namespace
} // namespace vorn
