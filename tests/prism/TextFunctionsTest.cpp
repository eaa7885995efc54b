#include "prism/TextFunctions.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

struct SplitRow {
    std::string text;
    Pieces pieces;
};

TEST(TextFunctionsTest, SplitKeepsInnerEmptyPiecesButNoTrailingOne) {
    const std::vector<SplitRow> rows = {
        {"", {}},
        {",", {""}},
        {"a", {"a"}},
        {"a,", {"a"}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,,", {"a", "b", ""}},
    };
    for (const SplitRow& row : rows) {
        EXPECT_EQ(prism::gv::split(row.text, ','), row.pieces) << row.text;
    }
}

TEST(TextFunctionsTest, NewLineSplitDropsOnlyTheFinalLineFeed) {
    const std::vector<SplitRow> rows = {
        {"", {}}, {"\n", {""}}, {"a\nb", {"a", "b"}}, {"a\n\nb\n", {"a", "", "b"}}, {"a\r\n", {"a\r"}},
    };
    for (const SplitRow& row : rows) {
        EXPECT_EQ(prism::gv::new_line_split(row.text), row.pieces) << row.text;
    }
}

TEST(TextFunctionsTest, FnArgsSplitsAtCommasWithTheirWhitespaceAndDropsEmptyPieces) {
    const std::vector<SplitRow> rows = {
        {"", {}},
        {"a", {"a"}},
        {"a , b,\tc", {"a", "b", "c"}},
        {" a ,, b ", {" a", "b "}},
        {",", {}},
        {"type = x", {"type = x"}},
    };
    for (const SplitRow& row : rows) {
        EXPECT_EQ(prism::gv::fn_args(row.text), row.pieces) << row.text;
    }
}

TEST(TextFunctionsTest, ParenthesisAnswersEveryNonEmptyGroup) {
    const std::vector<SplitRow> rows = {
        {"(type=x)", {"type=x"}},
        {" (a) (b)", {"a", "b"}},
        {"()(c)", {"c"}},
        {"((a))", {"(a"}},
        {"(open", {}},
        {"", {}},
    };
    for (const SplitRow& row : rows) {
        EXPECT_EQ(prism::gv::parenthesis(row.text), row.pieces) << row.text;
    }
}

TEST(TextFunctionsTest, IlArgsReadsKeysAndOptionalValues) {
    using Items = std::map<std::string, std::optional<std::string>>;
    const std::vector<std::pair<std::string, Items>> rows = {
        {"type=x", {{"type", "x"}}},
        {"type = x", {{"type ", " x"}}},
        {"type", {{"type", std::nullopt}}},
        {"type=", {{"type", std::nullopt}}},
        {"a=1=2, b", {{"a", "1"}, {"b", std::nullopt}}},
        {"a=1, a=2", {{"a", "2"}}},
        {"a=1, a", {{"a", std::nullopt}}},
        {"=v", {{"", "v"}}},
    };
    for (const auto& [text, items] : rows) {
        EXPECT_EQ(prism::gv::il_args(text), items) << text;
    }
}

TEST(TextFunctionsTest, TrimRemovesTheSixWhitespaceCharactersAtBothEnds) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", ""}, {" \t\n\v\f\r", ""}, {"\t a b \r", "a b"}, {"x", "x"}, {"\xa0x", "\xa0x"},
    };
    for (const auto& [text, trimmed] : rows) {
        EXPECT_EQ(prism::gv::trim(text), trimmed) << text;
    }
}

// The patterns run over whole header lines; a long one must not exhaust the matcher.
TEST(TextFunctionsTest, LongTextsMatch) {
    const std::string inner(4096, 'x');
    EXPECT_EQ(prism::gv::parenthesis("(" + inner + ")"), Pieces{inner});
    EXPECT_EQ(prism::gv::fn_args(inner + " , " + inner), (Pieces{inner, inner}));
}

}  // namespace
