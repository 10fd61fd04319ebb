#pragma once

// The editor's Pascal highlighter: the script dialect's 93 keywords and the
// colours the IDE shows them in.

#include <Qsci/qscilexerpascal.h>

namespace vorn::ide {

class PascalLexer : public QsciLexerPascal {
public:
    explicit PascalLexer(QObject* parent = nullptr);
    const char* keywords(int set) const override;

    // The keywords, blank-separated, in lower case (matching ignores case).
    static const char* keywordList();
};

} // namespace vorn::ide
