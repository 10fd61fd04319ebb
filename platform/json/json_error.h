#pragma once

#include "platform/rtl/exception.h"

namespace vorn::json {

// Base of every error of the JSON layer.
VORN_DECLARE_EXCEPTION(EJsonError, Exception);
// The text is not JSON (or nests deeper than the bound); the message gives line and column.
VORN_DECLARE_EXCEPTION(EJsonParseError, EJsonError);
// A value was asked for as a kind it is not, or an index lies outside an array or object.
VORN_DECLARE_EXCEPTION(EJsonTypeError, EJsonError);
// The writer was asked for something JSON cannot hold (a non-finite number, a misplaced member).
VORN_DECLARE_EXCEPTION(EJsonWriteError, EJsonError);

} // namespace vorn::json
