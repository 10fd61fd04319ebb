// vorn-ide: the desktop environment for the field-audit scripts.

#include "app/ide_application.h"
#include "domain/app_log.h"
#include "domain/store/application.h"
#include "engine/runtime/scripter_startup.h"
#include "ide/audit_script_info.h"
#include "ide/main_window.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "sync/catalog_item_reader.h"
#include "sync/worker_thread.h"

#include <QLocale>

#include <memory>

#include <unistd.h>

int main(int argc, char** argv) {
    using namespace vorn;
    // The information window's web view shares the GUI's OpenGL contexts;
    // its browser cannot start its own sandbox for the superuser.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    IdeApplication app(argc, argv);

    // Process-wide set-up, once and in this order: the user's number and date
    // conventions, the engine (libraries, dialects), the application log.
    setFormatSettings(FormatSettings::fromLocale(QLocale::system()));
    StartScriptEngine();
    sync::InstallCatalogItemReader();
    try {
        InitializeLog();
    } catch (const Exception&) {
        // No log folder: the program runs without its file log.
    }

    int status = 0;
    {
        std::unique_ptr<TQOApplication> application;
        ide::MainWindowOptions options;
        options.startApplication = [&application] {
            application = std::make_unique<TQOApplication>();
            GApplication = application.get();
            application->StartupObject()->StartWorkingAction();
        };
        // options.showOptionsDialog: the Options dialog of the synchronisation
        // hooks in here; "Options..." and the first show's check of the stored
        // account call it.
        ide::MainWindow window(std::move(options));
        // Created hidden; after every audit routine it shows the page the
        // script produced, whether or not the script asked to open it.
        ide::TFrmAuditScriptInfo auditScriptInfo(&window);
        QObject::connect(&window, &ide::MainWindow::openInfoRequested, &auditScriptInfo, [&] {
            auditScriptInfo.SetHTML(window.currentProject().FAuditScriptHTML);
            auditScriptInfo.ShowPage();
        });
        window.show();
        status = app.exec();
        // A synchronisation still running stops before the store it uses goes.
        sync::TWorkerThreads::StopAll();
        GApplication = nullptr;
    }
    ShutdownLog();
    return status;
}
