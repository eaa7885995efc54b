// The graphics settings service: staging, applying, rollback and moves.

#include "frelk/wexor/settings/service/GraphicsSettingsService.h"

#include <utility>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"

namespace Frelk::Wexor {
namespace {

// Records are compared through their JSON form, so one check spans every field the serializer
// writes. A field it leaves out would go unnoticed here, which is why some tests also compare
// single members.
nlohmann::json Document(const GraphicsSettings& settings) {
    return SerializeGraphicsSettings(settings);
}

// The scale serves as a label: each test gives its records different scales and then reads
// RenderScale to see which record ended up as current, pending or last known good.
GraphicsSettings WithScale(float scale) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    settings.RenderScale = scale;
    return settings;
}

TEST(GraphicsSettingsServiceTest, StartsWithOneConfirmedValueAndNothingPending) {
    const GraphicsSettings initial = WithScale(5.0f);  // taken as given, not validated
    GraphicsSettingsService service(initial);
    EXPECT_EQ(Document(service.Current()), Document(initial));
    EXPECT_EQ(Document(service.LastKnownGood()), Document(initial));
    EXPECT_FALSE(service.Pending().has_value());
    // With nothing staged, applying answers false and must leave the current value as it was.
    EXPECT_FALSE(service.ApplyPending());
    EXPECT_EQ(Document(service.Current()), Document(initial));
}

TEST(GraphicsSettingsServiceTest, StagesTheCorrectedCandidate) {
    GraphicsSettingsService service(WithScale(1.0f));
    GraphicsSettings candidate = WithScale(1.5f);
    candidate.AA.Mode = AntiAliasingMode::MSAA;
    candidate.AA.MsaaSamples = 3;
    const GraphicsSettingsValidation validation = service.Stage(candidate, AllAvailableGraphicsCapabilities());
    // The candidate asks for MSAA with 3 samples. Validation must report exactly two issues for it
    // and turn anti-aliasing Off.
    EXPECT_EQ(validation.Issues.size(), 2u);
    ASSERT_TRUE(service.Pending().has_value());
    // What waits is the corrected record that validation returned, not the candidate as passed in,
    // so a caller can show validation.Settings and know that it is what ApplyPending will use.
    EXPECT_EQ(Document(*service.Pending()), Document(validation.Settings));
    EXPECT_EQ(service.Pending()->AA.Mode, AntiAliasingMode::Off);
    EXPECT_EQ(service.Current().RenderScale, 1.0f);  // nothing applied yet
}

TEST(GraphicsSettingsServiceTest, TheLastStagedCandidateIsApplied) {
    GraphicsSettingsService service(WithScale(1.0f));
    const GraphicsCapabilities capabilities = AllAvailableGraphicsCapabilities();
    service.Stage(WithScale(1.25f), capabilities);
    // There is a single pending slot, not a queue: this call replaces 1.25, which is never
    // applied.
    service.Stage(WithScale(1.75f), capabilities);
    EXPECT_TRUE(service.ApplyPending());
    EXPECT_EQ(service.Current().RenderScale, 1.75f);
    EXPECT_FALSE(service.Pending().has_value());
    // Applying empties the slot, so a second call without a new Stage has nothing to do and
    // answers false.
    EXPECT_FALSE(service.ApplyPending());
    EXPECT_EQ(service.LastKnownGood().RenderScale, 1.0f);  // only a confirm moves it
}

TEST(GraphicsSettingsServiceTest, RollbackReturnsToTheConfirmedSettings) {
    GraphicsSettingsService service(WithScale(1.0f));
    const GraphicsCapabilities capabilities = AllAvailableGraphicsCapabilities();
    service.Stage(WithScale(1.25f), capabilities);
    service.ApplyPending();
    // Three different scales are now in play: 1.0 confirmed, 1.25 applied but not confirmed, 1.5
    // pending. Rollback must go back to 1.0 and also drop the 1.5, or a later ApplyPending would
    // bring it in.
    service.Stage(WithScale(1.5f), capabilities);
    service.Rollback();
    EXPECT_EQ(service.Current().RenderScale, 1.0f);
    EXPECT_EQ(service.LastKnownGood().RenderScale, 1.0f);
    EXPECT_FALSE(service.Pending().has_value());

    service.Stage(WithScale(1.25f), capabilities);
    service.ApplyPending();
    // Confirming makes the applied 1.25 the value to return to, so the rollback that follows
    // changes nothing. Without this call it would go back to 1.0.
    service.ConfirmCurrent();
    service.Rollback();
    EXPECT_EQ(service.Current().RenderScale, 1.25f);
    EXPECT_EQ(service.LastKnownGood().RenderScale, 1.25f);
}

TEST(GraphicsSettingsServiceTest, MovesWithItsPendingSettings) {
    GraphicsSettingsService service(WithScale(1.0f));
    service.Stage(WithScale(1.5f), AllAvailableGraphicsCapabilities());
    // The target starts at 2.0, a scale the source never holds, so any state of its own that
    // survived the assignment would show up in the checks below.
    GraphicsSettingsService moved(WithScale(2.0f));
    moved = std::move(service);
    EXPECT_EQ(moved.Current().RenderScale, 1.0f);
    ASSERT_TRUE(moved.Pending().has_value());
    EXPECT_TRUE(moved.ApplyPending());
    EXPECT_EQ(moved.Current().RenderScale, 1.5f);
}

TEST(GraphicsSettingsServiceTest, PresetSettingsKeepWhatTheHostOwns) {
    GraphicsSettings current;
    current.Window = {WindowMode::Borderless, 1};
    current.Output = {2560, 1440, 144};
    current.Presentation.VSync = false;
    current.RenderScale = 0.5f;
    current.TexturePacks.Vavare = {false, true, true, "my packs", "my dumps"};
    // The lists hold default elements, so their lengths of 3, 2, 1 and 4 are what shows in the
    // comparison that each was carried over.
    current.Grass.Sources.resize(3);
    current.Grass.Masks.resize(2);
    current.Grass.Wind.Strength = 3.0f;
    current.GrassSavedPreset.Quality = GrassQuality::High;
    current.GrassSavedPreset.Sources.resize(1);
    current.Effects.Reflections.Materials.resize(4);
    current.Effects.AO.Mode = AmbientOcclusionMode::CACAO;

    GraphicsSettings preset;
    preset.Preset = GraphicsPreset::Enhanced;
    preset.Output = {1280, 720, 60};
    preset.RenderScale = 1.5f;
    preset.AA.Mode = AntiAliasingMode::TAA;
    preset.Grass.Wind.Strength = 1.0f;
    preset.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    preset.Effects.Toon.Saturation = 1.5f;

    const GraphicsSettings kept = GraphicsSettingsService::KeepHostOwnedSettings(preset, current);
    // The expectation starts from the preset and takes over just the host's parts. The scale, wind
    // strength and ambient occlusion mode set in current are left out on purpose: the preset's
    // values must win there.
    GraphicsSettings expected = preset;
    expected.Window = current.Window;
    expected.Output = current.Output;
    expected.Presentation.VSync = false;
    expected.TexturePacks = current.TexturePacks;
    expected.Grass.Sources = current.Grass.Sources;
    expected.Grass.Masks = current.Grass.Masks;
    expected.GrassSavedPreset = current.GrassSavedPreset;
    expected.Effects.Reflections.Materials = current.Effects.Reflections.Materials;
    EXPECT_EQ(Document(kept), Document(expected));
    EXPECT_EQ(kept.Output.Width, 2560u);
    EXPECT_EQ(kept.TexturePacks.Vavare.LoadDirectory, "my packs");
    EXPECT_EQ(kept.RenderScale, 1.5f);
    EXPECT_EQ(kept.Effects.AO.Mode, AmbientOcclusionMode::GTAO);
    EXPECT_EQ(kept.Grass.Wind.Strength, 1.0f);

    // With the same record on both sides there is nothing to choose between, so the result must
    // equal the input.
    EXPECT_EQ(Document(GraphicsSettingsService::KeepHostOwnedSettings(current, current)), Document(current));
}

}  // namespace
}  // namespace Frelk::Wexor
