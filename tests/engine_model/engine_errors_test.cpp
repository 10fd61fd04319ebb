/*
 * Checks that each error helper throws its own exception type, carrying its class name and
 * message. Some helpers put a fixed heading and CRLF before the message, and the two set-up
 * helpers supply their whole text.
 */
#include "engine/model/engine_errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

// Runs raise and requires it to throw E. If raise returns, the test fails; an exception of any
// other type escapes the catch and the framework reports it.
template <class E>
void expectRaise(const std::function<void()>& raise, const char* className, const QString& message) {
    try {
        raise();
        FAIL() << "nothing raised";
    } catch (const E& e) {
        EXPECT_EQ(e.className(), QString::fromLatin1(className));
        EXPECT_EQ(e.message(), message);
    }
}

TEST(EngineErrors, ClassesAndMessagePrefixes) {
    const QString m = QStringLiteral("boom");
    expectRaise<EraDizedierFatal>([&] { FatalError(m); }, "EraDizedierFatal", m);
    expectRaise<EraDizediInfoError>([&] { ScriptInfoError(m); }, "EraDizediInfoError",
                                    QStringLiteral("ScriptInfo ERROR\r\nboom"));
    expectRaise<EatRuntimeError>([&] { RaiseRuntimeError(m); }, "EatRuntimeError", m);
    expectRaise<EatDefinitionError>([&] { DefinitionError(m); }, "EatDefinitionError",
                                    QStringLiteral("Definition ERROR\r\nboom"));
    expectRaise<EatInternalError>([&] { InternalError(m); }, "EatInternalError",
                                  QStringLiteral("INTERNAL ERROR\r\nboom"));
}

// These helpers take no message: their whole text is fixed, under the same INTERNAL ERROR heading
// as InternalError.
TEST(EngineErrors, MissingSetUpIsAnInternalError) {
    expectRaise<EatInternalError>(
        NoMachineError, "EatInternalError",
        QStringLiteral("INTERNAL ERROR\r\nVirtual Machine class not specified. Please add "
                       "unit \"ZizuzoziRode\" to the uses clause of your application"));
    expectRaise<EatInternalError>(
        NoScriptFormClassError, "EatInternalError",
        QStringLiteral("INTERNAL ERROR\r\nDefaultScriptFormClass class not specified. "
                       "Please add unit \"ZizuzoziRode\" to the uses clause of your "
                       "application"));
}

} // namespace
} // namespace vorn
