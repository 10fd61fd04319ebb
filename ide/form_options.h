#pragma once

// The Options dialog: account, service address, Connect, and the log of the
// synchronisation runs. Its logic lives in TOptionsController.

#include "sync/options_controller.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vorn::ide {

class TFormOptions : public QDialog, private sync::TOptionsView {
    Q_OBJECT
public:
    explicit TFormOptions(QWidget* parent = nullptr);
    ~TFormOptions() override;

    sync::TOptionsController& controller() { return m_controller; }

    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtURL = nullptr;
    QPushButton* btnConnect = nullptr;
    QPushButton* btnDone = nullptr;
    QPlainTextEdit* memStatus = nullptr;

    // Message boxes go through this (tests answer them); the default shows one.
    std::function<void(const QString&)> showMessage;
    // Asked when the dialog closes during a run; true cancels the run, and the
    // dialog closes once the run has ended. The default asks the user.
    std::function<bool()> confirmCancel;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void btnConnectClick();
    void btnDoneClick();
    bool mayClose();

    void AppendLogLine(const QString& line) override;
    void ShowMessage(const QString& text) override;
    void SetRunning(bool running) override;

    sync::TOptionsController m_controller{*this};
};

} // namespace vorn::ide
