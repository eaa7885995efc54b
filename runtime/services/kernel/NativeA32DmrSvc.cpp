// The supervisor calls: dispatch by number, the calls served here, and the rule that turns an
// unserved request into a fault.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrText.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;
using Slot = NativeA32ResourceLimitSlot;

// Serves a guest's supervisor calls by number and decides which outcomes stop the guest. HandleSvc
// passes the call to HandleSvcImpl, which prepares an event, finds the table row for the number
// and runs its method on a SupervisorCalls object made for that one call. The methods take
// arguments from the guest registers and put results back into the same registers, so inputs have
// to be used before they are overwritten. When a call comes back as a wait, HandleSvc looks at the
// latest recorded event to tell a thread that really blocks from a request that was not served.
constexpr std::uint32_t kPageSize = 0x1000;
constexpr std::uint32_t kMaxDebugStringBytes = 1024;
// Leaves out the terminator, so ConnectToPort reads up to 12 bytes.
constexpr std::uint32_t kMaxPortNameLength = 11;
constexpr std::uint32_t kNewThreadCpsr = 0x10;         // user mode
constexpr std::uint32_t kNewThreadFpscr = 0x03C00000;  // default NaN and flush-to-zero, round to nearest
// MapMemoryBlock accepts no other value in r3.
constexpr std::uint32_t kMapMemoryOtherPermissions = 0x10000000;
constexpr std::uint32_t kSvcSignalEvent = 0x18;
constexpr std::uint32_t kSvcClearEvent = 0x19;

}  // namespace

// One supervisor call: the caller's registers, memory and thread, and the event it records.
class NativeA32DmrHostServices::SupervisorCalls {
public:
    // serve points to a member function and is called on the object made for the call, which lets
    // two numbers share one method, as SignalEvent and ClearEvent do.
    struct Entry {
        std::uint32_t number;
        const char* name;
        NativeA32HostResult (SupervisorCalls::*serve)();
    };
    static const Entry kEntries[];
    // Returns null for a number that has no row.
    static const Entry* Find(std::uint32_t svc);
    static const char* SvcName(std::uint32_t svc);

    // r points into state, so a write to r[n] changes the guest's register at once. The object
    // holds references to the caller's arguments and must not outlive the call.
    SupervisorCalls(NativeA32DmrHostServices& host, std::uint32_t svc, GuestState& state, NativeA32Memory& memory,
                    NativeA32HostContext& context, NativeA32DmrSvcEvent& event)
        : host(host), svc(svc), state(state), r(state.r), memory(memory), context(context), event(event) {}

    NativeA32HostResult ControlMemory() { return host.HandleControlMemory(state, memory, event); }

    NativeA32HostResult QueryMemory() {
        // r2 carries the address in and the region's size out, so the address is recorded and
        // queried before the results are stored.
        event.detail = r[2];
        const NativeA32Memory::RegionQuery query = memory.QueryRegion(r[2]);
        r[0] = 0;
        r[1] = query.base_address;
        r[2] = query.size;
        r[3] = query.permission;
        r[4] = query.state;
        r[5] = 0;
        return Served();
    }

    NativeA32HostResult CreateThread() {
        const std::uint32_t priority = r[0];
        // Read as signed because -2 and -1 are accepted along with 0 to 3.
        const auto processor = static_cast<std::int32_t>(r[4]);
        // The priority limit is a lower bound here: a thread may ask for a number from that limit
        // up to 63. The processor number is checked for range but not passed on in the
        // configuration.
        if (context.process == nullptr || priority >= 64 || priority < host.ResourceLimit(Slot::Priority) ||
            processor < -2 || processor > 3 ||
            host.CurrentResourceValue(Slot::Threads) >= host.ResourceLimit(Slot::Threads)) {
            return Unserved();
        }
        // Asked before the thread is created, since a thread made without room in the table would
        // have no handle.
        if (host.HandleRoom() == 0) {
            return OutOfHandles();
        }
        NativeA32ThreadConfig config;
        config.entry_address = r[1];
        config.argument = r[2];
        config.stack_top = r[3];
        config.cpsr = kNewThreadCpsr;
        config.fpscr = kNewThreadFpscr;
        config.priority = priority;
        const std::optional<std::uint32_t> thread_id = context.process->CreateThread(config);
        if (!thread_id) {
            // Marks a refusal by the process itself, as opposed to one by the checks above.
            event.detail = 1;
            return Unserved();
        }
        // r0 and r1 held the priority and entry address, which the configuration has already
        // taken.
        r[0] = 0;
        r[1] = host.CreateHandle("thread", *thread_id);
        ++host.CurrentResourceValue(Slot::Threads);
        event.detail = *thread_id;
        return Served();
    }

    NativeA32HostResult ExitThread() {
        std::uint64_t& threads = host.CurrentResourceValue(Slot::Threads);
        // The counter is unsigned: taking 1 from 0 would wrap to a huge value, and CreateThread
        // would then refuse new threads.
        if (threads > 0) {
            --threads;
        }
        // Has to happen before the return, as the thread does not come back to wake those waiting
        // for it.
        host.WakeWaitersOfExitingThread(context);
        event.handled = true;
        // Recorded directly, not through Served, because the call ends in Exit and the thread
        // needs no result in r0.
        host.history_.push_back(std::move(event));
        return NativeA32HostResult::Exit();
    }

    NativeA32HostResult SleepThread() { return host.HandleSleepThread(state, context, event); }

    NativeA32HostResult ReleaseMutex() {
        HandleRecord* record = host.LookupHandle(r[0]);
        // Just the owning thread may release, and just while it holds the mutex at least once.
        if (record == nullptr || !record->object || !IsMutexType(record->object->type) ||
            record->object->owner_thread_id != context.thread_id || record->object->recursion_count == 0) {
            return Unserved();
        }
        KernelObject& mutex = *record->object;
        // A mutex taken twice has a count of 2: the first release leaves 1 and the owner in place,
        // the second reaches 0 and frees it.
        if (--mutex.recursion_count == 0) {
            // The mutex is marked free before the wake, so that the waiters are looked at with the
            // mutex already available.
            mutex.owner_thread_id.reset();
            mutex.available_count = 1;
            host.WakeSynchronizationWaiters();
        }
        r[0] = 0;
        return Served();
    }

    NativeA32HostResult CreateEvent() {
        const std::uint32_t reset_type = r[1];
        event.detail = reset_type;
        // Reset types 0, 1 and 2 are accepted.
        if (reset_type > 2 || host.CurrentResourceValue(Slot::Events) >= host.ResourceLimit(Slot::Events)) {
            return Unserved();
        }
        // The two refusals differ for the guest: a reached resource limit leaves the request
        // unserved, while a full handle table gives an error result the guest can handle.
        if (host.HandleRoom() == 0) {
            return OutOfHandles();
        }
        // Built here instead of from a type name alone, because the reset type has to be stored in
        // the object before it gets its handle.
        auto object = std::make_shared<KernelObject>();
        object->type = "event:guest";
        object->reset_type = reset_type;
        r[0] = 0;
        r[1] = host.CreateHandle(std::move(object));
        ++host.CurrentResourceValue(Slot::Events);
        return Served();
    }

    // SignalEvent and ClearEvent.
    NativeA32HostResult SetEvent() {
        // Serves two numbers; svc tells which of them was called.
        HandleRecord* record = host.LookupHandle(r[0]);
        if (record == nullptr || !record->object || !IsEventType(record->object->type)) {
            return Unserved();
        }
        if (svc == kSvcSignalEvent) {
            // Sets the count to 1 instead of adding to it, so signalling twice before a wait is
            // the same as signalling once. The wake comes after, when the event already reads as
            // signalled.
            record->object->available_count = 1;
            host.WakeSynchronizationWaiters();
        } else {
            record->object->available_count = 0;
        }
        r[0] = 0;
        return Served();
    }

    NativeA32HostResult MapMemoryBlock() {
        event.detail = r[1];
        HandleRecord* record = host.LookupHandle(r[0]);
        if (record == nullptr || !record->object) {
            return Unserved();
        }
        KernelObject& block = *record->object;
        const std::uint32_t address = r[1];
        const std::uint32_t permissions = r[2];
        // A block can be mapped once: a set mapped_address refuses a second call. The address must
        // lie on a 0x1000 boundary, so 0x10001000 passes and 0x10001800 does not.
        if (!IsSharedMemoryType(block.type) || block.file_size == 0 || block.mapped_address ||
            address % kPageSize != 0 || permissions < 1 || permissions > 7 || r[3] != kMapMemoryOtherPermissions) {
            return Unserved();
        }
        NativeA32MemoryRegionConfig config;
        config.name = block.type;
        config.base_address = address;
        config.size = block.file_size;
        // With permissions limited to 1 to 7, above 3 means that bit 2 is set. A value of 5 gives
        // executable but not writable, 3 gives writable but not executable.
        config.executable = permissions > 3;
        // The configuration can make the HID block writable even when the guest asked for less.
        config.writable =
            (permissions & 2) != 0 || (host.config_.hid_shared_memory_writable && block.type == "shared_memory:hid");
        std::string map_error;
        if (!memory.MapRegion(config, &map_error)) {
            // Puts the reason into the recorded request name, where the log line of an unserved
            // request shows it.
            event.name += ":" + map_error;
            return Unserved();
        }
        // Set after the mapping has succeeded, so a failed attempt does not count as mapped and
        // can be repeated at another address.
        block.mapped_address = address;
        r[0] = 0;
        return Served();
    }

    // Limited like events: the manifest's maximum is the console's.
    NativeA32HostResult CreateAddressArbiter() {
        // The count is raised further down, after the handle exists, so refused calls do not use
        // up the limit.
        if (host.CurrentResourceValue(Slot::AddressArbiters) >= host.ResourceLimit(Slot::AddressArbiters)) {
            return Unserved();
        }
        if (host.HandleRoom() == 0) {
            return OutOfHandles();
        }
        r[0] = 0;
        r[1] = host.CreateHandle("address_arbiter");
        ++host.CurrentResourceValue(Slot::AddressArbiters);
        return Served();
    }

    NativeA32HostResult ArbitrateAddress() { return host.HandleArbitrateAddress(state, memory, context, event); }

    NativeA32HostResult CloseHandle() {
        if (!host.CloseHandle(r[0])) {
            return Unserved();
        }
        r[0] = 0;
        return Served();
    }

    NativeA32HostResult WaitSynchronizationN() {
        return host.HandleWaitSynchronizationN(state, memory, context, event);
    }

    NativeA32HostResult DuplicateHandle() {
        // Duplicates no handle but the current-thread one.
        if (r[1] != kCurrentThreadHandle) {
            return Unserved();
        }
        if (host.HandleRoom() == 0) {
            return OutOfHandles();
        }
        r[0] = 0;
        // The current-thread handle means whichever thread uses it. The new handle is tied to this
        // thread's id, so it keeps its meaning when another thread uses it.
        r[1] = host.CreateHandle("thread", context.thread_id);
        return Served();
    }

    NativeA32HostResult GetSystemTick() {
        // The 64-bit count is split, low half in r0 and high half in r1: 0x100000005 gives r0 = 5
        // and r1 = 1.
        r[0] = static_cast<std::uint32_t>(host.system_ticks_);
        r[1] = static_cast<std::uint32_t>(host.system_ticks_ >> 32);
        return Served();
    }

    NativeA32HostResult ConnectToPort() {
        std::string name;
        bool read = false;
        // Runs for i = 0 to 11, which is 11 characters and a terminator. Twelve non-zero bytes
        // leave read false, and so does an unreadable byte, so a cut-off name is not accepted.
        for (std::uint32_t i = 0; i <= kMaxPortNameLength; ++i) {
            std::uint8_t byte = 0;
            if (!memory.Read8(r[1] + i, &byte)) {
                break;
            }
            if (byte == 0) {
                read = true;
                break;
            }
            name += static_cast<char>(byte);
        }
        if (!read) {
            return Unserved();
        }
        // The name is made of guest bytes, so it is escaped before it enters the event. This comes
        // before the comparison so that a refused port is recorded by name.
        event.name += ":" + EscapeNativeA32GuestBytes(name);
        if (name != "srv:") {
            return Unserved();
        }
        if (host.HandleRoom() == 0) {
            return OutOfHandles();
        }
        r[0] = 0;
        // This type string is the one HandleSendSyncRequest routes to the service manager.
        r[1] = host.CreateHandle("client_session:srv:");
        return Served();
    }

    NativeA32HostResult SendSyncRequest() { return host.HandleSendSyncRequest(state, memory, context, event); }

    NativeA32HostResult GetResourceLimit() {
        if (r[1] != kCurrentProcessHandle) {
            return Unserved();
        }
        if (host.HandleRoom() == 0) {
            return OutOfHandles();
        }
        r[0] = 0;
        // HandleResourceLimitValues checks for this exact type, so the two strings must stay the
        // same.
        r[1] = host.CreateHandle("resource_limit");
        return Served();
    }

    NativeA32HostResult GetResourceLimitLimitValues() {
        return host.HandleResourceLimitValues(false, state, memory, event);
    }

    NativeA32HostResult GetResourceLimitCurrentValues() {
        return host.HandleResourceLimitValues(true, state, memory, event);
    }

    // The first 1024 bytes go into the event name; nothing is printed.
    NativeA32HostResult OutputDebugString() {
        const std::uint32_t address = r[0];
        const std::uint32_t length = r[1];
        // Records the full length even when the text below is cut.
        event.detail = length;
        // Answered before the address is looked at, so an empty string succeeds whatever r0 holds.
        if (length == 0) {
            r[0] = 0;
            return Served();
        }
        // Covers the full length, not just the part that is copied: 5000 bytes must be mapped
        // although 1024 are read.
        if (!memory.IsMapped(address, length)) {
            return Unserved();
        }
        std::vector<std::uint8_t> bytes(std::min(length, kMaxDebugStringBytes));
        if (!memory.ReadBytes(address, bytes)) {
            return Unserved();
        }
        event.name += ":" + EscapeNativeA32GuestBytes(bytes);
        r[0] = 0;
        return Served();
    }

    NativeA32HostResult ShowPauseTabHints() {
        // The callback is optional, and the call succeeds without it.
        if (host.config_.show_pause_tab_hints) {
            host.config_.show_pause_tab_hints();
        }
        r[0] = 0;
        return Served();
    }

    // Without the front end's callback the call faults and records nothing.
    NativeA32HostResult OpenFrontendSettings() {
        if (!host.config_.open_frontend_settings) {
            // HandleSvc passes a fault on unchanged, so no log line is printed for it either.
            return NativeA32HostResult::Fault(std::string());
        }
        host.config_.open_frontend_settings();
        r[0] = 0;
        return Served();
    }

private:
    NativeA32HostResult Served() { return host.Served(event); }
    NativeA32HostResult Unserved() { return host.Unserved(event); }
    // A call that would hand out a handle the table has no room for: the console's result, no handle.
    NativeA32HostResult OutOfHandles() {
        // Goes through Served because the guest gets a proper error result and keeps running.
        r[0] = kOutOfHandlesResult;
        r[1] = 0;
        return Served();
    }

    NativeA32DmrHostServices& host;
    const std::uint32_t svc;
    GuestState& state;
    std::uint32_t* const r;
    NativeA32Memory& memory;
    NativeA32HostContext& context;
    NativeA32DmrSvcEvent& event;
};

// Every supervisor call this runtime serves, with the request name its event records; any other number
// is "unimplemented".
const NativeA32DmrHostServices::SupervisorCalls::Entry NativeA32DmrHostServices::SupervisorCalls::kEntries[] = {
    {0x01, "ControlMemory", &SupervisorCalls::ControlMemory},
    {0x02, "QueryMemory", &SupervisorCalls::QueryMemory},
    {0x08, "CreateThread", &SupervisorCalls::CreateThread},
    {0x09, "ExitThread", &SupervisorCalls::ExitThread},
    {0x0A, "SleepThread", &SupervisorCalls::SleepThread},
    {0x14, "ReleaseMutex", &SupervisorCalls::ReleaseMutex},
    {0x17, "CreateEvent", &SupervisorCalls::CreateEvent},
    {kSvcSignalEvent, "SignalEvent", &SupervisorCalls::SetEvent},
    {kSvcClearEvent, "ClearEvent", &SupervisorCalls::SetEvent},
    {0x1F, "MapMemoryBlock", &SupervisorCalls::MapMemoryBlock},
    {0x21, "CreateAddressArbiter", &SupervisorCalls::CreateAddressArbiter},
    {0x22, "ArbitrateAddress", &SupervisorCalls::ArbitrateAddress},
    {0x23, "CloseHandle", &SupervisorCalls::CloseHandle},
    {0x25, "WaitSynchronizationN", &SupervisorCalls::WaitSynchronizationN},
    {0x27, "DuplicateHandle", &SupervisorCalls::DuplicateHandle},
    {0x28, "GetSystemTick", &SupervisorCalls::GetSystemTick},
    {0x2D, "ConnectToPort", &SupervisorCalls::ConnectToPort},
    {kNativeA32SvcSendSyncRequest, "SendSyncRequest", &SupervisorCalls::SendSyncRequest},
    {0x38, "GetResourceLimit", &SupervisorCalls::GetResourceLimit},
    {0x39, "GetResourceLimitLimitValues", &SupervisorCalls::GetResourceLimitLimitValues},
    {0x3A, "GetResourceLimitCurrentValues", &SupervisorCalls::GetResourceLimitCurrentValues},
    {0x3D, "OutputDebugString", &SupervisorCalls::OutputDebugString},
    {0x7D, "ShowPauseTabHints", &SupervisorCalls::ShowPauseTabHints},
    {0x7E, "OpenFrontendSettings", &SupervisorCalls::OpenFrontendSettings},
};

const NativeA32DmrHostServices::SupervisorCalls::Entry* NativeA32DmrHostServices::SupervisorCalls::Find(
    std::uint32_t svc) {
    // Numbers appear once in the table, so the first match is the sole one.
    for (const Entry& entry : kEntries) {
        if (entry.number == svc) {
            return &entry;
        }
    }
    return nullptr;
}

const char* NativeA32DmrHostServices::SupervisorCalls::SvcName(std::uint32_t svc) {
    const Entry* entry = Find(svc);
    return entry != nullptr ? entry->name : "unimplemented";
}

NativeA32HostResult NativeA32DmrHostServices::HandleSvc(std::uint32_t svc, GuestState& state, NativeA32Memory& memory,
                                                        NativeA32HostContext& context) {
    // Taken before the call, which may change the guest's registers, so that the log line names
    // the place the call came from.
    const std::uint32_t pc = state.r[15];
    NativeA32HostResult result = HandleSvcImpl(svc, state, memory, context);
    // Just a wait is ambiguous; other outcomes are passed on as they are.
    if (result.Action() != NativeA32HostAction::Wait) {
        return result;
    }
    // Works because a call records its own event last. A method that waits has to leave its event
    // in the history with handled set, or the wait is turned into a fault here.
    const NativeA32DmrSvcEvent* event = history_.LatestEvent();
    if (event != nullptr && event->handled) {
        return result;  // the thread really blocks
    }
    std::string line = "KESTROWE_HOST_REQUEST_UNSERVED svc=0x" + LowerHex(svc) + " pc=0x" + LowerHex(pc) +
                       " thread=" + std::to_string(context.thread_id);
    // With an empty history the line goes out without the request name and detail.
    if (event != nullptr) {
        line += " request=" + QuoteNativeA32LogText(event->name) + " detail=0x" + LowerHex(event->detail);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // The fault carries the same text that was printed; the string is moved here, after its last
    // use.
    return NativeA32HostResult::Fault(std::move(line));
}

NativeA32HostResult NativeA32DmrHostServices::HandleSvcImpl(std::uint32_t svc, GuestState& state,
                                                            NativeA32Memory& memory, NativeA32HostContext& context) {
    NativeA32DmrSvcEvent event;
    event.immediate = svc;
    event.pc = state.r[15];
    event.thread_id = context.thread_id;
    // Named before the lookup result is tested, so an unknown number is recorded as
    // "unimplemented".
    event.name = SupervisorCalls::SvcName(svc);
    const SupervisorCalls::Entry* entry = SupervisorCalls::Find(svc);
    if (entry == nullptr) {
        return Unserved(event);
    }
    SupervisorCalls call(*this, svc, state, memory, context, event);
    return (call.*entry->serve)();
}

NativeA32HostResult NativeA32DmrHostServices::HandleControlMemory(GuestState& state, NativeA32Memory& memory,
                                                                  NativeA32DmrSvcEvent& event) {
    std::uint32_t* r = state.r;
    const std::uint32_t operation = r[0];
    // Held in 64 bits so that address + size cannot wrap: 0xFFFFF000 + 0x2000 is 0x100001000 and
    // fails the range check below instead of looking like a low address.
    const std::uint64_t size = r[3];
    const std::uint32_t permissions = r[4];
    const bool linear = (operation & 0x10000) != 0;
    const std::uint64_t heap_base = linear ? config_.linear_heap_base : config_.heap_base;
    const std::uint64_t heap_size = linear ? config_.linear_heap_size : config_.heap_size;
    // The low byte of the operation must be 3, and bit 16 selects the linear heap: 3 maps in the
    // ordinary heap, 0x10003 in the linear one. A heap configured with size 0 counts as absent.
    if ((operation & 0xFF) != 3 || r[2] != 0 || size == 0 || size % kPageSize != 0 || permissions > 3 ||
        heap_size == 0) {
        return Unserved(event);
    }
    std::uint32_t address = r[1];
    // Address 0 lets the runtime choose, which works for the linear heap alone; an ordinary
    // mapping must name its address.
    if (linear && address == 0) {
        address = linear_heap_cursor_;
    } else if (!linear && address == 0) {
        return Unserved(event);
    }
    // Applied to the chosen cursor as well, so a full linear heap is refused here.
    if (address % kPageSize != 0 || address < heap_base || address + size > heap_base + heap_size) {
        return Unserved(event);
    }
    const std::uint64_t commit = CurrentResourceValue(Slot::Commit);
    // The size is compared first so that the subtraction cannot go below zero. With a limit of
    // 0x4000 and 0x3000 in use, 0x1000 more fits exactly, while 0x2000 fails because 0x3000 is
    // above 0x2000.
    if (size > ResourceLimit(Slot::Commit) || commit > ResourceLimit(Slot::Commit) - size) {
        return Unserved(event);
    }
    // Keeps region names distinct. It advances even when the mapping then fails, so the numbers
    // can have gaps.
    ++allocation_index_;
    NativeA32MemoryRegionConfig config;
    config.name = std::string(linear ? "dmr_linear_heap_" : "dmr_heap_") + std::to_string(allocation_index_);
    config.base_address = address;
    config.size = size;
    // Permissions 2 and 3 are writable; 0 and 1 give a region that is mapped but not writable.
    config.writable = permissions > 1;
    config.executable = false;
    if (!memory.MapRegion(config)) {
        return Unserved(event);
    }
    if (linear) {
        // The cursor does not move back: a mapping at a lower address named by the guest leaves it
        // in place, and one further up moves it past its end.
        linear_heap_cursor_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(linear_heap_cursor_, address + size));
    }
    // Counted after the mapping has succeeded, so a failed one uses none of the limit.
    CurrentResourceValue(Slot::Commit) = commit + size;
    r[0] = 0;
    // Tells the guest where the region is, which it cannot know when the runtime chose the
    // address.
    r[1] = address;
    return Served(event);
}

NativeA32HostResult NativeA32DmrHostServices::HandleResourceLimitValues(bool current, GuestState& state,
                                                                        NativeA32Memory& memory,
                                                                        NativeA32DmrSvcEvent& event) {
    std::uint32_t* r = state.r;
    // r0 holds the output address on entry and the result on return, so it is saved first.
    const std::uint32_t output = r[0];
    const std::uint32_t names = r[2];
    const std::uint32_t count = r[3];
    // The upper bound on count keeps the loop short whatever the guest passes; a count of 0
    // succeeds and writes nothing.
    if (!IsHandleType(r[1], "resource_limit") || count > kNativeA32ResourceLimitCount) {
        return Unserved(event);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        // Names are 4 bytes apart and values 8, so entry 2 is read at names + 8 and written at
        // output + 16. The type comes from guest memory and is used as an array index below, so it
        // is checked first.
        if (!memory.Read32(names + 4 * i, &type) || type >= kNativeA32ResourceLimitCount) {
            return Unserved(event);
        }
        const std::uint64_t value =
            current ? config_.resource_limit_initial_values[type] : config_.resource_limit_values[type];
        // Values are written as the names are read, so a bad third name leaves the first two
        // values in place although the call ends unserved.
        if (!memory.Write64(output + 8 * i, value, nullptr)) {
            return Unserved(event);
        }
    }
    r[0] = 0;
    return Served(event);
}

}  // namespace WexorNativeGame
