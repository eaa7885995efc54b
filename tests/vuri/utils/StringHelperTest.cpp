// The engine's string, text and math utilities.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/utils/StringHelper.h"
#include "vuri/utils/TextUtils.h"
#include "vuri/utils/VuriMath.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(StringHelperTest, SplitKeepsEmptyPiecesAndTheRest) {
    struct Case {
        std::string text;
        std::string delimiter;
        Pieces expected;
    };
    // Every delimiter found adds a piece, so a delimiter at either end gives an empty one. Matches
    // do not overlap: in "aaa" the first "aa" is consumed and the search goes on at index 2,
    // leaving "a".
    const Case cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {",a,", ",", {"", "a", ""}},
        {"a = b = c", " = ", {"a", "b", "c"}},
        {"a==b", "==", {"a", "b"}},
        {"aaa", "aa", {"", "a"}},
        {"no delimiter", ";", {"no delimiter"}},
        {"abc", "", {"abc"}},  // empty delimiter: the input, whole
        {"", "", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringHelper::Split(c.text, c.delimiter), c.expected) << c.text << " / " << c.delimiter;
        EXPECT_EQ(StringHelper::Split(c.text.c_str(), c.delimiter), c.expected) << "literal form: " << c.text;
        // The views point into c.text, which outlives them; they are copied into strings to be
        // compared with the expected pieces.
        std::vector<std::string_view> views = StringHelper::Split(std::string_view(c.text), c.delimiter);
        EXPECT_EQ(Pieces(views.begin(), views.end()), c.expected) << "view form: " << c.text;
    }
}

TEST(StringHelperTest, StripRemovesOccurrencesFormedByErasure) {
    struct Case {
        std::string text, delimiter, expected;
    };
    // In "aabb" removing the middle "ab" joins the outer letters into a new "ab", which is removed
    // as well, so nothing remains.
    const Case cases[] = {
        {"aabb", "ab", ""},  {"\"abc\"", "\"", "abc"}, {"#FF#00", "#", "FF00"},
        {"xyz", "q", "xyz"}, {"xyz", "", "xyz"},  // empty delimiter: the input
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringHelper::Strip(c.text, c.delimiter), c.expected) << c.text;
    }
}

TEST(StringHelperTest, ReplaceDoesNotRescanInsertedText) {
    // The search resumes after the inserted text; looking at it again would find another "a" each
    // time and never finish.
    EXPECT_EQ(StringHelper::Replace("aXa", "a", "aa"), "aaXaa");
    EXPECT_EQ(StringHelper::Replace("abc", "", "z"), "abc");
    std::string text = "1.2.3";
    StringHelper::ReplaceOriginal(text, ".", "::");
    EXPECT_EQ(text, "1::2::3");
}

TEST(StringHelperTest, Predicates) {
    EXPECT_TRUE(StringHelper::StartsWith("abcdef", "abc"));
    EXPECT_TRUE(StringHelper::StartsWith("abcdef", std::string("ab\0zz", 5)));  // prefix ends at its NUL
    EXPECT_FALSE(StringHelper::StartsWith("ab", "abc"));
    EXPECT_TRUE(StringHelper::Contains("abc", ""));
    EXPECT_TRUE(StringHelper::EndsWith("abc", ""));
    EXPECT_TRUE(StringHelper::EndsWith("abc", "bc"));
    EXPECT_FALSE(StringHelper::EndsWith("bc", "abc"));
    // Empty text passes because no character breaks the rule, so callers that need a number must
    // check for emptiness themselves.
    EXPECT_TRUE(StringHelper::HasOnlyDigits(""));
    EXPECT_TRUE(StringHelper::HasOnlyDigits("0123456789"));
    EXPECT_FALSE(StringHelper::HasOnlyDigits("12a"));
    EXPECT_FALSE(StringHelper::HasOnlyDigits("1\xD9\xA3"));  // a non-ASCII digit is no digit
    EXPECT_TRUE(StringHelper::IEquals("HeLLo", "hello"));
    EXPECT_FALSE(StringHelper::IEquals("hello", "hell"));
    EXPECT_EQ(StringHelper::BoolStr(true), "true");
    EXPECT_EQ(StringHelper::BoolStr(false), "false");
}

TEST(StringHelperTest, HexAndOffsets) {
    struct Case {
        const char* text;
        bool hex;
        bool offset;
    };
    // An offset is either a single decimal digit or a prefixed hex number: "7" qualifies, but "10"
    // has two digits and no prefix. The prefix alone is neither.
    const Case cases[] = {
        {"7", false, true},   {"0x1f", true, true},   {"0X1F", true, true}, {"10", false, false},
        {"0x", false, false}, {"0x1g", false, false}, {"", false, false},   {"x12", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringHelper::IsValidHex(std::string(c.text)), c.hex) << c.text;
        EXPECT_EQ(StringHelper::IsValidHex(std::string_view(c.text)), c.hex) << c.text;
        EXPECT_EQ(StringHelper::IsValidOffset(std::string(c.text)), c.offset) << c.text;
        EXPECT_EQ(StringHelper::IsValidOffset(std::string_view(c.text)), c.offset) << c.text;
    }
    // The string form measures up to the first NUL.
    EXPECT_TRUE(StringHelper::IsValidHex(std::string("0x1f\0zz", 7)));
    // The view form counts all seven characters, so the NUL is checked too and is not a hex digit.
    EXPECT_FALSE(StringHelper::IsValidHex(std::string_view("0x1f\0zz", 7)));

    // Digits are taken in pairs from the left, and an odd last digit forms a byte alone: "0a"
    // gives 0x0A, then "1" gives 0x01.
    EXPECT_EQ(StringHelper::HexToBytes("0a1"), (std::vector<std::uint8_t>{0x0A, 0x01}));
    // A pair that is not hex still yields a zero byte, so the output length does not reveal bad
    // input.
    EXPECT_EQ(StringHelper::HexToBytes("ffzz"), (std::vector<std::uint8_t>{0xFF, 0x00}));
    EXPECT_EQ(StringHelper::BytesToHex({0x00, 0xAB, 0x7F}), "00ab7f");
    // Base 0 takes the base from the prefix, here hexadecimal.
    EXPECT_EQ(StringHelper::StrToL("0x10", 0), 16u);
    EXPECT_EQ(StringHelper::StrToL("777", 8), 511u);
    // Text without digits gives 0 and does not throw, so it looks the same as a real zero.
    EXPECT_EQ(StringHelper::StrToL("junk", 10), 0u);
}

TEST(StringHelperTest, ImplodeDropsLeadingEmptyPieces) {
    std::vector<std::string> leading{"", "a"};
    // No separator is written for the leading empty piece, so joining does not undo Split for text
    // that starts with the delimiter.
    EXPECT_EQ(StringHelper::Implode(leading, ","), "a");
    std::vector<std::string> middle{"a", "", "b"};
    EXPECT_EQ(StringHelper::Implode(middle, ","), "a,,b");
    std::vector<std::string> none;
    EXPECT_EQ(StringHelper::Implode(none, ","), "");
}

TEST(StringHelperTest, SprintfFormatsLongResultsWhole) {
    EXPECT_EQ(StringHelper::Sprintf("CVars.%s.%d", "gTint", 3), "CVars.gTint.3");
    EXPECT_EQ(StringHelper::Sprintf("%s", ""), "");
    // Longer than the usual 32,768-byte buffer: formatted in full, not cut and not overflowing.
    const std::string longText(70000, 'x');
    const std::string result = StringHelper::Sprintf("[%s]%d", longText.c_str(), 42);
    // The four extra characters are the two brackets and the two digits of 42.
    ASSERT_EQ(result.size(), longText.size() + 4);
    EXPECT_EQ(result.front(), '[');
    EXPECT_EQ(result.substr(result.size() - 3), "]42");
    // These two sizes straddle the buffer limit: 32,767 characters and the terminator fill it
    // exactly, while 32,768 need one byte more.
    EXPECT_EQ(StringHelper::Sprintf("%s", std::string(32767, 'y').c_str()).size(), 32767u);
    EXPECT_EQ(StringHelper::Sprintf("%s", std::string(32768, 'y').c_str()).size(), 32768u);
}

TEST(TextUtilsTest, SplitTextHonoursQuotes) {
    const std::string text = "a b \"c d\" ";
    EXPECT_EQ(Vuri::splitText(text, ' ', false), (Pieces{"a", "b", "c d"}));
    EXPECT_EQ(Vuri::splitText(text, ' ', true), (Pieces{"a", "b", "\"c d\""}));
    // Runs of separators collapse and the ends add nothing, unlike Split above, which keeps empty
    // pieces.
    EXPECT_EQ(Vuri::splitText("  x   y ", ' ', false), (Pieces{"x", "y"}));
    // An empty quoted piece is dropped, and a quote that is never closed stays in the text.
    EXPECT_EQ(Vuri::splitText("\"\" \"q", ' ', false), (Pieces{"\"q"}));
    // Quotes inside a word still protect the space between them, but they are kept even with the
    // flag off, because they do not enclose the whole piece.
    EXPECT_EQ(Vuri::splitText("a\"b c\"d e", ' ', false), (Pieces{"a\"b c\"d", "e"}));
    EXPECT_EQ(Vuri::splitText("", ' ', false), Pieces{});
    EXPECT_EQ(Vuri::toLowerCase("MiXeD 123"), "mixed 123");
}

TEST(MathTest, ClampHashCombineAndIsNumber) {
    // With the bounds reversed the last argument wins: 5 is raised to 10 and then cut to 0.
    EXPECT_EQ(Vuri::Math::clamp(5, 10, 0), 0.0f);
    EXPECT_EQ(Vuri::Math::clamp(-1, 0, 1), 0.0f);
    EXPECT_EQ(Vuri::Math::clamp(0.5f, 0, 1), 0.5f);
    // NaN passes through unclamped, and it needs isnan because it never compares equal, even to
    // itself.
    EXPECT_TRUE(std::isnan(Vuri::Math::clamp(NAN, 0, 1)));
    EXPECT_EQ(Vuri::Math::HashCombine(0, 0), 0x517CC1B727220A95ULL);
    // The first argument is the one shifted, so the order of arguments matters: here 1 adds 64 and
    // 0 to the sum before the XOR.
    EXPECT_EQ(Vuri::Math::HashCombine(1, 2), 1ULL ^ (2ULL + 0x517CC1B727220A95ULL + (1ULL << 6) + (1ULL >> 2)));
    // All ones make the sum overflow, which wraps modulo 2^64 because the operands are unsigned.
    EXPECT_EQ(Vuri::Math::HashCombine(~0ULL, ~0ULL),
              ~0ULL ^ (~0ULL + 0x517CC1B727220A95ULL + (~0ULL << 6) + (~0ULL >> 2)));

    struct Case {
        const char* text;
        bool isFloat;
        bool isInt;
    };
    // Blanks around the number are ignored, a carriage return included, but blanks inside it are
    // not, and the whole text must be used up. "99999999999" is too large for a 32-bit int and so
    // counts only as a float.
    const Case cases[] = {
        {"5", true, true},    {"5.5", true, false},  {"  -3 \r", true, true},      {"+7", true, true},
        {"1e3", true, false}, {"", false, false},    {"   ", false, false},        {"abc", false, false},
        {"5x", false, false}, {"1 2", false, false}, {"99999999999", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vuri::Math::IsNumber<float>(c.text), c.isFloat) << '"' << c.text << '"';
        EXPECT_EQ(Vuri::Math::IsNumber<int>(c.text), c.isInt) << '"' << c.text << '"';
    }
}

}  // namespace
