#pragma once

// "New Bulk Validation Row" and "New Bulk Vorn Message Row": modal dialogs
// that write one rule row for the property chosen in the property grid. The
// caller sets propertyName, shows the dialog and, on Accepted, pastes line.
// Cancel closes with Rejected and leaves line as it was.

#include "project/bulk_row_text.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vorn::ide {

// What both dialogs share: the property label, the operation list with its
// information text and the two compare values.
class BulkRowDialogBase : public QDialog {
    Q_OBJECT
public:
    QString propertyName;
    QString line;

    QComboBox& operation() { return *m_operation; }
    QLineEdit& compareValue() { return *m_value1; }
    QLineEdit& compareValue2() { return *m_value2; }
    QString informationText() const;

protected:
    explicit BulkRowDialogBase(const QString& caption, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    // The parameter panel and the operation part of the form, in the dialog's layout.
    QWidget* operationPanel();
    QWidget* buttons();
    virtual QString buildLine() const = 0;
    // The property, the operation and the compare values as chosen.
    BulkRowCondition condition() const;

private:
    void operationChanged();

    QLabel* m_property = nullptr;
    QComboBox* m_operation = nullptr;
    QPlainTextEdit* m_information = nullptr;
    QLineEdit* m_value1 = nullptr;
    QLineEdit* m_value2 = nullptr;
};

class TDlgNewBulkValidationRow : public BulkRowDialogBase {
    Q_OBJECT
public:
    explicit TDlgNewBulkValidationRow(QWidget* parent = nullptr);

    QComboBox& trueColor() { return *m_trueColor; }
    QComboBox& falseColor() { return *m_falseColor; }
    QComboBox& trueVisibility() { return *m_trueVisibility; }
    QComboBox& falseVisibility() { return *m_falseVisibility; }

protected:
    QString buildLine() const override;

private:
    QComboBox* m_trueColor;
    QComboBox* m_falseColor;
    QComboBox* m_trueVisibility;
    QComboBox* m_falseVisibility;
};

class TDlgNewBulkVornMessageRow : public BulkRowDialogBase {
    Q_OBJECT
public:
    explicit TDlgNewBulkVornMessageRow(QWidget* parent = nullptr);

    QLineEdit& message() { return *m_message; }

protected:
    QString buildLine() const override;

private:
    QLineEdit* m_message;
};

} // namespace vorn::ide
