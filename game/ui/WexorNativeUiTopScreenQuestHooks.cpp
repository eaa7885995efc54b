// The bridge's quest-status hooks: at three blocks of the game's quest page code they move the page's
// model, render buffer and timer counter to the wide layout and capture the B-button copies the gameplay
// presentation draws until the next quest submit. Failures are counted, never thrown: the game's own code
// at those PCs runs on either way.
#include <string>

#include "game/topscreen/hud/TopScreenHudCompositorGate.h"
#include "game/topscreen/hud/TopScreenHudScale.h"
#include "game/topscreen/hud/TopScreenQuestBButtonCopies.h"
#include "game/topscreen/hud/TopScreenQuestGeometry.h"
#include "game/topscreen/hud/TopScreenQuestModelTransforms.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kQuestDrawPc = 0x0042B9F4;
constexpr std::uint32_t kQuestRenderBufferPc = 0x0042B884;
constexpr std::uint32_t kQuestSubmitPc = 0x0042B86C;
// Holds the address of the quest page's render buffer.
constexpr std::uint32_t kQuestRenderBufferWord = 0x004FC660;

}  // namespace

bool WexorNativeUiLifecycleBridge::ApplyTopScreenGuestHook(std::uint32_t pc, std::uint32_t r0) {
    std::string error;
    switch (pc) {
        case kQuestDrawPc: {
            ++stats_.topscreen_quest_hook_calls;
            TopScreenQuestModelTransformStats transforms;
            if (!ApplyTopScreenQuestDrawModelTransform(memory_, r0, topScreenConfig_, pauseProjection_, &transforms,
                                                       &error)) {
                ++stats_.topscreen_quest_hook_failures;
                return true;
            }
            stats_.topscreen_quest_transforms += transforms.draw_moved;
            TopScreenHudCompositorGate gate;
            if (topScreenConfig_.render_hud && ReadTopScreenHudCompositorGate(memory_, &gate, &error) && gate.open &&
                !CaptureTopScreenQuestBButtonCopies(memory_, topScreenConfig_, &quest_b_button_copies, &error)) {
                ++stats_.topscreen_quest_hook_failures;
            }
            return true;
        }
        case kQuestRenderBufferPc: {
            ++stats_.topscreen_quest_hook_calls;
            std::uint32_t buffer = 0;
            if (!memory_.Read32(kQuestRenderBufferWord, &buffer) || buffer == 0) {
                ++stats_.topscreen_quest_hook_failures;
                return true;
            }
            TopScreenQuestGeometryContext context;
            if (!ReadTopScreenQuestGeometryContext(memory_, &context, &pauseProjection_, &error)) {
                ++stats_.topscreen_quest_hook_failures;
                return true;
            }
            // Another page owns the quest page's buttons: the game's layout stays.
            if (context.any_page_open) return true;
            context.hud_scale = static_cast<float>(topScreenConfig_.hud_scale);
            context.hud_margin_x = static_cast<float>(topScreenConfig_.hud_margin_x);
            context.hud_margin_y = static_cast<float>(topScreenConfig_.hud_margin_y);
            const TopScreenButtonGroupPlacement placement = ResolveTopScreenButtonGroupPlacement(topScreenConfig_);
            context.group_size = placement.group_size;
            context.group_offset_x = placement.group_offset_x;
            context.group_offset_y = placement.group_offset_y;
            TopScreenQuestRenderBufferStats bufferStats;
            if (!TransformTopScreenQuestRenderBuffer(memory_, buffer, context, &bufferStats, &error)) {
                ++stats_.topscreen_quest_hook_failures;
                return true;
            }
            if (ApplyTopScreenTimerCounterLayout(memory_, context.hud_scale, &error)) {
                ++stats_.topscreen_quest_transforms;
            } else {
                ++stats_.topscreen_quest_hook_failures;
            }
            return true;
        }
        case kQuestSubmitPc: {
            // The quest model is moved at most once between two submits.
            pauseProjection_.model_adjusted = false;
            quest_b_button_copies.clear();
            ++stats_.topscreen_quest_hook_calls;
            TopScreenQuestModelTransformStats transforms;
            if (ApplyTopScreenQuestSubmitModelTransforms(memory_, topScreenConfig_, &transforms, &error)) {
                stats_.topscreen_quest_transforms += transforms.main_moved + transforms.children_moved;
            } else {
                ++stats_.topscreen_quest_hook_failures;
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace WexorNativeGame
