// A plan's geometry contract against the plain computation: the layout identity is FNV-1a from the
// canonical basis over the draw's scalars, every binding's header and data length, every attribute and the
// index buffer's address and length, appended one by one; the content version is the same hash over the
// indexed flag and the content identities. Plans of every size are checked, on both sides of the 16
// bindings and 16 attributes a plan usually has at most, in orders that repeat, change and bring back
// layouts draw after draw.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/plan/WexorPicaGeometryContract.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

struct Contract {
    std::uint64_t identity = 0;
    std::uint64_t version = 0;
    bool available = false;
};

Contract PlainContract(const WexorPicaVulkanDrawPlan& plan) {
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
    CanonicalHashBuilder content;
    content.Append8(plan.indexed ? 1 : 0);
    bool available = true;
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        if (binding.contentIdentityValid) {
            content.Append64(binding.contentIdentity);
        } else {
            available = false;
        }
    }
    if (plan.indexed) {
        if (plan.indexContentIdentityValid) {
            content.Append64(plan.indexContentIdentity);
        } else {
            available = false;
        }
    }
    return {layout.Finish(), content.Finish(), available};
}

void ExpectPlainContract(WexorPicaVulkanDrawPlan& plan) {
    const Contract expected = PlainContract(plan);
    FinalizeWexorPicaGeometryContract(plan);
    EXPECT_EQ(plan.geometryIdentity, expected.identity);
    EXPECT_EQ(plan.geometryContentVersion, expected.version);
    EXPECT_EQ(plan.geometryIdentityAvailable, expected.available);
}

// Values that are often zero or all ones, as the hash treats zero words apart.
std::uint64_t Value(std::mt19937_64& random) {
    switch (random() % 4) {
        case 0:
            return 0;
        case 1:
            return ~std::uint64_t{0};
        default:
            return random();
    }
}

std::shared_ptr<const std::vector<std::uint8_t>> SharedBytes(std::size_t size) {
    return std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{7});
}

WexorPicaVulkanDrawPlan RandomPlan(std::mt19937_64& random, std::size_t bindings, std::size_t attributes) {
    WexorPicaVulkanDrawPlan plan;
    plan.indexed = random() % 2 == 0;
    plan.indicesAre16Bit = random() % 2 == 0;
    plan.baseVertex = static_cast<std::int32_t>(Value(random));
    plan.vertexCount = static_cast<std::uint32_t>(Value(random));
    plan.drawState.topology = static_cast<std::uint8_t>(Value(random));
    for (std::size_t i = 0; i < bindings; ++i) {
        WexorPicaVulkanVertexBinding& binding = plan.vertexBindings.emplace_back();
        binding.binding = static_cast<std::uint8_t>(Value(random));
        binding.stride = static_cast<std::uint16_t>(Value(random));
        binding.inputRate = static_cast<std::uint8_t>(Value(random));
        binding.physicalAddress = static_cast<std::uint32_t>(Value(random));
        const std::size_t size = random() % 3 == 0 ? 0 : random() % 300;
        if (random() % 2 == 0) {
            binding.sharedBytes = SharedBytes(size);
            binding.bytes.assign(random() % 5, 1);  // not read while shared bytes are there
        } else {
            binding.bytes.assign(size, 3);
        }
        binding.contentIdentity = Value(random);
        binding.contentIdentityValid = random() % 8 != 0;
    }
    for (std::size_t i = 0; i < attributes; ++i) {
        plan.vertexAttributes.push_back(WexorPicaVulkanVertexAttribute{
            static_cast<std::uint8_t>(Value(random)), static_cast<std::uint8_t>(Value(random)),
            static_cast<std::uint8_t>(Value(random)), static_cast<std::uint8_t>(Value(random)),
            static_cast<std::uint16_t>(Value(random))});
    }
    plan.indexPhysicalAddress = static_cast<std::uint32_t>(Value(random));
    const std::size_t indexSize = random() % 3 == 0 ? 0 : random() % 500;
    if (random() % 2 == 0) {
        plan.sharedIndexBytes = SharedBytes(indexSize);
    } else {
        plan.indexBytes.assign(indexSize, 5);
    }
    plan.indexContentIdentity = Value(random);
    plan.indexContentIdentityValid = random() % 8 != 0;
    return plan;
}

TEST(WexorPicaGeometryContract, EqualsThePlainHashForPlansOfEverySize) {
    struct Case {
        const char* name;
        std::size_t bindings;
        std::size_t attributes;
    };
    const Case cases[] = {
        {"empty", 0, 0},           {"the usual constant binding and table", 1, 16},
        {"a few loaders", 3, 16},  {"most bindings and attributes", 16, 16},
        {"more bindings", 17, 16}, {"more attributes", 2, 17},
        {"many of both", 40, 40},  {"no attributes", 5, 0},
    };
    std::mt19937_64 random(0x6c617974u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            WexorPicaVulkanDrawPlan plan = RandomPlan(random, c.bindings, c.attributes);
            ExpectPlainContract(plan);
        }
    }
}

// Frames of plans, each frame the last with some plans changed in one member of the layout, so that a
// layout equal to the one before, one seen a frame ago and one never seen all occur, of every size.
TEST(WexorPicaGeometryContract, EqualsThePlainHashAcrossRepeatedAndChangedLayouts) {
    std::mt19937_64 random(0x66726d73u);
    std::vector<WexorPicaVulkanDrawPlan> frame;
    for (int i = 0; i < 24; ++i) {
        const std::size_t bindings = random() % 6 == 0 ? 17 + random() % 3 : random() % 17;
        const std::size_t attributes = random() % 6 == 0 ? 17 + random() % 3 : random() % 17;
        frame.push_back(RandomPlan(random, bindings, attributes));
        if (random() % 3 == 0) {
            frame.push_back(frame.back());  // the same layout twice in a row
        }
    }
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        for (WexorPicaVulkanDrawPlan& plan : frame) {
            ExpectPlainContract(plan);
        }
        for (WexorPicaVulkanDrawPlan& plan : frame) {
            if (random() % 4 != 0) {
                continue;
            }
            switch (random() % 7) {
                case 0:
                    plan.vertexCount ^= 1u << (random() % 32);
                    break;
                case 1:
                    plan.indexed = !plan.indexed;
                    break;
                case 2:
                    if (!plan.vertexBindings.empty()) {
                        plan.vertexBindings[random() % plan.vertexBindings.size()].stride ^= 0x100;
                    }
                    break;
                case 3:
                    if (!plan.vertexBindings.empty()) {
                        plan.vertexBindings.back().sharedBytes = SharedBytes(random() % 64);
                    }
                    break;
                case 4:
                    if (!plan.vertexAttributes.empty()) {
                        plan.vertexAttributes[random() % plan.vertexAttributes.size()].offset ^= 0x8000;
                    }
                    break;
                case 5:
                    plan.indexBytes.push_back(1);
                    plan.sharedIndexBytes.reset();
                    break;
                default:
                    plan.drawState.topology ^= 2;
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace wexor::test
