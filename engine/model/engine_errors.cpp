/*
 * Raisers for the engine's exception classes, each of which throws at once. The script-info,
 * definition and internal kinds prefix the message; the others pass it unchanged. The two
 * missing-set-up raisers go through InternalError, so they carry its prefix.
 */
#include "engine/model/engine_errors.h"

namespace vorn {

void FatalError(const QString& message) {
    throw EraDizedierFatal(message);
}

void ScriptInfoError(const QString& message) {
    throw EraDizediInfoError(QStringLiteral("ScriptInfo ERROR\r\n") + message);
}

void RaiseRuntimeError(const QString& message) {
    throw EatRuntimeError(message);
}

void DefinitionError(const QString& message) {
    throw EatDefinitionError(QStringLiteral("Definition ERROR\r\n") + message);
}

void InternalError(const QString& message) {
    throw EatInternalError(QStringLiteral("INTERNAL ERROR\r\n") + message);
}

void NoMachineError() {
    InternalError(
        QStringLiteral("Virtual Machine class not specified. Please add unit \"ZizuzoziRode\" to the "
                       "uses clause of your application"));
}

void NoScriptFormClassError() {
    InternalError(
        QStringLiteral("DefaultScriptFormClass class not specified. Please add unit \"ZizuzoziRode\" to "
                       "the uses clause of your application"));
}

// Only strictly longer texts are refused: a length of exactly kMaxScriptTextLength (64 × 1024 ×
// 1024 = 67108864 units) passes.
void CheckScriptTextLength(long long length) {
    if (length > kMaxScriptTextLength) throw EOutOfMemory(QStringLiteral("Out of memory"));
}

} // namespace vorn
