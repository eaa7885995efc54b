// The memory bus's default byte, halfword and doubleword accesses built from word accesses.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "runtime/guest/memory/MemoryBus.h"

namespace wexor::recomp::a32 {
namespace {

// A bus that only knows whole aligned words, over 0x1000..0x100F; it logs every word access.
class WordOnlyBus : public MemoryBus {
public:
    // Bytes 0x11 to 0x88 follow the addresses 0x1000 to 0x1007, so a value shows which lanes it
    // came from. The two zero words make a stray write visible.
    std::map<std::uint32_t, std::uint32_t> words{{0x1000, 0x44332211}, {0x1004, 0x88776655}, {0x1008, 0}, {0x100C, 0}};
    std::vector<std::uint32_t> reads;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;

    bool Read32(std::uint32_t address, std::uint32_t* value) override {
        // The address is logged before the lookup, so a failing access shows up in the log too.
        reads.push_back(address);
        auto it = words.find(address);
        if (it == words.end()) {
            return false;
        }
        *value = it->second;
        return true;
    }
    bool Write32(std::uint32_t address, std::uint32_t value) override {
        writes.emplace_back(address, value);
        // Looking up with find keeps an unmapped write from creating a word, as indexing the map
        // would.
        auto it = words.find(address);
        if (it == words.end()) {
            return false;
        }
        it->second = value;
        return true;
    }
};

TEST(MemoryBusDefaults, ByteLanesAreLittleEndian) {
    WordOnlyBus bus;
    const std::uint8_t expected[] = {0x11, 0x22, 0x33, 0x44};
    for (std::uint32_t lane = 0; lane < 4; ++lane) {
        std::uint8_t value = 0;
        ASSERT_TRUE(bus.Read8(0x1000 + lane, &value));
        EXPECT_EQ(value, expected[lane]) << "lane " << lane;
        // Whatever the lane, the bus must be asked for the aligned word.
        EXPECT_EQ(bus.reads.back(), 0x1000u);
    }
    std::uint16_t half = 0;
    ASSERT_TRUE(bus.Read16(0x1003, &half));  // high byte from the next word
    EXPECT_EQ(half, 0x5544);
    // A null destination is refused even though the address is mapped.
    EXPECT_FALSE(bus.Read8(0x1000, nullptr));
    EXPECT_FALSE(bus.Read16(0x1000, nullptr));
}

TEST(MemoryBusDefaults, HalfwordWriteAcrossWordsDoesTwoReadModifyWrites) {
    WordOnlyBus bus;
    ASSERT_TRUE(bus.Write16(0x1003, 0xBBAA));
    // 0xAA replaces the top lane of 0x44332211 and 0xBB the bottom lane of 0x88776655; the other
    // six bytes keep their values.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0x1000, 0xAA332211}, {0x1004, 0x887766BB}};
    EXPECT_EQ(bus.writes, expected);
    EXPECT_EQ(bus.reads, (std::vector<std::uint32_t>{0x1000, 0x1004}));
}

TEST(MemoryBusDefaults, HalfwordWriteStopsAtFirstFailureAfterWritingItsFirstByte) {
    WordOnlyBus bus;
    // 0x100F is the last mapped byte. The low byte 0xAA is stored there, then the high byte fails
    // at 0x1010, and the first store is not rolled back.
    ASSERT_FALSE(bus.Write16(0x100F, 0xBBAA));
    EXPECT_EQ(bus.words[0x100C], 0xAA000000u);
    std::uint8_t byte = 0;
    EXPECT_FALSE(bus.Read8(0x1010, &byte));
    EXPECT_FALSE(bus.Write8(0x2000, 1));
}

TEST(MemoryBusDefaults, WideExclusiveAndSwapAccessesFaultAtTheirAddress) {
    WordOnlyBus bus;
    std::uint32_t fault = 0;
    std::uint64_t value = 0;
    std::uint64_t token = 0;
    std::uint32_t old_value = 0;
    // The addresses up to the swap lie in mapped words, so the refusal comes from the default
    // operation itself and not from a missing word.
    EXPECT_FALSE(bus.Read64(0x1000, &value, &fault));
    EXPECT_EQ(fault, 0x1000u);
    EXPECT_FALSE(bus.Write64(0x1008, 1, &fault));
    EXPECT_EQ(fault, 0x1008u);
    EXPECT_FALSE(bus.LoadExclusive(0x1004, 4, &value, &token, &fault));
    EXPECT_EQ(fault, 0x1004u);
    EXPECT_EQ(bus.StoreExclusive(0x100C, 4, 1, token, &fault), 2);
    EXPECT_EQ(fault, 0x100Cu);
    EXPECT_FALSE(bus.AtomicSwap(0x1001, 1, 1, &old_value, &fault));
    EXPECT_EQ(fault, 0x1001u);
    // A null fault pointer is allowed.
    EXPECT_FALSE(bus.Read64(0x1000, &value, nullptr));
    EXPECT_EQ(bus.StoreExclusive(0x1000, 4, 1, 0, nullptr), 2);
    // A refused operation must not have stored part of its value.
    EXPECT_TRUE(bus.writes.empty());
}

}  // namespace
}  // namespace wexor::recomp::a32
