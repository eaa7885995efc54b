// The wide item page redraw: the guest call sequences that replace the game's item page, gear model and
// shortcut cursor draws, the per-update rewrite of the page's inset quad, and the optional trace lines.
// The item page is drawn under projections of its own, shifted so that it leaves room for the shortcut
// column; whatever lies left of x 256 (the column's side) is drawn 4 units further left.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegSp;

namespace {

constexpr const char* kReadFailure = "SingleScreen Items cannot read native draw state";

constexpr std::uint32_t kRenderContext = 0x005C58D8;
// From here to kItemCursor1 the addresses hold words that are read anew when a draw or update
// needs them, so no object pointer is kept from one draw to the next.
constexpr std::uint32_t kFrameMesh = 0x00506714;
constexpr std::uint32_t kBackground = 0x00506718;
constexpr std::uint32_t kInsetRecord = 0x0050671C;
constexpr std::uint32_t kSecondCursor = 0x00506720;
constexpr std::uint32_t kSelectionCursor = 0x00506724;
constexpr std::uint32_t kPlainObjectA = 0x00506728;
constexpr std::uint32_t kItemPageMode = 0x0050672C;
constexpr std::uint32_t kItemSubMode = 0x00506730;
constexpr std::uint32_t kAssignmentGroup0 = 0x00506734;
constexpr std::uint32_t kPlainObjectC = 0x00506738;
constexpr std::uint32_t kAssignmentGroup1 = 0x0050673C;
constexpr std::uint32_t kAssignmentGroup2 = 0x00506740;
constexpr std::uint32_t kPlainObjectB = 0x00506744;
constexpr std::uint32_t kSelection = 0x0050674C;
constexpr std::uint32_t kSubScreenOpen = 0x00506758;
constexpr std::uint32_t kItemColumn = 0x00506770;
constexpr std::uint32_t kItemRow = 0x00506774;
constexpr std::uint32_t kAssignmentCountdown = 0x0050677C;
constexpr std::uint32_t kItemCursor0 = 0x005067A8;
constexpr std::uint32_t kItemCursor1 = 0x005067AC;
constexpr std::array<std::uint32_t, 3> kSelectionFlags = {0x0055B62C, 0x0055B630, 0x0055B634};
constexpr std::uint32_t kGameContext = 0x005043E0;
constexpr std::uint32_t kGearPageMode = 0x00504484;
constexpr std::uint32_t kGearModel = 0x00504470;
constexpr std::uint32_t kTracedObject = 0x005066F8;

// The game's functions the sequences call.
constexpr std::uint32_t kBeginProjection = 0x0032471C;
constexpr std::uint32_t kSetProjection = 0x003246EC;
constexpr std::uint32_t kSetView = 0x003246BC;
constexpr std::uint32_t kFlushProjection = 0x002F9C74;
constexpr std::uint32_t kDrawObject = 0x002FB934;
constexpr std::uint32_t kDrawObjectB = 0x00441FEC;
constexpr std::uint32_t kDrawAssignments = 0x002F780C;
constexpr std::uint32_t kDrawAssignmentSlot = 0x002F78A0;
constexpr std::uint32_t kShortcutCursorPrepare = 0x00446E98;
constexpr std::uint32_t kDrawCursorAt = 0x002F7AF4;

// Four matrices of 64 bytes at offsets 32, 96, 160 and 224 end exactly at 288.
constexpr std::uint32_t kItemsDrawReserve = 288;
constexpr std::uint32_t kGearModelResumePc = 0x00424C44;
constexpr std::uint32_t kShortcutCursorResumePc = 0x00434BA4;

constexpr float kLeftPart = 256.0f;
constexpr float kLeftShift = 4.0f;
// Divided by 6 indices per quad this is at most 65536 quads, which bounds the loop over a count
// read from guest memory.
constexpr std::uint32_t kMaxAssignmentIndices = 393221;
// The slot pointers start at offset 12 of a group and the slot count sits at 548, so (548 - 12) /
// 4 = 134 pointers fit between them.
constexpr std::int32_t kMaxAssignmentSlots = 134;

// Adds in 64 bits so that an offset running past the guest's address space throws instead of
// wrapping round to a low address.
std::uint32_t At(std::uint32_t base, std::uint64_t offset, const char* failure) {
    const std::uint64_t sum = static_cast<std::uint64_t>(base) + offset;
    if (sum > 0xFFFFFFFFu) {
        throw std::runtime_error(failure);
    }
    return static_cast<std::uint32_t>(sum);
}

bool Aligned(std::uint32_t pointer) {
    return (pointer & 3) == 0;
}

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Read once per run: the switch is a diagnostic of the whole run, not of a draw.
bool TraceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("KESTROWE_TOPSCREEN_ITEMS_TRACE");
        return value != nullptr && value[0] == '1';
    }();
    return enabled;
}

// Traces draws 0, 20, 40 and so on up to 140, so a counter yields at most eight lines.
bool TracedDraw(std::uint64_t count) {
    return TraceEnabled() && count < 160 && count % 20 == 0;
}

}  // namespace

// A translation of 0 asks for the identity matrix, used as the view; any other value is the bit
// pattern of a float. The projection crosses the axes, taking one output from y and the other from
// x. With 0.6, x -80 maps to 1 and x 320 to -1. Using 0.58 instead has the same effect as adding 4
// to x, which is kLeftShift.
void TopScreenWideItemsRuntime::WriteProjection(std::uint32_t address, std::uint32_t translation) {
    constexpr const char* kFailure = "SingleScreen Items matrices cannot be written";
    std::array<std::uint32_t, 16> words{};
    if (translation != 0) {
        words = {0,           Bits(-0.008333334f), 0,           Bits(1.0f), Bits(-0.005f),
                 Bits(-0.0f), Bits(-0.0f),         translation, 0,          0,
                 Bits(0.5f),  Bits(-0.5f),         0,           0,          0,
                 Bits(1.0f)};
    } else {
        for (std::uint32_t index = 0; index < 4; ++index) {
            // Steps of 5 walk the diagonal: words 0, 5, 10 and 15.
            words[index * 5] = Bits(1.0f);
        }
    }
    // The whole block is tested first, so a bad address does not leave half a matrix behind.
    if (!mMemory->IsWritable(address, sizeof(words))) {
        throw std::runtime_error(kFailure);
    }
    for (std::uint32_t index = 0; index < words.size(); ++index) {
        Write32(address + 4 * index, words[index], kFailure);
    }
}

// Queues the four calls that switch projection; nothing changes until the sequence is stepped. The
// matrices must therefore stay in place until the last call that names them has run.
void TopScreenWideItemsRuntime::AppendProjection(Sequence& sequence, std::uint32_t projection, std::uint32_t view) {
    AppendCall(sequence, kBeginProjection, {kRenderContext, 0, 0, 0});
    AppendCall(sequence, kSetProjection, {kRenderContext, projection, view, 0});
    AppendCall(sequence, kSetView, {kRenderContext, view, 0, 0});
    AppendCall(sequence, kFlushProjection, {kRenderContext, 0, 0, 0});
}

// Returns false to leave the draw to the game. The first call builds the whole sequence, and as
// long as it is not idle later calls just step it onward.
bool TopScreenWideItemsRuntime::ExecuteItemsDraw(GuestState& guest, ExecutionResult* result, std::uint32_t* blocks) {
    if (itemsDraw.Idle()) {
        if (!itemsPageActive) {
            return false;
        }
        pageProjected = false;
        // Cleared before the mode is tested, so one activation of the page leads to at most one
        // redraw.
        itemsPageActive = false;
        if (ReadWord(kItemPageMode) == 0) {
            return false;
        }
        try {
            Begin(itemsDraw, kTopScreenItemsDrawHookPc, guest, kItemsDrawReserve);
            TraceItemsState();
            // The scratch area lies below the stack pointer by the same amount that Begin was
            // given.
            BuildItemsSequence(itemsDraw, guest.r[kRegSp] - kItemsDrawReserve);
            ReadShortcutDrawState();
            ++statistics.itemPageDraws;
        } catch (...) {
            // A failure while building empties the sequence; otherwise the next call would find it
            // busy and step through a half-built list.
            itemsDraw = Sequence{};
            throw;
        }
    }
    return Step(itemsDraw, guest, result, blocks);
}

// Queues the page from back to front. Guest state is read here, at build time, so positions and
// visibility are those of this moment and not of the moment each call runs. Both ways out leave
// projection B set, after drawing under A.
void TopScreenWideItemsRuntime::BuildItemsSequence(Sequence& sequence, std::uint32_t scratch) {
    const std::uint32_t projectionA = At(scratch, 32, kReadFailure);
    const std::uint32_t projectionB = At(scratch, 96, kReadFailure);
    const std::uint32_t projectionL = At(scratch, 160, kReadFailure);
    const std::uint32_t view = At(scratch, 224, kReadFailure);
    WriteProjection(projectionA, Bits(0.6f));
    WriteProjection(projectionB, Bits(0.8f));
    WriteProjection(projectionL, Bits(0.58f));
    WriteProjection(view, 0);
    AppendProjection(sequence, projectionA, view);

    const std::uint32_t background = ReadWord(kBackground);
    // The background is drawn in ranges of quads so that each can move by its own amount: 0 to 1,
    // 2, 6 to 11, 12 to 24 and 28 to 36. Quads 3 to 5 and 25 to 27 are left out.
    AppendRange(sequence, background, 0, 2, kLeftShift, 0.0f);
    const std::uint32_t frame = ReadWord(kFrameMesh);
    if (frame != 0) {
        const std::uint32_t stream = ReadWord(At(frame, 292, kReadFailure));
        // The mesh has four stream pointers from offset 416; an index above 3 counts as no
        // vertices and the inner quad is skipped.
        const std::uint32_t vertices = stream <= 3 ? ReadWord(At(frame, 416 + 4ull * stream, kReadFailure)) : 0;
        if (vertices != 0) {
            // Vertices are 12 bytes, so offsets 96 and 108 are the x of vertices 8 and 9, the
            // first two of quad 2.
            const float x9 = ReadScalar(At(vertices, 108, kReadFailure));
            const float x8 = ReadScalar(At(vertices, 96, kReadFailure));
            // A quad one unit wide or less is collapsed and not worth drawing.
            if (x9 - x8 > 1.0f) {
                // The frame's inner quad, moved to where the wide grid starts.
                const float x0 = ReadScalar(vertices);
                const float y0 = ReadScalar(At(vertices, 4, kReadFailure));
                const float y8 = ReadScalar(At(vertices, 100, kReadFailure));
                // Adding this to the quad puts vertex 8 at x0 - 44 and on the same y as vertex 0.
                // With x0 10 and x8 -44 the shift is 10.
                AppendRange(sequence, background, 2, 1, x0 + 4.0f - 48.0f - x8, y0 - y8);
            }
        }
    }
    AppendRange(sequence, background, 6, 6, -40.0f, 0.0f);
    AppendRange(sequence, background, 12, 13, 0.0f, 0.0f);
    AppendRange(sequence, background, 28, 9, -40.0f, 0.0f);
    // With a sub-screen open just the background is drawn, yet projection B still has to be set
    // before leaving.
    if (ReadWord(kSubScreenOpen) != 0) {
        AppendProjection(sequence, projectionB, view);
        return;
    }
    // Asking has a side effect, the countdown below, so it is done once per build and not at all
    // under a sub-screen.
    if (AssignmentGroupVisible()) {
        AppendAssignments(sequence, ReadWord(kAssignmentGroup0));
    }
    AppendCursor(sequence, ReadWord(kItemCursor0), false, projectionL, projectionA, view);
    AppendCursor(sequence, ReadWord(kItemCursor1), false, projectionL, projectionA, view);
    AppendCall(sequence, kDrawObject, {ReadWord(kPlainObjectA), 0, 0, 0});
    AppendCall(sequence, kDrawObjectB, {ReadWord(kPlainObjectB), 0, 0, 0});
    AppendCall(sequence, kDrawAssignments, {ReadWord(kPlainObjectC), 0, 0, 0});
    AppendAssignments(sequence, ReadWord(kAssignmentGroup1));
    AppendAssignments(sequence, ReadWord(kAssignmentGroup2));
    bool selectionShown = false;
    for (const std::uint32_t flag : kSelectionFlags) {
        // The read stands on the left of the ||, so each of the three flags is read even after one
        // has matched.
        selectionShown = ReadWord(flag) == 1 || selectionShown;
    }
    if (selectionShown) {
        AppendCursor(sequence, ReadWord(kSelectionCursor), true, projectionL, projectionA, view);
    }
    if (ReadWord(kItemSubMode) >= 2) {
        AppendCall(sequence, kDrawObject, {ReadWord(kSecondCursor), 0, 0, 0});
    }
    AppendProjection(sequence, projectionB, view);
}

// Draws one cursor, under projection L if it is on the left part. Projection A is put back
// afterwards because the calls that follow rely on it.
void TopScreenWideItemsRuntime::AppendCursor(Sequence& sequence, std::uint32_t cursor, bool selection,
                                             std::uint32_t projectionL, std::uint32_t projectionA, std::uint32_t view) {
    if (cursor == 0) {
        return;
    }
    const bool left = ResolveCursorProjection(cursor, selection);
    if (left) {
        AppendProjection(sequence, projectionL, view);
    }
    AppendCall(sequence, kDrawObject, {cursor, 0, 0, 0});
    if (left) {
        AppendProjection(sequence, projectionA, view);
        ++statistics.cursorProjections;
    }
}

// Tells whether a cursor lies left of x 256. An ordinary cursor is judged by the first x of its
// vertex stream, and one without a stream counts as not left.
bool TopScreenWideItemsRuntime::ResolveCursorProjection(std::uint32_t cursor, bool selection) {
    if (!selection) {
        std::uint32_t stream = 0;
        if (!ResolveStream(*mMemory, cursor, 4, &stream)) {
            throw std::runtime_error("SingleScreen Items cannot read icon positions");
        }
        return stream != 0 && ReadScalar(stream) < kLeftPart;
    }
    const float x = ReadScalar(At(cursor, 24, kReadFailure));
    // The selection's own x is used while it is on the screen. Anything else, NaN included, falls
    // through to the corners of its frame.
    if (x >= 0.0f && x < 390.0f) {
        return x < kLeftPart;
    }
    constexpr const char* kFailure = "SingleScreen Items cannot read selection positions";
    std::uint32_t stream = 0;
    if (!ResolveStream(*mMemory, cursor, 4, &stream)) {
        throw std::runtime_error(kFailure);
    }
    if (stream == 0) {
        return false;
    }
    // The first corner of the selection frame that lies on the screen.
    for (const std::uint32_t offset : {0u, 48u, 96u, 144u}) {
        const float corner = std::bit_cast<float>(Read32(At(stream, offset, kFailure), kFailure));
        // The first corner below 390 settles it, even a negative one: 400 then 120 gives true, 400
        // then -20 gives false without looking further.
        if (corner < 390.0f) {
            return corner >= 0.0f && corner < kLeftPart;
        }
    }
    return false;
}

// Works out the answer once per page key and repeats it while the key stays the same. Without a
// game context the key is -1.
bool TopScreenWideItemsRuntime::AssignmentGroupVisible() {
    const std::uint32_t context = ReadWord(kGameContext);
    const auto key = context != 0 ? static_cast<std::int32_t>(ReadWord(At(context, 248, kReadFailure))) : -1;
    if (key == lastGroupKey) {
        return countdownSeen == 0;
    }
    // The game counts the widgets' delay down once per page key; a redraw must not speed it up.
    lastGroupKey = key;
    const auto countdown = static_cast<std::int32_t>(ReadWord(kAssignmentCountdown));
    // The value before the decrement is kept. From a countdown of 2, the first two keys see 2 and
    // 1 and hide the group, and the third sees 0 and shows it.
    countdownSeen = countdown;
    if (countdown > 0) {
        Write32(kAssignmentCountdown, static_cast<std::uint32_t>(countdown - 1),
                "SingleScreen Items cannot update assignment countdown");
    }
    return countdown == 0;
}

void TopScreenWideItemsRuntime::AppendAssignments(Sequence& sequence, std::uint32_t group) {
    if (group == 0) {
        return;
    }
    const std::uint32_t model = ReadWord(At(group, 8, kReadFailure));
    const std::uint32_t kind = ReadWord(At(group, 1064, kReadFailure));
    std::uint32_t positions = 0;
    if (!ResolveStream(*mMemory, group, 8, &positions)) {
        throw std::runtime_error("SingleScreen Items cannot read assignment positions");
    }
    // Without a model or positions the group cannot be split by side, so the game's own call draws
    // it whole; kind 7 takes the same path.
    if (model == 0 || positions == 0 || kind == 7) {
        AppendCall(sequence, kDrawAssignments, {group, 0, 0, 0});
        return;
    }
    const std::uint32_t indices = ReadWord(At(model, 372, kReadFailure));
    if (indices > kMaxAssignmentIndices) {
        throw std::runtime_error("SingleScreen Items assignment index count is invalid");
    }
    const std::uint32_t quads = indices / 6;
    // Four vertices of 12 bytes make 48 per quad, and the x of the first one decides the side for
    // the whole quad.
    const auto quadX = [&](std::uint32_t quad) { return ReadScalar(At(positions, 48ull * quad, kReadFailure)); };
    // Runs of quads on one side of x 256, each drawn in one range call.
    for (std::uint32_t first = 0; first < quads;) {
        const bool left = quadX(first) < kLeftPart;
        std::uint32_t end = first + 1;
        while (end < quads && (quadX(end) < kLeftPart) == left) {
            ++end;
        }
        // Runs keep the quads in their order. With x values 40, 90, 300, 310 and 60 the ranges are
        // 0+2 shifted, 2+2 in place and 4+1 shifted.
        AppendRange(sequence, model, first, end - first, left ? kLeftShift : 0.0f, 0.0f);
        first = end;
    }
    // Kinds above 1 are finished with their quads; the slot objects below belong to kinds 0 and 1.
    if (kind > 1) {
        return;
    }
    const auto slots = static_cast<std::int32_t>(ReadWord(At(group, 548, kReadFailure)));
    // The count is signed: a negative one passes this test and the loop then runs zero times.
    if (slots > kMaxAssignmentSlots) {
        throw std::runtime_error("SingleScreen Items assignment slot count is invalid");
    }
    for (std::int32_t slot = 0; slot < slots; ++slot) {
        const auto index = static_cast<std::uint32_t>(slot);
        const std::uint32_t object = ReadWord(At(group, 12 + 4ull * index, kReadFailure));
        constexpr const char* kVisibilityFailure = "SingleScreen Items cannot read assignment visibility";
        const std::uint32_t visible = Read8(At(group, 1076ull + index, kVisibilityFailure), kVisibilityFailure);
        if (object == 0 || visible == 0) {
            continue;
        }
        Call call;
        call.pc = kDrawAssignmentSlot;
        call.r = {object, 0, 0, 0};
        // A misaligned object is still passed to the game's call, but its fields are not read and
        // it is not shifted.
        if (Aligned(object)) {
            const std::uint32_t record = ReadWord(At(object, 8, kReadFailure));
            const std::uint32_t drawModel = ReadWord(At(object, 16, kReadFailure));
            const std::uint32_t stream = record != 0 ? ReadWord(At(record, 12, kReadFailure)) : 0;
            if (drawModel != 0 && stream != 0) {
                // The first 32 slots at most go by the x of the quad with the same number, so a
                // slot moves together with its quad. Later slots use the start of their own
                // stream.
                const float x = index < std::min<std::uint32_t>(quads, 32) ? quadX(index) : ReadScalar(stream);
                if (x < kLeftPart) {
                    call.model = drawModel;  // the slot's matrix shifted, its whole model drawn
                    call.dx = kLeftShift;
                }
            }
        }
        sequence.calls.push_back(call);
    }
}

// Redraws the gear model without some of its quads. Other models drawn through the same hook are
// recognised by comparing the model at r4 + 4 and left to the game.
bool TopScreenWideItemsRuntime::ExecuteGearModelDraw(GuestState& guest, ExecutionResult* result,
                                                     std::uint32_t* blocks) {
    if (gearModel.Idle()) {
        if (!pageObserved || ReadWord(kGearPageMode) == 0) {
            return false;
        }
        const std::uint32_t model = ReadWord(kGearModel);
        if (model == 0 || ReadWord(At(guest.r[4], 4, kReadFailure)) != model) {
            return false;
        }
        try {
            Begin(gearModel, kTopScreenGearModelHookPc, guest, kItemsDrawReserve);
            gearModel.resumePc = kGearModelResumePc;
            // Quads 0 to 24, 28 to 29 and 32 to 40 are drawn in place; 25 to 27 and 30 to 31 are
            // left out.
            AppendRange(gearModel, model, 0, 25, 0.0f, 0.0f);
            AppendRange(gearModel, model, 28, 2, 0.0f, 0.0f);
            AppendRange(gearModel, model, 32, 9, 0.0f, 0.0f);
        } catch (...) {
            gearModel = Sequence{};
            throw;
        }
        // Tested before the counter goes up, which is why the line prints the count plus one.
        if (TracedDraw(statistics.gearModelDraws)) {
            std::fprintf(stderr, "SS3_GEAR draw=%llu model=%08X ranges=0+25,28+2,32+9\n",
                         static_cast<unsigned long long>(statistics.gearModelDraws + 1), model);
        }
        ++statistics.gearModelDraws;
    }
    return Step(gearModel, guest, result, blocks);
}

// Steps in when the shortcut column holds the cursor, which a row of 0 or more says, and the item
// page is in mode 2. The prepare call is queued even when there is no cursor object to draw.
bool TopScreenWideItemsRuntime::ExecuteShortcutCursor(GuestState& guest, ExecutionResult* result,
                                                      std::uint32_t* blocks) {
    if (shortcutCursor.Idle()) {
        if (shortcuts.cursor < 0 || ReadWord(kItemPageMode) != 2) {
            return false;
        }
        try {
            Begin(shortcutCursor, kTopScreenShortcutCursorHookPc, guest, 32);
            shortcutCursor.resumePc = kShortcutCursorResumePc;
            AppendCall(shortcutCursor, kShortcutCursorPrepare, {0, 0, 0, 0});
            const std::uint32_t cursor = ReadWord(kItemCursor0);
            if (cursor != 0) {
                // The game's cursor drawn on the column's row.
                Call call;
                call.pc = kDrawCursorAt;
                call.r = {cursor, 0, 0, 0};
                call.hasFloatArgs = true;
                call.s0 = -39.0f;
                // Rows are 48 units apart starting at 5, so row 2 is drawn at y 101.
                call.s1 = static_cast<float>(shortcuts.cursor * 48 + 5);
                shortcutCursor.calls.push_back(call);
            }
        } catch (...) {
            shortcutCursor = Sequence{};
            throw;
        }
    }
    return Step(shortcutCursor, guest, result, blocks);
}

// Rewrites the third quad of the inset record, vertices 8 to 11, to its wide place or to nothing.
// The new values are fixed and not added to the old ones, so running it on every update does not
// make the quad drift.
void TopScreenWideItemsRuntime::UpdateItemsInset() {
    const std::uint32_t record = ReadWord(kInsetRecord);
    // The first word must be at least 3, since the third quad is the one written.
    if (record == 0 || !Aligned(record) || ReadWord(record) < 3) {
        return;
    }
    const std::uint32_t positions = ReadWord(At(record, 12, kReadFailure));
    const std::uint32_t uvs = ReadWord(At(record, 20, kReadFailure));
    const float width = ReadScalar(At(record, 4, kReadFailure));
    const float height = ReadScalar(At(record, 8, kReadFailure));
    const auto buffer = [](std::uint32_t pointer) { return pointer != 0 && Aligned(pointer); };
    const auto extent = [](float value) { return std::isfinite(value) && value > 0.0f; };
    // Twelve vertices take 144 bytes of positions and 96 of texture coordinates. Both ranges are
    // tested before the first write, so a bad buffer does not end up half updated. The extents
    // must be above 0 because they divide below.
    if (!buffer(positions) || !buffer(uvs) || !extent(width) || !extent(height) ||
        !mMemory->IsWritable(positions, 144) || !mMemory->IsWritable(uvs, 96)) {
        throw std::runtime_error("SingleScreen Items inset buffer is invalid");
    }
    const bool shown = ReadWord(kItemPageMode) != 0;
    constexpr const char* kFailure = "SingleScreen Items cannot update its inset";
    for (std::uint32_t vertex = 0; vertex < 4; ++vertex) {
        // Bit 0 of the vertex number picks the right side and bit 1 the row at 200, giving corners
        // in the order top left, top right, bottom left, bottom right.
        const bool right = (vertex & 1) != 0;
        const float row = static_cast<float>((vertex / 2) * 200);
        const std::uint32_t position = positions + 96 + 12 * vertex;
        // Shown, the quad spans x -44 to 56 and y 0 to 200. Hidden, all four corners fall on (-44,
        // 0), so it covers no area.
        Write32(position, Bits(right && shown ? 56.0f : -44.0f), kFailure);
        Write32(position + 4, Bits(shown ? row : 0.0f), kFailure);
        Write32(position + 8, 0, kFailure);
        const std::uint32_t uv = uvs + 64 + 8 * vertex;
        // One unit maps to one texel: u runs from -1 to 99 over the 100 units of width. These are
        // written even while the quad is hidden.
        Write32(uv, Bits((right ? 99.0f : -1.0f) / width), kFailure);
        // v runs downward from 1: with a height of 256 the row at 200 gets 56 / 256 = 0.21875.
        Write32(uv + 4, Bits((height - row) / height), kFailure);
    }
    ++statistics.insetUpdates;
}

// Runs before the page is built and before the draw is counted, so the number printed is the count
// plus one. Values whose buffer is missing are printed as 0.
void TopScreenWideItemsRuntime::TraceItemsState() {
    if (!TracedDraw(statistics.itemPageDraws)) {
        return;
    }
    const std::uint32_t record = ReadWord(kInsetRecord);
    const std::uint32_t positions = record != 0 ? ReadWord(At(record, 12, kReadFailure)) : 0;
    std::uint32_t selected = 0;
    // Unlike the inset record, this object is passed by its address directly and not through a
    // pointer stored there.
    if (!ResolveStream(*mMemory, kTracedObject, 32, &selected)) {
        throw std::runtime_error(kReadFailure);
    }
    float gridX = 0.0f;
    float insetX = 0.0f;
    float baseInsetWidth = 0.0f;
    if (positions != 0) {
        gridX = ReadScalar(positions);
        insetX = ReadScalar(At(positions, 96, kReadFailure));
        // Vertex 9 minus vertex 8: 100 while the inset is shown and 0 when UpdateItemsInset has
        // collapsed it.
        baseInsetWidth = ReadScalar(At(positions, 108, kReadFailure)) - insetX;
    }
    float selectedInsetWidth = 0.0f;
    if (selected != 0) {
        selectedInsetWidth = ReadScalar(At(selected, 108, kReadFailure)) - ReadScalar(At(selected, 96, kReadFailure));
    }
    std::fprintf(stderr,
                 "SS3_ITEMS draw=%llu buffer=%08X positions=%08X selected=%08X grid_x=%.2f inset_x=%.2f "
                 "base_inset_w=%.2f selected_inset_w=%.2f updates=%llu cursor_col=%u cursor_row=%u selection=%u "
                 "inset_target=-44,0,100,200\n",
                 static_cast<unsigned long long>(statistics.itemPageDraws + 1), record, positions, selected,
                 static_cast<double>(gridX), static_cast<double>(insetX), static_cast<double>(baseInsetWidth),
                 static_cast<double>(selectedInsetWidth), static_cast<unsigned long long>(statistics.insetUpdates),
                 ReadWord(kItemColumn), ReadWord(kItemRow), ReadWord(kSelection));
}

}  // namespace WexorNativeGame
