/*
 * Turns the free camera's two label timers into HUD text by appending one textured quad per
 * character to the caller's list. The state is only read: a non-zero timer shows its label, and
 * the counting down happens elsewhere. Quads already in the list stay untouched, and the returned
 * count covers just the new ones.
 */
#include "game/topscreen/camera/TopScreenFreeCameraOptionLabels.h"

#include <algorithm>
#include <array>

namespace WexorNativeGame {
namespace {

// Indexed by the invert bits: bit 0 is X, bit 1 is Y, so 3 selects "Both Inverted".
constexpr std::array<std::string_view, 4> kInversionLabels = {"Normal", "Inverted X", "Inverted Y", "Both Inverted"};
constexpr std::array<std::string_view, 7> kSpeedLabels = {"|......", ".|.....", "..|....", "...|...",
                                                          "....|..", ".....|.", "......|"};
constexpr wexor::ui::UiPrimitiveRole kLabelRole = 19;
constexpr std::uint32_t kLabelOwner = 0x005D024C;

}  // namespace

std::size_t AppendOptionLabel(std::string_view text, float y, std::vector<wexor::ui::UiPrimitive>& list) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        wexor::ui::UiPrimitive primitive;
        primitive.subsystem = wexor::ui::UiSubsystem::GameplayHud;
        primitive.role = kLabelRole;
        primitive.owner_address = kLabelOwner;
        primitive.descriptor_address = 0;
        primitive.source_quad = static_cast<std::uint32_t>(i);
        primitive.texture.key = std::string(kTopScreenCameraOptionGlyphs);
        primitive.destination = {10.0f + 6.0f * static_cast<float>(i), y, 6.0f, 10.0f};
        // The byte value picks the cell: 'N' is 78, so column 14, row 4. Only 6 × 10 pixels of it
        // are sampled, matching the quad's size.
        primitive.uv = {static_cast<float>(c % 16) / 16.0f, static_cast<float>(c / 16) / 16.0f, 6.0f / 128.0f,
                        10.0f / 256.0f};
        primitive.color = {1.0f, 1.0f, 1.0f, 1.0f};
        primitive.layer = 30;
        primitive.visible = true;
        list.push_back(std::move(primitive));
    }
    return text.size();
}

std::size_t AppendTopScreenFreeCameraOptionPresentation(const TopScreenFreeCameraState& state,
                                                        std::vector<wexor::ui::UiPrimitive>& list) {
    std::size_t appended = 0;
    const bool inversion = state.inversionLabelTimer != 0;
    if (inversion) {
        appended += AppendOptionLabel(kInversionLabels[state.invertBits % kInversionLabels.size()], 10.0f, list);
    }
    if (state.speedLabelTimer != 0) {
        // A level past the table shows the last label: 9 becomes 6.
        const std::size_t level = std::min<std::size_t>(state.speedLevel, kSpeedLabels.size() - 1);
        appended += AppendOptionLabel(kSpeedLabels[level], inversion ? 20.0f : 10.0f, list);
    }
    return appended;
}

}  // namespace WexorNativeGame
