#pragma once

// A scripted user interface for debugger tests: each message the pause loop
// handles runs the next queued debug command and records where the script
// stood. When the commands run out the run is halted, so a test can never hang.

#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/scripter.h"
#include "platform/ui/script_ui.h"

#include <deque>
#include <functional>
#include <vector>

namespace vorn::test {

class FakeDebugUi : public ScriptUi {
public:
    explicit FakeDebugUi(TatCustomScripter& scripter) : m_scripter(scripter) {
        m_previous = SetCurrentScriptUi(this);
    }
    ~FakeDebugUi() override { SetCurrentScriptUi(m_previous); }

    // Queues `command` for the next `times` messages.
    void Then(std::function<void()> command, int times = 1) {
        for (int i = 0; i < times; ++i)
            commands.push_back(command);
    }

    void ShowMessage(const QString& text) override { shown.push_back(text); }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    int MessageBox(const QString& text, const QString&, int) override {
        shown.push_back(text);
        return uiIdOk;
    }
    void Beep() override {}
    QString ApplicationTitle() const override { return QStringLiteral("VORN test"); }
    bool IsMainThread() const override { return true; }
    bool HandleOneMessage() override {
        lines.push_back(m_scripter.DebugExecutionLine());
        if (commands.empty()) {
            exhausted = true;
            Dispatch([this] { m_scripter.Halt(); });
            return true;
        }
        std::function<void()> command = std::move(commands.front());
        commands.pop_front();
        Dispatch(command);
        return true;
    }

    std::deque<std::function<void()>> commands;
    // The line of the next instruction at each message.
    std::vector<int> lines;
    std::vector<QString> shown;
    bool exhausted = false;
    int unhandledExceptions = 0;

protected:
    void ReportException(std::exception_ptr) override { ++unhandledExceptions; }

private:
    TatCustomScripter& m_scripter;
    ScriptUi* m_previous = nullptr;
};

} // namespace vorn::test
