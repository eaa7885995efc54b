// The per-thread memos of plan building (the canonical id streams, the fragment uniform record and the
// geometry layout) keep the last inputs of their thread and never change a result: over a sequence of draws
// that moves every memoized input, each result equals the one a fresh thread, whose memos are empty,
// computes for the same draw alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "runtime/pica/fragment/WexorPicaFragmentCodeState.h"
#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"
#include "runtime/pica/plan/WexorPicaGeometryContract.h"
#include "tests/pica/support/PicaSceneDraw.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

struct Draw {
    WexorPicaDrawPacket packet;
    WexorPicaDecodedDrawState decoded;
};

template <typename F>
auto OnFreshThread(F compute) {
    decltype(compute()) result{};
    std::thread([&] { result = compute(); }).join();
    return result;
}

// One change per step to an input of some memoized stream, or none (the same draw again), or a return to
// the draw before the last (which a memo that kept a stale chunk would take for unchanged).
std::vector<Draw> DrawSequence(std::uint32_t seed, int length) {
    std::mt19937 random(seed);
    std::vector<Draw> sequence;
    Draw draw{SceneDrawPacket(), {}};
    for (int step = 0; step < length; ++step) {
        WexorPicaDrawPacket& packet = draw.packet;
        switch (random() % 10) {
            case 0:
                break;
            case 1:
                if (sequence.size() >= 2) {
                    draw = sequence[sequence.size() - 2];
                }
                break;
            case 2:  // the dynamic state: a model matrix row or a default attribute
                packet.vertex_shader.float_uniforms[random() % 96][random() % 4] = static_cast<float>(random() % 7);
                packet.default_attributes[random() % packet.default_attributes.size()][random() % 4] = 0.5f;
                break;
            case 3:  // fog and procedural tables
                packet.fog_lut[random() % 128] = random();
                packet.proctex_luts.Mutable().color[random() % 256] = random() % 2 == 0 ? 0 : random();
                break;
            case 4:  // the procedural unit on or off, and a combiner that samples it or not: the fragment
                     // program stream grows and shrinks by its tables
                packet.registers[0x080] ^= 1u << 10;
                packet.registers[0x0C0] = random() % 2 == 0 ? 0x00060006u : 0x00030003u;
                break;
            case 5:  // lighting, combiner constants, output merger
                packet.registers[0x140 + random() % 0x9A] = random();
                packet.registers[0x0C3 + 8 * (random() % 2)] = random();
                packet.registers[0x100 + random() % 8] = random() % 4 == 0 ? 0 : random();
                break;
            default:  // anywhere in the file, the vertex side included
                packet.registers[random() % kWexorPicaRegisterCount] = random() % 4 == 0 ? 0 : random();
                break;
        }
        draw.decoded = {};
        DecodeWexorPicaDrawState(packet, draw.decoded);
        sequence.push_back(draw);
    }
    return sequence;
}

TEST(PicaPerThreadMemos, IdentitiesAndUniformRecordsEqualThoseOfAFreshThread) {
    int sampled = 0;
    for (const Draw& draw : DrawSequence(0x5EED, 400)) {
        const WexorPicaCanonicalDrawIdentity identity = BuildWexorPicaCanonicalDrawIdentity(draw.packet, draw.decoded);
        ASSERT_EQ(identity,
                  OnFreshThread([&] { return BuildWexorPicaCanonicalDrawIdentity(draw.packet, draw.decoded); }));
        const WexorPicaFragmentUniformState record = BuildWexorPicaFragmentUniformState(draw.packet);
        const WexorPicaFragmentUniformState fresh =
            OnFreshThread([&] { return BuildWexorPicaFragmentUniformState(draw.packet); });
        ASSERT_EQ(std::memcmp(&record, &fresh, sizeof(record)), 0);
        sampled += WexorPicaProceduralTextureSampled(draw.packet) ? 1 : 0;
    }
    // Both lengths of the fragment program stream were taken.
    EXPECT_GT(sampled, 0);
    EXPECT_LT(sampled, 400);
}

// Layouts of different binding and attribute counts (the stream's length changes), addresses and index
// buffers, with returns to earlier layouts.
TEST(PicaPerThreadMemos, GeometryIdentitiesEqualThoseOfAFreshThread) {
    std::mt19937 random(0x6E0);
    std::vector<WexorPicaVulkanDrawPlan> plans;
    for (int step = 0; step < 300; ++step) {
        if (step >= 2 && random() % 5 == 0) {
            plans.push_back(plans[plans.size() - 2]);
            continue;
        }
        WexorPicaVulkanDrawPlan plan;
        plan.indexed = random() % 2 == 0;
        plan.vertexCount = random() % 3 == 0 ? 36 : 12;
        const std::size_t bindings = 1 + random() % 13;
        for (std::size_t b = 0; b < bindings; ++b) {
            WexorPicaVulkanVertexBinding& binding = plan.vertexBindings.emplace_back();
            binding.binding = static_cast<std::uint8_t>(b);
            binding.stride = static_cast<std::uint16_t>(4 * (1 + random() % 8));
            binding.physicalAddress = random() % 2 == 0 ? 0x20100000u : 0x20100000u + 0x40u * (random() % 4);
            binding.bytes.resize(binding.stride * plan.vertexCount);
            binding.contentIdentity = random();
            binding.contentIdentityValid = random() % 8 != 0;
        }
        for (std::uint8_t r = 0; r < 16; ++r) {
            plan.vertexAttributes.push_back({r, static_cast<std::uint8_t>(random() % bindings), 3, 4, 0});
        }
        if (plan.indexed) {
            plan.indexPhysicalAddress = 0x20300000u;
            plan.indexBytes.resize(2 * plan.vertexCount);
            plan.indexContentIdentity = random();
            plan.indexContentIdentityValid = true;
        }
        plans.push_back(std::move(plan));
    }
    for (WexorPicaVulkanDrawPlan& plan : plans) {
        FinalizeWexorPicaGeometryContract(plan);
        WexorPicaVulkanDrawPlan copy = plan;
        const auto fresh = OnFreshThread([&] {
            FinalizeWexorPicaGeometryContract(copy);
            return std::array<std::uint64_t, 3>{copy.geometryIdentity, copy.geometryContentVersion,
                                                copy.geometryIdentityAvailable ? 1u : 0u};
        });
        ASSERT_EQ(plan.geometryIdentity, fresh[0]);
        ASSERT_EQ(plan.geometryContentVersion, fresh[1]);
        ASSERT_EQ(plan.geometryIdentityAvailable ? 1u : 0u, fresh[2]);
    }
}

}  // namespace
