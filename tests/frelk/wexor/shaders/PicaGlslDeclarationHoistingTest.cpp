// Declaration hoisting by case: which lines are declaration lines (spaces only, one space after a hoistable
// type, a listed name), what the snippet keeps (assignments with the line's indentation and the initialiser
// verbatim), what is hoisted (four spaces, the type's neutral value), the newline rules, and the two
// malformed snippets that throw.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "frelk/wexor/shaders/PicaGlslDeclarationHoisting.h"

namespace {

using Frelk::RendererDuomar::HoistPicaGlslDeclarations;

// Runs short snippets through HoistPicaGlslDeclarations and compares its two results, the returned
// snippet and the text added to the string passed in. The rows share one name list of a, b, c and
// s, so d and ab stand for names that are not listed. A second test passes snippets that cannot be
// split and checks the message of the std::logic_error they raise.
TEST(PicaGlslDeclarationHoisting, ListedDeclarationsBecomeAssignmentsAndNeutralDeclarations) {
    struct Case {
        const char* name;
        const char* source;
        const char* kept;
        const char* hoisted;
    };
    // One source line can end up in both results. From "vec2 a = vec2(1.0, 2.0), b;" the snippet
    // keeps only the assignment to a, since b has no initialiser, while both names are declared
    // with vec2(0.0) in the hoisted text. The comma inside the call does not separate names.
    const Case cases[] = {
        {"two vec2 names, one initialised", "        vec2 a = vec2(1.0, 2.0), b;\n", "        a = vec2(1.0, 2.0);\n",
         "    vec2 a = vec2(0.0);\n    vec2 b = vec2(0.0);\n"},
        {"an initialiser without a space keeps its form", "  float c=f(x, (y));\n", "  c =f(x, (y));\n",
         "    float c = 0.0;\n"},
        {"two spaces after the type make the line ordinary", "    vec3  a = x;\n", "    vec3  a = x;\n", ""},
        {"a tab in the indentation makes the line ordinary", "\tvec3 a = x;\n", "\tvec3 a = x;\n", ""},
        {"an unlisted name after the semicolon is a line of its own", "    uint c = 1u; float d = 2.0;\n",
         "    c = 1u;\n float d = 2.0;\n", "    uint c = 0u;\n"},
        {"a declaration crosses lines and commas inside calls", "    bool a = f(x,\n        y), b = true;\nz;\n",
         "    a = f(x,\n        y);\n    b = true;\nz;\n", "    bool a = false;\n    bool b = false;\n"},
        {"a seam blend has no value", "    PbrSeamBlend s = pbr_seam_blend(t);\n", "    s = pbr_seam_blend(t);\n",
         "    PbrSeamBlend s;\n"},
        {"another type or a longer name is ordinary", "    int a = 1;\n    vec2 ab = x;\n",
         "    int a = 1;\n    vec2 ab = x;\n", ""},
        {"a last ordinary line keeps no newline", "    x = 1.0;\n    y = 2.0;", "    x = 1.0;\n    y = 2.0;", ""},
        {"a rewritten last declaration ends with a newline", "    vec2 a = x;", "    a = x;\n",
         "    vec2 a = vec2(0.0);\n"},
        {"blank and space-only lines are copied", "\n   \n", "\n   \n", ""},
    };
    for (const Case& c : cases) {
        // Starting with text in the string shows that declarations are appended to it, so what a
        // caller has already collected survives.
        std::string hoisted = "before\n";
        EXPECT_EQ(HoistPicaGlslDeclarations(c.source, {"a", "b", "c", "s"}, hoisted), c.kept) << c.name;
        EXPECT_EQ(hoisted, std::string("before\n") + c.hoisted) << c.name;
    }
    std::string hoisted;
    // With an empty name list nothing qualifies, so the snippet comes back unchanged, without a
    // newline added at its end.
    EXPECT_EQ(HoistPicaGlslDeclarations("    vec2 a = x;\nfloat b;", {}, hoisted), "    vec2 a = x;\nfloat b;");
    EXPECT_EQ(hoisted, "");
}

TEST(PicaGlslDeclarationHoisting, MalformedSnippetsThrow) {
    struct Case {
        const char* source;
        const char* message;
    };
    // The first row mixes the listed a with the unlisted d in one declaration. In the second the
    // semicolon stands inside an open parenthesis and does not end the declaration; the third has
    // no semicolon at all.
    const Case cases[] = {
        {"    vec3 a = x, d = y;\n", "PBR declaration mixes hoisted and local names"},
        {"    vec3 a = f(x;\n    y = 1.0;\n", "unterminated PBR declaration"},
        {"    vec3 a = x\n", "unterminated PBR declaration"},
    };
    for (const Case& c : cases) {
        std::string hoisted;
        try {
            HoistPicaGlslDeclarations(c.source, {"a", "b"}, hoisted);
            // Reached only if the call returns normally. It records a failure and lets the
            // remaining rows run.
            ADD_FAILURE() << c.source << " did not throw";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.source;
        }
    }
}

}  // namespace
