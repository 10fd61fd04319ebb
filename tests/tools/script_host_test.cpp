// vorn-script's command line and its run, in-process: the IDE's scripter
// settings, the error line and exit status of each failure, --entry and
// --globals. The scripts are compiled by the test dialect.

#include "tests/engine_scripting/scripter_test_dialect.h"

#include "platform/rtl/scope_exit.h"
#include "tools/vorn-script/script_host.h"
#include "tools/vorn-script/script_host_ui.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace vorn::test {
namespace {

// Each accepted command line gives an empty error. The language defaults to Pascal, entry to empty
// and globals to false. A value may follow its option as a separate argument or after '='.
// Language names match in any case ('BASIC', 'pascal'), and '--' ends options so a file name may
// start with '-'.
TEST(ScriptHostArguments, Accepted) {
    const struct {
        QStringList arguments;
        TScriptLanguage language;
        const char* entry;
        bool globals;
        const char* file;
    } cases[] = {
        {{"a.pas"}, slPascal, "", false, "a.pas"},
        {{"--entry", "Calculate", "a.pas"}, slPascal, "Calculate", false, "a.pas"},
        {{"--entry=HandleState", "--globals", "a.pas"}, slPascal, "HandleState", true, "a.pas"},
        {{"--language", "BASIC", "a.bas"}, slBasic, "", false, "a.bas"},
        {{"--language=pascal", "--", "-odd.pas"}, slPascal, "", false, "-odd.pas"},
    };
    for (const auto& c : cases) {
        const ParsedScriptHostArguments parsed = ParseScriptHostArguments(c.arguments);
        EXPECT_EQ(parsed.error, "") << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.options.language, c.language);
        EXPECT_EQ(parsed.options.entry, c.entry);
        EXPECT_EQ(parsed.options.globals, c.globals);
        EXPECT_EQ(parsed.options.file, c.file);
    }
    // --help sets help with no script file given.
    EXPECT_TRUE(ParseScriptHostArguments({"--help"}).help);
}

TEST(ScriptHostArguments, Refused) {
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{}, "no script file given"},
        {{"a.pas", "b.pas"}, "one script file only, got 2"},
        {{"--entry"}, "option '--entry' needs a value"},
        {{"--entry=", "a.pas"}, "option '--entry' needs a routine name"},
        {{"--language", "cobol", "a.pas"}, "unknown language 'cobol' (pascal or basic)"},
        {{"--verbose", "a.pas"}, "unknown option '--verbose'"},
        {{"--project", "p.vornproj", "a.pas"}, "--project and --item go together"},
    };
    // Each refusal gives one exact message: no file, more than one file (with the count), a
    // missing or empty option value, an unknown language or option, and --project without --item.
    for (const auto& c : cases)
        EXPECT_EQ(ParseScriptHostArguments(c.arguments).error, c.error)
            << c.arguments.join(' ').toStdString();
}

// The message is copied verbatim, so '%1:d %3' inside it is not treated as format arguments. Row
// and column follow.
TEST(ScriptHost, ErrorLineIsTheIdes) {
    EXPECT_EQ(ScriptErrorLine("Undeclared variable 'X'", 3, 14),
              "Script Error => Undeclared variable 'X' in row: 3, col: 14");
    EXPECT_EQ(ScriptErrorLine("No argument for format '%1:d %3'", 2, 7),
              "Script Error => No argument for format '%1:d %3' in row: 2, col: 7");
}

// Starts from the opposite of the IDE values so each change shows. Short boolean evaluation and
// option explicit end up on. Compiled-code saving, script files and the exec hook end up off. The
// search path becomes the current and application folders.
TEST(ScriptHost, IdeScripterSettings) {
    TraDizedier s;
    s.SetShortBooleanEval(false);
    s.SetOptionExplicit(false);
    s.LibOptions().UseScriptFiles = true;
    s.LibOptions().SearchPath.clear();
    ApplyIdeScripterSettings(s, slPascal);
    EXPECT_EQ(s.DefaultLanguage(), slPascal);
    EXPECT_TRUE(s.ShortBooleanEval());
    EXPECT_TRUE(s.OptionExplicit());
    EXPECT_FALSE(s.SaveCompiledCode());
    EXPECT_FALSE(s.LibOptions().UseScriptFiles);
    EXPECT_EQ(s.LibOptions().SearchPath, QStringList({"$(CURDIR)", "$(APPDIR)"}));
    EXPECT_FALSE(s.CallExecHookEvent());
}

// ScriptHostUi installs itself as CurrentScriptUi while it lives and puts the previous one back
// when it goes. Messages and prompts each become one line of the run's output, and InputQuery
// reads one line of input.
TEST(ScriptHostUi, DialogsUseTheRunsStreamsWhileInstalled) {
    ScriptUi* before = &CurrentScriptUi();
    QString output;
    // Three lines: one ending in CRLF, whose CR is dropped, one empty line, and a last line with
    // no line end, which is still read.
    QString input = QStringLiteral("first\r\n\nthird");
    QTextStream out(&output);
    QTextStream in(&input);
    {
        ScriptHostOutput runOut(out);
        ScriptHostUi ui(runOut, &in);
        ScriptUi& current = CurrentScriptUi();
        EXPECT_EQ(&current, &ui);
        current.ShowMessage(QStringLiteral("Hi"));
        QString value = QStringLiteral("old");
        EXPECT_TRUE(current.InputQuery(QStringLiteral("Caption"), QStringLiteral("Prompt"), value));
        EXPECT_EQ(value, "first");
        // With an empty caption only the prompt is written, without "Caption: ".
        EXPECT_TRUE(current.InputQuery(QString(), QStringLiteral("Prompt only"), value));
        EXPECT_EQ(value, "");
        EXPECT_TRUE(current.InputQuery(QString(), QStringLiteral("Last line"), value));
        EXPECT_EQ(value, "third");
        // End of input: cancelled, the value left alone.
        EXPECT_FALSE(current.InputQuery(QString(), QStringLiteral("More?"), value));
        EXPECT_EQ(value, "third");
        // MessageBox writes its text and answers uiIdYes for 4 and uiIdOk for 0.
        EXPECT_EQ(current.MessageBox(QStringLiteral("Sure?"), QString(), 4), uiIdYes);
        EXPECT_EQ(current.MessageBox(QStringLiteral("Done"), QString(), 0), uiIdOk);
    }
    // Every message and prompt, including the cancelled one, is written once, in call order.
    EXPECT_EQ(output, "Hi\nCaption: Prompt\nPrompt only\nLast line\nMore?\nSure?\nDone\n");
    EXPECT_EQ(&CurrentScriptUi(), before);
}

// One step of writing to a standard stream: text (QString, UTF-8 or one
// character), a flush, or bytes put into the C stream's buffer directly.
struct OutputStep {
    // Text uses text. Utf8 and Raw use bytes as a C string, Char uses only bytes[0], and Flush
    // uses neither.
    enum Kind { Text, Utf8, Char, Flush, Raw } kind;
    QString text = {};
    const char* bytes = nullptr;
};

// The bytes that have reached the file (past the C stream's buffer).
QByteArray fileBytes(std::FILE* file) {
    // Reads through the descriptor with pread at offset 0, so it sees only what has left the C
    // stream's buffer and does not move the stream's position. It reads at most 128 KiB (1 << 17),
    // and a failed read (-1) gives an empty array.
    QByteArray bytes(1 << 17, '\0');
    bytes.truncate(std::max<ssize_t>(pread(fileno(file), bytes.data(), std::size_t(bytes.size()), 0), 0));
    return bytes;
}

// Applies the steps to `out`, noting after each what has reached the file.
template <class Stream>
std::vector<QByteArray> writeSteps(Stream& out, std::FILE* file, const std::vector<OutputStep>& steps) {
    // The file contents are recorded after every step, so two streams must write out the same
    // bytes at the same moments, not merely end alike.
    std::vector<QByteArray> seen;
    for (const OutputStep& step : steps) {
        switch (step.kind) {
        case OutputStep::Text:
            out << step.text;
            break;
        case OutputStep::Utf8:
            out << step.bytes;
            break;
        case OutputStep::Char:
            out << step.bytes[0];
            break;
        case OutputStep::Flush:
            out.flush();
            break;
        case OutputStep::Raw:
            // Raw bypasses the stream under test and leaves bytes in the FILE's own buffer, where
            // only a flush of the FILE writes them out.
            std::fputs(step.bytes, file);
            break;
        }
        seen.push_back(fileBytes(file));
    }
    return seen;
}

// What a run writes to the process's own streams reaches them as through a
// QTextStream on them: the same bytes at the same steps (held until a flush or
// until more than the held limit waits), and after the stream ends.
TEST(ScriptHostOutput, ProcessStreamGetsWhatAQTextStreamWouldWhenItWould) {
    using S = OutputStep;
    // A high and a low surrogate half, kept apart so that one character can be split across writes
    // or left unpaired.
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    // The cases sit at and just past this limit. Held - 4 'a's plus "bcde" make exactly held
    // waiting characters, and "f" makes held + 1.
    const qsizetype held = ScriptHostOutput::kHeldCharacters;
    const struct {
        const char* name;
        std::vector<OutputStep> steps;
    } cases[] = {
        {"text, UTF-8 and characters, flushed",
         {{S::Text, "line"},
          {S::Utf8, {}, "\xC3\xA9 = "},
          {S::Char, {}, "\n"},
          {S::Flush},
          {S::Text, "kept"}}},
        {"a surrogate pair split between writes; lone halves",
         {{S::Text, high}, {S::Text, low + low}, {S::Flush}, {S::Text, high + "x"}, {S::Flush}}},
        {"more than the held limit is written unasked",
         {{S::Text, QString(held - 4, u'a')}, {S::Text, "bcde"}, {S::Text, "f"}, {S::Text, "g"}, {S::Flush}}},
        {"a pair split by an unasked write",
         {{S::Text, QString(held, u'a') + high}, {S::Text, low + "\n"}, {S::Flush}}},
        {"a flush with nothing held leaves the C stream's buffer",
         {{S::Raw, {}, "raw "}, {S::Flush}, {S::Text, "text"}, {S::Flush}}},
        {"a write with no bytes (a lone high surrogate) ends the writing",
         {{S::Text, "before "}, {S::Flush}, {S::Text, high}, {S::Flush}, {S::Text, "after"}, {S::Flush}}},
        {"held text is written when the stream ends", {{S::Text, "unflushed"}}},
    };
    // Each case runs once through a real QTextStream and once through ScriptHostOutput, on
    // separate temporary files. Each stream lives in its own scope, so its destructor writes what
    // it still holds before the files are compared.
    for (const auto& c : cases) {
        std::FILE* viaQt = std::tmpfile();
        std::FILE* viaHost = std::tmpfile();
        ASSERT_TRUE(viaQt && viaHost);
        std::vector<QByteArray> qt;
        std::vector<QByteArray> host;
        {
            QTextStream stream(viaQt);
            qt = writeSteps(stream, viaQt, c.steps);
        }
        {
            ScriptHostOutput output(viaHost);
            host = writeSteps(output, viaHost, c.steps);
        }
        // Flushing the FILEs after the streams are gone writes out any Raw bytes still buffered,
        // so the whole-file comparison covers everything.
        std::fflush(viaQt);
        std::fflush(viaHost);
        EXPECT_EQ(host, qt) << c.name;
        const auto whole = [](std::FILE* file) {
            QByteArray bytes(1 << 17, '\0');
            bytes.truncate(
                std::max<ssize_t>(pread(fileno(file), bytes.data(), std::size_t(bytes.size()), 0), 0));
            return bytes;
        };
        EXPECT_EQ(whole(viaHost), whole(viaQt)) << c.name;
        std::fclose(viaQt);
        std::fclose(viaHost);
    }
}

class ScriptHostRun : public ::testing::Test {
protected:
    WithFixedDialect dialect;
    QTemporaryDir dir;
    QString output;
    QString errors;

    // Always writes script.pas in the temporary folder, replacing the last script. The text is
    // written as UTF-8 with its line ends unchanged, so CRLF cases keep CRLF.
    QString script(const QString& text) {
        const QString path = dir.filePath("script.pas");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }
    // Clears both strings and points fresh QTextStreams at them, so each holds only this run's
    // text. The streams are destroyed on return, which writes out what they buffered.
    int run(ScriptHostOptions options) {
        output.clear();
        errors.clear();
        QTextStream out(&output);
        QTextStream err(&errors);
        return RunScriptHost(options, out, err);
    }
};

// An entry routine with globals ends kScriptDone with no errors. The globals print as "name =
// value" lines, and one with no value prints nothing after "= ".
TEST_F(ScriptHostRun, EntryRoutineAndGlobals) {
    ScriptHostOptions o;
    o.file = script("alpha\r\nbeta\r\ngamma\r\n");
    o.entry = "OK";
    o.globals = true;
    EXPECT_EQ(run(o), kScriptDone);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(output, "Count = 0\nDivisor = \n");
}

// A runtime error writes one error line ending in the row and column, and nothing reaches output.
TEST_F(ScriptHostRun, RuntimeErrorIsTheIdesErrorLineWithStatus2) {
    ScriptHostOptions o;
    o.file = script("alpha\nbeta\ngamma delta\n");
    EXPECT_EQ(run(o), kScriptRuntimeError);
    EXPECT_TRUE(errors.startsWith("Script Error => ")) << errors.toStdString();
    EXPECT_TRUE(errors.endsWith(" in row: 3, col: 1\n")) << errors.toStdString();
    EXPECT_EQ(output, "");

    // An unknown entry routine is a runtime error reported at row 0, col 0.
    o.entry = "Missing";
    EXPECT_EQ(run(o), kScriptRuntimeError);
    EXPECT_EQ(errors, "Script Error => Subroutine 'Missing' does not exist in script in row: 0, col: 0\n");
}

// A compile error leaves output empty even though globals are asked for.
TEST_F(ScriptHostRun, CompileErrorIsTheIdesErrorLineWithStatus1) {
    ScriptHostOptions o;
    o.file = script("alpha\n  42\n");
    o.globals = true;
    EXPECT_EQ(run(o), kScriptCompileError);
    EXPECT_TRUE(errors.startsWith("Script Error => Syntax error in row: 2, col: ")) << errors.toStdString();
    EXPECT_EQ(output, "");
}

// A host that ends the process at the end of the run is told the status once,
// with every line of the run already handed to its streams.
TEST_F(ScriptHostRun, RunOverComesOnceWithTheStatusAfterAllOutput) {
    const struct {
        const char* text;
        const char* entry;
        int status;
    } cases[] = {
        {"alpha\r\nbeta\r\ngamma\r\n", "OK", kScriptDone},
        {"alpha\n  42\n", "", kScriptCompileError},
        {"alpha\nbeta\ngamma delta\n", "", kScriptRuntimeError},
    };
    for (const auto& c : cases) {
        ScriptHostOptions o;
        o.file = script(c.text);
        o.entry = c.entry;
        o.globals = true;
        const int expected = run(o);
        const QString expectedOutput = output;
        const QString expectedErrors = errors;
        ASSERT_EQ(expected, c.status) << c.text;
        output.clear();
        errors.clear();
        QTextStream outStream(&output);
        QTextStream errStream(&errors);
        ScriptHostOutput out(outStream);
        ScriptHostOutput err(errStream);
        std::vector<int> seen;
        // Flushing inside the callback is what moves held text into the strings before they are
        // compared.
        const auto runOver = [&](int status) {
            seen.push_back(status);
            out.flush();
            err.flush();
            EXPECT_EQ(output, expectedOutput) << c.text;
            EXPECT_EQ(errors, expectedErrors) << c.text;
        };
        EXPECT_EQ(RunScriptHost(o, out, err, nullptr, runOver), expected) << c.text;
        EXPECT_EQ(seen, std::vector<int>{expected}) << c.text;
    }
}

// A missing script or a missing project file ends kScriptUnreadable, naming what could not be
// read.
TEST_F(ScriptHostRun, UnreadableScriptAndWhatThisBuildCannotRun) {
    ScriptHostOptions o;
    o.file = dir.filePath("missing.pas");
    EXPECT_EQ(run(o), kScriptUnreadable);
    EXPECT_TRUE(errors.startsWith("vorn-script: cannot read ")) << errors.toStdString();

    o.file = script("alpha\n");
    o.project = dir.filePath("missing.vornproj");
    o.item = "1";
    EXPECT_EQ(run(o), kScriptUnreadable);
    EXPECT_TRUE(errors.startsWith("vorn-script: cannot read project ")) << errors.toStdString();

    // A language without a registered dialect is refused before anything runs.
    o.project.clear();
    o.item.clear();
    o.language = slBasic;
    const ScriptDialectFactory basic = ScriptDialect(slBasic);
    // Without a Basic factory the language is refused with kScriptEngineUnavailable. The saved
    // factory is put back right after the run so later tests still have it.
    SetScriptDialect(slBasic, nullptr);
    EXPECT_EQ(run(o), kScriptEngineUnavailable);
    SetScriptDialect(slBasic, basic);
    EXPECT_EQ(errors, "vorn-script: this build has no compiler for the Basic language yet\n");
}

// The script file is read without QFile where it can be, with the same text;
// where QFile would not read it as a plain file, or cannot, the reason given
// is QFile's own.
TEST_F(ScriptHostRun, ScriptFileIsReadAsQFileReadsIt) {
    // The leading UTF-8 byte order mark is dropped, so the error still lands on row 3, col 1.
    ScriptHostOptions o;
    o.file = script("\xEF\xBB\xBF"
                    "alpha\nbeta\ngamma delta\n");
    EXPECT_EQ(run(o), kScriptRuntimeError);
    EXPECT_TRUE(errors.endsWith(" in row: 3, col: 1\n")) << errors.toStdString();

    // A file named as a Qt resource path, which QFile takes for a resource.
    ASSERT_TRUE(QFile::copy(script("alpha\n"), dir.path() + QStringLiteral("/:script.pas")));
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The relative name resolves in the temporary folder. ScopeExit restores the working folder
    // even when an assertion returns early.
    ScopeExit backHome([&] { QDir::setCurrent(workingFolder); });
    // A missing file, a folder, the resource-style name and an empty name all fail to open in
    // QFile. The host must then report exactly QFile's errorString as the reason.
    const QString unreadable[] = {
        dir.filePath("missing.pas"),
        dir.path(),
        QStringLiteral(":script.pas"),
        QString(),
    };
    for (const QString& name : unreadable) {
        QFile file(name);
        EXPECT_FALSE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        o.file = name;
        EXPECT_EQ(run(o), kScriptUnreadable) << name.toStdString();
        EXPECT_EQ(errors, "vorn-script: cannot read " + name + ": " + file.errorString() + "\n");
    }
}

} // namespace
} // namespace vorn::test
