#pragma once

// A script's source held as one text instead of a list of lines: the text
// the parser reads, every line ended by CR LF. Big sources are compiled
// without ever being split; the lines are made from the text only when
// something asks for them (an error position, an editor).

#include <QString>
#include <QStringList>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

// Calls `f(i)` for the index of every LF in `data[0, length)`, in order. Eight
// characters are tested at a time: most blocks of a source hold no line feed.
template <class F> void ForEachLineFeed(const char16_t* data, qsizetype length, F&& f) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi16(u'\n');
    for (; i + 8 <= length; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(block, feed)));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            f(i + bit / 2);
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i < length; ++i)
        if (data[i] == u'\n') f(i);
}

// The lines of `text` ended by CR LF and joined: the lines are broken at each
// CR LF, LF or CR alone, a text ending with a line break has no empty line
// after it, and the text "" is one empty line.
QString SourceTextFromRaw(const QString& text);

// The lines of a text made by SourceTextFromRaw (or joined the same way).
QStringList SourceLinesOf(const QString& sourceText);

// Source lines given as a list, or as such a text that is split into the
// list only when the lines are asked for.
class SourceLines {
public:
    void SetLines(const QStringList& lines) {
        m_lines = lines;
        m_text.clear();
        m_pending = false;
    }
    void SetText(const QString& sourceText) {
        m_lines.clear();
        m_text = sourceText;
        m_pending = true;
    }
    // True while the lines are held as the text (Text()).
    bool HasText() const { return m_pending; }
    const QString& Text() const { return m_text; }
    const QStringList& Lines() const {
        if (m_pending) {
            m_lines = SourceLinesOf(m_text);
            m_text.clear();
            m_pending = false;
        }
        return m_lines;
    }

private:
    mutable QStringList m_lines;
    mutable QString m_text;
    mutable bool m_pending = false;
};

} // namespace vorn
