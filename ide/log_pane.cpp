/*
 * A read-only plain-text log without line wrapping and with both scroll bars always shown; lines
 * go in through appendLine and come back from lines(), split on newlines.
 */
#include "ide/log_pane.h"

namespace vorn::ide {

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("memLog"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void LogPane::appendLine(const QString& line) {
    appendPlainText(line);
}

QStringList LogPane::lines() const {
    QStringList result = toPlainText().split(u'\n');
    // An empty pane splits to one empty string, which is dropped so that it gives no lines.
    if (result.size() == 1 && result.front().isEmpty()) result.clear();
    return result;
}

} // namespace vorn::ide
