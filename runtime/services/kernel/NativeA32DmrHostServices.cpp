// The console services' handle table and kernel objects, the synchronization wake pass, and the way every
// call records its event (NativeA32DmrHostServices.h).

#include "runtime/services/kernel/NativeA32DmrHostServices.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/fs/FsSaveArchive.h"

namespace WexorNativeGame {
namespace {

// Kernel objects are shared records whose type string decides how they are counted, waited on and
// taken, and a handle is a number in a table that names one; several handles may name the same
// object. Waiting is split in two: a readiness test that changes nothing, and an acquire step that
// changes the object's counts and owner. The wake pass joins them, picking one ready waiter at a
// time, acquiring for it and resuming its thread, so it has to run after an object's state has
// changed. Calls finish through one of three small recorders, which move the event into the
// history and tell the caller whether the thread goes on or waits.
constexpr std::uint8_t kThreadTerminated = static_cast<std::uint8_t>(NativeA32ThreadStatus::Terminated);

// Objects that count against a resource limit while they exist.
std::optional<NativeA32ResourceLimitSlot> CountedSlot(const std::string& type) {
    // Whole names are compared, not prefixes, so an event of another purpose takes nothing from
    // the limit when it closes.
    if (type == "event:guest") {
        return NativeA32ResourceLimitSlot::Events;
    }
    if (type == "semaphore:srv_notification") {
        return NativeA32ResourceLimitSlot::Semaphores;
    }
    if (type == "address_arbiter") {
        return NativeA32ResourceLimitSlot::AddressArbiters;
    }
    return std::nullopt;
}

}  // namespace

// Members initialize in declaration order, and history_ is declared before config_, so it still
// reads the parameter intact. The heap cursor comes later and must read config_, because the
// parameter has been moved from by then.
NativeA32DmrHostServices::NativeA32DmrHostServices(NativeA32DmrHostConfig config)
    : history_(config.retain_full_svc_history, config.collect_service_profile,
               config.resource_limit_values[static_cast<std::size_t>(NativeA32ResourceLimitSlot::Threads)]),
      config_(std::move(config)),
      linear_heap_cursor_(config_.linear_heap_base) {}

// An orderly end makes what the game saved durable; the working copies' own destructors would too,
// but only once nothing else holds them.
NativeA32DmrHostServices::~NativeA32DmrHostServices() {
    CommitSaveData();
}

// Member-wise, so that every member a service adds moves along with the rest: containers and shared
// references are taken over and the source is left with empty ones. The save files the target was
// working on are committed when their sessions go.
NativeA32DmrHostServices& NativeA32DmrHostServices::operator=(NativeA32DmrHostServices&&) noexcept = default;

std::uint32_t NativeA32DmrHostServices::CreateHandle(const std::string& type, std::optional<std::uint32_t> thread_id) {
    auto object = std::make_shared<KernelObject>();
    object->type = type;
    object->thread_id = thread_id;
    // A mutex starts free. Events and semaphores keep a count of 0, so they are unsignalled until
    // something raises it.
    if (IsMutexType(type)) {
        object->available_count = 1;
    }
    return CreateHandle(std::move(object));
}

std::uint32_t NativeA32DmrHostServices::CreateHandle(std::shared_ptr<KernelObject> object) {
    // The loop below ends only when an insertion succeeds, so a full table has to be turned away
    // first.
    if (handles_.Room() == 0) {
        return 0;
    }
    // The numbering repeats only after billions of handles; a value still open then is passed over.
    for (;;) {
        // The first handle is 0x00000001 (slot 0, generation 1) and the second 0x00008002 (slot 1,
        // generation 2). With 16 slot bits above 15 generation bits the top bit stays clear, so no
        // value meets the pseudo handles such as 0xFFFF8000.
        const std::uint32_t handle = (static_cast<std::uint32_t>(next_slot_) << 15) | next_generation_;
        ++next_slot_;
        // The generation runs from 1 to 0x7FFF and skips 0, so a handle is never 0 and that value
        // can mean failure.
        next_generation_ = next_generation_ == 0x7FFF ? 1 : static_cast<std::uint16_t>(next_generation_ + 1);
        if (handles_.Add({handle, object})) {
            return handle;
        }
    }
}

NativeA32DmrHostServices::HandleRecord* NativeA32DmrHostServices::LookupHandle(std::uint32_t handle) {
    return handles_.Find(handle);
}

const NativeA32DmrHostServices::HandleRecord* NativeA32DmrHostServices::LookupHandle(std::uint32_t handle) const {
    return handles_.Find(handle);
}

bool NativeA32DmrHostServices::IsHandleType(std::uint32_t handle, std::string_view type) const {
    const HandleRecord* record = handles_.Find(handle);
    return record != nullptr && record->object && record->object->type == type;
}

std::optional<std::string> NativeA32DmrHostServices::LookupHandleType(std::uint32_t handle) const {
    const HandleRecord* record = LookupHandle(handle);
    if (record == nullptr || !record->object) {
        return std::nullopt;
    }
    return record->object->type;
}

bool NativeA32DmrHostServices::CloseHandle(std::uint32_t handle) {
    // The record leaves the table before the scan below, which therefore sees only the other
    // handles to the object.
    std::optional<HandleRecord> removed = handles_.Remove(handle);
    if (!removed) {
        return false;
    }
    // The object is closed when its last handle goes; what it counted against its limit is released then.
    if (const std::shared_ptr<KernelObject>& object = removed->object) {
        const bool still_named = std::any_of(handles_.begin(), handles_.end(),
                                             [&](const HandleRecord& record) { return record.object == object; });
        const std::optional<NativeA32ResourceLimitSlot> slot = CountedSlot(object->type);
        if (!still_named && slot) {
            std::uint64_t& current = CurrentResourceValue(*slot);
            // The counter is unsigned; decrementing it at 0 would wrap to a huge value.
            if (current > 0) {
                --current;
            }
        }
    }
    return true;
}

bool NativeA32DmrHostServices::IsKernelObjectReady(const KernelObject& object, std::uint32_t thread_id,
                                                   const NativeA32Process* process) const {
    if (IsMutexType(object.type)) {
        // The owner finds its own mutex ready, so locking it again does not block.
        return object.available_count > 0 || (object.owner_thread_id && *object.owner_thread_id == thread_id);
    }
    if (IsSemaphoreType(object.type) || IsEventType(object.type)) {
        return object.available_count > 0;
    }
    if (object.type == "thread") {
        if (!object.thread_id || process == nullptr) {
            return false;
        }
        // During ExitThread's wake pass the thread is not yet marked terminated, so this match on
        // process and thread id lets its joiners through.
        if (exiting_thread_ && exiting_thread_->first == process && exiting_thread_->second == *object.thread_id) {
            return true;
        }
        return process->ThreadStatus(*object.thread_id) == kThreadTerminated;
    }
    return false;
}

void NativeA32DmrHostServices::AcquireKernelObject(KernelObject& object, std::uint32_t thread_id) {
    if (IsMutexType(object.type)) {
        // Ownership is not checked here: the caller must have found the mutex ready for this
        // thread. Two locks by one owner leave the recursion count at 2 and the available count at
        // 0.
        if (!object.owner_thread_id) {
            object.available_count = 0;
            object.owner_thread_id = thread_id;
        }
        ++object.recursion_count;
    } else if (IsSemaphoreType(object.type)) {
        if (object.available_count > 0) {
            --object.available_count;
        }
    } else if (IsEventType(object.type)) {
        // Only one-shot events are used up by a wait; types 1 and 2 stay signalled for further
        // waiters.
        if (object.available_count > 0 && object.reset_type == 0) {
            --object.available_count;
        }
    }
}

void NativeA32DmrHostServices::WakeSynchronizationWaiters() {
    // Each round wakes one waiter and then tests the rest again, because acquiring may have used
    // up what they wait for. With a semaphore count of 1 and waiters at priorities 48 and 24, the
    // one at 24 wakes, the count drops to 0 and the next round ends the pass.
    for (;;) {
        std::optional<std::size_t> selected;
        std::size_t selected_index = 0;
        std::uint32_t selected_priority = std::numeric_limits<std::uint32_t>::max();
        for (std::size_t w = 0; w < synchronization_waiters_.size(); ++w) {
            const SynchronizationWaiter& waiter = synchronization_waiters_[w];
            bool ready = false;
            std::size_t index = 0;
            if (waiter.wait_all) {
                ready = std::all_of(waiter.objects.begin(), waiter.objects.end(), [&](const auto& object) {
                    return object && IsKernelObjectReady(*object, waiter.thread_id, waiter.process);
                });
            } else {
                // The first ready object in the guest's order wins, and its index is what the
                // guest gets back.
                for (std::size_t i = 0; i < waiter.objects.size(); ++i) {
                    if (waiter.objects[i] &&
                        IsKernelObjectReady(*waiter.objects[i], waiter.thread_id, waiter.process)) {
                        ready = true;
                        index = i;
                        break;
                    }
                }
            }
            if (!ready || waiter.process == nullptr) {
                continue;
            }
            const std::optional<std::uint32_t> priority = waiter.process->ThreadPriority(waiter.thread_id);
            if (!priority) {
                continue;
            }
            // A lower number is the more urgent priority; the strict comparison leaves ties to the
            // waiter queued first.
            if (!selected || *priority < selected_priority) {
                selected = w;
                selected_index = index;
                selected_priority = *priority;
            }
        }
        if (!selected) {
            return;
        }
        // Moved out before the erase shifts the queue; the local copy also keeps its objects alive
        // if their handles have been closed.
        SynchronizationWaiter waiter = std::move(synchronization_waiters_[*selected]);
        synchronization_waiters_.erase(synchronization_waiters_.begin() + static_cast<std::ptrdiff_t>(*selected));
        if (waiter.wait_all) {
            for (const auto& object : waiter.objects) {
                // A null entry would have failed the readiness test, so every pointer here is set.
                AcquireKernelObject(*object, waiter.thread_id);
            }
        } else {
            AcquireKernelObject(*waiter.objects[selected_index], waiter.thread_id);
        }
        // The wait's results go into the registers before the thread is resumed: r0 is 0 and r1
        // the index, or 0 for a wait on all.
        if (wexor::recomp::a32::GuestState* state = waiter.process->ThreadState(waiter.thread_id)) {
            state->r[0] = 0;
            state->r[1] = waiter.wait_all ? 0 : static_cast<std::uint32_t>(selected_index);
            waiter.process->ResumeThread(waiter.thread_id, std::nullopt);
        }
    }
}

NativeA32HostResult NativeA32DmrHostServices::Served(NativeA32DmrSvcEvent& event) {
    event.handled = true;
    // The event is moved away, so a handler must finish filling it in before this call and not
    // read it afterwards.
    history_.push_back(std::move(event));
    return NativeA32HostResult::Continue();
}

NativeA32HostResult NativeA32DmrHostServices::ServedWait(NativeA32DmrSvcEvent& event) {
    event.handled = true;
    history_.push_back(std::move(event));
    return NativeA32HostResult::Wait();
}

NativeA32HostResult NativeA32DmrHostServices::Unserved(NativeA32DmrSvcEvent& event) {
    // The result is the same as for a served wait; only this flag tells the two apart.
    event.handled = false;
    history_.push_back(std::move(event));
    return NativeA32HostResult::Wait();
}

}  // namespace WexorNativeGame
