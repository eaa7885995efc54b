/*
 * Holds the panel's decisions as plain functions over values, with no drawing and no state of
 * their own. The light functions work on the list they are given and return an id or a new light,
 * leaving it to the caller to append. The tab functions share one EnvironmentTabSync and rely on
 * an order within a draw: SyncEnvironmentTabs before the tab bar, FinishEnvironmentTabs after it.
 */
#include "game/environment/panel/EnvironmentPanelRules.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

namespace WexorNativeGame {

namespace {

// Indexed by the source code. The panel passes a cast SceneEnvironmentSource, so the order has to
// follow that enumeration's values.
constexpr std::array<const char*, 6> kSourceLabels{"Scene's own", "Group standard",          "Base",
                                                   "Day result",  "SolVane default (scene)", "SolVane default (group)"};

constexpr float kPlacementRise = 50.0f;
constexpr float kNewLightPitch = -30.0f;
constexpr float kNewLightReach = 300.0f;

}  // namespace

// Ids 3 and 7 give 8. With 1, 2 and 4,294,967,295 in use the search returns 3; it ends because n
// lights can occupy at most n of the ids from 1 to n + 1.
std::uint32_t NextPlacedLightId(std::span<const PlacedLight> lights) {
    std::uint32_t largest = 0;
    for (const PlacedLight& light : lights) {
        largest = std::max(largest, light.id);
    }
    if (largest < std::numeric_limits<std::uint32_t>::max()) {
        return largest + 1;
    }
    std::unordered_set<std::uint32_t> used;
    for (const PlacedLight& light : lights) {
        used.insert(light.id);
    }
    std::uint32_t id = 1;
    while (used.contains(id)) {
        ++id;
    }
    return id;
}

PlacedLight NewPlacedLight(std::span<const PlacedLight> lights, const std::optional<ScenePlayerPlacement>& player) {
    PlacedLight light;
    light.id = NextPlacedLightId(lights);
    light.name = "Light " + std::to_string(light.id);
    light.type = PlacedLightType::Point;
    light.visible = true;
    light.color = {1.0f, 1.0f, 1.0f};
    light.intensity = 1.0f;
    if (player) {
        light.position = {player->position[0], player->position[1] + kPlacementRise, player->position[2]};
        light.rotation = {player->yawDegrees, kNewLightPitch, 0.0f};
    } else {
        light.position = {0.0f, 0.0f, 0.0f};
        light.rotation = {0.0f, 0.0f, 0.0f};
    }
    light.castShadows = false;
    // Fields that a point light does not use are filled in too, so a light switched to another
    // type starts with usable values. Spot, point and omni lights take their reach from radius, a
    // surface from range.
    light.radius = kNewLightReach;
    light.width = 100.0f;
    light.height = 100.0f;
    light.shape = PlacedLightShape::Rectangle;
    light.twoSided = false;
    light.spread = 180.0f;
    light.beamAngle = 45.0f;
    light.beamSoftness = 0.2f;
    light.range = kNewLightReach;
    return light;
}

PlacedLight DuplicatePlacedLight(std::span<const PlacedLight> lights, const PlacedLight& light) {
    PlacedLight copy = light;
    copy.id = NextPlacedLightId(lights);
    // The suffix counts towards the name limit, so a name already at the limit is copied
    // unchanged.
    copy.name = CutLightName(light.name + " copy");
    return copy;
}

std::string CutLightName(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) {
        return std::string(name);
    }
    // name[end] is the first byte left out, and it exists because the name is longer than the
    // limit. For "abcé" (61 62 63 C3 A9) and a limit of 4 it is A9, a continuation byte, so the
    // cut moves back to 3 and leaves "abc".
    std::size_t end = limit;
    // Back off over continuation bytes (10xxxxxx) to the start of the character the cut falls in.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0u) == 0x80u) {
        --end;
    }
    return std::string(name.substr(0, end));
}

std::uint32_t SelectedOrFirstLightId(std::span<const PlacedLight> lights, std::uint32_t selected) {
    if (lights.empty()) {
        return 0;
    }
    const bool found = std::any_of(lights.begin(), lights.end(),
                                   [selected](const PlacedLight& light) { return light.id == selected; });
    return found ? selected : lights.front().id;
}

void SyncEnvironmentTabs(EnvironmentTabSync& sync, std::optional<std::uint16_t> scene, std::uint8_t activeSlot) {
    // On the first draw lastScene is empty, so a known scene differs from it and the active slot
    // is requested.
    if (sync.lastScene != scene) {
        RequestEnvironmentTab(sync, activeSlot);
        sync.lastScene = scene;
    }
    if (activeSlot != sync.lastActiveTab) {
        RequestEnvironmentTab(sync, activeSlot);
    }
}

void RequestEnvironmentTab(EnvironmentTabSync& sync, std::uint8_t slot) {
    sync.pendingTab = slot;
    sync.pendingTabSelect = true;
}

void FinishEnvironmentTabs(EnvironmentTabSync& sync, std::uint8_t activeSlot) {
    sync.pendingTabSelect = false;
    // Without this, the next SyncEnvironmentTabs would take a tab the user has just chosen for a
    // change by the runtime and request it again.
    sync.lastActiveTab = activeSlot;
}

const char* EnvironmentSourceLabel(std::uint8_t source) {
    return source < kSourceLabels.size() ? kSourceLabels[source] : "Base";
}

PlacedLightRows PlacedLightRowsFor(PlacedLightType type, PlacedLightShape shape) {
    PlacedLightRows rows;
    const bool sun = type == PlacedLightType::Sun;
    const bool surface = type == PlacedLightType::Surface;
    rows.position = !sun;
    rows.yawPitch = sun || type == PlacedLightType::Spot || surface;
    rows.roll = surface;
    rows.castShadows = !sun;
    rows.reach = type == PlacedLightType::Spot || type == PlacedLightType::Point || type == PlacedLightType::Omni;
    rows.beam = type == PlacedLightType::Spot;
    rows.surface = surface;
    // The shape matters for surfaces alone, and anything but a disc gets the width and height
    // rows.
    rows.discRadius = surface && shape == PlacedLightShape::Disc;
    rows.rectangleSize = surface && shape != PlacedLightShape::Disc;
    return rows;
}

bool EnvironmentInactive(bool capable, const Frelk::Wexor::GraphicsSettings& settings, bool nativeOverride) {
    using Frelk::Wexor::SurfaceLightingMode;
    const SurfaceLightingMode mode = settings.Effects.SurfaceLighting;
    const bool modern = mode == SurfaceLightingMode::PerPixel || mode == SurfaceLightingMode::PerPixelPBR;
    return !capable || !modern || settings.Preset == Frelk::Wexor::GraphicsPreset::Authentic || nativeOverride;
}

}  // namespace WexorNativeGame
