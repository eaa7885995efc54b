// A write failing after a good preflight, injected into each pause operation that writes guest memory
// (the touch coordinates, reconcile and hide, the two fades, the alternate renderers): the operation stops
// at that write with its own message, and what it wrote before stays written (only the pause child
// suppression undoes its writes, tested with it). Also the controller fade's field preflight, which writes
// nothing.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenAlternateRenderers.h"
#include "game/topscreen/pause/TopScreenPauseController.h"
#include "game/topscreen/pause/TopScreenRendererVisibility.h"
#include "game/topscreen/pause/TopScreenTouchCoordinateSuppression.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/FailingWriteMemory.h"

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorTestSupport::FailingWriteMemory;

constexpr std::uint32_t kController = 0x00700000;
constexpr std::uint32_t kRenderers = 0x00600000;  // renderer k at kRenderers + 0x1000 k
constexpr std::uint32_t kBlocks = 0x00620000;     // colour block k at kBlocks + 0x100 k

constexpr std::uint32_t Renderer(std::uint32_t index) {
    return kRenderers + 0x1000 * index;
}
constexpr std::uint32_t Block(std::uint32_t index) {
    return kBlocks + 0x100 * index;
}
// The 256 owner words fill +0x6F8 to +0xAF7, and the renderer slots begin right behind them at
// +0xAF8. Slot 1's owner word falls on +0x6FC, the word the constructor uses for the terminal
// renderer, which is why the visible renderers sit in slots 2 and 3.
constexpr std::uint32_t OwnerSlot(std::uint32_t slot) {
    return kController + 0x6F8 + 4 * slot;
}

// The game's records these operations touch: the Game Over controller (word 0x005C588C) with renderers 2
// and 3 visible in slots 2 and 3 whose owner slots are free, and terminal renderer 15 with colour blocks 0
// and 1; the pause controller renderer 4 with colour blocks 2 and 3; alternate renderers 5 to 8, visible.
// `renderersWritable` false maps the renderer records read-only.
struct Guest {
    NativeA32Memory memory;

    explicit Guest(bool renderersWritable = true) {
        EXPECT_TRUE(memory.MapRegion({"globals", 0x00500000, 0x10000, true, false, {}}));
        // One region serves two users: the controller word at 0x005C588C and the four alternate
        // renderer words from 0x005C4CD4.
        EXPECT_TRUE(memory.MapRegion({"renderer words", 0x005C4000, 0x2000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"controller", kController, 0x1000, true, false, {}}));
        // 0x10000 bytes hold sixteen records of 0x1000, so renderer 15 is the last index that is
        // still mapped.
        EXPECT_TRUE(memory.MapRegion({"renderers", kRenderers, 0x10000, renderersWritable, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"blocks", kBlocks, 0x1000, true, false, {}}));
        Put32(0x005C588C, kController);
        Put32(kController + 0x6FC, Renderer(15));
        // Only the renderer word and the visibility byte are set here. The owner words keep their
        // initial zero, which counts as free, so a reconcile has exactly two owner words to write:
        // slot 2, then slot 3.
        for (const std::uint32_t slot : {2u, 3u}) {
            Put32(kController + 0xAF8 + 4 * slot, Renderer(slot));
            Put8(Renderer(slot) + 0x6C, 1);
        }
        Put8(Renderer(15) + 0x6C, 1);
        Put32(Renderer(15) + 0x64, Block(0));
        Put32(Renderer(15) + 0x68, Block(1));
        Put32(Renderer(4) + 0x5C4, Block(2));
        Put32(Renderer(4) + 0x5C8, Block(3));
        for (std::uint32_t index = 0; index < 4; ++index) {
            // Four consecutive words name the alternates: index 0 at 0x005C4CD4 leads to renderer
            // 5, index 3 at 0x005C4CE0 to renderer 8.
            Put32(0x005C4CD4 + 4 * index, Renderer(5 + index));
            Put8(Renderer(5 + index) + 0x6C, 1);
            Put32(Renderer(5 + index) + 0x80, std::bit_cast<std::uint32_t>(100.0f));
            Put32(Renderer(5 + index) + 0x84, std::bit_cast<std::uint32_t>(50.0f));
        }
    }
    // Host writes, which reach a read-only renderer region too.
    void Put32(std::uint32_t address, std::uint32_t value) {
        // Guest words are little-endian: 0x00700000 is stored as the bytes 00 00 70 00.
        const std::array<std::uint8_t, 4> bytes = {
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        EXPECT_TRUE(memory.WriteHostBytes(address, bytes));
    }
    void Put8(std::uint32_t address, std::uint8_t value) {
        EXPECT_TRUE(memory.WriteHostBytes(address, std::span<const std::uint8_t>(&value, 1)));
    }
    // What the guest memory holds where `write` went.
    std::uint32_t Holds(const FailingWriteMemory::Write& write) {
        std::uint8_t byte = 0;
        std::uint16_t half = 0;
        std::uint32_t word = 0xEEEEEEEE;
        switch (write.size) {
            case 1:
                return memory.Read8(write.address, &byte) ? byte : 0xEEEEEEEE;
            case 2:
                return memory.Read16(write.address, &half) ? half : 0xEEEEEEEE;
            default:
                memory.Read32(write.address, &word);
                return word;
        }
    }
};

// Each case runs twice, each time on a new Guest: first with one address refusing its write, then
// with none. The second run shows that the refused write alone made the first one fail.
TEST(TopScreenPauseWriteFailureTest, AWriteFailingAfterThePreflightIsReportedAndNotUndone) {
    using Operation = std::function<bool(FailingWriteMemory&, std::string*)>;
    struct Case {
        const char* name;
        // Guest address whose write is refused. It must be one that the operation really writes,
        // otherwise the first run would succeed.
        std::uint32_t failing;
        Operation operation;
        const char* message;
        std::size_t writes;  // writes tried, the failing one included
    };
    // The write counts pin the order of the steps. Reconcile and hide writes owner slot 2, owner
    // slot 3, then the terminal's visibility byte, so failing at slot 3 gives 2 tries and failing
    // at the terminal gives 3. In the renderer fade, the byte channels 0xA0, 0xA1 and 0xA2 give 3,
    // while the first float of the second colour block is only the tenth write.
    const Case cases[] = {
        {"touch coordinates", 0x0050BB3E,
         [](FailingWriteMemory& m, std::string* e) {
             return WexorNativeGame::ApplyTopScreenTouchCoordinateSuppression(m, e);
         },
         "cannot suppress TopScreen touch-coordinate state", 3},
        {"owner reconcile", OwnerSlot(3),
         [](FailingWriteMemory& m, std::string* e) {
             // The call needs somewhere to store the conflict flag. This case judges only the
             // result, the message and the writes, so the flag is dropped.
             bool conflict = false;
             return WexorNativeGame::ReconcileAndHideTopScreenRenderer(m, kController, true, &conflict, e);
         },
         "cannot reconcile TopScreen renderer owner", 2},
        {"terminal hiding", Renderer(15) + 0x6C,
         [](FailingWriteMemory& m, std::string* e) {
             bool conflict = false;
             return WexorNativeGame::ReconcileAndHideTopScreenRenderer(m, kController, true, &conflict, e);
         },
         "cannot hide TopScreen terminal renderer", 3},
        {"renderer byte fade", Renderer(15) + 0xA2,
         [](FailingWriteMemory& m, std::string* e) { return WexorNativeGame::ApplyTopScreenRendererFade(m, 1, e); },
         "cannot write TopScreen renderer byte fade", 3},
        {"renderer float fade", Block(1) + 0xF0,
         [](FailingWriteMemory& m, std::string* e) { return WexorNativeGame::ApplyTopScreenRendererFade(m, 1, e); },
         "cannot write TopScreen renderer float fade", 10},
        {"controller fade field", Renderer(4) + 0x108,
         [](FailingWriteMemory& m, std::string* e) {
             return WexorNativeGame::ApplyTopScreenPauseControllerFade(m, Renderer(4), 1, e);
         },
         "cannot write TopScreen controller fade field", 4},
        {"controller colour fade", Block(3) + 0xFC,
         [](FailingWriteMemory& m, std::string* e) {
             return WexorNativeGame::ApplyTopScreenPauseControllerFade(m, Renderer(4), 1, e);
         },
         "cannot write TopScreen controller color fade", 16},
        {"alternate position", Renderer(8) + 0x80,
         [](FailingWriteMemory& m, std::string* e) {
             WexorNativeGame::TopScreenPauseControllerState state;
             // Both outputs are scratch storage that ends with the lambda; what is under test is
             // the guest writes.
             std::array<std::uint32_t, 2> visible{};
             return WexorNativeGame::PrepareTopScreenPauseAlternateRenderers(m, &state, &visible, e);
         },
         "cannot prepare TopScreen alternate renderer", 3},
        {"alternate suppression", Renderer(7) + 0x6C,
         [](FailingWriteMemory& m, std::string* e) {
             WexorNativeGame::TopScreenAlternateRendererState state;
             // The result is held back so that the saved visibility can be checked before
             // returning. That check takes part in both runs, the failing and the passing one.
             const bool done = WexorNativeGame::BeginTopScreenAlternateRendererSuppression(m, &state, e);
             EXPECT_EQ(state.visibility, (std::array<std::uint8_t, 4>{1, 1, 1, 1}))
                 << "kept before the writes, so that the owner can put them back";
             return done;
         },
         "cannot suppress alternate renderer", 3},
        {"alternate restore", Renderer(6) + 0x6C,
         [](FailingWriteMemory& m, std::string* e) {
             // The value 2 differs from the 1 that Guest stores, so finding it in renderer 5
             // afterwards proves that the first restore write landed and stayed.
             return WexorNativeGame::EndTopScreenAlternateRendererSuppression(m, {{2, 2, 2, 2}}, e);
         },
         "cannot restore alternate renderer", 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Guest guest;
        // The wrapper stands between the operation and the guest memory and logs each write tried,
        // with address, size and value.
        FailingWriteMemory failing(guest.memory, test.failing);
        std::string error;
        EXPECT_FALSE(test.operation(failing, &error));
        EXPECT_EQ(error, test.message);
        // This must be an ASSERT: the next line calls back(), which needs a list that isn't empty.
        ASSERT_EQ(failing.writes.size(), test.writes) << "it stops at the failing write";
        EXPECT_EQ(failing.writes.back().address, test.failing);
        // The last entry is the refused write and is left out. Writing the bound as index + 1 also
        // avoids the wrap-around that size() - 1 would have on an empty list.
        for (std::size_t index = 0; index + 1 < failing.writes.size(); ++index) {
            // The comparison uses the final memory, so it relies on no operation writing one
            // address twice with different values.
            EXPECT_EQ(guest.Holds(failing.writes[index]), failing.writes[index].value) << "write " << index << " stays";
        }
        // The same operation with nothing failing goes through.
        Guest clean;
        // No operation here writes to address 0, so choosing it as the failing address lets each
        // write through.
        FailingWriteMemory passing(clean.memory, 0);
        EXPECT_TRUE(test.operation(passing, &error)) << error;
    }
}

TEST(TopScreenPauseWriteFailureTest, AFadeFieldThatIsNotWritableStopsTheControllerFadeBeforeAnyWrite) {
    Guest guest(false);
    // Holds the 0x10000 renderer bytes followed by the 0x1000 block bytes.
    std::vector<std::uint8_t> before(0x11000);
    ASSERT_TRUE(guest.memory.ReadBytes(kRenderers, std::span(before).subspan(0, 0x10000)));
    ASSERT_TRUE(guest.memory.ReadBytes(kBlocks, std::span(before).subspan(0x10000, 0x1000)));
    // The wrapper refuses nothing here. The failure has to come from the read-only renderer
    // region, and the wrapper only logs.
    FailingWriteMemory memory(guest.memory, 0);
    std::string error;
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenPauseControllerFade(memory, Renderer(4), 5, &error));
    // The word "preflight" separates this from "cannot write TopScreen controller fade field", the
    // message for a write that fails later.
    EXPECT_EQ(error, "cannot preflight TopScreen controller fade field");
    // The log covers writes that were tried, so an empty one is stricter than unchanged memory:
    // not even a refused write was sent to the read-only fields.
    EXPECT_TRUE(memory.writes.empty());
    std::vector<std::uint8_t> after(0x11000);
    ASSERT_TRUE(guest.memory.ReadBytes(kRenderers, std::span(after).subspan(0, 0x10000)));
    ASSERT_TRUE(guest.memory.ReadBytes(kBlocks, std::span(after).subspan(0x10000, 0x1000)));
    EXPECT_EQ(after, before);
}

}  // namespace
