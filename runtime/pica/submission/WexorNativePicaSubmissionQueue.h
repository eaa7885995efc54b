#pragma once

// The packet sink of the run. For every draw the front end hands over, the queue builds a self-contained
// submission: a numbered copy of the packet, its decoded state and immutable snapshots of the index and
// vertex data it reads, taken at once so that later guest writes cannot change what is drawn. Snapshots
// go through a content-keyed cache of at most 4,096 ranges, so unchanged guest data is shared between
// draws: a range whose guest write generation has not moved is reused without looking at its bytes, any
// other range is compared once and copied only when it changed.
//
// Accepted draws are numbered 1, 2, 3, ... without gaps. A draw that cannot be captured (a state that does
// not decode, data outside mapped memory, a vertex range past 4 GiB) is not queued, consumes no number,
// is counted in SkipCounts with its reason logged once, and is still answered with success: the console
// would merely draw oddly, so the command list and its interrupt go on.
//
// One non-recursive mutex guards all state; operations take it for their whole duration unless said
// otherwise. While holding it the queue calls the memory view's callbacks and the guest-write observation
// callback; those must not call back into the queue (builds with assertions fail an assertion when they do).
// Interrupts, display transfers and memory fills are refused for now.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/pica/frontend/WexorPicaPacketSink.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorPicaDrawSkipCounts.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"
#include "runtime/pica/submission/WexorPicaQueueMutex.h"
#include "runtime/pica/submission/WexorPicaSubmissionBatch.h"
#include "runtime/pica/submission/WexorPicaSubmissionRuntimeProfile.h"

namespace WexorNativeGame {

class WexorNativePicaSubmissionQueue final : public WexorPicaPacketSink {
public:
    static constexpr std::size_t kGeometrySnapshotCacheCapacity = 4096;

    // Asks that guest writes to a range be observed from now on; false when the range cannot be observed.
    using GuestWriteObservation = std::function<bool(std::uint32_t guest, std::uint64_t size)>;

    struct GeometrySnapshotKey {
        WexorPicaResourceKind kind = WexorPicaResourceKind::IndexBuffer;
        std::uint8_t slot = 0;
        std::uint32_t physical_address = 0;
        std::uint64_t byte_count = 0;

        bool operator==(const GeometrySnapshotKey&) const = default;
    };

    struct GeometrySnapshotKeyHash {
        std::size_t operator()(const GeometrySnapshotKey& key) const noexcept;
    };

    struct GeometrySnapshotCacheEntry {
        WexorPicaSharedBytes bytes;  // null for an entry restored from a state document
        std::uint64_t content_hash = 0;
        std::uint64_t content_version = 0;   // never 0
        std::uint64_t write_generation = 0;  // 0: unknown
        std::uint64_t last_used_sequence = 0;
    };

    // The view is copied; it must not outlive the guest memory it reads. The deferral flag decides whether
    // display transfers from render targets become GPU work; it never changes.
    WexorNativePicaSubmissionQueue(WexorPicaPhysicalMemoryView view, bool defer_gpu_backed_display_transfers);
    ~WexorNativePicaSubmissionQueue() override;
    WexorNativePicaSubmissionQueue(const WexorNativePicaSubmissionQueue&) = delete;
    WexorNativePicaSubmissionQueue& operator=(const WexorNativePicaSubmissionQueue&) = delete;

    // Register writes are accepted and have no further use here.
    bool SubmitHardwareRegisterWrite(const WexorPicaHardwareRegisterWrite& write, std::string* error) override;
    // Always true, also for a draw that was skipped; `error` is never written.
    bool SubmitDrawPacket(const WexorPicaDrawPacket& packet, std::string* error) override;
    bool SubmitInterruptAfterGpuWork(WexorPicaInterruptId id, std::string* error) override;
    bool SubmitDisplayTransfer(const WexorPicaDisplayTransfer& transfer, bool* display_transfer_deferred,
                               std::string* error, bool* display_transfer_guest_memory_handled) override;
    bool SubmitMemoryFill(const WexorPicaMemoryFillCommand& fills, bool* memory_fill_deferred,
                          std::string* error) override;

    // Off by default; while off, no clock is read. The counters keep their values either way.
    void SetRuntimeProfilingEnabled(bool enabled);
    WexorPicaSubmissionRuntimeProfile RuntimeProfile() const;
    WexorPicaDrawSkipCounts SkipCounts() const;

    // Replaces the callback (an empty one unbinds it) and forgets every cached write generation.
    void BindGuestWriteObservation(GuestWriteObservation observation);
    bool HasGuestWriteObservation() const;
    // Forgets every cached write generation. Takes no lock: the caller holds it or has no concurrent user.
    void ResetSnapshotObservation();

    // Views of the pending queues, valid until the next operation that changes them. They take no lock, so
    // the owner calls them only while no submission can run.
    std::span<const WexorPicaDrawSubmission> PendingDraws() const { return pending_draws_; }
    std::span<const WexorPicaCompletionSubmission> PendingCompletions() const { return pending_completions_; }
    std::span<const WexorPicaDisplayTransferSubmission> PendingDisplayTransfers() const {
        return pending_display_transfers_;
    }
    std::span<const WexorPicaMemoryFillSubmission> PendingMemoryFills() const { return pending_memory_fills_; }

    std::vector<WexorPicaDrawSubmission> TakePendingDraws();
    // Empties `out`, then swaps it with the pending draws: the caller receives the draws and the queue
    // keeps the caller's storage, so steady refreshes do not reallocate.
    void TakePendingDraws(std::vector<WexorPicaDrawSubmission>& out);
    std::vector<WexorPicaCompletionSubmission> TakePendingCompletions();
    std::vector<WexorPicaDisplayTransferSubmission> TakePendingDisplayTransfers();
    std::vector<WexorPicaMemoryFillSubmission> TakePendingMemoryFills();
    // All four queues under one acquisition of the lock.
    WexorPicaSubmissionBatch TakePendingBatch();
    // No draw, completion, display transfer or memory fill is pending.
    bool IsQuiescent() const;

private:
    // Why a draw was not queued: the counter it adds to and the text logged the first time.
    struct CaptureRefusal {
        std::uint64_t WexorPicaDrawSkipCounts::*counter = nullptr;
        std::string message;
    };

    bool CaptureIndexAndVertexResources(WexorPicaDrawSubmission& submission, CaptureRefusal& refusal);
    bool CaptureTextureResources(WexorPicaDrawSubmission& submission, CaptureRefusal& refusal);
    // Colour render-target bookkeeping of an accepted draw.
    void NoteColorRenderTarget(std::uint32_t color_physical_address);
    bool CaptureGeometryResource(WexorPicaResourceKind kind, std::uint8_t slot, std::uint32_t physical_address,
                                 std::uint32_t first_vertex_index, std::uint64_t byte_count,
                                 WexorPicaResourceSnapshot& snapshot);
    GeometrySnapshotCacheEntry& InsertGeometryEntry(const GeometrySnapshotKey& key);
    void FillGeometryEntry(GeometrySnapshotCacheEntry& entry, std::span<const std::uint8_t> guest_bytes,
                           std::optional<std::uint64_t> write_generation);
    // The write generation of a physical range, trusted only when every guest alias of it is observed.
    std::optional<std::uint64_t> SnapshotWriteGeneration(std::uint32_t physical_address,
                                                         std::uint64_t byte_count) const;
    void Skip(const CaptureRefusal& refusal);

    mutable WexorPicaQueueMutex mutex_;
    WexorPicaPhysicalMemoryView view_;
    [[maybe_unused]] bool defer_gpu_backed_display_transfers_;
    std::vector<WexorPicaDrawSubmission> pending_draws_;
    std::vector<WexorPicaCompletionSubmission> pending_completions_;
    std::vector<WexorPicaDisplayTransferSubmission> pending_display_transfers_;
    std::vector<WexorPicaMemoryFillSubmission> pending_memory_fills_;
    GuestWriteObservation guest_write_observation_;
    bool runtime_profiling_enabled_ = false;
    std::unordered_map<GeometrySnapshotKey, GeometrySnapshotCacheEntry, GeometrySnapshotKeyHash> geometry_cache_;
    WexorPicaSubmissionRuntimeProfile profile_;
    WexorPicaDrawSkipCounts skip_counts_;
    std::set<std::string> logged_skip_reasons_;
    std::uint64_t next_geometry_content_version_ = 1;
    std::uint64_t geometry_snapshot_sequence_ = 0;
    std::uint64_t next_submission_id_ = 1;
};

}  // namespace WexorNativeGame
