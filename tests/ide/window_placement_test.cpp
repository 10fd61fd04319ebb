// Windows and dialogs as they open beside the main window offscreen (a
// screen of 800 x 600): their size and place on the screen, where the
// keyboard focus starts, Escape, and the tool box's width and headings.

#include "ide/bulk_row_dialogs.h"
#include "ide/class_mapping_dialogs.h"
#include "ide/form_options.h"
#include "ide/import_dialog.h"
#include "ide/main_window.h"
#include "ide/project_view_dialog.h"
#include "ide/select_item_dialog.h"
#include "ide/tool_windows.h"
#include "ide/watch_list_view.h"
#include "ide/window_placement.h"
#include "tests/ide/keyboard_events.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

class NoQuestions : public UserQuestions {
public:
    Answer askYesNoCancel(const QString&) override { return Answer::Cancel; }
    void showMessage(const QString&) override {}
    QString askOpenFileName(const QString&, const QString&) override { return {}; }
    QString askSaveFileName(const QString&, const QString&) override { return {}; }
};

class WindowPlacementTest : public ::testing::Test {
protected:
    MainWindowOptions options() {
        MainWindowOptions o;
        o.configurationPath = dir.filePath(QStringLiteral("configuration.json"));
        o.questions = &questions;
        o.openWindowStore = false;
        o.qtScriptDialogs = false;
        return o;
    }
    QTemporaryDir dir;
    NoQuestions questions;
};

// The window as the window system frames it: before it is mapped (and
// offscreen) a frame of 8 x 32 pixels is counted around it.
QRect framed(const QWidget& window) {
    return {window.pos(), window.size() + QSize(8, 32)};
}

// Runs `check` once the modal dialog `open` shows is up, then leaves it.
void whileOpen(QDialog& dialog, const std::function<void()>& open, const std::function<void()>& check) {
    QTimer::singleShot(0, &dialog, [&] {
        check();
        dialog.reject();
    });
    open();
}

// Every window and dialog opens inside the screen's available area, frame
// included, centred over the main window where there is room; only one
// larger than the screen is shrunk, the others keep their sizes.
TEST_F(WindowPlacementTest, WindowsAndDialogsFitTheScreenAndOpenOverTheMainWindow) {
    MainWindow window(options());
    TFormOptions optionsDialog(&window);
    window.setOptionsWindow(&optionsDialog);
    window.show();
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(framed(window)));
    // The main window, opened without a layout, is centred on its screen.
    EXPECT_LE((framed(window).center() - available.center()).manhattanLength(), 2);

    struct Case {
        const char* name;
        QWidget* widget;
        std::function<void()> open; // shows it, modal or not
        QSize designed;
    };
    TFormSelectItem& selectItem = window.toolWindows().selectItem();
    TformValueList& valueList = window.toolWindows().valueList();
    TDlgNewBulkValidationRow& validation = window.bulkValidationRowDialog();
    validation.adjustSize(); // its size is its content's
    // The item selection as a window larger than the screen, as on a small one.
    const QSize oversize = available.size() + QSize(200, 300);
    selectItem.resize(oversize);
    const Case cases[] = {
        {"Select Item", &selectItem, [&] { selectItem.Present(); }, oversize},
        {"Options", &optionsDialog, [&] { optionsDialog.exec(); }, QSize(800, 600)},
        {"Import", &window.toolWindows().importer(), [&] { window.toolWindows().importer().Present(); },
         QSize(480, 560)},
        {"Project Data", &window.toolWindows().projectView(),
         [&] { window.toolWindows().projectView().Present(); }, QSize(760, 520)},
        {"Value List", &valueList, [&] { valueList.Present(); }, QSize(320, 420)},
        {"Bulk Validation Row", &validation, [&] { validation.exec(); }, validation.size()},
    };
    for (const Case& c : cases) {
        QRect opened;
        QSize size;
        const auto look = [&] {
            opened = framed(*c.widget);
            size = c.widget->size();
        };
        if (auto* dialog = qobject_cast<QDialog*>(c.widget)) {
            whileOpen(*dialog, c.open, look);
        } else {
            c.open();
            look();
            c.widget->close();
        }
        EXPECT_TRUE(available.contains(opened)) << c.name;
        // Shrunk only where the screen is too small for it, frame included.
        const QSize room = available.size() - QSize(8, 32);
        EXPECT_EQ(size, c.designed.boundedTo(room)) << c.name;
        if (c.designed.width() <= room.width() && c.designed.height() <= room.height()) {
            EXPECT_LE((opened.center() - window.frameGeometry().center()).manhattanLength(), 2) << c.name;
        }
    }
    // The restored place of a window is kept as long as it is on the screen.
    valueList.move(available.topLeft() + QPoint(5, 5));
    valueList.Present();
    EXPECT_EQ(valueList.pos(), available.topLeft() + QPoint(5, 5));
}

// Each dialog opens with the focus in the first field of its tab order, also
// when it opens again after the focus moved on; Escape closes the dialogs
// that have a cancel button.
TEST_F(WindowPlacementTest, DialogsOpenWithTheFocusInTheirFirstFieldAndEscapeCancels) {
    MainWindow window(options());
    TFormOptions optionsDialog(&window);
    window.show();
    TFormSelectItem& selectItem = window.toolWindows().selectItem();
    // The widget that has the focus while the dialog is the active window.
    const auto focusOf = [](QWidget& dialog) { return dialog.focusWidget(); };
    const auto focusName = [](QWidget* focus) {
        return focus ? focus->objectName() : QStringLiteral("(none)");
    };
    struct Case {
        QDialog* dialog;
        std::function<void()> open;
        std::function<bool(QWidget*)> firstField;
        QString tabOnTo; // a later field the focus is moved to before the next opening
    };
    QLineEdit* user = optionsDialog.edtUser;
    const Case cases[] = {
        // The account dialog's tab order starts in "User", not on its row of tabs.
        {&optionsDialog, [&] { optionsDialog.exec(); }, [&](QWidget* w) { return w == user; },
         QStringLiteral("edtURL")},
        // The page control is the item selection's first field.
        {&selectItem, [&] { selectItem.Present(); },
         [&](QWidget* w) { return qobject_cast<QTabBar*>(w) && selectItem.pages().isAncestorOf(w); },
         QStringLiteral("btnOk")},
        {&window.bulkValidationRowDialog(), [&] { window.bulkValidationRowDialog().exec(); },
         [](QWidget* w) { return w && w->objectName() == "cbOperation"; }, QStringLiteral("btnCancel")},
        {&window.bulkVornMessageRowDialog(), [&] { window.bulkVornMessageRowDialog().exec(); },
         [](QWidget* w) { return w && w->objectName() == "cbOperation"; }, QStringLiteral("btnCancel")},
    };
    for (const Case& c : cases) {
        for (int opening = 0; opening < 2; ++opening) {
            bool first = false, closedByEscape = false;
            QTimer::singleShot(0, c.dialog, [&] {
                first = c.firstField(focusOf(*c.dialog));
                EXPECT_TRUE(first) << c.dialog->windowTitle().toStdString() << ": focus on "
                                   << focusName(focusOf(*c.dialog)).toStdString();
                // Move on, so the next opening must put the focus back.
                if (QWidget* later = c.dialog->findChild<QWidget*>(c.tabOnTo)) later->setFocus();
                pressKey(focusOf(*c.dialog) ? *focusOf(*c.dialog) : *c.dialog, Qt::Key_Escape);
                closedByEscape = !c.dialog->isVisible();
                if (!closedByEscape) c.dialog->reject();
            });
            c.open();
            EXPECT_TRUE(closedByEscape) << c.dialog->windowTitle().toStdString();
            EXPECT_EQ(c.dialog->result(), QDialog::Rejected) << c.dialog->windowTitle().toStdString();
        }
    }
    // The watch dialog opens in its expression field; Escape leaves no watch behind.
    QString watchFocus;
    QTimer::singleShot(0, &window, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QWidget* focus = dialog ? focusOf(*dialog) : nullptr;
        watchFocus = focusName(focus);
        if (focus) pressKey(*focus, Qt::Key_Escape);
    });
    EXPECT_EQ(window.watchList().DlgAddWatch(), nullptr);
    EXPECT_EQ(watchFocus, "edExpression");
}

QToolBox& toolBoxOf(MainWindow& window) {
    return *window.findChild<QToolBox*>(QStringLiteral("ToolBox"));
}

// Drags the handle between the editor and the tool box by `dx` pixels.
void dragSplitter(QSplitter& splitter, int dx) {
    QSplitterHandle& handle = *splitter.handle(1);
    const QPoint from = handle.rect().center();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(dx, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::NoButton);
}

// The tool box shows its option names whole at the start and heads each of
// its grids. It keeps its share of the window's width: a narrower window has
// a narrower tool box, also when the layout restores that window at the next
// start, and a share the author drags stays as the window changes its size.
TEST_F(WindowPlacementTest, TheToolBoxShowsItsNamesWholeAndFollowsTheWindowsWidth) {
    int narrowed = 0;
    {
        MainWindow window(options());
        window.show();
        QListWidget& flags = window.debugOptions();
        EXPECT_GE(flags.viewport()->width(), flags.sizeHintForColumn(0));
        const int start = toolBoxOf(window).width();
        EXPECT_GT(start, MainWindow::kToolBoxWidth);

        // Each grid follows its heading in the panel.
        QLayout& page = *flags.parentWidget()->layout();
        const auto headingAbove = [&](const char* grid) {
            const int at = page.indexOf(window.findChild<QWidget*>(QString::fromLatin1(grid)));
            auto* label = at > 0 ? qobject_cast<QLabel*>(page.itemAt(at - 1)->widget()) : nullptr;
            return label ? label->text() : QString();
        };
        EXPECT_EQ(headingAbove("vleDebugProperties"), "Available Properties");
        EXPECT_EQ(headingAbove("vleGlobalProperties"), "Global Properties");
        EXPECT_EQ(headingAbove("vleSExpressions"), "SExpressions");

        const int startWidth = window.width();
        window.resize(startWidth * 3 / 4, window.height());
        narrowed = toolBoxOf(window).width();
        EXPECT_NEAR(narrowed, start * 3 / 4, 3);
        window.resize(startWidth, window.height());
        EXPECT_NEAR(toolBoxOf(window).width(), start, 2);
        window.resize(startWidth * 3 / 4, window.height());
        EXPECT_TRUE(window.close());
    }
    MainWindow window(options());
    window.show();
    EXPECT_NEAR(toolBoxOf(window).width(), narrowed, 2);

    QSplitter* main = qobject_cast<QSplitter*>(toolBoxOf(window).parentWidget());
    ASSERT_NE(main, nullptr);
    dragSplitter(*main, -100); // the tool box 100 pixels wider
    const int dragged = toolBoxOf(window).width();
    EXPECT_NEAR(dragged, narrowed + 100, 2);
    const int width = window.width();
    window.resize(width * 4 / 3, window.height());
    EXPECT_NEAR(toolBoxOf(window).width(), dragged * 4 / 3, 3);
}

} // namespace
} // namespace vorn::ide
