// The project file: its exact text for a small project, round trips, what a
// reader tolerates and what it refuses.

#include "tests/project/project_fixture.h"

#include "platform/json/json_error.h"
#include "tests/rtl/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

namespace vorn::test {
namespace {

// The GUID key of the single area item; it appears word for word inside kSmallProjectText, so
// changing one means changing the other.
const char* const kItemId = "{00000000-0000-4000-8000-0000000000A1}";

// One value of each kind of container, flags and texts that need escaping.
void fillSmallProject(TProject& p) {
    // Each statement fills a different part of the project, so the expected text covers string,
    // double and boolean results, a dictionary nested under a GUID key, a lookup table, a value
    // list, a non-ASCII name, a script with newline, tab and quotes, two flags and one global
    // property.
    p.defaultFileData.add("File.ZIP", str("12/34"));
    p.areaItemData.add("Watts", dbl(12));
    auto item = std::make_shared<TResultDictionary>();
    item->add("On", boolean(true));
    p.areaItemsData.add(guid(kItemId), item);
    TLookupTable rates;
    // The key is the form that TableLookupDual('Rates', 'A', 'B') finds in the lookup test below,
    // so the table name and both keys are matched regardless of case.
    rates.add("a##b", "1.5");
    p.programLookupTables.add("rates", std::move(rates));
    p.valueLists.push_back({"Colours", {"red", "green"}});
    p.clientCompanyName = QStringLiteral("M\u00FCller");
    p.currentScript = "begin\n\tx := \"1\";\nend.";
    p.showExistingItem = true;
    p.evaluateOnFTCallbackNoTransformations = true;
    p.FGlobalScriptProperties->items.push_back({"g", "1"});
}

const char* const kSmallProjectText =
    R"({"defaultFileData":{"ownsObjects":true,"listHelper":[{"key":"File.ZIP","value":{"dataType":"rdtString",)"
    R"("valueDouble":0.0,"valueBoolean":false,"valueString":"12\/34","valueError":""}}]},)"
    R"("basicFileData":{"ownsObjects":true,"listHelper":[]},)"
    R"("completeFileData":{"ownsObjects":true,"listHelper":[]},)"
    R"("areaData":{"ownsObjects":true,"listHelper":[]},)"
    R"("areaItemData":{"ownsObjects":true,"listHelper":[{"key":"Watts","value":{"dataType":"rdtDouble",)"
    R"("valueDouble":12.0,"valueBoolean":false,"valueString":"","valueError":""}}]},)"
    R"("existingAreaItemData":{"ownsObjects":true,"listHelper":[]},)"
    R"("areasData":{"ownsObjects":true,"listHelper":[]},)"
    R"("areaItemsData":{"ownsObjects":true,"listHelper":[{"key":"{00000000-0000-4000-8000-0000000000A1}",)"
    R"("value":{"ownsObjects":true,"listHelper":[{"key":"On","value":{"dataType":"rdtBoolean",)"
    R"("valueDouble":0.0,"valueBoolean":true,"valueString":"","valueError":""}}]}}]},)"
    R"("existingAreaItemsData":{"ownsObjects":true,"listHelper":[]},)"
    R"("programTables":{"ownsObjects":true,"listHelper":[{"key":"rates","value":{"ownsObjects":true,)"
    R"("listHelper":[{"key":"a##b","value":"1.5"}]}}]},)"
    R"("valueLists":{"ownsObjects":true,"listHelper":[{"name":"Colours","values":["red","green"]}]},)"
    R"("clientCompanyName":"M\u00FCller","buildingType":"","selectedProgramName":"","comment":"",)"
    R"("importBasicFileData":false,"importCompleteFileData":false,"isJSONResult":false,)"
    R"("evaluateOnAddToArea":false,"evaluateOnItemInfoButton":false,"evaluateOnItemInfoClose":false,)"
    R"("evaluateOnItemInfoOpen":false,"evaluateOnProposalCalculation":false,)"
    R"("evaluateOnItemInfoPropertyChange":false,"evaluateOnIsCompleteQuery":false,)"
    R"("evaluateOnBeforeItemDeleting":false,"showExistingItem":true,)"
    R"("currentScript":"begin\n\tx := \"1\";\nend.",)"
    R"("evaluateOnFTSiteAssessmentData":false,"evaluateOnFTProposalData":false,)"
    R"("evaluateOnFTInstallationData":false,"evaluateOnFTVerificationData":false,)"
    R"("evaluateOnFTSiteAssessmentDataNoTransformations":false,)"
    R"("evaluateOnFTInstallationDataNoTransformations":false,)"
    R"("evaluateOnFTVerificationDataNoTransformations":false,"evaluateOnFTCallbackNoTransformations":true,)"
    R"("globalProperties":"{\"items\":[{\"name\":\"g\",\"value\":\"1\"}]}"})";

// Inherits project, run and result from ProjectScripts; each test gets its own temporary directory
// for the files it writes.
class ProjectFile : public ProjectScripts {
protected:
    // Resolves a bare file name inside the test's temporary directory.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // ASSERT_TRUE inside a void helper returns only from the helper, so a failed open marks the
    // test failed without stopping it.
    void writeBytes(const char* name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A value-returning helper cannot use ASSERT_*, so a failed open is recorded and an empty
    // array comes back.
    QByteArray readBytes(const char* name) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Removed with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ProjectFile, TheTextOfASmallProject) {
    fillSmallProject(project);
    // Set beforehand so the test can show that a successful save clears it.
    project.isChanged = true;
    // A different name, to show that SaveToDiskFile writes to the path it is given without
    // adopting that path as fileName.
    project.fileName = "elsewhere.vornproj";
    project.SaveToDiskFile(path("small.vornproj"));
    // Compared as std::string so that a mismatch prints both texts in full.
    EXPECT_EQ(readBytes("small.vornproj").toStdString(), kSmallProjectText);
    EXPECT_FALSE(project.isChanged);
    EXPECT_EQ(project.fileName, "elsewhere.vornproj") << "saving does not change the file name";
}

TEST_F(ProjectFile, NumbersDoNotDependOnTheLocale) {
    FormatSettings comma = FormatSettings::invariant();
    comma.decimalSeparator = u',';
    // Switches the formatting to a comma decimal separator for this scope; the written numbers
    // must still use a dot.
    ScopedFormatSettings withComma(comma);
    project.defaultFileData.add("A", dbl(2.5));
    project.defaultFileData.add("B", dbl(0.1));
    project.defaultFileData.add("C", dbl(-1e20));
    const QString text = QString::fromUtf8(project.ToProjectFileText());
    EXPECT_TRUE(text.contains(R"("valueDouble":2.5,)")) << text.toStdString();
    // 0.1 is written with 17 significant digits, enough to restore the same double, while 2.5 is
    // exact and stays short. -1e20 comes out with an upper-case exponent.
    EXPECT_TRUE(text.contains(R"("valueDouble":0.10000000000000001,)")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"("valueDouble":-1E20,)")) << text.toStdString();

    TProject back;
    back.ReadProjectFileText(text);
    // EXPECT_EQ on doubles demands the very same value back, not just a close one.
    EXPECT_EQ(back.defaultFileData.at("A")->valueDouble, 2.5);
    EXPECT_EQ(back.defaultFileData.at("B")->valueDouble, 0.1);
    EXPECT_EQ(back.defaultFileData.at("C")->valueDouble, -1e20);
}

TEST_F(ProjectFile, ReadingBackGivesTheSameProject) {
    fillSmallProject(project);
    // Set to false explicitly so that the check on the read-back project sees a false flag
    // survive.
    project.evaluateOnIsCompleteQuery = false;
    project.areaItemData.add("Err", err("bad"));
    project.SaveToDiskFile(path("p.vornproj"));

    TProject back;
    // Scratch goes into a dictionary the file does not hold, and Stale into one it does; after
    // loading, only Scratch may remain.
    back.areaItemTempData.add("Scratch", str("kept"));
    back.defaultFileData.add("Stale", str("gone"));
    back.LoadFromDiskFile(path("p.vornproj"));
    // Loading adopts the path as fileName, unlike saving.
    EXPECT_EQ(back.fileName, path("p.vornproj"));
    EXPECT_FALSE(back.isChanged);
    // Comparing the whole text checks every member at once; the lines below spot-check types and
    // values.
    EXPECT_EQ(back.ToProjectFileText(), project.ToProjectFileText());
    EXPECT_TRUE(back.areaItemTempData.contains("Scratch")) << "the scratch dictionaries are left alone";
    EXPECT_FALSE(back.defaultFileData.contains("Stale"));
    EXPECT_EQ(back.clientCompanyName, QStringLiteral("M\u00FCller"));
    EXPECT_TRUE(back.showExistingItem);
    EXPECT_FALSE(back.evaluateOnIsCompleteQuery);
    const TResult& on = *back.areaItemsData.at(guid(kItemId))->at("On");
    EXPECT_EQ(on.dataType, TResultDatatype::rdtBoolean);
    EXPECT_TRUE(on.valueBoolean);
    EXPECT_EQ(back.areaItemData.at("Err")->dataType, TResultDatatype::rdtError);
    ASSERT_EQ(back.valueLists.size(), 1u);
    EXPECT_EQ(back.valueLists[0].values, (QStringList{"red", "green"}));
    // The property was stored as "g" and is looked up as "G", so the lookup ignores case.
    ASSERT_NE(back.FGlobalScriptProperties->FindGlobalProperty("G"), nullptr);
}

TEST_F(ProjectFile, ALookupTableIsFoundAgainAfterReading) {
    fillSmallProject(project);
    // Reads the project's own text back into itself, so the table has to be rebuilt from the file
    // rather than kept from before.
    project.ReadProjectFileText(QString::fromUtf8(project.ToProjectFileText()));
    // The test treats an empty string from run as a script that ran without error.
    ASSERT_EQ(run("R := VORN.TableLookupDual('Rates', 'A', 'B');"), "");
    EXPECT_EQ(result().toString(), "1.5");
}

TEST_F(ProjectFile, AbsentMembersLeaveTheirPartsEmpty) {
    // Most members are absent, one stored value has a dataType but no valueDouble, one pair has no
    // value member, and one has a null value.
    project.ReadProjectFileText(R"({"clientCompanyName":"C","showExistingItem":true,
        "areaData":{"ownsObjects":true,"listHelper":[{"key":"Area.Name","value":{"dataType":"rdtString",
        "valueString":"Hall"}},{"key":"NoValue"},{"key":"NullValue","value":null}]},
        "globalProperties":""})");
    EXPECT_EQ(project.clientCompanyName, "C");
    EXPECT_TRUE(project.showExistingItem);
    EXPECT_TRUE(project.areasData.isEmpty());
    EXPECT_EQ(project.areaData.at("Area.Name")->valueString, "Hall");
    // The absent valueDouble reads as 0.
    EXPECT_EQ(project.areaData.at("Area.Name")->valueDouble, 0);
    // A pair without a value object gets a neutral value.
    EXPECT_EQ(project.areaData.at("NoValue")->dataType, TResultDatatype::rdtDouble);
    EXPECT_EQ(project.areaData.at("NullValue")->valueDouble, 0);
    EXPECT_TRUE(project.FGlobalScriptProperties->items.empty());

    // globalProperties holding the text "null" still leaves a set in place.
    project.ReadProjectFileText(R"({"globalProperties":"null"})");
    ASSERT_NE(project.FGlobalScriptProperties, nullptr) << "a project always keeps a global-property set";
}

TEST_F(ProjectFile, AnEmptyFileGivesAnEmptyProject) {
    // The project is filled first so that the checks below show the empty file clears it.
    fillSmallProject(project);
    writeBytes("empty.vornproj", QByteArray());
    // A zero-byte file loads without error.
    project.LoadFromDiskFile(path("empty.vornproj"));
    EXPECT_TRUE(project.defaultFileData.isEmpty());
    EXPECT_TRUE(project.programLookupTables.isEmpty());
    EXPECT_TRUE(project.valueLists.empty());
    ASSERT_NE(project.FGlobalScriptProperties, nullptr);
    EXPECT_TRUE(project.FGlobalScriptProperties->items.empty());
    // Nothing of the project read before is carried over into the empty one.
    EXPECT_EQ(project.clientCompanyName, "");
    EXPECT_EQ(project.currentScript, "");
    EXPECT_FALSE(project.showExistingItem);
    EXPECT_FALSE(project.evaluateOnFTCallbackNoTransformations);
}

TEST_F(ProjectFile, ByteOrderMarksSelectTheEncoding) {
    const QString text = QStringLiteral(R"({"comment":"caf\u00E9"})");
    // A UTF-16 little-endian mark FF FE, followed by each code unit low byte first; for example é
    // (0x00E9) becomes E9 00. Every character here needs only one code unit.
    QByteArray utf16le("\xFF\xFE", 2);
    for (QChar c : text) {
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    writeBytes("le.vornproj", utf16le);
    project.LoadFromDiskFile(path("le.vornproj"));
    EXPECT_EQ(project.comment, QStringLiteral("caf\u00E9"));

    // UTF-8 mark EF BB BF followed by the UTF-8 text.
    writeBytes("u8.vornproj", QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    // Cleared so that a value left over from the first load cannot make this check pass.
    project.comment.clear();
    project.LoadFromDiskFile(path("u8.vornproj"));
    EXPECT_EQ(project.comment, QStringLiteral("caf\u00E9"));

    // Without a mark: UTF-8, or a single-byte code page where the bytes are no UTF-8.
    const std::pair<QByteArray, QString> unmarked[] = {
        {QByteArray("{\"comment\":\"caf\xC3\xA9\"}"), QStringLiteral("caf\u00E9")},
        {QByteArray("{\"comment\":\"M\xFCller\"}"), QStringLiteral("M\u00FCller")},
    };
    // The first bytes are valid UTF-8 for é. The second hold a lone 0xFC, which is not valid UTF-8
    // and, as the expected string shows, is read as ü in a single-byte code page.
    for (const auto& [bytes, comment] : unmarked) {
        writeBytes("plain.vornproj", bytes);
        project.LoadFromDiskFile(path("plain.vornproj"));
        EXPECT_EQ(project.comment, comment) << bytes.toStdString();
    }
}

TEST_F(ProjectFile, FilesThatCannotBeRead) {
    struct Case {
        const char* text;
        const char* error; // the exception class expected
    };
    // Cases: a top level that is not an object, truncated text, duplicate keys in a dictionary or
    // table, a key that is not a GUID, an unknown dataType name, and a number where a string
    // belongs.
    const Case cases[] = {
        {"[1, 2]", "EJsonParseError"},
        {"{\"comment\":", "EJsonParseError"},
        {R"({"defaultFileData":{"listHelper":[{"key":"K"},{"key":"K"}]}})", "EListError"},
        {R"({"programTables":{"listHelper":[{"key":"t"},{"key":"t"}]}})", "EListError"},
        {R"({"areasData":{"listHelper":[{"key":"not a guid"}]}})", "EConvertError"},
        {R"({"areaData":{"listHelper":[{"key":"K","value":{"dataType":"rdtNumber"}}]}})", "EConvertError"},
        {R"({"comment":5})", "EJsonTypeError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Added before each case; the check below shows the project is cleared before the text is
        // parsed, even when reading then fails.
        project.defaultFileData.add("Before", str(""));
        try {
            project.ReadProjectFileText(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // Every case is caught through the common base and identified by its class name.
            EXPECT_EQ(e.className(), c.error);
        }
        EXPECT_FALSE(project.defaultFileData.contains("Before")) << "the project was cleared first";
    }

    project.defaultFileData.add("Before", str(""));
    EXPECT_THROW(project.LoadFromDiskFile(path("missing.vornproj")), EInOutError);
    // fileName takes the new path even though the file could not be opened.
    EXPECT_EQ(project.fileName, path("missing.vornproj"));
    // A save into a folder that does not exist fails as an input/output error.
    EXPECT_THROW(project.SaveToDiskFile(path("no/such/folder/p.vornproj")), EInOutError);
}

TEST_F(ProjectFile, AFailedSaveKeepsTheOldFile) {
    fillSmallProject(project);
    project.SaveToDiskFile(path("keep.vornproj"));
    const QByteArray before = readBytes("keep.vornproj");
    // Infinity has no JSON number form, so writing the text fails.
    project.defaultFileData.add("Bad", dbl(std::numeric_limits<double>::infinity()));
    project.isChanged = true;
    EXPECT_THROW(project.SaveToDiskFile(path("keep.vornproj")), json::EJsonWriteError);
    // The failure happens before the file on disk is touched, and isChanged stays true.
    EXPECT_EQ(readBytes("keep.vornproj"), before);
    EXPECT_TRUE(project.isChanged);
}

// The message a failed save raises, or empty when the save succeeded.
QString saveError(TProject& project, const QString& fileName) {
    // Only EInOutError is turned into a message; any other exception propagates to the test.
    try {
        project.SaveToDiskFile(fileName);
        return QString();
    } catch (const EInOutError& e) {
        return e.message();
    }
}

TEST_F(ProjectFile, ASaveThatRunsOutOfSpaceFailsAndKeepsTheOldFile) {
    // An empty project is saved first, so the old file is small; the filled project written next
    // needs more than the limit below allows.
    project.SaveToDiskFile(path("full.vornproj"));
    const QByteArray before = readBytes("full.vornproj");
    fillSmallProject(project);
    project.isChanged = true;
    QString error;
    {
        // Room for the old file but not for the new one, as on a nearly full disk.
        testing::ScopedFileSizeLimit limit(static_cast<rlim_t>(before.size()) + 10);
        // active() reports whether the process limit could be set; without it the test cannot run.
        if (!limit.active()) GTEST_SKIP() << "no file-size limit can be set";
        // Called inside the block so that the limit applies only to the save and not to the reads
        // that follow.
        error = saveError(project, path("full.vornproj"));
    }
    // The message names the target file and then gives the reason after the colon.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write file \"%1\": ").arg(path("full.vornproj"))))
        << error.toStdString();
    EXPECT_EQ(readBytes("full.vornproj"), before);
    EXPECT_TRUE(project.isChanged);
    // Hidden files are listed too, so any leftover partial file, even a dot-named one, would fail
    // this check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.vornproj"});
}

TEST_F(ProjectFile, SavingOverAReadOnlyFileFailsWithItsName) {
    // The owner-read-only permission set below does not stop root from writing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
    project.SaveToDiskFile(path("locked.vornproj"));
    const QByteArray before = readBytes("locked.vornproj");
    // Leaves the owner only read permission on the old file.
    QFile::setPermissions(path("locked.vornproj"), QFileDevice::ReadOwner);
    fillSmallProject(project);
    project.isChanged = true;
    // Even with the target file read-only, the error must name that file.
    const QString error = saveError(project, path("locked.vornproj"));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write file \"%1\": ").arg(path("locked.vornproj"))))
        << error.toStdString();
    EXPECT_EQ(readBytes("locked.vornproj"), before);
    EXPECT_TRUE(project.isChanged);
}

} // namespace
} // namespace vorn::test
