#pragma once

// The IDE's scripter: its settings, the sandbox applied before anything is
// registered, and the script the editor shows until a project brings one.

#include "engine/scripting/scripter.h"

#include <QStringList>

namespace vorn::ide {

// Pascal, short-circuit Boolean evaluation, variables must be declared,
// compiled code not kept, no script files as libraries, search path
// "$(CURDIR)" and "$(APPDIR)", no per-instruction execution hook.
void ConfigureIdeScripter(TraDizedier& scripter);

// What scripts may not call: file, automation, directory and engine-access
// routines of the General library, and the form and control classes.
QStringList SandboxRoutineNames();
QStringList SandboxClassNames();

// Removes the sandbox names from the scripter's registry; a name that is not
// registered is skipped. Returns how many entries were removed.
int ApplyScriptSandbox(TatCustomScripter& scripter);

// The editor text at start, one entry a line.
QStringList InitialScriptLines();

} // namespace vorn::ide
