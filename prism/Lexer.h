#pragma once

// The lexer of the template language's expression layer: the text inside a substitution's braces or a
// directive's parentheses becomes a list of tokens that always ends with one EndOfInput token.
//
// Character classes are plain ASCII; a byte of 0x80 or above belongs to no class and is refused. Keywords are
// recognised as prefixes, not whole words: "index" is `In` followed by the identifier "dex". The one
// exemption is a word beginning "include", which stays a single identifier. ";" is skipped. String literals
// have no escapes and keep line breaks; one left open at the end of the text disappears with what it
// collected. A "." directly followed by another "." never joins a number, so "10..20" is a range.
//
// Any character the language does not know, a lone "." and an undoubled "&" or vertical bar throw
// prism::SyntaxError "Unexpected character " followed by that character. Number texts are not converted
// here (the parser does that), so nothing else fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace prism::lexer {

// The numbering is part of the contract: hosts and diagnostics see these values.
enum class TokenType : std::uint32_t {
    Identifier = 0,
    Integer = 1,
    Float = 2,
    LeftParen = 3,
    RightParen = 4,
    LeftBracket = 5,
    RightBracket = 6,
    Comma = 7,
    Or = 8,
    And = 9,
    Equal = 10,
    Assign = 11,
    Not = 12,
    Plus = 13,
    Minus = 14,
    Star = 15,
    Slash = 16,
    In = 17,
    String = 18,
    If = 19,
    Then = 20,
    Else = 21,
    ElseIf = 22,
    Range = 23,
    True = 24,
    False = 25,
    EndOfInput = 26,
};

struct Token {
    TokenType type = TokenType::EndOfInput;
    std::string value;  // the token's text: the name, the digits, the operator, the string's contents

    bool operator==(const Token&) const = default;
};

// A lexer serves one call of tokenize().
class Lexer {
public:
    explicit Lexer(std::string text) : source(std::move(text)) {}

    // The whole token list of the source, ending with EndOfInput. Throws prism::SyntaxError.
    std::vector<Token> tokenize();

    // Reads the run of letters, digits and "_" at the position and moves past it.
    std::string parseIdentifier();

    // Reads the digits at the position. With `is_float` given, one "." that is not directly followed by
    // another "." is taken too and *is_float is set. Moves past the returned text.
    std::string parseNumber(bool* is_float);

    // The character after the current one, or 0 when there is none.
    char peek() const;

    // True when NONE of the keywords "in", "if", "else", "elseif", "then", "true", "false" begins at the
    // position: true means an identifier may start here.
    static bool isKeyWord(const std::string& source, std::size_t position);

    std::string source;
    std::size_t position = 0;
};

}  // namespace prism::lexer
