/*
 * PropertyReader decodes the stream that PropertyWriter builds. The constructor checks the
 * four-byte signature, and then Next and the typed Read calls walk the (name, kind, value) entries
 * of one list at a time. Each read checks the stream status and throws EReadError when it fails.
 * Text lengths are bounded by the bytes left and counts by MaxCount, and Skip and SkipProperties
 * step over unknown values, nested collections included, up to MaxDepth levels deep.
 */
#include "engine/model/property_stream.h"

#include <QIODevice>

#include <cstring>

namespace vorn {

namespace {
constexpr char Signature[4] = {'V', 'P', 'S', '1'};
// Bounds that keep a damaged stream from driving huge allocations or deep recursion.
constexpr std::int32_t MaxCount = 1 << 24;
constexpr int MaxDepth = 64;

[[noreturn]] void invalidStream() {
    throw EReadError(QStringLiteral("Invalid stream format"));
}

void setUp(QDataStream& s) {
    // Little-endian order matches the qToLittleEndian stores of the writer.
    s.setVersion(QDataStream::Qt_6_4);
    s.setByteOrder(QDataStream::LittleEndian);
}
} // namespace

// m_own is declared before m_out, so it is built before the target constructor reads its size.
PropertyWriter::PropertyWriter() : PropertyWriter(m_own) {}

// m_start marks where this stream begins in a shared `out`, so Written counts only this writer's
// bytes; the signature goes first.
PropertyWriter::PropertyWriter(ByteWriter& out) : m_out(&out), m_start(out.size()) {
    m_out->raw(Signature, sizeof Signature);
}

PropertyReader::PropertyReader(const QByteArray& bytes) : m_bytes(bytes), m_in(m_bytes) {
    setUp(m_in);
    char signature[4];
    // A short stream or a different signature is rejected at once.
    if (m_in.readRawData(signature, 4) != 4 || std::memcmp(signature, Signature, 4) != 0) invalidStream();
}

void PropertyReader::Check() {
    if (m_in.status() != QDataStream::Ok) invalidStream();
}

// Text as a length and UTF-16 code units; a length beyond the bytes left is a
// damaged stream (and never drives an allocation).
QString PropertyReader::ReadText() {
    qint32 n = 0;
    m_in >> n;
    Check();
    // For example, a length of 3 needs 6 bytes; with only 4 left, the stream is rejected before
    // any allocation.
    const qint64 left = m_bytes.size() - m_in.device()->pos();
    if (n < 0 || qint64(n) * 2 > left) invalidStream();
    QString text(n, Qt::Uninitialized);
    if (m_in.readRawData(reinterpret_cast<char*>(text.data()), n * 2) != n * 2) invalidStream();
    return text;
}

bool PropertyReader::Next() {
    m_name = ReadText();
    // EndProperties writes an empty name, so this ends the current list.
    if (m_name.isEmpty()) return false;
    quint8 kind = 0;
    m_in >> kind;
    Check();
    // Only kinds 1 through 5 (Integer to Collection) are accepted.
    if (kind < Integer || kind > Collection) invalidStream();
    m_kind = Kind(kind);
    return true;
}

void PropertyReader::Expect(Kind kind) {
    if (m_kind != kind) invalidStream();
}

std::int32_t PropertyReader::ReadInteger() {
    Expect(Integer);
    qint32 v = 0;
    m_in >> v;
    Check();
    return v;
}

bool PropertyReader::ReadBoolean() {
    Expect(Boolean);
    quint8 v = 0;
    m_in >> v;
    Check();
    return v != 0;
}

QString PropertyReader::ReadString() {
    Expect(String);
    return ReadText();
}

std::uint8_t PropertyReader::ReadEnum() {
    Expect(Enum);
    quint8 v = 0;
    m_in >> v;
    Check();
    return v;
}

std::int32_t PropertyReader::ReadCollectionCount() {
    Expect(Collection);
    qint32 n = 0;
    m_in >> n;
    Check();
    if (n < 0 || n > MaxCount) invalidStream();
    return n;
}

void PropertyReader::Skip() {
    switch (m_kind) {
    case Integer:
        ReadInteger();
        break;
    case Boolean:
        ReadBoolean();
        break;
    case String:
        ReadString();
        break;
    case Enum:
        ReadEnum();
        break;
    case Collection: {
        const std::int32_t n = ReadCollectionCount();
        // Each item is its own property list that ends with an empty name.
        for (std::int32_t i = 0; i < n; ++i)
            SkipProperties(1);
        break;
    }
    }
}

void PropertyReader::SkipProperties(int depth) {
    // The bound stops a damaged stream of nested collections from recursing without limit.
    if (depth > MaxDepth) invalidStream();
    while (Next()) {
        if (m_kind == Collection) {
            const std::int32_t n = ReadCollectionCount();
            for (std::int32_t i = 0; i < n; ++i)
                SkipProperties(depth + 1);
        } else {
            Skip();
        }
    }
}

} // namespace vorn
