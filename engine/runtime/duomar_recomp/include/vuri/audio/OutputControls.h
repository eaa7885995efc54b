#pragma once
// Process-wide output volume and mute, written by the front end's audio settings and read by the SDL
// player's device callback once per callback.
#include <atomic>
#include <cstdint>
#include <span>

namespace Solvane {

extern std::atomic<float> OutputVolume;  // 1.0 at start
extern std::atomic<bool> OutputMuted;    // false at start

// Scales rendered samples by the current controls: muted gives silence; otherwise the volume clamped
// to 0..1, each sample keeping the integer part of gain x sample. A volume that is not a finite
// number, or a gain of exactly 1, leaves the samples as they are.
void ApplyOutputControls(std::span<std::int16_t> samples);

}  // namespace Solvane
