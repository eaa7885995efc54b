/*
 * Holds the fixed data for rendering templates: bodies paired with their exact output or their
 * failure, the files they include, and the variables they read. The row and file tables are built
 * on first use and handed out by const reference, while the variable table is built anew on each
 * call, so an assignment made by one template does not reach the next. What does persist between
 * calls is the call counter and the arrays behind the table's views. Bodies are stored without
 * their header, which all_templates adds; include files carry their own.
 */
#include "tests/prism/support/TemplateRows.h"

#include "prism/Processor.h"

namespace prism_rows {
namespace {

using prism_fuzz::Outcome;

// Null stands for a call without arguments, so "f()" answers null and renders nothing, while
// "f(7)" renders 7. The copy comes from new and no pointer to it is kept here, so releasing it
// falls to the caller.
prism::Value* copy_first(prism::Processor* /*processor*/, prism::Value* first) {
    // Counted before the null test, so a call without an argument counts too.
    ++f_calls();
    return first != nullptr ? new prism::Value(*first) : nullptr;
}

}  // namespace

std::string with_header(const std::string& body) {
    return "@prism(type=test)\n" + body;
}

// One counter for the whole program, never reset here. A test that checks it should set it through
// the reference first, or compare the values before and after.
int& f_calls() {
    static int calls = 0;
    return calls;
}

prism::VariableTable standard_table() {
    // These arrays are static because the views in the returned table are built from pointers to
    // them and outlive this call. Every table shares them, so a changed element would show in all
    // tables.
    static bool tex[3] = {true, false, true};
    static int m[6] = {0, 1, 2, 3, 4, 5};
    static int big[2] = {8, 9};
    prism::VariableTable table;
    table["a"] = 1;
    table["n"] = 3;
    table["zero"] = 0;
    table["half"] = 0.5f;
    table["path"] = std::string("inc");
    table["tex"] = prism::MTDArray<bool>{tex, {3}};
    // Two rows of three, and each element equals its flat position, so a wrong stride shows in the
    // output: m[1][2] is 1 * 3 + 2 = 5.
    table["m"] = prism::MTDArray<int>{m, {2, 3}};
    // This view and the next lie over the same two ints. Here the last index chooses between them,
    // so q4[0][0][0][1] is 9; the five-dimensional view covers just the first, and exists for the
    // rows that fail on the number of indexes.
    table["q4"] = prism::MTDArray<int>{big, {1, 1, 1, 2}};
    table["big"] = prism::MTDArray<int>{big, {1, 1, 1, 1, 1}};
    table["f"] = prism::Native<&copy_first>();
    return table;
}

const std::vector<RenderRow>& render_rows() {
    // Some results need working out. "+" binds first, so 65536 * 65536 + 1 is 65536 * 65537 = 2^32
    // + 65536, which wraps to 65536. The loop over m makes two passes, its first dimension, and
    // reads flat elements 0 and 1, not the row starts 0 and 3. In "@if(zero) x @{n}" the line feed
    // after "}" goes unexamined, so the one-line block runs on to the end of the "z" line and only
    // "w" is left.
    static const std::vector<RenderRow> rows = {
        // Arithmetic: ints stay ints, an int meeting a float becomes a float, "*" binds more weakly than "+".
        {"@{1 + 2}\n", "3\n"},
        {"@{7 / 2}\n", "3\n"},
        {"@{7 / 0}\n", "0\n"},
        {"@{0 - 7 / 2}\n", "-3\n"},
        {"@{1 / 2.0}\n", "0.5\n"},
        {"@{1.0 + 1}\n", "2\n"},
        {"@{2 * 3 + 1}\n", "8\n"},
        {"@{1.0 / 3}\n", "0.333333\n"},
        {"@{1000000.0 * 10}\n", "1e+07\n"},
        {"@{half / 0}\n", "inf\n"},
        {"@{\"a\" + \"b\"}\n", "ab\n"},
        {"@{path}\n", "inc\n"},
        // Ints wrap modulo 2^32, the one quotient that does not fit included.
        {"@{2147483647 + 1}\n", "-2147483648\n"},
        {"@{0 - 2147483647 - 2}\n", "2147483647\n"},
        {"@{65536 * 65536 + 1}\n", "65536\n"},
        {"@{65537 * 65537}\n", "131073\n"},
        {"@{(0 - 2147483647 - 1) / (0 - 1)}\n", "-2147483648\n"},
        // Comparisons and logic answer 0 or 1; only the int 1 is true.
        {"@{1 == 1.0}\n", "1\n"},
        {"@{half == 0.5}\n", "1\n"},
        {"@{2 || 0}\n", "0\n"},
        {"@{a && !zero}\n", "1\n"},
        {"@{!2}\n", "0\n"},
        {"@{true}@{false}\n", "1@{false}\n"},
        {"@{if a then 4 elseif true then 5 else 6}\n", "4\n"},
        {"@{if zero then 4 elseif true then 5 else 6}\n", "5\n"},
        // Assignments render nothing and stay visible; a native function answering nothing renders nothing.
        {"@{x = 5}\n@{x}\n", "5\n"},
        {"@{f()}|@{f(7)}\n", "|7\n"},
        // Conditions and chains.
        {"@if(2) A\n", ""},
        {"@if(1.0) A\n", ""},
        {"@if(1 == 1) A\n", "A\n"},
        {"@if(zero)\nA\n@elseif(a)\nB\n@else\nC\n@end\nafter\n", "B\nafter\n"},
        {"@if(zero)\nA\n@elseif(zero)\nB\n@else\nC\n@end\nafter\n", "C\nafter\n"},
        {"@if(a) A\n@else B\n", "A\n"},
        {"@if(zero) A\n@else B\n", "B\n"},
        {"@if(zero) A\n@elseif(a) B\n@else C\nD\n", "B\nD\n"},
        // Loops: the loop variable is bound per pass and removed afterwards; assignments stay.
        {"@for(i in 0..3) x@{i};\n", "x0;\nx1;\nx2;\n"},
        {"@for(i in 3..3) x@{i};\nend\n", "end\n"},
        {"@for(i in (0 - 1)..3) x@{i};\nend\n", "end\n"},
        {"@for(i in 0..3) @{k = i};\n@{k}\n", ";\n;\n;\n2\n"},
        {"@for(i in 0..2)\n@for(j in 0..2)\n@{i}-@{j}\n@end\n@end\n", "0-0\n0-1\n1-0\n1-1\n"},
        {"@for(i in 0..65536)\n@end\n", ""},
        // Array views: a bool element reads as 0 or 1; a loop over a matrix binds its first elements.
        {"@if(tex[0]) A\n", "A\n"},
        {"@if(tex[1]) A\n", ""},
        {"@for(t in tex) @{t};\n", "1;\n0;\n1;\n"},
        {"@{m[1][2]}\n", "5\n"},
        {"@{m[(a)][(n - 1)]}\n", "5\n"},
        {"@{q4[0][0][0][1]}\n", "9\n"},
        {"@for(v in m) @{v},\n", "0,\n1,\n"},
        // The character after "}", "@end" and an unknown directive is not examined.
        {"@{a}@{n}\n", "1@{n}\n"},
        {"@if(a)\nA\n@end@{n}\n", "A\n@{n}\n"},
        {"x@@y\n", "x@y\n"},
        {"@foo bar\n", "bar\n"},
        {"@ x\n", "x\n"},
        {"@if(a) x @{n}\nz\nw\n", "x 3\nz\nw\n"},
        {"@if(zero) x @{n}\nz\nw\n", "w\n"},
        // Normalisation: indentation, trailing blanks, carriage returns and empty lines go.
        {"  a  \r\n\n\t b\n\n", "a\nb\n"},
        {"@if(a)\n    @{n}\n\n@end\n", "3\n"},
        // Includes are expanded where they stand and may close the including text's blocks.
        {"@include(\"inc\")\nafter\n", "included\nafter\n"},
        {"@include(path)@{n}\n", "included\n3\n"},
        {"@if(zero)\n@include(\"closer\")\nshown\n", "shown\n"},
        {"@include(\"opener\")\ninside\n@end\nafter\n", "after\n"},
    };
    return rows;
}

const std::vector<RenderFailureRow>& render_failure_rows() {
    // The loop limits are pinned from both sides: 0..65536 renders in the other table and 0..65537
    // fails here. The nested loops use ranges that would each pass alone, but together ask for
    // 1024 * 1025 = 1049600 passes. The row with 300 letters has an allowed range and fails on
    // size instead: 65536 passes of 301 bytes are 19726336 bytes. The row that assigns i = 7
    // before its loop shows that the loop removes the name altogether and does not bring the
    // earlier value back.
    static const std::vector<RenderFailureRow> rows = {
        // Names and types.
        {"@{q}\n", Outcome::SyntaxError, "Unknown variable q"},
        {"@{f}\n", Outcome::SyntaxError, "Unsupported type"},
        {"@{m[1]}\n", Outcome::SyntaxError, "Unsupported type"},
        {"@{0..3}\n", Outcome::SyntaxError, "Unsupported type"},
        {"@{q[0]}\n", Outcome::SyntaxError, "Unknown variable q"},
        {"@{a[0]}\n", Outcome::SyntaxError, "Invalid array access"},
        {"@{g()}\n", Outcome::SyntaxError, "Unsupported function call g"},
        {"@{a()}\n", Outcome::SyntaxError, "Unsupported function call a"},
        {"@{x = \"s\"}\n", Outcome::SyntaxError, "Invalid assign operation"},
        {"@{x = 0..3}\n", Outcome::SyntaxError, "Invalid assign operation"},
        {"@{x = i in tex}\n", Outcome::SyntaxError, "Invalid assign operation"},
        // Operators.
        {"@{half || 1}\n", Outcome::SyntaxError, "Invalid OR operation, float are not supported"},
        {"@{1 && half}\n", Outcome::SyntaxError, "Invalid AND operation, float are not supported"},
        {"@{\"a\" == \"a\"}\n", Outcome::SyntaxError, "Invalid EQUAL operation"},
        {"@{\"a\" + 1}\n", Outcome::SyntaxError, "Invalid ADD operation"},
        {"@{\"a\" - 1}\n", Outcome::SyntaxError, "Invalid SUB operation"},
        {"@{tex * 1}\n", Outcome::SyntaxError, "Invalid MUL operation"},
        {"@{\"a\" / 1}\n", Outcome::SyntaxError, "Invalid DIV operation"},
        {"@{i in 3}\n", Outcome::SyntaxError, "Invalid IN operation"},
        {"@{1..half}\n", Outcome::SyntaxError, "Invalid range"},
        {"@{!half}\n", Outcome::SyntaxError, "Invalid NOT operation"},
        {"@{(1) in tex}\n", Outcome::BadVariantAccess, ""},
        // Array reads.
        {"@{m[2][0]}\n", Outcome::RuntimeError, "Index out of bounds"},
        {"@{tex[3]}\n", Outcome::RuntimeError, "Index out of bounds"},
        {"@{tex[(0 - 1)]}\n", Outcome::RuntimeError, "Index out of bounds"},
        {"@{m[0][0][0]}\n", Outcome::RuntimeError, "Index out of bounds"},
        {"@{m[half]}\n", Outcome::BadVariantAccess, ""},
        {"@{m[0][0][0][0][0]}\n", Outcome::SyntaxError, "We dont support array indexes bigger than 3"},
        {"@{big[0][0][0][0][0][0]}\n", Outcome::SyntaxError, "We dont support array indexes bigger than 3"},
        {"@{big[0][0][0][0]}\n", Outcome::SyntaxError, "We dont support array indexes bigger than 3"},
        {"@{big[0][0][0][0][0]}\n", Outcome::SyntaxError, "We dont support array indexes bigger than 4"},
        {"@{big[0][0]}\n", Outcome::SyntaxError, "Unsupported type"},
        // Loops.
        {"@for(i in 0..3) x\n@{i}\n", Outcome::SyntaxError, "Unknown variable i"},
        {"@{i = 7}\n@for(i in 0..2) x\n@{i}\n", Outcome::SyntaxError, "Unknown variable i"},
        {"@for(a) x\n", Outcome::BadVariantAccess, ""},
        {"@for(i in 1..(0 - 1)) x\n", Outcome::SyntaxError, "Range too large"},
        {"@for(i in 0..65537)\n@end\n", Outcome::SyntaxError, "Range too large"},
        {"@for(i in 0..1024)\n@for(j in 0..1025)\n@end\n@end\n", Outcome::SyntaxError, "Range too large"},
        {"@for(i in 0..65536)\n" + std::string(300, 'o') + "\n@end\n", Outcome::SyntaxError, "Output too large"},
        // Blocks.
        {"@if(a)\nyes\n", Outcome::SyntaxError, "Unterminated block"},
        {"@if(a\n", Outcome::SyntaxError, "Unterminated parenthesis"},
        {"@{a\n", Outcome::SyntaxError, "Unterminated accolade"},
        {"@if (a) x\n", Outcome::StdRuntimeError, "Unexpected token"},
        {"@end\nrest\n", Outcome::SyntaxError, "Unmatched end at \nrest\n"},
        {"@if(a) A @end\nB\n", Outcome::SyntaxError, "Unmatched end at \n"},
        {"@else\n", Outcome::OutOfRange, ""},
        {"x @{a}\n@else\n", Outcome::SyntaxError, "Else without if"},
        {"@if(a)\nA\n@end\n@else\n", Outcome::SyntaxError, "Else without if"},
        {"@if(a) A\n@else B\n@else C\n", Outcome::SyntaxError, "Else without if"},
        {"@{\"a\" a}\n@{&}\n", Outcome::SyntaxError, "Unexpected character &"},
        // Includes.
        {"@include(\"nope\")\n", Outcome::SyntaxError, "Failed to load include fromnope"},
        {"@include(1)\n", Outcome::BadVariantAccess, ""},
        {"@include(\"bad\")\n", Outcome::SyntaxError, "Invalid prism file"},
        {"@include(\"self\")\n", Outcome::SyntaxError, "Too many includes fromself"},
        {"@include(\"ping\")\n", Outcome::SyntaxError, "Too many includes fromping"},
    };
    return rows;
}

const std::map<std::string, std::string>& include_files() {
    // "nope" must stay out of this map, since a row expects its loading to fail. "closer" ends the
    // including text's false block, so the line after the include is shown; "opener" starts a
    // false block that hides the including text up to its "@end".
    static const std::map<std::string, std::string> files = {
        {"inc", "@prism(type=test)\nincluded\n"},
        {"closer", "@prism(type=test)\nhidden\n@end\n"},
        {"opener", "@prism(type=test)\n\n@if(zero)\n"},
        {"bad", "# @prism(type=test)\n"},
        {"self", "@prism(type=test)\n@include(\"self\")\n"},
        {"ping", "@prism(type=test)\n@include(\"pong\")\n"},
        {"pong", "@prism(type=test)\n@include(\"ping\")\n"},
    };
    return files;
}

// Rendering rows come first, then failing ones, without their expected results. No row contains a
// NUL byte, so a text passed unchanged to RunTemplateFuzzInput is all template, and its includes
// get an empty body.
std::vector<std::string> all_templates() {
    std::vector<std::string> texts;
    for (const RenderRow& row : render_rows()) {
        texts.push_back(with_header(row.body));
    }
    for (const RenderFailureRow& row : render_failure_rows()) {
        texts.push_back(with_header(row.body));
    }
    return texts;
}

}  // namespace prism_rows
