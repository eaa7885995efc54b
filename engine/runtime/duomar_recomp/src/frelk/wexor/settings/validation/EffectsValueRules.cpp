// The value rules of the effects settings: ambient occlusion and the other effect groups brought into range.

#include "EffectsValueRules.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "SettingsValueRules.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor {
namespace {

constexpr std::uint8_t kMaximumMxaoDebugView = 12;

void NormalizeMxaoValues(MxaoSettings& mxao) {
    static const MxaoSettings kDefaults;
    KeepInTable(mxao.Method, kMxaoMethodNames, kDefaults.Method);
    AtMost<std::uint8_t>(mxao.Quality, 6);
    AtMost<std::uint8_t>(mxao.Filter, 2);
    KeepInTable(mxao.Normals, kMxaoNormalNames, kDefaults.Normals);
    AtMost<std::uint8_t>(mxao.ShadingRate, 2);
    ClampFinite(mxao.ScreenRadius, 0.5f, 10.0f, kDefaults.ScreenRadius);
    ClampFinite(mxao.FadeDistance, 0.0f, 1.0f, kDefaults.FadeDistance);
}

// The detail radius never exceeds the broad one; a non-finite one takes the default, or the broad
// radius when that is smaller.
void NormalizeDetailRadius(AmbientOcclusionSettings& ao, float defaultDetailRadius) {
    // Tested first because NaN fails every ordering comparison and would slip past the floor check
    // into the last branch.
    if (!std::isfinite(ao.DetailRadius)) {
        ao.DetailRadius = std::fmin(ao.Radius, defaultDetailRadius);
    } else if (ao.DetailRadius < 0.01f) {
        // The floor of 0.01 lies under the smallest broad radius, 0.05, so raising a value to it
        // cannot break the upper limit.
        ao.DetailRadius = 0.01f;
    } else {
        AtMost(ao.DetailRadius, ao.Radius);
    }
}

}  // namespace

void NormalizeAmbientOcclusionValues(EffectsSettings& effects) {
    static const AmbientOcclusionSettings kDefaults;
    AmbientOcclusionSettings& ao = effects.AO;
    KeepInTable(ao.Mode, kAoNames, kDefaults.Mode);
    // Two levels only: any nonzero quality, such as 3, becomes 1.
    if (ao.Quality != 0) ao.Quality = 1;
    // Must come before NormalizeDetailRadius, which uses the broad radius as its upper limit: with
    // Radius 2, a detail radius of 5 comes down to 2.
    Clamp(ao.Radius, 0.05f, 100.0f, kDefaults.Radius);
    NormalizeDetailRadius(ao, kDefaults.DetailRadius);
    Clamp(ao.Strength, 0.0f, 10.0f, kDefaults.Strength);
    Clamp(ao.ShadowPower, 0.1f, 10.0f, kDefaults.ShadowPower);
    Clamp(ao.ShadowClamp, 0.0f, 1.0f, kDefaults.ShadowClamp);
    ClampFinite(ao.HorizonAngleThreshold, 0.0f, 0.2f, kDefaults.HorizonAngleThreshold);
    AtMost<std::uint32_t>(ao.BlurPassCount, 8);
    // Has to be settled before FadeOutTo, whose lower bound is built from it: a start of 500 puts
    // the lowest end at 500.01.
    Clamp(ao.FadeOutFrom, 0.0f, 100000.0f, kDefaults.FadeOutFrom);
    // The fade ends at least a hundredth after it starts, even past the upper limit.
    Clamp(ao.FadeOutTo, ao.FadeOutFrom + 0.01f, 100000.0f, kDefaults.FadeOutTo);
    Clamp(ao.Sharpness, 0.0f, 1.0f, kDefaults.Sharpness);
    Clamp(ao.DetailStrength, 0.0f, 10.0f, kDefaults.DetailStrength);
    NormalizeMxaoValues(ao.Mxao);
    // An out-of-range view goes to 0, not to the nearest one: 12 stays, 13 becomes 0.
    if (effects.MxaoDebugView > kMaximumMxaoDebugView) effects.MxaoDebugView = 0;
    KeepInTable(ao.TextureRelief, kAoReliefNames, kDefaults.TextureRelief);
}

void NormalizeDirectionalShadowValues(DirectionalShadowSettings& shadows) {
    static const DirectionalShadowSettings kDefaults;
    KeepInTable(shadows.Mode, kDirectionalShadowNames, kDefaults.Mode);
    // Only the two listed sizes pass; anything else becomes 2048, so 8192 goes down to 2048 and
    // not to 4096.
    if (shadows.Resolution != 2048 && shadows.Resolution != 4096) shadows.Resolution = 2048;
    ClampFinite(shadows.MaximumDistance, 50.0f, 65536.0f, kDefaults.MaximumDistance);
    ClampFinite(shadows.DepthBiasConstant, 0.0f, 16.0f, kDefaults.DepthBiasConstant);
    ClampFinite(shadows.DepthBiasSlope, 0.0f, 16.0f, kDefaults.DepthBiasSlope);
    ClampFinite(shadows.Strength, 0.0f, 4.0f, kDefaults.Strength);
    ClampFinite(shadows.NormalBias, 0.0f, 10.0f, kDefaults.NormalBias);
    ContactShadowSettings& contact = shadows.ContactShadows;
    AtMost<std::uint8_t>(contact.Length, 2);
    ClampFinite(contact.SurfaceThickness, 0.001f, 0.1f, kDefaults.ContactShadows.SurfaceThickness);
    ClampFinite(contact.Opacity, 0.0f, 1.0f, kDefaults.ContactShadows.Opacity);
    ClampFinite(contact.Blur, 0.0f, 10.0f, kDefaults.ContactShadows.Blur);
}

void NormalizePointShadowValues(EffectsSettings& effects) {
    static const PointShadowSettings kDefaults;
    // This field sits in the directional settings but is limited here and not in
    // NormalizeDirectionalShadowValues, so both functions must run before those settings are in
    // range. It is also why this function takes the whole effects group.
    AtMost<std::uint8_t>(effects.DirectionalShadows.PcfRadius, 2);
    PointShadowSettings& shadows = effects.PointShadows;
    KeepInTable(shadows.Mode, kPointShadowNames, kDefaults.Mode);
    // An exact match again: 2048 turns into 512, the middle size, and not into 1024.
    if (shadows.Resolution != 256 && shadows.Resolution != 512 && shadows.Resolution != 1024) {
        shadows.Resolution = 512;
    }
    CountInOneTo<std::uint8_t>(shadows.MaxLights, 8);
    ClampFinite(shadows.Range, 0.25f, 1.0f, kDefaults.Range);
    ClampFinite(shadows.Strength, 0.0f, 1.0f, kDefaults.Strength);
}

void NormalizeGlobalIlluminationValues(GlobalIlluminationSettings& gi) {
    static const GlobalIlluminationSettings kDefaults;
    // Only the intensities, light gains and resolution are handled here; Mode is left as it came.
    ClampFinite(gi.DiffuseIntensity, 0.0f, 8.0f, kDefaults.DiffuseIntensity);
    ClampFinite(gi.SpecularIntensity, 0.0f, 2.0f, kDefaults.SpecularIntensity);
    ClampFinite(gi.SceneLight, 0.0f, 4.0f, kDefaults.SceneLight);
    ClampFinite(gi.KeyLight, 0.0f, 4.0f, kDefaults.KeyLight);
    ClampFinite(gi.DynamicLights, 0.0f, 4.0f, kDefaults.DynamicLights);
    ClampFinite(gi.SkyLight, 0.0f, 4.0f, kDefaults.SkyLight);
    KeepInTable(gi.Resolution, kGlobalIlluminationResolutionNames, kDefaults.Resolution);
}

void NormalizeScreenSpaceGiValues(ScreenSpaceGlobalIlluminationSettings& screenSpace) {
    static const ScreenSpaceGlobalIlluminationSettings kDefaults;
    static constexpr std::array<std::uint16_t, 5> kRadialCandidates{8, 16, 20, 24, 32};
    static constexpr std::array<std::uint16_t, 3> kSectors{32, 64, 128};
    CountInOneTo<std::uint8_t>(screenSpace.Sections, 4);
    // Both fields go to the closest listed value: 27 candidates become 24, three away against five
    // for 32, and 100 sectors become 128, 28 away against 36 for 64.
    SnapToNearest(screenSpace.RadialCandidates, kRadialCandidates);
    SnapToNearest(screenSpace.Sectors, kSectors);
    ClampFinite(screenSpace.Radius, 10.0f, 1000.0f, kDefaults.Radius);
    ClampFinite(screenSpace.Thickness, 1.0f, 200.0f, kDefaults.Thickness);
    AtMost<std::uint8_t>(screenSpace.FilterLevels, 4);
    // Shares its name table with the Resolution of the general global illumination settings, so a
    // change to that table affects both.
    KeepInTable(screenSpace.WorkScale, kGlobalIlluminationResolutionNames, kDefaults.WorkScale);
    // 0 means no clamp: anything but a positive finite value switches the clamp off.
    float& highlight = screenSpace.HighlightClamp;
    // The condition is negated as a whole so that NaN, infinity, 0 and negative values all land
    // here.
    if (!(std::isfinite(highlight) && highlight > 0.0f)) {
        highlight = 0.0f;
    } else {
        // A small positive value stays switched on: 0.01 rises to 0.05, and 40 falls to 16.
        Clamp(highlight, 0.05f, 16.0f, kDefaults.HighlightClamp);
    }
}

}  // namespace Frelk::Wexor
