// The "Scene lights" tab's decisions as tables: new and duplicated lights, name cuts, the selection
// fallback, the Day/Night tab bookkeeping, source labels, the rows of each light type and the "Inactive" note.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/environment/panel/EnvironmentPanelRules.h"

namespace {

using namespace WexorNativeGame;

// Feeds small tables of inputs to the panel's rule functions and compares their plain results,
// with no window or running game behind them. The lights are built here with only an id and a name
// set, since the id and selection rules depend on nothing else. Most tests are independent calls,
// one per row. The tab test is the exception: its steps share one state object and must run in
// order, each draw starting from what the previous one left.
std::vector<PlacedLight> LightsWithIds(std::initializer_list<std::uint32_t> ids) {
    std::vector<PlacedLight> lights;
    for (std::uint32_t id : ids) {
        PlacedLight light;
        light.id = id;
        light.name = "L" + std::to_string(id);
        lights.push_back(light);
    }
    return lights;
}

TEST(EnvironmentPanelRules, NewLightIdsAreAboveEveryIdAndNeverWrap) {
    constexpr std::uint32_t kLast = std::numeric_limits<std::uint32_t>::max();
    struct Row {
        std::vector<PlacedLight> lights;
        std::uint32_t id;
    };
    // The usual answer is the highest id plus one, whatever the order of the list. When the
    // highest is already the largest 32-bit value, adding one would wrap to 0, so the lowest
    // unused id from 1 is taken: with 1, 2 and 4 in use that is 3.
    const std::vector<Row> rows = {
        {LightsWithIds({3, 7}), 8},
        {LightsWithIds({7, 3}), 8},
        {{}, 1},
        {LightsWithIds({kLast}), 1},
        {LightsWithIds({1, kLast, 2, 4}), 3},
        {LightsWithIds({0x80000000u}), 0x80000001u},  // compared unsigned
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(NextPlacedLightId(row.lights), row.id);
        // The default name must carry the same id that the light receives, so both are checked
        // from one row.
        EXPECT_EQ(NewPlacedLight(row.lights, std::nullopt).name, "Light " + std::to_string(row.id));
    }
}

TEST(EnvironmentPanelRules, NewLightStartsAboveThePlayerFacingTheirWay) {
    const PlacedLight placed =
        NewPlacedLight(LightsWithIds({3, 7}), ScenePlayerPlacement{{10.0f, 20.0f, 30.0f}, 90.0f});
    EXPECT_EQ(placed.id, 8u);
    EXPECT_EQ(placed.name, "Light 8");
    EXPECT_EQ(placed.type, PlacedLightType::Point);
    EXPECT_TRUE(placed.visible);
    // The light is raised 50 above the player, from 20 to 70 on the second axis; the other two
    // coordinates are kept.
    EXPECT_EQ(placed.position, (std::array<float, 3>{10.0f, 70.0f, 30.0f}));
    // The yaw is the player's 90 and the pitch is tilted to -30.
    EXPECT_EQ(placed.rotation, (std::array<float, 3>{90.0f, -30.0f, 0.0f}));
    EXPECT_FALSE(placed.castShadows);
    EXPECT_EQ(placed.radius, 300.0f);
    EXPECT_EQ(placed.range, 300.0f);

    // Without a player position the light sits at the origin, and the rotation is zero too, so the
    // downward tilt belongs only to the placed case.
    const PlacedLight origin = NewPlacedLight({}, std::nullopt);
    EXPECT_EQ(origin.position, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(origin.rotation, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

TEST(EnvironmentPanelRules, NamesAreCutOnCharacterBoundaries) {
    const std::string ascii62(62, 'a');
    const std::string twoByte = "\xC3\xA9";  // é
    struct Row {
        std::string name;
        std::string cut;
    };
    // The limit is 64 bytes, not characters. 62 letters and " copy" make 67 bytes and lose the
    // last three; the three-byte sign with 62 letters makes 65 and loses one. A character that
    // would cross the limit is dropped whole, so a result can be shorter than 64.
    const std::vector<Row> rows = {
        {ascii62 + " copy", ascii62 + " c"},
        {std::string(64, 'b'), std::string(64, 'b')},
        {std::string(63, 'c') + twoByte, std::string(63, 'c')},  // é would span bytes 64 and 65
        {std::string(62, 'd') + twoByte + "x", std::string(62, 'd') + twoByte},
        {"\xE2\x82\xAC" + std::string(62, 'e'), "\xE2\x82\xAC" + std::string(61, 'e')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CutLightName(row.name), row.cut);
        EXPECT_LE(CutLightName(row.name).size(), 64u);
    }

    PlacedLight light;
    light.id = 5;
    light.name = ascii62;
    light.castShadows = true;
    const std::vector<PlacedLight> lights{light};
    // The name of 62 bytes grows by the copy's suffix and is cut back to 64. The id is chosen
    // anew, 5 giving 6, while settings such as the shadow flag are taken over, although a new
    // light starts without shadows.
    const PlacedLight copy = DuplicatePlacedLight(lights, light);
    EXPECT_EQ(copy.name.size(), 64u);
    EXPECT_EQ(copy.id, 6u);
    EXPECT_TRUE(copy.castShadows);
}

TEST(EnvironmentPanelRules, MissingSelectionFallsBackToTheFirstLight) {
    const std::vector<PlacedLight> lights = LightsWithIds({4, 9, 2});
    EXPECT_EQ(SelectedOrFirstLightId(lights, 9), 9u);
    // The first light is the first in the list, not the one with the lowest id: 4 is chosen
    // although 2 is present.
    EXPECT_EQ(SelectedOrFirstLightId(lights, 5), 4u);
    EXPECT_EQ(SelectedOrFirstLightId(lights, 0), 4u);
    // An empty list gives 0, even though an id was asked for.
    EXPECT_EQ(SelectedOrFirstLightId({}, 9), 0u);
}

TEST(EnvironmentPanelRules, TabsFollowSceneAndSlotChangesOnce) {
    // One draw: the scene and active slot it sees, an optional request made during it, and the
    // selection expected before the draw is finished.
    struct Step {
        std::optional<std::uint16_t> scene;
        std::uint8_t active;
        std::optional<std::uint8_t> request;  // a create, copy or remove during the draw
        bool select;
        std::uint8_t pending;
    };
    // Consecutive draws of one tab.
    const std::vector<Step> steps = {
        {0x51, 1, std::nullopt, true, 1},  // first scene: its active slot in front
        {0x51, 1, std::nullopt, false, 1},
        {0x51, 0, std::nullopt, true, 0},  // the runtime changed slot
        {0x52, 0, std::nullopt, true, 0},  // another scene
        {0x52, 0, 1, true, 1},             // create or copy brings Night forward
        {0x52, 1, std::nullopt, true, 1},  // the runtime followed: the slot change is seen once
        {0x52, 1, 0, true, 0},             // remove brings Day forward
        {0x52, 0, std::nullopt, true, 0},
        {0x52, 0, std::nullopt, false, 0},
    };
    // Lives across all steps. A new object for each step would make every draw look like the first
    // one of a scene.
    EnvironmentTabSync sync;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        SCOPED_TRACE(index);
        const Step& step = steps[index];
        // The order is that of a draw: take in scene and slot, let a request override the result,
        // read the selection, then finish.
        SyncEnvironmentTabs(sync, step.scene, step.active);
        if (step.request) {
            // A request names a tab before the runtime has changed slot. In the fifth step the
            // slot is still 0 and tab 1 is selected; the sixth sees slot 1 and selects it again as
            // an ordinary slot change.
            RequestEnvironmentTab(sync, *step.request);
        }
        EXPECT_EQ(sync.pendingTabSelect, step.select);
        EXPECT_EQ(sync.pendingTab, step.pending);
        // Finishing clears the selection flag, so a tab is brought forward for one draw and the
        // user can switch freely afterwards.
        FinishEnvironmentTabs(sync, step.active);
        EXPECT_FALSE(sync.pendingTabSelect);
    }
    // A fixed scene in between clears the scene: the same day/night scene afterwards starts afresh.
    sync.lastScene.reset();
    // Scene 0x52 and slot 0 are what the last step saw, and that step selected nothing; only the
    // cleared scene makes this call select again.
    SyncEnvironmentTabs(sync, 0x52, 0);
    EXPECT_TRUE(sync.pendingTabSelect);
}

TEST(EnvironmentPanelRules, SourceLabelsWithUnknownCodesAsBase) {
    // 6 is the first code after the named ones and 255 the largest a byte holds; both must fall
    // back to the label of code 2.
    const std::vector<std::pair<std::uint8_t, std::string>> rows = {
        {0, "Scene's own"},
        {1, "Group standard"},
        {2, "Base"},
        {3, "Day result"},
        {4, "SolVane default (scene)"},
        {5, "SolVane default (group)"},
        {6, "Base"},
        {255, "Base"},
    };
    for (const auto& [code, label] : rows) {
        // Cast to int because a std::uint8_t would be printed as a character.
        EXPECT_EQ(EnvironmentSourceLabel(code), label) << int(code);
    }
}

TEST(EnvironmentPanelRules, RowsOfEachLightType) {
    using T = PlacedLightType;
    using S = PlacedLightShape;
    struct Row {
        T type;
        S shape;
        bool position, yawPitch, roll, castShadows, reach, beam, surface, disc, rectangle;
    };
    // The shape matters only for surface lights, which show either the disc radius or the
    // rectangle size. The point light is given a disc shape to show that its rows ignore it.
    const std::vector<Row> rows = {
        {T::Sun, S::Rectangle, false, true, false, false, false, false, false, false, false},
        {T::Spot, S::Rectangle, true, true, false, true, true, true, false, false, false},
        {T::Point, S::Disc, true, false, false, true, true, false, false, false, false},
        {T::Surface, S::Rectangle, true, true, true, true, false, false, true, false, true},
        {T::Surface, S::Disc, true, true, true, true, false, false, true, true, false},
        {T::Omni, S::Rectangle, true, false, false, true, true, false, false, false, false},
    };
    for (const Row& row : rows) {
        // Joins type and shape into one number for the failure message, the last digit being the
        // shape.
        SCOPED_TRACE(static_cast<int>(row.type) * 10 + static_cast<int>(row.shape));
        const PlacedLightRows shown = PlacedLightRowsFor(row.type, row.shape);
        EXPECT_EQ(shown.position, row.position);
        EXPECT_EQ(shown.yawPitch, row.yawPitch);
        EXPECT_EQ(shown.roll, row.roll);
        EXPECT_EQ(shown.castShadows, row.castShadows);
        EXPECT_EQ(shown.reach, row.reach);
        EXPECT_EQ(shown.beam, row.beam);
        EXPECT_EQ(shown.surface, row.surface);
        EXPECT_EQ(shown.discRadius, row.disc);
        EXPECT_EQ(shown.rectangleSize, row.rectangle);
    }
}

TEST(EnvironmentPanelRules, InactiveNoteNamesFourConditions) {
    using Frelk::Wexor::GraphicsPreset;
    using Frelk::Wexor::SurfaceLightingMode;
    struct Row {
        bool capable;
        SurfaceLightingMode mode;
        GraphicsPreset preset;
        bool nativeOverride;
        bool inactive;
    };
    // The first two rows are active. Each later row differs from the first in one condition, so
    // every condition must be enough on its own; the two native lighting modes count as one
    // condition and have a row each.
    const std::vector<Row> rows = {
        {true, SurfaceLightingMode::PerPixel, GraphicsPreset::Custom, false, false},
        {true, SurfaceLightingMode::PerPixelPBR, GraphicsPreset::Enhanced, false, false},
        {false, SurfaceLightingMode::PerPixel, GraphicsPreset::Custom, false, true},
        {true, SurfaceLightingMode::Native, GraphicsPreset::Custom, false, true},
        {true, SurfaceLightingMode::NativePBR, GraphicsPreset::Custom, false, true},
        {true, SurfaceLightingMode::PerPixel, GraphicsPreset::Authentic, false, true},
        {true, SurfaceLightingMode::PerPixel, GraphicsPreset::Custom, true, true},
    };
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Row& row = rows[index];
        Frelk::Wexor::GraphicsSettings settings;
        settings.Effects.SurfaceLighting = row.mode;
        settings.Preset = row.preset;
        EXPECT_EQ(EnvironmentInactive(row.capable, settings, row.nativeOverride), row.inactive) << index;
    }
}

}  // namespace
