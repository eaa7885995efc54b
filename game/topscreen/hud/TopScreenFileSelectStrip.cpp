/*
 * Decides from guest memory whether the strip is active, builds its fixed rectangle from that flag
 * and appends it as one textured primitive. The three steps are separate calls joined by the
 * caller: the reader's result goes to the builder, and the builder's geometry to the append. The
 * reader reports failure apart from inactivity, so a false return says nothing about the strip's
 * state.
 */
#include "game/topscreen/hud/TopScreenFileSelectStrip.h"

#include <cstdint>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kFileSelectOwner = 0x005CD64C;
constexpr std::uint32_t kSceneWord = 0x005043E0;
constexpr std::uint32_t kPauseState = 0x00588E3C;
constexpr std::uint32_t kAlternateBytes[] = {0x005C3F61, 0x005C3F62};
constexpr float kShade = 0.74f;

}  // namespace

// The rectangles are filled in for an inactive strip too; the flags alone keep it from being
// drawn. The strip spans x 66 to 318 and y 212 to 240.
TopScreenFileSelectStripGeometry BuildTopScreenFileSelectStripGeometry(bool active) {
    TopScreenFileSelectStripGeometry geometry;
    geometry.visible = active;
    geometry.active = active;
    geometry.position = {66.0f, 212.0f};
    geometry.size = {252.0f, 28.0f};
    geometry.atlas_position = {0.0f, 152.0f};
    geometry.atlas_size = {289.0f, 46.0f};
    return geometry;
}

bool ReadTopScreenFileSelectStripActive(NativeA32Memory& memory, bool* out, std::string* error) {
    if (out == nullptr) {
        return Fail(error, "TopScreen file-select strip output is null");
    }
    constexpr const char* kReadFailed = "cannot read native file-select strip gate";
    std::uint32_t scene = 0;
    std::uint32_t pauseState = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    // All four values are read before any is judged, so an unreadable one is a failure even when
    // the scene word is 0. On failure the output keeps its former value.
    if (!memory.Read32(kSceneWord, &scene) || !memory.Read32(kPauseState, &pauseState) ||
        !memory.Read8(kAlternateBytes[0], &first) || !memory.Read8(kAlternateBytes[1], &second)) {
        return Fail(error, kReadFailed);
    }
    *out = scene != 0 && pauseState == 4 && first != 0 && second != 0;
    return true;
}

std::size_t AppendTopScreenFileSelectStripPresentation(const TopScreenFileSelectStripGeometry& geometry,
                                                       const wexor::ui::UiTextureIdentity& texture,
                                                       std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (IsTopScreenHudTextureEmpty(texture) || !geometry.visible || !geometry.active) {
        return 0;
    }
    TopScreenHudPrimitiveFill fill;
    fill.role = 19;
    fill.owner_address = kFileSelectOwner;
    fill.destination = {geometry.position[0], geometry.position[1], geometry.size[0], geometry.size[1]};
    // Sampled from the bottom row of the rectangle upwards.
    const wexor::ui::UiRect uv = TopScreenHudAtlasUv(geometry.atlas_position[0], geometry.atlas_position[1],
                                                     geometry.atlas_size[0], geometry.atlas_size[1]);
    // Both the start and the direction are mirrored: y 0.25 with height 0.125 starts at 0.75 and
    // runs back to 0.625. Negating the height alone would sample a different part of the texture.
    fill.uv = {uv.x, 1.0f - uv.y, uv.width, -uv.height};
    fill.color = {kShade, kShade, kShade, 1.0f};
    fill.layer = 22;
    AppendTopScreenHudPrimitive(primitives, texture, fill);
    return 1;
}

}  // namespace WexorNativeGame
