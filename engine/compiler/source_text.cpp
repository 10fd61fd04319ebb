#include "engine/compiler/source_text.h"

namespace vorn {

QString SourceTextFromRaw(const QString& text) {
    const qsizetype n = text.size();
    const QChar* in = text.constData();
    qsizetype bareFeeds = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (in[i] == u'\n' && (i == 0 || in[i - 1] != u'\r')) ++bareFeeds;
    const bool endsWithFeed = n > 0 && in[n - 1] == u'\n';
    if (bareFeeds == 0 && endsWithFeed) return text;
    // The last line's own CR is dropped before the CR LF that ends it.
    const qsizetype kept = !endsWithFeed && n > 0 && in[n - 1] == u'\r' ? n - 1 : n;

    // Written at its exact size: no large temporary (a big freed block
    // would move the allocator's threshold for the compile's own blocks).
    QString out(kept + bareFeeds + (endsWithFeed ? 0 : 2), Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < kept; ++i) {
        if (in[i] == u'\n' && (i == 0 || in[i - 1] != u'\r')) *o++ = u'\r';
        *o++ = in[i];
    }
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
