// The Sources and Masks tabs of the grass page, drawn on their own in the headless host window and
// driven through their controls, over the process-wide catalog selection, twin registry, scene bridge
// and texture cache that the tests fill and empty. Observed overlays come from the real scene bridge:
// published over grass sources and measured.
#include "frelk/wexor/settings_panel/GrassRuleTabs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/grass/textures/GrassTwinRules.h"
#include "tests/frelk/wexor/grass/scene/support/GrassSceneFixtures.h"
#include "tests/frelk/wexor/grass/textures/support/ScriptedGrassSignatureSource.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

// The hash tells test textures apart, while the name stays empty and the final 7 is the same for
// each selector built here. Tests that need two different textures may vary the size alone, since
// a size counts as part of the texture.
GrassTextureSelector Texture(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    return {"", hash, width, height, 7};
}

// Ids come from the caller and are not checked, so a test can give two rules the same id on
// purpose. Whatever is not set here keeps the rule's defaults.
GrassPlacementRule Source(std::uint32_t id, std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    GrassPlacementRule rule;
    rule.RuleId = id;
    rule.Target = Texture(hash, width, height);
    return rule;
}

// Strength, channel and levels stay at their defaults, so a test that cares about one of them sets
// it afterwards.
GrassMaskRule MaskRule(GrassTextureSelector target, GrassMaskMode mode) {
    GrassMaskRule mask;
    mask.Mode = mode;
    mask.Rule.Target = std::move(target);
    return mask;
}

// Observed through the bridge, an overlay of no overlap is never measured: by default one square unit.
GrassOverlayFootprint Footprint(GrassTextureSelector overlay, GrassTextureSelector source, double overlap = 1.0) {
    GrassOverlayFootprint footprint;
    footprint.mask = std::move(overlay);
    footprint.source = std::move(source);
    // Supported is the normal case here. The coverage test clears the flag on one footprint to get
    // a draw without native alpha.
    footprint.supported = true;
    footprint.area = overlap;
    return footprint;
}

// Each frame draws one tab over the same working settings and panel state. A test changes those
// members, draws a frame, then reads the recorded widgets or the members back. Nothing written to
// the members shows in the widgets until the next frame.
class GrassRuleTabsTest : public testing::Test {
protected:
    enum class Tab { Sources, Masks };

    // These three objects outlive the test, so what it published would leak into the next one. The
    // twin registry was handed the address of the signatures member. This body runs before members
    // are destroyed, so that address is withdrawn while the object still exists.
    ~GrassRuleTabsTest() override {
        GrassSceneBridge::Instance().Clear();
        GrassTwinRules::Instance().SetSource(nullptr);
        GrassTextureSourceCache::Instance().Clear();
    }

    // Scrolls the host window until the control is on screen, then clicks it.
    void Click(const std::string& label) {
        // Three tries bound the search. A control that is not drawn also ends the loop, and the
        // click below then deals with the missing label.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<PanelWidgetItem> item = harness.Find(label);
            if (!item || (item->minY >= 0.0f && item->maxY <= 780.0f)) {
                break;
            }
            // Aims to put the control's top 200 pixels down the window. With scrollY 0 and minY
            // 900 the new scroll is 700, which draws the control at 200. The clamp keeps a control
            // near the top from asking for a negative scroll.
            scrollY = std::max(0.0f, scrollY + item->minY - 200.0f);
            // ImGui applies a requested scroll when the window next begins, so the first frame
            // makes the request and the second draws the items at their new place.
            harness.Frames(2);
        }
        harness.Click(label);
    }

    // Whether the control is drawn disabled; a control not drawn at all fails the test.
    bool Disabled(const std::string& label) const {
        const std::optional<PanelWidgetItem> item = harness.Find(label);
        // An EXPECT is used because ASSERT needs a function returning void. The last line
        // therefore tests the optional again before reading it.
        EXPECT_TRUE(item.has_value()) << label << " is not drawn";
        return item.has_value() && item->disabled;
    }

    // The texts of the overlay list while its combo is open, in order.
    std::vector<std::string> OverlayItems() {
        // This click leaves the combo open, and the thumbnail test calls this method for that
        // effect alone.
        Click("Overlay mask");
        std::vector<std::string> labels;
        for (const PanelWidgetItem& item : harness.Items()) {
            // Entries are recognised by the mask tag in their label. The kind check keeps plain
            // text lines with a similar label out of the list.
            if (item.kind == PanelWidgetKind::Control && item.label.find(" | MASK") != std::string::npos) {
                labels.push_back(item.label);
            }
        }
        return labels;
    }

    // The bridge observes these footprints' textures, supported flags, modes and areas; the rest is
    // measured.
    void Observe(const std::vector<GrassOverlayFootprint>& footprints) {
        Testing::ObserveGrassFootprints(GrassSceneBridge::Instance(), footprints);
    }

    // The frame is drawn at once, so any selection repair has already happened when this returns,
    // and the widgets can be looked up.
    void Open(Tab opened) {
        tab = opened;
        harness.Frame();
    }

    ScriptedGrassSignatureSource signatures;
    // Both tabs edit this block in place, so tests fill it before a frame and compare it after a
    // click.
    InteractiveGrassSettings working;
    GrassSettingsPanelState state;
    Tab tab = Tab::Sources;
    // Reaches the Masks tab alone. The highlight test turns it on.
    bool nativeOverride = false;
    // Written by the Click helper and applied at the start of each frame, so it decides the scroll
    // position rather than the mouse wheel.
    float scrollY = 0.0f;
    // Counts frames in which the tab reported an edit. Selecting or repairing something must leave
    // it alone.
    int changes = 0;
    // Declared last because its callback reads the members above: they are built before it and
    // destroyed after it.
    Testing::PanelHarness harness{[this] {
        ImGui::SetScrollY(scrollY);
        const bool changed = tab == Tab::Sources ? DrawGrassSourcesTab(working, state)
                                                 : DrawGrassMasksTab(working, state, nativeOverride);
        changes += changed ? 1 : 0;
    }};
};

TEST_F(GrassRuleTabsTest, WithoutSourcesTheSelectedTextureIsOfferedAsANewSource) {
    Open(Tab::Sources);
    EXPECT_TRUE(harness.Shows("Active source textures: 0"));
    EXPECT_TRUE(harness.Shows("Add one or more observed textures below."));
    EXPECT_TRUE(harness.Shows("Select an observed texture to define a grass source."));

    state.sourceCatalog.selected = TextureCatalogEntry{0xA1, 64, 32, 3};
    // The button exists only once a frame has been drawn with the new catalog selection, so this
    // must come before the click.
    harness.Frame();
    // That button belongs to twins of a configured source, and there is no source yet.
    EXPECT_FALSE(harness.Shows("Make it a source of its own"));
    Click("Add selected texture source");
    ASSERT_EQ(working.Sources.size(), 1u);
    EXPECT_EQ(working.Sources[0].Target.Rgba8Hash, 0xA1u);
    // The new rule becomes the selected one, so the editor opens on it without another click.
    EXPECT_EQ(state.selectedSourceId, working.Sources[0].RuleId);
    EXPECT_EQ(state.status, "Texture assigned to grass");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(harness.Shows("Active source textures: 1"));
    EXPECT_TRUE(harness.Shows("This texture is already configured as a source."));
}

TEST_F(GrassRuleTabsTest, SelectionIsRepairedAndRemovingSelectsTheFirstLeft) {
    // Two rules share id 8 but differ in hash, which shows whether an action takes the first match
    // or all of them.
    working.Sources = {Source(5, 0x55, 8, 8), Source(8, 0x88, 8, 8), Source(8, 0x89, 8, 8)};
    state.selectedSourceId = 99;
    Open(Tab::Sources);
    EXPECT_EQ(state.selectedSourceId, 5u) << "an id no rule has falls back to the first rule";

    state.selectedSourceId = 8;
    harness.Frame();
    EXPECT_TRUE(harness.Shows("0000000000000088 | 8x8")) << "the combo previews the first rule with the id";
    Click("Remove configured source");
    // Both rules with id 8 are gone, so three rules become one and the selection moves to id 5.
    ASSERT_EQ(working.Sources.size(), 1u) << "every rule with the id goes";
    EXPECT_EQ(state.selectedSourceId, 5u);
    EXPECT_EQ(state.status, "Texture removed from grass");
    Click("Remove configured source");
    EXPECT_TRUE(working.Sources.empty());
    // Id 0 stands for no selection once the list is empty.
    EXPECT_EQ(state.selectedSourceId, 0u);
    // The two removals are counted. The earlier repair from 99 to 5 is not an edit of the
    // settings.
    EXPECT_EQ(changes, 2);
}

TEST_F(GrassRuleTabsTest, AConfiguredTextureIsEditedNotAddedAgain) {
    // The second rule has size 0 x 0, yet the 16 x 16 catalog texture with the same hash counts as
    // configured. Here a zero size does not restrict the match.
    working.Sources = {Source(2, 0x22, 8, 8), Source(6, 0x66, 0, 0)};
    state.sourceCatalog.selected = TextureCatalogEntry{0x66, 16, 16, 0};
    Open(Tab::Sources);
    // Drawing has selected the first rule, so the change to 6 below can come only from the button.
    EXPECT_EQ(state.selectedSourceId, 2u);
    Click("Edit configured source");
    EXPECT_EQ(state.selectedSourceId, 6u);
    EXPECT_EQ(state.status, "Configured source selected");
    // Jumping to an existing rule alters the panel state, not the settings, so no change is
    // reported.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(working.Sources.size(), 2u);
}

TEST_F(GrassRuleTabsTest, ATwinBecomesASourceOfItsOwnWithTheTwinsParameters) {
    // The values set on this source are unusual enough to show, in the new rule, which ones were
    // carried over and which were converted.
    GrassPlacementRule source = Source(1, 0x1000, 64, 64);
    source.Channel = GrassSampleChannel::Green;
    source.Wrap = GrassWrapOverride::Mirror;
    source.InputBlack = 0.3f;
    source.InputWhite = 0.6f;
    source.MaximumSlopeDegrees = 20.0f;
    source.ActiveRects = {{0.1f, 0.2f, 0.3f, 0.4f}};
    working.Sources = {source};
    // A twin scoring 0.8 whose 20-80 % range is twice the rule texture's: scale 0.5, offset 0.1.
    signatures.Set(0x1000, ScriptedGrassSignature(kScriptedRuleCells, 51, 102));
    // The rule texture spans 51 to 102, or 0.2 to 0.4, and the twin 51 to 153, or 0.2 to 0.6. The
    // scale is 0.2 / 0.4 = 0.5 and the offset 0.2 - 0.5 * 0.2 = 0.1.
    signatures.Set(0x2000, ScriptedGrassSignature(kScriptedTwinCells08, 51, 153, 32, 32));
    // The registry needs its signatures before the tab is drawn, since the twin message and button
    // depend on the match.
    GrassTwinRules::Instance().SetSource(&signatures);
    state.sourceCatalog.selected = TextureCatalogEntry{0x2000, 32, 32, 0};
    Open(Tab::Sources);
    EXPECT_TRUE(
        harness.Shows("Same image as source 0000000000001000 | 64x64: it grows that source's grass, with its mask."));
    // For a twin the plain add button gives way to the one that copies the source's parameters.
    EXPECT_FALSE(harness.Shows("Add selected texture source"));

    Click("Make it a source of its own");
    ASSERT_EQ(working.Sources.size(), 2u);
    const GrassPlacementRule& own = working.Sources[1];
    EXPECT_EQ(own.RuleId, 2u);
    EXPECT_EQ(state.selectedSourceId, 2u);
    EXPECT_EQ(own.Target.Rgba8Hash, 0x2000u);
    EXPECT_EQ(own.Target.Width, 32);
    EXPECT_EQ(own.Target.Height, 32);
    EXPECT_EQ(own.Target.MapperSlotMask, 7);
    EXPECT_EQ(own.Channel, GrassSampleChannel::Green);
    EXPECT_EQ(own.Wrap, GrassWrapOverride::Mirror);
    // The levels are carried into the twin's own range by undoing scale and offset: (0.3 - 0.1) /
    // 0.5 = 0.4 for black and (0.6 - 0.1) / 0.5 = 1.0 for white.
    EXPECT_NEAR(own.InputBlack, 0.4f, 1e-5f);
    EXPECT_NEAR(own.InputWhite, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(own.MaximumSlopeDegrees, 20.0f);
    ASSERT_EQ(own.ActiveRects.size(), 1u);
    // The new rule stands alone, with no link to rule 1 and a neutral sample scale. Its levels are
    // already converted, so a twin scale left here would apply the conversion twice.
    EXPECT_EQ(own.TwinSourceRuleId, 0u);
    EXPECT_EQ(own.TwinSampleScale, 1.0f);
    EXPECT_EQ(state.status, "Texture assigned to grass");
}

TEST_F(GrassRuleTabsTest, MaskTagsListEveryFootprintAndRule) {
    working.Masks = {MaskRule(Texture(0xB, 8, 8), GrassMaskMode::Off)};
    // Texture 0xA lies over two sources and 0xB over one, so the tags show that repeats are kept
    // at this stage.
    const std::vector<GrassOverlayFootprint> footprints{Footprint(Texture(0xA, 4, 4), Texture(1, 1, 1)),
                                                        Footprint(Texture(0xA, 4, 4), Texture(2, 1, 1)),
                                                        Footprint(Texture(0xB, 8, 8), Texture(1, 1, 1))};
    std::vector<TextureCatalogTag> tags;
    // Footprints come first, then rules: two tags for 0xA, one for the observed 0xB and one for
    // its rule. The observed 0xB already reads "off", because a rule decides the label of its
    // footprints too.
    AppendMaskTags(tags, working, footprints);
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].label, "MASK auto");
    EXPECT_EQ(tags[1].hash, 0xAu);
    EXPECT_EQ(tags[2].label, "MASK off");
    EXPECT_EQ(tags[3].label, "MASK off");
    EXPECT_EQ(tags[3].width, 8);
}

TEST_F(GrassRuleTabsTest, TheMaskListHoldsEachTextureOnceSortedByHashWidthHeight) {
    working.Masks = {MaskRule(Texture(0x20, 16, 8), GrassMaskMode::Custom)};
    // One texture over two sources must give one entry. The 16 x 16 texture shares its hash with
    // the 16 x 8 rule but stays separate, because the size belongs to the key.
    Observe({Footprint(Texture(0x20, 16, 16), Texture(1, 1, 1)), Footprint(Texture(0x20, 16, 16), Texture(2, 1, 1)),
             Footprint(Texture(0x30, 1, 1), Texture(1, 1, 1)), Footprint(Texture(0x20, 8, 64), Texture(1, 1, 1)),
             Footprint(Texture(0x10, 99, 99), Texture(1, 1, 1))});
    Open(Tab::Masks);
    // Sizes are compared as numbers, width before height: 8x64 precedes 16x8 although its text
    // would sort later, and 16x8 precedes 16x16.
    const std::vector<std::string> expected{
        "0000000000000010 | 99x99 | MASK auto", "0000000000000020 | 8x64 | MASK auto",
        "0000000000000020 | 16x8 | MASK custom", "0000000000000020 | 16x16 | MASK auto",
        "0000000000000030 | 1x1 | MASK auto"};
    EXPECT_EQ(OverlayItems(), expected);
    EXPECT_EQ(state.selectedMaskTexture.Rgba8Hash, 0x10u) << "nothing selected: the first entry";
}

TEST_F(GrassRuleTabsTest, WithoutMasksNothingIsSelected) {
    // A selection left from an earlier scene: no rule or observed overlay has this texture.
    state.selectedMaskTexture = Texture(0x77, 1, 1);
    Open(Tab::Masks);
    EXPECT_EQ(state.selectedMaskTexture.Rgba8Hash, 0u);
    EXPECT_TRUE(harness.Shows("No masks observed"));
    EXPECT_FALSE(harness.Shows("Mask mode"));
}

TEST_F(GrassRuleTabsTest, ChoosingAModeStoresARuleOnlyThen) {
    // The ruled texture 0x40 sorts after the observed 0x30, so opening the tab selects the one
    // without a rule.
    working.Masks = {MaskRule(Texture(0x40, 4, 4), GrassMaskMode::Custom)};
    // A value other than the default reveals whether a later mode change keeps this rule or builds
    // a new one.
    working.Masks[0].Strength = 0.25f;
    Observe({Footprint(Texture(0x30, 4, 4), Texture(1, 1, 1))});
    Open(Tab::Masks);
    EXPECT_TRUE(working.Masks.size() == 1u && changes == 0) << "showing an overlay stores nothing";

    Click("Mask mode");
    Click("Off");
    ASSERT_EQ(working.Masks.size(), 2u);
    const GrassMaskRule& off = working.Masks[1];
    EXPECT_EQ(off.Mode, GrassMaskMode::Off);
    EXPECT_EQ(off.Rule.Target.Rgba8Hash, 0x30u);
    // A rule created by a mode choice starts from alpha, input black 0 and full strength.
    EXPECT_EQ(off.Rule.Channel, GrassSampleChannel::Alpha);
    EXPECT_EQ(off.Rule.InputBlack, 0.0f);
    EXPECT_EQ(off.Strength, 1.0f);
    EXPECT_EQ(changes, 1);

    state.selectedMaskTexture = Texture(0x40, 4, 4);
    // The new selection has to be drawn before the mode combo acts on texture 0x40.
    harness.Frame();
    Click("Mask mode");
    Click("Automatic");
    ASSERT_EQ(working.Masks.size(), 2u);
    EXPECT_EQ(working.Masks[0].Mode, GrassMaskMode::Automatic);
    EXPECT_EQ(working.Masks[0].Strength, 0.25f) << "the rule stays, only its mode changes";
}

TEST_F(GrassRuleTabsTest, ResetAndRemoveEndTheFrameWithoutEditorOrWriteBack) {
    Observe({Footprint(Texture(0x50, 4, 4), Texture(1, 1, 1))});  // keeps the overlay listed without a rule
    for (const char* button : {"Reset mask to automatic", "Remove mask rule"}) {
        // Two rules for one texture make sure that both buttons clear them all, not just the first
        // match.
        working.Masks = {MaskRule(Texture(0x50, 4, 4), GrassMaskMode::Custom),
                         MaskRule(Texture(0x50, 4, 4), GrassMaskMode::Off)};
        state.selectedMaskTexture = Texture(0x50, 4, 4);
        changes = 0;
        Open(Tab::Masks);
        // The strength slider shows that the editor of the Custom rule is open before the button
        // is pressed.
        ASSERT_TRUE(harness.Shows("Mask strength")) << button;
        Click(button);
        // An editor that ran on after the removal in the same frame could store its rule again,
        // which would leave the list with an entry here.
        EXPECT_TRUE(working.Masks.empty()) << button << ": every rule of the texture goes, none is written back";
        EXPECT_EQ(changes, 1) << button;
        EXPECT_FALSE(harness.Shows("Mask strength")) << button;
        // The overlay is still listed because it is observed, but without a rule there is nothing
        // to remove.
        EXPECT_TRUE(Disabled("Remove mask rule")) << button;
    }
    EXPECT_EQ(state.status, "Mask rule removed; observed overlays use Automatic");
}

TEST_F(GrassRuleTabsTest, AddingAMaskSelectsItAndAddsACustomRuleOnlyForANewTexture) {
    working.Masks = {MaskRule(Texture(0x60, 8, 8), GrassMaskMode::Off)};
    state.maskCatalog.selected = TextureCatalogEntry{0x60, 8, 8, 0};
    Open(Tab::Masks);
    state.selectedMaskTexture = {};
    Click("Add selected texture mask");
    // The existing Off rule is kept as it is. Adding a texture that has a rule amounts to
    // selecting it.
    EXPECT_EQ(working.Masks.size(), 1u);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(state.selectedMaskTexture.Rgba8Hash, 0x60u);
    EXPECT_EQ(state.status, "Mask selected; configured source rules keep priority");

    state.maskCatalog.selected = TextureCatalogEntry{0x61, 2, 4, 0};
    harness.Frame();
    Click("Add selected texture mask");
    ASSERT_EQ(working.Masks.size(), 2u);
    // A texture added by hand starts as Custom, and the whole selector is taken over, including
    // its 2 x 4 size.
    EXPECT_EQ(working.Masks[1].Mode, GrassMaskMode::Custom);
    EXPECT_EQ(working.Masks[1].Rule.Target.Height, 4);
    EXPECT_EQ(state.selectedMaskTexture.Width, 2);
    EXPECT_EQ(changes, 1);
}

TEST_F(GrassRuleTabsTest, AtTheRuleLimitOnlyTexturesWithARuleStayEditable) {
    // Fills the list to its limit of 256 with distinct hashes, so each rule belongs to another
    // texture.
    for (std::uint16_t i = 0; i < 256; ++i) {
        working.Masks.push_back(MaskRule(Texture(0x1000 + i, 4, 4), GrassMaskMode::Off));
    }
    // Hash 0x10 sorts before 0x1000, so the tab opens on an overlay without a rule. Editing it
    // would need rule 257.
    Observe({Footprint(Texture(0x10, 4, 4), Texture(1, 1, 1))});
    state.maskCatalog.selected = TextureCatalogEntry{0x11, 4, 4, 0};
    Open(Tab::Masks);
    ASSERT_EQ(state.selectedMaskTexture.Rgba8Hash, 0x10u);
    EXPECT_TRUE(Disabled("Mask mode"));
    EXPECT_TRUE(harness.Shows("Mask rule limit reached. Remove an override to edit another texture."));
    EXPECT_TRUE(Disabled("Add selected texture mask"));

    // This texture already owns a rule, so changing its mode adds none and the limit does not
    // matter.
    state.selectedMaskTexture = Texture(0x1000, 4, 4);
    harness.Frame();
    EXPECT_FALSE(Disabled("Mask mode"));
    EXPECT_FALSE(harness.Shows("Mask rule limit reached. Remove an override to edit another texture."));
}

TEST_F(GrassRuleTabsTest, CoverageSumsTheFootprintsOfTheSelectedOverlay) {
    // Opaque overlays cover fully and natively opaque; an unsupported one covers nothing, natively
    // transparent.
    GrassOverlayFootprint first = Footprint(Texture(0x70, 4, 4), Texture(0xA, 8, 8), 10000.0);
    GrassOverlayFootprint second = Footprint(Texture(0x70, 4, 4), Texture(0xB, 8, 8), 20000.0);
    // These 20000 units count towards the total area but add no coverage.
    second.supported = false;
    // Repeats the overlay and source of the first footprint. Its area is added, but its source
    // must be named once.
    GrassOverlayFootprint again = Footprint(Texture(0x70, 4, 4), Texture(0xA, 8, 8), 10000.0);
    // The last footprint belongs to another overlay. Its huge area would swamp the figures if the
    // selection were ignored.
    Observe({first, second, again, Footprint(Texture(0x71, 4, 4), Texture(0xC, 8, 8), 1e9)});
    Open(Tab::Masks);
    // 10000 + 20000 + 10000 = 40000 units, or 4 square metres. The supported 20000 are covered,
    // which gives 50 %.
    EXPECT_TRUE(harness.Shows("Covered source area: 4.000 m2 | estimated coverage: 50.0%"));
    EXPECT_TRUE(harness.Shows("Native coverage: transparent 50.0% | opaque 50.0%"));
    EXPECT_EQ(harness.FindAll("Covers source 000000000000000A (8x8)").size(), 1u);
    EXPECT_TRUE(harness.Shows("Covers source 000000000000000B (8x8)"));
    EXPECT_FALSE(harness.Shows("Covers source 000000000000000C (8x8)"));
    EXPECT_TRUE(harness.Shows(
        "Native alpha unavailable for some draws; Automatic leaves those draws unmasked. Custom remains available."));

    // Its rule keeps the overlay listed while it lies beside the grass.
    working.Masks = {MaskRule(Texture(0x70, 4, 4), GrassMaskMode::Automatic)};
    Observe({Footprint(Texture(0x70, 4, 4), Texture(0xA, 8, 8), 0.0)});
    harness.Frame();
    EXPECT_TRUE(harness.Shows("No overlap observed in the current scene. Enable grass to refresh coverage."));
}

TEST_F(GrassRuleTabsTest, TheHighlightIsRenewedWhileCheckedUnlessTheNativeOverrideIsOn) {
    Observe({Footprint(Texture(0x80, 4, 4), Texture(1, 1, 1))});
    Open(Tab::Masks);
    EXPECT_FALSE(GrassSceneBridge::Instance().ActiveHighlight().has_value());
    Click("Highlight mask in scene");
    ASSERT_TRUE(state.highlightMask);
    // Drawing the checked tab is what requests the highlight, so the bridge holds the selected
    // overlay right after the click.
    const auto highlighted = GrassSceneBridge::Instance().ActiveHighlight();
    ASSERT_TRUE(highlighted.has_value());
    EXPECT_EQ(highlighted->Rgba8Hash, 0x80u);

    // Dropped by hand while the box stays checked. Without the override the next frame would
    // request it again, so its absence below shows that the override blocks the renewal.
    GrassSceneBridge::Instance().HighlightMask(std::nullopt);
    nativeOverride = true;
    harness.Frames(2);
    EXPECT_FALSE(GrassSceneBridge::Instance().ActiveHighlight().has_value());
}

TEST_F(GrassRuleTabsTest, TheOverlayListShowsCachedThumbnails) {
    Observe({Footprint(Texture(0x90, 2, 2), Texture(1, 1, 1))});
    Open(Tab::Masks);
    EXPECT_TRUE(harness.Shows("Texture preview is waiting for decoded RGBA pixels."));
    // Called to leave the combo open. The returned labels are not needed.
    OverlayItems();
    EXPECT_FALSE(harness.Shows("##shared_texture_catalog_preview"));

    // 2 x 2 texels with four bytes each make the 16 bytes of an opaque white image.
    GrassTextureSourceCache::Instance().ObserveDecoded(0x90, 2, 2, std::vector<std::uint8_t>(16, 255));
    harness.Frame();
    EXPECT_EQ(harness.FindAll("##shared_texture_catalog_preview").size(), 2u) << "thumbnail and editor preview";
}

}  // namespace
}  // namespace Frelk::Wexor
