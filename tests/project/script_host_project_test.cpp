// vorn-script with --project and --item: a real Pascal script runs against
// the chosen item of a project file through VORN, and the host's log lines
// come out in order with the globals.

#include "tests/project/project_fixture.h"

#include "tools/vorn-script/script_host.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace vorn::test {
namespace {

// Saves a one-item project in a temporary directory; each run then writes the script to a file
// beside it and runs the host with both output streams captured.
class ScriptHostWithProject : public ::testing::Test {
protected:
    ScriptHostWithProject() : format(FormatSettings::invariant()) {
        TProject p;
        auto lamp = std::make_shared<TResultDictionary>();
        lamp->add("Watts", dbl(40));
        lamp->add("Internal.ClassIdentifier", str("Lamp"));
        // The item's properties are keyed by the GUID in kLamp; with showExistingItem set, an
        // existing copy of the same item supplies Existing.Watts, and File.ZIP comes from the
        // file-level data.
        p.areaItemsData.add(guid(kLamp), lamp);
        auto existing = std::make_shared<TResultDictionary>();
        existing->add("Existing.Watts", dbl(75));
        p.existingAreaItemsData.add(guid(kLamp), existing);
        p.showExistingItem = true;
        p.defaultFileData.add("File.ZIP", str("12345"));
        options.project = dir.filePath("audit.vornproj");
        p.SaveToDiskFile(options.project);
        options.item = kLamp;
        // With globals set, the host prints each script global after its log, as the name = value
        // lines in the tests show.
        options.globals = true;
    }
    int run(const char* source) {
        options.file = dir.filePath("calc.pas");
        QFile file(options.file);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
        file.close();
        // Cleared so that each run's text is compared on its own.
        output.clear();
        errors.clear();
        QTextStream out(&output);
        QTextStream err(&errors);
        return RunScriptHost(options, out, err);
    }

    static constexpr const char* kLamp = "{00000000-0000-4000-8000-0000000000A1}";
    ScopedFormatSettings format;
    QTemporaryDir dir;
    ScriptHostOptions options;
    QString output;
    QString errors;
};

TEST_F(ScriptHostWithProject, RunsAgainstTheChosenItemAndPrintsTheHostsLog) {
    // Watts 40 is doubled to 80, and SetProperty logs the value as the text '80'; adding the
    // string ZIP then gives 80 + 12345 = 12425, a numeric sum, not a concatenation.
    ASSERT_EQ(run("var W, Old;\n"
                  "begin\n"
                  "  W := VORN.GetProperty('Watts');\n"
                  "  Old := VORN.GetProperty('Existing.Watts');\n"
                  "  VORN.SetProperty('Watts', W * 2);\n"
                  "  W := VORN.GetProperty('Watts') + VORN.GetProperty('File.ZIP');\n"
                  "end.\n"),
              kScriptDone)
        << errors.toStdString();
    EXPECT_EQ(errors, "");
    EXPECT_EQ(output, "VORN.GetProperty('Watts') => double: 40\n"
                      "VORN.GetProperty('Existing.Watts') => double: 75\n"
                      "VORN.SetProperty('Watts', '80') => success.\n"
                      "VORN.GetProperty('Watts') => double: 80\n"
                      "VORN.GetProperty('File.ZIP') => string: 12345\n"
                      "W = 12425\n"
                      "Old = 75\n");
}

TEST_F(ScriptHostWithProject, SeesTheObjectsAndConstantsOfTheIde) {
    ASSERT_EQ(run("var S, C;\n"
                  "begin\n"
                  "  S := Utilities.items.Items[3].Name + ' ' + State.infoButtonText;\n"
                  "  C := hisRecovered + valAlways;\n"
                  "  DynamicUIConfiguration.isDrawingsDisabled := VORN.RegExIsMatch(S, '^Waterco');\n"
                  "end.\n"),
              kScriptDone)
        << errors.toStdString();
    // S comes from the IDE objects and C from two constants; no host log lines appear for these
    // calls, only the globals.
    EXPECT_EQ(output, "S = Waterco Info...\n"
                      "C = 23\n");
}

TEST_F(ScriptHostWithProject, AnItemTheProjectDoesNotHave) {
    options.item = "{00000000-0000-4000-8000-0000000000FF}";
    // A well-formed GUID that the project lacks and text that is no GUID at all both return
    // kScriptBadArguments.
    EXPECT_EQ(run("begin end.\n"), kScriptBadArguments);
    EXPECT_EQ(errors, "vorn-script: the project has no item {00000000-0000-4000-8000-0000000000FF}\n");
    options.item = "lamp";
    EXPECT_EQ(run("begin end.\n"), kScriptBadArguments);
}

} // namespace
} // namespace vorn::test
