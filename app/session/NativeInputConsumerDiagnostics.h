#pragma once

// What the game read from its own controller state: after each host frame's refreshes, five words of
// the game's controller-state block are read from guest memory and counted, and every change is listed
// (up to 64 entries; later changes are counted but not listed). A failed read changes nothing but the
// failure count. Main thread only.

#include <cstdint>

#include "runtime/guest/common/BoxedJson.h"

namespace WexorNativeGame {
class NativeA32Memory;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeInputConsumerDiagnostics {
    // Guest addresses of the game's controller-state words.
    static constexpr std::uint32_t kHeldAddress = 0x5655A0;
    static constexpr std::uint32_t kPressedAddress = 0x5655A4;
    static constexpr std::uint32_t kReleasedAddress = 0x5655A8;
    static constexpr std::uint32_t kRawCurrentAddress = 0x565660;
    static constexpr std::uint32_t kRawPreviousAddress = 0x565664;
    static constexpr std::size_t kMaxTransitions = 64;

    std::uint64_t samples = 0;
    std::uint64_t read_failures = 0;
    std::uint64_t held_frames = 0;  // observations with a non-zero held word
    std::uint64_t pressed_frames = 0;
    std::uint64_t released_frames = 0;
    std::uint32_t last_held = 0;
    std::uint32_t last_pressed = 0;
    std::uint32_t last_released = 0;
    std::uint32_t last_raw_current = 0;
    std::uint32_t last_raw_previous = 0;
    bool has_last = false;
    // Objects {"host_frame", "held", "pressed", "released", "raw_current", "raw_previous"}.
    WexorNativeGame::BoxedJson transitions = WexorNativeGame::BoxedJson::Array();

    // refreshes: the run-wide guest refresh count, recorded as "host_frame".
    void Observe(WexorNativeGame::NativeA32Memory& memory, std::uint32_t refreshes);
};

}  // namespace WexorA32Window
