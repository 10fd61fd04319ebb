/*
 * Carries out script UI requests with Qt modal dialogs over the active window. The constructor
 * installs this object as the current ScriptUi and keeps the one it replaced, which the destructor
 * puts back. Nested instances are therefore restored correctly only when destroyed in reverse
 * order of creation.
 */
#include "ide/qt_script_ui.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace vorn::ide {

namespace {

// With no active window this is null, and each dialog opens as a top-level window.
QWidget* dialogParent() {
    return QApplication::activeWindow();
}

} // namespace

QtScriptUi::QtScriptUi() : m_previous(SetCurrentScriptUi(this)) {}

QtScriptUi::~QtScriptUi() {
    SetCurrentScriptUi(m_previous);
}

void QtScriptUi::ShowMessage(const QString& text) {
    QMessageBox::information(dialogParent(), ApplicationTitle(), text);
}

bool QtScriptUi::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(dialogParent(), caption, prompt, QLineEdit::Normal, value, &ok);
    // Cancel leaves the caller's text unchanged.
    if (ok) value = answer;
    return ok;
}

// For example, type 0x24 gives Yes/No (low bits 4) with the Question icon (0x20). Unknown codes
// such as 6 fall back to OK alone, and bits above 0xFF are ignored.
int QtScriptUi::MessageBox(const QString& text, const QString& caption, int type) {
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons buttons;
    switch (type & 0xF) {
    case 1:
        buttons = B::Ok | B::Cancel;
        break;
    case 2:
        buttons = B::Abort | B::Retry | B::Ignore;
        break;
    case 3:
        buttons = B::Yes | B::No | B::Cancel;
        break;
    case 4:
        buttons = B::Yes | B::No;
        break;
    case 5:
        buttons = B::Retry | B::Cancel;
        break;
    default:
        buttons = B::Ok;
        break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & 0xF0) {
    case 0x10:
        icon = QMessageBox::Critical;
        break;
    case 0x20:
        icon = QMessageBox::Question;
        break;
    case 0x30:
        icon = QMessageBox::Warning;
        break;
    case 0x40:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox box(icon, caption, text, buttons, dialogParent());
    switch (box.exec()) {
    case B::Ok:
        return uiIdOk;
    case B::Yes:
        return uiIdYes;
    case B::No:
        return uiIdNo;
    // Abort, Retry and Ignore return the plain numbers 3, 4 and 5.
    case B::Abort:
        return 3;
    case B::Retry:
        return 4;
    case B::Ignore:
        return 5;
    default:
        return uiIdCancel; // Cancel, or the box closed
    }
}

void QtScriptUi::Beep() {
    QApplication::beep();
}

void QtScriptUi::ReportException(std::exception_ptr error) {
    QMessageBox::critical(dialogParent(), ApplicationTitle(), DescribeException(error));
}

} // namespace vorn::ide
