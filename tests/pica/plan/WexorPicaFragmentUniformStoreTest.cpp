// The plans' interned fragment uniform records: every handle reads exactly the bytes it was given, two
// live handles share a record exactly when their bytes are equal, a change through one never reaches
// another, and plans built through the cache carry the same bytes as the plain per-draw build.

#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/plan/WexorPicaFragmentUniformStore.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "runtime/pica/plan/WexorPicaVulkanShaderSourceCache.h"
#include "tests/pica/support/PicaSyntheticSubmission.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

constexpr std::size_t kRecordBytes = sizeof(WexorPicaFragmentUniformState);

bool SameBytes(const WexorPicaFragmentUniformState& a, const WexorPicaFragmentUniformState& b) {
    return std::memcmp(&a, &b, kRecordBytes) == 0;
}

WexorPicaFragmentUniformState RandomRecord(std::mt19937& random) {
    WexorPicaFragmentUniformState record;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (std::size_t i = 0; i < kRecordBytes; ++i) {
        bytes[i] = static_cast<unsigned char>(random());
    }
    return record;
}

TEST(WexorPicaFragmentUniformStore, LiveHandlesShareExactlyWhenTheirBytesAreEqual) {
    std::mt19937 random(199);
    std::vector<WexorPicaFragmentUniformState> bases;
    for (int i = 0; i < 24; ++i) {
        bases.push_back(RandomRecord(random));
    }
    // Near neighbours of a base differ in one byte: the first, the last, or anywhere between, so that a
    // comparison or hash that skips any part of the record shares records it must not.
    const auto variant = [&](std::size_t base) {
        WexorPicaFragmentUniformState record = bases[base];
        auto* bytes = reinterpret_cast<unsigned char*>(&record);
        switch (random() % 5) {
            case 0:
                bytes[0] ^= 1;
                break;
            case 1:
                bytes[kRecordBytes - 1] ^= 0x80;
                break;
            case 2:
                bytes[random() % kRecordBytes] ^= static_cast<unsigned char>(1u << (random() % 8));
                break;
            default:
                break;  // the base itself
        }
        return record;
    };

    WexorPicaFragmentUniformStore store;
    struct Live {
        WexorPicaFragmentUniformState bytes;
        WexorPicaSharedFragmentUniforms handle;
    };
    std::deque<Live> live;
    for (int step = 0; step < 4000; ++step) {
        const WexorPicaFragmentUniformState record = variant(random() % bases.size());
        WexorPicaSharedFragmentUniforms handle = store.Intern(record);
        ASSERT_TRUE(SameBytes(handle.Get(), record)) << "step " << step;
        for (const Live& other : live) {
            ASSERT_EQ(handle.SharesWith(other.handle), SameBytes(other.bytes, record)) << "step " << step;
        }
        live.push_back({record, std::move(handle)});
        // Plans come and go: most handles live a short while, so the store has records to drop.
        while (live.size() > 40 || (!live.empty() && random() % 3 == 0)) {
            live.pop_front();
        }
    }
    for (const Live& held : live) {
        EXPECT_TRUE(SameBytes(held.handle.Get(), held.bytes));
    }
    // 24 bases and their one-byte variants could be thousands of records; only the live ones stay.
    EXPECT_LE(store.Size(), 512u);
}

TEST(WexorPicaFragmentUniformStore, AChangeThroughOneHandleReachesNoOtherHolder) {
    std::mt19937 random(7);
    const WexorPicaFragmentUniformState record = RandomRecord(random);
    WexorPicaFragmentUniformStore store;
    WexorPicaSharedFragmentUniforms first = store.Intern(record);
    WexorPicaSharedFragmentUniforms second = store.Intern(record);
    const WexorPicaSharedFragmentUniforms copy = first;
    ASSERT_TRUE(first.SharesWith(second));

    first.Mutable().alpha_reference ^= 0xFF;
    EXPECT_FALSE(first.SharesWith(second));
    EXPECT_TRUE(SameBytes(second.Get(), record));
    EXPECT_TRUE(SameBytes(copy.Get(), record));
    EXPECT_TRUE(SameBytes(store.Intern(record).Get(), record));
    EXPECT_EQ(first->alpha_reference, record.alpha_reference ^ 0xFF);

    // A record of its own is changed in place; an empty handle reads the default record until written.
    WexorPicaSharedFragmentUniforms own(record);
    const WexorPicaFragmentUniformState* before = &own.Get();
    own.Mutable().fog_color[0] = 2.0f;
    EXPECT_EQ(&own.Get(), before);
    const WexorPicaSharedFragmentUniforms empty;
    EXPECT_TRUE(SameBytes(empty.Get(), WexorPicaFragmentUniformState{}));
}

TEST(WexorPicaFragmentUniformStore, PlansBuiltThroughTheCacheCarryThePlainRecordsBytes) {
    // Draws whose fragment registers repeat, as a title's do: TEV constants, fog colour and the combiner
    // buffer colour drawn from a few values each.
    std::mt19937 random(31);
    WexorPicaVulkanShaderSourceCache cache;
    std::vector<WexorPicaVulkanDrawPlan> plans;
    std::vector<WexorPicaFragmentUniformState> plain;
    const std::uint32_t values[] = {0, 0xFF00FF00u, 0x80402010u};
    for (int d = 0; d < 120; ++d) {
        SyntheticSubmissionBuilder builder;
        builder.Registers()
            .Set(0x0C3, values[random() % 3])
            .Set(0x0E1, values[random() % 3])
            .Set(0x0FD, values[random() % 3]);
        WexorPicaDrawSubmission submission = builder.Build(static_cast<std::uint64_t>(d + 1));
        plain.push_back(BuildWexorPicaFragmentUniformState(submission.packet));
        WexorPicaVulkanDrawPlan plan;
        std::string error;
        ASSERT_TRUE(BuildWexorPicaVulkanDrawPlanAndConsumeResources(submission, plan, &error, &cache)) << error;
        plans.push_back(std::move(plan));
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        ASSERT_TRUE(SameBytes(plans[i].fragmentShader.uniforms.Get(), plain[i])) << "draw " << i;
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_EQ(plans[i].fragmentShader.uniforms.SharesWith(plans[j].fragmentShader.uniforms),
                      SameBytes(plain[i], plain[j]))
                << "draws " << j << " and " << i;
        }
    }
    // 27 register combinations at most: the 120 plans hold no more records than that.
    EXPECT_LE(cache.fragmentUniforms.Size(), 27u);
}

}  // namespace
}  // namespace wexor::test
