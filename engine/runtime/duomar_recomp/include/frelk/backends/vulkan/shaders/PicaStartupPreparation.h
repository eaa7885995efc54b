#pragma once
// Runs the start-up preparation of program parts, on the calling thread or on background workers that
// take parts by an atomic counter so long and short pipelines balance. The counts it advances may be read
// from any thread at any time; the prepared count is clamped to the total when read.
//
// In order: the first part that fails (answers false or throws) ends the run with std::runtime_error
// "native program preparation failed". In the background a failed part is only counted and the prepared
// count still advances, so a waiting screen always completes. Whoever finishes the last part prints the
// end trace with the failure count. The caller joins the threads it is handed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "frelk/backends/vulkan/shaders/PicaStartupProgramParts.h"
#include "frelk/interfaces/PicaProgramPreparationBackend.h"

namespace Frelk::RendererDuomar {

// Leaves at least half the hardware threads to the game: 1 below 4 threads, else min(threads / 2, 9) - 1.
std::uint32_t PicaPreparationWorkerCount(unsigned hardwareThreads);

// Asks for a lower priority of the calling preparation worker; this platform keeps the default.
void LowerPicaPreparationThreadPriority();

struct PicaPreparationProgress {
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> prepared{0};

    void Begin(std::uint64_t parts) {
        prepared.store(0);
        total.store(parts);
    }
    PicaPreparationStatus Status(bool upscalerReady) const;
};

// A renderer's start-up preparation: the progress its status reads, the worker threads a background run
// started (the owner joins them before this goes down) and the queue that prepares programs in the
// background (null when the preparation is synchronous).
struct PicaStartupPreparationState {
    PicaPreparationProgress preparationProgress_;
    std::vector<std::thread> preparationThreads_;
    std::unique_ptr<PicaPreparationQueue> preparationQueue_;
};

using PreparePicaPart = std::function<bool(const PicaStartupProgramPart&)>;
using PicaPreparationClock = std::chrono::steady_clock;

void PreparePicaPartsInOrder(const std::vector<PicaStartupProgramPart>& parts, const PreparePicaPart& prepare,
                             PicaPreparationProgress& progress, std::uint32_t sampleCount,
                             PicaPreparationClock::time_point start);

// Starts `workers` threads over the parts and appends them to `threads`; returns at once. The progress
// must outlive the threads.
void StartPicaPreparationWorkers(std::vector<PicaStartupProgramPart> parts, PreparePicaPart prepare,
                                 PicaPreparationProgress& progress, std::uint32_t sampleCount,
                                 PicaPreparationClock::time_point start, std::uint32_t workers,
                                 std::vector<std::thread>& threads);

}  // namespace Frelk::RendererDuomar
