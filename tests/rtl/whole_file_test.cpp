/*
 * Tests ReplaceWholeFile, which writes a whole byte array to a named file and reports the outcome
 * as a bool plus an optional error text. The cases check that a success leaves the new content and
 * no temporary file beside it. They check that a write cut short by a file-size limit, a missing
 * folder or a read-only file fails with a reason and keeps the old content. They also check that a
 * folder without write access is refused unless WriteInPlace is passed. The permission tests are
 * skipped when running as root.
 */
#include "platform/rtl/whole_file.h"

#include "tests/rtl/file_size_limit.h"
#include "tests/rtl/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vorn {
namespace {

class WholeFileTest : public testing::TempFolderTest {
protected:
    // Writes the content with a plain QFile so each test starts from known bytes; an ASSERT inside
    // this void helper returns only from the helper.
    void put(const char* name, const QByteArray& content) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), content.size());
    }
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // still show up.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(WholeFileTest, ReplacesTheFileAndLeavesNoTemporaryFile) {
    put("a.json", "old content that is longer");
    // A stale error text must be cleared on success.
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(ReplaceWholeFile(path("a.json"), "new", &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(bytes("a.json"), QByteArray("new"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("a.json")});
    // A null error pointer is accepted, and an empty array still creates an empty file.
    ASSERT_TRUE(ReplaceWholeFile(path("b.json"), QByteArray(), nullptr));
    EXPECT_EQ(bytes("b.json"), QByteArray());
}

TEST_F(WholeFileTest, AWriteThatRunsOutOfSpaceKeepsTheOldFileAndFails) {
    // Both the buffered path (a text smaller than the write buffer) and the
    // direct path (a larger one) must notice the short write.
    const struct {
        const char* name;
        qsizetype size;
    } cases[] = {{"buffered", 3000}, {"direct", 200000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("p.vornproj", "the old project");
        const QByteArray text(c.size, 'x');
        QString error;
        bool written = true;
        {
            // Caps file growth at 1000 bytes for this scope only, so both the 3000-byte and the
            // 200000-byte texts run out of room.
            testing::ScopedFileSizeLimit limit(1000);
            if (!limit.active()) GTEST_SKIP() << "no file-size limit can be set";
            written = ReplaceWholeFile(path("p.vornproj"), text, &error);
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(bytes("p.vornproj"), QByteArray("the old project"));
        // No temporary file is left behind after the failure.
        EXPECT_EQ(entries(), QStringList{QStringLiteral("p.vornproj")});
    }
}

TEST_F(WholeFileTest, AMissingFolderFailsWithAReason) {
    QString error;
    EXPECT_FALSE(ReplaceWholeFile(path("no/such/folder/a.json"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WholeFileTest, AFolderWithoutWriteAccessIsWrittenInPlaceOnlyWhenAllowed) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    put("configuration.json", "{}");
    // With read and execute only, the file in the folder can still be opened, but no file can be
    // created or renamed there.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString error;
    const bool refused = !ReplaceWholeFile(path("configuration.json"), "{\"a\":1}", &error);
    const QByteArray kept = bytes("configuration.json");
    const bool inPlace =
        ReplaceWholeFile(path("configuration.json"), "{\"a\":2}", &error, WholeFileFallback::WriteInPlace);
    // Write access is restored before the expectations run, so QTemporaryDir can remove the folder
    // even when one of them fails.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(refused);
    // The refused call left the old content untouched.
    EXPECT_EQ(kept, QByteArray("{}"));
    EXPECT_TRUE(inPlace) << error.toStdString();
    EXPECT_EQ(bytes("configuration.json"), QByteArray("{\"a\":2}"));
}

TEST_F(WholeFileTest, AReadOnlyFileIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
    put("p.vornproj", "old");
    // Only the owner's read bit stays set.
    QFile::setPermissions(path("p.vornproj"), QFileDevice::ReadOwner);
    QString error;
    // The folder is writable, yet a read-only file is still not replaced.
    EXPECT_FALSE(ReplaceWholeFile(path("p.vornproj"), "new", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bytes("p.vornproj"), QByteArray("old"));
}

} // namespace
} // namespace vorn
