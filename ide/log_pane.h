#pragma once

// The log pane: host log lines, run lines and error lines, one a line.

#include <QPlainTextEdit>

namespace vorn::ide {

class LogPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogPane(QWidget* parent = nullptr);
    void appendLine(const QString& line);
    QStringList lines() const;
};

} // namespace vorn::ide
