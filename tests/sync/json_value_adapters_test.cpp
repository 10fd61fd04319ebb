#include "sync/json_value_adapters.h"

#include "platform/json/json_reader.h"

#include <gtest/gtest.h>

namespace vorn::sync {
namespace {} // namespace
} // namespace vorn::sync
