/*
 * Checks the JSON shapes of audit step state, dynamic UI configuration, PDF annotations and
 * signable documents, mostly by reading a text and writing it back unchanged. The
 * ConfigurationFile fixture gives each test a temporary folder holding configuration.json. Its
 * tests load and save TConfiguration through that file: a missing file, encoding chosen by byte
 * order mark, and damaged content. They also cover a folder that cannot be written, a save cut
 * short by a file-size limit, and a folder without write access.
 */
#include "domain/json/audit_step_state.h"
#include "domain/json/configuration.h"
#include "domain/json/dynamic_ui_configuration.h"
#include "domain/json/pdf_annotation.h"
#include "domain/json/signable_documents.h"
#include "platform/json/json_reader.h"
#include "tests/json/qt_print.h"
#include "tests/rtl/file_size_limit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vorn::shapes {
namespace {

TEST(AuditStepState, EmptyTextGivesTheStepDefaults) {
    // Empty text is not parsed; it gives a new object filled with the step defaults shown in the
    // expected text.
    const auto state = JSONAuditStepStateData::FromJSONString(QString());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->ToJSONString(),
              QStringLiteral(
                  R"({"isCompleted":false,"isEnabled":false,"isVisible":true,"isLeftButtonVisible":false,)"
                  R"("isRightButtonVisible":true,"isInfoButtonVisible":true,"leftButtonText":"",)"
                  R"("rightButtonText":"Open...","infoButtonText":"Info...","leftButtonGlyph":"H",)"
                  R"("rightButtonGlyph":"H","infoButtonGlyph":"q"})"));
    // JSON null gives no object, unlike empty text.
    EXPECT_EQ(JSONAuditStepStateData::FromJSONString(QStringLiteral("null")), nullptr);
    // A read document starts from the plain new object, not from the defaults.
    const auto read = JSONAuditStepStateData::FromJSONString(QStringLiteral(R"({"isCompleted":true})"));
    EXPECT_TRUE(read->isCompleted);
    // isVisible is false and rightButtonText is empty, so a read document does not start from the
    // step defaults.
    EXPECT_FALSE(read->isVisible);
    EXPECT_EQ(read->rightButtonText, QString());
    // A JSON value that is neither an object nor null throws EJsonConversionError.
    EXPECT_THROW(JSONAuditStepStateData::FromJSONString(QStringLiteral("true")), EJsonConversionError);
}

TEST(DynamicUIConfiguration, DefaultsAndFullRoundTrip) {
    // Here empty text and null both give an object with the defaults, unlike the audit step state,
    // where null gives nothing.
    for (const QString& text : {QString(), QStringLiteral("null")}) {
        const auto configuration = JSONDynamicUIConfiguration::FromJSONString(text);
        ASSERT_NE(configuration, nullptr);
        EXPECT_TRUE(configuration->isEnabledPhotoButton);
        EXPECT_FALSE(configuration->isEnabledPhotoButtonAreaItem);
        EXPECT_FALSE(configuration->isBtnAddUtilityVisible);
    }
    // An empty object turns the photo button off, so the defaults apply only when there is no
    // document.
    EXPECT_FALSE(JSONDynamicUIConfiguration::FromJSONString(QStringLiteral("{}"))->isEnabledPhotoButton);

    const QString text = QStringLiteral(
        R"({"isFileUploadButtonEnabled":true,"isNotesAndMeasuresDisabled":false,"isDrawingsDisabled":true,)"
        R"("isBuildingInfoDisabled":false,"isClientInfoDisabled":true,"isAssessmentDateDisabled":false,)"
        R"("isProposalsDisabled":true,"isReadNotesDisabled":false,"isDirectionsDisabled":true,)"
        R"("isAllocationListDisabled":false,"isProgramListDisabled":true,"isClientAddressDisabled":false,)"
        R"("isAddToDoButtonEnabled":true,"isProjectInfoButtonEnabled":false,"isFileUploadButtonDisabled":true,)"
        R"("isEnabledPhotoButton":false,"isAdvancedRegionCollapsed":true,"isShowExistingOnly":false,)"
        R"("isHideAlreadyUsedItems":true,"isAddAreaNameToAreaItemNameDisabled":false,)"
        R"("isAddItemRecommendButtonDisabled":true,"isMenuItemRecommendedInfoHidden":false,)"
        R"("isMenuItemRecommendedChangeOperatingScheduleHidden":true,"isMenuItemRecommendedRemoveHidden":false,)"
        R"("isItemInfoRecommendButtonDisabled":true,"recommendationMeasureButtonText":"Recommend",)"
        R"("isItemInfoAdditionalRecommendationButtonDisabled":false,"additionalMeasureButtonText":"More",)"
        R"("isAddItemCountButtonBypassed":true,"isProposalEditUtilitiesHidden":false,)"
        R"("isProposalCostSavingTabHidden":true,"isProposalOtherTabHidden":false,)"
        R"("isProposalItemCostTabHidden":true,"proposalCostSavingTabText":"Savings","proposalOtherTabText":"Other",)"
        R"("proposalItemCostTabText":"Cost","isAddDeleteProposalHeaderHidden":false,)"
        R"("isAddItemBackButtonHidden":true,"isExistingItemCountButtonHidden":false,)"
        R"("isAddItemAreaBurgerButtonHidden":true,"isAddItemAreaComboDisabled":false,"isHideAddItemSearch":true,)"
        R"("isBtnAddUtilityVisible":false,"isEnabledPhotoButtonAreaItem":true})");
    // Getting the same text back checks every key, its value and the key order.
    EXPECT_EQ(JSONDynamicUIConfiguration::FromJSONString(text)->ToJSONString(), text);
}

TEST(PDFAnnotation, UnreadableTextGivesNothing) {
    // Empty, null, non-JSON, an array, a string page index and a fractional page index all give
    // null rather than throwing.
    const char* nothing[] = {"", "null", "not json", "[1]", "{\"pageIndex\":\"one\"}", "{\"pageIndex\":1.5}"};
    for (const char* text : nothing)
        EXPECT_EQ(TJSONPDFAnnotation::FromJSONString(QString::fromLatin1(text)), nullptr) << text;
    const QString text = QStringLiteral(
        R"({"annotationType":"text","name":"N","linkedImageIndex":-1,"isCheckmarked":true,"text":"T",)"
        R"("textFont":"Arial","textFontSize":10.5,"textMaxCharactersPerLine":40,"textMaxLines":2,)"
        R"("annotationIndex":3,"pageIndex":0})");
    const auto annotation = TJSONPDFAnnotation::FromJSONString(text);
    ASSERT_NE(annotation, nullptr);
    // A fractional font size and a negative image index survive the round trip unchanged.
    EXPECT_EQ(annotation->ToJSONString(), text);
}

TEST(SignableDocuments, NewDocumentAndRoundTrip) {
    EXPECT_EQ(toJsonText(TSignableDocument()),
              QStringLiteral(
                  R"({"name":"","pages":[],"isSigned":false,"isStoredAsPhotos":false,"isPDF":false,)"
                  R"("documentType":"","lastChanged":"1899-12-30T00:00:00.000Z","pdfAnnotationItems":[],)"
                  R"("isPDFAnnotationsProcessed":false,"pdfDocumentAnnotationCount":0})"));
    const QString text = QStringLiteral(
        R"({"documents":[{"name":"Contract","pages":["p1.jpg","p2.jpg"],"isSigned":true,"isStoredAsPhotos":true,)"
        R"("isPDF":false,"documentType":"contract","lastChanged":"2024-02-29T23:59:59.999Z",)"
        R"("pdfAnnotationItems":[{"annotationType":"check","name":"","linkedImageIndex":0,"isCheckmarked":false,)"
        R"("text":"","textFont":"","textFontSize":0,"textMaxCharactersPerLine":0,"textMaxLines":0,)"
        R"("annotationIndex":0,"pageIndex":1}],"isPDFAnnotationsProcessed":true,"pdfDocumentAnnotationCount":1}]})");
    const auto documents = fromJsonText<TSignableDocuments>(text);
    ASSERT_EQ(documents->documents.size(), 1u);
    // The time is read as UTC, with its milliseconds kept.
    EXPECT_EQ(documents->documents[0].lastChanged,
              QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC));
    EXPECT_EQ(toJsonText(*documents), text);
}

class ConfigurationFile : public ::testing::Test {
protected:
    // The file does not exist until a test writes it.
    QString path() const { return m_dir.filePath(QStringLiteral("configuration.json")); }
    void writeFile(const QByteArray& bytes) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile() {
        QFile file(path());
        // A file that cannot be opened reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(ConfigurationFile, MissingFileGivesAnEmptyConfiguration) {
    // A missing file gives the default configuration and is not created.
    const TConfiguration configuration = TConfiguration::LoadFromFile(path());
    EXPECT_EQ(toJsonText(configuration), toJsonText(TConfiguration()));
    EXPECT_EQ(configuration.posMain.right, 0);
    EXPECT_FALSE(configuration.visibleOptions);
    EXPECT_FALSE(QFile::exists(path()));
    // The rectangle text stands in for %1 at every position field.
    const QString rect = QStringLiteral(R"({"left":0,"top":0,"right":0,"bottom":0})");
    EXPECT_EQ(
        toJsonText(configuration),
        QStringLiteral(R"({"lastProjectPath":"","posClassMapping":%1,"posProjectView":%1,)"
                       R"("posSelectItem":%1,"posValueList":%1,"posViewExpressions":%1,"posOptions":%1,)"
                       R"("posMain":%1,"visibleClassMapping":false,"visibleProjectView":false,)"
                       R"("visibleSelectItem":false,"visibleValueList":false,"visibleViewExpressions":false,)"
                       R"("visibleOptions":false})")
            .arg(rect));
}

TEST_F(ConfigurationFile, SaveAndLoadKeepEveryValue) {
    TConfiguration configuration;
    // The path holds non-ASCII characters, given as UTF-8 bytes, to check they survive the file
    // round trip.
    configuration.lastProjectPath = QString::fromUtf8("/home/\xC3\xBC"
                                                      "ber/Pr\xC3\xB8jekt \xE2\x82\xAC.vornproj");
    configuration.posMain = {10, -20, 1930, 1100};
    configuration.posOptions = {1, 2, 3, 4};
    configuration.visibleSelectItem = true;
    configuration.visibleOptions = true;
    configuration.SaveToFile(path());

    const QByteArray bytes = readFile();
    // The saved file has no UTF-8 byte order mark and begins directly with the first key.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.startsWith(R"({"lastProjectPath":"/home/)"));
    EXPECT_TRUE(bytes.contains(R"("posMain":{"left":10,"top":-20,"right":1930,"bottom":1100})"));

    const TConfiguration back = TConfiguration::LoadFromFile(path());
    EXPECT_EQ(back.lastProjectPath, configuration.lastProjectPath);
    EXPECT_EQ(toJsonText(back), toJsonText(configuration));

    // Saving again replaces the file.
    back.SaveToFile(path());
    // Saving the loaded copy writes the same bytes as the first save.
    EXPECT_EQ(readFile(), bytes);
}

TEST_F(ConfigurationFile, ByteOrderMarkDecidesTheEncoding) {
    const QString text = QString::fromUtf8("{\"lastProjectPath\":\"\xC3\xBC\",\"visibleOptions\":true}");
    // UTF-16 little-endian bytes: the FF FE mark, then the low and high byte of each character.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    // The UTF-8 text with a byte order mark and the UTF-16 text must give the same values.
    for (const QByteArray& bytes : {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), utf16}) {
        writeFile(bytes);
        const TConfiguration configuration = TConfiguration::LoadFromFile(path());
        EXPECT_EQ(configuration.lastProjectPath, QString(QChar(0xFC)));
        EXPECT_TRUE(configuration.visibleOptions);
    }
}

TEST_F(ConfigurationFile, DamagedFileRaisesAClearErrorOrGivesDefaults) {
    // The damaged inputs are an empty file, cut-off JSON, an array at the top level, a rectangle
    // given as an array, and a number where a boolean is expected.
    const char* damaged[] = {"", "{\"posMain\":", "[]", "{\"posMain\":[1,2,3,4]}", "{\"visibleOptions\":1}"};
    for (const char* text : damaged) {
        writeFile(QByteArray(text));
        try {
            TConfiguration::LoadFromFile(path());
            // Reached only when loading did not throw.
            ADD_FAILURE() << text;
        } catch (const EConfigurationError& e) {
            EXPECT_TRUE(e.message().contains(path())) << e.what();
        }
        QString error;
        // The non-throwing variant fills the error text and returns the defaults.
        const TConfiguration configuration = TConfiguration::LoadFromFileOrDefault(path(), &error);
        EXPECT_FALSE(error.isEmpty()) << text;
        EXPECT_EQ(toJsonText(configuration), toJsonText(TConfiguration())) << text;
    }
    // JSON null is not damage: it gives the defaults, and the error text is cleared even when it
    // held an earlier value.
    writeFile("null");
    EXPECT_EQ(toJsonText(TConfiguration::LoadFromFile(path())), toJsonText(TConfiguration()));
    QString error = QStringLiteral("stale");
    TConfiguration::LoadFromFileOrDefault(path(), &error);
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(ConfigurationFile, UnwritablePathRaises) {
    // The parent folder does not exist, so saving throws.
    EXPECT_THROW(TConfiguration().SaveToFile(m_dir.filePath(QStringLiteral("missing/configuration.json"))),
                 EConfigurationError);
}

TEST_F(ConfigurationFile, ASaveThatRunsOutOfSpaceKeepsTheOldFileAndNamesIt) {
    TConfiguration().SaveToFile(path());
    const QByteArray before = readFile();
    TConfiguration configuration;
    // 3000 characters make the new content far larger than the limit of the old size plus 10
    // bytes.
    configuration.lastProjectPath = QString(3000, u'p');
    QString error;
    {
        ::vorn::testing::ScopedFileSizeLimit limit(static_cast<rlim_t>(before.size()) + 10);
        if (!limit.active()) GTEST_SKIP() << "no file-size limit can be set";
        try {
            configuration.SaveToFile(path());
        } catch (const EConfigurationError& e) {
            error = e.message();
        }
    }
    // The message begins with a fixed prefix that names the path, and the old content is left as
    // it was.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write the configuration file \"%1\": ").arg(path())))
        << error.toStdString();
    EXPECT_EQ(readFile(), before);
}

TEST_F(ConfigurationFile, AFolderWithoutWriteAccessStillHasItsFileRewritten) {
    // Folder permissions do not stop root, so the test would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    TConfiguration().SaveToFile(path());
    TConfiguration configuration;
    configuration.visibleOptions = true;
    // Without write access a new file cannot be created in the folder, but the existing file must
    // still be rewritten.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString error;
    try {
        configuration.SaveToFile(path());
    } catch (const EConfigurationError& e) {
        error = e.message();
    }
    // Write access is restored before the checks, so the temporary folder can be deleted
    // afterwards.
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(TConfiguration::LoadFromFile(path()).visibleOptions);
}

} // namespace
} // namespace vorn::shapes
