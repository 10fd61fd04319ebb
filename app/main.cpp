// vorn-ide: the desktop environment for the field-audit scripts.

#include "app/ide_application.h"
#include "domain/app_log.h"
#include "domain/store/application.h"
#include "engine/runtime/scripter_startup.h"
#include "ide/main_window.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

#include <QLocale>

#include <memory>

int main(int argc, char** argv) {
    using namespace vorn;
    IdeApplication app(argc, argv);

    // Process-wide set-up, once and in this order: the user's number and date
    // conventions, the engine (libraries, dialects), the application log.
    setFormatSettings(FormatSettings::fromLocale(QLocale::system()));
    StartScriptEngine();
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
        window.show();
        status = app.exec();
        GApplication = nullptr;
    }
    ShutdownLog();
    return status;
}
