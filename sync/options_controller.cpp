/*
 * Drives a synchronisation run for the Options dialog and turns its events into log lines. Connect
 * checks the account fields through the view's messages, writes them into the settings record and
 * calls DoSync, which builds a TZQXSyncThread with the stages from StagesFor and hooks its stage
 * and done callbacks to the Do* methods. Each event goes through append, which adds one line to
 * m_log and to the view. DoDone stores the log and time on the settings record, marks a complete
 * first synchronisation, and says what a failed one lacks.
 */
#include "sync/options_controller.h"

#include "domain/app_log.h"
#include "domain/store/application.h"
#include "domain/store/class_mappings.h"
#include "domain/store/settings.h"
#include "sync/sync_store.h"
#include <QLocale>

#include <QDateTime>

namespace vorn::sync {

using namespace syncstore;

namespace {

// The three texts of one stage: its start line, its end line and the prefix of its progress lines.
struct StageTexts {
    const char* start;
    const char* end;
    const char* prefix;
};

StageTexts textsOf(TZQXSyncStage stage) {
    switch (stage) {
    case zqxssConnect:
        return {"Connecting to server...", "Connected to server", "Stage connect: "};
    case zqxssGetUser:
        return {"Getting User Data...", "Getting User Data finished", ""};
    case zqxssRegister:
        return {"Registering Device...", "Registering Device finished", ""};
    case zqxssGetDefinitions:
        return {"Getting Definitions...", "Getting Definitions finished", ""};
    case zqxssGetValueListItems:
        return {"Getting value List Items...", "Getting Value List Items finished",
                "Getting Value List Items: "};
    case zqxssGetAreaItems:
        return {"Getting Catalog Items...", "Getting Catalog Items finished", "Getting Catalog Items: "};
    case zqxssGetPrograms:
        return {"Getting Programs...", "Getting Programs finished", "Getting Programs: "};
    case zqxssGetFiles:
        return {"Getting Files...", "Getting Files finished", "Getting Files: "};
    case zqxssGetPhotos:
        return {"Getting Photos...", "Updating Photos finished", "Getting Photos: "};
    case zqxssUpdateAreaItems:
        return {"Updating Catalog Items...", "Updating Catalog Items finished", "Updating Catalog Items: "};
    case zqxssUpdateValueLists:
        return {"Updating Value Lists...", "Updating Value Lists finished", "Updating Value Lists: "};
    case zqxssPostFiles:
        return {"Uploading Files...", "Uploading Files finished", "Uploading Files: "};
    case zqxssPostPhotos:
        return {"Uploading Photos...", "Uploading Photos finished", "Uploading Photos: "};
    case zqxssDisConnect:
        return {"Disconnecting from server...", "Disconnected from server", "Stage disconnect: "};
    case zqxssPostDownloadActivities:
        return {"Posting Download Activities...", "Posting Download Activities finished",
                "Posting Download Activity: "};
    case zqxssPostUploadActivities:
        return {"Posting Upload Activities...", "Posting Upload Activities finished",
                "Posting Upload Activity: "};
    case zqxssGetLogos:
        return {"Getting Logos...", "Getting Logos finished", "Getting Logos:"};
    // A stage not listed gets empty texts, so its start and end lines are empty and its progress
    // lines carry only the message.
    default:
        return {"", "", ""};
    }
}

bool flag(const Nullable<bool>& value) {
    return value.ValueOrDefault();
}

// The settings record of the start-up object, loaded when not held yet; null without a store.
const TQOSettings* storedSettings() {
    // Any missing piece answers null instead of raising, unlike startupObject() of the store
    // helpers.
    if (!GApplication || !GApplication->StartupObject() || !objectStore) return nullptr;
    TStartupObject& startup = *GApplication->StartupObject();
    // The record is reloaded only when the start-up object holds none; a record already held is
    // answered as it is.
    if (!startup.Settings()) startup.ReloadSettings();
    return startup.Settings();
}

} // namespace

TOptionsController::~TOptionsController() {
    // A run still going would report into a controller that no longer exists.
    if (syncThread) syncThread->SetOnDone(nullptr);
}

QString TOptionsController::StartText(TZQXSyncStage stage) {
    return QString::fromLatin1(textsOf(stage).start);
}
QString TOptionsController::EndText(TZQXSyncStage stage) {
    return QString::fromLatin1(textsOf(stage).end);
}
QString TOptionsController::ProgressPrefix(TZQXSyncStage stage) {
    return QString::fromLatin1(textsOf(stage).prefix);
}

TOptionsController::Account TOptionsController::StoredAccount() {
    Account account;
    if (const TQOSettings* settings = storedSettings()) {
        account.user = settings->Username();
        account.password = settings->Password();
        account.url = settings->PortalURL();
        // The account is still filled in from the record; only a log line, naming the key file
        // path, tells that the password cannot be read.
        if (settings->PasswordUnreadable())
            Log(TLogType::ltExcept,
                QStringLiteral("The stored password cannot be read: its key file \"%1\" is missing or not "
                               "the one it was stored with. It must be entered again.")
                    .arg(secrets::KeyFilePath()));
    }
    return account;
}

bool TOptionsController::StoredPasswordUnreadable() {
    const TQOSettings* settings = storedSettings();
    return settings && settings->PasswordUnreadable();
}

QString TOptionsController::ServiceAddress(const QString& typed) {
    QString url = typed.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

bool TOptionsController::Connect(const Account& account) {
    // All checks run before returning, so one call can show a message for the account and another
    // for the address.
    bool ok = true;
    if (account.password.isEmpty() || account.user.isEmpty()) {
        // An empty password where one is stored but cannot be read: the user
        // did not leave it out, and must be told to enter it again.
        m_view.ShowMessage(
            account.password.isEmpty() && StoredPasswordUnreadable()
                ? QStringLiteral("The stored password cannot be read and must be entered again.")
                : QStringLiteral("Password or Username is missing!"));
        ok = false;
    }
    const QString url = ServiceAddress(account.url);
    if (url.isEmpty()) {
        m_view.ShowMessage(QStringLiteral("Service URL is missing! Contact support!"));
        ok = false;
    } else if (!IsSecureServiceAddress(url)) {
        // The password and the token must not travel in the clear.
        m_view.ShowMessage(QStringLiteral("The service URL must begin with https://"));
        ok = false;
    }
    if (!ok) return false;
    // Checked only after the fields, so a click during a run still reports bad fields but starts
    // nothing.
    if (IsRunning()) return false; // one run at a time
    TQOSettings* record = reloadSettings();
    // Without a record the start-up object makes one and it is reloaded; if it is still missing,
    // no run starts.
    if (!record) {
        startupObject().InitializeSettings();
        record = reloadSettings();
    }
    if (!record) return false;
    record->SetPassword(account.password);
    record->SetPortalURL(url);
    record->SetUsername(account.user);
    DoSync();
    return true;
}

std::vector<TZQXSyncStage> TOptionsController::StagesFor(const TQOSyncState* state) {
    // Once logos are downloaded a run is a refresh with a fixed list: area items are updated
    // rather than fetched, and no registering, value-list or posting stage runs.
    if (state && flag(state->IsLogosDownloaded()))
        return {zqxssConnect,   zqxssGetUser,         zqxssGetDefinitions, zqxssGetPrograms, zqxssGetFiles,
                zqxssGetPhotos, zqxssUpdateAreaItems, zqxssGetLogos,       zqxssDisConnect};
    // The first-time list adds each fetch stage whose flag is not set, all of them without a
    // state. Example: user and mappings loaded, nothing else: Connect, GetPrograms, GetAreaItems,
    // GetFiles, PostDownloadActivities, GetPhotos, GetLogos, DisConnect.
    std::vector<TZQXSyncStage> stages{zqxssConnect};
    if (!state || !flag(state->IsUserLoaded())) stages.push_back(zqxssGetUser);
    if (!state || !state->IsClassMappingsLoaded()) stages.push_back(zqxssGetDefinitions);
    if (!state || !state->IsProgramsDownloaded()) stages.push_back(zqxssGetPrograms);
    if (!state || !state->IsAreaItemsDownloaded()) stages.push_back(zqxssGetAreaItems);
    if (!state || !state->IsFilesDownloaded()) {
        // Download activities are posted only in a run that fetches files.
        stages.push_back(zqxssGetFiles);
        stages.push_back(zqxssPostDownloadActivities);
    }
    if (!state || !state->IsPhotosDownloaded()) stages.push_back(zqxssGetPhotos);
    stages.push_back(zqxssGetLogos);
    stages.push_back(zqxssDisConnect);
    return stages;
}

void TOptionsController::DoSync() {
    // When this guard passes, an earlier thread object, if any, is no longer running and is
    // destroyed by the assignment below.
    if (IsRunning()) return;
    startupObject().CheckAnchorObject();
    TQOSettings* record = reloadSettings();
    if (!record) return;
    // These header lines open the run's section of the log, before any stage line.
    append(QStringLiteral("User: ") + record->Username());
    append(QStringLiteral("URL: ") + record->PortalURL());
    append(QStringLiteral("Date: ") +
           QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    syncThread =
        std::make_unique<TZQXSyncThread>(record->PortalURL(), record->Username(), record->Password());
    TZQXSyncSettings runSettings = syncThread->Settings();
    // Only the connection part of the thread's settings is replaced; its other values stay as the
    // thread made them.
    runSettings.connection = ConfiguredConnectionSettings();
    syncThread->SetSettings(runSettings);
    // Each lambda drops the first stage argument; the end hook passes its trailing flag on as
    // DoStageEnd's last argument, the other hooks drop it.
    syncThread->SetOnStageStart(
        [this](TZQXSyncThread& s, TZQXSyncStage, TZQXSyncStage stage, bool) { DoStageStart(s, stage); });
    syncThread->SetOnStageEnd(
        [this](TZQXSyncThread& s, TZQXSyncStage, TZQXSyncStage stage, bool ok) { DoStageEnd(s, stage, ok); });
    syncThread->SetOnStageProgress([this](TZQXSyncThread&, TZQXSyncStage stage, const QString& message,
                                          bool) { DoStageProgress(stage, message); });
    syncThread->SetOnDone([this](TZQXSyncThread&) { DoDone(); });
    // The stage list comes from the sync state of the record just reloaded.
    syncThread->SetStages(StagesFor(record->GetSyncState()));
    syncThread->SetStore(&store());
    if (onThreadCreated) onThreadCreated(*syncThread);
    m_view.SetRunning(true);
    syncThread->Execute();
}

void TOptionsController::Cancel() {
    if (IsRunning()) syncThread->Cancel();
}

void TOptionsController::append(QString line) {
    // One line of the log per call, also for a message that ends its lines
    // with a lone CR or LF (a reply body appended to an error): the stored
    // log keeps one CR LF between lines.
    line.remove(QStringLiteral("\r\n"));
    // After the pairs, lone CRs and LFs go too, so the parts join with nothing between them:
    // "Error\r\nbody\n" becomes "Errorbody".
    line.remove(u'\r');
    line.remove(u'\n');
    // CR LF only separates: the first line gets none and the text never ends with one.
    if (!m_log.isEmpty()) m_log += QStringLiteral("\r\n");
    m_log += line;
    m_view.AppendLogLine(line);
}

void TOptionsController::DoStageStart(TZQXSyncThread& sender, TZQXSyncStage currentStage) {
    append(
        QStringLiteral("Processing step %1 of %2").arg(sender.CurrentStageIndex()).arg(sender.StagesCount()));
    append(StartText(currentStage));
}

void TOptionsController::DoStageEnd(TZQXSyncThread& sender, TZQXSyncStage currentStage, bool isFailed) {
    // The end text appears when the flag is true, and "Failed: " with the thread's error
    // otherwise; the stage-end hook passes its success value in this flag.
    append(isFailed ? EndText(currentStage) : QStringLiteral("Failed: ") + sender.ErrorString());
}

void TOptionsController::DoStageProgress(TZQXSyncStage currentStage, const QString& message) {
    append(ProgressPrefix(currentStage) + message);
}

QString TOptionsController::GetFirstFailureText() const {
    QString text = QStringLiteral("Failed: ");
    if (!syncThread || !syncThread->IsConnected())
        return text + QStringLiteral("No Connection ") + (syncThread ? syncThread->ErrorString() : QString());
    const TQOSettings* record = startupObject().Settings();
    // The state is reached through a non-const call on the record; it is only read here.
    const TQOSyncState* s = record ? const_cast<TQOSettings*>(record)->GetSyncState() : nullptr;
    // The first missing part in this order is named; with all present only "Failed: " comes back.
    // The user flag is not checked.
    if (!s || !s->IsClassMappingsLoaded()) return text + QStringLiteral("Class Mappings not loaded");
    if (!s->IsAreaItemsDownloaded()) return text + QStringLiteral("Catalogs not loaded");
    if (!s->IsProgramsDownloaded()) return text + QStringLiteral("Programs not loaded");
    if (!s->IsFilesDownloaded()) return text + QStringLiteral("Files not loaded");
    if (!s->IsPhotosDownloaded()) return text + QStringLiteral("Photos not loaded");
    return text;
}

void TOptionsController::DoDone() {
    // Cleared first, so the dialog leaves its running state even when there is no store.
    m_view.SetRunning(false);
    if (!objectStore) return;
    // Instances held from the run are dropped before the record is reloaded from the database.
    objectStore->ClearObjectManager();
    TQOSettings* record = reloadSettings();
    if (record) {
        record->SetLastSync(QDateTime::currentDateTime());
        record->SetLastSyncLog(m_log);
        // The log saved here ends before the failure lines appended below, which reach only m_log
        // and the view.
        saveSettings(record);
        TQOSyncState* s = record->GetSyncState();
        // With all five parts loaded, the first synchronisation is marked done and saved again,
        // and both class mappings are initialized.
        if (s && s->IsClassMappingsLoaded() && s->IsAreaItemsDownloaded() && s->IsProgramsDownloaded() &&
            s->IsFilesDownloaded() && s->IsPhotosDownloaded()) {
            s->SetIsFirstSyncDone(true);
            saveSettings(record);
            valueListClassMappings.Initialize();
            areaItemClassMappings.Initialize();
        }
        // Without a state, or while the first synchronisation is not marked done, two lines name
        // the first missing part and advise another try.
        if (!s || !s->IsFirstSyncDone()) {
            append(GetFirstFailureText());
            append(QStringLiteral("Try again or contact support."));
        }
    }
}

} // namespace vorn::sync
