// The catalog browser's orders and its selection: kept while the texture is listed, else moved to a
// preferred texture or the first one, and stepped through the list with wrap-around.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor {
namespace {

// Tables of small hand-made entries drive the sort and selection functions, and each row's name is
// printed when it fails. Sorting takes a list and returns the ordered one. Selecting stores an
// identity (hash, width, height, format) in a state object, and resolving or moving looks that
// identity up in the list it is given, writes the result back to the state and returns the entry.
// The state holds no entry, so a selection outlives the snapshot it was made from. The tests
// therefore check both the returned entry and what the state remembers.
TextureCatalogEntry Entry(std::uint64_t hash, std::uint16_t width, std::uint16_t height, std::uint64_t observations,
                          std::uint8_t format = 0, std::uint32_t address = 0) {
    return {.hash = hash,
            .address = address,
            .width = width,
            .height = height,
            .format = format,
            .observations = observations};
}

TEST(TextureCatalogSelectionTest, SortsByTheModeThenByCountHashAndSize) {
    struct Case {
        const char* name;
        TextureCatalogSortMode mode;
        // Hashes that count as assigned. The list changes the order only in the assigned-first
        // mode: there 0x30, seen once, comes before 0x10, seen five times.
        std::vector<std::uint64_t> assigned;
        std::vector<TextureCatalogEntry> entries;
        std::vector<TextureCatalogEntry> sorted;
    };
    // Width and area disagree on purpose: 256 x 256 is 65536 texels, while 512 x 64 is only 32768
    // though it is wider and was seen more often.
    const TextureCatalogEntry square = Entry(0x90, 256, 256, 1);
    const TextureCatalogEntry wide = Entry(0x10, 512, 64, 9);
    // Equal areas, 128 x 128 and 256 x 64 both being 16384, so the count has to decide: 5 comes
    // before 2, although the smaller hash has the lower count.
    const TextureCatalogEntry even = Entry(0x50, 128, 128, 2);
    const TextureCatalogEntry evenBusier = Entry(0x60, 256, 64, 5);
    const TextureCatalogEntry a = Entry(0x10, 8, 8, 5);
    const TextureCatalogEntry b = Entry(0x20, 8, 8, 3);
    const TextureCatalogEntry c = Entry(0x30, 8, 8, 1);
    // Shares its hash with the first of the three above but has count 1, so sorting by hash must
    // fall through to the count, higher first.
    const TextureCatalogEntry a1 = Entry(0x10, 8, 8, 1);
    // All four share hash and count, so only size and format can order them. Width decides first
    // (16 before 32), then height (16 before 32), then format (2 before 5), which turns this list
    // exactly around.
    const std::vector<TextureCatalogEntry> chain{Entry(0x10, 32, 16, 1), Entry(0x10, 16, 32, 1),
                                                 Entry(0x10, 16, 16, 1, 5), Entry(0x10, 16, 16, 1, 2)};
    const std::vector<TextureCatalogEntry> chainSorted{chain[3], chain[2], chain[1], chain[0]};
    // Inputs are given out of order wherever order matters, so returning the list untouched fails.
    // The stable row is the exception: its two entries differ only in the address, which is no
    // sort key, so 0x2000 must stay ahead of 0x1000.
    const std::vector<Case> cases{
        {"largest first by area, not by width",
         TextureCatalogSortMode::LargestFirst,
         {},
         {wide, square},
         {square, wide}},
        {"equal areas by count", TextureCatalogSortMode::LargestFirst, {}, {even, evenBusier}, {evenBusier, even}},
        {"hash, then count", TextureCatalogSortMode::Hash, {}, {c, a1, a}, {a, a1, c}},
        {"assigned first, then count", TextureCatalogSortMode::AssignedFirst, {0x30}, {a, b, c}, {c, a, b}},
        {"assigned first without assigned hashes", TextureCatalogSortMode::AssignedFirst, {}, {c, b, a}, {a, b, c}},
        {"most observed", TextureCatalogSortMode::MostObserved, {}, {c, a, b}, {a, b, c}},
        {"an unknown mode is most observed", static_cast<TextureCatalogSortMode>(9), {}, {b, c, a}, {a, b, c}},
        {"count and hash tie: width, height, format", TextureCatalogSortMode::MostObserved, {}, chain, chainSorted},
        {"the mode key ties: the chain", TextureCatalogSortMode::Hash, {}, chain, chainSorted},
        {"stable for equal keys",
         TextureCatalogSortMode::MostObserved,
         {},
         {Entry(0x10, 8, 8, 1, 0, 0x2000), Entry(0x10, 8, 8, 1, 0, 0x1000)},
         {Entry(0x10, 8, 8, 1, 0, 0x2000), Entry(0x10, 8, 8, 1, 0, 0x1000)}},
        {"empty", TextureCatalogSortMode::LargestFirst, {}, {}, {}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(SortTextureCatalogEntries(row.entries, row.mode, row.assigned), row.sorted) << row.name;
    }
}

TEST(TextureCatalogSelectionTest, ResolvingKeepsAListedSelectionElsePrefersAnAssignedHash) {
    const TextureCatalogEntry a = Entry(0xA, 16, 16, 4);
    // Two sizes of one hash: a preference names only a hash, so it can match both, and the one
    // listed first is taken.
    const TextureCatalogEntry b64 = Entry(0xB, 64, 64, 3);
    const TextureCatalogEntry b32 = Entry(0xB, 32, 32, 2);
    const TextureCatalogEntry c = Entry(0xC, 8, 8, 1);
    struct Case {
        const char* name;
        // An identity rather than an entry, so it can name a texture that the list no longer
        // holds.
        std::optional<TextureCatalogIdentity> selected;
        std::vector<TextureCatalogEntry> entries;
        std::vector<std::uint64_t> preferred;
        // Empty only for an empty list; a list with entries always yields a selection.
        std::optional<TextureCatalogEntry> result;
    };
    const std::vector<Case> cases{
        {"kept selection beats a preference", TextureCatalogIdentityOf(c), {a, b64, c}, {0xA}, c},
        {"vanished: the first preferred hash listed, its first entry",
         TextureCatalogIdentity{0xD, 8, 8, 0},
         {c, b64, b32},
         {0xA, 0xB},
         b64},
        {"another format of the selection has vanished", TextureCatalogIdentity{0xC, 8, 8, 1}, {a, c}, {}, a},
        {"vanished without a listed preference: the first entry",
         TextureCatalogIdentity{0xD, 8, 8, 0},
         {c, a},
         {0xE},
         c},
        {"nothing selected: the preference", std::nullopt, {a, b32}, {0xB}, b32},
        {"nothing selected, no preference: the first entry", std::nullopt, {b32, a}, {}, b32},
        {"an empty list clears the selection", TextureCatalogIdentityOf(a), {}, {0xA}, std::nullopt},
    };
    for (const Case& row : cases) {
        TextureCatalogSelectionState state;
        state.selected = row.selected;
        EXPECT_EQ(ResolveTextureCatalogSelection(state, row.entries, row.preferred), row.result) << row.name;
        // What the state must hold afterwards: the identity of the returned entry, or nothing. A
        // fallback that was returned but not stored would fail here.
        const std::optional<TextureCatalogIdentity> remembered =
            row.result ? std::optional(TextureCatalogIdentityOf(*row.result)) : std::nullopt;
        EXPECT_EQ(state.selected, remembered) << row.name;
    }
}

TEST(TextureCatalogSelectionTest, MovingWrapsAroundByTheSignedRemainder) {
    const std::vector<TextureCatalogEntry> three{Entry(0xA, 8, 8, 3), Entry(0xB, 8, 8, 2), Entry(0xC, 8, 8, 1)};
    const std::vector<TextureCatalogEntry> one{Entry(0xA, 8, 8, 1)};
    struct Case {
        const char* name;
        // Points at one of the two lists above, which outlive the table.
        const std::vector<TextureCatalogEntry>* entries;
        std::optional<std::size_t> from;  // index selected before, none for no selection
        std::int32_t delta;
        std::size_t to;
    };
    // The target is the start plus the step, reduced to 0..2 for three entries. C++ remainders
    // keep the sign: -7 % 3 is -1, which has to become 2. The lowest int32 leaves -2, so index 1.
    // The highest leaves 1, so from index 2 it wraps to 0; adding 2 to it in 32 bits would
    // overflow.
    const std::vector<Case> cases{
        {"back from the first", &three, 0, -1, 2},
        {"on from the last", &three, 2, 1, 0},
        {"several at once", &three, 0, 2, 2},
        {"a whole turn stays", &three, 1, 3, 1},
        {"more than a turn on", &three, 0, 7, 1},
        {"more than a turn back", &three, 0, -7, 2},
        {"the most negative step", &three, 0, std::numeric_limits<std::int32_t>::min(), 1},
        {"the largest step", &three, 2, std::numeric_limits<std::int32_t>::max(), 0},
        {"nothing selected starts from the first", &three, std::nullopt, 1, 1},
        {"one entry, back", &one, 0, -1, 0},
        {"one entry, far on", &one, 0, 1000, 0},
    };
    for (const Case& row : cases) {
        TextureCatalogSelectionState state;
        // Without a start index the state stays empty, and the move then counts from index 0.
        if (row.from) {
            SelectTextureCatalogEntry(state, (*row.entries)[*row.from]);
        }
        EXPECT_EQ(MoveTextureCatalogSelection(state, *row.entries, row.delta), (*row.entries)[row.to]) << row.name;
        EXPECT_TRUE(IsTextureCatalogEntrySelected(state, (*row.entries)[row.to])) << row.name;
    }
    TextureCatalogSelectionState state;
    // A selection is set first, so that its clearing can be seen. With no entries there is nothing
    // to take a remainder by, so the empty list needs its own path.
    state.selected = TextureCatalogIdentityOf(three[0]);
    EXPECT_EQ(MoveTextureCatalogSelection(state, {}, 1), std::nullopt);
    EXPECT_FALSE(state.selected.has_value());
}

TEST(TextureCatalogSelectionTest, ASelectionIsItsIdentityInAllFourValues) {
    TextureCatalogSelectionState state;
    const TextureCatalogEntry entry = Entry(0xA, 16, 8, 4, 3, 0x1000);
    // An empty state matches no entry.
    EXPECT_FALSE(IsTextureCatalogEntrySelected(state, entry));
    SelectTextureCatalogEntry(state, entry);
    const TextureCatalogEntry moved = Entry(0xA, 16, 8, 9, 3, 0x8000);  // seen since, elsewhere
    EXPECT_TRUE(IsTextureCatalogEntrySelected(state, moved));
    // Each of these differs from the selected entry in exactly one value, in the order hash,
    // width, height, format, so leaving any one out of the comparison fails here.
    for (const TextureCatalogEntry& other :
         {Entry(0xB, 16, 8, 4, 3), Entry(0xA, 8, 8, 4, 3), Entry(0xA, 16, 16, 4, 3), Entry(0xA, 16, 8, 4, 2)}) {
        EXPECT_FALSE(IsTextureCatalogEntrySelected(state, other));
    }
}

}  // namespace
}  // namespace Frelk::Wexor
