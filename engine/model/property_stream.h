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
    // Appends the stream to `out` (PropertySizer counts its bytes beforehand).
    explicit PropertyWriter(ByteWriter& out);
    void WriteInteger(const QString& name, std::int32_t value);
    void WriteBoolean(const QString& name, bool value);
    void WriteString(const QString& name, const QString& value);
    void WriteEnum(const QString& name, std::uint8_t value);
    // A collection of `count` items; write each item's properties between
    // BeginItem and EndItem.
    void BeginCollection(const QString& name, std::int32_t count);
    // The same entries under a name known when compiling (a u"" literal): its
    // length and bytes are constants, so each entry is a few straight stores.
    template <std::size_t N> void WriteInteger(const char16_t (&name)[N], std::int32_t value);
    template <std::size_t N> void WriteBoolean(const char16_t (&name)[N], bool value);
    template <std::size_t N> void WriteString(const char16_t (&name)[N], const QString& value);
    template <std::size_t N> void WriteEnum(const char16_t (&name)[N], std::uint8_t value);
    template <std::size_t N> void BeginCollection(const char16_t (&name)[N], std::int32_t count);
    void BeginItem() {}
    void EndItem() { EndProperties(); }
    // Ends the current object's property list.
    void EndProperties() { WriteText(QString(), 0); }
    // Writes the entries that `write(w)` makes on the writer it is given (all
    // with literal names) in one piece: counted on a PropertySizer, then
    // stored into bytes claimed once, without a check per entry.
    template <class Write> void WriteBlock(const Write& write);
    // The bytes written; the writer is empty afterwards.
    QByteArray Bytes() { return m_own.take(); }
    // How many bytes this writer has written so far (until Bytes() hands them over).
    std::size_t Written() const { return m_out->size() - m_start; }

private:
    // Writes the text (its length, then its code units in the machine's byte
    // order, as the reader takes them) and claims `extra` bytes after it for
    // the caller to fill.
    char* WriteText(const QString& text, std::size_t extra);
    char* WriteHead(const QString& name, std::uint8_t kind, std::size_t extra) {
        char* at = WriteText(name, 1 + extra);
        *at = char(kind);
        return at + 1;
    }
    template <std::size_t N>
    char* WriteHead(const char16_t (&name)[N], std::uint8_t kind, std::size_t extra) {
        return PutHead(m_out->claim(4 + (N - 1) * 2 + 1 + extra), name, kind);
    }
    // The encodings, at `at`; each answers where the next entry starts.
    template <std::size_t N> static char* PutHead(char* at, const char16_t (&name)[N], std::uint8_t kind) {
        constexpr std::size_t length = N - 1;
        store(at, qint32(length));
        at += 4;
        std::memcpy(at, name, length * 2); // in the machine's byte order, as WriteText
        at += length * 2;
        *at = char(kind);
        return at + 1;
    }
    static char* PutText(char* at, const QString& text) {
        const std::size_t bytes = std::size_t(text.size()) * 2;
        store(at, qint32(text.size()));
        ByteWriter::copy(at + 4, text.constData(), bytes);
        return at + 4 + bytes;
    }
    template <class T> static void store(char* at, T value) {
        const T le = qToLittleEndian(value);
        std::memcpy(at, &le, sizeof le);
    }
    friend class PropertyBlockWriter;
    ByteWriter m_own;
    ByteWriter* m_out;
    std::size_t m_start = 0; // where the stream starts in m_out
};

// Counts the bytes a PropertyWriter writes for the same calls (literal names),
// without writing them: a caller sizes its buffer with one pass of its save
// code over a PropertySizer, then writes with a PropertyWriter.
class PropertySizer {
public:
    template <std::size_t N> void WriteInteger(const char16_t (&)[N], std::int32_t) {
        m_size += head<N>() + 4;
    }
    template <std::size_t N> void WriteBoolean(const char16_t (&)[N], bool) { m_size += head<N>() + 1; }
    template <std::size_t N> void WriteString(const char16_t (&)[N], const QString& value) {
        m_size += head<N>() + 4 + std::size_t(value.size()) * 2;
    }
    template <std::size_t N> void WriteEnum(const char16_t (&)[N], std::uint8_t) { m_size += head<N>() + 1; }
    template <std::size_t N> void BeginCollection(const char16_t (&)[N], std::int32_t) {
        m_size += head<N>() + 4;
    }
    void BeginItem() {}
    void EndItem() { EndProperties(); }
    void EndProperties() { m_size += 4; }
    template <class Write> void WriteBlock(const Write& write) { write(*this); }
    std::size_t Written() const { return m_size; }

private:
    // A name's length, its code units and the kind byte.
    template <std::size_t N> static constexpr std::size_t head() { return 4 + (N - 1) * 2 + 1; }
    std::size_t m_size = 4; // the signature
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

// Stores the entries of one PropertyWriter::WriteBlock into the bytes it
// claimed for them.
class PropertyBlockWriter {
public:
    explicit PropertyBlockWriter(char* at) : m_at(at) {}
    template <std::size_t N> void WriteInteger(const char16_t (&name)[N], std::int32_t value) {
        m_at = PropertyWriter::PutHead(m_at, name, PropertyReader::Integer);
        PropertyWriter::store(m_at, qint32(value));
        m_at += 4;
    }
    template <std::size_t N> void WriteBoolean(const char16_t (&name)[N], bool value) {
        m_at = PropertyWriter::PutHead(m_at, name, PropertyReader::Boolean);
        *m_at++ = value ? 1 : 0;
    }
    template <std::size_t N> void WriteString(const char16_t (&name)[N], const QString& value) {
        m_at = PropertyWriter::PutText(PropertyWriter::PutHead(m_at, name, PropertyReader::String), value);
    }
    template <std::size_t N> void WriteEnum(const char16_t (&name)[N], std::uint8_t value) {
        m_at = PropertyWriter::PutHead(m_at, name, PropertyReader::Enum);
        *m_at++ = char(value);
    }
    template <std::size_t N> void BeginCollection(const char16_t (&name)[N], std::int32_t count) {
        m_at = PropertyWriter::PutHead(m_at, name, PropertyReader::Collection);
        PropertyWriter::store(m_at, qint32(count));
        m_at += 4;
    }
    void BeginItem() {}
    void EndItem() { EndProperties(); }
    void EndProperties() {
        PropertyWriter::store(m_at, qint32(0));
        m_at += 4;
    }
    // Where the next entry would start.
    const char* End() const { return m_at; }

private:
    char* m_at;
};

inline char* PropertyWriter::WriteText(const QString& text, std::size_t extra) {
    return PutText(m_out->claim(4 + std::size_t(text.size()) * 2 + extra), text);
}

inline void PropertyWriter::WriteInteger(const QString& name, std::int32_t value) {
    store(WriteHead(name, PropertyReader::Integer, 4), qint32(value));
}

inline void PropertyWriter::WriteBoolean(const QString& name, bool value) {
    *WriteHead(name, PropertyReader::Boolean, 1) = value ? 1 : 0;
}

inline void PropertyWriter::WriteString(const QString& name, const QString& value) {
    WriteHead(name, PropertyReader::String, 0);
    WriteText(value, 0);
}

inline void PropertyWriter::WriteEnum(const QString& name, std::uint8_t value) {
    *WriteHead(name, PropertyReader::Enum, 1) = char(value);
}

inline void PropertyWriter::BeginCollection(const QString& name, std::int32_t count) {
    store(WriteHead(name, PropertyReader::Collection, 4), qint32(count));
}

template <std::size_t N> void PropertyWriter::WriteInteger(const char16_t (&name)[N], std::int32_t value) {
    store(WriteHead(name, PropertyReader::Integer, 4), qint32(value));
}

template <std::size_t N> void PropertyWriter::WriteBoolean(const char16_t (&name)[N], bool value) {
    *WriteHead(name, PropertyReader::Boolean, 1) = value ? 1 : 0;
}

template <std::size_t N> void PropertyWriter::WriteString(const char16_t (&name)[N], const QString& value) {
    WriteHead(name, PropertyReader::String, 0);
    WriteText(value, 0);
}

template <std::size_t N> void PropertyWriter::WriteEnum(const char16_t (&name)[N], std::uint8_t value) {
    *WriteHead(name, PropertyReader::Enum, 1) = char(value);
}

template <std::size_t N> void PropertyWriter::BeginCollection(const char16_t (&name)[N], std::int32_t count) {
    store(WriteHead(name, PropertyReader::Collection, 4), qint32(count));
}

template <class Write> void PropertyWriter::WriteBlock(const Write& write) {
    PropertySizer sizer;
    const std::size_t before = sizer.Written();
    write(sizer);
    const std::size_t size = sizer.Written() - before;
    char* const at = m_out->claim(size);
    PropertyBlockWriter block(at);
    write(block);
#ifndef NDEBUG
    // The sizer counts what the block stores: debug builds make sure.
    if (block.End() != at + size) throw Exception(QStringLiteral("Property block stored past its count"));
#endif
}

} // namespace vorn
