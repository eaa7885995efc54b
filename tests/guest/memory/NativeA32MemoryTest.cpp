// Guest memory mapping and access: regions, direct and checked paths, faults, host pointers, exclusives.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "tests/guest/memory/support/MemoryTestRegions.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

using test::MakeRegionConfig;
using test::MapRegions;
using test::RegionLayout;

TEST(NativeA32MemoryMapRegion, RefusesInvalidRegionsWithTheirMessage) {
    NativeA32Memory memory;
    MapRegions(memory, {{"code", 0x00100000, 0x2000, false, true}});
    const std::vector<std::uint8_t> image(0x101, 0xAB);
    struct Case {
        NativeA32MemoryRegionConfig config;
        const char* message;
    };
    const Case cases[] = {
        {MakeRegionConfig({"", 0x200000, 0x1000}), "guest memory region has no name"},
        {MakeRegionConfig({"zero", 0x200000, 0}), "guest memory region has an invalid address range"},
        {MakeRegionConfig({"past", 0xFFFFF000, 0x1001}), "guest memory region has an invalid address range"},
        {MakeRegionConfig({"huge", 0x1, 0x100000000ull}), "guest memory region has an invalid address range"},
        {MakeRegionConfig({"image", 0x200000, 0x100}, image), "guest memory initial image exceeds its region"},
        {MakeRegionConfig({"overlap_end", 0x000FF000, 0x1001}), "guest memory regions overlap"},
        {MakeRegionConfig({"overlap_inside", 0x00101000, 0x10}), "guest memory regions overlap"},
        {MakeRegionConfig({"overlap_cover", 0x00000000, 0x00200000}), "guest memory regions overlap"},
        // The name check comes before the range check.
        {MakeRegionConfig({"", 0x200000, 0}), "guest memory region has no name"},
    };
    for (const Case& c : cases) {
        std::string error = "untouched";
        EXPECT_FALSE(memory.MapRegion(c.config, &error)) << c.config.name;
        EXPECT_EQ(error, c.message) << c.config.name;
        EXPECT_FALSE(memory.MapRegion(c.config, nullptr));
    }
    EXPECT_EQ(memory.RegionCount(), 1u);
    EXPECT_FALSE(memory.IsMapped(0x200000, 1));
}

TEST(NativeA32MemoryMapRegion, AcceptsTouchingRegionsAndTheTopPage) {
    NativeA32Memory memory;
    const std::array<std::uint8_t, 3> image = {1, 2, 3};
    std::string error;
    ASSERT_TRUE(memory.MapRegion(MakeRegionConfig({"top", 0xFFFFF000, 0x1000}), &error)) << error;
    ASSERT_TRUE(memory.MapRegion(MakeRegionConfig({"high", 0x2000, 0x1000}, image), &error)) << error;
    ASSERT_TRUE(memory.MapRegion(MakeRegionConfig({"low", 0x1000, 0x1000}), &error)) << error;
    EXPECT_EQ(memory.RegionCount(), 3u);

    std::uint32_t value = 0;
    ASSERT_TRUE(memory.Read32(0x2000, &value));
    EXPECT_EQ(value, 0x00030201u);  // image copied, rest zero-filled
    ASSERT_TRUE(memory.Write32(0xFFFFFFFC, 0xCAFEF00D));
    ASSERT_TRUE(memory.Read32(0xFFFFFFFC, &value));
    EXPECT_EQ(value, 0xCAFEF00Du);
    EXPECT_EQ(memory.FindRegion(0x1FFF, 1)->name, "low");
    EXPECT_EQ(memory.FindRegion(0x2000, 0x1000)->name, "high");
    EXPECT_EQ(memory.FindRegion(0x2000, 0x1001), nullptr);
    EXPECT_EQ(memory.FindRegion(0x2000, 0), nullptr);
    EXPECT_EQ(memory.FindRegion(0xFFFFFFFF, 2), nullptr);  // passes 2^32
}

// A watch pair with begin == end adds no watched page, so it counts only accesses that reach the checked
// path and straddle its point. That makes the path an access took visible.
class AccessPathProbe {
public:
    AccessPathProbe(NativeA32Memory& memory, std::uint32_t point) : memory_(memory) {
        const std::pair<std::uint32_t, std::uint32_t> watch{point, point};
        memory_.SetRangeWatch(std::span(&watch, 1));
    }
    std::uint64_t Checked() const { return memory_.typed_reads + memory_.typed_writes; }

private:
    NativeA32Memory& memory_;
};

TEST(NativeA32MemoryAccess, PageEdgesChooseDirectOrCheckedPath) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x10000, 0x3000}});
    struct Case {
        std::uint32_t address;
        bool write;
        bool checked;
    };
    // Each probe point sits 2 bytes into its access, so only checked accesses count.
    const Case cases[] = {
        {0x10FFC, false, false},  // last whole word of a page: direct
        {0x10FFD, false, true},   // crosses into the next page: checked, and still succeeds
        {0x10FFC, true, false},  {0x10FFD, true, true}, {0x11000, false, false},
    };
    for (const Case& c : cases) {
        AccessPathProbe probe(memory, c.address + 2);
        const std::uint64_t before = probe.Checked();
        if (c.write) {
            ASSERT_TRUE(memory.Write32(c.address, 0xA1B2C3D4)) << std::hex << c.address;
        } else {
            std::uint32_t value = 0;
            ASSERT_TRUE(memory.Read32(c.address, &value)) << std::hex << c.address;
        }
        EXPECT_EQ(probe.Checked() - before, c.checked ? 1u : 0u) << std::hex << c.address << " write " << c.write;
    }
    std::uint32_t value = 0;
    ASSERT_TRUE(memory.Read32(0x10FFD, &value));
    EXPECT_EQ(value, 0xA1B2C3D4u);
}

TEST(NativeA32MemoryAccess, PartialPagesAreAlwaysChecked) {
    NativeA32Memory memory;
    MapRegions(memory, {{"middle", 0x20800, 0x2000}});  // pages 0x20 and 0x22 partial, 0x21 whole
    struct Case {
        std::uint32_t address;
        bool checked;
    };
    const Case cases[] = {{0x20800, true},  {0x20FFC, true}, {0x21000, false},
                          {0x21FFC, false}, {0x22000, true}, {0x227FC, true}};
    for (const Case& c : cases) {
        AccessPathProbe probe(memory, c.address + 2);
        const std::uint64_t before = probe.Checked();
        std::uint32_t value = 0;
        ASSERT_TRUE(memory.Read32(c.address, &value)) << std::hex << c.address;
        ASSERT_TRUE(memory.Write32(c.address, c.address)) << std::hex << c.address;
        EXPECT_EQ(probe.Checked() - before, c.checked ? 2u : 0u) << std::hex << c.address;
    }
}

TEST(NativeA32MemoryAccess, AccessSpanningAdjacentRegionsFails) {
    NativeA32Memory memory;
    // Two regions sharing a page (several owners) and two meeting on a page boundary.
    MapRegions(memory, {{"a", 0x5000, 0x800}, {"b", 0x5800, 0x800}, {"c", 0x6000, 0x1000}});
    struct Case {
        std::uint32_t address;
        bool ok;
    };
    const Case cases[] = {{0x57FC, true},  {0x57FE, false}, {0x5800, true},  {0x5FFC, true},
                          {0x5FFE, false}, {0x6000, true},  {0x4FFE, false}, {0x6FFD, false}};
    for (const Case& c : cases) {
        std::uint32_t value = 0;
        std::uint32_t fault = 0;
        std::uint64_t wide = 0;
        EXPECT_EQ(memory.Read32(c.address, &value), c.ok) << std::hex << c.address;
        EXPECT_EQ(memory.Write32(c.address, 0x01020304), c.ok) << std::hex << c.address;
        EXPECT_EQ(memory.ReadSized(c.address, 4, &wide, &fault), c.ok) << std::hex << c.address;
        if (!c.ok) {
            EXPECT_EQ(fault, c.address);
        }
    }
    const std::array<std::uint8_t, 8> bytes{};
    EXPECT_FALSE(memory.WriteBytes(0x5FFC, bytes));
    std::array<std::uint8_t, 8> out{};
    EXPECT_FALSE(memory.ReadBytes(0x5FFC, out));
}

TEST(NativeA32MemoryAccess, SizedAccessIsLittleEndianAndUnaligned) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x2000}});
    ASSERT_TRUE(memory.Write64(0x1FFB, 0x8877665544332211ull, nullptr));  // crosses a page
    std::array<std::uint8_t, 8> bytes{};
    ASSERT_TRUE(memory.ReadBytes(0x1FFB, bytes));
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    std::uint16_t half = 0;
    ASSERT_TRUE(memory.Read16(0x1FFF, &half));
    EXPECT_EQ(half, 0x6655);
    std::uint64_t wide = 0;
    ASSERT_TRUE(memory.ReadSized(0x1FFC, 2, &wide));
    EXPECT_EQ(wide, 0x3322u);
    ASSERT_TRUE(memory.WriteSized(0x1FFC, 1, 0xFFFFFFFFFFFFFF99ull));  // only the low byte is stored
    ASSERT_TRUE(memory.Read64(0x1FFB, &wide, nullptr));
    EXPECT_EQ(wide, 0x8877665544339911ull);
}

TEST(NativeA32MemoryAccess, FailuresReportTheAddressAndChangeNothing) {
    NativeA32Memory memory;
    MapRegions(memory, {{"rom", 0x1000, 0x1000, false}, {"ram", 0x3000, 0x1000}});
    std::uint64_t wide = 0;
    std::uint32_t fault = 0;
    EXPECT_FALSE(memory.ReadSized(0x3000, 3, &wide, &fault));
    EXPECT_EQ(fault, 0x3000u);
    EXPECT_FALSE(memory.WriteSized(0x3004, 0, 1, &fault));
    EXPECT_EQ(fault, 0x3004u);
    EXPECT_FALSE(memory.ReadSized(0x3000, 4, nullptr, &fault));
    EXPECT_FALSE(memory.Read64(0x2FFC, &wide, &fault));
    EXPECT_EQ(fault, 0x2FFCu);
    EXPECT_FALSE(memory.Write64(0x4FFC, 1, &fault));
    EXPECT_EQ(fault, 0x4FFCu);
    std::uint32_t value = 0;
    EXPECT_FALSE(memory.Read32(0x3000, nullptr));
    EXPECT_FALSE(memory.Read32(0x8000, &value));

    // Read-only regions refuse guest writes of every kind; host writes go through.
    const std::array<std::uint8_t, 4> data = {1, 2, 3, 4};
    const std::uint64_t generation = memory.WriteGeneration();
    EXPECT_FALSE(memory.WriteSized(0x1000, 4, 0xFFFFFFFF, &fault));
    EXPECT_EQ(fault, 0x1000u);
    EXPECT_FALSE(memory.Write32(0x1000, 0xFFFFFFFF));
    EXPECT_FALSE(memory.WriteBytes(0x1000, data));
    EXPECT_FALSE(memory.Fill(0x1000, 4, 0xFF));
    EXPECT_EQ(memory.GetWritePointer(0x1000, 4), nullptr);
    EXPECT_EQ(memory.WriteGeneration(), generation);
    ASSERT_TRUE(memory.Read32(0x1000, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(memory.WriteHostBytes(0x1000, data));
    ASSERT_TRUE(memory.Read32(0x1000, &value));
    EXPECT_EQ(value, 0x04030201u);
    EXPECT_FALSE(memory.WriteHostBytes(0x1FFE, data));  // still needs one region
}

TEST(NativeA32MemoryAccess, EmptyRangesAndFill) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x1000}});
    EXPECT_TRUE(memory.ReadBytes(0x9000, {}));
    EXPECT_TRUE(memory.WriteBytes(0x9000, {}));
    EXPECT_TRUE(memory.Fill(0x9000, 0, 1));
    EXPECT_EQ(memory.GetReadPointer(0x1000, 0), nullptr);
    EXPECT_TRUE(memory.SynchronousReadView(0x1000, 0).empty());
    ASSERT_TRUE(memory.Fill(0x1FFE, 2, 0x5A));
    EXPECT_FALSE(memory.Fill(0x1FFE, 3, 0x5A));
    const auto view = memory.SynchronousReadView(0x1FFD, 3);
    ASSERT_EQ(view.size(), 3u);
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(view[1], 0x5A);
    EXPECT_EQ(view[2], 0x5A);
}

TEST(NativeA32MemoryAccess, HostPointersMapBackToGuestAddresses) {
    NativeA32Memory memory;
    MapRegions(memory, {{"a", 0x1000, 0x1000}, {"b", 0x8000, 0x100, false}});
    std::uint8_t* write = memory.GetWritePointer(0x1800, 0x10);
    ASSERT_NE(write, nullptr);
    write[0] = 0x7E;
    std::uint8_t byte = 0;
    ASSERT_TRUE(memory.Read8(0x1800, &byte));
    EXPECT_EQ(byte, 0x7E);
    const std::uint8_t* read = memory.GetReadPointer(0x80F0, 0x10);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(memory.GetGuestAddress(write, 0x800), std::optional<std::uint32_t>(0x1800));
    EXPECT_EQ(memory.GetGuestAddress(write, 0x801), std::nullopt);  // runs past the region
    EXPECT_EQ(memory.GetGuestAddress(read + 0xF, 1), std::optional<std::uint32_t>(0x80FF));
    EXPECT_EQ(memory.GetGuestAddress(read, 0), std::nullopt);
    EXPECT_EQ(memory.GetGuestAddress(nullptr, 1), std::nullopt);
    const int unrelated = 0;
    EXPECT_EQ(memory.GetGuestAddress(&unrelated, sizeof(unrelated)), std::nullopt);
    EXPECT_EQ(memory.GetReadPointer(0x80F0, 0x11), nullptr);

    // Pointers stay valid as more regions are mapped (each region owns its bytes).
    MapRegions(memory, {{"c", 0x0, 0x1000}, {"d", 0x10000, 0x1000}});
    EXPECT_EQ(memory.GetGuestAddress(write, 1), std::optional<std::uint32_t>(0x1800));
    EXPECT_EQ(write[0], 0x7E);
}

TEST(NativeA32MemoryQueryRegion, ReportsRegionsGapsAndTheReservedTop) {
    NativeA32Memory empty;
    struct Expect {
        std::uint32_t base, size, permission, state;
    };
    auto check = [](const NativeA32Memory& memory, std::uint32_t address, Expect e) {
        const NativeA32Memory::RegionQuery q = memory.QueryRegion(address);
        EXPECT_EQ(q.base_address, e.base) << std::hex << address;
        EXPECT_EQ(q.size, e.size) << std::hex << address;
        EXPECT_EQ(q.permission, e.permission) << std::hex << address;
        EXPECT_EQ(q.state, e.state) << std::hex << address;
    };
    check(empty, 0x1234, {0, 0x40000000, 0, 0});
    check(empty, 0x40000000, {0x40000000, 0xC0000000, 0, 1});

    NativeA32Memory memory;
    MapRegions(memory, {{"code", 0x00100000, 0x10000, false, true},
                        {"heap", 0x08000000, 0x4000},
                        {"shared_memory:gsp", 0x10000000, 0x1000},
                        {"shared_memory:", 0x10002000, 0x1000, false},
                        {"my_shared_memory:x", 0x10004000, 0x1000},
                        {"high", 0x40000000, 0x1000}});
    check(memory, 0x0, {0, 0x00100000, 0, 0});
    check(memory, 0x000FFFFF, {0, 0x00100000, 0, 0});
    check(memory, 0x00100000, {0x00100000, 0x10000, 1 | 4, 4});
    check(memory, 0x0010FFFF, {0x00100000, 0x10000, 1 | 4, 4});
    check(memory, 0x00110000, {0x00110000, 0x08000000 - 0x00110000, 0, 0});
    check(memory, 0x08002000, {0x08000000, 0x4000, 1 | 2, 5});
    check(memory, 0x10000FFF, {0x10000000, 0x1000, 1 | 2, 6});
    check(memory, 0x10001000, {0x10001000, 0x1000, 0, 0});
    check(memory, 0x10002000, {0x10002000, 0x1000, 1, 6});
    check(memory, 0x10004000, {0x10004000, 0x1000, 1 | 2, 5});
    check(memory, 0x10005000, {0x10005000, 0x40000000 - 0x10005000, 0, 0});
    check(memory, 0x40000000, {0x40000000, 0xC0000000, 0, 1});  // whatever is mapped there
    check(memory, 0xFFFFFFFF, {0x40000000, 0xC0000000, 0, 1});
}

TEST(NativeA32MemoryExclusive, StoreFailsAfterAnyInterveningWrite) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x2000}, {"rom", 0x8000, 0x1000, false}});
    ASSERT_TRUE(memory.Write32(0x1000, 0x11111111));
    std::uint64_t value = 0;
    std::uint64_t token = 0;
    std::uint32_t fault = 0;

    using Interfere = void (*)(NativeA32Memory&);
    struct Case {
        const char* what;
        Interfere interfere;
        int expected;
    };
    const Case cases[] = {
        {"nothing", [](NativeA32Memory&) {}, 0},
        {"direct store elsewhere", [](NativeA32Memory& m) { ASSERT_TRUE(m.Write8(0x2800, 1)); }, 1},
        {"checked store elsewhere", [](NativeA32Memory& m) { ASSERT_TRUE(m.Write32(0x1FFE, 1)); }, 1},
        {"host write to a read-only region",
         [](NativeA32Memory& m) {
             const std::uint8_t byte = 1;
             ASSERT_TRUE(m.WriteHostBytes(0x8000, std::span(&byte, 1)));
         },
         1},
        {"write pointer handed out", [](NativeA32Memory& m) { ASSERT_NE(m.GetWritePointer(0x2000, 4), nullptr); }, 1},
        {"failed store", [](NativeA32Memory& m) { ASSERT_FALSE(m.Write32(0x8000, 1)); }, 0},
        {"read",
         [](NativeA32Memory& m) {
             std::uint32_t v = 0;
             ASSERT_TRUE(m.Read32(0x1000, &v));
         },
         0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(memory.LoadExclusive(0x1000, 4, &value, &token, &fault)) << c.what;
        EXPECT_EQ(value, 0x11111111u);
        c.interfere(memory);
        EXPECT_EQ(memory.StoreExclusive(0x1000, 4, 0x22222222, token, &fault), c.expected) << c.what;
        std::uint32_t now = 0;
        ASSERT_TRUE(memory.Read32(0x1000, &now));
        EXPECT_EQ(now, c.expected == 0 ? 0x22222222u : 0x11111111u) << c.what;
        ASSERT_TRUE(memory.Write32(0x1000, 0x11111111));
    }

    // A faulting exclusive access.
    EXPECT_FALSE(memory.LoadExclusive(0x9000, 4, &value, &token, &fault));
    EXPECT_EQ(fault, 0x9000u);
    EXPECT_FALSE(memory.LoadExclusive(0x1000, 4, &value, nullptr, &fault));
    ASSERT_TRUE(memory.LoadExclusive(0x8000, 8, &value, &token, &fault));
    EXPECT_EQ(memory.StoreExclusive(0x8000, 8, 5, token, &fault), 2);
    EXPECT_EQ(fault, 0x8000u);
}

TEST(NativeA32MemoryExclusive, AtomicSwapDeliversTheOldValueOnlyWhenBothStepsSucceed) {
    NativeA32Memory memory;
    MapRegions(memory, {{"ram", 0x1000, 0x1000}, {"rom", 0x8000, 0x1000, false}});
    ASSERT_TRUE(memory.Write32(0x1000, 0xAABBCCDD));
    std::uint32_t old_value = 0;
    std::uint32_t fault = 0;
    ASSERT_TRUE(memory.AtomicSwap(0x1000, 4, 0x12345678, &old_value, &fault));
    EXPECT_EQ(old_value, 0xAABBCCDDu);
    ASSERT_TRUE(memory.AtomicSwap(0x1001, 1, 0xFFFFFF99, &old_value, &fault));
    EXPECT_EQ(old_value, 0x56u);
    std::uint32_t now = 0;
    ASSERT_TRUE(memory.Read32(0x1000, &now));
    EXPECT_EQ(now, 0x12349978u);

    old_value = 0xDEADBEEF;
    EXPECT_FALSE(memory.AtomicSwap(0x8000, 4, 1, &old_value, &fault));
    EXPECT_EQ(fault, 0x8000u);
    EXPECT_EQ(old_value, 0xDEADBEEFu);
    EXPECT_FALSE(memory.AtomicSwap(0x1000, 4, 1, nullptr, &fault));
}

}  // namespace
}  // namespace WexorNativeGame
