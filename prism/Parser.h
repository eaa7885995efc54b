#pragma once

// The parser of one directive argument's tokens into an expression tree.
//
// The precedence table is the language's contract, weakest first: Assign < Or < And < Equal < Mul < Div <
// Add < Sub < In < Range < Primary, every level left-associative. So "a * b + c" is a * (b + c) and
// "i in 0..n - 1" is (i in (0..n)) - 1. There is no unary minus. Array indices are single primaries
// ("m[(i + 1)]", not "m[i + 1]"); a call's arguments may end with one comma. Tokens left after the
// expression are ignored.
//
// The failures are part of the contract too, each with its own type: `expect` throws prism::SyntaxError
// "Unexpected token"; parsePrimary (an unsuitable token, no token left, an inline if without else) throws
// std::runtime_error with the same text; "=" after anything but a plain variable ("x = y = 5") throws
// std::bad_variant_access; an integer literal outside the 32-bit range or a float text the conversion refuses
// throws the standard conversion error (std::out_of_range). Primaries nested deeper than kMaxNesting, and a tree
// taller than kMaxHeight, throw prism::SyntaxError "Expression nested too deeply", so no text can exhaust the
// stack of whatever walks the tree. No partial tree is returned after a failure.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "prism/Ast.h"
#include "prism/Lexer.h"

namespace prism::ast {

// A parser serves one call of parse().
class Parser {
public:
    // Bounds that keep parsing, printing, evaluating and freeing a tree within the stack whatever the text:
    // primaries nested inside each other (parentheses, "!", inline ifs, calls, indices), and the height of the
    // tree, which long operator chains grow as well.
    static constexpr std::size_t kMaxNesting = 256;
    static constexpr std::size_t kMaxHeight = 1024;

    explicit Parser(std::vector<lexer::Token> tokens) : tokens(std::move(tokens)) {}

    NodePtr parse();

    NodePtr parseAssign();
    NodePtr parseOr();
    NodePtr parseAnd();
    NodePtr parseEqual();
    NodePtr parseMul();
    NodePtr parseDiv();
    NodePtr parseAdd();
    NodePtr parseSub();
    NodePtr parseIn();
    NodePtr parseRange();
    NodePtr parsePrimary();

    // Consumes the next token when it has the type.
    bool match(lexer::TokenType type);
    // Whether the next token has the type, consuming nothing.
    bool isNext(lexer::TokenType type) const;
    // The token before the next one (std::out_of_range before the first).
    lexer::Token previous() const;
    // Consumes and returns the next token when it has the type; prism::SyntaxError otherwise.
    lexer::Token expect(lexer::TokenType type);

    std::vector<lexer::Token> tokens;
    std::size_t current = 0;

private:
    NodePtr parseInlineIf();
    NodePtr parseCall(std::shared_ptr<VariableNode> function);
    NodePtr parseArrayAccess(std::shared_ptr<VariableNode> variable);
    template <typename Kind, typename Operand>
    NodePtr binaryLevel(lexer::TokenType op, Operand operand);
    // Records the height of the node a parse method answers; refuses a tree taller than kMaxHeight.
    NodePtr built(NodePtr node, std::size_t height);

    std::size_t depth_ = 0;   // primaries being parsed inside each other
    std::size_t height_ = 0;  // height of the node the last parse method answered
};

}  // namespace prism::ast
