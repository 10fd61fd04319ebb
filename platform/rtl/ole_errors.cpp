/*
 * Raises the two automation errors as EOleSysError, each with its fixed message and error code.
 */
#include "platform/rtl/ole_errors.h"

namespace vorn {

void RaiseNoAutomationClass() {
    throw EOleSysError(QStringLiteral("Invalid class string"), std::int32_t(0x800401F3)); // CO_E_CLASSSTRING
}

void RaiseNoActiveAutomationObject() {
    throw EOleSysError(QStringLiteral("Operation unavailable"), std::int32_t(0x800401E3)); // MK_E_UNAVAILABLE
}

} // namespace vorn
