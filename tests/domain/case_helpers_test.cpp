/*
 * Tests GetValueListStrings, which reads a program's two JSON texts. The first text holds items
 * with a type name and its values; the second holds items with a type name and a flag. The result
 * is the values of the first item whose name matches exactly, and the flag is written to the
 * reference argument. The file-state and photo helpers are checked to return empty or false values
 * and to leave their input unchanged.
 */
#include "domain/case_helpers.h"
#include "platform/json/json_error.h"
#include "tests/json/qt_print.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Colour appears twice with exact case and once in lower case, so the tests can show which entry
// wins; Size has only a flag entry.
const ProgramValueListTexts kProgram{
    R"({"items":[{"ValueListTypeName":"Colour","Values":["red","green"]},)"
    R"({"ValueListTypeName":"colour","Values":["other"]},{"ValueListTypeName":"Colour","Values":["second"]}]})",
    R"({"items":[{"ValueListTypeName":"Colour","value":true},{"ValueListTypeName":"Colour","value":false},)"
    R"({"ValueListTypeName":"Size","value":false}]})"};

TEST(ValueListStrings, FirstExactMatchGivesValuesAndFlag) {
    bool manual = false;
    // Only the first exact "Colour" entry counts: the result is red and green, not "second" or
    // "other", and the flag comes from the first Colour flag item, true.
    EXPECT_EQ(GetValueListStrings(&kProgram, QStringLiteral("Colour"), manual),
              (QStringList{"red", "green"}));
    EXPECT_TRUE(manual);

    manual = true;
    // A type with a flag but no values gives an empty list, and the flag is still written, as
    // false.
    EXPECT_EQ(GetValueListStrings(&kProgram, QStringLiteral("Size"), manual), QStringList());
    EXPECT_FALSE(manual);
}

TEST(ValueListStrings, UnlistedTypeOrNoProgramLeavesTheFlag) {
    for (bool flag : {false, true}) {
        // For an unknown type, no program, or texts that are JSON null, the result is empty and
        // the flag keeps the value it had on entry; both starting values are tried.
        bool manual = flag;
        EXPECT_TRUE(GetValueListStrings(&kProgram, QStringLiteral("Unknown"), manual).isEmpty());
        EXPECT_EQ(manual, flag);
        EXPECT_TRUE(GetValueListStrings(nullptr, QStringLiteral("Colour"), manual).isEmpty());
        EXPECT_EQ(manual, flag);
        const ProgramValueListTexts nullTexts{QStringLiteral("null"), QStringLiteral("null")};
        EXPECT_TRUE(GetValueListStrings(&nullTexts, QStringLiteral("Colour"), manual).isEmpty());
        EXPECT_EQ(manual, flag);
    }
}

TEST(ValueListStrings, DamagedTextRaisesAClearError) {
    bool manual = false;
    // The cases are a truncated items array, a second text that is an array instead of an object,
    // and Values given as a string instead of a list; each must throw EJsonError.
    const ProgramValueListTexts damaged[] = {
        {QStringLiteral("{\"items\":["), QString()},
        {QString(), QStringLiteral("[1]")},
        {QStringLiteral("{\"items\":[{\"Values\":\"red\"}]}"), QString()},
    };
    for (const auto& program : damaged)
        EXPECT_THROW(GetValueListStrings(&program, QStringLiteral("Colour"), manual), json::EJsonError);
}

TEST(CaseHelperPlaceholders, KeepNoState) {
    AddFileToFileStateList(nullptr);
    EXPECT_FALSE(IsFileMarkedAsDone(nullptr));
    EXPECT_FALSE(IsFileMarkedAsChanged(nullptr));
    EXPECT_FALSE(TPhotosEncodeDecode::IsMobile(QStringLiteral("mobile://x.jpg")));
    EXPECT_EQ(TPhotosEncodeDecode::PhotoFileName(QStringLiteral("portal://x.jpg")), QString());
    QString uri = QStringLiteral("mobile://x.jpg");
    // SetToPortalURI leaves the passed string unchanged.
    TPhotosEncodeDecode::SetToPortalURI(uri);
    EXPECT_EQ(uri, QStringLiteral("mobile://x.jpg"));
    TPhotosEncodeDecode coder;
    coder.FromString(QStringLiteral("abc"));
    EXPECT_EQ(coder.ToString(), QString());
    EXPECT_EQ(coder.data, nullptr);
}

} // namespace
} // namespace vorn
