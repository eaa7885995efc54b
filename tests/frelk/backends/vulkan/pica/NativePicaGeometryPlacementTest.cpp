// Placement of resolved PICA geometry on lavapipe (validation on, any message fails; leaked buffers are
// reported at device destruction): persistent geometry copied once per slot, the transient arena shared
// with the legacy draws, and its exhaustion refused as a guest state without a change.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/scene/PicaGeometryRegistry.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::NativePicaDrawCpuPhases;
using Frelk::Wexor::PicaGeometryResolveResult;
using Frelk::Wexor::PicaPreparedGeometry;

// Adds nothing to the frame harness; the type gives these tests their own suite name, while Start,
// OpenFrame, CloseFrame and Finish are inherited.
class NativePicaGeometryPlacementTest : public NativePicaFrameTest {};

// The layout hash is the same for each geometry, so only identity, content version and size can
// tell two of them apart. Filling the payload with one byte value lets Holds recognise which
// version a range of memory contains.
PicaPreparedGeometry Geometry(std::uint64_t identity, std::uint64_t version, std::size_t bytes, std::uint8_t fill) {
    PicaPreparedGeometry geometry;
    geometry.identity = identity;
    geometry.contentVersion = version;
    geometry.layoutHash = 77;
    geometry.payload.assign(bytes, fill);
    return geometry;
}

// Reads through the host mapping, so no GPU copy is needed. The offset counts bytes, hence the
// cast before the addition, and the length is the payload's: a persistent placement's size spans
// both slot halves and would run past the payload.
bool Holds(const Frelk::NativePicaGeometryPlacement& placement, const PicaPreparedGeometry& geometry) {
    return std::memcmp(static_cast<const std::uint8_t*>(placement.mapped) + placement.offset, geometry.payload.data(),
                       geometry.payload.size()) == 0;
}

TEST_F(NativePicaGeometryPlacementTest, PersistentGeometryIsCopiedOncePerSlot) {
    Backend& vulkan = Start();
    const PicaPreparedGeometry geometry = Geometry(42, 1, 96, 0xA5);
    const PicaGeometryResolveResult result{.geometry = &geometry, .reused = false, .persistent = true};
    std::vector<std::uint64_t> uploads;
    VkBuffer buffer = VK_NULL_HANDLE;
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        // Slots alternate 0, 1, 0, 1, so frames 2 and 3 come back to halves that were filled by
        // frames 0 and 1.
        OpenFrame(frame % 2);
        NativePicaDrawCpuPhases timings;
        const auto placement = Probe::PlaceNativePicaGeometry(vulkan, result, &timings);
        EXPECT_TRUE(placement.persistent);
        // One buffer per geometry, a half per frame slot.
        EXPECT_EQ(placement.offset, (frame % 2) * 96u);
        // The size is that of the whole buffer, 2 × 96, not of the half just placed.
        EXPECT_EQ(placement.size, 192u);
        EXPECT_TRUE(Holds(placement, geometry));
        EXPECT_TRUE(timings.persistentPlacementUsed);
        EXPECT_FALSE(timings.transientPlacementUsed);
        uploads.push_back(timings.persistentUploadBytes);
        // The handle from the first frame is the reference: later frames, in either slot, must
        // return the same buffer.
        if (frame == 0) buffer = placement.buffer;
        EXPECT_EQ(placement.buffer, buffer);
        CloseFrame();
    }
    // The first visit to each slot copies 96 bytes; the second visit finds the same version there
    // and copies none.
    EXPECT_EQ(uploads, (std::vector<std::uint64_t>{96, 96, 0, 0}));

    // A new version of the same size is copied into the recording slot's half only: the other slot's
    // frame may still read its own.
    OpenFrame(0);
    // Identity and size stay the same, so the content version alone has to trigger the copy.
    const PicaPreparedGeometry next = Geometry(42, 2, 96, 0x3C);
    NativePicaDrawCpuPhases timings;
    const auto first = Probe::PlaceNativePicaGeometry(vulkan, {.geometry = &next, .persistent = true}, &timings);
    EXPECT_EQ(timings.persistentUploadBytes, 96u);
    EXPECT_TRUE(Holds(first, next));
    // Slot 0 placed at offset 0, so byte 96 starts slot 1's half, which must still hold the 0xA5
    // bytes of version 1.
    EXPECT_EQ(std::memcmp(static_cast<const std::uint8_t*>(first.mapped) + 96, geometry.payload.data(), 96), 0);
    CloseFrame();

    // A larger one gets a new buffer of twice its size.
    OpenFrame(1);
    const PicaPreparedGeometry changed = Geometry(42, 3, 200, 0x5A);
    // Cleared so that the 200 bytes expected below come from this call alone.
    timings = {};
    const auto placement = Probe::PlaceNativePicaGeometry(vulkan, {.geometry = &changed, .persistent = true}, &timings);
    EXPECT_EQ(timings.persistentUploadBytes, 200u);
    EXPECT_EQ(placement.size, 400u);
    // Slot 1 starts one payload into the new buffer: 1 × 200.
    EXPECT_EQ(placement.offset, 200u);
    EXPECT_TRUE(Holds(placement, changed));
    CloseFrame();
    // The identity was 42 throughout, so one buffer is counted even after the larger one replaced
    // the first.
    EXPECT_EQ(Probe::NativeGeometryBufferCount(vulkan), 1u);
    Finish();
}

TEST_F(NativePicaGeometryPlacementTest, TransientGeometrySharesTheArenaWithLegacyDraws) {
    Backend& vulkan = Start();
    OpenFrame(0);
    const std::uint64_t start = vulkan.FrameSlotResources(0).vertexBytesUsed;
    const std::vector<float> legacy(5, 1.5f);  // 20 bytes
    // The length is passed as a number of floats, 5, while the returned offset is in bytes.
    const VkDeviceSize legacyOffset = Probe::CopyIntoVertexArena(vulkan, legacy.data(), legacy.size());
    const PicaPreparedGeometry geometry = Geometry(0, 0, 40, 0x33);
    NativePicaDrawCpuPhases timings;
    // Without the persistent flag the geometry goes into the recording slot's vertex arena.
    const auto placement = Probe::PlaceNativePicaGeometry(vulkan, {.geometry = &geometry}, &timings);
    EXPECT_FALSE(placement.persistent);
    EXPECT_EQ(placement.buffer, vulkan.FrameSlotResources(0).vertexArena.buffer);
    // The legacy copy's 20 bytes can leave the arena at an unaligned position: had it begun at 0,
    // the geometry could start at 32 at the earliest.
    EXPECT_EQ(placement.offset % 16, 0u);
    EXPECT_GE(placement.offset, legacyOffset + 20);
    EXPECT_TRUE(Holds(placement, geometry));
    EXPECT_EQ(timings.transientUploadBytes, 40u);
    EXPECT_TRUE(timings.transientPlacementUsed);
    // A second legacy copy shows that the placement advanced the shared cursor; otherwise it would
    // land on the 40 geometry bytes.
    const VkDeviceSize after = Probe::CopyIntoVertexArena(vulkan, legacy.data(), legacy.size());
    EXPECT_GE(after, placement.offset + 40);
    EXPECT_GE(legacyOffset, start);
    float first = 0.0f;
    // The mapped pointer is the arena's base, so the legacy offset can be read through it. The
    // first float must have survived both later copies.
    std::memcpy(&first, static_cast<const std::uint8_t*>(placement.mapped) + legacyOffset, 4);
    EXPECT_EQ(first, 1.5f);
    CloseFrame();
    Finish();
}

TEST_F(NativePicaGeometryPlacementTest, AnExhaustedArenaRefusesAndStaysUnchanged) {
    Backend& vulkan = Start();
    OpenFrame(0);
    auto& slot = vulkan.FrameSlotResources(0);
    const PicaPreparedGeometry geometry = Geometry(0, 0, 64, 0x11);
    // Leaves 63 bytes, one fewer than the payload needs.
    slot.vertexBytesUsed = slot.vertexArena.size - 63;
    const std::uint64_t before = slot.vertexBytesUsed;
    try {
        // The timings are optional: null is passed here and in the successful call below.
        Probe::PlaceNativePicaGeometry(vulkan, {.geometry = &geometry}, nullptr);
        ADD_FAILURE() << "an exhausted arena placed geometry";
    } catch (const Frelk::PicaGuestStateRefusal& error) {  // a skipped draw, not a failed run
        EXPECT_STREQ(error.what(), "native PICA transient geometry arena exhausted");
    }
    // The refusal must come before the cursor moves, or the skipped draw would still use up arena
    // space.
    EXPECT_EQ(slot.vertexBytesUsed, before);
    // Exactly 64 bytes remain, which must still fit: the limit is inclusive, and the arena ends
    // completely full. The expected offset also means that no alignment padding is needed at this
    // position.
    slot.vertexBytesUsed = slot.vertexArena.size - 64;
    EXPECT_EQ(Probe::PlaceNativePicaGeometry(vulkan, {.geometry = &geometry}, nullptr).offset,
              slot.vertexArena.size - 64);
    EXPECT_EQ(slot.vertexBytesUsed, slot.vertexArena.size);
    CloseFrame();
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
