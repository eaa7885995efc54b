/*
 * Edits a candidate settings record from environment variables and reports the outcome through the
 * startup decision. A table pairs each variable with a function that parses its text and changes
 * the record; a value of the wrong form is ignored. ApplyGraphicsEnvironmentOverrides walks the
 * table in order and, once any row took effect, marks the record as Custom and sets `adopt`.
 * ApplySafePresentation does nothing unless `adopt` is already set, so it belongs after the step
 * that sets it, and its defaults then replace overrides of the same fields.
 */
#include "frelk/wexor/settings/runtime/GraphicsEnvironmentOverrides.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "frelk/wexor/settings/records/ReflectionMaterials.h"

namespace Frelk::Wexor {

namespace {

using Lookup = GraphicsEnvironmentLookup;

// The exact text "1"; anything else, also "true" or "01", is not a switch.
bool IsSwitch(const char* value) {
    // The second character is read only after the first matched, so an empty string is no problem.
    // The value itself must not be null.
    return value[0] == '1' && value[1] == '\0';
}

// No value means that the text was not a bit, which differs from false: "0" is accepted and can
// turn an option off.
std::optional<bool> ParseBit(const char* value) {
    if ((value[0] == '0' || value[0] == '1') && value[1] == '\0') {
        return value[0] == '1';
    }
    return std::nullopt;
}

// Base 10 with strtol's leading blanks and sign, wholly consumed, from 0 to `maximum`.
std::optional<uint32_t> ParseDecimal(const char* value, uint32_t maximum) {
    char* end = nullptr;
    const long parsed = std::strtol(value, &end, 10);
    // "4x" and "4 " fail on the unread rest, and an empty string because nothing was consumed. On
    // overflow strtol returns the largest long, which is above the small maxima the callers pass
    // and so is refused too.
    if (end == value || *end != '\0' || parsed < 0 || static_cast<unsigned long>(parsed) > maximum) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(parsed);
}

std::optional<float> ParseFloat(const char* value) {
    char* end = nullptr;
    // strtof also reads "nan" and "inf", so callers have to deal with both. The decimal point it
    // expects follows the C locale.
    const float parsed = std::strtof(value, &end);
    if (end == value || *end != '\0') {
        return std::nullopt;
    }
    return parsed;
}

// Base 16 with an optional "0x", wholly consumed, not 0. A value too long for 64 bits is refused
// rather than read as the largest hash, which would name some other texture.
std::optional<uint64_t> ParseHash(const char* value) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would make a good hash look too long.
    errno = 0;
    const unsigned long long parsed = std::strtoull(value, &end, 16);
    if (end == value || *end != '\0' || parsed == 0 || errno == ERANGE) {
        return std::nullopt;
    }
    return parsed;
}

bool SetRenderScale(const char* value, const Lookup&, GraphicsSettings& settings) {
    const std::optional<float> scale = ParseFloat(value);
    // A scale outside the limits is refused, not clamped: "3" leaves the present scale alone. The
    // isfinite test is needed for NaN, which would pass both comparisons.
    if (!scale || !std::isfinite(*scale) || *scale < 0.33333334f || *scale > 2.0f) {
        return false;
    }
    settings.RenderScale = *scale;
    return true;
}

struct FrameRateName {
    std::string_view name;
    FrameRateMode mode;
};

// Names match exactly, including case. The array size has to equal the number of rows: a surplus
// slot would have an empty name and match a variable set to nothing.
constexpr std::array<FrameRateName, 11> kFrameRateNames{{
    {"0", FrameRateMode::Uncapped},
    {"30", FrameRateMode::Original30},
    {"2x", FrameRateMode::Interpolated2x},
    {"60", FrameRateMode::Interpolated2x},
    {"3x", FrameRateMode::Interpolated3x},
    {"90", FrameRateMode::Interpolated3x},
    {"Fixed60", FrameRateMode::Interpolated2x},
    {"Uncapped", FrameRateMode::Uncapped},
    {"Original30", FrameRateMode::Original30},
    {"Interpolated2x", FrameRateMode::Interpolated2x},
    {"Interpolated3x", FrameRateMode::Interpolated3x},
}};

bool SetFrameRate(const char* value, const Lookup&, GraphicsSettings& settings) {
    const auto found = std::find_if(kFrameRateNames.begin(), kFrameRateNames.end(),
                                    [value](const FrameRateName& entry) { return entry.name == value; });
    if (found == kFrameRateNames.end()) {
        return false;
    }
    settings.FrameRate.Mode = found->mode;
    return true;
}

bool SetMsaa(const char* value, const Lookup&, GraphicsSettings& settings) {
    // The maximum of 8 also keeps the later cast to eight bits exact. "1" is refused, so this
    // variable can choose a sample count but not switch multisampling off.
    const std::optional<uint32_t> samples = ParseDecimal(value, 8);
    if (!samples || (*samples != 2 && *samples != 4 && *samples != 8)) {
        return false;
    }
    settings.AA.Mode = AntiAliasingMode::MSAA;
    settings.AA.MsaaSamples = static_cast<uint8_t>(*samples);
    return true;
}

// A template gives each mode a plain function whose address fits the table. Only "1" acts, so "0"
// does not switch a mode off. FXAA and SMAA leave the sample count as it was, and only TAA resets
// it to 1.
template <AntiAliasingMode Mode>
bool SetPostProcessAntiAliasing(const char* value, const Lookup&, GraphicsSettings& settings) {
    if (!IsSwitch(value)) {
        return false;
    }
    settings.AA.Mode = Mode;
    if (Mode == AntiAliasingMode::TAA) {
        settings.AA.MsaaSamples = 1;
    }
    return true;
}

// Replaces any anti-aliasing mode set by an earlier row. With several upscaler variables set to
// "1", the last in the table wins: DLSS over FSR over NIS.
template <UpscalerProvider Provider>
bool SetUpscaler(const char* value, const Lookup&, GraphicsSettings& settings) {
    if (!IsSwitch(value)) {
        return false;
    }
    settings.AA.Mode = AntiAliasingMode::Upscaler;
    settings.AA.MsaaSamples = 1;
    settings.AA.Upscaler.Provider = Provider;
    settings.AA.Upscaler.Quality = UpscalerQuality::Quality;
    return true;
}

// A multiplier that is not a number is ignored, so that the field always holds a finite value.
bool SetFovMultiplier(const char* value, const Lookup&, GraphicsSettings& settings) {
    const std::optional<float> multiplier = ParseFloat(value);
    if (!multiplier || std::isnan(*multiplier)) {
        return false;
    }
    // Clamped rather than refused: "3" and "inf" give 1.5, "0.5" gives 1. The NaN test above is
    // needed because std::clamp would hand a NaN back unchanged.
    settings.Camera.FovMultiplier = std::clamp(*multiplier, 1.0f, 1.5f);
    return true;
}

// The member pointer picks the field, so one body serves both switches. Unlike the "1"-only
// switches, "0" is a valid value here and clears the field.
template <bool VavareTexturePackSettings::*Field>
bool SetVavareBit(const char* value, const Lookup&, GraphicsSettings& settings) {
    const std::optional<bool> bit = ParseBit(value);
    if (!bit) {
        return false;
    }
    settings.TexturePacks.Vavare.*Field = *bit;
    return true;
}

template <std::string VavareTexturePackSettings::*Field>
bool SetVavareText(const char* value, const Lookup&, GraphicsSettings& settings) {
    // An empty variable is ignored, so a directory can be replaced but not cleared this way. Other
    // text is stored as it stands, without a check that the directory exists.
    if (value[0] == '\0') {
        return false;
    }
    settings.TexturePacks.Vavare.*Field = value;
    return true;
}

bool SetGtao(const char* value, const Lookup&, GraphicsSettings& settings) {
    if (!IsSwitch(value)) {
        return false;
    }
    settings.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    return true;
}

// Sets the quality alone; ambient occlusion stays off if neither the settings nor another row turn
// it on.
bool SetAoQuality(const char* value, const Lookup&, GraphicsSettings& settings) {
    const std::optional<bool> bit = ParseBit(value);
    if (!bit) {
        return false;
    }
    settings.Effects.AO.Quality = *bit ? 1 : 0;
    return true;
}

bool SetAoStress(const char* value, const Lookup&, GraphicsSettings& settings) {
    if (!IsSwitch(value)) {
        return false;
    }
    AmbientOcclusionSettings& ao = settings.Effects.AO;
    ao.Mode = AmbientOcclusionMode::GTAO;
    // The stress row comes after the quality row, so this 1 wins even when
    // WEXOR_GRAPHICS_AO_QUALITY is "0".
    ao.Quality = 1;
    ao.Radius = 12.0f;
    ao.DetailRadius = 3.0f;
    ao.Strength = 4.0f;
    ao.ShadowPower = 4.0f;
    ao.ShadowClamp = 0.72f;
    ao.FadeOutFrom = 0.0f;
    ao.FadeOutTo = 5000.0f;
    ao.Sharpness = 0.25f;
    ao.DetailStrength = 2.0f;
    return true;
}

// With both the HiZ and the SSSR variable set to "1", SSSR wins, as its row comes later.
template <ReflectionMode Mode>
bool SetReflectionMode(const char* value, const Lookup&, GraphicsSettings& settings) {
    if (!IsSwitch(value)) {
        return false;
    }
    settings.Effects.Reflections.Mode = Mode;
    return true;
}

ReflectionMaterialProfile NamedReflectionProfile(const char* name) {
    // The null test is needed since building a string_view from a null pointer is undefined. An
    // unset variable, an unknown name or another case such as "Water" ends in Polished.
    const std::string_view text = name == nullptr ? std::string_view() : std::string_view(name);
    if (text == "water") {
        return ReflectionMaterialProfile::Water;
    }
    if (text == "metal") {
        return ReflectionMaterialProfile::Metal;
    }
    if (text == "custom") {
        return ReflectionMaterialProfile::Custom;
    }
    return ReflectionMaterialProfile::Polished;
}

// Appends beside any existing rule, also one for the same texture.
bool AddReflectionTexture(const char* value, const Lookup& environment, GraphicsSettings& settings) {
    const std::optional<uint64_t> hash = ParseHash(value);
    if (!hash) {
        return false;
    }
    ReflectionMaterialRule rule;
    rule.RuleId = 1;
    rule.Target.ContentHash = *hash;
    rule.Target.Width = 0;
    rule.Target.Height = 0;
    rule.Target.MapperSlotMask = 7;
    // The profile variable has no table row of its own and is looked up only here, so setting it
    // without a valid texture hash changes nothing.
    ApplyReflectionMaterialProfileDefaults(
        rule, NamedReflectionProfile(environment("WEXOR_GRAPHICS_REFLECTION_TEXTURE_PROFILE")));
    settings.Effects.Reflections.Materials.push_back(rule);
    return true;
}

bool SetHizDebug(const char* value, const Lookup&, GraphicsSettings& settings) {
    const std::optional<uint32_t> view = ParseDecimal(value, 4);
    if (!view) {
        return false;
    }
    // Any accepted view, "0" included, switches reflections to HiZ, even after the SSSR row chose
    // its own mode. SetMxaoDebug, in contrast, changes only the view number.
    settings.Effects.Reflections.Mode = ReflectionMode::HiZ;
    settings.Effects.Reflections.DebugView = static_cast<uint8_t>(*view);
    return true;
}

bool SetMxaoDebug(const char* value, const Lookup&, GraphicsSettings& settings) {
    const std::optional<uint32_t> view = ParseDecimal(value, 12);
    if (!view) {
        return false;
    }
    settings.Effects.MxaoDebugView = static_cast<uint8_t>(*view);
    return true;
}

bool SetToonPreview(const char* value, const Lookup&, GraphicsSettings& settings) {
    if (!IsSwitch(value)) {
        return false;
    }
    settings.Effects.Toon.Mode = ToonMode::PostProcessPreview;
    return true;
}

// The band levels and thresholds stay as they are: the stress look only needs two hard bands.
bool SetToonStress(const char* value, const Lookup&, GraphicsSettings& settings) {
    if (!IsSwitch(value)) {
        return false;
    }
    ToonSettings& toon = settings.Effects.Toon;
    toon.Mode = ToonMode::PostProcessPreview;
    toon.LightBands = 2;
    toon.BandSoftness = 0.0f;
    toon.Saturation = 0.0f;
    toon.ShadowTint = {0.0f, 0.0f, 0.0f};
    toon.ShadowStrength = 1.0f;
    toon.RimStrength = 2.0f;
    toon.RimWidth = 0.25f;
    toon.RimTint = {1.0f, 0.0f, 1.0f};
    return true;
}

bool SetToonMaterial(const char* value, const Lookup&, GraphicsSettings& settings) {
    if (!IsSwitch(value)) {
        return false;
    }
    settings.Preset = GraphicsPreset::Custom;
    // The outline rows come later and set PostProcessPreview, so combining them with this variable
    // loses the material mode.
    settings.Effects.Toon.Mode = ToonMode::PicaMaterial;
    return true;
}

bool SetToonOutline(const char* value, const Lookup&, GraphicsSettings& settings) {
    if (!IsSwitch(value)) {
        return false;
    }
    settings.Effects.Toon.Mode = ToonMode::PostProcessPreview;
    settings.Effects.Toon.OutlineEnabled = true;
    return true;
}

bool SetToonOutlineStress(const char* value, const Lookup& environment, GraphicsSettings& settings) {
    // SetToonOutline tests the switch and sets both the mode and the outline flag. When it answers
    // false nothing has been changed, so returning here leaves the settings as they were.
    if (!SetToonOutline(value, environment, settings)) {
        return false;
    }
    ToonSettings& toon = settings.Effects.Toon;
    toon.OutlineWidth = 3.0f;
    toon.OutlineDepthSensitivity = 8.0f;
    toon.OutlineTint = {1.0f, 0.0f, 1.0f};
    toon.OutlineOpacity = 1.0f;
    return true;
}

// A function checks its value before its first write, so a refused value leaves the settings
// untouched; new rows should keep to that. The array size must equal the number of rows, as a
// surplus one would hold a null function pointer.
struct OverrideRow {
    const char* variable;
    // Edits the settings and answers true when the value has the accepted form.
    bool (*apply)(const char* value, const Lookup& environment, GraphicsSettings& settings);
};

// Read in this order, so later rows win over earlier ones.
constexpr std::array<OverrideRow, 27> kOverrideRows{{
    {"WEXOR_GRAPHICS_RENDER_SCALE", SetRenderScale},
    {"WEXOR_GRAPHICS_FRAME_RATE", SetFrameRate},
    {"WEXOR_GRAPHICS_FXAA", SetPostProcessAntiAliasing<AntiAliasingMode::FXAA>},
    {"WEXOR_GRAPHICS_SMAA", SetPostProcessAntiAliasing<AntiAliasingMode::SMAA1x>},
    {"WEXOR_GRAPHICS_MSAA", SetMsaa},
    {"WEXOR_GRAPHICS_TAA", SetPostProcessAntiAliasing<AntiAliasingMode::TAA>},
    {"WEXOR_GRAPHICS_NIS", SetUpscaler<UpscalerProvider::NIS>},
    {"WEXOR_GRAPHICS_FSR", SetUpscaler<UpscalerProvider::FSR>},
    {"WEXOR_GRAPHICS_DLSS", SetUpscaler<UpscalerProvider::DLSS>},
    {"WEXOR_GRAPHICS_FOV_MULTIPLIER", SetFovMultiplier},
    {"WEXOR_VAVARE_DUMP_TEXTURES", SetVavareBit<&VavareTexturePackSettings::DumpTextures>},
    {"WEXOR_VAVARE_CUSTOM_TEXTURES", SetVavareBit<&VavareTexturePackSettings::LoadCustomTextures>},
    {"WEXOR_VAVARE_LOAD_DIRECTORY", SetVavareText<&VavareTexturePackSettings::LoadDirectory>},
    {"WEXOR_VAVARE_DUMP_DIRECTORY", SetVavareText<&VavareTexturePackSettings::DumpDirectory>},
    {"WEXOR_GRAPHICS_AO", SetGtao},
    {"WEXOR_GRAPHICS_AO_QUALITY", SetAoQuality},
    {"WEXOR_GRAPHICS_AO_STRESS", SetAoStress},
    {"WEXOR_GRAPHICS_HIZ", SetReflectionMode<ReflectionMode::HiZ>},
    {"WEXOR_GRAPHICS_SSSR", SetReflectionMode<ReflectionMode::FidelityFXSSSR>},
    {"WEXOR_GRAPHICS_REFLECTION_TEXTURE_HASH", AddReflectionTexture},
    {"WEXOR_GRAPHICS_HIZ_DEBUG", SetHizDebug},
    {"WEXOR_GRAPHICS_MXAO_DEBUG", SetMxaoDebug},
    {"WEXOR_GRAPHICS_TOON", SetToonPreview},
    {"WEXOR_GRAPHICS_TOON_STRESS", SetToonStress},
    {"WEXOR_GRAPHICS_TOON_MATERIAL", SetToonMaterial},
    {"WEXOR_GRAPHICS_TOON_OUTLINE", SetToonOutline},
    {"WEXOR_GRAPHICS_TOON_OUTLINE_STRESS", SetToonOutlineStress},
}};

// The reason comes from the environment, so its control bytes must not reach a log line or the
// terminal as they are.
std::string EscapeControlBytes(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // escaped, spoiling UTF-8 text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Room for a backslash, "x", two hex digits and the terminator: a line break (0x0A)
            // becomes the four characters \x0A.
            char buffer[5];
            std::snprintf(buffer, sizeof(buffer), "\\x%02X", byte);
            escaped += buffer;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

// Presence alone counts, so a marker set to an empty string is found as well. The lookup takes
// data() as a C string, which requires each marker name to be null-terminated.
bool GraphicsEnvironmentMarkerSet(const GraphicsEnvironmentLookup& environment) {
    return std::any_of(kGraphicsEnvironmentMarkers.begin(), kGraphicsEnvironmentMarkers.end(),
                       [&environment](std::string_view name) { return environment(name.data()) != nullptr; });
}

void ApplyGraphicsEnvironmentOverrides(const GraphicsEnvironmentLookup& environment, GraphicsSettings& candidate,
                                       GraphicsStartupDecision& decision) {
    bool applied = false;
    for (const OverrideRow& row : kOverrideRows) {
        const char* value = environment(row.variable);
        // The null test comes first because the row functions read the text at once.
        if (value != nullptr && row.apply(value, environment, candidate)) {
            applied = true;
        }
    }
    // A value equal to the present one still counts as applied, so the preset becomes Custom even
    // if no other field changed.
    if (applied) {
        candidate.Preset = GraphicsPreset::Custom;
        decision.adopt = true;
    }
}

void ApplySafePresentation(const GraphicsEnvironmentLookup& environment, GraphicsSettings& candidate,
                           GraphicsStartupDecision& decision) {
    const char* reason = environment("KESTROWE_SAFE_PRESENTATION");
    // The variable has to hold a non-empty reason, which is then reported. Without `adopt` the
    // candidate stays untouched and nothing is logged.
    if (!decision.adopt || reason == nullptr || reason[0] == '\0') {
        return;
    }
    candidate.Window.Mode = WindowMode::Windowed;
    candidate.Output.Width = 1280;
    candidate.Output.Height = 720;
    candidate.RenderScale = 1.0f;
    candidate.AA.Mode = AntiAliasingMode::Off;
    candidate.AA.MsaaSamples = 1;
    // Reset although the mode is now Off, so that choosing the upscaler later starts from these
    // values and not from the earlier ones.
    candidate.AA.Upscaler.Provider = UpscalerProvider::NIS;
    candidate.AA.Upscaler.Quality = UpscalerQuality::Quality;
    const std::string escaped = EscapeControlBytes(reason);
    // The reason is passed as an argument, not as part of the format, so braces in it print as
    // text; the same goes for percent signs in the line for stderr.
    spdlog::warn(
        "WEXOR graphics: {}; display, resolution, anti-aliasing and upscaler settings were reset to their "
        "defaults",
        escaped);
    std::fprintf(stderr, "KESTROWE_SAFE_PRESENTATION reason=\"%s\"\n", escaped.c_str());
    // Set only on this path; the overrides alone set `adopt` and leave `store` as it was.
    decision.store = true;
}

}  // namespace Frelk::Wexor
