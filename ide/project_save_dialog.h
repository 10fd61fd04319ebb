#pragma once

#include <QFileDialog>

namespace vorn::ide {

// The dialog that asks where a project file is saved (the import's and
// "Save As"). A name holding a wildcard, such as the "*.vornproj" it starts
// with, is a pattern and not a file name: Save leaves the dialog open until a
// real name is given. A name in a folder that does not exist is refused with
// a message, the dialog staying open, as the file could not be written there.
class TProjectSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    TProjectSaveDialog(QWidget* parent, const QString& title, const QString& folder);

public slots:
    void accept() override;
};

} // namespace vorn::ide
