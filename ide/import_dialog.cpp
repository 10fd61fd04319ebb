#include "ide/import_dialog.h"

#include "domain/entities/building_file.h"
#include "domain/entities/info_records.h"
#include "domain/entities/program.h"
#include "domain/paths.h"
#include "domain/store/local_database.h"
#include "ide/project_save_dialog.h"
#include "project/project_data.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn::ide {

QStringList ImportSummaryLines(TIBF_File& file) {
    TIBF_ClientInfo* client = file.ClientInfo();
    TIBF_BuildingInfo* building = file.BuildingInfo();
    TIBF_Program* program = file.Program();
    qsizetype items = 0;
    for (TIBF_Area* area : file.Areas())
        if (area) items += area->AreaItems().size();
    return {
        QStringLiteral("Company: %1").arg(client ? client->Company() : QString()),
        QStringLiteral("Building Type: %1").arg(building ? building->BuildingType() : QString()),
        QStringLiteral("Facility Label: %1").arg(building ? building->FacilityLabel() : QString()),
        QStringLiteral("Program: %1").arg(program ? program->Title() : QString()),
        QStringLiteral("Areas: %1").arg(file.Areas().size()),
        QStringLiteral("Existing Items: %1").arg(items),
    };
}

TFormImportFromDatabase::TFormImportFromDatabase(QWidget* parent)
    : QWidget(parent, Qt::Window), m_files(new QListWidget), m_details(new QPlainTextEdit),
      m_comment(new QPlainTextEdit), m_import(new QPushButton(QStringLiteral("Import Selected File"))),
      m_database([] { return objectStore; }) {
    setObjectName(QStringLiteral("FormImportFromDatabase"));
    setWindowTitle(QStringLiteral("Import from Database"));
    resize(480, 560);
    m_files->setObjectName(QStringLiteral("lbFiles"));
    m_files->setUniformItemSizes(true); // thousands of files
    m_details->setObjectName(QStringLiteral("memDetails"));
    m_details->setReadOnly(true);
    m_comment->setObjectName(QStringLiteral("memComment"));
    // Tab moves on to the button, as in every other field, instead of
    // typing a tab into the comment.
    m_comment->setTabChangesFocus(true);
    m_import->setObjectName(QStringLiteral("btnImport"));
    m_import->setAutoDefault(true); // Return presses it once it has the focus
    m_import->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Files in Database:")));
    layout->addWidget(m_files, 3);
    layout->addWidget(new QLabel(QStringLiteral("Details:")));
    layout->addWidget(m_details, 2);
    layout->addWidget(new QLabel(QStringLiteral("User Comment:")));
    layout->addWidget(m_comment, 1);
    layout->addWidget(m_import);

    // The row the author selects, with a click or the arrow keys, is the one
    // the import takes: the summary follows it. The current row alone is no
    // choice; the list taking the focus by Tab makes its first row current.
    connect(m_files, &QListWidget::itemSelectionChanged, this, [this] { showChosenFile(); });
    m_files->installEventFilter(this);
    connect(m_import, &QPushButton::clicked, this, [this] { importSelected(); });
}

void TFormImportFromDatabase::Present() {
    m_files->clear();
    if (TLocalDatabase* database = m_database()) {
        // Only the file rows and their client info are read here; areas and
        // items are counted for the chosen file alone.
        for (TIBF_File* file : database->ObjectManager().Find<TIBF_File>().List()) {
            TIBF_ClientInfo* client = file->ClientInfo();
            auto* item = new QListWidgetItem(client ? client->Company() : QString(), m_files);
            item->setData(Qt::UserRole, file->ID);
        }
    }
    showChosenFile(); // none chosen yet: the prompt, the import disabled
    show();
    // A window already open comes to the front, where another may have covered it.
    raise();
    activateWindow();
}

bool TFormImportFromDatabase::eventFilter(QObject* watched, QEvent* event) {
    // Before the list's own focus handling, which would make the first row
    // current without selecting it, so that Down skipped it. Given the focus
    // as by a click, the list stays without a current row, and Down then
    // selects its first row.
    if (watched == m_files && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason &&
        !m_files->currentIndex().isValid()) {
        QFocusEvent asClick(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(m_files, &asClick);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

int TFormImportFromDatabase::chosenRow() const {
    const QList<QListWidgetItem*> selected = m_files->selectedItems();
    return selected.isEmpty() ? -1 : m_files->row(selected.front());
}

TIBF_File* TFormImportFromDatabase::fileOfRow(int row) const {
    const QListWidgetItem* item = m_files->item(row);
    TLocalDatabase* database = m_database();
    if (!item || !database) return nullptr;
    // Looked up by identity each time: the synchronisation may have replaced
    // the object manager since the list was read.
    return database->ObjectManager().Find<TIBF_File>(item->data(Qt::UserRole).toUuid());
}

void TFormImportFromDatabase::chooseRow(int row) {
    if (chosenRow() != row) {
        m_files->setCurrentRow(row); // selects it; the change of the selection comes back here
        return;
    }
    showChosenFile();
}

void TFormImportFromDatabase::showChosenFile() {
    TIBF_File* file = fileOfRow(chosenRow());
    if (!file) {
        m_details->setPlainText(QStringLiteral("Select a file from the list above"));
        m_import->setEnabled(false);
        return;
    }
    m_details->setPlainText(ImportSummaryLines(*file).join(u'\n'));
    m_import->setEnabled(true);
}

void TFormImportFromDatabase::forgetVanishedFile(int row) {
    // A synchronisation since the list was read removed the file: its row
    // goes, and the author learns why nothing was imported.
    // No row stays chosen: the list would otherwise make its neighbour
    // current, and the next import would take a file nobody chose.
    m_files->setCurrentItem(nullptr);
    delete m_files->takeItem(row);
    m_files->setCurrentItem(nullptr);
    showChosenFile();
    const QString text = QStringLiteral("The selected file is no longer in the local database.");
    if (m_error)
        m_error(text);
    else
        QMessageBox::critical(this, windowTitle(), text);
}

QString TFormImportFromDatabase::askFileName(const QString& folder) {
    if (m_ask) return m_ask(folder);
    TProjectSaveDialog dialog(this, QStringLiteral("Save imported Project to VORN IDE directory"), folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

void TFormImportFromDatabase::importSelected() {
    try {
        const int row = chosenRow();
        TIBF_File* file = fileOfRow(row);
        if (!file) {
            if (row >= 0) forgetVanishedFile(row);
            return;
        }
        TProject project;
        auto showMessage = [this](TProject&, const QString& text) {
            if (m_message)
                m_message(text);
            else
                QMessageBox::information(this, windowTitle(), text);
        };
        project.OnMessageBox = TProjectMessageEvent::call(&showMessage);
        TProjectData(project).ImportFromFile(file, m_comment->toPlainText());
        const QString fileName = askFileName(GetProjectPath());
        if (fileName.isEmpty()) return; // cancelled: the current project stays as it is
        if (m_mayReplace && !m_mayReplace()) return;
        project.SaveToDiskFile(fileName);
        if (m_open) m_open(fileName);
    } catch (const Exception& e) {
        if (m_error)
            m_error(e.message());
        else
            QMessageBox::critical(this, windowTitle(), e.message());
    }
}

} // namespace vorn::ide
