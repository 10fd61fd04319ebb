/*
 * Checks that a class declared by VORN_DECLARE_EXCEPTION reports its declared class name and its
 * message, and that what() returns the message as narrow bytes.
 */
#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

VORN_DECLARE_EXCEPTION(ESampleError, Exception);

TEST(Exception, CarriesClassNameAndMessage) {
    try {
        throw ESampleError(QStringLiteral("B\u00e4d"));
    } catch (const Exception& e) {
        EXPECT_EQ(e.className(), QStringLiteral("ESampleError"));
        EXPECT_EQ(e.message(), QStringLiteral("B\u00e4d"));
        EXPECT_STREQ(e.what(), "B\xc3\xa4" "d");
    }
}

} // namespace
} // namespace vorn
