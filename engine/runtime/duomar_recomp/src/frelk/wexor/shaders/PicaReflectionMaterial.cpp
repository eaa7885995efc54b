// Reflection-material classification and the reflection-material variant.

#include "frelk/wexor/shaders/PicaReflectionMaterial.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "frelk/wexor/shaders/PicaToonShaderLibrary.h"

namespace Frelk::Wexor {

namespace {

using Eligibility = PicaReflectionMaterialEligibility;
using RendererDuomar::PicaShaderHookFeature;

constexpr std::string_view kGuideName = "pica_material_guide";
// The text classifier looks for use of the secondary colour only after this marker.
constexpr std::string_view kMaterialToonMarker = "    // WEXOR_PICA_MATERIAL_TOON_POINT";
// Matched byte for byte, indentation and final newline included, so the shader text and this
// constant have to change together.
constexpr std::string_view kSpecularSignalLine =
    "    float wexor_specular_signal = clamp(max(max(secondary_fragment_color.r, secondary_fragment_color.g), "
    "secondary_fragment_color.b) * 4.0, 0.0, 1.0);\n";
// WriteCalibrated joins this to the signal line and searches for the pair, so the two must stand
// next to each other in the source.
constexpr std::string_view kMaterialGuideLine =
    "    pica_material_guide = vec4(wexor_specular_signal, clamp(1.0 - wexor_specular_signal * 0.75, 0.08, 1.0), "
    "1.0, 0.0);\n";
constexpr std::uint64_t kFnvPrime = 0x100000001b3;

// Takes the place of both lines above. A black secondary colour gives response 0, hence
// reflectivity 0.12 and roughness 0.72; a peak of 0.3 or more gives response 1, hence 1.0 and
// 0.16. The block reads secondary_fragment_color itself, because wexor_specular_signal disappears
// with the replaced text.
constexpr std::string_view kCalibratedBlock =
    "    vec3 wexor_material_specular = secondary_fragment_color.rgb;\n"
    "    float wexor_material_peak = max(max(wexor_material_specular.r, wexor_material_specular.g), "
    "wexor_material_specular.b);\n"
    "    float wexor_material_energy = dot(wexor_material_specular, vec3(0.2126, 0.7152, 0.0722));\n"
    "    float wexor_material_response = smoothstep(0.015, 0.300, max(wexor_material_peak, "
    "wexor_material_energy));\n"
    "    float wexor_material_reflectivity = mix(0.120, 1.0, wexor_material_response);\n"
    "    float wexor_material_roughness = mix(0.720, 0.160, wexor_material_response);\n"
    "    pica_material_guide = vec4(wexor_material_reflectivity, wexor_material_roughness, (127.0 / 255.0), 0.0);"
    " // WEXOR calibrated specular material\n";

// Returns the first reason to refuse the draw, or nullopt to let the shader checks go on. The
// order of the tests decides which reason is reported when several apply.
std::optional<Eligibility> DrawCheck(const PicaReflectionMaterialDrawInfo& info, bool enabled) {
    if (!enabled) return Eligibility::Disabled;
    if (info.domain != 1) return Eligibility::OutsideScene;
    if (info.fragment_mode != 0) return Eligibility::NonDefaultFragmentMode;
    if (info.depth_test != 1 || (info.depth_write & 1) == 0) return Eligibility::NoDepth;
    // The low three bits are the colour channels: a mask of 8 leaves 0 here and is refused.
    if ((info.color_mask & 7) == 0) return Eligibility::NoRgb;
    return std::nullopt;
}

// std::clamp hands a NaN straight back, so non-finite input is caught first. An infinity also
// becomes the fallback, not the nearer bound.
float Clamped(float value, float low, float high, float otherwise) {
    return std::isfinite(value) ? std::clamp(value, low, high) : otherwise;
}

std::uint64_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// The profiled edit: the last "pica_material_guide =" statement becomes the rule's literal material.
bool WriteProfiled(std::string_view source, std::uint64_t key, const ReflectionMaterialParameters& parameters,
                   PicaReflectionMaterialShaderVariant& result) {
    // A non-finite parameter falls back to no reflection and full roughness. For example,
    // reflectivity 1.7 becomes 1.0 and roughness 0 becomes 0.02.
    const float reflectivity = Clamped(parameters.reflectivity, 0.0f, 1.0f, 0.0f);
    const float roughness = Clamped(parameters.roughness, 0.02f, 1.0f, 1.0f);
    const std::size_t start = source.rfind("pica_material_guide =");
    // A missing statement passes npos on to end, so the single test below covers both a missing
    // start and a missing semicolon.
    const std::size_t end = start == std::string_view::npos ? start : source.find(';', start);
    if (end == std::string_view::npos) return false;
    result.source.append(source.substr(0, start));
    // The new text ends in a line comment, so the source that resumes after the old semicolon
    // becomes code again only at its next newline.
    result.source.append("pica_material_guide = vec4(")
        .append(PicaToon::Float(reflectivity))
        .append(", ")
        .append(PicaToon::Float(roughness))
        .append(", (127.0 / 255.0), 0.0); // WEXOR explicit texture material");
    result.source.append(source.substr(end + 1));
    // The key is built from the clamped values, so parameters that clamp to the same material
    // share a key. The multiplication between the two folds makes the order count: swapping
    // reflectivity and roughness does not simply cancel out.
    result.key =
        ((key ^ Bits(reflectivity) ^ kPicaProfiledReflectionKeySalt) * kFnvPrime ^ Bits(roughness)) * kFnvPrime;
    return true;
}

// Can fail even after a Calibrated verdict, since the classifier finds the two lines separately
// while this needs them adjacent. Nothing is written to the result in that case.
bool WriteCalibrated(std::string_view source, std::uint64_t key, PicaReflectionMaterialShaderVariant& result) {
    std::string form(kSpecularSignalLine);
    form.append(kMaterialGuideLine);
    const std::size_t at = source.find(form);
    if (at == std::string_view::npos) return false;
    result.source.append(source.substr(0, at)).append(kCalibratedBlock).append(source.substr(at + form.size()));
    // The block has no parameters, so one fixed tag is enough to tell the variant from its source.
    result.key = key ^ kPicaCalibratedReflectionKeyTag;
    return true;
}

}  // namespace

std::string_view PicaCalibratedReflectionMaterialBlock() {
    return kCalibratedBlock;
}

// Decides from the analysed layout instead of the text. Explicit parameters win before the
// specular feature is looked at, so a profiled draw needs no specular input.
Eligibility ClassifyPicaReflectionMaterialDraw(const RendererDuomar::PicaShaderHookLayout& layout,
                                               const PicaReflectionMaterialDrawInfo& info, bool enabled,
                                               const ReflectionMaterialParameters* parameters) {
    if (const std::optional<Eligibility> refused = DrawCheck(info, enabled)) return *refused;
    if (!layout.Usable()) return Eligibility::Unsupported;
    if (parameters != nullptr) return Eligibility::Profiled;
    return layout.Has(PicaShaderHookFeature::SecondaryColorFeedsSpecular) ? Eligibility::Calibrated
                                                                          : Eligibility::NoSpecularTev;
}

// Reaches its verdict by searching the shader text, for callers with no hook layout at hand. The
// draw checks come first and spare refused draws the searches.
Eligibility ClassifyPicaReflectionMaterialDraw(std::string_view text, const PicaReflectionMaterialDrawInfo& info,
                                               bool enabled, const ReflectionMaterialParameters* parameters) {
    if (const std::optional<Eligibility> refused = DrawCheck(info, enabled)) return *refused;
    if (text.find(kGuideName) == std::string_view::npos) return Eligibility::Unsupported;
    if (parameters != nullptr) return Eligibility::Profiled;
    const std::size_t signal = text.find(kSpecularSignalLine);
    if (signal == std::string_view::npos) return Eligibility::NoSpecularTev;
    const std::size_t marker = text.find(kMaterialToonMarker);
    if (marker == std::string_view::npos || text.find(kMaterialGuideLine) == std::string_view::npos) {
        return Eligibility::Unsupported;
    }
    const std::size_t after_marker = marker + kMaterialToonMarker.size();
    // Besides giving the right verdict, this keeps the unsigned subtraction below from wrapping
    // when the signal line comes before the marker.
    if (signal < after_marker) return Eligibility::NoSpecularTev;
    // The signal line itself names secondary_fragment_color, so a search of the whole text would
    // succeed on that line alone. Only the part between marker and signal shows whether the shader
    // used it earlier.
    const std::string_view between = text.substr(after_marker, signal - after_marker);
    return between.find("secondary_fragment_color") != std::string_view::npos ? Eligibility::Calibrated
                                                                              : Eligibility::NoSpecularTev;
}

// On a refusal the result carries the caller's key, the reason and no new source. Parameters are
// dereferenced only under Profiled, which the classifier returns only when the pointer is not
// null.
PicaReflectionMaterialShaderVariant BuildPicaReflectionMaterialShaderVariant(
    std::string_view source, std::uint64_t key, const PicaReflectionMaterialDrawInfo& info, bool enabled,
    const ReflectionMaterialParameters* parameters) {
    PicaReflectionMaterialShaderVariant result;
    result.key = key;
    result.eligibility = ClassifyPicaReflectionMaterialDraw(source, info, enabled, parameters);
    bool written = false;
    if (result.eligibility == Eligibility::Profiled) {
        written = WriteProfiled(source, key, *parameters, result);
    } else if (result.eligibility == Eligibility::Calibrated) {
        written = WriteCalibrated(source, key, result);
    } else {
        return result;
    }
    // A failed edit is reported like a refusal, so that a changed key is never paired with
    // unchanged text.
    if (!written) {
        result.source.clear();
        result.key = key;
        result.eligibility = Eligibility::Unsupported;
    }
    return result;
}

}  // namespace Frelk::Wexor
