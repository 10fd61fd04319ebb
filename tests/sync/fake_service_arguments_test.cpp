/*
 * Runs the two command-line parsers of the fake service against tables of accepted and refused
 * values, and checks that the reply parser keeps a file name containing '='.
 */
#include "tests/sync/fake_service_arguments.h"

#include <gtest/gtest.h>

namespace vorn::synctest {
namespace {

TEST(FakeServiceArguments, FaultNeedsAKnownFaultAndAPositiveCount) {
    struct Case {
        const char* value;
        bool ok;
        Fault fault;
        int times;
    } cases[] = {
        {"Files/File=500", true, Fault::Status500, -1},
        {"Photos/Photo=cut:2", true, Fault::Cut, 2},
        {"Files/File=damagedzip:1", true, Fault::DamagedZip, 1},
        {"Files/File=500:x", false, {}, 0},
        {"Files/File=500:0", false, {}, 0},
        {"Files/File=500:-1", false, {}, 0},
        {"Files/File=500:2:3", false, {}, 0},
        {"Files/File=boom", false, {}, 0},
        {"=500", false, {}, 0},
        {"Files/File", false, {}, 0},
    };
    for (const Case& c : cases) {
        FaultArgument parsed;
        ASSERT_EQ(ParseFaultArgument(c.value, parsed), c.ok) << c.value;
        // A refused value sets nothing worth checking, so only accepted cases compare the parsed
        // fields.
        if (!c.ok) continue;
        // The expected resource is everything before the first '=', so "Photos/Photo=cut:2" must
        // give "Photos/Photo".
        EXPECT_EQ(parsed.resource, QByteArray(c.value).left(QByteArray(c.value).indexOf('=')));
        EXPECT_EQ(parsed.fault, c.fault) << c.value;
        EXPECT_EQ(parsed.times, c.times) << c.value;
    }
}

TEST(FakeServiceArguments, ReplyFileNameMayHoldEqualsSigns) {
    ReplyArgument parsed;
    ASSERT_TRUE(ParseReplyArgument("GET Files/File=/tmp/a=b.json", parsed));
    EXPECT_EQ(parsed.method, QByteArray("GET"));
    EXPECT_EQ(parsed.resource, QByteArray("Files/File"));
    EXPECT_EQ(parsed.fileName, QByteArray("/tmp/a=b.json"));
    // Each refused value lacks one part: the method and its space, the file name after '=', the
    // resource after the space, or everything before '='.
    for (const char* bad : {"Files/File=/tmp/a.json", "GET Files/File=", "GET =/tmp/a.json", "=x"})
        EXPECT_FALSE(ParseReplyArgument(bad, parsed)) << bad;
}

} // namespace
} // namespace vorn::synctest
