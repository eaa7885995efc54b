// The runtime geometry rebind over the game's synthetic image: the five page layout objects at their
// documented addresses, each with a binding on the heap. Positions and uvs are checked against the
// documented formulas with values exact in single precision; every refusal leaves the image as it was.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"
#include "game/topscreen/runtimes/TopScreenRuntimeGeometry.h"

namespace {

using WexorNativeGame::TopScreenRuntimeGeometryApplyStats;
using WexorTestSupport::GuestImageBuilder;

// The streams as the game's layout documents them.
struct Stream {
    const char* name;
    // Guest address of the page object. The fields from binding to uvSize are byte offsets from
    // it.
    std::uint32_t owner;
    // Offset of the word that points to the binding; zero there means the page is not bound.
    std::uint32_t binding;
    // Each of the four source arrays holds one pair of floats, 8 bytes, per quad.
    std::uint32_t position;
    std::uint32_t size;
    std::uint32_t uvOrigin;
    std::uint32_t uvSize;
    std::uint32_t quads;
};
// The order counts, since the first stream that fails is the one named in the error.
// dungeon_map_main and map_page_shared have the same owner but separate binding words, so one can
// be bound without the other.
constexpr Stream kStreams[] = {
    {"items_main", 0x005066F8, 0x024, 0x0C0, 0x1E8, 0x438, 0x310, 37},
    {"gear_main", 0x0050446C, 0x00C, 0x070, 0x1D0, 0x490, 0x330, 41},
    {"dungeon_map_main", 0x00506CB0, 0x014, 0x0B0, 0x240, 0x560, 0x3D0, 50},
    {"map_page_shared", 0x00506CB0, 0x010, 0x6F0, 0x7E0, 0x9C0, 0x8D0, 30},
    {"system_menu_main", 0x0050A508, 0x008, 0x044, 0x2B4, 0x794, 0x524, 78},
};

// Guest addresses inside the test image, not host pointers.
struct Bound {
    std::uint32_t binding = 0;
    std::uint32_t positions = 0;
    std::uint32_t uvs = 0;
};

struct Pages {
    GuestImageBuilder image;
    Bound bound[5];

    Pages() {
        for (std::size_t s = 0; s < 5; ++s) {
            const Stream& stream = kStreams[s];
            Bound& b = bound[s];
            // A quad has four vertices. Positions take 4 * 3 floats, 48 bytes, and uvs 4 * 2
            // floats, 32 bytes.
            b.positions = image.Allocate(stream.quads * 48);
            b.uvs = image.Allocate(stream.quads * 32);
            b.binding = image.Allocate(24);
            // The binding holds the quad count at 0, the texture width and height at 4 and 8, and
            // the position and uv addresses at 12 and 20.
            image.Write32(b.binding, stream.quads);
            image.WriteFloat(b.binding + 4, 512.0f);
            image.WriteFloat(b.binding + 8, 256.0f);
            image.Write32(b.binding + 12, b.positions);
            image.Write32(b.binding + 20, b.uvs);
            image.Write32(stream.owner + stream.binding, b.binding);
            for (std::uint32_t q = 0; q < stream.quads; ++q) {
                // x, y = (4q, 2q); w, h = (30, 40); u, v = (64, 32); du, dv = (32, 16); z words 7.
                SetPair(stream.owner + stream.position + 8 * q, 4.0f * q, 2.0f * q);
                SetPair(stream.owner + stream.size + 8 * q, 30.0f, 40.0f);
                SetPair(stream.owner + stream.uvOrigin + 8 * q, 64.0f, 32.0f);
                SetPair(stream.owner + stream.uvSize + 8 * q, 32.0f, 16.0f);
                // These are the third words of the four 12-byte vertices. The rebind must leave z
                // alone, so the 7 has to be found again afterwards.
                for (std::uint32_t z : {8u, 20u, 32u, 44u}) {
                    image.WriteFloat(b.positions + 48 * q + z, 7.0f);
                }
            }
        }
    }
    void SetPair(std::uint32_t address, float first, float second) {
        image.WriteFloat(address, first);
        image.WriteFloat(address + 4, second);
    }
    float Float(std::uint32_t address) { return std::bit_cast<float>(image.Read32(address)); }
    // The globals and the heap, byte for byte.
    std::vector<std::uint8_t> Snapshot() {
        std::vector<std::uint8_t> globals(GuestImageBuilder::kGlobalsEnd - GuestImageBuilder::kGlobalsBase);
        std::vector<std::uint8_t> heap(GuestImageBuilder::kHeapSize);
        EXPECT_TRUE(image.Memory().ReadBytes(GuestImageBuilder::kGlobalsBase, globals));
        EXPECT_TRUE(image.Memory().ReadBytes(GuestImageBuilder::kHeapBase, heap));
        globals.insert(globals.end(), heap.begin(), heap.end());
        return globals;
    }
    // Rebinds, expecting `message`; nothing may change.
    void ExpectRefused(const std::string& message) {
        // Taken before the call and compared after it, so even a single word written ahead of a
        // refusal is caught.
        const std::vector<std::uint8_t> before = Snapshot();
        std::string error;
        EXPECT_FALSE(WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(image.Memory(), nullptr, &error));
        EXPECT_EQ(error, message);
        // Compared inside EXPECT_TRUE, so that a failure prints the message and not the two large
        // buffers.
        EXPECT_TRUE(Snapshot() == before) << message;
    }
};

TEST(TopScreenRuntimeGeometry, BoundStreamsAreRebuiltFromTheirSourcePairs) {
    Pages pages;
    TopScreenRuntimeGeometryApplyStats stats;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(pages.image.Memory(), &stats, &error)) << error;
    EXPECT_EQ(stats.streams, 5u);
    EXPECT_EQ(stats.rebound_streams, 5u);
    EXPECT_EQ(stats.unbound_streams, 0u);
    EXPECT_EQ(stats.rebound_quads, 37u + 41u + 50u + 30u + 78u);
    // 16 words per quad: x and y of four vertices make 8, and four uv pairs make another 8. The z
    // words are not written and not counted.
    EXPECT_EQ(stats.written_words, 236u * 16u);

    for (std::size_t s : {0u, 4u}) {
        for (std::uint32_t q : {0u, 5u, kStreams[s].quads - 1}) {
            const std::uint32_t P = pages.bound[s].positions + 48 * q;
            const float x = 4.0f * q;
            const float y = 2.0f * q;
            // Vertices run top left, top right, bottom left, bottom right. For quad 5, x = 20 and
            // y = 10 give the corners (20, 10), (50, 10), (20, 50) and (50, 50).
            const float expected[12] = {x, y, 7.0f, x + 30, y, 7.0f, x, y + 40, 7.0f, x + 30, y + 40, 7.0f};
            for (int i = 0; i < 12; ++i) {
                EXPECT_EQ(pages.Float(P + 4 * i), expected[i]) << kStreams[s].name << " quad " << q << " word " << i;
            }
            // u/W, (H - v)/H, (u + du)/W, (H - (v + dv))/H over a 512 x 256 texture.
            const std::uint32_t T = pages.bound[s].uvs + 32 * q;
            // With the pairs set in Pages, u is 64 / 512 = 0.125 and 96 / 512 = 0.1875. v is
            // flipped: (256 - 32) / 256 = 0.875 at the top and (256 - 48) / 256 = 0.8125 at the
            // bottom.
            const float uvs[8] = {0.125f, 0.875f, 0.1875f, 0.875f, 0.125f, 0.8125f, 0.1875f, 0.8125f};
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(pages.Float(T + 4 * i), uvs[i]) << kStreams[s].name << " quad " << q << " uv " << i;
            }
        }
    }
}

TEST(TopScreenRuntimeGeometry, ArithmeticIsSinglePrecision) {
    Pages pages;
    // (H - (v + dv)) / H with H = 3, v = 0.1, dv = 0.2: in double the sum and the quotient round otherwise.
    pages.image.WriteFloat(pages.bound[0].binding + 8, 3.0f);
    pages.SetPair(kStreams[0].owner + kStreams[0].uvOrigin, 0.1f, 0.1f);
    pages.SetPair(kStreams[0].owner + kStreams[0].uvSize, 0.2f, 0.2f);
    ASSERT_TRUE(WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(pages.image.Memory(), nullptr, nullptr));
    // volatile forces the operands to be read as floats at run time, so the expected value is not
    // folded ahead of time from the constants.
    const volatile float h = 3.0f;
    const volatile float v = 0.1f;
    const volatile float dv = 0.2f;
    const float sum = v + dv;
    const float expected = (h - sum) / h;
    // Byte 20 is uv word 5 of the first quad, the v of its second vertex. The bits are compared,
    // since a difference in the last place is what this test looks for.
    EXPECT_EQ(pages.image.Read32(pages.bound[0].uvs + 20), std::bit_cast<std::uint32_t>(expected));
}

TEST(TopScreenRuntimeGeometry, AnUnboundPageIsCountedAndSkipped) {
    Pages pages;
    // The owner of this stream also holds dungeon_map_main, whose binding is left in place, so the
    // counts below still include its 50 quads.
    pages.image.Write32(kStreams[3].owner + kStreams[3].binding, 0);
    pages.image.Write32(kStreams[1].owner + kStreams[1].binding, 0);
    TopScreenRuntimeGeometryApplyStats stats;
    ASSERT_TRUE(WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(pages.image.Memory(), &stats, nullptr));
    EXPECT_EQ(stats.rebound_streams, 3u);
    EXPECT_EQ(stats.unbound_streams, 2u);
    EXPECT_EQ(stats.rebound_quads, 37u + 50u + 78u);
    // The skipped streams add neither quads nor words: 37 + 50 + 78 = 165 quads, and 165 * 16 =
    // 2640 words.
    EXPECT_EQ(stats.written_words, (37u + 50u + 78u) * 16u);
    EXPECT_EQ(pages.Float(pages.bound[3].positions), 0.0f) << "map_page_shared is left as it was";
}

// All streams are checked before the first write. The cases that break only the last stream show
// this best: four good streams come before it, and they must still be unchanged.
TEST(TopScreenRuntimeGeometry, AnIncompatibleBindingOrSourceWritesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* label;
        std::size_t stream;
        // The value ~0 cannot be a real binding offset, so it is free to select the source arrays
        // instead.
        std::uint32_t field;  // binding offset, or ~0 for a source pair
        std::uint32_t word;
        const char* message;
    };
    const Case cases[] = {
        {"36 quads", 0, 0, 36, "TopScreen runtime geometry binding is incompatible: items_main"},
        {"the last stream's count", 4, 0, 77, "TopScreen runtime geometry binding is incompatible: system_menu_main"},
        {"an infinite width", 2, 4, std::bit_cast<std::uint32_t>(inf),
         "TopScreen runtime geometry binding is incompatible: dungeon_map_main"},
        {"a NaN height", 3, 8, std::bit_cast<std::uint32_t>(nan),
         "TopScreen runtime geometry binding is incompatible: map_page_shared"},
        {"a zero width", 1, 4, 0, "TopScreen runtime geometry binding is incompatible: gear_main"},
        {"no positions", 0, 12, 0, "TopScreen runtime geometry binding is incompatible: items_main"},
        {"unmapped uvs", 4, 20, 0x30000000, "TopScreen runtime geometry binding is incompatible: system_menu_main"},
        {"a NaN source x in the last stream", 4, ~0u, std::bit_cast<std::uint32_t>(nan),
         "TopScreen runtime geometry source is incompatible: system_menu_main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Pages pages;
        const Stream& stream = kStreams[c.stream];
        if (c.field == ~0u) {
            // Aims at the x of the last quad, so a check that stops short of the full count would
            // miss the NaN.
            pages.image.Write32(stream.owner + stream.position + 8 * (stream.quads - 1), c.word);
        } else {
            pages.image.Write32(pages.bound[c.stream].binding + c.field, c.word);
        }
        pages.ExpectRefused(c.message);
    }
}

TEST(TopScreenRuntimeGeometry, AnUnmappedOwnerIsNamed) {
    // Leaves out the page at 0x00506000. The two map streams live there as well, but items_main
    // comes first and is the one reported.
    GuestImageBuilder image(GuestImageBuilder::Regions{}, {0x00506000});
    std::string error;
    EXPECT_FALSE(WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(image.Memory(), nullptr, &error));
    EXPECT_EQ(error, "TopScreen runtime geometry owner is unmapped: items_main");
    // With 0x00504000 missing, items_main passes and the error moves on to gear_main, whose owner
    // is at 0x0050446C.
    GuestImageBuilder stageless(GuestImageBuilder::Regions{}, {0x00504000});
    EXPECT_FALSE(WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(stageless.Memory(), nullptr, &error));
    EXPECT_EQ(error, "TopScreen runtime geometry owner is unmapped: gear_main");
}

// Magnification may be 0 or 1 and minification 0 or 3. Accepted stages end with both at 0, and
// another value in either word refuses the whole rebind.
TEST(TopScreenRuntimeGeometry, GearTextureStagesTakeNearestFilteringOnlyFromKnownFilters) {
    struct Case {
        std::uint32_t magnification;
        std::uint32_t minification;
        bool accepted;
    };
    const Case cases[] = {{0, 0, true},  {1, 3, true},  {0, 3, true},  {1, 0, true},
                          {2, 0, false}, {0, 1, false}, {0, 2, false}, {0x2601, 0x2601, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.magnification) + "/" + std::to_string(c.minification));
        // No page is bound in this image, so all five streams count as unbound and the words
        // written come from the filters alone.
        GuestImageBuilder image;
        // The stage words of the gear page; the first is the gear page owner's own first word.
        const std::uint32_t stage = image.Allocate(440);
        const std::uint32_t other = image.Allocate(440);
        image.Write32(0x0050446C, stage);
        image.Write32(0x005044C8, other);
        image.Write32(stage + 316, c.magnification);
        image.Write32(stage + 320, c.minification);
        // The second stage is always acceptable. When the first is refused, this stage must still
        // read 1, which shows that the stages are not written one by one as they are checked.
        image.Write32(other + 316, 1);
        image.Write32(other + 320, 3);
        std::string error;
        TopScreenRuntimeGeometryApplyStats stats;
        EXPECT_EQ(WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(image.Memory(), &stats, &error), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(image.Read32(stage + 316), 0u);
            EXPECT_EQ(image.Read32(stage + 320), 0u);
            EXPECT_EQ(image.Read32(other + 316), 0u);
            EXPECT_EQ(image.Read32(other + 320), 0u);
            EXPECT_EQ(stats.unbound_streams, 5u);
            // Two stages with two words each. The count is 4 even in the 0/0 case, where the first
            // stage already held the final values.
            EXPECT_EQ(stats.written_words, 4u);
        } else {
            EXPECT_EQ(error, "TopScreen Gear texture-stage filters are incompatible");
            EXPECT_EQ(image.Read32(other + 316), 1u) << "nothing is written";
            EXPECT_EQ(image.Read32(stage + 316), c.magnification);
        }
    }
    // A stage that is not word-aligned or not mapped for its 440 bytes.
    for (const std::uint32_t stage :
         {GuestImageBuilder::kHeapBase + 2, GuestImageBuilder::kHeapBase + GuestImageBuilder::kHeapSize - 400}) {
        // The first address is two bytes off word alignment. The second leaves 400 bytes before
        // the end of the heap, too few for the 440 a stage takes, although the filter words at 316
        // and 320 would still fit.
        GuestImageBuilder image;
        image.Write32(0x005044C4, stage);
        std::string error;
        EXPECT_FALSE(WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(image.Memory(), nullptr, &error));
        EXPECT_EQ(error, "TopScreen Gear texture-stage filters are incompatible") << std::hex << stage;
    }
}

}  // namespace
