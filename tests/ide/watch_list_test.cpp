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
#include <QMouseEvent>
#include <QTimer>

#include <memory>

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

// A watch shows a value; it is no place to stop. Its call of a routine with
// a breakpoint runs through, and the run stays paused where it was: the next
// resume leaves that stop, not a second one on the same line.
TEST_F(WatchListTest, AWatchCallingARoutineWithABreakpointDoesNotStopThere) {
    addWatch("Twice(Total)");
    QList<int> stops;
    QStringList shown;
    runStoppingAt({8, 12}, [&](TatCustomScripter& sender) {
        stops << sender.DebugExecutionLine();
        list.UpdateWhilePaused();
        shown = valueTexts(list);
    });

    EXPECT_EQ(stops, QList<int>({8}));
    EXPECT_EQ(shown, QStringList({"Twice(Total) -> 10"}));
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

// Enter and a double click edit the one selected watch: never a current
// item that is no longer selected, nor a row beside the one clicked.
TEST_F(WatchListTest, EnterAndDoubleClickEditOnlyTheSelectedWatch) {
    for (const char* expression : {"A", "B", "C"})
        addWatch(QString::fromLatin1(expression));
    list.UpdateList();
    list.resize(300, 200);
    const auto expressions = [&] {
        QStringList out;
        for (int i = 0; i < scripter.Watches().Count(); ++i)
            out << scripter.Watches().GetItem(i)->Expression();
        return out;
    };
    // Opens no dialog, or answers it with `expression`.
    const auto expectDialog = [](const char* expression) {
        auto seen = std::make_shared<bool>(false);
        QTimer::singleShot(0, [seen, expression] {
            auto* dialog = qobject_cast<WatchPropertiesDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            *seen = true;
            dialog->expression().setText(QString::fromLatin1(expression));
            dialog->accept();
        });
        return seen;
    };
    const auto enter = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&list, &key);
        QApplication::processEvents();
    };
    const auto doubleClick = [&](QPoint at) {
        const QPointF global = list.viewport()->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &press);
        QApplication::sendEvent(list.viewport(), &release);
        QApplication::sendEvent(list.viewport(), &twice);
        QApplication::processEvents();
    };

    // Two rows selected, the current one deselected since: the first selected is edited.
    list.setCurrentItem(list.topLevelItem(1));
    list.clearSelection();
    list.topLevelItem(0)->setSelected(true);
    list.topLevelItem(2)->setSelected(true);
    auto seen = expectDialog("A1");
    enter();
    EXPECT_TRUE(*seen);
    EXPECT_EQ(expressions(), QStringList({"A1", "B", "C"}));

    // The current row selected: that one alone.
    list.setCurrentItem(list.topLevelItem(2));
    seen = expectDialog("C1");
    enter();
    EXPECT_TRUE(*seen);
    EXPECT_EQ(expressions(), QStringList({"A1", "B", "C1"}));

    // Nothing selected: Enter edits nothing.
    list.clearSelection();
    seen = expectDialog("none");
    enter();
    EXPECT_FALSE(*seen);

    // A double click edits the row clicked.
    seen = expectDialog("B1");
    doubleClick(list.visualItemRect(list.topLevelItem(1)).center() + QPoint(20, 0));
    EXPECT_TRUE(*seen);
    EXPECT_EQ(expressions(), QStringList({"A1", "B1", "C1"}));

    // A double click below the rows clears the selection and edits nothing.
    seen = expectDialog("none");
    doubleClick(QPoint(10, list.viewport()->height() - 5));
    EXPECT_FALSE(*seen);
    EXPECT_EQ(expressions(), QStringList({"A1", "B1", "C1"}));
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
