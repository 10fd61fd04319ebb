#pragma once

// The main window: editor, log pane, tool box and the commands, wired to
// the run controller, the project and its file commands, and the layout
// store. The window owns the project, the host object `VORN` and the other
// script objects, and the scripter they are registered with. Commands whose
// window is not part of this build are present with their captions and short
// cuts but disabled; the signals below are where the debug panes, the watch
// list and the information window hook in.

#include "engine/scripting/scripter.h"
#include "ide/ide_actions.h"
#include "ide/layout_store.h"
#include "ide/run_controller.h"
#include "project/data_accessor.h"
#include "project/project.h"
#include "project/script_objects.h"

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
class QSplitter;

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
class QtScriptUi;
class EditorServices;

struct MainWindowOptions {
    // "configuration.json"; empty: the one in the data folder.
    QString configurationPath;
    // Creates the application object (which opens the shared local store) and
    // runs its start-up steps; a failure is logged and start-up goes on.
    std::function<void()> startApplication;
    // Registers further objects or classes after the window's own script
    // interface (VORN, State, ...), before the first compile.
    std::function<void(TraDizedier&)> registerScriptInterface;
    // Shows the Options dialog modally: "Options..." runs it, and the first
    // show calls it while the stored account is not confirmed. The
    // synchronisation layer supplies it; without it "Options..." is disabled.
    std::function<void()> showOptionsDialog;
    // Script dialogs (ShowMessage, InputQuery, message boxes) as Qt dialogs;
    // tests that never show one may leave the console's in place.
    bool qtScriptDialogs = true;
    // Opens the window's own connection to the local store at first show.
    bool openWindowStore = true;
    // Answers the questions the window asks; null: message boxes.
    UserQuestions* questions = nullptr;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The tool box's designed width.
    static constexpr int kToolBoxWidth = 174;

    explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    TraDizedier& scripter() { return *m_scripter; }
    // The open project (one object for the window's life: loading fills it),
    // the host object serving it and the other objects scripts see.
    TProject& currentProject() { return *m_project; }
    TDataAccessor& accessor() { return *m_accessor; }
    ScriptObjects& scriptObjects() { return *m_scriptObjects; }
    UserQuestions& questions() { return *m_questions; }
    ScriptRunController& runController() { return *m_run; }
    ScriptEditor& editor() { return *m_editor; }
    EditorServices& editorServices() { return *m_editorServices; }
    LogPane& logPane() { return *m_log; }
    LayoutStore& layout() { return m_layout; }
    // The window's store connection; null before the first show or when it could not be opened.
    WindowStore* windowStore() const { return m_windowStore.get(); }
    QAction* action(ActionId id) const { return m_actions[std::size_t(id)]; }
    QListWidget& debugOptions() { return *m_debugOptions; }
    QListWidget& itemClasses() { return *m_itemClasses; }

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
    // The project the panes and tool windows show; the window's own project
    // at creation and after every load. Refills the panes.
    void setPanesProject(TProject* project);
    // Opens the project file an import saved; the window's loadProject by default.
    void setProjectOpener(std::function<void(const QString& fileName)> opener) {
        m_projectOpener = std::move(opener);
    }
    // "View/Use..." of an SExpression: opens the expression view with the
    // row's key and JSON text, or with its previous content when no row is
    // selected (null). Set by the expression view once it exists.
    void setExpressionViewer(std::function<void(const KeyValueRow* row)> viewer) {
        m_expressionViewer = std::move(viewer);
    }

    // The Options dialog, created by the program beside the window: its
    // bounds are kept with the window layout.
    void setOptionsWindow(QWidget* dialog) { m_optionsWindow = dialog; }

    // Applies the enabling rules to every command.
    void actionControl();

    // ---- project files
    // Opens a project file into the project, editor, engine and panes; a
    // missing file does nothing. With `askFirst`, unsaved changes are offered
    // for saving first (Cancel keeps the open project). A run under way is
    // unwound before the project changes.
    void loadProject(const QString& fileName, bool askFirst = true);
    // "Save": to the project's file when it exists, else "Save As...".
    // False when nothing was written (cancelled or failed).
    bool save();
    // Offers to save the project's and the editor's unsaved changes; false
    // when the author cancels or the save fails.
    bool offerToSaveChanges();
    bool saveAs();
    // "Load Project": the open dialog, then loadProject.
    void loadProjectCommand();
    // Editor text or project data changed since the last save.
    bool hasUnsavedChanges() const;
    // The editor text as the project keeps it.
    QString editorScript() const;
    // Copies the evaluation flags into their check marks, and back.
    void flagsToCheckMarks();
    void checkMarksToFlags();

    // Records the window layout and writes the configuration file.
    void saveConfiguration();
    void restoreConfiguration();

signals:
    // The project was loaded or replaced: the debug panes and lists refill.
    void projectLoaded();
    // A script wrote `key`; `value` is the written value as text.
    void projectDataChanged(const QString& key, const QString& value);
    void globalPropertiesChanged();
    // A check mark of the evaluation flags changed the project flags.
    void evaluationFlagsChanged();
    // Called again and again while a run is paused, after the execution
    // point and the enabling rules; `updateWatches` asks the watch list to
    // re-evaluate.
    void debugPaused(bool updateWatches);
    // An audit routine finished: the information window shows the project's
    // audit-step HTML (ProcessOpenInfo).
    void openInfoRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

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
    void hookProject();
    void onProjectLog(TProject& sender, const QString& line);
    void onDataChanged(TProject& sender, const QString& key, const Variant& value);
    void onGlobalPropertiesChanged(TDataAccessor& sender);
    void onProjectMessage(TProject& sender, const QString& text);
    void registerScriptInterface();
    void afterEntryRoutine(const EntryRoutine& entry);
    void auditRoutine(const EntryRoutine& entry, bool before);
    void updateCaption();
    void fitToScreen();
    // The tool box's width at the start: the designed width, or wider where
    // its flag list needs more to show its names whole.
    int toolBoxStartWidth() const;
    // Gives the tool box its share of the window's width.
    void applyToolBoxShare();
    void showError(const QString& text);
    bool writeProject(const QString& fileName);
    void doLoadProject(const QString& fileName);

    MainWindowOptions m_options;
    LayoutStore m_layout;
    std::unique_ptr<UserQuestions> m_ownQuestions;
    UserQuestions* m_questions = nullptr;
    std::unique_ptr<QtScriptUi> m_scriptUi;
    // Declared before the scripter: they outlive every run it makes.
    std::unique_ptr<ScriptObjects> m_scriptObjects;
    std::unique_ptr<TDataAccessor> m_accessor;
    std::unique_ptr<TProject> m_project;
    std::unique_ptr<TraDizedier> m_scripter;
    std::unique_ptr<EditorServices> m_editorServices;
    ScriptEditor* m_editor = nullptr;
    LogPane* m_log = nullptr;
    QSplitter* m_mainSplitter = nullptr;
    QToolBox* m_toolBox = nullptr;
    // The tool box's share of the width beside the editor: it follows the
    // window's width, which the layout keeps and restores.
    double m_toolBoxShare = 0;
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
    std::unique_ptr<ScriptTextCommands> m_textCommands;
    std::unique_ptr<TfmLibraryBrowser> m_libraryBrowser;
    TDlgNewBulkValidationRow* m_bulkValidationRow = nullptr;
    TDlgNewBulkVornMessageRow* m_bulkVornMessageRow = nullptr;
    TFormViewExpressions* m_viewExpressions = nullptr;
    QTreeWidget* m_library = nullptr;
    QWidget* m_optionsWindow = nullptr;
    // The expression set the expression view shows; replaced before each showing.
    std::unique_ptr<shapes::Expressions> m_viewedExpressions;
    std::array<QAction*, std::size_t(ActionId::FileExit1) + 1> m_actions{};
    std::array<bool, std::size_t(ActionId::FileExit1) + 1> m_implemented{};
    bool m_shown = false;
    // While the window is created, the lines it logs (its errors) are kept:
    // the first show clears the log and shows them again.
    bool m_creating = true;
    QStringList m_creationErrors;
    bool m_fillingFlags = false;
    // The close was confirmed and waits for a run to unwind.
    bool m_closeConfirmed = false;
};

} // namespace vorn::ide
