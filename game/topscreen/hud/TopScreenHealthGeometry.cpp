/*
 * Turns health and capacity, in sixteenths, into twenty heart slots with a screen place and an
 * atlas row each, and picks one heart to beat. The append takes the values from the content
 * snapshot, clamps negative health, builds the geometry and emits one primitive per slot. The beat
 * is kept apart from the slot sizes and is applied while the primitives are made.
 */
#include "game/topscreen/hud/TopScreenHealthGeometry.h"

#include <algorithm>

#include "game/ui_model/content/UiHudContent.h"

namespace WexorNativeGame {
namespace {

constexpr float kHeartSize = 9.0f;
constexpr float kHeartAtlasX = 240.0f;
constexpr float kHeartAtlasSize = 12.0f;
// The alternate style's hearts sit 80 texels above the ordinary ones.
constexpr float kAlternateRowShift = 80.0f;
// Growth per beat index, rising in pairs of steps to 3 and falling back the same way.
constexpr std::array<float, 14> kBeat = {0.75f, 0.75f, 1.5f,  1.5f, 2.25f, 2.25f, 3.0f,
                                         3.0f,  2.25f, 2.25f, 1.5f, 1.5f,  0.75f, 0.75f};

// The atlas row of a heart holding `fill` sixteenths.
float HeartRow(int fill) {
    // Each bound belongs to the lower row: 4 gives row 96 and 5 gives row 112. Fills above 16 are
    // expected and land in the last row with the full hearts.
    if (fill <= 0) return 80.0f;
    if (fill <= 4) return 96.0f;
    if (fill <= 8) return 112.0f;
    if (fill <= 12) return 128.0f;
    return 144.0f;
}

// Rounds up, so a partly filled heart counts: 16 gives 1, 17 gives 2 and 0 gives 0.
int CeilHearts(int sixteenths) {
    return (sixteenths + 15) / 16;
}

}  // namespace

TopScreenHealthGeometry BuildTopScreenHealthGeometry(std::uint16_t health, std::uint16_t capacity, bool alternateStyle,
                                                     std::uint8_t beatIndex) {
    TopScreenHealthGeometry geometry;
    const int shown = std::min(CeilHearts(capacity), static_cast<int>(kTopScreenHeartCount));
    for (int i = 0; i < static_cast<int>(kTopScreenHeartCount); ++i) {
        const auto k = static_cast<std::size_t>(i);
        // What is left after the hearts before this one, not capped at 16: health 40 gives 40, 24,
        // 8 and then 0, which select rows 144, 144, 112 and 80.
        const int fill = std::max(static_cast<int>(health) - 16 * i, 0);
        // Ten hearts fill a row at a pitch of 12; heart 13, for example, sits at (44, 15.75).
        geometry.positions[k] =
            i < shown ? TopScreenHudPoint{8.0f + 12.0f * static_cast<float>(i % 10), i < 10 ? 6.0f : 15.75f}
                      : TopScreenHudPoint{400.0f, 400.0f};
        geometry.sizes[k] = {kHeartSize, kHeartSize};
        geometry.atlas_positions[k] = {kHeartAtlasX, HeartRow(fill) - (alternateStyle ? kAlternateRowShift : 0.0f)};
        geometry.atlas_sizes[k] = {kHeartAtlasSize, kHeartAtlasSize};
    }
    // Limited to the shown hearts, so health above the capacity cannot make a parked heart beat.
    const int withHealth = std::min(CeilHearts(health), shown);
    // Without health the last heart stays 0 and the beat 0, so the append leaves heart 0 at its
    // plain size.
    if (withHealth > 0) {
        geometry.last_heart = static_cast<std::uint8_t>(withHealth - 1);
        geometry.beat = beatIndex < kBeat.size() ? kBeat[beatIndex] : 0.0f;
    }
    return geometry;
}

std::size_t AppendTopScreenHealthPresentation(const wexor::ui::UiHudContentSnapshot& content,
                                              const wexor::ui::UiTextureIdentity& texture, std::uint8_t beatIndex,
                                              std::vector<wexor::ui::UiPrimitive>& primitives) {
    const auto& mode = content.hud_visibility_mode;
    const bool hiddenByGame = mode.IsValid() && (mode.value == 1 || mode.value == 2 || mode.value == 52);
    if (IsTopScreenHudTextureEmpty(texture) || !content.health.IsValid() || !content.health_capacity.IsValid() ||
        hiddenByGame) {
        return 0;
    }
    // Health is a signed half: below 0 no heart holds any.
    const auto signedHealth = static_cast<std::int16_t>(content.health.value);
    // The clamp must come before the unsigned cast: -1 would otherwise become 65535 and fill all
    // the hearts.
    const auto health = static_cast<std::uint16_t>(std::max<std::int16_t>(signedHealth, 0));
    const bool alternate = content.hearts_alternate.IsValid() && content.hearts_alternate.value != 0;
    const TopScreenHealthGeometry geometry =
        BuildTopScreenHealthGeometry(health, content.health_capacity.value, alternate, beatIndex);
    for (std::size_t i = 0; i < kTopScreenHeartCount; ++i) {
        // Growth is taken off the position once and added to the size twice, which keeps the heart
        // centred: a beat of 3 draws it 15 wide, starting 3 further left.
        const float grow = i == geometry.last_heart ? geometry.beat : 0.0f;
        TopScreenHudPrimitiveFill fill;
        fill.role = 1;
        // The slot index fixes the quad, so the hearts take quads 4 to 23 whatever the capacity.
        fill.source_quad = static_cast<std::uint32_t>(4 + i);
        fill.destination = {geometry.positions[i][0] - grow, geometry.positions[i][1] - grow,
                            geometry.sizes[i][0] + 2.0f * grow, geometry.sizes[i][1] + 2.0f * grow};
        fill.uv = TopScreenHudAtlasUv(geometry.atlas_positions[i][0], geometry.atlas_positions[i][1],
                                      geometry.atlas_sizes[i][0], geometry.atlas_sizes[i][1]);
        fill.layer = 10;
        AppendTopScreenHudPrimitive(primitives, texture, fill);
    }
    return kTopScreenHeartCount;
}

}  // namespace WexorNativeGame
