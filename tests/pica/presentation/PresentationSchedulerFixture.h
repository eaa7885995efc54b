/*
 * Runs synthetic work through a scheduler into a backend that records its calls as text, which
 * tests compare with the text built by the helpers here. The scheduler, the recorder and the error
 * string last for one test, so counters and executed draw ids build up over its runs. Presentation
 * 1 is already begun; repeating a draw id in one namespace takes a new BeginPresentation.
 */
#pragma once

// A scheduler, a recording backend and helpers that spell the backend calls the scheduler is expected to
// make for synthetic work (see PresentationWorkBuilder.h).

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "runtime/pica/presentation/WexorPicaPresentationScheduler.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {

using Kind = WexorNativeGame::WexorPicaPresentationExecutionKind;

inline std::string PublishCall() {
    return CallText("PublishPicaCompositionSequence", 5u);
}
inline std::string DrawCall(std::uint64_t id, std::uint64_t namespaceId = 2) {
    return CallText("SubmitPicaDraw", id, namespaceId);
}
inline std::string PrepareCall(std::uint64_t id, std::uint64_t namespaceId = 2) {
    return CallText("PreparePicaSequenceDraw", id, namespaceId);
}
inline std::string FillCall(std::uint64_t beforeDrawId) {
    const auto fill = SyntheticFill(beforeDrawId);
    return CallText("SubmitPicaMemoryFill", fill.start_physical_address, fill.end_physical_address);
}
// In the tests' work a transfer after draw n has completion id 100 + n, and the scanout has 1000.
inline std::string TransferCall(std::uint64_t completionId) {
    return CallText("SubmitPicaDisplayTransfer", completionId);
}

class PresentationSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { scheduler.BeginPresentation(1); }

    bool Run(const SyntheticWork& work, std::uint64_t namespaceId = 2, Kind kind = Kind::CurrentFrame,
             bool present = false) {
        error.clear();
        return scheduler.Execute(backend, work.Sample(), namespaceId, kind, present, &error);
    }

    WexorNativeGame::WexorPicaPresentationScheduler scheduler;
    RecordingPicaRenderBackend backend;
    std::string error;
};

}  // namespace wexor::test
