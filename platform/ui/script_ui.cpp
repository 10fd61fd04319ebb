/*
 * Implements the default behaviour of ScriptUi, the console interface on standard streams, and the
 * process-wide choice of interface. Exceptions from message handlers flow through Dispatch to
 * HandleException, then to the installed hook or to ReportException. The console reports each one
 * as a single line on its error stream.
 */
#include "platform/ui/script_ui.h"

#include "platform/rtl/exception.h"

#include <QCoreApplication>
#include <QThread>

namespace vorn {

void ScriptUi::HandleException(std::exception_ptr error) {
    if (!error) return;
    // A hook that is set takes the exception instead of ReportException, not in addition to it.
    if (m_exceptionHandler)
        m_exceptionHandler.code(m_exceptionHandler.data, error);
    else
        ReportException(error);
}

QString ScriptUi::ApplicationTitle() const {
    return QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
}

bool ScriptUi::HandleOneMessage() {
    if (!QCoreApplication::instance() || !IsMainThread()) return false;
    // processEvents is wrapped in Dispatch, so an exception from an event handler reaches
    // HandleException and this still returns true.
    Dispatch([] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
    return true;
}

bool ScriptUi::IsMainThread() const {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

QString DescribeException(std::exception_ptr error) {
    try {
        // A null pointer skips the rethrow and yields an empty string.
        if (error) std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.className() + QStringLiteral(": ") + e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
    return QString();
}

namespace {

void writeLine(std::FILE* file, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file);
    std::fputc('\n', file);
    std::fflush(file);
}

} // namespace

void ConsoleScriptUi::ShowMessage(const QString& text) {
    writeLine(m_out, text);
}

bool ConsoleScriptUi::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    writeLine(m_out, caption.isEmpty() ? prompt : caption + QStringLiteral(": ") + prompt);
    QByteArray line;
    int ch = 0;
    while ((ch = std::fgetc(m_in)) != EOF && ch != '\n')
        line.append(char(ch));
    // Only end of input with nothing read cancels; a last line without a line break is still
    // returned.
    if (ch == EOF && line.isEmpty()) return false;
    // Lines ending in CR LF lose the CR, so "abc\r\n" gives "abc".
    if (line.endsWith('\r')) line.chop(1);
    value = QString::fromUtf8(line);
    return true;
}

int ConsoleScriptUi::MessageBox(const QString& text, const QString& /*caption*/, int type) {
    writeLine(m_out, text);
    // Yes/No and Yes/No/Cancel boxes (types 3 and 4 in the low bits) answer Yes.
    const int buttons = type & 0xF;
    // Example: type 0x24 (icon bits 0x20, buttons 4) answers uiIdYes, while type 0 or 1 answers
    // uiIdOk.
    return buttons == 3 || buttons == 4 ? uiIdYes : uiIdOk;
}

void ConsoleScriptUi::Beep() {
    std::fputc('\a', m_err);
    std::fflush(m_err);
}

void ConsoleScriptUi::ReportException(std::exception_ptr error) {
    writeLine(m_err, DescribeException(error));
}

namespace {

ScriptUi*& installedUi() {
    static ScriptUi* ui = nullptr;
    return ui;
}

} // namespace

ScriptUi& CurrentScriptUi() {
    // The console fallback is built on the first call and lives until the process exits. The
    // installed pointer is not owned, so a host must set it back before destroying its interface.
    static ConsoleScriptUi console;
    ScriptUi* ui = installedUi();
    return ui ? *ui : console;
}

ScriptUi* SetCurrentScriptUi(ScriptUi* ui) {
    ScriptUi* previous = installedUi();
    installedUi() = ui;
    return previous;
}

} // namespace vorn
