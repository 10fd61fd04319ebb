// The watch list through its real widgets: the value texts while a script is
// paused at a breakpoint and while nothing runs, the check box, and the
// "Watch Properties" dialog answered as an author would.

#include "ide/watch_list_view.h"

#include "engine/scripting/ide_scripter.h"
#include "engine/scripting/watch_debug.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

QStringList valueTexts(const TVORNWatchListView& list) {
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts << list.topLevelItem(i)->text(0) + QStringLiteral(" -> ") + list.topLevelItem(i)->text(1);
    return texts;
}

// Answers the next modal "Watch Properties" dialog: sets the expression
// (unless null) and presses OK, or cancels.
void answerWatchDialog(const QString& expression, bool ok) {
    QTimer::singleShot(0, [expression, ok] {
        auto* dialog = qobject_cast<WatchPropertiesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (!expression.isNull()) dialog->expression().setText(expression);
        ok ? dialog->accept() : dialog->reject();
    });
}

class WatchListTest : public ::testing::Test {
protected:
    WatchListTest() {
        ApplyIdeScripterSettings(scripter);
        scripter.SetSourceCode({
            "var Total: integer;",                  // 1
            "function Calculate: integer;",         // 2
            "var A: variant; Zero: integer;",       // 3
            "begin",                                // 4
            "  A := VarArrayCreate([0, 1], 12);",   // 5
            "  A[0] := 'a'; A[1] := 'b';",          // 6
            "  Total := 5; Zero := 0;",             // 7
            "  Result := Total;",                   // 8
            "end;",                                 // 9
            "function Twice(X: integer): integer;", // 10
            "begin",                                // 11
            "  Result := X * 2;",                   // 12
            "end;",                                 // 13
            "begin",
            "end.",
        });
        list.SetScripter(&scripter);
    }
    void addWatch(const QString& expression, bool enabled = true) {
        TraDizedierWatch* watch = scripter.Watches().Add();
        watch->SetExpression(expression);
        watch->SetEnabled(enabled);
    }
    // Runs Calculate with breakpoints on `lines`; at each stop calls `atStop`
    // with the scripter, then resumes.
    template <class AtStop> void runStoppingAt(std::initializer_list<int> lines, AtStop atStop) {
        scripter.ExpandDebugInfo(true);
        for (int line : lines)
            ASSERT_NE(scripter.DebugToggleBreakLine(line), nullptr);
        auto hook = [&](TatCustomScripter& sender) {
            atStop(sender);
            scripter.SetPaused(false);
        };
        scripter.OnDebugHook = TScripterNotifyEvent::call(&hook);
        scripter.ExecuteSubroutine("Calculate");
        scripter.OnDebugHook = {};
    }

    TraDizedier scripter;
    TVORNWatchListView list;
};

TEST_F(WatchListTest, ShowsValuesWhilePausedAndStatusTextsOtherwise) {
    for (const char* expression : {"Total", "A", "Missing +", "10 div Zero"})
        addWatch(QString::fromLatin1(expression));
    addWatch("Total + 1", false);

    QStringList whilePaused;
    runStoppingAt({8}, [&](TatCustomScripter&) {
        if (whilePaused.isEmpty()) {
            list.UpdateWhilePaused();
            whilePaused = valueTexts(list);
        }
    });

    EXPECT_EQ(whilePaused,
              QStringList({"Total -> 5", "A -> (Array): {0: a}, {1: b}, ",
                           "Missing + -> (compile error on expression)",
                           "10 div Zero -> (runtime error on expression)", "Total + 1 -> (not evaluated)"}));

    list.UpdateList();
    EXPECT_EQ(valueTexts(list).first(), "Total -> (process not accessible)");
    EXPECT_EQ(valueTexts(list).last(), "Total + 1 -> (not evaluated)");
}

// A watch that calls a routine stops at a breakpoint in it; the window
// rebuilds the list at that stop too, under the item being updated.
TEST_F(WatchListTest, AWatchStoppingAtABreakpointOutlivesTheListRebuiltThere) {
    addWatch("Twice(3)");
    addWatch("Total");
    QStringList atStop;
    runStoppingAt({8, 12}, [&](TatCustomScripter& sender) {
        const int line = sender.DebugExecutionLine();
        list.UpdateWhilePaused();
        if (line == 8) atStop = valueTexts(list);
    });

    EXPECT_EQ(atStop, QStringList({"Twice(3) -> 6", "Total -> 5"}));
}

TEST_F(WatchListTest, AVeryLongValueShowsItsBeginningOnly) {
    addWatch("'start' + DupeString('x', 1000000)");
    QString full, shown;
    runStoppingAt({8}, [&](TatCustomScripter&) {
        list.UpdateWhilePaused();
        full = WatchValueText(*scripter.Watches().GetItem(0));
        shown = list.topLevelItem(0)->text(1);
    });

    EXPECT_EQ(full.size(), 5 + 1000000);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("startx")));
    EXPECT_LE(shown.size(), 2000);
}

TEST_F(WatchListTest, UncheckingAWatchDisablesItAtOnce) {
    addWatch("Total");
    list.UpdateList();
    QTreeWidgetItem* item = list.topLevelItem(0);
    EXPECT_EQ(item->text(1), "(process not accessible)");
    item->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(scripter.Watches().GetItem(0)->Enabled());
    EXPECT_EQ(item->text(1), "(not evaluated)");
}

TEST_F(WatchListTest, InPlaceEditingChangesTheExpressionWhereverItStarts) {
    for (int column : {0, 1}) {
        scripter.Watches().Clear();
        addWatch("Total");
        list.UpdateList();
        list.editItem(list.topLevelItem(0), column);
        auto* editor = list.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << column;
        editor->setText("Total * 3");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        // The view commits and closes the editor through queued calls.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(scripter.Watches().GetItem(0)->Expression(), "Total * 3") << column;
        EXPECT_EQ(valueTexts(list), QStringList({"Total * 3 -> (process not accessible)"})) << column;
    }
}

TEST_F(WatchListTest, InsertOpensTheDialogAndCancelLeavesNoWatch) {
    QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    answerWatchDialog(QString(), false);
    QApplication::sendEvent(&list, &insert);
    EXPECT_EQ(scripter.Watches().Count(), 0);
    EXPECT_EQ(list.topLevelItemCount(), 0);

    answerWatchDialog("Total * 2", true);
    QApplication::sendEvent(&list, &insert);
    ASSERT_EQ(scripter.Watches().Count(), 1);
    EXPECT_EQ(scripter.Watches().GetItem(0)->Expression(), "Total * 2");
    EXPECT_EQ(valueTexts(list), QStringList({"Total * 2 -> (process not accessible)"}));

    list.setCurrentItem(list.topLevelItem(0));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&list, &del);
    EXPECT_EQ(scripter.Watches().Count(), 0);
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

} // namespace
} // namespace vorn::ide
