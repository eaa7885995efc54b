#pragma once

// Lexes and parses one expression text and sorts the outcome: a tree, or one of the exception types the
// lexer's and parser's contracts name. Any other exception passes through run_expression; the fuzz driver
// turns it, like a missing tree, into a fault text. The tests run the same driver over their tables, so
// builds without libFuzzer cover it too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "prism/Ast.h"
#include "tests/prism/support/FailureOutcome.h"

namespace prism_fuzz {

struct ExpressionResult {
    Outcome outcome = Outcome::Tree;
    std::string message;
    prism::ast::NodePtr tree;
};

// Matches exception types exactly: a subclass of std::runtime_error is not the parser's failure.
ExpressionResult run_expression(std::string_view text);

// Empty when the text ends in a tree or a named failure; otherwise what went wrong.
std::string RunExpressionFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace prism_fuzz
