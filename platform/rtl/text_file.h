#pragma once

#include "platform/rtl/exception.h"

#include <QString>

#include <cstdio>

namespace vorn {

// A file operation that failed, with the operating system's text; scripts
// see it under this class name.
VORN_DECLARE_EXCEPTION(EInOutError, Exception);

// The operating system's form of a file or folder name. The system reads a
// name up to its first NUL character, so a name holding one would reach
// another file or folder: it raises EInOutError "Invalid argument" instead.
QByteArray NativeFileName(const QString& name);

// The text-file record of the script library's file routines: a file name
// and, while open, a handle in one mode. Text is written and read in the default code page (Windows-1252);
// WriteLn ends lines with CR LF; ReadLn ends a line at LF, CR or CR LF.
// Every failure raises EInOutError.
class TextFile {
public:
    enum class Mode { Closed, Input, Output };

    explicit TextFile(QString fileName) : m_fileName(std::move(fileName)) {}
    ~TextFile(); // closes without raising
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    const QString& fileName() const { return m_fileName; }
    Mode mode() const { return m_mode; }

    void reset();   // opens an existing file for reading
    void rewrite(); // creates or empties the file and opens it for writing
    void append();  // opens an existing file for writing at its end
    void close();   // closes; the record can be opened again

    void write(const QString& text); // then flushes
    void writeLn(const QString& text);
    QString readLn();
    bool eof();
    // Byte position and size of the file.
    qint64 filePos();
    qint64 fileSize();

private:
    void open(const char* how, Mode mode);
    [[noreturn]] void fail(int error) const;
    void requireOpen() const;
    void requireMode(Mode mode) const;
    int peekByte();

    QString m_fileName;
    std::FILE* m_file = nullptr;
    Mode m_mode = Mode::Closed;
};

} // namespace vorn
