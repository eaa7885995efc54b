// The geometry contract with a kept layout: a draw whose layout equals the one kept at its place takes the
// kept identity, and any other layout is hashed and kept. Over sequences that repeat a place's layout, change
// one field of it or give it a new one, every contract equals the plain one and the layout's FNV-1a.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/plan/WexorPicaGeometryContract.h"

namespace {

using namespace WexorNativeGame;

// The layout's identity from its fields, in the stream order the contract documents.
std::uint64_t LayoutOracle(const WexorPicaVulkanDrawPlan& plan) {
    CanonicalHashBuilder layout;
    layout.AppendBool(plan.indexed);
    layout.AppendBool(plan.indicesAre16Bit);
    layout.Append32(static_cast<std::uint32_t>(plan.baseVertex));
    layout.Append32(plan.vertexCount);
    layout.Append8(plan.drawState.topology);
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        layout.Append8(binding.binding);
        layout.Append16(binding.stride);
        layout.Append8(binding.inputRate);
        layout.Append32(binding.physicalAddress);
        layout.Append64(binding.Bytes().size());
    }
    for (const WexorPicaVulkanVertexAttribute& attribute : plan.vertexAttributes) {
        layout.Append8(attribute.location);
        layout.Append8(attribute.binding);
        layout.Append8(attribute.format);
        layout.Append8(attribute.componentCount);
        layout.Append16(attribute.offset);
    }
    if (plan.indexed) {
        layout.Append32(plan.indexPhysicalAddress);
        layout.Append64(plan.IndexBytes().size());
    }
    return layout.Finish();
}

WexorPicaVulkanDrawPlan RandomPlan(std::mt19937& random, std::size_t bindings) {
    WexorPicaVulkanDrawPlan plan;
    plan.indexed = random() % 2 == 0;
    plan.indicesAre16Bit = random() % 2 == 0;
    plan.baseVertex = static_cast<std::int32_t>(random() % 3) - 1;
    plan.vertexCount = random() % 3 == 0 ? 36 : 12;
    plan.drawState.topology = static_cast<std::uint8_t>(random() % 3);
    for (std::size_t b = 0; b < bindings; ++b) {
        WexorPicaVulkanVertexBinding& binding = plan.vertexBindings.emplace_back();
        binding.binding = static_cast<std::uint8_t>(b);
        binding.stride = static_cast<std::uint16_t>(4 * (1 + random() % 8));
        binding.inputRate = b + 1 == bindings ? 1 : 0;
        binding.physicalAddress = 0x20100000u + 0x40u * (random() % 4);
        if (random() % 2 == 0) {
            binding.bytes.resize(binding.stride * plan.vertexCount);
        } else {
            binding.sharedBytes = std::make_shared<const std::vector<std::uint8_t>>(binding.stride * 7u, 1);
        }
        binding.contentIdentity = random();
        binding.contentIdentityValid = random() % 8 != 0;
    }
    for (std::uint8_t r = 0; r < 16; ++r) {
        plan.vertexAttributes.push_back(
            {r, static_cast<std::uint8_t>(random() % bindings), static_cast<std::uint8_t>(random() % 4),
             static_cast<std::uint8_t>(1 + random() % 4), static_cast<std::uint16_t>(4 * (random() % 4))});
    }
    if (plan.indexed) {
        plan.indexPhysicalAddress = 0x20300000u;
        plan.indexBytes.resize(2 * plan.vertexCount);
        plan.indexContentIdentity = random();
        plan.indexContentIdentityValid = random() % 8 != 0;
    }
    return plan;
}

// One change to one field of the layout each; every one gives another layout of the same stream length
// unless it changes a length itself.
using Edit = std::function<void(WexorPicaVulkanDrawPlan&)>;
const std::vector<Edit>& Edits() {
    static const std::vector<Edit> edits = {
        [](auto& p) { p.indexed = !p.indexed; },
        [](auto& p) { p.indicesAre16Bit = !p.indicesAre16Bit; },
        [](auto& p) { p.baseVertex += 1; },
        [](auto& p) { p.vertexCount ^= 0x100; },
        [](auto& p) { p.drawState.topology ^= 1; },
        [](auto& p) { p.vertexBindings.back().binding ^= 0x40; },
        [](auto& p) { p.vertexBindings.front().stride ^= 0x200; },
        [](auto& p) { p.vertexBindings.front().inputRate ^= 1; },
        [](auto& p) { p.vertexBindings.back().physicalAddress ^= 0x80000000u; },
        [](auto& p) { p.vertexBindings.front().MutableBytes().push_back(0); },
        [](auto& p) { p.vertexBindings.push_back(p.vertexBindings.front()); },
        [](auto& p) { p.vertexBindings.pop_back(); },
        [](auto& p) { p.vertexAttributes[0].location ^= 1; },
        [](auto& p) { p.vertexAttributes[15].binding ^= 1; },
        [](auto& p) { p.vertexAttributes[7].format ^= 1; },
        [](auto& p) { p.vertexAttributes[8].componentCount ^= 1; },
        [](auto& p) { p.vertexAttributes[15].offset ^= 0x100; },
        [](auto& p) { p.indexPhysicalAddress ^= 0x10; },
        [](auto& p) { p.indexBytes.push_back(0); },
        // Not part of the layout: the identity stays, the version may move.
        [](auto& p) { p.vertexBindings.front().contentIdentity ^= 1; },
        [](auto& p) { p.vertexBindings.front().MutableBytes().assign(p.vertexBindings.front().Bytes().size(), 9); },
    };
    return edits;
}

void ExpectPlainContract(WexorPicaVulkanDrawPlan plan, WexorPicaKeptLayout& kept) {
    WexorPicaVulkanDrawPlan plain = plan;
    FinalizeWexorPicaGeometryContract(plan, kept);
    FinalizeWexorPicaGeometryContract(plain);
    ASSERT_EQ(plan.geometryIdentity, plain.geometryIdentity);
    ASSERT_EQ(plan.geometryIdentity, LayoutOracle(plain));
    ASSERT_EQ(plan.geometryContentVersion, plain.geometryContentVersion);
    ASSERT_EQ(plan.geometryIdentityAvailable, plain.geometryIdentityAvailable);
}

TEST(WexorPicaGeometryContract, KeptLayoutsGiveThePlainContract) {
    std::mt19937 random(0x9E0);
    constexpr std::size_t kPlaces = 5;
    std::vector<WexorPicaKeptLayout> kept(kPlaces);
    std::vector<WexorPicaVulkanDrawPlan> last(kPlaces);
    for (std::size_t place = 0; place < kPlaces; ++place) {
        last[place] = RandomPlan(random, 1 + random() % 3);
    }
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::size_t place = random() % kPlaces;
        WexorPicaVulkanDrawPlan plan = last[place];
        const std::uint32_t choice = random() % 10;
        if (choice < 5) {
            Edits()[random() % Edits().size()](plan);
            if (plan.vertexBindings.empty()) {
                plan = RandomPlan(random, 1);
            }
        } else if (choice < 6) {
            // At and past the room a kept layout has: 16 bindings fit, 17 and more are never kept.
            plan = RandomPlan(random, 15 + random() % 4);
        } else if (choice < 7) {
            plan = last[(place + 1) % kPlaces];
        } else if (choice < 8) {
            plan = RandomPlan(random, 1 + random() % 13);
        }
        ExpectPlainContract(plan, kept[place]);
        last[place] = std::move(plan);
    }
}

TEST(WexorPicaGeometryContract, EveryFieldChangeOfTheKeptLayoutIsSeen) {
    std::mt19937 random(0x9E1);
    for (std::size_t e = 0; e < Edits().size(); ++e) {
        SCOPED_TRACE("edit " + std::to_string(e));
        for (const std::size_t bindings : {std::size_t{1}, std::size_t{3}, std::size_t{15}}) {
            const WexorPicaVulkanDrawPlan base = RandomPlan(random, bindings);
            WexorPicaKeptLayout kept;
            ExpectPlainContract(base, kept);
            ASSERT_NE(kept.size, 0u);
            WexorPicaVulkanDrawPlan edited = base;
            Edits()[e](edited);
            ExpectPlainContract(edited, kept);
            // And back: the layout kept last is the edited one.
            ExpectPlainContract(base, kept);
        }
    }
    // A layout too long to keep leaves the kept one as it was, and is still named exactly.
    const WexorPicaVulkanDrawPlan small = RandomPlan(random, 2);
    WexorPicaKeptLayout kept;
    ExpectPlainContract(small, kept);
    const WexorPicaKeptLayout before = kept;
    ExpectPlainContract(RandomPlan(random, 17), kept);
    EXPECT_EQ(kept.size, before.size);
    EXPECT_EQ(kept.identity, before.identity);
    ExpectPlainContract(small, kept);
    // Nor is one too long to record, which is hashed as it is appended.
    ExpectPlainContract(RandomPlan(random, 600), kept);
    EXPECT_EQ(kept.identity, before.identity);
}

}  // namespace
