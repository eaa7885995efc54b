// A texture copy, through the display transfer entry point, of a render target a native PICA draw really
// drew (a red quad through the draw phases and the target's render pass), on lavapipe with the validation
// layer on: the bytes the guest memory reads equal the CPU encoding of the target's pixels.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::NativePicaDrawContext;
using Frelk::NativePicaProgramPreparation;
using Frelk::NativePicaShaderProgram;
using Frelk::RendererDuomar::PicaDrawView;

// Two small shaders and a fixture supply one quad, whose view, program and pipeline the test hands
// to the draw phases in a first frame. The target is then read back and encoded on the CPU, which
// gives the expected bytes. A second frame submits the copy and compares what guest memory
// receives with those bytes. The order matters: the readback needs the first frame closed, and the
// copy needs guest memory installed and its own frame open.
constexpr const char* kVertex =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = position; }\n";
constexpr const char* kFragment =
    "#version 450\n"
    "layout(set=0,binding=4,std140) uniform F { vec4 color; } f;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = f.color; }\n";
constexpr std::uint32_t kDrawn = 0x18000000;
// The copy is 40 * 24 * 4 = 3840 bytes, far less than the 0x200000 between the two addresses, so
// source and destination never overlap.
constexpr std::uint32_t kDestination = 0x18200000;

class NativePicaDrawnTargetCopyTest : public NativePicaTextureCopyFixture {
protected:
    // The program of the quad, prepared and adopted at once.
    void PrepareProgram(Backend& vulkan) {
        program_.preparation = std::make_shared<NativePicaProgramPreparation>();
        program_.preparation->vertexSource = kVertex;
        program_.preparation->fragmentSource = kFragment;
        program_.preparation->label = "pica_drawn_copy";
        program_.preparation->wantsVertexSpirv = true;
        // The identities are computed from the same constants that the preparation and the draw
        // view carry, so a changed shader text changes all of them together.
        program_.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kVertex);
        program_.fragmentIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kFragment);
        vulkan.PrepareNativePicaProgram(*program_.preparation);
        ASSERT_TRUE(vulkan.AdoptNativePicaProgram(program_, false));
    }

    // A red quad over the middle of a 40 x 24 RGBA8 framebuffer of the copy namespace.
    PicaDrawView Quad() {
        PicaDrawView view = TargetView(kNamespace, kDrawn, 40, 24);
        view.drawId = 7;
        view.domain = 1;
        view.layer = 1;
        view.vertexShaderSource = kVertex;
        view.fragmentShaderSource = kFragment;
        view.vertexShaderKey = 21;
        view.fragmentShaderKey = 22;
        view.colorWriteMask = 0xf;
        view.viewportWidth = 40;
        view.viewportHeight = 24;
        // The fragment shader's only uniform is a vec4 at offset 0 of its block, so these 16 bytes
        // set the colour and the remaining bytes stay zero.
        const float red[4] = {1, 0, 0, 1};
        std::memcpy(fragmentUniforms_.data(), red, sizeof(red));
        view.vertexUniformBytes = vertexUniforms_;
        view.fragmentUniformBytes = fragmentUniforms_;
        // Corners at half of clip space cover x 10 to 30 and y 6 to 18 of the 40 x 24 viewport.
        // The border stays undrawn, so the copy holds both red and untouched pixels.
        const float h = 0.5f;
        const std::array<std::array<float, 4>, 6> vertices = {
            {{-h, -h, 0, 1}, {h, -h, 0, 1}, {h, h, 0, 1}, {-h, -h, 0, 1}, {h, h, 0, 1}, {-h, h, 0, 1}}};
        // The local array ends with this call, so its 6 * 16 = 96 bytes move into a member first.
        vertices_.assign(reinterpret_cast<const std::uint8_t*>(vertices.data()),
                         reinterpret_cast<const std::uint8_t*>(vertices.data()) + sizeof(vertices));
        binding_ = {0, 16, false, vertices_};
        // These spans point at fixture members, so the returned view is usable only while the
        // fixture lives and those members are left alone.
        view.vertexBindings = std::span(&binding_, 1);
        view.vertexAttributes = std::span(&attribute_, 1);
        view.vertexCount = 6;
        return view;
    }

    std::vector<std::uint8_t> vertexUniforms_ = std::vector<std::uint8_t>(1616);
    std::vector<std::uint8_t> fragmentUniforms_ = std::vector<std::uint8_t>(6112);
    std::vector<std::uint8_t> vertices_;
    Frelk::RendererDuomar::PicaVertexBindingView binding_{};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
    NativePicaShaderProgram program_;
};

TEST_F(NativePicaDrawnTargetCopyTest, ACopyOfADrawnTargetReachesGuestMemoryAsItsCpuEncoding) {
    Backend& vulkan = Start();
    Probe::SetNativeSampleCount(vulkan, 1);
    PrepareProgram(vulkan);
    const PicaDrawView view = Quad();
    NativePicaDrawContext context(view);
    context.pipeline = vulkan.GetOrCreateNativePicaPipeline(
        view, program_, false, Frelk::Wexor::PicaShaderDomain::Canonical, 0, 0, false, false, true,
        Frelk::NativePicaPipelineAcquisition::Synchronous, nullptr);
    ASSERT_NE(context.pipeline, nullptr);
    context.program = context.pipelineProgram = &program_;
    OpenFrame(0);
    Probe::RunNativePicaDrawPhases(vulkan, context);
    // The pass has to end before the frame closes, since a Vulkan command buffer cannot be ended
    // inside a render pass.
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    // Checked before the target is dereferenced below.
    ASSERT_EQ(vulkan.PicaDrawSubmissionCounts().recordedDraws, 1u);
    const Target& target = *context.target;
    const std::vector<std::uint32_t> words =
        ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
    std::vector<std::uint8_t> pixels(words.size() * 4);
    std::memcpy(pixels.data(), words.data(), pixels.size());
    // The centre pixel lies inside the quad; for a 40 x 24 target it is word 12 * 40 + 20 = 500.
    // Red is 0xff0000ff because R is the lowest byte and A the highest. Without this check, a
    // blank target copied faithfully would also pass.
    ASSERT_EQ(words[std::size_t{target.height / 2} * target.width + target.width / 2], 0xff0000ffu) << "drawn red";
    const std::vector<std::uint8_t> encoded =
        Frelk::RendererDuomar::EncodePicaFramebuffer(pixels, target.width, target.height, 40, 24, 0);

    InstallGuestMemory(vulkan);
    OpenFrame(1);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 1));
    Probe::SetFrameNumber(vulkan, 31);
    std::string error;
    ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Copy(9, kDrawn, kDestination, 40 * 24 * 4), &error)) << error;
    std::vector<std::uint8_t> bytes(encoded.size());
    // With NRI capture the copy leaves one reader callback, which fills the bytes on request while
    // the frame is still open; otherwise they are read straight from guest memory.
    if (NriCaptureAvailable()) {
        ASSERT_EQ(rawCopies_.size(), 1u);
        ASSERT_TRUE(rawCopies_[0].reader(kDestination, bytes)) << "the deferred read";
    } else {
        for (std::uint32_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = Guest(kDestination + i);
        }
    }
    EXPECT_EQ(bytes, encoded);
    CloseFrame();
    // Both are fixture members and would otherwise hold their callbacks and program past Finish.
    rawCopies_.clear();
    program_ = NativePicaShaderProgram{};
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
