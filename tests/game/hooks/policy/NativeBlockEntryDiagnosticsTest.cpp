// The block-entry diagnostics over real guest memory: the block trace ring and its records, the sampled
// profile against the generator, and the bounded JSON traces with their skip rules, sentinels and
// bounds. One record of each trace is read back by Python's json module.

#include "game/hooks/policy/NativeBlockEntryDiagnostics.h"

#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/hooks/policy/NativeA32BlockEntryHub.h"
#include "runtime/guest/cpu/GuestState.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using nlohmann::json;
using wexor::recomp::a32::GuestState;
using WexorA32Window::ApplyNativeWidescreenProjectionPolicy;
using WexorA32Window::NativeWidescreenProjectionState;
using WexorTestSupport::GuestImageBuilder;

// Feeds chosen guest program counters to the block-entry policy over a built guest image, then
// reads back the traces, counters and flags it leaves in NativeWidescreenProjectionState. Guest
// words and registers have to be set before a call, because a record captures them at that entry.
// The profile, player timing and pause projection tests call their recording functions directly
// instead of going through an entry address. Each test builds its own state, so counts start
// afresh in each one. The two tests that lean on Python are skipped when it cannot be run.
constexpr std::uint32_t kHeap = GuestImageBuilder::kHeapBase;

// Returns the path of a new file holding the text; the caller removes it. mkstemp fills in the X
// characters inside the string's own buffer and creates the file, which keeps the name unique. If
// it fails, nothing is written and the path still comes back, so the failure shows up when the
// reader tries to open it.
std::string WriteTemporary(const std::string& text) {
    std::string path = (std::filesystem::temp_directory_path() / "wexor-traces-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
        close(fd);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before another process opens the path.
        std::ofstream(path, std::ios::binary) << text;
    }
    return path;
}

TEST(NativeBlockEntryDiagnostics, TheBlockTraceKeepsTheNewestRecordsAndCountsEveryEntry) {
    GuestImageBuilder image;
    NativeWidescreenProjectionState state;
    state.blockTraceEnabled = true;
    state.hostFrame = 7;
    GuestState guest{};
    constexpr std::size_t kCapacity = NativeWidescreenProjectionState::kBlockTraceCapacity;
    // Fills the ring exactly to its capacity. The flag must still be false after this, since
    // truncation means a record was lost, not that the ring is full.
    for (std::uint32_t index = 0; index < kCapacity; ++index) {
        ApplyNativeWidescreenProjectionPolicy(0x00100000 + index * 4, guest, image.Memory(), &state);
    }
    EXPECT_FALSE(state.blockTraceTruncated);
    // One entry past capacity pushes out the record for 0x00100000, so the front becomes
    // 0x00100004 and the size stays at the capacity while the observed count goes one higher.
    ApplyNativeWidescreenProjectionPolicy(0x00100000 + kCapacity * 4, guest, image.Memory(), &state);
    EXPECT_TRUE(state.blockTraceTruncated);
    EXPECT_EQ(state.blockTraceObserved, kCapacity + 1);
    ASSERT_EQ(state.blockTrace.size(), kCapacity);
    EXPECT_EQ(state.blockTrace.front().pc, 0x00100004u);  // the first record went
    EXPECT_EQ(state.blockTrace.back().pc, 0x00100000u + kCapacity * 4);
    // Without the state's memory, the memory's counters are 0.
    EXPECT_EQ(state.blockTrace.back().memoryWriteGeneration, 0u);
    EXPECT_EQ(state.blockTrace.back().hostFrame, 7u);
}

// Calls the record builder directly, so the ring plays no part. The state has its memory set here,
// which is what gives the record a write generation other than 0.
TEST(NativeBlockEntryDiagnostics, ATraceRecordHoldsEveryRegisterAndTheMemorysCounters) {
    GuestImageBuilder image;
    image.Write32(kHeap, 1);  // a write the generation counts
    NativeWidescreenProjectionState state;
    state.memory = &image.Memory();
    state.hostFrame = 3;
    GuestState guest{};
    // Each register gets its own value, so a shifted or short copy shows at the last element:
    // r[15] is 0x1000 + 15 = 0x100F, and vfp[31] is 0x3F800000 + 31 = 0x3F80001F.
    for (std::uint32_t index = 0; index < 16; ++index) {
        guest.r[index] = 0x1000 + index;
    }
    for (std::uint32_t index = 0; index < 32; ++index) {
        guest.vfp[index] = 0x3F800000 + index;
    }
    guest.cpsr = 0x600000D3;
    guest.fpscr = 0x03000000;
    guest.thread_pointer = 0x1FF80000;
    guest.exclusive_address = 0x08000040;
    // The token needs more than 32 bits, so a record field that cut it to 32 would hold 0x34567890
    // and fail the comparison.
    guest.exclusive_token = 0x1234567890ull;
    guest.exclusive_size = 4;
    guest.exclusive_valid = true;

    const auto record = WexorA32Window::BuildA32BlockTraceRecord(0x00123450, guest, state);
    EXPECT_EQ(record.hostFrame, 3u);
    EXPECT_EQ(record.pc, 0x00123450u);
    EXPECT_EQ(record.memoryWriteGeneration, image.Memory().WriteGeneration());
    // Without this check the comparison above would also pass if both counters were 0.
    EXPECT_NE(record.memoryWriteGeneration, 0u);
    EXPECT_EQ(record.r[15], 0x100Fu);
    EXPECT_EQ(record.vfp[31], 0x3F80001Fu);
    EXPECT_EQ(record.cpsr, 0x600000D3u);
    EXPECT_EQ(record.fpscr, 0x03000000u);
    EXPECT_EQ(record.threadPointer, 0x1FF80000u);
    EXPECT_EQ(record.exclusiveAddress, 0x08000040u);
    EXPECT_EQ(record.exclusiveToken, 0x1234567890ull);
    EXPECT_EQ(record.exclusiveSize, 4);
    EXPECT_TRUE(record.exclusiveValid);
}

// Python draws the same generator from the same seed and names the sampled entries; the profile must hold
// exactly those, and about one entry in 64 overall.
TEST(NativeBlockEntryDiagnostics, TheProfileSamplesExactlyTheEntriesTheGeneratorPicks) {
    // The Python script repeats this number as a literal, so the two have to change together.
    constexpr int kEntries = 20000;
    // The script holds its own copy of the seed, multiplier, increment, mask and cycle of 13
    // addresses, so a change to the sampler's generator needs the same change here. The generator
    // steps before the test, so the seed itself is never the value tested. The counts are printed
    // with string keys, because JSON object keys are strings.
    const std::optional<std::string> oracle = wexor_test::RunPython(R"(
import json
x = 0x6D2B79F5
counts = {}
for i in range(20000):
    x = (x * 1664525 + 1013904223) % (1 << 32)
    if x & 0x3F == 0:
        pc = 0x100000 + (i % 13) * 4
        counts[pc] = counts.get(pc, 0) + 1
print(json.dumps({str(k): v for k, v in counts.items()}))
)");
    if (!oracle) {
        GTEST_SKIP() << "python3 is not available";
    }
    NativeWidescreenProjectionState state;
    for (int index = 0; index < kEntries; ++index) {
        WexorA32Window::SampleA32BlockProfile(0x100000 + (index % 13) * 4, state);
    }
    const json expected = json::parse(*oracle);
    std::uint64_t sampled = 0;
    // Equal sizes, together with finding each sampled address in the expected map below, prove
    // that both hold the same set of addresses. A missing address makes at() throw, which fails
    // the test.
    ASSERT_EQ(state.blockProfileSamples.size(), expected.size());
    for (const auto& [pc, count] : state.blockProfileSamples) {
        EXPECT_EQ(count, expected.at(std::to_string(pc)).get<std::uint64_t>()) << pc;
        sampled += count;
    }
    // This counter goes up on every call, sampled or not, so it is the total that the samples are
    // a share of.
    EXPECT_EQ(state.blockProfileEntries, static_cast<std::uint64_t>(kEntries));
    // 20000 / 64 is 312.5, and the tolerance of 0.004 accepts roughly 233 to 392 samples. This
    // guards the overall rate separately from the match with Python.
    EXPECT_NEAR(static_cast<double>(sampled) / kEntries, 1.0 / 64.0, 0.004);
}

// A game state at 0x00400000 with its fields where the game keeps them.
void WriteGameState(GuestImageBuilder& image, std::uint32_t main, std::uint32_t destroy, std::uint8_t running) {
    // The fields take different values so that a record reading the wrong offset shows: the byte 3
    // at 0x7F12, for example, must come back as transition_state.
    image.Write32(kHeap + 4, main);
    image.Write32(kHeap + 8, destroy);
    image.Write32(kHeap + 0xC, 0x00222220);
    image.Write32(kHeap + 0x10, 0x7F20);
    image.Write8(kHeap + 0x101, running);
    image.Write8(kHeap + 0x5C2D, 1);
    image.Write8(kHeap + 0x5C76, 2);
    image.Write8(kHeap + 0x7F12, 3);
    // This word lies at a fixed guest address, not at an offset from the game state, and comes
    // back as native_game_mode.
    image.Write32(0x588E3C, 5);
}

// Five entries leave four records. The second 0x417014 entry differs only in destroy and is
// dropped, while both 0x450B60 entries are kept although nothing changed between them.
TEST(NativeBlockEntryDiagnostics, ARepeatedGameStateIsCountedButNotRecordedExceptTheFileChooseInit) {
    GuestImageBuilder image;
    WriteGameState(image, 0x00111110, 0x00333330, 1);
    NativeWidescreenProjectionState state;
    state.extendedDiagnostics = true;
    GuestState guest{};
    guest.r[0] = kHeap;
    guest.r[14] = 0x00404040;

    ApplyNativeWidescreenProjectionPolicy(0x417014, guest, image.Memory(), &state);
    WriteGameState(image, 0x00111110, 0x00999990, 1);  // destroy is not compared
    ApplyNativeWidescreenProjectionPolicy(0x417014, guest, image.Memory(), &state);
    ApplyNativeWidescreenProjectionPolicy(0x450B60, guest, image.Memory(), &state);
    ApplyNativeWidescreenProjectionPolicy(0x450B60, guest, image.Memory(), &state);
    WriteGameState(image, 0x00111110, 0x00999990, 0);  // running changed
    ApplyNativeWidescreenProjectionPolicy(0x2E2E60, guest, image.Memory(), &state);

    // Only the two 0x417014 entries count as updates, and the second counts even though it left no
    // record. The other two functions do not move this counter.
    EXPECT_EQ(state.gameStateUpdates, 2u);
    ASSERT_EQ(state.gameStateTrace.size(), 4u);
    const std::vector<std::string> functions = {"GameState_Update", "FileChoose_Init", "FileChoose_Init",
                                                "PlayTransition_Update"};
    for (std::size_t index = 0; index < functions.size(); ++index) {
        EXPECT_EQ(state.gameStateTrace[index]["function"], functions[index]);
    }
    const json& first = state.gameStateTrace[0];
    EXPECT_EQ(first["state"], kHeap);
    // The first record keeps the destroy value from its own entry, although guest memory was
    // rewritten to 0x00999990 afterwards.
    EXPECT_EQ(first["destroy"], 0x00333330u);
    EXPECT_EQ(first["next_size"], 0x7F20u);
    EXPECT_EQ(first["native_game_mode"], 5u);
    EXPECT_EQ(first["transition_state"], 3u);
    EXPECT_EQ(first["return_address"], 0x00404040u);
    // The remembered state follows the newest entry, so its running value is the 0 written just
    // before the last call.
    EXPECT_TRUE(state.lastGameState.valid);
    EXPECT_EQ(state.lastGameState.running, 0);
}

TEST(NativeBlockEntryDiagnostics, TheGameStateTraceKeepsTheNewest128AndReadsUnreadableFieldsAsZero) {
    GuestImageBuilder image;
    NativeWidescreenProjectionState state;
    state.extendedDiagnostics = true;
    GuestState guest{};
    // All the fields read as 0, so the differing state address is what keeps these entries from
    // being dropped as repeats. Of 130 records the first two go, leaving index 2 in front:
    // 0xC0000000 + 2 * 0x10000 = 0xC0020000. The update counter is not bounded by the trace and
    // reaches 130.
    for (std::uint32_t index = 0; index < 130; ++index) {
        guest.r[0] = 0xC0000000 + index * 0x10000;  // unmapped: every field reads as 0
        ApplyNativeWidescreenProjectionPolicy(0x417014, guest, image.Memory(), &state);
    }
    ASSERT_EQ(state.gameStateTrace.size(), 128u);
    EXPECT_EQ(state.gameStateTrace[0]["state"], 0xC0020000u);
    EXPECT_EQ(state.gameStateTrace[0]["main"], 0u);
    EXPECT_EQ(state.gameStateUpdates, 130u);
}

// Builds a snapshot whose values test number conversion. -300 does not fit in a signed byte, 65535
// would turn into -1 if read as a signed 16-bit value, and the fractions are exact in binary, so
// they survive the step from float to double unchanged.
WexorNativeGame::NativeA32PlayerTimingSnapshot HandFilledSnapshot() {
    WexorNativeGame::NativeA32PlayerTimingSnapshot snapshot;
    snapshot.world_position = {1.0f, 2.0f, 3.0f};
    snapshot.velocity = {-0.5f, 0.0f, 0.25f};
    snapshot.melee_weapon_action_timer = -3;
    snapshot.random_turn_timer = -300;
    snapshot.underwater_timer = 65535;
    snapshot.action_function = 0x002D0000;
    snapshot.time_state_update_rate = 2;
    snapshot.animation_frame = 12.5f;
    return snapshot;
}

// This trace keeps its oldest records and refuses new ones, unlike the rings that drop the oldest.
// The append works without extendedDiagnostics being switched on here.
TEST(NativeBlockEntryDiagnostics, ThePlayerTimingTraceDropsEveryRecordAfterIts4096th) {
    NativeWidescreenProjectionState state;
    const auto snapshot = HandFilledSnapshot();
    for (int index = 0; index < 4096; ++index) {
        state.hostFrame = static_cast<std::uint32_t>(index);
        WexorA32Window::AppendPlayerTimingRecord(snapshot, state);
    }
    EXPECT_FALSE(state.playerTimingTruncated);
    state.hostFrame = 4096;
    WexorA32Window::AppendPlayerTimingRecord(snapshot, state);
    EXPECT_TRUE(state.playerTimingTruncated);
    ASSERT_EQ(state.playerTimingTrace.size(), 4096u);
    // The last record is still frame 4095, so the append at frame 4096 set the flag and stored
    // nothing.
    EXPECT_EQ(state.playerTimingTrace.back()["host_frame"], 4095u);
    const json& record = state.playerTimingTrace[0];
    // The number of keys is checked here and again in the Python script of the last test, so
    // adding or removing a field means changing both.
    EXPECT_EQ(record.size(), 33u);
    EXPECT_EQ(record["melee_weapon_action_timer"], -3);
    EXPECT_EQ(record["random_turn_timer"], -300);
    EXPECT_EQ(record["underwater_timer"], 65535u);
    EXPECT_EQ(record["world_position"], json({1.0, 2.0, 3.0}));
}

TEST(NativeBlockEntryDiagnostics, UiLifecycleCallsAreCountedPerLabelAndKeptNewestFirst) {
    GuestImageBuilder image;
    NativeWidescreenProjectionState state;
    state.extendedDiagnostics = true;
    GuestState guest{};
    guest.thread_pointer = 0x1FF82000;
    // The index goes into r[0] to mark each call. Of 300 calls the newest 256 stay in call order,
    // so position 0 holds the oldest survivor, 300 - 256 = 44. The counts per label keep growing
    // past that bound, to 150 for each of the two.
    for (int index = 0; index < 300; ++index) {
        guest.r[0] = static_cast<std::uint32_t>(index);
        ApplyNativeWidescreenProjectionPolicy(index % 2 == 0 ? 0x41E968 : 0x46B114, guest, image.Memory(), &state);
    }
    EXPECT_EQ(state.uiLifecycleCallCounts.at("PauseUi_Update"), 150u);
    EXPECT_EQ(state.uiLifecycleCallCounts.at("FileSelect_Init"), 150u);
    ASSERT_EQ(state.uiLifecycleTrace.size(), 256u);
    EXPECT_EQ(state.uiLifecycleTrace[0]["argument_0"], 44u);
    EXPECT_EQ(state.uiLifecycleTrace[0]["thread_pointer"], 0x1FF82000u);
}

// Four entry addresses cover different sources for a record: a queue pointer that is 0, one that
// leads into an unmapped page, a zero register, and values taken straight from registers.
TEST(NativeBlockEntryDiagnostics, RendererQueueRecordsReadTheirQueuesAndStopAtTheFirstUnreadableWord) {
    // The page at 0x08010000 is not mapped, so a read running into it stops there.
    GuestImageBuilder image(GuestImageBuilder::Regions{}, {0x08010000});
    NativeWidescreenProjectionState state;
    state.extendedDiagnostics = true;
    GuestState guest{};
    guest.r[0] = 0x11;
    guest.r[1] = 0x22;

    ApplyNativeWidescreenProjectionPolicy(0x3FD420, guest, image.Memory(), &state);  // the word at 0x54CC48 is 0
    // The words at 0x0800FFF8 and 0x0800FFFC can be read and the next one, at 0x08010000, cannot,
    // so the record holds exactly two words. Adding 0x30 gives 0x08010028, also in the gap, so the
    // argument falls back to 0.
    image.Write32(0x5A6FD0, 0x0800FFF8);                                             // two words before the gap
    image.Write32(0x0800FFF8, 0xAAAA0001);
    image.Write32(0x0800FFFC, 0xAAAA0002);
    ApplyNativeWidescreenProjectionPolicy(0x3025C0, guest, image.Memory(), &state);
    guest.r[0] = 0;
    ApplyNativeWidescreenProjectionPolicy(0x16CB78, guest, image.Memory(), &state);
    guest.r[0] = 0x33;
    ApplyNativeWidescreenProjectionPolicy(0x2CE040, guest, image.Memory(), &state);

    const json& events = state.rendererQueueEvents;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["function"], "tmbq_CmdlistCompletionDispatch");
    EXPECT_EQ(events[0]["queue"], 0u);
    EXPECT_EQ(events[0]["argument"], 0u);
    EXPECT_TRUE(events[0]["argument_words"].empty());
    // The queue is the pointer stored at 0x5A6FD0, not the 0x11 in r[0].
    EXPECT_EQ(events[1]["queue"], 0x0800FFF8u);
    EXPECT_EQ(events[1]["argument"], 0u);  // p + 0x30 lies in the gap
    EXPECT_EQ(events[1]["argument_words"], json({0xAAAA0001u, 0xAAAA0002u}));
    // A zero register gives a list with one zero word here, which is different from the empty list
    // of the first event.
    EXPECT_EQ(events[2]["argument_words"], json({0u}));
    // At this entry the queue is r[0] and the argument is r[1], both taken as they stand, with no
    // mapped memory behind them.
    EXPECT_EQ(events[3]["queue"], 0x33u);
    EXPECT_EQ(events[3]["argument"], 0x22u);
    EXPECT_EQ(state.rendererQueueCallCounts.at("BlockingQueue_Pop"), 1u);
}

TEST(NativeBlockEntryDiagnostics, EnMagRecordsCarryTheQueueKeysOnlyAtTheDrawAndSentinelsForUnreadableFields) {
    GuestImageBuilder image;
    const std::uint32_t actor = image.Allocate(0x200);
    image.Write32(actor + 0x1A4, 0x0800AAAA);
    image.Write16(actor + 0x1C8, 4);
    // 0.75 is exact as a float and as a double, so the trace can be compared for equality.
    image.WriteFloat(actor + 0x1D0, 0.75f);
    image.Write32(0x5B93A8, 0x12345678);
    NativeWidescreenProjectionState state;  // no switch: the title logo is always traced
    GuestState guest{};
    guest.r[0] = actor;
    ApplyNativeWidescreenProjectionPolicy(0x18CBB8, guest, image.Memory(), &state);
    ApplyNativeWidescreenProjectionPolicy(0x1DA4F4, guest, image.Memory(), &state);
    // An unreadable field must not look like a real zero, so each width has its own sentinel: all
    // ones for 32-bit and 16-bit fields, NaN for floats.
    guest.r[0] = 0xC0000000;  // unmapped
    ApplyNativeWidescreenProjectionPolicy(0x1DA4F4, guest, image.Memory(), &state);

    ASSERT_EQ(state.enMagTrace.size(), 3u);
    const json& init = state.enMagTrace[0];
    EXPECT_FALSE(init.contains("renderer_command_queue_address"));
    EXPECT_EQ(init["handle_main"], 0x0800AAAAu);
    EXPECT_EQ(init["state"], 4u);
    EXPECT_EQ(init["title_alpha"], 0.75);
    const json& draw = state.enMagTrace[1];
    EXPECT_EQ(draw["renderer_command_queue_address"], 0x5B93A8u);
    EXPECT_EQ(draw["renderer_command_queue_words"].size(), 32u);
    EXPECT_EQ(draw["renderer_command_queue_words"][0], 0x12345678u);
    // The draw is the second record but its call number is 1, so calls are numbered per function
    // and not across the trace.
    EXPECT_EQ(draw["call"], 1u);
    const json& unreadable = state.enMagTrace[2];
    EXPECT_EQ(unreadable["call"], 2u);
    EXPECT_EQ(unreadable["handle_title"], 0xFFFFFFFFu);
    EXPECT_EQ(unreadable["timer"], 0xFFFFu);
    EXPECT_TRUE(std::isnan(unreadable["effect_alpha"].get<double>()));
    EXPECT_EQ(unreadable.dump().find("NaN"), std::string::npos);  // written as null
    EXPECT_EQ(state.enMagInitCalls, 1u);
    EXPECT_EQ(state.enMagDrawCalls, 2u);

    // With the three records above this makes 303, so 47 are dropped: those three and the first 44
    // of this loop. The front is therefore call 45 and the back call 300.
    for (int index = 0; index < 300; ++index) {
        ApplyNativeWidescreenProjectionPolicy(0x1DA9F8, guest, image.Memory(), &state);
    }
    ASSERT_EQ(state.enMagTrace.size(), 256u);
    EXPECT_EQ(state.enMagTrace.back()["call"], 300u);
    EXPECT_EQ(state.enMagTrace.front()["call"], 45u);
}

TEST(NativeBlockEntryDiagnostics, PauseProjectionRecordsKeepTheFirst64WithTheirExtents) {
    GuestImageBuilder image;
    const std::uint32_t owner = image.Allocate(0x40);
    const std::uint32_t extents = image.Allocate(0x40);
    const std::uint32_t offset = image.Allocate(0x10);
    // The record follows pointers: the word at 0x4FDA84 gives the owner, and the owner's words at
    // 0xC, 0x10 and 0x1C give the extents, the materialized values and the offset pair. Each link
    // must be in place before a record is built.
    image.Write32(0x4FDA84, owner);
    image.Write32(owner + 0xC, extents);
    image.Write32(owner + 0x10, 0);  // not materialized
    image.Write32(owner + 0x1C, offset);
    image.Write32(extents, 0x3F800000);
    image.Write32(extents + 0x24, 0x40000000);
    // The trace stores raw float bits, not numbers. These two words are 10.0 and 20.0.
    image.Write32(offset, 0x41200000);
    image.Write32(offset + 4, 0x41A00000);
    NativeWidescreenProjectionState state;
    // The pause record functions take no memory argument and read the guest through this pointer.
    state.memory = &image.Memory();

    EXPECT_FALSE(WexorA32Window::BeginPauseProjectionRecord(state).has_value());  // no extended diagnostics
    state.extendedDiagnostics = true;
    // On the 65th pass the begin call returns nothing, and the finish call given that empty value
    // must append nothing. This is how the trace stops at 64 and keeps the first ones. Odd passes
    // are marked as not applied with an error text, which record 1 then shows.
    for (int index = 0; index < 65; ++index) {
        const auto before = WexorA32Window::BeginPauseProjectionRecord(state);
        EXPECT_EQ(before.has_value(), index < 64);
        WexorA32Window::FinishPauseProjectionRecord(before, 0x41EB2C, index % 2 == 0, index % 2 ? "no" : "", state);
    }
    ASSERT_EQ(state.pauseProjectionTrace.size(), 64u);
    const json& record = state.pauseProjectionTrace[1];
    EXPECT_EQ(record["applied"], false);
    EXPECT_EQ(record["error"], "no");
    const json& after = record["after"];
    EXPECT_EQ(after.size(), 10u);
    EXPECT_EQ(after["owner"], owner);
    EXPECT_EQ(after["extent_b_bits"], 0x40000000u);
    EXPECT_EQ(after["materialized_a_bits"], 0u);
    EXPECT_EQ(after["offset_y_bits"], 0x41A00000u);

    // An owner whose offset pointer cannot be read reports no pair at all.
    image.Write32(0x4FDA84, 0xC0000000);
    const json unreadable = WexorA32Window::BuildPauseExtentsRecord(state);
    // The owner is still reported, since the word holding it can be read, but what lies behind it
    // comes back as 0.
    EXPECT_EQ(unreadable["owner"], 0xC0000000u);
    EXPECT_EQ(unreadable["extents"], 0u);
    EXPECT_EQ(unreadable["offset_x_bits"], 0u);
}

// One record of each trace, as the run summary would write them, read back by Python's json module, which
// checks each record's keys and that every guest value is a plain non-negative integer where the trace
// says unsigned.
TEST(NativeBlockEntryDiagnostics, OneRecordOfEachTraceReadsBackAsJson) {
    GuestImageBuilder image;
    NativeWidescreenProjectionState state;
    state.memory = &image.Memory();
    state.extendedDiagnostics = true;
    GuestState guest{};
    // An unmapped address makes the records carry their fallback values, so those also go through
    // the JSON text.
    guest.r[0] = 0xC0000000;
    // One entry address for each of the game state, UI lifecycle, renderer queue and title logo
    // traces. The player timing and pause projection records are added directly below.
    for (const std::uint32_t pc : {0x417014u, 0x41EC50u, 0x30AB9Cu, 0x1DA4F4u}) {
        ApplyNativeWidescreenProjectionPolicy(pc, guest, image.Memory(), &state);
    }
    WexorA32Window::AppendPlayerTimingRecord(HandFilledSnapshot(), state);
    // The begin call is an argument, so the state before is captured before the finish call runs
    // and takes the state after.
    WexorA32Window::FinishPauseProjectionRecord(WexorA32Window::BeginPauseProjectionRecord(state), 0x41EB2C, true, "",
                                                state);
    const json document = {{"player_timing", state.playerTimingTrace[0]},
                           {"game_state", state.gameStateTrace[0]},
                           {"ui_lifecycle", state.uiLifecycleTrace[0]},
                           {"renderer_queue", state.rendererQueueEvents[0]},
                           {"en_mag", state.enMagTrace[0]},
                           {"pause_projection", state.pauseProjectionTrace[0]}};
    const std::string path = WriteTemporary(document.dump());
    // A failed check is caught and printed, so it reaches the final comparison as text and is not
    // mistaken for a missing interpreter. Booleans are ruled out by name because Python counts
    // them as integers. The test for None matters because Python's json module would also accept a
    // bare NaN. The quoted path arrives as sys.argv[1].
    const std::optional<std::string> checked = wexor_test::RunPython(R"(
import json, sys
def unsigned(record, keys):
    for key in keys:
        value = record[key]
        assert isinstance(value, int) and not isinstance(value, bool) and value >= 0, key
def check(doc):
  for record in doc.values():
      unsigned(record, ["host_frame"])
  assert len(doc["player_timing"]) == 33 and doc["player_timing"]["melee_weapon_action_timer"] == -3
  assert len(doc["player_timing"]["velocity"]) == 3
  unsigned(doc["game_state"], ["state", "main", "destroy", "next_init", "next_size", "running", "native_game_mode",
                               "transition_trigger", "transition_type", "transition_state", "return_address"])
  assert doc["game_state"]["function"] == "GameState_Update"
  unsigned(doc["ui_lifecycle"], ["argument_0", "argument_1", "return_address", "thread_pointer"])
  unsigned(doc["renderer_queue"], ["thread_pointer", "queue", "argument", "return_address"])
  assert doc["renderer_queue"]["argument_words"] == []
  assert doc["en_mag"]["title_alpha"] is None and doc["en_mag"]["handle_main"] == 0xFFFFFFFF
  assert len(doc["en_mag"]["renderer_command_queue_words"]) == 32
  assert doc["pause_projection"]["applied"] is True and len(doc["pause_projection"]["before"]) == 10
try:
    doc = json.loads(open(sys.argv[1]).read())
    check(doc)
    print("ok")
except Exception as error:
    print("failed:", repr(error))
)",
                                                                     "'" + path + "'");
    // The file is removed before the skip below, because GTEST_SKIP returns from the test and
    // would leave it behind.
    std::filesystem::remove(path);
    if (!checked) {
        GTEST_SKIP() << "python3 is not available";
    }
    EXPECT_EQ(*checked, "ok\n");
}

}  // namespace
