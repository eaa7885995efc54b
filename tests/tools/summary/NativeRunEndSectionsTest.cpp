// The run summary's end-of-run sections: the SVC event lists over synthetic event histories, the thread
// records over a real guest process (a stack near the end of its region, a command buffer in the TLS, a
// start argument of 0, a thread without CPU state), the framebuffers, the audio rows with their moved
// event lists, the scene view before any observation, the graphics settings digest, the PICA submission
// members, the visual interpolation with its scheduler, and the session logs moved into the document.

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeAudioOutputDiagnostics.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/SessionStats.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "game/timing/NativeA32SceneViewProbe.h"
#include "game/timing/NativeTemporalEventLedger.h"
#include "game/topscreen/WexorUiProfile.h"
#include "game/ui_model/UiPrimitive.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/presentation/WexorPicaPresentationScheduler.h"
#include "runtime/pica/presentation/WexorPicaPresentationSchedulerStats.h"
#include "runtime/services/gsp/GspServiceState.h"
#include "runtime/services/kernel/NativeA32DmrSvcEvent.h"
#include "tests/guest/process/support/ProcessFixture.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"
#include "tools/summary/NativeGuestProcessSections.h"
#include "tools/summary/NativeRunStateSections.h"
#include "tools/summary/NativeVisualInterpolationSection.h"

namespace {

using Json = nlohmann::ordered_json;
using WexorA32Window::NativeA32WindowSummaryInputs;
using WexorA32Window::NativeGuestProcessLists;
using WexorNativeGame::NativeA32DmrSvcEvent;

// Collects the member names in document order. Json is ordered_json, which keeps insertion order,
// so comparing the result with a literal list checks the order of the keys as well as their names.
std::vector<std::string> KeysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// Derives the fields a caller does not choose from pc, so a record can be checked from its pc
// alone: pc 2 gives handled true and detail 6, pc 5 gives handled false and detail 15.
NativeA32DmrSvcEvent Event(std::uint32_t pc, std::uint32_t immediate, std::string name, std::uint32_t thread = 0) {
    NativeA32DmrSvcEvent event;
    event.immediate = immediate;
    event.pc = pc;
    event.thread_id = thread;
    event.handled = pc % 2 == 0;
    event.name = std::move(name);
    event.detail = pc * 3;
    return event;
}

// Reduces a list of records to their pc values. The histories below give each event its own pc, so
// one vector comparison checks which events were chosen and in what order. at() throws on a record
// without "pc" instead of yielding a default.
std::vector<std::uint32_t> Pcs(const Json& records) {
    std::vector<std::uint32_t> pcs;
    for (const Json& record : records) {
        pcs.push_back(record.at("pc").get<std::uint32_t>());
    }
    return pcs;
}

// Checks the two bounds that matter here: 32 for the recent list, whatever the event, and 64 for
// the file-system list, counted over matching events only.
TEST(SvcEventListsTest, EachListKeepsItsNewestMatchesOldestFirst) {
    // No events: all four lists empty.
    NativeGuestProcessLists none;
    WexorA32Window::BuildSvcEventLists({}, none);
    for (const Json* list :
         {&none.recent_svc_events, &none.filesystem_svc_events, &none.ipc_svc_events, &none.last_svc_by_thread}) {
        // empty() is also true for a JSON null, so only is_array() shows that the document gets []
        // here and not null.
        EXPECT_TRUE(list->is_array());
        EXPECT_TRUE(list->empty());
    }

    // Fewer than 32: every event is recent, with its six members.
    std::vector<NativeA32DmrSvcEvent> few;
    for (std::uint32_t pc = 1; pc <= 5; ++pc) {
        few.push_back(Event(pc, 0x0A, "SleepThread"));
    }
    NativeGuestProcessLists short_lists;
    WexorA32Window::BuildSvcEventLists(few, short_lists);
    EXPECT_EQ(Pcs(short_lists.recent_svc_events), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    // The order is part of the expectation. The IPC records further down have the same members
    // without "immediate".
    EXPECT_EQ(KeysOf(short_lists.recent_svc_events.at(0)),
              (std::vector<std::string>{"immediate", "pc", "thread_id", "handled", "name", "detail"}));
    // Index 1 is the event with pc 2, whose detail is 2 * 3 = 6.
    EXPECT_EQ(short_lists.recent_svc_events.at(1).at("detail"), 6u);
    EXPECT_TRUE(short_lists.filesystem_svc_events.empty());

    // 500 events, 70 of them file-system requests of the three kinds spread among the others: exactly the
    // newest 64 of those, oldest first, and the last 32 events of any kind.
    std::vector<NativeA32DmrSvcEvent> many;
    // Filled in the same step as the history, so it is the expected selection before the bound of
    // 64 is applied.
    std::vector<std::uint32_t> filesystemPcs;
    const std::array<const char*, 3> filesystemNames = {
        "SendSyncRequest:fs:USER:OpenFile", "SendSyncRequest:file:romfs:Read", "SendSyncRequest:file:savedata:Write"};
    for (std::uint32_t pc = 0; pc < 500; ++pc) {
        // The condition pc % 7 == 3 holds for 3, 10, 17 and so on up to 493, which is 71 values.
        // The cap of 70 sends 493 to the other branch, so the last real request is 486. As 7 % 3
        // is 1, pc % 3 moves on by one at each match and the three names take turns.
        if (pc % 7 == 3 && filesystemPcs.size() < 70) {
            many.push_back(Event(pc, 0x32, filesystemNames[pc % 3]));
            filesystemPcs.push_back(pc);
        } else {
            // An upper-case look-alike is not a file-system request.
            many.push_back(Event(pc, pc % 5 == 0 ? 0x32 : 0x0A, "SendSyncRequest:FS:user"));
        }
    }
    // Guards the begin() + 6 below, which would be an invalid iterator on a list of fewer than
    // six, and confirms that more requests exist than the list may hold.
    ASSERT_EQ(filesystemPcs.size(), 70u);
    NativeGuestProcessLists lists;
    WexorA32Window::BuildSvcEventLists(many, lists);
    // 70 requests less the newest 64 leaves six to drop: 3, 10, 17, 24, 31 and 38. The expected
    // list therefore runs from 45 to 486.
    EXPECT_EQ(Pcs(lists.filesystem_svc_events),
              (std::vector<std::uint32_t>(filesystemPcs.begin() + 6, filesystemPcs.end())));
    std::vector<std::uint32_t> last32;
    // 500 - 32 = 468 is the first recent pc. The range includes the requests 472, 479 and 486, so
    // an event may stand in both the recent and the file-system list.
    for (std::uint32_t pc = 468; pc < 500; ++pc) {
        last32.push_back(pc);
    }
    EXPECT_EQ(Pcs(lists.recent_svc_events), last32);
}

// An event counts as IPC by its SVC number first and its name second. The six events each vary one
// of these, and the longer history then checks the bound of 128.
TEST(SvcEventListsTest, IpcEventsLeaveOutRomfsReadsCacheFlushesAndOtherCalls) {
    const std::vector<NativeA32DmrSvcEvent> events = {
        Event(10, 0x32, "SendSyncRequest:srv::GetServiceHandle"),
        Event(11, 0x32, "SendSyncRequest:file:romfs:Read"),
        Event(12, 0x32, "SendSyncRequest:gsp::Gpu:FlushDataCache"),
        Event(13, 0x0A, "SleepThread:srv::GetServiceHandle"),
        Event(14, 0x33, "SendSyncRequest:apt:U:Glance"),
        Event(15, 0x32, "SendSyncRequest:file:romfs:Open"),
    };
    NativeGuestProcessLists lists;
    WexorA32Window::BuildSvcEventLists(events, lists);
    // 11 and 12 drop out by name, 13 and 14 by number: 13 carries a service name but is 0x0A, and
    // 14 is 0x33. 15 stays, because of the romfs requests only the read is left out, not the open.
    EXPECT_EQ(Pcs(lists.ipc_svc_events), (std::vector<std::uint32_t>{10, 15}));
    // Every IPC event is SVC 50, so its record leaves the number out.
    EXPECT_EQ(KeysOf(lists.ipc_svc_events.at(0)),
              (std::vector<std::string>{"pc", "thread_id", "handled", "name", "detail"}));

    // Only the newest 128 of 200 IPC events, oldest first.
    std::vector<NativeA32DmrSvcEvent> ipc;
    // Even pcs qualify and odd ones are romfs reads, so 200 events hold 100 IPC events.
    for (std::uint32_t pc = 0; pc < 200; ++pc) {
        ipc.push_back(Event(
            pc, 0x32, pc % 2 == 0 ? "SendSyncRequest:hid:USER:GetIPCHandles" : "SendSyncRequest:file:romfs:Read"));
    }
    NativeGuestProcessLists bounded;
    WexorA32Window::BuildSvcEventLists(ipc, bounded);
    // The bound applies to events that qualify, not to events looked at. Cutting the history to
    // its newest 128 first would leave pc 72 to 199, of which only 64 qualify.
    ASSERT_EQ(bounded.ipc_svc_events.size(), 100u) << "fewer than 128 qualify: all of them";
    EXPECT_EQ(bounded.ipc_svc_events.front().at("pc"), 0u);
    // Adds 200 more that all qualify, which makes 300 in total and takes the list past its bound.
    for (std::uint32_t pc = 200; pc < 400; ++pc) {
        ipc.push_back(Event(pc, 0x32, "SendSyncRequest:hid:USER:GetIPCHandles"));
    }
    NativeGuestProcessLists full;
    WexorA32Window::BuildSvcEventLists(ipc, full);
    ASSERT_EQ(full.ipc_svc_events.size(), 128u);
    // The newest 128 all come from the second batch: 400 - 128 = 272 is the oldest one kept, and
    // 399 the newest.
    EXPECT_EQ(full.ipc_svc_events.front().at("pc"), 272u);
    EXPECT_EQ(full.ipc_svc_events.back().at("pc"), 399u);
}

// Thread 5 comes first in the history and has two events, so the result can show both rules:
// sorting by id puts thread 2 in front, and the later event of thread 5 replaces the earlier one.
TEST(SvcEventListsTest, TheLastEventOfEachThreadByAscendingThreadId) {
    const std::vector<NativeA32DmrSvcEvent> events = {
        Event(100, 0x0A, "SleepThread", 5),
        Event(101, 0x32, "SendSyncRequest:srv::Subscribe", 2),
        Event(102, 0x24, "WaitSynchronization1", 5),
    };
    NativeGuestProcessLists lists;
    WexorA32Window::BuildSvcEventLists(events, lists);
    ASSERT_EQ(lists.last_svc_by_thread.size(), 2u);
    EXPECT_EQ(lists.last_svc_by_thread.at(0).at("thread_id"), 2u);
    EXPECT_EQ(lists.last_svc_by_thread.at(1).at("thread_id"), 5u);
    EXPECT_EQ(lists.last_svc_by_thread.at(1).at("pc"), 102u);
    // The SVC number is written here, unlike in the IPC list, because the last call of a thread
    // can be any SVC.
    EXPECT_EQ(lists.last_svc_by_thread.at(1).at("immediate"), 0x24u);
}

// Guest memory is read word by word, and a list ends where the next word cannot be read. The cases
// place each pointer at a known distance from the end of a region, so the expected length follows
// from that distance.
TEST(ThreadRecordsTest, GuestWordsStopAtTheFirstUnreadableWord) {
    auto process = process_fixture::MakeProcess();
    ASSERT_TRUE(process->CreatePrimaryThread(process_fixture::PrimaryConfig()));
    // An argument of 0 must give no words, so this thread differs from the primary one in exactly
    // the value to be checked.
    WexorNativeGame::NativeA32ThreadConfig zeroArgument = process_fixture::ThreadConfig(0x20);
    zeroArgument.argument = 0;
    const std::optional<std::uint32_t> secondary = process->CreateThread(zeroArgument);
    ASSERT_TRUE(secondary.has_value());
    WexorNativeGame::NativeA32Memory& memory = process->Memory();

    // The primary thread: its stack 8 bytes below the end of the data region (two words), its thread
    // pointer at the TLS region holding a command buffer at +0x80, its argument pointing 12 bytes below
    // the end of the data region (three words).
    wexor::recomp::a32::GuestState& primary = *process->ThreadState(0);
    // One past the last byte of the data region. A word at dataEnd - 4 can still be read, one at
    // dataEnd cannot.
    const std::uint32_t dataEnd = process_fixture::kDataBase + process_fixture::kDataSize;
    // Leaves room for two words. primary refers to the state held by the process, so
    // BuildThreadRecords sees this change without a further call.
    primary.r[13] = dataEnd - 8;
    ASSERT_TRUE(memory.Write32(dataEnd - 8, 0x11111111));
    ASSERT_TRUE(memory.Write32(dataEnd - 4, 0x22222222));
    // Numbers the twelve words from +0x80 to +0xAC, so a list that starts at the wrong offset
    // shows in its values.
    for (std::uint32_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(memory.Write32(process_fixture::kTlsBase + 0x80 + 4 * i, 0xC0DE0000 + i));
    }
    // Gives each register a value that names its index, but keeps r13, since the stack pointer set
    // above must still lead into the data region.
    for (std::uint32_t i = 0; i < 16; ++i) {
        primary.r[i] = i == 13 ? primary.r[13] : 0x1000 + i;
    }

    const Json threads = WexorA32Window::BuildThreadRecords(*process);
    ASSERT_EQ(threads.size(), 2u);
    const Json& first = threads.at(0);
    // These ten keys are present for a thread with CPU state. The stateless record at the end
    // still has the array members, only empty.
    EXPECT_EQ(KeysOf(first), (std::vector<std::string>{"id", "entry_address", "argument", "priority", "status", "pc",
                                                       "registers", "stack", "command_buffer", "argument_words"}));
    EXPECT_EQ(first.at("id"), 0u);
    EXPECT_EQ(first.at("entry_address"), process_fixture::kCodeBase);
    EXPECT_EQ(first.at("priority"), process_fixture::kPrimaryPriority);
    EXPECT_EQ(first.at("status"), process->ThreadStatus(0));
    // "pc" is r15, which the loop above set to 0x1000 + 15 = 0x100F.
    EXPECT_EQ(first.at("pc"), 0x100Fu);
    ASSERT_EQ(first.at("registers").size(), 16u);
    EXPECT_EQ(first.at("registers").at(13), dataEnd - 8);
    // Two words and no third: after dataEnd - 8 and dataEnd - 4 the next address is dataEnd, where
    // reading stops.
    EXPECT_EQ(first.at("stack"), Json::array({0x11111111u, 0x22222222u}));
    ASSERT_EQ(first.at("command_buffer").size(), 12u);
    // The last word is 0xC0DE0000 + 11 = 0xC0DE000B. The size is asserted first because at(11)
    // would throw on a shorter list.
    EXPECT_EQ(first.at("command_buffer").at(11), 0xC0DE000Bu);
    // The primary's argument (0x1234) lies in no region: no words.
    EXPECT_EQ(first.at("argument"), 0x1234u);
    EXPECT_TRUE(first.at("argument_words").empty());

    const Json& second = threads.at(1);
    // The records follow the creation order here: the primary thread first, then the one whose id
    // CreateThread returned.
    EXPECT_EQ(second.at("id"), *secondary);
    EXPECT_EQ(second.at("argument"), 0u);
    EXPECT_TRUE(second.at("argument_words").empty()) << "an argument of 0 points at nothing";
    EXPECT_TRUE(second.at("stack").empty()) << "the stack top is the region's end";

    // An argument 12 bytes below a region's end gives three words; a stack pointer whose next words wrap
    // past 2^32 reads none beyond the address space.
    const Json nearEnd = WexorA32Window::BuildThreadRecord(7, &primary, 0x100000u, dataEnd - 12, 3u, 2, memory);
    // The words lie at dataEnd - 12, - 8 and - 4. The list is shorter than the eight words read in
    // the last case below because the region ends.
    EXPECT_EQ(nearEnd.at("argument_words").size(), 3u);
    // A copy, so that the extreme pointers below do not reach the state the process still holds.
    wexor::recomp::a32::GuestState wrapped = primary;
    // The word after this one would lie at 2^32, which wraps to address 0 in 32 bits.
    wrapped.r[13] = 0xFFFFFFFC;
    // The command buffer starts 0x80 above the thread pointer: 0xFFFFFFF0 + 0x80 = 0x100000070,
    // which does not fit 32 bits. Reading on from the wrapped address 0x70 would record memory
    // that is not the buffer.
    wrapped.thread_pointer = 0xFFFFFFF0;
    // The three empty arguments are the entry address, the argument and the priority. They are
    // optional, so a record can be built when these are not known.
    const Json wrapping = WexorA32Window::BuildThreadRecord(8, &wrapped, {}, {}, {}, 0, memory);
    EXPECT_TRUE(wrapping.at("stack").empty());
    EXPECT_TRUE(wrapping.at("command_buffer").empty());

    // A thread without CPU state: empty arrays, "pc" 0, absent values 0.
    const Json stateless = WexorA32Window::BuildThreadRecord(3, nullptr, {}, 0x200000u, {}, 0, memory);
    // The document has no null here, so a "pc" of 0 together with empty registers is how a reader
    // recognises a thread without CPU state.
    EXPECT_EQ(stateless.at("pc"), 0u);
    EXPECT_EQ(stateless.at("entry_address"), 0u);
    EXPECT_EQ(stateless.at("priority"), 0u);
    EXPECT_TRUE(stateless.at("registers").empty());
    EXPECT_TRUE(stateless.at("stack").empty());
    EXPECT_TRUE(stateless.at("command_buffer").empty());
    // Eight words cover 0x200000 to 0x20001F. The argument comes from its own parameter and needs
    // no register, so a missing state does not stop the read.
    EXPECT_EQ(stateless.at("argument_words").size(), 8u) << "the argument is read whatever the CPU state";
}

// Covers the values written when there is no guest process, and the rule that building the
// document takes the session's event logs instead of copying them.
TEST(ThreadRecordsTest, FramebuffersAreRecordsOrNullAndNoProcessGivesEmptyMembers) {
    // A missing framebuffer is null and not a record of zeros, so it cannot be confused with a
    // buffer at address 0.
    EXPECT_TRUE(WexorA32Window::BuildFramebufferRecord(std::nullopt).is_null());
    WexorNativeGame::NativeA32DmrGspFramebuffer top;
    top.address_left = 0x18000000;
    top.address_right = 0x18046500;
    top.stride = 0x2D0;
    top.format = 0x301;
    top.slot = 1;
    const Json record = WexorA32Window::BuildFramebufferRecord(top);
    // The slot is written under the key "buffer_index"; the other members keep their field names.
    EXPECT_EQ(KeysOf(record),
              (std::vector<std::string>{"address_left", "address_right", "stride", "format", "buffer_index"}));
    EXPECT_EQ(record.at("address_right"), 0x18046500u);
    EXPECT_EQ(record.at("buffer_index"), 1u);

    // A start that failed before the guest existed: zero fingerprints, no threads, empty lists, null
    // framebuffers, and the logs of the session moved in all the same.
    NativeA32WindowSummaryInputs inputs;
    // The inner pair is a key and its value, and the braces around it make an object, so this is
    // an array of two objects with one member each.
    nlohmann::json draws = nlohmann::json::array({{{"frame", 1}}, {{"frame", 2}}});
    nlohmann::json transfers = nlohmann::json::array();
    // The inputs hold plain pointers to the logs. Both logs must outlive the calls, and they are
    // changed through these pointers.
    inputs.draw_events = &draws;
    inputs.display_transfer_events = &transfers;
    Json root = Json::object();
    // The lists are built first and handed over, so the members are put in place from finished
    // lists. process is null in both steps.
    WexorA32Window::PutGuestProcessMembers(root, inputs, WexorA32Window::BuildGuestProcessLists(inputs));
    EXPECT_EQ(root.size(), 15u);
    EXPECT_EQ(root.at("process_state_fingerprint"), 0u);
    EXPECT_EQ(root.at("memory_content_fingerprint"), 0u);
    EXPECT_TRUE(root.at("top_framebuffer").is_null());
    // is_array() is needed beside empty(), which a null would satisfy too.
    EXPECT_TRUE(root.at("threads").is_array() && root.at("threads").empty());
    EXPECT_TRUE(root.at("recent_svc_events").empty());
    EXPECT_FALSE(root.at("screenshot_written"));
    EXPECT_EQ(root.at("draw_events").size(), 2u);
    EXPECT_TRUE(root.at("display_transfer_events").is_array() && root.at("display_transfer_events").empty());
    EXPECT_TRUE(draws.is_null()) << "moved out of the session";
    // An empty log is taken in the same way as a full one, and is left as null.
    EXPECT_TRUE(transfers.is_null());
    // A second document of the same run finds the logs taken.
    Json again = Json::object();
    WexorA32Window::PutGuestProcessMembers(again, inputs, {});
    // Null means that an earlier document took the log, while [] means that nothing was logged.
    // The first document above shows the second case for the transfers.
    EXPECT_TRUE(again.at("draw_events").is_null());
}

// Compares with the values asked of the process directly, so no fingerprint is fixed here. The
// document must be built without changing the process, or the calls made afterwards would give
// other values.
TEST(ThreadRecordsTest, TheFingerprintsAreTheProcessAndMemoryOnes) {
    auto process = process_fixture::MakeProcess();
    ASSERT_TRUE(process->CreatePrimaryThread(process_fixture::PrimaryConfig()));
    NativeA32WindowSummaryInputs inputs;
    // Borrowed from the owning pointer above, which must stay alive until the members are written.
    inputs.process = process.get();
    Json root = Json::object();
    WexorA32Window::PutGuestProcessMembers(root, inputs, WexorA32Window::BuildGuestProcessLists(inputs));
    EXPECT_EQ(root.at("process_state_fingerprint"), process->StateFingerprint());
    EXPECT_EQ(root.at("memory_state_fingerprint"), process->Memory().StateFingerprint());
    EXPECT_EQ(root.at("memory_content_fingerprint"), process->Memory().ContentFingerprint());
    EXPECT_EQ(root.at("threads").size(), 1u);
}

// The position in the array decides the subsystem. Only the first and the last list are filled,
// with different lengths, so a shifted or reversed mapping shows.
TEST(UiPrimitiveListTest, EachPrimitiveIsItsTenMembersAndEverySubsystemHasAList) {
    wexor::ui::UiPrimitive primitive;
    primitive.role = 7;
    primitive.owner_address = 0x2A0000;
    primitive.descriptor_address = 0x2B0000;
    primitive.source_quad = 3;
    primitive.texture.key = "wexor/hud/heart";
    // These fractions are exact in binary, so the floats compare equal to the double literals
    // below once they are in JSON. A value such as 0.1f would not.
    primitive.destination = {10.0f, 20.0f, 30.5f, 40.0f};
    primitive.uv = {0.0f, 0.25f, 0.5f, 0.75f};
    primitive.color = {1.0f, 0.5f, 0.25f, 0.125f};
    primitive.layer = 9;
    primitive.visible = false;
    std::array<std::vector<wexor::ui::UiPrimitive>, 10> lists{};
    lists[0] = {primitive};
    // Two entries at index 9 against one at index 0, so the lists can be told apart by size.
    lists[9] = {primitive, primitive};
    NativeA32WindowSummaryInputs inputs;
    inputs.topscreen_presentations = &lists;
    const Json presentations = WexorA32Window::BuildTopScreenPresentations(inputs);
    // The keys stand in index order: "gameplay_hud" is index 0, "map" is index 5 and
    // "touch_controls" is index 9.
    EXPECT_EQ(KeysOf(presentations),
              (std::vector<std::string>{"gameplay_hud", "pause_shell", "items", "equipment", "quest_status", "map",
                                        "system_menu", "file_select", "name_entry", "touch_controls"}));
    EXPECT_EQ(presentations.at("touch_controls").size(), 2u);
    EXPECT_TRUE(presentations.at("map").empty());
    const Json& record = presentations.at("gameplay_hud").at(0);
    EXPECT_EQ(KeysOf(record), (std::vector<std::string>{"role", "owner_address", "descriptor_address", "source_quad",
                                                        "texture", "destination", "uv", "color", "layer", "visible"}));
    EXPECT_EQ(record.at("role"), 7u);
    // Of the texture only its key is written, as a plain string.
    EXPECT_EQ(record.at("texture"), "wexor/hud/heart");
    EXPECT_EQ(record.at("destination"), Json::array({10.0, 20.0, 30.5, 40.0}));
    EXPECT_EQ(record.at("uv").at(3), 0.75);
    EXPECT_EQ(record.at("color").at(1), 0.5);
    EXPECT_EQ(record.at("layer"), 9u);
    EXPECT_FALSE(record.at("visible"));
    // Without the lists, still ten empty members.
    const Json none = WexorA32Window::BuildTopScreenPresentations(NativeA32WindowSummaryInputs{});
    // A reader can look up each of the ten names whether or not a presentation was recorded.
    EXPECT_EQ(none.size(), 10u);
    EXPECT_TRUE(none.at("gameplay_hud").empty());
}

// Guest mixing and host output are separate: switching the output off must not hide the mix
// counters. The second half checks how observed submissions appear and that their lists can be
// taken once.
TEST(DspAudioSectionTest, DisabledAudioWithoutPlayerOrDumpAndTheMovedEventLists) {
    WexorNativeGameLaunch launch;
    launch.disableAudio = true;
    WexorA32Window::NativeGuestAudioStats mix;
    mix.dsp_frames_mixed = 90;
    // Equal to the mixed count, as for a run in which no mixed frame reached the host output.
    mix.dsp_frames_mixed_output_disabled = 90;
    mix.stereo_frames = 14400;
    mix.nonzero_samples = 1234;
    // Above 2^63 - 1, so it is kept intact only if it is written as an unsigned number.
    mix.sample_hash = 0xFEDCBA9876543210ull;
    // The magnitude of the lowest 16-bit sample, -32768. It is one more than a signed 16-bit value
    // can hold.
    mix.peak_sample = 32768;
    WexorA32Window::NativeAudioOutputDiagnostics output;
    NativeA32WindowSummaryInputs inputs;
    inputs.launch = &launch;
    inputs.dsp_mix_stats = &mix;
    inputs.audio_stream_stats = &output;
    const Json quiet = WexorA32Window::BuildDspAudioSection(inputs);
    EXPECT_EQ(KeysOf(quiet),
              (std::vector<std::string>{"enabled", "host_output_enabled", "guest_dsp_processing_enabled",
                                        "frames_mixed", "frames_processed", "frames_suppressed", "stereo_samples_mixed",
                                        "nonzero_channel_samples", "peak_magnitude", "pcm_fnv1a64", "pcm_continuity",
                                        "pcm_dump", "output_initialized", "output_sample_rate", "output_frame_samples",
                                        "output_underruns", "output_queue"}));
    EXPECT_FALSE(quiet.at("enabled"));
    EXPECT_FALSE(quiet.at("host_output_enabled"));
    EXPECT_TRUE(quiet.at("guest_dsp_processing_enabled"));
    EXPECT_EQ(quiet.at("frames_mixed"), 90u);
    EXPECT_EQ(quiet.at("frames_processed"), 90u);
    EXPECT_EQ(quiet.at("frames_suppressed"), quiet.at("frames_mixed"));
    EXPECT_EQ(quiet.at("stereo_samples_mixed"), 14400u);
    EXPECT_EQ(quiet.at("nonzero_channel_samples"), 1234u);
    EXPECT_EQ(quiet.at("pcm_fnv1a64"), 0xFEDCBA9876543210ull);
    // is_number_integer() is also true for unsigned values, so the second condition is the one
    // that fixes the type as signed.
    EXPECT_TRUE(quiet.at("peak_magnitude").is_number_integer() && !quiet.at("peak_magnitude").is_number_unsigned());
    EXPECT_EQ(quiet.at("peak_magnitude"), 32768);
    // No path was given and no samples were passed, so the dump is off but its object is still
    // written with all three members.
    EXPECT_EQ(quiet.at("pcm_dump"), Json::parse(R"({"enabled": false, "path": "", "channel_samples": 0})"));
    EXPECT_TRUE(quiet.at("pcm_continuity").contains("frame_boundary_events"));
    EXPECT_FALSE(quiet.at("output_initialized"));
    for (const char* key : {"output_sample_rate", "output_frame_samples", "output_underruns"}) {
        EXPECT_EQ(quiet.at(key), 0) << key;
    }
    const Json& queue = quiet.at("output_queue");
    EXPECT_EQ(queue.size(), 15u);
    EXPECT_FALSE(queue.at("observed"));
    EXPECT_FALSE(queue.at("primed"));
    // Empty arrays and not null: null is kept for lists that an earlier document has taken.
    EXPECT_EQ(queue.at("submit_gap_events"), Json::array());
    EXPECT_EQ(queue.at("starvation_events"), Json::array());
    EXPECT_EQ(queue.at("desired_buffered"), 0);

    // Submissions observed: a gap and an underrun listed, a short growth counted; the two lists move into
    // the document and a second document finds null where they were.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::seconds(5);
    // The time points are passed in, so the result does not depend on how fast the machine runs.
    // This first submission has no earlier one to measure a gap from.
    output.ObserveAt(start, 1, 0, 800, 800, 800);
    // Comes 80 ms later and brings 300 where 800 were due, which gives the shortfall of 500 and
    // the minimum of 300 expected below.
    output.ObserveAt(start + std::chrono::milliseconds(80), 2, 0, 300, 800, 800);
    const std::vector<std::int16_t> samples(640, 7);
    // launch is changed after its address was stored in the inputs. The next section sees the path
    // because the inputs point to the object and do not copy it.
    launch.audioPcmDumpPath = "/tmp/run.wav";
    inputs.pcm_samples = &samples;
    const Json loud = WexorA32Window::BuildDspAudioSection(inputs);
    // The count is the length of the vector, so it counts single channel samples and not stereo
    // pairs.
    EXPECT_EQ(loud.at("pcm_dump").at("channel_samples"), 640u);
    EXPECT_EQ(loud.at("pcm_dump").at("path"), "/tmp/run.wav");
    EXPECT_TRUE(loud.at("pcm_dump").at("enabled"));
    const Json& observed = loud.at("output_queue");
    EXPECT_EQ(observed.at("submit_gap_events").size(), 1u);
    EXPECT_EQ(observed.at("starvation_events").size(), 1u);
    EXPECT_EQ(observed.at("short_growth_submissions"), 1u);
    EXPECT_EQ(observed.at("estimated_shortfall_frames"), 500u);
    EXPECT_EQ(observed.at("minimum_buffered_after"), 300);
    // The lists live in the diagnostics object, and building a section empties them there. A
    // caller that still needs them has to read them first.
    EXPECT_TRUE(output.submit_gap_events->is_null());
    EXPECT_TRUE(output.starvation_events->is_null());
    const Json second = WexorA32Window::BuildDspAudioSection(inputs);
    EXPECT_TRUE(second.at("output_queue").at("submit_gap_events").is_null());
    EXPECT_TRUE(second.at("output_queue").at("starvation_events").is_null());
}

// The scene view and the temporal ledger each come from an object the inputs point to. The view
// itself is passed separately as an optional, which lets a hand-made snapshot stand in for a
// captured one.
TEST(RunStateSectionsTest, TheSceneViewBeforeAnyObservationAndTheLedgerCounters) {
    auto process = process_fixture::MakeProcess();
    WexorNativeGame::NativeA32SceneViewProbe probe;
    const auto view = probe.Capture(process->Memory());
    // The rest relies on a capture without a value, so the run stops here if the probe returns
    // one.
    ASSERT_FALSE(view.has_value());
    const std::uint64_t published = 4;
    NativeA32WindowSummaryInputs inputs;
    inputs.scene_view_probe = &probe;
    inputs.scene_views_published = &published;
    const Json section = WexorA32Window::BuildSceneViewSection(inputs, view);
    EXPECT_EQ(section.size(), 8u);
    // Without a view only "state" is null. The error text and the published count are still
    // written, so the document tells why there is no state.
    EXPECT_TRUE(section.at("state").is_null());
    EXPECT_EQ(section.at("last_error"), "native perspective has not been observed");
    EXPECT_EQ(section.at("published"), 4u);
    EXPECT_EQ(section.at("source"), "code_bin_mtx4x4_frustum_and_playstate_view");

    WexorNativeGame::NativeA32SceneViewSnapshot snapshot;
    snapshot.serial = 12;
    snapshot.play_state_address = 0x3A0000;
    snapshot.frustum = {-1.0f, 1.0f, -0.5f, 0.5f, 0.25f, 1000.0f};
    snapshot.eye = {1.5f, 2.0f, 3.0f};
    snapshot.camera_available = true;
    // Kept as a value and not as a reference: at() returns a reference into the temporary section,
    // which is gone at the end of this statement.
    const Json state = WexorA32Window::BuildSceneViewSection(inputs, snapshot).at("state");
    EXPECT_EQ(KeysOf(state),
              (std::vector<std::string>{"serial", "play_state_address", "guest_function", "guest_return_address",
                                        "frustum", "eye", "at", "camera_available"}));
    EXPECT_EQ(state.at("frustum").size(), 6u);
    EXPECT_EQ(state.at("frustum").at(4), 0.25);
    EXPECT_EQ(state.at("eye").at(0), 1.5);
    // The snapshot's "at" was not set above, and its three numbers are written all the same.
    EXPECT_EQ(state.at("at").size(), 3u);

    WexorNativeGame::NativeTemporalEventLedger ledger(4);
    wexor::gameplay::TimeContext context;
    context.simulation_tick = 30;
    // Kind 2 is given as a number and must come out as the name checked below. Renumbering the
    // enum would therefore change the name expected here.
    ledger.ObserveTransition(context, static_cast<WexorNativeGame::NativeTemporalEventKind>(2), 0x2000, 1, 5);
    inputs.temporal_event_ledger = &ledger;
    const Json ledgerSection = WexorA32Window::BuildTemporalEventLedgerSection(inputs);
    EXPECT_EQ(ledgerSection.size(), 10u);
    EXPECT_FALSE(ledgerSection.at("enabled")) << "no launch: no extended diagnostics";
    EXPECT_EQ(ledgerSection.at("events_recorded"), 1u);
    const Json& event = ledgerSection.at("events").at(0);
    EXPECT_EQ(event.size(), 8u);
    EXPECT_EQ(event.at("kind"), "player_background_flags_transition");
    EXPECT_EQ(event.at("simulation_tick"), 30u);
    EXPECT_EQ(event.at("current_value"), 5u);
    // The frame is stored as a floating-point number even when its value is whole, so a reader can
    // rely on one type.
    EXPECT_TRUE(event.at("logical_frame").is_number_float());
}

// Settings enums are written as their numbers, so reordering an enum changes the document. The
// second half checks the same kind of contract for the submission counters, including which of
// them are signed.
TEST(RunStateSectionsTest, GraphicsSettingsAsNumbersAndTheSubmissionConstantsSigned) {
    // Pairs a shadow mode with the "enabled" value expected for it. The settings are given only
    // the mode, so the flag must be worked out from it.
    struct Case {
        Frelk::Wexor::DirectionalShadowMode mode;
        bool enabled;
    };
    for (const Case c : {Case{Frelk::Wexor::DirectionalShadowMode::Off, false},
                         Case{Frelk::Wexor::DirectionalShadowMode::VirtualShadowMaps, true}}) {
        Frelk::Wexor::GraphicsSettings settings;
        settings.Preset = Frelk::Wexor::GraphicsPreset::Toon;
        settings.FrameRate.Mode = Frelk::Wexor::FrameRateMode::Interpolated3x;
        settings.Camera.FovMultiplier = 1.25f;
        settings.Effects.Toon.Mode = Frelk::Wexor::ToonMode::PicaMaterial;
        settings.Effects.DirectionalShadows.Mode = c.mode;
        settings.Effects.DirectionalShadows.Resolution = 4096;
        settings.Effects.DirectionalShadows.PcfRadius = 3;
        WexorNativeGameLaunch launch;
        launch.configPath = "/home/player/wexor_native_game.json";
        const Json section = WexorA32Window::BuildGraphicsSettingsSection(&launch, settings);
        EXPECT_EQ(KeysOf(section), (std::vector<std::string>{"configuration_path", "preset", "frame_rate_mode",
                                                             "fov_multiplier", "toon_mode", "directional_shadows"}));
        EXPECT_EQ(section.at("configuration_path"), "/home/player/wexor_native_game.json");
        EXPECT_EQ(section.at("preset"), 2u);
        // The number is the enum's value and not the frame multiplier: Interpolated3x is written
        // as 2.
        EXPECT_EQ(section.at("frame_rate_mode"), 2u);
        EXPECT_EQ(section.at("fov_multiplier"), 1.25);
        EXPECT_EQ(section.at("toon_mode"), 2u);
        const Json& shadows = section.at("directional_shadows");
        EXPECT_EQ(shadows.size(), 8u);
        EXPECT_EQ(shadows.at("enabled"), c.enabled);
        EXPECT_EQ(shadows.at("mode"), static_cast<unsigned>(c.mode));
        EXPECT_EQ(shadows.at("resolution"), 4096u);
        EXPECT_EQ(shadows.at("pcf_radius"), 3u);
        // Not set above, so this is the default of a fresh GraphicsSettings. Changing that default
        // means changing this expectation.
        EXPECT_EQ(shadows.at("depth_bias_slope"), 1.75);
    }

    // Eight consecutive values, one for each counter, so two swapped counters show as wrong
    // numbers below.
    WexorA32Window::NativePicaDrainStats drain;
    drain.draws_drained = 11;
    drain.refreshes_with_draws = 12;
    drain.display_transfers_executed = 13;
    drain.completions_signalled = 14;
    drain.command_list_completions = 15;
    drain.display_transfer_completions = 16;
    drain.passes_with_work = 17;
    drain.largest_passes_per_refresh = 18;
    NativeA32WindowSummaryInputs inputs;
    inputs.frame_composition_stats = &drain;
    Json root = Json::object();
    WexorA32Window::PutPicaSubmissionMembers(root, inputs);
    // The drain fields appear under other names. For example completions_signalled becomes
    // "pica_completions_recorded" and passes_with_work becomes "pica_drain_passes".
    EXPECT_EQ(KeysOf(root), (std::vector<std::string>{
                                "draws_submitted", "refreshes_with_native_draws", "display_transfers_submitted",
                                "pica_completions_recorded", "p3d_completions_delivered", "ppf_completions_delivered",
                                "pica_drain_passes", "maximum_pica_drain_passes_per_refresh", "gpu_completions_queued",
                                "pending_gpu_completions", "pending_draws", "pending_completion_markers",
                                "pending_display_transfers"}));
    std::uint64_t expected = 11;
    // The keys stand in the order in which the fields were filled, from 11 to 18, so the position
    // in this list ties each key to its field.
    for (const char* key : {"draws_submitted", "refreshes_with_native_draws", "display_transfers_submitted",
                            "pica_completions_recorded", "p3d_completions_delivered", "ppf_completions_delivered",
                            "pica_drain_passes", "maximum_pica_drain_passes_per_refresh"}) {
        // EXPECT_EQ evaluates its arguments once, so the increment moves on by exactly one for
        // each key.
        EXPECT_EQ(root.at(key), expected++) << key;
    }
    for (const char* key : {"gpu_completions_queued", "pending_gpu_completions"}) {
        // These two must stay signed even at 0. A comparison with 0 alone would accept an unsigned
        // number as well.
        EXPECT_TRUE(root.at(key).is_number_integer() && !root.at(key).is_number_unsigned()) << key;
        EXPECT_EQ(root.at(key), 0) << key;
    }
    EXPECT_EQ(root.at("pending_draws"), 0u) << "no queue: nothing pending";
}

// Uses a real scheduler for the section as a whole and hand-set timings for the overhead, since
// measured times would not give exact expected values.
TEST(VisualInterpolationSectionTest, TimingOffNoTransitionsAndAnOverheadNeverBelowZero) {
    // A real scheduler with timing off: every second and the overhead 0, the counters still written.
    const WexorNativeGame::WexorPicaPresentationScheduler scheduler;
    WexorA32Window::NativeVisualPresentationCounters counters;
    // The five values differ, so a counter written under a wrong key shows. Two of them sit in the
    // nested transitions object but are written at the same level as the others.
    counters.new_top_transfers = 5;
    counters.complete_snapshots = 6;
    counters.transitions.transitions = 7;
    counters.transitions.unmatched_current_draws = 8;
    counters.interpolated_per_vertex_draws = 9;
    // Passed by address, as are the counters, so these locals have to live until the section is
    // built.
    const bool active = false;
    nlohmann::json transitions = nlohmann::json::array();
    NativeA32WindowSummaryInputs inputs;
    inputs.visual_interpolation_active = &active;
    inputs.visual_interpolation_stats = &counters;
    inputs.pica_presentation_scheduler = &scheduler;
    inputs.recent_visual_transitions = &transitions;
    const Json section = WexorA32Window::BuildVisualInterpolationSection(inputs);
    ASSERT_EQ(section.size(), 32u);
    EXPECT_FALSE(section.at("snapshot_replay_enabled"));
    EXPECT_FALSE(section.at("cross_frame_history_enabled"));
    EXPECT_EQ(section.at("selected_top_transfers"), 5u);
    EXPECT_EQ(section.at("complete_snapshots"), 6u);
    EXPECT_EQ(section.at("transitions"), 7u);
    EXPECT_EQ(section.at("unmatched_current_draws"), 8u);
    EXPECT_EQ(section.at("interpolated_per_vertex_draws"), 9u);
    EXPECT_TRUE(section.at("matching_seconds").is_number_float());
    // The log was an empty array, so [] is written. The session's own variable is null afterwards,
    // as the next check shows.
    EXPECT_EQ(section.at("recent_transitions"), Json::array());
    EXPECT_TRUE(transitions.is_null()) << "moved out of the session";
    const Json& executed = section.at("execution_scheduler");
    ASSERT_EQ(executed.size(), 39u);
    EXPECT_FALSE(executed.at("timing_enabled"));
    EXPECT_EQ(executed.at("execute_overhead_seconds"), 0.0);
    EXPECT_EQ(executed.at("present_existing_seconds"), 0.0);

    // The overhead subtracts seven parts, not the draw submission's own parts or the existing images.
    WexorNativeGame::WexorPicaPresentationSchedulerStats stats;
    stats.resets = 3;
    WexorNativeGame::WexorPicaPresentationSchedulerTimings timings;
    timings.timing_enabled = true;
    timings.execute_seconds = 10.0;
    timings.validation_seconds = 1.0;
    timings.composition_publication_seconds = 0.5;
    timings.draw_preparation_seconds = 2.0;
    timings.draw_submission_seconds = 3.0;
    // The three parts of the draw submission are already contained in draw_submission_seconds. At
    // 100 each, subtracting any of them would take the result below zero and it would be written
    // as 0.
    timings.draw_uniform_packing_seconds = 100.0;
    timings.draw_view_construction_seconds = 100.0;
    timings.draw_backend_submission_seconds = 100.0;
    timings.memory_fill_seconds = 0.25;
    timings.snapshot_transfer_seconds = 0.125;
    timings.present_transfer_seconds = 1.0;
    timings.present_existing_seconds = 100.0;
    const Json timed = WexorA32Window::BuildExecutionSchedulerMembers(stats, timings);
    EXPECT_EQ(timed.at("resets"), 3u);
    EXPECT_TRUE(timed.at("timing_enabled"));
    // 1 + 0.5 + 2 + 3 + 0.25 + 0.125 + 1 = 7.875, and 10 - 7.875 = 2.125.
    EXPECT_DOUBLE_EQ(timed.at("execute_overhead_seconds").get<double>(), 2.125);
    // 1 - 7.875 = -6.875, which must be written as 0 and not as a negative duration.
    timings.execute_seconds = 1.0;  // less than its parts
    const Json short_execute = WexorA32Window::BuildExecutionSchedulerMembers(stats, timings);
    EXPECT_EQ(short_execute.at("execute_overhead_seconds"), 0.0);
    // JSON numbers compare by value, so an integer 0 would pass the check above. This one makes
    // sure the type does not change when the value is cut off at zero.
    EXPECT_TRUE(short_execute.at("execute_overhead_seconds").is_number_float());
}

// Writes a whole document from little more than a launch record and reads it back from disk, so
// nearly all inputs are null and each section has to supply its defaults.
TEST(RunEndDocumentTest, AConversionRunWritesTheDefaultsAndAnUnknownUiProfileByteIsWexor) {
    std::string pattern = (std::filesystem::temp_directory_path() / "wexor-run-end-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the directory, so it needs the
    // writable buffer of the string. The path below is built only afterwards, when the final name
    // is known.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    WexorNativeGameLaunch launch;
    launch.uiProfile = static_cast<WexorNativeGame::WexorUiProfile>(7);
    NativeA32WindowSummaryInputs inputs;
    inputs.launch = &launch;
    // Set through launch after the inputs took its address, which works because they point to it.
    // The writer takes its target path from here.
    launch.outputPath = dir / "summary.json";
    WexorA32Window::WriteNativeA32WindowRuntimeSummary(inputs);
    std::ifstream in(launch.outputPath);
    const Json document = Json::parse(in);
    // The document is already in memory, so the directory can go before the checks, and a failed
    // expectation leaves no files behind.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(document.size(), 70u);
    EXPECT_EQ(document.at("ui_profile"), "wexor");
    EXPECT_EQ(document.at("process_run_kind"), 0u) << "no guest run yet";
    EXPECT_TRUE(document.at("native_scene_view").at("state").is_null());
    // The gameplay list is written twice, once at the top level and once among the presentations,
    // and the two must agree.
    EXPECT_EQ(document.at("topscreen_gameplay_primitives"), document.at("topscreen_presentations").at("gameplay_hud"));
    EXPECT_EQ(document.at("topscreen_presentations").size(), 10u);
    EXPECT_EQ(document.at("threads"), Json::array());
    EXPECT_EQ(document.at("visual_interpolation").size(), 32u);
    EXPECT_EQ(document.at("graphics_settings").at("directional_shadows").size(), 8u);
    // The queue object is written with its defaults even though no audio diagnostics were
    // supplied.
    EXPECT_EQ(document.at("dsp_audio").at("output_queue").at("desired_buffered"), 0);
}

}  // namespace
