#pragma once

#include "platform/json/json_value.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace vorn::json {

struct WriteOptions {
    // Writes "/" as "\/".
    bool escapeSolidus = false;
    // Writes every character above U+007F as \u and four upper-case hexadecimal digits, so the
    // text is pure ASCII.
    bool asciiOnly = false;
    // Arrays and objects nested deeper than this are an error.
    int maxDepth = kDefaultMaxDepth;
};

// Streaming writer of compact JSON as UTF-8. Quotation mark, backslash and the control
// characters are always escaped (\b \t \n \f \r, others as \u00XX), and so is half of a
// surrogate pair standing alone (\uD800), so the output is valid JSON that reads back unchanged.
// Misuse (a value in an object without a key, unbalanced ends) throws EJsonWriteError.
class Writer {
public:
    explicit Writer(WriteOptions options = {});

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(QStringView name);

    void null();
    void boolean(bool value);
    void string(QStringView text);
    void number(qint64 value);
    void number(double value, NumberStyle style = NumberStyle::Shortest);
    // Writes number text unchanged; throws EJsonWriteError when it is not a JSON number.
    void rawNumber(QStringView text);
    void value(const Value& value);

    // The text written so far; complete once every container is closed.
    bool isComplete() const;
    const QByteArray& utf8() const { return m_out; }

private:
    struct Level {
        bool isObject;
        bool hasItems = false;
        bool keyPending = false;
    };

    void beforeValue();
    void writeEscaped(QStringView text);

    WriteOptions m_options;
    QByteArray m_out;
    std::vector<Level> m_levels;
    bool m_rootWritten = false;
};

QByteArray toJson(const Value& value, const WriteOptions& options = {});
QString toJsonString(const Value& value, const WriteOptions& options = {});

} // namespace vorn::json
