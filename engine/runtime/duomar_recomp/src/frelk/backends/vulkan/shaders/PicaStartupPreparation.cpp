/*
 * Runs a prepare callback over a list of program parts, either on the calling thread or on worker
 * threads, and reports how far that has come. Both ways count finished parts in the caller's
 * PicaPreparationProgress, from which Status derives what is ready. The serial way throws at the
 * first failure; the workers count failures and carry on with the remaining parts.
 */
#include "frelk/backends/vulkan/shaders/PicaStartupPreparation.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Frelk::RendererDuomar {
namespace {

// Shared by the workers of one run; the last holder frees the parts.
struct WorkerShare {
    std::vector<PicaStartupProgramPart> parts;
    PreparePicaPart prepare;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> remaining{0};
    std::atomic<std::uint64_t> failures{0};
};

void PrintEnd(std::size_t parts, std::uint64_t failures, std::uint32_t sampleCount,
              PicaPreparationClock::time_point start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(PicaPreparationClock::now() - start);
    std::fprintf(stderr, "KESTROWE_NATIVE_PROGRAM_PREPARATION_END parts=%zu failures=%zu samples=%u ns=%llu\n", parts,
                 static_cast<std::size_t>(failures), sampleCount, static_cast<unsigned long long>(elapsed.count()));
}

// Turns an exception into false: one that left a worker's thread function would end the process,
// and the serial path throws its own error instead.
bool PrepareQuietly(const PreparePicaPart& prepare, const PicaStartupProgramPart& part) {
    try {
        return prepare(part);
    } catch (...) {
        return false;
    }
}

}  // namespace

// Half the hardware threads, capped at 9, less one: 4 gives 1, 8 gives 3, 16 gives 7, 18 or more
// give 8. Anything below 4, 0 included, gives 1.
std::uint32_t PicaPreparationWorkerCount(unsigned hardwareThreads) {
    if (hardwareThreads < 4) {
        return 1;
    }
    return std::min(hardwareThreads / 2, 9u) - 1;
}

void LowerPicaPreparationThreadPriority() {}

PicaPreparationStatus PicaPreparationProgress::Status(bool upscalerReady) const {
    PicaPreparationStatus status;
    status.total_programs = total.load();
    const std::uint64_t done = prepared.load();
    // Only the reported count is capped at the total; a total of 0 is ready at once.
    status.prepared_programs = std::min(done, status.total_programs);
    status.programs_ready = done >= status.total_programs;
    status.upscaler_ready = upscalerReady;
    return status;
}

void PreparePicaPartsInOrder(const std::vector<PicaStartupProgramPart>& parts, const PreparePicaPart& prepare,
                             PicaPreparationProgress& progress, std::uint32_t sampleCount,
                             PicaPreparationClock::time_point start) {
    for (const PicaStartupProgramPart& part : parts) {
        if (!PrepareQuietly(prepare, part)) {
            throw std::runtime_error("native program preparation failed");
        }
        progress.prepared.fetch_add(1);
    }
    PrintEnd(parts.size(), 0, sampleCount, start);
}

void StartPicaPreparationWorkers(std::vector<PicaStartupProgramPart> parts, PreparePicaPart prepare,
                                 PicaPreparationProgress& progress, std::uint32_t sampleCount,
                                 PicaPreparationClock::time_point start, std::uint32_t workers,
                                 std::vector<std::thread>& threads) {
    auto share = std::make_shared<WorkerShare>();
    // Read before the move below takes the parts away.
    share->remaining.store(parts.size());
    share->parts = std::move(parts);
    share->prepare = std::move(prepare);
    for (std::uint32_t worker = 0; worker < workers; ++worker) {
        // progress is held by reference and must outlive the threads; share is copied into each
        // lambda.
        threads.emplace_back([share, &progress, sampleCount, start] {
            LowerPicaPreparationThreadPriority();
            const std::size_t count = share->parts.size();
            // Each index goes to one worker, and a worker ends at its first index past the end.
            for (std::uint64_t index = share->next.fetch_add(1); index < count; index = share->next.fetch_add(1)) {
                if (!PrepareQuietly(share->prepare, share->parts[index])) {
                    share->failures.fetch_add(1);
                }
                // A failed part counts too, so a failure does not keep programs_ready false.
                progress.prepared.fetch_add(1);
                // fetch_sub returns the old value, so one worker alone sees 1, after all failures
                // were added.
                if (share->remaining.fetch_sub(1) == 1) {
                    PrintEnd(count, share->failures.load(), sampleCount, start);
                }
            }
        });
    }
}

}  // namespace Frelk::RendererDuomar
