#include "tools/vorn-script/script_host_ui.h"

namespace vorn {

ScriptHostUi::ScriptHostUi(ScriptHostOutput& out, QTextStream* in)
    : m_out(out), m_in(in), m_previous(SetCurrentScriptUi(this)) {}

ScriptHostUi::~ScriptHostUi() {
    SetCurrentScriptUi(m_previous);
}

void ScriptHostUi::ShowMessage(const QString& text) {
    m_out << text << '\n';
    m_out.flush();
}

bool ScriptHostUi::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    // Flushed first: on a terminal the question must show before the wait.
    m_out << (caption.isEmpty() ? prompt : caption + QStringLiteral(": ") + prompt) << '\n';
    m_out.flush();
    if (!m_in) m_in = &m_standardInput.emplace(stdin);
    // End of input (nothing left to read) cancels; an empty line is an answer.
    QString line;
    if (!m_in->readLineInto(&line)) return false;
    value = line;
    return true;
}

int ScriptHostUi::MessageBox(const QString& text, const QString& /*caption*/, int type) {
    ShowMessage(text);
    // Yes/No and Yes/No/Cancel boxes (types 3 and 4 in the low bits) answer Yes.
    const int buttons = type & 0xF;
    return buttons == 3 || buttons == 4 ? uiIdYes : uiIdOk;
}

} // namespace vorn
