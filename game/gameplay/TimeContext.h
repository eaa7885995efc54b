#pragma once

// The time of one native simulation step as gameplay code sees it. The application's gameplay clock fills
// it once per game-state update; gameplay functions only read it. Logical frames are the game's own 30 Hz
// frames, so a step at 60 Hz covers half of one.

#include <cstdint>

namespace wexor::gameplay {

struct TimeContext {
    std::uint64_t simulation_tick = 0;      // native steps advanced since the clock was reset
    double step_seconds = 0.0;              // 1/30 at 30 Hz, 1/60 at 60 Hz
    float native_update_rate = 0.0f;        // the step's length in 60 Hz display refreshes: 2.0 or 1.0
    double previous_logical_frame = 0.0;    // logical-frame time at the start of the step
    double current_logical_frame = 0.0;     // logical-frame time at the end of the step
    std::uint64_t logical_frame_index = 0;  // floor(current_logical_frame + 1e-9)
    bool crossed_logical_frame = false;     // the step completed a whole logical frame
};

}  // namespace wexor::gameplay
