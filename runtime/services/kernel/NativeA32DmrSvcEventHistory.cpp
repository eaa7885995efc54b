// The bounded history of supervisor calls (NativeA32DmrSvcEventHistory.h).

#include "runtime/services/kernel/NativeA32DmrSvcEventHistory.h"

#include <algorithm>
#include <utility>

namespace WexorNativeGame::detail {

// Each pushed call gets the next sequence number, then goes either to one unbounded vector or to
// fixed rings that overwrite their oldest entry. An event that leaves the recent ring while still
// its thread's latest moves to a per-thread slot, so busy threads cannot push out a quiet one's
// last call. Events() gathers pointers from rings and slots, sorts them by sequence and copies
// each event once into a cached vector, which the next push marks stale.
NativeA32DmrSvcEventHistory::NativeA32DmrSvcEventHistory(bool retain_full_history, bool count_ipc_names,
                                                         std::uint64_t thread_capacity)
    : retain_full_history_(retain_full_history), count_ipc_names_(count_ipc_names) {
    // A reservation only: EnsureThreadSlot still grows the tables for higher ids, so the cap
    // bounds the memory taken up front.
    const std::size_t threads = static_cast<std::size_t>(std::min(thread_capacity, kMaxReservedThreads));
    if (threads > 0) {
        thread_latest_sequence_.reserve(threads);
        thread_saved_event_.reserve(threads);
    }
    const std::size_t merged = kRecentCapacity + kFilesystemCapacity + kIpcCapacity + threads;
    scratch_.reserve(merged);
    merged_.reserve(merged);
}

bool NativeA32DmrSvcEventHistory::IsFilesystemSummaryEvent(const NativeA32DmrSvcEvent& event) {
    const std::string& name = event.name;
    return name.find("fs:USER") != std::string::npos || name.find("file:romfs") != std::string::npos ||
           name.find("file:savedata") != std::string::npos;
}

bool NativeA32DmrSvcEventHistory::IsIpcSummaryEvent(const NativeA32DmrSvcEvent& event) {
    return event.immediate == kNativeA32SvcSendSyncRequest && event.name.find("file:romfs:Read") == std::string::npos &&
           event.name.find("gsp::Gpu:FlushDataCache") == std::string::npos;
}

// Both tables are indexed by the thread id itself, so id 5 needs six slots. A latest sequence of 0
// means no event yet, since numbering starts at 1.
void NativeA32DmrSvcEventHistory::EnsureThreadSlot(std::uint32_t thread_id) {
    const std::size_t needed = static_cast<std::size_t>(thread_id) + 1;
    if (thread_latest_sequence_.size() < needed) {
        thread_latest_sequence_.resize(needed, 0);
    }
    if (thread_saved_event_.size() < needed) {
        thread_saved_event_.resize(needed);
    }
}

void NativeA32DmrSvcEventHistory::push_back(NativeA32DmrSvcEvent event) {
    const std::uint64_t sequence = ++total_event_count_;
    if (count_ipc_names_ && event.immediate == kNativeA32SvcSendSyncRequest) {
        ++ipc_name_counts_[event.name];
    }
    if (retain_full_history_) {
        full_events_.push_back(std::move(event));
        return;
    }
    if (IsFilesystemSummaryEvent(event)) {
        filesystem_.Write({sequence, event});
    }
    if (IsIpcSummaryEvent(event)) {
        ipc_.Write({sequence, event});
    }
    const std::uint32_t thread = event.thread_id;
    EnsureThreadSlot(thread);
    if (recent_.Full()) {
        // The oldest recent entry is about to go; keep it when it is its thread's latest event.
        RecordedEvent& oldest = recent_.Oldest();
        const std::uint32_t owner = oldest.event.thread_id;
        // With events 10 to 41 in the ring, push 42 displaces 10, which is saved only if its
        // thread has pushed nothing since. The pushing thread is left out because the new event
        // replaces its latest.
        if (owner != thread && owner < thread_latest_sequence_.size() &&
            thread_latest_sequence_[owner] == oldest.sequence) {
            thread_saved_event_[owner] = std::move(oldest);
        }
    }
    thread_latest_sequence_[thread] = sequence;
    thread_saved_event_[thread].reset();
    // Must follow the rescue above, because a full ring overwrites its oldest entry here.
    recent_.Write({sequence, std::move(event)});
    dirty_ = true;
}

const std::vector<NativeA32DmrSvcEvent>& NativeA32DmrSvcEventHistory::Events() const {
    if (retain_full_history_) {
        return full_events_;
    }
    if (!dirty_) {
        return merged_;
    }
    scratch_.clear();
    const auto collect = [this](const RecordedEvent& entry) { scratch_.push_back(&entry); };
    recent_.ForEach(collect);
    filesystem_.ForEach(collect);
    ipc_.ForEach(collect);
    for (const std::optional<RecordedEvent>& saved : thread_saved_event_) {
        if (saved) {
            scratch_.push_back(&*saved);
        }
    }
    std::sort(scratch_.begin(), scratch_.end(),
              [](const RecordedEvent* a, const RecordedEvent* b) { return a->sequence < b->sequence; });
    merged_.clear();
    std::uint64_t previous = 0;
    for (const RecordedEvent* entry : scratch_) {
        // One event can sit in all three rings; its copies share a sequence, so sorting made them
        // neighbours.
        if (!merged_.empty() && entry->sequence == previous) {
            continue;
        }
        previous = entry->sequence;
        merged_.push_back(entry->event);
    }
    dirty_ = false;
    return merged_;
}

const NativeA32DmrSvcEvent* NativeA32DmrSvcEventHistory::LatestEvent() const {
    if (retain_full_history_) {
        return full_events_.empty() ? nullptr : &full_events_.back();
    }
    // Every event enters the recent ring in bounded mode, so its newest entry is the last push.
    return recent_.count == 0 ? nullptr : &recent_.Newest().event;
}

}  // namespace WexorNativeGame::detail
