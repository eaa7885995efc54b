#include "platform/LargePageAdvice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 131u + (i >> 12));
    }
    return bytes;
}

// Sizes on both sides of the advice's minimum and of a page, so the advised and the unadvised paths
// and a range whose ends are not page-aligned all copy every byte.
TEST(LargePageAdvice, AdvisedCopiesHoldEveryByteAtEverySize) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4097}, wexor::platform::kLargePageAdviceMinimum - 1,
          wexor::platform::kLargePageAdviceMinimum, wexor::platform::kLargePageAdviceMinimum + 4099}) {
        const std::vector<std::uint8_t> source = Pattern(size);
        EXPECT_EQ(wexor::platform::AdvisedCopyOf(source), source) << size;
    }
}

TEST(LargePageAdvice, AdvisingAnUnalignedRangeOfFilledMemoryChangesNothing) {
    std::vector<std::uint8_t> bytes = Pattern(wexor::platform::kLargePageAdviceMinimum * 2 + 12345);
    const std::vector<std::uint8_t> before = bytes;
    wexor::platform::AdviseLargePages(bytes.data() + 3, bytes.size() - 7);
    wexor::platform::AdviseLargePages(nullptr, wexor::platform::kLargePageAdviceMinimum);
    EXPECT_EQ(bytes, before);
    const std::vector<std::uint8_t> reserved = wexor::platform::ReserveAdvisedBytes(1000);
    EXPECT_TRUE(reserved.empty());
    EXPECT_GE(reserved.capacity(), 1000u);
}

}  // namespace
