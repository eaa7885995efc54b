#pragma once

// The packet sink of the run. For every draw the front end hands over, the queue builds a self-contained
// submission: a numbered copy of the packet, its decoded state and immutable snapshots of the index,
// vertex and texture data it reads, taken at once so that later guest writes cannot change what is drawn.
// Geometry goes through a content-keyed cache of at most 4,096 ranges, textures through an unbounded cache
// keyed by address and sampler settings, so unchanged guest data is shared between draws: a range whose
// guest write generation has not moved is reused without looking at its bytes, any other range is compared
// once and copied only when it changed.
//
// Accepted draws are numbered 1, 2, 3, ... without gaps. A draw that cannot be captured (a state that does
// not decode, data outside mapped memory, a vertex range past 4 GiB, a texture without a valid size) is not
// queued, consumes no number, is counted in SkipCounts with its reason logged once, and is still answered
// with success: the console would merely draw oddly, so the command list and its interrupt go on.
//
// The GPU work ordered against draws shares one counter of completion ids from 1: interrupt completions
// and display transfers name the last accepted draw, memory fills the next one. A display transfer or
// texture copy whose source is a colour buffer a draw rendered is taken over as GPU work; texture copies
// taken over are kept in a ledger of the destination bytes they still own, so that later textures take
// those bytes from the GPU instead of from guest memory, until the guest writes them.
//
// One non-recursive mutex guards all state; operations take it for their whole duration unless said
// otherwise. While holding it the queue calls the memory view's callbacks, the guest-write observation
// callback, the texture payload transform and the texture snapshot hook; those must not call back into
// the queue (builds with assertions fail an assertion when they do).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/frontend/WexorPicaPacketSink.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorPicaDrawSkipCounts.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"
#include "runtime/pica/submission/WexorPicaCacheEntryMemo.h"
#include "runtime/pica/submission/WexorPicaMipChainSizeMemo.h"
#include "runtime/pica/submission/WexorPicaQueueMutex.h"
#include "runtime/pica/submission/WexorPicaSubmissionBatch.h"
#include "runtime/pica/submission/WexorPicaSubmissionRuntimeProfile.h"

namespace WexorNativeGame {

class WexorNativePicaSubmissionQueue final : public WexorPicaPacketSink {
public:
    static constexpr std::size_t kGeometrySnapshotCacheCapacity = 4096;
    // More lists than a large frame's draws are freed rather than kept.
    static constexpr std::size_t kSpareResourceListCapacity = 4096;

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

    // Where the view places a cache entry's range: SoleCandidate of its address and `size`, asked once. The
    // view's regions never change, so the answer holds for as long as the entry is asked for that size, and
    // each snapshot of the range is spared the walk over the regions.
    struct SnapshotPlacement {
        std::uint64_t size = 0;
        std::uint32_t sole_guest = 0;
        bool known = false;  // size and sole_guest were set
        bool sole = false;   // one region holds the range, at sole_guest
    };

    struct GeometrySnapshotCacheEntry {
        WexorPicaSharedBytes bytes;  // null for an entry restored from a state document
        // Of the bytes; kept only while the entry has none (restored), since then it stands for them.
        std::uint64_t content_hash = 0;
        std::uint64_t content_version = 0;   // never 0
        std::uint64_t write_generation = 0;  // 0: unknown
        std::uint64_t last_used_sequence = 0;
        SnapshotPlacement placement;
    };

    // Cached textures are keyed by every sampler setting as well as the address, so the same bytes sampled
    // two ways are two entries.
    struct TextureSnapshotKey {
        std::uint32_t physical_address = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        WexorPicaTextureFormat format = WexorPicaTextureFormat::Rgba8;
        WexorPicaTextureType type = WexorPicaTextureType::Plain2D;
        std::uint8_t wrap_s = 0;
        std::uint8_t wrap_t = 0;
        bool min_linear = false;
        bool mag_linear = false;
        bool mip_linear = false;
        std::int16_t lod_bias_raw = 0;
        std::uint8_t min_mip_level = 0;
        std::uint8_t max_mip_level = 0;

        bool operator==(const TextureSnapshotKey&) const = default;
    };

    struct TextureSnapshotKeyHash {
        std::size_t operator()(const TextureSnapshotKey& key) const noexcept;
    };

    struct TextureSnapshotCacheEntry {
        WexorPicaSharedBytes source_bytes;   // the mip chain as read; null for an entry restored from a document
        WexorPicaSharedBytes payload_bytes;  // what snapshots receive: the source unless a transform is installed
        std::uint64_t source_hash = 0;
        std::uint64_t content_hash = 0;      // of the whole payload
        std::uint64_t base_level_hash = 0;   // of the payload's base level
        std::uint64_t write_generation = 0;  // 0: unknown
        SnapshotPlacement placement;
    };

    // May rewrite the payload's base level in place; runs once per distinct content and key.
    using TexturePayloadTransform =
        std::function<void(const WexorPicaTextureState& texture, std::span<std::uint8_t> base_level)>;
    // May adjust each texture snapshot taken from guest memory, for instance replace its bytes.
    using TextureSnapshotHook =
        std::function<void(const WexorPicaTextureState& texture, WexorPicaResourceSnapshot& snapshot)>;

    // Physical destination bytes of a GPU-side texture copy.
    struct RawCopySpan {
        std::uint32_t physical_address = 0;
        std::uint32_t byte_count = 0;

        bool operator==(const RawCopySpan&) const = default;
    };

    // A texture copy made on the GPU and the destination bytes it still owns: a byte belongs to the newest
    // copy that wrote it until the guest writes it. A producer that owns nothing leaves the ledger.
    struct RawCopyProducer {
        std::uint64_t completion_id = 0;  // never 0, unique in the ledger
        std::uint64_t after_draw_submission_id = 0;
        std::vector<RawCopySpan> spans;

        bool operator==(const RawCopyProducer&) const = default;
    };

    using CopyReference = Frelk::RendererDuomar::PicaTextureCopyReference;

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
    // Queues a completion after the last accepted draw; before any draw was accepted it names draw 0 and
    // is due at once, since skipped draws leave nothing to wait for.
    bool SubmitInterruptAfterGpuWork(WexorPicaInterruptId id, std::string* error) override;
    // A texture copy's spans must all be placeable, whatever happens next. With deferral on, a transfer
    // from a known colour buffer (or a texture copy from one restored but not yet redrawn) becomes GPU work
    // (`display_transfer_deferred`); a display transfer from a restored colour buffer not redrawn yet is
    // held until a draw renders it (`display_transfer_guest_memory_handled`). Otherwise the caller performs
    // the transfer on guest memory.
    bool SubmitDisplayTransfer(const WexorPicaDisplayTransfer& transfer, bool* display_transfer_deferred,
                               std::string* error, bool* display_transfer_guest_memory_handled) override;
    // With deferral on, queues each active fill unit before the next draw and sets `memory_fill_deferred`;
    // the queue's records then raise the fill interrupts. A unit that cannot be placed physically leaves
    // the whole command to the caller.
    bool SubmitMemoryFill(const WexorPicaMemoryFillCommand& fills, bool* memory_fill_deferred,
                          std::string* error) override;

    // The renderer recreated these colour buffers after a state restore: they are known again and the
    // transfers held for them are dropped, not performed again. Other addresses and 0 are ignored.
    void RestoreGpuColorRenderTargetOwnership(std::span<const std::uint32_t> physical_addresses);

    // The savestate document "wexor_native_pica_submission_state_v4" (versions 1 to 3 still load): the
    // counters, the deferral flag, the keys and hashes of both caches (not their bytes), the colour
    // render-target sets, the held display transfers and the raw copy ledger. Saved and loaded only while
    // the queue is quiescent. A capture leaves out what a restore would refuse (oversized or surplus cache
    // entries, the oldest copies beyond the ledger's bound), so every capture loads. A restore checks the
    // whole document first and changes nothing on failure; after it every known colour buffer counts as
    // invalidated, and restored cache entries are checked against guest memory by hash on first use.
    nlohmann::json CaptureState() const;
    bool RestoreState(const nlohmann::json& state, std::string* error);

    // Off by default; while off, no clock is read. The counters keep their values either way.
    void SetRuntimeProfilingEnabled(bool enabled);
    WexorPicaSubmissionRuntimeProfile RuntimeProfile() const;
    WexorPicaDrawSkipCounts SkipCounts() const;

    // Replaces the callback (an empty one unbinds it) and forgets every cached write generation.
    void BindGuestWriteObservation(GuestWriteObservation observation);
    bool HasGuestWriteObservation() const;
    // Forgets every cached write generation. Takes no lock: the caller holds it or has no concurrent user.
    void ResetSnapshotObservation();

    // Replaces the transform (an empty one removes it) and empties the texture cache, whose payloads were
    // made with the old one.
    void SetTexturePayloadTransform(TexturePayloadTransform transform);
    // Assigned directly by the owner while no submission runs; called under the lock for every texture
    // snapshot taken from guest memory.
    TextureSnapshotHook texture_snapshot_hook;

    // Called after every observed guest write, on the thread that wrote: the written bytes stop belonging
    // to GPU-side copies. A write that cannot be placed physically forgets the whole ledger and every cached
    // write generation. Returns at once while the ledger is empty.
    void NotifyGuestWrite(std::uint32_t guest_address, std::uint64_t byte_count);
    // Asks that guest writes to every alias of a physical range be observed; false without an observation
    // callback or when an alias cannot be observed. Takes no lock.
    bool ObservePhysicalWriteSpan(std::uint32_t physical_address, std::uint64_t byte_count);
    // Appends one reference per owned span, producers from the newest, for the renderer to keep alive.
    void CollectLiveCopyReferences(std::vector<CopyReference>& out) const;

    // The ledger's primitives. They take no lock: the caller holds it or has no concurrent user.
    // Records a GPU-side copy after the given draw; its destination is observed and taken away from every
    // older copy. A completion id already in the ledger is accepted without change.
    bool RegisterRawCopyProducer(std::uint64_t completion_id, std::uint64_t after_draw_submission_id,
                                 std::span<const RawCopySpan> spans, std::string* error);
    void InvalidateRawCopyOwnership(std::uint32_t physical_address, std::uint64_t byte_count);
    // Replaces `out` by the parts of the range owned by copies made before the draw, each byte attributed
    // to the newest such copy that owns it, grouped by producer from the newest.
    void CollectCopyReferences(std::uint64_t draw_submission_id, std::uint32_t physical_address,
                               std::uint64_t byte_count, std::vector<CopyReference>& out) const;
    // Removes [address, address + count) from `spans`, splitting spans it cuts; order is kept.
    static void SubtractOwnedSpan(std::vector<RawCopySpan>& spans, std::uint32_t physical_address,
                                  std::uint64_t byte_count);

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
    // The same into `out`, whose four lists are emptied and swapped with the pending ones, so the caller and
    // the queue trade storage instead of allocating each refresh.
    void TakePendingBatch(WexorPicaSubmissionBatch& out);
    // No draw, completion, display transfer or memory fill is pending.
    bool IsQuiescent() const;

private:
    struct RestoredState;
    void ReadCachesFromState(const nlohmann::json& state, int version, RestoredState& out) const;
    void ReadGpuWorkFromState(const nlohmann::json& state, int version, RestoredState& out);

    // Why a draw was not queued: the counter it adds to and the text logged the first time.
    struct CaptureRefusal {
        std::uint64_t WexorPicaDrawSkipCounts::*counter = nullptr;
        std::string message;
    };

    bool CaptureIndexAndVertexResources(WexorPicaDrawSubmission& submission, CaptureRefusal& refusal);
    bool CaptureTextureResources(WexorPicaDrawSubmission& submission, CaptureRefusal& refusal);
    // Colour render-target bookkeeping of an accepted draw: the buffer is known from now on and transfers
    // held for it are released after this draw.
    void NoteColorRenderTarget(std::uint32_t color_physical_address, std::uint64_t draw_submission_id);
    bool CaptureTextureFromCache(const WexorPicaTextureState& texture, std::uint64_t chain_size,
                                 WexorPicaResourceSnapshot& snapshot, CaptureRefusal& refusal);
    bool AssembleCopiedTexture(std::uint32_t physical_address, std::uint64_t chain_size,
                               std::vector<CopyReference> references, WexorPicaResourceSnapshot& snapshot,
                               CaptureRefusal& refusal);
    // Queues a display transfer or texture copy whose source is a colour buffer, or decides to leave it.
    bool TakeOverDisplayTransfer(const WexorPicaDisplayTransfer& transfer, std::uint32_t input_physical_address,
                                 std::span<const RawCopySpan> destination_spans, bool* deferred,
                                 bool* guest_memory_handled, std::string* error);
    // Drops producers that own nothing, keeping the order of the rest.
    void DropEmptyProducers();
    bool CaptureGeometryResource(WexorPicaResourceKind kind, std::uint8_t slot, std::uint32_t physical_address,
                                 std::uint32_t first_vertex_index, std::uint64_t byte_count,
                                 WexorPicaResourceSnapshot& snapshot);
    GeometrySnapshotCacheEntry& InsertGeometryEntry(const GeometrySnapshotKey& key);
    void FillGeometryEntry(GeometrySnapshotCacheEntry& entry, std::span<const std::uint8_t> guest_bytes,
                           std::uint64_t write_generation);
    // The view's snapshot of a physical range; through the placement of the cache entry that stands for the
    // range when there is one (null before the entry is made), which is set on first use.
    // Inline: every capture takes one, and the call cost a good part of what the placement spares.
    WexorPicaPhysicalRangeSnapshot SnapshotPlacedRange(SnapshotPlacement* placement, std::uint32_t physical_address,
                                                       std::uint64_t byte_count) const {
        if (placement == nullptr) {
            return view_.SnapshotRange(physical_address, byte_count);
        }
        if (!placement->known || placement->size != byte_count) [[unlikely]] {
            const std::optional<std::uint32_t> sole = view_.SoleCandidate(physical_address, byte_count);
            *placement = {byte_count, sole.value_or(0), true, sole.has_value()};
        }
        return placement->sole ? view_.SnapshotSoleCandidate(placement->sole_guest, byte_count)
                               : view_.SnapshotRange(physical_address, byte_count);
    }
    // The write generation of a physical range the view's snapshot answers for, trusted for a range seen at
    // several guest addresses only when every guest alias of it is observed; 0 for none, which no generation
    // the view answers ever is. A plain number read from the snapshot's flag and value apart: the snapshot was
    // just stored field by field, and copying its optional whole is one wide load that waits for those stores.
    std::uint64_t SnapshotWriteGeneration(const WexorPicaPhysicalRangeSnapshot& range, std::uint32_t physical_address,
                                          std::uint64_t byte_count) const {
        return range.several_addresses ? AliasedWriteGeneration(physical_address, byte_count).value_or(0)
                                       : range.generation.value_or(0);
    }
    std::optional<std::uint64_t> AliasedWriteGeneration(std::uint32_t physical_address, std::uint64_t byte_count) const;
    void Skip(const CaptureRefusal& refusal);

    static constexpr std::uint64_t kNoNotedColorRenderTarget = std::uint64_t{1} << 32;

    mutable WexorPicaQueueMutex mutex_;
    WexorPicaPhysicalMemoryView view_;
    bool defer_gpu_backed_display_transfers_;
    std::vector<WexorPicaDrawSubmission> pending_draws_;
    WexorPicaDrawStateDecodeMemo decode_memo_;  // spares each decode the register groups the last draws shared
    WexorPicaMipChainSizeMemo mip_chain_size_memo_;
    // Emptied resource lists of drained draws, whose room new draws take (TakePendingBatch into a batch).
    std::vector<std::vector<WexorPicaResourceSnapshot>> spare_resource_lists_;
    std::vector<WexorPicaCompletionSubmission> pending_completions_;
    std::vector<WexorPicaDisplayTransferSubmission> pending_display_transfers_;
    std::vector<WexorPicaMemoryFillSubmission> pending_memory_fills_;
    std::set<std::uint32_t> known_color_render_targets_;
    std::set<std::uint32_t> invalidated_color_render_targets_;  // never also known
    std::vector<WexorPicaDisplayTransferSubmission> held_display_transfers_;
    // The colour buffer an accepted draw last rendered, or past 32 bits for none. It stays known and not
    // invalidated until a state restore, which resets this: nothing else removes a known buffer or
    // invalidates one.
    std::uint64_t noted_color_render_target_ = kNoNotedColorRenderTarget;
    std::vector<RawCopyProducer> raw_copy_producers_;  // oldest first
    GuestWriteObservation guest_write_observation_;
    bool runtime_profiling_enabled_ = false;
    TexturePayloadTransform texture_payload_transform_;
    std::unordered_map<TextureSnapshotKey, TextureSnapshotCacheEntry, TextureSnapshotKeyHash> texture_cache_;
    // Cleared with texture_cache_: whenever the map is cleared or replaced.
    WexorPicaCacheEntryMemo<TextureSnapshotKey, TextureSnapshotCacheEntry> texture_entry_memo_;
    std::unordered_map<GeometrySnapshotKey, GeometrySnapshotCacheEntry, GeometrySnapshotKeyHash> geometry_cache_;
    // Forgets what the cache evicts, and is cleared when the map is replaced.
    WexorPicaCacheEntryMemo<GeometrySnapshotKey, GeometrySnapshotCacheEntry> geometry_entry_memo_;
    WexorPicaSubmissionRuntimeProfile profile_;
    WexorPicaDrawSkipCounts skip_counts_;
    std::set<std::string> logged_skip_reasons_;
    std::uint64_t next_geometry_content_version_ = 1;
    std::uint64_t geometry_snapshot_sequence_ = 0;
    std::uint64_t next_submission_id_ = 1;
    std::uint64_t next_completion_id_ = 1;
};

}  // namespace WexorNativeGame
