// Guest memory observation: write generations, watches, observers and deferred ranges.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/guest/memory/support/MemoryTestRegions.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

using test::MapRegions;
using test::ReferenceFnv1a64;

using Pair32 = std::pair<std::uint32_t, std::uint32_t>;
using Pair64 = std::pair<std::uint32_t, std::uint64_t>;

// ---------------------------------------------------------------------------------------------------------
// Write generations

TEST(NativeA32MemoryGenerations, EveryWritePathAdvancesOnceAndStampsItsPages) {
    using Write = std::function<bool(NativeA32Memory&)>;
    // The lambdas below hold this array by reference; its 0x1800 bytes written at 0x2800 end
    // exactly at 0x4000, the end of the region.
    const std::array<std::uint8_t, 0x1800> block{};
    // The address and size give the span whose pages must be stamped, and steps is the expected
    // advance of the generation.
    struct Case {
        const char* what;
        Write write;
        std::uint32_t address;
        std::size_t size;
        std::uint64_t steps;
    };
    const Case cases[] = {
        {"direct word", [](NativeA32Memory& m) { return m.Write32(0x2010, 1); }, 0x2010, 4, 1},
        {"checked word across pages", [](NativeA32Memory& m) { return m.Write32(0x2FFE, 1); }, 0x2FFE, 4, 1},
        {"sized doubleword", [](NativeA32Memory& m) { return m.WriteSized(0x2100, 8, 1); }, 0x2100, 8, 1},
        {"byte range over two pages", [&](NativeA32Memory& m) { return m.WriteBytes(0x2800, block); }, 0x2800,
         block.size(), 1},
        {"host bytes", [&](NativeA32Memory& m) { return m.WriteHostBytes(0x1000, std::span(block).first(4)); }, 0x1000,
         4, 1},
        {"fill", [](NativeA32Memory& m) { return m.Fill(0x2000, 0x2000, 7); }, 0x2000, 0x2000, 1},
        {"deferral of two ranges",
         [](NativeA32Memory& m) {
             // Each deferred range counts as a write of its own, so two ranges advance the
             // generation by 2 although they share one page.
             const Pair64 ranges[] = {{0x3000, 0x10}, {0x3100, 0x10}};
             return m.DeferWrites(ranges, [](std::uint32_t, std::span<std::uint8_t>) { return true; });
         },
         0x3000, 0x110, 2},
    };
    for (const Case& c : cases) {
        // A new memory for each case keeps stamps left by an earlier write out of the comparison.
        NativeA32Memory memory;
        // The rom region is not writable by the guest, yet the host write at 0x1000 must succeed
        // and count.
        MapRegions(memory, {{"rom", 0x1000, 0x1000, false}, {"ram", 0x2000, 0x2000}});
        const std::uint64_t before = memory.WriteGeneration();
        // Taken before the write, so the later comparison proves that the stamp really moved.
        const std::optional<std::uint64_t> old_stamp = memory.RangeWriteGeneration(c.address, c.size);
        ASSERT_TRUE(c.write(memory)) << c.what;
        EXPECT_EQ(memory.WriteGeneration(), before + c.steps) << c.what;
        ASSERT_TRUE(old_stamp.has_value()) << c.what;
        EXPECT_LT(*old_stamp, memory.WriteGeneration()) << c.what;
        // Every page the write touched carries the new generation (the offset is 0 here).
        const std::uint64_t last_page = (c.address + c.size - 1) >> 12;
        for (std::uint64_t page = c.address >> 12; page <= last_page; ++page) {
            EXPECT_EQ(memory.RangeWriteGeneration(static_cast<std::uint32_t>(page << 12), 1),
                      std::optional<std::uint64_t>(memory.WriteGeneration()))
                << c.what << " page " << page;
        }
    }
}

TEST(NativeA32MemoryGenerations, TwoWritesAdvanceByTwoAndFailedWritesNotAtAll) {
    NativeA32Memory memory;
    MapRegions(memory, {{"rom", 0x1000, 0x1000, false}, {"ram", 0x2000, 0x2000}});
    // A mapped but unwritten memory is at generation 1, and so are its pages.
    EXPECT_EQ(memory.WriteGeneration(), 1u);
    EXPECT_EQ(memory.RangeWriteGeneration(0x2000, 0x2000), std::optional<std::uint64_t>(1));
    ASSERT_TRUE(memory.Write32(0x2000, 1));
    ASSERT_TRUE(memory.Write8(0x2FFF, 1));
    EXPECT_EQ(memory.WriteGeneration(), 3u);
    EXPECT_EQ(memory.RangeWriteGeneration(0x2000, 0x1000), std::optional<std::uint64_t>(3));
    // The neighbouring page was not written and keeps stamp 1. A range over both pages reports the
    // larger stamp, 3.
    EXPECT_EQ(memory.RangeWriteGeneration(0x3000, 0x1000), std::optional<std::uint64_t>(1));
    EXPECT_EQ(memory.RangeWriteGeneration(0x2000, 0x2000), std::optional<std::uint64_t>(3));  // the newest page

    // The failures are a read-only region, a word running past the end at 0x4000, and a byte range
    // in the read-only region. None of them may advance the generation.
    EXPECT_FALSE(memory.Write32(0x1000, 1));
    EXPECT_FALSE(memory.Write32(0x3FFE, 1));
    EXPECT_FALSE(memory.WriteBytes(0x1000, std::array<std::uint8_t, 2>{}));
    EXPECT_EQ(memory.WriteGeneration(), 3u);

    EXPECT_EQ(memory.RangeWriteGeneration(0x1FFF, 2), std::nullopt);  // two regions
    EXPECT_EQ(memory.RangeWriteGeneration(0x8000, 4), std::nullopt);  // unmapped
    // An empty range has no stamp, even at a mapped address.
    EXPECT_EQ(memory.RangeWriteGeneration(0x2000, 0), std::nullopt);
}

TEST(NativeA32MemoryGenerations, EscapedWritePointerEndsRangeGenerationsForGood) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x2000, 0x4000}});
    ASSERT_NE(memory.GetWritePointer(0x3100, 0x10), nullptr);
    // The pointer covers 0x3100 to 0x310F. 0x101 bytes from 0x3000 reach its first byte, 0x100
    // bytes stop just before it, and 0x3110 starts just after it.
    EXPECT_TRUE(memory.HasEscapedWritePointer(0x3000, 0x101));
    EXPECT_FALSE(memory.HasEscapedWritePointer(0x3000, 0x100));
    EXPECT_FALSE(memory.HasEscapedWritePointer(0x3110, 0x100));
    EXPECT_FALSE(memory.HasEscapedWritePointer(0x3100, 0));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(memory.Write32(0x3108, i));
        // The holder of a raw pointer can change these bytes without any generation step, so a
        // stamp would prove nothing. Even a normal write does not bring it back.
        EXPECT_EQ(memory.RangeWriteGeneration(0x3000, 0x1000), std::nullopt);
        EXPECT_EQ(memory.RangeWriteGeneration(0x310F, 1), std::nullopt);
        // The rest of the same page is still tracked.
        EXPECT_EQ(memory.RangeWriteGeneration(0x3110, 4), std::optional<std::uint64_t>(memory.WriteGeneration()));
    }
    // Touching ranges merge; a later pointer elsewhere does not revive anything.
    ASSERT_NE(memory.GetWritePointer(0x3110, 0x10), nullptr);
    // 0x311F is the last byte of the second pointer's range.
    EXPECT_TRUE(memory.HasEscapedWritePointer(0x311F, 1));
    // The same four bytes still had a stamp in the loop above; handing out a pointer over them
    // takes it away.
    EXPECT_EQ(memory.RangeWriteGeneration(0x3110, 4), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------------
// Range watches

TEST(NativeA32MemoryWatch, CountsOverlappingAccessesByKindAndSuppression) {
    using Access = std::function<bool(NativeA32Memory&)>;
    std::array<std::uint8_t, 4> buffer{};
    // The counters are pointers to members, so one table can name which field an access should
    // raise. A null suppressed_counter means that a suppressed access is counted nowhere.
    struct Case {
        const char* what;
        Access access;
        std::uint64_t NativeA32Memory::*counter;
        bool counted_while_suppressed;
        std::uint64_t NativeA32Memory::*suppressed_counter;
    };
    // Several accesses touch the watched bytes 0x1800 to 0x180F only at an edge: the halfword at
    // 0x17FF reaches the first byte, and the pointer at 0x180F takes just the last.
    const Case cases[] = {
        {"typed read",
         [](NativeA32Memory& m) {
             std::uint32_t v;
             return m.Read32(0x180C, &v);
         },
         &NativeA32Memory::typed_reads, true, nullptr},
        {"typed write", [](NativeA32Memory& m) { return m.Write16(0x17FF, 1); }, &NativeA32Memory::typed_writes, true,
         nullptr},
        {"byte read", [&](NativeA32Memory& m) { return m.ReadBytes(0x17FE, buffer); }, &NativeA32Memory::byte_reads,
         false, nullptr},
        {"pointer read", [](NativeA32Memory& m) { return m.GetReadPointer(0x1800, 1) != nullptr; },
         &NativeA32Memory::pointer_reads, false, nullptr},
        {"byte write", [&](NativeA32Memory& m) { return m.WriteBytes(0x1800, buffer); }, &NativeA32Memory::byte_writes,
         false, &NativeA32Memory::suppressed_byte_writes},
        {"host byte write", [&](NativeA32Memory& m) { return m.WriteHostBytes(0x1800, buffer); },
         &NativeA32Memory::host_byte_writes, false, nullptr},
        {"fill", [](NativeA32Memory& m) { return m.Fill(0x1000, 0x2000, 0); }, &NativeA32Memory::fills, false, nullptr},
        {"pointer write", [](NativeA32Memory& m) { return m.GetWritePointer(0x180F, 1) != nullptr; },
         &NativeA32Memory::pointer_writes, false, nullptr},
    };
    // The full list is checked after each access, so one that also raised a second counter would
    // fail.
    std::uint64_t NativeA32Memory::*const all_counters[] = {
        &NativeA32Memory::typed_reads,      &NativeA32Memory::typed_writes, &NativeA32Memory::byte_reads,
        &NativeA32Memory::pointer_reads,    &NativeA32Memory::byte_writes,  &NativeA32Memory::suppressed_byte_writes,
        &NativeA32Memory::host_byte_writes, &NativeA32Memory::fills,        &NativeA32Memory::pointer_writes};
    for (const Case& c : cases) {
        for (bool suppressed : {false, true}) {
            NativeA32Memory memory;
            MapRegions(memory, {{"ram", 0x1000, 0x2000}});
            // A watch pair is a begin and an exclusive end, unlike the address and length pairs
            // that DeferWrites takes.
            const Pair32 watch[] = {{0x1800, 0x1810}};
            memory.SetRangeWatch(watch);
            memory.observation_suppressed = suppressed;
            ASSERT_TRUE(c.access(memory)) << c.what;
            // There are three outcomes: the usual counter, the suppressed counter, or null when
            // nothing may count.
            std::uint64_t NativeA32Memory::*expected = nullptr;
            if (!suppressed || c.counted_while_suppressed) {
                expected = c.counter;
            } else if (c.suppressed_counter != nullptr) {
                expected = c.suppressed_counter;
            }
            for (auto counter : all_counters) {
                // With expected null no counter matches, so each one must be zero.
                EXPECT_EQ(memory.*counter, counter == expected ? 1u : 0u) << c.what << " suppressed " << suppressed;
            }
        }
    }
}

TEST(NativeA32MemoryWatch, RecordsFirstAccessesAndStopsAfterClear) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x2000}});
    const Pair32 watch[] = {{0x1800, 0x1810}, {0x2000, 0x2000}};
    memory.SetRangeWatch(watch);
    std::uint32_t value = 0;
    ASSERT_TRUE(memory.Read32(0x1810, &value));  // same page, outside the range
    // This word ends at 0x17FF, the byte just before the watched range.
    ASSERT_TRUE(memory.Write32(0x17FC, 1));
    EXPECT_EQ(memory.typed_reads + memory.typed_writes, 0u);
    EXPECT_FALSE(memory.first_read_recorded);
    std::uint16_t half = 0;
    std::uint8_t byte = 0;
    // Only the first byte of this halfword is watched. The record must still hold the access as it
    // was made, address 0x180F and size 2, not the part that overlaps.
    ASSERT_TRUE(memory.Read16(0x180F, &half));
    ASSERT_TRUE(memory.Read8(0x1800, &byte));
    ASSERT_TRUE(memory.Write8(0x1805, 1));
    ASSERT_TRUE(memory.WriteSized(0x1800, 8, 1));
    EXPECT_EQ(memory.typed_reads, 2u);
    EXPECT_EQ(memory.typed_writes, 2u);
    EXPECT_TRUE(memory.first_read_recorded);
    // The later read at 0x1800 has a lower address but must not replace the first record.
    EXPECT_EQ(memory.first_read, 0x180Fu);
    EXPECT_EQ(memory.first_size, 2);
    EXPECT_TRUE(memory.first_write_recorded);
    // The doubleword written afterwards counts, but the first write stays recorded as the byte at
    // 0x1805.
    EXPECT_EQ(memory.first_write, 0x1805u);
    EXPECT_EQ(memory.first_write_size, 1);

    // The empty pair at 0x2000 adds no page: only checked accesses straddling it count.
    const std::uint64_t reads = memory.typed_reads;
    ASSERT_TRUE(memory.Read32(0x1FFE, &value));  // crosses pages: checked
    EXPECT_EQ(memory.typed_reads, reads + 1);
    ASSERT_TRUE(memory.Read32(0x1FFC, &value));  // ends at the point
    ASSERT_TRUE(memory.Read32(0x2000, &value));  // starts at it
    EXPECT_EQ(memory.typed_reads, reads + 1);

    memory.ClearRangeWatch();
    ASSERT_TRUE(memory.Read32(0x1800, &value));
    ASSERT_TRUE(memory.Write32(0x1800, 1));
    EXPECT_EQ(memory.typed_reads, reads + 1);  // counters kept, nothing new counted
    EXPECT_EQ(memory.typed_writes, 2u);
}

// ---------------------------------------------------------------------------------------------------------
// Write observer

struct ObserverLog {
    std::vector<std::pair<std::uint32_t, std::size_t>> calls;
    NativeA32Memory::WriteObserver Observer() {
        // The callback holds a plain pointer to this log, so the log must stay in place for as
        // long as the memory may call it.
        return [this](std::uint32_t address, std::size_t length) { calls.emplace_back(address, length); };
    }
};

TEST(NativeA32MemoryObserver, ObserveWritesRefusals) {
    NativeA32Memory memory;
    MapRegions(memory, {{"a", 0x1000, 0x1000}, {"b", 0x2000, 0x1000}, {"top", 0xFFFFF000, 0x1000}});
    EXPECT_FALSE(memory.ObserveWrites(0x1000, 4));  // no observer yet
    ObserverLog log;
    memory.SetWriteObserver(log.Observer());
    // This leaves 0x1800 to 0x1803 escaped, which the cases below must avoid or be refused.
    ASSERT_NE(memory.GetWritePointer(0x1800, 4), nullptr);
    struct Case {
        std::uint32_t address;
        std::size_t size;
        bool accepted;
    };
    // The refusals are an empty range, one crossing into a neighbouring region, an unmapped one,
    // one past 2^32, and one whose last byte is the escaped 0x1800. Ranges that only adjoin the
    // escaped bytes are accepted, and so is one ending exactly at 2^32.
    const Case cases[] = {{0x1000, 0, false},    {0x1FFF, 2, false}, {0x8000, 4, false},    {0xFFFFFFFF, 2, false},
                          {0x17F0, 0x11, false}, {0x1804, 4, true},  {0x1000, 0x800, true}, {0xFFFFF000, 0x1000, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(memory.ObserveWrites(c.address, c.size), c.accepted) << std::hex << c.address;
    }
    // Registering a range is not a write and reports nothing.
    EXPECT_TRUE(log.calls.empty());
}

TEST(NativeA32MemoryObserver, ReportsWholeWritesThatTouchObservedRanges) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x2000}});
    ObserverLog log;
    memory.SetWriteObserver(log.Observer());
    ASSERT_TRUE(memory.ObserveWrites(0x1000, 0x100));
    ASSERT_TRUE(memory.ObserveWrites(0x1100, 0x100));  // touching: one range [0x1000, 0x1200)
    // Were the three registrations kept apart, the write at 0x1100 would be reported more than
    // once.
    ASSERT_TRUE(memory.ObserveWrites(0x1080, 0x100));  // inside it

    const std::array<std::uint8_t, 16> sixteen{};
    ASSERT_TRUE(memory.WriteBytes(0x11F0, sixteen));  // inside
    ASSERT_TRUE(memory.WriteBytes(0x1200, sixteen));  // just after: not observed
    ASSERT_TRUE(memory.WriteBytes(0x11F1, sixteen));  // overlaps by 15 bytes
    ASSERT_TRUE(memory.Write32(0x1100, 5));           // direct-path width, observed page
    ASSERT_TRUE(memory.Write32(0x1400, 5));           // observed page, outside the range
    ASSERT_TRUE(memory.Fill(0x1000, 1, 0));
    MapRegions(memory, {{"more", 0x8000, 0x1000}});  // rebuilding the page table keeps observed pages
    ASSERT_TRUE(memory.Write8(0x1001, 5));
    // While observation is suppressed, the write succeeds but is not reported.
    memory.observation_suppressed = true;
    ASSERT_TRUE(memory.Write32(0x1100, 6));
    memory.observation_suppressed = false;
    // Each entry is the write as made, not clipped to the overlap: 0x11F1 keeps its length of 16
    // although its last byte lies outside. The writes at 0x1200 and 0x1400 are missing because
    // they touch no observed byte.
    const std::vector<std::pair<std::uint32_t, std::size_t>> expected = {
        {0x11F0, 16}, {0x11F1, 16}, {0x1100, 4}, {0x1000, 1}, {0x1001, 1}};
    EXPECT_EQ(log.calls, expected);
}

TEST(NativeA32MemoryObserver, OneByteOverlapReportsTheFullWrite) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x2000}});
    ObserverLog log;
    memory.SetWriteObserver(log.Observer());
    ASSERT_TRUE(memory.ObserveWrites(0x1800, 0x10));
    const std::array<std::uint8_t, 16> sixteen{};
    ASSERT_TRUE(memory.WriteBytes(0x17F1, sixteen));  // last byte at 0x1800
    ASSERT_TRUE(memory.WriteBytes(0x17F0, sixteen));  // ends at 0x1800: no overlap
    ASSERT_TRUE(memory.WriteBytes(0x1810, sixteen));  // starts at the end: no overlap
    // Host writes are reported like guest writes, here for the last observed byte.
    ASSERT_TRUE(memory.WriteHostBytes(0x180F, std::span(sixteen).first(1)));
    ASSERT_NE(memory.GetWritePointer(0x1808, 0x20), nullptr);  // reported before the caller writes
    // The pointer's entry has the full requested length of 0x20, although only 8 of those bytes
    // are observed.
    EXPECT_EQ(log.calls,
              (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x17F1, 16}, {0x180F, 1}, {0x1808, 0x20}}));
}

TEST(NativeA32MemoryObserver, RemovingTheObserverDropsObservedRanges) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x1000}});
    ObserverLog first;
    memory.SetWriteObserver(first.Observer());
    ASSERT_TRUE(memory.ObserveWrites(0x1000, 0x10));
    // Setting a null observer also forgets the range, so the later observer starts with none and
    // must register its own.
    memory.SetWriteObserver(nullptr);
    ASSERT_TRUE(memory.Write32(0x1000, 1));
    ObserverLog second;
    memory.SetWriteObserver(second.Observer());
    ASSERT_TRUE(memory.Write32(0x1000, 2));
    // An explicit notification goes through the same range check and is dropped too.
    memory.NotifyObservedWrite(0x1000, 4);
    EXPECT_TRUE(first.calls.empty());
    EXPECT_TRUE(second.calls.empty());

    // Replacing an observer keeps its ranges; an observer may replace itself while running.
    ASSERT_TRUE(memory.ObserveWrites(0x1000, 0x10));
    int replaced_calls = 0;
    // The callback swaps itself out during its own call. The counter and the second log belong to
    // the test, so they are still valid whichever callback runs.
    memory.SetWriteObserver([&memory, &replaced_calls, &second](std::uint32_t, std::size_t) {
        ++replaced_calls;
        memory.SetWriteObserver(second.Observer());
    });
    ASSERT_TRUE(memory.Write32(0x1004, 3));
    // The range survived the swap: 0x100C with 8 bytes overlaps 0x1000 to 0x100F by 4 bytes and
    // goes to the second observer, reported whole.
    memory.NotifyObservedWrite(0x100C, 8);
    EXPECT_EQ(replaced_calls, 1);
    EXPECT_EQ(second.calls, (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x100C, 8}}));
}

// ---------------------------------------------------------------------------------------------------------
// Deferred writes

struct ProducerLog {
    std::vector<std::pair<std::uint32_t, std::size_t>> calls;
    // Both switches are read at each call, so a test can break or mend a producer that is already
    // registered.
    bool fail = false;
    bool throw_instead = false;

    NativeA32Memory::DeferredProducer Producer() {
        return [this](std::uint32_t address, std::span<std::uint8_t> destination) {
            // The call is logged before it can fail, so failed attempts are listed as well.
            calls.emplace_back(address, destination.size());
            if (throw_instead) {
                throw std::runtime_error("producer broke");
            }
            if (fail) {
                return false;
            }
            for (std::size_t i = 0; i < destination.size(); ++i) {
                // Each byte is the low byte of its own guest address, so a value read back shows
                // whether the producer was given the right place.
                destination[i] = static_cast<std::uint8_t>(address + i);
            }
            return true;
        };
    }
};

TEST(NativeA32MemoryDeferred, ReadsProduceOnlyWhatTheyNeedAndSplitTheRest) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x3000}});
    ProducerLog log;
    // Each pair is an address and a length: here the one page from 0x2000 to 0x2FFF.
    const Pair64 ranges[] = {{0x2000, 0x1000}};
    ASSERT_TRUE(memory.DeferWrites(ranges, log.Producer()));
    // Taken after the deferral, because deferring advances the generation itself.
    const std::uint64_t generation = memory.WriteGeneration();

    std::uint32_t value = 0;
    ASSERT_TRUE(memory.Read32(0x2800, &value));
    EXPECT_EQ(value, 0x03020100u);
    // Only the four bytes read are produced, and the page around them stays deferred.
    EXPECT_EQ(log.calls, (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x2800, 4}}));
    EXPECT_EQ(memory.WriteGeneration(), generation);  // produced bytes are not a write

    // The page stays trapped: reading the rest asks for exactly the two remaining parts.
    log.calls.clear();
    std::vector<std::uint8_t> all(0x1000);
    ASSERT_TRUE(memory.ReadBytes(0x2000, all));
    // The four bytes at 0x2800 are already there, which leaves 0x2000 to 0x27FF and 0x2804 to
    // 0x2FFF. Asking for them again would run the producer over bytes that may have been written
    // since.
    EXPECT_EQ(log.calls, (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x2000, 0x800}, {0x2804, 0x7FC}}));
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i], static_cast<std::uint8_t>(0x2000 + i)) << i;
    }
    log.calls.clear();
    // Nothing is deferred any more, so this read must not call the producer.
    ASSERT_TRUE(memory.Read32(0x2FFC, &value));
    EXPECT_TRUE(log.calls.empty());
}

TEST(NativeA32MemoryDeferred, WritesInsideADeferredRangeAreNeverProduced) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x3000}});
    ProducerLog log;
    const Pair64 ranges[] = {{0x2000, 0x100}, {0x2200, 0x10}};
    ASSERT_TRUE(memory.DeferWrites(ranges, log.Producer()));
    // The write cuts its 8 bytes out of the first range, leaving 0x40 bytes before it and 0xB8
    // after it: 0x40 + 8 + 0xB8 = 0x100.
    ASSERT_TRUE(memory.WriteSized(0x2040, 8, 0xFFFFFFFFFFFFFFFFull));
    ASSERT_TRUE(memory.Fill(0x2200, 0x10, 0xEE));  // covers the second range whole
    // A write needs no old contents, so neither one may run the producer.
    EXPECT_TRUE(log.calls.empty());
    ASSERT_TRUE(memory.MaterializeDeferredWrites());
    EXPECT_EQ(log.calls, (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x2000, 0x40}, {0x2048, 0xB8}}));
    std::uint64_t wide = 0;
    // The guest's own bytes must survive materialization between the two produced parts.
    ASSERT_TRUE(memory.Read64(0x2040, &wide, nullptr));
    EXPECT_EQ(wide, 0xFFFFFFFFFFFFFFFFull);
    std::uint32_t value = 0;
    ASSERT_TRUE(memory.Read32(0x2200, &value));
    EXPECT_EQ(value, 0xEEEEEEEEu);
    ASSERT_TRUE(memory.Read32(0x203C, &value));
    // The last word before the hole holds the bytes 0x3C to 0x3F of its addresses, so production
    // went right up to the edge of the write.
    EXPECT_EQ(value, 0x3F3E3D3Cu);
}

TEST(NativeA32MemoryDeferred, FailingProducerFailsTheReadAndKeepsTheRange) {
    // A producer that returns false and one that throws must look the same to the caller: the
    // access fails and no exception gets out.
    for (bool throws : {false, true}) {
        NativeA32Memory memory;
        MapRegions(memory, {{"ram", 0x1000, 0x3000}});
        ProducerLog log;
        const Pair64 ranges[] = {{0x2000, 0x20}};
        ASSERT_TRUE(memory.DeferWrites(ranges, log.Producer()));
        log.fail = !throws;
        log.throw_instead = throws;
        std::uint32_t value = 0xDEADBEEF;
        std::uint32_t fault = 0;
        std::uint64_t wide = 0;
        std::array<std::uint8_t, 4> bytes{};
        EXPECT_FALSE(memory.Read32(0x2004, &value));
        // A failed read leaves the caller's variable as it was.
        EXPECT_EQ(value, 0xDEADBEEFu);
        EXPECT_FALSE(memory.Read64(0x2000, &wide, &fault));
        EXPECT_EQ(fault, 0x2000u);
        // Only 0x201E and 0x201F are deferred, but one part that cannot be produced fails the
        // whole read.
        EXPECT_FALSE(memory.ReadBytes(0x201E, bytes));
        EXPECT_EQ(memory.GetReadPointer(0x2000, 1), nullptr);
        EXPECT_TRUE(memory.SynchronousReadView(0x2000, 1).empty());
        EXPECT_FALSE(memory.MaterializeDeferredWrites());
        std::uint64_t token = 0;
        EXPECT_FALSE(memory.LoadExclusive(0x2000, 4, &wide, &token, &fault));
        // Bytes outside the range still read.
        EXPECT_TRUE(memory.Read32(0x2020, &value));

        log.fail = false;
        log.throw_instead = false;
        // The range was kept through the failures, so once the producer works the same read gets
        // the proper bytes.
        ASSERT_TRUE(memory.Read32(0x2004, &value));
        EXPECT_EQ(value, 0x07060504u);
        ASSERT_TRUE(memory.MaterializeDeferredWrites());
    }
}

// A watch pair with begin == end adds no watched page; it counts only checked accesses straddling it, which
// shows whether a page has its direct pointers.
bool TakesCheckedPath(NativeA32Memory& memory, std::uint32_t address) {
    // The empty pair sits in the middle of the word, so the read straddles it. This replaces any
    // watch already set, so the helper does not fit a test that needs its own.
    const Pair32 probe[] = {{address + 2, address + 2}};
    memory.SetRangeWatch(probe);
    const std::uint64_t before = memory.typed_reads;
    std::uint32_t value = 0;
    EXPECT_TRUE(memory.Read32(address, &value));
    memory.ClearRangeWatch();
    // A read through the direct pointers leaves typed_reads alone; a checked one adds to it.
    return memory.typed_reads != before;
}

TEST(NativeA32MemoryDeferred, TrappedPagesRegainDirectAccessOnlyWhenNothingIsDeferred) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x4000}});
    ProducerLog log;
    // The probed addresses below lie on these two pages but outside the deferred bytes, so probing
    // does not itself resolve a range.
    const Pair64 ranges[] = {{0x2000, 0x10}, {0x3800, 0x10}};
    ASSERT_FALSE(TakesCheckedPath(memory, 0x2800));
    ASSERT_TRUE(memory.DeferWrites(ranges, log.Producer()));
    EXPECT_TRUE(TakesCheckedPath(memory, 0x2800));
    EXPECT_TRUE(TakesCheckedPath(memory, 0x3000 + 0x900));
    EXPECT_FALSE(TakesCheckedPath(memory, 0x4000));  // an untouched page

    std::array<std::uint8_t, 0x10> bytes{};
    ASSERT_TRUE(memory.ReadBytes(0x2000, bytes));  // first range resolved, second still pending
    // The first page has nothing deferred now, yet it stays on the checked path while the other
    // range is pending.
    EXPECT_TRUE(TakesCheckedPath(memory, 0x2800));
    ASSERT_TRUE(memory.WriteBytes(0x3800, bytes));  // overwritten: nothing deferred any more
    EXPECT_FALSE(TakesCheckedPath(memory, 0x2800));
    EXPECT_FALSE(TakesCheckedPath(memory, 0x3900));
    // The second range was overwritten in full, so its producer never ran.
    EXPECT_EQ(log.calls, (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x2000, 0x10}}));
}

TEST(NativeA32MemoryDeferred, DeferWritesRefusalsChangeNothing) {
    // This producer would succeed, so a refusal must come from the ranges or from the memory's
    // state.
    auto producer = [](std::uint32_t, std::span<std::uint8_t>) { return true; };
    struct Case {
        const char* what;
        std::vector<Pair64> ranges;
        bool empty_producer = false;
        bool tracing = false;
    };
    // Some cases pair a good first range with a bad second one, so one bad range must refuse the
    // whole list. In the read pointer case only the last byte, 0x31FF, has been handed out.
    const Case cases[] = {
        {"empty producer", {{0x2000, 4}}, true},
        {"empty list", {}},
        {"tracing on", {{0x2000, 4}}, false, true},
        {"zero length", {{0x2000, 4}, {0x2100, 0}}},
        {"past 2^32", {{0xFFFFFFF0, 0x20}}},
        {"read-only region", {{0x1000, 4}}},
        {"two regions", {{0x1FFE, 4}}},
        {"unmapped", {{0x9000, 4}}},
        {"escaped write pointer", {{0x2000, 4}, {0x3008, 8}}},
        {"handed-out read pointer", {{0x3100, 0x100}}},
    };
    for (const Case& c : cases) {
        NativeA32Memory memory;
        MapRegions(memory, {{"rom", 0x1000, 0x1000, false}, {"ram", 0x2000, 0x2000}});
        // Both pointers are handed out in each case, so the ranges of the other cases stay clear
        // of them.
        ASSERT_NE(memory.GetWritePointer(0x3000, 0x10), nullptr);
        ASSERT_NE(memory.GetReadPointer(0x31FF, 1), nullptr);
        memory.EnableWriteTraceFingerprint(c.tracing);
        const std::uint64_t generation = memory.WriteGeneration();
        NativeA32Memory::DeferredProducer given;
        if (!c.empty_producer) {
            given = producer;
        }
        EXPECT_FALSE(memory.DeferWrites(c.ranges, given)) << c.what;
        // Deferring advances the generation, so an unchanged value shows that no range of the list
        // was taken.
        EXPECT_EQ(memory.WriteGeneration(), generation) << c.what;
    }
}

TEST(NativeA32MemoryDeferred, ReadPointersResolveAndWritesDiscard) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x3000}});
    ProducerLog log;
    const Pair64 ranges[] = {{0x2000, 0x100}};
    ASSERT_TRUE(memory.DeferWrites(ranges, log.Producer()));
    const std::uint8_t* read = memory.GetReadPointer(0x2010, 4);
    ASSERT_NE(read, nullptr);
    // read[3] is the byte at 0x2013, so the four bytes were produced before the pointer was
    // returned.
    EXPECT_EQ(read[3], 0x13);
    // The caller may read through a write pointer, so its range is produced first.
    std::uint8_t* write = memory.GetWritePointer(0x2020, 0x10);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write[0], 0x20);
    memory.NotifyObservedWrite(0x20F0, 0x10);  // discarded, never produced
    // Both calls drop deferred bytes without running the producer: 0x20F0 to 0x20FF above, and
    // 0x2000 to 0x200F here.
    memory.DiscardDeferredWrites(0x2000, 0x10);
    ASSERT_TRUE(memory.MaterializeDeferredWrites());
    // The first two entries come from the pointers. Materializing then asks only for what is
    // neither produced nor discarded: 0x2014 to 0x201F and 0x2030 to 0x20EF.
    EXPECT_EQ(log.calls, (std::vector<std::pair<std::uint32_t, std::size_t>>{
                             {0x2010, 4}, {0x2020, 0x10}, {0x2014, 0xC}, {0x2030, 0xC0}}));
}

// ---------------------------------------------------------------------------------------------------------
// Range probes

// A probe answers as IsMapped, then SynchronousReadView and RangeWriteGeneration of a mapped range, asked
// in that order of a memory in the same state: the same answers, and the same producers run.
TEST(NativeA32MemoryRangeProbe, AnswersAsItsThreeCallsInOrder) {
    // A read-only and a writable region, an escaped write pointer, and, when deferring, deferred ranges
    // whose producer writes the addresses' low bytes, or fails.
    const auto build = [](NativeA32Memory& memory, bool deferring, ProducerLog& log, ProducerLog& failing) {
        MapRegions(memory, {{"rom", 0x1000, 0x1000, false}, {"ram", 0x2000, 0x4000}});
        // A nonzero fill lets the byte comparison tell real contents from an empty or cleared
        // view. It comes before the deferrals, since a later fill would discard them.
        ASSERT_TRUE(memory.Fill(0x2000, 0x4000, 0x5A));
        ASSERT_NE(memory.GetWritePointer(0x3100, 0x10), nullptr);
        if (!deferring) {
            return;
        }
        const Pair64 deferred[] = {{0x4000, 0x100}};
        ASSERT_TRUE(memory.DeferWrites(deferred, log.Producer()));
        // The failing producer has a log of its own, so attempts on the broken range are compared
        // apart from the working ones.
        failing.fail = true;
        const Pair64 broken[] = {{0x5000, 0x10}};
        ASSERT_TRUE(memory.DeferWrites(broken, failing.Producer()));
    };
    struct Case {
        const char* what;
        std::uint32_t address;
        std::size_t size;
    };
    // The partial cases start 0x10 bytes before the special range: 0x30F0 runs into the escaped
    // bytes at 0x3100, and 0x3FF0 into the deferred ones at 0x4000.
    const Case cases[] = {
        {"ram", 0x2010, 0x10},
        {"across pages", 0x2FF0, 0x20},
        {"rom", 0x1000, 4},
        {"ends at the region's end", 0x5FFC, 4},
        {"across two regions", 0x1FFC, 8},
        {"unmapped", 0x8000, 4},
        {"size 0", 0x2000, 0},
        {"past 4 GiB", 0xFFFFFFF0, 0x20},
        {"escaped write pointer", 0x3100, 4},
        {"partly escaped", 0x30F0, 0x20},
        {"deferred", 0x4000, 0x10},
        {"partly deferred", 0x3FF0, 0x20},
        {"failing producer", 0x5000, 8},
    };
    // Thirteen ranges, with and without deferral and with each pair of flags, make 104
    // combinations.
    for (const bool deferring : {false, true}) {
        for (const Case& c : cases) {
            for (const bool read : {false, true}) {
                for (const bool generation : {false, true}) {
                    SCOPED_TRACE(std::string(c.what) + (deferring ? ", deferring" : "") + (read ? ", read" : "") +
                                 (generation ? ", generation" : ""));
                    // Two memories are built alike because a read resolves deferred bytes; asking
                    // one memory twice would give the second question a different state.
                    NativeA32Memory probed;
                    NativeA32Memory asked;
                    ProducerLog probed_log, probed_failing, asked_log, asked_failing;
                    build(probed, deferring, probed_log, probed_failing);
                    build(asked, deferring, asked_log, asked_failing);

                    const NativeA32Memory::RangeProbe probe = probed.ProbeRange(c.address, c.size, read, generation);
                    const bool mapped = asked.IsMapped(c.address, c.size);
                    std::span<const std::uint8_t> bytes;
                    std::optional<std::uint64_t> stamp;
                    // A call that is not made leaves an empty view or no stamp, and the probe must
                    // answer the same for an unmapped range or a flag that is off.
                    if (mapped && read) {
                        bytes = asked.SynchronousReadView(c.address, c.size);
                    }
                    if (mapped && generation) {
                        stamp = asked.RangeWriteGeneration(c.address, c.size);
                    }

                    EXPECT_EQ(probe.mapped, mapped);
                    // The contents are compared, not the pointers, since each memory has its own
                    // storage.
                    EXPECT_EQ(std::vector<std::uint8_t>(probe.bytes.begin(), probe.bytes.end()),
                              std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
                    EXPECT_EQ(probe.generation, stamp);
                    // Equal call lists show that the probe ran the same producers over the same
                    // parts, including none when read is false.
                    EXPECT_EQ(probed_log.calls, asked_log.calls);
                    EXPECT_EQ(probed_failing.calls, asked_failing.calls);
                    EXPECT_EQ(probed.WriteGeneration(), asked.WriteGeneration());
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Write tracing

TEST(NativeA32MemoryTrace, ReferenceHashMatchesPublishedVectors) {
    // The tests below take their expected values from this helper, so it is first checked against
    // known hashes.
    const std::string a = "a";
    const std::string foobar = "foobar";
    EXPECT_EQ(ReferenceFnv1a64(std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size())),
              0xaf63dc4c8601ec8cull);
    EXPECT_EQ(ReferenceFnv1a64(std::span(reinterpret_cast<const std::uint8_t*>(foobar.data()), foobar.size())),
              0x85944171f73967e8ull);
}

TEST(NativeA32MemoryTrace, SingleWordWriteFingerprint) {
    // A record is the address in 4 bytes, the length in 8 and then the data, little-endian. Here
    // that is address 0x100, length 4 and the value 0x11223344.
    const std::array<std::uint8_t, 16> record = {0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                                                 0x00, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11};
    const std::uint64_t expected = ReferenceFnv1a64(record);
    EXPECT_EQ(expected, 0x11febe00e108f67aull);  // computed independently with Python

    using Write = std::function<bool(NativeA32Memory&)>;
    const std::array<std::uint8_t, 4> bytes = {0x44, 0x33, 0x22, 0x11};
    // The five ways of writing the same word must leave the same record, so the fingerprint does
    // not depend on the path taken.
    const std::pair<const char*, Write> writes[] = {
        {"direct", [](NativeA32Memory& m) { return m.Write32(0x100, 0x11223344); }},
        {"checked", [](NativeA32Memory& m) { return m.WriteSized(0x100, 4, 0x11223344); }},
        {"bytes", [&](NativeA32Memory& m) { return m.WriteBytes(0x100, bytes); }},
        {"host bytes", [&](NativeA32Memory& m) { return m.WriteHostBytes(0x100, bytes); }},
        {"write pointer",
         [](NativeA32Memory& m) {
             // The caller fills these bytes after the call has returned, so their record can only
             // be made when the fingerprint is asked for.
             std::uint8_t* p = m.GetWritePointer(0x100, 4);
             const std::uint32_t v = 0x11223344;
             std::memcpy(p, &v, 4);
             return p != nullptr;
         }},
    };
    for (const auto& [what, write] : writes) {
        NativeA32Memory memory;
        MapRegions(memory, {{"low", 0x0, 0x1000}});
        EXPECT_EQ(memory.WriteTraceFingerprint(), 0xcbf29ce484222325ull);
        // This write comes before tracing is switched on; if it entered the hash, the comparisons
        // below would fail.
        ASSERT_TRUE(memory.Write32(0x200, 1));  // not traced yet
        memory.EnableWriteTraceFingerprint(true);
        ASSERT_TRUE(write(memory)) << what;
        EXPECT_EQ(memory.WriteTraceFingerprint(), expected) << what;
        EXPECT_EQ(memory.WriteTraceFingerprint(), expected) << what;  // pointer ranges enter once
    }
}

TEST(NativeA32MemoryTrace, ChainsRecordsAndRestartsWhenEnabled) {
    NativeA32Memory memory;
    MapRegions(memory, {{"low", 0x0, 0x1000}});
    memory.EnableWriteTraceFingerprint(true);
    ASSERT_TRUE(memory.Write8(0x10, 0xAB));
    ASSERT_TRUE(memory.Fill(0x20, 3, 0x7F));
    // The record is 12 bytes of address and length followed by the one byte written.
    const std::array<std::uint8_t, 13> first = {0x10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xAB};
    // A fill enters as one record holding its three bytes, not as three records of one byte.
    const std::array<std::uint8_t, 15> second = {0x20, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0x7F, 0x7F};
    // The hash of the first record is the starting value for the second, so the order of writes
    // matters.
    EXPECT_EQ(memory.WriteTraceFingerprint(), ReferenceFnv1a64(second, ReferenceFnv1a64(first)));

    // Reads on the direct path are verified against the checked path while tracing; they agree.
    std::uint32_t value = 0;
    // Steps of 3 mix aligned and unaligned words and pass over the bytes written above.
    for (std::uint32_t address = 0; address < 0x40; address += 3) {
        ASSERT_TRUE(memory.Read32(address, &value));
    }
    EXPECT_EQ(memory.FastReadMismatchCount(), 0u);
    EXPECT_EQ(memory.LastFastReadMismatchAddress(), 0u);

    // Enabling while tracing is already on starts the fingerprint over.
    memory.EnableWriteTraceFingerprint(true);
    EXPECT_EQ(memory.WriteTraceFingerprint(), 0xcbf29ce484222325ull);
    memory.EnableWriteTraceFingerprint(false);
    ASSERT_TRUE(memory.Write8(0x10, 1));
    // With tracing off, even a record handed in directly is ignored, and the fingerprint stays
    // readable.
    memory.RecordTracedWrite(0x10, first);
    EXPECT_EQ(memory.WriteTraceFingerprint(), 0xcbf29ce484222325ull);
}

// While tracing, writes leave the direct path, and switching it changes only that: the pages keep their
// stamps, and each write counts once on either path.
TEST(NativeA32MemoryTrace, SwitchingTracingKeepsThePagesStampsAndCountsEachWriteOnce) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x3000}});
    ASSERT_TRUE(memory.Write32(0x1000, 1));
    ASSERT_TRUE(memory.Write32(0x2000, 2));
    const std::optional<std::uint64_t> first_page = memory.RangeWriteGeneration(0x1000, 4);
    const std::optional<std::uint64_t> second_page = memory.RangeWriteGeneration(0x2000, 4);
    const std::uint64_t generation = memory.WriteGeneration();
    ASSERT_TRUE(first_page.has_value() && second_page.has_value());
    // The two pages need different stamps, or a switch that restamped one with the other's value
    // would go unnoticed.
    ASSERT_NE(first_page, second_page);

    memory.EnableWriteTraceFingerprint(true);
    // Switching is not a write: both stamps and the generation must be as before.
    EXPECT_EQ(memory.RangeWriteGeneration(0x1000, 4), first_page);
    EXPECT_EQ(memory.RangeWriteGeneration(0x2000, 4), second_page);
    EXPECT_EQ(memory.WriteGeneration(), generation);

    ASSERT_TRUE(memory.Write32(0x2004, 0x11223344));
    const std::array<std::uint8_t, 16> record = {0x04, 0x20, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                                                 0x00, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(memory.WriteTraceFingerprint(), ReferenceFnv1a64(record));
    // One step exactly; a write counted on both the direct and the checked path would give two.
    EXPECT_EQ(memory.WriteGeneration(), generation + 1);
    // The traced write touched only the second page, so the first keeps its old stamp.
    EXPECT_EQ(memory.RangeWriteGeneration(0x1000, 4), first_page);
    const std::optional<std::uint64_t> traced_page = memory.RangeWriteGeneration(0x2000, 4);
    ASSERT_TRUE(traced_page.has_value());
    EXPECT_GT(*traced_page, *second_page);

    memory.EnableWriteTraceFingerprint(false);
    // Switching back must also leave the stamps alone, including the one made while tracing.
    EXPECT_EQ(memory.RangeWriteGeneration(0x1000, 4), first_page);
    EXPECT_EQ(memory.RangeWriteGeneration(0x2000, 4), traced_page);
    ASSERT_TRUE(memory.Write32(0x1004, 3));
    EXPECT_EQ(memory.WriteGeneration(), generation + 2);
    // An empty optional compares lower than any value, so this also proves that the page still has
    // a stamp.
    EXPECT_GT(memory.RangeWriteGeneration(0x1000, 4), traced_page);
    EXPECT_EQ(memory.RangeWriteGeneration(0x2000, 4), traced_page);
}

}  // namespace
}  // namespace WexorNativeGame
