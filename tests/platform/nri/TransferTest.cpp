// Transfer work through the stand-in on lavapipe: storage clears in two formats, and an upload copied
// between textures, each read back byte for byte; upload and readback buffers in coherent host memory.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nri/NriObjects.h"
#include "tests/platform/nri/support/NriTestDevice.h"

namespace wexor::test::nri {
namespace {

using namespace ::nri;
using NriLavapipeTransfer = NriLavapipeTest;

// Records transfer commands into the fixture's one open command buffer; the device runs none of
// them until ReadTexture appends its copy to host memory, submits and waits. A texture therefore
// has to be moved to kCopySource before the readback, since that copy names this layout. Textures,
// views and buffers are held by locals that outlive the wait, so nothing is destroyed while in
// use. The last test records no commands and looks at the memory type behind host buffers instead.
TEST_F(NriLavapipeTransfer, StorageClearsWriteTheValueInTheViewsFormat) {
    struct Case {
        const char* name;
        Format format;
        Color value;
        std::vector<std::uint8_t> texel;
    };
    Color uintValue{};
    uintValue.ui[0] = 0xDEADBEEF;
    Color halfValue{};
    halfValue.f[0] = 1.0f;
    halfValue.f[1] = 0.5f;
    halfValue.f[2] = -2.0f;
    halfValue.f[3] = 0.0f;
    // Expected texels are little-endian. 0xDEADBEEF reads back as EF BE AD DE; the half floats are
    // 1.0 = 0x3C00, 0.5 = 0x3800, -2.0 = 0xC000 and 0.0 = 0x0000, each stored low byte first.
    const Case cases[] = {
        {"R32_UINT", Format::R32_UINT, uintValue, {0xEF, 0xBE, 0xAD, 0xDE}},
        {"RGBA16_SFLOAT", Format::RGBA16_SFLOAT, halfValue, {0x00, 0x3C, 0x00, 0x38, 0x00, 0xC0, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto texture = MakeTexture({TextureType::TEXTURE_2D, TextureUsage::SHADER_RESOURCE_STORAGE, c.format, 4, 4});
        // Declared after the texture, so it is destroyed before the texture it refers to.
        auto view = MakeView({texture.get(), Texture2DViewType::SHADER_RESOURCE_STORAGE_2D});
        CommandBuffer& commandBuffer = nri->CommandBuffer();
        const AccessLayoutStage clearing{Access::CLEAR_STORAGE, Layout::SHADER_RESOURCE_STORAGE, Stage::CLEAR_STORAGE};
        // Starting from the undefined layout discards the old contents, which is fine because the
        // clear overwrites the whole texture.
        const TextureBarrierDesc toClear = Transition(*texture, kUndefined, clearing);
        Core().CmdBarrier(commandBuffer, {nullptr, 0, &toClear, 1});
        Core().CmdClearStorage(commandBuffer, {view.get(), c.value});
        const TextureBarrierDesc toCopy = Transition(*texture, clearing, kCopySource);
        Core().CmdBarrier(commandBuffer, {nullptr, 0, &toCopy, 1});
        const std::uint32_t texelBytes = static_cast<std::uint32_t>(c.texel.size());
        const std::vector<std::uint8_t> bytes = nri->ReadTexture(*texture, 0, 4, 4, 1, texelBytes);
        // Stops before the slicing below could run past the end: 16 texels make 64 bytes for
        // R32_UINT and 128 for RGBA16_SFLOAT.
        ASSERT_EQ(bytes.size(), 16 * c.texel.size());
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + i * texelBytes, bytes.begin() + (i + 1) * texelBytes),
                      c.texel)
                << "texel " << i;
        }
    }
}

// The upload rows are padded and start at an offset, so a wrong row length or offset shifts the texels.
TEST_F(NriLavapipeTransfer, UploadThenCopyThenReadbackKeepsEveryByte) {
    // A row holds 3 * 4 = 12 bytes of texels in a pitch of 16, so 4 bytes are padding; with the
    // offset the buffer is 8 + 16 * 2 = 40 bytes.
    constexpr std::uint32_t kWidth = 3, kHeight = 2, kRowPitch = 16, kOffset = 8;
    auto upload = MakeBuffer(MemoryLocation::HOST_UPLOAD, {kOffset + kRowPitch * kHeight});
    auto* bytes = static_cast<std::uint8_t*>(Core().MapBuffer(*upload, 0, 0));
    ASSERT_NE(bytes, nullptr);
    // The filler must differ from the texel values to show up when read by mistake. Those run from
    // 1 to 56 in row 0 and from 65 to 120 in row 1, so 0xCC (204) is not among them and no value
    // repeats.
    std::memset(bytes, 0xCC, kOffset + kRowPitch * kHeight);
    std::vector<std::uint8_t> expected;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t i = 0; i < kWidth * 4; ++i) {
            const auto value = static_cast<std::uint8_t>(y * 64 + i * 5 + 1);
            bytes[kOffset + y * kRowPitch + i] = value;
            expected.push_back(value);
        }
    }
    Core().UnmapBuffer(*upload);
    auto source =
        MakeTexture({TextureType::TEXTURE_2D, TextureUsage::SHADER_RESOURCE, Format::RGBA8_UNORM, kWidth, kHeight});
    auto target =
        MakeTexture({TextureType::TEXTURE_2D, TextureUsage::SHADER_RESOURCE, Format::RGBA8_UNORM, kWidth, kHeight});

    CommandBuffer& commandBuffer = nri->CommandBuffer();
    const TextureBarrierDesc toUpload = Transition(*source, kUndefined, kCopyDestination);
    Core().CmdBarrier(commandBuffer, {nullptr, 0, &toUpload, 1});
    Core().CmdUploadBufferToTexture(commandBuffer, *source, {}, *upload, {kOffset, kRowPitch, kRowPitch * kHeight});
    // Both textures change state in one call: the source must have finished its upload before it
    // is read, and the target must be writable before the copy.
    const TextureBarrierDesc toCopy[] = {Transition(*source, kCopyDestination, kCopySource),
                                         Transition(*target, kUndefined, kCopyDestination)};
    Core().CmdBarrier(commandBuffer, {nullptr, 0, toCopy, 2});
    Core().CmdCopyTexture(commandBuffer, *target, nullptr, *source, nullptr);
    const TextureBarrierDesc toRead = Transition(*target, kCopyDestination, kCopySource);
    Core().CmdBarrier(commandBuffer, {nullptr, 0, &toRead, 1});

    EXPECT_EQ(nri->ReadTexture(*target, 0, kWidth, kHeight, 1, 4), expected);
}

// UnmapBuffer records nothing: callers that publish host writes by unmapping (the upload arena of owned
// draws) rely on host memory being coherent.
TEST_F(NriLavapipeTransfer, HostBuffersLiveInHostCoherentMemory) {
    for (const MemoryLocation location : {MemoryLocation::HOST_UPLOAD, MemoryLocation::HOST_READBACK}) {
        auto buffer = MakeBuffer(location, {1024, 0, BufferUsage::CONSTANT_BUFFER});
        const VkPhysicalDeviceMemoryProperties& memory = nri->Device().memory;
        // Guards the index into memoryTypes on the next line.
        ASSERT_LT(buffer->memoryType, memory.memoryTypeCount);
        const VkMemoryPropertyFlags flags = memory.memoryTypes[buffer->memoryType].propertyFlags;
        // Masked to the two required bits, so a memory type with further properties, such as host
        // cached, still passes.
        EXPECT_EQ(flags & (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT),
                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        EXPECT_NE(Core().MapBuffer(*buffer, 0, 1024), nullptr);
    }
}

}  // namespace
}  // namespace wexor::test::nri
