/*
 * Builds the two modal dialogs that compose one bulk rule row. The base class creates the shared
 * widgets: property label, operation list, information text and two compare values. Each subclass
 * places them with operationPanel and buttons, then adds its own case widgets. Changing the
 * operation reads that operation's form again, which enables or blanks the compare values and
 * swaps the information text. Ok asks the subclass's buildLine for the row text, stores it in line
 * and accepts. The property label is filled from propertyName only when the dialog is shown, so
 * propertyName must be set before show.
 */
#include "ide/bulk_row_dialogs.h"

#include "project/bulk_row_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn::ide {

namespace {

// Written into a compare value that the chosen operation does not use, so the condition carries
// this marker instead of stale text.
const QString kIgnore = QStringLiteral("valIgnore");

// The box starts on the first item; an editable box also accepts free text beside the listed
// items.
QComboBox* choiceList(const QStringList& items, bool editable) {
    auto* box = new QComboBox;
    box->addItems(items);
    box->setEditable(editable);
    // A typed text is used as typed; the list itself stays the one filled
    // here, so typing never adds entries (nor the same one again and again).
    if (editable) box->setInsertPolicy(QComboBox::NoInsert);
    box->setCurrentIndex(0);
    return box;
}

// Makes a read-only text box show each of `texts` whole, line for line:
// as wide as the longest line and as tall as the most lines, in the box's
// own font, so no font size cuts a text off.
void fitToTexts(QPlainTextEdit* box, const QStringList& texts) {
    // Without wrapping, the widest line sets the width instead of being folded onto more lines.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->ensurePolished(); // the style's frame and font
    // Sized to show everything: no scroll bar takes room from the text.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics metrics(box->font());
    // Starting at one keeps room for a line even when every text is empty.
    int lines = 1;
    int width = 0;
    for (const QString& text : texts) {
        QTextDocument document; // splits the lines as the box does
        document.setPlainText(text);
        // blockCount is the line count: "a\nb" gives two blocks, so lines becomes 2.
        lines = std::max(lines, document.blockCount());
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            width = std::max(width, metrics.horizontalAdvance(block.text()));
    }
    // Room around the text is the frame on both sides, the document margin on both sides rounded
    // up, plus 4 pixels; a frame of 1 and a margin of 4 give 2 + 8 + 4 = 14.
    const int margins = 2 * box->frameWidth() + int(std::ceil(2 * box->document()->documentMargin())) + 4;
    box->setMinimumWidth(width + margins);
    // The height is fixed to the line count, while the width is only a lower bound the layout may
    // exceed.
    box->setFixedHeight(lines * metrics.lineSpacing() + margins);
}

} // namespace

BulkRowDialogBase::BulkRowDialogBase(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    setModal(true);
    m_property = new QLabel;
    m_property->setObjectName(QStringLiteral("lblProperty"));
    // Not editable, so currentText is always one of the operation names and BulkOperationFormOf
    // gets a known name.
    m_operation = choiceList(BulkOperationNames(), false);
    m_operation->setObjectName(QStringLiteral("cbOperation"));
    m_information = new QPlainTextEdit;
    m_information->setReadOnly(true);
    // Sized against the information of every operation, not just the current one, so switching
    // operations never resizes the box or cuts its text.
    QStringList informations;
    for (const QString& operation : BulkOperationNames())
        informations << BulkOperationFormOf(operation).information;
    fitToTexts(m_information, informations);
    m_value1 = new QLineEdit;
    m_value2 = new QLineEdit;
    connect(m_operation, &QComboBox::currentIndexChanged, this, [this] { operationChanged(); });
    // Called once directly because choiceList picked the first item before the connection existed;
    // this puts the first operation's state on the fields.
    operationChanged();
}

BulkRowCondition BulkRowDialogBase::condition() const {
    // Compare values are taken as their text stands, including the ignore marker that
    // operationChanged wrote into disabled fields.
    return {propertyName, m_operation->currentText(), m_value1->text(), m_value2->text()};
}

QString BulkRowDialogBase::informationText() const {
    return m_information->toPlainText();
}

// Adding the shared widgets to this panel's layouts reparents them into it, so a subclass calls
// this once while building its own layout.
QWidget* BulkRowDialogBase::operationPanel() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_property);
    auto* operationRow = new QFormLayout;
    operationRow->addRow(QStringLiteral("Operation"), m_operation);
    layout->addLayout(operationRow);
    layout->addWidget(m_information);
    auto* parameters = new QGroupBox(QStringLiteral("Parameters"));
    auto* form = new QFormLayout(parameters);
    form->addRow(QStringLiteral("Compare Value"), m_value1);
    form->addRow(QStringLiteral("Compare Value 2"), m_value2);
    layout->addWidget(parameters);
    return panel;
}

QWidget* BulkRowDialogBase::buttons() {
    // The buttons are inside the dialog before Ok becomes its default:
    // only then does the dialog return to Ok when the focus leaves Cancel.
    auto* panel = new QWidget(this);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto* ok = new QPushButton(QStringLiteral("Ok"), panel);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(ok);
    layout->addWidget(cancel);
    // line is filled before accept, so a caller that sees Accepted finds the row ready.
    connect(ok, &QPushButton::clicked, this, [this] {
        line = buildLine();
        accept();
    });
    // Escape and Cancel reject: the caller inserts nothing.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return panel;
}

void BulkRowDialogBase::showEvent(QShowEvent* event) {
    // Set here, not in the constructor, because propertyName is a public field the caller assigns
    // after construction.
    m_property->setText(QStringLiteral("Property: '%1'").arg(propertyName));
    QDialog::showEvent(event);
}

void BulkRowDialogBase::operationChanged() {
    const BulkOperationForm form = BulkOperationFormOf(m_operation->currentText());
    m_value1->setEnabled(form.value1Enabled);
    // Only disabled fields are overwritten; an enabled field keeps whatever it holds, including a
    // marker left by an earlier operation.
    if (!form.value1Enabled) m_value1->setText(kIgnore);
    m_value2->setEnabled(form.value2Enabled);
    if (!form.value2Enabled) m_value2->setText(kIgnore);
    m_information->setPlainText(form.information);
}

// Colors use editable boxes, so a color outside the list can be typed; visibility is limited to
// the listed names.
TDlgNewBulkValidationRow::TDlgNewBulkValidationRow(QWidget* parent)
    : BulkRowDialogBase(QStringLiteral("New Bulk Validation Row"), parent),
      m_trueColor(choiceList(BulkColorNames(), true)), m_falseColor(choiceList(BulkColorNames(), true)),
      m_trueVisibility(choiceList(BulkVisibilityNames(), false)),
      m_falseVisibility(choiceList(BulkVisibilityNames(), false)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(operationPanel());
    const auto casePanel = [](const QString& title, QComboBox* color, QComboBox* visibility) {
        auto* box = new QGroupBox(title);
        auto* form = new QFormLayout(box);
        form->addRow(QStringLiteral("Color"), color);
        form->addRow(QStringLiteral("Visibility"), visibility);
        return box;
    };
    layout->addWidget(casePanel(QStringLiteral("True case"), m_trueColor, m_trueVisibility));
    layout->addWidget(casePanel(QStringLiteral("False case"), m_falseColor, m_falseVisibility));
    // Layout order is operation panel, True case, False case, then the buttons.
    layout->addWidget(buttons());
}

QString TDlgNewBulkValidationRow::buildLine() const {
    // An editable color box contributes whatever text is showing, typed or chosen.
    return BulkValidationRow({condition(), m_trueColor->currentText(), m_falseColor->currentText(),
                              m_trueVisibility->currentText(), m_falseVisibility->currentText()});
}

TDlgNewBulkVornMessageRow::TDlgNewBulkVornMessageRow(QWidget* parent)
    : BulkRowDialogBase(QStringLiteral("New Bulk Vorn Message Row"), parent), m_message(new QLineEdit) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(operationPanel());
    auto* note = new QPlainTextEdit;
    note->setPlainText(QStringLiteral("Note that the logic is usually inverted validation.\n"
                                      "BulkVornMessage goes through the array until an \n"
                                      "expression evaluates to true.\n"
                                      "In that case, the text is output and evaluation stops."));
    // Disabled rather than read-only, so the note shows greyed and takes no focus.
    note->setEnabled(false);
    // Fitted to its own text so all four lines show whole.
    fitToTexts(note, {note->toPlainText()});
    layout->addWidget(note);
    auto* trueCase = new QGroupBox(QStringLiteral("True case"));
    auto* form = new QFormLayout(trueCase);
    form->addRow(QStringLiteral("Message"), m_message);
    layout->addWidget(trueCase);
    layout->addWidget(buttons());
}

QString TDlgNewBulkVornMessageRow::buildLine() const {
    // This row is made of the shared condition and the message text alone.
    return BulkVornMessageRow({condition(), m_message->text()});
}

} // namespace vorn::ide
