// The queue behind the real front end: command lists go in, numbered draws with their guest bytes come out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace {

using namespace WexorNativeGame;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using wexor::test::PicaCommandListBuilder;
using wexor::test::PicaRegisterStateBuilder;
using wexor::test::SubmitList;

// The list lies 0x8000 bytes into VRAM. The same address is expected back in every draw's packet
// as its command_list_address.
constexpr std::uint32_t kList = Fixture::kVramPhysical + 0x8000;
constexpr std::uint32_t kAttributes = Fixture::kHeapPhysical + 0x4000;
// Writing 1 to this register triggers an indexed draw with the registers set so far.
constexpr std::uint32_t kDrawElements = 0x22F;

// An indexed draw of two triangles over four vertices, with two loaders and a colour buffer in VRAM.
PicaRegisterStateBuilder TwoTriangles() {
    // Loader 0 feeds attribute 0 with a 12-byte stride and loader 1 feeds attribute 1 with a
    // 4-byte stride, from 0x1000 past the base. The indices start at 0x3000 and are 16 bits wide.
    // The snapshot sizes expected in the test follow from these numbers.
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
        .SetCullMode(0);  // written, so that the list sets it back after the undecodable draw
    return b;
}

TEST(PicaSubmissionFrontend, AnUndecodableDrawIsSkippedAndTheListCompletes) {
    Fixture fixture;
    // Read as little-endian 16-bit values these are 0, 1, 2, 2, 1, 3. Six indices take 12 bytes
    // and span vertices 0 to 3, so each loader must capture four vertices.
    const std::uint8_t indices[] = {0, 0, 1, 0, 2, 0, 2, 0, 1, 0, 3, 0};
    ASSERT_TRUE(fixture.WritePhysical(kAttributes + 0x3000, indices));
    WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    WexorNativePicaFrontend frontend(&queue);

    const PicaRegisterStateBuilder good = TwoTriangles();
    // The cull mode is the one difference from the good state, so the skip can have no other
    // cause.
    PicaRegisterStateBuilder undecodable = good;
    undecodable.SetCullMode(3);
    PicaCommandListBuilder list;
    good.AppendTo(list);
    // Write returns the word offset of the trigger within the list, which the accepted draw must
    // later report as its command_list_offset_words.
    const std::uint32_t first = list.Write(kDrawElements, 1);
    undecodable.AppendTo(list);
    list.Write(kDrawElements, 1);
    good.AppendTo(list);
    const std::uint32_t third = list.Write(kDrawElements, 1);

    testing::internal::CaptureStderr();
    std::string error;
    EXPECT_TRUE(SubmitList(frontend, list, kList, &error)) << error;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("PICA rasterizer uses an unknown cull mode"), std::string::npos) << log;
    EXPECT_TRUE(frontend.PendingInterrupts().empty());

    // The whole struct is compared, so the test also fails if the skipped draw is counted under a
    // second reason.
    WexorPicaDrawSkipCounts skips;
    skips.undecodable_states = 1;
    EXPECT_EQ(queue.SkipCounts(), skips);
    const std::vector<WexorPicaDrawSubmission> draws = queue.TakePendingDraws();
    ASSERT_EQ(draws.size(), 2u);
    const std::uint32_t triggers[] = {first, third};
    for (std::size_t d = 0; d < draws.size(); ++d) {
        SCOPED_TRACE(d);
        const WexorPicaDrawSubmission& draw = draws[d];
        // The draw skipped in the middle uses up no number: the third trigger in the list becomes
        // submission 2.
        EXPECT_EQ(draw.submission_id, d + 1);
        EXPECT_EQ(draw.packet.command_list_address, kList);
        EXPECT_EQ(draw.packet.command_list_offset_words, triggers[d]);
        EXPECT_EQ(draw.decoded_state.color_physical_address, Fixture::kVramPhysical);
        EXPECT_EQ(draw.minimum_vertex_index, 0u);
        EXPECT_EQ(draw.maximum_vertex_index, 3u);
        ASSERT_EQ(draw.resources.size(), 3u);
        // Resources are expected in this order: the index range, then loader 0, then loader 1. The
        // sizes are 6 x 2 bytes of indices, 4 x 12 bytes and 4 x 4 bytes.
        const std::uint32_t physical[] = {kAttributes + 0x3000, kAttributes, kAttributes + 0x1000};
        const std::size_t sizes[] = {12, 4 * 12, 4 * 4};
        for (std::size_t r = 0; r < 3; ++r) {
            const WexorPicaResourceSnapshot& snapshot = draw.resources[r];
            EXPECT_EQ(snapshot.physical_address, physical[r]);
            EXPECT_EQ(std::vector<std::uint8_t>(snapshot.Bytes().begin(), snapshot.Bytes().end()),
                      fixture.ReadGuest(Fixture::HeapGuest(physical[r]), sizes[r]))
                << r;
        }
    }
    // The second draw read the same unchanged guest bytes, so it shares the first draw's snapshots.
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(draws[1].resources[r].shared_bytes, draws[0].resources[r].shared_bytes) << r;
        EXPECT_EQ(draws[1].resources[r].content_version, draws[0].resources[r].content_version) << r;
    }
}

}  // namespace
