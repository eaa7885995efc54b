// The uber effect program: request validity, the capability probes, the ten support rules in order, the
// uniform block against Python's struct packing, the text's structure, and every text of the capability
// matrix and of the generator's own shaders through shaderc and spirv-val.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <mutex>
#include <thread>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"
#include "frelk/wexor/shaders/PicaGlslDeclarationHoisting.h"
#include "frelk/wexor/shaders/PicaUberEffectProgram.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "tests/frelk/wexor/shaders/PicaUberEffectFixture.h"
#include "tests/pica/fragment/FragmentShaderCorpus.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::RendererDuomar::PicaFragmentDepthOutput;
using Frelk::RendererDuomar::PicaShaderHookPoint;
using wexor::test::MakeUberFixture;
using wexor::test::UberFixture;
using wexor::test::UberFixtureOptions;
namespace Flag = PicaEffectDecisionFlag;
namespace vk = wexor::test::vulkan;

// The request only views the fixture's text, so the fixture must outlive it. A temporary fixture
// is fine when the request is used up within the same full expression, as in the text tests below.
PicaUberEffectProgramRequest Request(const UberFixture& f, bool surface = false, bool motion = false,
                                     std::uint8_t seams = 0) {
    PicaUberEffectProgramRequest r;
    r.source = f.source;
    r.layout = f.layout;
    r.surface_lighting = surface ? 1 : 0;
    r.motion_inputs = motion ? 1 : 0;
    r.pbr_seams = seams;
    return r;
}

// The layout stores its hooks in an array indexed by the enum's value. Tests that overwrite an
// offset need that index.
std::size_t HookIndex(PicaShaderHookPoint point) {
    return static_cast<std::size_t>(point);
}

TEST(PicaUberEffectRequest, ValidityFollowsTheLayoutAndItsSource) {
    const UberFixture fixture = MakeUberFixture({});
    // The edits are plain function pointers, so their lambdas cannot capture; whatever they change
    // has to be reached through the request.
    struct Case {
        const char* name;
        void (*edit)(PicaUberEffectProgramRequest&);
        bool valid;
    };
    // Each case makes a single change to a request that is otherwise valid, so a wrong answer
    // points at one check. Shortening the source trims the request's view and leaves the fixture's
    // string as it was, and the recorded length then no longer matches.
    const Case cases[] = {
        {"as recorded", [](PicaUberEffectProgramRequest&) {}, true},
        {"recorded length one longer", [](PicaUberEffectProgramRequest& r) { ++r.layout.source_length; }, false},
        {"source one byte shorter", [](PicaUberEffectProgramRequest& r) { r.source.remove_suffix(1); }, false},
        {"tag 9", [](PicaUberEffectProgramRequest& r) { r.layout.tag = 9; }, false},
        {"combiner entry after combiner exit",
         [](PicaUberEffectProgramRequest& r) {
             // Puts the start of the combiner one byte past its end. Both offsets still lie inside
             // the source, so only a check of their order can reject this.
             r.layout.hooks[HookIndex(PicaShaderHookPoint::LightingExtension)] =
                 r.layout.hooks[HookIndex(PicaShaderHookPoint::CombinerEnd)] + 1;
         },
         false},
        {"main entry before the declarations",
         [](PicaUberEffectProgramRequest& r) {
             // The `#version` line and the declarations come before this hook, so the subtraction
             // cannot wrap below zero.
             r.layout.hooks[HookIndex(PicaShaderHookPoint::MainBodyBegin)] =
                 r.layout.hooks[HookIndex(PicaShaderHookPoint::MainDeclaration)] - 1;
         },
         false},
        {"analysed layout without the combiner exit",
         [](PicaUberEffectProgramRequest& r) {
             // The builder inserts text at this hook, so a layout that lacks it cannot be used.
             r.layout.hooks[HookIndex(PicaShaderHookPoint::CombinerEnd)] = Frelk::RendererDuomar::kPicaShaderHookAbsent;
         },
         false},
        {"unused colour-write hook missing",
         [](PicaUberEffectProgramRequest& r) {
             // ColorWrite is not among the six places where text goes in, so its absence leaves
             // the request valid.
             r.layout.hooks[HookIndex(PicaShaderHookPoint::ColorWrite)] = Frelk::RendererDuomar::kPicaShaderHookAbsent;
         },
         true},
        {"output contract not valid", [](PicaUberEffectProgramRequest& r) { r.layout.outputs.valid = false; }, false},
        {"selected output not in the mask",
         [](PicaUberEffectProgramRequest& r) { r.layout.outputs.primary_location = 1; }, false},
        {"empty output mask", [](PicaUberEffectProgramRequest& r) { r.layout.outputs.output_mask = 0; }, false},
        {"depth output not analysed",
         [](PicaUberEffectProgramRequest& r) { r.layout.outputs.depth_output = PicaFragmentDepthOutput::NotAnalysed; },
         false},
        {"location out of range",
         [](PicaUberEffectProgramRequest& r) { r.layout.outputs.location_out_of_range = true; }, false},
        {"duplicate location", [](PicaUberEffectProgramRequest& r) { r.layout.outputs.duplicate_location = true; },
         false},
    };
    // The request is built anew for each case, so edits do not add up. Validity, support and a
    // non-empty text have to agree: the decision word is 0, which asks for no feature, so support
    // depends on validity alone. An invalid request yields an empty text.
    for (const Case& c : cases) {
        PicaUberEffectProgramRequest request = Request(fixture);
        c.edit(request);
        EXPECT_EQ(PicaUberEffectRequestValid(request), c.valid) << c.name;
        EXPECT_EQ(PicaUberEffectSupports(PicaEffectDecisions{.flags = 0}, request), c.valid) << c.name;
        EXPECT_EQ(BuildPicaUberEffectProgram(request).empty(), !c.valid) << c.name;
    }
}

// The capability bits lie eight apart, at 0, 8, 16, 24 and 32, so all five together are
// 0x101010101. The top one does not fit in 32 bits, which is why the expected value is 64 bits
// wide.
TEST(PicaUberEffectRequest, CapabilitiesAreTheFiveProbes) {
    struct Case {
        UberFixtureOptions options;
        std::uint64_t capabilities;
    };
    const Case cases[] = {
        {{}, 0},
        {{.normal = true}, PicaUberCapability::FragmentNormal},
        {{.lut_shadow = true}, PicaUberCapability::LightingLutShadow},
        {{.integer_unit0 = true}, PicaUberCapability::IntegerTexture0},
        {{.ao_response = true}, PicaUberCapability::AoResponse},
        {{.shader_depth = true}, PicaUberCapability::ShaderDepth},
        {{true, true, true, true, true}, 0x101010101ull},
    };
    for (const Case& c : cases) {
        const UberFixture f = MakeUberFixture(c.options);
        EXPECT_EQ(Capabilities(Request(f), f.layout), c.capabilities) << f.source;
    }
    // The two text probes of capability 8 must both hold.
    UberFixture only_lut = MakeUberFixture({});
    // A mention in a GLSL comment satisfies the first probe, since probes search the text. The
    // insertion shifts the source against its recorded hooks and length, so this test asks only
    // Capabilities, not the functions that need a valid request.
    only_lut.source.insert(0, "// pica_lighting_lut_unsigned\n");
    EXPECT_EQ(Capabilities(Request(only_lut), only_lut.layout) & PicaUberCapability::LightingLutShadow, 0u);
}

// Each rule at its first failing case, with the case that passes it beside.
TEST(PicaUberEffectSupports, TheTenRulesInOrder) {
    // `bare` has none of the five capabilities and `full` has all of them. They are locals that
    // outlive the case table, whose requests view their text.
    const UberFixture bare = MakeUberFixture({});
    const UberFixture full = MakeUberFixture({true, true, true, true, true});
    const UberFixture integer0 = MakeUberFixture({.integer_unit0 = true});
    // Sets the flags first and then lets the edit fill in the selectors a rule reads. Fields left
    // alone keep their defaults.
    auto decide = [](std::uint32_t flags, auto edit) {
        PicaEffectDecisions d;
        d.flags = flags;
        edit(d);
        return d;
    };
    auto none = [](PicaEffectDecisions&) {};
    struct Case {
        const char* name;
        PicaEffectDecisions decisions;
        PicaUberEffectProgramRequest request;
        bool supported;
    };
    // "S" in the names is the surface argument of Request. Most failing cases keep the other needs
    // satisfied, so that the named rule is the one that refuses: normal source 2, for instance, is
    // tried with surface lighting on but without capability 0. For the seams, a support value of 2
    // is refused and 1 is accepted, so being non-zero is not enough. The last case sets many flags
    // in one word and leaves the selectors at their defaults.
    const Case cases[] = {
        {"2: surface lighting without S", decide(Flag::SurfaceLighting, none), Request(full), false},
        {"2: water fog without S", decide(Flag::WaterNativeFog, none), Request(full), false},
        {"2: PBR material with S", decide(Flag::PbrMaterial, none), Request(full, true), true},
        {"3: source depth without capability 32", decide(Flag::SourceWritesDepth, none), Request(bare, true), false},
        {"3: source depth with capability 32", decide(Flag::SourceWritesDepth, none), Request(full), true},
        {"4: normal source 1 without S", decide(Flag::NormalGuide, [](PicaEffectDecisions& d) { d.normal_source = 1; }),
         Request(full), false},
        {"4: normal source 2 without capability 0",
         decide(Flag::NormalGuide, [](PicaEffectDecisions& d) { d.normal_source = 2; }), Request(bare, true), false},
        {"4: normal source 2 with capability 0 and no S",
         decide(Flag::NormalGuide, [](PicaEffectDecisions& d) { d.normal_source = 2; }), Request(full), true},
        {"4: normal source 4 anywhere", decide(Flag::NormalGuide, [](PicaEffectDecisions& d) { d.normal_source = 4; }),
         Request(bare), true},
        {"5: material bands without capability 0", decide(Flag::ToonMaterial, none), Request(bare, true), false},
        {"6: surface albedo without S",
         decide(Flag::DiffuseAlbedoGuide, [](PicaEffectDecisions& d) { d.albedo_source = 2; }), Request(full), false},
        {"6: black albedo without S",
         decide(Flag::DiffuseAlbedoGuide, [](PicaEffectDecisions& d) { d.albedo_source = 0; }), Request(bare), true},
        {"7: PBR ambient without S", decide(Flag::AmbientGuide, [](PicaEffectDecisions& d) { d.ambient_source = 0; }),
         Request(full), false},
        {"7: source ambient without capability 24",
         decide(Flag::AmbientGuide, [](PicaEffectDecisions& d) { d.ambient_source = 1; }), Request(bare, true), false},
        {"7: white ambient anywhere", decide(Flag::AmbientGuide, [](PicaEffectDecisions& d) { d.ambient_source = 2; }),
         Request(bare), true},
        {"8: PBR control 2 without capability 8",
         decide(Flag::PbrSurface, [](PicaEffectDecisions& d) { d.pbr_controls[2] = 1; }), Request(bare, true), false},
        {"8: PBR seams without seam support",
         decide(Flag::PbrSurface, [](PicaEffectDecisions& d) { d.pbr_controls[4] = 1; }), Request(full, true, false, 2),
         false},
        {"8: PBR seams with seam support",
         decide(Flag::PbrSurface, [](PicaEffectDecisions& d) { d.pbr_controls[4] = 1; }), Request(full, true, false, 1),
         true},
        {"9: relief on integer unit 0",
         decide(Flag::TextureRelief, [](PicaEffectDecisions& d) { d.relief_texture = 0; }), Request(integer0), false},
        {"9: relief on unit 1 beside integer unit 0",
         decide(Flag::TextureRelief, [](PicaEffectDecisions& d) { d.relief_texture = 1; }), Request(integer0), true},
        {"9: relief on unit 2 beside integer unit 0",
         decide(Flag::TextureRelief, [](PicaEffectDecisions& d) { d.relief_texture = 2; }), Request(integer0), true},
        {"9: relief on a float unit 0",
         decide(Flag::TextureRelief, [](PicaEffectDecisions& d) { d.relief_texture = 0; }), Request(bare), true},
        {"10: every other bit without S", decide(0x9bffd3f8u, none), Request(bare), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PicaUberEffectSupports(c.decisions, c.request), c.supported) << c.name;
}

// Six bits give 64 fixtures, the sixth being fog, and each is asked with and without surface
// lighting. A draw that wants no effect must never be turned away because of what its shader
// holds.
TEST(PicaUberEffectSupports, DecisionWordZeroIsSupportedByEveryValidRequest) {
    for (unsigned mask = 0; mask < 64; ++mask) {
        const UberFixture f = MakeUberFixture(
            {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0, (mask & 16) != 0, (mask & 32) != 0});
        for (int surface = 0; surface < 2; ++surface)
            EXPECT_TRUE(PicaUberEffectSupports(PicaEffectDecisions{}, Request(f, surface != 0))) << mask;
    }
}

// Expected bytes from Python: struct.pack('<32f', *toon) + struct.pack('<4I', flags, y, z, w) +
// struct.pack('<4f', 1.5, 0.3, 0.6, 0.0), each selector masked to its field first.
TEST(PicaUberEffectBlock, PacksAsPythonsStructDoes) {
    // The ramp runs from -3 to 4.75 in quarters, which floats hold exactly. The largest float,
    // negative zero and the smallest denormal are put in because arithmetic or a conversion on the
    // way could change them, while a copy of the bits cannot.
    std::array<float, 32> toon{};
    for (int i = 0; i < 32; ++i)
        toon[i] = static_cast<float>(i) * 0.25f - 3.0f;
    toon[5] = std::numeric_limits<float>::max();
    toon[7] = -0.0f;
    toon[9] = std::numeric_limits<float>::denorm_min();
    PicaEffectDecisions d;
    // The flags become the first control word unchanged, so in little-endian order they read
    // 0ff0a5a5.
    d.flags = 0xA5A5F00Fu;
    // The second control word takes four bits per selector, lowest first: source 3, writer 2,
    // material 15, coverage 4, albedo 5, ambient 6, reactive mask 7. That is 0x07654f23, or
    // 234f6507 in memory order. The oversized values 0x13, 0x1f and 0x16 lose their upper bit and
    // so cannot spill into a neighbour's field.
    d.normal_source = 0x13;  // out of range: only its low four bits are packed
    d.normal_writer = 0x2;
    d.material_writer = 0x1f;
    d.albedo_coverage = 0x4;
    d.albedo_source = 0x5;
    d.ambient_source = 0x16;
    d.reactive_mask = 0x7;
    // Both values are too large for their fields. Texture 6 keeps its low two bits, 2, and
    // coordinate 5 leaves a 1 above them, so the fourth control word is 2 + 4 = 6.
    d.relief_texture = 6;
    d.relief_coordinate = 5;
    d.relief_scale = 1.5f;
    d.material_reflectivity = 0.3f;
    d.material_roughness = 0.6f;
    const std::uint8_t pbr[5] = {7, 1, 0, 3, 1};
    std::memcpy(d.pbr_controls, pbr, 5);
    const std::string expected =
        "000040c0000030c0000020c0000010c0000000c0ffff7f7f0000c0bf00000080000080bf01000000000000bf000080be000000000000"
        "803e0000003f0000403f0000803f0000a03f0000c03f0000e03f000000400000104000002040000030400000404000005040000060"
        "400000704000008040000088400000904000009840"
        "0ff0a5a5234f650737000000060000000000c03f9a99993e9a99193f00000000";
    const PicaUberEffectBlock block = PackPicaUberEffectBlock(d, toon);
    // Walks the block byte by byte with the high digit first, so the string shows memory order and
    // not the value of each word.
    std::string hex;
    for (std::uint8_t byte : block) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    EXPECT_EQ(hex, expected);
}

// The result's pieces of the source, found in order: what lies between them is what was inserted.
std::vector<std::string> InsertedTexts(const std::string& result, const UberFixture& f) {
    const auto hook = [&](PicaShaderHookPoint p) { return static_cast<std::size_t>(f.layout.Hook(p)); };
    // The first six cuts are the places where text goes in. The seventh is the end of the source
    // and closes the last piece. ColorWrite is left out because nothing is inserted there.
    const std::size_t cuts[] = {hook(PicaShaderHookPoint::MainDeclaration),
                                hook(PicaShaderHookPoint::MainBodyBegin),
                                hook(PicaShaderHookPoint::LightingExtension),
                                hook(PicaShaderHookPoint::CombinerEnd),
                                hook(PicaShaderHookPoint::DepthEpilogue),
                                hook(PicaShaderHookPoint::MainBodyEnd),
                                f.source.size()};
    std::vector<std::string> inserted;
    std::size_t at = cuts[0];
    // Nothing may be inserted ahead of the first hook, so the result has to open with the same
    // bytes as the source. An empty vector means that the source was not preserved; callers check
    // for six entries.
    if (result.compare(0, at, f.source, 0, at) != 0) return {};
    for (int i = 0; i < 6; ++i) {
        const std::string piece = f.source.substr(cuts[i], cuts[i + 1] - cuts[i]);
        // The last piece is only the closing brace and a newline, which inserted code can contain
        // many times over. It is therefore taken from the end of the result, while the longer
        // pieces are searched for from the current position.
        const std::size_t found = i == 5 ? result.size() - piece.size() : result.find(piece, at);
        // `found < at` matters for the last piece, which is placed without a search and could
        // overlap the piece before it.
        if (found == std::string::npos || found < at || result.compare(found, piece.size(), piece) != 0) return {};
        inserted.push_back(result.substr(at, found - at));
        at = found + piece.size();
    }
    // Bytes left over behind the last piece would be an insertion outside the six places, so they
    // count as a failure.
    return at == result.size() ? inserted : std::vector<std::string>{};
}

TEST(PicaUberEffectText, CuttingTheSixInsertionsGivesBackTheSource) {
    // Integer unit 0 is the one capability left off here. Motion inputs are on in both rounds.
    for (bool surface : {false, true}) {
        const UberFixture f = MakeUberFixture({true, true, false, true, true});
        const std::string text = BuildPicaUberEffectProgram(Request(f, surface, true));
        const std::vector<std::string> inserted = InsertedTexts(text, f);
        ASSERT_EQ(inserted.size(), 6u) << text;
        EXPECT_NE(inserted[0].find("// WEXOR always-available effect layer\n"), std::string::npos);
        EXPECT_NE(inserted[1].find("// WEXOR_AO_TEXTURE_RELIEF"), std::string::npos);
        // From the third insertion on, each one begins with a newline, so a hook with nothing to
        // add receives exactly "\n". The checks for empty insertions below rest on that.
        for (int i = 2; i < 6; ++i)
            EXPECT_EQ(inserted[i].substr(0, 1), "\n") << i;
        // Two builds from equal requests must match byte for byte.
        EXPECT_EQ(text, BuildPicaUberEffectProgram(Request(f, surface, true))) << "not deterministic";
        if (!surface) {
            EXPECT_EQ(inserted[3], "\n") << "TX without S";
        }
    }
}

TEST(PicaUberEffectText, WithoutSurfaceLightingNoSurfacePbrOrShadowNameAppears) {
    // All capabilities are on, so that what keeps these names out is the missing surface lighting
    // and not a missing capability.
    const UberFixture f = MakeUberFixture({true, true, true, true, true});
    const std::string text = BuildPicaUberEffectProgram(Request(f));
    for (std::string_view name : {"pbr_", "pica_surface", "surface_native", "surface_gi", "pica_vsm",
                                  "pica_point_shadow", "wexor_directional_shadow_visibility"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    // Only the material-band block stays before the combiner, and only with capability 0.
    const std::vector<std::string> inserted = InsertedTexts(text, f);
    ASSERT_EQ(inserted.size(), 6u);
    // rfind with position 0 tests for a prefix: the block has to be the first thing inserted here,
    // not merely present.
    EXPECT_EQ(inserted[2].rfind("\n    if (WEXOR_U(8192u)) {\n", 0), 0u) << inserted[2];
    const UberFixture bare = MakeUberFixture({});
    // at() throws if InsertedTexts gave back an empty vector, so a broken text fails the test
    // instead of reading past the end.
    EXPECT_EQ(InsertedTexts(BuildPicaUberEffectProgram(Request(bare)), bare).at(2), "\n");
}

TEST(PicaUberEffectText, ReliefBranchesStartAtUnitOneBesideAnIntegerUnitZero) {
    // Lists the units that have a branch, in order: "012" for all three.
    const auto branches = [](const std::string& text) {
        std::string found;
        for (char unit : {'0', '1', '2'})
            if (text.find(std::string("((wexor_uber.control.w & 3u) == ") + unit + "u) {") != std::string::npos)
                found += unit;
        return found;
    };
    const std::string integer = BuildPicaUberEffectProgram(Request(MakeUberFixture({.integer_unit0 = true})));
    const std::string plain = BuildPicaUberEffectProgram(Request(MakeUberFixture({})));
    EXPECT_EQ(branches(integer), "12");
    // With unit 0 left out, unit 1 has to open the chain with a plain `if`. The leading spaces in
    // the pattern keep it from matching the `else if` form that the plain text has.
    EXPECT_NE(integer.find("        if ((wexor_uber.control.w & 3u) == 1u) {"), std::string::npos);
    EXPECT_EQ(branches(plain), "012");
    EXPECT_NE(plain.find("        else if ((wexor_uber.control.w & 3u) == 1u) {"), std::string::npos);
    // The five hoisted variables are declared once before the guard, whatever branch runs.
    const std::size_t guard = plain.find("    if (WEXOR_U(64u)) {\n");
    ASSERT_NE(guard, std::string::npos);
    for (std::string_view name : {"vec2 wexor_relief_slope = vec2(0.0);", "vec3 wexor_relief_dpdx = vec3(0.0);",
                                  "vec3 wexor_relief_dpdy = vec3(0.0);", "vec2 wexor_relief_duvdx = vec2(0.0);",
                                  "vec2 wexor_relief_duvdy = vec2(0.0);"}) {
        // A name that is missing gives npos, which is not below the guard, so this line catches
        // absence as well as a late declaration.
        const std::size_t at = plain.find(name);
        EXPECT_LT(at, guard) << name;
        EXPECT_EQ(plain.find(name, at + 1), std::string::npos) << name;
    }
}

TEST(PicaUberEffectText, DepthIsTheShadersOwnOnlyWithCapability32) {
    // gl_FragDepth has no defined value in a shader that does not write it. The text may read it
    // only when the source does, and otherwise has to use gl_FragCoord.z.
    const std::string own = BuildPicaUberEffectProgram(Request(MakeUberFixture({.shader_depth = true})));
    const std::string raster = BuildPicaUberEffectProgram(Request(MakeUberFixture({})));
    EXPECT_NE(own.find("pica_geometry_guide.a = floatBitsToUint(gl_FragDepth);"), std::string::npos);
    EXPECT_NE(own.find("clamp(1.0 - gl_FragDepth, 0.0000152588, 1.0)"), std::string::npos);
    EXPECT_NE(raster.find("pica_geometry_guide.a = floatBitsToUint(gl_FragCoord.z);"), std::string::npos);
    EXPECT_EQ(raster.find("floatBitsToUint(gl_FragDepth)"), std::string::npos);
    EXPECT_NE(raster.find("WEXOR_U(2147483648u)"), std::string::npos);
    // Bits 24 to 27 of the second control word are the reactive mask's field, as in the packing
    // test, where the value 7 lands there.
    EXPECT_NE(raster.find("(((wexor_uber.control.y >> 24u) & 15u) == 3u)"), std::string::npos);
}

struct NamedText {
    std::string name;
    std::string text;
};

// The compiler is the slow part, minutes for the whole matrix under the sanitizers: each case is cut into
// slices, every kCompileSlices-th text from the slice's own, which CTest runs as entries of their own
// beside each other (shaders_tests.cmake), and a slice's texts go through the compiler on a few threads.
// The count is odd: the texts alternate between light ones and ones with surface lighting, and an even
// count would give some slices only the heavy ones.
constexpr unsigned kCompileSlices = 13;

// The parameter is the index of the slice, from 0 to kCompileSlices - 1.
class PicaUberEffectCompileSlice : public ::testing::TestWithParam<unsigned> {};

// Slice s takes texts s, s + 13, s + 26 and so on, so no text falls into two slices. Of 128 texts,
// slices 0 to 10 get ten each and the last two get nine. The slice holds pointers into `texts`,
// which must stay unchanged until the threads are joined.
void ExpectSliceCompiles(const std::vector<NamedText>& texts, unsigned slice) {
    std::vector<const NamedText*> mine;
    for (std::size_t i = slice; i < texts.size(); i += kCompileSlices)
        mine.push_back(&texts[i]);
    // Each fetch of the counter hands out an index once, so the threads share the work without a
    // lock. They push it past the end by one each, and the loop condition turns those values away.
    std::atomic<std::size_t> next{0};
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    auto worker = [&] {
        for (std::size_t i = next++; i < mine.size(); i = next++) {
            const NamedText& text = *mine[i];
            const vk::SpirvCompilation result = vk::CompileGlsl(text.text, vk::ShaderStage::Fragment, text.name);
            if (!result.ok) {
                // The lock covers the size check as well as the push. Only the first three
                // failures keep their compiler log; later ones give just their name, so that a
                // fault shared by all texts does not flood the output.
                std::lock_guard lock(failures_mutex);
                failures.push_back(text.name + ": " + (failures.size() < 3 ? result.log : std::string()));
            }
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the count is unknown. The clamp turns that into one
    // thread and caps large machines at four.
    for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency(), 1u, 4u); ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    // The failures are read without the lock because the workers have been joined by now.
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

TEST_P(PicaUberEffectCompileSlice, CompilesAcrossTheCapabilityMatrix) {
    std::vector<NamedText> texts;
    // Bit 0 is surface lighting, bits 1 to 5 are the capabilities in the options' order and bit 6
    // is the motion inputs. Mask 65, for example, is surface lighting with motion over a bare
    // fixture. Fog stays at its default, and seam support is given only together with surface
    // lighting.
    for (unsigned mask = 0; mask < 128; ++mask) {
        const bool surface = (mask & 1) != 0, motion = (mask & 64) != 0;
        const UberFixture f =
            MakeUberFixture({(mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0, (mask & 16) != 0, (mask & 32) != 0});
        // Each slice builds all 128 texts, since a slice is chosen by position in the full list.
        // An empty text stops the test at once, because leaving it out would shift the positions
        // of those behind it.
        const std::string text = BuildPicaUberEffectProgram(Request(f, surface, motion, surface ? 1 : 0));
        ASSERT_FALSE(text.empty()) << mask;
        texts.push_back({"uber" + std::to_string(mask) + ".frag", text});
    }
    ExpectSliceCompiles(texts, GetParam());
}

TEST_P(PicaUberEffectCompileSlice, CompilesOverTheGeneratorsShadersWithTheirTypedLayouts) {
    using namespace WexorNativeGame;
    // Two shaders of each mode are enough: the builder reads only the hooks and a few names of them.
    std::vector<NamedText> texts;
    // Different draws can generate the same source. Skipping repeats makes the two shaders of a
    // mode distinct, and a source already used for one mode is not taken again for the other.
    std::vector<std::string> seen;
    // Index 0 counts the specialized mode and index 1 the parametric one.
    int per_mode[2] = {0, 0};
    for (unsigned i = 0; i < wexor::test::kCombinatorialFragmentDraws; ++i) {
        const WexorPicaDrawPacket packet = wexor::test::CombinatorialDraw(i).Packet();
        WexorPicaDecodedDrawState decoded;
        // A draw that does not decode is passed over; the count after the loop shows whether
        // enough were left.
        if (!DecodeWexorPicaDrawState(packet, decoded)) continue;
        for (WexorPicaTevMode mode : {WexorPicaTevMode::Specialized, WexorPicaTevMode::Parametric}) {
            int& taken = per_mode[mode == WexorPicaTevMode::Parametric ? 1 : 0];
            if (taken >= 2) continue;
            auto shader = std::make_unique<WexorPicaGeneratedFragmentShader>();
            if (!GenerateWexorPicaFragmentShader(packet, decoded, *shader, nullptr, WexorPicaShaderBuildPurpose::Draw,
                                                 mode))
                continue;
            if (std::find(seen.begin(), seen.end(), shader->source) != seen.end()) continue;
            seen.push_back(shader->source);
            PicaUberEffectProgramRequest request;
            // Views the string inside `shader`, which lives until the end of this pass. The built
            // text is a string of its own, so it can be kept after the shader is gone.
            request.source = shader->source;
            request.layout = WexorPicaFragmentShaderHookLayout(*shader);
            // A shader counts towards its mode only once its layout is usable. Its source is
            // already in `seen`, so it is not tried a second time.
            if (!PicaUberEffectRequestValid(request)) continue;
            ++taken;
            // Bit 0 of the variant is surface lighting and bit 1 the motion inputs, so each shader
            // is built in all four combinations.
            for (int variant = 0; variant < 4; ++variant) {
                request.surface_lighting = variant & 1;
                request.motion_inputs = (variant >> 1) & 1;
                const std::string text = BuildPicaUberEffectProgram(request);
                ASSERT_FALSE(text.empty());
                texts.push_back({"generated" + std::to_string(i) + "v" + std::to_string(variant) + ".frag", text});
            }
        }
    }
    // Two modes with two shaders each and four variants make 16 texts. Without this check a
    // generator that yields no usable layout would leave nothing to compile and the test would
    // pass.
    EXPECT_EQ(texts.size(), 16u) << "too few generated shaders had a usable typed layout";
    ExpectSliceCompiles(texts, GetParam());
}

// The range must run over all of kCompileSlices. A slice left out would leave its share of the
// texts uncompiled without any test failing.
INSTANTIATE_TEST_SUITE_P(Slices, PicaUberEffectCompileSlice, ::testing::Range(0u, kCompileSlices));

}  // namespace
