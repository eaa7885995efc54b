// The physical memory view over real guest memory (the capture fixture), and over fake callbacks where
// the real memory cannot reach an edge (the end of the address space, a zero generation).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"

namespace {

using namespace WexorNativeGame;
using Fixture = wexor::test::PicaCaptureMemoryFixture;

// The fixture maps nothing here, so a region that points to this address can be translated by
// arithmetic but not read.
constexpr std::uint32_t kUnmappedGuest = 0x50000000;

// Gives the bytes the fixture is expected to hold at a physical address inside its heap. The
// pattern is indexed from the heap's start, so an address 0x1234 past it begins with
// PatternByte(0x1234).
std::vector<std::uint8_t> Pattern(std::uint32_t physical, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = Fixture::PatternByte(static_cast<std::uint32_t>(physical - Fixture::kHeapPhysical + i));
    }
    return bytes;
}

// Collects what the walk visits, in order, by returning true from the visitor each time. The
// optional flag receives the walk's own result, which is false when there was nothing to visit.
std::vector<std::pair<std::uint32_t, std::uint64_t>> Aliases(const WexorPicaPhysicalMemoryView& view,
                                                             std::uint32_t physical, std::uint64_t size,
                                                             bool* result = nullptr) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> seen;
    const bool ok = view.ForEachGuestAlias(physical, size, [&](std::uint32_t guest, std::uint64_t length) {
        seen.emplace_back(guest, length);
        return true;
    });
    if (result != nullptr) {
        *result = ok;
    }
    return seen;
}

TEST(PicaPhysicalMemoryView, TranslatesPhysicalRangesToTheFirstReadableAlias) {
    Fixture fixture;
    const WexorPicaPhysicalMemoryView& view = fixture.View();
    struct Case {
        const char* name;
        std::uint32_t physical;
        std::uint64_t size;
        std::optional<std::uint32_t> guest;
    };
    // Ranges are half open: 4 bytes from the heap's end minus 4 still fit, 5 do not. In the last
    // case 0xFFFFFFF0 + 0x20 is 0x100000010, which passes 4 GiB and must not wrap round to a low
    // address.
    const Case cases[] = {
        {"heap start", Fixture::kHeapPhysical, 16, Fixture::kHeapGuest},
        {"aliased range: the heap comes first", Fixture::kAliasPhysical + 8, 8,
         Fixture::HeapGuest(Fixture::kAliasPhysical + 8)},
        {"ends exactly at the heap's end", Fixture::kHeapPhysical + Fixture::kHeapSize - 4, 4,
         Fixture::kHeapGuest + Fixture::kHeapSize - 4},
        {"one byte past the heap", Fixture::kHeapPhysical + Fixture::kHeapSize - 4, 5, std::nullopt},
        {"vram", Fixture::kVramPhysical + 0x100, 0x400, Fixture::kVramGuest + 0x100},
        {"no region", 0x10000000, 4, std::nullopt},
        {"size 0", Fixture::kHeapPhysical, 0, std::nullopt},
        {"past 4 GiB", 0xFFFFFFF0, 0x20, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.Translate(c.physical, c.size), c.guest) << c.name;
    }
}

TEST(PicaPhysicalMemoryView, SkipsUnreadableAliasesAndVisitsTheRestInOrder) {
    Fixture fixture;
    // An alias whose guest range is not mapped comes first.
    const std::vector<WexorPicaPhysicalMemoryRegion> regions = {
        {Fixture::kAliasPhysical, kUnmappedGuest, Fixture::kAliasSize},
        {Fixture::kAliasPhysical, Fixture::kAliasGuest, Fixture::kAliasSize},
        {Fixture::kHeapPhysical, Fixture::kHeapGuest, Fixture::kHeapSize},
    };
    const WexorPicaPhysicalMemoryView view(fixture.Memory(), regions);
    // The first region holds this range too, but its guest side cannot be read, so the answer
    // comes from the second.
    EXPECT_EQ(view.Translate(Fixture::kAliasPhysical + 0x20, 4), Fixture::kAliasGuest + 0x20);
    bool complete = false;
    // The order is that of the region list: the alias comes before the heap because it is listed
    // first. The unreadable region is passed over without a call and does not make the walk fail.
    EXPECT_EQ(Aliases(view, Fixture::kAliasPhysical + 0x20, 4, &complete),
              (std::vector<std::pair<std::uint32_t, std::uint64_t>>{
                  {Fixture::kAliasGuest + 0x20, 4}, {Fixture::HeapGuest(Fixture::kAliasPhysical + 0x20), 4}}));
    EXPECT_TRUE(complete);

    // A visitor that stops the walk makes it false, after one call.
    int calls = 0;
    EXPECT_FALSE(view.ForEachGuestAlias(Fixture::kAliasPhysical, 4, [&](std::uint32_t, std::uint64_t) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);

    // No readable alias: false without a call.
    EXPECT_TRUE(Aliases(view, 0x10000000, 4, &complete).empty());
    EXPECT_FALSE(complete);
    // Guest translation asks no readability: the unmapped alias answers first.
    EXPECT_EQ(view.TranslateGuest(kUnmappedGuest + 0x10, 4), Fixture::kAliasPhysical + 0x10);
    // The range starts 2 bytes before the alias's end and asks for 4. The whole range has to fit
    // in a region, so there is no partial answer.
    EXPECT_EQ(view.TranslateGuest(Fixture::kAliasGuest + Fixture::kAliasSize - 2, 4), std::nullopt);
    EXPECT_EQ(view.TranslateGuest(Fixture::kHeapGuest, 0), std::nullopt);
}

TEST(PicaPhysicalMemoryView, ViewsAndReadsGuestBytes) {
    Fixture fixture;
    const WexorPicaPhysicalMemoryView& view = fixture.View();
    const std::uint32_t physical = Fixture::kHeapPhysical + 0x1234;

    // View gives a span over guest memory and not a copy, and spans have no equality operator, so
    // the bytes go into a vector to be compared.
    const auto span = view.View(physical, 32);
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(span->begin(), span->end()), Pattern(physical, 32));
    EXPECT_EQ(view.View(physical, 0), std::nullopt);
    EXPECT_EQ(view.View(0x10000000, 4), std::nullopt);

    std::array<std::uint8_t, 8> out{};
    ASSERT_TRUE(view.Read(physical, out));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), Pattern(physical, 8));
    EXPECT_FALSE(view.Read(0x10000000, out));
    EXPECT_TRUE(view.Read(0x10000000, std::span<std::uint8_t>()));  // empty: nothing to read

    // ReadGuest needs no region: a mapped range outside the list reads, an unmapped one does not.
    NativeA32MemoryRegionConfig extra;
    // This region is mapped in the guest memory, but the view's region list does not name it, so
    // it has a guest address and no physical one.
    extra.name = "outside";
    extra.base_address = 0x08000000;
    extra.size = 0x1000;
    extra.writable = true;
    ASSERT_TRUE(fixture.Memory().MapRegion(extra));
    ASSERT_TRUE(fixture.Memory().Fill(0x08000000, 0x1000, 0x5A));
    ASSERT_TRUE(view.ReadGuest(0x08000010, out));
    EXPECT_EQ(out[7], 0x5A);
    // The same address that ReadGuest has just read translates to nothing, because translation
    // consults the region list.
    EXPECT_EQ(view.TranslateGuest(0x08000010, 8), std::nullopt);
    EXPECT_FALSE(view.ReadGuest(kUnmappedGuest, out));
}

TEST(PicaPhysicalMemoryView, GuestSegmentsStopAtTheRegionEnd) {
    Fixture fixture;
    const WexorPicaPhysicalMemoryView& view = fixture.View();
    using Segment = std::optional<std::pair<std::uint32_t, std::uint64_t>>;
    // Sixteen bytes are left from here to the end of the heap, so a request for 0x100 is cut to
    // 0x10 while a request for 4 comes back whole. TranslateGuest, in contrast, refuses a range
    // that does not fit.
    const std::uint32_t near_end = Fixture::kHeapGuest + Fixture::kHeapSize - 0x10;
    EXPECT_EQ(view.GuestSegment(near_end, 0x100), (Segment{{near_end, 0x10}}));
    EXPECT_EQ(view.GuestSegment(near_end, 4), (Segment{{near_end, 4}}));
    // The end of a region is exclusive: its end address is already outside the heap and starts no
    // segment.
    EXPECT_EQ(view.GuestSegment(Fixture::kHeapGuest + Fixture::kHeapSize, 4), std::nullopt);
    EXPECT_EQ(view.GuestSegment(Fixture::kVramGuest, 0), std::nullopt);
}

TEST(PicaPhysicalMemoryView, WriteGenerationsOfAliases) {
    Fixture fixture;
    NativeA32Memory& memory = fixture.Memory();
    const std::uint32_t vram = Fixture::kVramPhysical + 0x2000;
    // The fill makes sure the range has been written, so that there is a generation to compare.
    // The view must then hand on the memory's own number.
    ASSERT_TRUE(memory.Fill(Fixture::kVramGuest + 0x2000, 0x10, 0x11));
    const auto vram_generation = memory.RangeWriteGeneration(Fixture::kVramGuest + 0x2000, 0x10);
    ASSERT_TRUE(vram_generation.has_value());
    EXPECT_EQ(fixture.View().RangeWriteGeneration(vram, 0x10), vram_generation);

    // A write to one alias alone leaves the two with different generations.
    const std::uint32_t aliased = Fixture::kAliasPhysical + 0x100;
    const std::array<std::uint8_t, 4> bytes = {1, 2, 3, 4};
    // Written straight into the memory with no mirroring, so the heap's generation moves on and
    // the alias's stays behind.
    ASSERT_TRUE(memory.WriteBytes(Fixture::HeapGuest(aliased), bytes));
    // With two different answers the view gives none, since picking either one could hide a write
    // made through the other alias.
    EXPECT_EQ(fixture.View().RangeWriteGeneration(aliased, 4), std::nullopt) << "aliases disagree";

    // A generation of 0 from one alias, and no generation callback at all.
    const WexorPicaPhysicalMemoryView zero_for_alias(
        fixture.Regions(),
        [&](std::uint32_t guest, std::uint64_t size) { return memory.SynchronousReadView(guest, size); },
        [&](std::uint32_t guest, std::uint64_t size) -> std::optional<std::uint64_t> {
            // The heap lies below the alias in guest addresses, so it still gets its true
            // generation while the alias reports 0.
            if (guest >= Fixture::kAliasGuest) {
                return 0;
            }
            return memory.RangeWriteGeneration(guest, size);
        });
    EXPECT_EQ(zero_for_alias.RangeWriteGeneration(Fixture::kHeapPhysical, 4),
              memory.RangeWriteGeneration(Fixture::kHeapGuest, 4));
    // The heap's own generation is there, but the 0 from the alias leaves the range as a whole
    // without one.
    EXPECT_EQ(zero_for_alias.RangeWriteGeneration(aliased, 4), std::nullopt);
    // The generation callback is optional: a view without it can still be built and read from, but
    // it reports no generation even for a range with one alias.
    const WexorPicaPhysicalMemoryView without_generations(
        fixture.Regions(),
        [&](std::uint32_t guest, std::uint64_t size) { return memory.SynchronousReadView(guest, size); });
    EXPECT_EQ(without_generations.RangeWriteGeneration(vram, 0x10), std::nullopt);
    EXPECT_EQ(fixture.View().RangeWriteGeneration(0x10000000, 4), std::nullopt) << "no readable alias";
}

// The fixture with one alias written apart, so that its generation differs from the heap's, and the
// memory's reads and write generations as the callbacks a view may be built over.
struct AliasWrittenApart {
    // Members are initialised in the order they are declared, so the fixture has to stay above the
    // reference taken from it. The callbacks below capture this, so the object must stay where it
    // is: in a copy they would still point to the old one.
    Fixture fixture;
    NativeA32Memory& memory = fixture.Memory();
    WexorPicaPhysicalMemoryView::ReadCallback read = [this](std::uint32_t guest, std::uint64_t size) {
        return memory.SynchronousReadView(guest, size);
    };
    WexorPicaPhysicalMemoryView::WriteGenerationCallback generation = [this](std::uint32_t guest, std::uint64_t size) {
        return memory.RangeWriteGeneration(guest, size);
    };

    AliasWrittenApart() {
        const std::array<std::uint8_t, 4> bytes = {1, 2, 3, 4};
        // A constructor cannot use the ASSERT macros, because they return a value-like expression
        // on failure, so this check is an EXPECT.
        EXPECT_TRUE(memory.WriteBytes(Fixture::HeapGuest(Fixture::kAliasPhysical + 0x100), bytes));
    }
};

// A snapshot's one walk gives what View, RangeWriteGeneration and a look at the aliases' addresses give,
// over views whose aliases are readable or not, agree or not, or share one guest address.
TEST(PicaPhysicalMemoryView, ARangeSnapshotAnswersAsItsThreeLookUps) {
    AliasWrittenApart setup;
    Fixture& fixture = setup.fixture;
    NativeA32Memory& memory = setup.memory;
    const auto& read = setup.read;
    const auto& generation = setup.generation;
    struct Layout {
        const char* name;
        WexorPicaPhysicalMemoryView view;
    };
    // Each layout strains a different part of the snapshot. In the last one a read gives at most 8
    // bytes, so 16 bytes asked yield 8, and whatever View makes of such a short read SnapshotRange
    // must make of it too.
    const std::vector<Layout> layouts = {
        {"the fixture's", fixture.View()},
        {"an unreadable alias first",
         WexorPicaPhysicalMemoryView(memory, {{Fixture::kAliasPhysical, kUnmappedGuest, Fixture::kAliasSize},
                                              {Fixture::kAliasPhysical, Fixture::kAliasGuest, Fixture::kAliasSize},
                                              {Fixture::kHeapPhysical, Fixture::kHeapGuest, Fixture::kHeapSize}})},
        {"two regions at one guest address",
         WexorPicaPhysicalMemoryView(memory, {{Fixture::kHeapPhysical, Fixture::kHeapGuest, Fixture::kHeapSize},
                                              {Fixture::kHeapPhysical, Fixture::kHeapGuest, Fixture::kHeapSize}})},
        {"a zero generation for the alias",
         WexorPicaPhysicalMemoryView(fixture.Regions(), read,
                                     [&](std::uint32_t guest, std::uint64_t size) -> std::optional<std::uint64_t> {
                                         // A zero for guest addresses from the alias upwards, the
                                         // memory's true generation below it.
                                         return guest >= Fixture::kAliasGuest ? std::optional<std::uint64_t>(0)
                                                                              : generation(guest, size);
                                     })},
        {"no generations", WexorPicaPhysicalMemoryView(fixture.Regions(), read)},
        {"reads shorter than asked",
         WexorPicaPhysicalMemoryView(
             fixture.Regions(),
             [&](std::uint32_t guest, std::uint64_t size) { return read(guest, size).first(size > 8 ? 8 : size); },
             generation, [](std::uint32_t, std::uint64_t) { return true; })},
    };
    // The two ranges at offset 0x100 of the alias start at the bytes written apart. The others
    // cover one alias, two aliases, one byte past the heap, no region and size 0.
    const std::pair<std::uint32_t, std::uint64_t> ranges[] = {
        {Fixture::kHeapPhysical, 16},
        {Fixture::kAliasPhysical + 0x20, 4},
        {Fixture::kAliasPhysical + 0x100, 4},
        {Fixture::kAliasPhysical + 0x100, 64},
        {Fixture::kHeapPhysical + Fixture::kHeapSize - 4, 5},
        {Fixture::kVramPhysical + 0x100, 0x400},
        {0x10000000, 4},
        {Fixture::kHeapPhysical, 0},
    };
    for (const Layout& layout : layouts) {
        for (const auto& [physical, size] : ranges) {
            SCOPED_TRACE(std::string(layout.name) + " at " + std::to_string(physical) + ", " + std::to_string(size));
            const WexorPicaPhysicalRangeSnapshot snapshot = layout.view.SnapshotRange(physical, size);
            const std::optional<std::span<const std::uint8_t>> view = layout.view.View(physical, size);
            // Asserted, because the snapshot's bytes are dereferenced below whenever the view has
            // some.
            ASSERT_EQ(snapshot.bytes.has_value(), view.has_value());
            if (view) {
                // The pointers are compared and not the contents: two aliases may hold equal
                // bytes, and this shows that both calls chose the same one.
                EXPECT_EQ(snapshot.bytes->data(), view->data());
                EXPECT_EQ(snapshot.bytes->size(), view->size());
            }
            EXPECT_EQ(snapshot.generation, layout.view.RangeWriteGeneration(physical, size));
            bool several = false;
            const auto aliases = Aliases(layout.view, physical, size);
            for (std::size_t i = 1; i < aliases.size(); ++i) {
                // Comparing neighbours is enough, since a list with two different addresses has a
                // place where they change. Lists with no alias or one never enter the loop, and
                // two regions at one guest address count as one address.
                several = several || aliases[i].first != aliases[i - 1].first;
            }
            EXPECT_EQ(snapshot.several_addresses, several);
        }
    }
}

// A range that one region alone holds may be snapshot through the guest address SoleCandidate gave for it,
// and reads exactly as SnapshotRange's walk: bytes, generation and addresses, readable or not, over the
// memory and over callbacks. Ranges held by no region or by several have no sole candidate.
TEST(PicaPhysicalMemoryView, ASoleCandidateSnapshotReadsAsTheWalk) {
    AliasWrittenApart setup;
    Fixture& fixture = setup.fixture;
    NativeA32Memory& memory = setup.memory;
    const auto& read = setup.read;
    const auto& generation = setup.generation;
    // The first region sends part of the video memory to an unmapped guest address. A range there
    // has a sole candidate that cannot be read, so both snapshots must come back without bytes.
    const std::vector<WexorPicaPhysicalMemoryRegion> unreadable_first = {
        {Fixture::kVramPhysical, kUnmappedGuest, 0x1000},
        {Fixture::kAliasPhysical, Fixture::kAliasGuest, Fixture::kAliasSize},
        {Fixture::kHeapPhysical, Fixture::kHeapGuest, Fixture::kHeapSize}};
    // The first region ends at 0xFFFFF000 + 0x2000 = 0x100001000 and the second is empty. Neither
    // may count as a holder, which leaves the third as the one usable region.
    const std::vector<WexorPicaPhysicalMemoryRegion> unusable = {
        {0xFFFFF000, Fixture::kHeapGuest, 0x2000},  // past 4 GiB: never a candidate
        {Fixture::kHeapPhysical, Fixture::kHeapGuest, 0},
        {Fixture::kVramPhysical, Fixture::kVramGuest, Fixture::kVramSize}};
    // The region list is kept beside the view, so the test can work out the holders itself instead
    // of asking the view about its own regions.
    struct Layout {
        const char* name;
        std::vector<WexorPicaPhysicalMemoryRegion> regions;
        WexorPicaPhysicalMemoryView view;
    };
    const std::vector<Layout> layouts = {
        {"the fixture's", fixture.Regions(), fixture.View()},
        {"the fixture's through calls", fixture.Regions(),
         WexorPicaPhysicalMemoryView(
             fixture.Regions(), read, generation,
             [&](std::uint32_t guest, std::uint64_t size) { return memory.IsMapped(guest, size); })},
        {"no generations", fixture.Regions(), WexorPicaPhysicalMemoryView(fixture.Regions(), read)},
        {"an unreadable region", unreadable_first, WexorPicaPhysicalMemoryView(memory, unreadable_first)},
        {"unusable regions", unusable, WexorPicaPhysicalMemoryView(memory, unusable)},
    };
    std::vector<std::pair<std::uint32_t, std::uint64_t>> ranges = {
        {Fixture::kHeapPhysical, 16},
        {Fixture::kAliasPhysical - 4, 8},      // across the alias's start: the heap only
        {Fixture::kAliasPhysical + 0x100, 4},  // heap and alias
        {Fixture::kAliasPhysical + Fixture::kAliasSize - 4, 4},
        {Fixture::kHeapPhysical + Fixture::kHeapSize - 4, 4},
        {Fixture::kHeapPhysical + Fixture::kHeapSize - 4, 5},
        {Fixture::kVramPhysical + 0x100, 0x400},  // the unreadable region's only
        {Fixture::kVramPhysical + 0x1000, 0x400},
        {0xFFFFF800, 0x100},
        {0x10000000, 4},
        {Fixture::kHeapPhysical, 0},
    };
    // The fixed seed gives the same ranges in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t base = std::array{Fixture::kHeapPhysical, Fixture::kAliasPhysical,
                                              Fixture::kReadOnlyPhysical, Fixture::kVramPhysical}[random() % 4];
        // Starts run from 0x100 before a region's base to 0x100FF after it, with sizes from 1 to
        // 0x200, so some ranges can lie across a region's start.
        ranges.emplace_back(base - 0x100 + random() % 0x10200, 1 + random() % 0x200);
    }
    for (const Layout& layout : layouts) {
        for (const auto& [physical, size] : ranges) {
            SCOPED_TRACE(std::string(layout.name) + " at " + std::to_string(physical) + ", " + std::to_string(size));
            // The expected answer by the plain rule: a region holds the range when it is not
            // empty, ends by 4 GiB on both sides and contains the range whole.
            std::vector<std::uint32_t> holders;
            for (const WexorPicaPhysicalMemoryRegion& region : layout.regions) {
                // Added in 64 bits, so that a region ending exactly at 4 GiB gets the end
                // 0x100000000 and does not wrap to 0.
                const std::uint64_t end = std::uint64_t{region.physical_address} + region.size;
                if (region.size != 0 && end <= (std::uint64_t{1} << 32) &&
                    std::uint64_t{region.guest_address} + region.size <= (std::uint64_t{1} << 32) && size != 0 &&
                    physical >= region.physical_address && physical + size <= end) {
                    holders.push_back(region.guest_address + (physical - region.physical_address));
                }
            }
            const std::optional<std::uint32_t> sole = layout.view.SoleCandidate(physical, size);
            // Candidates are counted by region and not by readability: one holder gives its guest
            // address even if nothing there can be read, while none or several give no answer.
            ASSERT_EQ(sole, holders.size() == 1 ? std::optional<std::uint32_t>(holders[0]) : std::nullopt);
            if (!sole) {
                continue;
            }
            const WexorPicaPhysicalRangeSnapshot walked = layout.view.SnapshotRange(physical, size);
            // This call gets the guest address and the size, with no physical address to look up
            // again, so the address must be the one SoleCandidate gave for this same range.
            const WexorPicaPhysicalRangeSnapshot placed = layout.view.SnapshotSoleCandidate(*sole, size);
            // An unreadable candidate has to end as a snapshot without bytes on both ways; this is
            // asserted because the bytes are dereferenced next.
            ASSERT_EQ(placed.bytes.has_value(), walked.bytes.has_value());
            if (walked.bytes) {
                EXPECT_EQ(placed.bytes->data(), walked.bytes->data());
                EXPECT_EQ(placed.bytes->size(), walked.bytes->size());
            }
            EXPECT_EQ(placed.generation, walked.generation);
            EXPECT_EQ(placed.several_addresses, walked.several_addresses);
        }
    }
}

// A snapshot over the memory itself reads as the view built from the memory's three calls does, deferred
// bytes included: only the first readable alias is read, so only its deferred bytes are produced.
TEST(PicaPhysicalMemoryView, ASnapshotOverTheMemoryProducesWhatItsCallsWould) {
    using Calls = std::vector<std::pair<std::uint32_t, std::size_t>>;
    // Each call builds its own fixture, because producing deferred bytes changes the memory: on a
    // shared one the second way would find the work already done and log nothing.
    const auto snapshot_of = [](bool through_calls, std::uint32_t physical, std::uint64_t size, Calls& produced) {
        Fixture fixture;
        NativeA32Memory& memory = fixture.Memory();
        // Both guest aliases of the aliased heap range have deferred bytes.
        const std::pair<std::uint32_t, std::uint64_t> ranges[] = {{Fixture::HeapGuest(Fixture::kAliasPhysical), 0x100},
                                                                  {Fixture::kAliasGuest, 0x100}};
        // The log records the address and size of each production, so it tells which alias was
        // asked and for how much.
        EXPECT_TRUE(memory.DeferWrites(ranges, [&](std::uint32_t address, std::span<std::uint8_t> destination) {
            produced.emplace_back(address, destination.size());
            // The fill value comes from the guest address, its top byte: 0x12345678 would give
            // 0x12. The bytes in the snapshot therefore depend on the address they were produced
            // for.
            std::fill(destination.begin(), destination.end(), static_cast<std::uint8_t>(address >> 24));
            return true;
        }));
        // Readability is asked through IsMapped and not through a read, so a view over callbacks
        // can check an alias without having to read its bytes.
        const WexorPicaPhysicalMemoryView calls(
            fixture.Regions(),
            [&](std::uint32_t guest, std::uint64_t length) { return memory.SynchronousReadView(guest, length); },
            [&](std::uint32_t guest, std::uint64_t length) { return memory.RangeWriteGeneration(guest, length); },
            [&](std::uint32_t guest, std::uint64_t length) { return memory.IsMapped(guest, length); });
        const WexorPicaPhysicalRangeSnapshot snapshot =
            (through_calls ? calls : fixture.View()).SnapshotRange(physical, size);
        // The snapshot's span points into the memory of this call's fixture, which is gone when
        // the lambda returns, so the bytes are copied out first.
        std::vector<std::uint8_t> bytes;
        if (snapshot.bytes) {
            bytes.assign(snapshot.bytes->begin(), snapshot.bytes->end());
        }
        return std::tuple(snapshot.bytes.has_value(), bytes, snapshot.generation, snapshot.several_addresses);
    };
    // In the second range the deferred part ends at 0x100: the range runs from 0xF0 to 0x110, so
    // 16 of its 32 bytes are deferred and 16 are plain.
    const std::pair<std::uint32_t, std::uint64_t> ranges[] = {
        {Fixture::kAliasPhysical + 0x10, 0x20},   // deferred in both aliases
        {Fixture::kAliasPhysical + 0xF0, 0x20},   // partly deferred
        {Fixture::kAliasPhysical + 0x200, 0x20},  // nothing deferred
        {Fixture::kHeapPhysical, 0x10},           // one alias
        {0x10000000, 4},                          // none
    };
    for (const auto& [physical, size] : ranges) {
        SCOPED_TRACE(std::to_string(physical) + ", " + std::to_string(size));
        Calls direct_calls;
        Calls callback_calls;
        EXPECT_EQ(snapshot_of(false, physical, size, direct_calls), snapshot_of(true, physical, size, callback_calls));
        // Equal bytes are not enough: both ways must also have produced the same deferred ranges
        // in the same order, with nothing extra for an alias that is not read.
        EXPECT_EQ(direct_calls, callback_calls);
    }
}

TEST(PicaPhysicalMemoryView, GuestWritesReachTheOtherAliasesOnly) {
    Fixture fixture;
    NativeA32Memory& memory = fixture.Memory();
    // Both sides are observed, so a copy that the observer saw as a new write would appear in the
    // log and could start another copy.
    ASSERT_TRUE(fixture.ObserveWrites(Fixture::kHeapGuest, Fixture::kHeapSize));
    ASSERT_TRUE(fixture.ObserveWrites(Fixture::kAliasGuest, Fixture::kAliasSize));
    // Switched on only now, so the writes made by the test from here on are the ones that get
    // copied.
    fixture.SetMirroring(true);

    // Heap to alias, as the session's observer does it.
    const std::uint32_t physical = Fixture::kAliasPhysical + 0x40;
    const std::vector<std::uint8_t> bytes = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    ASSERT_TRUE(fixture.WriteGuest(Fixture::HeapGuest(physical), bytes));
    EXPECT_EQ(fixture.ReadGuest(Fixture::kAliasGuest + 0x40, bytes.size()), bytes);
    // The four bytes after the write still hold the pattern, which shows that the copy is no
    // longer than the write.
    EXPECT_EQ(fixture.ReadGuest(Fixture::kAliasGuest + 0x40 + bytes.size(), 4),
              Pattern(physical + static_cast<std::uint32_t>(bytes.size()), 4));
    // The copy into the alias is not seen by the observer again, and the flag is back to clear.
    EXPECT_EQ(fixture.ObservedWrites(),
              (std::vector<Fixture::ObservedWrite>{{Fixture::HeapGuest(physical), bytes.size()}}));
    // The flag keeps the observer from seeing the copies. If it stayed set, later guest writes
    // would go unseen as well.
    EXPECT_FALSE(memory.observation_suppressed);
    EXPECT_TRUE(fixture.MirrorFailure().empty());

    // Alias to heap.
    const std::vector<std::uint8_t> back = {7, 7};
    ASSERT_TRUE(fixture.WriteGuest(Fixture::kAliasGuest + 0x80, back));
    EXPECT_EQ(fixture.ReadGuest(Fixture::HeapGuest(Fixture::kAliasPhysical + 0x80), 2), back);
    // One entry for each write the test made; the copy in either direction adds none.
    EXPECT_EQ(fixture.ObservedWrites().size(), 2u);

    // A heap range with no second alias: no other region changes.
    const auto alias_before = fixture.ReadGuest(Fixture::kAliasGuest, Fixture::kAliasSize);
    // The regions are saved whole and not just near the write, so that a copy landing at a wrong
    // offset is noticed too.
    const auto rom_before = fixture.ReadGuest(Fixture::kReadOnlyGuest, Fixture::kReadOnlySize);
    ASSERT_TRUE(fixture.WriteGuest(Fixture::kHeapGuest + 0x10, std::vector<std::uint8_t>{0x42}));
    EXPECT_EQ(fixture.ObservedWrites().size(), 3u);
    EXPECT_EQ(fixture.ReadGuest(Fixture::kAliasGuest, Fixture::kAliasSize), alias_before);
    EXPECT_EQ(fixture.ReadGuest(Fixture::kReadOnlyGuest, Fixture::kReadOnlySize), rom_before);
    EXPECT_TRUE(fixture.MirrorFailure().empty());
}

TEST(PicaPhysicalMemoryView, SynchronizeGuestWriteCopiesIntoReadOnlyAliasesAndRestoresTheFlag) {
    // Both starting values are tried, because the flag must return to what it was: a call that
    // simply cleared it at the end would pass with one of them and fail with the other.
    for (const bool suppressed_before : {false, true}) {
        SCOPED_TRACE(suppressed_before ? "flag set before" : "flag clear before");
        Fixture fixture;
        NativeA32Memory& memory = fixture.Memory();
        ASSERT_TRUE(fixture.ObserveWrites(Fixture::kReadOnlyGuest, Fixture::kReadOnlySize));
        const std::uint32_t physical = Fixture::kReadOnlyPhysical + 0x10;
        const std::vector<std::uint8_t> bytes = {9, 8, 7};
        // Mirroring is not switched on in this fixture, so the heap changes and the read-only
        // alias keeps its old bytes. This is the state in which the synchronising call finds
        // memory.
        ASSERT_TRUE(memory.WriteBytes(Fixture::HeapGuest(physical), bytes));
        // Makes sure the alias really is out of date; otherwise finding the right bytes there
        // later would prove nothing about the copy.
        ASSERT_NE(fixture.ReadGuest(Fixture::kReadOnlyGuest + 0x10, 3), bytes);

        // Both generations are taken after the write to the heap and before the copy, so any later
        // difference comes from the copy alone.
        const auto alias_generation = memory.RangeWriteGeneration(Fixture::kReadOnlyGuest + 0x10, 3);
        const auto written_generation = memory.RangeWriteGeneration(Fixture::HeapGuest(physical), 3);
        memory.observation_suppressed = suppressed_before;
        // The call gets the guest range and not the bytes: these must already be in memory, and
        // the copies for the other aliases are read from there.
        EXPECT_TRUE(fixture.View().SynchronizeGuestWrite(memory, Fixture::HeapGuest(physical), 3));
        EXPECT_EQ(memory.observation_suppressed, suppressed_before);
        EXPECT_EQ(fixture.ReadGuest(Fixture::kReadOnlyGuest + 0x10, 3), bytes);
        // The alias is observed, and in the first round the flag was clear beforehand, so an empty
        // log shows that the call itself suppresses the observer while it copies.
        EXPECT_TRUE(fixture.ObservedWrites().empty());
        // The copy counts as a write of the alias; the written bytes themselves are not written again.
        EXPECT_GT(memory.RangeWriteGeneration(Fixture::kReadOnlyGuest + 0x10, 3), alias_generation);
        EXPECT_EQ(memory.RangeWriteGeneration(Fixture::HeapGuest(physical), 3), written_generation);
    }
}

TEST(PicaPhysicalMemoryView, SynchronizeGuestWriteRefusals) {
    Fixture fixture;
    NativeA32Memory& memory = fixture.Memory();
    // Written bytes that cannot be read: the region's guest range is not mapped.
    WexorPicaPhysicalMemoryView unmapped(memory, {{Fixture::kHeapPhysical, kUnmappedGuest, 0x1000}});
    // The region does hold this guest range, so there is something to synchronise, but its source
    // bytes cannot be read and the call must say so.
    EXPECT_FALSE(unmapped.SynchronizeGuestWrite(memory, kUnmappedGuest + 4, 4));
    // A physical range without any usable region: its physical end passes 4 GiB.
    WexorPicaPhysicalMemoryView unusable(memory, {{0xFFFFFF00, Fixture::kHeapGuest, 0x1000}});
    // The guest side is mapped and would be readable. The refusal comes from the physical side,
    // where 0xFFFFFF00 + 0x1000 is 0x100000F00.
    EXPECT_FALSE(unusable.SynchronizeGuestWrite(memory, Fixture::kHeapGuest, 4));
    // A refused call must not leave the observer suppressed.
    EXPECT_FALSE(memory.observation_suppressed);
    // A write that touches no region has nothing to copy.
    EXPECT_TRUE(fixture.View().SynchronizeGuestWrite(memory, 0x08000000, 16));
}

TEST(PicaPhysicalMemoryView, RegionsMayEndAtTheTopOfTheAddressSpace) {
    // Stands in for the last 0x1000 bytes of guest memory, with a marker in the very last byte, so
    // that a read at 0xFFFFFFFF can be recognised.
    std::array<std::uint8_t, 0x1000> top{};
    top.back() = 0x77;
    const auto read = [&](std::uint32_t guest, std::uint64_t size) -> std::span<const std::uint8_t> {
        // The room left is worked out in 64 bits: at guest 0xFFFFFFFF it is 1, so one byte can be
        // read and two give an empty span.
        if (guest < 0xFFFFF000 || size > 0x100000000ull - guest) {
            return {};
        }
        return std::span<const std::uint8_t>(top).subspan(guest - 0xFFFFF000, size);
    };
    // The first region ends exactly at 4 GiB on both sides and is usable. The second is one byte
    // longer, which takes its guest end to 0x100000001, so it must be ignored.
    const WexorPicaPhysicalMemoryView view({{0xFFFFF000, 0xFFFFF000, 0x1000}, {0x00000000, 0xFFFFF000, 0x1001}}, read);
    EXPECT_EQ(view.Translate(0xFFFFF000, 0x1000), 0xFFFFF000u);
    EXPECT_EQ(view.Translate(0xFFFFFFFF, 1), 0xFFFFFFFFu);
    // The start is the last address there is, so a second byte would lie past 4 GiB.
    EXPECT_EQ(view.Translate(0xFFFFFFFF, 2), std::nullopt);
    EXPECT_EQ(view.Translate(0x00000000, 1), std::nullopt) << "guest end past 4 GiB: unusable";
    EXPECT_EQ(view.TranslateGuest(0xFFFFFFFF, 1), 0xFFFFFFFFu);
    std::array<std::uint8_t, 1> last{};
    ASSERT_TRUE(view.Read(0xFFFFFFFF, last));
    EXPECT_EQ(last[0], 0x77);
    using Segment = std::optional<std::pair<std::uint32_t, std::uint64_t>>;
    // Only 0x10 bytes are left below 4 GiB, so the segment is cut to that and its end does not
    // wrap.
    EXPECT_EQ(view.GuestSegment(0xFFFFFFF0, 0x100), (Segment{{0xFFFFFFF0, 0x10}}));
    EXPECT_EQ(view.RangeWriteGeneration(0xFFFFF000, 4), std::nullopt) << "no generation callback";
}

// Translation against the plain rule, region by region over the whole list: a region counts when it is not
// empty and both its ranges end by 4 GiB. Random lists mix usable regions with empty ones and ones whose
// physical or guest range runs past 4 GiB, over a small space so that ranges meet; one guest page is
// unreadable.
TEST(PicaPhysicalMemoryView, TranslationSkipsExactlyTheRegionsThatCannotTranslate) {
    // The engine's numbers are fixed by the seed, but the distribution's are left to the standard
    // library, so another library may draw other lists. The trace in the loop therefore names the
    // list and the query.
    std::mt19937 random(308);
    // Draws from 0 to n - 1. The argument must not be 0, since n - 1 would then wrap to the
    // largest value.
    const auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
    // Addresses near 0 or near the top of the address space.
    const auto address = [&]() -> std::uint32_t {
        // The offset is at most 0x3FF, so the upper group runs from 0xFFFFFC00 to exactly
        // 0xFFFFFFFF.
        const auto offset = static_cast<std::uint32_t>(below(0x400));
        return below(2) == 0 ? offset : 0xFFFFFC00u + offset;
    };
    constexpr std::uint32_t kUnreadableGuest = 0x100;
    // A range is unreadable as soon as it touches the bytes from 0x100 to 0x13F. From 0xF0, a size
    // of 0x10 ends just before them and can be read; a size of 0x11 cannot.
    const auto readable = [](std::uint32_t guest, std::uint64_t size) {
        return guest >= kUnreadableGuest + 0x40 || std::uint64_t{guest} + size <= kUnreadableGuest;
    };
    // The size is compared with the room left above each address. A region of 4 GiB is therefore
    // usable only if both its addresses are 0.
    const auto usable = [](const WexorPicaPhysicalMemoryRegion& region) {
        return region.size != 0 && region.size <= (std::uint64_t{1} << 32) - region.physical_address &&
               region.size <= (std::uint64_t{1} << 32) - region.guest_address;
    };
    // The first test has to come first: when the address lies below the base, the subtraction
    // after it would wrap to a large offset.
    const auto holds = [](std::uint32_t base, std::uint64_t region_size, std::uint32_t at, std::uint64_t size) {
        return at >= base && std::uint64_t{at - base} + size <= region_size;
    };
    for (int list = 0; list < 300; ++list) {
        std::vector<WexorPicaPhysicalMemoryRegion> regions(1 + below(6));
        for (WexorPicaPhysicalMemoryRegion& region : regions) {
            // A quarter of the regions are empty outright, an eighth of the rest span 4 GiB, and
            // the others stay below 0x500 bytes, so that they often overlap.
            region = {address(), address(), below(4) == 0 ? 0 : below(8) == 0 ? 0x100000000ull : below(0x500)};
        }
        // Readability comes from its own callback; nothing here reads.
        const WexorPicaPhysicalMemoryView view(
            regions, [](std::uint32_t, std::uint64_t) { return std::span<const std::uint8_t>(); }, {}, readable);
        for (int query = 0; query < 40; ++query) {
            const std::uint32_t at = address();
            const std::uint64_t size = below(8) == 0 ? 0 : 1 + below(0x200);
            SCOPED_TRACE(std::to_string(list) + ": " + std::to_string(at) + ", " + std::to_string(size));
            // Decided once for the query: an empty range, or one that runs past 4 GiB, belongs to
            // no region in either direction.
            const bool in_space = size != 0 && size <= (std::uint64_t{1} << 32) - at;
            std::vector<std::pair<std::uint32_t, std::uint64_t>> aliases;
            std::optional<std::uint32_t> physical;
            for (const WexorPicaPhysicalMemoryRegion& region : regions) {
                if (!in_space || !usable(region)) {
                    continue;
                }
                // The value wraps when the address lies below the region's start. That does no
                // harm, because the readability test that uses it runs only after the range was
                // found to be inside.
                const auto guest = static_cast<std::uint32_t>(region.guest_address + (at - region.physical_address));
                if (holds(region.physical_address, region.size, at, size) && readable(guest, size)) {
                    aliases.emplace_back(guest, size);
                }
                // The same number is now taken as a guest address. The first region that holds it
                // gives the answer, and readability is not asked.
                if (!physical && holds(region.guest_address, region.size, at, size)) {
                    physical = static_cast<std::uint32_t>(region.physical_address + (at - region.guest_address));
                }
            }
            // The walk must give the readable aliases in list order, and Translate must give the
            // first of them, so one expected list serves both checks.
            EXPECT_EQ(Aliases(view, at, size), aliases);
            EXPECT_EQ(view.Translate(at, size),
                      aliases.empty() ? std::nullopt : std::optional<std::uint32_t>(aliases.front().first));
            EXPECT_EQ(view.TranslateGuest(at, size), physical);
        }
    }
}

TEST(PicaPhysicalMemoryView, ConstructionNeedsAReadCallback) {
    // Caught by hand and not with EXPECT_THROW, because the text of the message is checked as well
    // as the type.
    try {
        const WexorPicaPhysicalMemoryView view(std::vector<WexorPicaPhysicalMemoryRegion>{},
                                               WexorPicaPhysicalMemoryView::ReadCallback{});
        FAIL() << "constructed without a read callback";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "PICA memory view requires a read callback");
    }
    // Copies keep working after the original is gone.
    Fixture fixture;
    // Declared outside the block so that it outlives the original. It starts empty because a view
    // cannot be built without something to read from.
    std::optional<WexorPicaPhysicalMemoryView> copy;
    {
        const WexorPicaPhysicalMemoryView original(fixture.Memory(), fixture.Regions());
        // Only the original view ends with the block; the fixture and its memory stay alive, and
        // the copy goes on reading from them.
        copy = original;
    }
    EXPECT_EQ(copy->Translate(Fixture::kVramPhysical, 4), Fixture::kVramGuest);
}

}  // namespace
