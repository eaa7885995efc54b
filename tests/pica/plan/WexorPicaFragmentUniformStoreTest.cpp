// The plans' interned uniform records, fragment and vertex: every handle reads exactly the bytes it was
// given, two live handles share a record exactly when their bytes are equal, a change through one never
// reaches another, and plans built through the cache carry the same bytes as the plain per-draw build.

#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/plan/WexorPicaFragmentUniformStore.h"
#include "runtime/pica/plan/WexorPicaVertexUniformStore.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "runtime/pica/plan/WexorPicaVulkanShaderSourceCache.h"
#include "tests/pica/support/PicaSyntheticSubmission.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

template <class Record>
bool SameBytes(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

template <class Record>
Record RandomRecord(std::mt19937& random) {
    Record record;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof(Record); ++i) {
        bytes[i] = static_cast<unsigned char>(random());
    }
    return record;
}

// Interns random records and their one-byte neighbours while handles come and go, as plans do.
template <class Store, class Record>
void ExpectLiveHandlesShareExactlyWhenTheirBytesAreEqual(std::uint32_t seed) {
    constexpr std::size_t kRecordBytes = sizeof(Record);
    std::mt19937 random(seed);
    std::vector<Record> bases;
    for (int i = 0; i < 24; ++i) {
        bases.push_back(RandomRecord<Record>(random));
    }
    // Near neighbours of a base differ in one byte: the first, the last, or anywhere between, so that a
    // comparison or hash that skips any part of the record shares records it must not.
    const auto variant = [&](std::size_t base) {
        Record record = bases[base];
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

    Store store;
    struct Live {
        Record bytes;
        WexorPicaSharedRecord<Record> handle;
    };
    std::deque<Live> live;
    for (int step = 0; step < 4000; ++step) {
        const Record record = variant(random() % bases.size());
        WexorPicaSharedRecord<Record> handle = store.Intern(record);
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

// Handle i and handle j share exactly when records i and j have equal bytes, and each reads its own.
template <class Record>
void ExpectSharingFollowsTheBytes(const std::vector<const WexorPicaSharedRecord<Record>*>& handles,
                                  const std::vector<Record>& plain) {
    ASSERT_EQ(handles.size(), plain.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        ASSERT_TRUE(SameBytes(handles[i]->Get(), plain[i])) << "draw " << i;
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_EQ(handles[i]->SharesWith(*handles[j]), SameBytes(plain[i], plain[j]))
                << "draws " << j << " and " << i;
        }
    }
}

TEST(WexorPicaFragmentUniformStore, LiveHandlesShareExactlyWhenTheirBytesAreEqual) {
    ExpectLiveHandlesShareExactlyWhenTheirBytesAreEqual<WexorPicaFragmentUniformStore, WexorPicaFragmentUniformState>(
        199);
}

TEST(WexorPicaFragmentUniformStore, AChangeThroughOneHandleReachesNoOtherHolder) {
    std::mt19937 random(7);
    const auto record = RandomRecord<WexorPicaFragmentUniformState>(random);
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
    std::vector<const WexorPicaSharedFragmentUniforms*> handles;
    for (const WexorPicaVulkanDrawPlan& plan : plans) {
        handles.push_back(&plan.fragmentShader.uniforms);
    }
    ExpectSharingFollowsTheBytes(handles, plain);
    // 27 register combinations at most: the 120 plans hold no more records than that.
    EXPECT_LE(cache.fragmentUniforms.Size(), 27u);
}

TEST(WexorPicaVertexUniformStore, LiveHandlesShareExactlyWhenTheirBytesAreEqual) {
    ExpectLiveHandlesShareExactlyWhenTheirBytesAreEqual<WexorPicaVertexUniformStore, WexorPicaVertexUniformState>(1604);
}

TEST(WexorPicaVertexUniformStore, OneByteDecidesSharingAndAChangeStaysWithItsHolder) {
    // The record is 1,604 bytes: 50 whole 32-byte rows of the hash and a 4-byte tail (the last float's),
    // so the table reaches both sides of each boundary the hash and the comparison walk.
    constexpr std::size_t kSize = sizeof(WexorPicaVertexUniformState);
    constexpr std::size_t kNone = kSize;
    const struct Case {
        const char* name;
        std::size_t flippedByte;
    } cases[] = {
        {"equal bytes", kNone},
        {"the boolean mask's first byte", 0},
        {"an integer lane", 4 + 3 * 16 + 2 * 4},
        {"the first float uniform", 4 + 64},
        {"the last byte of the last whole row", kSize / 32 * 32 - 1},
        {"the first byte of the tail", kSize / 32 * 32},
        {"the last byte", kSize - 1},
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto base = RandomRecord<WexorPicaVertexUniformState>(random);
        WexorPicaVertexUniformState other = base;
        if (c.flippedByte != kNone) {
            reinterpret_cast<unsigned char*>(&other)[c.flippedByte] ^= 0x10;
        }
        WexorPicaVertexUniformStore store;
        WexorPicaSharedVertexUniforms first = store.Intern(base);
        const WexorPicaSharedVertexUniforms second = store.Intern(other);
        ASSERT_TRUE(SameBytes(first.Get(), base));
        ASSERT_TRUE(SameBytes(second.Get(), other));
        EXPECT_EQ(first.SharesWith(second), c.flippedByte == kNone);

        // A plan's copy shares its record; a write through the first reaches neither it nor the other.
        const WexorPicaSharedVertexUniforms copy = first;
        EXPECT_TRUE(copy.SharesWith(first));
        first.Mutable().b ^= 0x8000u;
        EXPECT_FALSE(first.SharesWith(copy));
        EXPECT_TRUE(SameBytes(copy.Get(), base));
        EXPECT_TRUE(SameBytes(second.Get(), other));
        EXPECT_TRUE(SameBytes(store.Intern(base).Get(), base));
        EXPECT_EQ(first->b, base.b ^ 0x8000u);
    }
}

TEST(WexorPicaVertexUniformStore, PlansBuiltThroughTheCacheCarryThePlainRecordsBytes) {
    // Draws of one program whose uniforms repeat, as a title's meshes do: a float uniform at each end of the
    // file and a boolean drawn from a few values each. The first draw generates its shader, the rest hit.
    std::mt19937 random(17);
    WexorPicaVulkanShaderSourceCache cache;
    std::vector<WexorPicaVulkanDrawPlan> plans;
    std::vector<WexorPicaVertexUniformState> plain;
    const float values[] = {0.0f, 1.5f, -2.0f};
    for (int d = 0; d < 120; ++d) {
        WexorPicaDrawSubmission submission = SyntheticSubmissionBuilder().Build(static_cast<std::uint64_t>(d + 1));
        WexorPicaShaderState& shader = submission.packet.vertex_shader;
        shader.float_uniforms[0][1] = values[random() % 3];
        shader.float_uniforms[95][3] = values[random() % 3];
        shader.boolean_uniforms[15] = random() % 2 == 0;
        plain.push_back(BuildWexorPicaVertexUniformState(submission.packet));
        WexorPicaVulkanDrawPlan plan;
        std::string error;
        ASSERT_TRUE(BuildWexorPicaVulkanDrawPlanAndConsumeResources(submission, plan, &error, &cache)) << error;
        plans.push_back(std::move(plan));
    }
    EXPECT_EQ(cache.vertexMisses, 1u);
    std::vector<const WexorPicaSharedVertexUniforms*> handles;
    for (const WexorPicaVulkanDrawPlan& plan : plans) {
        handles.push_back(&plan.vertexShader.uniforms);
    }
    ExpectSharingFollowsTheBytes(handles, plain);
    // 18 uniform combinations at most: the 120 plans hold no more records than that.
    EXPECT_LE(cache.vertexUniforms.Size(), 18u);
}

}  // namespace
}  // namespace wexor::test
