// The guest process: threads, their stacks and thread-local storage, and scheduling state.

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/common/ErrorText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::GuestState;

// One past the last guest address. It needs 64 bits because the value itself does not fit in a
// 32-bit guest address.
constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;
// Highest base at which a 4096-byte page still fits: 0xFFFFF000 + 0x1000 is exactly the end of the
// address space.
constexpr std::uint32_t kLastTlsPageBase = 0xFFFFF000u;

constexpr std::uint8_t StatusValue(NativeA32ThreadStatus status) {
    return static_cast<std::uint8_t>(status);
}

NativeA32MemoryRegionConfig WritableRegion(const char* name, std::uint32_t base, std::uint64_t size) {
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base_address = base;
    config.size = size;
    config.writable = true;
    config.executable = false;
    return config;
}

// Maps both regions or neither: both are checked before either is mapped. (Mapping onto a copy of the
// memory instead would copy, and so touch, every page of every region already mapped.)
bool MapBothOrNeither(NativeA32Memory& memory, const NativeA32MemoryRegionConfig& first,
                      const NativeA32MemoryRegionConfig& second, std::string* error) {
    const std::array<NativeA32MemoryRegionConfig, 2> both{first, second};
    // The chain stops at the first failing step, so `error` describes that step and nothing is
    // mapped unless the check of the pair passed.
    return memory.CanMapRegions(both, error) && memory.MapRegion(first, error) && memory.MapRegion(second, error);
}

}  // namespace

NativeA32Process::NativeA32Process(const wexor::recomp::a32::Registry& registry, NativeA32HostServices& services)
    : registry_(registry), services_(services) {}

bool NativeA32Process::MapRegion(const NativeA32MemoryRegionConfig& config, std::string* error) {
    // Thread 0 counts as existing even after it terminates, so callers can never map again.
    // CreateThread still adds TLS pages because it goes to memory_ directly.
    if (PrimaryExists()) {
        Fail(error, "guest regions cannot change after thread creation");
        return false;
    }
    return memory_.MapRegion(config, error);
}

bool NativeA32Process::CreatePrimaryThread(const NativeA32PrimaryThreadConfig& config, std::string* error) {
    if (PrimaryExists()) {
        Fail(error, "native A32 primary thread already exists");
        return false;
    }
    // Address 0 is refused even if it is mapped executable. This and the range checks below run
    // before anything is mapped, so a rejected configuration leaves the process as it was.
    if (config.entry_address == 0 || !memory_.IsExecutable(config.entry_address, 1)) {
        Fail(error, "native A32 entrypoint is not executable");
        return false;
    }
    // Compared without forming the sums, so that no size can wrap.
    if (config.stack_size == 0 || config.stack_size > kAddressSpaceEnd - config.stack_base_address ||
        config.tls_size == 0 || config.tls_size > kAddressSpaceEnd - config.tls_base_address) {
        Fail(error, "native A32 stack or TLS range is invalid");
        return false;
    }
    // The 64-bit size widens the sum, so base 0xFFFFF000 with size 0x1000 gives 0x100000000
    // instead of wrapping to 0.
    const std::uint64_t stack_end = config.stack_base_address + config.stack_size;
    const std::uint64_t tls_end = config.tls_base_address + config.tls_size;
    // Both ranges are half-open, so they may touch: a stack at 0x1000-0x2000 and TLS starting at
    // 0x2000 pass.
    if (config.stack_base_address < tls_end && config.tls_base_address < stack_end) {
        Fail(error, "native A32 stack and TLS ranges overlap");
        return false;
    }
    // The initial stack pointer is the end address, and 2^32 would become 0 when narrowed to r13.
    // TLS may end there, since its end is never stored in a register.
    if (stack_end == kAddressSpaceEnd) {
        Fail(error, "native A32 stack top is not representable");
        return false;
    }
    if (!MapBothOrNeither(memory_, WritableRegion("primary_stack", config.stack_base_address, config.stack_size),
                          WritableRegion("primary_tls", config.tls_base_address, config.tls_size), error)) {
        return false;
    }

    primary_thread_state_ = GuestState{};
    primary_thread_state_.r[0] = config.argument;
    // The stack grows down from its end, rounded down to the 8-byte alignment of the ARM calling
    // convention: 0x20004 becomes 0x20000.
    primary_thread_state_.r[13] = static_cast<std::uint32_t>(stack_end) & ~7u;
    primary_thread_state_.r[15] = config.entry_address;
    primary_thread_state_.cpsr = config.cpsr;
    primary_thread_state_.fpscr = config.fpscr;
    primary_thread_state_.thread_pointer = config.thread_pointer != 0 ? config.thread_pointer : config.tls_base_address;

    primary_thread_priority_ = config.priority;
    primary_thread_entry_address_ = config.entry_address;
    primary_thread_argument_ = config.argument;
    tls_base_address_ = config.tls_base_address;
    tls_size_ = config.tls_size;
    // Offset 0 belongs to thread 0, so the first secondary thread gets offset 512. With a TLS size
    // below 512 this offset lies beyond the area, a case CreateThread has to allow for.
    next_tls_offset_ = kTlsEntrySize;
    // Leaving Absent is what makes PrimaryExists true: from here on MapRegion is refused and
    // CreateThread is allowed.
    primary_thread_status_ = StatusValue(NativeA32ThreadStatus::Ready);
    return true;
}

std::optional<std::uint32_t> NativeA32Process::CreateThread(const NativeA32ThreadConfig& config, std::string* error) {
    if (!PrimaryExists()) {
        Fail(error, "native A32 primary thread does not exist");
        return std::nullopt;
    }
    if (config.entry_address == 0 || !memory_.IsExecutable(config.entry_address, 1)) {
        Fail(error, "native A32 thread entrypoint is not executable");
        return std::nullopt;
    }
    // The first test keeps the subtraction from wrapping below address 0. The stack is the
    // caller's to provide; unlike for thread 0, nothing is mapped for it here.
    if (config.stack_top < 8 || !memory_.IsWritable(config.stack_top - 8, 8)) {
        Fail(error, "native A32 thread stack top is not writable");
        return std::nullopt;
    }
    // The first comparison guards the unsigned subtraction, which would wrap to a huge value if
    // the offset were past the end. With a 4096-byte area, seven secondary threads fill it (512 +
    // 7 * 512 = 4096) and the eighth gets here.
    if (tls_size_ < next_tls_offset_ || tls_size_ - next_tls_offset_ < kTlsEntrySize) {
        // Growth requires a completely used area of whole pages, so that the new page continues
        // the run of entries without a gap. A 768-byte area never grows: at offset 512 only 256
        // bytes remain, but the offset is not the size.
        const bool may_grow = next_tls_offset_ == tls_size_ && tls_size_ % kTlsPageSize == 0 &&
                              tls_base_address_ + tls_size_ <= kLastTlsPageBase;
        if (!may_grow || !memory_.MapRegion(WritableRegion(
                             "thread_tls", static_cast<std::uint32_t>(tls_base_address_ + tls_size_), kTlsPageSize))) {
            Fail(error, "native A32 process cannot allocate another TLS page");
            return std::nullopt;
        }
        // The page stays part of the area even if this thread is not created, so that the next
        // creation does not try to map it again.
        tls_size_ += kTlsPageSize;
    }
    // The entry is zeroed before use because the area is ordinary writable guest memory and may
    // already have been written to.
    const std::uint32_t entry = static_cast<std::uint32_t>(tls_base_address_ + next_tls_offset_);
    if (!memory_.Fill(entry, kTlsEntrySize, 0)) {
        Fail(error, "native A32 TLS entry is not writable");
        return std::nullopt;
    }

    SecondaryThread thread;
    // The id is always the position in the deque plus one, which FindSecondary relies on. Removing
    // or reordering elements would make existing ids name the wrong threads.
    thread.id = static_cast<std::uint32_t>(secondary_threads_.size() + 1);
    thread.priority = config.priority;
    thread.entry_address = config.entry_address;
    thread.argument = config.argument;
    thread.state.r[0] = config.argument;
    thread.state.r[13] = config.stack_top & ~7u;
    thread.state.r[15] = config.entry_address;
    thread.state.cpsr = config.cpsr;
    thread.state.fpscr = config.fpscr;
    thread.state.thread_pointer = entry;
    thread.status = StatusValue(NativeA32ThreadStatus::Ready);
    // Advanced only once nothing can be refused any more, so a failed creation leaves its entry to
    // the next attempt.
    next_tls_offset_ += kTlsEntrySize;
    secondary_threads_.push_back(thread);
    return thread.id;
}

bool NativeA32Process::ResumeThread(std::uint32_t id, std::optional<std::uint32_t> resume_pc, std::string* error) {
    GuestState* state = nullptr;
    std::uint8_t* status = nullptr;
    if (id == 0) {
        if (!PrimaryExists()) {
            Fail(error, "native A32 thread does not exist");
            return false;
        }
        state = &primary_thread_state_;
        status = &primary_thread_status_;
    } else {
        SecondaryThread* thread = FindSecondary(id);
        if (thread == nullptr) {
            Fail(error, "native A32 thread does not exist");
            return false;
        }
        state = &thread->state;
        status = &thread->status;
    }
    // Only a waiting thread can be resumed, so a second resume of the same thread fails instead of
    // moving the PC of one that is already ready or running.
    if (*status != StatusValue(NativeA32ThreadStatus::Waiting)) {
        Fail(error, "native A32 thread is not waiting");
        return false;
    }
    // Without a new PC the thread goes on at the r15 it already holds. The check comes before the
    // write, so a bad PC leaves the thread waiting and unchanged.
    if (resume_pc.has_value()) {
        if (!memory_.IsExecutable(*resume_pc, 1)) {
            Fail(error, "native A32 resume PC is not executable");
            return false;
        }
        state->r[15] = *resume_pc;
    }
    *status = StatusValue(NativeA32ThreadStatus::Ready);
    return true;
}

bool NativeA32Process::ResumePrimaryThread(std::optional<std::uint32_t> resume_pc, std::string* error) {
    return ResumeThread(0, resume_pc, error);
}

bool NativeA32Process::SelectReadyThread() {
    const std::uint8_t ready = StatusValue(NativeA32ThreadStatus::Ready);
    // Thread 0 is the starting candidate, but its priority counts only if it is ready; otherwise
    // `!found` lets the first ready secondary thread win whatever its priority.
    bool found = primary_thread_status_ == ready;
    std::uint32_t best_id = 0;
    std::uint32_t best_priority = primary_thread_priority_;
    for (const SecondaryThread& thread : secondary_threads_) {
        // The strict comparison settles ties: with thread 0 waiting and threads 1 and 2 ready at
        // priority 30, thread 1 is taken and thread 2 does not replace it.
        if (thread.status == ready && (!found || thread.priority < best_priority)) {
            found = true;
            best_id = thread.id;
            best_priority = thread.priority;
        }
    }
    if (!found) {
        return false;
    }
    // The id must be set first, because CurrentThreadStatus looks the thread up by it. The
    // previously selected thread is not touched, so its status has to have left Running before
    // this call.
    current_thread_id_ = best_id;
    CurrentThreadStatus() = StatusValue(NativeA32ThreadStatus::Running);
    return true;
}

bool NativeA32Process::HasReadyThread() const {
    const std::uint8_t ready = StatusValue(NativeA32ThreadStatus::Ready);
    return primary_thread_status_ == ready ||
           std::any_of(secondary_threads_.begin(), secondary_threads_.end(),
                       [ready](const SecondaryThread& thread) { return thread.status == ready; });
}

// Also true when thread 0 waits and no secondary thread is runnable at all. Equal priority does
// not count as background: with thread 0 at 20, a ready thread at 20 gives false and one at 21
// gives true.
bool NativeA32Process::OnlyBackgroundThreadsReady() const {
    if (primary_thread_status_ != StatusValue(NativeA32ThreadStatus::Waiting)) {
        return false;
    }
    return std::none_of(secondary_threads_.begin(), secondary_threads_.end(), [this](const SecondaryThread& thread) {
        const bool runnable = thread.status == StatusValue(NativeA32ThreadStatus::Ready) ||
                              thread.status == StatusValue(NativeA32ThreadStatus::Running);
        return runnable && thread.priority <= primary_thread_priority_;
    });
}

// A faulted thread is not terminated, so one fault keeps this false, as does a process without a
// primary thread.
bool NativeA32Process::AllThreadsTerminated() const {
    const std::uint8_t terminated = StatusValue(NativeA32ThreadStatus::Terminated);
    return primary_thread_status_ == terminated &&
           std::all_of(secondary_threads_.begin(), secondary_threads_.end(),
                       [terminated](const SecondaryThread& thread) { return thread.status == terminated; });
}

// Caps the budget but never raises it: in the background case 50000 becomes 10000, while 500 stays
// 500.
std::uint32_t NativeA32Process::DispatchBlockBudget(std::uint32_t budget) const {
    return OnlyBackgroundThreadsReady() ? std::min(budget, kBackgroundDispatchBlockLimit) : budget;
}

// Terminated and faulted threads are still counted, since they keep their place in the deque.
std::size_t NativeA32Process::ThreadCount() const {
    return PrimaryExists() ? 1 + secondary_threads_.size() : 0;
}

const NativeA32Process::SecondaryThread* NativeA32Process::FindSecondary(std::uint32_t id) const {
    // Id 0 yields null although thread 0 may exist; the current-thread accessors use that to fall
    // back to the primary fields.
    if (id == 0 || id > secondary_threads_.size()) {
        return nullptr;
    }
    return &secondary_threads_[id - 1];
}

NativeA32Process::SecondaryThread* NativeA32Process::FindSecondary(std::uint32_t id) {
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting const away is valid because the object is not const here.
    return const_cast<SecondaryThread*>(std::as_const(*this).FindSecondary(id));
}

GuestState* NativeA32Process::ThreadState(std::uint32_t id) {
    return const_cast<GuestState*>(std::as_const(*this).ThreadState(id));
}

const GuestState* NativeA32Process::ThreadState(std::uint32_t id) const {
    if (id == 0) {
        return PrimaryExists() ? &primary_thread_state_ : nullptr;
    }
    const SecondaryThread* thread = FindSecondary(id);
    return thread != nullptr ? &thread->state : nullptr;
}

// An unknown id reports Absent. Thread 0 needs no existence check, as its status field starts out
// as Absent.
std::uint8_t NativeA32Process::ThreadStatus(std::uint32_t id) const {
    if (id == 0) {
        return primary_thread_status_;
    }
    const SecondaryThread* thread = FindSecondary(id);
    return thread != nullptr ? thread->status : StatusValue(NativeA32ThreadStatus::Absent);
}

std::optional<std::uint32_t> NativeA32Process::ThreadPriority(std::uint32_t id) const {
    if (id == 0) {
        return PrimaryExists() ? std::optional<std::uint32_t>(primary_thread_priority_) : std::nullopt;
    }
    const SecondaryThread* thread = FindSecondary(id);
    return thread != nullptr ? std::optional<std::uint32_t>(thread->priority) : std::nullopt;
}

// The address given at creation, which stays the same while r15 moves on or a resume sets a new
// PC.
std::optional<std::uint32_t> NativeA32Process::ThreadEntryAddress(std::uint32_t id) const {
    if (id == 0) {
        return PrimaryExists() ? std::optional<std::uint32_t>(primary_thread_entry_address_) : std::nullopt;
    }
    const SecondaryThread* thread = FindSecondary(id);
    return thread != nullptr ? std::optional<std::uint32_t>(thread->entry_address) : std::nullopt;
}

std::optional<std::uint32_t> NativeA32Process::ThreadArgument(std::uint32_t id) const {
    if (id == 0) {
        return PrimaryExists() ? std::optional<std::uint32_t>(primary_thread_argument_) : std::nullopt;
    }
    const SecondaryThread* thread = FindSecondary(id);
    return thread != nullptr ? std::optional<std::uint32_t>(thread->argument) : std::nullopt;
}

// Before the first selection the current id is 0, so this refers to the primary state even if that
// thread has not been created.
GuestState& NativeA32Process::CurrentThreadState() {
    SecondaryThread* thread = FindSecondary(current_thread_id_);
    return thread != nullptr ? thread->state : primary_thread_state_;
}

// Returned by reference so that the scheduler can change the status in place, whichever kind of
// thread is current.
std::uint8_t& NativeA32Process::CurrentThreadStatus() {
    SecondaryThread* thread = FindSecondary(current_thread_id_);
    return thread != nullptr ? thread->status : primary_thread_status_;
}

}  // namespace WexorNativeGame
