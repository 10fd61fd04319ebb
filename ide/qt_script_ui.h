#pragma once

// The dialogs of a script run in the IDE: ShowMessage, InputQuery, message
// boxes and Beep as real modal dialogs over the active window (the pause
// loop's "handle one message" is the base's, on Qt's event loop). Installed
// as the process's user interface while it lives.

#include "platform/ui/script_ui.h"

namespace vorn::ide {

class QtScriptUi : public ScriptUi {
public:
    QtScriptUi();
    ~QtScriptUi() override;
    QtScriptUi(const QtScriptUi&) = delete;
    QtScriptUi& operator=(const QtScriptUi&) = delete;

    void ShowMessage(const QString& text) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    // The buttons of the low four bits of `type` (OK, OK/Cancel,
    // Abort/Retry/Ignore, Yes/No/Cancel, Yes/No, Retry/Cancel) and the icon
    // of the next four; returns the button's number.
    int MessageBox(const QString& text, const QString& caption, int type) override;
    void Beep() override;

protected:
    void ReportException(std::exception_ptr error) override;

private:
    ScriptUi* m_previous;
};

} // namespace vorn::ide
