// The device pipeline pool over a fake pipeline that counts its destructions: idle entries beyond the
// limit go oldest first, entries held elsewhere stay, and a refused Retain keeps what was stored.
#include "frelk/backends/vulkan/PicaDevicePipelinePool.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::PicaDevicePipelinePool;

struct FakePipeline {
    FakePipeline(int* destroyed, int id) : destroyed(destroyed), id(id) {}
    ~FakePipeline() { ++*destroyed; }
    int* destroyed;
    int id;
};

using Pool = PicaDevicePipelinePool<FakePipeline>;

// Distinct keys whose byte order is not their number order.
std::vector<std::uint8_t> Key(int number) {
    return {static_cast<std::uint8_t>(number & 0xFF), static_cast<std::uint8_t>(number >> 8), 0x5A};
}

TEST(PicaDevicePipelinePool, BeyondTheIdleLimitExactlyTheLeastRecentlyUsedIdleEntryGoes) {
    int destroyed = 0;
    Pool pool;
    for (int number = 0; number < 128; ++number) {
        pool.Retain(Key(number), std::make_shared<FakePipeline>(&destroyed, number));
    }
    EXPECT_EQ(destroyed, 0);
    ASSERT_NE(pool.Find(Key(0)), nullptr);  // now the most recently used; 1 is the oldest
    EXPECT_EQ(pool.Find(Key(500)), nullptr);
    pool.Retain(Key(128), std::make_shared<FakePipeline>(&destroyed, 128));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(pool.Size(), 128u);
    EXPECT_EQ(pool.Find(Key(1)), nullptr);
    EXPECT_NE(pool.Find(Key(0)), nullptr);
    EXPECT_NE(pool.Find(Key(128)), nullptr);
    EXPECT_NE(pool.Find(Key(2)), nullptr);
}

TEST(PicaDevicePipelinePool, AnEntryHeldByACallerSurvivesAnyNumberOfInsertions) {
    int destroyed = 0;
    Pool pool;
    const std::shared_ptr<FakePipeline> held =
        pool.Retain(Key(0), std::make_shared<FakePipeline>(&destroyed, 0)).pipeline;
    for (int number = 1; number <= 500; ++number) {
        pool.Retain(Key(number), std::make_shared<FakePipeline>(&destroyed, number));
    }
    EXPECT_EQ(destroyed, 500 - 128);
    EXPECT_EQ(pool.Size(), 129u);
    const std::shared_ptr<FakePipeline> found = pool.Find(Key(0));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found.get(), held.get());
    EXPECT_EQ(pool.Find(Key(372)), nullptr);  // the last idle entry dropped
    EXPECT_NE(pool.Find(Key(373)), nullptr);
}

TEST(PicaDevicePipelinePool, RefusedRetainsKeepTheStoredEntry) {
    int destroyed = 0;
    Pool pool;
    const Pool::Entry first = pool.Retain(Key(7), std::make_shared<FakePipeline>(&destroyed, 1));
    EXPECT_EQ(first.lastUse, 1u);
    try {
        pool.Retain(Key(7), std::make_shared<FakePipeline>(&destroyed, 2));
        ADD_FAILURE() << "a duplicate key was retained";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "device pipeline key already retained");
    }
    EXPECT_EQ(destroyed, 1) << "the refused pipeline is released";
    ASSERT_NE(pool.Find(Key(7)), nullptr);
    EXPECT_EQ(pool.Find(Key(7))->id, 1);
    try {
        pool.Retain(Key(8), nullptr);
        ADD_FAILURE() << "a null pipeline was retained";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "cannot retain a null device pipeline");
    }
    EXPECT_EQ(pool.Size(), 1u);
    // A key and its own prefix are different keys.
    pool.Retain({7, 0}, std::make_shared<FakePipeline>(&destroyed, 3));
    pool.Retain({7}, std::make_shared<FakePipeline>(&destroyed, 4));
    EXPECT_EQ(pool.Find(std::vector<std::uint8_t>{7})->id, 4);
    EXPECT_EQ(pool.Find(std::vector<std::uint8_t>{7, 0})->id, 3);
}

}  // namespace
}  // namespace wexor::test
