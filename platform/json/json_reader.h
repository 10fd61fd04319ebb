#pragma once

#include "platform/json/json_value.h"

#include <QByteArray>
#include <QString>

namespace vorn::json {

struct ParseOptions {
    // Arrays and objects nested deeper than this are a parse error.
    int maxDepth = kDefaultMaxDepth;
};

// Parses one JSON document (any value at the top). UTF-8 input; a leading UTF-8 byte-order
// mark is skipped. Throws EJsonParseError with line, column and reason on bad input, invalid
// UTF-8, trailing text or nesting beyond the bound.
Value parse(const QByteArray& utf8, const ParseOptions& options = {});
Value parse(const QString& text, const ParseOptions& options = {});

// Text of a file's bytes: a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark selects that encoding
// and is dropped; without one the bytes are read as UTF-8.
QString decodeText(const QByteArray& bytes);

} // namespace vorn::json
