// Toon draw classification, the instrumentation built from a hook layout, the variant key and the
// self-searching variant builder: classification rows, the material edit against the combiner edit on
// the generator's typed layout and on the analysed layout of the same text, unusable layouts, key rows
// (one key per shader and mode with uniform parameters; rim width in the key, outline width not; the
// custom byte), a key computed independently, and every built edit compiled (shaderc, spirv-val).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"
#include "frelk/wexor/shaders/PicaToonInstrumentation.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaShaderHookFeature;
using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaShaderHookPoint;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;
using E = PicaToonEligibility;

// Stands for the key of the unedited shader. Declined draws must hand it back unchanged and
// applied edits must return something else, so the tests can tell the two outcomes apart by key
// alone.
constexpr std::uint64_t kSourceKey = 0x0123456789abcdefull;
// Field order matters in this positional initialiser. As the rows below use it: the domain (1 is
// the scene, 2 the UI, 0 unknown), depth test, depth write, blending, and a colour write mask
// whose bits 0 to 2 are RGB and bit 3 alpha.
constexpr PicaToonDrawInfo kOpaqueScene{1, 1, 1, 0, 0xF};

std::unique_ptr<WexorNativeGame::WexorPicaGeneratedFragmentShader> Generate(bool lighting) {
    wexor::test::FragmentShaderDraw draw;
    // Lighting is what gives the typed layout its material point. With the same texture and
    // `lighting` false, the tests below expect the combiner edit even in material mode.
    if (lighting) draw.Lighting().Enable(true).LightCount(1).AllTablesOff();
    draw.Texture(0, true);
    wexor::test::FragmentShaderBuild build = draw.Generate(WexorNativeGame::WexorPicaTevMode::Specialized);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(build.ok) << build.error;
    // The move has to be written out: `build.shader` is a member of a local, so it is not moved
    // implicitly on return, and a unique_ptr cannot be copied.
    return std::move(build.shader);
}

// The declarations before main and the statement at its hook, at offsets of `layout`.
std::string Insert(const std::string& source, const PicaShaderHookLayout& layout, const PicaToonInstrumentation& edit) {
    std::string text = source;
    // The later position is filled first. With hooks at 900 and main at 100, inserting at 900
    // leaves 100 valid; the other way round, the declarations would push the statement's hook
    // further along and its offset would point into the wrong text.
    text.insert(layout.Hook(edit.hook), edit.statement);
    text.insert(layout.Hook(PicaShaderHookPoint::MainDeclaration), edit.declarations);
    return text;
}

TEST(PicaToonClassification, Rows) {
    struct Row {
        const char* name;
        PicaToonDrawInfo info;
        ToonMode mode;
        E expected;
    };
    // Each row changes what it needs from the opaque scene draw. Depth write is judged by bit 0: a
    // value of 2 has it clear and gives NoDepth, while 3 has it set and gets as far as the colour
    // check. The mask counts by its RGB bits: 0x8 & 0x7 is 0, so NoRgb, but 0x4 alone is enough
    // for Applied. Blending does not exclude a draw.
    const Row rows[] = {
        {"mode off", kOpaqueScene, ToonMode::Off, E::Disabled},
        {"ui", {2, 1, 1, 0, 0xF}, ToonMode::PicaMaterial, E::OutsideScene},
        {"unknown domain", {0, 1, 1, 0, 0xF}, ToonMode::PostProcessPreview, E::OutsideScene},
        {"depth test without depth write", {1, 1, 0, 0, 0xF}, ToonMode::PicaMaterial, E::NoDepth},
        {"depth write bit 0 clear", {1, 1, 2, 0, 0xF}, ToonMode::PicaMaterial, E::NoDepth},
        {"depth test other than 1", {1, 2, 1, 0, 0xF}, ToonMode::PicaMaterial, E::NoDepth},
        {"blended, writing depth and colour", {1, 1, 1, 1, 0x7}, ToonMode::PicaMaterial, E::Applied},
        {"alpha only", {1, 1, 3, 0, 0x8}, ToonMode::PostProcessPreview, E::NoRgb},
        {"blue only", {1, 1, 1, 0, 0x4}, ToonMode::PostProcessPreview, E::Applied},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ClassifyPicaToonDraw(row.info, row.mode), row.expected) << row.name;
}

// Whatever the reason for declining, the result must have the same form: the source key, two empty
// texts, no material flag and the depth hook. Only the eligibility tells the reasons apart.
TEST(PicaToonInstrumentation, ExcludedDrawsKeepTheSourceKeyAndNoText) {
    const auto shader = Generate(true);
    const PicaShaderHookLayout layout = WexorNativeGame::WexorPicaFragmentShaderHookLayout(*shader);
    struct Case {
        const char* name;
        PicaToonDrawInfo info;
        ToonMode mode;
        PicaShaderHookLayout layout;
        E expected;
    };
    // Only the flag is cleared here and the offsets stay good, so the rejection must come from the
    // flag itself.
    PicaShaderHookLayout unusable = layout;
    unusable.outputs.valid = false;
    PicaShaderHookLayout no_view = layout;
    // Masks out one feature bit and keeps the others, so that each altered layout lacks exactly
    // one thing the edit needs.
    no_view.features &= ~static_cast<std::uint32_t>(PicaShaderHookFeature::UsesView);
    PicaShaderHookLayout no_combiner = layout;
    no_combiner.features &= ~static_cast<std::uint32_t>(PicaShaderHookFeature::UsesCombinerOutput);
    PicaShaderHookLayout no_tail = layout;
    // This layout is paired with the preview mode below, because that mode inserts at the depth
    // tail. In material mode a lit typed layout is edited at the lighting extension instead.
    no_tail.hooks[static_cast<int>(PicaShaderHookPoint::DepthEpilogue)] = RendererDuomar::kPicaShaderHookAbsent;
    PicaShaderHookLayout other_length = layout;
    other_length.source_length += 1;  // the usability rule here does not compare lengths
    // The first two rows carry the intact layout and are turned down by the draw classification.
    // The other four use a draw and a mode that pass it, so the layout alone decides.
    const Case cases[] = {
        {"mode off", kOpaqueScene, ToonMode::Off, layout, E::Disabled},
        {"no depth", {1, 1, 0, 0, 0xF}, ToonMode::PicaMaterial, layout, E::NoDepth},
        {"unusable layout", kOpaqueScene, ToonMode::PicaMaterial, unusable, E::Unsupported},
        {"no view", kOpaqueScene, ToonMode::PicaMaterial, no_view, E::Unsupported},
        {"no combiner output", kOpaqueScene, ToonMode::PicaMaterial, no_combiner, E::Unsupported},
        {"no depth tail for the combiner edit", kOpaqueScene, ToonMode::PostProcessPreview, no_tail, E::Unsupported},
    };
    for (const Case& c : cases) {
        const PicaToonInstrumentation edit =
            BuildPicaToonInstrumentation(kSourceKey, c.info, c.mode, ToonStyleSettings{}, c.layout, true);
        EXPECT_EQ(edit.eligibility, c.expected) << c.name;
        EXPECT_EQ(edit.key, kSourceKey) << c.name;
        EXPECT_TRUE(edit.declarations.empty()) << c.name;
        EXPECT_TRUE(edit.statement.empty()) << c.name;
        EXPECT_FALSE(edit.material) << c.name;
        // The hook has this value even for a declined material mode draw whose layout has a
        // material point. The hook therefore says nothing about whether there is an edit; the
        // eligibility has to be read first.
        EXPECT_EQ(edit.hook, PicaShaderHookPoint::DepthEpilogue) << c.name;
    }
    // A layout one character longer than its text is still accepted, so a caller of this function
    // has to pair layout and source correctly itself.
    EXPECT_EQ(BuildPicaToonInstrumentation(kSourceKey, kOpaqueScene, ToonMode::PicaMaterial, ToonStyleSettings{},
                                           other_length, true)
                  .eligibility,
              E::Applied);
}

TEST(PicaToonInstrumentation, MaterialEditAgainstCombinerEditAndEveryEditCompiles) {
    struct Case {
        const char* name;
        bool lighting;
        bool analysed;
        ToonMode mode;
        bool uniform;
        bool material;
    };
    // The material edit needs three things together: material mode, a lit shader and a layout that
    // has the material point. Rows three, four and five each take away one of them and must fall
    // back to the combiner edit; the last row takes away all three. The first two rows differ only
    // in where the parameters come from.
    const Case cases[] = {
        {"typed, lighting, material mode", true, false, ToonMode::PicaMaterial, true, true},
        {"typed, lighting, literal parameters", true, false, ToonMode::PicaMaterial, false, true},
        {"analysed layout lacks the material toon point", true, true, ToonMode::PicaMaterial, true, false},
        {"typed, lighting, preview mode", true, false, ToonMode::PostProcessPreview, false, false},
        {"typed, no lighting, material mode", false, false, ToonMode::PicaMaterial, true, false},
        {"analysed, no lighting", false, true, ToonMode::PostProcessPreview, false, false},
    };
    for (const Case& c : cases) {
        const auto shader = Generate(c.lighting);
        // Both layouts describe the same text, so a different edit can only come from how the
        // layout was obtained.
        const PicaShaderHookLayout layout = c.analysed ? AnalyzePicaFragmentShaderHooks(shader->source)
                                                       : WexorNativeGame::WexorPicaFragmentShaderHookLayout(*shader);
        const PicaToonInstrumentation edit =
            BuildPicaToonInstrumentation(kSourceKey, kOpaqueScene, c.mode, ToonStyleSettings{}, layout, c.uniform);
        // Fatal, because a declined edit has empty texts and the checks after it would only repeat
        // the failure.
        ASSERT_EQ(edit.eligibility, E::Applied) << c.name;
        EXPECT_EQ(edit.material, c.material) << c.name;
        EXPECT_EQ(edit.hook, c.material ? PicaShaderHookPoint::LightingExtension : PicaShaderHookPoint::DepthEpilogue)
            << c.name;
        EXPECT_EQ(edit.statement, c.material ? kPicaToonMaterialStatement : kPicaToonCombinerStatement) << c.name;
        EXPECT_NE(edit.key, kSourceKey) << c.name;
        // Has lighting follows the combiner's reading of the primary colour.
        const bool reads_primary = layout.Has(PicaShaderHookFeature::ReadsRoundedPrimaryColor);
        // The flag appears in a different place for each provider. The uniform one assigns it
        // after reading the block, as in "p.flags.y = 1.0"; the literal one has it as the second
        // number of the flags vector, so a lit shader gives "vec4(1.000000, 1.000000, 3.170000,
        // 0.000000)".
        const std::string flags =
            c.uniform ? std::string("p.flags.y = ") + (reads_primary ? "1.0" : "0.0")
                      : std::string("vec4(1.000000, ") + (reads_primary ? "1" : "0") + ".000000, 3.170000, 0.000000)";
        EXPECT_NE(edit.declarations.find(flags), std::string::npos) << c.name;
        // The text checks above cannot show that the statement and the declarations fit the names
        // in the generated shader; compiling the edited whole does. The case name goes into the
        // shader's name, to identify a failing edit.
        EXPECT_TRUE(CompilesToValidSpirv(Insert(shader->source, layout, edit), ShaderStage::Fragment,
                                         std::string("toon_edit_") + c.name + ".frag"));
    }
}

TEST(PicaToonVariantKey, Rows) {
    const ToonStyleSettings base;
    const PicaShaderHookLayout layout = WexorNativeGame::WexorPicaFragmentShaderHookLayout(*Generate(true));
    // With uniform parameters the style reaches the shader as data, so the key must not depend on
    // the style. With literals the values are part of the text, and a shared key would give one
    // style the other's shader.
    auto uniform_key = [&](const ToonStyleSettings& style, ToonMode mode) {
        return BuildPicaToonInstrumentation(kSourceKey, kOpaqueScene, mode, style, layout, true).key;
    };
    auto literal_key = [&](const ToonStyleSettings& style) {
        return BuildPicaToonInstrumentation(kSourceKey, kOpaqueScene, ToonMode::PicaMaterial, style, layout, false).key;
    };
    ToonStyleSettings other = base;
    other.RimWidth = 5.0f;
    other.LightBands = 6;
    other.Saturation = 0.7f;
    ToonStyleSettings wider_outline = base;
    wider_outline.OutlineWidth = 4.0f;
    wider_outline.OutlineEnabled = true;
    ToonStyleSettings wider_rim = base;
    wider_rim.RimWidth = 3.5f;

    EXPECT_EQ(uniform_key(base, ToonMode::PicaMaterial), uniform_key(other, ToonMode::PicaMaterial));
    // The mode stays in the key even with uniform parameters, since it decides between the
    // material edit and the combiner edit, which are different texts.
    EXPECT_NE(uniform_key(base, ToonMode::PicaMaterial), uniform_key(base, ToonMode::PostProcessPreview));
    // Same source, mode and style, yet two keys: one text declares a uniform block and the other
    // returns constants.
    EXPECT_NE(uniform_key(base, ToonMode::PicaMaterial), literal_key(base));
    EXPECT_NE(literal_key(base), literal_key(wider_rim));
    EXPECT_EQ(literal_key(base), literal_key(wider_outline));
    // The builder must agree with a direct call to VariantKey, so that a key worked out without
    // building any text finds the same variant.
    EXPECT_EQ(literal_key(base), PicaToon::VariantKey(kSourceKey, ToonMode::PicaMaterial, base));
    EXPECT_NE(PicaToon::VariantKey(kSourceKey, ToonMode::PicaMaterial, base),
              PicaToon::VariantKey(kSourceKey + 1, ToonMode::PicaMaterial, base));

    // Band counts outside 2..6 name the same shader as their clamp.
    ToonStyleSettings one_band = base;
    // 1 is clamped to 2, so both styles produce the same literals and a second key would only
    // duplicate the shader.
    one_band.LightBands = 1;
    ToonStyleSettings two_bands = base;
    two_bands.LightBands = 2;
    EXPECT_EQ(literal_key(one_band), literal_key(two_bands));

    // The custom profile's levels count only for a custom byte of exactly 1; a byte of 2 is hashed as 2.
    ToonStyleSettings custom = base;
    custom.CustomLightBands = true;
    // Changing one level must change the key while the custom profile is on. The same change with
    // the profile off, in `unused_levels`, must leave the key alone.
    ToonStyleSettings custom_levels = custom;
    custom_levels.LightBandLevels[2] = 0.5f;
    ToonStyleSettings unused_levels = base;
    unused_levels.LightBandLevels[2] = 0.5f;
    EXPECT_NE(literal_key(custom), literal_key(custom_levels));
    EXPECT_EQ(literal_key(base), literal_key(unused_levels));
    ToonStyleSettings byte_two = base;
    ToonStyleSettings byte_two_levels = unused_levels;
    const std::uint8_t two = 2;
    // Copying the raw byte puts the value 2 into the field with no conversion on the way, which is
    // the point of this case.
    std::memcpy(&byte_two.CustomLightBands, &two, 1);
    std::memcpy(&byte_two_levels.CustomLightBands, &two, 1);
    // A byte of 2 must give a key of its own, different from 0 and from 1, but the levels are left
    // out as they are for 0. Changing level 2 to 0.5 therefore has no effect here.
    const std::uint64_t key_two = PicaToon::VariantKey(kSourceKey, ToonMode::PicaMaterial, byte_two);
    EXPECT_NE(key_two, PicaToon::VariantKey(kSourceKey, ToonMode::PicaMaterial, base));
    EXPECT_NE(key_two, PicaToon::VariantKey(kSourceKey, ToonMode::PicaMaterial, custom));
    EXPECT_EQ(key_two, PicaToon::VariantKey(kSourceKey, ToonMode::PicaMaterial, byte_two_levels));
}

// Values computed apart from this code (Python's struct module over the same bytes).
TEST(PicaToonVariantKey, IndependentlyComputedValues) {
    const ToonStyleSettings base;
    // A fixed value catches what the comparisons above cannot: a change in the order, width or set
    // of hashed bytes moves every key together and keeps those relations intact. Such a change
    // breaks this line.
    EXPECT_EQ(PicaToon::VariantKey(kSourceKey, ToonMode::PicaMaterial, base), 0x4cbee4c3c55c5c78ull);
    ToonStyleSettings different = base;
    // The rim width is changed on purpose. The expected uniform key must come out regardless, as
    // the style has no part in it.
    different.RimWidth = 9.0f;
    const PicaShaderHookLayout layout = WexorNativeGame::WexorPicaFragmentShaderHookLayout(*Generate(true));
    EXPECT_EQ(
        BuildPicaToonInstrumentation(kSourceKey, kOpaqueScene, ToonMode::PicaMaterial, different, layout, true).key,
        0x372d12b9bbdac367ull);
    // Covers the custom profile, whose levels enter the hash, and the preview mode, so these bytes
    // are pinned as well.
    ToonStyleSettings custom;
    custom.LightBands = 5;
    custom.CustomLightBands = true;
    custom.LightBandLevels = {0.1f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    custom.LightBandThresholds = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
    EXPECT_EQ(PicaToon::VariantKey(kSourceKey, ToonMode::PostProcessPreview, custom), 0x9353b965aaf5b955ull);
}

TEST(PicaToonShaderVariant, SearchesTheTextForItsInsertionPoints) {
    const auto lit = Generate(true);
    const ToonStyleSettings style;
    // Combiner edit: before the depth tail, declarations before main, literal parameters.
    const PicaToonShaderVariant combiner =
        BuildPicaToonShaderVariant(lit->source, kSourceKey, kOpaqueScene, ToonMode::PicaMaterial, style);
    ASSERT_EQ(combiner.eligibility, E::Applied);
    EXPECT_FALSE(combiner.material);
    EXPECT_EQ(combiner.key, PicaToon::VariantKey(kSourceKey, ToonMode::PicaMaterial, style));
    // The searched string spans the join, so it is found only if the statement stands directly
    // before the depth line with nothing between them.
    EXPECT_NE(combiner.source.find(std::string(kPicaToonCombinerStatement) + "    float pica_z_over_w"),
              std::string::npos);
    // GLSL needs the struct and functions declared before main uses them.
    EXPECT_LT(combiner.source.find("struct ToonSurfaceParameters"), combiner.source.find("void main()"));
    EXPECT_NE(combiner.source.find("return ToonSurfaceParameters("), std::string::npos);
    EXPECT_TRUE(CompilesToValidSpirv(combiner.source, ShaderStage::Fragment, "toon_variant_combiner.frag"));

    // With the material toon marker in main, the material mode puts the bands right after it.
    std::string marked = lit->source;
    const std::string marker = "    // WEXOR_PICA_MATERIAL_TOON_POINT";
    // The newline ends the marker's line comment. Without it, the generated code that follows
    // would become part of the comment.
    marked.insert(lit->lighting_extension_offset, marker + "\n");
    const PicaToonShaderVariant material =
        BuildPicaToonShaderVariant(marked, kSourceKey, kOpaqueScene, ToonMode::PicaMaterial, style);
    ASSERT_EQ(material.eligibility, E::Applied);
    EXPECT_TRUE(material.material);
    // The insertion point is the end of the marker's text, before its newline, so the statement
    // lies between the two.
    EXPECT_NE(material.source.find(marker + std::string(kPicaToonMaterialStatement) + "\n"), std::string::npos);
    EXPECT_TRUE(CompilesToValidSpirv(material.source, ShaderStage::Fragment, "toon_variant_material.frag"));
    // The marker alone is not enough: the same marked text in preview mode still gets the combiner
    // edit.
    const PicaToonShaderVariant preview =
        BuildPicaToonShaderVariant(marked, kSourceKey, kOpaqueScene, ToonMode::PostProcessPreview, style);
    EXPECT_FALSE(preview.material);

    // Unsupported and excluded texts are returned unchanged with the source key.
    const std::string no_tail = "void main() {\n    combiner_output = vec4(1.0);\n}\n";
    // The first text has a main but no depth tail, the second a depth tail but no main, and either
    // gap makes it unsupported. All four tuples must deduce to one type for the braced list to
    // work, which is why the plain literal is wrapped in std::string.
    for (const auto& [text, mode, info, expected] :
         {std::tuple{std::string(no_tail), ToonMode::PicaMaterial, kOpaqueScene, E::Unsupported},
          std::tuple{std::string("    float pica_z_over_w = -gl_FragCoord.z;\n"), ToonMode::PicaMaterial, kOpaqueScene,
                     E::Unsupported},
          std::tuple{lit->source, ToonMode::Off, kOpaqueScene, E::Disabled},
          std::tuple{lit->source, ToonMode::PicaMaterial, PicaToonDrawInfo{2, 1, 1, 0, 0xF}, E::OutsideScene}}) {
        const PicaToonShaderVariant variant = BuildPicaToonShaderVariant(text, kSourceKey, info, mode, style);
        EXPECT_EQ(variant.eligibility, expected);
        // A declined variant still carries the complete input text, so its source can be used in
        // place of the original whatever the eligibility.
        EXPECT_EQ(variant.source, text);
        EXPECT_EQ(variant.key, kSourceKey);
        EXPECT_FALSE(variant.material);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
