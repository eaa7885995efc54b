/*
 * Lays the magic meter out as four parallel arrays and appends one primitive per index. The arrays
 * must keep the same order, because the index pairs each position with its size and texels and
 * also tells the fill, index 3, from the frame.
 */
#include "game/topscreen/hud/TopScreenMagicMeterGeometry.h"

#include "game/ui_model/content/UiHudContent.h"

namespace WexorNativeGame {
namespace {

struct MeterLength {
    float body = 0.0f;
    float right_cap = 0.0f;
    float full_fill = 0.0f;
    float full_magic = 0.0f;
};

constexpr MeterLength kSmallMeter{49.5f, 60.5f, 58.5f, 48.0f};
constexpr MeterLength kLargeMeter{111.0f, 122.0f, 120.0f, 96.0f};

// A flag whose content is not valid counts as clear, so the meter then stays hidden or small.
bool IsSet(const wexor::ui::UiContentValue<std::uint8_t>& flag) {
    return flag.IsValid() && flag.value != 0;
}

}  // namespace

TopScreenMagicMeterGeometry BuildTopScreenMagicMeterGeometry(const wexor::ui::UiHudMagicContent& magic,
                                                             std::uint16_t heartCapacity) {
    TopScreenMagicMeterGeometry geometry;
    geometry.visible =
        magic.amount.IsValid() && magic.capacity.IsValid() && magic.byte_46.IsValid() && IsSet(magic.acquired);
    const MeterLength& length = IsSet(magic.extended) ? kLargeMeter : kSmallMeter;
    // More than ten hearts take a second row.
    const float y = heartCapacity > 160 ? 25.5f : 15.75f;
    const auto amount = static_cast<float>(static_cast<std::int8_t>(magic.amount.value));
    // An amount of 24 in the small meter gives 58.5 × 24 / 48 = 29.25.
    const float fill = length.full_fill * amount / length.full_magic;
    // Filled in even when the meter is hidden; the append step is what honours `visible`.
    geometry.positions = {{{5.0f, y}, {11.0f, y}, {length.right_cap, y}, {6.5f, y + 1.5f}}};
    geometry.sizes = {{{6.0f, 6.0f}, {length.body, 6.0f}, {6.0f, 6.0f}, {fill, 3.0f}}};
    geometry.atlas_positions = {{{136.0f, 120.0f}, {142.0f, 120.0f}, {143.0f, 120.0f}, {153.0f, 120.0f}}};
    // The right cap is the left one mirrored.
    geometry.atlas_sizes = {{{8.0f, 8.0f}, {1.0f, 8.0f}, {-8.0f, 8.0f}, {6.0f, 4.0f}}};
    return geometry;
}

std::size_t AppendTopScreenMagicMeterPresentation(const TopScreenMagicMeterGeometry& geometry,
                                                  const wexor::ui::UiTextureIdentity& texture,
                                                  std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (IsTopScreenHudTextureEmpty(texture) || !geometry.visible) {
        return 0;
    }
    for (std::size_t i = 0; i < geometry.positions.size(); ++i) {
        TopScreenHudPrimitiveFill fill;
        // The HUD scale pass finds the meter by these two roles when it applies the magic bar
        // offset, so both must change together.
        fill.role = i == 3 ? 3 : 2;
        fill.source_quad = static_cast<std::uint32_t>(i);
        fill.destination = {geometry.positions[i][0], geometry.positions[i][1], geometry.sizes[i][0],
                            geometry.sizes[i][1]};
        fill.uv = TopScreenHudAtlasUv(geometry.atlas_positions[i][0], geometry.atlas_positions[i][1],
                                      geometry.atlas_sizes[i][0], geometry.atlas_sizes[i][1]);
        fill.layer = 11;
        AppendTopScreenHudPrimitive(primitives, texture, fill);
    }
    return geometry.positions.size();
}

}  // namespace WexorNativeGame
