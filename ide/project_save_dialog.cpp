#include "ide/project_save_dialog.h"

#include <QFileInfo>

namespace vorn::ide {

TProjectSaveDialog::TProjectSaveDialog(QWidget* parent, const QString& title, const QString& folder)
    : QFileDialog(parent, title, folder, QStringLiteral("VORN IDE Project (*.vornproj)")) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(QStringLiteral("vornproj"));
    selectFile(QStringLiteral("*.vornproj"));
}

void TProjectSaveDialog::accept() {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        const QString name = QFileInfo(files.constFirst()).fileName();
        if (name.contains(u'*') || name.contains(u'?')) return;
    }
    QFileDialog::accept();
}

} // namespace vorn::ide
