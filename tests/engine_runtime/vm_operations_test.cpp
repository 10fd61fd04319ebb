#include "code_builder.h"
#include <gtest/gtest.h>
