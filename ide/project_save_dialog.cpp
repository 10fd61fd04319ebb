/*
 * The constructor sets save mode, the project filter, the default suffix and a wildcard start
 * name. accept() checks the first selected path before calling QFileDialog::accept, which alone
 * closes the dialog.
 */
#include "ide/project_save_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace vorn::ide {

TProjectSaveDialog::TProjectSaveDialog(QWidget* parent, const QString& title, const QString& folder)
    : QFileDialog(parent, title, folder, QStringLiteral("VORN IDE Project (*.vornproj)")) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // Qt appends ".vornproj" to a typed name that has no suffix.
    setDefaultSuffix(QStringLiteral("vornproj"));
    selectFile(QStringLiteral("*.vornproj"));
}

void TProjectSaveDialog::accept() {
    const QStringList files = selectedFiles();
    // An empty selection goes straight to the base accept.
    if (!files.isEmpty()) {
        const QFileInfo chosen(files.constFirst());
        const QString name = chosen.fileName();
        // Returning without calling the base leaves the dialog open, and no message is shown.
        if (name.contains(u'*') || name.contains(u'?')) return;
        if (!chosen.absoluteDir().exists()) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("%1\nDirectory not found.\nPlease verify the correct "
                                                "directory name was given.")
                                     .arg(QDir::toNativeSeparators(chosen.absolutePath())));
            return;
        }
    }
    QFileDialog::accept();
}

} // namespace vorn::ide
