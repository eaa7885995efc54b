/*
 * Checks the JSON reader that stops after the first value, by itself and against the reader that
 * takes a whole document. Nested wraps a text in brackets and Accepts turns a parse into yes or
 * no, so both readers can be run over the same texts around kJsonMaxDepth and their answers
 * compared.
 */
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vuri/resource/BoundedJson.h"

namespace {

std::string Nested(int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

// A depth refusal arrives as std::runtime_error. nlohmann's parse_error does not derive from that,
// so a syntax error escapes and fails the test instead of counting as a refusal.
bool Accepts(const std::function<nlohmann::json(const std::string&)>& parse, const std::string& text) {
    try {
        parse(text);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

TEST(ParseFirstBoundedJsonValue, StopsAfterTheFirstValue) {
    EXPECT_EQ(Vuri::ParseFirstBoundedJsonValue(R"({"a": [1, 2]} {"b": 3} trailing)"),
              nlohmann::json::parse(R"({"a": [1, 2]})"));
    EXPECT_EQ(Vuri::ParseFirstBoundedJsonValue("  7 8"), 7);
    EXPECT_THROW(Vuri::ParseFirstBoundedJsonValue(""), nlohmann::json::parse_error);
    EXPECT_THROW(Vuri::ParseFirstBoundedJsonValue("{\"a\": // comment\n 1}"), nlohmann::json::parse_error);
    EXPECT_THROW(Vuri::ParseFirstBoundedJsonValue("{\"a\": "), nlohmann::json::parse_error);
}

// Both readers draw the nesting bound at the same depth, whatever sits innermost.
TEST(ParseFirstBoundedJsonValue, NestingBoundMatchesTheWholeDocumentReader) {
    const auto whole = [](const std::string& text) { return Vuri::ParseBoundedJson(text, false); };
    const auto first = [](const std::string& text) { return Vuri::ParseFirstBoundedJsonValue(text); };
    for (int depth : {Vuri::kJsonMaxDepth - 1, Vuri::kJsonMaxDepth, Vuri::kJsonMaxDepth + 1, Vuri::kJsonMaxDepth + 2}) {
        for (const std::string& inner :
             {std::string(), std::string("1"), std::string("{}"), std::string("{\"k\": 1}")}) {
            // An object inside adds a level of its own: depth 3 around "{}" nests four deep.
            const std::string text = Nested(depth, inner);
            EXPECT_EQ(Accepts(first, text), Accepts(whole, text)) << depth << " " << inner;
        }
    }
    // Agreement alone would also hold for two readers that accept everything, so one accepted and
    // one refused depth are pinned.
    EXPECT_TRUE(Accepts(first, Nested(Vuri::kJsonMaxDepth - 1, "1")));
    EXPECT_FALSE(Accepts(first, Nested(Vuri::kJsonMaxDepth + 2, "1")));
}

}  // namespace
