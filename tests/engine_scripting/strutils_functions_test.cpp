// The text functions behind the StrUtils library's routines.

#include "engine/scripting/lib_strutils.h"
#include "script_runner.h"

#include <limits>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using namespace strutils;

// Text variants ignore case and Str variants match it; Starts and Ends take the part first and the
// whole second (StartsText("HEL", "hello") holds); an empty part counts as found at the start and
// end, while Contains reports it absent; case folding covers 'ü', but 'ß' does not match "SS".
TEST(StrUtilsFunctions, TestsWithAndWithoutCase) {
    const struct {
        bool (*f)(const QString&, const QString&);
        const char *name, *a, *b;
        bool expected;
    } cases[] = {
        {ContainsText, "ContainsText", "Hello World", "WORLD", true},
        {ContainsText, "ContainsText", "Hello", "", false},
        {ContainsText, "ContainsText", "", "x", false},
        {ContainsStr, "ContainsStr", "Hello World", "WORLD", false},
        {ContainsStr, "ContainsStr", "Hello World", "World", true},
        {ContainsStr, "ContainsStr", "Hello", "", false},
        {StartsText, "StartsText", "HEL", "hello", true},
        {StartsText, "StartsText", "", "hello", true},
        {StartsText, "StartsText", "hello!", "hello", false},
        {StartsStr, "StartsStr", "HEL", "hello", false},
        {StartsStr, "StartsStr", "hel", "hello", true},
        {StartsStr, "StartsStr", "", "", true},
        {EndsText, "EndsText", "LO", "hello", true},
        {EndsText, "EndsText", "", "hello", true},
        {EndsText, "EndsText", "xhello", "hello", false},
        {EndsStr, "EndsStr", "LO", "hello", false},
        {EndsStr, "EndsStr", "lo", "hello", true},
        {EndsStr, "EndsStr", "", "hello", true},
        {ContainsText, "ContainsText non-ASCII", "Grüße", "ÜSS", false},
        {ContainsText, "ContainsText non-ASCII", "GRÜSSE", "üss", true},
    };
    // The literals hold UTF-8, hence fromUtf8 for the non-ASCII cases.
    for (const auto& c : cases)
        EXPECT_EQ(c.f(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.name << " " << c.a << " " << c.b;
}

// Str matches case and Text ignores it, beyond ASCII too ('ä' matches 'Ä'); matches are taken left
// to right without overlap ("aaaa" with "aa" gives two), and an empty pattern leaves the text as
// it is.
TEST(StrUtilsFunctions, Replacement) {
    EXPECT_EQ(ReplaceText("aXbxc", "x", "yy"), "ayybyyc");
    EXPECT_EQ(ReplaceStr("aXbxc", "x", "yy"), "aXbyyc");
    EXPECT_EQ(ReplaceStr("aaa", "a", "aa"), "aaaaaa"); // no rescanning of replacements
    EXPECT_EQ(ReplaceStr("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(ReplaceStr("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceText("ÄbäB", "ä", "-"), "-b-B");
    // Ten thousand replacements of ten thousand characters each: refused
    // before the text of gigabytes is built.
    const QString text(10000, u'a');
    // The result would hold 10,000 × 10,000 = 100,000,000 characters.
    const QString replacement(10000, u'b');
    EXPECT_THROW(ReplaceStr(text, "a", replacement), EOutOfMemory);
    EXPECT_THROW(ReplaceText(text, "A", replacement), EOutOfMemory);
}

// A count of zero or less gives an empty string, as does any count of an empty string; "ab"
// repeated 2,147,483,647 times needs more characters than a 32-bit length holds, so it throws.
TEST(StrUtilsFunctions, RepetitionReversalAndSplicing) {
    EXPECT_EQ(DupeString("ab", 3), "ababab");
    EXPECT_EQ(DupeString("ab", 0), "");
    EXPECT_EQ(DupeString("ab", -1), "");
    EXPECT_EQ(DupeString("", 1000000000), "");
    EXPECT_THROW(DupeString("ab", std::numeric_limits<std::int32_t>::max()), Exception);
    EXPECT_EQ(ReverseString("abc"), "cba");
    EXPECT_EQ(ReverseString(""), "");
    // StuffString(text, start, length, sub) is 1-based: start 3 with length 2 replaces "cd"; start
    // 0 with length 2 removes only 'a'; a start past the end appends sub; a negative length
    // removes nothing.
    const struct {
        const char* text;
        std::int32_t start, length;
        const char *sub, *expected;
    } stuff[] = {
        {"abcdef", 3, 2, "XY", "abXYef"},       {"abcdef", 1, 0, "X", "Xabcdef"},
        {"abcdef", 7, 0, "X", "abcdefX"},       {"abcdef", 10, 2, "X", "abcdefX"},
        {"abcdef", 0, 2, "X", "Xbcdef"},        {"abc", 1, -1, "X", "Xabc"},
        {"abc", 2147483647, 5, "X", "abcXabc"}, // the rest's start wraps in 32 bits, as the platform adds
    };
    for (const auto& c : stuff)
        EXPECT_EQ(StuffString(c.text, c.start, c.length, c.sub), c.expected) << c.text << " " << c.start;
}

// Both versions agree here: a start of 0 or below acts as 1 without shortening the count, a count
// past the end stops at the end, a start past the end or a count of 0 or below gives nothing, and
// a count of 2,147,483,647 does not overflow.
TEST(StrUtilsFunctions, PartsByCharacterAndByByte) {
    const struct {
        std::int32_t start, count;
        const char* expected;
    } mid[] = {{2, 3, "bcd"}, {0, 2, "ab"}, {-5, 2, "ab"}, {6, 5, "f"},
               {7, 1, ""},    {2, 0, ""},   {2, -1, ""},   {1, 2147483647, "abcdef"}};
    for (const auto& c : mid) {
        EXPECT_EQ(MidStr("abcdef", c.start, c.count), c.expected) << c.start << " " << c.count;
        EXPECT_EQ(MidBStr("abcdef", c.start, c.count), QByteArray(c.expected)) << c.start << " " << c.count;
    }
    // Counts beyond the length give the whole text; counts of 0 or below give an empty one.
    EXPECT_EQ(LeftStr("abc", 2), "ab");
    EXPECT_EQ(LeftStr("abc", 5), "abc");
    EXPECT_EQ(LeftStr("abc", -1), "");
    EXPECT_EQ(RightStr("abc", 2), "bc");
    EXPECT_EQ(RightStr("abc", 5), "abc");
    EXPECT_EQ(RightStr("abc", 0), "");
    EXPECT_EQ(LeftBStr("abc", 2), "ab");
    EXPECT_EQ(RightBStr("abc", 1), "c");
}

// PosEx(sub, text, offset) returns the 1-based position of the first case-sensitive match starting
// at or after offset, which defaults to 1; offset 0, an offset past the end, an empty sub or an
// empty text give 0.
TEST(StrUtilsFunctions, PosEx) {
    EXPECT_EQ(PosEx("o", "Hello World", 6), 8);
    EXPECT_EQ(PosEx("lo", "Hello World", 5), 0); // the only "lo" starts at 4
    EXPECT_EQ(PosEx("lo", "Hello World"), 4);
    EXPECT_EQ(PosEx("lo", "Hello World", 0), 0);
    EXPECT_EQ(PosEx("", "Hello World"), 0);
    EXPECT_EQ(PosEx("lo", ""), 0);
    EXPECT_EQ(PosEx("lo", "Hello World", 12), 0);
    EXPECT_EQ(PosEx("d", "Hello World", 11), 11);
    EXPECT_EQ(PosEx("LO", "Hello World"), 0);
}

// Soundex keeps the first character upper-cased, codes the rest and pads with zeros to the given
// length ("Lee" to 6 gives "L00000"); a leading digit is kept as it is, and an empty text or
// length 0 gives an empty code.
TEST(StrUtilsFunctions, SoundCodes) {
    const struct {
        const char* text;
        std::int32_t length;
        const char* code;
    } cases[] = {{"Robert", 4, "R163"},  {"Rupert", 4, "R163"},        {"Tymczak", 4, "T522"},
                 {"Pfister", 4, "P236"}, {"Rubin", 4, "R150"},         {"", 4, ""},
                 {"Robert", 1, "R"},     {"Lee", 6, "L00000"},         {"ashcraft", 4, "A261"},
                 {"1abc", 4, "1120"},    {"Robert", 10, "R163000000"}, {"Robert", 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Soundex(c.text, c.length), c.code) << c.text << " " << c.length;
}

TEST(StrUtilsFunctions, PackedSoundCodesDecodeBack) {
    // With length 1 the value is the first letter's offset from 'A' times 9 plus 1: for 'R', (82 −
    // 65) × 9 + 1 = 154.
    EXPECT_EQ(SoundexInt("Robert", 1), (82 - 65) * 9 + 1);
    for (const std::int32_t length : {1, 2, 4, 8})
        EXPECT_EQ(DecodeSoundexInt(SoundexInt("Robert", length)), Soundex("Robert", length)) << length;
    EXPECT_EQ(DecodeSoundexInt(SoundexInt("Robert", 4)), "R163");
    EXPECT_EQ(DecodeSoundexInt(SoundexInt("Robert", 2)), "R1");
    EXPECT_EQ(SoundexInt("", 4), 0);
    // SoundexWord packs the four-character code into 16 bits, and decoding gives "R163" back.
    EXPECT_EQ(SoundexWord("Robert"), 21752);
    EXPECT_EQ(DecodeSoundexWord(21752), "R163");
    EXPECT_EQ(DecodeSoundexWord(21752 + 0x10000), "R163"); // only the low 16 bits
    EXPECT_EQ(SoundexWord(""), 0);
    // Values no packing produced still decode without failing.
    EXPECT_EQ(DecodeSoundexInt(-1).size(), 1);
    EXPECT_FALSE(DecodeSoundexInt(std::numeric_limits<std::int32_t>::max()).isEmpty());
    EXPECT_EQ(DecodeSoundexWord(-1).size(), 4);
}

// Compare orders by code, "R163" before "T522"; SoundexSimilar compares codes of length 4 unless
// told otherwise, and "Rubin" ("R150") shares only "R1" with "Robert".
TEST(StrUtilsFunctions, SoundComparisons) {
    EXPECT_EQ(SoundexCompare("Robert", "Rupert"), 0);
    EXPECT_LT(SoundexCompare("Robert", "Tymczak"), 0);
    EXPECT_GT(SoundexCompare("Tymczak", "Robert"), 0);
    EXPECT_FALSE(SoundexSimilar("Robert", "Rubin"));
    EXPECT_TRUE(SoundexSimilar("Robert", "Rupert"));
    EXPECT_TRUE(SoundexSimilar("Robert", "Rubin", 2));
}

// Every byte is a delimiter except the 10 ASCII digits and 52 ASCII letters, 194 in all; '_' and
// bytes above 127 count as delimiters.
TEST(StrUtilsFunctions, WordDelimiters) {
    int delimiters = 0;
    for (int b = 0; b < 256; ++b)
        delimiters += IsWordDelimiter(std::uint8_t(b));
    EXPECT_EQ(delimiters, 256 - 10 - 26 - 26);
    EXPECT_FALSE(IsWordDelimiter('q'));
    EXPECT_TRUE(IsWordDelimiter('_'));
    EXPECT_TRUE(IsWordDelimiter(0xE9));
}

TEST(StrUtilsFunctions, SearchBuf) {
    const QByteArray buf = "abc abc";
    const struct {
        const char* name;
        std::int32_t length, selStart, selLength;
        const char* text;
        std::uint8_t options;
        const char* expected;
    } cases[] = {
        {"down after the selection", 7, 0, 3, "abc", kSearchDown, "abc"},
        {"down from the start", 7, 0, 0, "abc", kSearchDown, "abc abc"},
        {"up before the selection", 7, 5, 0, "abc", 0, "abc abc"},
        {"up before the buffer", 7, 1, 0, "abc", 0, ""},
        {"up from beyond the last fit", 7, 7, 0, "abc", 0, "abc"},
        {"case ignored", 7, 0, 0, "ABC", kSearchDown, "abc abc"},
        {"case matched", 7, 0, 0, "ABC", kSearchDown | kSearchMatchCase, ""},
        {"length cuts the search", 6, 1, 0, "abc", kSearchDown, ""},
        {"length beyond the text", 100, 1, 0, "abc", kSearchDown, "abc"},
        {"zero length", 0, 0, 0, "abc", kSearchDown, ""},
        {"empty search", 7, 0, 0, "", kSearchDown, ""},
        {"start outside", 7, 8, 0, "abc", kSearchDown, ""},
        {"negative start", 7, -1, 0, "abc", kSearchDown, ""},
        {"part of a word", 7, 0, 0, "bc", kSearchDown, "bc abc"},
        {"whole word only", 7, 0, 0, "bc", kSearchDown | kSearchWholeWord, ""},
        {"whole word", 7, 1, 0, "abc", kSearchDown | kSearchWholeWord, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchBuf(buf, c.length, c.selStart, c.selLength, c.text, c.options),
                  QByteArray(c.expected))
            << c.name;
    // The result runs to the end of the buffer, up to a zero byte.
    EXPECT_EQ(SearchBuf(QByteArray("ab\0cd", 5), 5, 0, 0, "b", kSearchDown), "b");
    // Upper-casing follows the code page beyond ASCII: e acute matches E acute.
    EXPECT_EQ(SearchBuf(QByteArray("x\xE9y"), 3, 0, 0, "\xC9", kSearchDown), QByteArray("\xE9y"));
}

} // namespace
} // namespace vorn::test
