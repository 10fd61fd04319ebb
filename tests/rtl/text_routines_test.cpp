/*
 * Tests the text routines. It covers ASCII-only case mapping beside full case mapping that keeps
 * lengths, and ordinal comparisons that return the difference of the first unequal code units or
 * of the lengths. It also covers locale comparisons that return only signs, trimming of control
 * characters and blanks, and identifier checks.
 */
#include "platform/rtl/text_routines.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(TextRoutines, AsciiCaseMappingLeavesOtherLetters) {
    EXPECT_EQ(UpperCase(u"abc\u00e9z1"), QStringLiteral("ABC\u00e9Z1"));
    EXPECT_EQ(LowerCase(u"ABC\u00c9Z1"), QStringLiteral("abc\u00c9z1"));
}

TEST(TextRoutines, FullCaseMappingKeepsTheLength) {
    EXPECT_EQ(AnsiUpperCase(u"abc\u00e9"), QStringLiteral("ABC\u00c9"));
    EXPECT_EQ(AnsiLowerCase(u"\u0141\u00c9X"), QStringLiteral("\u0142\u00e9x"));
    // Sharp s has no one-letter upper case: it stays.
    EXPECT_EQ(AnsiUpperCase(u"stra\u00dfe"), QStringLiteral("STRA\u00dfE"));
    // A supplementary letter (Deseret) maps as a pair; a lone surrogate is kept.
    EXPECT_EQ(AnsiUpperCase(QString::fromUtf8("\xf0\x90\x90\xa8")), QString::fromUtf8("\xf0\x90\x90\x80"));
    const QString lone(QChar(0xD800));
    EXPECT_EQ(AnsiUpperCase(lone), lone);
}

TEST(TextRoutines, OrdinalComparison) {
    // Each case gives the expected results of CompareStr and CompareText, for example 'A' - 'a' =
    // -32, or lengths 2 - 4 = -2. CompareText folds only ASCII case, so é and É still differ by
    // 32.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int str;
        int text;
    } const cases[] = {
        {u"a", u"b", -1, -1}, {u"abc", u"ab", 1, 1},          {u"ABC", u"abc", -32, 0}, {u"", u"", 0, 0},
        {u"a", u"", 1, 1},    {u"\u00e9", u"\u00c9", 32, 32}, {u"ab", u"abcd", -2, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareStr(c.a, c.b), c.str);
        EXPECT_EQ(CompareText(c.a, c.b), c.text);
    }
}

TEST(TextRoutines, LocaleComparisonGivesOnlySigns) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(AnsiCompareStr(u"apple", u"Banana", english), -1);
    EXPECT_EQ(AnsiCompareStr(u"b", u"a", english), 1);
    EXPECT_EQ(AnsiCompareStr(u"same", u"same", english), 0);
    EXPECT_NE(AnsiCompareStr(u"abc", u"ABC", english), 0);
    // AnsiCompareText ignores case under the locale, while AnsiCompareStr does not.
    EXPECT_EQ(AnsiCompareText(u"abc", u"ABC", english), 0);
    EXPECT_EQ(AnsiCompareText(u"abc", u"ABD", english), -1);
    // The C locale compares code points.
    EXPECT_EQ(AnsiCompareStr(u"apple", u"Banana", QLocale::c()), 1);
    EXPECT_EQ(AnsiCompareText(u"apple", u"Banana", QLocale::c()), -1);
}

TEST(TextRoutines, TrimRemovesControlsAndBlanks) {
    const QString text = QStringLiteral("\t\r\n x y \u0001\u00a0 \n");
    // Trimming stops at the no-break space U+00A0, which is above U+0020, so the U+0001 before it
    // stays as well.
    EXPECT_EQ(Trim(text), QStringLiteral("x y \u0001\u00a0"));
    EXPECT_EQ(TrimLeft(text), QStringLiteral("x y \u0001\u00a0 \n"));
    EXPECT_EQ(TrimRight(text), QStringLiteral("\t\r\n x y \u0001\u00a0"));
    // A text of blanks only trims to the empty string.
    EXPECT_EQ(Trim(u"  "), QString());
}

TEST(TextRoutines, ValidIdentifiers) {
    for (const char16_t* ok : {u"a", u"_x1", u"\u00e9t\u00e9", u"A_b_9"})
        EXPECT_TRUE(IsValidIdent(ok)) << QString::fromUtf16(ok).toStdString();
    // The rejected names cover an empty name, a leading digit, and a dot, a space or a hyphen
    // inside; the accepted ones show that é counts as a letter.
    for (const char16_t* bad : {u"", u"1a", u"a.b", u"a b", u"a-b"})
        EXPECT_FALSE(IsValidIdent(bad)) << QString::fromUtf16(bad).toStdString();
}

} // namespace
} // namespace vorn
