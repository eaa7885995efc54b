#pragma once

// The run summary's frame-time figures of one frame-time histogram: its quantiles, read as the upper edge
// of the bucket that holds them, and the "frame_times" object of the benchmark window.

#include <optional>

#include <nlohmann/json.hpp>

namespace Frelk::Renderer {
struct FrameTimeDistribution;
}

namespace WexorA32Window {

// The upper edge in milliseconds of the bucket holding fraction `q` of the samples (the first bucket whose
// running count reaches ceil(samples * q)), lowered to the largest sample; the largest sample when that is
// the overflow bucket; none without samples.
std::optional<double> FrameTimeUpperQuantileMs(const Frelk::Renderer::FrameTimeDistribution& distribution, double q);

// The 11-member "frame_times" object; null without a distribution or without samples.
nlohmann::ordered_json BuildFrameTimesSection(const Frelk::Renderer::FrameTimeDistribution* distribution);

}  // namespace WexorA32Window
