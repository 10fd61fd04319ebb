/*
 * Implements the scripter machine's dialogs by forwarding them to the current script UI, and its
 * pause loop. On the outermost pause the loop puts its own exception handler in place. It then
 * spins until the machine is resumed or stopped, and puts the old handler back on leaving. Any
 * exception captured meanwhile is rethrown into the script.
 */
#include "engine/runtime/debug_machine.h"
#include "platform/rtl/scope_exit.h"

#include <utility>

namespace vorn {

void TScripterMachine::PerformShowMessage(const QString& message) {
    CurrentScriptUi().ShowMessage(message);
}

bool TScripterMachine::PerformInputQuery(const QString& caption, const QString& prompt, QString& value) {
    return CurrentScriptUi().InputQuery(caption, prompt, value);
}

int TScripterMachine::PerformMessageBox(const QString& text, int type, const QString& caption) {
    ScriptUi& ui = CurrentScriptUi();
    return ui.MessageBox(text, caption.isEmpty() ? ui.ApplicationTitle() : caption, type == -1 ? 0 : type);
}

void TScripterMachine::AppException(void* data, std::exception_ptr error) {
    // The latest one wins; it is raised when the loop ends.
    static_cast<TScripterMachine*>(data)->FExceptionRaised = std::move(error);
}

void TScripterMachine::DoDebugHook() {
    ScriptUi& ui = CurrentScriptUi();
    ++FHooking;
    // Only the outermost of nested pause loops saves and replaces the handler, so the saved one is
    // always the handler from before any pause.
    if (FHooking == 1) {
        FOldOnException = ui.ExceptionHandler();
        ui.SetExceptionHandler({&TScripterMachine::AppException, this});
    }
    // Runs on every exit, the rethrow below included, so the depth always drops and the outermost
    // exit restores the saved handler.
    ScopeExit leave([&] {
        if (--FHooking == 0) ui.SetExceptionHandler(FOldOnException);
    });

    ScripterSingleDebugHook();
    VirtualMachineScripter* scripter = Scripter();
    do {
        const bool hooked = scripter && scripter->doDebugHook(*this);
        if (!hooked && ui.IsMainThread() && !ui.HandleOneMessage()) {
            // Nothing could ever end this pause: no debug hook and a user
            // interface without messages. Resume rather than hang.
            SetPaused(false);
        }
    } while (Paused() && NextInstruction() && !AtBlockStop() && !FExceptionRaised);

    // std::exchange clears the stored exception before it is thrown, so a later pause starts
    // without it.
    if (FExceptionRaised) std::rethrow_exception(std::exchange(FExceptionRaised, nullptr));
}

} // namespace vorn
