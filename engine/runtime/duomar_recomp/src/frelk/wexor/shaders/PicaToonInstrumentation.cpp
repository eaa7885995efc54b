/*
 * Decides whether a draw gets the toon edit and builds that edit in one of two forms. One form
 * works from a hook layout and returns the declarations, statement and hook point for the caller
 * to place; the other searches the GLSL text and returns the finished source. Both start with
 * ClassifyPicaToonDraw, and both take their key from PicaToon::VariantKey, which hashes the source
 * key, the mode and the style. A draw that is turned down keeps its source key and carries the
 * reason in its eligibility.
 */
#include "frelk/wexor/shaders/PicaToonInstrumentation.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "frelk/wexor/shaders/PicaToonShaderLibrary.h"

namespace Frelk::Wexor {

namespace {

using RendererDuomar::PicaShaderHookFeature;
using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaShaderHookPoint;

// The standard 64-bit FNV prime. Changing this or either of the next two constants changes the
// variant keys.
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kKeyMultiplier = 0x9ffaac085635bc91ull;
constexpr std::uint64_t kVariantBasis = 0xf15eee8fda36b811ull;
constexpr std::uint64_t kUniformParametersTag = 0xF;

// Needed by both edits; the material edit also needs kMaterialInputs and a normal.
constexpr std::uint32_t kToonInputs = PicaShaderHookFeature::UsesNormalQuaternion |
                                      PicaShaderHookFeature::UsesPrimaryColor | PicaShaderHookFeature::UsesView;
constexpr std::uint32_t kMaterialInputs =
    PicaShaderHookFeature::MaterialToonPoint | PicaShaderHookFeature::UsesSecondaryColor;

// The insertion point is right behind this line comment, so the material statement has to begin
// with a line break to stay out of it.
constexpr std::string_view kMaterialToonMarker = "    // WEXOR_PICA_MATERIAL_TOON_POINT";
// The combiner statement goes in front of this line.
constexpr std::string_view kDepthEpilogueLine = "    float pica_z_over_w = -gl_FragCoord.z;";

// Feeds the low byte first whatever the host's byte order: 0x0102 over two bytes hashes 0x02, then
// 0x01. The count may not exceed 8, or the shift would reach the width of the value.
void FnvBytes(std::uint64_t& h, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        h = (h ^ ((value >> (8 * i)) & 0xFFu)) * kFnvPrime;
    }
}

// Hashes the bit pattern, so 0.0 and -0.0 give different keys although they compare equal.
void FnvFloat(std::uint64_t& h, float value) {
    FnvBytes(h, std::bit_cast<std::uint32_t>(value), 4);
}

void Mix(std::uint64_t& h, std::uint64_t value) {
    h = (h ^ value) * kKeyMultiplier;
}

// The style every variant keyed with uniform parameters is named by.
ToonStyleSettings KeyStyle() {
    // These values serve only as key input, not as the look that is drawn. Changing a hashed one
    // renames every uniform-parameter variant; the band levels and thresholds are not hashed while
    // CustomLightBands is false.
    ToonStyleSettings style;
    style.LightBands = 4;
    style.CustomLightBands = false;
    style.LightBandLevels = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.0f, 1.0f};
    style.LightBandThresholds = {1.0f / 6.0f, 0.5f, 5.0f / 6.0f, 1.0f, 1.0f};
    style.BandSoftness = 0.228f;
    style.Saturation = 1.09f;
    style.ShadowTint = {0.48f, 0.56f, 0.72f};
    style.ShadowStrength = 1.0f;
    style.RimStrength = 0.34f;
    style.RimWidth = 3.17f;
    style.RimTint = {1.0f, 0.93f, 0.72f};
    return style;
}

// Requires all the given bits, not just one of them.
bool Has(const PicaShaderHookLayout& layout, std::uint32_t features) {
    return (layout.features & features) == features;
}

// Fills the edit and the hook; false when the shader lacks what both edits need.
bool ChooseEdit(ToonMode mode, const PicaShaderHookLayout& layout, PicaToonInstrumentation& result) {
    // The material edit is tried first. When it lacks a hook or an input, PicaMaterial mode falls
    // back to the combiner edit at the depth epilogue. The result is left untouched on false.
    const bool combiner = layout.Has(PicaShaderHookFeature::UsesCombinerOutput);
    if (mode == ToonMode::PicaMaterial && combiner && layout.HasHook(PicaShaderHookPoint::LightingExtension) &&
        Has(layout, kMaterialInputs) && layout.Has(PicaShaderHookFeature::UsesNormal)) {
        result.hook = PicaShaderHookPoint::LightingExtension;
        result.material = true;
        result.statement = kPicaToonMaterialStatement;
        return true;
    }
    if (!combiner || !layout.HasHook(PicaShaderHookPoint::DepthEpilogue)) return false;
    result.hook = PicaShaderHookPoint::DepthEpilogue;
    result.material = false;
    result.statement = kPicaToonCombinerStatement;
    return true;
}

// A single occurrence does not count, since a declaration alone would supply it; a second one is
// taken as a use.
bool ReadsRoundedPrimaryColor(std::string_view text) {
    constexpr std::string_view kName = "rounded_primary_color";
    const std::size_t first = text.find(kName);
    return first != std::string_view::npos && text.find(kName, first + kName.size()) != std::string_view::npos;
}

}  // namespace

// The first failing test names the reason, so their order matters. Only the low three colour mask
// bits count: a mask of 8 gives NoRgb, while a mask of 1 passes.
PicaToonEligibility ClassifyPicaToonDraw(const PicaToonDrawInfo& info, ToonMode mode) {
    if (mode == ToonMode::Off) return PicaToonEligibility::Disabled;
    if (info.domain != 1) return PicaToonEligibility::OutsideScene;
    if (info.depth_test != 1 || (info.depth_write & 1u) == 0) return PicaToonEligibility::NoDepth;
    if ((info.color_mask & 7u) == 0) return PicaToonEligibility::NoRgb;
    return PicaToonEligibility::Applied;
}

PicaToonInstrumentation BuildPicaToonInstrumentation(std::uint64_t source_key, const PicaToonDrawInfo& info,
                                                     ToonMode mode, const ToonStyleSettings& settings,
                                                     const PicaShaderHookLayout& layout, bool uniform_parameters) {
    PicaToonInstrumentation result;
    result.key = source_key;
    result.eligibility = ClassifyPicaToonDraw(info, mode);
    if (result.eligibility != PicaToonEligibility::Applied) return result;
    // The edit is built in a copy, so the unsupported path returns a result without any hook or
    // statement.
    PicaToonInstrumentation edit = result;
    if (!layout.Usable() || !Has(layout, kToonInputs) || !ChooseEdit(mode, layout, edit)) {
        result.eligibility = PicaToonEligibility::Unsupported;
        return result;
    }
    edit.declarations = PicaToon::Declarations(settings, layout.Has(PicaShaderHookFeature::ReadsRoundedPrimaryColor),
                                               uniform_parameters);
    // With uniform parameters the caller's settings stay out of the key, so a style change keeps
    // the same variant. The tag and the extra multiplication separate it from the key that
    // KeyStyle's values would give as ordinary settings.
    edit.key = uniform_parameters
                   ? (PicaToon::VariantKey(source_key, mode, KeyStyle()) ^ kUniformParametersTag) * kKeyMultiplier
                   : PicaToon::VariantKey(source_key, mode, settings);
    edit.eligibility = PicaToonEligibility::Applied;
    return edit;
}

PicaToonShaderVariant BuildPicaToonShaderVariant(std::string_view source, std::uint64_t source_key,
                                                 const PicaToonDrawInfo& info, ToonMode mode,
                                                 const ToonStyleSettings& settings) {
    PicaToonShaderVariant variant{std::string(source), source_key, ClassifyPicaToonDraw(info, mode), false};
    if (variant.eligibility != PicaToonEligibility::Applied) return variant;
    // The insertion points are searched from main on, so that a marker or a line outside main cannot
    // place the edit before the declarations it needs.
    const std::size_t main = source.find("void main()");
    const std::size_t depth = main == std::string_view::npos ? main : source.find(kDepthEpilogueLine, main);
    // The depth line is required even for the material edit, so a shader with only the marker is
    // unsupported.
    if (depth == std::string_view::npos) {
        variant.eligibility = PicaToonEligibility::Unsupported;
        return variant;
    }
    // A missing marker is no failure; the combiner statement is then used at the depth line.
    const std::size_t marker = source.find(kMaterialToonMarker, main);
    const bool material = mode == ToonMode::PicaMaterial && marker != std::string_view::npos;
    const std::size_t insert = material ? marker + kMaterialToonMarker.size() : depth;
    // The declarations go directly before main, at global scope, so the statement inserted into
    // its body can use them.
    std::string text(source.substr(0, main));
    text += PicaToon::Declarations(settings, ReadsRoundedPrimaryColor(source), false);
    text += source.substr(main, insert - main);
    text += material ? kPicaToonMaterialStatement : kPicaToonCombinerStatement;
    text += source.substr(insert);
    return {std::move(text), PicaToon::VariantKey(source_key, mode, settings), PicaToonEligibility::Applied, material};
}

namespace PicaToon {

// The order of the hashing steps is part of the key, so reordering them changes it as surely as a
// new value does.
std::uint64_t VariantKey(std::uint64_t source_key, ToonMode mode, const ToonStyleSettings& settings) {
    std::uint64_t h = kVariantBasis;
    FnvBytes(h, source_key, 8);
    // The clamp also keeps the loops below within six levels and five thresholds. A setting of 9
    // hashes like 6.
    const int bands = std::clamp<int>(settings.LightBands, 2, 6);
    // The custom-profile flag is hashed as the byte it is stored in; only a byte of exactly 1 adds the
    // profile.
    std::uint8_t custom = 0;
    static_assert(sizeof(bool) == 1);
    std::memcpy(&custom, &settings.CustomLightBands, 1);
    Mix(h, static_cast<std::uint8_t>(mode));
    Mix(h, static_cast<std::uint64_t>(bands));
    Mix(h, custom);
    if (custom == 1) {
        // Only entries in use are hashed: four bands take four levels and three thresholds, so
        // leftovers beyond them do not split the key.
        for (int i = 0; i < bands; ++i)
            FnvFloat(h, settings.LightBandLevels[i]);
        for (int i = 0; i < bands - 1; ++i)
            FnvFloat(h, settings.LightBandThresholds[i]);
    }
    for (float value : {settings.BandSoftness, settings.Saturation, settings.ShadowTint[0], settings.ShadowTint[1],
                        settings.ShadowTint[2], settings.ShadowStrength, settings.RimStrength, settings.RimWidth,
                        settings.RimTint[0], settings.RimTint[1], settings.RimTint[2]})
        FnvFloat(h, value);
    return h;
}

}  // namespace PicaToon
}  // namespace Frelk::Wexor
