// A draw's vertex buffer bindings held in place: a draw sees exactly the bindings placed since the list
// was cleared, in order, whatever an earlier draw left in the entries past them.
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"

namespace Frelk {
namespace {

TEST(NativePicaVertexBufferBindingsTest, EachDrawSeesOnlyTheBindingsItPlaced) {
    const std::vector<std::size_t> counts = {3, 1, NativePicaVertexBufferBindings::kCapacity, 0, 2, 5};
    NativePicaVertexBufferBindings bindings;
    for (std::size_t round = 0; round < counts.size(); ++round) {
        bindings.clear();
        std::vector<std::pair<std::uint32_t, VkDeviceSize>> expected;
        for (std::size_t i = 0; i < counts[round]; ++i) {
            const auto binding = static_cast<std::uint32_t>(i * 3 + round);
            const VkDeviceSize offset = 4096 * round + 16 * i;
            bindings.emplace_back(binding, offset);
            expected.emplace_back(binding, offset);
        }
        std::vector<std::pair<std::uint32_t, VkDeviceSize>> seen;
        for (const auto& [binding, offset] : bindings) {
            seen.emplace_back(binding, offset);
        }
        EXPECT_EQ(seen, expected) << "round " << round;
        EXPECT_EQ(bindings.size(), counts[round]);
        EXPECT_EQ(bindings.empty(), counts[round] == 0);
    }
    bindings.clear();
    for (std::size_t i = 0; i < NativePicaVertexBufferBindings::kCapacity; ++i) {
        bindings.emplace_back(0, 0);
    }
    EXPECT_THROW(bindings.emplace_back(1, 1), std::out_of_range);
    EXPECT_EQ(bindings.size(), NativePicaVertexBufferBindings::kCapacity);
}

}  // namespace
}  // namespace Frelk
