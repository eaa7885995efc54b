#pragma once

// The run summary's "benchmark_window" object: the warm-up, the CPU ledger of the main thread, the
// pre-backend CPU budget, the whole-frame times, the window's host time and rate and the pacing switches.

#include <nlohmann/json.hpp>

namespace Frelk::Renderer {
struct FrameTimeDistribution;
}

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;

// Mean of a distribution in milliseconds, 0 without samples.
double FrameTimeMeanMs(const Frelk::Renderer::FrameTimeDistribution& distribution);

// The window's host time: last measured frame end minus window start, 0 before a frame was measured.
double BenchmarkWindowHostSeconds(const NativeA32WindowSummaryInputs& inputs);

// 14 members. `vsync` is the graphics settings' VSync switch and `hostSeconds` the window's host time,
// both taken once before the document is built. Missing sources give their absent values: no measured
// frames, zero phase times, a switch that is off.
nlohmann::ordered_json BuildBenchmarkWindowSection(const NativeA32WindowSummaryInputs& inputs, bool vsync,
                                                   double hostSeconds);

}  // namespace WexorA32Window
