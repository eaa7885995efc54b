// Reflection-material classification in both forms (the draw checks in their order, the layout form over the
// hook analysis, the text form over the material guide's two-line form), the two forms agreeing on texts
// that carry the two-line form, and the profiled and calibrated variants of generated fragment shaders
// (shaderc and spirv-val).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"
#include "frelk/wexor/shaders/PicaReflectionMaterial.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::RendererDuomar::PicaShaderHookFeature;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using E = PicaReflectionMaterialEligibility;

// The marker is a GLSL comment, so it changes nothing in the compiled shader and serves only as a
// position in the text.
constexpr std::string_view kMarker = "    // WEXOR_PICA_MATERIAL_TOON_POINT\n";
// The largest channel times 4 is clamped to 1, so a specular value of 0.25 already gives the full
// signal. The newline at the end lets the guide line follow directly when the pieces are joined.
constexpr std::string_view kSignal =
    "    float wexor_specular_signal = clamp(max(max(secondary_fragment_color.r, secondary_fragment_color.g), "
    "secondary_fragment_color.b) * 4.0, 0.0, 1.0);\n";
// For a signal of 1 the second component is 1 - 0.75 = 0.25, and for a signal of 0 it is 1. This
// line directly after the signal is the two-line form that the calibrated variant replaces.
constexpr std::string_view kGuideLine =
    "    pica_material_guide = vec4(wexor_specular_signal, clamp(1.0 - wexor_specular_signal * 0.75, 0.08, 1.0), "
    "1.0, 0.0);\n";
// This stands for a combiner stage that uses the secondary colour. The signal line reads that
// colour too but does not count, so tests add or drop this line to switch between Calibrated and
// NoSpecularTev.
constexpr std::string_view kRead = "    vec4 wexor_test_specular = secondary_fragment_color;\n";
// GeneratedWith searches for this exact text and inserts right behind it, so it has to match what
// the generator emits, spaces and newline included.
constexpr std::string_view kDeclaration = "    vec4 secondary_fragment_color = vec4(0.0);\n";

// The fields are domain, fragment mode, depth test, depth write and colour mask, in that order. 7
// is RGB without alpha, which is enough to pass the colour check.
constexpr PicaReflectionMaterialDrawInfo kWorldDraw = {1, 0, 1, 1, 7};

// A generated fragment shader with a material guide output and, right after the secondary colour's
// declaration, the given statements.
std::string GeneratedWith(std::string_view statements, bool lighting = false) {
    using namespace wexor::test;
    FragmentShaderDraw draw;
    // One light with its tables off makes the generator emit its lighting code, so the same
    // inserted statements are also tried in a lit shader.
    if (lighting) draw.Lighting().Enable(true).LightCount(1).AllTablesOff();
    draw.Texture(0, true);
    const FragmentShaderBuild build = draw.Generate(WexorNativeGame::WexorPicaTevMode::Specialized);
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot appear in
    // a function that returns a string.
    EXPECT_TRUE(build.ok) << build.error;
    std::string text = build.shader->source;
    // The statements read secondary_fragment_color, so they can only go after its declaration.
    text.insert(text.find(kDeclaration) + kDeclaration.size(), statements);
    // The position of main is looked up after the first insertion, so it is right whatever the
    // length of the statements.
    text.insert(text.find("void main()"), "layout(location=2) out vec4 pica_material_guide;\n");
    return text;
}

// The pieces are joined with nothing between them. Adjacency matters to the code under test, so a
// test that wants a gap passes it as a piece of its own.
std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts)
        text.append(part);
    return text;
}

TEST(PicaReflectionMaterial, DrawChecksComeFirstInTheirOrder) {
    const ReflectionMaterialParameters rule{0.5f, 0.5f};
    // If the layout were looked at before the draw, the rows below would report Unsupported.
    // Getting their own reasons shows that the draw checks come first.
    const PicaShaderHookLayout unusable{};  // no contract, no hooks
    struct Case {
        const char* name;
        PicaReflectionMaterialDrawInfo info;
        bool enabled;
        E expected;
    };
    // The first two rows fail every draw check and differ only in the enabled flag, so Disabled
    // outranks OutsideScene. The fragment mode row still fails depth and colour, which places the
    // mode ahead of them. The remaining rows fail one check each. Depth test 3 and depth write 2
    // are refused, so non-zero is not enough there.
    const Case cases[] = {
        {"disabled before anything else", {2, 3, 0, 0, 0}, false, E::Disabled},
        {"outside the scene", {2, 3, 0, 0, 0}, true, E::OutsideScene},
        {"unknown domain", {0, 0, 1, 1, 7}, true, E::OutsideScene},
        {"fragment mode", {1, 3, 0, 0, 0}, true, E::NonDefaultFragmentMode},
        {"no depth test", {1, 0, 0, 1, 7}, true, E::NoDepth},
        {"depth test 3 is not on", {1, 0, 3, 1, 7}, true, E::NoDepth},
        {"no depth write", {1, 0, 1, 2, 7}, true, E::NoDepth},
        {"no colour", {1, 0, 1, 1, 8}, true, E::NoRgb},
    };
    for (const Case& c : cases) {
        // Each row runs with and without a rule, because a rule must not rescue a draw that fails
        // a check. The cast gives both list elements the same pointer type, which deduction of the
        // list needs.
        for (const ReflectionMaterialParameters* parameters :
             {&rule, static_cast<const ReflectionMaterialParameters*>(nullptr)}) {
            EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(unusable, c.info, c.enabled, parameters), c.expected)
                << c.name;
            // The empty text has no guide and would be Unsupported by itself, so it plays the same
            // part for the text form as the unusable layout does above.
            EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(std::string_view(""), c.info, c.enabled, parameters),
                      c.expected)
                << c.name;
        }
    }
}

TEST(PicaReflectionMaterial, TextFormTable) {
    const ReflectionMaterialParameters rule{0.5f, 0.5f};
    // The bare declaration is all that a draw with a rule needs to be Profiled; marker, signal and
    // guide line matter only without a rule.
    const std::string guide = "layout(location=2) out vec4 pica_material_guide;\n";
    struct Case {
        const char* name;
        std::string text;
        bool profiled;
        E expected;
    };
    // The rows fix the order of the text checks. The row without a signal also lacks the guide
    // line yet gives NoSpecularTev, so the signal is tested first. A read of the secondary colour
    // counts only between marker and signal: the same read placed before the marker gives
    // NoSpecularTev.
    const Case cases[] = {
        {"no material guide", Cat({kMarker, kRead, kSignal}), false, E::Unsupported},
        {"no material guide, with a rule", Cat({kMarker, kRead, kSignal}), true, E::Unsupported},
        {"a rule", guide, true, E::Profiled},
        {"no specular signal", Cat({guide, kMarker, kRead}), false, E::NoSpecularTev},
        {"no marker", Cat({guide, kRead, kSignal, kGuideLine}), false, E::Unsupported},
        {"no guide line", Cat({guide, kMarker, kRead, kSignal}), false, E::Unsupported},
        {"signal before the marker", Cat({guide, kRead, kSignal, kMarker, kRead, kGuideLine}), false, E::NoSpecularTev},
        {"nothing read between", Cat({guide, kRead, kMarker, kSignal, kGuideLine}), false, E::NoSpecularTev},
        {"calibrated", Cat({guide, kMarker, kRead, kSignal, kGuideLine}), false, E::Calibrated},
    };
    for (const Case& c : cases) {
        // The draw passes all the draw checks and the feature is enabled, so every result in this
        // table comes from the text or the rule.
        EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(c.text, kWorldDraw, true, c.profiled ? &rule : nullptr),
                  c.expected)
            << c.name;
    }
}

TEST(PicaReflectionMaterial, LayoutFormTableAndAgreementOnTheTwoLineForm) {
    const ReflectionMaterialParameters rule{0.5f, 0.5f};
    // This text and the next differ only in kRead, so a different result can only come from the
    // specular read.
    const std::string calibrated = GeneratedWith(Cat({kMarker, kRead, kSignal, kGuideLine}));
    const std::string uncalibrated = GeneratedWith(Cat({kMarker, kSignal, kGuideLine}));
    const std::string lit = GeneratedWith(Cat({kMarker, kRead, kSignal, kGuideLine}), true);
    struct Case {
        const char* name;
        // The rows refer to the strings above instead of copying them; those strings must
        // therefore outlive the table.
        const std::string& text;
        bool profiled;
        E expected;
    };
    const Case cases[] = {
        {"specular read", calibrated, false, E::Calibrated},      {"specular read, lit", lit, false, E::Calibrated},
        {"signal only", uncalibrated, false, E::NoSpecularTev},   {"a rule", calibrated, true, E::Profiled},
        {"a rule, signal only", uncalibrated, true, E::Profiled},
    };
    for (const Case& c : cases) {
        const PicaShaderHookLayout layout = AnalyzePicaFragmentShaderHooks(c.text);
        // A layout that did not belong to this text would make the comparison of the two forms
        // meaningless, so the test stops here in that case.
        ASSERT_TRUE(layout.ValidFor(c.text)) << c.name;
        const ReflectionMaterialParameters* parameters = c.profiled ? &rule : nullptr;
        // Both forms are held to one expected value, which is how their agreement is checked: a
        // change to one form alone fails one of these two lines.
        EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(layout, kWorldDraw, true, parameters), c.expected) << c.name;
        EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(c.text, kWorldDraw, true, parameters), c.expected) << c.name;
    }
    // The layout form reads only the usability rule and the feature.
    PicaShaderHookLayout layout = AnalyzePicaFragmentShaderHooks(calibrated);
    // The length no longer fits the text, but the layout form receives no text and so still
    // answers Calibrated. Matching layout and text beforehand is up to the caller.
    layout.source_length += 1;  // no text to compare with
    EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(layout, kWorldDraw, true, nullptr), E::Calibrated);
    // Clearing this one feature bit has the same effect as leaving kRead out of the text.
    layout.features &= ~static_cast<std::uint32_t>(PicaShaderHookFeature::SecondaryColorFeedsSpecular);
    EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(layout, kWorldDraw, true, nullptr), E::NoSpecularTev);
    // The edits add up, so the specular bit is still cleared here. The rule would give Profiled
    // regardless of that bit, so Unsupported can only come from the invalid outputs: usability is
    // checked before the rule.
    layout.outputs.valid = false;
    EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(layout, kWorldDraw, true, &rule), E::Unsupported);
}

// This recomputes the expected key independently of the code under test. Each value enters by its
// bit pattern, for example 0.5f as 0x3F000000, and the products wrap modulo 2^64. The
// multiplication between the two values makes their order count, which a plain XOR of both would
// not.
std::uint64_t ProfiledKey(std::uint64_t key, float reflectivity, float roughness) {
    const auto bits = [](float v) { return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)); };
    return ((key ^ bits(reflectivity) ^ 0x7265666c74787402) * 0x100000001b3 ^ bits(roughness)) * 0x100000001b3;
}

TEST(PicaReflectionMaterial, ProfiledLiteralsAreClampedAndFinite) {
    const std::string text = GeneratedWith(Cat({kMarker, kRead, kSignal, kGuideLine}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ReflectionMaterialParameters rule;
        const char* literal;
        float reflectivity;
        float roughness;
    };
    // Reflectivity is clamped to 0..1 and roughness to 0.02..1, so {1.5, 0.0} becomes 1.000000 and
    // 0.020000. Values that are not finite are replaced before clamping: positive infinity gives
    // reflectivity 0, not 1, and negative infinity gives roughness 1, not 0.02. Otherwise they
    // could reach the GLSL text, where they are not valid literals.
    const Case cases[] = {
        {{1.5f, 0.0f}, "vec4(1.000000, 0.020000, (127.0 / 255.0), 0.0);", 1.0f, 0.02f},
        {{-0.5f, 2.0f}, "vec4(0.000000, 1.000000, (127.0 / 255.0), 0.0);", 0.0f, 1.0f},
        {{0.25f, 0.5f}, "vec4(0.250000, 0.500000, (127.0 / 255.0), 0.0);", 0.25f, 0.5f},
        {{nan, nan}, "vec4(0.000000, 1.000000, (127.0 / 255.0), 0.0);", 0.0f, 1.0f},
        {{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()},
         "vec4(0.000000, 1.000000, (127.0 / 255.0), 0.0);",
         0.0f,
         1.0f},
    };
    for (const Case& c : cases) {
        const PicaReflectionMaterialShaderVariant variant =
            BuildPicaReflectionMaterialShaderVariant(text, 0x77, kWorldDraw, true, &c.rule);
        // ASSERT stops here because the source is empty for draws that are not eligible, and the
        // searches below would only add noise.
        ASSERT_EQ(variant.eligibility, E::Profiled) << c.literal;
        const std::string line =
            std::string("pica_material_guide = ") + c.literal + " // WEXOR explicit texture material";
        EXPECT_NE(variant.source.find(line), std::string::npos) << c.literal;
        // kGuideLine was the only guide write in the input, so its absence shows that the new line
        // took its place rather than being added after it.
        EXPECT_EQ(variant.source.find(kGuideLine), std::string::npos) << "the last guide write is replaced";
        // The key is built from the clamped values, not the given ones. A rule of 1.5 and one of
        // 1.0 produce the same text and therefore share a key.
        EXPECT_EQ(variant.key, ProfiledKey(0x77, c.reflectivity, c.roughness)) << c.literal;
        EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(
            variant.source, wexor::test::vulkan::ShaderStage::Fragment, "profiled.frag"));
    }
}

TEST(PicaReflectionMaterial, CalibratedVariantAndMissingTexts) {
    // The lit shader contains more generated code around the replaced lines, so both forms are
    // built and compiled.
    for (const bool lighting : {false, true}) {
        const std::string text = GeneratedWith(Cat({kMarker, kRead, kSignal, kGuideLine}), lighting);
        const PicaReflectionMaterialShaderVariant variant =
            BuildPicaReflectionMaterialShaderVariant(text, 0x77, kWorldDraw, true, nullptr);
        ASSERT_EQ(variant.eligibility, E::Calibrated);
        // The calibrated text has no per-material numbers in it, so one fixed constant is enough
        // to separate its key from that of the base shader.
        EXPECT_EQ(variant.key, 0x77 ^ 0x7265666c6d617402u);
        // The signal line goes away together with the guide line; the calibrated block takes over
        // the work of both.
        EXPECT_EQ(variant.source.find(kSignal), std::string::npos);
        EXPECT_NE(variant.source.find(PicaCalibratedReflectionMaterialBlock()), std::string::npos);
        // The new write reads two variables that the block must define earlier in main. The
        // compile check below fails if the block is missing or comes too late.
        EXPECT_NE(variant.source.find("    pica_material_guide = vec4(wexor_material_reflectivity, "
                                      "wexor_material_roughness, (127.0 / 255.0), 0.0); // WEXOR calibrated specular "
                                      "material\n"),
                  std::string::npos);
        EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(variant.source,
                                                              wexor::test::vulkan::ShaderStage::Fragment,
                                                              lighting ? "calibrated_lit.frag" : "calibrated.frag"));
    }
    // Classified but with nothing to replace: the two lines apart, a guide never assigned.
    const std::string apart = GeneratedWith(Cat({kMarker, kRead, kSignal, "\n", kGuideLine}));
    const PicaReflectionMaterialShaderVariant calibrated =
        BuildPicaReflectionMaterialShaderVariant(apart, 0x77, kWorldDraw, true, nullptr);
    EXPECT_EQ(calibrated.eligibility, E::Unsupported);
    EXPECT_TRUE(calibrated.source.empty());
    const ReflectionMaterialParameters rule{0.5f, 0.5f};
    // The guide is declared, which is enough to classify the draw as Profiled, but there is no
    // assignment to replace. The builder then reports Unsupported and leaves the key at 0x77.
    const PicaReflectionMaterialShaderVariant profiled =
        BuildPicaReflectionMaterialShaderVariant("out vec4 pica_material_guide;", 0x77, kWorldDraw, true, &rule);
    EXPECT_EQ(profiled.eligibility, E::Unsupported);
    EXPECT_TRUE(profiled.source.empty());
    EXPECT_EQ(profiled.key, 0x77u);
    // Ineligible draws keep an empty source.
    const PicaReflectionMaterialShaderVariant disabled =
        BuildPicaReflectionMaterialShaderVariant(apart, 0x77, kWorldDraw, false, nullptr);
    EXPECT_EQ(disabled.eligibility, E::Disabled);
    EXPECT_TRUE(disabled.source.empty());
}

}  // namespace
