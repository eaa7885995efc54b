#include "game/hooks/policy/NativeBlockEntryDiagnostics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativeTemporalEventLedger.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include <optional>

#include "game/timing/NativeA32SceneViewProbe.h"

namespace WexorA32Window {

namespace {

using nlohmann::json;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

// An unreadable address gives 0, so a 0 in a record may mean either a stored zero or a failed
// read. Callers that must tell the two apart use Read32 directly.
std::uint32_t Word(MemoryBus& bus, std::uint32_t address) {
    std::uint32_t value = 0;
    return bus.Read32(address, &value) ? value : 0;
}

std::uint8_t Byte(MemoryBus& bus, std::uint32_t address) {
    std::uint8_t value = 0;
    return bus.Read8(address, &value) ? value : 0;
}

// Up to `count` words from `address`, stopping at the first that cannot be read.
json Words(MemoryBus& bus, std::uint32_t address, std::uint32_t count) {
    // The length of the array carries information: fewer than `count` words means that the next
    // address could not be read, and an empty array that even the first could not.
    json words = json::array();
    for (std::uint32_t index = 0; index < count; ++index) {
        std::uint32_t value = 0;
        if (!bus.Read32(address + index * 4, &value)) {
            break;
        }
        words.push_back(value);
    }
    return words;
}

// Appends and then drops the oldest records beyond `capacity`.
void AppendNewest(json& trace, json record, std::size_t capacity) {
    if (!trace.is_array()) {
        trace = json::array();
    }
    trace.push_back(std::move(record));
    // The newest record is already in the array here, so a full trace grows by one and then loses
    // its front element. With a capacity of 3 and records 1, 2, 3, appending 4 leaves 2, 3, 4.
    // Each erase shifts the remaining records down, so its cost grows with the capacity.
    while (trace.size() > capacity) {
        trace.erase(trace.begin());
    }
}

// Pairs the entry PC of a guest function with the name written to the records. The labels also key
// the per-function call counts, so renaming one changes the output in both places.
struct GuestFunction {
    std::uint32_t pc;
    const char* label;
};

// At these entries r0 is read as the address of the game state. FileSelect_Activate is left out
// because its r0 is recorded as a plain argument, in a record of another shape.
constexpr std::array<GuestFunction, 3> kGameStateFunctions = {{
    {0x417014, "GameState_Update"},
    {0x450B60, "FileChoose_Init"},
    {0x2E2E60, "PlayTransition_Update"},
}};
constexpr std::uint32_t kFileSelectActivatePc = 0x2E7AE0;
constexpr std::uint32_t kFileChooseInitPc = 0x450B60;
constexpr std::uint32_t kGameStateUpdatePc = 0x417014;

constexpr std::array<GuestFunction, 4> kUiLifecycleFunctions = {{
    {0x41E968, "PauseUi_Update"},
    {0x41EC50, "PauseUi_Draw"},
    {0x42F9A8, "FileSelect_Update"},
    {0x46B114, "FileSelect_Init"},
}};

// Five of these PCs appear again as case labels in TraceRendererQueue, which reads extra words for
// them. Changing such a PC here alone would leave the function traced with bare r0 and r1.
constexpr std::array<GuestFunction, 11> kRendererQueueFunctions = {{
    {0x16CB78, "RendererGlobalCallback_AfterLookup"},
    {0x2CE040, "BlockingQueue_Pop"},
    {0x2D2EF4, "BlockingQueue_Push"},
    {0x2D33CC, "TaskQueue_TakeFirstFromPriority"},
    {0x2DBCBC, "RendererCommandQueue_ProcessPending"},
    {0x3025C0, "tmbq_CommonInterruptHandler"},
    {0x30AB9C, "TaskQueue_EnqueuePriorityNode"},
    {0x3FD420, "tmbq_CmdlistCompletionDispatch"},
    {0x415AE4, "tmbq_P3DCallback"},
    {0x4667B8, "TaskQueueWorker_DrainPriorityNodes"},
    {0x490D60, "BlockingQueue_TryPush"},
}};

// The hub compares against the same three constants before it calls TraceEnMag and also puts them
// in its set of step PCs. A further function would have to be added there and to the counter
// choice in TraceEnMag, or it would not be reached or would count as a draw.
constexpr std::array<GuestFunction, 3> kEnMagFunctions = {{
    {kEnMagInitPc, "EnMag_Init"},
    {kEnMagUpdatePc, "EnMag_Update"},
    {kEnMagDrawPc, "EnMag_Draw"},
}};
constexpr std::uint32_t kRendererCommandQueue = 0x5B93A8;

// A linear scan, cheap enough for tables of at most eleven entries. The result points into a
// constexpr table with static lifetime, so it stays valid; null means the PC is not traced.
template <std::size_t N>
const GuestFunction* Find(const std::array<GuestFunction, N>& table, std::uint32_t pc) {
    for (const GuestFunction& function : table) {
        if (function.pc == pc) {
            return &function;
        }
    }
    return nullptr;
}

}  // namespace

// Copies the registers by value at the moment of the call. In the hub that is after the actor
// visibility and early hooks, and before the UI lifecycle, pause hooks and frame-rate policy, so
// the effects of those later steps are not in this record.
NativeWidescreenProjectionState::A32BlockTraceRecord BuildA32BlockTraceRecord(std::uint32_t pc, const GuestState& guest,
                                                                              NativeWidescreenProjectionState& state) {
    NativeWidescreenProjectionState::A32BlockTraceRecord record;
    record.hostFrame = state.hostFrame;
    record.pc = pc;
    // Without a memory object these six fields keep the defaults of the record type, while the
    // register part is still filled in.
    if (WexorNativeGame::NativeA32Memory* memory = state.memory; memory != nullptr) {
        record.memoryWriteGeneration = memory->WriteGeneration();
        record.memoryWriteFingerprint = memory->WriteTraceFingerprint();
        record.fastReadMismatchCount = memory->FastReadMismatchCount();
        record.lastFastReadMismatchAddress = memory->LastFastReadMismatchAddress();
        record.lastFastReadMismatchValue = memory->LastFastReadMismatchValue();
        record.lastCheckedReadMismatchValue = memory->LastCheckedReadMismatchValue();
    }
    std::copy(std::begin(guest.r), std::end(guest.r), record.r.begin());
    record.cpsr = guest.cpsr;
    record.fpscr = guest.fpscr;
    record.threadPointer = guest.thread_pointer;
    std::copy(std::begin(guest.vfp), std::end(guest.vfp), record.vfp.begin());
    record.exclusiveAddress = guest.exclusive_address;
    record.exclusiveToken = guest.exclusive_token;
    record.exclusiveSize = guest.exclusive_size;
    record.exclusiveValid = guest.exclusive_valid;
    return record;
}

// Counts every entry but files only a sample under its PC, which avoids a map update per block.
// Multiplying a PC's sample count by 64 estimates how often it was entered.
void SampleA32BlockProfile(std::uint32_t pc, NativeWidescreenProjectionState& state) {
    ++state.blockProfileEntries;
    state.blockProfileRandom = state.blockProfileRandom * 1664525u + 1013904223u;
    // The six low bits of this generator run through all 64 values before they repeat, so one
    // entry in every 64 passes the test.
    if ((state.blockProfileRandom & 0x3Fu) == 0) {
        ++state.blockProfileSamples[pc];
    }
}

json BuildPlayerTimingRecord(std::uint32_t hostFrame, const WexorNativeGame::NativeA32PlayerTimingSnapshot& s) {
    // The braces decide the JSON shape: a list made up solely of pairs that start with a string
    // becomes an object, and other lists become arrays. The outer list is therefore an object,
    // while the position and velocity are arrays of three numbers.
    return json{
        {"host_frame", hostFrame},
        {"world_position", {s.world_position[0], s.world_position[1], s.world_position[2]}},
        {"velocity", {s.velocity[0], s.velocity[1], s.velocity[2]}},
        {"actor_speed", s.actor_speed},
        {"player_speed", s.player_speed},
        {"floor_height", s.floor_height},
        {"underwater_timer", s.underwater_timer},
        {"melee_weapon_action_timer", s.melee_weapon_action_timer},
        {"melee_weapon_combo_state", s.melee_weapon_combo_state},
        {"item_action_state_or_burn_timer", s.item_action_state_or_burn_timer},
        {"ledge_climb_type", s.ledge_climb_type},
        {"ledge_climb_delay_timer", s.ledge_climb_delay_timer},
        {"textbox_button_cooldown_timer", s.textbox_button_cooldown_timer},
        {"damage_flicker_animation_counter", s.damage_flicker_animation_counter},
        {"damage_run_timer", s.damage_run_timer},
        {"item_action_cooldown_timer", s.item_action_cooldown_timer},
        {"collision_sfx_cooldown_timer", s.collision_sfx_cooldown_timer},
        {"invincibility_timer", s.invincibility_timer},
        {"floor_type_timer", s.floor_type_timer},
        {"previous_floor_type", s.previous_floor_type},
        {"respawn_damage_state", s.respawn_damage_state},
        {"random_turn_state", s.random_turn_state},
        {"random_turn_timer", s.random_turn_timer},
        {"attention_persistence_counter", s.attention_persistence_counter},
        {"fairy_revive_grace_timer", s.fairy_revive_grace_timer},
        {"background_check_flags", s.background_check_flags},
        {"action_function", s.action_function},
        {"animation_resource", s.animation_resource},
        {"animation_frame", s.animation_frame},
        {"animation_play_speed", s.animation_play_speed},
        {"animation_mode", s.animation_mode},
        {"time_state_address", s.time_state_address},
        {"time_state_update_rate", s.time_state_update_rate},
    };
}

// Keeps the start of the run rather than its end: once the capacity is reached, new records are
// discarded and the truncated flag tells the reader that the trace is incomplete.
void AppendPlayerTimingRecord(const WexorNativeGame::NativeA32PlayerTimingSnapshot& snapshot,
                              NativeWidescreenProjectionState& state) {
    if (!state.playerTimingTrace->is_array()) {
        state.playerTimingTrace = json::array();
    }
    if (state.playerTimingTrace.size() >= kPlayerTimingTraceCapacity) {
        state.playerTimingTruncated = true;
        return;
    }
    state.playerTimingTrace.push_back(BuildPlayerTimingRecord(state.hostFrame, snapshot));
}

// Called at the player update entry, after the hub has shown that entry to the probe. Without a
// probe, or when the capture yields no snapshot, nothing is recorded and the ledger is not told.
void RecordPlayerTiming(MemoryBus& bus, NativeWidescreenProjectionState& state) {
    if (state.playerTimingProbe == nullptr) {
        return;
    }
    const std::optional<WexorNativeGame::NativeA32PlayerTimingSnapshot> snapshot =
        state.playerTimingProbe->Capture(bus);
    if (!snapshot) {
        return;
    }
    // The ledger needs the gameplay clock's context, which comes from the frame-rate policy, so
    // both must be present. This runs before the append, so the ledger still receives snapshots
    // after the JSON trace has filled up.
    if (state.temporalLedger != nullptr && state.frameRatePolicy != nullptr) {
        state.temporalLedger->ObservePlayer(state.frameRatePolicy->GameplayClock().Context(), *snapshot);
    }
    AppendPlayerTimingRecord(*snapshot, state);
}

// Records changes of game state instead of every update. If GameState_Update runs 60 times with
// the same compared fields, the first call adds a record and the other 59 only raise the update
// counter.
void TraceGameState(std::uint32_t pc, const GuestState& guest, MemoryBus& bus, NativeWidescreenProjectionState& state) {
    // Handled before the table lookup and returned from early, so it leaves lastGameState alone
    // and cannot make the next update look like a change. The controller word is read at function
    // entry, before the function's body has run; r14 is the link register, which holds the return
    // address at that point.
    if (pc == kFileSelectActivatePc) {
        AppendNewest(state.gameStateTrace,
                     json{{"host_frame", state.hostFrame},
                          {"function", "FileSelect_Activate"},
                          {"argument", guest.r[0]},
                          {"controller_state_before", Word(bus, 0x504FB0)},
                          {"return_address", guest.r[14]}},
                     kGameStateTraceCapacity);
        return;
    }
    const GuestFunction* function = Find(kGameStateFunctions, pc);
    if (function == nullptr) {
        return;
    }
    const std::uint32_t r0 = guest.r[0];
    // Holds just the fields that decide whether an entry repeats the previous one. A field added
    // to the record but not to this snapshot and its comparison will not cause a new record when
    // it changes.
    NativeWidescreenProjectionState::GameStateSnapshot now;
    now.valid = true;
    now.state = r0;
    now.main = Word(bus, r0 + 4);
    const std::uint32_t destroy = Word(bus, r0 + 8);
    now.nextInit = Word(bus, r0 + 0xC);
    const std::uint32_t nextSize = Word(bus, r0 + 0x10);
    now.running = Byte(bus, r0 + 0x101);
    now.nativeGameMode = Word(bus, 0x588E3C);
    now.transitionTrigger = Byte(bus, r0 + 0x5C2D);
    now.transitionType = Byte(bus, r0 + 0x5C76);
    now.transitionState = Byte(bus, r0 + 0x7F12);

    const NativeWidescreenProjectionState::GameStateSnapshot& last = state.lastGameState;
    // Destroy and next size are not compared: a repeat is the same state running the same routines.
    const bool repeated = last.valid && last.state == now.state && last.main == now.main &&
                          last.nextInit == now.nextInit && last.running == now.running &&
                          last.nativeGameMode == now.nativeGameMode &&
                          last.transitionTrigger == now.transitionTrigger &&
                          last.transitionType == now.transitionType && last.transitionState == now.transitionState;
    // FileChoose_Init is written even when nothing differs from the last snapshot, so each entry
    // to it shows in the trace. The other two functions need a difference, or no valid earlier
    // snapshot.
    if (pc == kFileChooseInitPc || !repeated) {
        AppendNewest(state.gameStateTrace,
                     json{{"host_frame", state.hostFrame},
                          {"function", function->label},
                          {"state", r0},
                          {"main", now.main},
                          {"destroy", destroy},
                          {"next_init", now.nextInit},
                          {"next_size", nextSize},
                          {"running", now.running},
                          {"native_game_mode", now.nativeGameMode},
                          {"transition_trigger", now.transitionTrigger},
                          {"transition_type", now.transitionType},
                          {"transition_state", now.transitionState},
                          {"return_address", guest.r[14]}},
                     kGameStateTraceCapacity);
    }
    if (pc == kGameStateUpdatePc) {
        ++state.gameStateUpdates;
    }
    // One snapshot is shared by the three functions in the table. If PlayTransition_Update is
    // entered with a different r0 from GameState_Update, alternating calls to the two each count
    // as a change and are recorded.
    state.lastGameState = now;
}

void TraceUiLifecycle(std::uint32_t pc, const GuestState& guest, NativeWidescreenProjectionState& state) {
    const GuestFunction* function = Find(kUiLifecycleFunctions, pc);
    if (function == nullptr) {
        return;
    }
    // The count goes up before the trace is trimmed and is not reduced when old records are
    // dropped, so it can exceed the number of records for that label.
    ++state.uiLifecycleCallCounts[function->label];
    AppendNewest(state.uiLifecycleTrace,
                 json{{"host_frame", state.hostFrame},
                      {"function", function->label},
                      {"argument_0", guest.r[0]},
                      {"argument_1", guest.r[1]},
                      {"return_address", guest.r[14]},
                      {"thread_pointer", guest.thread_pointer}},
                 kUiLifecycleTraceCapacity);
}

// Most of the traced functions are recorded with r0 as the queue, r1 as the argument and no extra
// words. The switch replaces these where the useful data lies behind a pointer.
void TraceRendererQueue(std::uint32_t pc, const GuestState& guest, MemoryBus& bus,
                        NativeWidescreenProjectionState& state) {
    const GuestFunction* function = Find(kRendererQueueFunctions, pc);
    if (function == nullptr) {
        return;
    }
    std::uint32_t queue = guest.r[0];
    std::uint32_t argument = guest.r[1];
    json words = json::array();
    switch (pc) {
        case 0x16CB78:
            // Here r0 is a pointer whose fields at 0x10 and 0x14 become the argument and the
            // single extra word. The null test avoids reading guest addresses 0x10 and 0x14 and
            // gives 0 for both.
            argument = queue != 0 ? Word(bus, queue + 0x10) : 0;
            words.push_back(queue != 0 ? Word(bus, queue + 0x14) : 0);
            break;
        case 0x3025C0:
        case 0x415AE4:
            // For these two callbacks the queue comes from a fixed guest address and not from r0.
            // The 14 words cover offsets 0 to 0x34, so the argument at 0x30 normally appears again
            // as element 12 of the words.
            queue = Word(bus, 0x5A6FD0);
            argument = 0;
            if (queue != 0) {
                argument = Word(bus, queue + 0x30);
                words = Words(bus, queue, 14);
            }
            break;
        case 0x30AB9C:
            // The words come from the node in r1, 32 bytes in all, while the queue and argument
            // fields keep the raw r0 and r1.
            words = Words(bus, guest.r[1], 8);
            break;
        // The braces give `completion` its own scope, since a jump to the default label may not
        // pass its initialisation. The path has two steps: the fixed address gives the queue,
        // whose first word gives the completion, whose word at 0x1C becomes the argument. If the
        // queue is null or its first word cannot be read, the argument is 0 and the words stay
        // empty.
        case 0x3FD420: {
            queue = Word(bus, 0x54CC48);
            argument = 0;
            std::uint32_t completion = 0;
            if (queue != 0 && bus.Read32(queue, &completion)) {
                argument = Word(bus, completion + 0x1C);
                words = Words(bus, queue, 12);
            }
            break;
        }
        default:
            break;
    }
    ++state.rendererQueueCallCounts[function->label];
    AppendNewest(state.rendererQueueEvents,
                 json{{"host_frame", state.hostFrame},
                      {"function", function->label},
                      {"thread_pointer", guest.thread_pointer},
                      {"queue", queue},
                      {"argument", argument},
                      {"return_address", guest.r[14]},
                      {"argument_words", std::move(words)}},
                 kRendererQueueTraceCapacity);
}

// Runs whether or not extended diagnostics are on, because the hub calls it outside that switch.
// The fields are read at function entry, so they show the actor as the call finds it.
void TraceEnMag(std::uint32_t pc, const GuestState& guest, MemoryBus& bus, NativeWidescreenProjectionState& state) {
    const GuestFunction* function = Find(kEnMagFunctions, pc);
    if (function == nullptr) {
        return;
    }
    // A reference, so the increment below changes the counter in the state and the record's `call`
    // starts at 1. The numbering goes on when old records are dropped.
    std::uint32_t& counter = pc == kEnMagInitPc     ? state.enMagInitCalls
                             : pc == kEnMagUpdatePc ? state.enMagUpdateCalls
                                                    : state.enMagDrawCalls;
    ++counter;
    const std::uint32_t actor = guest.r[0];
    // These readers mark a failed read with all ones or NaN instead of 0, because 0 is an ordinary
    // value for a handle, a timer or an alpha.
    const auto word = [&](std::uint32_t offset) -> std::uint32_t {
        std::uint32_t value = 0;
        return bus.Read32(actor + offset, &value) ? value : 0xFFFFFFFFu;
    };
    const auto half = [&](std::uint32_t offset) -> std::uint16_t {
        std::uint16_t value = 0;
        return bus.Read16(actor + offset, &value) ? value : 0xFFFF;
    };
    // Reinterprets the guest word as a float without converting it: 0x3F800000 becomes 1.0. The
    // JSON library writes NaN as null when it serialises the record.
    const auto single = [&](std::uint32_t offset) -> float {
        std::uint32_t bits = 0;
        return bus.Read32(actor + offset, &bits) ? std::bit_cast<float>(bits) : std::numeric_limits<float>::quiet_NaN();
    };
    json record{{"host_frame", state.hostFrame},
                {"function", function->label},
                {"call", counter},
                {"actor", actor},
                {"handle_main", word(0x1A4)},
                {"handle_title", word(0x1A8)},
                {"handle_copyright", word(0x1AC)},
                {"delay_timer", half(0x1C0)},
                {"substate", half(0x1C4)},
                {"timer", half(0x1C6)},
                {"state", half(0x1C8)},
                {"title_alpha", single(0x1D0)},
                {"main_alpha", single(0x1D4)},
                {"copyright_alpha", single(0x1D8)},
                {"effect_alpha", single(0x1DC)}};
    // Only draw records carry the renderer command queue, 32 words or 128 bytes from its fixed
    // address, which keeps the init and update records small.
    if (pc == kEnMagDrawPc) {
        record["renderer_command_queue_address"] = kRendererCommandQueue;
        record["renderer_command_queue_words"] = Words(bus, kRendererCommandQueue, 32);
    }
    if (!state.enMagTrace->is_array()) {
        state.enMagTrace = json::array();
    }
    // Removes the oldest record before adding the new one, so the trace does not pass its capacity
    // even for a moment.
    if (state.enMagTrace.size() >= kEnMagTraceCapacity) {
        state.enMagTrace->erase(state.enMagTrace->begin());
    }
    state.enMagTrace.push_back(std::move(record));
}

// Follows a fixed guest address to the owner, then three pointers in the owner, then two words
// behind each pointer. Values that are not reached stay 0, so the record has the same ten keys
// however far the walk gets.
json BuildPauseExtentsRecord(const NativeWidescreenProjectionState& state) {
    std::array<std::uint32_t, 10> values{};  // in the order of the keys below
    if (WexorNativeGame::NativeA32Memory* memory = state.memory; memory != nullptr) {
        const auto read = [memory](std::uint32_t address, std::uint32_t* value) {
            return memory->Read32(address, value);
        };
        // Refers to the first slot, so the owner read below lands straight in the record.
        std::uint32_t& owner = values[0];
        if (read(0x4FDA84, &owner) && owner != 0) {
            // Stop at the first pointer that cannot be read; the remaining ones stay 0.
            const bool pointersRead =
                read(owner + 0xC, &values[1]) && read(owner + 0x10, &values[2]) && read(owner + 0x1C, &values[3]);
            if (pointersRead) {
                // Stores both words or neither, so a half-read pair is not mixed with a zero. For
                // the extents, the words at offsets 0 and 0x24 go to slots 4 and 5; the offset
                // pair is adjacent, at 0 and 4, and goes to slots 8 and 9. They are kept as raw
                // words, hence the `_bits` keys.
                const auto pair = [&](std::uint32_t base, std::uint32_t secondOffset, std::size_t slot) {
                    std::uint32_t first = 0;
                    std::uint32_t second = 0;
                    if (base != 0 && read(base, &first) && read(base + secondOffset, &second)) {
                        values[slot] = first;
                        values[slot + 1] = second;
                    }
                };
                pair(values[1], 0x24, 4);
                pair(values[2], 0x24, 6);
                pair(values[3], 4, 8);
            }
        }
    }
    return json{{"owner", values[0]},
                {"extents", values[1]},
                {"materialized", values[2]},
                {"offset", values[3]},
                {"extent_a_bits", values[4]},
                {"extent_b_bits", values[5]},
                {"materialized_a_bits", values[6]},
                {"materialized_b_bits", values[7]},
                {"offset_x_bits", values[8]},
                {"offset_y_bits", values[9]}};
}

// Takes the `before` half of a record; the caller keeps the result and hands it to
// FinishPauseProjectionRecord after the change. An empty result means nothing is to be recorded,
// and in that case no guest memory is read.
std::optional<json> BeginPauseProjectionRecord(const NativeWidescreenProjectionState& state) {
    if (!state.extendedDiagnostics || state.pauseProjectionTrace.size() >= kPauseProjectionTraceCapacity) {
        return std::nullopt;
    }
    return BuildPauseExtentsRecord(state);
}

void FinishPauseProjectionRecord(const std::optional<json>& before, std::uint32_t returnAddress, bool applied,
                                 const std::string& error, NativeWidescreenProjectionState& state) {
    // The empty optional carries the earlier decision, so extended diagnostics are not tested
    // again. The capacity is, because other records may have been added since the `before` half
    // was taken.
    if (!before.has_value() || state.pauseProjectionTrace.size() >= kPauseProjectionTraceCapacity) {
        return;
    }
    if (!state.pauseProjectionTrace->is_array()) {
        state.pauseProjectionTrace = json::array();
    }
    // The `after` half is read from guest memory at this point, so this must be called once the
    // change is done and before anything else alters the extents. The record is also written when
    // `applied` is false, together with the error text.
    state.pauseProjectionTrace.push_back(json{{"host_frame", state.hostFrame},
                                              {"return_address", returnAddress},
                                              {"applied", applied},
                                              {"error", error},
                                              {"before", *before},
                                              {"after", BuildPauseExtentsRecord(state)}});
}

}  // namespace WexorA32Window
