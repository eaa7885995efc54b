// The fuzz driver of ExpressionFuzzDriver.h.

#include "tests/prism/support/ExpressionFuzzDriver.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <typeinfo>
#include <variant>

#include "prism/Errors.h"
#include "prism/Lexer.h"
#include "prism/Parser.h"

namespace prism_fuzz {
namespace {

// Swallows the printer's output for the duration of a call.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
};

}  // namespace

ExpressionResult run_expression(std::string_view text) {
    ExpressionResult result;
    try {
        prism::lexer::Lexer lexer{std::string(text)};
        prism::ast::Parser parser(lexer.tokenize());
        result.tree = parser.parse();
    } catch (const std::exception& error) {
        if (!classify_failure(error, &result.outcome)) {
            throw;
        }
        result.message = error.what();
    }
    return result;
}

std::string RunExpressionFuzzInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ExpressionResult result = run_expression(std::string_view(reinterpret_cast<const char*>(data), size));
        if (result.outcome == Outcome::Tree) {
            if (!result.tree) {
                return "a parse answered no tree and no failure";
            }
            // The dump walks every labelled node; it must not fail on any tree the parser builds.
            NullBuffer sink;
            std::streambuf* const previous = std::cout.rdbuf(&sink);
            prism::ast::print_ast_node(result.tree, 0);
            std::cout.rdbuf(previous);
        } else if (result.message.empty()) {
            return "a failure without a message";
        }
    } catch (...) {
        return escaped_exception();
    }
    return "";
}

}  // namespace prism_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prism_fuzz::abort_on_fault("expression", prism_fuzz::RunExpressionFuzzInput(data, size));
    return 0;
}
#endif
