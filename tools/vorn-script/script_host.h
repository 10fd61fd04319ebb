#pragma once

// The run of vorn-script: a scripter set up as the IDE's, the script compiled
// and run, errors reported as the IDE's error line, globals printed on request.

#include "engine/scripting/ide_scripter.h"
#include "tools/vorn-script/script_host_options.h"
#include "tools/vorn-script/script_host_output.h"

#include <QTextStream>

#include <functional>

namespace vorn {

// Exit statuses.
enum ScriptHostStatus : int {
    kScriptDone = 0,
    kScriptCompileError = 1,
    kScriptRuntimeError = 2,
    kScriptBadArguments = 64,
    kScriptUnreadable = 66,
    kScriptEngineUnavailable = 70,
};

// Runs the script the options name; script output (dialogs, log lines) and
// globals go to `out`, error lines and the tool's own complaints to `err`;
// input queries read lines of `in` (standard input when null). Returns the
// exit status. `runOver`, when set, is called with that status once the run
// is over and its output written, while the scripter still exists (a process
// that ends there need not take the engine apart).
int RunScriptHost(const ScriptHostOptions& options, ScriptHostOutput& out, ScriptHostOutput& err,
                  QTextStream* in = nullptr, const std::function<void(int)>& runOver = {});
int RunScriptHost(const ScriptHostOptions& options, QTextStream& out, QTextStream& err,
                  QTextStream* in = nullptr);

} // namespace vorn
