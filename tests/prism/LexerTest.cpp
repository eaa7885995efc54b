#include "prism/Lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prism/Errors.h"
#include "tests/prism/support/ExpressionRows.h"

namespace {

using prism::lexer::Lexer;
using prism::lexer::Token;
using prism::lexer::TokenType;

TEST(PrismLexer, TokenizesEveryRowOfTheTable) {
    for (const auto& row : prism_rows::lexer_rows()) {
        SCOPED_TRACE("source: \"" + row.source + "\"");
        std::vector<Token> expected = row.tokens;
        expected.push_back(Token{TokenType::EndOfInput, ""});
        Lexer lexer(row.source);
        EXPECT_EQ(lexer.tokenize(), expected);
        EXPECT_EQ(lexer.position, row.source.size());
    }
}

TEST(PrismLexer, RefusesUnknownCharactersNamingThem) {
    for (const auto& row : prism_rows::lexer_failure_rows()) {
        SCOPED_TRACE("source: \"" + row.source + "\"");
        Lexer lexer(row.source);
        try {
            lexer.tokenize();
            ADD_FAILURE() << "tokenized";
        } catch (const prism::SyntaxError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Unexpected character ") + row.character);
        }
    }
}

TEST(PrismLexer, KeywordTestAnswersWhetherNoKeywordStartsAtThePosition) {
    struct Row {
        const char* source;
        std::size_t position;
        bool no_keyword;
    };
    const Row rows[] = {
        {"index", 0, false}, {"index", 1, true}, {"xif", 1, false}, {"else", 0, false},   {"elsif", 0, true},
        {"the", 0, true},    {"then", 0, false}, {"fals", 0, true}, {"falsey", 0, false}, {"i", 0, true},
        {"", 0, true},       {"a in", 2, false}, {"a in", 3, true}, {"tru", 0, true},     {"true", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.source) + " at " + std::to_string(row.position));
        EXPECT_EQ(Lexer::isKeyWord(row.source, row.position), row.no_keyword);
    }
}

TEST(PrismLexer, NumberAndIdentifierReadersStopWhereTheirRunEnds) {
    struct Row {
        const char* source;
        bool with_flag;
        const char* text;
        bool is_float;
    };
    const Row numbers[] = {
        {"12+3", true, "12", false}, {"1.5.7", true, "1.5", true}, {"2..3", true, "2", false}, {"2.", true, "2.", true},
        {"7.25", false, "7", false}, {"4\xc3", true, "4", false},  {"x", true, "", false},
    };
    for (const Row& row : numbers) {
        SCOPED_TRACE(row.source);
        Lexer lexer(row.source);
        bool is_float = false;
        EXPECT_EQ(lexer.parseNumber(row.with_flag ? &is_float : nullptr), row.text);
        EXPECT_EQ(is_float, row.is_float);
        EXPECT_EQ(lexer.position, std::string(row.text).size());
    }

    Lexer lexer("ab_9\xc3z");
    EXPECT_EQ(lexer.parseIdentifier(), "ab_9");
    EXPECT_EQ(lexer.position, 4u);
}

TEST(PrismLexer, PeekAnswersTheCharacterAfterTheCurrentOne) {
    Lexer lexer("ab");
    EXPECT_EQ(lexer.peek(), 'b');
    lexer.position = 1;
    EXPECT_EQ(lexer.peek(), '\0');
    lexer.position = 2;
    EXPECT_EQ(lexer.peek(), '\0');
}

TEST(PrismLexer, TokenTypesKeepTheirNumbering) {
    const std::pair<TokenType, unsigned> rows[] = {
        {TokenType::Identifier, 0}, {TokenType::Float, 2},  {TokenType::Comma, 7},       {TokenType::Or, 8},
        {TokenType::Assign, 11},    {TokenType::Slash, 16}, {TokenType::String, 18},     {TokenType::ElseIf, 22},
        {TokenType::Range, 23},     {TokenType::False, 25}, {TokenType::EndOfInput, 26},
    };
    for (const auto& [type, value] : rows) {
        EXPECT_EQ(static_cast<std::uint32_t>(type), value);
    }
    static_assert(sizeof(TokenType) == 4);
}

}  // namespace
