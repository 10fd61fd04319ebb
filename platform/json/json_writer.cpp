/*
 * Writes compact JSON into a UTF-8 byte buffer from a sequence of begin, end, key and value calls,
 * and throws EJsonWriteError when the sequence would not form exactly one well-formed value. A
 * stack of Level records, one per open container, holds what punctuation needs: whether the
 * container is an object, whether a comma is due, and whether a key awaits its value. Every
 * value-writing call passes through beforeValue, and strings and keys pass through writeEscaped.
 * value() walks a Value tree recursively through the same calls, so maxDepth also bounds its
 * recursion.
 */
#include "platform/json/json_writer.h"

#include "platform/json/json_error.h"

namespace vorn::json {

namespace {

const char kHex[] = "0123456789ABCDEF";

void appendUnicodeEscape(QByteArray& out, char16_t unit) {
    out += "\\u";
    out += kHex[(unit >> 12) & 0xF];
    out += kHex[(unit >> 8) & 0xF];
    out += kHex[(unit >> 4) & 0xF];
    out += kHex[unit & 0xF];
}

} // namespace

Writer::Writer(WriteOptions options) : m_options(options) {}

bool Writer::isComplete() const {
    return m_rootWritten && m_levels.empty();
}

void Writer::beforeValue() {
    if (m_levels.empty()) {
        // A second top-level value, e.g. two calls to null() on a fresh writer, throws here.
        if (m_rootWritten)
            throw EJsonWriteError(QStringLiteral("JSON text already holds its one top-level value"));
        m_rootWritten = true;
        return;
    }
    Level& level = m_levels.back();
    if (level.isObject) {
        // In an object key() has already written the comma, so only the pending key is consumed.
        if (!level.keyPending)
            throw EJsonWriteError(QStringLiteral("JSON object member written without a name"));
        level.keyPending = false;
        return;
    }
    if (level.hasItems) m_out += ',';
    level.hasItems = true;
}

void Writer::beginObject() {
    beforeValue();
    // With maxDepth 512, 512 containers may be open; opening the 513th throws.
    if (static_cast<int>(m_levels.size()) >= m_options.maxDepth)
        throw EJsonWriteError(QStringLiteral("JSON nesting deeper than %1 levels").arg(m_options.maxDepth));
    m_levels.push_back(Level{true});
    m_out += '{';
}

void Writer::beginArray() {
    beforeValue();
    if (static_cast<int>(m_levels.size()) >= m_options.maxDepth)
        throw EJsonWriteError(QStringLiteral("JSON nesting deeper than %1 levels").arg(m_options.maxDepth));
    m_levels.push_back(Level{false});
    m_out += '[';
}

void Writer::endObject() {
    // A pending key means a name was written without its value, which would leave the object
    // ending in "name":.
    if (m_levels.empty() || !m_levels.back().isObject || m_levels.back().keyPending)
        throw EJsonWriteError(QStringLiteral("Unbalanced end of a JSON object"));
    m_levels.pop_back();
    m_out += '}';
}

void Writer::endArray() {
    if (m_levels.empty() || m_levels.back().isObject)
        throw EJsonWriteError(QStringLiteral("Unbalanced end of a JSON array"));
    m_levels.pop_back();
    m_out += ']';
}

void Writer::key(QStringView name) {
    if (m_levels.empty() || !m_levels.back().isObject || m_levels.back().keyPending)
        throw EJsonWriteError(QStringLiteral("JSON member name outside an object"));
    Level& level = m_levels.back();
    // The comma goes before the name, so beforeValue adds none for the member's value.
    if (level.hasItems) m_out += ',';
    level.hasItems = true;
    level.keyPending = true;
    writeEscaped(name);
    m_out += ':';
}

void Writer::null() {
    beforeValue();
    m_out += "null";
}

void Writer::boolean(bool value) {
    beforeValue();
    m_out += value ? "true" : "false";
}

void Writer::string(QStringView text) {
    beforeValue();
    writeEscaped(text);
}

void Writer::number(qint64 value) {
    beforeValue();
    m_out += QByteArray::number(value);
}

void Writer::number(double value, NumberStyle style) {
    const QString text = formatNumber(value, style); // throws before anything is written
    beforeValue();
    m_out += text.toLatin1();
}

void Writer::rawNumber(QStringView text) {
    // The text is copied verbatim, so it is checked here; "+1" or "NaN" throws.
    if (!isNumberText(text)) throw EJsonWriteError(QStringLiteral("\"%1\" is not a JSON number").arg(text));
    beforeValue();
    m_out += text.toLatin1();
}

void Writer::writeEscaped(QStringView text) {
    m_out += '"';
    qsizetype runStart = 0; // start of a run of characters copied as UTF-8
    // Appends the unescaped characters from runStart up to end in one conversion.
    auto flush = [&](qsizetype end) {
        if (end > runStart) m_out += text.sliced(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char* named = nullptr;
        switch (c) {
        case u'"':
            named = "\\\"";
            break;
        case u'\\':
            named = "\\\\";
            break;
        case u'\b':
            named = "\\b";
            break;
        case u'\t':
            named = "\\t";
            break;
        case u'\n':
            named = "\\n";
            break;
        case u'\f':
            named = "\\f";
            break;
        case u'\r':
            named = "\\r";
            break;
        case u'/':
            if (m_options.escapeSolidus) named = "\\/";
            break;
        default:
            break;
        }
        // A whole surrogate pair goes out as one UTF-8 character; half of one has no
        // UTF-8 form (the conversion would put "?" there), so it is always escaped.
        bool lone = false;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (!m_options.asciiOnly) {
                ++i;
                continue;
            }
        } else {
            lone = QChar::isSurrogate(c);
        }
        if (named) {
            flush(i);
            m_out += named;
            runStart = i + 1;
        } else if (c < 0x20 || lone || (c > 0x7F && m_options.asciiOnly)) {
            flush(i);
            appendUnicodeEscape(m_out, c);
            runStart = i + 1;
        }
    }
    flush(text.size());
    m_out += '"';
}

void Writer::value(const Value& value) {
    switch (value.kind()) {
    case Kind::Null:
        null();
        break;
    case Kind::Boolean:
        boolean(value.toBool());
        break;
    case Kind::Number:
        // The Value's number text was checked or formatted when it was built, so it is copied
        // without rawNumber's check.
        beforeValue();
        m_out += value.numberText().toLatin1();
        break;
    case Kind::String:
        string(value.stringValue());
        break;
    case Kind::Array:
        beginArray();
        for (const Value& element : value.elements())
            this->value(element);
        endArray();
        break;
    case Kind::Object:
        beginObject();
        for (const Member& member : value.members()) {
            key(member.name);
            this->value(member.value);
        }
        endObject();
        break;
    }
}

QByteArray toJson(const Value& value, const WriteOptions& options) {
    Writer writer(options);
    writer.value(value);
    // value() closes every container it opens, so the buffer holds one complete document here.
    return writer.utf8();
}

QString toJsonString(const Value& value, const WriteOptions& options) {
    return QString::fromUtf8(toJson(value, options));
}

} // namespace vorn::json
