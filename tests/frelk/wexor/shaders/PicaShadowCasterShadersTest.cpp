// The shadow caster shaders over the generators' own texts: the vertex casters splice only at the
// recorded hooks of a layout made for exactly that text (the game's code between them byte for byte), the
// alpha caster cuts the fragment shader after its alpha test, each refusal has its status, each family
// its key tag, and every built text of the corpus passes shaderc and spirv-val.
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/PicaShadowCasterShaders.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "tests/frelk/wexor/shaders/support/GeneratedVertexShader.h"
#include "tests/pica/fragment/FragmentShaderCorpus.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/pica/vertex/VertexShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::RendererDuomar::kPicaShaderHookAbsent;
using Frelk::RendererDuomar::kPicaVertexHookViewVector;
using Frelk::RendererDuomar::PicaFragmentDepthOutput;
using Frelk::RendererDuomar::PicaFragmentOutputContract;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using Frelk::RendererDuomar::PicaShaderHookPoint;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using wexor::test::GeneratedVertexShader;
using wexor::test::GenerateVertexShader;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;

// Each expected key is this value XORed with the builder's tag. In the low byte, 0xEF with the
// directional tag's '2' (0x32) gives 0xDD, so both the caller's key and the tag show in the
// result.
constexpr std::uint64_t kKey = 0x0123456789ABCDEFull;

// Packs the characters with the first one in the highest byte: "VSMPAGE2" becomes
// 0x56534D5041474532. Eight characters fill the value exactly; a ninth would push the first one
// out.
std::uint64_t Tag(std::string_view ascii) {
    std::uint64_t value = 0;
    for (const char c : ascii)
        value = (value << 8) | static_cast<unsigned char>(c);
    // The cast keeps a character above 0x7F from widening as a negative number, which would set
    // all the bits above it.
    return value;
}

// Pins the header's constants to their spelling. The other tests compute the tag from the text
// again, so a changed constant also fails their key checks.
TEST(PicaShadowCasterShaders, TheKeyTagsAreTheirAsciiNames) {
    EXPECT_EQ(kPicaDirectionalCasterKeyTag, Tag("VSMPAGE2"));
    EXPECT_EQ(kPicaPointCasterKeyTag, Tag("PTSHDOW1"));
    EXPECT_EQ(kPicaAlphaCasterKeyTag, Tag("VSMALPH2"));
}

using VertexBuilder = PicaShadowCasterShader (*)(std::string_view, std::uint64_t, const PicaVertexShaderHookLayout&);

// Both vertex builders share one signature, so a row holding a function pointer lets the same
// checks run over each of them. A new vertex caster needs a row here to be covered by the splice
// and the refusal tests.
struct VertexCase {
    const char* name;
    VertexBuilder build;
    std::uint64_t tag;
    // Compared character for character, so the four leading spaces and the closing newline are
    // part of the expectation.
    std::string_view position;  // the first statement placed at the end of main
};

// The two statements differ only in the last matrix: both negate `pica_view` and take it through
// `view_to_world`, then one goes to the light's clip space and the other to a cube face's.
const VertexCase kVertexCases[] = {
    {"directional", &BuildPicaDirectionalShadowCasterShader, Tag("VSMPAGE2"),
     "    gl_Position = wexor_shadow.world_to_light_clip * (wexor_shadow.view_to_world * vec4(-pica_view, 1.0));\n"},
    {"point", &BuildPicaPointShadowCasterShader, Tag("PTSHDOW1"),
     "    gl_Position = wexor_point_face.world_to_face_clip * (wexor_shadow.view_to_world * vec4(-pica_view, "
     "1.0));\n"},
};

// The game's model program with the view flag: every generated text declares and writes `pica_view`; the
// flag says the program computes all three components, which the splice itself does not depend on.
GeneratedVertexShader ViewProgram() {
    GeneratedVertexShader game = GenerateVertexShader(wexor::test::GameVertexDraw());
    EXPECT_NE(game.source.find("pica_view"), std::string::npos);
    // Set by hand because the builders answer status 3 without it, as the refusal test shows by
    // clearing the same bit.
    game.layout.flags |= kPicaVertexHookViewVector;
    return game;
}

TEST(PicaShadowCasterShaders, VertexCastersSpliceAtTheRecordedHooksAndCompile) {
    const GeneratedVertexShader game = ViewProgram();
    for (const VertexCase& c : kVertexCases) {
        SCOPED_TRACE(c.name);
        const PicaShadowCasterShader built = c.build(game.source, kKey, game.layout);
        // Fatal, since a refused build has an empty source and the offsets below would mean
        // nothing on it.
        ASSERT_EQ(built.status, 0);
        EXPECT_EQ(built.key, kKey ^ c.tag);
        // Both offsets count in the game's text, not in the built one. With d = 100, e = 300 and
        // 50 characters of declarations put in, the game's code between the hooks starts at 150 in
        // the built text and the closing splice at 350.
        const std::size_t d = game.layout.program_end;
        const std::size_t e = game.layout.main_end;
        // The game's text before the declarations hook, between the hooks and after main stays.
        EXPECT_EQ(built.source.substr(0, d), game.source.substr(0, d));
        // The search starts at d because the text before it was just found unchanged. How far past
        // d the match lies is the length of the inserted declarations.
        const std::size_t middle = built.source.find(game.source.substr(d, e - d), d);
        ASSERT_NE(middle, std::string::npos);
        // Looks only at the inserted slice, so a uniform block that the game's own text declares
        // cannot satisfy the check.
        EXPECT_NE(built.source.substr(d, middle - d).find("layout(set=0,binding=30,std140) uniform"),
                  std::string::npos);
        // From here the built text holds the statements added at the end of main, followed by the
        // rest of the game's text.
        const std::string tail = built.source.substr(middle + (e - d));
        // `rfind` with position 0 can match only at the very start, so this is a "starts with"
        // test: the position must be the first thing placed at the hook.
        EXPECT_EQ(tail.rfind(c.position, 0), 0u);
        // Compares from the back, because the length of the inserted statements is not known here.
        // Whatever stands between the position and the game's last part is left to the compile
        // check.
        EXPECT_EQ(tail.substr(tail.size() - (game.source.size() - e)), game.source.substr(e));
        EXPECT_TRUE(CompilesToValidSpirv(built.source, ShaderStage::Vertex, "wexor_nri_directional_shadow.vert"));
    }
}

// Each row spoils one thing, and the status tells which check answered. The empty source is paired
// with a layout recorded for a longer text and still gives 1, so emptiness is judged before
// length.
TEST(PicaShadowCasterShaders, VertexCastersRefuseWithTheirStatus) {
    const GeneratedVertexShader game = ViewProgram();
    PicaVertexShaderHookLayout longer = game.layout;
    longer.source_size += 1;  // every offset still inside, but recorded for another text
    PicaVertexShaderHookLayout unordered = game.layout;
    // The length still matches the source, so status 2 can come only from the order of the hooks.
    unordered.main_begin = unordered.main_end + 1;
    PicaVertexShaderHookLayout noView = game.layout;
    noView.flags &= ~kPicaVertexHookViewVector;
    const struct {
        const char* name;
        std::string_view source;
        const PicaVertexShaderHookLayout* layout;
        int status;
    } cases[] = {
        {"empty", "", &game.layout, 1},
        {"another length", game.source, &longer, 2},
        {"unordered hooks", game.source, &unordered, 2},
        {"no view vector", game.source, &noView, 3},
    };
    for (const VertexCase& builder : kVertexCases) {
        for (const auto& c : cases) {
            const PicaShadowCasterShader built = builder.build(c.source, kKey, *c.layout);
            EXPECT_EQ(built.status, c.status) << builder.name << " " << c.name;
            // A refusal must hand back no text at all, so a caller cannot compile a half-spliced
            // shader by overlooking the status.
            EXPECT_TRUE(built.source.empty()) << builder.name << " " << c.name;
        }
    }
}

// Fields not named here, such as the out-of-range and duplicate flags, keep the contract's
// defaults; the tests set those on a copy.
PicaFragmentOutputContract Contract(std::uint32_t mask, std::uint8_t primary, PicaFragmentDepthOutput depth) {
    PicaFragmentOutputContract contract;
    contract.valid = true;
    contract.output_mask = mask;
    contract.primary_location = primary;
    contract.depth_output = depth;
    return contract;
}

// The mask has one bit per output location: 1 is location 0 alone, 0x2 is location 1 alone and 0x7
// is locations 0 to 2. A canonical contract needs mask 1 and primary 0 together, which is why rows
// with just one of them right are refused. Depth that was not analysed still counts as canonical;
// only depth known to be written does not.
TEST(PicaShadowCasterShaders, OnlyTheSingleColourOutputWithoutWrittenDepthIsCanonical) {
    using D = PicaFragmentDepthOutput;
    // This contract and the next are canonical but for a single flag, so that flag alone must turn
    // the answer.
    PicaFragmentOutputContract outOfRange = Contract(1, 0, D::FixedFunction);
    outOfRange.location_out_of_range = true;
    PicaFragmentOutputContract invalid = Contract(1, 0, D::FixedFunction);
    invalid.valid = false;
    const struct {
        const char* name;
        PicaFragmentOutputContract contract;
        bool canonical;
    } cases[] = {
        {"colour only", Contract(1, 0, D::FixedFunction), true},
        {"not analysed depth", Contract(1, 0, D::NotAnalysed), true},
        {"written depth", Contract(1, 0, D::ShaderWritten), false},
        {"guides", Contract(0x7, 0, D::FixedFunction), false},
        {"primary elsewhere", Contract(0x2, 1, D::FixedFunction), false},
        {"no primary", Contract(1, 255, D::FixedFunction), false},
        {"primary not declared", Contract(0x2, 0, D::FixedFunction), false},
        {"out of range", outOfRange, false},
        {"invalid", invalid, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.contract.CanonicalNative(), c.canonical) << c.name;
}

// Keeps the text and its layout together, since the hooks are offsets into exactly this source.
// The string is a copy, because the build it comes from ends with its loop pass.
struct FragmentText {
    std::string source;
    PicaShaderHookLayout layout;
};

// An alpha-tested text of the corpus whose contract is the canonical one.
FragmentText AlphaTestedText() {
    for (unsigned i = 0; i < wexor::test::kCombinatorialFragmentDraws; ++i) {
        if (i % 2 == 0) continue;  // the odd cases test alpha
        const wexor::test::FragmentShaderBuild build =
            wexor::test::CombinatorialDraw(i).Generate(WexorNativeGame::WexorPicaTevMode::Specialized);
        if (!build.ok) continue;
        const PicaShaderHookLayout layout = WexorNativeGame::WexorPicaFragmentShaderHookLayout(*build.shader);
        // The first draw that passes both tests is taken, so the refusal cases start from a layout
        // the alpha caster accepts.
        if (layout.outputs.CanonicalNative() && layout.ValidFor(build.shader->source)) {
            return {build.shader->source, layout};
        }
    }
    // Records the failure and returns an empty text, which the caller must check before using the
    // layout.
    ADD_FAILURE() << "no canonical alpha-tested text in the corpus";
    return {};
}

// Runs each draw in both TEV modes. Draws that do not generate are skipped, and those with another
// output contract must be refused with 6; the rest must build, lose their tail and compile.
TEST(PicaShadowCasterShaders, TheAlphaCasterEndsMainAfterTheAlphaTestOverTheCorpus) {
    int built = 0;
    for (unsigned i = 0; i < wexor::test::kCombinatorialFragmentDraws; ++i) {
        for (const auto mode :
             {WexorNativeGame::WexorPicaTevMode::Specialized, WexorNativeGame::WexorPicaTevMode::Parametric}) {
            const wexor::test::FragmentShaderBuild build = wexor::test::CombinatorialDraw(i).Generate(mode);
            if (!build.ok) continue;
            const std::string& source = build.shader->source;
            const PicaShaderHookLayout layout = WexorNativeGame::WexorPicaFragmentShaderHookLayout(*build.shader);
            const PicaShadowCasterShader caster = BuildPicaShadowCasterAlphaFragmentShader(source, kKey, layout);
            SCOPED_TRACE(testing::Message() << "case " << i << " mode " << static_cast<int>(mode));
            if (!layout.outputs.CanonicalNative()) {
                EXPECT_EQ(caster.status, 6);
                continue;
            }
            ASSERT_EQ(caster.status, 0);
            ++built;
            EXPECT_EQ(caster.key, kKey ^ Tag("VSMALPH2"));
            EXPECT_EQ(caster.source.find("out vec4 pica_color"), std::string::npos);
            // This string is also part of "out vec4 pica_color;", so it proves a plain variable
            // only together with the check above. The variable has to stay so that the remaining
            // code that uses the name still compiles.
            EXPECT_NE(caster.source.find("vec4 pica_color;"), std::string::npos);
            // Nothing of the fog and depth tail remains.
            const std::size_t tail = layout.Hook(PicaShaderHookPoint::DepthEpilogue);
            // Forty characters from the hook are enough to recognise the tail; `substr` shortens
            // the piece by itself if the text ends sooner.
            const std::string_view epilogue = std::string_view(source).substr(tail, 40);
            EXPECT_EQ(caster.source.find(epilogue), std::string::npos) << epilogue;
            // Cutting inside main drops its closing brace along with the tail, so the builder has
            // to end the text with one of its own.
            EXPECT_EQ(caster.source.substr(caster.source.size() - 2), "}\n");
            EXPECT_TRUE(
                CompilesToValidSpirv(caster.source, ShaderStage::Fragment, "wexor_nri_shadow_caster_alpha.frag"));
        }
    }
    // Without this count the test would pass even if each draw were skipped or refused.
    EXPECT_GT(built, 0);
}

TEST(PicaShadowCasterShaders, TheAlphaCasterRefusesWithItsStatus) {
    const FragmentText text = AlphaTestedText();
    ASSERT_FALSE(text.source.empty());
    // The untouched pair must build first, so that each refusal below is due to its one edit.
    ASSERT_EQ(BuildPicaShadowCasterAlphaFragmentShader(text.source, kKey, text.layout).status, 0);
    // Edits a fresh copy on each call, so changes from one case never carry over into the next.
    const auto with = [&](auto edit) {
        PicaShaderHookLayout layout = text.layout;
        edit(layout);
        return layout;
    };
    const auto hook = [](PicaShaderHookPoint point) { return static_cast<std::size_t>(point); };
    const std::string declaration = "layout(location=0) out vec4 pica_color;";
    std::string twice = text.source;
    // Placed at the front, the line moves the whole original text by its 39 characters and the
    // newline: a hook at 500 now belongs at 540.
    twice.insert(0, declaration + "\n");  // "pica_color" declared twice
    const PicaShaderHookLayout twiceLayout = with([&](PicaShaderHookLayout& l) {
        l.source_length = twice.size();
        // Absent hooks must keep their marker value; shifted, they would pass for real offsets.
        // With length and hooks corrected, the layout fits the new text and only the second
        // declaration is left to refuse.
        for (std::uint64_t& offset : l.hooks)
            if (offset != kPicaShaderHookAbsent) offset += declaration.size() + 1;
    });
    // Status 2 stands for a layout that does not fit the text or itself, 4 for a missing end of
    // the alpha test and 6 for outputs the caster cannot take. A duplicate location counts as 2,
    // not 6, and a missing body begin gives 2 where a missing depth epilogue gives 4.
    const struct {
        const char* name;
        std::string_view source;
        PicaShaderHookLayout layout;
        int status;
    } cases[] = {
        {"empty", "", text.layout, 1},
        {"another length", text.source, with([](auto& l) { l.source_length += 1; }), 2},
        {"tag", text.source, with([](auto& l) { l.tag = 9; }), 2},
        {"duplicate flag", text.source, with([](auto& l) { l.outputs.duplicate_location = true; }), 2},
        {"no body begin", text.source,
         with([&](auto& l) { l.hooks[hook(PicaShaderHookPoint::MainBodyBegin)] = kPicaShaderHookAbsent; }), 2},
        {"no alpha end", text.source,
         with([&](auto& l) { l.hooks[hook(PicaShaderHookPoint::DepthEpilogue)] = kPicaShaderHookAbsent; }), 4},
        {"alpha end past main", text.source, with([&](auto& l) {
             // One past the end of main's body: the hook is present, so the answer is 2 for bad
             // order and not 4 for absence.
             l.hooks[hook(PicaShaderHookPoint::DepthEpilogue)] = l.Hook(PicaShaderHookPoint::MainBodyEnd) + 1;
         }),
         2},
        {"guides", text.source, with([](auto& l) { l.outputs.output_mask = 0x3; }), 6},
        {"written depth", text.source,
         with([](auto& l) { l.outputs.depth_output = PicaFragmentDepthOutput::ShaderWritten; }), 6},
        {"declared twice", twice, twiceLayout, 6},
    };
    for (const auto& c : cases) {
        const PicaShadowCasterShader caster = BuildPicaShadowCasterAlphaFragmentShader(c.source, kKey, c.layout);
        EXPECT_EQ(caster.status, c.status) << c.name;
        EXPECT_TRUE(caster.source.empty()) << c.name;
    }
}

}  // namespace
