// The wide item page redraw over synthetic item-page memory: the call list of the item page sequence with
// and without a sub-screen (projections, background ranges with the frame's quad 2, assignment runs split
// at x 256, a kind-7 group, cursors framed by the left projection), the assignment countdown, the three
// hooks driven through the guest-call driver, the inset quad, and the trace lines (in an entry of their
// own, since the switch is read once per run).
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestRoutineDriver.h"
#include "tests/support/Isolated.h"

namespace {

using namespace WexorNativeGame;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using WexorTestSupport::GuestRoutineDriver;
using Call = TopScreenWideItemsRuntime::Call;
using Sequence = TopScreenWideItemsRuntime::Sequence;

// Guest stack pointer at the hooks, 256 bytes below the end of the mapped stack.
constexpr std::uint32_t kSp = 0x0FFFFF00;
// The 288 bytes the item page hook takes below the stack pointer. Four 64-byte matrices lie at
// +32, +96, +160 and +224, and the last ends exactly at kSp.
constexpr std::uint32_t kScratch = kSp - 288;
// Lies inside the mapped "game" region and is expected as r0 of the four projection calls.
constexpr std::uint32_t kContext = 0x005C58D8;
// Target of the models' draw entry. No region maps this address; the driver records a call to it.
constexpr std::uint32_t kDraw = 0x00380000;
constexpr std::uint32_t kTable = 0x00600000;
constexpr std::uint32_t kBackground = 0x00601000;
constexpr std::uint32_t kFrameMesh = 0x00603000;
constexpr std::uint32_t kFrameVertices = 0x00604000;
constexpr std::uint32_t kGroup = 0x00605000;
constexpr std::uint32_t kGroupModel = 0x00607000;
constexpr std::uint32_t kGroupPositions = 0x00609000;
constexpr std::uint32_t kCursor = 0x0060A000;
constexpr std::uint32_t kCursorStream = 0x0060B000;
constexpr std::uint32_t kSlotObject = 0x0060C000;
constexpr std::uint32_t kSlotDrawModel = 0x0060D000;
constexpr std::uint32_t kInset = 0x0060E000;
constexpr std::uint32_t kInsetPositions = 0x0060F000;
constexpr std::uint32_t kInsetUvs = 0x00610000;
constexpr std::uint32_t kGearModel = 0x00611000;

// Floats are compared as bit patterns, which also tells −0 from +0.
std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// One synthetic item page. The memory has to be declared before the runtime, because members are
// constructed in that order and the runtime is built on the memory.
struct Rig {
    NativeA32Memory memory;
    TopScreenWideItemsRuntime runtime{memory};
    GuestState guest{};

    Rig() {
        EXPECT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"game", 0x004F0000, 0x100000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"objects", 0x00600000, 0x20000, true, false, {}}));
        // Gives each register a value of its own, so a hook that fails to restore one is noticed.
        // r13 is then replaced by a usable stack address.
        for (std::uint32_t index = 0; index < 16; ++index) {
            guest.r[index] = 0x200 + index;
        }
        guest.r[13] = kSp;
        guest.thread_pointer = 0x1FF82000;
        // The page mode. The tests use 2 for a shown page and 0 for a hidden one, where the item
        // page hook declines.
        Put(0x0050672C, 2);
        // Entry +12 of the table is the draw routine that a range of a model ends up calling.
        Put(kTable + 12, kDraw);
        Model(kBackground, 0x00602000, 0x00612000, 37);
        Put(0x00506718, kBackground);
    }
    // A write outside the three mapped regions fails the test here, instead of leaving a field at
    // 0 unnoticed.
    void Put(std::uint32_t address, std::uint32_t value) { EXPECT_TRUE(memory.Write32(address, value)); }
    void PutF(std::uint32_t address, float value) { Put(address, Bits(value)); }
    void Put8(std::uint32_t address, std::uint8_t value) { EXPECT_TRUE(memory.Write8(address, value)); }
    std::uint32_t Get(std::uint32_t address) {
        // Stands out in a failure message if the read did not succeed.
        std::uint32_t value = 0xEEEEEEEE;
        EXPECT_TRUE(memory.Read32(address, &value));
        return value;
    }
    // A drawable model with an identity-like matrix and a mesh of `quads` quads on stream 1.
    void Model(std::uint32_t model, std::uint32_t mesh, std::uint32_t indices, std::uint32_t quads,
               std::uint32_t positions = 0) {
        // The index count at +372 is six per quad, so the background's 37 quads give 222. In the
        // mesh, +292 selects the position stream, whose address is at 416 + 4 × stream: +420 for
        // stream 1 here, +416 for stream 0 in the frame mesh.
        Put(model, kTable);
        Put(model + 4, mesh);
        PutF(model + 12, 1.0f);
        PutF(model + 32, 1.0f);
        Put(model + 372, quads * 6);
        Put(mesh + 292, 1);
        Put(mesh + 296, 2);
        Put(mesh + 420, positions);
        Put(mesh + 428, indices);
    }
    // The frame mesh with vertex 8 at (100, 30), vertex 9 `width` to its right and vertex 0 at (60, 10).
    void Frame(float width) {
        // Positions take 12 bytes per vertex, so vertex 8 is at +96 and vertex 9 at +108. The
        // width decides whether background quad 2 is drawn.
        Put(0x00506714, kFrameMesh);
        Put(kFrameMesh + 292, 0);
        Put(kFrameMesh + 416, kFrameVertices);
        PutF(kFrameVertices + 0, 60.0f);
        PutF(kFrameVertices + 4, 10.0f);
        PutF(kFrameVertices + 96, 100.0f);
        PutF(kFrameVertices + 100, 30.0f);
        PutF(kFrameVertices + 108, 100.0f + width);
    }
    // An assignment group whose quads start at the given x values.
    void Group(std::uint32_t kind, const std::vector<float>& xs) {
        // A quad has four vertices of 12 bytes, hence the step of 48. The helper writes the x of
        // the first vertex alone, which is enough to place a quad left or right of 256.
        Put(kGroup + 8, kGroupModel);
        Put(kGroup + 1064, kind);
        Model(kGroupModel, 0x00608000, 0x00613000, static_cast<std::uint32_t>(xs.size()), kGroupPositions);
        for (std::size_t quad = 0; quad < xs.size(); ++quad) {
            PutF(kGroupPositions + 48 * static_cast<std::uint32_t>(quad), xs[quad]);
        }
    }
};

// A call as {pc or 0 for a model call, r0, r1, r2, model, first, count, dx, dy}: enough to tell them apart.
struct Shape {
    // For a range the pc and registers stay 0, and for a direct call first and count do, so the
    // two kinds cannot compare equal by accident.
    std::uint32_t pc;
    std::uint32_t r0, r1, r2;
    std::uint32_t model, first, count;
    float dx, dy;
    friend bool operator==(const Shape&, const Shape&) = default;
};

// Lets a failed comparison print readable calls: addresses in hex, the range and its shift in
// decimal.
std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    return out << std::hex << "{" << shape.pc << " " << shape.r0 << " " << shape.r1 << " " << shape.r2 << " m"
               << shape.model << " " << std::dec << shape.first << "+" << shape.count << " " << shape.dx << ","
               << shape.dy << "}";
}

std::vector<Shape> Shapes(const Sequence& sequence) {
    std::vector<Shape> shapes;
    for (const Call& call : sequence.calls) {
        // A range takes its model, first quad and count from the call; the registers are left out
        // because the test helpers expect 0 there.
        if (call.range) {
            shapes.push_back({0, 0, 0, 0, call.model, call.first, call.count, call.dx, call.dy});
        } else {
            shapes.push_back({call.pc, call.r[0], call.r[1], call.r[2], call.model, 0, 0, call.dx, call.dy});
        }
    }
    return shapes;
}

// Every change of projection is these four calls in this order. The projections differ in one
// address alone, the matrix passed in r1, and share the identity view at scratch +224.
void Projection(std::vector<Shape>& shapes, std::uint32_t projection) {
    const std::uint32_t view = kScratch + 224;
    shapes.push_back({0x0032471C, kContext, 0, 0, 0, 0, 0, 0, 0});
    shapes.push_back({0x003246EC, kContext, projection, view, 0, 0, 0, 0, 0});
    shapes.push_back({0x003246BC, kContext, view, 0, 0, 0, 0, 0, 0});
    shapes.push_back({0x002F9C74, kContext, 0, 0, 0, 0, 0, 0, 0});
}

Shape Range(std::uint32_t model, std::uint32_t first, std::uint32_t count, float dx, float dy = 0) {
    return {0, 0, 0, 0, model, first, count, dx, dy};
}

Shape Plain(std::uint32_t pc, std::uint32_t r0) {
    return {pc, r0, 0, 0, 0, 0, 0, 0, 0};
}

// With the sub-screen flag set, the sequence is the left projection, the background ranges and the
// closing projection, with no assignments or cursors between them.
TEST(TopScreenItemsPageDrawTest, UnderASubScreenOnlyTheBackgroundIsDrawnWithTheFramesQuad2WhenItIsWide) {
    // 2 is wide enough for quad 2 and 1 is not, so the limit itself counts as narrow.
    for (const float width : {2.0f, 1.0f}) {
        SCOPED_TRACE(width);
        Rig rig;
        rig.Frame(width);
        rig.Put(0x00506758, 1);
        Sequence sequence;
        rig.runtime.BuildItemsSequence(sequence, kScratch);
        std::vector<Shape> expected;
        Projection(expected, kScratch + 32);
        // Quads 0-1 move right by 4, 6-11 and 28-36 left by 40, and 12-24 stay. Quads 3-5 and
        // 25-27 appear in no range.
        expected.push_back(Range(kBackground, 0, 2, 4.0f));
        if (width > 1.0f) {
            // The shift follows the frame's vertices 0 and 8: 60 + 4 − 48 − 100 = −84 across and
            // 10 − 30 = −20 down.
            expected.push_back(Range(kBackground, 2, 1, 60.0f + 4.0f - 48.0f - 100.0f, 10.0f - 30.0f));
        }
        expected.push_back(Range(kBackground, 6, 6, -40.0f));
        expected.push_back(Range(kBackground, 12, 13, 0.0f));
        expected.push_back(Range(kBackground, 28, 9, -40.0f));
        Projection(expected, kScratch + 96);
        EXPECT_EQ(Shapes(sequence), expected);
    }
    // The four matrices in the scratch area.
    Rig rig;
    // No flag, group or cursor is set here, because the matrices are written whatever the page
    // shows.
    Sequence sequence;
    rig.runtime.BuildItemsSequence(sequence, kScratch);
    // The three projections differ in one translation. At −0.005 per unit of x, going from 0.6 to
    // 0.58 equals a shift of +4, and going to 0.8 a shift of −40: the same distances as the dx
    // values of the ranges.
    for (const auto& [offset, translation] :
         std::vector<std::pair<std::uint32_t, float>>{{32, 0.6f}, {96, 0.8f}, {160, 0.58f}}) {
        const std::uint32_t at = kScratch + offset;
        EXPECT_EQ(rig.Get(at + 4), Bits(-0.008333334f));
        EXPECT_EQ(rig.Get(at + 16), Bits(-0.005f));
        // The bit pattern of −0.0, which a float comparison would not tell from +0.
        EXPECT_EQ(rig.Get(at + 20), 0x80000000u);
        EXPECT_EQ(rig.Get(at + 28), Bits(translation));
        EXPECT_EQ(rig.Get(at + 40), Bits(0.5f));
        EXPECT_EQ(rig.Get(at + 44), Bits(-0.5f));
        EXPECT_EQ(rig.Get(at + 60), Bits(1.0f));
    }
    for (std::uint32_t index = 0; index < 16; ++index) {
        // Every fifth element of the 16 is on the diagonal.
        EXPECT_EQ(rig.Get(kScratch + 224 + 4 * index), index % 5 == 0 ? Bits(1.0f) : 0u) << "the identity view";
    }
}

TEST(TopScreenItemsPageDrawTest, ThePageDrawsAssignmentRunsSplitAt256CursorsFramedAndThePlainCalls) {
    Rig rig;
    // Quads are drawn in runs that lie on one side of 256: 10 and 20 together, 300 alone, then 100
    // in a run of its own, since the order of the quads is kept.
    rig.Group(0, {10.0f, 20.0f, 300.0f, 100.0f});
    // Both group pointers get the same group, which is of kind 0 until the end of the test, so its
    // runs are expected twice.
    rig.Put(0x00506734, kGroup);
    rig.Put(0x0050673C, kGroup);  // kind 7 makes the second group one call
    // Small numbers with nothing mapped behind them. The sequence just passes them on as r0, so
    // they serve as markers for the order of the calls.
    rig.Put(0x00506728, 0x11);
    rig.Put(0x00506744, 0x22);
    rig.Put(0x00506738, 0x33);
    // One visible slot whose quad lies left of 256, and one hidden.
    rig.Put(kGroup + 548, 2);
    rig.Put(kGroup + 12, kSlotObject);
    rig.Put(kGroup + 16, kSlotObject);
    rig.Put8(kGroup + 1076, 1);
    // The slot's position is reached through two pointers, while the model that is drawn comes
    // from +16 of the slot object.
    rig.Put(kSlotObject + 8, 0x0060C100);
    rig.Put(0x0060C100 + 12, 0x0060C200);
    rig.Put(kSlotObject + 16, kSlotDrawModel);
    // An item cursor on the left part, the other on the right.
    rig.Put(0x005067A8, kCursor);
    // The cursor's x is found by following +4 twice to a mesh, then its stream 0 at +416. 120 is
    // below 256, so this cursor belongs to the left part.
    rig.Put(kCursor + 4, kCursor + 0x100);
    rig.Put(kCursor + 0x100 + 4, kCursor + 0x200);
    rig.Put(kCursor + 0x200 + 292, 0);
    rig.Put(kCursor + 0x200 + 416, kCursorStream);
    rig.PutF(kCursorStream, 120.0f);
    rig.Put(0x005067AC, kCursor + 0x400);  // no model: the right part
    rig.Put(0x0055B630, 1);
    rig.Put(0x00506724, kCursor + 0x800);
    // The selection keeps its x in the object itself at +24. 300 is not left of 256, so no
    // projection change surrounds it.
    rig.PutF(kCursor + 0x800 + 24, 300.0f);
    rig.Put(0x00506730, 2);
    rig.Put(0x00506720, 0x44);
    Sequence sequence;
    rig.runtime.BuildItemsSequence(sequence, kScratch);
    std::vector<Shape> expected;
    // No frame mesh is set up, so quad 2 is missing from the background here.
    Projection(expected, kScratch + 32);
    expected.push_back(Range(kBackground, 0, 2, 4.0f));
    expected.push_back(Range(kBackground, 6, 6, -40.0f));
    expected.push_back(Range(kBackground, 12, 13, 0.0f));
    expected.push_back(Range(kBackground, 28, 9, -40.0f));
    // Left runs carry dx 4 and the right run 0. The visible slot follows the runs as a direct call
    // with the same shift of 4; the hidden one adds nothing.
    const auto assignments = [&](std::vector<Shape>& list) {
        list.push_back(Range(kGroupModel, 0, 2, 4.0f));
        list.push_back(Range(kGroupModel, 2, 1, 0.0f));
        list.push_back(Range(kGroupModel, 3, 1, 4.0f));
        list.push_back({0x002F78A0, kSlotObject, 0, 0, kSlotDrawModel, 0, 0, 4.0f, 0.0f});
    };
    assignments(expected);
    // The cursor's call takes no shift, so the projection does the moving: +160 is set for it and
    // +32 put back at once, or the calls after it would be moved too.
    Projection(expected, kScratch + 160);
    expected.push_back(Plain(0x002FB934, kCursor));
    Projection(expected, kScratch + 32);
    expected.push_back(Plain(0x002FB934, kCursor + 0x400));
    expected.push_back(Plain(0x002FB934, 0x11));
    expected.push_back(Plain(0x00441FEC, 0x22));
    expected.push_back(Plain(0x002F780C, 0x33));
    assignments(expected);
    expected.push_back(Plain(0x002FB934, kCursor + 0x800));  // selection at x 300: the right part
    expected.push_back(Plain(0x002FB934, 0x44));
    Projection(expected, kScratch + 96);
    EXPECT_EQ(Shapes(sequence), expected);
    // One framed cursor counts as 1, although two projection changes surround it.
    EXPECT_EQ(rig.runtime.statistics.cursorProjections, 1u);
    // A kind-7 group is the game's own widget, drawn whole.
    rig.Put(kGroup + 1064, 7);
    Sequence whole;
    // Appends to a new sequence, so the single call is all that is compared.
    rig.runtime.AppendAssignments(whole, kGroup);
    EXPECT_EQ(Shapes(whole), std::vector<Shape>{Plain(0x002F780C, kGroup)});
}

TEST(TopScreenItemsPageDrawTest, AssignmentCountsBeyondTheGamesLimitsThrow) {
    Rig rig;
    rig.Group(0, {10.0f});
    // 393222 is 65537 × 6, one quad more than 65536.
    rig.Put(kGroupModel + 372, 393222);
    Sequence sequence;
    // Caught by hand instead of with EXPECT_THROW, so that the message can be compared and the two
    // limits told apart.
    try {
        rig.runtime.AppendAssignments(sequence, kGroup);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "SingleScreen Items assignment index count is invalid");
    }
    // Puts the index count back to one quad, so that the slot count is what is refused next.
    rig.Put(kGroupModel + 372, 6);
    // Slot pointers start at +12 and the count is at +548, so 134 of them fit between: 12 + 4 ×
    // 134 = 548. A slot 135 would read the count itself as a pointer.
    rig.Put(kGroup + 548, 135);
    try {
        rig.runtime.AppendAssignments(sequence, kGroup);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "SingleScreen Items assignment slot count is invalid");
    }
}

TEST(TopScreenItemsPageDrawTest, TheAssignmentCountdownIsDecreasedOncePerChangeOfThePageKey) {
    Rig rig;
    // The page key is the word at +248 of the context this points to.
    rig.Put(0x005043E0, 0x00614000);
    rig.Put(0x00614000 + 248, 5);
    rig.Put(0x0050677C, 2);
    // Key 5 is new and takes the countdown from 2 to 1. The second call sees the same key and
    // leaves it there.
    EXPECT_FALSE(rig.runtime.AssignmentGroupVisible());
    EXPECT_FALSE(rig.runtime.AssignmentGroupVisible());
    EXPECT_EQ(rig.Get(0x0050677C), 1u);
    rig.Put(0x00614000 + 248, 6);
    // The change to 6 brings the countdown to 0, but the group is still hidden on the call that
    // does so.
    EXPECT_FALSE(rig.runtime.AssignmentGroupVisible());
    EXPECT_EQ(rig.Get(0x0050677C), 0u);
    rig.Put(0x005043E0, 0);  // no context: the key -1
    // The key changes again, to −1, with the countdown already at 0: the group shows and the
    // counter does not wrap below 0.
    EXPECT_TRUE(rig.runtime.AssignmentGroupVisible());
    EXPECT_TRUE(rig.runtime.AssignmentGroupVisible());
    EXPECT_EQ(rig.Get(0x0050677C), 0u);
}

TEST(TopScreenItemsPageDrawTest, TheItemPageHookRunsItsSequenceAndResumesAfterTheBlock) {
    Rig rig;
    rig.Put(0x00506758, 1);
    // Set by hand in place of the page hook. Without it ExecuteItemsDraw returns false.
    rig.runtime.itemsPageActive = true;
    GuestRoutineDriver driver(rig.memory);
    GuestRoutineDriver::GuestCallScript script;
    // The driver notes this word at each guest call, which shows the index count as it was during
    // a draw and not just afterwards.
    script.watchWords = {kBackground + 372};
    // Copied before the run, since the hook works directly on rig.guest.
    const GuestState atHook = rig.guest;
    const auto run =
        driver.RunGuestCalls([&](GuestState& state, ExecutionResult* result,
                                 std::uint32_t* blocks) { return rig.runtime.ExecuteItemsDraw(state, result, blocks); },
                             0x0041EE74, rig.guest, script);
    EXPECT_TRUE(run.faults.empty());
    // Four calls for the first projection, four background ranges without quad 2, and four for the
    // closing projection.
    ASSERT_EQ(run.calls.size(), 12u);
    EXPECT_EQ(run.calls[1].function, 0x003246ECu);
    EXPECT_EQ(run.calls[1].args[1], kScratch + 32);
    EXPECT_EQ(run.calls[1].sp, kSp - 288);
    EXPECT_EQ(run.calls[4].function, kDraw);
    // A range is drawn by lowering the model's index count for the time of the call: 2 quads × 6 =
    // 12. The full 222 must be back afterwards, or later draws of the model would be cut short.
    EXPECT_EQ(run.calls[4].watched, std::vector<std::uint32_t>{12}) << "quads 0-1";
    EXPECT_EQ(rig.Get(kBackground + 372), 37u * 6) << "undone";
    EXPECT_TRUE(run.resumed);
    EXPECT_EQ(run.resumePc, 0x0041EE78u);
    GuestState expected = atHook;
    // Nothing but the pc may differ, and it moves on by 4 to the next instruction.
    expected.r[15] = 0x0041EE78;
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, expected), "");
    EXPECT_EQ(rig.runtime.statistics.itemPageDraws, 1u);
    // The flag lasts for one draw, which is why the next call declines until it is set again.
    EXPECT_FALSE(rig.runtime.itemsPageActive);
    // Not flagged by the page hook, or page mode 0: the game's block runs.
    EXPECT_FALSE(rig.runtime.ExecuteItemsDraw(rig.guest, nullptr, nullptr));
    rig.runtime.itemsPageActive = true;
    rig.Put(0x0050672C, 0);
    EXPECT_FALSE(rig.runtime.ExecuteItemsDraw(rig.guest, nullptr, nullptr));
}

TEST(TopScreenItemsPageDrawTest, TheGearModelIsDrawnInItsThreeRangesAndResumesPastTheBlock) {
    Rig rig;
    // 41 quads, so the last range, 32-40, ends exactly at the end of the model.
    rig.Model(kGearModel, 0x00615000, 0x00616000, 41);
    rig.Put(0x00504484, 2);
    rig.Put(0x00504470, kGearModel);
    rig.guest.r[4] = 0x00617000;
    // The hook compares the model at r4 + 4 with the gear model, because the guest code at this
    // address also draws other models.
    rig.Put(0x00617000 + 4, kGearModel);
    rig.runtime.pageObserved = true;
    GuestRoutineDriver driver(rig.memory);
    GuestRoutineDriver::GuestCallScript script;
    script.watchWords = {kGearModel + 372, 0x00615000 + 428};
    const auto run = driver.RunGuestCalls(
        [&](GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
            return rig.runtime.ExecuteGearModelDraw(state, result, blocks);
        },
        0x00424C34, rig.guest, script);
    EXPECT_TRUE(run.faults.empty());
    ASSERT_EQ(run.calls.size(), 3u);
    // The index pointer moves on by 12 bytes per quad, six indices of two bytes. Quads 28-29 start
    // at 28 × 12 = 336 bytes and 32-40 at 384; quads 25-27 and 30-31 are left out.
    const std::vector<std::vector<std::uint32_t>> ranges = {
        {25 * 6, 0x00616000}, {2 * 6, 0x00616000 + 28 * 12}, {9 * 6, 0x00616000 + 32 * 12}};
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(run.calls[index].function, kDraw);
        EXPECT_EQ(run.calls[index].args[0], kGearModel);
        EXPECT_EQ(run.calls[index].watched, ranges[index]);
    }
    EXPECT_EQ(run.resumePc, 0x00424C44u);
    EXPECT_EQ(rig.runtime.statistics.gearModelDraws, 1u);
    rig.Put(0x00617000 + 4, 0);  // another model's draw
    EXPECT_FALSE(rig.runtime.ExecuteGearModelDraw(rig.guest, nullptr, nullptr));
}

TEST(TopScreenItemsPageDrawTest, TheShortcutCursorAtRow3IsDrawnAtMinus39And149) {
    Rig rig;
    // The row comes from the runtime's own shortcut state. −1 means that no row has the cursor,
    // and the hook then declines.
    rig.runtime.shortcuts.cursor = 3;
    rig.Put(0x005067A8, kCursor);
    GuestRoutineDriver driver(rig.memory);
    const auto run = driver.RunGuestCalls(
        [&](GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
            return rig.runtime.ExecuteShortcutCursor(state, result, blocks);
        },
        0x00434B98, rig.guest);
    EXPECT_TRUE(run.faults.empty());
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].function, 0x00446E98u);
    EXPECT_EQ(run.calls[1].function, 0x002F7AF4u);
    EXPECT_EQ(run.calls[1].args[0], kCursor);
    // The position is passed in the float registers s0 and s1, so it is read from there and not
    // from the integer arguments.
    EXPECT_EQ(run.calls[1].s, (std::array<std::uint32_t, 2>{Bits(-39.0f), Bits(149.0f)}));
    // This hook lowers the stack by 32 bytes, not by the 288 of the item page hook.
    EXPECT_EQ(run.calls[1].sp, kSp - 32);
    EXPECT_EQ(run.resumePc, 0x00434BA4u);
    rig.runtime.shortcuts.cursor = -1;
    EXPECT_FALSE(rig.runtime.ExecuteShortcutCursor(rig.guest, nullptr, nullptr));
}

TEST(TopScreenItemsPageDrawTest, TheInsetQuadSpansTheColumnOnAShownPageAndCollapsesOnAHiddenOne) {
    for (const std::uint32_t mode : {2u, 0u}) {
        SCOPED_TRACE(mode);
        Rig rig;
        rig.Put(0x0050672C, mode);
        rig.Put(0x0050671C, kInset);
        rig.Put(kInset, 4);
        // Width and height of the texture in texels. The texture coordinates below are divided by
        // them.
        rig.PutF(kInset + 4, 128.0f);
        rig.PutF(kInset + 8, 256.0f);
        rig.Put(kInset + 12, kInsetPositions);
        rig.Put(kInset + 20, kInsetUvs);
        rig.runtime.UpdateItemsInset();
        for (std::uint32_t vertex = 0; vertex < 4; ++vertex) {
            // Bit 0 of the vertex number selects the right edge and bit 1 the lower one.
            const bool right = (vertex & 1) != 0;
            const float row = static_cast<float>((vertex / 2) * 200);
            // The inset is quad 2 of the buffer: 2 × 48 = 96 bytes into the positions and 2 × 32 =
            // 64 into the texture coordinates.
            const std::uint32_t at = kInsetPositions + 96 + 12 * vertex;
            // A shown page gets x from −44 to 56 and y from 0 to 200. On a hidden page all four
            // vertices meet at (−44, 0), so the quad has no area and draws nothing.
            EXPECT_EQ(rig.Get(at), Bits(right && mode != 0 ? 56.0f : -44.0f));
            EXPECT_EQ(rig.Get(at + 4), Bits(mode != 0 ? row : 0.0f));
            EXPECT_EQ(rig.Get(at + 8), 0u);
            // The texture coordinates do not depend on the mode. They cover 100 × 200 texels, one
            // per unit of the quad; v runs downwards from 1 at the top to 56 / 256 = 0.21875.
            EXPECT_EQ(rig.Get(kInsetUvs + 64 + 8 * vertex), Bits((right ? 99.0f : -1.0f) / 128.0f));
            EXPECT_EQ(rig.Get(kInsetUvs + 68 + 8 * vertex), Bits((256.0f - row) / 256.0f));
        }
        EXPECT_EQ(rig.runtime.statistics.insetUpdates, 1u);
        if (mode == 0) {
            rig.runtime.itemsPageActive = true;
            EXPECT_FALSE(rig.runtime.ExecuteItemsDraw(rig.guest, nullptr, nullptr));
        }
        // A buffer the inset cannot take: zero height, or positions not writable for the whole quad.
        rig.PutF(kInset + 8, 0.0f);
        EXPECT_THROW(rig.runtime.UpdateItemsInset(), std::runtime_error);
        rig.PutF(kInset + 8, 256.0f);
        // This address is itself mapped, but the quad starts 96 bytes on at 0x00620020, past the
        // region's end at 0x00620000.
        rig.Put(kInset + 12, 0x0061FFC0);
        EXPECT_THROW(rig.runtime.UpdateItemsInset(), std::runtime_error);
    }
}

TEST(TopScreenItemsPageDrawTest, TraceLinesPrintForEveryTwentiethDrawWithTheirExactFormat) {
    WEXOR_REQUIRE_ISOLATED("game_topscreen_items_trace");
    Rig rig;
    rig.Put(0x00506758, 1);
    rig.Put(0x0050671C, kInset);
    rig.Put(kInset + 12, kInsetPositions);
    rig.PutF(kInsetPositions, 12.5f);
    // The x of the inset's first two vertices. Their difference, 56 − (−44), is the base_inset_w
    // of 100 in the line below.
    rig.PutF(kInsetPositions + 96, -44.0f);
    rig.PutF(kInsetPositions + 108, 56.0f);
    // These three words come back in the trace as cursor_col, cursor_row and selection.
    rig.Put(0x00506770, 3);
    rig.Put(0x00506774, 1);
    rig.Put(0x0050674C, 9);
    rig.Model(kGearModel, 0x00615000, 0x00616000, 41);
    rig.Put(0x00504484, 2);
    rig.Put(0x00504470, kGearModel);
    rig.guest.r[4] = 0x00617000;
    rig.Put(0x00617000 + 4, kGearModel);
    GuestRoutineDriver driver(rig.memory);
    ::testing::internal::CaptureStderr();
    // 22 draws are enough to see draws 1 and 21 print and the ones between and after them stay
    // silent.
    for (int draw = 0; draw < 22; ++draw) {
        // The flag is cleared by the draw, so it has to be set again on each pass. r4 needs no
        // such care, as the item page hook restores the registers.
        rig.runtime.itemsPageActive = true;
        rig.runtime.pageObserved = true;
        driver.RunGuestCalls([&](GuestState& state, ExecutionResult* result,
                                 std::uint32_t* blocks) { return rig.runtime.ExecuteItemsDraw(state, result, blocks); },
                             0x0041EE74, rig.guest);
        driver.RunGuestCalls(
            [&](GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
                return rig.runtime.ExecuteGearModelDraw(state, result, blocks);
            },
            0x00424C34, rig.guest);
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const std::string items =
        "buffer=0060E000 positions=0060F000 selected=00000000 grid_x=12.50 inset_x=-44.00 "
        "base_inset_w=100.00 selected_inset_w=0.00 updates=0 cursor_col=3 cursor_row=1 "
        "selection=9 inset_target=-44,0,100,200\n";
    const std::string gear = " model=00611000 ranges=0+25,28+2,32+9\n";
    // Comparing the whole output also proves that nothing else is printed, and that the item line
    // comes before the gear line of the same draw.
    EXPECT_EQ(printed, "SS3_ITEMS draw=1 " + items + "SS3_GEAR draw=1" + gear + "SS3_ITEMS draw=21 " + items +
                           "SS3_GEAR draw=21" + gear);
}

}  // namespace
