#include "project/host_regex.h"

#include "engine/runtime/runtime_errors.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstdint>
#include <memory>

namespace vorn {

namespace {

// Bounds of the work one match call may do. Far above what a sound pattern
// needs on a script's texts, far below a hang.
constexpr std::uint32_t kMatchLimit = 5'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;

QString pcreMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    if (length < 0) return QStringLiteral("regular expression error %1").arg(code);
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

PCRE2_SPTR units(const QString& text) {
    return reinterpret_cast<PCRE2_SPTR>(text.utf16());
}

// A compiled pattern with its match data; matches walk an input left to right.
class Matcher {
public:
    Matcher(const QString& pattern, const QString& input) : m_input(input) {
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        // Script texts may hold half a surrogate pair (a text cut inside one):
        // such a unit matches nothing, but the rest of the input still does.
        m_code.reset(pcre2_compile(units(pattern), PCRE2_SIZE(pattern.size()),
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr));
        if (!m_code)
            throw ERegularExpressionError(
                QStringLiteral("%1 at offset %2").arg(pcreMessage(errorCode)).arg(qulonglong(errorOffset)));
        m_data.reset(pcre2_match_data_create_from_pattern(m_code.get(), nullptr));
        m_context.reset(pcre2_match_context_create(nullptr));
        if (!m_data || !m_context) throw ERegularExpressionError(QStringLiteral("Out of memory"));
        pcre2_set_match_limit(m_context.get(), kMatchLimit);
        pcre2_set_depth_limit(m_context.get(), kDepthLimit);
        pcre2_set_heap_limit(m_context.get(), kHeapLimitKiB);
        pcre2_pattern_info(m_code.get(), PCRE2_INFO_CAPTURECOUNT, &m_groupCount);
    }

    // The next non-empty match at or after `from`; false when there is none.
    bool next(qsizetype from) {
        const int rc = pcre2_match(m_code.get(), units(m_input), PCRE2_SIZE(m_input.size()), PCRE2_SIZE(from),
                                   PCRE2_NOTEMPTY, m_data.get(), m_context.get());
        if (rc == PCRE2_ERROR_NOMATCH) return false;
        if (rc < 0) throw ERegularExpressionError(pcreMessage(rc));
        m_ovector = pcre2_get_ovector_pointer(m_data.get());
        return true;
    }

    std::uint32_t groupCount() const { return m_groupCount; }
    bool participated(std::uint32_t group) const {
        return group <= m_groupCount && m_ovector[2 * group] != PCRE2_UNSET;
    }
    qsizetype start(std::uint32_t group = 0) const { return qsizetype(m_ovector[2 * group]); }
    qsizetype end(std::uint32_t group = 0) const { return qsizetype(m_ovector[2 * group + 1]); }
    // The group's text; empty for a group that does not exist or did not take part.
    QString group(std::uint32_t group) const {
        if (!participated(group)) return QString();
        return m_input.mid(start(group), end(group) - start(group));
    }
    // The number of a named group, or -1.
    int groupNumber(const QString& name) const {
        const int n = pcre2_substring_number_from_name(m_code.get(), units(name));
        return n > 0 ? n : -1;
    }
    const QString& input() const { return m_input; }

private:
    struct CodeFree {
        void operator()(pcre2_code* p) const { pcre2_code_free(p); }
    };
    struct DataFree {
        void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
    };
    struct ContextFree {
        void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
    };
    const QString& m_input;
    std::unique_ptr<pcre2_code, CodeFree> m_code;
    std::unique_ptr<pcre2_match_data, DataFree> m_data;
    std::unique_ptr<pcre2_match_context, ContextFree> m_context;
    PCRE2_SIZE* m_ovector = nullptr;
    std::uint32_t m_groupCount = 0;
};

enum class CaseMode { None, Upper, Lower, First, Initials };

QString applyCase(const QString& text, CaseMode mode) {
    switch (mode) {
    case CaseMode::None:
        return text;
    case CaseMode::Upper:
        return text.toUpper();
    case CaseMode::Lower:
        return text.toLower();
    case CaseMode::First:
        return text.left(1).toUpper() + text.mid(1).toLower();
    case CaseMode::Initials: {
        QString result = text.toLower();
        bool atWordStart = true;
        for (QChar& c : result) {
            if (c.isLetterOrNumber()) {
                if (atWordStart) c = c.toUpper();
                atWordStart = false;
            } else {
                atWordStart = true;
            }
        }
        return result;
    }
    }
    return text;
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads all the digits at `pos` into a group number; a number beyond any
// pattern's groups stays beyond them (and names no group).
std::uint32_t readNumber(const QString& text, qsizetype& pos) {
    std::uint32_t n = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos)
        if (n < 100000) n = n * 10 + (text[pos].unicode() - u'0');
    return n;
}

// Reads a reference at `pos` (after any case modifier); on success `pos`
// moves past it and `out` holds the referenced text.
bool readReference(const Matcher& m, const QString& r, qsizetype& pos, QString& out) {
    const qsizetype n = r.size();
    if (pos + 1 >= n) return false;
    const QChar lead = r[pos];
    const QChar c = r[pos + 1];
    if (lead == u'$') {
        if (isDigit(c)) {
            qsizetype p = pos + 1;
            out = m.group(readNumber(r, p));
            pos = p;
            return true;
        }
        if (c == u'{') {
            const qsizetype close = r.indexOf(u'}', pos + 2);
            if (close < 0) return false;
            const QString name = r.mid(pos + 2, close - pos - 2);
            bool numeric = !name.isEmpty();
            for (QChar d : name)
                numeric = numeric && isDigit(d);
            if (numeric) {
                qsizetype p = 0;
                out = m.group(readNumber(name, p));
            } else {
                const int number = m.groupNumber(name);
                out = number > 0 ? m.group(std::uint32_t(number)) : QString();
            }
            pos = close + 1;
            return true;
        }
        switch (c.unicode()) {
        case u'&':
            out = m.group(0);
            break;
        case u'`':
            out = m.input().left(m.start());
            break;
        case u'\'':
            out = m.input().mid(m.end());
            break;
        case u'_':
            out = m.input();
            break;
        case u'+':
            out = m.group(m.groupCount());
            break;
        default:
            return false;
        }
        pos += 2;
        return true;
    }
    if (lead == u'\\') {
        if (isDigit(c)) {
            qsizetype p = pos + 1;
            out = m.group(readNumber(r, p));
            pos = p;
            return true;
        }
        if (c == u'g' && pos + 2 < n && r[pos + 2] == u'<') {
            const qsizetype close = r.indexOf(u'>', pos + 3);
            if (close < 0) return false;
            const int number = m.groupNumber(r.mid(pos + 3, close - pos - 3));
            out = number > 0 ? m.group(std::uint32_t(number)) : QString();
            pos = close + 1;
            return true;
        }
    }
    return false;
}

CaseMode caseModeOf(QChar c) {
    switch (c.unicode()) {
    case u'U':
        return CaseMode::Upper;
    case u'L':
        return CaseMode::Lower;
    case u'F':
        return CaseMode::First;
    case u'I':
        return CaseMode::Initials;
    default:
        return CaseMode::None;
    }
}

// Appends the replacement text for the current match of `m` to `out`. The
// references that repeat the input ($_, $` and $') grow the result with the
// square of the input; past the longest text a script may hold it is refused
// with EOutOfMemory before gigabytes are allocated.
void expandInto(const Matcher& m, const QString& r, QString& out) {
    const auto append = [&out](const QString& text) {
        CheckScriptTextLength(std::int64_t(out.size()) + text.size());
        out += text;
    };
    qsizetype pos = 0;
    const qsizetype n = r.size();
    while (pos < n) {
        const QChar c = r[pos];
        if ((c == u'$' || c == u'\\') && pos + 1 < n) {
            const QChar next = r[pos + 1];
            if (next == u'$' || (c == u'\\' && next == u'\\')) {
                out += next;
                pos += 2;
                continue;
            }
            if (c == u'\\') {
                const CaseMode mode = caseModeOf(next);
                if (mode != CaseMode::None) {
                    qsizetype p = pos + 2;
                    QString text;
                    if (readReference(m, r, p, text)) {
                        append(applyCase(text, mode));
                        pos = p;
                        continue;
                    }
                }
            }
            QString text;
            qsizetype p = pos;
            if (readReference(m, r, p, text)) {
                append(text);
                pos = p;
                continue;
            }
        }
        // Plain text up to the next '$' or '\\' goes over in one piece.
        qsizetype end = pos + 1;
        while (end < n && r[end] != u'$' && r[end] != u'\\')
            ++end;
        out += QStringView(r).mid(pos, end - pos);
        pos = end;
    }
}

} // namespace

bool RegexIsMatch(const QString& input, const QString& pattern) {
    Matcher m(pattern, input);
    return m.next(0);
}

QString RegexReplace(const QString& input, const QString& pattern, const QString& replacement) {
    Matcher m(pattern, input);
    QString out;
    qsizetype from = 0;
    while (from <= input.size() && m.next(from)) {
        out += QStringView(input).mid(from, m.start() - from);
        expandInto(m, replacement, out);
        CheckScriptTextLength(out.size());
        from = m.end();
    }
    out += QStringView(input).mid(from);
    return out;
}

QStringList RegexSplit(const QString& input, const QString& pattern) {
    Matcher m(pattern, input);
    QStringList pieces;
    if (input.isEmpty()) return pieces;
    qsizetype from = 0;
    while (from <= input.size() && m.next(from)) {
        pieces << input.mid(from, m.start() - from);
        for (std::uint32_t g = m.groupCount(); g >= 1; --g) {
            if (m.participated(g)) {
                pieces << m.group(g);
                break;
            }
        }
        from = m.end();
    }
    pieces << input.mid(from);
    return pieces;
}

Variant TRegEx::Split(const QString& input, const QString& pattern) {
    std::vector<Variant> pieces;
    for (const QString& piece : RegexSplit(input, pattern))
        pieces.emplace_back(piece);
    return Variant::fromElements(std::move(pieces));
}

VORN_RTTI_RECORD(TRegEx, "TRegEx",
                 rtti::RecordBuilder<TRegEx>()
                     .method<&TRegEx::IsMatch>("IsMatch", {"Input", "Pattern"})
                     .method<&TRegEx::Replace>("Replace", {"Input", "Pattern", "Replacement"})
                     .method<&TRegEx::Split>("Split", {"Input", "Pattern"}))

} // namespace vorn
