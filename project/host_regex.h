#pragma once

// The regular expressions scripts reach through VORN: PCRE2 over UTF-16
// texts. An empty match never counts. Patterns come from scripts, so the
// work per call is bounded (match, depth and heap limits): a pattern that
// backtracks without end fails with ERegularExpressionError instead of
// hanging the run. Every failure raises that error, which the host lets
// through to the script as a run-time error; a replacement result longer than
// a script's longest text raises EOutOfMemory instead.

#include "engine/model/variant.h"
#include "engine/model/variant_rtti.h"
#include "platform/rtl/exception.h"
#include "platform/rtti/builders.h"

#include <QString>
#include <QStringList>

namespace vorn {

VORN_DECLARE_EXCEPTION(ERegularExpressionError, Exception);

// Whether `pattern` matches anywhere in `input`.
bool RegexIsMatch(const QString& input, const QString& pattern);
// Every non-overlapping match, left to right, replaced by the expansion of
// `replacement` (Perl-style references, see the implementation).
QString RegexReplace(const QString& input, const QString& pattern, const QString& replacement);
// The pieces around the matches; with capturing groups the highest group
// that took part in a match follows the piece before that match. An empty
// input gives no pieces, an input without a match gives itself.
QStringList RegexSplit(const QString& input, const QString& pattern);

// The regular-expression record scripts may use: the same three operations,
// each taking its pattern (X := TRegEx.Create; X.IsMatch(Input, Pattern)).
struct TRegEx {
    static bool IsMatch(const QString& input, const QString& pattern) { return RegexIsMatch(input, pattern); }
    static QString Replace(const QString& input, const QString& pattern, const QString& replacement) {
        return RegexReplace(input, pattern, replacement);
    }
    static Variant Split(const QString& input, const QString& pattern);
};
VORN_RTTI_DECLARE_RECORD(TRegEx);

} // namespace vorn
