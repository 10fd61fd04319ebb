#pragma once

// The machine every scripter gives its scripts: the base machine plus the
// pause loop and the dialogs, both through the user-interface services of
// platform/ui.

#include "engine/runtime/virtual_machine.h"
#include "platform/ui/script_ui.h"

#include <exception>

namespace vorn {

class TScripterMachine : public TatVirtualMachine {
public:
    explicit TScripterMachine(VirtualMachineScript* script = nullptr) : TatVirtualMachine(script) {}

    void PerformShowMessage(const QString& message) override;
    bool PerformInputQuery(const QString& caption, const QString& prompt, QString& value) override;
    // An empty caption is the application's title; a type of -1 a plain OK box.
    int PerformMessageBox(const QString& text, int type, const QString& caption) override;

    // The pause loop: calls the scripter's OnDebugHook (or handles one message
    // of the user interface) until the machine is resumed, halted, reaches the
    // stop instruction of the block it runs, or an exception escaped a message
    // handler; that exception is then raised here, into the script.
    void DoDebugHook() override;

    // Nesting depth of pause loops on this machine; 0 when not paused.
    int Hooking() const { return FHooking; }

private:
    static void AppException(void* data, std::exception_ptr error);

    UiExceptionHandler FOldOnException;
    int FHooking = 0;
    std::exception_ptr FExceptionRaised;
};

} // namespace vorn
