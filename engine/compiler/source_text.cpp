#include "engine/compiler/source_text.h"

#include <algorithm>
#include <cstring>

namespace vorn {

namespace {

// True for the line feed at `in[i]` (i > 0) that has no CR before it: the
// conversion puts one there.
inline bool bareFeedAt(const char16_t* in, qsizetype i) {
    return in[i] == u'\n' && in[i - 1] != u'\r';
}

#if defined(__SSE2__)
inline __m128i load8(const char16_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The bare line feeds among the eight characters `block`, given the eight
// characters one place before them: a lane of ones for each.
inline __m128i bareFeedLanes(__m128i block, __m128i before) {
    return _mm_andnot_si128(_mm_cmpeq_epi16(before, _mm_set1_epi16(u'\r')),
                            _mm_cmpeq_epi16(block, _mm_set1_epi16(u'\n')));
}
#endif

// How many line feeds of `in[0, n)` have no CR before them. The blocks are
// counted in vector lanes, with no branch per feed.
qsizetype countBareFeeds(const char16_t* in, qsizetype n) {
    if (n == 0) return 0;
    qsizetype count = in[0] == u'\n' ? 1 : 0;
    qsizetype i = 1;
#if defined(__SSE2__)
    // Each 16-bit lane counts at most 0x7FFF feeds before they are added up.
    constexpr qsizetype kBatch = 8 * 0x7FFF;
    while (i + 8 <= n) {
        const qsizetype batchEnd = std::min(n, i + kBatch);
        __m128i lanes = _mm_setzero_si128();
        // A feed's lane is -1: the lanes count down.
        for (; i + 16 <= batchEnd; i += 16) {
            lanes = _mm_add_epi16(lanes, bareFeedLanes(load8(in + i), load8(in + i - 1)));
            lanes = _mm_add_epi16(lanes, bareFeedLanes(load8(in + i + 8), load8(in + i + 7)));
        }
        if (i + 8 <= batchEnd) {
            lanes = _mm_add_epi16(lanes, bareFeedLanes(load8(in + i), load8(in + i - 1)));
            i += 8;
        }
        // The eight lane counts summed as 32-bit sums.
        lanes = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
        count -= _mm_cvtsi128_si32(lanes);
    }
#endif
    for (; i < n; ++i)
        if (bareFeedAt(in, i)) ++count;
    return count;
}

// Writes the characters of `in[0, kept)` to `out`, a CR before each line
// feed that has none; answers how many characters it wrote, or -1 (the
// output then unfinished) once it met more than `room` such line feeds. `out`
// has room for `kept + room` characters.
qsizetype convertLines(const char16_t* in, qsizetype kept, char16_t* out, qsizetype room) {
    char16_t* o = out;
    qsizetype feeds = 0;
    qsizetype i = 0;
    if (kept > 0) {
        if (in[0] == u'\n') {
            if (++feeds > room) return -1;
            *o++ = u'\r';
        }
        *o++ = in[0];
        i = 1;
    }
#if defined(__SSE2__)
    // Each block of sixteen is copied whole; a bare feed in it gets its CR and
    // the rest of the block is stored again one place further on. Every load
    // stays inside the text (the last 32 characters are left to the loop
    // below) and every store inside the output: a run of blocks takes no more
    // characters than the room left, as each bare feed takes one place of it.
    for (;;) {
        const qsizetype used = (o - out) - i;
        const qsizetype last = std::min(kept - 32, i + (room - used) - 16);
        if (i > last) break;
        for (; i <= last; i += 16) {
            const __m128i low = load8(in + i);
            const __m128i high = load8(in + i + 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), high);
            // One mask bit for each character.
            const __m128i bare = _mm_packs_epi16(bareFeedLanes(low, load8(in + i - 1)),
                                                 bareFeedLanes(high, load8(in + i + 7)));
            for (unsigned mask = unsigned(_mm_movemask_epi8(bare)); mask; mask &= mask - 1) {
                const int k = __builtin_ctz(mask);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k + 1), load8(in + i + k));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k + 9), load8(in + i + k + 8));
                o[k] = u'\r';
                ++o;
            }
            o += 16;
        }
    }
    feeds = (o - out) - i;
#endif
    for (; i < kept; ++i) {
        if (bareFeedAt(in, i)) {
            if (++feeds > room) return -1;
            *o++ = u'\r';
        }
        *o++ = in[i];
    }
    return o - out;
}

// The first CR of `text` that ends a line with no LF after it, or -1. A CR
// that ends the text is left out: the conversion drops it before the CR LF it
// puts there. Each search skips to the next CR, so a text with CR LF breaks
// costs one search per line and one with LF breaks a single search.
qsizetype firstBareReturn(QStringView text) {
    const qsizetype last = text.size() - 1;
    for (qsizetype at = text.indexOf(u'\r'); at >= 0 && at < last; at = text.indexOf(u'\r', at + 2))
        if (text[at + 1] != u'\n') return at;
    return -1;
}

// `text` with an LF put after every CR that has none, from the one at `first`.
QString withFeedsAfterReturns(QStringView text, qsizetype first) {
    QString out;
    out.reserve(text.size() + 64);
    qsizetype from = 0;
    for (qsizetype at = first; at >= 0; at = text.indexOf(u'\r', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == u'\n') continue;
        out.append(text.sliced(from, at + 1 - from));
        out.append(u'\n');
        from = at + 1;
    }
    out.append(text.sliced(from));
    return out;
}

// SourceTextFromRaw for a text whose only line breaks are LF and CR LF.
QString fromFeedBreaks(const QString& text) {
    const qsizetype n = text.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
    const bool endsWithFeed = n > 0 && in[n - 1] == u'\n';
    // The last line's own CR is dropped before the CR LF that ends it.
    const qsizetype kept = !endsWithFeed && n > 0 && in[n - 1] == u'\r' ? n - 1 : n;
    const qsizetype end = endsWithFeed ? 0 : 2;
    // The result written with room for `room` CRs, the room left over handed
    // back; null when the text has more bare feeds.
    const auto converted = [&](qsizetype room) {
        QString out(kept + room + end, Qt::Uninitialized);
        char16_t* const o = reinterpret_cast<char16_t*>(out.data());
        const qsizetype written = convertLines(in, kept, o, room);
        if (written < 0) return QString();
        if (!endsWithFeed) {
            o[written] = u'\r';
            o[written + 1] = u'\n';
        }
        out.resize(written + end);
        out.squeeze(); // shrinks the block in place
        return out;
    };

    // A text whose first line ends with a bare feed is written in one pass,
    // with room for a CR every fourth character (lines of code are longer).
    // Any other text, or one with more bare feeds, is counted first: one with
    // CR LF breaks only is itself the result, without a copy.
    const char16_t* const firstEnd = in + std::min<qsizetype>(n, 256);
    const char16_t* const feed = std::find(in, firstEnd, u'\n');
    if (feed != firstEnd && (feed == in || feed[-1] != u'\r')) {
        QString out = converted(kept / 4 + 16);
        if (!out.isNull()) return out;
    }
    const qsizetype bareFeeds = countBareFeeds(in, n);
    if (bareFeeds == 0 && endsWithFeed) return text;
    return converted(bareFeeds);
}

} // namespace

QString SourceTextFromRaw(const QString& text) {
    // A CR alone ends its line too (old Mac files): such a text gets its LFs
    // first. Nearly every text has none, and is searched only for them.
    const qsizetype bareReturn = firstBareReturn(text);
    if (bareReturn >= 0) [[unlikely]]
        return fromFeedBreaks(withFeedsAfterReturns(text, bareReturn));
    return fromFeedBreaks(text);
}

QStringList SourceLinesOf(const QString& sourceText) {
    QStringList lines = sourceText.split(QStringLiteral("\r\n"));
    // The piece after the last line's CR LF.
    if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace vorn
