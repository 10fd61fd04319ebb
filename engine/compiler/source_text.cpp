#include "engine/compiler/source_text.h"

#include <algorithm>

namespace vorn {

QString SourceTextFromRaw(const QString& text) {
    const QStringView in(text);
    const qsizetype n = in.size();
    // Calls `bare` with the position of each LF that has no CR before it.
    const auto forEachBareFeed = [&](auto&& bare) {
        for (qsizetype at = in.indexOf(u'\n'); at >= 0; at = in.indexOf(u'\n', at + 1))
            if (at == 0 || in[at - 1] != u'\r') bare(at);
    };
    qsizetype bareFeeds = 0;
    forEachBareFeed([&](qsizetype) { ++bareFeeds; });
    const bool endsWithFeed = n > 0 && in[n - 1] == u'\n';
    if (bareFeeds == 0 && endsWithFeed) return text;
    // The last line's own CR is dropped before the CR LF that ends it.
    const qsizetype kept = !endsWithFeed && n > 0 && in[n - 1] == u'\r' ? n - 1 : n;

    QString out(kept + bareFeeds + (endsWithFeed ? 0 : 2), Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype from = 0;
    const auto copyUpTo = [&](qsizetype end) {
        std::copy(in.data() + from, in.data() + end, o);
        o += end - from;
        from = end;
    };
    forEachBareFeed([&](qsizetype at) {
        copyUpTo(at);
        *o++ = u'\r';
    });
    copyUpTo(kept);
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
