#pragma once

// "Import from Database": the audit files of the local store by company, a
// summary of the chosen one, and its import into a new project file that
// the main window then opens.

#include <QUuid>
#include <QWidget>

#include <functional>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vorn {
class TIBF_File;
class TLocalDatabase;
} // namespace vorn

namespace vorn::ide {

// The six summary lines of a file; missing client info, building info or
// program give empty texts. Reads the file's areas and their items.
QStringList ImportSummaryLines(TIBF_File& file);

class TFormImportFromDatabase : public QWidget {
    Q_OBJECT
public:
    // The project file name the author chooses in `folder`; empty when cancelled.
    using AskFileName = std::function<QString(const QString& folder)>;
    using OpenProject = std::function<void(const QString& fileName)>;
    using MayReplaceProject = std::function<bool()>;
    using ErrorSink = std::function<void(const QString& message)>;
    using MessageSink = std::function<void(const QString& message)>;

    explicit TFormImportFromDatabase(QWidget* parent = nullptr);

    // The store to list (the shared one by default).
    void setDatabase(std::function<TLocalDatabase*()> database) { m_database = std::move(database); }
    void setAskFileName(AskFileName ask) { m_ask = std::move(ask); }
    // Opens the saved project in the main window (and refreshes its lists).
    void setOpenProject(OpenProject open) { m_open = std::move(open); }
    // Asked once the project file is chosen, before anything is written:
    // whether the open project may give way (the main window offers to save
    // its changes first, which may go to the very file the import is about
    // to write). False leaves everything as it is.
    void setMayReplaceProject(MayReplaceProject mayReplace) { m_mayReplace = std::move(mayReplace); }
    void setErrorSink(ErrorSink sink) { m_error = std::move(sink); }
    // Shows the messages of the import (a key met twice keeps its first
    // value); a message box of its own by default.
    void setMessageSink(MessageSink sink) { m_message = std::move(sink); }

    // Lists the stored files and shows the window (not modal).
    void Present();
    // Selects a list row, which shows the summary of its file.
    void chooseRow(int row);
    // Imports the chosen file, asks for the project file and opens it.
    // Cancelling the question does nothing.
    void importSelected();

    QListWidget& files() const { return *m_files; }
    QPlainTextEdit& details() const { return *m_details; }
    QPlainTextEdit& comment() const { return *m_comment; }
    QPushButton& importButton() const { return *m_import; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The selected row, -1 without one.
    int chosenRow() const;
    TIBF_File* fileOfRow(int row) const;
    // The summary of the file of the selected row, or the prompt without one.
    void showChosenFile();
    void forgetVanishedFile(int row);
    QString askFileName(const QString& folder);

    QListWidget* m_files;
    QPlainTextEdit* m_details;
    QPlainTextEdit* m_comment;
    QPushButton* m_import;
    std::function<TLocalDatabase*()> m_database;
    AskFileName m_ask;
    OpenProject m_open;
    MayReplaceProject m_mayReplace;
    ErrorSink m_error;
    MessageSink m_message;
};

} // namespace vorn::ide
