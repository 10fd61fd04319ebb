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

namespace vorn {

// A damaged or foreign stream.
VORN_DECLARE_EXCEPTION(EReadError, Exception);

class PropertyWriter {
public:
    PropertyWriter();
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
    void EndProperties();
    // The bytes written; the writer is empty afterwards.
    QByteArray Bytes() { return m_out.take(); }

private:
    void WriteHead(const QString& name, std::uint8_t kind);
    void WriteText(const QString& text);
    ByteWriter m_out;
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

} // namespace vorn
