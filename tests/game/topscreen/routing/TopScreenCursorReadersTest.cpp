// The cursor readers over a synthetic guest image: the item and gear cursors' boxes from their selected
// models' vertices, and the gear hold ring's centre from the game's slot tables.

#include "game/topscreen/routing/TopScreenCursorReaders.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::TopScreenItemsHintCursorBounds;
using WexorTestSupport::GuestImageBuilder;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// owner -> model (+4) -> stream (+4); the stream's index at +0x124 and its lanes at +0x1A0.
std::uint32_t BuildCursorOwner(GuestImageBuilder& image, const std::array<GuestImageBuilder::Quad, 4>& quads,
                               std::uint32_t index = 1) {
    // Builds the whole pointer chain that the readers follow and returns its head. The lane holds
    // four quads of four vertices with three floats each, so a quad takes 4 * 3 * 4 = 48 bytes and
    // the lane 192. The lane's pointer goes into the slot that the index selects: with the default
    // index 1 that is stream + 0x1A4, an address the failure table further down relies on. The
    // other slots are not written here.
    const std::uint32_t owner = image.Allocate(0x10);
    const std::uint32_t model = image.Allocate(0x10);
    const std::uint32_t stream = image.Allocate(0x200);
    const std::uint32_t lane = image.Allocate(192);
    image.Write32(owner + 4, model);
    image.Write32(model + 4, stream);
    image.Write32(stream + 0x124, index);
    image.Write32(stream + 0x1A0 + 4 * index, lane);
    for (std::uint32_t quad = 0; quad < 4; ++quad) {
        image.WriteQuad(lane + 48 * quad, quads[quad]);
    }
    return owner;
}

// A quad far right, at the other page's half, and thus never counted.
const GuestImageBuilder::Quad kOtherPage = GuestImageBuilder::RectQuad(400.0f, 0.0f, 10.0f, 10.0f);

// Both words are needed for the reader to look at the cursor at all: the value 2 in the first one
// selects the items page, and the second holds the head of the chain.
void SetItemsCursor(GuestImageBuilder& image, std::uint32_t owner) {
    image.Write32(0x0050672C, 2);
    image.Write32(0x005067A8, owner);
}

// Each box is the span of the vertices that count, with the canvas offset added to the centre but
// not to the width. In the first case the quads cover x 90 to 130 and y 40 to 80, so the centre is
// 110 + 84 = 194 and the width 40. A box without width counts as not found, and its numbers are
// then zero while the offset still reads 80. One NaN coordinate drops that vertex alone: the other
// three still span x 100 to 140.
TEST(TopScreenCursorReaders, TheItemsCursorBoxSpansItsQuadsOnThePagesHalf) {
    const struct {
        const char* name;
        std::array<GuestImageBuilder::Quad, 4> quads;
        bool found;
        float center, top, bottom, width, offset;
    } cases[] = {
        {"left part: offset 84",
         {GuestImageBuilder::RectQuad(100, 40, 30, 20), GuestImageBuilder::RectQuad(90, 50, 5, 30), kOtherPage,
          kOtherPage},
         true,
         110.0f + 84.0f,
         40.0f,
         80.0f,
         40.0f,
         84.0f},
        {"right part: offset 80",
         {GuestImageBuilder::RectQuad(300, 10, 20, 10), kOtherPage, kOtherPage, kOtherPage},
         true,
         310.0f + 80.0f,
         10.0f,
         20.0f,
         20.0f,
         80.0f},
        {"every quad at x 390 or more", {kOtherPage, kOtherPage, kOtherPage, kOtherPage}, false, 0, 0, 0, 0, 80.0f},
        {"degenerate",
         {GuestImageBuilder::RectQuad(100, 10, 0, 10), kOtherPage, kOtherPage, kOtherPage},
         false,
         0,
         0,
         0,
         0,
         80.0f},
        {"non-finite vertices skipped",
         {GuestImageBuilder::Quad{100, 10, 0, kNan, 10, 0, 100, 30, 0, 140, 30, 0}, kOtherPage, kOtherPage, kOtherPage},
         true,
         120.0f + 84.0f,
         10.0f,
         30.0f,
         40.0f,
         84.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuestImageBuilder image;
        SetItemsCursor(image, BuildCursorOwner(image, c.quads));
        TopScreenItemsHintCursorBounds bounds;
        // The centre and the error text start with leftovers, so the case also proves that a
        // successful read clears the text and overwrites the centre even when no box is found.
        bounds.center_x = 999.0f;
        std::string error = "stale";
        ASSERT_TRUE(WexorNativeGame::ReadTopScreenItemsHintCursorBounds(image.Memory(), &bounds, &error));
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(bounds.valid, c.found);
        EXPECT_FLOAT_EQ(bounds.center_x, c.center);
        EXPECT_FLOAT_EQ(bounds.top, c.top);
        EXPECT_FLOAT_EQ(bounds.bottom, c.bottom);
        EXPECT_FLOAT_EQ(bounds.width, c.width);
        EXPECT_FLOAT_EQ(bounds.canvas_offset_x, c.offset);
    }
}

// Two outcomes must stay apart. A link that is absent, misaligned or out of range is a normal
// state: the reader returns true with valid false and the caller shows nothing. A link that points
// to unreadable memory is a failure: the reader returns false and names the step.
TEST(TopScreenCursorReaders, MissingLinksFindNothingAndFailedReadsAreReported) {
    GuestImageBuilder image;
    TopScreenItemsHintCursorBounds bounds;
    std::string error;
    // No items page, or no cursor.
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenItemsHintCursorBounds(image.Memory(), &bounds, &error));
    EXPECT_FALSE(bounds.valid);
    image.Write32(0x0050672C, 2);
    image.Write32(0x005067A8, 0x08000002);  // misaligned
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenItemsHintCursorBounds(image.Memory(), &bounds, &error));
    EXPECT_FALSE(bounds.valid);

    // A model without a stream, a stream index above 3.
    const std::uint32_t owner =
        BuildCursorOwner(image, {GuestImageBuilder::RectQuad(100, 40, 30, 20), kOtherPage, kOtherPage, kOtherPage});
    SetItemsCursor(image, owner);
    const std::uint32_t model = image.Read32(owner + 4);
    const std::uint32_t stream = image.Read32(model + 4);
    image.Write32(stream + 0x124, 4);
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenItemsHintCursorBounds(image.Memory(), &bounds, &error));
    EXPECT_FALSE(bounds.valid);
    // With the index put back the same image yields a box, which shows that the index alone was
    // refused before, and gives the failures below an intact chain to break.
    image.Write32(stream + 0x124, 1);
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenItemsHintCursorBounds(image.Memory(), &bounds, &error));
    EXPECT_TRUE(bounds.valid);

    // Each row redirects one link to an address the image does not map, so the read after that
    // link fails. The first two rows share a message because the owner and the model are followed
    // in the same step; a bad stream shows up at its index, and a bad lane at the vertices.
    const struct {
        std::uint32_t address;
        std::uint32_t value;
        const char* message;
    } failures[] = {
        {0x005067A8, 0x20000000, "cannot read the native Items selected-model stream owner"},
        {owner + 4, 0x20000000, "cannot read the native Items selected-model stream owner"},
        {model + 4, 0x20000000, "cannot read the native Items selected-model stream index"},
        {stream + 0x1A4, 0x20000000, "cannot read the native Items selected-model vertices"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        // The old word is put back after each row, so exactly one link is broken at a time.
        const std::uint32_t old = image.Read32(f.address);
        image.Write32(f.address, f.value);
        EXPECT_FALSE(WexorNativeGame::ReadTopScreenItemsHintCursorBounds(image.Memory(), &bounds, &error));
        EXPECT_EQ(error, f.message);
        EXPECT_FALSE(bounds.valid);
        image.Write32(f.address, old);
    }
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenItemsHintCursorBounds(image.Memory(), nullptr, &error));
    EXPECT_EQ(error, "TopScreen Items hint bounds output is null");
    // Without the globals even the word that starts the search cannot be read, which has its own
    // message, unlike a readable word that leads nowhere.
    GuestImageBuilder bare(GuestImageBuilder::Regions{.code = true, .globals = false, .heap = true, .stack = true});
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenItemsHintCursorBounds(bare.Memory(), &bounds, &error));
    EXPECT_EQ(error, "cannot read the native Items hint owner");
}

// The gear cursor uses the same chain from another global word, and the test sets no page word for
// it. Its offset is 40: the quad covers x 200 to 240, so the centre is 220 + 40 = 260.
TEST(TopScreenCursorReaders, TheGearCursorTakesOffsetFortyAndFailsSilentlyWithoutAnErrorText) {
    GuestImageBuilder image;
    TopScreenItemsHintCursorBounds bounds;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenGearCursorBounds(image.Memory(), &bounds, &error));
    EXPECT_FALSE(bounds.valid);
    image.Write32(0x00504480, BuildCursorOwner(image, {GuestImageBuilder::RectQuad(200, 30, 40, 16), kOtherPage,
                                                       kOtherPage, kOtherPage}));
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenGearCursorBounds(image.Memory(), &bounds, &error));
    EXPECT_TRUE(bounds.valid);
    EXPECT_FLOAT_EQ(bounds.center_x, 220.0f + 40.0f);
    EXPECT_FLOAT_EQ(bounds.top, 30.0f);
    EXPECT_FLOAT_EQ(bounds.bottom, 46.0f);
    EXPECT_FLOAT_EQ(bounds.width, 40.0f);
    EXPECT_FLOAT_EQ(bounds.canvas_offset_x, 40.0f);

    GuestImageBuilder bare(GuestImageBuilder::Regions{.code = true, .globals = false, .heap = true, .stack = true});
    // The error text is optional, so a failure without a place for it must return false and not
    // write through the null pointer.
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGearCursorBounds(bare.Memory(), &bounds, nullptr));
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGearCursorBounds(bare.Memory(), &bounds, &error));
    EXPECT_EQ(error, "cannot read the native Gear cursor owner");
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGearCursorBounds(image.Memory(), nullptr, &error));
    EXPECT_EQ(error, "TopScreen Gear cursor bounds output is null");
}

// The image takes 32-bit words, so the float's bit pattern is copied unchanged; a numeric
// conversion would store 1.0f as the integer 1.
void WriteFloat(GuestImageBuilder& image, std::uint32_t address, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    image.Write32(address, bits);
}

// The four tables lie back to back with 27 floats each, 0x6C bytes apart. The first and third add
// up to x, while the second and fourth feed y. Slot 27 of one table is therefore slot 0 of the
// next, and reading it would give a plausible but wrong centre instead of an error.
TEST(TopScreenCursorReaders, TheHoldRingCentreIsSummedInSinglePrecisionInTheGamesOrder) {
    GuestImageBuilder image;
    // Every table word readable and finite, so only the index can refuse slot 27.
    for (std::uint32_t address = 0x00504BD4; address < 0x00504D18 + 4 * 28; address += 4) {
        WriteFloat(image, address, 1.0f);
    }
    WriteFloat(image, 0x00504BD4 + 4 * 5, 16777216.0f);  // 2^24: adding 1 is lost in single precision
    WriteFloat(image, 0x00504CAC + 4 * 5, 1.0f);
    WriteFloat(image, 0x00504C40 + 4 * 5, 10.0f);
    WriteFloat(image, 0x00504D18 + 4 * 5, 3.0f);
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenGearHoldRingCenter(image.Memory(), 5, &x, &y));
    // 2^24 + 1 -> 2^24; + 12.133333 -> 16777228; - 2 -> 16777226; + 40 -> 16777266. In double precision,
    // or summed in another order, the result would be 16777268.
    EXPECT_EQ(x, 16777266.0f);
    // The comparison is exact on purpose. EXPECT_FLOAT_EQ accepts four units in the last place,
    // and at this size one unit is 2, so it would also pass 16777268 and miss a change in the
    // order of the sum.
    EXPECT_EQ(y, 11.5f);

    // Slot 26 is the last valid one, and 27 must be refused by its number before any table is
    // read.
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenGearHoldRingCenter(image.Memory(), 26, &x, &y));
    EXPECT_FLOAT_EQ(x, 1.0f + 1.0f + 12.133333f - 2.0f + 40.0f);
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGearHoldRingCenter(image.Memory(), 27, &x, &y));
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGearHoldRingCenter(image.Memory(), 5, nullptr, &y));
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGearHoldRingCenter(image.Memory(), 5, &x, nullptr));
    // This word belongs to y alone, yet the whole read fails: a centre with one usable coordinate
    // is not reported.
    WriteFloat(image, 0x00504D18 + 4 * 5, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGearHoldRingCenter(image.Memory(), 5, &x, &y));
    GuestImageBuilder bare(GuestImageBuilder::Regions{.code = true, .globals = false, .heap = true, .stack = true});
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGearHoldRingCenter(bare.Memory(), 0, &x, &y));
}

}  // namespace
