// The main window's project commands: loading a project file into the
// project, editor and engine, "Save" and "Save As...", the caption, and the
// evaluation flags between the project and their check marks.

#include "domain/paths.h"
#include "ide/evaluation_flags.h"
#include "ide/main_window.h"
#include "ide/script_editor.h"
#include "project/expression_conversion.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>

namespace vorn::ide {

namespace {

QString projectFolder() {
    try {
        return GetProjectPath();
    } catch (const Exception&) {
        return QString(); // no data folder: the dialog opens where it likes
    }
}

} // namespace

QString MainWindow::editorScript() const {
    return m_editor->lines().join(QStringLiteral("\r\n"));
}

bool MainWindow::hasUnsavedChanges() const {
    return m_project->isChanged || m_editor->isModified();
}

void MainWindow::loadProjectCommand() {
    const QString fileName =
        m_questions->askOpenFileName(QStringLiteral("Load VORN IDE Project"), projectFolder());
    if (!fileName.isEmpty()) loadProject(fileName);
}

bool MainWindow::offerToSaveChanges() {
    if (!hasUnsavedChanges()) return true;
    const Answer answer = m_questions->askYesCancelIgnore(
        QStringLiteral("The project has unsaved changes.\r\nDo you want to save them now?"));
    return answer != Answer::Cancel && (answer != Answer::Yes || save());
}

void MainWindow::loadProject(const QString& fileName, bool askFirst) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return;
    // Loading replaces the project and the editor text: what is not saved
    // yet is offered for saving first.
    if (askFirst && !offerToSaveChanges()) return;
    // The project is what a paused run reads and writes: it changes only
    // once that run has ended.
    m_run->afterRunUnwound([this, fileName] { doLoadProject(fileName); });
}

void MainWindow::doLoadProject(const QString& fileName) {
    try {
        // Reading empties the project first: a file that cannot be read whole
        // must not cost the open project its data or its file name, which the
        // next Save would write the editor's script into.
        TProject().LoadFromDiskFile(fileName);
        m_project->LoadFromDiskFile(fileName);
    } catch (const Exception& e) {
        // The open project is as it was, and so is its caption. The reader's
        // message ("Invalid JSON at line 1, ...") does not say which file it
        // read, which matters most for the last project reopened at start.
        const QString shownName = QDir::toNativeSeparators(fileName);
        showError(e.message().contains(fileName) || e.message().contains(shownName)
                      ? e.message()
                      : QStringLiteral("\"%1\": %2").arg(shownName, e.message()));
        return;
    }
    m_layout.setLastProjectPath(fileName);
    // A project without a script clears the editor: the previous project's
    // script would otherwise be saved into this one.
    const QStringList lines = ScriptTextLines(m_project->currentScript);
    m_editor->setLines(lines);
    m_editor->setModified(false);
    m_scripter->SetSourceCode(lines);
    updateCaption();
    fillClassMappings();
    flagsToCheckMarks();
    emit projectLoaded();
}

void MainWindow::updateCaption() {
    setWindowTitle(
        QStringLiteral("VORN IDE - %1 (%2)").arg(m_project->clientCompanyName, m_project->fileName));
}

bool MainWindow::writeProject(const QString& fileName) {
    const QString previous = m_project->currentScript;
    m_project->currentScript = editorScript();
    try {
        m_project->SaveToDiskFile(fileName);
    } catch (const Exception& e) {
        m_project->currentScript = previous;
        showError(e.message());
        return false;
    }
    m_editor->setModified(false);
    return true;
}

bool MainWindow::save() {
    if (!m_project->fileName.isEmpty() && QFileInfo(m_project->fileName).isFile())
        return writeProject(m_project->fileName);
    return saveAs();
}

bool MainWindow::saveAs() {
    const QString fileName = m_questions->askSaveFileName(QStringLiteral("Save Project"), projectFolder());
    if (fileName.isEmpty()) return false;
    // The project keeps its file name, caption and last project path.
    return writeProject(fileName);
}

void MainWindow::flagsToCheckMarks() {
    m_fillingFlags = true;
    const QStringList names = EvaluationFlagNames();
    for (const TProject::FlagField& flag : TProject::EvaluationFlags()) {
        const int row = int(names.indexOf(QString::fromLatin1(flag.name)));
        if (QListWidgetItem* item = m_debugOptions->item(row))
            item->setCheckState((*m_project).*flag.field ? Qt::Checked : Qt::Unchecked);
    }
    m_fillingFlags = false;
}

void MainWindow::checkMarksToFlags() {
    const QStringList names = EvaluationFlagNames();
    for (const TProject::FlagField& flag : TProject::EvaluationFlags()) {
        const int row = int(names.indexOf(QString::fromLatin1(flag.name)));
        if (const QListWidgetItem* item = m_debugOptions->item(row))
            (*m_project).*flag.field = item->checkState() == Qt::Checked;
    }
}

} // namespace vorn::ide
