// The General library's dialogs and the run-time evaluation of script text.

#include "engine/scripting/lib_general.h"

#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/ui/script_ui.h"

namespace vorn {

// Registered as a string function, yet it hands back nothing.
void TatSystemLibrary::ShowMessageProc(TatVirtualMachine& machine) {
    machine.PerformShowMessage(machine.GetInputArgAsString(0));
}

// Value is read before the caption and the prompt, and written back whatever
// the answer, so a cancelled query leaves the variable as the box left it.
void TatSystemLibrary::InputQueryProc(TatVirtualMachine& machine) {
    QString value = machine.GetInputArgAsString(2);
    const QString caption = machine.GetInputArgAsString(0);
    const QString prompt = machine.GetInputArgAsString(1);
    const bool confirmed = machine.PerformInputQuery(caption, prompt, value);
    machine.ReturnOutputArg(Variant(confirmed));
    machine.SetInputArg(2, Variant(value));
}

void TatSystemLibrary::BeepProc(TatVirtualMachine& /*machine*/) {
    CurrentScriptUi().Beep();
}

// Compiled against the executing routine and run on the same machine; its
// compile and run errors surface as errors of this call.
void TatSystemLibrary::InterpretProc(TatVirtualMachine& machine) {
    try {
        machine.InProcessExecute(machine.GetInputArgAsString(0));
    } catch (const EUnreportedRuntime& e) {
        // The machine reports nothing while it runs the text; the error is
        // reported here, once, as an error of this call.
        machine.RuntimeError(e.OriginalMessage());
    }
}

} // namespace vorn
