// The main window's generator, clipboard and snippet commands through its
// real actions, editor and clipboard (offscreen).

#include "ide/main_window.h"

#include "domain/json/expression_shapes.h"
#include "ide/bulk_row_dialogs.h"
#include "ide/class_mapping_dialogs.h"
#include "ide/key_value_grid.h"
#include "ide/library_browser.h"
#include "ide/script_editor.h"
#include "ide/tool_windows.h"
#include "ide/view_expressions.h"
#include "project/script_generators.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace vorn::ide {
namespace {

class RecordingQuestions : public UserQuestions {
public:
    Answer answer = Answer::Yes;
    QStringList asked;
    QStringList messages;
    // The prompt text is logged before answering, so tests can count prompts, such as the single
    // one expected after the editor text was edited.
    Answer askYesNoCancel(const QString& text) override {
        asked << text;
        return answer;
    }
    void showMessage(const QString& text) override { messages << text; }
};

// Each test gets a fresh MainWindow whose configuration file lives in its own temporary directory,
// and whose questions go to the recorder. Members are destroyed in reverse order, so window goes
// before questions and dir, which it points into.
class ScriptCommandsTest : public ::testing::Test {
protected:
    ScriptCommandsTest() {
        MainWindowOptions o;
        o.configurationPath = dir.filePath(QStringLiteral("configuration.json"));
        o.questions = &questions;
        o.openWindowStore = false;
        window = std::make_unique<MainWindow>(std::move(o));
    }
    // Asserts that the action is enabled before firing it, and the failure message names the
    // action's objectName. ASSERT_TRUE inside a void helper returns only from the helper, so the
    // calling test keeps running after such a failure.
    void trigger(ActionId id) {
        QAction* a = window->action(id);
        ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        a->trigger();
    }
    ScriptEditor& editor() { return window->editor(); }
    // The application clipboard is shared by the whole process, so each test sets its text before
    // a command reads it.
    QClipboard& clipboard() { return *QApplication::clipboard(); }
    // Replaces every row of the debug property grid with one key/value row and selects it.
    // Property commands act only on a selected row, not on a merely current one.
    void selectProperty(const QString& key, const QString& value) {
        auto* grid = window->findChild<KeyValueGrid*>("vleDebugProperties");
        grid->model().setRows({{key, value}});
        grid->selectRow(0);
    }

    QTemporaryDir dir;
    RecordingQuestions questions;
    std::unique_ptr<MainWindow> window;
};

// Each skeleton generator replaces the whole editor text, and the scripter's source is kept equal
// to the editor lines after each one.
TEST_F(ScriptCommandsTest, SkeletonsReplaceEditorAndEngineSource) {
    trigger(ActionId::acCreateAuditScriptInterface);
    ASSERT_EQ(editor().lineCount(), 35);
    EXPECT_EQ(editor().lines().value(2), "function HandleState;");
    EXPECT_EQ(window->scripter().SourceCode(), editor().lines());
    trigger(ActionId::actCreateExpressionScriptInterface);
    EXPECT_EQ(editor().lineCount(), 26);
    EXPECT_EQ(window->scripter().SourceCode(), editor().lines());
    // The caret put at the start trims no blanks from the lines it passes.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor().lines(), ExpressionScriptInterfaceLines());
}

TEST_F(ScriptCommandsTest, ACommandThatReplacesTheScriptIsTakenBackByUndo) {
    // One JSON text serves every command: the top-level "script" key feeds the audit clipboard
    // command, and the "_scriptExpressions" array feeds the other clipboard command and the
    // SExpressions row.
    const char* script = "{\"script\":\"begin end.\",\"_scriptExpressions\":[{\"script\":\"begin end.\"}]}";
    const std::function<void()> commands[] = {
        [&] { trigger(ActionId::acCreateAuditScriptInterface); },
        [&] { trigger(ActionId::actCreateExpressionScriptInterface); },
        [&] {
            clipboard().setText(script);
            trigger(ActionId::acGetScriptFromClipboard);
        },
        [&] {
            clipboard().setText(script);
            trigger(ActionId::acGetAuditScriptFromClipboard);
        },
        [&] {
            selectProperty("Internal.SExpressions.S1", script);
            trigger(ActionId::acUseSelectedProperty);
        },
    };
    const QStringList typed{"begin", "  ShowMessage('not saved');", "end."};
    for (const auto& command : commands) {
        // The typed text goes in as an edit, so undoing once after the command must bring back
        // exactly these three lines. The command's replacement therefore has to be a single undo
        // step.
        editor().setLines({});
        editor().insert(typed.join("\r\n"));
        command();
        // This guards against a command that changed nothing, which would let the undo check pass
        // trivially.
        ASSERT_NE(editor().lines(), typed);
        editor().undo();
        EXPECT_EQ(editor().lines(), typed);
    }
}

TEST_F(ScriptCommandsTest, ClipboardCommandsRoundTrip) {
    editor().setLines({"begin", "  ShowMessage('x');", "end."});
    const QStringList original = editor().lines();
    // The flag is set before copying and cleared before reading back. Finding it true again proves
    // the flag travels inside the clipboard JSON and is restored from it.
    window->currentProject().evaluateOnAddToArea = true;
    trigger(ActionId::acCopyToClipboard);
    EXPECT_TRUE(clipboard().text().contains("\"_scriptExpressions\""));
    editor().setLines({"changed"});
    window->currentProject().evaluateOnAddToArea = false;
    trigger(ActionId::acGetScriptFromClipboard);
    EXPECT_EQ(editor().lines(), original);
    EXPECT_EQ(window->scripter().SourceCode(), original);
    EXPECT_TRUE(window->currentProject().evaluateOnAddToArea);

    // The audit-step form is told apart by its "scriptID" key. Reading it back also stores the
    // editor lines, joined with CRLF, as the project's currentScript.
    trigger(ActionId::acCopyAuditStepScriptToClipboard);
    EXPECT_TRUE(clipboard().text().contains("\"scriptID\""));
    editor().setLines({"changed"});
    trigger(ActionId::acGetAuditScriptFromClipboard);
    EXPECT_EQ(editor().lines(), original);
    EXPECT_EQ(window->currentProject().currentScript, original.join("\r\n"));

    // A script copied elsewhere with bare line feeds takes the editor's line breaks.
    clipboard().setText("{\"_scriptExpressions\":[{\"script\":\"begin\\n  x;\\nend.\"}]}");
    trigger(ActionId::acGetScriptFromClipboard);
    EXPECT_EQ(editor().text(), "begin\r\n  x;\r\nend.");
    // A lone carriage return is normalised to CRLF as well, not only a bare line feed.
    clipboard().setText("{\"script\":\"begin\\r  y;\\nend.\"}");
    trigger(ActionId::acGetAuditScriptFromClipboard);
    EXPECT_EQ(editor().text(), "begin\r\n  y;\r\nend.");
    editor().setLines(original);

    // Text that is not a script leaves everything as it was.
    clipboard().setText("not json");
    trigger(ActionId::acGetScriptFromClipboard);
    EXPECT_EQ(editor().lines(), original);
    // Exactly one message is expected: the refusal of the non-JSON text, with no other prompt
    // along the way.
    EXPECT_EQ(questions.messages.size(), 1);
}

TEST_F(ScriptCommandsTest, FlagsFromTheClipboardAreOfferedForSavingAndAnAuditScriptChangesNone) {
    editor().setModified(false);
    window->currentProject().isChanged = false;
    // The clipboard set holds no expressions but does carry a flag. Although the editor is
    // unmodified and isChanged is false, taking the flag over must still count as an unsaved
    // change.
    clipboard().setText("{\"isJSONResult\":true,\"_scriptExpressions\":[]}");
    trigger(ActionId::acGetScriptFromClipboard);
    EXPECT_TRUE(window->currentProject().isJSONResult);
    EXPECT_TRUE(window->hasUnsavedChanges()) << "closing must offer to save the flags taken over";

    // The other command's clipboard form is refused, not read as a set without flags.
    trigger(ActionId::acCopyAuditStepScriptToClipboard);
    trigger(ActionId::acGetScriptFromClipboard);
    EXPECT_TRUE(window->currentProject().isJSONResult);
    // Only this message is expected, which shows the first read succeeded silently and the refused
    // read left isJSONResult untouched.
    EXPECT_EQ(questions.messages, QStringList({"The clipboard holds no script data."}));
}

TEST_F(ScriptCommandsTest, InsertsAtTheCaretThroughTheClipboard) {
    editor().setLines({"begin", "end."});
    editor().setCursorPosition(1, 0);
    clipboard().setText("a\nit's\nb");
    trigger(ActionId::actInsertStringListAsArray);
    EXPECT_EQ(editor().lines(),
              QStringList({"begin", "   Arr := [", "'a',", "'it\"s',", "'b',", "   ];", "end."}));
    EXPECT_EQ(clipboard().text(), "   Arr := [\n'a',\n'it\"s',\n'b',\n   ];\n");

    editor().setLines({""});
    // Only the key is used: it goes into a GetProperty call, then a SetProperty call, while the
    // value 60 does not appear.
    selectProperty("Item.Watts", "60");
    trigger(ActionId::acUseSelectedProperty);
    EXPECT_EQ(editor().text(), "VORN.GetProperty('Item.Watts')");
    editor().setLines({""});
    trigger(ActionId::acSelectedPropertyUseSet);
    EXPECT_EQ(editor().text(), "VORN.SetProperty('Item.Watts', newValue)");

    auto* lists = window->findChild<QListWidget*>("lbValueLists");
    // The apostrophe is inserted unescaped, exactly as the list entry shows it.
    lists->addItem("Lamp's types");
    lists->setCurrentRow(0);
    editor().setLines({""});
    trigger(ActionId::acVLUse);
    EXPECT_EQ(editor().text(), "Lamp's types") << "the name goes in as the list shows it";

    auto* library = window->findChild<QTreeWidget*>("tvLibraryBrowser");
    // The library browser must already be populated when the window is built.
    ASSERT_GT(library->topLevelItemCount(), 0);
    QList<QTreeWidgetItem*> found =
        library->findItems("ShowMessage", Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    library->setCurrentItem(found.front());
    editor().setLines({""});
    trigger(ActionId::acLIBUse);
    EXPECT_EQ(editor().text(), found.front()->text(0));
    // Selecting the first top-level entry inserts nothing, unlike the ShowMessage entry found
    // above.
    library->setCurrentItem(library->topLevelItem(0));
    editor().setLines({""});
    trigger(ActionId::acLIBUse);
    EXPECT_EQ(editor().text(), "");
}

TEST_F(ScriptCommandsTest, SExpressionRowsAreReadNotSet) {
    // The key starts with a lowercase "internal.", which is still treated as an SExpressions row,
    // just like "Internal." in the other tests.
    selectProperty("internal.SExpressions.S1", "{\"importBasicFileData\":true,"
                                               "\"_scriptExpressions\":[{\"script\":\"begin end.\"}]}");
    trigger(ActionId::acSelectedPropertyUseSet);
    EXPECT_EQ(questions.messages, QStringList({"SExpressions cannot be set."}));

    // With the editor unmodified, reading the row replaces the script without asking, and the
    // row's importBasicFileData flag is taken over.
    editor().setModified(false);
    trigger(ActionId::acUseSelectedProperty);
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_EQ(editor().text(), "begin end.");
    EXPECT_TRUE(window->currentProject().importBasicFileData);
    // The check marks show the flags the script came with, so the next tick
    // of another flag keeps them.
    QListWidgetItem* mark =
        window->debugOptions().findItems("importBasicFileData", Qt::MatchExactly).value(0);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->checkState(), Qt::Checked);

    // The edit marks the editor modified, so the next read asks once. Answering No keeps the
    // edited text in place.
    editor().insertAt("edited ", 0, 0);
    questions.answer = Answer::No;
    selectProperty("internal.SExpressions.S1", "{\"_scriptExpressions\":[{\"script\":\"x\"}]}");
    trigger(ActionId::acUseSelectedProperty);
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(editor().text(), "edited begin end.");

    // A row whose value is JSON null is reported as empty instead of replacing the script.
    selectProperty("Internal.SExpressions.S2", "null");
    trigger(ActionId::acUseSelectedProperty);
    EXPECT_EQ(questions.messages.last(), "The selected SExpressions is empty.");
}

TEST_F(ScriptCommandsTest, FlagsOfAnSExpressionScriptStayToBeSavedWhenItsTextIsUndone) {
    editor().setModified(false);
    window->currentProject().isChanged = false;
    selectProperty("Internal.SExpressions.S1", "{\"importCompleteFileData\":true,"
                                               "\"_scriptExpressions\":[{\"script\":\"begin end.\"}]}");
    trigger(ActionId::acUseSelectedProperty);
    // Undo returns the editor to its unmodified text but does not take back the flag.
    // hasUnsavedChanges must still report the flag, even though isChanged started false.
    editor().undo();
    ASSERT_FALSE(editor().isModified());
    EXPECT_TRUE(window->currentProject().importCompleteFileData);
    EXPECT_TRUE(window->hasUnsavedChanges());
}

TEST_F(ScriptCommandsTest, PropertySnippetsNeedASelectedRowNotJustAFocusedGrid) {
    auto* grid = window->findChild<KeyValueGrid*>("vleDebugProperties");
    grid->model().setRows({{"Item.Watts", "60"}});
    // Tab into the grid: the view makes its first row current without selecting it.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(grid, &in);
    editor().setLines({""});
    // Both actions are enabled, since trigger asserts that, but with the row only current and not
    // selected they insert nothing.
    trigger(ActionId::acUseSelectedProperty);
    trigger(ActionId::acSelectedPropertyUseSet);
    EXPECT_EQ(editor().text(), "");
    grid->selectRow(0);
    trigger(ActionId::acUseSelectedProperty);
    EXPECT_EQ(editor().text(), "VORN.GetProperty('Item.Watts')");
}

TEST_F(ScriptCommandsTest, ListViewCommandsNeedASelectedEntryNotJustAFocusedList) {
    ToolWindows& tools = window->toolWindows();
    // Each case pairs a list's object name with its view action and a getter for the name the
    // opened tool window shows.
    const struct {
        const char* list;
        ActionId view;
        std::function<QString()> shown;
    } cases[] = {
        {"lbItemClasses", ActionId::acCMView, [&] { return tools.classMapping().itemClass; }},
        {"lbValueLists", ActionId::acVLView, [&] { return tools.valueList().valueListName; }},
    };
    for (const auto& c : cases) {
        auto* list = window->findChild<QListWidget*>(c.list);
        // Clearing first makes Lamp the only entry, at row 0.
        list->clear();
        list->addItem("Lamp");
        // Tab into the list: its first entry becomes current without being selected.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(list, &in);
        // The entry is current but not selected, so the view shows no name.
        trigger(c.view);
        EXPECT_EQ(c.shown(), "") << c.list;
        // After setCurrentRow the entry counts as selected, and the view shows its name.
        list->setCurrentRow(0);
        trigger(c.view);
        EXPECT_EQ(c.shown(), "Lamp") << c.list;
    }
    tools.valueList().close();
}

TEST_F(ScriptCommandsTest, BulkRowDialogInsertsOnOkOnly) {
    selectProperty("Item.Watts", "60");
    editor().setLines({""});
    TDlgNewBulkValidationRow& dialog = window->bulkValidationRowDialog();
    // The zero-delay timer is queued before the command is triggered. It fills in the compare
    // value and presses Ok while the command waits on the dialog.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.compareValue().setText("5");
        dialog.findChild<QPushButton*>("btnOk")->click();
    });
    trigger(ActionId::acCreateValidatorFromSelectedProperty);
    // The row holds the selected property's key, valEquals with the typed compare value 5, and
    // fixed values for the remaining fields.
    EXPECT_EQ(editor().text(),
              "['Item.Watts', valEquals, 5, valIgnore, valDefault, valDefault, valTrue, valTrue],");

    // Cancel pastes nothing, not even the row of the last Ok.
    editor().setLines({""});
    // The dialog object is reused between runs, yet pressing Cancel must not paste the row built
    // by the earlier Ok.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>("btnCancel")->click(); });
    trigger(ActionId::acCreateValidatorFromSelectedProperty);
    EXPECT_EQ(editor().text(), "");
}

TEST_F(ScriptCommandsTest, ExpressionViewConvertsAndPutsIntoTheScript) {
    // The expression set is Watts + 2, with the isJSONResult flag set.
    const auto expressions = shapes::fromJsonText<shapes::Expressions>(
        "{\"isJSONResult\":true,\"_expressions\":[{\"_operator\":\"+\","
        "\"_operand1\":{\"_type\":\"variable\",\"_variable\":\"Watts\"},"
        "\"_operand2\":{\"_type\":\"literal\",\"_literal\":\"2\"}}]}");
    TFormViewExpressions& view = window->viewExpressions();
    // The view is given the raw pointer only, so expressions must stay alive while Present and the
    // conversion run.
    view.item = expressions.get();
    view.id = "Internal.SExpressions.S1";
    view.Present();
    EXPECT_EQ(view.windowTitle(), "Content of Internal.SExpressions.S1");
    EXPECT_EQ(view.expressionList().count(), 1);
    ASSERT_EQ(view.parseTree().topLevelItemCount(), 1);
    EXPECT_EQ(view.parseTree().topLevelItem(0)->text(0), "+");
    EXPECT_EQ(view.parseTree().topLevelItem(0)->child(0)->text(0), "Variable: Watts");
    // The third entry of the view's flag list is expected checked for this set.
    EXPECT_TRUE(view.flagList().item(2)->checkState() == Qt::Checked);

    // Converting writes a script starting with "function Calculate;" into the main editor,
    // matching the view's own editor. It also updates the scripter source and copies the flag into
    // the project, marking it changed.
    view.convertAllAndPutIntoScript();
    EXPECT_EQ(editor().lines().value(0), "function Calculate;");
    EXPECT_EQ(editor().lines().value(2), view.scriptEditor().lines().value(2));
    EXPECT_EQ(window->scripter().SourceCode(), editor().lines());
    EXPECT_TRUE(window->currentProject().isJSONResult);
    EXPECT_TRUE(window->currentProject().isChanged);
    // The window's own flag list shows the flag: a later tick there copies
    // every mark into the project.
    const auto* flags = window->findChild<QListWidget*>("clbDebugOptions");
    const QList<QListWidgetItem*> marks = flags->findItems("isJSONResult", Qt::MatchExactly);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->checkState(), Qt::Checked);
    view.close();
}

} // namespace
} // namespace vorn::ide
