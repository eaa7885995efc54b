#pragma once

// "compiled_functions": which kinds of compiled guest code were on, the entry points each covers, the
// hand-written and whole-program counters, the most-called external targets of the whole-program code,
// the mass-compilation tier (always empty here) and the typed gameplay replacements' counters. All 221
// members are written on every run.

#include <cstddef>
#include <span>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {
struct WexorWholeAotExternalTarget;
}

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;

// The targets' sampled time is one call in 64, so it is scaled by 64 on its way to seconds.
inline constexpr double kWholeAotExternalTargetSecondsPerSampledNanosecond = 6.4e-8;
inline constexpr std::size_t kWholeAotExternalTargetLimit = 64;

// One object per target, in the given order.
nlohmann::ordered_json BuildWholeAotExternalTargets(
    std::span<const WexorNativeGame::WexorWholeAotExternalTarget> targets);

// Reads the process-wide statistics: the compiled-function counters, at most 64 external targets, the typed
// gameplay counters and the mass-compilation counters, in that order.
nlohmann::ordered_json BuildCompiledFunctionsSection(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
