/*
 * Walks one settings record in a fixed order and hands the visitor a reference to each listed
 * field, so a visitor can read or overwrite the record in place. VisitSettingsFields is the entry
 * point: it visits the top level, then the effects, then the grass values and look, and last the
 * grass source and mask rules. The helpers each cover one block and hold no state; whatever a
 * visitor counts or draws lives in the visitor, passed by reference all the way down. With equal
 * list lengths the calls come in the same order, so a seeded random visitor repeats its values.
 */
#pragma once
// Visits every number, enumeration and switch of a graphics settings record, so that tests can set
// all of them at once (to NaN, to a stray byte, to random values) without listing fields again. The
// live grass rule lists and the reflection materials are visited element by element, rectangles
// included. Left out: strings and hashes' text, the saved grass block and the twin fields of a rule,
// which validation never touches. A visitor provides:
//   Float(float&)         a float that validation brings into range
//   Unchecked(float&)     a float that validation leaves as it is (the slope and offset of a mask rule)
//   Enum(E&, table)       an enumeration with its name table
//   Integer(I&)           an unsigned integer of any width
//   Flag(bool&)
// The tests check the list against the "Graphics" writer, so a field added to the record and
// forgotten here makes them fail.
#include <array>
#include <cstddef>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor::Testing {

// The array length is deduced, so colours and the longer band lists share this helper, and an
// array that changes its size needs no edit here.
template <typename Visitor, std::size_t N>
void VisitFloats(Visitor& visit, std::array<float, N>& values) {
    for (float& value : values)
        visit.Float(value);
}

// Takes in the fields outside Effects and Grass. The record comes by non-const reference because
// visitors write through it.
template <typename Visitor>
void VisitTopLevelFields(GraphicsSettings& s, Visitor& visit) {
    // The preset is visited like any other enumeration, so a visitor that writes enumerations also
    // changes which preset the record names. A test that needs a particular preset must set it
    // after the visit.
    visit.Enum(s.Preset, kPresetNames);
    visit.Enum(s.Window.Mode, kWindowNames);
    visit.Integer(s.Window.Display);
    visit.Integer(s.Output.Width);
    visit.Integer(s.Output.Height);
    visit.Integer(s.Output.RefreshRate);
    visit.Float(s.RenderScale);
    visit.Enum(s.AA.Mode, kAaNames);
    visit.Integer(s.AA.MsaaSamples);
    visit.Float(s.AA.TAA.HistoryWeight);
    visit.Float(s.AA.TAA.ClampExpansion);
    visit.Float(s.AA.TAA.Sharpness);
    // Enumerations travel with their own name table, which lets one generic Enum method tell how
    // many values have a name without knowing the type.
    visit.Enum(s.AA.Upscaler.Provider, kUpscalerProviderNames);
    visit.Enum(s.AA.Upscaler.Quality, kUpscalerQualityNames);
    visit.Float(s.AA.Upscaler.Sharpness);
    visit.Enum(s.AA.Upscaler.DlssModel, kDlssModelNames);
    visit.Enum(s.FrameRate.Mode, kFrameRateNames);
    visit.Flag(s.Presentation.VSync);
    visit.Float(s.Camera.FovMultiplier);
    visit.Flag(s.Camera.ExtendedDrawDistance);
    visit.Flag(s.TexturePacks.Vavare.AdaptiveTextureMemory);
    visit.Flag(s.TexturePacks.Vavare.DumpTextures);
    visit.Flag(s.TexturePacks.Vavare.LoadCustomTextures);
}

// Covers directional shadows with their nested contact shadows, then point shadows. It takes the
// whole effects block because the two are separate members of it.
template <typename Visitor>
void VisitShadowFields(EffectsSettings& e, Visitor& visit) {
    DirectionalShadowSettings& directional = e.DirectionalShadows;
    visit.Enum(directional.Mode, kDirectionalShadowNames);
    visit.Integer(directional.Resolution);
    visit.Float(directional.MaximumDistance);
    visit.Float(directional.DepthBiasConstant);
    visit.Float(directional.DepthBiasSlope);
    visit.Float(directional.Strength);
    visit.Integer(directional.PcfRadius);
    visit.Float(directional.NormalBias);
    visit.Flag(directional.ContactShadows.Enabled);
    visit.Integer(directional.ContactShadows.Length);
    visit.Float(directional.ContactShadows.SurfaceThickness);
    visit.Float(directional.ContactShadows.Opacity);
    visit.Float(directional.ContactShadows.Blur);
    visit.Flag(directional.ContactShadows.HalfResolution);
    visit.Enum(e.PointShadows.Mode, kPointShadowNames);
    visit.Integer(e.PointShadows.Resolution);
    visit.Integer(e.PointShadows.MaxLights);
    visit.Float(e.PointShadows.Range);
    visit.Float(e.PointShadows.Strength);
}

// Covers the general values of global illumination first and the nested screen-space block after
// them.
template <typename Visitor>
void VisitGlobalIlluminationFields(GlobalIlluminationSettings& gi, Visitor& visit) {
    visit.Enum(gi.Mode, kGlobalIlluminationNames);
    visit.Enum(gi.Resolution, kGlobalIlluminationResolutionNames);
    // The list holds addresses, not values: a list of floats would hold copies, and a visitor's
    // writes would never reach the record. The other pointer lists below work the same way.
    for (float* value :
         {&gi.DiffuseIntensity, &gi.SceneLight, &gi.KeyLight, &gi.DynamicLights, &gi.SkyLight, &gi.SpecularIntensity}) {
        visit.Float(*value);
    }
    visit.Flag(gi.Specular);
    ScreenSpaceGlobalIlluminationSettings& screenSpace = gi.ScreenSpace;
    visit.Integer(screenSpace.Sections);
    visit.Integer(screenSpace.RadialCandidates);
    visit.Integer(screenSpace.Sectors);
    visit.Float(screenSpace.Radius);
    visit.Float(screenSpace.Thickness);
    visit.Flag(screenSpace.Temporal);
    visit.Integer(screenSpace.FilterLevels);
    visit.Flag(screenSpace.Validation);
    // Uses the same name table as gi.Resolution above, as both fields have the same enumeration
    // type.
    visit.Enum(screenSpace.WorkScale, kGlobalIlluminationResolutionNames);
    visit.Float(screenSpace.HighlightClamp);
}

// Takes the effects block instead of its AO member, because the MXAO debug view visited at the end
// sits beside AO, not inside it.
template <typename Visitor>
void VisitAmbientOcclusionFields(EffectsSettings& e, Visitor& visit) {
    AmbientOcclusionSettings& ao = e.AO;
    visit.Enum(ao.Mode, kAoNames);
    visit.Integer(ao.Quality);
    for (float* value :
         {&ao.Radius, &ao.DetailRadius, &ao.Strength, &ao.ShadowPower, &ao.ShadowClamp, &ao.HorizonAngleThreshold,
          &ao.FadeOutFrom, &ao.FadeOutTo, &ao.Sharpness, &ao.DetailStrength}) {
        visit.Float(*value);
    }
    visit.Integer(ao.BlurPassCount);
    // The Mxao fields are visited whatever ao.Mode holds, so values of a method that isn't
    // selected are covered too.
    visit.Enum(ao.Mxao.Method, kMxaoMethodNames);
    visit.Integer(ao.Mxao.Quality);
    visit.Integer(ao.Mxao.Filter);
    visit.Flag(ao.Mxao.Temporal);
    visit.Enum(ao.Mxao.Normals, kMxaoNormalNames);
    visit.Integer(ao.Mxao.ShadingRate);
    visit.Flag(ao.Mxao.IncreaseRadiusWithDistance);
    visit.Float(ao.Mxao.ScreenRadius);
    visit.Flag(ao.Mxao.OriginalFade);
    visit.Float(ao.Mxao.FadeDistance);
    visit.Enum(ao.TextureRelief, kAoReliefNames);
    visit.Integer(e.MxaoDebugView);
}

// Covers the scalar reflection values, then the material list. Each material gives eight calls:
// five integers, one enumeration and two floats, so three materials add 24.
template <typename Visitor>
void VisitReflectionFields(ReflectionSettings& r, Visitor& visit) {
    visit.Enum(r.Mode, kReflectionNames);
    for (float* value : {&r.Strength, &r.MaxDistance, &r.Thickness, &r.EdgeFade, &r.RoughnessBias})
        visit.Float(*value);
    visit.Integer(r.MaxSteps);
    visit.Integer(r.DebugView);
    visit.Flag(r.Water);
    // Only materials already in the list are visited. A test that wants them covered must fill the
    // list before the visit, as an empty one gives no calls and no error.
    for (ReflectionMaterialRule& material : r.Materials) {
        visit.Integer(material.RuleId);
        // The content hash goes through as a plain number; a visitor that writes integers
        // therefore changes which texture the rule targets.
        visit.Integer(material.Target.ContentHash);
        visit.Integer(material.Target.Width);
        visit.Integer(material.Target.Height);
        visit.Integer(material.Target.MapperSlotMask);
        visit.Enum(material.Profile, kMaterialProfileNames);
        visit.Float(material.Reflectivity);
        visit.Float(material.Roughness);
    }
}

// Covers the cel-shading block, colours included.
template <typename Visitor>
void VisitToonFields(ToonSettings& t, Visitor& visit) {
    visit.Enum(t.Mode, kToonNames);
    visit.Integer(t.LightBands);
    visit.Flag(t.CustomLightBands);
    // Both arrays are visited in full, not just the part that LightBands puts to use: six levels
    // and five thresholds even when the record has two bands.
    VisitFloats(visit, t.LightBandLevels);
    VisitFloats(visit, t.LightBandThresholds);
    for (float* value :
         {&t.BandSoftness, &t.Saturation, &t.ShadowStrength, &t.RimStrength, &t.RimWidth, &t.OutlineWidth,
          &t.OutlineSoftness, &t.OutlineDepthSensitivity, &t.OutlineNormalSensitivity, &t.OutlineOpacity}) {
        visit.Float(*value);
    }
    VisitFloats(visit, t.ShadowTint);
    VisitFloats(visit, t.RimTint);
    VisitFloats(visit, t.OutlineTint);
    visit.Flag(t.OutlineEnabled);
}

// The rule part shared by source and mask rules; `mask` marks the fields a mask rule leaves unchecked.
template <typename Visitor>
void VisitGrassRuleFields(GrassPlacementRule& rule, bool mask, Visitor& visit) {
    // A rule gives 15 calls before its rectangles: five integers, two enumerations, one flag and
    // seven floats. Each rectangle adds four more, so a rule with two of them gives 23.
    visit.Integer(rule.RuleId);
    visit.Integer(rule.Target.Rgba8Hash);
    visit.Integer(rule.Target.Width);
    visit.Integer(rule.Target.Height);
    visit.Integer(rule.Target.MapperSlotMask);
    visit.Enum(rule.Channel, kGrassChannelNames);
    visit.Enum(rule.Wrap, kGrassWrapNames);
    visit.Flag(rule.Invert);
    for (float* value :
         {&rule.InputBlack, &rule.InputWhite, &rule.ResponseExponent, &rule.OutputBlack, &rule.OutputWhite}) {
        visit.Float(*value);
    }
    for (float* value : {&rule.MaximumSlopeDegrees, &rule.NormalOffset}) {
        // The flag changes which visitor method gets these two floats, not whether they are
        // visited. A visitor can thus write NaN into a mask rule's slope and offset and still not
        // expect validation to replace it.
        if (mask) {
            visit.Unchecked(*value);
        } else {
            visit.Float(*value);
        }
    }
    // As with the other lists, a rule without rectangles gives no calls here.
    for (GrassMaskRect& rect : rule.ActiveRects) {
        for (float* value : {&rect.uMin, &rect.vMin, &rect.uMax, &rect.vMax})
            visit.Float(*value);
    }
}

// Covers the numeric side of the grass block: quality, budget, performance and generation. Its
// appearance, wind and interaction are left to VisitGrassLookFields, and the rule lists to
// VisitSettingsFields.
template <typename Visitor>
void VisitGrassValueFields(InteractiveGrassSettings& g, Visitor& visit) {
    visit.Enum(g.Quality, kGrassQualityNames);
    visit.Integer(g.Budget.MaxInstancesPerRoom);
    visit.Float(g.Budget.DrawDistance);
    GrassPerformanceSettings& p = g.Performance;
    for (float* value :
         {&p.LodReferenceDistance, &p.CullingClusterSize, &p.LodStartFraction, &p.LodEndFraction,
          &p.SegmentLodStartDistance, &p.SegmentLodEndDistance, &p.FarDensity, &p.MidrangeClusterCellExtent,
          &p.MidrangeFarBladeFraction, &p.DrawFadeFraction, &p.DensityFadeFraction, &p.TuftTransitionFraction,
          &p.FarTuftDensity, &p.FarTuftSpread, &p.SegmentLodSoftness}) {
        visit.Float(*value);
    }
    // The switches go by address for the same reason as the floats.
    for (bool* flag : {&p.FrustumCulling, &p.FarTuftsEnabled, &p.MidrangeClustersEnabled, &p.MidrangeAdaptiveEnabled})
        visit.Flag(*flag);
    visit.Integer(p.FarBladeSegments);
    visit.Integer(p.MidrangeAdaptiveCapacity);
    visit.Integer(p.FarTuftBladeCount);
    GrassGenerationSettings& n = g.Generation;
    for (float* value :
         {&n.InstancesPerSquareMeter, &n.MinimumSpacing, &n.IndividualRandomness, &n.ClusterStrength, &n.ClusterScale,
          &n.ClusterCoverage, &n.BladeHeightMin, &n.BladeHeightMax, &n.BladeWidthMin, &n.BladeWidthMax}) {
        visit.Float(*value);
    }
    // The seed is visited as an ordinary integer, so a visitor that randomizes integers also
    // changes it.
    visit.Integer(n.Seed);
}

// Covers the rest of the grass values: appearance, wind and interaction.
template <typename Visitor>
void VisitGrassLookFields(InteractiveGrassSettings& g, Visitor& visit) {
    GrassAppearanceSettings& a = g.Appearance;
    VisitFloats(visit, a.RootColor);
    VisitFloats(visit, a.TipColor);
    for (float* value : {&a.TextureColorInfluence, &a.TextureRootBrightness, &a.TextureTipBrightness, &a.HeightScale,
                         &a.BladeCurvature, &a.BladeDroop, &a.ShapeVariation, &a.BladeTwistDegrees, &a.ToonRimFadeStart,
                         &a.ToonRimFadeEnd}) {
        visit.Float(*value);
    }
    visit.Integer(a.BladeSegments);
    for (bool* flag : {&a.ReceiveLighting, &a.ReceiveFog, &a.ToonRimEnabled})
        visit.Flag(*flag);
    GrassWindSettings& w = g.Wind;
    for (float* value : {&w.DirectionDegrees, &w.Strength, &w.Speed, &w.SpatialScale, &w.GustStrength, &w.GustFrequency,
                         &w.Turbulence, &w.Randomness}) {
        visit.Float(*value);
    }
    GrassInteractionSettings& i = g.TavikInteraction;
    for (float* value :
         {&i.CollisionPush, &i.VelocityResponse, &i.ColliderRadiusMultiplier, &i.ColliderHeightMultiplier,
          &i.RecoverySeconds, &i.Damping, &i.MaximumBend, &i.FieldRadius, &i.VerticalMargin}) {
        visit.Float(*value);
    }
    visit.Integer(i.FieldResolution);
}

// A helper added for a new block has to be called from here, or its fields stay unvisited. The
// visitor must be a named object, since a temporary doesn't bind to the reference.
template <typename Visitor>
void VisitSettingsFields(GraphicsSettings& settings, Visitor& visit) {
    VisitTopLevelFields(settings, visit);
    EffectsSettings& effects = settings.Effects;
    // Visited here because none of the effects helpers below takes it in.
    visit.Enum(effects.SurfaceLighting, kSurfaceLightingNames);
    VisitShadowFields(effects, visit);
    VisitGlobalIlluminationFields(effects.GlobalIllumination, visit);
    VisitAmbientOcclusionFields(effects, visit);
    VisitReflectionFields(effects.Reflections, visit);
    VisitToonFields(effects.Toon, visit);
    VisitGrassValueFields(settings.Grass, visit);
    VisitGrassLookFields(settings.Grass, visit);
    // Source rules have their slope and offset checked, hence false.
    for (GrassPlacementRule& rule : settings.Grass.Sources)
        VisitGrassRuleFields(rule, false, visit);
    // A mask wraps a placement rule and adds a mode and a strength of its own, so a mask with two
    // rectangles gives 2 + 23 = 25 calls, two of them to Unchecked.
    for (GrassMaskRule& mask : settings.Grass.Masks) {
        visit.Enum(mask.Mode, kGrassMaskModeNames);
        visit.Float(mask.Strength);
        VisitGrassRuleFields(mask.Rule, true, visit);
    }
}

}  // namespace Frelk::Wexor::Testing
