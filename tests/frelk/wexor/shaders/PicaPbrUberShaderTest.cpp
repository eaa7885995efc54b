// The PBR pieces of the uber effect program: which text each include flag brings, the hoisted names, and
// every combination through shaderc and spirv-val in a hand-written host whose uniform block switches them.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "frelk/wexor/shaders/PicaPbrSeamShaderLibrary.h"
#include "frelk/wexor/shaders/PicaPbrUberShader.h"
#include "tests/frelk/wexor/shaders/support/PicaPbrHost.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace pbr_uber_shader_test {
namespace {

using Frelk::RendererDuomar::BuildPicaPbrUberShader;
using Frelk::RendererDuomar::PicaPbrUberControls;
using Frelk::RendererDuomar::PicaPbrUberShader;
namespace vulkan = wexor::test::vulkan;

// Expressions on the host's control word, each findable in the text.
const PicaPbrUberControls kControls{"((pbr_host.control.x & 1u) != 0u)", "(pbr_host.control.y & 3u)",
                                    "((pbr_host.control.x & 2u) != 0u)", "((pbr_host.control.x & 4u) != 0u)",
                                    "((pbr_host.control.x & 8u) != 0u)", "((pbr_host.control.x & 16u) != 0u)"};

std::size_t Count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Joins the four generated pieces in the order a host places them, so one search covers all of
// them. The diagnostic is left out and compared on its own.
std::string Pieces(const PicaPbrUberShader& s) {
    return s.declarations + s.hoisted_declarations + s.prologue + s.epilogue;
}

// Builds the shader with no flag as the baseline, then with one flag at a time, and searches the
// text for what each flag adds. Every control expression tests a different mask or word, so a hit
// identifies one control: "& 1u)" does not occur inside "& 16u)".
TEST(PicaPbrUberShader, EachIncludeFlagBringsOnlyItsOwnText) {
    const PicaPbrUberShader bare = BuildPicaPbrUberShader(kControls, false, false);
    const PicaPbrUberShader native = BuildPicaPbrUberShader(kControls, true, false);
    const PicaPbrUberShader seams = BuildPicaPbrUberShader(kControls, false, true);
    // The library alone, and the three flag expressions nowhere.
    EXPECT_EQ(seams.declarations, bare.declarations + Frelk::RendererDuomar::PicaPbrSeamShaderLibrary());
    // Native declarations may only append to the bare ones. If the native text were shorter,
    // substr would return what there is and the comparison would fail rather than throw.
    EXPECT_EQ(native.declarations.substr(0, bare.declarations.size()), bare.declarations);
    // The return type and opening parenthesis match a definition, not a call. The bare check below
    // searches for the name alone, so it also rules out calls.
    EXPECT_NE(native.declarations.find("float pbr_native_spot("), std::string::npos);
    EXPECT_EQ(bare.declarations.find("pbr_native_spot"), std::string::npos);
    EXPECT_EQ(bare.declarations.find("PicaPbrSeams"), std::string::npos);
    for (const std::string& expression : {kControls.native_lighting, kControls.native_attenuation, kControls.seams})
        EXPECT_EQ(Pieces(bare).find(expression), std::string::npos) << expression;
    // The bare pieces must not name this block, so a host that does not declare it can still use
    // them.
    EXPECT_EQ(Pieces(bare).find("fragment_uniforms"), std::string::npos);
    EXPECT_EQ(Pieces(bare).find("pbr_seam"), std::string::npos);
    // Each flag brings its expressions; the other stays absent.
    EXPECT_NE(Pieces(native).find(kControls.native_attenuation), std::string::npos);
    // The text is matched with its own parentheses around the expression, so the negation covers
    // all of it even when a caller passes an unwrapped condition.
    EXPECT_NE(native.epilogue.find("!(" + kControls.native_lighting + ") && "), std::string::npos);
    EXPECT_EQ(Pieces(native).find(kControls.seams), std::string::npos);
    EXPECT_NE(Pieces(seams).find(kControls.seams), std::string::npos);
    EXPECT_EQ(Pieces(seams).find(kControls.native_lighting), std::string::npos);
    // The two code pieces open on `enabled`; the diagnostic is the fixed snippet.
    for (const PicaPbrUberShader* s : {&bare, &native, &seams}) {
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test: any other text gives npos, not 0.
        EXPECT_EQ(s->prologue.rfind("    if (" + kControls.enabled + ") {\n", 0), 0u);
        EXPECT_EQ(s->epilogue.rfind("    if (" + kControls.enabled + ") {\n", 0), 0u);
        EXPECT_EQ(s->diagnostic, Frelk::RendererDuomar::kPbrDiagnostic);
    }
    // Byte-deterministic.
    EXPECT_EQ(Pieces(BuildPicaPbrUberShader(kControls, true, true)),
              Pieces(BuildPicaPbrUberShader(kControls, true, true)));
}

// Every name the receiving program reads, and every hoisted one, is declared once at function scope,
// before both pieces; the pieces only assign them.
TEST(PicaPbrUberShader, HoistedNamesAreDeclaredOnceBeforeBothPieces) {
    // Bit 0 of flags is native lighting and bit 1 is seams, so 0 to 3 covers the four
    // combinations. Only the seam bit changes the expected names.
    for (int flags = 0; flags < 4; ++flags) {
        SCOPED_TRACE(flags);
        const bool seams = (flags & 2) != 0;
        const PicaPbrUberShader s = BuildPicaPbrUberShader(kControls, (flags & 1) != 0, seams);
        // The value field holds the whole initialiser including " = ", and is empty for a name
        // declared without one.
        struct Name {
            const char* type;
            const char* name;
            const char* value;
        };
        // The order counts, because the list is joined into one string and compared exactly.
        // Adding, removing or moving a hoisted name in the builder needs the same change here.
        std::vector<Name> names = {{"vec2", "pbr_native_coordinate", " = vec2(0.0)"},
                                   {"vec2", "pbr_native_uv", " = vec2(0.0)"},
                                   {"vec3", "pbr_geometric_normal", " = vec3(0.0)"},
                                   {"vec3", "pbr_view", " = vec3(0.0)"},
                                   {"vec3", "pbr_tangent", " = vec3(0.0)"},
                                   {"vec3", "pbr_bitangent", " = vec3(0.0)"},
                                   {"bool", "pbr_valid_frame", " = false"},
                                   {"vec2", "pbr_gradient_x", " = vec2(0.0)"},
                                   {"vec2", "pbr_gradient_y", " = vec2(0.0)"},
                                   {"vec2", "pbr_uv", " = vec2(0.0)"},
                                   {"bool", "pbr_relief", " = false"},
                                   {"vec3", "pbr_normal", " = vec3(0.0)"},
                                   {"float", "pbr_roughness", " = 0.0"},
                                   {"vec3", "pbr_albedo", " = vec3(0.0)"},
                                   {"vec3", "pbr_gi_radiance", " = vec3(0.0)"},
                                   {"vec3", "pbr_ao_response", " = vec3(0.0)"},
                                   {"float", "pbr_reflectivity", " = 0.0"}};
        if (seams) {
            // Index 11 is pbr_normal, so the two seam names land between pbr_relief and
            // pbr_normal. They appear only with the seam flag because PbrSeamBlend is a type of
            // the seam library, which the other variants do not include.
            names.insert(names.begin() + 11,
                         {{"PbrSeamBlend", "pbr_seam", ""}, {"uint", "pbr_seam_channels", " = 0u"}});
        }
        std::string expected;
        for (const Name& n : names)
            expected += std::string("    ") + n.type + " " + n.name + n.value + ";\n";
        EXPECT_EQ(s.hoisted_declarations, expected);
        for (const Name& n : names) {
            // A second declaration inside a piece's if block would shadow the hoisted name, and
            // the assigned value would be lost at the closing brace. The trailing word boundary
            // keeps a longer name such as pbr_uv_x from matching pbr_uv.
            const std::regex declaration(std::string("\\b") + n.type + " " + n.name + "\\b");
            EXPECT_FALSE(std::regex_search(s.prologue + s.epilogue, declaration)) << n.name;
        }
    }
}

TEST(PicaPbrUberShader, EveryIncludeCombinationCompilesInTheHost) {
    for (int flags = 0; flags < 4; ++flags) {
        SCOPED_TRACE(flags);
        const PicaPbrUberShader s = BuildPicaPbrUberShader(kControls, (flags & 1) != 0, (flags & 2) != 0);
        // In GLSL a local's scope starts after its initialiser, so each texcoord line copies the
        // outer variable into a local of the same name, which the pieces then use. The statement
        // after them reads hoisted values times 0.0: it compiles only if those names are still in
        // scope once both if blocks have closed. The diagnostic comes last, after pica_color has
        // been updated.
        const std::string host = wexor::test::pbr_host::Shader(
            s.declarations,
            "    vec2 pica_texcoord0 = pica_texcoord0;\n    vec2 pica_texcoord1 = pica_texcoord1;\n"
            "    vec2 pica_texcoord2 = pica_texcoord2;\n" +
                s.hoisted_declarations + s.prologue + s.epilogue,
            "    pica_color.rgb += (pbr_geometric_normal + pbr_albedo + pbr_gi_radiance + pbr_ao_response) * 0.0 +\n"
            "        vec3(pbr_reflectivity + pbr_roughness) * 0.0;\n" +
                std::string(s.diagnostic));
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(host, vulkan::ShaderStage::Fragment, "pbr_uber_host.frag"));
    }
}

}  // namespace
}  // namespace pbr_uber_shader_test
