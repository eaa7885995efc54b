#pragma once

// The expression tables of the lexer and parser tests. They live here, apart from the tests, because the
// fuzz target's seed corpus is made of the same rows (tests/fixtures/prism/SeedCorpus.cpp).

#include <string>
#include <vector>

#include "prism/Lexer.h"

namespace prism_rows {

struct LexerRow {
    std::string source;
    std::vector<prism::lexer::Token> tokens;  // without the EndOfInput every list ends with
};

struct LexerFailureRow {
    std::string source;
    char character;  // the one the message names
};

struct ParserRow {
    std::string source;
    std::string tree;     // the whole tree, written by the tests' own renderer
    std::string printed;  // what print_ast_node writes at indent 0
};

// The exception types the parser's contract names.
enum class Failure { SyntaxError, StdRuntimeError, BadVariantAccess, OutOfRange };

struct ParserFailureRow {
    std::string source;
    Failure failure;
    std::string message;  // empty where the standard library chooses the text
};

const std::vector<LexerRow>& lexer_rows();
const std::vector<LexerFailureRow>& lexer_failure_rows();
const std::vector<ParserRow>& parser_rows();
const std::vector<ParserFailureRow>& parser_failure_rows();

// Every source of the four tables, in table order.
std::vector<std::string> all_sources();

}  // namespace prism_rows
