// vorn-sync-child: one synchronisation of the sample account into the store
// under $HOME, with the stage list the Options dialog would choose. The tests
// that kill a synchronisation run it in this process of its own.
//
//     vorn-sync-child URL     exit code 0: the run succeeded, 1: it failed

#include "domain/store/application.h"
#include "domain/store/local_database.h"
#include "domain/store/settings.h"
#include "sync/options_controller.h"
#include "tests/sync/fake_service.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    using namespace vorn;
    using namespace vorn::sync;
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    TQOApplication application;
    GApplication = &application;
    TStartupObject& startup = *application.StartupObject();
    startup.StartWorkingAction();
    startup.ReloadSettings();
    TQOSettings* settings = startup.Settings();
    TZQXSyncThread sync(QString::fromLocal8Bit(argv[1]), QString::fromLatin1(synctest::FakeService::kUser),
                        QString::fromLatin1(synctest::FakeService::kPassword));
    sync.SetSettings(TZQXSyncSettings::WithRetryPause(0));
    sync.SetMaxRetryCount(0);
    sync.SetStore(objectStore);
    sync.SetStages(TOptionsController::StagesFor(settings ? settings->GetSyncState() : nullptr));
    sync.DoExecute(nullptr);
    const bool success = sync.Success();
    GApplication = nullptr;
    return success ? 0 : 1;
}
