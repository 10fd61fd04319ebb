// The main window's start with the files an earlier start left behind.

#include "ide/main_window.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// Stands in for every prompt: it answers Yes to each question, keeps each message for the checks,
// and returns an empty name from both file dialogs.
class SilentQuestions : public UserQuestions {
public:
    QStringList messages;
    Answer askYesNoCancel(const QString&) override { return Answer::Yes; }
    void showMessage(const QString& text) override { messages << text; }
    QString askOpenFileName(const QString&, const QString&) override { return {}; }
    QString askSaveFileName(const QString&, const QString&) override { return {}; }
};

// ASSERT_TRUE inside a void helper only returns from the helper, so a file that cannot be opened
// fails the test but still lets the caller run on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(StartUp, ALastProjectThatCannotBeReadIsNamedAndLeavesTheCaptionOfTheStart) {
    QTemporaryDir dir;
    const QString configuration = dir.filePath(QStringLiteral("configuration.json"));
    const QString broken = dir.filePath(QStringLiteral("broken.vornproj"));
    writeFile(broken, "not a project");
    // The configuration points the start at a project file whose content is not a project.
    writeFile(configuration, QJsonDocument(QJsonObject{{"lastProjectPath", broken}}).toJson());
    SilentQuestions questions;
    MainWindowOptions options;
    options.configurationPath = configuration;
    options.questions = &questions;
    options.openWindowStore = false;
    options.qtScriptDialogs = false;
    MainWindow window(std::move(options));
    window.show();
    // Exactly one message is expected: the read failure, shown once.
    ASSERT_EQ(questions.messages.size(), 1);
    // The message names the file: at start the author did not choose it.
    EXPECT_TRUE(questions.messages[0].startsWith(QStringLiteral("\"%1\": ").arg(broken)))
        << questions.messages[0].toStdString();
    // The failed load must leave the window's own caption untouched, naming no project.
    EXPECT_EQ(window.windowTitle(), "VORN IDE");
}

} // namespace
} // namespace vorn::ide
