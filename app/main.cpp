// vorn-ide: the desktop environment for the field-audit scripts.

#include "app/ide_application.h"
#include "domain/app_log.h"
#include "domain/store/application.h"
#include "engine/runtime/scripter_startup.h"
#include "ide/main_window.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QTimer>

#include <memory>

int main(int argc, char** argv) {
    using namespace vorn;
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
        GApplication = nullptr;
    }
    ShutdownLog();
    return status;
}
