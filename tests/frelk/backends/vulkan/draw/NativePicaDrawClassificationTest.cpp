// Effect classification of a native PICA draw and the GPU-free rules of its texture phase: which
// surface lighting modes turn on per-pixel lighting, water and shadow lighting, the exemption of additive
// draws, reflection keys and profiles, the dependency flush, the lighting boolean of the vertex program,
// and the relief unit, PBR material choice and material word.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaMaterialPreview.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawClassification.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawMaterialRules.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"

namespace {

using Frelk::ClassifyNativePicaDraw;
using Frelk::NativePicaDrawClassification;
using Frelk::NativePicaDrawClassificationState;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaTextureView;
using Frelk::Wexor::EffectsSettings;
using Frelk::Wexor::SurfaceLightingMode;

// Vertex uniforms of a perspective projection: c3 = (0, 0, -1, 0) after the 80 bytes of booleans and
// integers.
std::vector<std::uint8_t> PerspectiveUniforms() {
    // The vector starts zeroed, so the booleans, the integers and the other constants read as zero
    // until a test sets them. That leaves the vertex lighting boolean clear and makes c3 the one
    // row that tells the projection apart.
    std::vector<std::uint8_t> bytes(Frelk::RendererDuomar::kPicaVertexUniformBlockBytes);
    const float c3[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    // Each float constant takes 16 bytes, so c3 starts at 80 + 3 * 16 = byte 128. The copy goes
    // through memcpy because the block is raw bytes.
    std::memcpy(bytes.data() + 80 + 3 * 16, c3, sizeof(c3));
    return bytes;
}

class NativePicaDrawClassificationTest : public testing::Test {
protected:
    // The base draw that the tests vary: a scene draw on layer one with fragment lighting on. Fill
    // textures_ before calling this, since the view takes the list as it stands at the call. The
    // uniform bytes are borrowed from the fixture, so the view must not outlive it.
    PicaDrawView LitSceneDraw() const {
        PicaDrawView view;
        view.domain = 1;
        view.layer = 1;
        view.fragmentFeatures.lightingEnabled = true;
        view.vertexUniformBytes = uniforms_;
        view.textures = textures_;
        return view;
    }
    // Switches on temporal history and both shadow passes, so a feature reported as off was turned
    // off by the draw, the settings or a flag the test set. The state keeps a pointer to the
    // settings, which therefore have to live until the classification returns.
    NativePicaDrawClassificationState State(const EffectsSettings& effects) const {
        NativePicaDrawClassificationState state;
        state.effects = &effects;
        state.temporalHistory = true;
        state.directionalShadowPass = true;
        state.pointShadowPass = true;
        return state;
    }
    // Point shadows and reflections are enabled in each case, which leaves the surface lighting
    // mode as the deciding setting unless a test changes another one.
    static EffectsSettings Effects(SurfaceLightingMode lighting) {
        EffectsSettings effects;
        effects.SurfaceLighting = lighting;
        effects.PointShadows.Mode = Frelk::Wexor::PointShadowMode::CubeMaps;
        effects.Reflections.Mode = Frelk::Wexor::ReflectionMode::HiZ;
        return effects;
    }
    // Type 0 is the 2D texture that can become a reflection key; the key test uses type 2 for a
    // shadow texture. The hash counts only while its valid flag is set, so a texture can carry a
    // hash and still be passed over.
    PicaTextureView Texture(std::uint8_t unit, std::uint8_t type, std::uint64_t baseHash, bool valid = true) const {
        PicaTextureView view;
        view.unit = unit;
        view.type = type;
        view.width = 32;
        view.height = 16;
        view.baseLevelIdentity = baseHash;
        view.baseLevelIdentityValid = valid;
        return view;
    }

    std::vector<std::uint8_t> uniforms_ = PerspectiveUniforms();
    std::vector<PicaTextureView> textures_;
};

// The four modes run over one and the same lit draw. The facts about the draw itself (perspective,
// layer, lit) hold in each mode, while water and both shadow lightings follow the per-pixel flag.
// NativePBR sits with Native here: PBR by itself does not turn on per-pixel lighting.
TEST_F(NativePicaDrawClassificationTest, OnlyThePerPixelModesLightPerPixelWithWaterAndShadows) {
    struct Case {
        SurfaceLightingMode lighting;
        bool perPixel;
    };
    for (const Case& c : {Case{SurfaceLightingMode::Native, false}, Case{SurfaceLightingMode::PerPixel, true},
                          Case{SurfaceLightingMode::PerPixelPBR, true}, Case{SurfaceLightingMode::NativePBR, false}}) {
        SCOPED_TRACE(static_cast<int>(c.lighting));
        const EffectsSettings effects = Effects(c.lighting);
        const NativePicaDrawClassification out = ClassifyNativePicaDraw(LitSceneDraw(), State(effects));
        EXPECT_TRUE(out.perspective);
        EXPECT_TRUE(out.sceneLayerOne);
        EXPECT_TRUE(out.lit);
        EXPECT_EQ(out.perPixelLighting, c.perPixel);
        EXPECT_EQ(out.waterWanted, c.perPixel);
        EXPECT_EQ(out.directionalShadowLighting, c.perPixel);
        EXPECT_EQ(out.pointShadowLighting, c.perPixel);
        EXPECT_FALSE(out.perPixelExempt);
        EXPECT_TRUE(out.temporal);
        EXPECT_FALSE(out.nativeFidelity);
    }
}

// An additive draw is exempted late: its reflection profile is still looked up, but it is not
// applied, and water and shadow lighting are refused. The opaque draw at the end uses the same
// settings and texture, so blending is the sole cause of the difference.
TEST_F(NativePicaDrawClassificationTest, AnAdditiveDrawKeepsItsNativeShadingUnderPerPixelLighting) {
    Frelk::Wexor::ReflectionMaterialRule rule;
    rule.RuleId = 4;
    // The rule and the bound texture share the hash 0xABCD, and slot mask 0x1 admits unit 0. The
    // profile is therefore found for both draws, and the test can tell a profile that was resolved
    // but held back from one that was never found.
    rule.Target.ContentHash = 0xABCD;
    rule.Target.MapperSlotMask = 0x1;
    rule.Reflectivity = 0.5f;
    rule.Roughness = 0.25f;
    EffectsSettings effects = Effects(SurfaceLightingMode::PerPixel);
    effects.Reflections.Materials = {rule};
    textures_ = {Texture(0, 0, 0xABCD)};
    PicaDrawView additive = LitSceneDraw();
    // Blending on, colour equation 0 and destination factor 1 together make the draw additive:
    // what is already in the target is kept in full and the source is added to it.
    additive.blendEnabled = true;
    additive.blendColorEquation = 0;
    additive.blendDestinationColor = 1;
    NativePicaDrawClassification out = ClassifyNativePicaDraw(additive, State(effects));
    EXPECT_TRUE(out.additive);
    EXPECT_TRUE(out.perPixelExempt);
    EXPECT_TRUE(out.reflectionProfile.valid) << "the profile is resolved";
    EXPECT_FALSE(out.profileApplied) << "but not applied";
    EXPECT_FALSE(out.waterWanted);
    EXPECT_FALSE(out.directionalShadowLighting);
    EXPECT_FALSE(out.pointShadowConsidered);
    // The native surface path is settled in a second step that works on the finished
    // classification, so it is read after this call and not before. The exempted draw ends on the
    // native path although the settings ask for per-pixel lighting.
    Frelk::FinishNativePicaDrawClassification(out);
    EXPECT_TRUE(out.nativeSurfacePath);

    // The control draw: without blending, the same profile is applied and carries the rule's
    // reflectivity of 0.5 and the hash of the texture that matched.
    const NativePicaDrawClassification opaque = ClassifyNativePicaDraw(LitSceneDraw(), State(effects));
    EXPECT_TRUE(opaque.profileApplied);
    EXPECT_EQ(opaque.reflectionProfile.textureHash, 0xABCDu);
    EXPECT_FLOAT_EQ(opaque.reflectionProfile.reflectivity, 0.5f);
}

// Keys are gathered in the order of the texture list, and a refused texture does not use up its
// unit or a place among the three.
TEST_F(NativePicaDrawClassificationTest, ReflectionKeysAreTheFirstThreeHashed2dTexturesOnUnitsZeroToTwo) {
    const EffectsSettings effects = Effects(SurfaceLightingMode::PerPixel);
    // Traced in order: 0x10 is taken; 0x11 has no valid hash, 0x12 is a shadow type and 0x13 sits
    // on unit 3, so they are skipped; 0x14 is taken on unit 1 although two textures there were
    // refused; 0x15 is third. 0x16 would qualify but comes after the limit is reached.
    textures_ = {Texture(0, 0, 0x10), Texture(1, 0, 0x11, false), Texture(1, 2, 0x12), Texture(3, 0, 0x13),
                 Texture(1, 0, 0x14), Texture(2, 0, 0x15),        Texture(2, 0, 0x16)};
    const NativePicaDrawClassification out = ClassifyNativePicaDraw(LitSceneDraw(), State(effects));
    // Stops the test on a wrong count, because the checks below index the keys and would otherwise
    // read entries that were never filled.
    ASSERT_EQ(out.reflectionKeyCount, 3u);
    EXPECT_EQ(out.reflectionKeys[0].textureHash, 0x10u);
    EXPECT_EQ(out.reflectionKeys[1].textureHash, 0x14u) << "an invalid hash, a shadow type and unit 3 take no place";
    EXPECT_EQ(out.reflectionKeys[2].textureHash, 0x15u);
    EXPECT_EQ(out.reflectionKeys[2].unit, 2u);
    EXPECT_EQ(out.reflectionKeys[2].width, 32u);
}

// A matching rule and texture are present in each row, so a missing profile means the lookup was
// not made and not that nothing matched.
TEST_F(NativePicaDrawClassificationTest, ReflectionClassificationNeedsReflectionsOrSpecularGlobalIllumination) {
    Frelk::Wexor::ReflectionMaterialRule rule;
    rule.Target.ContentHash = 0x77;
    rule.Target.MapperSlotMask = 0xFF;
    textures_ = {Texture(0, 0, 0x77)};
    struct Case {
        const char* name;
        Frelk::Wexor::ReflectionMode reflections;
        Frelk::Wexor::GlobalIlluminationMode gi;
        bool specular;
        bool classified;
    };
    using Frelk::Wexor::GlobalIlluminationMode;
    using Frelk::Wexor::ReflectionMode;
    // With reflections off, classification rests on BrixelizerGI together with its specular part.
    // The first row shows that the specular flag is ignored while global illumination is off, the
    // fourth that ScreenSpaceGI does not ask for it even with specular on. The last row needs no
    // global illumination at all, since a reflection mode is enough.
    const std::vector<Case> cases = {
        {"reflections off", ReflectionMode::Off, GlobalIlluminationMode::Off, true, false},
        {"BrixelizerGI without specular", ReflectionMode::Off, GlobalIlluminationMode::BrixelizerGI, false, false},
        {"BrixelizerGI with specular", ReflectionMode::Off, GlobalIlluminationMode::BrixelizerGI, true, true},
        {"ScreenSpaceGI with specular", ReflectionMode::Off, GlobalIlluminationMode::ScreenSpaceGI, true, false},
        {"FidelityFXSSSR", ReflectionMode::FidelityFXSSSR, GlobalIlluminationMode::Off, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectsSettings effects = Effects(SurfaceLightingMode::PerPixel);
        effects.Reflections.Mode = c.reflections;
        effects.Reflections.Materials = {rule};
        effects.GlobalIllumination.Mode = c.gi;
        effects.GlobalIllumination.Specular = c.specular;
        const NativePicaDrawClassification out = ClassifyNativePicaDraw(LitSceneDraw(), State(effects));
        // The three results move together: an unclassified draw has no valid profile and a key
        // count of zero, even though a texture with a valid hash is bound to unit 0.
        EXPECT_EQ(out.reflectionClassification, c.classified);
        EXPECT_EQ(out.reflectionProfile.valid, c.classified);
        EXPECT_EQ(out.reflectionKeyCount, c.classified ? 1u : 0u);
    }
}

// The draw, its texture and the settings ask for each effect, and the flush flag alone removes
// them. The second half separates native fidelity from a flush, because both report nativeFidelity
// but do not drop the same work.
TEST_F(NativePicaDrawClassificationTest, ADependencyFlushResolvesNothing) {
    Frelk::Wexor::ReflectionMaterialRule rule;
    rule.Target.ContentHash = 0x77;
    rule.Target.MapperSlotMask = 0xFF;
    textures_ = {Texture(0, 0, 0x77)};
    EffectsSettings effects = Effects(SurfaceLightingMode::PerPixel);
    effects.Reflections.Materials = {rule};
    NativePicaDrawClassificationState state = State(effects);
    state.dependencyFlush = true;
    PicaDrawView isolated = LitSceneDraw();
    // Isolated lighting is requested here so that the false isolatedSurfaceLighting below is a
    // refusal by the flush and not merely the default of an ordinary draw.
    isolated.isolatedLighting = true;
    const NativePicaDrawClassification out = ClassifyNativePicaDraw(isolated, state);
    EXPECT_TRUE(out.dependencyFlush);
    EXPECT_FALSE(out.reflectionClassification);
    EXPECT_FALSE(out.reflectionProfile.valid);
    EXPECT_FALSE(out.waterWanted);
    EXPECT_FALSE(out.pointShadowLighting);
    EXPECT_FALSE(out.directionalShadowLighting);
    EXPECT_FALSE(out.isolatedSurfaceLighting);
    EXPECT_FALSE(out.temporal);
    EXPECT_TRUE(out.nativeFidelity) << "a flush asks for the native program";

    // The same state with the flush cleared and native fidelity set. Water and point shadows go,
    // but directional shadow lighting stays, so the two flags cannot be folded into one.
    state.dependencyFlush = false;
    state.nativeFidelity = true;
    const NativePicaDrawClassification fidelity = ClassifyNativePicaDraw(LitSceneDraw(), state);
    EXPECT_FALSE(fidelity.waterWanted);
    EXPECT_FALSE(fidelity.pointShadowConsidered);
    EXPECT_TRUE(fidelity.directionalShadowLighting);
    EXPECT_TRUE(fidelity.nativeFidelity);
}

// When the layout or the bytes do not allow the boolean to be read, the answer is true, which
// leaves the draw counted as lit. The test starts from a layout without a lighting block, makes it
// complete, and then breaks one requirement at a time.
TEST_F(NativePicaDrawClassificationTest, TheVertexLightingBooleanCountsAsSetWhenItCannotBeRead) {
    PicaDrawView draw = LitSceneDraw();
    // Fragment lighting is switched off so that the vertex boolean alone decides whether the draw
    // is lit.
    draw.fragmentFeatures.lightingEnabled = false;
    EXPECT_TRUE(Frelk::NativePicaVertexLightingBoolean(draw)) << "a layout without a lighting block";

    // A reference into the draw, so later edits of the layout reach it without another assignment.
    // The block has to be filled until Available() holds; before that the boolean counts as
    // unreadable and the checks would pass for the wrong reason.
    Frelk::RendererDuomar::PicaVertexSurfaceLayout& surface = draw.temporalVertexProgram.hook_layout.surface;
    surface.normal_temporary = 4;
    surface.tint_boolean_uniform = 5;
    surface.tint_first_uniform = 20;
    surface.tint_second_uniform = 21;
    surface.inner_boolean_uniform = 6;
    surface.inner_input = 2;
    surface.inner_scale = {22, 0};
    surface.light_selector = {23, 1};
    surface.light_rows = {30, 33, 36};
    ASSERT_TRUE(surface.Available());
    // A copy of its own, since the test writes to the bytes. The draw borrows this vector, so a
    // change to uniforms[0] is visible through the view at once.
    std::vector<std::uint8_t> uniforms = PerspectiveUniforms();
    draw.vertexUniformBytes = uniforms;
    EXPECT_FALSE(Frelk::NativePicaVertexLightingBoolean(draw));
    // The settings are a temporary whose address the state holds. They live until the end of this
    // full expression, which covers the call; keeping the state in a variable would leave the
    // pointer dangling.
    EXPECT_FALSE(ClassifyNativePicaDraw(draw, State(Effects(SurfaceLightingMode::PerPixel))).lit);
    // The booleans are packed one per bit from the start of the block. The layout names boolean 5,
    // so 1 << 5 = 32 in the first byte sets it.
    uniforms[0] = 1u << 5;
    EXPECT_TRUE(Frelk::NativePicaVertexLightingBoolean(draw));
    draw.vertexUniformBytes = std::span(uniforms.data(), 3);
    // The bit is cleared first, so a true answer can come only from the block being too short:
    // three bytes do not hold the four-byte word of booleans.
    uniforms[0] = 0;
    EXPECT_TRUE(Frelk::NativePicaVertexLightingBoolean(draw)) << "a block shorter than one word";
    // The whole block is back and its booleans are zero, which leaves the index as the reason for
    // the true answer. Valid indices run from 0 to 15.
    surface.tint_boolean_uniform = 16;
    draw.vertexUniformBytes = uniforms;
    EXPECT_TRUE(Frelk::NativePicaVertexLightingBoolean(draw)) << "boolean 16 is out of range";
}

// A PBR material of the texture pack replacing the given unit (255: any).
std::shared_ptr<const Wexor::Renderer::VavarePbrMaterial> Material(std::uint64_t hash, std::uint8_t unit) {
    // The hash stored here is also the key the cases file the material under. Parameters and maps
    // keep their defaults because the choice rests on the hash and the target unit.
    auto material = std::make_shared<Wexor::Renderer::VavarePbrMaterial>();
    material->hash = hash;
    material->targetUnit = unit;
    return material;
}

// A material applies when its hash belongs to a texture on a unit in the mask, the unit is no
// shadow unit, a slot names the unit, and the material's target allows it. Two that apply are
// ambiguous, and the choice gives none instead of favouring the lower unit.
TEST(NativePicaDrawMaterialRulesTest, OneApplicableMaterialIsChosenAndTwoGiveNone) {
    Frelk::NativePicaFragmentMaterialSlots slots;
    slots.unit = {0, 1, 2};
    // Unit 1 has kind 2 and still receives its own material below, so the material choice does not
    // demand a base colour slot the way the relief unit does.
    slots.kind = {1, 2, 1};
    slots.materialCapable = true;
    const std::array<std::optional<std::uint64_t>, 3> hashes = {0xA0, 0xA1, 0xA2};
    std::map<std::uint64_t, std::shared_ptr<const Wexor::Renderer::VavarePbrMaterial>> pack;
    // Captures the outer pack by reference. The loop assigns each row's pack to that variable
    // before choosing, and the one lookup then answers for the new contents; the pack inside a row
    // is never searched directly.
    const Frelk::NativePicaMaterialLookup lookup = [&](std::uint64_t hash) {
        const auto found = pack.find(hash);
        return found == pack.end() ? nullptr : found->second;
    };
    struct Case {
        const char* name;
        std::map<std::uint64_t, std::shared_ptr<const Wexor::Renderer::VavarePbrMaterial>> pack;
        std::uint8_t mask;
        std::uint8_t shadows;
        std::uint8_t unit;
    };
    // Bit n of a mask stands for unit n. Mask 0x4 is unit 2 alone, so a material for any unit may
    // go there; 0x6 adds unit 1 and the same material is refused. Mask 0x5 leaves out unit 1, and
    // shadow mask 0x2 marks unit 1 as a shadow unit, so its material is not taken in either row.
    const std::vector<Case> cases = {
        {"none in the pack", {}, 0x7, 0, 255},
        {"unit 1's own material", {{0xA1, Material(0xA1, 1)}}, 0x7, 0, 1},
        {"a material for another unit", {{0xA1, Material(0xA1, 2)}}, 0x7, 0, 255},
        {"any unit while the unit is the whole mask", {{0xA2, Material(0xA2, 255)}}, 0x4, 0, 2},
        {"any unit beside other mask units", {{0xA2, Material(0xA2, 255)}}, 0x6, 0, 255},
        {"a unit outside the mask", {{0xA1, Material(0xA1, 1)}}, 0x5, 0, 255},
        {"a shadow unit", {{0xA1, Material(0xA1, 1)}}, 0x7, 0x2, 255},
        {"two applicable materials", {{0xA0, Material(0xA0, 0)}, {0xA2, Material(0xA2, 2)}}, 0x7, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pack = c.pack;
        const Frelk::NativePicaMaterialChoice choice =
            Frelk::ChooseNativePicaDrawMaterial(c.mask, c.shadows, slots, hashes, lookup);
        EXPECT_EQ(choice.unit, c.unit);
        // Unit and material have to agree: unit 255 comes with a null material and a real unit
        // with a material, so a caller may test either one.
        EXPECT_EQ(choice.material != nullptr, c.unit != 255);
    }
    // Unit 1 is in the mask and its material is in the pack, but its slot now names 255. Without a
    // slot that leads to the unit, the program has nowhere to use the material.
    Frelk::NativePicaFragmentMaterialSlots unnamed = slots;
    unnamed.unit[1] = 255;
    pack = {{0xA1, Material(0xA1, 1)}};
    EXPECT_EQ(Frelk::ChooseNativePicaDrawMaterial(0x7, 0, unnamed, hashes, lookup).unit, 255u)
        << "a slot that names no unit";
}

// The material editor's preview reaches the draw as the material's parameters; the images, identity and
// revision stay the pack's, so the bound maps are the same.
TEST(NativePicaDrawMaterialRulesTest, APreviewReplacesOnlyTheParametersOfTheDrawnMaterial) {
    // Built through a mutable pointer and then handed on as a const one. Both point at the same
    // object, so the later check on the material's roughness looks at the original and would
    // notice a preview written in place.
    auto loaded = std::make_shared<Wexor::Renderer::VavarePbrMaterial>();
    loaded->hash = 0xA1;
    loaded->generation = 4;
    loaded->targetUnit = 1;
    loaded->parameters.roughnessFactor = 0.25f;
    // Puts an image in the normal map, so that the comparison at the end has something to carry
    // over from the original to the previewed material.
    loaded->maps[Wexor::Renderer::VavarePbrMaterial::kNormal] =
        std::make_shared<const Wexor::Renderer::VavareTextureReplacement>();
    const std::shared_ptr<const Wexor::Renderer::VavarePbrMaterial> material = loaded;

    // These compare pointers, not contents. Without a preview, or with one equal to the current
    // parameters, the very same material comes back and no copy is made. A null material stays
    // null even when a preview is given.
    EXPECT_EQ(Frelk::PreviewedNativePicaMaterial(material, std::nullopt), material);
    EXPECT_EQ(Frelk::PreviewedNativePicaMaterial(material, material->parameters), material) << "nothing differs";
    EXPECT_EQ(Frelk::PreviewedNativePicaMaterial(nullptr, material->parameters), nullptr);

    // The preview starts as a copy of the loaded parameters with one changed value, roughness 0.25
    // to 0.75. That single difference is enough to call for a new material object.
    Frelk::RendererDuomar::PicaPbrMaterialParameters edited = material->parameters;
    edited.roughnessFactor = 0.75f;
    const auto previewed = Frelk::PreviewedNativePicaMaterial(material, edited);
    ASSERT_NE(previewed, material);
    EXPECT_EQ(previewed->parameters, edited);
    EXPECT_EQ(material->parameters.roughnessFactor, 0.25f) << "the pack's material is left as loaded";
    // The previewed copy still counts as the same material, with generation 4 and target unit 1,
    // so whatever goes by identity or revision sees no change while the parameters differ.
    EXPECT_TRUE(previewed->SameIdentity(*material));
    EXPECT_EQ(previewed->generation, 4u);
    EXPECT_EQ(previewed->targetUnit, 1u);
    EXPECT_EQ(previewed->Image(Wexor::Renderer::VavarePbrMaterial::kNormal),
              material->Image(Wexor::Renderer::VavarePbrMaterial::kNormal));
}

// The lowest unit left after removing the shadow units is found first, and its slot is looked at
// afterwards. A slot of the wrong kind ends the search with 255.
TEST(NativePicaDrawMaterialRulesTest, TheReliefUnitIsTheLowestUnshadowedMaskUnitWithABaseColourSlot) {
    Frelk::NativePicaFragmentMaterialSlots slots;
    slots.unit = {0, 1, 2};
    slots.kind = {1, 2, 1};
    EXPECT_EQ(Frelk::ChooseNativePicaReliefUnit(0x7, 0, slots), 0u);
    // Mask 0x7 without shadow unit 0 leaves units 1 and 2, and the lowest is unit 1 with kind 2.
    // The answer is 255 although unit 2 has a base colour slot: the rule does not move on to the
    // next unit.
    EXPECT_EQ(Frelk::ChooseNativePicaReliefUnit(0x7, 0x1, slots), 255u) << "unit 1's slot is not a base colour";
    EXPECT_EQ(Frelk::ChooseNativePicaReliefUnit(0x4, 0, slots), 2u);
    EXPECT_EQ(Frelk::ChooseNativePicaReliefUnit(0x4, 0x4, slots), 255u);
    EXPECT_EQ(Frelk::ChooseNativePicaReliefUnit(0, 0, slots), 255u);
    EXPECT_EQ(Frelk::ChooseNativePicaReliefUnit(0x7, 0, {}), 255u) << "a program without material slots";
}

// The material part of the fragment hook layout: its slots are read as written, and the program takes a
// material only with the capable flag, an enabled material boolean and markers made for this text.
TEST(NativePicaDrawMaterialRulesTest, TheHookLayoutsMaterialPartGivesTheSlotsAndTheCapability) {
    using Frelk::RendererDuomar::PicaShaderHookLayout;
    using Frelk::RendererDuomar::PicaShaderMaterialFlag;
    // Only the length of the text matters here. At 400 characters, markers 120 and 260 are inside
    // and in order, while the failing rows use 401, one past the end.
    const std::string source(400, ' ');
    // The one layout that meets each condition. The rows below start from it and break a single
    // condition, so a false capability has one possible cause.
    PicaShaderHookLayout capable;
    capable.source_length = source.size();
    capable.material.flags = static_cast<std::uint8_t>(PicaShaderMaterialFlag::MaterialCapable) |
                             static_cast<std::uint8_t>(PicaShaderMaterialFlag::MaterialBooleanEnabled);
    capable.material.material_boolean = 9;
    capable.material.source_markers = {120, 260};
    // Each pair is a unit and a kind. The values are uneven on purpose: {255, 0} is a slot that
    // names no unit, and {2, 2} would not show a swap, but {0, 1} does.
    capable.material.slots = {{{0, 1}, {255, 0}, {2, 2}}};
    const std::uint64_t absent = Frelk::RendererDuomar::kPicaShaderHookAbsent;
    struct Case {
        const char* name;
        std::function<void(PicaShaderHookLayout&)> change;
        bool capable;
    };
    // A capability needs the expected layout kind, both flags, a named boolean, both markers set
    // and in order within the text, and a recorded length equal to the text's. A layout made for
    // 401 characters is refused for a text of 400 even when its markers would fit.
    const std::vector<Case> cases = {
        {"all present and consistent", [](PicaShaderHookLayout&) {}, true},
        {"another layout kind", [](PicaShaderHookLayout& l) { l.tag = 9; }, false},
        {"not material-capable",
         [](PicaShaderHookLayout& l) {
             l.material.flags = static_cast<std::uint8_t>(PicaShaderMaterialFlag::MaterialBooleanEnabled);
         },
         false},
        {"the material boolean not enabled",
         [](PicaShaderHookLayout& l) {
             l.material.flags = static_cast<std::uint8_t>(PicaShaderMaterialFlag::MaterialCapable);
         },
         false},
        {"no material boolean named", [](PicaShaderHookLayout& l) { l.material.material_boolean = 255; }, false},
        {"a marker not set", [&](PicaShaderHookLayout& l) { l.material.source_markers[1] = absent; }, false},
        {"markers out of order",
         [](PicaShaderHookLayout& l) {
             l.material.source_markers = {260, 120};
         },
         false},
        {"a marker past the text", [](PicaShaderHookLayout& l) { l.material.source_markers[1] = 401; }, false},
        {"made for a longer text", [](PicaShaderHookLayout& l) { l.source_length = 401; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new draw and its own copy of the capable layout before the change is
        // applied, so one broken condition never carries over into the next row.
        PicaDrawView draw;
        draw.fragmentShaderSource = source;
        draw.fragmentHookLayout = capable;
        c.change(draw.fragmentHookLayout);
        const Frelk::NativePicaFragmentMaterialSlots slots = Frelk::NativePicaFragmentMaterialSlotsOf(draw);
        EXPECT_EQ(slots.materialCapable, c.capable);
        EXPECT_EQ(slots.unit, (std::array<std::uint8_t, 3>{0, 255, 2})) << "slots are read whatever the flags";
        EXPECT_EQ(slots.kind, (std::array<std::uint8_t, 3>{1, 0, 2}));
    }
    // A draw with a default hook layout. The slots it gives name no usable unit, so relief finds
    // none either, even with all three units in the mask.
    PicaDrawView plain;
    plain.fragmentShaderSource = source;
    const Frelk::NativePicaFragmentMaterialSlots none = Frelk::NativePicaFragmentMaterialSlotsOf(plain);
    EXPECT_FALSE(none.materialCapable) << "a generator that writes no material path";
    EXPECT_EQ(Frelk::ChooseNativePicaReliefUnit(0x7, 0, none), 255u);
}

// The unit fills the low byte and each flag starts a byte of its own. Unit 2 with lighting is 0x02
// + 0x100 = 0x102; the remaining two flags set bits 16 and 24, which gives 0x01010101 for unit 1
// with all three on. No unit is 255, so the low byte is then 0xFF and not zero.
TEST(NativePicaDrawMaterialRulesTest, TheMaterialWordPacksUnitLightingMaterialSourceAndSeams) {
    EXPECT_EQ(Frelk::NativePicaDrawMaterialWord(255, false, false, false), 0x000000FFu);
    EXPECT_EQ(Frelk::NativePicaDrawMaterialWord(2, true, false, false), 0x00000102u);
    EXPECT_EQ(Frelk::NativePicaDrawMaterialWord(1, true, true, true), 0x01010101u);
}

TEST(NativePicaDrawMaterialRulesTest, TheCombinerMaskNeedsTheWholeTevProgram) {
    // The bytes are zero throughout, so the results below come from the length of the block and
    // not from combiner contents. A short block gives an empty mask and is not read in part.
    std::vector<std::uint8_t> fragment(2223);
    EXPECT_EQ(Frelk::NativePicaTevMaterialMask(fragment), 0u) << "one byte short of the program";
    PicaDrawView draw;
    draw.fragmentUniformBytes = fragment;
    Frelk::NativePicaFragmentMaterialSlots slots;
    slots.materialCapable = true;
    EXPECT_FALSE(Frelk::NativePicaFragmentProgramPbrCapable(draw, slots));
    // Growing the vector may move its storage, so the draw has to be given the bytes again before
    // the next check reads them. At 2224 bytes the block holds the whole program, and with a
    // capable slot set the draw qualifies.
    fragment.resize(2224);
    draw.fragmentUniformBytes = fragment;
    EXPECT_TRUE(Frelk::NativePicaFragmentProgramPbrCapable(draw, slots));
    // Turning on fragment lighting raises the required length from 2224 to 2480 bytes, so the
    // block that was just accepted is now too short.
    draw.fragmentFeatures.lightingEnabled = true;
    EXPECT_FALSE(Frelk::NativePicaFragmentProgramPbrCapable(draw, slots)) << "fragment lighting needs 2480 bytes";
    EXPECT_FALSE(Frelk::NativePicaFragmentProgramPbrCapable(draw, {})) << "a program without material slots";
}

}  // namespace
