#pragma once

// The one emulated guest process: its memory, the primary guest thread (id 0) and the secondary
// threads (ids 1, 2, ... in creation order) with their scheduling fields and thread-local storage.
// Used from one host thread at a time; the process stays at one address for its whole life.
//
// TLS: the area starts at the primary thread's tls_base_address. Thread 0 owns the 512-byte entry at
// offset 0; each secondary thread takes the next entry and its thread_pointer holds the entry's guest
// address. When the area is exactly full, one more 4096-byte page is mapped directly behind it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/process/GuestCallbacks.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/process/NativeA32HostServices.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/cpu/PackedOp.h"
#include "runtime/guest/module/Registry.h"

namespace WexorNativeGame {

enum class NativeA32ThreadStatus : std::uint8_t {
    Absent = 0,  // only the primary thread before it is created
    Ready = 1,
    Running = 2,     // chosen by SelectReadyThread; at most one thread at a time
    Waiting = 3,     // until the host services resume it
    Terminated = 4,  // never runs again
    Faulted = 5,     // never runs again
};

struct NativeA32PrimaryThreadConfig {
    std::uint32_t entry_address = 0;
    std::uint32_t stack_base_address = 0;
    std::uint64_t stack_size = 0;
    std::uint32_t tls_base_address = 0;
    std::uint64_t tls_size = 0;
    std::uint32_t thread_pointer = 0;  // 0: tls_base_address
    std::uint32_t argument = 0;
    std::uint32_t cpsr = 0;
    std::uint32_t fpscr = 0;
    std::uint32_t priority = 0;  // lower values are more urgent
};

struct NativeA32ThreadConfig {
    std::uint32_t entry_address = 0;
    std::uint32_t argument = 0;
    std::uint32_t stack_top = 0;
    std::uint32_t cpsr = 0;
    std::uint32_t fpscr = 0;
    std::uint32_t priority = 0;
};

enum class NativeA32RunStatus : std::uint8_t {
    Yielded = 0,     // stopped at a limit; threads can still run
    AllWaiting = 1,  // no thread is ready
    AllExited = 2,   // every thread has terminated
    Fault = 3,
};

struct NativeA32ProcessRunResult {
    std::uint8_t status = static_cast<std::uint8_t>(NativeA32RunStatus::Yielded);  // NativeA32RunStatus
    wexor::recomp::a32::ExecutionResult exit{};  // the last exit of guest code the run saw; zero when none ran
    std::uint32_t host_transitions = 0;
    std::string error;  // when status is Fault
};

// A host result that a fallback handler produced during a dispatch, applied by Run when the dispatch ends.
struct NativeA32PendingFallback {
    bool active = false;
    NativeA32HostResult result = NativeA32HostResult::Fault({});
    wexor::recomp::a32::ExecutionResult exit{};
};

struct NativeA32ProcessTimingStats {
    std::uint64_t runs = 0;
    std::uint64_t dispatches = 0;
    std::uint64_t dispatch_nanoseconds = 0;
    std::uint64_t svc_calls = 0;
    std::uint64_t svc_nanoseconds = 0;
    std::array<std::uint64_t, 256> svc_calls_by_number{};
    std::array<std::uint64_t, 256> svc_nanoseconds_by_number{};
    std::uint64_t fallbacks = 0;
    std::uint64_t fallback_nanoseconds = 0;
};

class NativeA32Process {
public:
    struct SecondaryThread {
        std::uint32_t id = 0;
        std::uint32_t priority = 0;
        std::uint32_t entry_address = 0;
        std::uint32_t argument = 0;
        wexor::recomp::a32::GuestState state{};
        std::uint8_t status = 0;  // NativeA32ThreadStatus
    };

    static constexpr std::uint64_t kTlsEntrySize = 512;
    static constexpr std::uint64_t kTlsPageSize = 4096;
    // While thread 0 waits and only lower-priority threads can run, a dispatch runs at most this many blocks.
    static constexpr std::uint32_t kBackgroundDispatchBlockLimit = 10000;

    NativeA32Process(const wexor::recomp::a32::Registry& registry, NativeA32HostServices& services);
    NativeA32Process(const NativeA32Process&) = delete;
    NativeA32Process& operator=(const NativeA32Process&) = delete;

    // Only while thread 0 does not exist.
    bool MapRegion(const NativeA32MemoryRegionConfig& config, std::string* error = nullptr);
    bool CreatePrimaryThread(const NativeA32PrimaryThreadConfig& config, std::string* error = nullptr);
    std::optional<std::uint32_t> CreateThread(const NativeA32ThreadConfig& config, std::string* error = nullptr);
    // Makes a waiting thread ready, optionally at a new PC.
    bool ResumeThread(std::uint32_t id, std::optional<std::uint32_t> resume_pc, std::string* error = nullptr);
    bool ResumePrimaryThread(std::optional<std::uint32_t> resume_pc, std::string* error = nullptr);

    // Picks the ready thread with the lowest priority value (thread 0 on a tie, then the earliest
    // created) and marks it running. False, changing nothing, when no thread is ready.
    bool SelectReadyThread();
    bool HasReadyThread() const;
    bool OnlyBackgroundThreadsReady() const;
    bool AllThreadsTerminated() const;
    std::uint32_t DispatchBlockBudget(std::uint32_t budget) const;

    NativeA32Memory& Memory() { return memory_; }
    const NativeA32Memory& Memory() const { return memory_; }
    wexor::recomp::a32::GuestState& PrimaryThreadState() { return primary_thread_state_; }
    const wexor::recomp::a32::GuestState& PrimaryThreadState() const { return primary_thread_state_; }
    std::uint8_t PrimaryThreadStatus() const { return primary_thread_status_; }
    std::size_t ThreadCount() const;
    wexor::recomp::a32::GuestState* ThreadState(std::uint32_t id);
    const wexor::recomp::a32::GuestState* ThreadState(std::uint32_t id) const;
    std::uint8_t ThreadStatus(std::uint32_t id) const;
    std::optional<std::uint32_t> ThreadPriority(std::uint32_t id) const;
    std::optional<std::uint32_t> ThreadEntryAddress(std::uint32_t id) const;
    std::optional<std::uint32_t> ThreadArgument(std::uint32_t id) const;
    std::uint32_t CurrentThreadId() const { return current_thread_id_; }
    wexor::recomp::a32::GuestState& CurrentThreadState();
    std::uint8_t& CurrentThreadStatus();

    // Run loop. Runs ready threads through the dispatch loop, handing supervisor calls to the host
    // services, until a limit is reached, no thread can run, or something faults.
    NativeA32ProcessRunResult Run(std::uint32_t block_budget, std::uint32_t host_transition_limit);
    NativeA32ProcessRunResult ApplyHostResult(const NativeA32HostResult& result,
                                              const wexor::recomp::a32::ExecutionResult& exit,
                                              std::uint32_t default_resume_pc, std::uint32_t host_transitions);
    // Marks the current thread faulted.
    NativeA32ProcessRunResult Fault(const wexor::recomp::a32::ExecutionResult& exit, std::uint32_t host_transitions,
                                    std::string message);
    // A FallbackHandler whose context is the process.
    static wexor::recomp::a32::ExecutionResult DispatchFallback(wexor::recomp::a32::FallbackReason reason,
                                                                std::uint32_t pc,
                                                                const wexor::recomp::a32::PackedOp& op,
                                                                wexor::recomp::a32::GuestState& state,
                                                                wexor::recomp::a32::MemoryBus& bus, void* context);

    // Callbacks: the context and PC list are kept only with a non-null function; lists are stored sorted
    // without duplicates. The native-function callback is kept but no dispatch path consults it.
    void SetBlockEntryCallback(wexor::recomp::a32::BlockEntryCallback callback, void* context,
                               std::vector<std::uint32_t> pcs);
    void SetNativeFunctionCallback(wexor::recomp::a32::NativeFunctionCallback callback, void* context,
                                   std::vector<std::uint32_t> pcs);
    void SetNativeBlockCallback(wexor::recomp::a32::NativeBlockCallback callback, void* context);
    wexor::recomp::a32::BlockEntryCallback InstalledBlockEntryCallback() const { return block_entry_callback_; }
    void* BlockEntryContext() const { return block_entry_context_; }
    const std::vector<std::uint32_t>& BlockEntryPcs() const { return block_entry_pcs_; }
    wexor::recomp::a32::NativeFunctionCallback InstalledNativeFunctionCallback() const {
        return native_function_callback_;
    }
    void* NativeFunctionContext() const { return native_function_context_; }
    const std::vector<std::uint32_t>& NativeFunctionPcs() const { return native_function_pcs_; }
    wexor::recomp::a32::NativeBlockCallback InstalledNativeBlockCallback() const { return native_block_callback_; }
    void* NativeBlockContext() const { return native_block_context_; }

    NativeA32PendingFallback& PendingFallback() { return pending_fallback_; }
    const NativeA32PendingFallback& PendingFallback() const { return pending_fallback_; }

    // Stores the flag and zeroes every timing counter.
    void SetTimingEnabled(bool enabled);
    bool TimingEnabled() const { return timing_enabled_; }
    NativeA32ProcessTimingStats TimingStats() const { return timing_; }

    // Guest function invocation: runs a guest function synchronously until it returns to
    // `return_address`, serving supervisor calls on the spot. Thread states and statuses are not touched.
    bool InvokeFunction(std::uint32_t entry, std::span<const std::uint32_t> arguments, std::uint32_t return_address,
                        std::string* error, std::uint32_t block_budget, std::uint32_t host_transition_limit);
    bool InvokeFunctionWithResult(std::uint32_t entry, std::span<const std::uint32_t> arguments,
                                  std::uint32_t return_address, std::uint32_t* result, std::string* error,
                                  std::uint32_t block_budget, std::uint32_t host_transition_limit);
    bool InvokeFunctionWithState(std::uint32_t entry, wexor::recomp::a32::GuestState& state,
                                 std::uint32_t return_address, std::string* error, std::uint32_t block_budget,
                                 std::uint32_t host_transition_limit);
    bool InvokeSvcWithState(std::uint32_t svc, wexor::recomp::a32::GuestState& state, std::string* error);

    // State document "wexor_native_a32_process_state_v1" (memory, threads, pending host action); a
    // restore checks everything before it changes anything. Callbacks and timing are not part of it.
    nlohmann::json CaptureState() const;
    bool RestoreState(const nlohmann::json& document, std::string* error = nullptr);
    std::uint64_t StateFingerprint() const;

private:
    bool PrimaryExists() const {
        return primary_thread_status_ != static_cast<std::uint8_t>(NativeA32ThreadStatus::Absent);
    }
    const SecondaryThread* FindSecondary(std::uint32_t id) const;
    SecondaryThread* FindSecondary(std::uint32_t id);

    const wexor::recomp::a32::Registry& registry_;  // kept for the life of the process
    NativeA32HostServices& services_;               // answers supervisor calls; not owned
    NativeA32Memory memory_;
    wexor::recomp::a32::GuestState primary_thread_state_{};
    std::uint8_t primary_thread_status_ = static_cast<std::uint8_t>(NativeA32ThreadStatus::Absent);
    std::uint32_t primary_thread_priority_ = 0;
    std::uint32_t primary_thread_entry_address_ = 0;
    std::uint32_t primary_thread_argument_ = 0;
    std::uint32_t current_thread_id_ = 0;
    std::uint32_t tls_base_address_ = 0;
    std::uint64_t tls_size_ = 0;
    std::uint64_t next_tls_offset_ = 0;
    std::deque<SecondaryThread> secondary_threads_;  // stable addresses, appended at the back

    wexor::recomp::a32::BlockEntryCallback block_entry_callback_ = nullptr;
    void* block_entry_context_ = nullptr;
    std::vector<std::uint32_t> block_entry_pcs_;
    wexor::recomp::a32::NativeFunctionCallback native_function_callback_ = nullptr;
    void* native_function_context_ = nullptr;
    std::vector<std::uint32_t> native_function_pcs_;
    wexor::recomp::a32::NativeBlockCallback native_block_callback_ = nullptr;
    void* native_block_context_ = nullptr;
    NativeA32PendingFallback pending_fallback_;
    bool timing_enabled_ = false;
    NativeA32ProcessTimingStats timing_{};
};

// One thread's GuestState as a state-document object. Decoding throws the JSON library's errors (and
// out-of-range numbers) to its caller; it returns false for a non-object or an impossible exclusive size.
nlohmann::json EncodeGuestState(const wexor::recomp::a32::GuestState& state);
bool DecodeGuestState(const nlohmann::json& value, wexor::recomp::a32::GuestState& state);

}  // namespace WexorNativeGame
