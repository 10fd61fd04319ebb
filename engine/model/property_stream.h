#pragma once

// A small stream of named, typed properties, the way components persist
// themselves: each object writes its properties as (name, kind, value)
// entries ending with an empty name; a collection property holds a count and
// one such property list per item. Readers look properties up by name and
// skip the ones they do not know.

#include "engine/model/byte_writer.h"
#include "platform/rtl/exception.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <cstdint>
#include <cstring>

namespace vorn {

// A damaged or foreign stream.
VORN_DECLARE_EXCEPTION(EReadError, Exception);

class PropertyWriter {
public:
    // Collects the stream in its own buffer (Bytes()).
    PropertyWriter();
    // Appends the stream to `out`; without a target it only counts the bytes
    // it would write (Written()), so a caller can size one buffer exactly.
    explicit PropertyWriter(ByteWriter* out);
    void WriteInteger(const QString& name, std::int32_t value);
    void WriteBoolean(const QString& name, bool value);
    void WriteString(const QString& name, const QString& value);
    void WriteEnum(const QString& name, std::uint8_t value);
    // A collection of `count` items; write each item's properties between
    // BeginItem and EndItem.
    void BeginCollection(const QString& name, std::int32_t count);
    void BeginItem() {}
    void EndItem() { EndProperties(); }
    // Ends the current object's property list.
    void EndProperties() { WriteText(QString(), 0); }
    // The bytes written; the writer is empty afterwards.
    QByteArray Bytes() { return m_own.take(); }
    // How many bytes this writer has written (or counted) so far.
    std::size_t Written() const { return m_written; }

private:
    // Writes the text (its length, then its code units in the machine's byte
    // order, as the reader takes them) and claims `extra` bytes after it for
    // the caller to fill; null when only counting.
    char* WriteText(const QString& text, std::size_t extra);
    char* WriteHead(const QString& name, std::uint8_t kind, std::size_t extra) {
        char* at = WriteText(name, 1 + extra);
        if (!at) return nullptr;
        *at = char(kind);
        return at + 1;
    }
    template <class T> static void store(char* at, T value) {
        const T le = qToLittleEndian(value);
        std::memcpy(at, &le, sizeof le);
    }
    ByteWriter m_own;
    ByteWriter* m_out;
    std::size_t m_written = 0;
};

class PropertyReader {
public:
    enum Kind : std::uint8_t { Integer = 1, Boolean = 2, String = 3, Enum = 4, Collection = 5 };

    explicit PropertyReader(const QByteArray& bytes);
    // Moves to the next property of the current list; false at its end.
    bool Next();
    const QString& Name() const { return m_name; }
    Kind PropertyKind() const { return m_kind; }
    std::int32_t ReadInteger();
    bool ReadBoolean();
    QString ReadString();
    std::uint8_t ReadEnum();
    // The item count of a collection property; read each item's properties
    // with Next until it answers false.
    std::int32_t ReadCollectionCount();
    // Skips the current property's value.
    void Skip();
    // True when the whole stream has been read.
    bool AtEnd() const { return m_in.atEnd(); }

private:
    void Expect(Kind kind);
    QString ReadText();
    void Check();
    void SkipProperties(int depth);
    QByteArray m_bytes;
    QDataStream m_in;
    QString m_name;
    Kind m_kind = Integer;
};

inline char* PropertyWriter::WriteText(const QString& text, std::size_t extra) {
    const std::size_t bytes = std::size_t(text.size()) * 2;
    m_written += 4 + bytes + extra;
    if (!m_out) return nullptr;
    char* at = m_out->claim(4 + bytes + extra);
    store(at, qint32(text.size()));
    if (bytes) std::memcpy(at + 4, text.constData(), bytes);
    return at + 4 + bytes;
}

inline void PropertyWriter::WriteInteger(const QString& name, std::int32_t value) {
    if (char* at = WriteHead(name, PropertyReader::Integer, 4)) store(at, qint32(value));
}

inline void PropertyWriter::WriteBoolean(const QString& name, bool value) {
    if (char* at = WriteHead(name, PropertyReader::Boolean, 1)) *at = value ? 1 : 0;
}

inline void PropertyWriter::WriteString(const QString& name, const QString& value) {
    WriteHead(name, PropertyReader::String, 0);
    WriteText(value, 0);
}

inline void PropertyWriter::WriteEnum(const QString& name, std::uint8_t value) {
    if (char* at = WriteHead(name, PropertyReader::Enum, 1)) *at = char(value);
}

inline void PropertyWriter::BeginCollection(const QString& name, std::int32_t count) {
    if (char* at = WriteHead(name, PropertyReader::Collection, 4)) store(at, qint32(count));
}

} // namespace vorn
