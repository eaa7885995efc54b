// The GI adapter kernel's shader through shaderc and spirv-val, and the refusals of Create and of the
// recording that happen before any Vulkan call (so stand-in handles never reach the driver).
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/passes/DiffuseGiAdapterKernel.h"
#include "frelk/wexor/passes/DiffuseGiAdapterShader.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::Renderer::DiffuseGi::DiffuseGiPass;

// Turns a small number into a non-null handle that names no object. It may be compared with null
// or passed along, but a driver call on it would be undefined.
template <typename Handle>
Handle FakeHandle(std::uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

TEST(DiffuseGiAdapterShader, CompilesAndValidatesWithEveryFunctionItNames) {
    const std::string source = BuildDiffuseGiAdapterShader();
    // Searching the text first means a missing function is reported by name. The compile below
    // then shows that the names are defined and used correctly.
    for (const char* function : {"pica_geometry_encode_normal", "pica_geometry_decode_normal",
                                 "pica_geometry_face_normal", "dgi_encode_normal", "dgi_decode_normal"}) {
        EXPECT_NE(source.find(function), std::string::npos) << function;
    }
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(source, wexor::test::vulkan::ShaderStage::Compute,
                                                          kDiffuseGiAdapterShaderName, &words,
                                                          wexor::test::vulkan::TargetEnvironment::Vulkan1_2));
}

TEST(DiffuseGiAdapterKernel, RefusesShortOrForeignSpirvBeforeMakingAnything) {
    const VkDevice device = FakeHandle<VkDevice>(0x1000);  // never called: every case is refused first
    // Three refusals: no words at all, a correct magic number with four words where the SPIR-V
    // header needs five, and six words whose magic number has its bytes in reverse order.
    for (const std::vector<std::uint32_t>& spirv :
         {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{0x07230203u, 0x10000, 0, 1},
          std::vector<std::uint32_t>{0x03022307u, 0x10000, 0, 1, 0, 0}}) {
        DiffuseGiAdapterKernel kernel;
        EXPECT_FALSE(kernel.Create(device, spirv));
        // After a refusal all three handles must still be null, so a caller never sees a kernel
        // that is half made.
        EXPECT_EQ(kernel.Pipeline(), VK_NULL_HANDLE);
        EXPECT_EQ(kernel.PipelineLayout(), VK_NULL_HANDLE);
        EXPECT_EQ(kernel.SetLayout(), VK_NULL_HANDLE);
    }
    DiffuseGiAdapterKernel kernel;
    // These words have the right magic number and enough length, so the null device is what gets
    // the call refused.
    EXPECT_FALSE(kernel.Create(VK_NULL_HANDLE, std::vector<std::uint32_t>{0x07230203u, 0x10000, 0, 1, 0, 0}));
}

TEST(DiffuseGiAdapterRecording, RefusesMissingViewsSetPipelineAndBuffers) {
    DiffuseGiAdapterKernel kernel;  // no pipeline
    DiffuseGiPass pass;
    DiffuseGiGuideViews views{FakeHandle<VkImageView>(1), FakeHandle<VkImageView>(2), FakeHandle<VkImageView>(3),
                              FakeHandle<VkImageView>(4), VK_NULL_HANDLE};
    DiffuseGiAdapterParams params;
    const VkDescriptorSet set = FakeHandle<VkDescriptorSet>(9);
    // The kernel was never created and the pass never configured, so both calls must return false
    // before touching the null device and command buffer. The second call lacks the descriptor set
    // as well.
    EXPECT_FALSE(RecordDiffuseGiAdapter(VK_NULL_HANDLE, VK_NULL_HANDLE, kernel, set, views, pass, params));
    EXPECT_FALSE(RecordDiffuseGiAdapter(VK_NULL_HANDLE, VK_NULL_HANDLE, kernel, VK_NULL_HANDLE, views, pass, params));
}

// A pass that was never configured owns no buffers, so the lookup has to answer null and zero for
// whatever id it gets. Callers can then test the handle instead of asking first whether the pass
// is configured.
TEST(DiffuseGiPassBuffers, AnUnconfiguredPassAnswersNullAndZeroForEveryId) {
    using Frelk::Renderer::DiffuseGi::PassResourceId;
    DiffuseGiPass pass;
    for (const std::uint32_t id : {0u, 26u, 27u, 0xFFu}) {
        const auto buffer = pass.Buffer(static_cast<PassResourceId>(id));
        EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE) << id;
        EXPECT_EQ(buffer.size, 0u) << id;
    }
}

TEST(DiffuseGiPassExtent, OutputExtentAndMotionScale) {
    using Frelk::Renderer::DiffuseGi::PassExtent;
    // 160 * 4 = 640 and 90 * 4 = 360, so the work grid covers the output exactly and motion needs
    // no scaling.
    const PassExtent quarter{
        .width = 160, .height = 90, .workScale = 4, .workPhase = 1, .outputWidth = 640, .outputHeight = 360};
    EXPECT_EQ(Frelk::Renderer::DiffuseGi::PassOutputExtent(quarter),
              (Frelk::Renderer::DiffuseGi::OutputExtent{640, 360}));
    EXPECT_EQ(Frelk::Renderer::DiffuseGi::WorkMotionScale(quarter), (std::array<double, 2>{1.0, 1.0}));
    // 642 is not a multiple of 4, so 161 work columns are needed and they span 644 pixels. Motion
    // in x is scaled by 642 / 644, about 0.997, to refer to the real width.
    const PassExtent odd{
        .width = 161, .height = 90, .workScale = 4, .workPhase = 0, .outputWidth = 642, .outputHeight = 360};
    EXPECT_DOUBLE_EQ(Frelk::Renderer::DiffuseGi::WorkMotionScale(odd)[0], 642.0 / 644.0);
    // At work scale 1 the output extent is the work extent, 640x360, and the larger output size
    // given here is not used.
    const PassExtent full{
        .width = 640, .height = 360, .workScale = 1, .workPhase = 0, .outputWidth = 1280, .outputHeight = 720};
    EXPECT_EQ(Frelk::Renderer::DiffuseGi::PassOutputExtent(full), (Frelk::Renderer::DiffuseGi::OutputExtent{640, 360}));
    // An empty buffer needs no correction.
    EXPECT_EQ(Frelk::Renderer::DiffuseGi::WorkMotionScale(PassExtent{}), (std::array<double, 2>{1.0, 1.0}));
}

}  // namespace
