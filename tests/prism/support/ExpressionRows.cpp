#include "tests/prism/support/ExpressionRows.h"

#include "prism/Parser.h"

namespace prism_rows {
namespace {

using prism::lexer::TokenType;
using T = TokenType;

std::string nested(std::size_t depth) {
    return std::string(depth, '(') + "a" + std::string(depth, ')');
}

// "a + a + ... + a" with `operators` additions, and its left-leaning tree of that height plus one.
std::string chain(std::size_t operators) {
    std::string text = "a";
    for (std::size_t i = 0; i < operators; ++i)
        text += " + a";
    return text;
}
std::string chain_tree(std::size_t operators) {
    std::string tree = "a";
    for (std::size_t i = 0; i < operators; ++i)
        tree = "(+ " + tree + " a)";
    return tree;
}

}  // namespace

const std::vector<LexerRow>& lexer_rows() {
    static const std::vector<LexerRow> rows = {
        {"", {}},
        {" \t\n\v\f\r ", {}},
        {"i in 0..3", {{T::Identifier, "i"}, {T::In, "in"}, {T::Integer, "0"}, {T::Range, ".."}, {T::Integer, "3"}}},
        {"10..20", {{T::Integer, "10"}, {T::Range, ".."}, {T::Integer, "20"}}},
        {"1.5..3", {{T::Float, "1.5"}, {T::Range, ".."}, {T::Integer, "3"}}},
        {"2..", {{T::Integer, "2"}, {T::Range, ".."}}},
        {"1.5", {{T::Float, "1.5"}}},
        {"2.", {{T::Float, "2."}}},
        {"1e5", {{T::Integer, "1"}, {T::Identifier, "e5"}}},
        // Keywords are prefixes: the rest of the word is a token of its own.
        {"index", {{T::In, "in"}, {T::Identifier, "dex"}}},
        {"iffy", {{T::If, "if"}, {T::Identifier, "fy"}}},
        {"elsewhere", {{T::Else, "else"}, {T::Identifier, "where"}}},
        {"trueColor", {{T::True, "true"}, {T::Identifier, "Color"}}},
        {"falsehood", {{T::False, "false"}, {T::Identifier, "hood"}}},
        {"thence", {{T::Then, "then"}, {T::Identifier, "ce"}}},
        {"elseif", {{T::ElseIf, "elseif"}}},
        {"elseifx", {{T::ElseIf, "elseif"}, {T::Identifier, "x"}}},
        {"includes", {{T::Identifier, "includes"}}},
        {"inc", {{T::In, "in"}, {T::Identifier, "c"}}},
        // Keywords are case-sensitive, and "_" or a letter that begins no keyword starts a name.
        {"If _x1 x_in", {{T::Identifier, "If"}, {T::Identifier, "_x1"}, {T::Identifier, "x_in"}}},
        {"if a then 1 elseif b then 2 else 3",
         {{T::If, "if"},
          {T::Identifier, "a"},
          {T::Then, "then"},
          {T::Integer, "1"},
          {T::ElseIf, "elseif"},
          {T::Identifier, "b"},
          {T::Then, "then"},
          {T::Integer, "2"},
          {T::Else, "else"},
          {T::Integer, "3"}}},
        {"a;b", {{T::Identifier, "a"}, {T::Identifier, "b"}}},
        {"( ) [ ] , || && == = ! + - * / true false",
         {{T::LeftParen, "("},
          {T::RightParen, ")"},
          {T::LeftBracket, "["},
          {T::RightBracket, "]"},
          {T::Comma, ","},
          {T::Or, "||"},
          {T::And, "&&"},
          {T::Equal, "=="},
          {T::Assign, "="},
          {T::Not, "!"},
          {T::Plus, "+"},
          {T::Minus, "-"},
          {T::Star, "*"},
          {T::Slash, "/"},
          {T::True, "true"},
          {T::False, "false"}}},
        {"x===y", {{T::Identifier, "x"}, {T::Equal, "=="}, {T::Assign, "="}, {T::Identifier, "y"}}},
        // Strings have no escapes and keep everything between the quotes, bytes above 0x7f included.
        {"f(\"a (b)\n[c] \\\")",
         {{T::Identifier, "f"}, {T::LeftParen, "("}, {T::String, "a (b)\n[c] \\"}, {T::RightParen, ")"}}},
        {"\"\" \"\xc3\xa9\"", {{T::String, ""}, {T::String, "\xc3\xa9"}}},
        // An unterminated string disappears with its text.
        {"a \"open (", {{T::Identifier, "a"}}},
    };
    return rows;
}

const std::vector<LexerFailureRow>& lexer_failure_rows() {
    static const std::vector<LexerFailureRow> rows = {
        {".5", '.'},  {"x.", '.'},  {"1.2.3", '.'}, {"a & b", '&'},    {"a | b", '|'},       {"#", '#'},
        {"{x}", '{'}, {"a:b", ':'}, {"a < b", '<'}, {"\"ok\" @", '@'}, {"\xc3\xa9", '\xc3'}, {"a\x80", '\x80'},
    };
    return rows;
}

const std::vector<ParserRow>& parser_rows() {
    static const std::vector<ParserRow> rows = {
        // The precedence table: "*" binds more weakly than "/", "/" than "+", "+" than "-", all of them than
        // "in" and "..". The arithmetic kinds print nothing, so their rows print only what hangs below a
        // labelled node.
        {"a * b + c", "(* a (+ b c))", ""},
        {"a / b * c", "(* (/ a b) c)", ""},
        {"a * b / c", "(* a (/ b c))", ""},
        {"a - b + c", "(+ (- a b) c)", ""},
        {"a + b - c", "(+ a (- b c))", ""},
        {"a - b - c", "(- (- a b) c)", ""},
        {"i in 0..n - 1", "(- (in i (.. 0 n)) 1)", ""},
        {"i in 0..(n - 1)", "(in i (.. 0 (- n 1)))", "IN\n Variable: i\n RANGE\n  Integer: 0\n"},
        {"a || b && c == d", "(|| a (&& b (== c d)))",
         "OR\n Variable: a\n AND\n  Variable: b\n  EQUAL\n   Variable: c\n   Variable: d\n"},
        {"a == b == c", "(== (== a b) c)", "EQUAL\n EQUAL\n  Variable: a\n  Variable: b\n Variable: c\n"},
        {"x = 5", "(= x 5)", ""},
        {"x = a || b", "(= x (|| a b))", ""},
        {"0 - 1", "(- 0 1)", ""},
        {"a b", "a", "Variable: a\n"},
        {"f()", "(call f)", ""},
        {"f(1, 2,)", "(call f 1 2)", ""},
        {"f(1, x = 2)", "(call f 1 (= x 2))", ""},
        {"m[1][j]", "(index m 1 j)", "Array Access: m\n Integer: 1\n Variable: j\n"},
        {"m[(i + 1)]", "(index m (+ i 1))", "Array Access: m\n"},
        {"m[!k]", "(index m (! k))", "Array Access: m\n NOT\n  Variable: k\n"},
        {"if a then 1 elseif b then 2 else 3", "(if a 1 (elseif b 2) 3)",
         "IF\n Variable: a\n Integer: 1\n Variable: b\n Integer: 2\n Integer: 3\n"},
        {"if a then 1 else if b then 2 else 3", "(if a 1 (if b 2 3))",
         "IF\n Variable: a\n Integer: 1\n IF\n  Variable: b\n  Integer: 2\n  Integer: 3\n"},
        {"true", "1", "Integer: 1\n"},
        {"false", "0", "Integer: 0\n"},
        {"!x", "(! x)", "NOT\n Variable: x\n"},
        {"!a == b", "(== (! a) b)", "EQUAL\n NOT\n  Variable: a\n Variable: b\n"},
        {"2147483647", "2147483647", "Integer: 2147483647\n"},
        {"1.5", "1.5f", "Float: 1.5\n"},
        {"2.", "2f", "Float: 2\n"},
        {"\"text\"", "\"text\"", ""},
        {nested(prism::ast::Parser::kMaxNesting - 1), "a", "Variable: a\n"},
        {chain(prism::ast::Parser::kMaxHeight - 1), chain_tree(prism::ast::Parser::kMaxHeight - 1), ""},
    };
    return rows;
}

const std::vector<ParserFailureRow>& parser_failure_rows() {
    static const std::vector<ParserFailureRow> rows = {
        {"-1", Failure::StdRuntimeError, "Unexpected token"},
        {"", Failure::StdRuntimeError, "Unexpected token"},
        {"a +", Failure::StdRuntimeError, "Unexpected token"},
        {"f(,)", Failure::StdRuntimeError, "Unexpected token"},
        {"if a then 1", Failure::StdRuntimeError, "Unexpected token"},
        {"if a then 1 elseif b then 2", Failure::StdRuntimeError, "Unexpected token"},
        {"m[i + 1]", Failure::SyntaxError, "Unexpected token"},
        {"m[]", Failure::StdRuntimeError, "Unexpected token"},
        {"f(1 2)", Failure::SyntaxError, "Unexpected token"},
        {"(a", Failure::SyntaxError, "Unexpected token"},
        {"if a 1 else 2", Failure::SyntaxError, "Unexpected token"},
        {"x = y = 5", Failure::BadVariantAccess, ""},
        {"5 = 3", Failure::BadVariantAccess, ""},
        {"2147483648", Failure::OutOfRange, ""},
        {"99999999999999999999", Failure::OutOfRange, ""},
        {nested(prism::ast::Parser::kMaxNesting), Failure::SyntaxError, "Expression nested too deeply"},
        {std::string(100000, '!') + "a", Failure::SyntaxError, "Expression nested too deeply"},
        {chain(prism::ast::Parser::kMaxHeight), Failure::SyntaxError, "Expression nested too deeply"},
        {chain(100000), Failure::SyntaxError, "Expression nested too deeply"},
        {"x = " + chain(prism::ast::Parser::kMaxHeight - 1), Failure::SyntaxError, "Expression nested too deeply"},
    };
    return rows;
}

std::vector<std::string> all_sources() {
    std::vector<std::string> sources;
    for (const auto& row : lexer_rows())
        sources.push_back(row.source);
    for (const auto& row : lexer_failure_rows())
        sources.push_back(row.source);
    for (const auto& row : parser_rows())
        sources.push_back(row.source);
    for (const auto& row : parser_failure_rows())
        sources.push_back(row.source);
    return sources;
}

}  // namespace prism_rows
