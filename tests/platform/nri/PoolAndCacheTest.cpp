// Descriptor pools that run out fail cleanly and come back on reset; pipeline caches refuse foreign
// bytes by starting empty and take their own bytes back whole.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/nri/support/NriTestDevice.h"

namespace wexor::test::nri {
namespace {

using namespace ::nri;
using NriLavapipePools = NriLavapipeTest;
using NriLavapipeCaches = NriLavapipeTest;

// The layout's one set takes two textures, so each case runs dry on a different count. In the
// first, the pool's single set is gone after the first allocation although six textures remain. In
// the second, three textures minus two leave one, too few for another set although three sets
// remain.
TEST_F(NriLavapipePools, AnExhaustedPoolFailsCleanlyUntilReset) {
    const DescriptorRangeDesc range{0, 2, DescriptorType::TEXTURE, Stage::COMPUTE_SHADER};
    const DescriptorSetDesc setDesc{0, &range, 1};
    auto layout = MakeLayout({nullptr, 0, &setDesc, 1});
    struct Case {
        const char* name;
        DescriptorPoolDesc pool;
    };
    const Case cases[] = {
        {"out of sets", {.descriptorSetMaxNum = 1, .textureMaxNum = 8}},
        {"out of textures", {.descriptorSetMaxNum = 4, .textureMaxNum = 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pool = MakePool(c.pool);
        DescriptorSet* first = nullptr;
        ASSERT_EQ(Core().AllocateDescriptorSets(*pool, *layout, 0, &first, 1), Result::SUCCESS);
        // Starts as a non-null value so that the null check below proves the failed call wrote the
        // pointer instead of leaving it untouched.
        DescriptorSet* second = reinterpret_cast<DescriptorSet*>(0x1);
        EXPECT_EQ(Core().AllocateDescriptorSets(*pool, *layout, 0, &second, 1), Result::OUT_OF_MEMORY);
        EXPECT_EQ(second, nullptr);
        // The reset takes back every set of the pool, so the set behind first is gone from here on
        // and must not be used again.
        Core().ResetDescriptorPool(*pool);
        EXPECT_EQ(Core().AllocateDescriptorSets(*pool, *layout, 0, &second, 1), Result::SUCCESS);
        EXPECT_NE(second, nullptr);
    }
}

// Asks twice: a null destination yields the size, then a buffer of that size is filled. The second
// call may lower the size, so the vector is trimmed to what was written. The checks are EXPECT
// because ASSERT needs a function returning void.
std::vector<std::uint8_t> CacheBytes(const CoreInterface& core, const PipelineCache& cache) {
    std::size_t size = 0;
    EXPECT_EQ(core.GetPipelineCacheData(cache, size, nullptr), Result::SUCCESS);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_EQ(core.GetPipelineCacheData(cache, size, bytes.data()), Result::SUCCESS);
    bytes.resize(size);
    return bytes;
}

// Success is expected for refused bytes too: a cache that can't use its data is still created,
// just empty.
Owned<PipelineCache> MakeCache(NriTestDevice& nri, const void* data, std::size_t size) {
    PipelineCache* cache = nullptr;
    EXPECT_EQ(nri.Core().CreatePipelineCache(nri.Device(), {data, size}, cache), Result::SUCCESS);
    return {cache, nri.Core().DestroyPipelineCache};
}

TEST_F(NriLavapipeCaches, ForeignBytesStartAnEmptyCacheAndOwnBytesComeBackWhole) {
    auto empty = MakeCache(*nri, nullptr, 0);
    const std::vector<std::uint8_t> emptyBytes = CacheBytes(Core(), *empty);
    // The Vulkan cache header alone takes 32 bytes: four 4-byte fields and a 16-byte UUID. Even an
    // empty cache returns it.
    ASSERT_GE(emptyBytes.size(), 32u);

    auto filled = MakeCache(*nri, nullptr, 0);
    const DescriptorRangeDesc range{0, 1, DescriptorType::STORAGE_TEXTURE, Stage::COMPUTE_SHADER};
    const DescriptorSetDesc setDesc{0, &range, 1};
    auto layout = MakeLayout({nullptr, 0, &setDesc, 1});
    Owned<Pipeline> pipeline{nri->CreateComputePipeline(*layout, R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0, r32ui) uniform writeonly uimage2D target;
void main() { imageStore(target, ivec2(0), uvec4(7u)); }
)",
                                                        "cached.comp", filled.get()),
                             Core().DestroyPipeline};
    ASSERT_NE(pipeline, nullptr);
    const std::vector<std::uint8_t> filledBytes = CacheBytes(Core(), *filled);

    auto reloaded = MakeCache(*nri, filledBytes.data(), filledBytes.size());
    EXPECT_EQ(CacheBytes(Core(), *reloaded), filledBytes);

    // Bytes of no cache, and this device's header with another cache identity.
    std::vector<std::uint8_t> garbage(filledBytes.size(), 0x5A);
    // Flipping all bits of byte 16 changes it whatever its value, while the length, version,
    // vendor and device fields before it still match.
    std::vector<std::uint8_t> foreign = filledBytes;
    foreign[16] ^= 0xFF;  // the first byte of the cache UUID
    // Twelve bytes end inside the header, before the device ID, so there is no whole header to
    // compare.
    std::vector<std::uint8_t> truncated(filledBytes.begin(), filledBytes.begin() + 12);
    for (const std::vector<std::uint8_t>* bytes : {&garbage, &foreign, &truncated}) {
        auto refused = MakeCache(*nri, bytes->data(), bytes->size());
        EXPECT_EQ(CacheBytes(Core(), *refused), emptyBytes);
    }
}

}  // namespace
}  // namespace wexor::test::nri
