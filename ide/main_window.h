#pragma once

// The main window: editor, log pane, tool box and the commands, wired to
// the run controller and the layout store. Commands whose subsystem is not
// part of this build (project, host object, debugger panes, generators,
// dialogs) are present with their captions and short cuts but disabled.

#include "engine/runtime/scripter.h"
#include "ide/ide_actions.h"
#include "ide/layout_store.h"
#include "ide/run_controller.h"
#include "project/project.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QListWidget;
class QTreeWidget;
class QToolBox;
class QMenu;
class QPushButton;

namespace vorn {
class TProject;
}

namespace vorn::ide {

class DebugPanes;
class KeyValueGrid;
struct KeyValueRow;
class TVORNWatchListView;
class ToolWindows;
class LogPane;
class WindowStore;
class ScriptEditor;
class ScriptTextCommands;
class TfmLibraryBrowser;
class TDlgNewBulkValidationRow;
class TDlgNewBulkVornMessageRow;
class TFormViewExpressions;

struct MainWindowOptions {
    // "configuration.json"; empty: the one in the data folder.
    QString configurationPath;
    // Creates the application object (which opens the shared local store) and
    // runs its start-up steps; a failure is logged and start-up goes on.
    std::function<void()> startApplication;
    // Registers the objects, constants and classes scripts may use (after
    // the sandbox, before the first compile). The project layer supplies it.
    std::function<void(TraDizedier&)> registerScriptInterface;
    // Shows the Options dialog modally; the first show calls it while the
    // stored account is not confirmed. The synchronisation layer supplies it.
    std::function<void()> showOptionsDialog;
    // Opens the window's own connection to the local store at first show.
    bool openWindowStore = true;
    // Answers the questions the window asks; null: message boxes.
    UserQuestions* questions = nullptr;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    TraDizedier& scripter() { return *m_scripter; }
    ScriptRunController& runController() { return *m_run; }
    ScriptEditor& editor() { return *m_editor; }
    LogPane& logPane() { return *m_log; }
    LayoutStore& layout() { return m_layout; }
    // The window's store connection; null before the first show or when it could not be opened.
    WindowStore* windowStore() const { return m_windowStore.get(); }
    QAction* action(ActionId id) const { return m_actions[std::size_t(id)]; }
    QListWidget& debugOptions() { return *m_debugOptions; }
    QListWidget& itemClasses() { return *m_itemClasses; }
    TProject& currentProject() { return *m_project; }

    // ---- generators, snippets and their windows
    ScriptTextCommands& textCommands() { return *m_textCommands; }
    TfmLibraryBrowser& libraryBrowser() { return *m_libraryBrowser; }
    TDlgNewBulkValidationRow& bulkValidationRowDialog() { return *m_bulkValidationRow; }
    TDlgNewBulkVornMessageRow& bulkVornMessageRowDialog() { return *m_bulkVornMessageRow; }
    TFormViewExpressions& viewExpressions() { return *m_viewExpressions; }
    // Rebuilds the "Library" tree from the scripter's registry.
    void refreshLibraryBrowser();

    // ---- debug panes, watch list and tool windows (main_window_panes.cpp)
    DebugPanes& debugPanes() { return *m_panes; }
    TVORNWatchListView& watchList() { return *m_watchList; }
    ToolWindows& toolWindows() { return *m_tools; }
    // The project the panes and tool windows show; called whenever the
    // project is loaded, imported or replaced. Refills the panes.
    void setPanesProject(TProject* project);
    // "View/Use..." of an SExpression: opens the expression view with the
    // row's key and JSON text, or with its previous content when no row is
    // selected (null). Set by the expression view once it exists.
    void setExpressionViewer(std::function<void(const KeyValueRow* row)> viewer) {
        m_expressionViewer = std::move(viewer);
    }
    // Opens a project file (an import's saved project). Set by the project owner.
    void setProjectOpener(std::function<void(const QString& fileName)> opener) {
        m_projectOpener = std::move(opener);
    }

    // Applies the enabling rules to every command.
    void actionControl();
    // Records the window layout and writes the configuration file.
    void saveConfiguration();
    void restoreConfiguration();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    QWidget* createToolBox();
    void connectActions();
    void setupIde();
    // "Item Classes" from the class-mapping registry; "Value Lists" come
    // from the project.
    void fillClassMappings();
    // The generator, clipboard, snippet and list commands and their windows.
    void createTextCommands();
    using CommandBinder = std::function<void(ActionId, std::function<void()>)>;
    void connectTextCommands(const CommandBinder& on);
    // The property grid's selected row as key and value; false without one.
    bool selectedProperty(QString& key, QString& value) const;
    // Shows an S-expression row in the expression view (null: the last one again).
    void viewExpressions(const KeyValueRow* row);
    // Runs a command, logging an unexpected failure instead of letting it
    // leave through the event loop.
    void guarded(const std::function<void()>& command);
    // ---- main_window_panes.cpp
    void createPanes();
    void connectPaneCommands();
    void fillValueLists();
    void selectItem();
    void addWatch();
    void showWatchList();
    void viewSExpression();
    void viewClassMapping();
    void viewValueList();
    void restorePaneWindows();
    void recordPaneWindows();
    void addLog(const QString& line);

    MainWindowOptions m_options;
    LayoutStore m_layout;
    std::unique_ptr<UserQuestions> m_ownQuestions;
    UserQuestions* m_questions = nullptr;
    std::unique_ptr<TraDizedier> m_scripter;
    ScriptEditor* m_editor = nullptr;
    LogPane* m_log = nullptr;
    QToolBox* m_toolBox = nullptr;
    QListWidget* m_debugOptions = nullptr;
    QListWidget* m_itemClasses = nullptr;
    QListWidget* m_valueLists = nullptr;
    QPushButton* m_selectItem = nullptr;
    KeyValueGrid* m_propertyGrid = nullptr;
    KeyValueGrid* m_globalGrid = nullptr;
    KeyValueGrid* m_sexpressionGrid = nullptr;
    TVORNWatchListView* m_watchList = nullptr;
    std::unique_ptr<DebugPanes> m_panes;
    std::unique_ptr<ToolWindows> m_tools;
    std::function<void(const KeyValueRow*)> m_expressionViewer;
    std::function<void(const QString&)> m_projectOpener;
    QMenu* m_editorMenu = nullptr;
    std::unique_ptr<ScriptRunController> m_run;
    std::unique_ptr<WindowStore> m_windowStore;
    std::unique_ptr<TProject> m_project;
    std::unique_ptr<ScriptTextCommands> m_textCommands;
    std::unique_ptr<TfmLibraryBrowser> m_libraryBrowser;
    TDlgNewBulkValidationRow* m_bulkValidationRow = nullptr;
    TDlgNewBulkVornMessageRow* m_bulkVornMessageRow = nullptr;
    TFormViewExpressions* m_viewExpressions = nullptr;
    QTreeWidget* m_library = nullptr;
    // The expression set the expression view shows; replaced before each showing.
    std::unique_ptr<shapes::Expressions> m_viewedExpressions;
    std::array<QAction*, std::size_t(ActionId::FileExit1) + 1> m_actions{};
    std::array<bool, std::size_t(ActionId::FileExit1) + 1> m_implemented{};
    bool m_shown = false;
};

} // namespace vorn::ide
