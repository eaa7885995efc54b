#pragma once

// The template tables of the processor tests, apart from the tests because the prism_template fuzz target's
// seed corpus is made of the same rows (tests/fixtures/prism/SeedCorpus.cpp), and the table of variables
// both render against.

#include <map>
#include <string>
#include <vector>

#include "prism/Value.h"
#include "tests/prism/support/FailureOutcome.h"

namespace prism_rows {

// The header every row's body is given: "@prism(type=test)" and a line feed.
std::string with_header(const std::string& body);

// The variables every row renders with: the ints a = 1, n = 3, zero = 0; the float half = 0.5; the string
// path = "inc"; the bool view tex = [1, 0, 1]; the int views m (2 x 3 over 0..5) and big (1 x 1 x 1 x 1 x 1
// holding 9); and the native function f, which answers a copy of its first argument (nothing without one)
// and counts its calls in f_calls().
prism::VariableTable standard_table();
int& f_calls();

struct RenderRow {
    std::string body;      // without the header
    std::string expected;  // the normalised output
};

struct RenderFailureRow {
    std::string body;
    prism_fuzz::Outcome failure;
    std::string message;  // empty where the standard library chooses the text
};

// The files the rows include: "inc" (a line of text), "closer" (closes a block), "opener" (opens one), "bad"
// (no header), "self" (includes itself), "ping" and "pong" (include each other).
const std::map<std::string, std::string>& include_files();

const std::vector<RenderRow>& render_rows();
const std::vector<RenderFailureRow>& render_failure_rows();

// Every body of the two tables with its header, in table order.
std::vector<std::string> all_templates();

}  // namespace prism_rows
