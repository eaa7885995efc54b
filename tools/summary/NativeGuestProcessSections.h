#pragma once

// The run summary's picture of the guest as the run left it: fingerprints, the system clock, the two
// screens' framebuffers, the supervisor calls the console services recorded, every guest thread with its
// registers and the guest words around it, and the records of the UI primitive lists.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

namespace wexor::recomp::a32 {
class MemoryBus;
struct GuestState;
}  // namespace wexor::recomp::a32

namespace wexor::ui {
struct UiPrimitive;
}

namespace WexorNativeGame {
class NativeA32Process;
struct NativeA32DmrGspFramebuffer;
struct NativeA32DmrSvcEvent;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;

inline constexpr std::size_t kSummaryRecentSvcEvents = 32;
inline constexpr std::size_t kSummaryFilesystemSvcEvents = 64;
inline constexpr std::size_t kSummaryIpcSvcEvents = 128;

// The lists the document's guest members take over, built before the root.
struct NativeGuestProcessLists {
    nlohmann::ordered_json top_framebuffer;
    nlohmann::ordered_json bottom_framebuffer;
    nlohmann::ordered_json recent_svc_events = nlohmann::ordered_json::array();
    nlohmann::ordered_json filesystem_svc_events = nlohmann::ordered_json::array();
    nlohmann::ordered_json ipc_svc_events = nlohmann::ordered_json::array();
    nlohmann::ordered_json last_svc_by_thread = nlohmann::ordered_json::array();
    nlohmann::ordered_json threads = nlohmann::ordered_json::array();
};

// Whether an event is a file-system request, and whether it is a service request worth listing (the
// RomFS reads and data-cache flushes that make up most of them are not).
bool IsFilesystemSvcEvent(const WexorNativeGame::NativeA32DmrSvcEvent& event);
bool IsIpcSummarySvcEvent(const WexorNativeGame::NativeA32DmrSvcEvent& event);

// The indices of the newest `limit` events that `matches`, oldest first: the walk back from the newest
// stops at the limit-th match, and the walk forward from there skips the other events.
std::vector<std::size_t> NewestMatchingSvcEvents(std::span<const WexorNativeGame::NativeA32DmrSvcEvent> events,
                                                 bool (*matches)(const WexorNativeGame::NativeA32DmrSvcEvent&),
                                                 std::size_t limit);

// The four SVC lists of the document over events oldest first.
void BuildSvcEventLists(std::span<const WexorNativeGame::NativeA32DmrSvcEvent> events, NativeGuestProcessLists& lists);

// Five members, or null without a framebuffer.
nlohmann::ordered_json BuildFramebufferRecord(const std::optional<WexorNativeGame::NativeA32DmrGspFramebuffer>& fb);

// Up to `count` guest words from `address` upwards with 32-bit address arithmetic, ending at the first
// word that cannot be read.
nlohmann::ordered_json ReadGuestWords(wexor::recomp::a32::MemoryBus& memory, std::uint32_t address, std::size_t count);

// One thread's 10 members; without CPU state ("state" null) the arrays are empty and "pc" is 0.
nlohmann::ordered_json BuildThreadRecord(std::uint32_t id, const wexor::recomp::a32::GuestState* state,
                                         std::optional<std::uint32_t> entry, std::optional<std::uint32_t> argument,
                                         std::optional<std::uint32_t> priority, std::uint32_t status,
                                         wexor::recomp::a32::MemoryBus& memory);

// Every thread of the process, by id from 0.
nlohmann::ordered_json BuildThreadRecords(WexorNativeGame::NativeA32Process& process);

// One record of 10 members per primitive, in list order.
nlohmann::ordered_json BuildUiPrimitiveList(std::span<const wexor::ui::UiPrimitive> primitives);

// Step 3 of the writer: the framebuffers, the SVC lists and the threads, each empty (or null) without
// the services or the process.
NativeGuestProcessLists BuildGuestProcessLists(const NativeA32WindowSummaryInputs& inputs);

// The members "process_state_fingerprint" to "screenshot_written", set in `root`; the lists are taken
// over and the session's draw and display-transfer logs moved in (null in the session afterwards).
// Throws "cannot fingerprint deferred guest memory" when the guest memory cannot be fingerprinted.
void PutGuestProcessMembers(nlohmann::ordered_json& root, const NativeA32WindowSummaryInputs& inputs,
                            NativeGuestProcessLists lists);

// "topscreen_presentations": one member per UI subsystem, named by its name, each that list's records.
nlohmann::ordered_json BuildTopScreenPresentations(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
