/*
 * Rewrites the y of one quad's four vertices directly in guest memory, so that the quad spans 48
 * units from a top chosen by the scene's HUD mode. All reads and the writability checks come
 * before the first write, and only y changes. Running it again on its own result gives the same
 * positions.
 */
#include "game/topscreen/hud/TopScreenNativeTouchQuad28Layout.h"

#include <algorithm>
#include <array>
#include <bit>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kSceneWord = 0x005043E0;
constexpr std::uint32_t kTouchRenderer = 0x0050AF38;
constexpr std::uint32_t kTouchButton = 0x0050AF68;
constexpr std::uint32_t kRendererPositions = 0x0C;
constexpr std::uint32_t kSceneHudMode = 0x2DD4;
constexpr std::uint32_t kMinimumQuads = 92;
// The y of the four vertices of quad 28 in the position stream (quads of four (x, y, z) vertices).
constexpr std::array<std::uint32_t, 4> kQuad28Ys = {0x544, 0x550, 0x55C, 0x568};
constexpr float kPanelHeight = 48.0f;

}  // namespace

bool ApplyTopScreenNativeTouchQuad28Layout(NativeA32Memory& memory, TopScreenNativeTouchQuad28LayoutStats* stats,
                                           std::string* error) {
    std::uint32_t renderer = 0;
    std::uint32_t touchButton = 0;
    if (!memory.Read32(kTouchRenderer, &renderer) || !memory.Read32(kTouchButton, &touchButton)) {
        return Fail(error, "cannot read native TopScreen touch-quad owner");
    }
    // Reports success with cleared stats, keeping only the renderer address, which may be zero.
    const auto untouched = [&] {
        if (stats != nullptr) {
            *stats = {false, false, renderer, 0.0f, 0.0f};
        }
        return true;
    };
    if (renderer == 0 || touchButton == 0) {
        return untouched();
    }
    std::uint32_t count = 0;
    std::uint32_t positions = 0;
    if (!memory.Read32(renderer, &count) || !memory.Read32(renderer + kRendererPositions, &positions)) {
        return Fail(error, "cannot read native TopScreen touch-quad renderer");
    }
    if (count < kMinimumQuads || positions == 0) {
        return untouched();
    }
    std::uint32_t scene = 0;
    if (!memory.Read32(kSceneWord, &scene)) {
        return Fail(error, "cannot read native TopScreen touch-quad PlayState owner");
    }
    std::uint16_t hudMode = 0;
    if (scene != 0 && !memory.Read16(scene + kSceneHudMode, &hudMode)) {
        return Fail(error, "cannot read native TopScreen touch-quad HUD mode");
    }
    // The quad then spans 3 to 51 with a nonzero HUD mode, and 11 to 59 with a zero mode or no
    // scene.
    const float top = scene != 0 && hudMode != 0 ? 3.0f : 11.0f;
    std::array<float, 4> ys{};
    // A quad takes 4 × 12 = 48 bytes, so the first y lies at 28 × 48 + 4 = 1348 = 0x544 and each
    // further one 12 bytes on.
    for (std::size_t i = 0; i < ys.size(); ++i) {
        std::uint32_t bits = 0;
        if (!memory.Read32(positions + kQuad28Ys[i], &bits)) {
            return Fail(error, "cannot read native TopScreen touch-quad vertices");
        }
        ys[i] = std::bit_cast<float>(bits);
    }
    // Checked for all four before any is written, so that an unwritable vertex is found while the
    // quad is still whole.
    for (const std::uint32_t offset : kQuad28Ys) {
        if (!memory.IsWritable(positions + offset, 4)) {
            return Fail(error, "cannot write native TopScreen touch-quad vertices");
        }
    }
    // The split at the middle keeps each vertex on its own edge whatever order the game stores
    // them in. With y values 20, 20, 68 and 68 the middle is 44, so the first two go to the top
    // and the others to the bottom.
    const auto [lowest, highest] = std::minmax_element(ys.begin(), ys.end());
    const float middle = (*lowest + *highest) * 0.5f;
    for (std::size_t i = 0; i < ys.size(); ++i) {
        const float y = ys[i] < middle ? top : top + kPanelHeight;
        if (!memory.Write32(positions + kQuad28Ys[i], std::bit_cast<std::uint32_t>(y))) {
            return Fail(error, "cannot write native TopScreen touch-quad vertices");
        }
    }
    // Filled in only once all four writes succeeded; a failure leaves the caller's stats as they
    // were.
    if (stats != nullptr) {
        *stats = {true, true, renderer, top, top + kPanelHeight};
    }
    return true;
}

}  // namespace WexorNativeGame
