#include "prism/Lexer.h"

#include <array>
#include <string_view>

#include "prism/Errors.h"

namespace prism::lexer {
namespace {

// The classes are ASCII on purpose: the C library's classification would depend on the locale and is
// undefined for negative chars, which every byte of 0x80 and above is on this platform.
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr std::array<std::string_view, 7> kKeywords{"in", "if", "else", "elseif", "then", "true", "false"};

bool starts_with_at(const std::string& source, std::size_t position, std::string_view text) {
    return position <= source.size() && std::string_view(source).substr(position).starts_with(text);
}

[[noreturn]] void unexpected_character(char c) {
    throw SyntaxError(std::string("Unexpected character ") + c);
}

}  // namespace

bool Lexer::isKeyWord(const std::string& source, std::size_t position) {
    for (std::string_view keyword : kKeywords) {
        if (starts_with_at(source, position, keyword)) {
            return false;
        }
    }
    return true;
}

char Lexer::peek() const {
    return position + 1 < source.size() ? source[position + 1] : '\0';
}

std::string Lexer::parseIdentifier() {
    const std::size_t start = position;
    while (position < source.size() &&
           (is_letter(source[position]) || is_digit(source[position]) || source[position] == '_')) {
        ++position;
    }
    return source.substr(start, position - start);
}

std::string Lexer::parseNumber(bool* is_float) {
    const std::size_t start = position;
    bool dot_taken = false;
    while (position < source.size()) {
        const char c = source[position];
        if (is_digit(c)) {
            ++position;
            continue;
        }
        const bool range_follows = position + 1 < source.size() && source[position + 1] == '.';
        if (c == '.' && is_float != nullptr && !dot_taken && !range_follows) {
            dot_taken = true;
            *is_float = true;
            ++position;
            continue;
        }
        break;
    }
    return source.substr(start, position - start);
}

std::vector<Token> Lexer::tokenize() {
    std::vector<Token> tokens;
    const auto emit = [&](TokenType type, std::string text, std::size_t length) {
        tokens.push_back(Token{type, std::move(text)});
        position += length;
    };
    bool in_string = false;
    std::string literal;
    while (position < source.size()) {
        const char c = source[position];
        if (in_string) {
            if (c == '"') {
                tokens.push_back(Token{TokenType::String, std::move(literal)});
                literal.clear();
                in_string = false;
            } else {
                literal.push_back(c);
            }
            ++position;
            continue;
        }
        if (is_whitespace(c)) {
            ++position;
            continue;
        }
        if ((is_letter(c) && isKeyWord(source, position)) || c == '_') {
            tokens.push_back(Token{TokenType::Identifier, parseIdentifier()});
            continue;
        }
        if (is_digit(c)) {
            bool is_float = false;
            std::string digits = parseNumber(&is_float);
            tokens.push_back(Token{is_float ? TokenType::Float : TokenType::Integer, std::move(digits)});
            continue;
        }
        const char next = peek();
        switch (c) {
            case '(':
                emit(TokenType::LeftParen, "(", 1);
                continue;
            case ')':
                emit(TokenType::RightParen, ")", 1);
                continue;
            case '[':
                emit(TokenType::LeftBracket, "[", 1);
                continue;
            case ']':
                emit(TokenType::RightBracket, "]", 1);
                continue;
            case ',':
                emit(TokenType::Comma, ",", 1);
                continue;
            case '!':
                emit(TokenType::Not, "!", 1);
                continue;
            case '+':
                emit(TokenType::Plus, "+", 1);
                continue;
            case '-':
                emit(TokenType::Minus, "-", 1);
                continue;
            case '*':
                emit(TokenType::Star, "*", 1);
                continue;
            case '/':
                emit(TokenType::Slash, "/", 1);
                continue;
            case '=':
                if (next == '=') {
                    emit(TokenType::Equal, "==", 2);
                } else {
                    emit(TokenType::Assign, "=", 1);
                }
                continue;
            case '&':
                if (next != '&') unexpected_character(c);
                emit(TokenType::And, "&&", 2);
                continue;
            case '|':
                if (next != '|') unexpected_character(c);
                emit(TokenType::Or, "||", 2);
                continue;
            case '.':
                if (next != '.') unexpected_character(c);
                emit(TokenType::Range, "..", 2);
                continue;
            case ';':
                ++position;
                continue;
            case '"':
                in_string = true;
                ++position;
                continue;
            default:
                break;
        }
        // Only a letter that begins a keyword is left here.
        if (starts_with_at(source, position, "elseif")) {
            emit(TokenType::ElseIf, "elseif", 6);
        } else if (starts_with_at(source, position, "else")) {
            emit(TokenType::Else, "else", 4);
        } else if (starts_with_at(source, position, "false")) {
            emit(TokenType::False, "false", 5);
        } else if (starts_with_at(source, position, "include")) {
            tokens.push_back(Token{TokenType::Identifier, parseIdentifier()});
        } else if (starts_with_at(source, position, "in")) {
            emit(TokenType::In, "in", 2);
        } else if (starts_with_at(source, position, "if")) {
            emit(TokenType::If, "if", 2);
        } else if (starts_with_at(source, position, "then")) {
            emit(TokenType::Then, "then", 4);
        } else if (starts_with_at(source, position, "true")) {
            emit(TokenType::True, "true", 4);
        } else {
            unexpected_character(c);
        }
    }
    // An unterminated string literal ends here too: what it collected is dropped.
    tokens.push_back(Token{TokenType::EndOfInput, ""});
    return tokens;
}

}  // namespace prism::lexer
