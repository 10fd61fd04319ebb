#pragma once

// Builds a byte stream from little-endian numbers, text and raw bytes. The
// stream writers of compiled code and of the symbol table write many small
// fields; they collect them here and hand over the bytes once.

#include <QByteArray>
#include <QStringView>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorn {

class ByteWriter {
public:
    // Room for `count` more bytes without growing (a writer that knows its
    // size writes into one exact buffer).
    void reserve(std::size_t count) {
        if (m_room - m_size < count) grow(count);
    }
    template <class T> void put(T value) {
        const T le = qToLittleEndian(value);
        raw(&le, sizeof le);
    }
    // Rewrites a number already written at `offset`.
    template <class T> void patch(std::size_t offset, T value) {
        const T le = qToLittleEndian(value);
        std::memcpy(m_data + offset, &le, sizeof le);
    }
    void zeros(std::size_t count) {
        reserve(count);
        std::memset(m_data + m_size, 0, count);
        m_size += count;
    }
    // The text's UTF-16 code units, little-endian.
    void text(QStringView value) {
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            raw(value.utf16(), std::size_t(value.size()) * 2);
        } else {
            for (QChar c : value)
                put<std::uint16_t>(c.unicode());
        }
    }
    void raw(const void* data, std::size_t size) {
        reserve(size);
        if (size) std::memcpy(m_data + m_size, data, size);
        m_size += size;
    }
    void raw(const QByteArray& bytes) { raw(bytes.constData(), std::size_t(bytes.size())); }
    // Appends `count` bytes for the caller to fill in place.
    char* claim(std::size_t count) {
        reserve(count);
        char* at = m_data + m_size;
        m_size += count;
        return at;
    }
    std::size_t size() const { return m_size; }
    // Copies `count` bytes; the short runs of small fields and names most
    // writes are made of take a pair of overlapping moves, not a library call.
    static void copy(char* to, const void* source, std::size_t count) {
        const char* from = static_cast<const char*>(source);
        const auto pair = [&](auto word) {
            decltype(word) last;
            std::memcpy(&word, from, sizeof word);
            std::memcpy(&last, from + count - sizeof word, sizeof word);
            std::memcpy(to, &word, sizeof word);
            std::memcpy(to + count - sizeof word, &last, sizeof word);
        };
        if (count == 0) return; // the commonest case: an empty text
        if (count > 32)
            std::memcpy(to, from, count);
        else if (count >= 16)
            pair(std::array<std::uint64_t, 2>{});
        else if (count >= 8)
            pair(std::uint64_t{});
        else if (count >= 4)
            pair(std::uint32_t{});
        else if (count >= 2)
            pair(std::uint16_t{});
        else
            *to = *from;
    }
    // The bytes written; the writer is empty afterwards. A buffer written to
    // its reserved size is handed over without a copy.
    QByteArray take() {
        m_buffer.truncate(qsizetype(m_size));
        if (m_buffer.capacity() - m_buffer.size() > 4096) m_buffer.squeeze();
        m_size = m_room = 0;
        m_data = nullptr;
        return std::move(m_buffer);
    }

private:
    void grow(std::size_t count) {
        const std::size_t needed = m_size + count;
        std::size_t size = std::max<std::size_t>(m_room * 2, 256);
        if (size < needed) size = needed;
        // The first buffer is allocated at exactly the size asked for (a
        // resize would round it up): a writer that reserves its whole size
        // once never grows nor shrinks.
        if (m_size == 0)
            m_buffer = QByteArray(qsizetype(size), Qt::Uninitialized);
        else
            m_buffer.resize(qsizetype(size));
        m_data = m_buffer.data();
        m_room = size;
    }

    QByteArray m_buffer; // its size is the room; m_size bytes are written
    char* m_data = nullptr;
    std::size_t m_room = 0;
    std::size_t m_size = 0;
};

} // namespace vorn
