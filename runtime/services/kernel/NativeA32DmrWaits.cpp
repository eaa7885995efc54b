// The blocking supervisor calls (SleepThread, WaitSynchronizationN, ArbitrateAddress), the sleep and
// arbiter queues, the emulated clock, synchronous sleeps inside guest-function calls, and fallbacks.

#include <algorithm>
#include <limits>
#include <string>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "runtime/services/kernel/NativeA32DmrTime.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

// Serves blocking calls either at once or by parking the thread in one of three queues: sleepers,
// synchronization waiters and arbiter waiters. A handler queues its waiter before it returns
// ServedWait, and Unserved marks a request it could not resolve. AdvanceSystemTicks moves the
// emulated clock first, then resumes the sleepers now due and passes the new time to the DSP frame
// clock. CompleteSynchronousWait takes the same path to finish a sleep on the spot, by moving the
// clock to the wake tick.
constexpr std::uint32_t kSvcSleepThread = 0x0A;
constexpr std::uint32_t kMaxWaitHandles = 64;
constexpr std::uint32_t kLastArbitrationType = 4;
constexpr std::int64_t kInfiniteSleep = -1;
constexpr std::uint8_t kThreadWaiting = static_cast<std::uint8_t>(NativeA32ThreadStatus::Waiting);

// r1 holds the high half and r0 the low half: r1 = 0 with r0 = 0x3B9ACA00 is one second, and all
// ones in both is -1, the infinite sleep.
std::int64_t SleepDuration(const GuestState& state) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(state.r[1]) << 32) | state.r[0]);
}

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleSleepThread(GuestState& state, NativeA32HostContext& context,
                                                                NativeA32DmrSvcEvent& event) {
    const std::int64_t nanoseconds = SleepDuration(state);
    if (nanoseconds == kInfiniteSleep) {
        // No waiter: nothing wakes the thread again.
        event.name += ":infinite";
        return ServedWait(event);
    }
    // Zero and every negative value except -1 end here as a yield, with no timer queued.
    if (nanoseconds < 1) {
        event.name += ":yield=" + std::to_string(nanoseconds);
        return Served(event);
    }
    // Rounded up, so a sleep never ends early: 1000000 ns is 268111.856 ticks and becomes 268112.
    const std::uint64_t ticks = SleepNanosecondsToTicks(nanoseconds);
    const std::uint64_t wake = SaturatingAddTicks(system_ticks_, ticks);
    // Keeps one timer per thread. A leftover one could end a later wait of this thread too soon,
    // since WakeSleepWaiters checks only that the thread is waiting.
    std::erase_if(sleep_waiters_, [&](const SleepWaiter& waiter) {
        return waiter.process == context.process && waiter.thread_id == context.thread_id;
    });
    sleep_waiters_.push_back({context.process, context.thread_id, wake});
    event.name += ":nanoseconds=" + std::to_string(nanoseconds) + ":ticks=" + std::to_string(ticks) +
                  ":wake=" + std::to_string(wake);
    // Only the low 32 bits fit here; the name carries the full count.
    event.detail = static_cast<std::uint32_t>(ticks);
    return ServedWait(event);
}

// Reads r1 as the handle array, r2 as its length and r3 as the wait-all flag. Every handle is
// resolved before any object is acquired, so an unserved call changes no object. With a count of
// 0, wait-all succeeds at once and wait-any parks.
NativeA32HostResult NativeA32DmrHostServices::HandleWaitSynchronizationN(GuestState& state, NativeA32Memory& memory,
                                                                         NativeA32HostContext& context,
                                                                         NativeA32DmrSvcEvent& event) {
    std::uint32_t* r = state.r;
    const std::uint32_t array = r[1];
    const std::uint32_t count = r[2];
    const bool wait_all = r[3] != 0;
    if (count > kMaxWaitHandles) {
        event.detail = 0;
        return Unserved(event);
    }

    std::vector<std::shared_ptr<KernelObject>> objects;
    objects.reserve(count);
    std::string suffix;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t handle = 0;
        if (!memory.Read32(array + 4 * i, &handle)) {
            return Unserved(event);
        }
        if (i == 0) {
            event.detail = handle;
        }
        const HandleRecord* record = LookupHandle(handle);
        if (record == nullptr || !record->object) {
            return Unserved(event);
        }
        suffix += (i == 0 ? ":0x" : ",0x") + LowerHex8(handle) + "=" + record->object->type;
        objects.push_back(record->object);
    }
    event.name += (wait_all ? ":all" : ":any") + suffix;

    const auto ready = [&](const std::shared_ptr<KernelObject>& object) {
        return IsKernelObjectReady(*object, context.thread_id, context.process);
    };
    if (wait_all) {
        // All objects are tested before the first is acquired, so a thread that has to park holds
        // none of them.
        if (std::all_of(objects.begin(), objects.end(), ready)) {
            for (const auto& object : objects) {
                AcquireKernelObject(*object, context.thread_id);
            }
            r[0] = 0;
            return Served(event);
        }
    } else {
        const auto first = std::find_if(objects.begin(), objects.end(), ready);
        // The lowest ready index wins and only that object is acquired: if the second and third of
        // three are ready, r1 becomes 1.
        if (first != objects.end()) {
            AcquireKernelObject(**first, context.thread_id);
            r[0] = 0;
            r[1] = static_cast<std::uint32_t>(first - objects.begin());
            return Served(event);
        }
    }
    // The waiter shares ownership of its objects, so they stay alive while it is queued.
    synchronization_waiters_.push_back({std::move(objects), context.process, context.thread_id, wait_all});
    return ServedWait(event);
}

// Type 0 wakes waiters on the address; types 1 to 4 compare the word there with the value and may
// park the caller, and types 2 and 4 also decrement the word when they park.
NativeA32HostResult NativeA32DmrHostServices::HandleArbitrateAddress(GuestState& state, NativeA32Memory& memory,
                                                                     NativeA32HostContext& context,
                                                                     NativeA32DmrSvcEvent& event) {
    std::uint32_t* r = state.r;
    const std::uint32_t address = r[1];
    const std::uint32_t type = r[2];
    const auto value = static_cast<std::int32_t>(r[3]);
    event.name +=
        ":address=0x" + LowerHex8(address) + ":type=" + std::to_string(type) + ":value=" + std::to_string(value);
    event.detail = type;

    const HandleRecord* record = LookupHandle(r[0]);
    if (record == nullptr || !record->object || record->object->type != "address_arbiter" ||
        type > kLastArbitrationType || !memory.IsMapped(address, 4)) {
        return Unserved(event);
    }
    // Queue entries are matched by this object and not by handle number, so different handles to
    // one arbiter reach the same waiters.
    const std::shared_ptr<KernelObject> arbiter = record->object;

    if (type == 0) {
        std::vector<std::size_t> candidates;  // queue positions, in queue order
        for (std::size_t i = 0; i < arbiter_waiters_.size(); ++i) {
            if (arbiter_waiters_[i].arbiter == arbiter && arbiter_waiters_[i].address == address) {
                candidates.push_back(i);
            }
        }
        // A negative value wakes every candidate, 0 wakes none, and 2 with five candidates wakes
        // two.
        const std::size_t wake_count =
            value < 0 ? candidates.size() : std::min(candidates.size(), static_cast<std::size_t>(value));
        std::vector<std::size_t> chosen;
        for (std::size_t n = 0; n < wake_count; ++n) {
            // The most urgent priority first; a thread without a known priority comes after every known one.
            std::optional<std::size_t> best;
            std::optional<std::uint32_t> best_priority;
            for (std::size_t c = 0; c < candidates.size(); ++c) {
                const ArbiterWaiter& waiter = arbiter_waiters_[candidates[c]];
                const std::optional<std::uint32_t> priority =
                    waiter.process != nullptr ? waiter.process->ThreadPriority(waiter.thread_id) : std::nullopt;
                // A lower number is more urgent, and the strict comparison keeps queue order on
                // ties: priorities 48, none, 32, 32 select the third candidate.
                if (!best || (priority && (!best_priority || *priority < *best_priority))) {
                    best = c;
                    best_priority = priority;
                }
            }
            const ArbiterWaiter& waiter = arbiter_waiters_[candidates[*best]];
            if (waiter.process != nullptr) {
                // The woken thread's own call result has to be in place before it resumes.
                if (GuestState* thread_state = waiter.process->ThreadState(waiter.thread_id)) {
                    thread_state->r[0] = 0;
                }
                waiter.process->ResumeThread(waiter.thread_id, std::nullopt);
            }
            chosen.push_back(candidates[*best]);
            // Only the candidate list shrinks here. The queue itself stays intact until the wakes
            // are done, because the candidates are positions in it.
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(*best));
        }
        // Remove from the back so the remaining positions stay valid.
        std::sort(chosen.begin(), chosen.end(), std::greater<>());
        for (const std::size_t position : chosen) {
            arbiter_waiters_.erase(arbiter_waiters_.begin() + static_cast<std::ptrdiff_t>(position));
        }
        r[0] = 0;
        return Served(event);
    }

    std::uint32_t word = 0;
    if (!memory.Read32(address, &word)) {
        return Unserved(event);
    }
    // The comparison is signed, so 0xFFFFFFFF counts as -1. With value 1, a word of 1 returns at
    // once, while a word of 0 parks the caller and, for type 2, becomes 0xFFFFFFFF.
    if (static_cast<std::int32_t>(word) < value) {
        if (type == 2 || type == 4) {
            // The guest's 32-bit arithmetic: the word wraps below the smallest value.
            if (!memory.Write32(address, word - 1)) {
                return Unserved(event);
            }
        }
        arbiter_waiters_.push_back({arbiter, context.process, context.thread_id, address});
        return ServedWait(event);
    }
    r[0] = 0;
    return Served(event);
}

void NativeA32DmrHostServices::WakeWaitersOfExitingThread(const NativeA32HostContext& context) {
    // Set only for the length of the wake pass, so that code running inside it can tell which
    // thread is ending.
    exiting_thread_ = std::make_pair(static_cast<const NativeA32Process*>(context.process), context.thread_id);
    WakeSynchronizationWaiters();
    exiting_thread_.reset();
}

void NativeA32DmrHostServices::WakeSleepWaiters() {
    // Take the due sleepers out first: resuming a thread never adds a sleeper, but this keeps the walk
    // independent of what a resume might do.
    std::vector<SleepWaiter> due;
    std::vector<SleepWaiter> remaining;
    for (SleepWaiter& waiter : sleep_waiters_) {
        (waiter.wake_tick <= system_ticks_ ? due : remaining).push_back(waiter);
    }
    sleep_waiters_ = std::move(remaining);
    for (const SleepWaiter& waiter : due) {
        // A due entry is dropped even when its thread is no longer waiting; such a thread is not
        // resumed.
        if (waiter.process != nullptr && waiter.process->ThreadStatus(waiter.thread_id) == kThreadWaiting) {
            waiter.process->ResumeThread(waiter.thread_id, std::nullopt);
        }
    }
}

void NativeA32DmrHostServices::AdvanceSystemTicks(std::uint64_t delta) {
    system_ticks_ = SaturatingAddTicks(system_ticks_, delta);
    WakeSleepWaiters();
    AdvanceDspFrameClock(system_ticks_);
}

// The queue is in insertion order, so finding the earliest tick takes a full scan. Empty means
// nobody sleeps on a timer.
std::optional<std::uint64_t> NativeA32DmrHostServices::NextSleepWakeTick() const {
    std::optional<std::uint64_t> next;
    for (const SleepWaiter& waiter : sleep_waiters_) {
        if (!next || waiter.wake_tick < *next) {
            next = waiter.wake_tick;
        }
    }
    return next;
}

bool NativeA32DmrHostServices::CompleteSynchronousWait(std::uint32_t svc, const NativeA32HostResult& result,
                                                       GuestState& state, NativeA32Memory& /*memory*/,
                                                       NativeA32HostContext& context, std::string* error) {
    if (svc != kSvcSleepThread || result.Action() != NativeA32HostAction::Wait) {
        return false;
    }
    // An infinite sleep also arrives as a wait but has no timer, so no clock advance could
    // complete it.
    if (SleepDuration(state) <= 0) {
        return Fail(error, "synchronous SleepThread requires a finite positive duration");
    }
    const auto it = std::find_if(sleep_waiters_.begin(), sleep_waiters_.end(), [&](const SleepWaiter& waiter) {
        return waiter.process == context.process && waiter.thread_id == context.thread_id;
    });
    if (it == sleep_waiters_.end()) {
        return Fail(error, "synchronous SleepThread has no matching DMR timer");
    }
    const std::uint64_t wake = it->wake_tick;
    // Removed before the clock moves, so the wake pass does not resume this thread as a queued
    // sleeper. The tick is copied first because erasing invalidates the iterator.
    sleep_waiters_.erase(it);
    if (wake > system_ticks_) {
        // Other sleepers due by then wake as well: from tick 1000 to 1500, each timer up to and
        // including 1500 fires.
        AdvanceSystemTicks(wake - system_ticks_);
    } else {
        WakeSleepWaiters();
    }
    return true;
}

NativeA32HostResult NativeA32DmrHostServices::HandleFallback(wexor::recomp::a32::FallbackReason reason,
                                                             std::uint32_t pc, const wexor::recomp::a32::PackedOp& op,
                                                             GuestState& /*state*/, NativeA32Memory& /*memory*/) {
    // The details are stored as well as formatted, so they remain available after the fault result
    // is returned.
    fallback_pc_ = pc;
    fallback_reason_ = reason;
    fallback_raw_operation_ = op.word;
    return NativeA32HostResult::Fault("boot reached an unimplemented A32 fallback at pc=0x" + LowerHex(pc) +
                                      ", raw=0x" + LowerHex(op.word) +
                                      ", reason=" + std::to_string(static_cast<unsigned>(reason)));
}

}  // namespace WexorNativeGame
