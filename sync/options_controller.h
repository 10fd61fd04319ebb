#pragma once

// The logic of the Options dialog without its widgets: the account fields,
// validation, the stage list of a run, the log lines of the stage events and
// the end of a run. The dialog implements the view.

#include "sync/zqx_sync_thread.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace vorn {
class TQOSyncState;
}

namespace vorn::sync {

class TOptionsView {
public:
    virtual ~TOptionsView() = default;
    virtual void AppendLogLine(const QString& line) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    // A run started (true) or ended (false).
    virtual void SetRunning(bool running) = 0;
};

class TOptionsController {
public:
    explicit TOptionsController(TOptionsView& view) : m_view(view) {}
    ~TOptionsController();
    TOptionsController(const TOptionsController&) = delete;
    TOptionsController& operator=(const TOptionsController&) = delete;

    struct Account {
        QString user;
        QString password;
        QString url;
    };
    // The service address as typed, without blanks around it or a closing
    // "/": the resource paths are joined to it with a "/" of their own, and a
    // pasted address often brings a blank along.
    static QString ServiceAddress(const QString& typed);
    // The account of the settings record (empty texts without one). A stored
    // password that cannot be read comes as the empty text, with a log line.
    static Account StoredAccount();
    // Whether the settings record holds a password that cannot be read.
    static bool StoredPasswordUnreadable();
    // Checks the fields (message boxes for what is missing or unsafe), puts
    // them into the settings record and starts a run; false when nothing started.
    bool Connect(const Account& account);
    // Starts a run with the stored account.
    void DoSync();
    bool IsRunning() const { return syncThread && syncThread->IsRunning(); }
    // Asks a run in progress to stop; its end still arrives.
    void Cancel();

    // The stages of a run: the refresh list once the logos were downloaded,
    // else the first-time list of what is not loaded yet.
    static std::vector<TZQXSyncStage> StagesFor(const TQOSyncState* state);
    static QString StartText(TZQXSyncStage stage);
    static QString EndText(TZQXSyncStage stage);
    static QString ProgressPrefix(TZQXSyncStage stage);
    // "Failed: " and the first part that a first synchronisation still lacks.
    QString GetFirstFailureText() const;

    void DoStageStart(TZQXSyncThread& sender, TZQXSyncStage currentStage);
    void DoStageEnd(TZQXSyncThread& sender, TZQXSyncStage currentStage, bool isFailed);
    void DoStageProgress(TZQXSyncStage currentStage, const QString& message);
    void DoDone();

    // The whole log text of this process.
    const QString& LogText() const { return m_log; }
    // Called with each new run's sync object before it starts (tests tune its pauses).
    std::function<void(TZQXSyncThread&)> onThreadCreated;

    std::unique_ptr<TZQXSyncThread> syncThread;

private:
    void append(QString line);

    TOptionsView& m_view;
    QString m_log;
};

} // namespace vorn::sync
