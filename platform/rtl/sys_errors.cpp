/*
 * Each Raise function throws a new error of its class with the fixed message scripts test for.
 */
#include "platform/rtl/sys_errors.h"

namespace vorn {

void RaiseAbort() {
    throw EAbort(QStringLiteral("Operation aborted"));
}

void RaiseDivByZero() {
    throw EDivByZero(QStringLiteral("Division by zero"));
}

void RaiseIntOverflow() {
    throw EIntOverflow(QStringLiteral("Integer overflow"));
}

void RaiseRangeError() {
    throw ERangeError(QStringLiteral("Range check error"));
}

void RaiseInvalidArgument() {
    throw EInvalidArgument(QStringLiteral("Invalid argument"));
}

} // namespace vorn
