// Glob matching: a table of cases and a differential run against Python's fnmatch.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vuri/support/TempDir.h"
#include "vuri/utils/Glob.h"

namespace {

TEST(GlobTest, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        bool expected;
    };
    // A ']' directly after the opening bracket is a member of the class, so "[]]" matches "]", and
    // a '-' just before the closing bracket stands for itself. In "a*b*c" the second star has to
    // run over "YbZ" to reach the final 'c'. A '?' always needs one character, which is why "a?c"
    // rejects "ac" and "*?" rejects the empty text.
    const Case cases[] = {
        {"*.png", "tex/a.png", true},  // the star crosses '/'
        {"a?c", "ac", false},
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "bx", false},
        {"[]]", "]", true},
        {"[ab", "[ab", true},  // no closing bracket: '[' is ordinary
        {"a\\*", "a*", true},
        {"a\\*", "ab", false},
        {"ab\\", "ab", true},  // trailing backslash stands
                               // for the end of the text
        {"ab\\", "abc", false},
        {"*?", "", false},
        {"*", "", true},
        {"[a-]", "-", true},
        {"[c-a]", "b", false},  // a reversed range matches nothing
        {"[!a]", "", false},    // a class never matches the end of the text
        {"\\[x]", "[x]", true},
        {"a*b*c", "aXbYbZc", true},
        {"*a", "bbb", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glob_match(c.pattern, c.text), c.expected) << c.pattern << " vs " << c.text;
    }
}

// Differential check against Python's fnmatch.fnmatchcase, which shares these rules for patterns
// without backslashes.
TEST(GlobTest, AgreesWithPythonFnmatch) {
    // The shell's status is nonzero both when the interpreter is absent and when the import fails,
    // and either one skips the test instead of failing it.
    if (std::system("python3 -c 'import fnmatch' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not available";
    }
    // Each pattern is written to a tab-separated line, so no entry here or in the texts may
    // contain a tab or a newline.
    const std::vector<std::string> patterns = {
        "*.png",  "a?c",    "[!a-c]x", "[]]",  "[ab",   "*?",          "*",        "**", "a*b*c",
        "*a",     "[a-c]*", "[!]]",    "[a-]", "[c-a]", "tex/*/a.png", "*/*.json", "?",  "[0-9][0-9]",
        "a[]-]b", "*x*y*",  "[",       "[]",   "[!]",   "*[",          "a**?"};
    const std::vector<std::string> texts = {
        "tex/a.png", "ac",    "abc",    "dx",  "bx",  "]",  "[ab",         "",
        "a",         "aXbYc", "aabbcc", "ba",  "-",   "b",  "tex/d/a.png", "tex/a.png.bak",
        "x/y.json",  "07",    "a]b",    "a-b", "xay", "yx", "png",         "[",
        "[]",        "a["};

    vuri_test::TempDir dir;
    std::string input;
    for (const std::string& pattern : patterns) {
        for (const std::string& text : texts) {
            input += pattern + "\t" + text + "\n";
        }
    }
    vuri_test::WriteFile(dir.Path() / "cases.txt", input);
    // Strips just the newline: a bare rstrip() would also eat the tab before an empty text, and
    // the split would then yield one field instead of two.
    const std::string script =
        "import fnmatch,sys\n"
        "for line in open(sys.argv[1]):\n"
        "    p,t=line.rstrip('\\n').split('\\t')\n"
        "    print(1 if fnmatch.fnmatchcase(t,p) else 0)\n";
    vuri_test::WriteFile(dir.Path() / "oracle.py", script);
    const std::string command =
        "python3 " + dir.File("oracle.py") + " " + dir.File("cases.txt") + " > " + dir.File("results.txt");
    // Stops here if the script fails, since its output could not then be matched to the cases.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string results = vuri_test::ReadFile(dir.Path() / "results.txt");

    std::size_t row = 0;
    // The results carry no names, so these loops must nest in the same order as those that wrote
    // the input.
    for (const std::string& pattern : patterns) {
        for (const std::string& text : texts) {
            // Each answer takes two bytes, a digit and a newline, so row r starts at offset 2r.
            // With 26 texts, the second pattern begins at row 26, byte 52. The assertion keeps a
            // short output from being read past its end.
            ASSERT_LT(row * 2, results.size());
            const bool expected = results[row * 2] == '1';
            EXPECT_EQ(glob_match(pattern.c_str(), text.c_str()), expected) << pattern << " vs " << text;
            ++row;
        }
    }
}

}  // namespace
