// The utility-logo associations: the file "associations.json" in the logo
// folder, merged from the stored programs' logo lists, and the logo files
// still missing on disk.

#include "sync/logo_helper.h"

#include "domain/entities/program.h"
#include "domain/paths.h"
#include "domain/store/application.h"
#include "domain/store/local_database.h"
#include "tests/domain/temp_home.h"

#include <QFile>
#include <QImage>

namespace vorn::sync {
namespace {

// Each test runs in a fresh TempHome with its own TQOApplication, published as GApplication while
// the test runs.
class LogoHelper : public testing::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        m_app = std::make_unique<TQOApplication>();
        GApplication = m_app.get();
    }
    void TearDown() override {
        // The global is cleared before the application is destroyed, so it never points at a freed
        // object.
        GApplication = nullptr;
        m_app.reset();
        TempHome::TearDown();
    }

    // Saves a new program with this title and logo list, so IntegrateProgramAndFileLogos finds it
    // among the stored programs. An empty list stands for a program without logos.
    void storeProgram(const char* title, const char* logos) {
        auto* program = new TIBF_Program;
        program->SetTitle(QString::fromUtf8(title));
        program->SetLogos(QString::fromUtf8(logos));
        objectStore->ObjectManager().Save(program);
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing file reads as empty, so the comparison fails instead of the helper throwing.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString logo(const char* name) { return FileInFolder(GetLogoPath(), QString::fromUtf8(name)); }

    std::unique_ptr<TQOApplication> m_app;
};

// With no associations file yet, Initialize starts with no associations and creates the file
// holding an empty item list.
TEST_F(LogoHelper, AMissingAssociationsFileIsWrittenEmpty) {
    TLogoHelper helper;
    helper.Initialize();
    EXPECT_TRUE(helper.associations.isEmpty());
    EXPECT_EQ(readFile(TLogoHelper::AssociationsFile()), R"({"items":[]})");
}

// First maps Gas to old.png and Power to power.png. Second maps Gas to gas.png and Water to
// power.png again. Only gas.png is on disk, so power.png is missing twice and old.png never
// counts, since Gas ends up on gas.png.
TEST_F(LogoHelper, ProgramsAreMergedAndMissingLogosListed) {
    storeProgram("First", R"({"items":[{"utilityName":"Gas","logoFilename":"old.png"},)"
                          R"({"utilityName":"Power","logoFilename":"power.png"}]})");
    storeProgram("Empty", "");
    storeProgram("Second", R"({"items":[{"utilityName":"Gas","logoFilename":"gas.png"},)"
                           R"({"utilityName":"Water","logoFilename":"power.png"}]})");
    writeFile(logo("gas.png"), "GAS");

    TLogoHelper helper;
    helper.Initialize();
    QStringList missing = helper.IntegrateProgramAndFileLogos();
    missing.sort();
    // Sorting makes the check independent of the order the names are returned in.
    EXPECT_EQ(missing, (QStringList{"power.png", "power.png"})) << "one name for each utility naming it";
    EXPECT_EQ(helper.associations.value("Gas"), "gas.png") << "the program read later wins";
    EXPECT_EQ(helper.GetLogoData("Gas"), "GAS");
    // An association whose file is absent gives no data, the same as an unknown utility.
    EXPECT_TRUE(helper.GetLogoData("Power").isEmpty()) << "its file is missing";
    EXPECT_TRUE(helper.GetLogoData("Unknown").isEmpty());

    // The file keeps every association; a reload keeps those whose logo is on disk.
    TLogoHelper reloaded;
    reloaded.Initialize();
    // Power and Water point at power.png, which is not on disk, so only Gas survives the reload.
    EXPECT_EQ(reloaded.associations, (QHash<QString, QString>{{"Gas", "gas.png"}}));
    const QByteArray stored = readFile(TLogoHelper::AssociationsFile());
    EXPECT_TRUE(stored.contains(R"({"utilityName":"Water","logoFilename":"power.png"})")) << stored.data();

    // A logo deleted from disk drops out at the next load and is missing again.
    QFile::remove(logo("gas.png"));
    // Initialize is called again on the same helper and rebuilds its associations from the file.
    reloaded.Initialize();
    EXPECT_TRUE(reloaded.associations.isEmpty());
    EXPECT_TRUE(reloaded.IntegrateProgramAndFileLogos().contains("gas.png"));
}

// The image of a logo comes from the file GetLogoData reads; a file that is
// no image, and a utility without a logo on disk, give a null image.
TEST_F(LogoHelper, LogoBitmapIsTheImageOfTheLogoFileOrNone) {
    // A 3x2 blue picture with one red corner pixel. power.png gets only the first half of its PNG
    // bytes, water.png gets bytes that are no image, and oil.png is never written.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    picture.setPixel(2, 1, qRgb(255, 0, 0));
    ASSERT_TRUE(picture.save(logo("gas.png"), "PNG"));
    QByteArray damaged = readFile(logo("gas.png"));
    damaged.truncate(damaged.size() / 2);
    writeFile(logo("power.png"), damaged);
    writeFile(logo("water.png"), "WATER");
    writeFile(TLogoHelper::AssociationsFile(), R"({"items":[{"utilityName":"Gas","logoFilename":"gas.png"},)"
                                               R"({"utilityName":"Power","logoFilename":"power.png"},)"
                                               R"({"utilityName":"Water","logoFilename":"water.png"},)"
                                               R"({"utilityName":"Oil","logoFilename":"oil.png"}]})");
    TLogoHelper helper;
    helper.Initialize();

    const QImage gas = helper.GetLogoBitmap("Gas");
    ASSERT_FALSE(gas.isNull());
    EXPECT_EQ(gas.size(), QSize(3, 2));
    EXPECT_EQ(gas.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(gas.pixel(2, 1), qRgb(255, 0, 0));
    // The damaged file is still read as data, so the null bitmap below comes from failed decoding.
    EXPECT_FALSE(helper.GetLogoData("Power").isEmpty());
    // "gas" differs from "Gas" only in case and still finds no logo, so utility names compare
    // exactly.
    for (const char* none : {"Power", "Water", "Oil", "Unknown", "gas"})
        EXPECT_TRUE(helper.GetLogoBitmap(QString::fromLatin1(none)).isNull()) << none;
}

// Two entries for one utility whose logo is on disk cannot both be loaded, and Initialize throws.
TEST_F(LogoHelper, AUtilityStoredTwiceWithItsLogoOnDiskRaises) {
    writeFile(logo("a.png"), "A");
    writeFile(TLogoHelper::AssociationsFile(), R"({"items":[{"utilityName":"Gas","logoFilename":"a.png"},)"
                                               R"({"utilityName":"Gas","logoFilename":"a.png"}]})");
    TLogoHelper helper;
    EXPECT_ANY_THROW(helper.Initialize());
}

TEST_F(LogoHelper, ADamagedAssociationsFileRaisesNamingIt) {
    // One text breaks off mid-array, and the other gives "items" as an object instead of an array.
    for (const char* text : {R"({"items":[)", R"({"items":{}})"}) {
        writeFile(TLogoHelper::AssociationsFile(), text);
        TLogoHelper helper;
        try {
            helper.Initialize();
            // Reached only when Initialize did not throw for this text.
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            // The message must name the associations file's path, so a user can find the damaged
            // file.
            EXPECT_TRUE(e.message().contains(TLogoHelper::AssociationsFile())) << e.message().toStdString();
        }
    }
}

} // namespace
} // namespace vorn::sync
