// Draw intake of the submission queue: numbering, decoding and capture of each draw, the skip path for
// draws that cannot be captured, the runtime profile and the pending queues.

#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>
#include <mutex>
#include <tuple>
#include <utility>

#include "platform/SystemLog.h"
#include "runtime/pica/memory/WexorPicaPrefetch.h"

namespace WexorNativeGame {

namespace {

using Lock = std::lock_guard<WexorPicaQueueMutex>;

// Distinct skip texts logged per queue; the texts are fixed, so this only guards against surprises.
constexpr std::size_t kMaxLoggedSkipReasons = 64;

constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;

// Stage times of one submission. The clock is read only while profiling is on.
class StageClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit StageClock(bool on) : on_(on) {
        if (on_) {
            start_ = lap_ = Clock::now();
        }
    }

    // Adds the time since the previous lap to `counter`.
    void Lap(std::uint64_t& counter) {
        if (on_) {
            const Clock::time_point now = Clock::now();
            counter += Nanoseconds(now - lap_);
            lap_ = now;
        }
    }

    // Adds the time from the start to the last lap to `counter`.
    void Total(std::uint64_t& counter) const {
        if (on_) {
            counter += Nanoseconds(lap_ - start_);
        }
    }

private:
    static std::uint64_t Nanoseconds(Clock::duration elapsed) {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    }

    bool on_;
    Clock::time_point start_{};
    Clock::time_point lap_{};
};

// The lowest and highest of `count` little-endian indices.
std::pair<std::uint32_t, std::uint32_t> IndexRange(std::span<const std::uint8_t> bytes, bool sixteen_bit) {
    std::uint32_t minimum = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t maximum = 0;
    const std::size_t width = sixteen_bit ? 2 : 1;
    for (std::size_t i = 0; i + width <= bytes.size(); i += width) {
        const std::uint32_t index = sixteen_bit ? (bytes[i] | std::uint32_t{bytes[i + 1]} << 8) : bytes[i];
        minimum = std::min(minimum, index);
        maximum = std::max(maximum, index);
    }
    return {minimum, maximum};
}

// How many snapshots a draw can take: its index buffer, each loader with data, each enabled texture unit.
// Reserving exactly that keeps the vector a small allocation; room for every loader made each draw a
// large one, which the allocator serves by sweeping its small-block bins first.
std::size_t ResourceCountOf(const WexorPicaDecodedDrawState& state, std::size_t loaders_with_data) {
    std::size_t count = (state.indexed ? 1 : 0) + loaders_with_data;
    for (const WexorPicaTextureState& texture : state.textures) {
        count += texture.enabled ? 1 : 0;
    }
    return count;
}

}  // namespace

WexorNativePicaSubmissionQueue::WexorNativePicaSubmissionQueue(WexorPicaPhysicalMemoryView view,
                                                               bool defer_gpu_backed_display_transfers)
    : view_(std::move(view)), defer_gpu_backed_display_transfers_(defer_gpu_backed_display_transfers) {}

WexorNativePicaSubmissionQueue::~WexorNativePicaSubmissionQueue() = default;

bool WexorNativePicaSubmissionQueue::SubmitHardwareRegisterWrite(const WexorPicaHardwareRegisterWrite&, std::string*) {
    const Lock lock(mutex_);
    return true;
}

bool WexorNativePicaSubmissionQueue::SubmitDrawPacket(const WexorPicaDrawPacket& packet, std::string*) {
    const Lock lock(mutex_);
    StageClock clock(runtime_profiling_enabled_);
    if (runtime_profiling_enabled_) {
        ++profile_.draw_calls;
    }
    // The id is only taken once the draw is accepted, so skipped draws leave no gap.
    WexorPicaDrawSubmission& submission =
        pending_draws_.emplace_back(next_submission_id_, packet, WexorPicaDecodeFollows{});
    if (!spare_resource_lists_.empty()) {
        submission.resources = std::move(spare_resource_lists_.back());
        spare_resource_lists_.pop_back();
    }
    // The queue's storage alternates with the drain's, so the slots the next draws are copied into were
    // last written two frames ago, and the spare list the next draw takes one frame ago: both have left the
    // cache. Without asking for them ahead, every store of a packet copy and snapshot waits for its line,
    // and the copy's reference counts, which wait for all earlier stores, take that wait. The slot is asked
    // for three draws ahead: asked for the next draw, some of its lines had not arrived when the copy came.
    if (pending_draws_.size() + 2 < pending_draws_.capacity()) {
        PrefetchWexorPicaBytes<sizeof(WexorPicaDrawSubmission), WexorPicaPrefetchIntent::Write>(
            pending_draws_.data() + pending_draws_.size() + 2);
    }
    if (!spare_resource_lists_.empty()) {
        const std::vector<WexorPicaResourceSnapshot>& next = spare_resource_lists_.back();
        PrefetchWexorPicaBytes<WexorPicaPrefetchIntent::Write>(next.data(),
                                                               next.capacity() * sizeof(WexorPicaResourceSnapshot));
    }
    clock.Lap(profile_.packet_copy_ns);

    CaptureRefusal refusal;
    if (!DecodeWexorPicaDrawState(packet, submission.decoded_state, decode_memo_, &refusal.message)) {
        refusal.counter = &WexorPicaDrawSkipCounts::undecodable_states;
        Skip(refusal);
        return true;
    }
    clock.Lap(profile_.decode_ns);
    if (!CaptureIndexAndVertexResources(submission, refusal)) {
        Skip(refusal);
        return true;
    }
    clock.Lap(profile_.vertex_capture_ns);
    if (!CaptureTextureResources(submission, refusal)) {
        Skip(refusal);
        return true;
    }
    clock.Lap(profile_.texture_capture_ns);
    if (runtime_profiling_enabled_) {
        for (const WexorPicaResourceSnapshot& snapshot : submission.resources) {
            const std::uint64_t size = snapshot.Bytes().size();
            switch (snapshot.kind) {
                case WexorPicaResourceKind::IndexBuffer:
                    profile_.index_bytes += size;
                    break;
                case WexorPicaResourceKind::Texture:
                    profile_.texture_bytes += size;
                    break;
                default:
                    profile_.vertex_bytes += size;
                    break;
            }
        }
    }

    ++next_submission_id_;
    NoteColorRenderTarget(submission.decoded_state.color_physical_address, submission.submission_id);
    clock.Lap(profile_.enqueue_ns);
    clock.Total(profile_.total_ns);
    return true;
}

bool WexorNativePicaSubmissionQueue::CaptureIndexAndVertexResources(WexorPicaDrawSubmission& submission,
                                                                    CaptureRefusal& refusal) {
    const WexorPicaDecodedDrawState& state = submission.decoded_state;
    if (state.vertex_count == 0) {
        return true;
    }
    // The decode just accepted went through the memo, which keeps which of its loaders have data.
    const std::uint32_t loaders_with_data = decode_memo_.loaders_with_data;
    submission.resources.reserve(submission.resources.size() +
                                 ResourceCountOf(state, decode_memo_.loaders_with_data_count));

    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    if (state.indexed) {
        const std::uint64_t index_bytes = std::uint64_t{state.vertex_count} * (state.indices_are_16_bit ? 2 : 1);
        // Taken in its place in the list, which has room for it: a snapshot moved there costs its move and
        // the destruction of what it leaves behind.
        WexorPicaResourceSnapshot& snapshot = submission.resources.emplace_back();
        if (!CaptureGeometryResource(WexorPicaResourceKind::IndexBuffer, 0, state.index_address, 0, index_bytes,
                                     snapshot)) {
            submission.resources.pop_back();
            refusal = {&WexorPicaDrawSkipCounts::unmapped_index_buffers,
                       "PICA index buffer is outside mapped guest memory"};
            return false;
        }
        std::tie(minimum, maximum) = IndexRange(snapshot.Bytes(), state.indices_are_16_bit);
    } else {
        const std::uint64_t last = std::uint64_t{state.base_vertex} + state.vertex_count - 1;
        if (last >= kAddressSpaceEnd) {
            refusal = {&WexorPicaDrawSkipCounts::vertex_range_overflows, "PICA non-indexed vertex range overflows"};
            return false;
        }
        minimum = state.base_vertex;
        maximum = static_cast<std::uint32_t>(last);
    }
    submission.minimum_vertex_index = minimum;
    submission.maximum_vertex_index = maximum;

    // Every vertex from the lowest to the highest index, also those the indices skip.
    const std::uint64_t vertices = std::uint64_t{maximum} - minimum + 1;
    for (std::uint32_t rest = loaders_with_data; rest != 0; rest &= rest - 1) {
        const auto k = static_cast<std::uint8_t>(std::countr_zero(rest));
        const WexorPicaVertexLoader& loader = state.loaders[k];
        const std::uint64_t start = std::uint64_t{minimum} * loader.stride + loader.address;
        if (start >= kAddressSpaceEnd) {
            refusal = {&WexorPicaDrawSkipCounts::loader_range_overflows, "PICA vertex loader snapshot range overflows"};
            return false;
        }
        WexorPicaResourceSnapshot& snapshot = submission.resources.emplace_back();
        if (!CaptureGeometryResource(WexorPicaResourceKind::VertexLoader, k, static_cast<std::uint32_t>(start), minimum,
                                     vertices * loader.stride, snapshot)) {
            submission.resources.pop_back();
            refusal = {&WexorPicaDrawSkipCounts::unmapped_vertex_loaders,
                       "PICA vertex loader is outside mapped guest memory"};
            return false;
        }
    }
    return true;
}

void WexorNativePicaSubmissionQueue::Skip(const CaptureRefusal& refusal) {
    pending_draws_.pop_back();
    ++(skip_counts_.*refusal.counter);
    if (logged_skip_reasons_.size() < kMaxLoggedSkipReasons && logged_skip_reasons_.insert(refusal.message).second) {
        wexor::platform::SystemLog("PICA draw skipped: " + refusal.message +
                                   " (later draws skipped for this reason are counted, not logged)");
    }
}

void WexorNativePicaSubmissionQueue::SetRuntimeProfilingEnabled(bool enabled) {
    const Lock lock(mutex_);
    runtime_profiling_enabled_ = enabled;
}

WexorPicaSubmissionRuntimeProfile WexorNativePicaSubmissionQueue::RuntimeProfile() const {
    const Lock lock(mutex_);
    return profile_;
}

WexorPicaDrawSkipCounts WexorNativePicaSubmissionQueue::SkipCounts() const {
    const Lock lock(mutex_);
    return skip_counts_;
}

void WexorNativePicaSubmissionQueue::BindGuestWriteObservation(GuestWriteObservation observation) {
    const Lock lock(mutex_);
    guest_write_observation_ = std::move(observation);
    ResetSnapshotObservation();
}

bool WexorNativePicaSubmissionQueue::HasGuestWriteObservation() const {
    const Lock lock(mutex_);
    return static_cast<bool>(guest_write_observation_);
}

void WexorNativePicaSubmissionQueue::ResetSnapshotObservation() {
    for (auto& [key, entry] : geometry_cache_) {
        entry.write_generation = 0;
    }
    for (auto& [key, entry] : texture_cache_) {
        entry.write_generation = 0;
    }
}

std::vector<WexorPicaDrawSubmission> WexorNativePicaSubmissionQueue::TakePendingDraws() {
    const Lock lock(mutex_);
    return std::exchange(pending_draws_, {});
}

void WexorNativePicaSubmissionQueue::TakePendingDraws(std::vector<WexorPicaDrawSubmission>& out) {
    out.clear();
    const Lock lock(mutex_);
    out.swap(pending_draws_);
}

std::vector<WexorPicaCompletionSubmission> WexorNativePicaSubmissionQueue::TakePendingCompletions() {
    const Lock lock(mutex_);
    return std::exchange(pending_completions_, {});
}

std::vector<WexorPicaDisplayTransferSubmission> WexorNativePicaSubmissionQueue::TakePendingDisplayTransfers() {
    const Lock lock(mutex_);
    return std::exchange(pending_display_transfers_, {});
}

std::vector<WexorPicaMemoryFillSubmission> WexorNativePicaSubmissionQueue::TakePendingMemoryFills() {
    const Lock lock(mutex_);
    return std::exchange(pending_memory_fills_, {});
}

WexorPicaSubmissionBatch WexorNativePicaSubmissionQueue::TakePendingBatch() {
    const Lock lock(mutex_);
    return {std::exchange(pending_draws_, {}), std::exchange(pending_completions_, {}),
            std::exchange(pending_display_transfers_, {}), std::exchange(pending_memory_fills_, {})};
}

void WexorNativePicaSubmissionQueue::TakePendingBatch(WexorPicaSubmissionBatch& out) {
    // The drained draws' resource lists keep their room for the draws to come: a frame's draws would
    // otherwise each allocate a list and free it with the batch, the allocator's slowest pattern. What the
    // batch holds is destroyed outside the lock; only the emptied lists' storage moves under it.
    for (WexorPicaDrawSubmission& draw : out.draws) {
        draw.resources.clear();
    }
    {
        const Lock lock(mutex_);
        for (WexorPicaDrawSubmission& draw : out.draws) {
            if (spare_resource_lists_.size() == kSpareResourceListCapacity) {
                break;
            }
            if (draw.resources.capacity() != 0) {
                spare_resource_lists_.push_back(std::move(draw.resources));
            }
        }
    }
    out.draws.clear();
    out.completions.clear();
    out.display_transfers.clear();
    out.memory_fills.clear();
    const Lock lock(mutex_);
    out.draws.swap(pending_draws_);
    out.completions.swap(pending_completions_);
    out.display_transfers.swap(pending_display_transfers_);
    out.memory_fills.swap(pending_memory_fills_);
}

bool WexorNativePicaSubmissionQueue::IsQuiescent() const {
    const Lock lock(mutex_);
    return pending_draws_.empty() && pending_completions_.empty() && pending_display_transfers_.empty() &&
           pending_memory_fills_.empty();
}

}  // namespace WexorNativeGame
