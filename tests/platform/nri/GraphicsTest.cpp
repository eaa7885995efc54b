// Real draws through the stand-in on lavapipe: triangles into an 8x8 colour target, read back and
// compared pixel by pixel. Covers viewport origin, scissors, 16-bit indices at a buffer offset, blend
// constants, a depth-only pass feeding the depth test of a colour pass, and clears inside rendering.
#include <array>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nri/NriObjects.h"
#include "tests/platform/nri/support/NriTestDevice.h"

namespace wexor::test::nri {
namespace {

using namespace ::nri;

constexpr std::uint16_t kSize = 8;
using Pixel = std::array<std::uint8_t, 4>;

const char* kVertexShader = R"(#version 450
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

// The colour comes from root constants, so one pipeline draws every colour.
const char* kFragmentShader = R"(#version 450
layout(location = 0) out vec4 color;
layout(push_constant) uniform Paint { vec4 color; } paint;
void main() { color = paint.color; }
)";

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlack{0, 0, 0, 255};
constexpr float kPaintRed[4] = {1, 0, 0, 1};

ColorAttachmentDesc Rgba8Attachment() {
    ColorAttachmentDesc color;
    color.format = Format::RGBA8_UNORM;
    return color;
}

struct Vertex {
    float x, y, z;
};

class NriLavapipeGraphics : public NriLavapipeTest {
protected:
    void SetUp() override {
        NriLavapipeTest::SetUp();
        // Outside its own CTest entry the base skips and leaves no device to build on.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        const RootConstantDesc constants{0, 16, Stage::FRAGMENT_SHADER};
        layout = MakeLayout({&constants, 1, nullptr, 0, Stage::VERTEX_SHADER | Stage::FRAGMENT_SHADER});
        vertexShader = nri->Compile(kVertexShader, vulkan::ShaderStage::Vertex, "position.vert");
        fragmentShader = nri->Compile(kFragmentShader, vulkan::ShaderStage::Fragment, "paint.frag");
        target =
            MakeTexture({TextureType::TEXTURE_2D, TextureUsage::COLOR_ATTACHMENT, Format::RGBA8_UNORM, kSize, kSize});
        targetView = MakeView({target.get(), Texture2DViewType::COLOR_ATTACHMENT});
    }

    // A pipeline over the position-only vertex layout; without colour attachments it is depth-only and
    // has no fragment shader.
    Owned<Pipeline> MakePipeline(const ColorAttachmentDesc* color, Format depthFormat = Format::UNKNOWN,
                                 DepthAttachmentDesc depth = {},
                                 PipelineLibraryMode mode = PipelineLibraryMode::MONOLITHIC) {
        const VertexStreamDesc stream{sizeof(Vertex), 0, VertexStreamStepRate::PER_VERTEX};
        const VertexAttributeDesc position{0, 0, Format::RGB32_SFLOAT, 0};
        const VertexInputDesc input{&position, 1, &stream, 1};
        const ShaderDesc shaders[] = {
            {Stage::VERTEX_SHADER, vertexShader.data(), vertexShader.size() * 4, "main"},
            {Stage::FRAGMENT_SHADER, fragmentShader.data(), fragmentShader.size() * 4, "main"}};
        GraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexInput = &input;
        desc.outputMerger.colors = color;
        desc.outputMerger.colorNum = color != nullptr ? 1 : 0;
        desc.outputMerger.depthStencilFormat = depthFormat;
        desc.outputMerger.depth = depth;
        desc.shaders = shaders;
        desc.shaderNum = color != nullptr ? 2 : 1;
        desc.libraryMode = mode;
        Pipeline* pipeline = nullptr;
        EXPECT_EQ(Core().CreateGraphicsPipeline(nri->Device(), desc, pipeline), Result::SUCCESS);
        return {pipeline, Core().DestroyPipeline};
    }

    Owned<Buffer> Upload(const void* data, std::size_t size, BufferUsageBits usage) {
        auto buffer = MakeBuffer(MemoryLocation::HOST_UPLOAD, {size, 0, usage});
        void* mapped = Core().MapBuffer(*buffer, 0, size);
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr) {
            std::memcpy(mapped, data, size);
        }
        Core().UnmapBuffer(*buffer);
        return buffer;
    }

    // Binds the pipeline with its whole-target viewport and scissor, the paint colour and the vertices.
    void Bind(const Pipeline& pipeline, const Buffer& vertices, const float (&paint)[4],
              bool originBottomLeft = false) {
        CommandBuffer& commandBuffer = nri->CommandBuffer();
        Core().CmdSetPipelineLayout(commandBuffer, BindPoint::GRAPHICS, *layout);
        Core().CmdSetPipeline(commandBuffer, pipeline);
        const Viewport viewport{0, 0, float{kSize}, float{kSize}, 0, 1, originBottomLeft};
        Core().CmdSetViewports(commandBuffer, &viewport, 1);
        const Rect scissor{0, 0, kSize, kSize};
        Core().CmdSetScissors(commandBuffer, &scissor, 1);
        Core().CmdSetRootConstants(commandBuffer, 0, paint, sizeof(paint));
        const VertexBufferDesc stream{&vertices, 0};
        Core().CmdSetVertexBuffers(commandBuffer, 0, &stream, 1);
    }

    AttachmentDesc ClearedTarget(std::uint32_t rgba) {
        AttachmentDesc attachment{targetView.get()};
        attachment.loadOp = LoadOp::CLEAR;
        for (int i = 0; i < 4; ++i) {
            attachment.clearValue.color.f[i] = static_cast<float>((rgba >> (24 - 8 * i)) & 0xFF) / 255.0f;
        }
        return attachment;
    }

    void BeginTarget(const AttachmentDesc& color, const AttachmentDesc* depth = nullptr) {
        const TextureBarrierDesc toTarget = Transition(*target, kUndefined, kColorAttachment);
        Core().CmdBarrier(nri->CommandBuffer(), {nullptr, 0, &toTarget, 1});
        Core().CmdBeginRendering(nri->CommandBuffer(), {&color, 1, depth});
    }

    // Ends rendering and reads the target back, row after row from the top.
    std::vector<Pixel> EndAndRead() {
        Core().CmdEndRendering(nri->CommandBuffer());
        const TextureBarrierDesc toCopy = Transition(*target, kColorAttachment, kCopySource);
        Core().CmdBarrier(nri->CommandBuffer(), {nullptr, 0, &toCopy, 1});
        const std::vector<std::uint8_t> bytes = nri->ReadTexture(*target, 0, kSize, kSize, 1, 4);
        std::vector<Pixel> pixels(bytes.size() / 4);
        std::memcpy(pixels.data(), bytes.data(), bytes.size());
        return pixels;
    }

    std::vector<Pixel> DrawDepthMaskedScene(PipelineLibraryMode mode) {
        auto depth = MakeTexture(
            {TextureType::TEXTURE_2D, TextureUsage::DEPTH_STENCIL_ATTACHMENT, Format::D32_SFLOAT, kSize, kSize});
        auto depthView = MakeView({depth.get(), Texture2DViewType::DEPTH_STENCIL_ATTACHMENT});
        auto depthOnly = MakePipeline(nullptr, Format::D32_SFLOAT, {CompareFunc::ALWAYS, true}, mode);
        const ColorAttachmentDesc color = Rgba8Attachment();
        auto painted = MakePipeline(&color, Format::D32_SFLOAT, {CompareFunc::LESS, false}, mode);
        if (depthOnly == nullptr || painted == nullptr) {
            ADD_FAILURE() << "no pipeline";
            return {};
        }
        const Vertex nearQuad[] = {{-1, -1, 0.25f}, {1, -1, 0.25f}, {-1, 1, 0.25f},
                                   {1, 1, 0.25f},   {-1, 1, 0.25f}, {1, -1, 0.25f}};
        const Vertex farQuad[] = {{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f},
                                  {1, 1, 0.5f},   {-1, 1, 0.5f}, {1, -1, 0.5f}};
        auto nearVertices = Upload(nearQuad, sizeof(nearQuad), BufferUsage::VERTEX_BUFFER);
        auto farVertices = Upload(farQuad, sizeof(farQuad), BufferUsage::VERTEX_BUFFER);

        CommandBuffer& commandBuffer = nri->CommandBuffer();
        const TextureBarrierDesc toDepth = Transition(*depth, kUndefined, kDepthAttachment);
        Core().CmdBarrier(commandBuffer, {nullptr, 0, &toDepth, 1});
        AttachmentDesc depthAttachment{depthView.get()};
        depthAttachment.loadOp = LoadOp::CLEAR;
        depthAttachment.clearValue.depthStencil = {1.0f, 0};
        Core().CmdBeginRendering(commandBuffer, {nullptr, 0, &depthAttachment});
        Bind(*depthOnly, *nearVertices, kPaintRed);
        const Rect leftHalf{0, 0, kSize / 2, kSize};
        Core().CmdSetScissors(commandBuffer, &leftHalf, 1);
        Core().CmdDraw(commandBuffer, {6});
        Core().CmdEndRendering(commandBuffer);
        const TextureBarrierDesc depthWritten = Transition(*depth, kDepthAttachment, kDepthAttachment);
        Core().CmdBarrier(commandBuffer, {nullptr, 0, &depthWritten, 1});

        depthAttachment.loadOp = LoadOp::LOAD;
        BeginTarget(ClearedTarget(0x000000FF), &depthAttachment);
        Bind(*painted, *farVertices, kPaintRed);
        Core().CmdDraw(commandBuffer, {6});
        return EndAndRead();
    }

    Owned<PipelineLayout> layout{nullptr, nullptr};
    std::vector<std::uint32_t> vertexShader;
    std::vector<std::uint32_t> fragmentShader;
    Owned<Texture> target{nullptr, nullptr};
    Owned<Descriptor> targetView{nullptr, nullptr};
};

Pixel At(const std::vector<Pixel>& pixels, std::uint32_t x, std::uint32_t y) {
    return pixels.at(y * kSize + x);
}

// A triangle over the top-left quadrant (Vulkan's y runs downwards); with a bottom-left origin the same
// triangle lands in the bottom-left quadrant instead.
TEST_F(NriLavapipeGraphics, ViewportOriginDecidesWhereATriangleLands) {
    struct Case {
        bool originBottomLeft;
        std::uint32_t paintedRow;
        std::uint32_t clearRow;
    };
    const Vertex triangle[] = {{-1, -1, 0}, {0, -1, 0}, {-1, 0, 0}};
    auto vertices = Upload(triangle, sizeof(triangle), BufferUsage::VERTEX_BUFFER);
    const ColorAttachmentDesc color = Rgba8Attachment();
    auto pipeline = MakePipeline(&color);
    ASSERT_NE(pipeline, nullptr);
    for (const Case& c : {Case{false, 0, kSize - 1}, Case{true, kSize - 1, 0}}) {
        SCOPED_TRACE(c.originBottomLeft ? "bottom-left origin" : "top-left origin");
        BeginTarget(ClearedTarget(0x000000FF));
        Bind(*pipeline, *vertices, kPaintRed, c.originBottomLeft);
        Core().CmdDraw(nri->CommandBuffer(), {3});
        const std::vector<Pixel> pixels = EndAndRead();
        EXPECT_EQ(At(pixels, 0, c.paintedRow), kRed);
        EXPECT_EQ(At(pixels, 0, c.clearRow), kBlack);
        EXPECT_EQ(At(pixels, kSize - 1, c.paintedRow), kBlack);
        EXPECT_EQ(At(pixels, kSize - 1, c.clearRow), kBlack);
    }
}

// Two quads in one vertex buffer; the index buffer starts with a triangle of the left quad that only a
// lost offset would draw. The right quad is blended by the blend constants alone (white times constant).
TEST_F(NriLavapipeGraphics, SixteenBitIndicesAtAnOffsetDrawBlendedByTheConstants) {
    const Vertex quads[] = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0},  // left
                            {0, -1, 0},  {1, -1, 0}, {1, 1, 0}, {0, 1, 0}};  // right
    const std::uint16_t indices[] = {0, 1, 2, 4, 5, 6, 4, 6, 7};
    auto vertices = Upload(quads, sizeof(quads), BufferUsage::VERTEX_BUFFER);
    auto indexBuffer = Upload(indices, sizeof(indices), BufferUsage::INDEX_BUFFER);
    ColorAttachmentDesc color = Rgba8Attachment();
    color.blendEnabled = true;
    color.colorBlend = {BlendFactor::CONSTANT_COLOR, BlendFactor::ZERO, BlendFunc::ADD};
    color.alphaBlend = {BlendFactor::ONE, BlendFactor::ZERO, BlendFunc::ADD};
    auto pipeline = MakePipeline(&color);
    ASSERT_NE(pipeline, nullptr);

    BeginTarget(ClearedTarget(0x000000FF));
    const float white[4] = {1, 1, 1, 1};
    Bind(*pipeline, *vertices, white);
    Color constants{};
    constants.f[0] = 0.25f;
    constants.f[1] = 0.5f;
    constants.f[2] = 1.0f;
    constants.f[3] = 0.0f;
    Core().CmdSetBlendConstants(nri->CommandBuffer(), constants);
    Core().CmdSetIndexBuffer(nri->CommandBuffer(), *indexBuffer, 3 * sizeof(std::uint16_t), IndexType::UINT16);
    Core().CmdDrawIndexed(nri->CommandBuffer(), {6});
    const std::vector<Pixel> pixels = EndAndRead();

    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const Pixel expected = x < kSize / 2 ? kBlack : Pixel{64, 128, 255, 255};
            const Pixel got = At(pixels, x, y);
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(got[i], expected[i], 1) << "pixel " << x << "," << y << " channel " << i;
            }
        }
    }
}

// A depth-only pass writes depth 0.25 into the left half of a depth attachment cleared to 1; a colour
// pass at depth 0.5 with a "less" test then paints only the right half. Through libraries the depth test
// is dynamic state recorded on bind (the validation layer names any state left unset), and the
// single-stage depth-only pipeline goes the monolithic way.
TEST_F(NriLavapipeGraphics, DepthOnlyPassMasksTheColourPassThroughTheDepthTest) {
    std::vector<PipelineLibraryMode> modes{PipelineLibraryMode::MONOLITHIC};
    if (nri->Vulkan().PipelineLibraries()) {
        modes.push_back(PipelineLibraryMode::PIPELINE_LIBRARIES);
    }
    std::vector<std::vector<Pixel>> pictures;
    for (PipelineLibraryMode mode : modes) {
        SCOPED_TRACE(mode == PipelineLibraryMode::MONOLITHIC ? "monolithic" : "pipeline libraries");
        pictures.push_back(DrawDepthMaskedScene(mode));
        const std::vector<Pixel>& pixels = pictures.back();
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                EXPECT_EQ(At(pixels, x, y), x < kSize / 2 ? kBlack : kRed) << "pixel " << x << "," << y;
            }
        }
    }
    const kestrowe_nri::GraphicsPipelineLibraries::Statistics stats = layout->libraries.Stats();
    EXPECT_EQ(stats.links, modes.size() - 1);
    EXPECT_EQ(stats.rejected, modes.size() - 1);
    if (pictures.size() == 2) {
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}

// Eight threads create 200 pipelines on one layout, in four output variants: every thread finds most
// parts made (or being made) by another, so the waits and the use counts are exercised under load.
TEST_F(NriLavapipeGraphics, ThreadsCreatingPipelinesTogetherShareTheirParts) {
    if (!nri->Vulkan().PipelineLibraries()) {
        GTEST_SKIP() << "lavapipe offers no pipeline libraries here";
    }
    constexpr int kThreads = 8, kPerThread = 25;
    constexpr ColorWriteBits kMasks[] = {ColorWrite::RGBA, ColorWrite::R, ColorWrite::G, ColorWrite::B};
    std::vector<std::vector<Pipeline*>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                ColorAttachmentDesc color;
                color.format = Format::RGBA8_UNORM;
                color.colorWriteMask = kMasks[(t + i) % 4];
                Owned<Pipeline> pipeline =
                    MakePipeline(&color, Format::UNKNOWN, {}, PipelineLibraryMode::PIPELINE_LIBRARIES);
                made[t].push_back(pipeline.release());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::vector<Pipeline*>& pipelines : made) {
        for (Pipeline* pipeline : pipelines) {
            EXPECT_NE(pipeline, nullptr);
            Core().DestroyPipeline(pipeline);
        }
    }
    const kestrowe_nri::GraphicsPipelineLibraries::Statistics stats = layout->libraries.Stats();
    EXPECT_EQ(stats.links, std::uint64_t{kThreads * kPerThread});
    EXPECT_EQ(stats.created, (std::array<std::uint64_t, 4>{1, 1, 1, 4}));
    EXPECT_EQ(stats.rejected, 0u);
}

// Inside rendering: a clear without rectangles covers the render area, one with a rectangle only that.
TEST_F(NriLavapipeGraphics, ClearsInsideRenderingCoverTheAreaOrTheirRectangles) {
    BeginTarget(ClearedTarget(0xFF0000FF));
    ClearAttachmentDesc blue{};
    blue.value.color.f[2] = 1.0f;
    blue.value.color.f[3] = 1.0f;
    Core().CmdClearAttachments(nri->CommandBuffer(), &blue, 1, nullptr, 0);
    ClearAttachmentDesc green{};
    green.value.color.f[1] = 1.0f;
    green.value.color.f[3] = 1.0f;
    const Rect middle{2, 3, 4, 2};
    Core().CmdClearAttachments(nri->CommandBuffer(), &green, 1, &middle, 1);
    const std::vector<Pixel> pixels = EndAndRead();

    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(At(pixels, x, y), (inside ? Pixel{0, 255, 0, 255} : Pixel{0, 0, 255, 255}))
                << "pixel " << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace wexor::test::nri
