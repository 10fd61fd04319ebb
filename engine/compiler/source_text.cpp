#include "engine/compiler/source_text.h"

#include <cstring>

namespace vorn {

QString SourceTextFromRaw(const QString& text) {
    const qsizetype n = text.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype bareFeeds = 0;
    ForEachLineFeed(in, n, [&](qsizetype i) {
        if (i == 0 || in[i - 1] != u'\r') ++bareFeeds;
    });
    const bool endsWithFeed = n > 0 && in[n - 1] == u'\n';
    if (bareFeeds == 0 && endsWithFeed) return text;
    // The last line's own CR is dropped before the CR LF that ends it.
    const qsizetype kept = !endsWithFeed && n > 0 && in[n - 1] == u'\r' ? n - 1 : n;

    // Written at its exact size: no large temporary (a big freed block
    // would move the allocator's threshold for the compile's own blocks).
    // Runs between bare line feeds are copied whole.
    QString out(kept + bareFeeds + (endsWithFeed ? 0 : 2), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype start = 0;
    ForEachLineFeed(in, kept, [&](qsizetype i) {
        if (i > 0 && in[i - 1] == u'\r') return;
        std::memcpy(o, in + start, std::size_t(i - start) * sizeof(char16_t));
        o += i - start;
        *o++ = u'\r';
        start = i; // the LF itself begins the next run
    });
    std::memcpy(o, in + start, std::size_t(kept - start) * sizeof(char16_t));
    o += kept - start;
    if (!endsWithFeed) {
        *o++ = u'\r';
        *o++ = u'\n';
    }
    return out;
}

QStringList SourceLinesOf(const QString& sourceText) {
    QStringList lines = sourceText.split(QStringLiteral("\r\n"));
    // The piece after the last line's CR LF.
    if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace vorn
