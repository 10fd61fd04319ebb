/*
 * Tests the data-folder helpers against a temporary home directory provided by the TempHome
 * fixture (home(), documents(), dataFolder()). Each path getter creates its folder on first call
 * and returns the same path on later calls. File-name getters create only the containing folder.
 * Names from outside are checked by IsPlainFileName, and the getters that take them raise
 * EInvalidFileName before anything is created. FindCSVFile matches names regardless of letter
 * case, and a folder that cannot be created raises EDataFolderError.
 */
#include "domain/paths.h"
#include "tests/domain/temp_home.h"
#include "tests/json/qt_print.h"

#include <QFile>
#include <QFileInfo>

namespace vorn {
namespace {

using DataFolders = testing::TempHome;

// Getter pointers paired with their expected path relative to home. The log folder sits beside the
// data folder under Documents, not inside it.
TEST_F(DataFolders, EachGetterCreatesItsFolderUnderDocuments) {
    struct Case {
        QString (*getter)();
        const char* relative;
    };
    const Case cases[] = {
        {GetVornDataPath, "Documents/VORNIDE"},   {GetProjectPath, "Documents/VORNIDE/PROJECTS"},
        {GetCSVPath, "Documents/VORNIDE/CSV"},    {GetPhotoPath, "Documents/VORNIDE/PHOTOS"},
        {GetLogoPath, "Documents/VORNIDE/LOGOS"}, {GetLogFolderPath, "Documents/VORN Logs"},
    };
    for (const Case& c : cases) {
        const QString expected = home() + u'/' + QString::fromLatin1(c.relative);
        EXPECT_EQ(c.getter(), expected);
        EXPECT_TRUE(QFileInfo(expected).isDir()) << c.relative;
        // A second call on an existing folder returns the same path, so the getters are
        // idempotent.
        EXPECT_EQ(c.getter(), expected); // a second call finds the folder in place
    }
}

TEST_F(DataFolders, PhotoFolderOnAFreshMachineCreatesBothFolders) {
    ASSERT_FALSE(QFileInfo::exists(dataFolder()));
    // A single call creates both the missing data folder and the PHOTOS folder inside it.
    GetPhotoPath();
    EXPECT_TRUE(QFileInfo(dataFolder()).isDir());
    EXPECT_TRUE(QFileInfo(dataFolder() + QStringLiteral("/PHOTOS")).isDir());
}

TEST_F(DataFolders, FileGettersCreateTheFolderNotTheFile) {
    EXPECT_EQ(GetConfigurationPath(), dataFolder() + QStringLiteral("/configuration.json"));
    EXPECT_TRUE(QFileInfo(dataFolder()).isDir());
    EXPECT_FALSE(QFileInfo::exists(GetConfigurationPath()));

    EXPECT_EQ(GetSearchIndexFilename(), dataFolder() + QStringLiteral("/CSV/searchIndex.csv"));
    // GetCSVFileName appends ".csv" to the bare name and keeps inner dots and blanks.
    EXPECT_EQ(GetCSVFileName(QStringLiteral("searchIndex")), GetSearchIndexFilename());
    EXPECT_EQ(GetCSVFileName(QStringLiteral("Lighting.Fixture v2")),
              dataFolder() + QStringLiteral("/CSV/Lighting.Fixture v2.csv"));
    EXPECT_FALSE(QFileInfo::exists(GetSearchIndexFilename()));
}

TEST_F(DataFolders, NamesFromOutsideCannotLeaveTheirFolder) {
    // Each of these names is rejected. 255 'a' characters pass while 256 fail, and 128 copies of
    // U+00FC fail although they are only 128 characters, so the limit counts UTF-8 bytes (255 at
    // most).
    const QString refused[] = {
        QString(),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("../x"),
        QStringLiteral("a/b"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("..\\x"),
        QStringLiteral("C:\\x"),
        QString(QChar(0)) + u'x',
        QString(256, u'a'),
        QString(128, QChar(0xFC)), // 256 bytes in UTF-8
    };
    for (const QString& name : refused) {
        EXPECT_FALSE(IsPlainFileName(name)) << name.toStdString();
        EXPECT_THROW(GetCSVFileName(name), EInvalidFileName) << name.toStdString();
        EXPECT_THROW(FileInFolder(home(), name), EInvalidFileName) << name.toStdString();
    }
    // A refused name creates nothing.
    EXPECT_FALSE(QFileInfo::exists(dataFolder()));
    // A leading colon marks a resource path to Qt; here it is part of a plain name.
    for (const char* name : {"...", "a..b", "..hidden", "name with blanks", "\xC3\xBC", ":photo.jpg", ":"}) {
        EXPECT_TRUE(IsPlainFileName(QString::fromUtf8(name))) << name;
        EXPECT_EQ(FileInFolder(home(), QString::fromUtf8(name)), home() + u'/' + QString::fromUtf8(name));
    }
    EXPECT_TRUE(IsPlainFileName(QString(255, u'a')));
}

// Catalog files written on Windows may differ in letter case from the name
// asked for; the exact name wins when both exist, and a missing file is
// answered with the name asked for.
TEST_F(DataFolders, CatalogFilesAreFoundIgnoringCase) {
    // Calling GetCSVPath creates the CSV folder, which the touch lambda needs before it can open
    // files there.
    const QString csv = GetCSVPath();
    const auto touch = [&csv](const char* name) {
        QFile file(csv + u'/' + QString::fromLatin1(name));
        // An ASSERT inside the lambda returns from the lambda only, not from the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch("SEARCHINDEX.CSV");
    touch("Lighting.csv");
    touch("lighting.csv");
    EXPECT_EQ(FindCSVFile(QStringLiteral("searchIndex")), csv + QStringLiteral("/SEARCHINDEX.CSV"));
    // Both case variants of the lighting file exist, and the exact spelling asked for is returned.
    EXPECT_EQ(FindCSVFile(QStringLiteral("lighting")), csv + QStringLiteral("/lighting.csv"));
    // No file is spelled exactly "LIGHTING.csv", so a case-insensitive match is returned.
    EXPECT_EQ(FindCSVFile(QStringLiteral("LIGHTING")), csv + QStringLiteral("/Lighting.csv"));
    // No file matches at all, so the answer is the path that GetCSVFileName would build.
    EXPECT_EQ(FindCSVFile(QStringLiteral("Boiler")), csv + QStringLiteral("/Boiler.csv"));
    EXPECT_THROW(FindCSVFile(QStringLiteral("../x")), EInvalidFileName);
}

TEST_F(DataFolders, AFolderThatCannotBeCreatedRaises) {
    // A plain file at the Documents path makes any folder creation beneath it fail.
    QFile blocker(documents());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the Documents folder belongs
    blocker.close();
    EXPECT_THROW(GetVornDataPath(), EDataFolderError);
    // GetCSVFileName also has to create its folder, so it raises the folder error here rather than
    // returning a path.
    EXPECT_THROW(GetCSVFileName(QStringLiteral("x")), EDataFolderError);
}

} // namespace
} // namespace vorn
