#pragma once

// The dialogs of a vorn-script run: messages go to the run's output stream,
// in order with everything else it prints, and input queries read a line of
// the run's input. Installed as the process's user interface while it lives.

#include "platform/ui/script_ui.h"

#include <QTextStream>

namespace vorn {

class ScriptHostUi : public ConsoleScriptUi {
public:
    ScriptHostUi(QTextStream& out, QTextStream& in);
    ~ScriptHostUi() override;
    ScriptHostUi(const ScriptHostUi&) = delete;
    ScriptHostUi& operator=(const ScriptHostUi&) = delete;

    // The text and a line break.
    void ShowMessage(const QString& text) override;
    // Prints "caption: prompt" (the prompt alone without a caption) and reads
    // one line; at the end of the input it answers false and leaves `value`.
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    // The text and a line break; answers OK, or Yes where Yes is offered.
    int MessageBox(const QString& text, const QString& caption, int type) override;

private:
    QTextStream& m_out;
    QTextStream& m_in;
    ScriptUi* m_previous;
};

} // namespace vorn
