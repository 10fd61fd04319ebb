/*
 * Turns the little-endian byte stream that SaveCodeToStream writes into lines of text: a header
 * line with signature and version, the implicit class records, the used units, the symbol table
 * read through PropertyReader, and then one line per instruction until the data ends. StreamText
 * wraps a QDataStream. The counts and string lengths read from the stream drive each loop, and
 * every loop also stops at the end of the data. Strings are stored as counts of UTF-16 code units.
 */
#include "tests/engine_scripting/code_listing.h"

#include "engine/model/instruction.h"
#include "engine/model/property_stream.h"

#include <QDataStream>
#include <QStringList>

#include <bit>
#include <cstdint>

namespace vorn::test {
namespace {

class StreamText {
public:
    explicit StreamText(const QByteArray& bytes) : m_in(bytes) {
        m_in.setByteOrder(QDataStream::LittleEndian);
    }
    // Zero-initialised, so a read past the end of the data yields 0.
    template <class T> T read() {
        T value{};
        m_in >> value;
        return value;
    }
    // Reads length 16-bit code units, stopping early at the end of the data; a length of zero or
    // less gives an empty string.
    QString text(qint32 length) {
        QString text;
        for (qint32 i = 0; i < length && !m_in.atEnd(); ++i)
            text += QChar(read<quint16>());
        return text;
    }
    QByteArray bytes(qint64 size) {
        QByteArray out(qsizetype(size), '\0');
        // The buffer shrinks to the bytes actually read, so a short stream gives a shorter array.
        out.resize(m_in.readRawData(out.data(), int(size)));
        return out;
    }
    void skip(int size) { m_in.skipRawData(size); }
    bool atEnd() const { return m_in.atEnd(); }

private:
    QDataStream m_in;
};

QString quoted(const QString& text) {
    return u'\'' + text + u'\'';
}

// The symbol table's properties, one per line, collections with their items indented.
void listProperties(PropertyReader& reader, QStringList& lines, const QString& indent) {
    while (reader.Next()) {
        const QString name = indent + reader.Name();
        switch (reader.PropertyKind()) {
        case PropertyReader::Integer:
            lines << name + QStringLiteral(" = ") + QString::number(reader.ReadInteger());
            break;
        case PropertyReader::Boolean:
            lines << name + (reader.ReadBoolean() ? QStringLiteral(" = True") : QStringLiteral(" = False"));
            break;
        case PropertyReader::String:
            lines << name + QStringLiteral(" = ") + quoted(reader.ReadString());
            break;
        case PropertyReader::Enum:
            lines << name + QStringLiteral(" = #") + QString::number(reader.ReadEnum());
            break;
        case PropertyReader::Collection: {
            const std::int32_t count = reader.ReadCollectionCount();
            lines << name + QStringLiteral(" (%1)").arg(count);
            for (std::int32_t item = 0; item < count; ++item) {
                lines << indent + QStringLiteral("  [%1]").arg(item);
                listProperties(reader, lines, indent + QStringLiteral("    "));
            }
            break;
        }
        }
    }
}

// Instructions whose word1 holds the bits of a double.
bool holdsDouble(int op) {
    return op == inPushDouble || op == inStoreVarDouble || op == inStoreVarRefDouble || op == inVarTestDouble;
}

// Instructions whose word1 holds a 64-bit integer; a nonzero byteValue shows it as unsigned.
bool holdsInteger64(int op) {
    return op == inPushInteger || op == inStoreVarInteger || op == inStoreVarRefInteger;
}

} // namespace

QString CodeListing(const QByteArray& stream) {
    StreamText in(stream);
    QStringList lines;
    // A signature field of 25 code units, of which only the first 24 are shown.
    const QString signature = in.text(25);
    const int version = in.read<quint8>();
    in.skip(1);
    const quint32 implicitCount = in.read<quint32>();
    const qint32 unitCount = in.read<qint32>();
    const quint32 infoSize = in.read<quint32>();
    // The rest of the fixed header is skipped, not listed.
    in.skip(28);
    lines
        << QStringLiteral("stream %1, version %2").arg(quoted(signature.left(24)), QString::number(version));

    lines << QStringLiteral("implicit classes (%1)").arg(implicitCount);
    for (quint32 i = 0; i < implicitCount && !in.atEnd(); ++i) {
        const quint32 classIndex = in.read<quint32>();
        const quint32 elementIndex = in.read<quint32>();
        const bool isMethod = in.read<quint8>() != 0;
        // Padding after the one-byte flag.
        in.skip(3);
        const qint32 classNameSize = in.read<qint32>();
        const qint32 elementNameSize = in.read<qint32>();
        const quint32 ownerIndex = in.read<quint32>();
        const qint32 ownerNameSize = in.read<qint32>();
        const QString className = in.text(classNameSize);
        const QString elementName = in.text(elementNameSize);
        const QString ownerName = in.text(ownerNameSize);
        lines << QStringLiteral("  #%1 %2 from %3 #%4 %5.%6 of class #%7")
                     .arg(QString::number(classIndex), className,
                          isMethod ? QStringLiteral("method") : QStringLiteral("property"),
                          QString::number(elementIndex), ownerName, elementName, QString::number(ownerIndex));
    }

    lines << QStringLiteral("used units (%1)").arg(unitCount);
    for (qint32 i = 0; i < unitCount && !in.atEnd(); ++i) {
        const quint32 nameSize = in.read<quint32>();
        const bool isDefault = in.read<quint8>() != 0;
        const bool isScript = in.read<quint8>() != 0;
        in.skip(2);
        const qint32 position = in.read<qint32>();
        lines << QStringLiteral("  %1 at %2%3%4")
                     .arg(in.text(qint32(nameSize)), QString::number(position),
                          isDefault ? QStringLiteral(", default") : QString(),
                          isScript ? QStringLiteral(", script") : QString());
    }

    lines << QStringLiteral("symbol table (%1 bytes)").arg(infoSize);
    if (infoSize > 0) {
        PropertyReader reader(in.bytes(infoSize));
        listProperties(reader, lines, QStringLiteral("  "));
    }

    lines << QStringLiteral("code");
    // Each instruction record is a fixed block of fields followed by two strings, whose lengths
    // come from size and size2.
    for (int index = 0; !in.atEnd(); ++index) {
        const qint32 size = in.read<qint32>();
        const qint32 size2 = in.read<qint32>();
        const int op = in.read<quint8>();
        const quint8 byteValue = in.read<quint8>();
        const qint16 smallInt = in.read<qint16>();
        const qint32 debugInfo = in.read<qint32>();
        const qint32 integer = in.read<qint32>();
        const qint32 integer1 = in.read<qint32>();
        const qint64 word1 = in.read<qint64>();
        const qint64 word2 = in.read<qint64>();
        const QString text = in.text(size);
        const QString text2 = in.text(size2);
        // debugInfo packs the row into its low 20 bits and the column into its high 12 bits:
        // 0x00300004 shows as "4:3". The prefix is padded to 15 characters so the texts line up;
        // InstructionText gets the low and high 32-bit halves of word1.
        QString line = QStringLiteral("%1 %2:%3 ")
                           .arg(index, 4)
                           .arg(debugInfo & 0xFFFFF)
                           .arg(std::uint32_t(debugInfo) >> 20)
                           .leftJustified(15) +
                       InstructionText(op, integer, byteValue, qint32(word1), qint32(word1 >> 32), text);
        if (holdsDouble(op)) line += QStringLiteral(" = %1").arg(std::bit_cast<double>(word1), 0, 'g', 17);
        if (holdsInteger64(op))
            line += QStringLiteral(" = %1").arg(byteValue ? QString::number(quint64(word1))
                                                          : QString::number(word1));
        if (smallInt) line += QStringLiteral(" small %1").arg(smallInt);
        if (integer1) line += QStringLiteral(" integer1 %1").arg(integer1);
        // For host member calls word2 is a member reference: its kind picks a name from kKinds by
        // index, and unless it is late-bound the member and class indices are shown; any other
        // nonzero word2 is printed raw.
        if (word2 && IsHostMemberCall(TInstruction(op))) {
            static const char* const kKinds[] = {"?", "read", "write", "call"};
            line += IsLateBoundMemberRef(word2)
                        ? QStringLiteral(" %1 late-bound").arg(kKinds[MemberRefKindOf(word2)])
                        : QStringLiteral(" %1 member %2 of class #%3")
                              .arg(kKinds[MemberRefKindOf(word2)])
                              .arg(MemberRefMemberIndex(word2))
                              .arg(MemberRefClassIndex(word2));
        } else if (word2) {
            line += QStringLiteral(" word2 %1").arg(word2);
        }
        if (!text2.isEmpty()) line += QStringLiteral(" class ") + quoted(text2);
        lines << line;
    }
    // Lines are joined with "\n", with one more at the end.
    return lines.join(u'\n') + u'\n';
}

QString CompiledSnapshotPath(const QString& name) {
    // The folder comes from the build-time macro VORN_COMPILED_SNAPSHOTS, and ".txt" is added to
    // the name.
    return QStringLiteral(VORN_COMPILED_SNAPSHOTS "/") + name + QStringLiteral(".txt");
}

} // namespace vorn::test
