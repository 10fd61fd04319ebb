#pragma once

// The dialogs of a vorn-script run: messages go to the run's output stream,
// in order with everything else it prints, and input queries read a line of
// the run's input. Installed as the process's user interface while it lives.

#include "platform/ui/script_ui.h"
#include "tools/vorn-script/script_host_output.h"

#include <QTextStream>

#include <optional>

namespace vorn {

class ScriptHostUi : public ConsoleScriptUi {
public:
    // `in` null: the process's standard input, opened at the first query
    // (a Qt object, which a run without queries does without).
    ScriptHostUi(ScriptHostOutput& out, QTextStream* in);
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
    ScriptHostOutput& m_out;
    QTextStream* m_in;
    std::optional<QTextStream> m_standardInput;
    ScriptUi* m_previous;
};

} // namespace vorn
