/*
 * Drives ScriptRunController against a real TraDizedier set up by ConfigureIdeScripter, with
 * FakeEditor standing in for the editor's lines and marks and FakeQuestions for its dialogs.
 * setText stores the lines and calls textChanged, after which the next command that needs code
 * compiles the text again; tests then read back the executable, breakpoint, active and error lines
 * the controller set. Whenever a script pauses, the controller calls the hook given to
 * setProcessPendingMessages; tests issue edits and commands from inside it and end it with
 * SetPaused(false). Every line the controller reports is collected in log. The last test checks
 * ApplyScriptSandbox apart from the controller.
 */
#include "ide/run_controller.h"

#include "ide/script_setup.h"

#include <QSet>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// The editor as the controller sees it: lines and marks only.
class FakeEditor : public ScriptEditorView {
public:
    // The lines the controller reads; tests write them through setText, or edit an entry and call
    // textChanged themselves.
    QStringList text;
    // Zero-based line indices; the tests inspect these sets directly instead of going through the
    // overrides.
    QSet<int> executable, breakpoints;
    // -1 means no execution point is shown; showExecutionPoint sets it and reset puts it back to
    // -1.
    int active = -1;
    // -1 means no error line; an error reported in row 3 sets it to 2, as rows count from one.
    int error = -1;

    QStringList lines() const override { return text; }
    int lineCount() const override { return int(text.size()); }
    void clearExecutableMarks() override { executable.clear(); }
    void setExecutableMark(int line) override { executable.insert(line); }
    bool hasExecutableMark(int line) const override { return executable.contains(line); }
    bool hasBreakpointMark(int line) const override { return breakpoints.contains(line); }
    void setBreakpointMark(int line, bool on) override {
        if (on)
            breakpoints.insert(line);
        else
            breakpoints.remove(line);
    }
    int activeLine() const override { return active; }
    void setActiveLine(int line) override { active = line; }
    void setErrorLine(int line) override { error = line; }
};

// Answers every question with answer, Yes unless a test changes it, and records each question's
// text so tests can check how often the controller asked.
class FakeQuestions : public UserQuestions {
public:
    Answer answer = Answer::Yes;
    QStringList asked;
    Answer askYesNoCancel(const QString& text) override {
        asked << text;
        return answer;
    }
};

class RunControllerTest : public ::testing::Test {
protected:
    // The scripter is configured before the controller is built on it; the log callback appends
    // every reported line in order.
    RunControllerTest() {
        ConfigureIdeScripter(scripter);
        controller = std::make_unique<ScriptRunController>(scripter, editor, questions,
                                                           [this](const QString& line) { log << line; });
        // A paused script waits in the debug hook for the author's next command;
        // here the author always answers "Run", so a pause never outlasts its hook.
        controller->setProcessPendingMessages([this] { scripter.SetPaused(false); });
    }
    // Calling textChanged after the store marks the text modified, so the next command compiles
    // it.
    void setText(const QStringList& lines) {
        editor.text = lines;
        controller->textChanged();
    }
    const EntryRoutine& entry(ActionId id) { return *EntryRoutineOf(id); }

    // Members are destroyed in reverse order, so controller, declared last, goes before the
    // scripter, editor and questions it was given.
    TraDizedier scripter;
    FakeEditor editor;
    FakeQuestions questions;
    QStringList log;
    std::unique_ptr<ScriptRunController> controller;
};

// Counter is a global that keeps its value between runs of one compile; tests rely on the line
// indices noted here.
const QStringList kScript = {
    "var Counter: integer;",         // 0
    "",                              // 1
    "function Calculate: integer;",  // 2
    "begin",                         // 3
    "  Counter := Counter + 1;",     // 4
    "  Result := Counter * 10;",     // 5
    "end;",                          // 6
    "",                              // 7
    "function IsComplete: boolean;", // 8
    "begin",                         // 9
    "  Result := Counter > 0;",      // 10
    "end;",                          // 11
    "",                              // 12
    "begin",                         // 13
    "  Counter := 0;",               // 14
    "end.",                          // 15
};

TEST_F(RunControllerTest, CompileMarksExecutableLinesOnly) {
    setText(kScript);
    ASSERT_TRUE(controller->prepareScriptToRun());
    EXPECT_FALSE(controller->modified());
    EXPECT_TRUE(editor.executable.contains(4));
    EXPECT_TRUE(editor.executable.contains(5));
    EXPECT_TRUE(editor.executable.contains(14));
    for (int blankOrDeclaration : {0, 1, 7, 12})
        EXPECT_FALSE(editor.executable.contains(blankOrDeclaration));
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

// The empty line after a script's last `end` carries the engine's closing
// instruction, but nothing runs there: no executable mark, and a breakpoint
// set on it goes at the compile rather than staying without ever stopping.
TEST_F(RunControllerTest, TheEmptyLineAfterTheLastEndIsNotExecutable) {
    QStringList withMainBlock = kScript;
    withMainBlock << "";
    const QStringList routinesOnly = {"function Calculate: integer;", "begin", "  Result := 1;", "end;", ""};
    // Both texts end with an empty line: one after the main block's "end.", the other after a
    // routine with no main block.
    for (const QStringList& text : {withMainBlock, routinesOnly}) {
        const int last = int(text.size()) - 1;
        SCOPED_TRACE(text[last - 1].toStdString());
        editor.breakpoints.clear();
        setText(text);
        controller->toggleBreakAt(last);
        EXPECT_TRUE(editor.hasBreakpointMark(last)); // at once, as on any line
        ASSERT_TRUE(controller->prepareScriptToRun());
        EXPECT_FALSE(editor.executable.contains(last));
        EXPECT_FALSE(editor.hasBreakpointMark(last));
        // Only the routines-only text is run; no pause shows the dropped breakpoint left no stop
        // at the closing instruction.
        if (text != routinesOnly) continue;
        int pauses = 0;
        controller->setProcessPendingMessages([&] {
            ++pauses;
            scripter.SetPaused(false);
        });
        ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
        EXPECT_EQ(pauses, 0);
    }
    // Lines with code keep their marks.
    EXPECT_TRUE(editor.executable.contains(2));
}

TEST_F(RunControllerTest, RunCommandsLogTheirLineAndResults) {
    setText(kScript);
    ASSERT_TRUE(controller->stepOver()); // the main block sets Counter to 0
    ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
    // Counter goes from 0 to 1, so Calculate returns 1 * 10 = 10.
    EXPECT_EQ(controller->lastResult().toInt32(), 10);
    // Each run logs a "Processing" line for its entry routine; IsComplete also logs its Boolean
    // result.
    ASSERT_TRUE(controller->run(entry(ActionId::acRunIsComplete)));
    EXPECT_EQ(log, QStringList({"Processing procedure Calculate", "Processing function IsComplete",
                                "IsComplete result: True"}));
    // takeUpdateWatches reports once that watches need updating and clears the flag, so the second
    // call is false.
    EXPECT_TRUE(controller->takeUpdateWatches());
    EXPECT_FALSE(controller->takeUpdateWatches());
}

TEST_F(RunControllerTest, RecompilesOnlyAfterAnEdit) {
    setText(kScript);
    ASSERT_TRUE(controller->stepOver());
    ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
    // The first run made Counter 1 and returned 10; this one makes it 2 and returns 20.
    ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
    // Globals live on between runs of the same compile.
    EXPECT_EQ(controller->lastResult().toInt32(), 20);
    editor.text[5] = "  Result := Counter * 100;";
    // The edit brings a recompile that starts Counter afresh: stepOver runs the main block to set
    // it to 0, and the run returns 1 * 100 = 100.
    controller->textChanged();
    ASSERT_TRUE(controller->stepOver());
    ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
    EXPECT_EQ(controller->lastResult().toInt32(), 100);
    // No run was paused at the edit, so the recompile needed no question.
    EXPECT_TRUE(questions.asked.isEmpty());
}

// "No" to "Start again?" lets the paused run finish with its old code and
// spares the question until the next edit, but only for that run: the run
// after it compiles the edited text.
TEST_F(RunControllerTest, NoToStartAgainHoldsOnlyUntilThePausedRunEnds) {
    setText({"function Calculate: integer;", "begin", "  Result := 1;", "end;", "begin", "end."});
    controller->toggleBreakAt(2);
    int pauses = 0;
    controller->setProcessPendingMessages([&] {
        if (++pauses == 1) {
            editor.text[2] = "  Result := 2;";
            controller->textChanged();
            questions.answer = Answer::No;
            EXPECT_TRUE(controller->run(entry(ActionId::acRun))); // resumes the paused run
            EXPECT_TRUE(controller->run(entry(ActionId::acRun))); // not asked again
        }
        scripter.SetPaused(false);
    });
    // The paused run finishes with its old code, returning 1, and the edited text stays modified.
    ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
    EXPECT_EQ(controller->lastResult().toInt32(), 1);
    EXPECT_TRUE(controller->modified());

    ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
    EXPECT_EQ(controller->lastResult().toInt32(), 2);
    EXPECT_FALSE(controller->modified());
    EXPECT_EQ(questions.asked, QStringList({"Script source has been modified. Start again?"}));
    EXPECT_EQ(pauses, 2); // the breakpoint holds in the recompiled text
}

// Yes to "Start again?" while paused: the paused run ends, the edited text is
// compiled and the run starts again from the beginning (a step stops at the
// routine's first line), or, where the command cannot start it again, the
// log says the run was stopped. No statement is skipped silently.
TEST_F(RunControllerTest, YesToStartAgainStartsThePausedRunAgainOrSaysItStopped) {
    const QStringList script = {"function Calculate: string;", // 0
                                "begin",                       // 1
                                "  Result := 'a';",            // 2
                                "  Result := Result + 'b';",   // 3
                                "  Result := Result + 'c';",   // 4
                                "end;",                        // 5
                                "begin",                       // 6
                                "end."};                       // 7
    const QString stopped =
        QStringLiteral("The script was changed: its run was stopped. F9 starts it again.");
    const QString processing = QStringLiteral("Processing procedure Calculate");
    const char* const edited = "  Result := Result + 'C';";
    struct Case {
        const char* command;
        // Called inside the first pause to issue the command under test.
        std::function<bool()> give;
        const char* edit;    // line 4 as edited while paused
        QList<int> pausedAt; // the breakpoint, then the pauses of the run started again
        QStringList log;
    };
    const Case cases[] = {
        {"Run",
         [&] { return controller->run(entry(ActionId::acRun)); },
         edited,
         {3, 3},
         {processing, processing}},
        {"Step over", [&] { return controller->stepOver(); }, edited, {3, 2, 3}, {processing, processing}},
        {"Trace into", [&] { return controller->traceInto(); }, edited, {3, 2, 3}, {processing, processing}},
        {"Run to cursor", [&] { return controller->runToCursor(4); }, edited, {3}, {processing, stopped}},
        {"Run until return",
         [&] { return controller->runUntilReturn(); },
         edited,
         {3},
         {processing, stopped}},
        {"Run, the edit not compiling",
         [&] { return controller->run(entry(ActionId::acRun)); },
         "  Result := Result + 'C;",
         {3},
         {processing, "Script Error => Syntax error in row: 5, col: 22", stopped}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        editor.breakpoints.clear();
        log.clear();
        setText(script);
        controller->toggleBreakAt(3);
        QList<int> pausedAt;
        controller->setProcessPendingMessages([&] {
            controller->showExecutionPoint();
            pausedAt << editor.active;
            if (pausedAt.size() == 1) {
                editor.text[4] = QString::fromLatin1(c.edit);
                controller->textChanged();
                questions.answer = Answer::Yes;
                EXPECT_FALSE(c.give()); // the command itself goes no further
            }
            scripter.SetPaused(false);
        });
        ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
        EXPECT_EQ(pausedAt, c.pausedAt);
        EXPECT_EQ(log, c.log);
        EXPECT_FALSE(controller->running());
        EXPECT_EQ(editor.active, -1);
        if (c.pausedAt.size() > 1) {
            EXPECT_EQ(controller->lastResult().toString(), "abC");
        }
        // Whatever the command, the next run runs the edited text through.
        editor.text[4] = QString::fromLatin1(edited);
        controller->textChanged();
        controller->setProcessPendingMessages([&] { scripter.SetPaused(false); });
        ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
        EXPECT_EQ(controller->lastResult().toString(), "abC");
    }
}

TEST_F(RunControllerTest, CompileErrorIsLoggedAndMarksItsLine) {
    setText({"function Calculate;", "begin", "  Undeclared := 1;", "end;"});
    EXPECT_FALSE(controller->run(entry(ActionId::acRun)));
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith("Script Error => ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(" in row: 3, col: ")) << log[0].toStdString();
    EXPECT_EQ(editor.error, 2);
    EXPECT_TRUE(controller->modified());
    EXPECT_TRUE(editor.executable.isEmpty());
}

TEST_F(RunControllerTest, AStringWithoutItsClosingApostropheIsReportedWhereItOpens) {
    setText({"procedure Calculate;", "begin", "  ShowMessage('abc);", "end;", "", "begin", "end."});
    EXPECT_FALSE(controller->run(entry(ActionId::acRun)));
    // Column 15 is the opening apostrophe: the two spaces, the eleven letters of ShowMessage and
    // the parenthesis take columns 1 to 14.
    EXPECT_EQ(log, QStringList({"Script Error => Syntax error in row: 3, col: 15"}));
    EXPECT_EQ(editor.error, 2);
}

TEST_F(RunControllerTest, RuntimeErrorEndsTheCommandWithItsLine) {
    setText({"var Zero: integer;", "function Calculate: integer;", "begin", "  Zero := 0;",
             "  Result := 10 div Zero;", "end;", "begin", "end."});
    EXPECT_FALSE(controller->run(entry(ActionId::acRun)));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "Processing procedure Calculate");
    // The engine's message names the operation; the position is that of the division.
    EXPECT_TRUE(log[1].startsWith("Script Error => Division by zero")) << log[1].toStdString();
    EXPECT_TRUE(log[1].endsWith(" in row: 5, col: 23")) << log[1].toStdString();
    EXPECT_EQ(editor.error, 4);
    EXPECT_FALSE(controller->running());
}

TEST_F(RunControllerTest, TheNextRunClearsTheLineOfTheLastRunsError) {
    setText({"var Runs: integer;", "function Calculate: integer;", "begin",
             "  if VarIsNull(Runs) then Runs := 0;", "  Runs := Runs + 1;", "  Result := 10 div (Runs - 1);",
             "end;", "begin", "end."});
    EXPECT_FALSE(controller->run(entry(ActionId::acRun)));
    EXPECT_EQ(editor.error, 5);
    // Now Runs becomes 2 and 10 div 1 = 10, and the error line from the run before is cleared.
    ASSERT_TRUE(controller->run(entry(ActionId::acRun))); // the same text: no compile
    EXPECT_EQ(editor.error, -1);
    EXPECT_EQ(controller->lastResult().toInt32(), 10);
}

TEST_F(RunControllerTest, MissingEntryRoutineIsARuntimeError) {
    setText({"begin", "end."});
    // One line is logged before the routine lookup fails; the error is the second.
    EXPECT_FALSE(controller->run(entry(ActionId::acRunHandleState)));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1], "Script Error => Subroutine 'HandleState' does not exist in script in row: 0, col: 0");
}

// A routine the script does not define has no place in it: row 0 lies
// before the first line, and no editor line is marked, also when the
// error before it had a place of its own.
TEST_F(RunControllerTest, AMissingEntryRoutineTakesNoPlaceFromTheErrorBeforeIt) {
    setText({"var Zero: integer;", "function Calculate: integer;", "begin", "  Zero := 0;",
             "  Result := 1 div Zero;", "end;", "begin", "end."});
    EXPECT_FALSE(controller->run(entry(ActionId::acRun)));
    EXPECT_EQ(editor.error, 4);
    EXPECT_FALSE(controller->run(entry(ActionId::acRunIsComplete)));
    // value(3) gives an empty string if fewer lines were logged, so a short log fails the
    // comparison instead of reading out of range; the three lines before it are the failed
    // Calculate run's two and the new run's first.
    EXPECT_EQ(log.value(3),
              "Script Error => Subroutine 'IsComplete' does not exist in script in row: 0, col: 0");
    EXPECT_EQ(editor.error, -1);
}

TEST_F(RunControllerTest, StepWithNothingRunningStartsTheMainBlock) {
    setText({"var Done: boolean;", "function Calculate: boolean;", "begin", "  Result := Done;", "end;",
             "begin", "  Done := True;", "end."});
    // With nothing running, stepOver runs the main block, which sets Done, so the later run of
    // Calculate returns True.
    ASSERT_TRUE(controller->stepOver());
    ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
    EXPECT_TRUE(controller->lastResult().toBool());
}

TEST_F(RunControllerTest, ARunToCursorNotReachedLeavesNoStopBehind) {
    setText(kScript);
    int pauses = 0;
    controller->setProcessPendingMessages([&] {
        ++pauses;
        scripter.SetPaused(false);
    });
    ASSERT_TRUE(controller->runToCursor(5)); // the main block never comes to Calculate
    ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
    EXPECT_EQ(pauses, 0);
}

// A step or a run to the cursor that stops at a breakpoint inside a call;
// the author removes that breakpoint and resumes: the run goes to the stops
// the author set, not to the line the interrupted command aimed at.
TEST_F(RunControllerTest, ResumingAtABreakpointDropsTheCommandItInterrupted) {
    const QStringList script = {"var Total: integer;",                  // 0
                                "function Twice(X: integer): integer;", // 1
                                "begin",                                // 2
                                "  Result := X * 2;",                   // 3
                                "end;",                                 // 4
                                "procedure Calculate;",                 // 5
                                "begin",                                // 6
                                "  Total := Twice(1);",                 // 7
                                "  Total := Twice(Total);",             // 8
                                "  Total := Total + 1;",                // 9
                                "end;"};                                // 10
    const auto run = [&] { controller->run(entry(ActionId::acRun)); };
    const auto stepOver = [&] { controller->stepOver(); };
    const auto runToLine10 = [&] { controller->runToCursor(10); };
    const auto runToLine9 = [&] { controller->runToCursor(9); };
    struct Case {
        const char* commands;
        std::function<void()> interrupted, resume;
        QList<int> pausedAt;
    };
    const Case cases[] = {
        {"Step over, Run", stepOver, run, {7, 3}},
        {"Step over, Run to cursor", stepOver, runToLine9, {7, 3, 9}},
        {"Run to cursor, Run", runToLine10, run, {7, 3}},
        {"Run to cursor, Run to cursor", runToLine10, runToLine9, {7, 3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        editor.breakpoints.clear();
        setText(script);
        controller->toggleBreakAt(7);
        controller->toggleBreakAt(3);
        QList<int> pausedAt;
        // Pause 1 is breakpoint 7, where the interrupted command is issued; pause 2 is breakpoint
        // 3 inside Twice, removed before resuming; any later pause just runs on.
        controller->setProcessPendingMessages([&] {
            controller->showExecutionPoint();
            pausedAt << editor.active;
            if (pausedAt.size() == 1)
                c.interrupted(); // stops at the breakpoint inside Twice
            else if (pausedAt.size() == 2) {
                controller->toggleBreakAt(3);
                c.resume();
            } else
                run();
        });
        ASSERT_TRUE(controller->run(entry(ActionId::acRun)));
        EXPECT_EQ(pausedAt, c.pausedAt);
        EXPECT_FALSE(controller->running());
    }
}

TEST_F(RunControllerTest, BreakpointMarksToggleOnLinesOfTheText) {
    setText(kScript);
    controller->toggleBreakAt(4);
    controller->toggleBreakAt(7);
    controller->toggleBreakAt(7);
    controller->toggleBreakAt(-1);
    controller->toggleBreakAt(int(kScript.size()));
    EXPECT_EQ(editor.breakpoints, QSet<int>({4}));
}

TEST_F(RunControllerTest, ResetClearsTheExecutionPoint) {
    setText(kScript);
    ASSERT_TRUE(controller->prepareScriptToRun());
    // The active line is set by hand so that reset has one to clear.
    editor.active = 5;
    controller->reset();
    EXPECT_EQ(editor.active, -1);
    EXPECT_FALSE(controller->running());
    // After reset nothing runs, so starting is enabled while Pause and Reset are not.
    EXPECT_TRUE(controller->enabled(ActionId::acRun));
    EXPECT_FALSE(controller->enabled(ActionId::acPause));
    EXPECT_FALSE(controller->enabled(ActionId::acReset));
}

TEST(ScriptSandbox, RemovesRegisteredNamesAndSkipsOthers) {
    TraDizedier scripter; // carries the real General library
    TatClass* library = scripter.SystemLibrary();
    ASSERT_NE(library, nullptr);
    // Routines are counted before the sandbox runs, so the expected total holds whichever
    // sandboxed names this library registers.
    int present = 0;
    for (const QString& name : SandboxRoutineNames())
        if (library->MethodByName(name)) ++present;
    ASSERT_GT(present, 0);
    scripter.Classes().FindOrAddClass("TForm");
    scripter.Classes().FindOrAddClass("TStringList");
    // The 1 is TForm, added just above; TComponent and TPersistent count only where the scripter
    // already registers them, and TStringList, also added, is not removed.
    const int classesPresent =
        1 + (scripter.ClassByName("TComponent") ? 1 : 0) + (scripter.ClassByName("TPersistent") ? 1 : 0);
    EXPECT_EQ(ApplyScriptSandbox(scripter), present + classesPresent);
    for (const char* gone : {"writeln", "ChDir", "Machine", "Scripter", "CreateOleObject"})
        EXPECT_EQ(library->MethodByName(QString::fromLatin1(gone)), nullptr) << gone;
    // Copy is not among the sandboxed names and survives.
    EXPECT_NE(library->MethodByName(u"Copy"), nullptr);
    EXPECT_EQ(scripter.ClassByName("TForm"), nullptr);
    EXPECT_NE(scripter.ClassByName("TStringList"), nullptr);
    EXPECT_EQ(SandboxRoutineNames().size(), 16);
    EXPECT_EQ(SandboxClassNames().size(), 7);
}

} // namespace
} // namespace vorn::ide
