// vorn-ide: the desktop environment for the field-audit scripts.

#include "app/ide_application.h"
#include "domain/app_log.h"
#include "domain/store/application.h"
#include "engine/scripting/scripter_startup.h"
#include "ide/audit_script_info.h"
#include "ide/form_options.h"
#include "ide/main_window.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "sync/catalog_item_reader.h"
#include "sync/worker_thread.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include <memory>

int main(int argc, char** argv) {
    using namespace vorn;
    // Before the application object: how the information window's page is drawn.
    ide::PrepareWebRendering();
    IdeApplication app(argc, argv);
    QCommandLineParser arguments;
    arguments.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the window once shown, then quit."),
                                        QStringLiteral("file"));
    arguments.addOption(screenshot);
    arguments.process(app);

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
        // "Options..." and the first show's check of the stored account open
        // the Options dialog, created hidden with the window. It is window
        // modal without a nested event loop: the main window stays inert, the
        // synchronisation's events keep arriving.
        ide::TFormOptions* optionsDialog = nullptr;
        options.showOptionsDialog = [&optionsDialog] {
            if (optionsDialog) optionsDialog->open();
        };
        ide::MainWindow window(std::move(options));
        optionsDialog = new ide::TFormOptions(&window); // the window owns it
        window.setOptionsWindow(optionsDialog);
        // Read once the window is shown: its own opening of the store may
        // have moved a store aside too.
        QTimer::singleShot(0, &window, [&window, &application] {
            const QStringList messages = application ? application->StartupMessages() : QStringList();
            if (!messages.isEmpty())
                QMessageBox::warning(&window, QStringLiteral("VORN IDE"),
                                     messages.join(QStringLiteral("\n\n")));
        });
        // Created hidden; after every audit routine it shows the page the
        // script produced, whether or not the script asked to open it.
        ide::TFrmAuditScriptInfo auditScriptInfo(&window);
        QObject::connect(&window, &ide::MainWindow::openInfoRequested, &auditScriptInfo, [&] {
            auditScriptInfo.SetHTML(window.currentProject().FAuditScriptHTML);
            auditScriptInfo.ShowPage();
        });
        window.show();
        if (arguments.isSet(screenshot)) {
            // The smoke run: the window as a person first sees it, then the program ends.
            QTimer::singleShot(0, &window, [&window, file = arguments.value(screenshot)] {
                if (!window.grab().save(file))
                    QCoreApplication::exit(1);
                else
                    QCoreApplication::exit(0);
            });
        }
        status = app.exec();
        // A synchronisation still running stops before the store it uses goes.
        sync::TWorkerThreads::StopAll();
        GApplication = nullptr;
    }
    ShutdownLog();
    return status;
}
