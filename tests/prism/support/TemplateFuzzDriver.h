#pragma once

// Runs one template through a processor the way a backend does (populate with the rows' standard table,
// load, include loader, process) and sorts the outcome: rendered text, or one of the exception types the
// processor's contract names. The tests run it over their tables; the fuzz target over arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/prism/support/FailureOutcome.h"

namespace prism_fuzz {

struct TemplateResult {
    Outcome outcome = Outcome::Tree;  // Tree: rendered
    std::string message;
    std::string text;
};

// The includes come from prism_test::load_include, whatever files the caller has set there.
TemplateResult run_template(const std::string& text);

// The input up to its first NUL byte is the template; the rest is the body served for every include path.
// Empty when the run ended in text or a named failure; otherwise what went wrong.
std::string RunTemplateFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace prism_fuzz
