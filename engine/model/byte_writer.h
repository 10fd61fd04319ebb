#pragma once

// Builds a byte stream from little-endian numbers, text and raw bytes. The
// stream writers of compiled code and of the symbol table write many small
// fields; they collect them here and hand over the bytes once.

#include <QByteArray>
#include <QStringView>
#include <QSysInfo>
#include <QtEndian>

#include <cstddef>
#include <string>

namespace vorn {

class ByteWriter {
public:
    template <class T> void put(T value) {
        const T le = qToLittleEndian(value);
        raw(&le, sizeof le);
    }
    void zeros(std::size_t count) { m_buffer.append(count, '\0'); }
    // The text's UTF-16 code units, little-endian.
    void text(QStringView value) {
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            raw(value.utf16(), std::size_t(value.size()) * 2);
        } else {
            for (QChar c : value)
                put<std::uint16_t>(c.unicode());
        }
    }
    void raw(const void* data, std::size_t size) { m_buffer.append(static_cast<const char*>(data), size); }
    void raw(const QByteArray& bytes) { raw(bytes.constData(), std::size_t(bytes.size())); }
    QByteArray bytes() const { return QByteArray(m_buffer.data(), qsizetype(m_buffer.size())); }

private:
    std::string m_buffer;
};

} // namespace vorn
