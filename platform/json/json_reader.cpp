#include "platform/json/json_reader.h"

#include "platform/json/json_error.h"

#include <QStringDecoder>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace vorn::json {

namespace {

// Builds our document from RapidJSON's events. Numbers arrive as raw text, so their exact
// spelling survives; duplicate member names are appended like any other member.
class TreeBuilder {
public:
    TreeBuilder(int maxDepth, const std::vector<char16_t>& swapped)
        : m_maxDepth(maxDepth), m_swapped(swapped) {}

    bool Null() { return put(Value::null()); }
    bool Bool(bool b) { return put(Value::boolean(b)); }
    // Only RawNumber is called with kParseNumbersAsStringsFlag; the others satisfy the concept.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return put(Value::numberFromText(QString::fromLatin1(text, length)));
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return put(Value::string(restored(QString::fromUtf8(text, length))));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        m_key = restored(QString::fromUtf8(text, length));
        return true;
    }
    bool StartObject() { return open(Value::object()); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Value::array()); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool depthExceeded() const { return m_depthExceeded; }
    Value takeRoot() { return std::move(m_root); }

private:
    // Puts back the lone surrogates that swapLoneSurrogates took out: every
    // U+FFFF of the strings, in document order, has its entry.
    QString restored(QString text) {
        if (m_swapped.empty()) return text;
        for (QChar& c : text)
            if (c.unicode() == 0xFFFF && m_nextSwapped < m_swapped.size())
                c = QChar(m_swapped[m_nextSwapped++]);
        return text;
    }

    // Adds a value to the innermost open container (or makes it the root) and answers it.
    Value* insert(Value value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Value* parent = m_open.back();
        if (parent->isArray()) {
            parent->append(std::move(value));
            return &parent->at(parent->size() - 1);
        }
        parent->add(std::move(m_key), std::move(value));
        return &parent->member(parent->memberCount() - 1).value;
    }

    bool put(Value value) {
        insert(std::move(value));
        return true;
    }

    bool open(Value container) {
        if (static_cast<int>(m_open.size()) >= m_maxDepth) {
            m_depthExceeded = true;
            return false;
        }
        // The parent gains no further element until this container closes, so the pointer
        // into its storage stays valid.
        m_open.push_back(insert(std::move(container)));
        return true;
    }

    bool close() {
        m_open.pop_back();
        return true;
    }

    int m_maxDepth;
    const std::vector<char16_t>& m_swapped;
    std::size_t m_nextSwapped = 0;
    bool m_depthExceeded = false;
    Value m_root;
    QString m_key;
    std::vector<Value*> m_open;
};

// The code unit of the four hexadecimal digits at `at`, or -1.
int hexUnit(const QByteArray& text, qsizetype at) {
    if (at + 4 > text.size()) return -1;
    int unit = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// A string may escape half of a surrogate pair on its own (backslash, "u", D83D, no
// low half after it), as the ASCII form of a text cut inside a pair does;
// RapidJSON refuses that. Each such escape becomes the escape of U+FFFF (same
// length, so error positions hold), and the answer lists, for every U+FFFF in
// the strings in document order, what it stands for: U+FFFF itself or the
// surrogate taken out. Empty when nothing was swapped.
std::vector<char16_t> swapLoneSurrogates(QByteArray& text) {
    std::vector<char16_t> units;
    bool swapped = false;
    bool inString = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '\xEF' && i + 2 < n && text[i + 1] == '\xBF' && text[i + 2] == '\xBF') {
            units.push_back(0xFFFF); // U+FFFF written as it is
            i += 2;
        } else if (c == '\\' && i + 1 < n) {
            ++i; // the escaped character; \" and \\ end nothing
            const int unit = text[i] == 'u' ? hexUnit(text, i + 1) : -1;
            if (unit < 0) continue;
            i += 4;
            if (unit == 0xFFFF) {
                units.push_back(0xFFFF);
            } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                const int next =
                    i + 2 < n && text[i + 1] == '\\' && text[i + 2] == 'u' ? hexUnit(text, i + 3) : -1;
                if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                    i += 6; // a whole pair
                    continue;
                }
                units.push_back(char16_t(unit));
                text.replace(i - 3, 4, "FFFF");
                swapped = true;
            }
        }
    }
    if (!swapped) units.clear();
    return units;
}

void lineAndColumn(const QByteArray& text, qsizetype offset, int* line, int* column) {
    *line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++*line;
            lineStart = i + 1;
        }
    }
    *column = static_cast<int>(offset - lineStart) + 1;
}

[[noreturn]] void fail(const QByteArray& text, qsizetype offset, const QString& reason) {
    int line = 0;
    int column = 0;
    lineAndColumn(text, offset, &line, &column);
    throw EJsonParseError(
        QStringLiteral("Invalid JSON at line %1, column %2: %3").arg(line).arg(column).arg(reason));
}

} // namespace

Value parse(const QByteArray& utf8, const ParseOptions& options) {
    QByteArray text = utf8;
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        fail(text, nul, QStringLiteral("NUL character in the text"));

    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                               rapidjson::kParseValidateEncodingFlag;
    const std::vector<char16_t> swapped = swapLoneSurrogates(text);
    TreeBuilder builder(options.maxDepth, swapped);
    rapidjson::MemoryStream stream(text.constData(), static_cast<size_t>(text.size()));
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
    if (result.IsError()) {
        const auto offset = static_cast<qsizetype>(result.Offset());
        if (builder.depthExceeded())
            fail(text, offset, QStringLiteral("nesting deeper than %1 levels").arg(options.maxDepth));
        fail(text, offset, QString::fromLatin1(rapidjson::GetParseError_En(result.Code())));
    }
    return builder.takeRoot();
}

Value parse(const QString& text, const ParseOptions& options) {
    return parse(text.toUtf8(), options);
}

QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    return QString::fromUtf8(bytes);
}

} // namespace vorn::json
