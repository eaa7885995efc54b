#pragma once

// What the window session does with each item of PICA work a refresh's guest run submitted. The submission
// stream orders the items; the drain gives each its effect in the shell: a draw becomes a Vulkan draw plan
// (its snapshots move into it), is recorded raw once per pipeline, traced, judged for the single-screen
// backdrop suppression, recorded for the extended diagnostics and, unless suppressed, captured into the
// current visual frame. A plan the builder refuses names guest state the renderer cannot draw: the draw is
// skipped, counted by message and its message logged the first time, and its fills, completions and
// transfers keep their places in the stream. A memory fill and a
// display transfer reach the semantic trace and the presentation scheduler; a display transfer becomes
// the latest one of its output address and, as a texture copy, has its output range watched; completions
// raise their PICA interrupt in the guest. A completion that cannot enter the GSP relay queue ends the run
// with its message, as does the stream's refusal of unmatched work.
//
// The session owns one NativePicaDrain, which keeps its NativePicaDrainState between refreshes; each
// refresh begins with what that refresh's drain reaches, which resets the state of the current pass. The
// caller runs the pass loop: the drain takes one batch per pass and tells whether it raised an interrupt,
// so the caller knows whether the guest can wake.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/pica/plan/WexorPicaDrawPlanHeadMemo.h"
#include "runtime/pica/plan/WexorPicaDrawPlanRefusals.h"
#include "runtime/pica/recording/WexorPicaRawDrawRecorder.h"
#include "runtime/pica/plan/WexorPicaVulkanShaderSourceCache.h"
#include "runtime/pica/submission/WexorPicaSubmissionStream.h"

namespace WexorNativeGame {
class NativeA32DmrHostServices;
class NativeA32Memory;
class WexorNativePicaSubmissionQueue;
class WexorNativeUiLifecycleBridge;
class WexorPicaPhysicalMemoryView;
class WexorPicaPresentationScheduler;
class WexorPicaSemanticTraceWriter;
struct TopScreenFrontendCanvas;
}  // namespace WexorNativeGame

struct WexorNativeGameLaunch;

namespace WexorA32Window {

struct NativeHostFrameStats;
struct NativePicaDrainStats;

// The drain's state across refreshes: the batch storage every pass reuses, the last drained draw, the
// texture-copy watch list, the shader source cache every plan is built with, the plan builds refused by
// message, the plan heads kept from the last drain, and the bounded extended-diagnostics records (at most 128 draws and
// 64 display transfers, the oldest dropped first).
class NativePicaDrainState {
public:
    static constexpr std::size_t kMaxDrawRecords = 128;
    static constexpr std::size_t kMaxTransferRecords = 64;

    NativePicaDrainState();
    ~NativePicaDrainState();
    NativePicaDrainState(const NativePicaDrainState&) = delete;
    NativePicaDrainState& operator=(const NativePicaDrainState&) = delete;

    WexorNativeGame::WexorPicaSubmissionStream stream;
    std::uint64_t lastDrainedDrawId = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> textureCopyWatch;  // [start, end) guest ranges
    WexorNativeGame::WexorPicaVulkanShaderSourceCache shaderSourceCache;
    WexorNativeGame::WexorPicaDrawPlanRefusals planRefusals;
    // The plan heads of the last drain's draws by position, for draws that arrive unchanged.
    WexorNativeGame::WexorPicaDrawPlanHeadMemo planHeadMemo;

    const nlohmann::json& DrawRecords() const;
    const nlohmann::json& TransferRecords() const;
    // The run summary moves the two logs out; appending to a log left null starts a new one.
    nlohmann::json& DrawRecords();
    nlohmann::json& TransferRecords();
    void AppendDrawRecord(nlohmann::json record);
    void AppendTransferRecord(nlohmann::json record);

private:
    struct Records;
    std::unique_ptr<Records> records_;
};

// What one refresh's drain reaches; none of it is owned. The pointers may be null where the session has
// none of the thing (no console services, physical-memory view, UI bridge or trace).
struct NativePicaDrainContext {
    const WexorNativeGameLaunch& launch;
    NativePicaDrainStats& stats;
    NativeHostFrameStats& hostFrameStats;
    WexorNativeGame::WexorNativePicaSubmissionQueue& queue;
    WexorNativeGame::WexorPicaPresentationScheduler& scheduler;
    // The latest display transfer per output guest address.
    std::map<std::uint32_t, WexorNativeGame::WexorPicaDisplayTransferSubmission>& latestTransfers;
    WexorNativeGame::NativeA32Memory& memory;
    WexorNativeGame::NativeA32DmrHostServices* hostServices = nullptr;
    const WexorNativeGame::WexorPicaPhysicalMemoryView* physicalMemoryView = nullptr;
    WexorNativeGame::WexorNativeUiLifecycleBridge* uiBridge = nullptr;
    WexorNativeGame::WexorPicaSemanticTraceWriter* semanticTrace = nullptr;
};

class NativePicaDrain {
public:
    NativePicaDrain();
    ~NativePicaDrain();
    NativePicaDrain(const NativePicaDrain&) = delete;
    NativePicaDrain& operator=(const NativePicaDrain&) = delete;

    NativePicaDrainState& State() { return state_; }
    const NativePicaDrainState& State() const { return state_; }
    // The raw draw recorder: one raw record per pipeline once setup configured it with a file.
    WexorNativeGame::WexorPicaRawDrawRecorder& RawDrawRecorder() { return rawDrawRecorder_; }

    // One refresh's drain over what it reaches, from its first pass; the passes below need it.
    void BeginRefresh(const NativePicaDrainContext& context);
    // Takes what the queue holds and gives every item its effect; false when the queue held nothing.
    bool DrainPass();

    std::uint32_t Passes() const { return passes_; }
    bool AnyDraws() const { return anyDraws_; }
    // The last pass raised a guest interrupt.
    bool InterruptRaised() const { return interruptRaised_; }

    // The stream's visits, in stream order.
    void OnMemoryFill(const WexorNativeGame::WexorPicaMemoryFillSubmission& fill);
    void OnDraw(WexorNativeGame::WexorPicaDrawSubmission& draw);
    void OnCompletion(const WexorNativeGame::WexorPicaCompletionSubmission& completion);
    void OnLateCompletion(const WexorNativeGame::WexorPicaCompletionSubmission& completion);
    void OnDisplayTransfer(const WexorNativeGame::WexorPicaDisplayTransferSubmission& transfer);

private:
    void Signal(WexorNativeGame::WexorPicaInterruptId id, const char* failure);
    void WatchTextureCopy(const WexorNativeGame::WexorPicaDisplayTransferSubmission& transfer);
    std::array<std::optional<std::uint32_t>, 2> BackdropPhysicalAddresses() const;
    void CollectBackdropCanvases();
    void PrefetchFollowingDraw(const WexorNativeGame::WexorPicaDrawSubmission& draw) const;

    NativePicaDrainState state_;
    WexorNativeGame::WexorPicaRawDrawRecorder rawDrawRecorder_;
    std::optional<NativePicaDrainContext> context_;  // the current refresh's
    std::uint32_t passes_ = 0;
    bool anyDraws_ = false;
    bool interruptRaised_ = false;
    bool suppressionActive_ = false;
    std::array<std::optional<std::uint32_t>, 2> backdrops_{};  // physical addresses of the pass's backdrops
    std::vector<WexorNativeGame::TopScreenFrontendCanvas> canvases_;
};

}  // namespace WexorA32Window
