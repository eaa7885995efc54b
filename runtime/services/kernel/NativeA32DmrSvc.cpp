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

constexpr std::uint32_t kPageSize = 0x1000;
constexpr std::uint32_t kMaxDebugStringBytes = 1024;
constexpr std::uint32_t kMaxPortNameLength = 11;
constexpr std::uint32_t kNewThreadCpsr = 0x10;         // user mode
constexpr std::uint32_t kNewThreadFpscr = 0x03C00000;  // default NaN and flush-to-zero, round to nearest
constexpr std::uint32_t kMapMemoryOtherPermissions = 0x10000000;

const char* SvcName(std::uint32_t svc) {
    switch (svc) {
        case 0x01:
            return "ControlMemory";
        case 0x02:
            return "QueryMemory";
        case 0x08:
            return "CreateThread";
        case 0x09:
            return "ExitThread";
        case 0x0A:
            return "SleepThread";
        case 0x14:
            return "ReleaseMutex";
        case 0x17:
            return "CreateEvent";
        case 0x18:
            return "SignalEvent";
        case 0x19:
            return "ClearEvent";
        case 0x1F:
            return "MapMemoryBlock";
        case 0x21:
            return "CreateAddressArbiter";
        case 0x22:
            return "ArbitrateAddress";
        case 0x23:
            return "CloseHandle";
        case 0x25:
            return "WaitSynchronizationN";
        case 0x27:
            return "DuplicateHandle";
        case 0x28:
            return "GetSystemTick";
        case 0x2D:
            return "ConnectToPort";
        case 0x32:
            return "SendSyncRequest";
        case 0x38:
            return "GetResourceLimit";
        case 0x39:
            return "GetResourceLimitLimitValues";
        case 0x3A:
            return "GetResourceLimitCurrentValues";
        case 0x3D:
            return "OutputDebugString";
        case 0x7D:
            return "ShowPauseTabHints";
        case 0x7E:
            return "OpenFrontendSettings";
        default:
            return "unimplemented";
    }
}

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleSvc(std::uint32_t svc, GuestState& state, NativeA32Memory& memory,
                                                        NativeA32HostContext& context) {
    const std::uint32_t pc = state.r[15];
    NativeA32HostResult result = HandleSvcImpl(svc, state, memory, context);
    if (result.Action() != NativeA32HostAction::Wait) {
        return result;
    }
    const NativeA32DmrSvcEvent* event = history_.LatestEvent();
    if (event != nullptr && event->handled) {
        return result;  // the thread really blocks
    }
    std::string line = "KESTROWE_HOST_REQUEST_UNSERVED svc=0x" + LowerHex(svc) + " pc=0x" + LowerHex(pc) +
                       " thread=" + std::to_string(context.thread_id);
    if (event != nullptr) {
        line += " request=" + QuoteNativeA32LogText(event->name) + " detail=0x" + LowerHex(event->detail);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return NativeA32HostResult::Fault(std::move(line));
}

NativeA32HostResult NativeA32DmrHostServices::HandleSvcImpl(std::uint32_t svc, GuestState& state,
                                                            NativeA32Memory& memory, NativeA32HostContext& context) {
    NativeA32DmrSvcEvent event;
    event.immediate = svc;
    event.pc = state.r[15];
    event.thread_id = context.thread_id;
    event.name = SvcName(svc);
    std::uint32_t* r = state.r;

    switch (svc) {
        case 0x01:
            return HandleControlMemory(state, memory, event);

        case 0x02: {
            event.detail = r[2];
            const NativeA32Memory::RegionQuery query = memory.QueryRegion(r[2]);
            r[0] = 0;
            r[1] = query.base_address;
            r[2] = query.size;
            r[3] = query.permission;
            r[4] = query.state;
            r[5] = 0;
            return Served(event);
        }

        case 0x08: {
            const std::uint32_t priority = r[0];
            const auto processor = static_cast<std::int32_t>(r[4]);
            if (context.process == nullptr || priority >= 64 || priority < ResourceLimit(Slot::Priority) ||
                processor < -2 || processor > 3 ||
                CurrentResourceValue(Slot::Threads) >= ResourceLimit(Slot::Threads)) {
                return Unserved(event);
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
                event.detail = 1;
                return Unserved(event);
            }
            r[0] = 0;
            r[1] = CreateHandle("thread", *thread_id);
            ++CurrentResourceValue(Slot::Threads);
            event.detail = *thread_id;
            return Served(event);
        }

        case 0x09: {
            std::uint64_t& threads = CurrentResourceValue(Slot::Threads);
            if (threads > 0) {
                --threads;
            }
            WakeWaitersOfExitingThread(context);
            event.handled = true;
            history_.push_back(std::move(event));
            return NativeA32HostResult::Exit();
        }

        case 0x0A:
            return HandleSleepThread(state, context, event);

        case 0x14: {
            HandleRecord* record = LookupHandle(r[0]);
            if (record == nullptr || !record->object || !IsMutexType(record->object->type) ||
                record->object->owner_thread_id != context.thread_id || record->object->recursion_count == 0) {
                return Unserved(event);
            }
            KernelObject& mutex = *record->object;
            if (--mutex.recursion_count == 0) {
                mutex.owner_thread_id.reset();
                mutex.available_count = 1;
                WakeSynchronizationWaiters();
            }
            r[0] = 0;
            return Served(event);
        }

        case 0x17: {
            const std::uint32_t reset_type = r[1];
            event.detail = reset_type;
            if (reset_type > 2 || CurrentResourceValue(Slot::Events) >= ResourceLimit(Slot::Events)) {
                return Unserved(event);
            }
            auto object = std::make_shared<KernelObject>();
            object->type = "event:guest";
            object->reset_type = reset_type;
            r[0] = 0;
            r[1] = CreateHandle(std::move(object));
            ++CurrentResourceValue(Slot::Events);
            return Served(event);
        }

        case 0x18:
        case 0x19: {
            HandleRecord* record = LookupHandle(r[0]);
            if (record == nullptr || !record->object || !IsEventType(record->object->type)) {
                return Unserved(event);
            }
            if (svc == 0x18) {
                record->object->available_count = 1;
                WakeSynchronizationWaiters();
            } else {
                record->object->available_count = 0;
            }
            r[0] = 0;
            return Served(event);
        }

        case 0x1F: {
            event.detail = r[1];
            HandleRecord* record = LookupHandle(r[0]);
            if (record == nullptr || !record->object) {
                return Unserved(event);
            }
            KernelObject& block = *record->object;
            const std::uint32_t address = r[1];
            const std::uint32_t permissions = r[2];
            if (!IsSharedMemoryType(block.type) || block.file_size == 0 || block.mapped_address ||
                address % kPageSize != 0 || permissions < 1 || permissions > 7 || r[3] != kMapMemoryOtherPermissions) {
                return Unserved(event);
            }
            NativeA32MemoryRegionConfig config;
            config.name = block.type;
            config.base_address = address;
            config.size = block.file_size;
            config.executable = permissions > 3;
            config.writable =
                (permissions & 2) != 0 || (config_.hid_shared_memory_writable && block.type == "shared_memory:hid");
            std::string map_error;
            if (!memory.MapRegion(config, &map_error)) {
                event.name += ":" + map_error;
                return Unserved(event);
            }
            block.mapped_address = address;
            r[0] = 0;
            return Served(event);
        }

        case 0x21: {
            r[0] = 0;
            r[1] = CreateHandle("address_arbiter");
            ++CurrentResourceValue(Slot::AddressArbiters);
            return Served(event);
        }

        case 0x22:
            return HandleArbitrateAddress(state, memory, context, event);

        case 0x23: {
            if (!CloseHandle(r[0])) {
                return Unserved(event);
            }
            r[0] = 0;
            return Served(event);
        }

        case 0x25:
            return HandleWaitSynchronizationN(state, memory, context, event);

        case 0x27: {
            if (r[1] != kCurrentThreadHandle) {
                return Unserved(event);
            }
            r[0] = 0;
            r[1] = CreateHandle("thread", context.thread_id);
            return Served(event);
        }

        case 0x28: {
            r[0] = static_cast<std::uint32_t>(system_ticks_);
            r[1] = static_cast<std::uint32_t>(system_ticks_ >> 32);
            return Served(event);
        }

        case 0x2D: {
            std::string name;
            bool read = false;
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
                return Unserved(event);
            }
            event.name += ":" + EscapeNativeA32GuestBytes(name);
            if (name != "srv:") {
                return Unserved(event);
            }
            r[0] = 0;
            r[1] = CreateHandle("client_session:srv:");
            return Served(event);
        }

        case 0x32:
            return HandleSendSyncRequest(state, memory, context, event);

        case 0x38: {
            if (r[1] != kCurrentProcessHandle) {
                return Unserved(event);
            }
            r[0] = 0;
            r[1] = CreateHandle("resource_limit");
            return Served(event);
        }

        case 0x39:
            return HandleResourceLimitValues(false, state, memory, event);
        case 0x3A:
            return HandleResourceLimitValues(true, state, memory, event);

        case 0x3D: {
            const std::uint32_t address = r[0];
            const std::uint32_t length = r[1];
            event.detail = length;
            if (length == 0) {
                r[0] = 0;
                return Served(event);
            }
            if (!memory.IsMapped(address, length)) {
                return Unserved(event);
            }
            std::vector<std::uint8_t> bytes(std::min(length, kMaxDebugStringBytes));
            if (!memory.ReadBytes(address, bytes)) {
                return Unserved(event);
            }
            event.name += ":" + EscapeNativeA32GuestBytes(bytes);
            r[0] = 0;
            return Served(event);
        }

        case 0x7D:
            if (config_.show_pause_tab_hints) {
                config_.show_pause_tab_hints();
            }
            r[0] = 0;
            return Served(event);

        case 0x7E:
            if (!config_.open_frontend_settings) {
                return NativeA32HostResult::Fault(std::string());
            }
            config_.open_frontend_settings();
            r[0] = 0;
            return Served(event);

        default:
            return Unserved(event);
    }
}

NativeA32HostResult NativeA32DmrHostServices::HandleControlMemory(GuestState& state, NativeA32Memory& memory,
                                                                  NativeA32DmrSvcEvent& event) {
    std::uint32_t* r = state.r;
    const std::uint32_t operation = r[0];
    const std::uint64_t size = r[3];
    const std::uint32_t permissions = r[4];
    const bool linear = (operation & 0x10000) != 0;
    const std::uint64_t heap_base = linear ? config_.linear_heap_base : config_.heap_base;
    const std::uint64_t heap_size = linear ? config_.linear_heap_size : config_.heap_size;
    if ((operation & 0xFF) != 3 || r[2] != 0 || size == 0 || size % kPageSize != 0 || permissions > 3 ||
        heap_size == 0) {
        return Unserved(event);
    }
    std::uint32_t address = r[1];
    if (linear && address == 0) {
        address = linear_heap_cursor_;
    } else if (!linear && address == 0) {
        return Unserved(event);
    }
    if (address % kPageSize != 0 || address < heap_base || address + size > heap_base + heap_size) {
        return Unserved(event);
    }
    const std::uint64_t commit = CurrentResourceValue(Slot::Commit);
    if (size > ResourceLimit(Slot::Commit) || commit > ResourceLimit(Slot::Commit) - size) {
        return Unserved(event);
    }
    ++allocation_index_;
    NativeA32MemoryRegionConfig config;
    config.name = std::string(linear ? "dmr_linear_heap_" : "dmr_heap_") + std::to_string(allocation_index_);
    config.base_address = address;
    config.size = size;
    config.writable = permissions > 1;
    config.executable = false;
    if (!memory.MapRegion(config)) {
        return Unserved(event);
    }
    if (linear) {
        linear_heap_cursor_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(linear_heap_cursor_, address + size));
    }
    CurrentResourceValue(Slot::Commit) = commit + size;
    r[0] = 0;
    r[1] = address;
    return Served(event);
}

NativeA32HostResult NativeA32DmrHostServices::HandleResourceLimitValues(bool current, GuestState& state,
                                                                        NativeA32Memory& memory,
                                                                        NativeA32DmrSvcEvent& event) {
    std::uint32_t* r = state.r;
    const std::uint32_t output = r[0];
    const std::uint32_t names = r[2];
    const std::uint32_t count = r[3];
    if (!IsHandleType(r[1], "resource_limit") || count > kNativeA32ResourceLimitCount) {
        return Unserved(event);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        if (!memory.Read32(names + 4 * i, &type) || type >= kNativeA32ResourceLimitCount) {
            return Unserved(event);
        }
        const std::uint64_t value =
            current ? config_.resource_limit_initial_values[type] : config_.resource_limit_values[type];
        if (!memory.Write64(output + 8 * i, value, nullptr)) {
            return Unserved(event);
        }
    }
    r[0] = 0;
    return Served(event);
}

}  // namespace WexorNativeGame
