#pragma once

// Where the text of a vorn-script run goes: a QTextStream (an in-process run,
// as tests drive it) or a standard stream of the process. The process's
// streams are written without Qt's I/O devices: the first Qt object a process
// makes (a QTextStream and its file device are objects) sets up Qt's object
// and thread bookkeeping, tens of page faults that every run would pay at
// start-up. The text reaches the stream byte for byte and flush for flush as
// through a QTextStream on it: UTF-8, held until a flush or until more than
// kHeldCharacters characters wait, a write failure ending all later writes.

#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <QTextStream>

#include <cstdio>

namespace vorn {

class ScriptHostOutput {
public:
    // The characters a QTextStream holds before it writes them to its device
    // unasked (Qt's write buffer size).
    static constexpr qsizetype kHeldCharacters = 16384;

    explicit ScriptHostOutput(QTextStream& stream) : m_stream(&stream) {}
    explicit ScriptHostOutput(std::FILE* file) : m_file(file) {}
    // Writes what is held to the process's stream, as a QTextStream's
    // destruction does (a QTextStream given flushes itself as it goes).
    ~ScriptHostOutput() { writeHeld(); }
    ScriptHostOutput(const ScriptHostOutput&) = delete;
    ScriptHostOutput& operator=(const ScriptHostOutput&) = delete;

    ScriptHostOutput& operator<<(QStringView text);
    ScriptHostOutput& operator<<(const QString& text) { return *this << QStringView(text); }
    // UTF-8 text, as QTextStream reads it.
    ScriptHostOutput& operator<<(const char* text) { return *this << QString::fromUtf8(text); }
    ScriptHostOutput& operator<<(char c);
    // Writes the held text and flushes the stream (nothing when none is held).
    void flush();

private:
    void writeHeld();

    QTextStream* m_stream = nullptr;
    std::FILE* m_file = nullptr;
    QString m_held;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    bool m_failed = false;
};

} // namespace vorn
