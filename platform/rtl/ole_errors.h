#pragma once

#include "platform/rtl/exception.h"

#include <QString>

#include <cstdint>

namespace vorn {

// Automation errors. This system has no automation servers, so
// creating or finding an automation object always ends in one of these.
VORN_DECLARE_EXCEPTION(EOleError, Exception);

class EOleSysError : public EOleError {
public:
    EOleSysError(QString message, std::int32_t errorCode)
        : EOleError(std::move(message)), m_errorCode(errorCode) {}
    QString className() const override { return QStringLiteral("EOleSysError"); }
    std::int32_t errorCode() const { return m_errorCode; }

private:
    std::int32_t m_errorCode;
};

// The object creation of an automation identifier: "Invalid class string"
// (no identifier is registered here).
[[noreturn]] void RaiseNoAutomationClass();
// The running instance of an automation identifier: "Operation unavailable".
[[noreturn]] void RaiseNoActiveAutomationObject();

} // namespace vorn
