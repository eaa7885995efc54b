#pragma once

// The template processor: a host fills the variable table (`populate`), loads a template file (`load`), sets
// the include loader and calls `process`, which parses the body into a block tree, renders it and answers
// the normalised text: every line trimmed, empty lines dropped, each line ending with one line feed.
//
// Authoring templates: these traps are the language's, on purpose, and templates must write around them.
// - Identifiers beginning "in", "if", "else", "then", "true" or "false" are split into a keyword and the rest
//   ("index" reads as "in dex"); only words beginning "include" are spared.
// - "*" binds more weakly than "+", and "in" and ".." bind more strongly than either: "2 * 3 + 1" is 8, and a
//   loop bound that is a sum needs parentheses: `i in 0..(n + 1)`.
// - The character right after "}", after "@end" and after an unknown directive name is not examined: in
//   "@{a}@{b}" the second substitution stays literal text, and "@end" followed by a line feed eats that feed.
// - Strings cannot be compared; there is no unary minus (write "0 - 1"); a condition holds only for the int 1.
//
// Every failure is a prism::SyntaxError or prism::RuntimeError (or the standard errors the expression parser
// and the value type name). Bounds no real template comes near keep bad text from running away: more than
// 64 includes in one parse or a body beyond 1 MiB ("Too many includes from" and the path), blocks nested more
// than 256 deep ("Blocks nested too deeply"), a loop of more than 65,536 passes or a rendering of more than
// 2^20 passes in all ("Range too large"), and an output beyond 16 MiB ("Output too large").

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "prism/Ast.h"
#include "prism/Node.h"
#include "prism/Value.h"

namespace prism {

class Processor {
public:
    // Answers the text of the template file named by the path, or nothing when there is none.
    using IncludeLoader = std::optional<std::string> (*)(const std::string& path);

    static constexpr std::size_t kMaxIncludes = 64;
    static constexpr std::size_t kMaxBodySize = std::size_t{1} << 20;
    static constexpr std::size_t kMaxBlockNesting = 256;
    static constexpr std::uint64_t kMaxLoopPasses = 65536;
    static constexpr std::uint64_t kMaxRenderPasses = std::uint64_t{1} << 20;
    static constexpr std::size_t kMaxOutputSize = std::size_t{16} << 20;

    // Replaces the table with a copy of `table`; refuses (changing nothing) a table that holds one of the
    // directive names "@if", "@else", "@elseif", "@for", "@end", "@prism".
    void populate(const VariableTable& table);
    // `source` becomes the body of the template file; a header failure leaves it unchanged.
    void load(const std::string& text);
    // Renders `source` and answers everything this processor has rendered so far, normalised.
    std::string process();

    // The body of a template file after checking its header line. Stores nothing.
    static std::string parse_header(const std::string& text);
    // The block tree of a body; includes are expanded into a copy of the text as the parse meets them.
    NodePtr parse(const std::string& text);

    Value evaluate(const ast::NodePtr& expression);
    void evaluate_node(const NodeList& children);
    template <typename T>
    void array_iterate(const ForNode& for_node, const ForContext& context);

    VariableTable variables;
    std::ostringstream output;
    std::string source;
    IncludeLoader include_loader = nullptr;

private:
    Value call(const ast::FunctionCallNode& node);
    void render_chain(const IfNode& chain);
    void render_loop(const ForNode& for_node);
    void write(const Value& value);
    // Counts one loop pass against the rendering's budget.
    void count_pass();
    void check_output();

    std::uint64_t passes_ = 0;  // loop passes of the current rendering
};

// The read of an array access on a view of element type T (bool, int, float).
template <typename T>
Value read_array(Processor& processor, const ast::ArrayAccessNode& node);

// The scanning steps of the block parser. Each reads at `cursor` and moves it past what it read.
using TextCursor = std::string::const_iterator;

// The balanced "(" ... ")" group at the cursor, parentheses included; a single character when the cursor is
// not at "(". prism::SyntaxError "Unterminated parenthesis" without the closing ")".
std::string get_parenthesis(TextCursor& cursor, TextCursor end);
ast::NodePtr parse_parenthesis(TextCursor& cursor, TextCursor end);
// The text between the braces of the "{" ... "}" group at the cursor. "Unterminated accolade" without "}".
std::string get_accolade(TextCursor& cursor, TextCursor end);
ast::NodePtr parse_accolade(TextCursor& cursor, TextCursor end);
// The run of ASCII letters and "_" at the cursor (digits excluded).
std::string get_keyword(TextCursor& cursor, TextCursor end);
// Moves to the next line feed or ";" (or the end); true when a ";" came first.
bool is_on_the_same_line(TextCursor& cursor, TextCursor end);

}  // namespace prism
