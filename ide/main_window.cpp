/*
 * Builds and runs the IDE's main window: the script editor over the log pane, beside a tool box of
 * library, item-class, value-list, debug-environment and watch-list pages, with the action table
 * wired to a ScriptRunController and ScriptTextCommands. The constructor makes the widgets before
 * the engine objects and ends by compiling the initial script; lines logged while it runs are kept
 * in m_creationErrors and logged again by setupIde at the first show. Questions to the user go
 * through a UserQuestions object, taken from the options or a QMessageBox one owned here. Each
 * action runs inside guarded, which turns exceptions into log lines, and then actionControl
 * refreshes which actions are enabled. Closing saves the layout and, during a run, waits for the
 * run to unwind before closing again.
 */
#include "ide/main_window.h"

#include "domain/json/expression_shapes.h"
#include "domain/paths.h"
#include "domain/store/application.h"
#include "engine/model/script_values.h"
#include "engine/scripting/scripter_startup.h"
#include "ide/bulk_row_dialogs.h"
#include "ide/debug_panes.h"
#include "ide/editor_services.h"
#include "ide/evaluation_flags.h"
#include "ide/item_class_names.h"
#include "ide/key_value_grid.h"
#include "ide/library_browser.h"
#include "ide/log_pane.h"
#include "ide/project_save_dialog.h"
#include "ide/qt_script_ui.h"
#include "ide/script_commands.h"
#include "ide/script_editor.h"
#include "ide/script_setup.h"
#include "ide/tool_windows.h"
#include "ide/view_expressions.h"
#include "ide/watch_list_view.h"
#include "ide/window_placement.h"
#include "ide/window_store.h"
#include "platform/rtl/sys_errors.h"
#include "project/expression_conversion.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vorn::ide {

namespace {

using enum ActionId;

// Answers questions with standard message boxes over the given parent; Yes is the default button
// of each.
class MessageBoxQuestions : public UserQuestions {
public:
    explicit MessageBoxQuestions(QWidget* parent) : m_parent(parent) {}
    Answer askYesNoCancel(const QString& text) override {
        const auto button =
            QMessageBox::question(m_parent, QStringLiteral("Confirm"), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Any button other than Yes or No counts as Cancel.
        return button == QMessageBox::Yes  ? Answer::Yes
               : button == QMessageBox::No ? Answer::No
                                           : Answer::Cancel;
    }
    Answer askYesCancel(const QString& text) override {
        return QMessageBox::question(m_parent, QStringLiteral("Confirm"), text,
                                     QMessageBox::Yes | QMessageBox::Cancel,
                                     QMessageBox::Yes) == QMessageBox::Yes
                   ? Answer::Yes
                   : Answer::Cancel;
    }
    Answer askYesCancelIgnore(const QString& text) override {
        const auto button = QMessageBox::question(
            m_parent, QStringLiteral("Confirm"), text,
            QMessageBox::Yes | QMessageBox::Cancel | QMessageBox::Ignore, QMessageBox::Yes);
        // Ignore is reported as No; closeEvent takes it as closing without saving.
        return button == QMessageBox::Yes      ? Answer::Yes
               : button == QMessageBox::Ignore ? Answer::No
                                               : Answer::Cancel;
    }
    void showMessage(const QString& text) override {
        QMessageBox::information(m_parent, QCoreApplication::applicationName(), text);
    }
    QString askOpenFileName(const QString& title, const QString& folder) override {
        // Only existing files matching *.vornproj can be chosen; a cancelled dialog gives an empty
        // string.
        QFileDialog dialog(m_parent, title, folder, QStringLiteral("VORN IDE Project (*.vornproj)"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("vornproj"));
        dialog.selectFile(QStringLiteral("*.vornproj"));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    QString askSaveFileName(const QString& title, const QString& folder) override {
        TProjectSaveDialog dialog(m_parent, title, folder);
        // Clearing DontConfirmOverwrite keeps the overwrite question on for an existing file.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }

private:
    QWidget* m_parent;
};

// Key/value grid of the debug environment (property, global property and
// SExpression panes).
KeyValueGrid* keyValueGrid(const QString& name, const QString& hint) {
    // Made without a parent; the layout it is added to takes it.
    auto* grid = new KeyValueGrid(name);
    grid->setToolTip(hint);
    // Starting widths only: the header stretches the last section.
    grid->setColumnWidth(0, 99);
    grid->setColumnWidth(1, 69);
    return grid;
}

QIcon standardIcon(ActionId id, QStyle* style) {
    switch (id) {
    case acRun:
        return style->standardIcon(QStyle::SP_MediaPlay);
    case acPause:
        return style->standardIcon(QStyle::SP_MediaPause);
    case acReset:
        return style->standardIcon(QStyle::SP_MediaStop);
    case acStepOver:
        return style->standardIcon(QStyle::SP_MediaSkipForward);
    case acTraceInto:
        return style->standardIcon(QStyle::SP_ArrowDown);
    case acReturn:
        return style->standardIcon(QStyle::SP_ArrowUp);
    case acRunTo:
        return style->standardIcon(QStyle::SP_MediaSeekForward);
    case acShowExec:
        return style->standardIcon(QStyle::SP_ArrowRight);
    case acToggleBreak:
        return style->standardIcon(QStyle::SP_DialogNoButton);
    case acAddWatch:
        return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    case acViewWatch:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case acCopyToClipboard:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    default:
        // Actions without a case get a null icon, which createActions does not set.
        return {};
    }
}

} // namespace

namespace {
// The data folder's configuration file; empty when the folder cannot be made
// (the layout then starts from defaults and the failed save is logged).
QString defaultConfigurationPath() {
    try {
        // GetConfigurationPath may throw Exception; the empty path returned instead makes the
        // layout start from defaults.
        return GetConfigurationPath();
    } catch (const Exception&) {
        return QString();
    }
}
} // namespace

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), m_options(std::move(options)),
      m_layout(m_options.configurationPath.isEmpty() ? defaultConfigurationPath()
                                                     : m_options.configurationPath) {
    setWindowTitle(QStringLiteral("VORN IDE"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    // The design size comes first, then fitToScreen shrinks it on a smaller screen.
    resize(1080, 1012);
    fitToScreen();
    // Every other window and dialog fits its screen and opens over this one.
    new WindowPlacement(this);

    if (m_options.questions) {
        // Questions from the options are borrowed, not owned; otherwise the window owns a
        // message-box one.
        m_questions = m_options.questions;
    } else {
        m_ownQuestions = std::make_unique<MessageBoxQuestions>(this);
        m_questions = m_ownQuestions.get();
    }
    if (m_options.qtScriptDialogs) m_scriptUi = std::make_unique<QtScriptUi>();

    // Widgets first: creation logs into the log pane.
    m_editor = new ScriptEditor;
    m_log = new LogPane;
    auto* bottom = new QWidget;
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(new QLabel(QStringLiteral("Log:")));
    bottomLayout->addWidget(m_log);
    auto* centre = new QSplitter(Qt::Vertical);
    centre->addWidget(m_editor);
    centre->addWidget(bottom);
    centre->setStretchFactor(0, 1);
    // The log area starts 194 pixels high and the editor takes the rest.
    centre->setSizes({height() - 194, 194});
    m_mainSplitter = new QSplitter(Qt::Horizontal);
    m_mainSplitter->addWidget(centre);
    // createToolBox makes m_debugOptions and the grids, so it must run before the flag list below
    // is filled.
    m_mainSplitter->addWidget(createToolBox());
    m_mainSplitter->setStretchFactor(0, 1);
    setCentralWidget(m_mainSplitter);
    // The tool box keeps the share of the window's width that it has at the
    // start, or that the author gives it with the splitter.
    connect(m_mainSplitter, &QSplitter::splitterMoved, this, [this] {
        // Example: sizes of 800 and 200 give a share of 0.2; a total of zero leaves the share as
        // it was.
        const QList<int> sizes = m_mainSplitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0) m_toolBoxShare = double(sizes.value(1)) / total;
    });

    // Window creation: flags, layout, application object, project, engine,
    // sandbox, script interface, word list, the initial script compiled.
    m_debugOptions->clear();
    // Each evaluation flag gets one checkable row, unchecked at first.
    for (const QString& name : EvaluationFlagNames()) {
        auto* item = new QListWidgetItem(name, m_debugOptions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Example: a start width of 269 on the 1080-wide window with a 4-pixel handle gives a share of
    // 269 / 1076 = 0.25.
    m_toolBoxShare = double(toolBoxStartWidth()) / (width() - m_mainSplitter->handleWidth());
    applyToolBoxShare();
    // addLog keeps this line for replay, since the window is still being created.
    if (!m_layout.loadError().isEmpty()) addLog(m_layout.loadError());
    // A failing start-up of the application becomes a log line, and creation goes on.
    if (m_options.startApplication) guarded(m_options.startApplication);

    m_scriptObjects = std::make_unique<ScriptObjects>();
    m_accessor = std::make_unique<TDataAccessor>();
    m_project = std::make_unique<TProject>();
    // hookProject needs both the accessor and the project made above.
    hookProject();

    StartScriptEngine();
    m_scripter = std::make_unique<TraDizedier>();
    ConfigureIdeScripter(*m_scripter);
    // Each library that failed to initialise is logged, and the window still opens.
    for (const QString& failed : m_scripter->LibraryInitErrors())
        addLog(failed);
    // The controller keeps references to the scripter and editor and logs through addLog.
    m_run = std::make_unique<ScriptRunController>(*m_scripter, *m_editor, *m_questions,
                                                  [this](const QString& line) { addLog(line); });
    // While waiting, the controller's message hook blocks until events arrive; the yield hook
    // below only handles what is queued and returns.
    m_run->setProcessPendingMessages(
        [] { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); });
    m_run->setYieldToEventLoop([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    // A run's end or pause also shows global properties a script deleted.
    m_run->setStateChanged([this] {
        actionControl();
        // m_panes is checked because a state change may come before the panes exist.
        if (m_panes) m_panes->syncGlobalProperties();
    });
    // The flag for updating watches is taken at each pause and carried by the signal.
    m_run->setPausedHook([this] { emit debugPaused(m_run->takeUpdateWatches()); });
    m_run->setAfterRun([this](const EntryRoutine& entry) { afterEntryRoutine(entry); });
    m_run->setAuditRunHook([this](const EntryRoutine& entry, bool before) { auditRoutine(entry, before); });

    ApplyScriptSandbox(*m_scripter);
    registerScriptInterface();

    // Actions must exist before the menus, tool bar and text commands look them up, and the text
    // commands before connectActions binds them.
    createActions();
    createMenus();
    createToolBar();
    createTextCommands();
    connectActions();
    createPanes();
    refreshLibraryBrowser();

    // Each recompile from the editor services also reaches the run controller as a text change.
    m_editorServices = std::make_unique<EditorServices>(*m_scripter, *m_editor);
    m_editorServices->setRunning([this] { return m_run->running(); });
    m_editorServices->setRecompiled([this] { m_run->textChanged(); });

    m_editor->setLines(InitialScriptLines());
    // The initial script counts as unmodified.
    m_editor->setModified(false);
    // From here on, logged lines are no longer kept for replay.
    m_creating = false;
    // A compile error of the initial script becomes a log line.
    guarded([this] { m_run->prepareScriptToRun(); });
    actionControl();
}

MainWindow::~MainWindow() {
    // The watch list lets go of the scripter's watches before the scripter goes.
    m_watchList->SetScripter(nullptr);
    // The controller unhooks the scripter's events before the scripter goes.
    m_editorServices.reset();
    // The run controller holds references to the scripter, so it goes before it; the scripter goes
    // last of these.
    m_run.reset();
    m_windowStore.reset();
    m_scripter.reset();
}

QWidget* MainWindow::createToolBox() {
    m_toolBox = new QToolBox;
    m_toolBox->setObjectName(QStringLiteral("ToolBox"));
    // The splitter may squeeze the tool box down to 20 pixels.
    m_toolBox->setMinimumWidth(20);

    m_library = new QTreeWidget;
    m_library->setObjectName(QStringLiteral("tvLibraryBrowser"));
    m_library->setHeaderHidden(true);
    m_toolBox->addItem(m_library, QStringLiteral("Library"));

    m_itemClasses = new QListWidget;
    m_itemClasses->setObjectName(QStringLiteral("lbItemClasses"));
    m_toolBox->addItem(m_itemClasses, QStringLiteral("Item Classes"));

    m_valueLists = new QListWidget;
    m_valueLists->setObjectName(QStringLiteral("lbValueLists"));
    m_toolBox->addItem(m_valueLists, QStringLiteral("Value Lists"));

    auto* debug = new QWidget;
    auto* layout = new QVBoxLayout(debug);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("Options")));
    m_debugOptions = new QListWidget;
    m_debugOptions->setObjectName(QStringLiteral("clbDebugOptions"));
    // The flag list has a fixed height; the property grid below takes the stretch.
    m_debugOptions->setFixedHeight(176);
    layout->addWidget(m_debugOptions);
    m_selectItem = new QPushButton(QStringLiteral("Select Item"));
    m_selectItem->setObjectName(QStringLiteral("btnSelectItem"));
    layout->addWidget(m_selectItem);
    layout->addWidget(new QLabel(QStringLiteral("Available Properties")));
    m_propertyGrid =
        keyValueGrid(QStringLiteral("vleDebugProperties"), QStringLiteral("Available Properties"));
    // A stretch of 1 gives the property grid all spare height; the other two grids have fixed
    // heights.
    layout->addWidget(m_propertyGrid, 1);
    // The other two grids are headed by the names their hints give them.
    layout->addWidget(new QLabel(QStringLiteral("Global Properties")));
    m_globalGrid = keyValueGrid(QStringLiteral("vleGlobalProperties"), QStringLiteral("Global Properties"));
    m_globalGrid->setFixedHeight(147);
    layout->addWidget(m_globalGrid);
    layout->addWidget(new QLabel(QStringLiteral("SExpressions")));
    m_sexpressionGrid = keyValueGrid(QStringLiteral("vleSExpressions"), QStringLiteral("SExpressions"));
    m_sexpressionGrid->setFixedHeight(147);
    layout->addWidget(m_sexpressionGrid);
    m_toolBox->addItem(debug, QStringLiteral("Debug Environment"));

    m_watchList = new TVORNWatchListView;
    m_watchList->setAlternatingRowColors(true);
    m_toolBox->addItem(m_watchList, QStringLiteral("Watchlist"));

    // The debug environment page is the one open at start.
    m_toolBox->setCurrentWidget(debug);
    return m_toolBox;
}

void MainWindow::createActions() {
    for (const ActionSpec& spec : ActionTable()) {
        auto* action = new QAction(QString::fromUtf8(spec.caption), this);
        action->setObjectName(QString::fromLatin1(spec.name));
        // An empty shortcut text sets no shortcut.
        if (*spec.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(spec.shortcut)));
        const QIcon icon = standardIcon(spec.id, style());
        if (!icon.isNull()) action->setIcon(icon);
        // Actions are kept by id, which is how action() finds them.
        m_actions[std::size_t(spec.id)] = action;
    }
    // Only the exit action carries a tooltip and a status tip.
    action(FileExit1)->setToolTip(QStringLiteral("Beenden"));
    action(FileExit1)->setStatusTip(QStringLiteral("Anwendung beenden"));
}

void MainWindow::createMenus() {
    auto add = [this](QMenu* menu, std::initializer_list<ActionId> ids) {
        for (ActionId id : ids)
            menu->addAction(action(id));
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    add(file, {acFileLoadProject, acFileImportFromDatabase});
    file->addSeparator();
    add(file, {acSave, acFileSaveAs});
    file->addSeparator();
    add(file, {FileExit1});

    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    add(edit, {acEditUndo, acEditRedo, acCopyToClipboard, acCopyAuditStepScriptToClipboard,
               acGetAuditScriptFromClipboard, acGetScriptFromClipboard, acCreateAuditScriptInterface,
               actCreateExpressionScriptInterface, actInsertStringListAsArray});

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    add(view, {acViewProjectView});

    QMenu* debug = menuBar()->addMenu(QStringLiteral("&Debug"));
    add(debug, {acRun, acRunIsComplete});
    debug->addSeparator();
    add(debug, {acRunHandleState, acRunHandleClicked, acRunHandleClickedLeft, acRunHandleClickedInfo});
    debug->addSeparator();
    add(debug, {acStepOver, acTraceInto, acRunTo, acReturn, acShowExec, acPause, acReset});
    debug->addSeparator();
    add(debug, {acAddWatch, acViewWatch, acToggleBreak, acViewBreak});

    QMenu* tools = menuBar()->addMenu(QStringLiteral("Tools"));
    add(tools, {acOptions});
    // The Help menu is added empty.
    menuBar()->addMenu(QStringLiteral("Help"));

    // The editor's pop-up menu repeats the run and debug entries of the Debug menu.
    m_editorMenu = new QMenu(this);
    add(m_editorMenu, {acRun});
    m_editorMenu->addSeparator();
    add(m_editorMenu, {acStepOver, acTraceInto, acRunTo, acReturn, acShowExec, acPause, acReset});
    m_editorMenu->addSeparator();
    add(m_editorMenu, {acAddWatch, acViewWatch, acToggleBreak, acViewBreak});
    // A custom context menu policy replaces the editor's own menu with m_editorMenu, shown at the
    // clicked point in screen coordinates.
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_editorMenu->popup(m_editor->mapToGlobal(at)); });
}

void MainWindow::createToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Debug"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    bar->setFixedHeight(28);
    auto add = [&](std::initializer_list<ActionId> ids) {
        for (ActionId id : ids)
            bar->addAction(action(id));
    };
    add({acRun, acPause});
    bar->addSeparator();
    add({acShowExec, acReset, acStepOver, acTraceInto, acReturn, acRunTo});
    bar->addSeparator();
    add({acToggleBreak, acAddWatch, acViewWatch});
    bar->addSeparator();
    add({acCopyToClipboard});
}

void MainWindow::connectActions() {
    auto on = [this](ActionId id, std::function<void()> command) {
        // Only ids bound here are marked implemented; actionControl keeps all others disabled.
        m_implemented[std::size_t(id)] = true;
        connect(action(id), &QAction::triggered, this, [this, command = std::move(command)] {
            // Each command runs guarded, and enabled states are refreshed afterwards even when it
            // failed.
            guarded(command);
            actionControl();
        });
    };
    for (const EntryRoutine& entry : EntryRoutines())
        on(entry.action, [this, &entry] { m_run->run(entry); });
    on(acStepOver, [this] { m_run->stepOver(); });
    on(acTraceInto, [this] { m_run->traceInto(); });
    // Run-to-cursor and toggling a breakpoint use the editor's caret line.
    on(acRunTo, [this] { m_run->runToCursor(m_editor->caretLine()); });
    on(acShowExec, [this] { m_run->revealExecutionPoint(); });
    on(acPause, [this] { m_run->pause(); });
    on(acReset, [this] { m_run->reset(); });
    on(acToggleBreak, [this] { m_run->toggleBreakAt(m_editor->caretLine()); });
    on(acEditUndo, [this] { m_editor->undo(); });
    on(acEditRedo, [this] { m_editor->redo(); });
    on(acReturn, [this] { m_run->runUntilReturn(); });
    on(FileExit1, [this] { close(); });
    connectTextCommands(on);
    on(acFileLoadProject, [this] { loadProjectCommand(); });
    on(acSave, [this] { save(); });
    on(acFileSaveAs, [this] { saveAs(); });
    // Without an options dialog callback the Options action stays unbound and so disabled.
    if (m_options.showOptionsDialog) on(acOptions, [this] { m_options.showOptionsDialog(); });

    // Each edit tells the run controller the text changed.
    connect(m_editor, &QsciScintilla::textChanged, this, [this] { m_run->textChanged(); });
    connect(m_debugOptions, &QListWidget::itemChanged, this, [this] {
        // While m_fillingFlags is set, check-state changes are neither read back into the flags
        // nor mark the project changed.
        if (m_fillingFlags) return;
        checkMarksToFlags();
        emit evaluationFlagsChanged();
        m_project->isChanged = true;
    });
    connect(m_editor, &ScriptEditor::gutterClicked, this,
            [this](int line) { guarded([this, line] { m_run->toggleBreakAt(line); }); });
}

void MainWindow::actionControl() {
    for (const ActionSpec& spec : ActionTable()) {
        // An action is enabled only if it is bound and the run controller allows it in its present
        // state.
        const bool enabled = m_implemented[std::size_t(spec.id)] && m_run->enabled(spec.id);
        action(spec.id)->setEnabled(enabled);
    }
}

void MainWindow::guarded(const std::function<void()>& command) {
    // Only Exception and std::exception are turned into log lines; other exception types pass
    // through.
    try {
        command();
    } catch (const Exception& e) {
        addLog(e.message());
    } catch (const std::exception& e) {
        addLog(QString::fromLocal8Bit(e.what()));
    }
}

void MainWindow::addLog(const QString& line) {
    m_log->appendLine(line);
    // While the window is being created, each logged line is also kept for setupIde to log again.
    if (m_creating) m_creationErrors.append(line);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Setup runs once, at the first show only.
    if (m_shown) return;
    m_shown = true;
    setupIde();
}

void MainWindow::setupIde() {
    // The log is cleared and the kept creation lines are logged again; with creation over they are
    // not kept a second time.
    m_log->clear();
    // What creation reported stays visible: its errors (the damaged
    // configuration, the application's start-up, the libraries), and the
    // compile error of the start-up script (compiled again to log it).
    for (const QString& line : m_creationErrors)
        addLog(line);
    // Recompiles only a modified script outside a run, so its compile error reaches the log.
    if (m_run->modified() && !m_run->running()) guarded([this] { m_run->prepareScriptToRun(); });
    m_editor->enableFolding();
    m_editor->enableModifiedLineMarks();
    // Without the application's store (another program holds it) a second
    // opening would only wait for the same lock again.
    const bool storeHeldElsewhere = GApplication && !GApplication->StoreProblem().isEmpty();
    // The store is opened only when the options ask for it and no other program holds the
    // application's store.
    if (m_options.openWindowStore && !storeHeldElsewhere) {
        guarded([this] {
            try {
                // The store is kept only after EnsureQOSettings succeeds; a failure not already
                // logged at creation is rethrown and logged by guarded.
                auto store = std::make_unique<WindowStore>();
                store->EnsureQOSettings();
                m_windowStore = std::move(store);
            } catch (const Exception& e) {
                // The application object opened the same store file at
                // creation: the same failure is in the log already.
                if (!m_creationErrors.contains(e.message())) throw;
            }
        });
    }
    // Class mappings are filled, then the last project is loaded, then the saved layout is
    // applied.
    guarded([this] { fillClassMappings(); });
    loadProject(m_layout.lastProjectPath(), false);
    restoreConfiguration();
    // Opened once the window is on screen: a dialog that the window manager
    // maps before its parent window stacks beneath it, and the window above
    // then takes no input while the hidden dialog is modal.
    if (m_windowStore && !m_windowStore->userAndPasswordCorrect() && m_options.showOptionsDialog)
        QTimer::singleShot(0, this, [this] { guarded(m_options.showOptionsDialog); });
}

void MainWindow::fillClassMappings() {
    m_itemClasses->clear();
    // ItemClassNames gives the names already sorted ignoring case.
    m_itemClasses->addItems(ItemClassNames());
    fillValueLists();
}

void MainWindow::restoreConfiguration() {
    // A stored rectangle is applied only if RestorableRect accepts it, and the window is then
    // fitted to its screen again.
    if (const auto rect = m_layout.rect(SavedWindow::Main)) {
        setGeometry(*rect);
        fitToScreen();
    }
    restorePaneWindows();
}

void MainWindow::fitToScreen() {
    // The design size is a default: on a smaller screen the whole window,
    // its frame included, stays on the screen it opens on.
    FitWindowToScreen(*this);
}

int MainWindow::toolBoxStartWidth() const {
    // The flag list shows its longest name whole beside its own scroll bar,
    // inside the page's margins and beside the page's scroll bar (a panel
    // lower than the page scrolls it).
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_debugOptions);
    const QMargins margins = m_debugOptions->parentWidget()->layout()->contentsMargins();
    // The sum counts the scroll bar twice: once for the list's own bar and once for the page's.
    const int flags = m_debugOptions->sizeHintForColumn(0) + 2 * m_debugOptions->frameWidth() + scrollBar +
                      margins.left() + margins.right() + scrollBar + 2 * m_toolBox->frameWidth();
    // The tool box starts at least kToolBoxWidth wide.
    return std::max(kToolBoxWidth, flags);
}

void MainWindow::applyToolBoxShare() {
    // Before the first show the splitter is not laid out yet: the window's width is its width then.
    const int total =
        (m_mainSplitter->isVisible() ? m_mainSplitter->width() : width()) - m_mainSplitter->handleWidth();
    // Rounded to the nearest pixel: a total of 1076 at a share of 0.25 gives 269.
    const int toolBox = int(total * m_toolBoxShare + 0.5);
    m_mainSplitter->setSizes({total - toolBox, toolBox});
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Each resize keeps the tool box at its share of the width.
    applyToolBoxShare();
}

void MainWindow::saveConfiguration() {
    // geometry() is the client area without the frame, which is what setGeometry takes back in
    // restoreConfiguration.
    m_layout.setRect(SavedWindow::Main, geometry());
    recordPaneWindows();
    try {
        // A failed save is logged and does not stop the window from closing.
        m_layout.save();
    } catch (const Exception& e) {
        addLog(e.message());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The queued close after an unwound run comes back here and is accepted at once.
    if (m_closeConfirmed && !m_run->running()) {
        event->accept();
        return;
    }
    if (hasUnsavedChanges()) {
        const Answer answer = m_questions->askYesCancelIgnore(
            QStringLiteral("The project has unsaved changes.\r\nDo you want to save them now?"));
        // Yes without a file name asks for one; a cancelled or failed save keeps the window open.
        if (answer == Answer::Cancel || (answer == Answer::Yes && !save())) {
            event->ignore();
            return;
        }
    }
    // The layout is saved before the run question, so it is saved even if the user then keeps the
    // run going.
    saveConfiguration();
    if (m_run->running()) {
        if (m_questions->askYesNoCancel(QStringLiteral("Script debug session in progress. Terminate?")) !=
            Answer::Yes) {
            event->ignore();
            return;
        }
        // The window goes only once the halted run has left its paused call.
        m_closeConfirmed = true;
        // This close is refused; the queued close after the run unwinds comes back with
        // m_closeConfirmed set.
        event->ignore();
        m_run->afterRunUnwound(
            [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
        return;
    }
    event->accept();
}

void MainWindow::createTextCommands() {
    // The text commands ask for the project through the callback each time instead of keeping it.
    m_textCommands = std::make_unique<ScriptTextCommands>(*m_editor, *m_scripter, *m_questions,
                                                          [this]() -> TProject& { return currentProject(); });
    m_libraryBrowser = std::make_unique<TfmLibraryBrowser>();
    m_libraryBrowser->SetScripter(m_scripter.get());
    m_libraryBrowser->SetTreeView(m_library);
    m_bulkValidationRow = new TDlgNewBulkValidationRow(this);
    m_bulkVornMessageRow = new TDlgNewBulkVornMessageRow(this);
    m_viewExpressions = new TFormViewExpressions(this);
    // The view fetches the project through this callback whenever it needs it.
    m_viewExpressions->project = [this] { return &currentProject(); };
    m_viewExpressions->putIntoScript = [this](const QString& script) {
        if (!script.isEmpty()) {
            // Put in as a whole new text: the caret leaving a line of the old
            // text trims nothing in it.
            m_editor->replaceLines(ScriptTextLines(script));
            // A run that has not ended keeps its source (the engine refuses a
            // change then); the next command asks whether to start again.
            if (!m_scripter->Running()) m_scripter->SetSourceCode(m_editor->lines());
        }
        // The conversion also sets the project's evaluation flags.
        flagsToCheckMarks();
        // The panes are refilled only once they exist.
        if (m_panes) m_panes->fill();
    };
    m_textCommands->refillDebugPanes = [this] {
        if (m_panes) m_panes->fill();
    };

    // Pop-up menus of the panels and the property grid.
    const auto popup = [this](QWidget* widget, std::initializer_list<ActionId> ids) {
        // ActionsContextMenu shows the widget's own actions as its pop-up menu.
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
        for (ActionId id : ids)
            widget->addAction(action(id));
    };
    popup(m_library, {acLIBUse});
    setExpressionViewer([this](const KeyValueRow* row) { viewExpressions(row); });
    m_textCommands->flagsChanged = [this] { flagsToCheckMarks(); };
}

void MainWindow::connectTextCommands(const CommandBinder& on) {
    ScriptTextCommands& text = *m_textCommands;
    on(acCreateAuditScriptInterface, [&text] { text.createAuditScriptInterface(); });
    on(actCreateExpressionScriptInterface, [&text] { text.createExpressionScriptInterface(); });
    on(acCopyToClipboard, [&text] { text.copyScriptToClipboard(); });
    on(acCopyAuditStepScriptToClipboard, [&text] { text.copyAuditStepScriptToClipboard(); });
    on(acGetScriptFromClipboard, [&text] { text.getScriptFromClipboard(); });
    on(acGetAuditScriptFromClipboard, [&text] { text.getAuditScriptFromClipboard(); });
    on(actInsertStringListAsArray, [&text] { text.insertStringListAsArray(); });
    on(acUseSelectedProperty, [this, &text] {
        QString key, value;
        // Each property command runs only for a selected row; the get form uses key and value, the
        // set and bulk-row forms only the key.
        if (selectedProperty(key, value)) text.useAsGet(key, value);
    });
    on(acSelectedPropertyUseSet, [this, &text] {
        QString key, value;
        if (selectedProperty(key, value)) text.useAsSet(key);
    });
    on(acCreateValidatorFromSelectedProperty, [this, &text] {
        QString key, value;
        if (selectedProperty(key, value)) text.createBulkRow(*m_bulkValidationRow, key);
    });
    on(acCreateVornMessageFromSelectedProperty, [this, &text] {
        QString key, value;
        if (selectedProperty(key, value)) text.createBulkRow(*m_bulkVornMessageRow, key);
    });
    on(acVLUse, [this, &text] {
        // The value list item must be selected, not just current.
        if (QListWidgetItem* item = m_valueLists->currentItem(); item && item->isSelected())
            text.useValueList(item->text());
    });
    on(acLIBUse, [this, &text] {
        const QString caption = m_libraryBrowser->SelectedLeafCaption();
        // A selection that is no leaf gives an empty caption, and nothing is inserted.
        if (!caption.isEmpty()) text.insertAtCaret(caption);
    });
}

bool MainWindow::selectedProperty(QString& key, QString& value) const {
    // The row must be selected, not just current: a grid entered by Tab has
    // a current first row that nobody chose.
    const int row = m_propertyGrid->currentRowIndex();
    if (row < 0 || !m_propertyGrid->selectionModel()->rowIntersectsSelection(row)) return false;
    key = m_propertyGrid->currentKey();
    value = m_propertyGrid->currentValue();
    return true;
}

void MainWindow::viewExpressions(const KeyValueRow* row) {
    if (row) {
        // A value that is no expression set raises before the view changes.
        std::unique_ptr<shapes::Expressions> expressions =
            row->value.isEmpty() ? nullptr : shapes::fromJsonText<shapes::Expressions>(row->value);
        // An empty value leaves no viewed set.
        m_viewedExpressions = std::move(expressions);
        m_viewExpressions->id = row->key;
    }
    // Without a row the view shows again the set kept from the last row.
    m_viewExpressions->item = m_viewedExpressions.get();
    m_viewExpressions->Present();
}

void MainWindow::refreshLibraryBrowser() {
    m_libraryBrowser->RefreshTree();
}

void MainWindow::hookProject() {
    m_project->SetAccessorOwner(*m_accessor);
    // Each project event is bound to a member of this window, so the project must not outlive it
    // with these hooks set.
    m_project->OnLog = TProjectLogEvent::bind<MainWindow, &MainWindow::onProjectLog>(this);
    m_project->OnDataChanged = TProjectDataChangedEvent::bind<MainWindow, &MainWindow::onDataChanged>(this);
    m_project->OnGlobalPropertiesChanged =
        TProjectNotifyEvent::bind<MainWindow, &MainWindow::onGlobalPropertiesChanged>(this);
    m_project->OnMessageBox = TProjectMessageEvent::bind<MainWindow, &MainWindow::onProjectMessage>(this);
}

void MainWindow::onProjectLog(TProject&, const QString& line) {
    addLog(line);
}

void MainWindow::onDataChanged(TProject&, const QString& key, const Variant& value) {
    QString text;
    try {
        // VarToStr may throw Exception for some values; VarContent gives their text instead.
        text = VarToStr(value);
    } catch (const Exception&) {
        text = VarContent(value);
    }
    emit projectDataChanged(key, text);
}

void MainWindow::onGlobalPropertiesChanged(TDataAccessor&) {
    emit globalPropertiesChanged();
}

void MainWindow::onProjectMessage(TProject&, const QString& text) {
    m_questions->showMessage(text);
}

void MainWindow::registerScriptInterface() {
    RegisterScriptObjects(*m_scripter, *m_accessor, *m_scriptObjects);
    if (m_options.registerScriptInterface) m_options.registerScriptInterface(*m_scripter);
}

void MainWindow::afterEntryRoutine(const EntryRoutine& entry) {
    // Only the HandleState entry logs the state object afterwards.
    if (entry.action != ActionId::acRunHandleState) return;
    const shapes::JSONAuditStepStateData& state = *m_scriptObjects->State;
    const auto flag = [](bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); };
    addLog(QStringLiteral("HandleState state object: "));
    addLog(QStringLiteral("State.isCompleted = ") + flag(state.isCompleted));
    addLog(QStringLiteral("State.isEnabled = ") + flag(state.isEnabled));
    addLog(QStringLiteral("State.isVisible = ") + flag(state.isVisible));
    addLog(QStringLiteral("State.isLeftButtonVisible = ") + flag(state.isLeftButtonVisible));
    addLog(QStringLiteral("State.isRightButtonVisible = ") + flag(state.isRightButtonVisible));
    addLog(QStringLiteral("State.isInfoButtonVisible = ") + flag(state.isInfoButtonVisible));
    addLog(QStringLiteral("State.leftButtonText = ") + state.leftButtonText);
    addLog(QStringLiteral("State.rightButtonText = ") + state.rightButtonText);
    addLog(QStringLiteral("State.infoButtonText = ") + state.infoButtonText);
    addLog(QStringLiteral("State.leftButtonGlyph = ") + state.leftButtonGlyph);
    addLog(QStringLiteral("State.rightButtonGlyph = ") + state.rightButtonGlyph);
    addLog(QStringLiteral("State.infoButtonGlyph = ") + state.infoButtonGlyph);
}

void MainWindow::auditRoutine(const EntryRoutine&, bool before) {
    if (before) {
        // Before an audit run, the open-info flag and HTML are cleared; after it the signal is
        // emitted.
        m_project->FAuditScriptOpenInfo = false;
        m_project->FAuditScriptHTML.clear();
        return;
    }
    emit openInfoRequested(); // ProcessOpenInfo: the information window hooks in here
}

void MainWindow::showError(const QString& text) {
    m_questions->showMessage(text);
}

} // namespace vorn::ide
