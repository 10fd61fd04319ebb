// The main window offscreen: its commands, a tiny script compiled and run
// through "Run Calculate", the error line, and the configuration file.

#include "ide/main_window.h"

#include "domain/json/expression_shapes.h"
#include "domain/store/local_database.h"
#include "engine/scripting/watch_debug.h"
#include "ide/debug_panes.h"
#include "ide/editor_services.h"
#include "ide/key_value_grid.h"
#include "ide/log_pane.h"
#include "ide/script_editor.h"
#include "ide/select_item_dialog.h"
#include "ide/view_expressions.h"
#include "ide/watch_list_view.h"
#include "platform/rtl/exception.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>

#include <functional>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// Answers the window's questions from fields: every yes/no/cancel question is counted, recorded
// and answered with `answer`, messages are recorded, and the file prompts return openFile or
// saveFile, empty unless a test sets them.
class AnswerAlways : public UserQuestions {
public:
    Answer answer = Answer::Yes;
    int asked = 0;
    QStringList questions, messages;
    QString openFile, saveFile;
    Answer askYesNoCancel(const QString& text) override {
        ++asked;
        questions << text;
        return answer;
    }
    void showMessage(const QString& text) override { messages << text; }
    QString askOpenFileName(const QString&, const QString&) override { return openFile; }
    QString askSaveFileName(const QString&, const QString&) override { return saveFile; }
};

// Each test gets its own temporary folder with configuration.json inside, and an AnswerAlways the
// window asks instead of showing dialogs.
class MainWindowTest : public ::testing::Test {
protected:
    // A window built from these options uses the fixture's configuration file and questions, opens
    // no window store and uses no Qt script dialogs; tests change fields on a copy before passing
    // it.
    MainWindowOptions options() {
        MainWindowOptions o;
        o.configurationPath = configPath;
        o.questions = &questions;
        o.openWindowStore = false;
        o.qtScriptDialogs = false;
        return o;
    }
    // A project file with one current-item property and `script`.
    QString writeProject(const QStringList& script) {
        TProject project;
        project.clientCompanyName = QStringLiteral("Acme");
        auto value = std::make_shared<TResult>();
        value->valueString = QStringLiteral("Mini split");
        project.AddKeyValue(project.areaItemData, QStringLiteral("Ductless Type"), value,
                            TResultDatatype::rdtString);
        auto size = std::make_shared<TResult>();
        size->valueDouble = 3;
        project.AddKeyValue(project.areaItemData, QStringLiteral("Size"), size, TResultDatatype::rdtDouble);
        // Lines are joined with CRLF, the separator saved scripts are compared against later.
        project.currentScript = script.join(QStringLiteral("\r\n"));
        const QString path = dir.filePath(QStringLiteral("audit.vornproj"));
        project.SaveToDiskFile(path);
        return path;
    }
    // A paused run waits in the debug hook; here it handles what is pending
    // and lets `onPause` act as the author would.
    void answerPauses(MainWindow& window, std::function<void()> onPause) {
        // The run controller calls this while a run waits paused, so queued signals and triggered
        // actions are handled from inside the debug hook.
        window.runController().setProcessPendingMessages([] { QCoreApplication::processEvents(); });
        // The signal's bool is ignored and onPause runs for every emission, so handlers that must
        // act once per pause keep their own count.
        QObject::connect(&window, &MainWindow::debugPaused, &window, [onPause](bool) { onPause(); });
    }
    QTemporaryDir dir;
    QString configPath = dir.filePath(QStringLiteral("configuration.json"));
    AnswerAlways questions;
};

// Top-level menu captions, in menu bar order.
QStringList menuCaptions(const QMainWindow& window) {
    QStringList captions;
    for (QAction* menu : window.menuBar()->actions())
        captions << menu->text();
    return captions;
}

TEST_F(MainWindowTest, ShowsItsPartsAndCommands) {
    MainWindow window(options());
    window.show();
    EXPECT_EQ(window.windowTitle(), "VORN IDE");
    // The design size is clamped to the screen the window opens on.
    const QRect available = window.screen()->availableGeometry();
    EXPECT_LE(window.width(), available.width());
    EXPECT_LE(window.height(), available.height());
    // Only the Debug menu's caption carries a mnemonic ampersand.
    EXPECT_EQ(menuCaptions(window), QStringList({"File", "Edit", "View", "&Debug", "Tools", "Help"}));
    EXPECT_EQ(window.action(ActionId::acRun)->text(), "Run Calculate");
    EXPECT_EQ(window.action(ActionId::acRun)->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(window.action(ActionId::acReset)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    EXPECT_TRUE(window.action(ActionId::acRun)->isEnabled());
    EXPECT_FALSE(window.action(ActionId::acPause)->isEnabled());
    EXPECT_FALSE(window.action(ActionId::acViewBreak)->isEnabled());
    EXPECT_TRUE(window.action(ActionId::acFileLoadProject)->isEnabled());
    // Return from routine has nothing to return from until a run is paused.
    EXPECT_TRUE(window.action(ActionId::acReturn)->isEnabled() == false); // nothing paused

    auto* toolBox = window.findChild<QToolBox*>("ToolBox");
    ASSERT_NE(toolBox, nullptr);
    QStringList panels;
    for (int i = 0; i < toolBox->count(); ++i)
        panels << toolBox->itemText(i);
    EXPECT_EQ(panels,
              QStringList({"Library", "Item Classes", "Value Lists", "Debug Environment", "Watchlist"}));
    EXPECT_EQ(toolBox->itemText(toolBox->currentIndex()), "Debug Environment");
    // The debug options list holds 20 entries, with showExistingItem at index 11.
    ASSERT_EQ(window.debugOptions().count(), 20);
    EXPECT_EQ(window.debugOptions().item(11)->text(), "showExistingItem");

    // The initial script is shown, compiled against the host object, and runs on F9.
    EXPECT_EQ(window.editor().lines().value(6), "function Calculate;");
    EXPECT_EQ(window.editor().lineCount(), 12);
    window.action(ActionId::acRun)->trigger();
    const QStringList log = window.logPane().lines();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0], "Processing procedure Calculate");
    EXPECT_FALSE(log.join('\n').contains("Script Error")) << log.join('\n').toStdString();

    // Only when VORN_IDE_SCREENSHOT names a file: a script whose main block adds a string to a
    // number is run, stepped, and the window is saved as an image; nothing is asserted.
    if (const QByteArray shot = qgetenv("VORN_IDE_SCREENSHOT"); !shot.isEmpty()) {
        window.editor().setLines({"var Total: integer;", "function Calculate: integer;", "begin",
                                  "  Total := Total + 42; // the answer", "  Result := Total;", "end;", "",
                                  "begin", "  Total := 'oops' + 1;", "end."});
        window.action(ActionId::acRun)->trigger();
        window.action(ActionId::acStepOver)->trigger(); // the main block fails on line 9
        QApplication::processEvents();
        window.grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(MainWindowTest, RunCalculateCompilesRunsAndLogs) {
    MainWindow window(options());
    window.show();
    EXPECT_TRUE(window.logPane().lines().isEmpty()); // cleared at first show
    window.editor().setLines({"var Total: integer;", "function Calculate: integer;", "begin",
                              "  Total := 40;", "  Result := Total + 2;", "end;", "begin", "end."});
    window.action(ActionId::acRun)->trigger();
    EXPECT_EQ(window.logPane().lines(), QStringList({"Processing procedure Calculate"}));
    // Calculate sets Total to 40 and returns Total + 2, so the last result is 42.
    EXPECT_EQ(window.runController().lastResult().toInt32(), 42);
    // Editor lines count from 0: the assignment at index 3 is marked executable, the var
    // declaration at 0 is not.
    EXPECT_TRUE(window.editor().hasExecutableMark(3));
    EXPECT_FALSE(window.editor().hasExecutableMark(0));

    // An error: logged as "Script Error => ... in row: r, col: c", its line marked.
    window.editor().setLines({"function Calculate;", "begin", "  Missing;", "end;"});
    window.action(ActionId::acRun)->trigger();
    const QStringList lines = window.logPane().lines();
    // One processing line and one error line, no more.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1],
              "Script Error => Unknown identifier or variable is not declared: 'Missing' in row: 3, col: 10")
        << lines[1].toStdString();
    EXPECT_EQ(window.editor().errorLine(), 2);
}

// The window's engine evaluates Boolean operators short-circuit: the right
// operand of "False and ..." and of "True or ..." is never called, in the
// first run and in a run after a recompile alike.
TEST_F(MainWindowTest, RunsEvaluateBooleanOperatorsShortCircuit) {
    // Touch adds one to Calls each time it is called, and Calculate returns Calls after evaluating
    // the condition, so the result is the number of calls.
    MainWindow window(options());
    window.show();
    struct Case {
        const char* condition;
        int calls; // of Touch
    };
    const Case cases[] = {
        {"False and Touch", 0}, {"True or Touch", 0}, {"True and Touch", 1}, {"False or Touch", 1}};
    // The text is changed before every run, so each case compiles afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        window.editor().setLines(
            {"var Calls, Both;", "function Touch: boolean;", "begin", "  Calls := Calls + 1;",
             "  Result := True;", "end;", "function Calculate: integer;", "begin", "  Calls := 0;",
             QStringLiteral("  Both := %1;").arg(c.condition), "  Result := Calls;", "end;"});
        window.action(ActionId::acRun)->trigger();
        EXPECT_FALSE(window.runController().modified()); // compiled for this run
        EXPECT_EQ(window.runController().lastResult().toInt32(), c.calls);
    }
    EXPECT_FALSE(window.logPane().toPlainText().contains("Script Error"))
        << window.logPane().toPlainText().toStdString();
}

TEST_F(MainWindowTest, WritesTheLayoutAndKeepsTheLastProjectPath) {
    {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A configuration holding only a last project path to a file that does not exist and a
        // visibility flag.
        file.write(R"({"lastProjectPath":"/nowhere/p.vornproj","visibleProjectView":true})");
    }
    {
        MainWindow window(options());
        window.show();
        window.setGeometry(40, 50, 900, 700);
        // Nothing is unsaved or running, so close() succeeds without asking and writes the layout.
        EXPECT_TRUE(window.close());
    }
    LayoutStore stored(configPath);
    EXPECT_TRUE(stored.loadError().isEmpty()) << stored.loadError().toStdString();
    // The last project path is kept even though its file is missing.
    EXPECT_EQ(stored.lastProjectPath(), "/nowhere/p.vornproj");
    ASSERT_TRUE(stored.rect(SavedWindow::Main));
    // Only the size is compared, since the window system may move the position.
    EXPECT_EQ(stored.rect(SavedWindow::Main)->size(), QSize(900, 700));
    EXPECT_EQ(questions.asked, 0); // nothing was running
}

TEST_F(MainWindowTest, ExpressionViewAndOptionsDialogKeepTheirPlaceAcrossARestart) {
    QRect viewBounds, optionsBounds;
    {
        MainWindow window(options());
        // The dialog is a child of the window; setOptionsWindow makes its geometry part of the
        // saved layout.
        QDialog optionsDialog(&window);
        window.setOptionsWindow(&optionsDialog);
        window.show();
        window.viewExpressions().setGeometry(30, 40, 500, 400);
        window.viewExpressions().show();
        optionsDialog.setGeometry(60, 70, 450, 350);
        viewBounds = window.viewExpressions().geometry(); // as wide as the view's content lets it be
        optionsBounds = optionsDialog.geometry();
        EXPECT_TRUE(window.close());
    }
    LayoutStore stored(configPath);
    EXPECT_EQ(stored.rect(SavedWindow::ViewExpressions), viewBounds);
    EXPECT_EQ(stored.visible(SavedWindow::ViewExpressions), true);
    EXPECT_EQ(stored.rect(SavedWindow::Options), optionsBounds);

    // A second window over the same configuration restores both rectangles and shows the view
    // again.
    MainWindow window(options());
    QDialog optionsDialog(&window);
    window.setOptionsWindow(&optionsDialog);
    window.show();
    EXPECT_EQ(window.viewExpressions().geometry(), viewBounds);
    EXPECT_TRUE(window.viewExpressions().isVisible());
    EXPECT_EQ(optionsDialog.geometry(), optionsBounds);
}

TEST_F(MainWindowTest, FirstStartOpensTheOptionsDialogAtFirstShow) {
    MainWindowOptions o = options();
    o.openWindowStore = true; // the store file in the temporary data folder
    int optionsShown = 0;
    // Counts calls instead of opening a real dialog.
    o.showOptionsDialog = [&optionsShown] { ++optionsShown; };
    MainWindow window(std::move(o));
    EXPECT_EQ(optionsShown, 0);
    window.show();
    EXPECT_NE(window.windowStore(), nullptr);
    EXPECT_EQ(optionsShown, 0); // opened once the window is on screen
    QCoreApplication::processEvents();
    // One pass of the event loop after show opens the dialog; hiding and showing again does not
    // open it a second time.
    EXPECT_EQ(optionsShown, 1);
    window.hide();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(optionsShown, 1);
}

TEST_F(MainWindowTest, ErrorsOfTheWindowsCreationStayInTheLogAfterItIsShown) {
    {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    MainWindowOptions o = options();
    // The start callback throws while the window is being built; the window must still be created
    // and log the message.
    o.startApplication = [] { throw Exception(QStringLiteral("attempt to write a readonly database")); };
    MainWindow window(std::move(o));
    window.show();
    const QString log = window.logPane().toPlainText();
    // Both the configuration's load error and the start failure are in the log after show.
    EXPECT_TRUE(log.contains(window.layout().loadError())) << log.toStdString();
    EXPECT_TRUE(log.contains("attempt to write a readonly database")) << log.toStdString();
}

// The application object and the window open the same store file; when it
// cannot be opened, its error is in the log once, not once per connection.
TEST_F(MainWindowTest, AStoreThatCannotBeOpenedIsLoggedOnce) {
    // A folder where the store file belongs; an earlier test's store waits aside.
    const QString storeFile = QDir(GetIDEPath()).filePath(QStringLiteral("VORNIDE.sdb"));
    // Restore puts the set-aside store back and removes the folder made in its place, even if an
    // assertion ends the test early.
    const QString aside = storeFile + QStringLiteral(".aside");
    ASSERT_TRUE(!QFileInfo::exists(storeFile) || QFile::rename(storeFile, aside));
    struct Restore {
        QString path, aside;
        ~Restore() {
            QDir(path).removeRecursively();
            if (QFileInfo::exists(aside)) QFile::rename(aside, path);
        }
    } restore{storeFile, aside};
    // A folder at the store file's path makes opening the store fail; the message from a direct
    // attempt is the one to count.
    ASSERT_TRUE(QDir().mkpath(storeFile));
    QString failure;
    try {
        TLocalDatabase store;
    } catch (const Exception& e) {
        failure = e.message();
    }
    ASSERT_FALSE(failure.isEmpty());

    MainWindowOptions o = options();
    o.openWindowStore = true;
    // The application start and the window both open the same store; the log must hold its failure
    // exactly once.
    o.startApplication = [] { TLocalDatabase store; };
    MainWindow window(std::move(o));
    window.show();
    // The window keeps no store when opening it failed.
    EXPECT_EQ(window.windowStore(), nullptr);
    const QString log = window.logPane().toPlainText();
    EXPECT_EQ(log.count(failure), 1) << log.toStdString();
}

TEST_F(MainWindowTest, DamagedConfigurationDoesNotStopStartUp) {
    {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    MainWindow window(options());
    // The load error is known and logged right after construction, before show.
    EXPECT_FALSE(window.layout().loadError().isEmpty());
    EXPECT_TRUE(window.logPane().toPlainText().contains(window.layout().loadError()));
    window.show();
    window.editor().setLines(
        {"function Calculate: integer;", "begin", "  Result := 1;", "end;", "begin", "end."});
    window.action(ActionId::acRun)->trigger();
    // A damaged configuration still leaves a working run: Calculate returns 1.
    EXPECT_EQ(window.runController().lastResult().toInt32(), 1);
}

TEST_F(MainWindowTest, OpensAProjectAndRunsCalculateAgainstItsItem) {
    const QString path = writeProject(
        {"function Calculate;", "begin", "    result := vorn.GetProperty('Ductless Type');", "end;"});
    MainWindow window(options());
    window.show();
    questions.openFile = path;
    window.action(ActionId::acFileLoadProject)->trigger();
    // The title joins the client company and the project path as "VORN IDE - company (path)".
    EXPECT_EQ(window.windowTitle(), "VORN IDE - Acme (" + path + ")");
    EXPECT_EQ(window.editor().lines().value(2), "    result := vorn.GetProperty('Ductless Type');");
    // Loading a project leaves nothing unsaved.
    EXPECT_FALSE(window.hasUnsavedChanges());
    window.action(ActionId::acRun)->trigger();
    const QStringList log = window.logPane().lines();
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], "Processing procedure Calculate");
    // The second log line names the property read and its value.
    EXPECT_TRUE(log[1].contains("Ductless Type") && log[1].contains("Mini split")) << log[1].toStdString();
    EXPECT_EQ(window.runController().lastResult().toString(), "Mini split");
}

TEST_F(MainWindowTest, TheLastProjectIsReopenedAndAProjectWithoutScriptClearsTheEditor) {
    // An empty list joins to an empty script.
    const QString path = writeProject({});
    {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"lastProjectPath", path}}).toJson());
    }
    MainWindow window(options());
    window.show();
    EXPECT_EQ(window.currentProject().clientCompanyName, "Acme");
    // An empty script shows as a single empty line.
    EXPECT_EQ(window.editor().lines(), QStringList({""}));
}

TEST_F(MainWindowTest, BreakpointStopsStepMovesTheExecutionPointAndRunResumes) {
    MainWindow window(options());
    window.show();
    window.editor().setLines({"function Calculate: integer;", "var a;", "begin", "  a := 1;", "  a := a + 1;",
                              "  Result := a * 10;", "end;"});
    // The breakpoint sits at index 3, "a := 1;".
    window.runController().toggleBreakAt(3);
    QList<int> pausedAt;
    answerPauses(window, [&] {
        pausedAt << window.editor().activeLine();
        // While paused, Pause is off and Return from routine is on.
        EXPECT_FALSE(window.action(ActionId::acPause)->isEnabled());
        EXPECT_TRUE(window.action(ActionId::acReturn)->isEnabled());
        // Step over at the first pause, Run at the second: the pauses are at 3 and 4, and the
        // result is (1 + 1) * 10 = 20.
        window.action(pausedAt.size() == 1 ? ActionId::acStepOver : ActionId::acRun)->trigger();
    });
    window.action(ActionId::acRun)->trigger();
    EXPECT_EQ(pausedAt, QList<int>({3, 4}));
    EXPECT_EQ(window.runController().lastResult().toInt32(), 20);
    EXPECT_FALSE(window.runController().running());
    EXPECT_EQ(window.editor().activeLine(), -1); // the run has ended: no execution point is left shown
    EXPECT_TRUE(window.editor().hasBreakpointMark(3));
}

TEST_F(MainWindowTest, ShowExecutionPointScrollsBackToThePausedLine) {
    MainWindow window(options());
    window.show();
    QStringList lines = {"procedure Calculate;", "var a;", "begin", "  a := 1;"};
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("  a := a + 1;");
    lines << "end;";
    window.editor().setLines(lines);
    // The breakpoint is on the first assignment, with 300 more assignments after it to scroll
    // through.
    window.runController().toggleBreakAt(3);
    int firstVisible = -1;
    answerPauses(window, [&] {
        // The author scrolls to the end of the script while paused.
        window.editor().setFirstVisibleLine(280);
        window.action(ActionId::acShowExec)->trigger();
        firstVisible = window.editor().firstVisibleLine();
        window.action(ActionId::acRun)->trigger();
    });
    window.action(ActionId::acRun)->trigger();
    EXPECT_GE(firstVisible, 0);
    // Show Execution Point brings the paused line back, so the first visible line is between 0 and
    // 3.
    EXPECT_LE(firstVisible, 3);
}

TEST_F(MainWindowTest, TraceIntoEntersTheCalleeAndRunUntilReturnLeavesIt) {
    MainWindow window(options());
    window.show();
    window.editor().setLines({"function Twice(x);", "begin", "  Result := x * 2;", "end;", "",
                              "function Calculate;", "begin", "  Result := Twice(4);",
                              "  Result := Result + 1;", "end;"});
    window.runController().toggleBreakAt(7);
    // Indexed by pause count minus one, capped at 2: trace into at the first pause, return at the
    // second, run at any later one.
    const ActionId commands[] = {ActionId::acTraceInto, ActionId::acReturn, ActionId::acRun};
    QList<int> pausedAt;
    answerPauses(window, [&] {
        pausedAt << window.editor().activeLine();
        window.action(commands[std::min<qsizetype>(pausedAt.size() - 1, 2)])->trigger();
    });
    window.action(ActionId::acRun)->trigger();
    ASSERT_GE(pausedAt.size(), 3);
    EXPECT_EQ(pausedAt[0], 7);
    EXPECT_EQ(pausedAt[1], 2); // inside Twice
    EXPECT_GE(pausedAt[2], 7); // back in Calculate
    // Twice(4) gives 8 and the next line adds 1, so 9.
    EXPECT_EQ(window.runController().lastResult().toInt32(), 9);
}

TEST_F(MainWindowTest, WatchesShowTheirValuesAtTheFirstPauseOfARunStartedFromIdle) {
    struct Start {
        ActionId command;
        int breakLine; // -1: none
        const char* shown;
    };
    // Each pauses before its line runs: at "a := a + 1" in Calculate, at the
    // caret's "a := a + 1" in the main block, at the main block's first line.
    const Start starts[] = {
        {ActionId::acRun, 4, "7"}, {ActionId::acRunTo, -1, "3"}, {ActionId::acStepOver, -1, ""}};
    for (const Start& start : starts) {
        SCOPED_TRACE(ActionSpecOf(start.command).name);
        MainWindow window(options());
        window.show();
        window.editor().setLines({"var a;", "function Calculate;", "begin", "  a := 7;", "  a := a + 1;",
                                  "end;", "begin", "  a := 3;", "  a := a + 1;", "end."});
        if (start.breakLine >= 0) window.runController().toggleBreakAt(start.breakLine);
        // Row 8 is where Run To stops; the other two starts ignore the caret.
        window.editor().setCursorPosition(8, 0);
        window.scripter().Watches().Add()->SetExpression("a");
        window.watchList().UpdateList();
        QStringList shown;
        answerPauses(window, [&] {
            shown << window.watchList().topLevelItem(0)->text(1);
            // Reset at the first pause, so each start records exactly one value.
            window.action(ActionId::acReset)->trigger();
        });
        window.action(start.command)->trigger();
        EXPECT_EQ(shown.join(u'|').toStdString(), start.shown);
    }
}

TEST_F(MainWindowTest, WatchesShowTheValuesOfThePauseEachCommandComesTo) {
    // The author's commands arrive as window messages, handled inside the
    // paused run's debug hook; each pause shows the values of its own line.
    MainWindow window(options());
    window.show();
    window.editor().setLines({"var a;", "function Calculate;", "begin", "  a := 7;", "  a := a + 1;",
                              "  a := a * 2;", "  a := a - 1;", "end;"});
    window.runController().toggleBreakAt(3);
    window.runController().toggleBreakAt(6);
    window.scripter().Watches().Add()->SetExpression("a");
    window.watchList().UpdateList();
    // Set directly because this test connects its own handler instead of using answerPauses.
    window.runController().setProcessPendingMessages([] { QCoreApplication::processEvents(); });
    const ActionId commands[] = {ActionId::acStepOver, ActionId::acTraceInto, ActionId::acRun,
                                 ActionId::acRun};
    QStringList shown;
    int lastLine = -1;
    QObject::connect(&window, &MainWindow::debugPaused, &window, [&](bool) {
        const int line = window.editor().activeLine();
        if (line == lastLine) return; // the same pause, again
        lastLine = line;
        shown << QStringLiteral("%1:%2").arg(line).arg(window.watchList().topLevelItem(0)->text(1));
        // The command is queued so it runs from the event processing inside the debug hook after
        // this handler returns, not within the signal.
        QMetaObject::invokeMethod(
            &window,
            [&, command = commands[std::min<qsizetype>(shown.size() - 1, 3)]] {
                window.action(command)->trigger();
            },
            Qt::QueuedConnection);
    });
    window.action(ActionId::acRun)->trigger();
    // Step over 3 to 4 shows 7, trace into 4 to 5 shows 8, run to the breakpoint at 6 shows 16;
    // the last run ends the script.
    EXPECT_EQ(shown.join(u'|').toStdString(), "3:|4:7|5:8|6:16");
}

// Stepping over a routine's last `end` pauses back in the caller, on the
// calling line; the watches show the caller's view there, where the callee's
// local is out of reach.
TEST_F(MainWindowTest, WatchesFollowAStepOutOfARoutine) {
    MainWindow window(options());
    window.show();
    window.editor().setLines({"var g;", "function Inner(a);", "var t;", "begin", "  t := a * 2;",
                              "  Result := t;", "end;", "procedure Calculate;", "begin", "  g := Inner(1);",
                              "  g := g + 1;", "end;"});
    // The breakpoint is on "Result := t;", where t already holds 1 * 2 = 2.
    window.runController().toggleBreakAt(5);
    window.scripter().Watches().Add()->SetExpression("t");
    window.scripter().Watches().Add()->SetExpression("g");
    window.watchList().UpdateList();
    window.runController().setProcessPendingMessages([] { QCoreApplication::processEvents(); });
    QStringList shown;
    int lastLine = -1;
    QObject::connect(&window, &MainWindow::debugPaused, &window, [&](bool) {
        const int line = window.editor().activeLine();
        if (line == lastLine) return;
        lastLine = line;
        shown << QStringLiteral("%1:%2,%3")
                     .arg(line)
                     .arg(window.watchList().topLevelItem(0)->text(1),
                          window.watchList().topLevelItem(1)->text(1));
        QMetaObject::invokeMethod(
            &window,
            [&, command = shown.size() < 4 ? ActionId::acStepOver : ActionId::acRun] {
                window.action(command)->trigger();
            },
            Qt::QueuedConnection);
    });
    window.action(ActionId::acRun)->trigger();
    EXPECT_EQ(shown.join(u'|').toStdString(),
              "5:2,|6:2,|9:(compile error on expression),|10:(compile error on expression),2");
}

TEST_F(MainWindowTest, AWatchCallingARoutineWithABreakpointShowsItsValueAndTheRunGoesOn) {
    MainWindow window(options());
    window.show();
    window.editor().setLines({"var a;", "function Twice(x): integer;", "begin", "  Result := x * 2;", "end;",
                              "function Calculate: integer;", "begin", "  a := 5;", "  Result := a + 1;",
                              "end;"});
    // Breakpoints in Twice's body and at "a := 5;" in Calculate.
    window.runController().toggleBreakAt(3);
    window.runController().toggleBreakAt(8);
    window.scripter().Watches().Add()->SetExpression("Twice(a)");
    window.watchList().UpdateList();
    QStringList pauses;
    answerPauses(window, [&] {
        pauses << QStringLiteral("%1:%2")
                      .arg(window.editor().activeLine())
                      .arg(window.watchList().topLevelItem(0)->text(1));
        // Run on at the first two pauses, reset at a third so the test ends even if one occurs.
        window.action(pauses.size() < 3 ? ActionId::acRun : ActionId::acReset)->trigger();
    });
    window.action(ActionId::acRun)->trigger();
    // Only the pause at 8 is recorded, with Twice(5) = 10: evaluating the watch reaches Twice's
    // breakpoint without pausing, and the run returns 5 + 1 = 6.
    EXPECT_EQ(pauses, QStringList({"8:10"}));
    EXPECT_EQ(window.runController().lastResult().toInt32(), 6);
    EXPECT_FALSE(window.runController().running());
}

TEST_F(MainWindowTest, AWatchAddedForTheSelectedTextKeepsItsNameWhenTheDialogIsCancelled) {
    MainWindow window(options());
    window.show();
    window.editor().setLines({"var Total;", "begin", "end."});
    // Row 0 from column 4 to 9 selects "Total".
    window.editor().setSelection(0, 4, 0, 9);
    // The watch dialog is modal; the zero timer fires inside its event loop and rejects it once it
    // is the active modal widget.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<WatchPropertiesDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    window.action(ActionId::acAddWatch)->trigger();
    ASSERT_EQ(window.watchList().topLevelItemCount(), 1);
    EXPECT_EQ(window.watchList().topLevelItem(0)->text(0), "Total");
    // The watch is kept under the selected name; with no run its value reads "(process not
    // accessible)".
    EXPECT_EQ(window.watchList().topLevelItem(0)->text(1), "(process not accessible)");
}

TEST_F(MainWindowTest, HandleStateLogsTheStateObject) {
    MainWindow window(options());
    window.show();
    window.editor().setLines({"function HandleState;", "begin", "  State.isCompleted := true;",
                              "  State.leftButtonText := 'Go';", "end;"});
    window.action(ActionId::acRunHandleState)->trigger();
    const QStringList log = window.logPane().lines();
    // Fourteen lines: processing, a header, then one line per State field; only some are checked.
    ASSERT_EQ(log.size(), 14) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], "Processing function HandleState");
    EXPECT_EQ(log[1], "HandleState state object: ");
    EXPECT_EQ(log[2], "State.isCompleted = True");
    EXPECT_EQ(log[8], "State.leftButtonText = Go");
}

TEST_F(MainWindowTest, YesToStartAgainWhilePausedRestartsWithTheNewText) {
    MainWindow window(options());
    window.show();
    window.editor().setLines({"function Calculate: integer;", "begin", "  Result := 1;", "end;"});
    window.runController().toggleBreakAt(2);
    int pauses = 0;
    answerPauses(window, [&] {
        if (++pauses > 1) return window.action(ActionId::acReset)->trigger(); // must not stop again
        window.editor().setLines({"function Calculate: integer;", "begin", "  Result := 2;", "end;"});
        questions.answer = Answer::Yes;
        // Running while paused with a changed text asks whether to start again; Yes restarts with
        // the new text, so the result is 2, the processing line appears twice and nothing fails to
        // compile.
        window.action(ActionId::acRun)->trigger();
    });
    window.action(ActionId::acRun)->trigger();
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(questions.questions.contains("Script source has been modified. Start again?"));
    EXPECT_EQ(window.runController().lastResult().toInt32(), 2);
    const QString log = window.logPane().toPlainText();
    EXPECT_EQ(log.count("Processing procedure Calculate"), 2) << log.toStdString();
    EXPECT_FALSE(log.contains("Cannot compile")) << log.toStdString();
}

// Given by "Step over", Yes starts the paused routine again and stops at its
// first line; "Run until return" cannot start it again and the log says so.
TEST_F(MainWindowTest, YesToStartAgainFromAStepStartsTheRoutineAgainOrSaysItStopped) {
    const struct {
        ActionId command;
        QList<int> pausedAt;
        int processing; // "Processing procedure Calculate" lines
        bool stopped;   // the log says the run was stopped
    } cases[] = {
        {ActionId::acStepOver, {3, 2, 3}, 2, false},
        {ActionId::acReturn, {3}, 1, true},
    };
    for (const auto& c : cases) {
        MainWindow window(options());
        window.show();
        // Result := 1 then Result + 1, with the breakpoint on the second assignment.
        window.editor().setLines(
            {"function Calculate: integer;", "begin", "  Result := 1;", "  Result := Result + 1;", "end;"});
        window.runController().toggleBreakAt(3);
        QList<int> pausedAt;
        answerPauses(window, [&] {
            pausedAt << window.editor().activeLine();
            // After the first pause every later one simply runs on.
            if (pausedAt.size() > 1) return window.action(ActionId::acRun)->trigger();
            // The line is edited in place, as typing does: the breakpoint mark stays.
            window.editor().setSelection(3, 0, 3, int(window.editor().lines()[3].size()));
            window.editor().replaceSelectedText(QStringLiteral("  Result := Result + 10;"));
            questions.answer = Answer::Yes;
            // Step Over with Yes restarts Calculate and pauses at its first statement, then Run
            // stops at the breakpoint again; Return from routine ends the run and logs that it was
            // stopped.
            window.action(c.command)->trigger();
        });
        window.action(ActionId::acRun)->trigger();
        const QString log = window.logPane().toPlainText();
        EXPECT_EQ(pausedAt, c.pausedAt) << log.toStdString();
        EXPECT_EQ(log.count("Processing procedure Calculate"), c.processing) << log.toStdString();
        EXPECT_EQ(log.contains("The script was changed: its run was stopped. F9 starts it again."), c.stopped)
            << log.toStdString();
        EXPECT_FALSE(window.runController().running());
        EXPECT_EQ(window.editor().activeLine(), -1);
        if (!c.stopped) {
            // The edited line adds 10 to 1, so 11.
            EXPECT_EQ(window.runController().lastResult().toInt32(), 11);
        }
    }
}

TEST_F(MainWindowTest, PauseAndResetReachAnEndlessLoop) {
    MainWindow window(options());
    window.show();
    window.editor().setLines(
        {"function Calculate;", "var n;", "begin", "  while true do n := n + 1;", "end;"});
    // Given while the loop runs: the window gets control every so many instructions.
    QMetaObject::invokeMethod(
        &window, [&window] { window.action(ActionId::acPause)->trigger(); }, Qt::QueuedConnection);
    int pausedAt = -1;
    answerPauses(window, [&] {
        pausedAt = window.editor().activeLine();
        window.action(ActionId::acReset)->trigger();
    });
    window.action(ActionId::acRun)->trigger();
    // The pause lands inside the loop, on the while line.
    EXPECT_EQ(pausedAt, 3);
    EXPECT_FALSE(window.runController().running());
    EXPECT_EQ(window.editor().activeLine(), -1);
}

TEST_F(MainWindowTest, SaveWritesWhatTheScriptChanged) {
    const QString path =
        writeProject({"function Calculate;", "begin", "  VORN.SetProperty('Size', 12);", "end;"});
    MainWindow window(options());
    window.show();
    window.loadProject(path);
    window.action(ActionId::acRun)->trigger();
    // The script's SetProperty changes the project, so it has unsaved changes.
    EXPECT_TRUE(window.hasUnsavedChanges());
    window.action(ActionId::acSave)->trigger();
    EXPECT_FALSE(window.hasUnsavedChanges());
    TProject saved;
    saved.LoadFromDiskFile(path);
    // The saved file holds the written value and the editor's script.
    EXPECT_EQ(saved.areaItemData.at("Size")->valueDouble, 12);
    EXPECT_EQ(saved.currentScript, window.editorScript());

    // A script cannot make the project unsavable.
    window.editor().setLines({"function Calculate;", "var big;", "begin", "  big := 1e308;",
                              "  VORN.SetProperty('Size', big * 10);", "end;"});
    // 1e308 times 10 overflows to infinity, which SetProperty refuses with a script error; the
    // project can still be saved.
    window.action(ActionId::acRun)->trigger();
    EXPECT_TRUE(window.logPane().toPlainText().contains(
        "Script Error => VORN.SetProperty('Size'): the value is not a finite number"))
        << window.logPane().toPlainText().toStdString();
    EXPECT_TRUE(window.save());
}

TEST_F(MainWindowTest, CloseAsksAfterAnEditAndYesWithoutAFileGoesToSaveAs) {
    MainWindow window(options());
    window.show();
    EXPECT_FALSE(window.hasUnsavedChanges());
    window.editor().setLines({"function Calculate;", "begin", "end;"});
    // Cancel keeps the window open.
    questions.answer = Answer::Cancel;
    EXPECT_FALSE(window.close());
    EXPECT_EQ(questions.questions.value(0),
              "The project has unsaved changes.\r\nDo you want to save them now?");
    // Yes for a project without a file leads to Save As, which answers with saveFile.
    questions.answer = Answer::Yes;
    questions.saveFile = dir.filePath(QStringLiteral("new.vornproj"));
    EXPECT_TRUE(window.close());
    TProject saved;
    saved.LoadFromDiskFile(questions.saveFile);
    // The saved script joins the editor lines with CRLF.
    EXPECT_EQ(saved.currentScript, "function Calculate;\r\nbegin\r\nend;");
}

TEST_F(MainWindowTest, AFileThatCannotBeReadLeavesTheOpenProjectAndItsFile) {
    const QString path = writeProject({"function Calculate;", "begin", "end;"});
    MainWindow window(options());
    window.show();
    window.loadProject(path);
    const QString broken = dir.filePath(QStringLiteral("broken.vornproj"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"clientCompanyName":"Bolt","comment":)");
    file.close();
    window.loadProject(broken);
    // One message reports the unreadable file; the open project, its path and the title are
    // unchanged.
    EXPECT_EQ(questions.messages.size(), 1);
    EXPECT_EQ(window.currentProject().fileName, path);
    EXPECT_EQ(window.currentProject().clientCompanyName, "Acme");
    EXPECT_TRUE(window.windowTitle().contains(path)) << window.windowTitle().toStdString();

    // The edit goes into the open project's file; the unreadable one stays as it was.
    window.editor().setLines({"function Calculate;", "begin", "  VORN.SetProperty('Size', 4);", "end;"});
    window.action(ActionId::acRun)->trigger();
    // Size is still found, as a property of the project that stayed open.
    EXPECT_FALSE(window.logPane().toPlainText().contains("property not found"));
    EXPECT_TRUE(window.save());
    TProject saved;
    saved.LoadFromDiskFile(path);
    EXPECT_EQ(saved.areaItemData.at("Size")->valueDouble, 4);
    EXPECT_EQ(saved.currentScript, window.editorScript());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The unreadable file keeps its exact bytes.
    EXPECT_EQ(file.readAll(), QByteArray(R"({"clientCompanyName":"Bolt","comment":)"));
}

TEST_F(MainWindowTest, LoadingOrClosingWhilePausedUnwindsTheRunFirst) {
    const QString path = writeProject({"function Calculate;", "begin", "end;"});
    MainWindow window(options());
    window.show();
    window.editor().setLines({"function Calculate: integer;", "begin", "  Result := 5;", "end;"});
    // The editor is unmodified, so loading asks no save question.
    window.editor().setModified(false);
    window.runController().toggleBreakAt(2);
    bool projectChangedWhilePaused = false;
    answerPauses(window, [&] {
        window.loadProject(path);
        // Loading from inside the pause first ends the run, so the project is not yet switched
        // when this is read.
        projectChangedWhilePaused = window.currentProject().clientCompanyName == "Acme";
    });
    window.action(ActionId::acRun)->trigger();
    EXPECT_FALSE(projectChangedWhilePaused);
    EXPECT_FALSE(window.runController().running());
    EXPECT_EQ(window.currentProject().clientCompanyName, "Acme");
    EXPECT_EQ(window.editor().lines(), QStringList({"function Calculate;", "begin", "end;"}));

    // Closing while paused: the termination question, then the window goes once the run has ended.
    window.editor().setLines({"function Calculate: integer;", "begin", "  Result := 5;", "end;"});
    window.editor().setModified(false);
    window.currentProject().isChanged = false;
    window.runController().toggleBreakAt(2);
    questions.answer = Answer::Yes;
    bool stillVisibleWhilePaused = false;
    // Drops the earlier handler so it does not load the project again.
    QObject::disconnect(&window, &MainWindow::debugPaused, nullptr, nullptr);
    answerPauses(window, [&] {
        window.close();
        stillVisibleWhilePaused = window.isVisible();
    });
    window.action(ActionId::acRun)->trigger();
    // Delivers the close that waited for the run to end.
    QCoreApplication::processEvents();
    EXPECT_TRUE(stillVisibleWhilePaused);
    EXPECT_TRUE(questions.questions.contains("Script debug session in progress. Terminate?"));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, ScriptFromTheClipboardWhilePausedIsTakenWholeAndRunsNext) {
    MainWindow window(options());
    window.show();
    const QStringList copied{"function Calculate: integer;", "begin", "  Result := 7;", "end;"};
    window.editor().setLines(copied);
    // The flag is on only while copying, so the copied content carries it checked.
    window.currentProject().evaluateOnAddToArea = true;
    window.action(ActionId::acCopyToClipboard)->trigger();
    window.currentProject().evaluateOnAddToArea = false;
    window.editor().setLines({"function Calculate: integer;", "begin", "  Result := 1;", "end;"});
    window.runController().toggleBreakAt(2);
    QListWidgetItem* flag = window.debugOptions().findItems("evaluateOnAddToArea", Qt::MatchExactly).value(0);
    ASSERT_NE(flag, nullptr);
    int pauses = 0;
    answerPauses(window, [&] {
        // After the restart, later pauses just run on.
        if (++pauses > 1) return window.action(ActionId::acRun)->trigger();
        window.action(ActionId::acGetScriptFromClipboard)->trigger();
        questions.answer = Answer::Yes; // start again with the new text
        window.action(ActionId::acRun)->trigger();
    });
    window.action(ActionId::acRun)->trigger();
    const QString log = window.logPane().toPlainText();
    EXPECT_FALSE(log.contains("Cannot change")) << log.toStdString();
    EXPECT_EQ(window.editor().lines(), copied);
    // Taking the clipboard script also takes its flag into the debug options list.
    EXPECT_EQ(flag->checkState(), Qt::Checked);
    // The clipboard script returns 7.
    EXPECT_EQ(window.runController().lastResult().toInt32(), 7);
}

TEST_F(MainWindowTest, ExpressionsPutIntoTheScriptWhilePausedRunNext) {
    MainWindow window(options());
    window.show();
    window.editor().setLines({"function Calculate: integer;", "begin", "  Result := 1;", "end;"});
    window.runController().toggleBreakAt(2);
    // One literal expression, "7".
    const auto expressions = shapes::fromJsonText<shapes::Expressions>(
        "{\"_expressions\":[{\"_type\":\"literal\",\"_literal\":\"7\"}]}");
    TFormViewExpressions& view = window.viewExpressions();
    view.item = expressions.get();
    view.id = "Internal.SExpressions.S1";
    view.Present();
    int pauses = 0;
    answerPauses(window, [&] {
        if (++pauses > 1) return window.action(ActionId::acRun)->trigger();
        view.convertAllAndPutIntoScript();
        questions.answer = Answer::Yes; // start again with the new text
        window.action(ActionId::acRun)->trigger();
    });
    window.action(ActionId::acRun)->trigger();
    view.close();
    const QString log = window.logPane().toPlainText();
    EXPECT_FALSE(log.contains("Cannot change")) << log.toStdString();
    // Putting the expressions into the script replaces the editor text with a generated Calculate,
    // and the restarted run compiled exactly that text.
    EXPECT_EQ(window.editor().lines().value(0), "function Calculate;");
    EXPECT_EQ(window.scripter().SourceCode(), window.editor().lines());
}

TEST_F(MainWindowTest, AnSExpressionSlotHoldingNullShowsAnEmptyExpressionView) {
    MainWindow window(options());
    window.show();
    auto* grid = window.findChild<KeyValueGrid*>("vleSExpressions");
    auto* viewUse = window.findChild<QAction*>("pmExpressionsViewUse");
    ASSERT_TRUE(grid && viewUse);
    // Row 0 holds an expression set with isJSONResult true; row 1 holds JSON null.
    grid->model().setRows(
        {{"Internal.Sexpressions1", R"({"isJSONResult":true,"_expressions":[{"_operator":"=","_operand1":)"
                                    R"({"_type":"literal","_literal":"7"}}]})"},
         {"Internal.Sexpressions2", "null"}});
    TFormViewExpressions& view = window.viewExpressions();
    grid->selectRow(0);
    viewUse->trigger();
    // The first row's set shows its single expression.
    ASSERT_EQ(view.expressionList().count(), 1);

    grid->selectRow(1);
    viewUse->trigger();
    EXPECT_EQ(view.windowTitle(), "Content of Internal.Sexpressions2");
    EXPECT_EQ(view.flagList().count(), 0);
    EXPECT_EQ(view.expressionList().count(), 0);
    EXPECT_EQ(view.parseTree().topLevelItemCount(), 0);
    EXPECT_EQ(view.scriptEditor().lines().join(""), "");
    view.convertAllAndPutIntoScript();
    EXPECT_FALSE(window.currentProject().isJSONResult)
        << "no check mark of the set shown before reaches the project";
    view.close();
}

TEST_F(MainWindowTest, ScriptsPutIntoTheEditorKeepTheirTrailingBlanks) {
    MainWindow window(options());
    window.show();
    // The script's second line is "begin" followed by three blanks.
    const QString sexpressions =
        "{\"_scriptExpressions\":[{\"script\":\"function Calculate;\\r\\nbegin   \\r\\nend;\"}]}";
    const auto expressions = shapes::fromJsonText<shapes::Expressions>(sexpressions);
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"expression view",
         [&] {
             TFormViewExpressions& view = window.viewExpressions();
             view.item = expressions.get();
             view.id = "Internal.SExpressions.S1";
             view.Present();
             view.convertAllAndPutIntoScript();
             view.close();
         }},
        {"use as get",
         [&] {
             auto* grid = window.findChild<KeyValueGrid*>("vleDebugProperties");
             grid->model().setRows({{"Internal.SExpressions.S1", sexpressions}});
             grid->selectRow(0);
             // Starts from an unmodified editor before taking the property as a get.
             window.editor().setModified(false);
             window.action(ActionId::acUseSelectedProperty)->trigger();
         }},
    };
    for (const auto& [name, put] : ways) {
        // The caret leaves a line of the old text; the new text is not trimmed there.
        window.editor().setLines({"a;", "b;", "c;"});
        QCoreApplication::processEvents();
        window.editor().setCursorPosition(1, 1);
        QCoreApplication::processEvents();
        put();
        QCoreApplication::processEvents();
        // Both ways must keep the three trailing blanks of "begin   ".
        EXPECT_EQ(window.editor().lines(), QStringList({"function Calculate;", "begin   ", "end;"})) << name;
    }
}

TEST_F(MainWindowTest, CompletionOffersTheHostObjectsMembersAndInsertsTheBareName) {
    MainWindow window(options());
    window.show();
    EditorServices& services = window.editorServices();
    EXPECT_FALSE(services.wordList().isEmpty());
    // Create, Free and Destroy are kept out of the word list in any case.
    for (const char* left : {"Create", "Free", "Destroy"})
        EXPECT_FALSE(services.wordList().contains(QString::fromLatin1(left), Qt::CaseInsensitive)) << left;

    window.editor().setLines({"function Calculate;", "begin", "  vorn.", "end;"});
    // The caret stands right after "vorn.".
    window.editor().setCursorPosition(2, 7);
    int preselect = -1;
    const QStringList entries = services.completionAtCaret(preselect);
    const auto getProperty = std::find_if(entries.begin(), entries.end(), [](const QString& entry) {
        return entry.startsWith("function GetProperty");
    });
    ASSERT_NE(getProperty, entries.end()) << entries.join('\n').toStdString();
    // Completion compiles the current text for its own use, so the next run must compile it again.
    EXPECT_TRUE(window.runController().modified()); // the next run compiles the text afresh
    EXPECT_TRUE(getProperty->endsWith("?4"));       // the image of a method
    services.acceptCompletion(*getProperty);
    EXPECT_EQ(window.editor().lines().value(2), "  vorn.GetProperty");
    // InsertedName takes just the member name from an entry's text.
    EXPECT_EQ(InsertedName("property items: TDataAccessorUtilityList"), "items");

    window.editor().setLines({"function Calculate;", "begin", "  vorn.GetProperty(", "end;"});
    // Column 19 is right after the opening parenthesis, where a parameter hint is expected.
    window.editor().setCursorPosition(2, 19);
    EXPECT_FALSE(services.parameterHintAtCaret().isEmpty());

    // A block opened with begin gets its end.
    window.editor().setLines({"procedure Go;", "begin", ""});
    window.editor().setCursorPosition(2, 0);
    // The block gets an indented empty line and its end; a second call inside the closed block
    // does nothing.
    EXPECT_TRUE(services.completeBlockEnd());
    EXPECT_EQ(window.editor().lines(), QStringList({"procedure Go;", "begin", "    ", "end;"}));
    window.editor().setCursorPosition(2, 4);
    EXPECT_FALSE(services.completeBlockEnd());

    // Trailing blanks go from a line the caret leaves, not from a text put in whole.
    window.editor().setLines({"a := 1;   ", "    ", "b := 2;"});
    QCoreApplication::processEvents(); // the editor reports caret moves when it updates
    window.editor().setCursorPosition(0, 3);
    QCoreApplication::processEvents();
    window.editor().setCursorPosition(2, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.editor().lines(), QStringList({"a := 1;", "    ", "b := 2;"}));
}

TEST_F(MainWindowTest, TheListOpenedByAPeriodFollowsTheNameTypedAndEnterTakesIt) {
    MainWindow window(options());
    window.show();
    ScriptEditor& editor = window.editor();
    editor.setLines({"function Calculate;", "begin", "  vorn", "end;"});
    editor.setCursorPosition(2, 6);
    // Each character is sent as a key press carrying it as text; a CR is sent as Return with no
    // text.
    const auto type = [&editor](const QString& keys) {
        for (const QChar key : keys) {
            QKeyEvent press(QEvent::KeyPress,
                            key == u'\r' ? int(Qt::Key_Return) : int(key.toUpper().unicode()), Qt::NoModifier,
                            key == u'\r' ? QString() : QString(key));
            QCoreApplication::sendEvent(&editor, &press);
            // What the key left queued runs before the next key, as it would
            // for keys that come through the event queue.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
        }
    };
    type(QStringLiteral("."));
    // The period opens the completion list.
    ASSERT_TRUE(editor.isListActive());
    type(QStringLiteral("GetPro\r"));
    EXPECT_EQ(editor.lines().value(2), "  vorn.GetProperty");

    // An entry taken for a name is preselected the next time that name is typed.
    editor.setLines({"function Calculate;", "begin", "  vorn", "end;"});
    editor.setCursorPosition(2, 6);
    type(QStringLiteral(".GetPro"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&editor, &down);
    type(QStringLiteral("\r"));
    // Down moves from the preselected GetProperty to GetPropertyGlobal, and that choice is
    // remembered for "GetPro".
    EXPECT_EQ(editor.lines().value(2), "  vorn.GetPropertyGlobal");
    editor.setLines({"function Calculate;", "begin", "  vorn", "end;"});
    editor.setCursorPosition(2, 6);
    type(QStringLiteral(".GetPro\r"));
    EXPECT_EQ(editor.lines().value(2), "  vorn.GetPropertyGlobal");
    // The same for the whole list of members, whose texts begin with their kinds.
    editor.setLines({"function Calculate;", "begin", "  vorn", "end;"});
    editor.setCursorPosition(2, 6);
    type(QStringLiteral("."));
    // Three Downs from the whole list; whatever entry they reach must come first when the list
    // opens again.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendEvent(&editor, &down);
    type(QStringLiteral("\r"));
    const QString taken = editor.lines().value(2);
    editor.setLines({"function Calculate;", "begin", "  vorn", "end;"});
    editor.setCursorPosition(2, 6);
    type(QStringLiteral(".\r"));
    EXPECT_EQ(editor.lines().value(2), taken);
}

} // namespace
} // namespace vorn::ide

namespace vorn::ide {
namespace {

TEST_F(MainWindowTest, GlobalPropertiesAScriptDeletesLeaveTheirGrid) {
    MainWindow window(options());
    window.show();
    // Three global properties, shown in this order before any script runs.
    window.currentProject().FGlobalScriptProperties->items = {{"A", "1"}, {"Total", "2"}, {"C", "3"}};
    window.debugPanes().fill();
    auto* grid = window.findChild<KeyValueGrid*>("vleGlobalProperties");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model().rows().size(), 3u);
    struct Case {
        const char* statement;
        KeyValueRows shown;
    };
    const Case cases[] = {
        {"  VORN.GlobalPropertyDelete('total');", {{"A", "1"}, {"C", "3"}}},
        {"  VORN.GlobalPropertyDeleteAll;", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        window.editor().setLines({"function Calculate;", "begin", c.statement, "end;"});
        window.action(ActionId::acRun)->trigger();
        EXPECT_EQ(grid->model().rows(), c.shown);
    }
}

TEST_F(MainWindowTest, PanesShowTheProjectAndSelectItemTakesTheChoice) {
    MainWindow window(options());
    window.show();
    TProject& project = window.currentProject();
    auto name = std::make_shared<TResult>();
    name->dataType = TResultDatatype::rdtString;
    name->valueString = "Lamp";
    auto item = std::make_shared<TResultDictionary>();
    item->add("Internal.Name", name);
    const QUuid id = QUuid::createUuid();
    // The item is stored in the project under a new id, so the dialog can offer it.
    project.areaItemsData.add(id, item);

    // The select dialog is modal; the zero timer chooses the item by id and accepts it.
    QTimer::singleShot(0, [id] {
        auto* dialog = qobject_cast<TFormSelectItem*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->chooseProjectItem(id);
        dialog->accept();
    });
    window.findChild<QPushButton*>("btnSelectItem")->click();
    // The current item data becomes the chosen item's own entry, not a copy, and the project
    // counts as changed.
    EXPECT_EQ(project.areaItemData.find("Internal.Name")->get(), name.get());
    EXPECT_TRUE(project.isChanged);
    auto* grid = window.findChild<KeyValueGrid*>("vleDebugProperties");
    ASSERT_EQ(grid->model().rows().size(), 1u);
    EXPECT_EQ(grid->model().rows()[0], (KeyValueRow{"Internal.Name", "Lamp"}));

    // A script's write shows in its row.
    window.editor().setLines(
        {"function Calculate;", "begin", "  VORN.SetProperty('Internal.Name', 'Spot');", "end;"});
    window.action(ActionId::acRun)->trigger();
    // After the run, the grid row shows the value the script wrote.
    EXPECT_EQ(grid->model().rows()[0], (KeyValueRow{"Internal.Name", "Spot"}));

    window.action(ActionId::acViewWatch)->trigger();
    auto* toolBox = window.findChild<QToolBox*>("ToolBox");
    // View Watch switches the tool box to the watch list.
    EXPECT_EQ(toolBox->itemText(toolBox->currentIndex()), "Watchlist");
}

} // namespace
} // namespace vorn::ide
