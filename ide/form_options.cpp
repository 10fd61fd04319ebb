#include "ide/form_options.h"

#include "platform/rtl/exception.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vorn::ide {

TFormOptions::TFormOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Options"));
    resize(800, 600);

    auto* page = new QWidget;
    auto* form = new QVBoxLayout(page);
    auto field = [&](const char* label, QLineEdit*& edit, const char* name) {
        form->addWidget(new QLabel(QString::fromLatin1(label)));
        edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFixedWidth(225);
        form->addWidget(edit);
    };
    field("User", edtUser, "edtUser");
    field("Password", edtPassword, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    field("URL", edtURL, "edtURL");
    btnConnect = new QPushButton(QStringLiteral("Connect"));
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setFixedWidth(225);
    form->addWidget(btnConnect);
    form->addWidget(new QLabel(QStringLiteral("Log")));
    memStatus = new QPlainTextEdit;
    memStatus->setObjectName(QStringLiteral("memStatus"));
    memStatus->setReadOnly(true);
    memStatus->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->addWidget(memStatus, 1);

    auto* pages = new QTabWidget;
    pages->addTab(page, QStringLiteral("ZQX/Core"));
    btnDone = new QPushButton(QStringLiteral("Done"));
    btnDone->setObjectName(QStringLiteral("btnDone"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnDone);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(bottom);
    // The tab order starts in "User", where the dialog opens with the caret;
    // the row of its one tab comes last.
    setTabOrder(edtUser, edtPassword);
    setTabOrder(edtPassword, edtURL);
    setTabOrder(edtURL, btnConnect);
    setTabOrder(btnConnect, memStatus);
    setTabOrder(memStatus, btnDone);
    setTabOrder(btnDone, pages->findChild<QTabBar*>());

    showMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    confirmCancel = [this] {
        return QMessageBox::question(this, windowTitle(),
                                     QStringLiteral("A synchronisation is running. Cancel it?")) ==
               QMessageBox::Yes;
    };
    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(btnDone, &QPushButton::clicked, this, [this] { btnDoneClick(); });
    FormCreate();
}

TFormOptions::~TFormOptions() {
    // A run still going must end before the dialog it reports to goes.
    if (m_controller.syncThread) {
        m_controller.syncThread->SetOnStageStart(nullptr);
        m_controller.syncThread->SetOnStageEnd(nullptr);
        m_controller.syncThread->SetOnStageProgress(nullptr);
        m_controller.syncThread->SetOnDone(nullptr);
        m_controller.syncThread.reset();
    }
}

void TFormOptions::FormCreate() {
    edtUser->setEnabled(true);
    try {
        const sync::TOptionsController::Account account = sync::TOptionsController::StoredAccount();
        edtUser->setText(account.user);
        edtPassword->setText(account.password);
        edtURL->setText(account.url);
    } catch (const Exception&) {
        // No store yet: the fields stay empty.
    }
}

void TFormOptions::btnConnectClick() {
    try {
        m_controller.Connect({edtUser->text(), edtPassword->text(), edtURL->text()});
    } catch (const Exception& e) {
        ShowMessage(e.message());
    }
}

void TFormOptions::btnDoneClick() {
    if (mayClose()) accept();
}

bool TFormOptions::mayClose() {
    // While a run is going the store belongs to it: the window may not use it.
    if (!m_controller.IsRunning()) return true;
    if (!confirmCancel || !confirmCancel()) return false;
    m_controller.Cancel();
    // The run stops at its next request or pause; until its end has arrived
    // the store is still its own, so the dialog stays open (and modal) until then.
    QEventLoop loop;
    while (m_controller.IsRunning())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

void TFormOptions::reject() {
    if (mayClose()) QDialog::reject();
}

void TFormOptions::closeEvent(QCloseEvent* event) {
    if (mayClose())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TFormOptions::AppendLogLine(const QString& line) {
    memStatus->appendPlainText(line);
    // The newest line is brought into view also when lines arrived while the
    // dialog was closed (a hidden log does not follow its end by itself).
    QScrollBar* bar = memStatus->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TFormOptions::ShowMessage(const QString& text) {
    if (showMessage) showMessage(text);
}

void TFormOptions::SetRunning(bool running) {
    btnConnect->setEnabled(!running);
}

} // namespace vorn::ide
