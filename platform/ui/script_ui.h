#pragma once

// The user-interface services that the engine and the core ask for without
// knowing the GUI: a message box, an input query, a beep, the application
// title, and "handle one pending message" for loops that must keep the user
// interface alive while they wait (the debugger's pause loop). The IDE installs
// its own implementation; the console one serves tools and tests.

#include <QString>
#include <cstdio>
#include <exception>

namespace vorn {

// The application-wide exception hook: receives an exception that escaped a
// message handler. Plain code and data pointers, so a holder can save the
// current hook, install its own and put the saved one back.
struct UiExceptionHandler {
    void (*code)(void* data, std::exception_ptr error) = nullptr;
    void* data = nullptr;

    explicit operator bool() const { return code != nullptr; }
    friend bool operator==(const UiExceptionHandler&, const UiExceptionHandler&) = default;
};

// The numbers a message box answers with for the button chosen; scripts
// compare its result with these.
enum ScriptUiButton : int { uiIdOk = 1, uiIdCancel = 2, uiIdYes = 6, uiIdNo = 7 };

class ScriptUi {
public:
    virtual ~ScriptUi() = default;

    // A modal message with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // Asks for a text; true when confirmed, with `value` edited.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // A message box whose `type` combines a button set in its low four bits
    // and an icon above them, as scripts pass it; returns the button chosen
    // (ScriptUiButton numbers).
    virtual int MessageBox(const QString& text, const QString& caption, int type) = 0;
    virtual void Beep() = 0;
    // The Qt application's name; empty without an application object.
    virtual QString ApplicationTitle() const;

    // Handles one pending message, waiting for one when none is pending. An
    // exception that escapes the message's handler goes to HandleException,
    // never to the caller. Returns false when this interface has no message
    // source at all, so that waiting could never end. By default the Qt event
    // loop, when there is a Qt application object and this is its thread.
    virtual bool HandleOneMessage();
    // Whether the calling thread is the one that handles messages (true
    // without a Qt application object).
    virtual bool IsMainThread() const;

    // The application-wide exception hook.
    UiExceptionHandler ExceptionHandler() const { return m_exceptionHandler; }
    void SetExceptionHandler(UiExceptionHandler handler) { m_exceptionHandler = handler; }
    // Gives an exception that escaped a message handler to the hook, or, when
    // none is installed, to ReportException.
    void HandleException(std::exception_ptr error);
    // Runs a message handler as the message loop does: what it raises goes to
    // HandleException.
    template <class F> void Dispatch(F&& handler) {
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

protected:
    // What the application does with an exception nobody hooked: shows it.
    virtual void ReportException(std::exception_ptr error) = 0;

private:
    UiExceptionHandler m_exceptionHandler;
};

// Messages and questions on standard streams: ShowMessage and MessageBox
// print the text and a line break, InputQuery reads a line (end of input
// cancels), MessageBox answers OK (or Yes).
class ConsoleScriptUi : public ScriptUi {
public:
    explicit ConsoleScriptUi(std::FILE* out = stdout, std::FILE* in = stdin, std::FILE* err = stderr)
        : m_out(out), m_in(in), m_err(err) {}

    void ShowMessage(const QString& text) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    int MessageBox(const QString& text, const QString& caption, int type) override;
    void Beep() override;

protected:
    void ReportException(std::exception_ptr error) override;

private:
    std::FILE* m_out;
    std::FILE* m_in;
    std::FILE* m_err;
};

// The interface the process uses; a console one until a host installs its own.
ScriptUi& CurrentScriptUi();
// Installs `ui` (not owned; null returns to the console); returns the previous one.
ScriptUi* SetCurrentScriptUi(ScriptUi* ui);

// A text for an exception of any kind: "ClassName: message" for the system's
// own exceptions.
QString DescribeException(std::exception_ptr error);

} // namespace vorn
