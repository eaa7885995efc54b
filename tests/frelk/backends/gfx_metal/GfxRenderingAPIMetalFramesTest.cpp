// The Metal backend's frame cycle and read-back over the recording device: the frame counter, the rotating
// vertex buffers, the order of one frame's Metal work, the off-screen read-back that answers from the second
// read, the screen captured one request late, the two kernels' values and their source under clang.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/frelk/backends/gfx_metal/MetalBackendRig.h"
#include "tests/frelk/backends/gfx_metal_shader/support/MetalSyntaxOracle.h"
#include "tests/frelk/support/CombinerIds.h"

namespace {

using namespace wexor::test::metal;
using wexor::test::combiner::Cycle;
using Kind = FrelkTest::RecordingMetalDevice::Kind;

// The calls since `from` without the CPU writes into shared buffers.
std::vector<std::string> MetalWork(const FrelkTest::RecordingMetalDevice& device, std::size_t from) {
    std::vector<std::string> names = device.CallNames(from);
    std::erase(names, "Contents");
    return names;
}

// Matching is by prefix, so "NewBuffer 8" also counts "NewBuffer 8192", while the trailing space
// in "SetVertexBuffer " keeps "SetVertexBufferOffset" out.
std::size_t Count(const std::vector<std::string>& names, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(), [&](const std::string& name) { return name.starts_with(prefix); }));
}

// The index is linear, row by row: texel (x, y) of a texture of width w is y * w + x. The four
// bytes are stored blue first.
void SetTexel(std::vector<std::uint8_t>& texels, std::size_t index, std::array<std::uint8_t, 4> bgra) {
    std::memcpy(texels.data() + index * 4, bgra.data(), 4);
}

TEST(MetalBackendFrames, FrameCountRunsFromZeroToOneHundredFiftyAndWraps) {
    MetalBackendRig rig;
    // Taken after the rig is built, so the creation counts at the end cover the frames alone.
    const std::size_t before = rig.device->Calls().size();
    EXPECT_EQ(Count(MetalWork(*rig.device, 0), "NewBuffer 8"), 0u) << "the uniform buffers wait for the first frame";
    EXPECT_EQ(rig.api->FrameCount(), 0);
    for (int expected = 1; expected <= 150; ++expected) {
        rig.api->StartFrame();
        rig.api->EndFrame();
        ASSERT_EQ(rig.api->FrameCount(), expected);
    }
    // The 151st start wraps the counter from 150 to 0, and the check comes before EndFrame, so the
    // wrap belongs to StartFrame.
    rig.api->StartFrame();
    EXPECT_EQ(rig.api->FrameCount(), 0);
    rig.api->EndFrame();
    const std::vector<std::string> work = MetalWork(*rig.device, before);
    EXPECT_EQ(Count(work, "NewBuffer 8192"), 1u);
    // An exact match is needed here, since the prefix count would also take in the 8192-byte
    // buffer. One of each size over 151 frames shows that the buffers are created once and then
    // reused.
    EXPECT_EQ(std::count(work.begin(), work.end(), "NewBuffer 8"), 1);
    rig.ExpectNoFaults();
}

// Gives a test one loaded shader, one 2 × 2 texture with a sampler, and the vertices of a single
// triangle, so that Draw can be repeated with nothing changed in between. Tests open the frame and
// choose the framebuffer themselves.
class MetalBackendDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can use the
        // program pointer without checking it.
        ASSERT_TRUE(rig.started);
        rig.api->CreateAndLoadNewShader(Cycle(0, {0, 0, 0, 8, 0, 0, 0, 8}), 0);
        program = rig.api->CurrentShaderProgram();
        ASSERT_NE(program, nullptr);
        // Three vertices, with as many floats apiece as the shader asks for. The values do not
        // matter to these tests, but the size does: it sets the byte offset of the next draw.
        vertices.assign(std::size_t{program->float_count} * 3, 0.5f);
        texture = rig.api->NewTexture();
        rig.api->SelectTexture(0, texture);
        // 2 × 2 texels of four bytes make the 16 bytes.
        const std::vector<std::uint8_t> rgba(16, 0x80);
        rig.api->UploadTexture(rgba.data(), 2, 2);
        rig.api->SetSamplerParameters(0, false, 0, 0);
    }

    void Draw() { rig.api->DrawTriangles(vertices.data(), vertices.size(), 1); }

    MetalBackendRig rig;
    Frelk::ShaderProgramMetal* program = nullptr;
    std::vector<float> vertices;
    unsigned texture = 0;
};

TEST_F(MetalBackendDrawing, VertexBuffersRotatePerFrameAndTheOffsetStartsAtZero) {
    const int fb = rig.Framebuffer(16, 16);
    std::vector<std::string> bound;
    for (int frame = 0; frame < 4; ++frame) {
        // Read before StartFrame, the index runs 0, 1, 2 and then 0 again.
        EXPECT_EQ(rig.api->FrameIndex(), static_cast<std::size_t>(frame % 3));
        rig.api->StartFrame();
        EXPECT_EQ(rig.api->VertexOffset(), 0u);
        rig.api->NewFrame();
        rig.api->StartDrawToFramebuffer(fb, 0.0f);
        // Taken after the framebuffer is opened, so the slice holds the work of the two draws and
        // none of the encoder's setup.
        const std::size_t from = rig.device->Calls().size();
        Draw();
        Draw();
        // The offset counts bytes and grows with each draw. With eight floats per vertex a draw
        // copies 24 floats, or 96 bytes: the first goes to offset 0, the second to 96, and the
        // frame ends at 192.
        EXPECT_EQ(rig.api->VertexOffset(), vertices.size() * 2 * sizeof(float));
        std::vector<std::string> offsets;
        for (const std::string& name : MetalWork(*rig.device, from)) {
            if (name.starts_with("SetVertexBuffer ")) {
                bound.push_back(name);
            }
            if (name.starts_with("SetVertexBufferOffset")) {
                offsets.push_back(name);
            }
        }
        EXPECT_EQ(offsets, (std::vector<std::string>{
                               "SetVertexBufferOffset 0 0",
                               "SetVertexBufferOffset " + std::to_string(vertices.size() * sizeof(float)) + " 0"}));
        rig.api->EndFrame();
    }
    // Eight draws give four bindings, one per frame: the second draw of a frame only moves the
    // offset.
    ASSERT_EQ(bound.size(), 4u);
    EXPECT_EQ(std::set<std::string>(bound.begin(), bound.begin() + 3).size(), 3u) << "three buffers";
    EXPECT_EQ(bound[3], bound[0]) << "the fourth frame reuses the first frame's buffer";
    rig.ExpectNoFaults();
}

TEST_F(MetalBackendDrawing, ARepeatedDrawCostsOnlyTheVertexCopyTheOffsetAndTheDraw) {
    const int fb = rig.Framebuffer(16, 16);
    rig.api->StartFrame();
    rig.api->NewFrame();
    rig.api->StartDrawToFramebuffer(fb, 0.0f);
    rig.api->SetDepthTestAndMask(true, true);
    // Setting the depth test has sent nothing that this test counts; the state is looked for in
    // the draw's own calls, so the mark goes right before it.
    std::size_t from = rig.device->Calls().size();
    Draw();
    const std::vector<std::string> first = rig.device->CallNames(from);
    // The first draw on a new encoder has to send the whole state, and each piece exactly once. A
    // count of 2 would mean redundant work, a count of 0 a piece left unbound.
    for (const char* expected :
         {"SetDepthStencilState", "SetDepthBias", "SetVertexBuffer ", "SetFragmentBuffer", "SetFragmentTexture",
          "SetFragmentSamplerState", "SetFragmentBytes 28 1", "SetRenderPipelineState samples 1"}) {
        EXPECT_EQ(Count(first, expected), 1u) << expected;
    }
    from = rig.device->Calls().size();
    Draw();
    // Compares the unfiltered names, because "Contents" is the vertex copy and is part of the cost
    // being pinned. The offset is the size of the first draw's vertices, four bytes per float.
    EXPECT_EQ(
        rig.device->CallNames(from),
        (std::vector<std::string>{"Contents", "SetVertexBufferOffset " + std::to_string(vertices.size() * 4) + " 0",
                                  "DrawPrimitives 3 0 3"}));
    // A new sampler on the same texture reaches the encoder, and so does a new prim depth.
    rig.api->SetSamplerParameters(0, true, 1, 1);
    rig.api->SetCurrentPrimDepth(0.25f);
    from = rig.device->Calls().size();
    Draw();
    const std::vector<std::string> third = rig.device->CallNames(from);
    EXPECT_EQ(Count(third, "SetFragmentSamplerState"), 1u);
    // The texture itself is unchanged, so it must not be sent again along with its sampler.
    EXPECT_EQ(Count(third, "SetFragmentTexture"), 0u);
    // The two changes travel in the same block of bytes, so they cost one call and not two.
    EXPECT_EQ(Count(third, "SetFragmentBytes"), 1u) << "filtering and prim depth changed";
    // A clear opens a new encoder: everything is bound again.
    rig.api->ClearFramebuffer(true, true);
    from = rig.device->Calls().size();
    Draw();
    const std::vector<std::string> after_clear = rig.device->CallNames(from);
    for (const char* expected : {"SetDepthStencilState", "SetVertexBuffer ", "SetFragmentBuffer", "SetFragmentTexture",
                                 "SetFragmentSamplerState", "SetFragmentBytes", "SetRenderPipelineState"}) {
        // Nothing has changed since the previous draw except the encoder. State cached from the
        // old encoder must be forgotten here, or the new one would draw with pieces unbound.
        EXPECT_EQ(Count(after_clear, expected), 1u) << expected;
    }
    rig.api->EndFrame();
    rig.ExpectNoFaults();
}

// The decal flag takes part in choosing the depth state, so a cache keyed on test and mask alone
// would miss the second draw's change.
TEST_F(MetalBackendDrawing, ADecalSwitchUnderOneDepthPairChangesTheCompareFunction) {
    const int fb = rig.Framebuffer(16, 16);
    rig.api->StartFrame();
    rig.api->NewFrame();
    rig.api->StartDrawToFramebuffer(fb, 0.0f);
    rig.api->SetDepthTestAndMask(true, false);
    const std::size_t from = rig.device->Calls().size();
    Draw();
    rig.api->SetZmodeDecal(true);
    Draw();
    // The decal flag stays on for this draw. Its bias is therefore unchanged, which is why three
    // depth states are expected but only two SetDepthBias calls.
    rig.api->SetDepthTestAndMask(false, false);
    Draw();
    std::vector<std::string> states;
    for (const std::string& name : rig.device->CallNames(from)) {
        if (name.starts_with("NewDepthStencilState") || name.starts_with("SetDepthBias")) {
            states.push_back(name);
        }
    }
    // Less (1) without decal, LessEqual (3) with it, Always (7) without a test; the decal's slope is -2.
    EXPECT_EQ(states, (std::vector<std::string>{"NewDepthStencilState compare 1 write false", "SetDepthBias 0 0 0",
                                                "NewDepthStencilState compare 3 write false", "SetDepthBias 0 -2 0",
                                                "NewDepthStencilState compare 7 write false"}));
    rig.api->EndFrame();
    rig.ExpectNoFaults();
}

// Pins the exact sequence for a multisampled framebuffer resolved into a plain one, copied to the
// screen and read back, all in one frame. Reordering the backend's calls breaks this test even if
// the picture stays the same.
TEST(MetalBackendFrames, OneFrameRecordsItsWorkInTheBackendsOrder) {
    MetalBackendRig rig;
    const int msaa = rig.Framebuffer(64, 32, 4);
    const int plain = rig.Framebuffer(64, 32, 1);
    // Id 0 is the screen, so created framebuffers count from 1. The labels in the expected list
    // depend on these ids.
    ASSERT_EQ(msaa, 1);
    ASSERT_EQ(plain, 2);
    std::vector<unsigned short> out(64 * 32);
    rig.api->StartFrame();
    rig.api->NewFrame();
    const std::size_t from = rig.device->Calls().size();
    rig.api->StartDrawToFramebuffer(msaa, 0.0f);
    rig.api->ClearFramebuffer(true, true);
    rig.api->ResolveMSAAColorBuffer(plain, msaa);
    rig.api->StartDrawToFramebuffer(plain, 0.0f);
    // The copy is recorded in framebuffer 2's command buffer, whose encoder has to be closed for
    // the blit and reopened after it. Framebuffer 0 gets its own command buffer only when drawing
    // to it starts.
    rig.api->CopyFramebuffer(0, plain, 0, 0, 64, 32, 0, 0, 64, 32);
    // A first read converts into a buffer of 64 × 32 pixels at two bytes each, the 4096 in the
    // list. It commits and releases framebuffer 2's command buffer at once, with no wait for
    // completion.
    rig.api->ReadFramebufferToCPU(plain, 64, 32, out.data());
    rig.api->StartDrawToFramebuffer(0, 0.0f);
    rig.api->EndFrame();
    // Metal allows one open encoder per command buffer, so an EndEncoding stands before each
    // switch between render, blit and compute work. At the end of the frame framebuffer 1 is
    // committed without one, because the resolve had already closed its encoder.
    EXPECT_EQ(MetalWork(*rig.device, from), (std::vector<std::string>{
                                                "NewCommandBuffer",
                                                "SetLabel FrameBuffer 1 Command Buffer",
                                                "Enqueue",
                                                "NewRenderEncoder FrameBuffer 1 Command Encoder",
                                                "SetDepthClipMode 1",
                                                "EndEncoding",
                                                "NewRenderEncoder FrameBuffer 1 Command Encoder After Clear",
                                                "SetDepthClipMode 1",
                                                "SetViewport 0 0 0 0 0 0",
                                                "SetScissorRect 0 0 0 0",
                                                "EndEncoding",
                                                "NewBlitEncoder MSAA Copy Encoder",
                                                "CopyTexture",
                                                "EndEncoding",
                                                "NewCommandBuffer",
                                                "SetLabel FrameBuffer 2 Command Buffer",
                                                "Enqueue",
                                                "NewRenderEncoder FrameBuffer 2 Command Encoder",
                                                "SetDepthClipMode 1",
                                                "EndEncoding",
                                                "NewBlitEncoder Copy Framebuffer Encoder",
                                                "CopyTextureRegion (0, 0) 64x32 to (0, 0)",
                                                "EndEncoding",
                                                "NewRenderEncoder FrameBuffer 2 Command Encoder After Copy",
                                                "SetDepthClipMode 1",
                                                "SetViewport 0 0 0 0 0 0",
                                                "SetScissorRect 0 0 0 0",
                                                "EndEncoding",
                                                "NewComputePipeline convertToRGB5A1",
                                                "NewBuffer 4096",
                                                "NewComputeEncoder",
                                                "SetComputePipelineState",
                                                "SetComputeTexture 0",
                                                "SetComputeBuffer 0",
                                                "DispatchThreads 64x32x1 by 8x8x1",
                                                "EndEncoding",
                                                "Commit",
                                                "Release",
                                                "NewCommandBuffer",
                                                "SetLabel FrameBuffer 0 Command Buffer",
                                                "Enqueue",
                                                "NewRenderEncoder FrameBuffer 0 Command Encoder",
                                                "SetDepthClipMode 1",
                                                "Commit",
                                                "EndEncoding",
                                                "PresentDrawable",
                                                "Commit",
                                            }));
    // The first Commit of the frame's end is framebuffer 1's; framebuffer 2 left the frame with its read.
    const auto& calls = rig.device->Calls();
    // The names alone do not tell whose Commit it is, so the targets are collected and looked up
    // by label.
    std::vector<std::uint64_t> committed;
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].name == "Commit") {
            committed.push_back(calls[i].target);
        }
    }
    ASSERT_EQ(committed.size(), 3u);
    EXPECT_EQ(rig.device->Get(committed[0]).label, "FrameBuffer 2 Command Buffer");
    EXPECT_EQ(rig.device->Get(committed[1]).label, "FrameBuffer 1 Command Buffer");
    EXPECT_EQ(rig.device->Get(committed[2]).label, "FrameBuffer 0 Command Buffer");
    rig.ExpectNoFaults();
}

// Covers both halves of the read-back: frame one switches the framebuffer into the mode, frame two
// delivers pixels. The caller's buffer starts at 0xAAAA, so zeros in it must have been written by
// the read.
TEST(MetalBackendReadBack, AFramebufferAnswersZerosFirstThenItsPixelsFromTheReadBackQueue) {
    MetalBackendRig rig;
    const int fb = rig.Framebuffer(4, 2);
    std::vector<unsigned short> out(8, 0xAAAA);
    rig.api->StartFrame();
    rig.api->StartDrawToFramebuffer(fb, 0.0f);
    SetTexel(rig.Texels(fb), 0, {0, 0, 255, 255});
    rig.api->ReadFramebufferToCPU(fb, 4, 2, out.data());
    EXPECT_EQ(out, std::vector<unsigned short>(8, 0)) << "the first read only enters read-back mode";
    EXPECT_TRUE(rig.api->Framebuffers()[fb].readback_mode);
    rig.api->EndFrame();

    rig.api->StartFrame();
    // Marked before drawing starts, so an Enqueue at the creation of the command buffer would be
    // seen.
    const std::size_t from = rig.device->Calls().size();
    rig.api->StartDrawToFramebuffer(fb, 0.0f);
    SetTexel(rig.Texels(fb), 1, {255, 0, 0, 0});
    SetTexel(rig.Texels(fb), 7, {255, 255, 255, 255});
    rig.api->ReadFramebufferToCPU(fb, 4, 2, out.data());
    const std::vector<std::string> work = MetalWork(*rig.device, from);
    EXPECT_EQ(Count(work, "Enqueue"), 0u) << "a read-back buffer is not enqueued early";
    EXPECT_EQ(Count(work, "WaitUntilCompleted"), 1u);
    // Texel 0 still holds the red of the first frame: 31 << 11 plus alpha 1 is 0xF801. Texel 1 is
    // blue with alpha 0, 31 << 1 or 0x003E, and texel 7 is opaque white. The untouched texels stay
    // 0.
    EXPECT_EQ(out, (std::vector<unsigned short>{0xF801, 0x003E, 0, 0, 0, 0, 0, 0xFFFF}));
    rig.api->EndFrame();
    rig.ExpectNoFaults();
}

// The texture is 5 × 3 and the request 4 × 4, so the request is narrower and taller than the
// source. A conversion that mixes up the two row widths shifts pixels, and one that trusts the
// dispatched grid runs past the texture.
TEST(MetalBackendReadBack, WholeThreadgroupsAndAnotherSizeStayInsideTheTextureAndTheCallersBuffer) {
    Switches switches;
    switches.mac2_family = false;  // no non-uniform threadgroups: the grid is rounded up to 8 × 8
    MetalBackendRig rig(switches);
    const int fb = rig.Framebuffer(5, 3);
    std::vector<unsigned short> out(4 * 4, 0xAAAA);
    // The second pass supplies the values compared below, since the first read of a framebuffer
    // answers with zeros.
    for (int frame = 0; frame < 2; ++frame) {
        rig.api->StartFrame();
        rig.api->StartDrawToFramebuffer(fb, 0.0f);
        for (std::size_t texel = 0; texel < 15; ++texel) {
            SetTexel(rig.Texels(fb), texel, {0, 0, 255, 255});
        }
        SetTexel(rig.Texels(fb), 4, {0, 0, 0, 0});  // (4, 0): outside a 4-wide request
        // Texel 5 is (0, 1), the start of the second row. In the output it must land at index 4,
        // right after the four pixels kept from the first row; without clipping, the black texel 4
        // would stand there.
        SetTexel(rig.Texels(fb), 5, {255, 255, 255, 255});
        const std::size_t from = rig.device->Calls().size();
        rig.api->ReadFramebufferToCPU(fb, 4, 4, out.data());
        // A grid of 5 × 3 rounded up to whole 8 × 8 groups is a single group.
        EXPECT_EQ(Count(MetalWork(*rig.device, from), "DispatchThreadgroups 1x1x1 by 8x8x1"), 1u);
        rig.api->EndFrame();
    }
    // Rows of the texture's width land in rows of the request's; what the texture lacks stays zero.
    const unsigned short red = 0xF801;
    // Twelve pixels come from the texture's three rows. The fourth requested row has no source, so
    // it reads as zeros and not as the old 0xAAAA.
    EXPECT_EQ(out,
              (std::vector<unsigned short>{red, red, red, red, 0xFFFF, red, red, red, red, red, red, red, 0, 0, 0, 0}));
    rig.ExpectNoFaults();
}

TEST(MetalBackendReadBack, TheScreenIsReadOneRequestLateAndOnlyAtTheRequestedSize) {
    MetalBackendRig rig;  // the renderer's output is 64 × 32
    std::vector<unsigned short> out(64 * 32, 0xAAAA);
    const auto frame = [&](std::array<std::uint8_t, 4> first_pixel, unsigned width, unsigned height) {
        rig.api->StartFrame();
        rig.api->NewFrame();
        rig.api->StartDrawToFramebuffer(0, 0.0f);
        // The drawable has to exist before its bytes can be set, so this follows the start of
        // drawing to framebuffer 0.
        SetTexel(rig.device->Bytes(rig.device->LastDrawableTexture()), 0, first_pixel);
        // Refilled per frame, so an output left alone can be told from one that kept the previous
        // frame's pixels.
        std::fill(out.begin(), out.end(), 0xAAAA);
        rig.api->ReadFramebufferToCPU(0, width, height, out.data());
        rig.api->EndFrame();
    };
    frame({255, 0, 0, 127}, 64, 32);
    EXPECT_EQ(out[0], 0xAAAA) << "the first read leaves out unchanged";
    frame({255, 255, 255, 255}, 64, 32);
    // The blue byte gives 255 >> 3 = 31, shifted left by one to 0x003E, and alpha gives 127 >> 7 =
    // 0. The white pixel of the current frame must not appear yet.
    EXPECT_EQ(out[0], 0x003E) << "(B, G, R, A) = (255, 0, 0, 127) of the frame the capture was taken in";
    EXPECT_EQ(out[1], 0x0000);
    // The next capture was taken at 64 × 32; a request of 32 × 16 must not get it, and asks for its own.
    frame({0, 0, 0, 255}, 32, 16);
    EXPECT_EQ(out[0], 0xAAAA);
    // Counts the whole buffer, so a partial copy from the larger capture would be noticed too.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xAAAA), 64 * 32);
    frame({0, 0, 0, 0}, 32, 16);
    // Only alpha was set in the third frame's pixel, which leaves the lowest bit. The fourth
    // frame's own pixel would have given 0.
    EXPECT_EQ(out[0], 0x0001) << "the capture of the 32 × 16 request";
    rig.ExpectNoFaults();
}

// The two paths round differently, and the table holds bytes where that shows. For (8, 8, 8, 1)
// the kernel computes 8 / 255 × 31 = 0.97, truncated to 0, with alpha 1, giving 0x0001. The
// capture takes 8 >> 3 = 1 per channel and 1 >> 7 = 0 for alpha, giving 0x0842.
TEST(MetalBackendReadBack, KernelsAndCaptureConvertByTheirOwnRules) {
    struct Row {
        std::array<std::uint8_t, 4> bgra;
        unsigned short kernel;   // channel × 0x1F truncated, alpha > 0
        unsigned short capture;  // byte >> 3, A >> 7
    };
    const std::vector<Row> rows = {
        {{0, 0, 0, 0}, 0x0000, 0x0000},   {{255, 255, 255, 255}, 0xFFFF, 0xFFFF}, {{0, 0, 255, 0}, 0xF800, 0xF800},
        {{8, 8, 8, 1}, 0x0001, 0x0842},   {{9, 9, 9, 128}, 0x0843, 0x0843},       {{255, 0, 0, 127}, 0x003F, 0x003E},
        {{0, 132, 0, 0}, 0x0400, 0x0400},
    };
    for (const Row& row : rows) {
        const float b = row.bgra[0] / 255.0f;
        const float g = row.bgra[1] / 255.0f;
        const float r = row.bgra[2] / 255.0f;
        const float a = row.bgra[3] / 255.0f;
        EXPECT_EQ(FrelkTest::ConvertToRgb5a1(r, g, b, a), row.kernel) << int(row.bgra[0]) << "," << int(row.bgra[3]);
        EXPECT_EQ(Frelk::MetalCapturePixelToRgba5551(row.bgra[0], row.bgra[1], row.bgra[2], row.bgra[3]), row.capture);
    }
}

TEST(MetalBackendReadBack, DepthPointsAreAnsweredInBatchesOfTheCoordinateArray) {
    MetalBackendRig rig;
    const int fb = rig.Framebuffer(64, 32);
    rig.api->StartFrame();
    // Depth texel (x, y) holds a value of its own; a query at (x, y) reads texel (x, 31 − y).
    std::vector<std::uint8_t>& depth = rig.device->Bytes(rig.api->Framebuffers()[fb].depth_texture);
    // Dividing by 2048 is exact in a float, so the stored depths are distinct and a read of the
    // wrong texel cannot pass by rounding.
    for (std::uint32_t texel = 0; texel < 64 * 32; ++texel) {
        const float value = static_cast<float>(texel) / (64 * 32);
        std::memcpy(depth.data() + texel * 4, &value, 4);
    }
    std::set<std::pair<float, float>> points;
    // Walks the rows from the top left, 64 points to a row, so 1500 points end in row 23 and stay
    // inside the 32 rows.
    for (int i = 0; points.size() < 1500; ++i) {
        points.insert({static_cast<float>(i % 64), static_cast<float>(i / 64)});
    }
    const std::size_t from = rig.device->Calls().size();
    const Frelk::GfxPixelDepthMap depths = rig.api->GetPixelDepth(fb, points);
    ASSERT_EQ(depths.size(), points.size());
    for (const auto& point : points) {
        // Undoes the vertical flip. Point (0, 0) reads texel 64 × 31 = 1984, which holds 0.96875.
        const auto texel =
            static_cast<std::uint32_t>(point.first) + 64 * (31 - static_cast<std::uint32_t>(point.second));
        ASSERT_EQ(depths.at(point), FrelkTest::DepthQueryValue(static_cast<float>(texel) / (64 * 32)))
            << point.first << "," << point.second;
    }
    const std::vector<std::string> work = MetalWork(*rig.device, from);
    // 1500 points exceed one batch of 1024, which leaves 476 for a second dispatch in a command
    // buffer of its own.
    EXPECT_EQ(Count(work, "DispatchThreads 1024x1x1 by 1x1x1"), 1u);
    EXPECT_EQ(Count(work, "DispatchThreads 476x1x1 by 1x1x1"), 1u);
    EXPECT_EQ(Count(work, "SetLabel Depth Shader Command Buffer"), 2u);
    // Depth × 65532, truncated.
    for (const auto& [value, expected] :
         std::vector<std::pair<float, unsigned>>{{0.0f, 0}, {0.25f, 16383}, {0.5f, 32766}, {1.0f, 65532}}) {
        EXPECT_EQ(FrelkTest::DepthQueryValue(value), expected);
    }
    rig.api->EndFrame();
    rig.ExpectNoFaults();
}

TEST(MetalBackendReadBack, TheEmbeddedKernelSourcePassesTheSyntaxCheck) {
    const wexor::test::combiner::MetalSyntaxResult result =
        wexor::test::combiner::CheckMetalSyntax(Frelk::kMetalKernelSource);
    EXPECT_TRUE(result.accepted) << result.log;
    const std::string source = Frelk::kMetalKernelSource;
    // This array length is the batch size that the depth test above expects. Changing it in the
    // kernel means changing the backend's batches and that test as well.
    EXPECT_NE(source.find("uint2 coords[1024];"), std::string::npos);
    EXPECT_NE(source.find("kernel void depthKernel("), std::string::npos);
    // The kernel names must match what the backend looks up; this one appears in the pipeline call
    // of the frame-order test.
    EXPECT_NE(source.find("kernel void convertToRGB5A1("), std::string::npos);
}

}  // namespace
