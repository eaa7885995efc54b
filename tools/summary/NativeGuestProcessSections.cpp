/*
 * Captures the guest's final state as JSON in two stages. The first reads framebuffers,
 * supervisor-call events and threads into a set of lists; the second moves those lists into the
 * document's root, together with fingerprints, clock and session logs. Event selection works on
 * indices into a log ordered oldest first, and records are built only for the events chosen. Guest
 * memory is read word by word and a failed read shortens an array instead of failing the summary.
 * The UI primitive records are built separately from both stages.
 */
#include "tools/summary/NativeGuestProcessSections.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "game/ui_model/UiPrimitive.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/gsp/GspServiceState.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrSvcEvent.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;
using WexorNativeGame::NativeA32DmrSvcEvent;

// These sizes are upper bounds on the words dumped per thread; unreadable memory can make the
// arrays shorter.
constexpr std::size_t kStackWords = 16;
constexpr std::size_t kCommandBufferWords = 12;
constexpr std::size_t kArgumentWords = 8;
constexpr std::uint32_t kCommandBufferOffset = 0x80;  // from the thread pointer

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The immediate is left out for the IPC list, whose filter admits a single immediate value, so
// repeating it would tell the reader nothing.
Json SvcEventRecord(const NativeA32DmrSvcEvent& event, bool withImmediate) {
    Json record = Json::object();
    if (withImmediate) {
        record["immediate"] = event.immediate;
    }
    record["pc"] = event.pc;
    record["thread_id"] = event.thread_id;
    record["handled"] = event.handled;
    record["name"] = NativeA32WindowSummaryText(event.name);
    record["detail"] = event.detail;
    return record;
}

// Accepts anything with at least four indexable elements. Widening to double keeps the exact float
// value, so 0.1f is printed as 0.10000000149011612.
Json Floats(const auto& rect) {
    return Json::array({static_cast<double>(rect[0]), static_cast<double>(rect[1]), static_cast<double>(rect[2]),
                        static_cast<double>(rect[3])});
}

// Moves a session log into the document, leaving null behind; a log an earlier document took stays null.
Json MoveLog(nlohmann::json* log) {
    // A log that was not supplied gives an empty array, which tells it apart from one that was
    // already taken.
    if (log == nullptr) {
        return Json::array();
    }
    return TakeNativeA32WindowSummaryList(*log);
}

}  // namespace

// The match is on a substring anywhere in the name, so text before or after these markers does not
// matter.
bool IsFilesystemSvcEvent(const NativeA32DmrSvcEvent& event) {
    return Contains(event.name, "fs:USER") || Contains(event.name, "file:romfs") ||
           Contains(event.name, "file:savedata");
}

// The filters overlap without nesting: a name containing "file:romfs:Read" passes the file-system
// test above but is rejected here.
bool IsIpcSummarySvcEvent(const NativeA32DmrSvcEvent& event) {
    return event.immediate == WexorNativeGame::kNativeA32SvcSendSyncRequest &&
           !Contains(event.name, "file:romfs:Read") && !Contains(event.name, "gsp::Gpu:FlushDataCache");
}

// With matches at indices 1, 3, 4 and 7 and a limit of 2, the backward walk finds 7 and 4 and sets
// the start to 4; the forward walk then returns 4 and 7. The predicate runs twice on some events,
// so it must give the same answer both times.
std::vector<std::size_t> NewestMatchingSvcEvents(std::span<const NativeA32DmrSvcEvent> events,
                                                 bool (*matches)(const NativeA32DmrSvcEvent&), std::size_t limit) {
    std::size_t start = 0;
    std::size_t found = 0;
    for (std::size_t index = events.size(); index > 0 && found < limit; --index) {
        if (matches(events[index - 1])) {
            ++found;
            start = index - 1;
        }
    }
    std::vector<std::size_t> selected;
    selected.reserve(found);
    // The test on found matters for a limit of 0: start is then still 0, and without the test the
    // forward walk would return every match.
    for (std::size_t index = start; index < events.size() && found != 0; ++index) {
        if (matches(events[index])) {
            selected.push_back(index);
        }
    }
    return selected;
}

// Appends to the lists without clearing them, so they should arrive empty.
void BuildSvcEventLists(std::span<const NativeA32DmrSvcEvent> events, NativeGuestProcessLists& lists) {
    // The comparison prevents an unsigned wrap on short logs: 40 events start at index 8, while 20
    // start at 0.
    const std::size_t recentStart =
        events.size() > kSummaryRecentSvcEvents ? events.size() - kSummaryRecentSvcEvents : 0;
    for (std::size_t index = recentStart; index < events.size(); ++index) {
        lists.recent_svc_events.push_back(SvcEventRecord(events[index], true));
    }
    for (const std::size_t index : NewestMatchingSvcEvents(events, IsFilesystemSvcEvent, kSummaryFilesystemSvcEvents)) {
        lists.filesystem_svc_events.push_back(SvcEventRecord(events[index], true));
    }
    for (const std::size_t index : NewestMatchingSvcEvents(events, IsIpcSummarySvcEvent, kSummaryIpcSvcEvents)) {
        lists.ipc_svc_events.push_back(SvcEventRecord(events[index], false));
    }
    // Later events overwrite earlier ones, leaving the newest per thread, and the map yields them
    // by ascending thread id. The pointers refer into the caller's events, so nothing is copied
    // until the records are built.
    std::map<std::uint32_t, const NativeA32DmrSvcEvent*> lastByThread;
    for (const NativeA32DmrSvcEvent& event : events) {
        lastByThread[event.thread_id] = &event;
    }
    for (const auto& [thread, event] : lastByThread) {
        lists.last_svc_by_thread.push_back(SvcEventRecord(*event, true));
    }
}

Json BuildFramebufferRecord(const std::optional<WexorNativeGame::NativeA32DmrGspFramebuffer>& fb) {
    if (!fb) {
        return Json(nullptr);
    }
    Json record = Json::object();
    record["address_left"] = fb->address_left;
    record["address_right"] = fb->address_right;
    record["stride"] = fb->stride;
    record["format"] = fb->format;
    record["buffer_index"] = fb->slot;
    return record;
}

// Stopping at the first failure, instead of skipping it, keeps element i at address + 4 * i. The
// array length tells how many words were readable.
Json ReadGuestWords(wexor::recomp::a32::MemoryBus& memory, std::uint32_t address, std::size_t count) {
    Json words = Json::array();
    // From 0xFFFFFFF8 with a count of 4 the addresses are 0xFFFFFFF8, 0xFFFFFFFC, 0 and 4, as long
    // as the reads succeed.
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        // Wraps at 2^32 as the guest's own address arithmetic does.
        if (!memory.Read32(static_cast<std::uint32_t>(address + 4u * i), &word)) {
            break;
        }
        words.push_back(word);
    }
    return words;
}

// An absent entry, argument or priority is written as 0 and cannot be told from a real 0 in the
// document.
Json BuildThreadRecord(std::uint32_t id, const wexor::recomp::a32::GuestState* state,
                       std::optional<std::uint32_t> entry, std::optional<std::uint32_t> argument,
                       std::optional<std::uint32_t> priority, std::uint32_t status,
                       wexor::recomp::a32::MemoryBus& memory) {
    Json record = Json::object();
    record["id"] = id;
    record["entry_address"] = entry.value_or(0);
    record["argument"] = argument.value_or(0);
    record["priority"] = priority.value_or(0);
    record["status"] = status;
    record["pc"] = state != nullptr ? state->r[wexor::recomp::a32::kRegPc] : 0u;
    Json registers = Json::array();
    if (state != nullptr) {
        for (const std::uint32_t value : state->r) {
            registers.push_back(value);
        }
    }
    record["registers"] = std::move(registers);
    // Reads upwards from the stack pointer, so the words nearest the top of the stack come first.
    record["stack"] =
        state != nullptr ? ReadGuestWords(memory, state->r[wexor::recomp::a32::kRegSp], kStackWords) : Json::array();
    record["command_buffer"] =
        state != nullptr ? ReadGuestWords(memory, state->thread_pointer + kCommandBufferOffset, kCommandBufferWords)
                         : Json::array();
    // A nonzero argument is tried as a guest address. If it is really a plain number, the read may
    // fail and leave the array empty. The test against 0 also ensures that the optional holds a
    // value before it is dereferenced.
    record["argument_words"] =
        argument.value_or(0) != 0 ? ReadGuestWords(memory, *argument, kArgumentWords) : Json::array();
    return record;
}

// Thread ids are taken to run without gaps from 0 to the count, so an id doubles as the position
// in the array. A thread without CPU state still gets a record, which preserves that.
Json BuildThreadRecords(WexorNativeGame::NativeA32Process& process) {
    Json threads = Json::array();
    const std::size_t count = process.ThreadCount();
    for (std::uint32_t id = 0; id < count; ++id) {
        threads.push_back(BuildThreadRecord(id, process.ThreadState(id), process.ThreadEntryAddress(id),
                                            process.ThreadArgument(id), process.ThreadPriority(id),
                                            process.ThreadStatus(id), process.Memory()));
    }
    return threads;
}

// Hidden primitives are listed too, with "visible" telling them apart. The role is written as its
// number, so renumbering that enum changes the document.
Json BuildUiPrimitiveList(std::span<const wexor::ui::UiPrimitive> primitives) {
    Json list = Json::array();
    for (const wexor::ui::UiPrimitive& primitive : primitives) {
        Json record = Json::object();
        record["role"] = static_cast<unsigned>(primitive.role);
        record["owner_address"] = primitive.owner_address;
        record["descriptor_address"] = primitive.descriptor_address;
        record["source_quad"] = primitive.source_quad;
        record["texture"] = NativeA32WindowSummaryText(primitive.texture.key);
        const wexor::ui::UiRect& d = primitive.destination;
        const wexor::ui::UiRect& uv = primitive.uv;
        const wexor::ui::UiColor& c = primitive.color;
        // Rectangles are flattened as x, y, width, height and colours as r, g, b, a; readers
        // depend on that order because the arrays carry no names.
        record["destination"] = Floats(std::array{d.x, d.y, d.width, d.height});
        record["uv"] = Floats(std::array{uv.x, uv.y, uv.width, uv.height});
        record["color"] = Floats(std::array{c.r, c.g, c.b, c.a});
        record["layer"] = primitive.layer;
        record["visible"] = primitive.visible;
        list.push_back(std::move(record));
    }
    return list;
}

// Without services the framebuffers keep their default of null and the event lists stay empty
// arrays. Process and services are checked independently, so one can be reported without the
// other.
NativeGuestProcessLists BuildGuestProcessLists(const NativeA32WindowSummaryInputs& inputs) {
    NativeGuestProcessLists lists;
    if (inputs.host_services != nullptr) {
        lists.top_framebuffer = BuildFramebufferRecord(inputs.host_services->TopFramebuffer());
        lists.bottom_framebuffer = BuildFramebufferRecord(inputs.host_services->BottomFramebuffer());
        BuildSvcEventLists(inputs.host_services->SvcEvents(), lists);
    }
    if (inputs.process != nullptr) {
        lists.threads = BuildThreadRecords(*inputs.process);
    }
    return lists;
}

// Takes the lists by value so that their contents can be moved into the root. A second call on the
// same inputs would find the session logs already taken.
void PutGuestProcessMembers(Json& root, const NativeA32WindowSummaryInputs& inputs, NativeGuestProcessLists lists) {
    const WexorNativeGame::NativeA32Process* process = inputs.process;
    root["process_state_fingerprint"] = process != nullptr ? process->StateFingerprint() : 0;
    // The fingerprints come before the logs are moved, so an exception thrown here leaves the
    // session's logs untouched, although the root may already hold earlier members.
    root["memory_state_fingerprint"] = process != nullptr ? process->Memory().StateFingerprint() : 0;
    root["memory_content_fingerprint"] = process != nullptr ? process->Memory().ContentFingerprint() : 0;
    const WexorNativeGame::NativeA32DmrHostServices* services = inputs.host_services;
    root["system_ticks"] = services != nullptr ? services->SystemTicks() : 0;
    // False covers both a normal screen and missing services.
    root["lcd_force_black"] = services != nullptr && services->LcdForceBlack();
    root["top_framebuffer"] = std::move(lists.top_framebuffer);
    root["bottom_framebuffer"] = std::move(lists.bottom_framebuffer);
    root["display_transfer_events"] = MoveLog(inputs.display_transfer_events);
    root["draw_events"] = MoveLog(inputs.draw_events);
    root["recent_svc_events"] = std::move(lists.recent_svc_events);
    root["filesystem_svc_events"] = std::move(lists.filesystem_svc_events);
    root["ipc_svc_events"] = std::move(lists.ipc_svc_events);
    root["last_svc_by_thread"] = std::move(lists.last_svc_by_thread);
    root["threads"] = std::move(lists.threads);
    root["screenshot_written"] = inputs.screenshot_written != nullptr && *inputs.screenshot_written;
}

// Writes a key for each subsystem even when no presentations were supplied, so the key set does
// not depend on the run.
Json BuildTopScreenPresentations(const NativeA32WindowSummaryInputs& inputs) {
    Json presentations = Json::object();
    for (std::size_t index = 0; index < wexor::ui::kUiSubsystemCount; ++index) {
        const std::string name(wexor::ui::UiSubsystemName(static_cast<wexor::ui::UiSubsystem>(index)));
        // The same index selects the name and the list, so the presentation lists must be stored
        // in the order of the subsystem enum.
        presentations[name] = inputs.topscreen_presentations != nullptr
                                  ? BuildUiPrimitiveList((*inputs.topscreen_presentations)[index])
                                  : Json::array();
    }
    return presentations;
}

}  // namespace WexorA32Window
