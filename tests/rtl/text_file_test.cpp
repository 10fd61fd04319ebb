#include "platform/rtl/text_file.h"

#include "tests/rtl/temp_folder.h"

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
    EXPECT_EQ(bytes("a.txt"), QByteArray("caf\xe9 one\r\ntwo\r\n"));
    f.append();
    f.write(QStringLiteral("three"));
    EXPECT_EQ(f.fileSize(), 20);
    f.close();

    f.reset();
    EXPECT_EQ(f.filePos(), 0);
    EXPECT_EQ(f.readLn(), QString::fromUtf16(u"caf\u00e9 one"));
    EXPECT_EQ(f.filePos(), 10);
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(f.readLn(), QStringLiteral("two"));
    EXPECT_EQ(f.readLn(), QStringLiteral("three"));
    EXPECT_TRUE(f.eof());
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
    EXPECT_EQ(message([&] { missing.readLn(); }), "File not open");
    EXPECT_EQ(message([&] { missing.close(); }), "File not open");
    EXPECT_EQ(message([&] { missing.eof(); }), "File not open");
    TextFile noDir(path("no/such/dir.txt"));
    EXPECT_EQ(message([&] { noDir.rewrite(); }), "No such file or directory");
    TextFile folder(dir.path());
    EXPECT_EQ(message([&] { folder.reset(); }), "Is a directory");
    EXPECT_EQ(message([&] { folder.rewrite(); }), "Is a directory");
    EXPECT_EQ(message([&] { folder.append(); }), "Is a directory");
    EXPECT_EQ(message([&] { folder.eof(); }), "File not open");

    TextFile f(path("b.txt"));
    f.rewrite();
    EXPECT_EQ(message([&] { f.readLn(); }), "File not open for input");
    f.reset();
    EXPECT_EQ(message([&] { f.writeLn(QStringLiteral("x")); }), "File not open for output");
}

} // namespace
} // namespace vorn
