#pragma once

#include "platform/rtl/exception.h"

#include <QString>

namespace vorn {

// The engine's own exception classes. Each carries only its message; the
// raisers below add the class's fixed prefix.
VORN_DECLARE_EXCEPTION(EraDizedierFatal, Exception);
VORN_DECLARE_EXCEPTION(EraDizediInfoError, Exception);
VORN_DECLARE_EXCEPTION(EatRuntimeError, Exception);
VORN_DECLARE_EXCEPTION(EatDefinitionError, Exception);
VORN_DECLARE_EXCEPTION(EatInternalError, Exception);

// Memory: an allocation that failed, or a text beyond the longest one a
// script may build ("Out of memory").
VORN_DECLARE_EXCEPTION(EOutOfMemory, Exception);
// The longest text built on a script's behalf (UTF-16 units): a longer result
// is refused with EOutOfMemory instead of allocating gigabytes.
constexpr long long kMaxScriptTextLength = 64LL * 1024 * 1024;
// Raises EOutOfMemory "Out of memory" when `length` exceeds kMaxScriptTextLength.
void CheckScriptTextLength(long long length);

// Requests refused while a script runs, invalid event bindings: the message unchanged.
[[noreturn]] void FatalError(const QString& message);
// The symbol table's live-value access: "ScriptInfo ERROR\r\n" + message.
[[noreturn]] void ScriptInfoError(const QString& message);
// Failures inside library routines: the message unchanged.
[[noreturn]] void RaiseRuntimeError(const QString& message);
// Wrong registrations by a host or library: "Definition ERROR\r\n" + message.
[[noreturn]] void DefinitionError(const QString& message);
// Broken invariants and missing set-up: "INTERNAL ERROR\r\n" + message.
[[noreturn]] void InternalError(const QString& message);
[[noreturn]] void NoMachineError();
[[noreturn]] void NoScriptFormClassError();

} // namespace vorn
