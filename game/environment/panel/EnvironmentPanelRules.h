#pragma once

// The decisions of the "Scene lights" tab, apart from its drawing: new and duplicated placed lights, the
// selection and Day/Night tab bookkeeping, the labels of source codes and which rows a light type shows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/environment/SceneEnvironmentProfile.h"
#include "game/environment/ScenePlayerPlacement.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace WexorNativeGame {

// The most placed lights the tab lets a profile hold.
inline constexpr std::size_t kEditorPlacedLightLimit = 16;

// One more than the largest id; 1 for no lights. When the largest id is the last unsigned value, the
// smallest id from 1 upward that no light uses, so that an id never wraps to 0 or repeats.
std::uint32_t NextPlacedLightId(std::span<const PlacedLight> lights);

// The light "Add light at Tavik" appends: a point light above the player facing their way, or at the
// origin when the player's placement is unknown.
PlacedLight NewPlacedLight(std::span<const PlacedLight> lights, const std::optional<ScenePlayerPlacement>& player);

// The copy "Duplicate light" appends: a new id and the name followed by " copy".
PlacedLight DuplicatePlacedLight(std::span<const PlacedLight> lights, const PlacedLight& light);

// The first `limit` bytes of `name`, shortened further to the last whole UTF-8 character, so that a cut
// never leaves half a character (which the profile's validation refuses).
std::string CutLightName(std::string_view name, std::size_t limit = kPlacedLightNameLimit);

// The selected id when a light has it, else the first light's id; 0 for no lights.
std::uint32_t SelectedOrFirstLightId(std::span<const PlacedLight> lights, std::uint32_t selected);

// The Day/Night tab bar's bookkeeping across draws.
struct EnvironmentTabSync {
    std::uint8_t pendingTab = 0;  // 0 Day, 1 Night
    bool pendingTabSelect = false;
    std::optional<std::uint16_t> lastScene;
    std::uint8_t lastActiveTab = 0;
};

// Requests the runtime's active slot in front when the scene differs from the last draw's, or the active
// slot from the one recorded after it.
void SyncEnvironmentTabs(EnvironmentTabSync& sync, std::optional<std::uint16_t> scene, std::uint8_t activeSlot);
// Requests `slot` in front on the next draw (after a create, copy or remove).
void RequestEnvironmentTab(EnvironmentTabSync& sync, std::uint8_t slot);
// After the tab bar: the request is done, and the runtime's active slot is remembered.
void FinishEnvironmentTabs(EnvironmentTabSync& sync, std::uint8_t activeSlot);

// The name of a profile source code; any unknown code reads "Base".
const char* EnvironmentSourceLabel(std::uint8_t source);

// Which of the placed-light editor's rows a type (and a surface's shape) shows.
struct PlacedLightRows {
    bool position = false;  // "Position" and "Move to Tavik"
    bool yawPitch = false;  // "Yaw", "Pitch", "Face Tavik's direction" and the direction help
    bool roll = false;
    bool castShadows = false;  // enabled; a sun shows the box unchecked and disabled
    bool reach = false;        // the radius as reach
    bool beam = false;
    bool surface = false;  // shape, two-sided, spread, surface reach
    bool discRadius = false;
    bool rectangleSize = false;
};
PlacedLightRows PlacedLightRowsFor(PlacedLightType type, PlacedLightShape shape);

// Whether the "Inactive" note shows: the surface-lighting capability missing, a lighting model other than
// the per-pixel ones, the Authentic preset or the native presentation override on.
bool EnvironmentInactive(bool capable, const Frelk::Wexor::GraphicsSettings& settings, bool nativeOverride);

}  // namespace WexorNativeGame
