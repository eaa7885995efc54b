// The rain adapter over a synthetic game context: when it observes its hook PCs, the guest calls of its
// surface queries with their registers and scratch words, the weather call with the count override, the
// instance filter and the splash gate's compare flags.
#include "game/topscreen/rain/TopScreenRainAdapter.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using namespace WexorNativeGame;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using WexorTestSupport::GuestRoutineCall;
using WexorTestSupport::GuestRoutineCallScript;
using WexorTestSupport::GuestRoutineDriver;

constexpr std::uint32_t kContext = 0x00510000;
constexpr std::uint32_t kWeather = 0x00560000;
constexpr std::uint32_t kHero = 0x00561000;
constexpr std::uint32_t kPolygon = 0x00562000;
constexpr std::uint32_t kInstance = 0x00563000;
constexpr std::uint32_t kGateRecord = 0x00564000;
constexpr std::uint32_t kSp = 0x0FFF0000;
// The surface queries run with SP lowered by 64, and their scratch words start at that lowered SP:
// the start point at +0, +4 and +8, the polygon pointer at +12, the water height at +20.
constexpr std::uint32_t kScratch = kSp - 64;
constexpr std::uint32_t kWeatherStackWord = 0xABCD1234;
// The adapter overwrites this byte for the length of one weather call and puts the game's value
// back at the return site.
constexpr std::uint32_t kCountByte = kContext + 12911;

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// A rainy frame: the eye at (100, 50, 100) looking along +z, a child hero at height 0, the game's count 3.
class TopScreenRainAdapterRig : public ::testing::Test {
public:
    TopScreenRainAdapterRig() : adapter(memory) {}

    void SetUp() override {
        // One mapping covers the context, the records after it and the child word at 0x0058795C.
        // Addresses outside it and the stack region fail to read, which the unmapped hero row
        // relies on.
        ASSERT_TRUE(memory.MapRegion({"game", 0x00500000, 0x00100000, true, false, {}}));
        ASSERT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x00100000, true, false, {}}));
        Word(kContext + 2712, 7);   // room
        Word(kContext + 23540, 1);  // frame
        ASSERT_TRUE(memory.Write8(kCountByte, 3));
        Word(kContext + 2644, kWeather);
        Word(kContext + 32580, Bits(1.0f));
        // Two points in a row, the eye and then the point looked at. Their difference, (0, 0,
        // 100), gives the view direction.
        const float eye[] = {100.0f, 50.0f, 100.0f, 100.0f, 50.0f, 200.0f};
        for (std::uint32_t index = 0; index < 6; ++index) {
            Word(kContext + 440 + 4 * index, Bits(eye[index]));
        }
        Word(kContext + 8364, kHero);
        Word(kHero + 44, Bits(0.0f));
        Word(0x0058795C, 1);  // a child
        // The weather call takes its r2 from this stack slot, so the marker shows that the adapter
        // reads it relative to the original SP and not the lowered one.
        Word(kSp + 492, kWeatherStackWord);
        // The polygon the ground query finds: flat, normal (0, 64, 0).
        ASSERT_TRUE(memory.Write16(kPolygon + 12, 64));

        // Each register gets its own value, so one that is lost or swapped shows up in the
        // register comparison.
        for (std::uint32_t index = 0; index < 16; ++index) {
            guest.r[index] = 0x100 + index;
        }
        // Of the registers only r4 holds the context at the call site, so the adapter has to take
        // it from there. This must follow the loop that fills the registers.
        guest.r[4] = kContext;
        guest.r[13] = kSp;
        guest.r[14] = 0x002E1000;
        guest.cpsr = 0x0800001F;
        guest.thread_pointer = 0x1FF82000;
        guest.vfp[0] = Bits(0.5f);
        guest.vfp[1] = Bits(0.25f);
    }

    // A failed assertion returns from this helper only, so the calling test records the failure
    // and carries on.
    void Word(std::uint32_t address, std::uint32_t value) { ASSERT_TRUE(memory.Write32(address, value)); }

    std::uint32_t ReadWord(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(memory.Read32(address, &value));
        return value;
    }

    std::uint8_t CountByte() {
        std::uint8_t value = 0;
        EXPECT_TRUE(memory.Read8(kCountByte, &value));
        return value;
    }

    // The game's ground query finds the polygon at `groundHeight`; the water query finds nothing.
    GuestRoutineCallScript Surfaces(float groundHeight) {
        // Seven recorded stack words cover the scratch area from the start point up to the second
        // output of the water query at +24.
        GuestRoutineCallScript script;
        script.stackWords = 7;
        script.onReturn = [this, groundHeight](std::size_t call, GuestState& state) {
            // Ground and water queries alternate, so even call numbers are ground queries. The
            // height comes back in s0 and the polygon through the pointer at SP + 12.
            if (call % 2 == 0) {
                state.vfp[0] = Bits(groundHeight);
                ASSERT_TRUE(memory.Write32(state.r[13] + 12, kPolygon));
            }
        };
        return script;
    }

    // The run works on the fixture's own guest and leaves it at the weather function's entry. A
    // test that compares against the old registers or makes a second call from them has to save a
    // copy first.
    GuestRoutineDriver::GuestCallRun RunWeatherCall(const GuestRoutineCallScript& script = {}) {
        return driver.RunGuestCalls(
            [this](GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
                return adapter.Execute(kTopScreenRainWeatherCallSite, state, result, blocks);
            },
            kTopScreenRainWeatherCallSite, guest, script);
    }

    // An instance of the game at kInstance: identity matrix, position (x, y, z), enqueued by `caller`.
    bool Enqueue(std::uint32_t caller, float x, float y, float z, ExecutionResult* result = nullptr) {
        // Three rows of four words, with the translation last in each row. The position therefore
        // sits at byte offsets 12, 28 and 44, where InstancePosition reads it.
        const std::uint32_t words[12] = {Bits(1), 0, 0, Bits(x), 0, Bits(1), 0, Bits(y), 0, 0, Bits(1), Bits(z)};
        for (std::uint32_t index = 0; index < 12; ++index) {
            EXPECT_TRUE(memory.Write32(kInstance + 4 * index, words[index]));
        }
        // Working on a copy leaves the fixture's registers as the weather call left them. The link
        // register tells the adapter whether a streak or a splash is being enqueued.
        GuestState state = guest;
        state.r[2] = kInstance;
        state.r[14] = caller;
        state.r[15] = kTopScreenRainEnqueue;
        std::uint32_t blocks = 0;
        const bool handled = adapter.Execute(kTopScreenRainEnqueue, state, result, &blocks);
        // Handled means the instance is dropped: the PC goes straight to the caller and the
        // enqueue function never runs. Otherwise the game's function goes on with the instance as
        // the adapter left it.
        if (handled) {
            EXPECT_EQ(state.r[15], caller);
            EXPECT_EQ(blocks, 1u);
        }
        return handled;
    }

    std::array<float, 3> InstancePosition() {
        return {std::bit_cast<float>(ReadWord(kInstance + 12)), std::bit_cast<float>(ReadWord(kInstance + 28)),
                std::bit_cast<float>(ReadWord(kInstance + 44))};
    }

    // The weather function returned to the call site's next block.
    void ReturnFromWeatherCall() {
        GuestState state = guest;
        state.r[15] = kTopScreenRainWeatherReturn;
        // The adapter ends its call here and restores the count byte, but returns false because
        // the game's block at this address still has to run.
        EXPECT_FALSE(adapter.Execute(kTopScreenRainWeatherReturn, state, nullptr, nullptr));
    }

    // Members are built in declaration order, and both the adapter and the driver are constructed
    // from the memory, so it has to stay first.
    NativeA32Memory memory;
    TopScreenRainAdapter adapter;
    GuestRoutineDriver driver{memory};
    GuestState guest{};
};

// The first config value switches the surface queries and the second is the density in percent.
// With 0 and 100 nothing would change, so no hook is observed and a direct Execute declines as
// well.
TEST_F(TopScreenRainAdapterRig, RainOffAtDensity100NeverActs) {
    adapter.config = {0, 100};
    for (const std::uint32_t pc : TopScreenRainAdapter::HookPcs()) {
        EXPECT_FALSE(adapter.ShouldObserve(pc)) << std::hex << pc;
    }
    const GuestState before = guest;
    const GuestRoutineDriver::GuestCallRun run = RunWeatherCall();
    EXPECT_TRUE(run.calls.empty());
    EXPECT_FALSE(run.resumed);
    EXPECT_TRUE(run.faults.empty());
    // Only the PC differs, because the driver starts the run at the hook while the fixture left
    // r15 at its fill value.
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(guest, before), "r15");
    EXPECT_EQ(CountByte(), 3);
    EXPECT_FALSE(adapter.Busy());
    EXPECT_FALSE(adapter.ShouldObserve(0x00100000));
}

TEST_F(TopScreenRainAdapterRig, Density200WithTheRainOffDoublesTheCountAndSpreadsTheInstances) {
    adapter.config = {0, 200};
    EXPECT_TRUE(adapter.ShouldObserve(kTopScreenRainWeatherCallSite));
    // The copy has to be taken before the run, which changes the guest in place.
    GuestState expected = guest;
    const GuestRoutineDriver::GuestCallRun run = RunWeatherCall();
    EXPECT_TRUE(run.faults.empty()) << run.faults.front();
    EXPECT_TRUE(run.calls.empty());
    ASSERT_TRUE(run.resumed);
    EXPECT_EQ(run.resumePc, kTopScreenRainWeatherUpdate);
    // The game's own call: r0 the context, r1 context + 392, r2 the stack word, back to the return site.
    expected.r[0] = kContext;
    expected.r[1] = kContext + 392;
    expected.r[2] = kWeatherStackWord;
    expected.r[14] = kTopScreenRainWeatherReturn;
    expected.r[15] = kTopScreenRainWeatherUpdate;
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(guest, expected), "");
    // The count scales with the density: 3 at 200 percent is 6.
    EXPECT_EQ(CountByte(), 6);
    EXPECT_TRUE(adapter.Busy());
    // Inside the weather call the enqueue hook is live. The splash gate is not, since it belongs
    // to the surface option, and the call site is not observed again until the call has ended.
    EXPECT_TRUE(adapter.ShouldObserve(kTopScreenRainEnqueue));
    EXPECT_FALSE(adapter.ShouldObserve(kTopScreenRainSplashGate));
    EXPECT_FALSE(adapter.ShouldObserve(kTopScreenRainWeatherCallSite));

    // Streaks spread by 2.0 around (100, 150), splashes around (100, 380); the edited words are written.
    EXPECT_FALSE(Enqueue(kTopScreenRainStreakCaller, 110.0f, 7.0f, 145.0f));
    // Only the horizontal distance from the centre is scaled: x is 100 + 2 * (110 - 100) = 120 and
    // z is 150 + 2 * (145 - 150) = 140. The height of 7 stays.
    EXPECT_EQ(InstancePosition(), (std::array<float, 3>{120.0f, 7.0f, 140.0f}));
    EXPECT_FALSE(Enqueue(kTopScreenRainSplashCaller, 96.0f, 0.0f, 384.0f));
    // The same factor around the splash centre: x is 100 + 2 * (96 - 100) = 92 and z is 380 + 2 *
    // (384 - 380) = 388.
    EXPECT_EQ(InstancePosition(), (std::array<float, 3>{92.0f, 0.0f, 388.0f}));
    // The rest of the matrix is not scaled, so the instances move apart without growing.
    EXPECT_EQ(ReadWord(kInstance), Bits(1.0f));
    // Other callers of the enqueue function are left alone.
    EXPECT_FALSE(Enqueue(0x00400000, 110.0f, 7.0f, 145.0f));
    EXPECT_EQ(InstancePosition(), (std::array<float, 3>{110.0f, 7.0f, 145.0f}));

    ReturnFromWeatherCall();
    EXPECT_EQ(CountByte(), 3);
    EXPECT_FALSE(adapter.Busy());
    const TopScreenRainStatistics& stats = adapter.Statistics();
    EXPECT_EQ(stats.draws, 1u);
    EXPECT_EQ(stats.surfaceDraws, 0u);
    EXPECT_EQ(stats.queries, 0u);
    // Three instances were enqueued, but the one from the unrelated caller is counted neither as a
    // streak nor as a splash.
    EXPECT_EQ(stats.streaksKept, 1u);
    EXPECT_EQ(stats.splashesKept, 1u);
    EXPECT_EQ(stats.lastNativeCount, 3u);
    EXPECT_EQ(stats.lastCount, 6u);
}

TEST_F(TopScreenRainAdapterRig, FourUncachedCellsMakeEightGuestCallsBeforeTheWeatherFunction) {
    adapter.config = {1, 100};
    const GuestState saved = guest;
    const GuestRoutineDriver::GuestCallRun run = RunWeatherCall(Surfaces(13.0f));
    EXPECT_TRUE(run.faults.empty()) << run.faults.front();
    ASSERT_TRUE(run.resumed);
    EXPECT_EQ(run.resumePc, kTopScreenRainWeatherUpdate);

    // The cells (2, 3), (2, 2), (1, 3), (3, 3), each from the ceiling 550 above its centre.
    const std::pair<float, float> centres[] = {{100, 140}, {100, 100}, {60, 140}, {140, 140}};
    std::vector<GuestRoutineCall> expected;
    for (const auto& [x, z] : centres) {
        const std::uint32_t start[] = {Bits(x), Bits(550.0f), Bits(z)};
        // The ground query gets the start point through r3 and keeps the s0 and s1 of the
        // interrupted code. The four words after the start point must be zero for each cell, so
        // the polygon of the cell before has been cleared.
        expected.push_back({kTopScreenRainGroundQuery,
                            {kContext + 2712, kScratch + 12, kScratch + 16, kScratch},
                            {saved.vfp[0], saved.vfp[1]},
                            kScratch,
                            kTopScreenRainWeatherCallSite,
                            {start[0], start[1], start[2], 0, 0, 0, 0},
                            {}});
        // The water query takes x and z in s0 and s1 instead of a pointer. The scratch area is not
        // cleared between the two queries of a cell, so the polygon just found is still at +12.
        expected.push_back({kTopScreenRainWaterQuery,
                            {kContext, kContext + 2712, kScratch + 20, kScratch + 24},
                            {start[0], start[2]},
                            kScratch,
                            kTopScreenRainWeatherCallSite,
                            {start[0], start[1], start[2], kPolygon, 0, 0, 0},
                            {}});
    }
    EXPECT_EQ(run.calls, expected);

    // Apart from the registers set here, everything is as it was before the eight calls, so the
    // adapter has saved and restored what the queries may clobber.
    GuestState weather = saved;
    weather.r[0] = kContext;
    weather.r[1] = kContext + 392;
    weather.r[2] = kWeatherStackWord;
    weather.r[14] = kTopScreenRainWeatherReturn;
    weather.r[15] = kTopScreenRainWeatherUpdate;
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(guest, weather), "");
    ASSERT_NE(adapter.Runtime().FindCell(3, 3), nullptr);
    EXPECT_EQ(adapter.Runtime().FindCell(3, 3)->height, 13);
    // This counts cells, not guest calls: four cells took eight calls.
    EXPECT_EQ(adapter.Statistics().queries, 4u);
    EXPECT_EQ(adapter.Statistics().surfaceDraws, 1u);
    EXPECT_TRUE(adapter.ShouldObserve(kTopScreenRainSplashGate));

    // A streak under the roof at 13 returns to its caller at once; one above it is enqueued unchanged.
    ExecutionResult result;
    // The point (100, 150) lies in cell (2, 3), whose surface is at 13, so a streak at height 10
    // is below it and one at 20 is above. At density 100 the spread is 1 and a kept position does
    // not move.
    EXPECT_TRUE(Enqueue(kTopScreenRainStreakCaller, 100.0f, 10.0f, 150.0f, &result));
    EXPECT_EQ(result,
              ExecutionResult::Make(ExecutionResultKind::Branch, kTopScreenRainStreakCaller, kTopScreenRainEnqueue));
    EXPECT_EQ(adapter.Statistics().streaksDropped, 1u);
    EXPECT_FALSE(Enqueue(kTopScreenRainStreakCaller, 100.0f, 20.0f, 150.0f));
    EXPECT_EQ(InstancePosition(), (std::array<float, 3>{100.0f, 20.0f, 150.0f}));
    // A splash over a cell nobody asked about is dropped.
    EXPECT_TRUE(Enqueue(kTopScreenRainSplashCaller, 500.0f, 0.0f, 500.0f));
    EXPECT_EQ(adapter.Statistics().splashesDropped, 1u);
    // The game's count was its own all along at density 100.
    EXPECT_EQ(CountByte(), 3);
    ReturnFromWeatherCall();
    EXPECT_EQ(CountByte(), 3);

    // The next weather call of the same frame asks nothing more.
    guest = saved;
    const GuestRoutineDriver::GuestCallRun again = RunWeatherCall(Surfaces(13.0f));
    EXPECT_TRUE(again.calls.empty());
    EXPECT_TRUE(again.resumed);
    ReturnFromWeatherCall();
    EXPECT_EQ(adapter.Statistics().draws, 2u);

    // Reset clears the stored cells and the statistics together.
    adapter.Reset();
    EXPECT_EQ(adapter.Runtime().FindCell(3, 3), nullptr);
    EXPECT_EQ(adapter.Statistics().lastCount, 0u);
}

TEST_F(TopScreenRainAdapterRig, TheCountByteIsTheGamesOwnAfterEveryScaledCall) {
    // The scaled count is rounded to the nearest whole number: 25 gives 125 / 100 = 1, 50 gives
    // 200 / 100 = 2, 150 gives 500 / 100 = 5 and 300 gives 950 / 100 = 9.
    for (const std::uint16_t density : {25, 50, 150, 300}) {
        SCOPED_TRACE(density);
        adapter.config = {1, density};
        const GuestState saved = guest;
        const GuestRoutineDriver::GuestCallRun run = RunWeatherCall(Surfaces(0.0f));
        ASSERT_TRUE(run.resumed);
        std::uint8_t used = 0;
        ASSERT_TRUE(memory.Read8(kCountByte, &used));
        EXPECT_EQ(used, std::max(1, (density * 3 + 50) / 100));
        ReturnFromWeatherCall();
        // If the scaled value stayed behind, the next density would be applied to it instead of to
        // 3 and the error would grow with each call.
        EXPECT_EQ(CountByte(), 3);
        guest = saved;
        // The densities all differ from each other and from the first frame number, so each one
        // also serves as a new frame value.
        Word(kContext + 23540, density);  // the next frame
    }
}

// Only runtime_error is caught, and the whole message must match. An exception of another type
// leaves this helper and fails the test that called it.
void ExpectThrows(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

TEST_F(TopScreenRainAdapterRig, FaultsInTheSequenceThrowWithTheirMessage) {
    struct Row {
        const char* name;
        std::function<void(TopScreenRainAdapterRig&, GuestState&)> act;
        const char* message;
    };
    // Brings the adapter to its first ground query and then sets the PC back to the hook, as if
    // the query had returned. SP is still the lowered one, which the adapter expects on re-entry.
    const auto begin = [](TopScreenRainAdapterRig& rig, GuestState& state) {
        ASSERT_TRUE(rig.adapter.Execute(kTopScreenRainWeatherCallSite, state, nullptr, nullptr));
        ASSERT_EQ(rig.adapter.Phase(), TopScreenRainPhase::GroundQuery);
        state.r[15] = kTopScreenRainWeatherCallSite;
    };
    const Row rows[] = {
        {"a re-entry at another SP",
         [&](TopScreenRainAdapterRig& rig, GuestState& state) {
             begin(rig, state);
             state.r[13] -= 8;
             rig.adapter.Execute(kTopScreenRainWeatherCallSite, state, nullptr, nullptr);
         },
         "rain query re-entry caller does not match"},
        {"a re-entry on another thread",
         [&](TopScreenRainAdapterRig& rig, GuestState& state) {
             begin(rig, state);
             state.thread_pointer += 0x200;
             rig.adapter.Execute(kTopScreenRainWeatherCallSite, state, nullptr, nullptr);
         },
         "rain query re-entry caller does not match"},
        {"a water height that is not finite",
         [&](TopScreenRainAdapterRig& rig, GuestState& state) {
             begin(rig, state);
             // This second entry takes the ground result and issues the water query. Setting r0 to
             // 1 afterwards reports water as found, so the height at +20 is used and its NaN is
             // noticed.
             ASSERT_TRUE(rig.adapter.Execute(kTopScreenRainWeatherCallSite, state, nullptr, nullptr));
             ASSERT_EQ(rig.adapter.Phase(), TopScreenRainPhase::WaterQuery);
             state.r[0] = 1;
             ASSERT_TRUE(rig.memory.Write32(kScratch + 20, Bits(std::numeric_limits<float>::quiet_NaN())));
             rig.adapter.Execute(kTopScreenRainWeatherCallSite, state, nullptr, nullptr);
         },
         "rain query result was rejected"},
        {"a weather record near the top of the address space",
         [](TopScreenRainAdapterRig& rig, GuestState& state) {
             // Adding a field offset of 0x100 or more to this base passes the end of the 32-bit
             // range. The adapter must throw rather than wrap round to a low address.
             rig.Word(kContext + 2644, 0xFFFFFF00);
             rig.adapter.Execute(kTopScreenRainWeatherCallSite, state, nullptr, nullptr);
         },
         "rain guest address overflow"},
        {"an unmapped hero",
         [](TopScreenRainAdapterRig& rig, GuestState& state) {
             rig.Word(kContext + 8364, 0x20000000);
             rig.adapter.Execute(kTopScreenRainWeatherCallSite, state, nullptr, nullptr);
         },
         "rain word read failed"},
        {"no caller stack",
         [](TopScreenRainAdapterRig& rig, GuestState& state) {
             // Lowering SP by the 64 bytes of scratch would give exactly 0, so the limit itself is
             // already refused.
             state.r[13] = 64;
             rig.adapter.Execute(kTopScreenRainWeatherCallSite, state, nullptr, nullptr);
         },
         "rain native query has no caller stack"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row can throw in the middle of a sequence or leave a bad pointer in the context. The
        // reset and the two writes give the next row an idle adapter and valid records, whatever
        // ran before it.
        adapter.Reset();
        adapter.config = {1, 100};
        Word(kContext + 2644, kWeather);
        Word(kContext + 8364, kHero);
        GuestState state = guest;
        state.r[15] = kTopScreenRainWeatherCallSite;
        ExpectThrows([&] { row.act(*this, state); }, row.message);
    }
}

TEST_F(TopScreenRainAdapterRig, TheSplashGateSetsTheFlagsOfTheReplacedCompare) {
    adapter.config = {1, 100};
    // The gate is taken over only inside a weather call with the surface option on, so this run
    // stays open until the rows are done.
    ASSERT_TRUE(RunWeatherCall(Surfaces(0.0f)).resumed);
    ASSERT_EQ(Bits(-1e30f), 0xF149F2CAu);
    struct Row {
        const char* name;
        float height;
        std::uint32_t flags;  // N Z C V
        std::uint32_t next;
    };
    // The gate compares -1e30 with the height in the record. Only N leads to the pass branch: the
    // unordered row has V set with N clear and is skipped, so a signed less-than test on N and V
    // would choose wrongly there.
    const Row rows[] = {
        {"less", 0.0f, 0x80000000u, kTopScreenRainSplashGatePass},
        {"equal", -1e30f, 0x60000000u, kTopScreenRainSplashGateSkip},
        {"greater", -std::numeric_limits<float>::infinity(), 0x20000000u, kTopScreenRainSplashGateSkip},
        {"unordered", std::numeric_limits<float>::quiet_NaN(), 0x30000000u, kTopScreenRainSplashGateSkip},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Word(kGateRecord + 52, Bits(row.height));
        GuestState state = guest;
        state.r[4] = kGateRecord;
        // All four flags start set, so a flag that is only added and never cleared would show. The
        // other bits, bit 27 among them, have to survive.
        state.cpsr = 0xF800001F;
        ExecutionResult result;
        std::uint32_t blocks = 0;
        ASSERT_TRUE(adapter.Execute(kTopScreenRainSplashGate, state, &result, &blocks));
        EXPECT_EQ(state.cpsr, row.flags | 0x0800001Fu);
        EXPECT_EQ(state.vfp[0], 0xF149F2CAu);
        EXPECT_EQ(state.vfp[1], Bits(row.height));
        EXPECT_EQ(state.r[15], row.next);
        EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, row.next, kTopScreenRainSplashGate));
        EXPECT_EQ(blocks, 1u);
    }
    // Without the option the gate is the game's.
    ReturnFromWeatherCall();
    adapter.config = {0, 200};
    ASSERT_TRUE(RunWeatherCall().resumed);
    EXPECT_FALSE(adapter.ShouldObserve(kTopScreenRainSplashGate));
    GuestState state = guest;
    EXPECT_FALSE(adapter.Execute(kTopScreenRainSplashGate, state, nullptr, nullptr));
}

// The order of the entries is part of the check, since the values below are looked up by position:
// index 2 is the query count and index 8 the last count.
TEST(TopScreenRainAdapterStatistics, SummaryKeys) {
    TopScreenRainStatistics stats;
    stats.queries = 4;
    stats.lastCount = 6;
    const auto entries = stats.SummaryEntries();
    std::vector<std::string> keys;
    for (const auto& [key, value] : entries) {
        keys.emplace_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"rain_draws", "rain_surface_draws", "rain_queries", "rain_streaks_kept",
                                              "rain_streaks_dropped", "rain_splashes_kept", "rain_splashes_dropped",
                                              "rain_last_native_count", "rain_last_count"}));
    EXPECT_EQ(entries[2].second, 4u);
    EXPECT_EQ(entries[8].second, 6u);
}

}  // namespace
