#pragma once

// The slowest frames of a run with their phase breakdown: at most Slots entries, kept in descending
// order of milliseconds. A frame that ties a held one goes behind it; a frame no slower than every
// entry of a full record is ignored, as are invalid millisecond values.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "frelk/diagnostics/FrameTimeDistribution.h"

namespace Frelk::Renderer {

template <std::size_t Phases, std::size_t Slots>
struct SlowFrameSamples {
    struct Entry {
        std::uint64_t frame = 0;
        double milliseconds = 0.0;
        std::array<double, Phases> breakdown{};  // milliseconds per phase
    };

    std::array<Entry, Slots> entries{};
    std::size_t count = 0;

    void Record(std::uint64_t frame, double milliseconds, const std::array<double, Phases>& breakdown) {
        if (!IsValidFrameMilliseconds(milliseconds)) {
            return;
        }
        const auto held_end = entries.begin() + static_cast<std::ptrdiff_t>(count);
        const auto place = std::find_if(entries.begin(), held_end, [milliseconds](const Entry& entry) {
            return entry.milliseconds < milliseconds;
        });
        if (place == held_end && count == Slots) {
            return;
        }
        // Entries behind the new one move back by one; with every slot held the last one drops out.
        const auto kept_end = count == Slots ? entries.end() - 1 : held_end;
        std::move_backward(place, kept_end, kept_end + 1);
        *place = Entry{frame, milliseconds, breakdown};
        count = std::min(count + 1, Slots);
    }
};

}  // namespace Frelk::Renderer
