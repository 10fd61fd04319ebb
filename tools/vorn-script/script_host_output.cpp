#include "tools/vorn-script/script_host_output.h"

namespace vorn {

ScriptHostOutput& ScriptHostOutput::operator<<(QStringView text) {
    if (m_stream) {
        *m_stream << text;
        return *this;
    }
    m_held.append(text);
    if (m_held.size() > kHeldCharacters) writeHeld();
    return *this;
}

ScriptHostOutput& ScriptHostOutput::operator<<(char c) {
    const QChar character = QChar::fromLatin1(c);
    return *this << QStringView(&character, 1);
}

void ScriptHostOutput::flush() {
    if (m_stream)
        m_stream->flush();
    else
        writeHeld();
}

// As a QTextStream empties its buffer into a file device: the text encoded
// (a surrogate pair split between two writes still joined), written and
// flushed; a write that fails, or that has no bytes to write (a lone high
// surrogate held for the next write), ends the writing for good.
void ScriptHostOutput::writeHeld() {
    if (m_failed || m_held.isEmpty()) return;
    const QByteArray bytes = m_encoder.encode(m_held);
    m_held.clear();
    if (bytes.isEmpty() ||
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_file) != std::size_t(bytes.size()) ||
        std::fflush(m_file) != 0)
        m_failed = true;
}

} // namespace vorn
