#pragma once

// The run summary written at the end of a scripted or benchmark run. The inputs name what the summary
// reads (none of it is changed); this build writes no summary.

struct WexorNativeGameLaunch;

namespace WexorNativeGame {
struct NativeFrameRateContract;
class NativePresentationScheduler;
class NativeFrameRatePolicy;
class NativeTemporalEventLedger;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeHostFrameStats;

struct NativeA32WindowSummaryInputs {
    const WexorNativeGameLaunch* launch = nullptr;
    const WexorNativeGame::NativeFrameRateContract* frameRateContract = nullptr;
    const WexorNativeGame::NativePresentationScheduler* presentationScheduler = nullptr;
    const WexorNativeGame::NativeFrameRatePolicy* frameRatePolicy = nullptr;
    const WexorNativeGame::NativeTemporalEventLedger* temporalLedger = nullptr;
    const NativeHostFrameStats* hostFrameStats = nullptr;
};

void WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
