// The editor's own services with the window's scripter: the completion
// list, the automatic end of a block and the trimming of trailing blanks
// from a line the caret leaves.

#include "ide/editor_services.h"

#include "engine/scripting/code_insight.h"
#include "engine/scripting/scripter.h"
#include "ide/script_editor.h"
#include "ide/script_setup.h"
#include "platform/rtl/scope_exit.h"
#include "project/data_accessor.h"
#include "project/project.h"
#include "project/script_objects.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace vorn::ide {
namespace {

// A scripter set up as the window's, with the host object registered.
struct IdeScripter {
    IdeScripter() {
        ConfigureIdeScripter(scripter);
        project.SetAccessorOwner(accessor);
        RegisterScriptObjects(scripter, accessor, objects);
    }
    TProject project;
    TDataAccessor accessor;
    ScriptObjects objects;
    TraDizedier scripter;
};

class EditorServicesTest : public ::testing::Test {
protected:
    EditorServicesTest() { editor.show(); }
    // The editor reports caret moves when it updates.
    void moveCaret(int line, int index) {
        editor.setCursorPosition(line, index);
        QCoreApplication::processEvents();
    }
    // Types `keys` ("\r" for Enter); what a key left queued runs before the next.
    void type(const QString& keys) {
        for (const QChar key : keys) {
            const bool enter = key == u'\r';
            QKeyEvent press(QEvent::KeyPress, enter ? int(Qt::Key_Return) : int(key.toUpper().unicode()),
                            Qt::NoModifier, enter ? QString() : QString(key));
            QCoreApplication::sendEvent(&editor, &press);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
        }
    }
    IdeScripter host;
    ScriptEditor editor;
    EditorServices services{host.scripter, editor};
};

TEST_F(EditorServicesTest, ACharacterAfterTheNameClosesTheListAndEnterBreaksTheLine) {
    editor.setLines({"function Calculate;", "begin", "  vorn", "end;"});
    host.scripter.SetSourceCode(editor.lines());
    editor.setCursorPosition(2, 6);
    type(QStringLiteral(".GetProperty"));
    ASSERT_TRUE(editor.isListActive());
    type(QStringLiteral(";"));
    EXPECT_FALSE(editor.isListActive());
    type(QStringLiteral("\r"));
    EXPECT_EQ(editor.lines(),
              QStringList({"function Calculate;", "begin", "  vorn.GetProperty;", "  ", "end;"}));
}

TEST_F(EditorServicesTest, AnOpeningBracketShowsTheCallsParametersOrElseTheList) {
    const auto hintShown = [this] { return editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) != 0; };
    editor.setLines({"procedure Go;", "begin", "  vorn.SetProperty", "end;"});
    host.scripter.SetSourceCode(editor.lines());
    editor.setCursorPosition(2, 18);
    type(QStringLiteral("("));
    EXPECT_TRUE(hintShown());
    EXPECT_FALSE(editor.isListActive());

    // A bracket that opens no call offers what may stand in it.
    editor.setLines({"procedure Go;", "begin", "  if ", "end;"});
    editor.setCursorPosition(2, 5);
    type(QStringLiteral("("));
    EXPECT_FALSE(hintShown());
    ASSERT_TRUE(editor.isListActive());
    type(QStringLiteral("'"));
    EXPECT_FALSE(editor.isListActive());
    EXPECT_EQ(editor.lines().value(2), "  if ('");
}

// The parameter the caret is in stands out in the hint, and moves on with each comma typed.
TEST_F(EditorServicesTest, TheHintMarksTheParameterTheCaretIsIn) {
    const auto hintShown = [this] { return editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) != 0; };
    editor.setLines({"function Joined(first: string; second: Integer; third): string;", "begin", "end;",
                     "begin", "  ", "end."});
    host.scripter.SetSourceCode(editor.lines());
    editor.setCursorPosition(4, 2);
    const struct {
        const char* typed;
        bool shown;         // a hint is open afterwards
        const char* marked; // the parameter it marks
    } steps[] = {
        {"Joined(", true, "first: string"},
        {"'a, (b', ", true, "second: Integer"},
        {"Length('x'), ", true, "third"},
        {"4, ", true, ""},  // one argument too many: nothing to mark
        {"5)", false, ""},  // the call is closed
        {", 6", false, ""}, // a comma outside a call opens nothing
    };
    for (const auto& step : steps) {
        type(QString::fromLatin1(step.typed));
        EXPECT_EQ(hintShown(), step.shown) << step.typed;
        EXPECT_EQ(services.markedParameter().toStdString(), step.marked) << step.typed;
    }
}

// Without a script to ask, the editor offers its own hints for ShowMessage
// and MessageDlg, and marks the argument being written in them.
TEST_F(EditorServicesTest, WithoutAScriptTheEditorsOwnHintsServeShowMessageAndMessageDlg) {
    const auto hintShown = [this] { return editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) != 0; };
    TraDizedi* const script = host.scripter.CurrentScript();
    host.scripter.SetCurrentScript(nullptr);
    const ScopeExit restore([&] { host.scripter.SetCurrentScript(script); });
    const QString showMessage = QStringLiteral("ShowMessage(const Msg: string);");
    const QString messageDlg = QStringLiteral("MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: "
                                              "TMsgDlgButtons; HelpCtx: Longint): Integer);");
    const struct {
        const char* line; // typed on an empty line
        const QString& hint;
        const char* marked;
    } cases[] = {
        {"showmessage(", showMessage, "const Msg: string"},
        {"ShowMessage('a, (b', ", showMessage, ""}, // one argument too many
        {"MessageDlg(", messageDlg, "const Msg: string"},
        {"MessageDlg('Sure?', mtConfirmation, ", messageDlg, "Buttons: TMsgDlgButtons"},
        {"MessageDlg('a', mtError, [mbOK, mbCancel], ", messageDlg, "HelpCtx: Longint"},
    };
    for (const auto& c : cases) {
        editor.setLines({"begin", "  ", "end."});
        editor.setCursorPosition(1, 2);
        type(QString::fromLatin1(c.line));
        EXPECT_TRUE(hintShown()) << c.line;
        EXPECT_EQ(services.parameterHintAtCaret(), c.hint) << c.line;
        EXPECT_EQ(services.markedParameter().toStdString(), c.marked) << c.line;
    }
    // Other calls, a member of that name and a closed call have no hint of the editor's.
    for (const char* line : {"Length(", "Form.ShowMessage(", "ShowMessage('x'); Beep("}) {
        editor.setLines({"begin", "  ", "end."});
        editor.setCursorPosition(1, 2);
        type(QString::fromLatin1(line));
        EXPECT_FALSE(hintShown()) << line;
        EXPECT_EQ(services.parameterHintAtCaret(), QString()) << line;
    }
}

TEST(HintParameterSpan, FindsTheParameterAtAnIndex) {
    const struct {
        const char* hint;
        int index;
        const char* parameter; // empty: none
    } cases[] = {
        {"S: string; Index: Integer; Count: Integer", 0, "S: string"},
        {"S: string; Index: Integer; Count: Integer", 1, "Index: Integer"},
        {"S: string; Index: Integer; Count: Integer", 2, "Count: Integer"},
        {"S: string; Index: Integer; Count: Integer", 3, ""},
        {"S: string", -1, ""},
        {"Index0;Index1", 1, "Index1"},
        {"A: Extended; Epsilon: Extended = 0", 1, "Epsilon: Extended = 0"},
        {"<no parameters expected>", 0, ""},
        {"", 0, ""},
        {"ShowMessage(const Msg: string);", 0, "const Msg: string"},
        {"ShowMessage(const Msg: string);", 1, ""},
        {"MessageDlg(const Msg: string; DlgType: TMsgDlgType; HelpCtx: Longint): Integer);", 2,
         "HelpCtx: Longint"},
    };
    for (const auto& c : cases) {
        const QString hint = QString::fromLatin1(c.hint);
        const auto [start, end] = HintParameterSpan(hint, c.index);
        EXPECT_EQ(hint.mid(start, end - start).toStdString(), c.parameter) << c.hint << " " << c.index;
    }
}

TEST_F(EditorServicesTest, HoveringANameShowsItsParameters) {
    editor.setLines({"procedure Go(a: integer);", "begin", "  vorn.LogString(a); Go(1);", "end;"});
    host.scripter.SetSourceCode(editor.lines());
    struct Case {
        const char* over; // the text at the start of which the mouse rests
        const char* hint; // empty: none shown
    };
    const Case cases[] = {
        {"; Go", ""},
        {"LogString", "LogString: value: Variant"},
        {"Go(1)", "Go: a: integer"},
        {"vorn", "vorn: <no parameters expected>"},
    };
    for (const Case& c : cases) {
        const int index = int(editor.lines().value(2).indexOf(QLatin1String(c.over)));
        emit editor.SCN_DWELLSTART(int(editor.positionFromLineIndex(2, index + 1)), 10, 10);
        EXPECT_EQ((QToolTip::isVisible() ? QToolTip::text() : QString()).toStdString(), c.hint) << c.over;
    }
}

TEST_F(EditorServicesTest, TheEntryTakenLastForANameIsPreselectedWhereverItStands) {
    const QStringList lines{"procedure Go;", "begin", "  vorn", "end;"};
    const auto openList = [&] {
        editor.setLines(lines);
        host.scripter.SetSourceCode(editor.lines());
        editor.setCursorPosition(2, 6);
        type(QStringLiteral("."));
    };
    openList();
    int defaultIndex = -1;
    const QStringList entries = services.completionAtCaret(defaultIndex);
    ASSERT_GT(entries.size(), 20);
    // The entries go by name, not by the kind's prefix in front of it.
    QStringList missed;
    for (int i = 0; i < entries.size(); ++i) {
        openList();
        ASSERT_TRUE(editor.isListActive());
        editor.cancelList();
        services.acceptCompletion(entries[i]);
        openList();
        ASSERT_TRUE(editor.isListActive());
        if (editor.SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENT) != i) missed << entries[i];
    }
    EXPECT_EQ(missed.join(QStringLiteral(", ")).toStdString(), "");
}

// The pick is remembered for the name the list was opened for, whatever the
// mouse rested on while the list was open.
TEST_F(EditorServicesTest, HoveringWhileTheListIsOpenKeepsThePickForItsName) {
    editor.setLines({"procedure Go(a: integer);", "begin", "  Go(1);", "  vorn", "end;"});
    host.scripter.SetSourceCode(editor.lines());
    const auto openList = [&] {
        editor.setCursorPosition(3, 6);
        type(QStringLiteral("."));
        EXPECT_TRUE(editor.isListActive());
    };
    openList();
    int defaultIndex = -1;
    const QStringList entries = services.completionAtCaret(defaultIndex);
    const auto picked = std::find_if(entries.begin(), entries.end(), [](const QString& entry) {
        return entry.startsWith(QLatin1String("function GetProperty("));
    });
    ASSERT_NE(picked, entries.end());
    emit editor.SCN_DWELLSTART(int(editor.positionFromLineIndex(2, 3)), 10, 10);
    ASSERT_TRUE(QToolTip::isVisible());
    editor.cancelList();
    services.acceptCompletion(*picked); // "  vorn.GetProperty"
    editor.setSelection(3, 6, 3, 18);
    editor.removeSelectedText();
    openList();
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENT), picked - entries.begin());
}

// The list is made for the whole name around the caret: the entry taken
// replaces all of it, also the part after the caret.
TEST_F(EditorServicesTest, TheEntryTakenReplacesTheWholeNameAroundTheCaret) {
    const struct {
        const char* line;
        int caret;
        const char* entry;
        const char* result;
    } cases[] = {
        {"  vorn.GetProperty;", 13, "function GetPropertyGlobal(a: string): Variant",
         "  vorn.GetPropertyGlobal;"},
        {"  vorn.Get;", 10, "function GetProperty(name: string): Variant", "  vorn.GetProperty;"},
        {"  vorn.;", 7, "procedure LogString(value: Variant)", "  vorn.LogString;"},
        {"  Fo", 3, "function Format(a: string): string", "  Format"},
    };
    for (const auto& c : cases) {
        editor.setLines({"begin", QString::fromLatin1(c.line), "end."});
        editor.setCursorPosition(1, c.caret);
        services.acceptCompletion(QString::fromLatin1(c.entry));
        EXPECT_EQ(editor.lines().value(1).toStdString(), c.result) << c.line;
    }
}

// A request compiles the editor text into the script before it can fail:
// the next run must compile again even when the request did not end well.
TEST_F(EditorServicesTest, ARequestThatFailsStillMakesTheNextRunCompile) {
    int recompiles = 0;
    services.setRecompiled([&] { ++recompiles; });
    OnGlobalAddCodeCompletionItem() = [](const QString&, QString&) { throw std::runtime_error("host"); };
    const ScopeExit restore([] { OnGlobalAddCodeCompletionItem() = nullptr; });
    const std::function<void()> requests[] = {
        [&] {
            int defaultIndex = -1;
            services.completionAtCaret(defaultIndex);
        },
        [&] { services.parameterHintAtCaret(); },
    };
    for (const auto& request : requests) {
        editor.setLines({"procedure Go;", "begin", "  vorn.GetProperty(", "end;"});
        host.scripter.SetSourceCode(editor.lines());
        editor.setCursorPosition(2, 19);
        recompiles = 0;
        EXPECT_THROW(request(), std::runtime_error);
        EXPECT_EQ(recompiles, 1);
    }
}

TEST_F(EditorServicesTest, BlockEndCompletesOnlyAnOpenBlockAndKeepsTheText) {
    // The text as Enter after the opener left it, the caret at the start of line 2.
    struct Case {
        QStringList lines;
        QStringList after; // empty: no end added, the text unchanged
    };
    const Case cases[] = {
        {{"procedure Go;", "begin", "  "}, {"procedure Go;", "begin", "    ", "end;"}},
        {{"  if a then", "  begin", "  ", "  b := 1;"},
         {"  if a then", "  begin", "      ", "  end;", "  b := 1;"}},
        // The rest of "begin x := 1;" carried down by the line break.
        {{"procedure Go;", "begin", "  x := 1;"}, {}},
        // A line opened at the top of a block that has its body.
        {{"procedure Go;", "begin", "", "    x := 1;", "end;"}, {}},
        {{"procedure Go;", "begin", "", "end;"}, {}},
        // Comments after the opener hide nothing; comment marks in strings are text.
        {{"procedure Go;", "begin { main }", ""}, {"procedure Go;", "begin { main }", "    ", "end;"}},
        {{"type", "TFoo = class (* x *) // y", ""}, {"type", "TFoo = class (* x *) // y", "    ", "end;"}},
        {{"procedure Go;", "s := '//'; begin", ""}, {"procedure Go;", "s := '//'; begin", "    ", "end;"}},
        // A member named like an opener opens nothing.
        {{"begin", "  Obj.Try", "  "}, {}},
        {{"begin", "  x := List. Begin", "  "}, {}},
    };
    for (const Case& c : cases) {
        editor.setLines(c.lines);
        editor.setCursorPosition(2, 0);
        EXPECT_EQ(services.completeBlockEnd(), !c.after.isEmpty()) << c.lines.join('|').toStdString();
        EXPECT_EQ(editor.lines(), c.after.isEmpty() ? c.lines : c.after) << c.lines.join('|').toStdString();
    }
}

TEST_F(EditorServicesTest, TrailingBlanksStayWhileSelectingAfterUndoAndDuringARun) {
    editor.setLines({"a := 1;", "    ", "b := 2;"});
    QCoreApplication::processEvents();
    moveCaret(1, 4);
    // Shift+Down from the blank line: the selection being made stays.
    editor.setSelection(1, 4, 2, 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor.hasSelectedText());
    EXPECT_EQ(editor.lines(), QStringList({"a := 1;", "    ", "b := 2;"}));

    // An edit, the caret on the blank line, Undo: Redo still brings the edit back.
    editor.setLines({"a := 1;", "    ", "b := 2;"});
    QCoreApplication::processEvents();
    moveCaret(2, 6);
    editor.insert(QStringLiteral("0"));
    moveCaret(1, 4);
    editor.undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.lines().value(2), "b := 2;");
    ASSERT_TRUE(editor.isRedoAvailable());
    editor.redo();
    EXPECT_EQ(editor.lines().value(2), "b := 20;");

    // A run under way keeps the text it runs: moving the caret changes nothing.
    bool running = true;
    services.setRunning([&running] { return running; });
    moveCaret(1, 4);
    moveCaret(0, 0);
    EXPECT_EQ(editor.lines().value(1), "    ");
    running = false;

    // Otherwise the line the caret leaves loses its blanks.
    moveCaret(1, 4);
    moveCaret(0, 0);
    EXPECT_EQ(editor.lines(), QStringList({"a := 1;", "", "b := 20;"}));
}

} // namespace
} // namespace vorn::ide
