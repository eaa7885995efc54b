// Plans of draws that went through the real front end and submission queue: the guest's vertex program
// uploaded through the command list, its vertex and index bytes snapshotted from guest memory.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"
#include "tests/pica/support/VertexProgramAssembler.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Fixture = PicaCaptureMemoryFixture;

constexpr std::uint32_t kList = Fixture::kVramPhysical + 0x8000;
// The loader and index offsets below count from this base: positions at +0, colours at +0x1000,
// indices at +0x3000. The test writes its bytes to the same three places.
constexpr std::uint32_t kAttributes = Fixture::kHeapPhysical + 0x4000;
constexpr std::uint16_t kDrawElements = 0x22F;
// The index registers set where an upload starts; repeated writes to the matching data register
// then fill consecutive words.
constexpr std::uint16_t kProgramIndex = 0x2CB;
constexpr std::uint16_t kProgramData = 0x2CC;
constexpr std::uint16_t kDescriptorIndex = 0x2D5;
constexpr std::uint16_t kDescriptorData = 0x2D6;

// Two triangles over four vertices: positions (float3) in loader 0, colours (ubyte4) in loader 1, moved to
// the outputs by a two-instruction program; stage 0 of the combiners shows the vertex colour.
PicaRegisterStateBuilder TwoTriangles() {
    // Loader 0 steps 12 bytes a vertex (three floats) and loader 1 steps 4 (four bytes), so four
    // vertices take 48 and 16 bytes, the sizes the test allocates. The count of 6 is of indices,
    // not of distinct vertices.
    PicaRegisterStateBuilder b;
    b.SetAttributeBase(kAttributes)
        .SetAttributeCount(2)
        .SetAttribute(0, 3, 3, false)
        .SetAttribute(1, 1, 4, false)
        .SetLoader(0, 0, 12, {0})
        .SetLoader(1, 0x1000, 4, {1})
        .SetIndexArray(0x3000, true)
        .SetVertexCount(6)
        .SetColorBuffer(Fixture::kVramPhysical, 0)
        .SetFramebufferSize(400, 240, false)
        .SetWritesAllowed(true, true)
        .SetViewport(200.0f, 120.0f, 0, 0)
        .SetOutputMap(0, {0, 1, 2, 3})
        .SetOutputMap(1, {8, 9, 10, 11})
        .SetOutputMapTotal(2)
        .SetVertexShaderOutputMask(0x3)
        .SetVertexShaderEntry(0);
    // The low digit of 0x2B9 is the attribute count less one. Each hex digit of 0x2BB names the
    // input an attribute feeds: 0x10 sends attribute 0 to input 0 and attribute 1 to input 1.
    b.Set(0x2B9, 0xA0000001).Set(0x2BB, 0x10);
    b.Set(0xC0, 0).Set(0xC1, 0).Set(0xC2, 0).Set(0xC4, 0);
    // The five later combiner stages pass the previous stage's result through, so stage 0's colour
    // reaches the end. Their bases are not evenly spaced: 0xD8 is followed by 0xF0. The constant
    // colour at base + 3 stays unset because no source selects it.
    for (const std::uint16_t base : {0xC8, 0xD0, 0xD8, 0xF0, 0xF8}) {
        b.Set(base, 0x000F000F).Set(base + 1, 0).Set(base + 2, 0).Set(base + 4, 0);
    }
    return b;
}

// Must come before the draw triggers in the list, since a draw uses the program uploaded by then.
// Code starts at word 0, matching the entry point set in TwoTriangles.
void AppendProgram(PicaCommandListBuilder& list) {
    VertexProgramAssembler program;
    program.Arith(VertexOp::MOV, Out(0), In(0));
    program.Arith(VertexOp::MOV, Out(1), In(1));
    program.End();
    list.Write(kProgramIndex, 0);
    for (std::uint32_t i = 0; i < program.Extent(); ++i) {
        list.Write(kProgramData, program.Program()[i]);
    }
    // Instructions name their operand descriptors by number, so these go up from 0 in the
    // assembler's own order.
    list.Write(kDescriptorIndex, 0);
    for (std::uint32_t i = 0; i < program.DescriptorCount(); ++i) {
        list.Write(kDescriptorData, program.Descriptors()[i]);
    }
}

// Copies the span into a vector, which gtest can compare by value and print on a mismatch.
std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(WexorPicaDrawPlanCapture, ACapturedDrawBuildsAPlanOfItsGuestBytesAndTheSecondCaptureHitsTheCache) {
    Fixture fixture;
    std::vector<std::uint8_t> positions(48);
    std::vector<std::uint8_t> colours(16);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Positions run from 1 to 142 and colours from 0xF0 down to 0xE1, so the two ranges share
        // no value and exchanged bindings would show.
        positions[i] = static_cast<std::uint8_t>(i * 3 + 1);
    }
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = static_cast<std::uint8_t>(0xF0 - i);
    }
    // Little-endian 16-bit indices 0, 1, 2 and 2, 1, 3: the triangles share an edge, and the
    // highest index, 3, limits the vertex data to four vertices.
    const std::uint8_t indices[] = {0, 0, 1, 0, 2, 0, 2, 0, 1, 0, 3, 0};
    ASSERT_TRUE(fixture.WritePhysical(kAttributes, positions));
    ASSERT_TRUE(fixture.WritePhysical(kAttributes + 0x1000, colours));
    ASSERT_TRUE(fixture.WritePhysical(kAttributes + 0x3000, indices));
    WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    WexorNativePicaFrontend frontend(&queue);

    PicaCommandListBuilder list;
    AppendProgram(list);
    TwoTriangles().AppendTo(list);
    // Two triggers with no state written between them give two draws that differ in their
    // submission id but not in their state or guest bytes.
    list.Write(kDrawElements, 1);
    list.Write(kDrawElements, 1);
    std::string error;
    ASSERT_TRUE(SubmitList(frontend, list, kList, &error)) << error;
    std::vector<WexorPicaDrawSubmission> draws = queue.TakePendingDraws();
    ASSERT_EQ(draws.size(), 2u);

    WexorPicaVulkanShaderSourceCache cache;
    WexorPicaVulkanDrawPlan first;
    ASSERT_TRUE(BuildWexorPicaVulkanDrawPlanAndConsumeResources(draws[0], first, &error, &cache)) << error;
    // Two loaders give bindings 0 and 1; the third is the binding for constant attribute values.
    ASSERT_EQ(first.vertexBindings.size(), 3u);
    EXPECT_EQ(Bytes(first.vertexBindings[0].Bytes()), positions);
    EXPECT_EQ(Bytes(first.vertexBindings[1].Bytes()), colours);
    EXPECT_EQ(first.vertexBindings[1].physicalAddress, kAttributes + 0x1000);
    EXPECT_EQ(Bytes(first.IndexBytes()), std::vector<std::uint8_t>(std::begin(indices), std::end(indices)));
    EXPECT_TRUE(first.indicesAre16Bit);
    EXPECT_EQ(first.vertexCount, 6u);
    // Format 1 is the unsigned byte type given to SetAttribute for attribute 1.
    EXPECT_EQ(first.vertexAttributes[1].format, 1u);
    EXPECT_EQ(first.vertexAttributes[1].binding, 1u);
    EXPECT_TRUE(first.geometryIdentityAvailable);
    // The build takes the payloads out of the submission, leaving neither shared nor own bytes, so
    // draws[0] can't serve for another build.
    for (const WexorPicaResourceSnapshot& snapshot : draws[0].resources) {
        EXPECT_EQ(snapshot.shared_bytes, nullptr);
        EXPECT_TRUE(snapshot.bytes.empty());
    }

    WexorPicaVulkanDrawPlan second;
    ASSERT_TRUE(BuildWexorPicaVulkanDrawPlanAndConsumeResources(draws[1], second, &error, &cache)) << error;
    // The first build had to generate both shaders; the one hit on each side comes from this
    // second build.
    EXPECT_EQ(cache.vertexHits, 1u);
    EXPECT_EQ(cache.fragmentHits, 1u);
    EXPECT_EQ(cache.vertexStructuralStates.size(), 1u);  // the queue's captures share the program words
    EXPECT_EQ(second.submissionId, 2u);
    EXPECT_EQ(second.geometryIdentity, first.geometryIdentity);
    EXPECT_EQ(second.geometryContentVersion, first.geometryContentVersion);
    // Compares the pointers, not the texts: both plans hold the one string kept in the cache.
    EXPECT_EQ(second.sharedVertexSource, first.sharedVertexSource);
    EXPECT_EQ(second.canonicalIdentity, first.canonicalIdentity);
}

}  // namespace
}  // namespace wexor::test
