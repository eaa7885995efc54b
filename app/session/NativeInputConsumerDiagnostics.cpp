// Controller-state reads: counts of non-zero words and the list of changes.

#include "app/session/NativeInputConsumerDiagnostics.h"

#include <nlohmann/json.hpp>

#include <array>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorA32Window {

// All five words go into a local array before any counter or last value is touched, so a read
// failing at the third address cannot mix new words with old ones.
void NativeInputConsumerDiagnostics::Observe(WexorNativeGame::NativeA32Memory& memory, std::uint32_t refreshes) {
    static constexpr std::array<std::uint32_t, 5> kAddresses{kHeldAddress, kPressedAddress, kReleasedAddress,
                                                             kRawCurrentAddress, kRawPreviousAddress};
    std::array<std::uint32_t, 5> words{};
    for (std::size_t i = 0; i < kAddresses.size(); ++i) {
        if (!memory.Read32(kAddresses[i], &words[i])) {
            ++read_failures;
            return;
        }
    }
    // The names bind by position, so their order must match kAddresses; swapping two entries in
    // one place only would silently exchange their counters.
    const auto [held, pressed, released, raw_current, raw_previous] = words;

    ++samples;
    held_frames += held != 0 ? 1 : 0;
    pressed_frames += pressed != 0 ? 1 : 0;
    released_frames += released != 0 ? 1 : 0;

    // The first successful sample counts as a change even when all five words are zero, which
    // gives the list a starting state. With held going 0, 1, 1, 0 and the rest constant, samples
    // one, two and four are listed.
    const bool changed = !has_last || held != last_held || pressed != last_pressed || released != last_released ||
                         raw_current != last_raw_current || raw_previous != last_raw_previous;
    if (changed && transitions.size() < kMaxTransitions) {
        transitions.push_back({{"host_frame", refreshes},
                               {"held", held},
                               {"pressed", pressed},
                               {"released", released},
                               {"raw_current", raw_current},
                               {"raw_previous", raw_previous}});
    }
    last_held = held;
    last_pressed = pressed;
    last_released = released;
    last_raw_current = raw_current;
    last_raw_previous = raw_previous;
    has_last = true;
}

}  // namespace WexorA32Window
