#pragma once

// The history of supervisor calls. With full retention it keeps every event; otherwise its memory stays
// bounded: the 32 most recent events, the 64 most recent file-system events, the 128 most recent IPC
// events and each thread's latest event, merged in call order on demand.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "runtime/services/kernel/NativeA32DmrSvcEvent.h"

namespace WexorNativeGame::detail {

class NativeA32DmrSvcEventHistory {
public:
    struct RecordedEvent {
        std::uint64_t sequence = 0;  // the total count just after the push: 1 for the first event
        NativeA32DmrSvcEvent event;
    };

    static constexpr std::size_t kRecentCapacity = 32;
    static constexpr std::size_t kFilesystemCapacity = 64;
    static constexpr std::size_t kIpcCapacity = 128;
    static constexpr std::uint64_t kMaxReservedThreads = 1024;

    NativeA32DmrSvcEventHistory(bool retain_full_history, bool count_ipc_names, std::uint64_t thread_capacity);

    static bool IsFilesystemSummaryEvent(const NativeA32DmrSvcEvent& event);
    static bool IsIpcSummaryEvent(const NativeA32DmrSvcEvent& event);

    void EnsureThreadSlot(std::uint32_t thread_id);
    void push_back(NativeA32DmrSvcEvent event);

    // In call order; each kept event once. Rebuilt only after new pushes.
    const std::vector<NativeA32DmrSvcEvent>& Events() const;
    const std::map<std::string, std::uint64_t>& IpcNameCounts() const { return ipc_name_counts_; }
    std::uint64_t TotalEventCount() const { return total_event_count_; }
    bool RetainsFullHistory() const { return retain_full_history_; }
    // The event pushed last, or null before the first push.
    const NativeA32DmrSvcEvent* LatestEvent() const;

private:
    template <std::size_t N>
    struct Ring {
        std::array<RecordedEvent, N> entries{};
        std::size_t head = 0;  // oldest entry
        std::size_t count = 0;

        bool Full() const { return count == N; }
        const RecordedEvent& Oldest() const { return entries[head]; }
        const RecordedEvent& Newest() const { return entries[(head + count - 1) % N]; }
        RecordedEvent& Oldest() { return entries[head]; }
        void Write(RecordedEvent entry) {
            if (count < N) {
                entries[(head + count) % N] = std::move(entry);
                ++count;
            } else {
                entries[head] = std::move(entry);
                head = (head + 1) % N;
            }
        }
        template <typename F>
        void ForEach(F&& f) const {
            for (std::size_t i = 0; i < count; ++i) {
                f(entries[(head + i) % N]);
            }
        }
    };

    bool retain_full_history_;
    bool count_ipc_names_;
    std::uint64_t total_event_count_ = 0;
    std::vector<NativeA32DmrSvcEvent> full_events_;
    Ring<kRecentCapacity> recent_;
    Ring<kFilesystemCapacity> filesystem_;
    Ring<kIpcCapacity> ipc_;
    std::vector<std::uint64_t> thread_latest_sequence_;
    std::vector<std::optional<RecordedEvent>> thread_saved_event_;
    std::map<std::string, std::uint64_t> ipc_name_counts_;
    mutable std::vector<NativeA32DmrSvcEvent> merged_;
    mutable std::vector<const RecordedEvent*> scratch_;
    mutable bool dirty_ = true;
};

}  // namespace WexorNativeGame::detail
