#pragma once

// The one emulated guest process: its memory, the primary guest thread (id 0) and the secondary
// threads (ids 1, 2, ... in creation order) with their scheduling fields and thread-local storage.
// Used from one host thread at a time; the process stays at one address for its whole life.
//
// TLS: the area starts at the primary thread's tls_base_address. Thread 0 owns the 512-byte entry at
// offset 0; each secondary thread takes the next entry and its thread_pointer holds the entry's guest
// address. When the area is exactly full, one more 4096-byte page is mapped directly behind it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "runtime/guest/GuestState.h"
#include "runtime/guest/NativeA32Memory.h"
#include "runtime/guest/Registry.h"

namespace WexorNativeGame {

class NativeA32HostServices;

enum class NativeA32ThreadStatus : uint8_t {
    Absent = 0,      // only the primary thread before it is created
    Ready = 1,
    Running = 2,     // chosen by SelectReadyThread; at most one thread at a time
    Waiting = 3,     // until the host services resume it
    Terminated = 4,  // never runs again
    Faulted = 5,     // never runs again
};

struct NativeA32PrimaryThreadConfig {
    uint32_t entry_address = 0;
    uint32_t stack_base_address = 0;
    uint64_t stack_size = 0;
    uint32_t tls_base_address = 0;
    uint64_t tls_size = 0;
    uint32_t thread_pointer = 0;  // 0: tls_base_address
    uint32_t argument = 0;
    uint32_t cpsr = 0;
    uint32_t fpscr = 0;
    uint32_t priority = 0;        // lower values are more urgent
};

struct NativeA32ThreadConfig {
    uint32_t entry_address = 0;
    uint32_t argument = 0;
    uint32_t stack_top = 0;
    uint32_t cpsr = 0;
    uint32_t fpscr = 0;
    uint32_t priority = 0;
};

class NativeA32Process {
public:
    struct SecondaryThread {
        uint32_t id = 0;
        uint32_t priority = 0;
        uint32_t entry_address = 0;
        uint32_t argument = 0;
        wexor::recomp::a32::GuestState state{};
        uint8_t status = 0;  // NativeA32ThreadStatus
    };

    static constexpr uint64_t kTlsEntrySize = 512;
    static constexpr uint64_t kTlsPageSize = 4096;
    // While thread 0 waits and only lower-priority threads can run, a dispatch runs at most this many blocks.
    static constexpr uint32_t kBackgroundDispatchBlockLimit = 10000;

    NativeA32Process(const wexor::recomp::a32::Registry& registry, NativeA32HostServices& services);
    NativeA32Process(const NativeA32Process&) = delete;
    NativeA32Process& operator=(const NativeA32Process&) = delete;

    // Only while thread 0 does not exist.
    bool MapRegion(const NativeA32MemoryRegionConfig& config, std::string* error = nullptr);
    bool CreatePrimaryThread(const NativeA32PrimaryThreadConfig& config, std::string* error = nullptr);
    std::optional<uint32_t> CreateThread(const NativeA32ThreadConfig& config, std::string* error = nullptr);
    // Makes a waiting thread ready, optionally at a new PC.
    bool ResumeThread(uint32_t id, std::optional<uint32_t> resume_pc, std::string* error = nullptr);
    bool ResumePrimaryThread(std::optional<uint32_t> resume_pc, std::string* error = nullptr);

    // Picks the ready thread with the lowest priority value (thread 0 on a tie, then the earliest
    // created) and marks it running. False, changing nothing, when no thread is ready.
    bool SelectReadyThread();
    bool HasReadyThread() const;
    bool OnlyBackgroundThreadsReady() const;
    bool AllThreadsTerminated() const;
    uint32_t DispatchBlockBudget(uint32_t budget) const;

    NativeA32Memory& Memory() { return memory_; }
    const NativeA32Memory& Memory() const { return memory_; }
    wexor::recomp::a32::GuestState& PrimaryThreadState() { return primary_thread_state_; }
    const wexor::recomp::a32::GuestState& PrimaryThreadState() const { return primary_thread_state_; }
    uint8_t PrimaryThreadStatus() const { return primary_thread_status_; }
    size_t ThreadCount() const;
    wexor::recomp::a32::GuestState* ThreadState(uint32_t id);
    const wexor::recomp::a32::GuestState* ThreadState(uint32_t id) const;
    uint8_t ThreadStatus(uint32_t id) const;
    std::optional<uint32_t> ThreadPriority(uint32_t id) const;
    std::optional<uint32_t> ThreadEntryAddress(uint32_t id) const;
    std::optional<uint32_t> ThreadArgument(uint32_t id) const;
    uint32_t CurrentThreadId() const { return current_thread_id_; }
    wexor::recomp::a32::GuestState& CurrentThreadState();
    uint8_t& CurrentThreadStatus();

private:
    bool PrimaryExists() const { return primary_thread_status_ != static_cast<uint8_t>(NativeA32ThreadStatus::Absent); }
    const SecondaryThread* FindSecondary(uint32_t id) const;
    SecondaryThread* FindSecondary(uint32_t id);

    const wexor::recomp::a32::Registry& registry_;  // kept for the life of the process
    NativeA32HostServices& services_;               // answers supervisor calls; not owned
    NativeA32Memory memory_;
    wexor::recomp::a32::GuestState primary_thread_state_{};
    uint8_t primary_thread_status_ = static_cast<uint8_t>(NativeA32ThreadStatus::Absent);
    uint32_t primary_thread_priority_ = 0;
    uint32_t primary_thread_entry_address_ = 0;
    uint32_t primary_thread_argument_ = 0;
    uint32_t current_thread_id_ = 0;
    uint32_t tls_base_address_ = 0;
    uint64_t tls_size_ = 0;
    uint64_t next_tls_offset_ = 0;
    std::deque<SecondaryThread> secondary_threads_;  // stable addresses, appended at the back
};

}  // namespace WexorNativeGame
