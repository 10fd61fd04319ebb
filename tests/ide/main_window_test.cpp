// The main window offscreen: its commands, a tiny script compiled and run
// through "Run Calculate", the error line, and the configuration file.

#include "ide/main_window.h"

#include "ide/key_value_grid.h"
#include "ide/log_pane.h"
#include "ide/script_editor.h"
#include "ide/select_item_dialog.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

class AnswerAlways : public UserQuestions {
public:
    Answer answer = Answer::Yes;
    int asked = 0;
    Answer askYesNoCancel(const QString&) override {
        ++asked;
        return answer;
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowOptions options() {
        MainWindowOptions o;
        o.configurationPath = configPath;
        o.questions = &questions;
        o.openWindowStore = false;
        return o;
    }
    QTemporaryDir dir;
    QString configPath = dir.filePath(QStringLiteral("configuration.json"));
    AnswerAlways questions;
};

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
    EXPECT_EQ(menuCaptions(window), QStringList({"File", "Edit", "View", "&Debug", "Tools", "Help"}));
    EXPECT_EQ(window.action(ActionId::acRun)->text(), "Run Calculate");
    EXPECT_EQ(window.action(ActionId::acRun)->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(window.action(ActionId::acReset)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    EXPECT_TRUE(window.action(ActionId::acRun)->isEnabled());
    EXPECT_FALSE(window.action(ActionId::acPause)->isEnabled());
    EXPECT_FALSE(window.action(ActionId::acViewBreak)->isEnabled());
    EXPECT_FALSE(window.action(ActionId::acFileLoadProject)->isEnabled()); // needs the project layer

    auto* toolBox = window.findChild<QToolBox*>("ToolBox");
    ASSERT_NE(toolBox, nullptr);
    QStringList panels;
    for (int i = 0; i < toolBox->count(); ++i)
        panels << toolBox->itemText(i);
    EXPECT_EQ(panels,
              QStringList({"Library", "Item Classes", "Value Lists", "Debug Environment", "Watchlist"}));
    EXPECT_EQ(toolBox->itemText(toolBox->currentIndex()), "Debug Environment");
    ASSERT_EQ(window.debugOptions().count(), 20);
    EXPECT_EQ(window.debugOptions().item(11)->text(), "showExistingItem");

    // The initial script is shown; the host object is not registered in this build.
    EXPECT_EQ(window.editor().lines().value(6), "function Calculate;");
    EXPECT_EQ(window.editor().lineCount(), 12);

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
    EXPECT_EQ(window.runController().lastResult().toInt32(), 42);
    EXPECT_TRUE(window.editor().hasExecutableMark(3));
    EXPECT_FALSE(window.editor().hasExecutableMark(0));

    // An error: logged in the documented form, its line marked.
    window.editor().setLines({"function Calculate;", "begin", "  Missing;", "end;"});
    window.action(ActionId::acRun)->trigger();
    const QStringList lines = window.logPane().lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1],
              "Script Error => Unknown identifier or variable is not declared: 'Missing' in row: 3, col: 10")
        << lines[1].toStdString();
    EXPECT_EQ(window.editor().errorLine(), 2);
}

TEST_F(MainWindowTest, WritesTheLayoutAndKeepsTheLastProjectPath) {
    {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"lastProjectPath":"/nowhere/p.vornproj","visibleProjectView":true})");
    }
    {
        MainWindow window(options());
        window.show();
        window.setGeometry(40, 50, 900, 700);
        EXPECT_TRUE(window.close());
    }
    LayoutStore stored(configPath);
    EXPECT_TRUE(stored.loadError().isEmpty()) << stored.loadError().toStdString();
    EXPECT_EQ(stored.lastProjectPath(), "/nowhere/p.vornproj");
    ASSERT_TRUE(stored.rect(SavedWindow::Main));
    EXPECT_EQ(stored.rect(SavedWindow::Main)->size(), QSize(900, 700));
    EXPECT_EQ(questions.asked, 0); // nothing was running
}

TEST_F(MainWindowTest, FirstStartOpensTheOptionsDialogAtFirstShow) {
    MainWindowOptions o = options();
    o.openWindowStore = true; // the store file in the temporary data folder
    int optionsShown = 0;
    o.showOptionsDialog = [&optionsShown] { ++optionsShown; };
    MainWindow window(std::move(o));
    EXPECT_EQ(optionsShown, 0);
    window.show();
    EXPECT_NE(window.windowStore(), nullptr);
    EXPECT_EQ(optionsShown, 1);
    window.hide();
    window.show();
    EXPECT_EQ(optionsShown, 1);
}

TEST_F(MainWindowTest, DamagedConfigurationDoesNotStopStartUp) {
    {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    MainWindow window(options());
    EXPECT_FALSE(window.layout().loadError().isEmpty());
    EXPECT_TRUE(window.logPane().toPlainText().contains(window.layout().loadError()));
    window.show();
    window.editor().setLines(
        {"function Calculate: integer;", "begin", "  Result := 1;", "end;", "begin", "end."});
    window.action(ActionId::acRun)->trigger();
    EXPECT_EQ(window.runController().lastResult().toInt32(), 1);
}

} // namespace
} // namespace vorn::ide

namespace vorn::ide {
namespace {

TEST_F(MainWindowTest, PanesShowTheProjectAndSelectItemTakesTheChoice) {
    TProject project;
    auto name = std::make_shared<TResult>();
    name->dataType = TResultDatatype::rdtString;
    name->valueString = "Lamp";
    auto item = std::make_shared<TResultDictionary>();
    item->add("Internal.Name", name);
    const QUuid id = QUuid::createUuid();
    project.areaItemsData.add(id, item);
    project.valueLists = {{"Zeta", {"z"}}, {"alpha", {"a"}}};

    MainWindow window(options());
    window.show();
    auto* selectItem = window.findChild<QPushButton*>("btnSelectItem");
    ASSERT_NE(selectItem, nullptr);
    EXPECT_FALSE(selectItem->isEnabled());
    window.setPanesProject(&project);
    EXPECT_TRUE(selectItem->isEnabled());
    auto* valueLists = window.findChild<QListWidget*>("lbValueLists");
    ASSERT_EQ(valueLists->count(), 2);
    EXPECT_EQ(valueLists->item(0)->text(), "alpha");

    QTimer::singleShot(0, [id] {
        auto* dialog = qobject_cast<TFormSelectItem*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->chooseProjectItem(id);
        dialog->accept();
    });
    selectItem->click();
    EXPECT_EQ(project.areaItemData.find("Internal.Name")->get(), name.get());
    EXPECT_TRUE(project.isChanged);
    auto* grid = window.findChild<KeyValueGrid*>("vleDebugProperties");
    ASSERT_EQ(grid->model().rows().size(), 1u);
    EXPECT_EQ(grid->model().rows()[0], (KeyValueRow{"Internal.Name", "Lamp"}));

    EXPECT_TRUE(window.action(ActionId::acViewWatch)->isEnabled());
    window.action(ActionId::acViewWatch)->trigger();
    auto* toolBox = window.findChild<QToolBox*>("ToolBox");
    EXPECT_EQ(toolBox->itemText(toolBox->currentIndex()), "Watchlist");
    window.setPanesProject(nullptr);
}

} // namespace
} // namespace vorn::ide
