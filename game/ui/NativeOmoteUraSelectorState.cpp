/*
 * Takes a snapshot of the selector from guest memory by following pointers: two fixed words, then
 * the actor, then its backdrop object. Values collect in a local that is assigned to the caller's
 * struct only at the end, so a read that fails midway leaves no half-filled result.
 */
#include "game/ui/NativeOmoteUraSelectorState.h"

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kSelectorPresent = 0x005043F4;
constexpr std::uint32_t kSelectorInstance = 0x0050BB50;
constexpr std::uint32_t kBackdropObjectOffset = 0x498;
constexpr std::uint32_t kTextureImageOffset = 0x4C;

}  // namespace

bool ReadNativeOmoteUraSelectorState(NativeA32Memory& memory, NativeOmoteUraSelectorState* out) {
    if (out == nullptr) {
        return false;
    }
    NativeOmoteUraSelectorState selector;
    std::uint32_t present = 0;
    if (!memory.Read32(kSelectorPresent, &present) || !memory.Read32(kSelectorInstance, &selector.instance_address)) {
        return false;
    }
    selector.present = present != 0;
    // Without an actor the call still succeeds: the actor's fields keep their zero defaults, while
    // present reports its own word. With an actor at 0x01000000, the backdrop pointer is read at
    // 0x01000498.
    if (selector.instance_address != 0) {
        const std::uint32_t actor = selector.instance_address;
        std::uint32_t backdrop = 0;
        if (!memory.Read8(actor + 4, &selector.state) || !memory.Read8(actor + 5, &selector.selection) ||
            !memory.Read8(actor + 6, &selector.active) || !memory.Read32(actor + kBackdropObjectOffset, &backdrop)) {
            return false;
        }
        // A backdrop object that cannot be read yet only means no backdrop to recognise.
        if (backdrop != 0 && !memory.Read32(backdrop + kTextureImageOffset, &selector.backdrop_texture_address)) {
            selector.backdrop_texture_address = 0;
        }
    }
    *out = selector;
    return true;
}

}  // namespace WexorNativeGame
