// The bulk-row dialogs through their widgets: the operation sets the compare
// values and the help text, Ok builds the row, Cancel inserts nothing.

#include "ide/bulk_row_dialogs.h"
#include "project/bulk_row_text.h"
#include "tests/ide/keyboard_events.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorn::ide {
namespace {

// Presses a button of the dialog once its modal loop runs.
int execPressing(BulkRowDialogBase& dialog, const char* button) {
    QTimer::singleShot(0, &dialog, [&dialog, button] { dialog.findChild<QPushButton*>(button)->click(); });
    return dialog.exec();
}

TEST(BulkRowDialogs, ValidationDialogBuildsTheRowOnOk) {
    TDlgNewBulkValidationRow dialog;
    EXPECT_EQ(dialog.windowTitle(), "New Bulk Validation Row");
    EXPECT_EQ(dialog.operation().currentText(), "valEquals");
    EXPECT_FALSE(dialog.compareValue2().isEnabled());
    EXPECT_EQ(dialog.compareValue2().text(), "valIgnore");

    dialog.operation().setCurrentText("valInRange");
    EXPECT_TRUE(dialog.compareValue2().isEnabled());
    EXPECT_EQ(dialog.compareValue2().text(), "valIgnore"); // left from the earlier choice
    EXPECT_EQ(dialog.informationText(), "Operation:\npropertyValue in [value, value2]");
    dialog.compareValue().setText("12.5");
    dialog.compareValue2().setText("abc");
    dialog.trueColor().setCurrentText("TarvickDangerRed");
    dialog.falseVisibility().setCurrentText("valDontChange");
    dialog.propertyName = "Item.Watts";
    ASSERT_EQ(execPressing(dialog, "btnOk"), QDialog::Accepted);
    EXPECT_EQ(dialog.findChild<QLabel*>("lblProperty")->text(), "Property: 'Item.Watts'");
    EXPECT_EQ(
        dialog.line,
        "['Item.Watts', valInRange, 12.5, 'abc', TarvickDangerRed, valDefault, valTrue, valDontChange],");

    dialog.operation().setCurrentText("valAlways");
    EXPECT_FALSE(dialog.compareValue().isEnabled());
    EXPECT_EQ(dialog.compareValue().text(), "valIgnore");
}

TEST(BulkRowDialogs, CancelRejectsAndKeepsTheLastRow) {
    TDlgNewBulkVornMessageRow dialog;
    EXPECT_EQ(dialog.windowTitle(), "New Bulk Vorn Message Row");
    dialog.propertyName = "Item.Type";
    dialog.message().setText("It's wrong");
    ASSERT_EQ(execPressing(dialog, "btnOk"), QDialog::Accepted);
    EXPECT_EQ(dialog.line, "['Item.Type', valEquals, '', valIgnore, 'It''s wrong', false],");
    dialog.message().setText("other");
    EXPECT_EQ(execPressing(dialog, "btnCancel"), QDialog::Rejected);
    EXPECT_EQ(dialog.line, "['Item.Type', valEquals, '', valIgnore, 'It''s wrong', false],");
}

// Return pressed in the first compare value after Tab moved the focus over
// Cancel and on: Ok stays the button Return presses, so the row is built
// and nothing the author typed is lost.
TEST(BulkRowDialogs, ReturnPressesOkAfterTheFocusPassedOverCancel) {
    TDlgNewBulkValidationRow validation;
    TDlgNewBulkVornMessageRow message;
    const std::pair<BulkRowDialogBase*, const char*> cases[] = {
        {&validation, "['Item.Watts', valEquals, 5, valIgnore, valDefault, valDefault, valTrue, valTrue],"},
        {&message, "['Item.Watts', valEquals, 5, valIgnore, '', false],"},
    };
    for (const auto& [dialog, row] : cases) {
        dialog->propertyName = "Item.Watts";
        dialog->show();
        dialog->compareValue().setText("5");
        passFocusOver(*dialog->findChild<QPushButton*>("btnCancel"));
        pressReturn(dialog->compareValue());
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << row;
        EXPECT_EQ(dialog->line, QString::fromLatin1(row));
    }
}

// A colour typed into the editable list and confirmed with Return goes into
// the row as typed; the list stays the colours it was filled with, however
// often a colour, listed or not, is typed.
TEST(BulkRowDialogs, TypedColoursDoNotPileUpInTheList) {
    TDlgNewBulkValidationRow dialog;
    dialog.propertyName = "Item.Watts";
    dialog.show();
    QComboBox& color = dialog.trueColor();
    const int listed = color.count();
    for (const char* typed : {"Purple", "TarvickDangerRed", "Purple", "$0000FF", "TarvickDangerRed"}) {
        color.lineEdit()->clear();
        typeText(*color.lineEdit(), typed);
        pressReturn(*color.lineEdit());
        EXPECT_EQ(color.count(), listed) << typed;
        EXPECT_EQ(color.findText(typed), QString(typed).startsWith("Tarvick") ? 10 : -1) << typed;
        ASSERT_EQ(execPressing(dialog, "btnOk"), QDialog::Accepted);
        EXPECT_EQ(dialog.line, QStringLiteral("['Item.Watts', valEquals, '', valIgnore, %1, valDefault, "
                                              "valTrue, valTrue],")
                                   .arg(typed));
    }
}

// The operation's help text and the message dialog's note show whole, in the
// font the dialogs use: no line is cut off or hidden behind a scroll bar.
TEST(BulkRowDialogs, HelpTextsShowWhole) {
    TDlgNewBulkValidationRow validation;
    TDlgNewBulkVornMessageRow message;
    for (BulkRowDialogBase* dialog : std::initializer_list<BulkRowDialogBase*>{&validation, &message}) {
        dialog->show();
        for (const QString& operation : BulkOperationNames()) {
            dialog->operation().setCurrentText(operation);
            for (QPlainTextEdit* box : dialog->findChildren<QPlainTextEdit*>()) {
                EXPECT_EQ(box->verticalScrollBar()->maximum(), 0) << box->toPlainText().toStdString();
                EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0) << box->toPlainText().toStdString();
            }
        }
        dialog->close();
    }
}

} // namespace
} // namespace vorn::ide
