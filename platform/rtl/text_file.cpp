/*
 * Wraps a stdio handle in a record that tracks its open mode. Each public call checks the mode
 * first, and system failures become an EInOutError carrying strerror's text for errno. All opening
 * goes through open, which drops any earlier handle, refuses folders and sets the mode only on
 * success.
 */
#include "platform/rtl/text_file.h"

#include "platform/rtl/windows1252.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace vorn {

TextFile::~TextFile() {
    if (m_file) std::fclose(m_file);
}

void TextFile::fail(int error) const {
    throw EInOutError(QString::fromLocal8Bit(std::strerror(error)));
}

QByteArray NativeFileName(const QString& name) {
    if (name.contains(QChar(u'\0'))) throw EInOutError(QString::fromLocal8Bit(std::strerror(EINVAL)));
    return QFile::encodeName(name);
}

void TextFile::requireOpen() const {
    if (m_mode == Mode::Closed) throw EInOutError(QStringLiteral("File not open"));
}

void TextFile::requireMode(Mode mode) const {
    requireOpen();
    if (m_mode != mode)
        throw EInOutError(mode == Mode::Input ? QStringLiteral("File not open for input")
                                              : QStringLiteral("File not open for output"));
}

void TextFile::open(const char* how, Mode mode) {
    // Reopening an open record first drops the old handle, so the record stays closed if the new
    // open fails.
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        m_mode = Mode::Closed;
    }
    const QByteArray name = NativeFileName(m_fileName);
    if (name.isEmpty()) fail(ENOENT);
    // Cleared so a stale errno is not reported; EIO is used when fopen sets none.
    errno = 0;
    m_file = std::fopen(name.constData(), how);
    if (!m_file) fail(errno ? errno : EIO);
    // A folder opens for reading here, yet it is no file: refused at once
    // rather than read as an empty one.
    struct stat info {};
    if (::fstat(::fileno(m_file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(m_file);
        m_file = nullptr;
        fail(EISDIR);
    }
    m_mode = mode;
}

void TextFile::reset() {
    open("rb", Mode::Input);
}

void TextFile::rewrite() {
    open("wb", Mode::Output);
}

void TextFile::append() {
    // An existing file only: "a" alone would create one. Asked of the system
    // under the name the file opens by (Qt would read ":name" as a resource).
    struct stat info {};
    if (::stat(NativeFileName(m_fileName).constData(), &info) != 0) fail(errno ? errno : ENOENT);
    open("ab", Mode::Output);
}

void TextFile::close() {
    requireOpen();
    const int result = std::fclose(m_file);
    // The record is marked closed before the error is raised, so a failed close still lets it be
    // opened again.
    m_file = nullptr;
    m_mode = Mode::Closed;
    if (result != 0) fail(errno ? errno : EIO);
}

void TextFile::write(const QString& text) {
    requireMode(Mode::Output);
    const QByteArray bytes = ToWindows1252(text);
    errno = 0;
    // A short write or a failed flush both raise; the flush hands each write to the system at
    // once.
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_file) != std::size_t(bytes.size()) ||
        std::fflush(m_file) != 0)
        fail(errno ? errno : EIO);
}

void TextFile::writeLn(const QString& text) {
    requireMode(Mode::Output);
    // Unlike write, these bytes stay in the stdio buffer until a later write, close or fileSize
    // flushes them.
    const QByteArray bytes = ToWindows1252(text) + "\r\n";
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_file) != std::size_t(bytes.size()))
        fail(errno ? errno : EIO);
}

// Reads one byte and pushes it back, so the next read still sees it; EOF is returned unchanged.
int TextFile::peekByte() {
    const int c = std::fgetc(m_file);
    if (c != EOF) std::ungetc(c, m_file);
    return c;
}

QString TextFile::readLn() {
    requireMode(Mode::Input);
    QByteArray line;
    errno = 0;
    for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file)) {
        if (c == '\n') break;
        if (c == '\r') {
            // A CR followed by LF ends the line once; a lone CR also ends it and leaves the next
            // byte unread.
            if (peekByte() == '\n') std::fgetc(m_file);
            break;
        }
        line += char(c);
    }
    // End of file is no error here: only a read error raises, so a last line without a line end
    // still comes back, empty when nothing remains.
    if (std::ferror(m_file)) fail(errno ? errno : EIO);
    return FromWindows1252(line);
}

bool TextFile::eof() {
    requireOpen();
    if (m_mode == Mode::Output) return true;
    return peekByte() == EOF;
}

qint64 TextFile::filePos() {
    requireOpen();
    const long pos = std::ftell(m_file);
    if (pos < 0) fail(errno ? errno : EIO);
    return pos;
}

qint64 TextFile::fileSize() {
    requireOpen();
    // Buffered writes are flushed first so the size counts them.
    if (std::fflush(m_file) != 0) fail(errno ? errno : EIO);
    // The open file's own size: its name may meanwhile lead elsewhere (the
    // current folder changed, the file renamed).
    struct stat info {};
    if (::fstat(::fileno(m_file), &info) != 0) fail(errno ? errno : EIO);
    return info.st_size;
}

} // namespace vorn
