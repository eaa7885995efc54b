// The NRI PICA memory-fill clears on lavapipe (synchronisation validation and NRI validation on), inside a
// rendering scope begun through NRI over a target the render-target owner made and initialised: which
// attachments each clear reaches and with which values, read back texel by texel; the shadow clear's
// barriers; refusals that leave every image as it was. The switch runs in an entry of its own.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriPicaMemoryFillClearPass.h"
#include "frelk/wexor/nri/NriPicaRenderTargetInitPass.h"
#include "frelk/wexor/nri/NriPicaRenderTargetOwner.h"
#include "platform/nri/NRI.h"
#include "tests/frelk/wexor/nri/support/NriPicaPassFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::NriPicaAttachmentClearDesc;
using Frelk::Wexor::NriPicaColorRectsClearDesc;
using Frelk::Wexor::NriPicaMemoryFillClearPass;
using Frelk::Wexor::NriPicaRenderTargetImages;
using Frelk::Wexor::ResourceAccess;
using Images = NriPicaRenderTargetImages;

// 12 by 8 gives 96 texels, read back as y * kWidth + x. The rectangle test places a strip at x 10
// with width 2 and height 8, which ends exactly on the right and bottom edges, so changing either
// size means changing that strip too.
constexpr std::uint32_t kWidth = 12;
constexpr std::uint32_t kHeight = 8;

// RGBA8 colours as the readback sees them, compared in bytes.
std::array<std::uint32_t, 4> Bytes(const TexelWords& texel) {
    std::array<std::uint32_t, 4> bytes;
    for (int c = 0; c < 4; ++c) {
        // Adding 0.5 before the cast truncates rounds to the nearest byte: 0.2 gives 51.0 + 0.5,
        // cut to 51. The cast to unsigned needs input that is not negative, which holds for
        // normalised colours.
        bytes[c] = static_cast<std::uint32_t>(FloatOf(texel[c]) * 255.0f + 0.5f);
    }
    return bytes;
}

// Each test gets a fresh nine-image set (colour, six guides, shadow, depth) already in its initial
// state. The passes borrow the context set up by the base fixture, so they are shut down before
// the base tears it down.
class NriPicaMemoryFillClearLavapipeTest : public NriPicaPassTest {
protected:
    void SetUp() override {
        SetUpDevice("frelk_nri_pica_memory_fill_clears_lavapipe");
        // Without a device there is nothing to initialise. TearDown makes the same check, so the
        // two must stay in step.
        if (nri == nullptr) {
            return;
        }
        ASSERT_TRUE(clears.Initialize(context)) << clears.UnavailableReason();
        ASSERT_TRUE(owner.Initialize(context));
        ASSERT_TRUE(init.Initialize(context));
        ASSERT_TRUE(owner.Create({kWidth, kHeight, VK_FORMAT_D32_SFLOAT, 1, {0x3f}}, images));
        // The initialisation has to come before the tests' own commands: BeginRendering loads the
        // old contents, and the rectangle test expects zeroes outside its rectangles.
        ASSERT_TRUE(init.Execute({0, kWidth, kHeight, VK_FORMAT_D32_SFLOAT, 1, {0x3f}, images}));
    }
    void TearDown() override {
        if (nri != nullptr) {
            // Commands a test left recorded still refer to the images, so they are submitted and
            // waited for before the images are destroyed. The owner goes last because it has to
            // release the images first.
            Submit();
            vkDeviceWaitIdle(nri->VulkanDevice());
            owner.Destroy(images);
            clears.Shutdown();
            init.Shutdown();
            owner.Shutdown();
        }
        NriPicaPassTest::TearDown();
    }

    // Begins NRI rendering over the colour, the six guides and the depth, keeping their contents.
    void BeginRendering() {
        // Attachment index i is image slot i: 0 is the colour and 1 to 6 are the guides. The tests
        // rely on this match when they paint by attachment index and read back by slot.
        std::array<::nri::AttachmentDesc, 7> colors{};
        for (std::uint32_t i = 0; i < 7; ++i) {
            colors[i].descriptor = NriInteropAccess::ColorAttachmentView(context, images[i]);
            // LOAD keeps what the images held, so a texel changes only where a clear inside the
            // scope reaches it. Clearing on load would hide what a clear left alone.
            colors[i].loadOp = ::nri::LoadOp::LOAD;
        }
        ::nri::AttachmentDesc depth;
        depth.descriptor = NriInteropAccess::DepthAttachmentView(context, images[Images::kDepth]);
        depth.loadOp = ::nri::LoadOp::LOAD;
        ::nri::RenderingDesc rendering;
        rendering.colors = colors.data();
        rendering.colorNum = 7;
        rendering.depthStencil = &depth;
        Core().CmdBeginRendering(CommandBuffer(), rendering);
    }
    void EndRendering() { Core().CmdEndRendering(CommandBuffer()); }

    const ::nri::CoreInterface& Core() { return *NriInteropAccess::Core(context); }
    ::nri::CommandBuffer& CommandBuffer() { return *NriInteropAccess::CommandBuffer(context, 0); }

    // Returns the texels row by row. The state passed on must be the one the image is really in,
    // so a clear that left its image in another state would break the read. Slot 6 and the shadow
    // have integer formats and are fetched as such. The tests call this outside a rendering scope.
    std::vector<TexelWords> Read(std::uint32_t slot) {
        const ResourceAccess state = slot == Images::kShadow  ? ResourceAccess::ShaderStorage
                                     : slot == Images::kDepth ? ResourceAccess::DepthStencilAttachment
                                                              : ResourceAccess::ColorAttachment;
        return Fetch(images[slot], state, kWidth, kHeight, slot == 6 || slot == Images::kShadow);
    }

    NriPicaMemoryFillClearPass clears;
    Frelk::Wexor::NriPicaRenderTargetOwner owner;
    Frelk::Wexor::NriPicaRenderTargetInitPass init;
    Images images;
};

TEST_F(NriPicaMemoryFillClearLavapipeTest, ShadowClearsFillTheStorageImageBetweenTwoBarriers) {
    // The value differs from the shadow's initial 0xFFFFFFFF, so the read proves that the clear
    // ran. The two barriers take the image into the clear state and back to shader storage, the
    // state in which Read expects it.
    ASSERT_TRUE(clears.ClearShadow({0, images[Images::kShadow], kWidth, kHeight, 0x12345678u}));
    EXPECT_EQ(clears.LastShadowBarrierCount(), 2u);
    for (const TexelWords& texel : Read(Images::kShadow)) {
        ASSERT_EQ(texel[0], 0x12345678u);
    }
    // The refused calls carry the value 1, so any of them that still recorded a clear would show
    // in the last read of this test. A refusal also sets the barrier count back from 2 to 0.
    EXPECT_FALSE(clears.ClearShadow({0, VK_NULL_HANDLE, kWidth, kHeight, 1}));
    EXPECT_EQ(clears.LastShadowBarrierCount(), 0u);
    EXPECT_FALSE(clears.ClearShadow({0, images[Images::kShadow], 0, kHeight, 1}));
    EXPECT_FALSE(clears.ClearShadow({1, images[Images::kShadow], kWidth, kHeight, 1})) << "no command buffer";
    EXPECT_EQ(Read(Images::kShadow)[0][0], 0x12345678u) << "refusals record nothing";
}

TEST_F(NriPicaMemoryFillClearLavapipeTest, AttachmentClearsReachTheAttachmentsTheRequirementsName) {
    struct Row {
        const char* name;
        bool clearColor;
        bool clearDepth;
        std::uint8_t requirements;
    };
    // Each row first paints every attachment with values no clear here writes, so that what a clear
    // leaves alone is told apart from what it wrote.
    for (const Row& row : {Row{"depth only", false, true, 0x3f}, Row{"colour only", true, false, 0},
                           Row{"colour and guides", true, true, 0x01}}) {
        SCOPED_TRACE(row.name);
        BeginRendering();
        // Entries 0 to 6 paint the colour attachments and entry 7 the depth.
        std::array<::nri::ClearAttachmentDesc, 8> paint{};
        for (std::uint8_t i = 0; i < 7; ++i) {
            paint[i].planes = ::nri::Plane::COLOR;
            paint[i].colorAttachmentIndex = i;
            paint[i].value.color.f[0] = 0.2f;  // the integer guide receives these bits unchanged
            paint[i].value.color.f[1] = 0.2f;
            paint[i].value.color.f[2] = 0.2f;
            paint[i].value.color.f[3] = 0.2f;
        }
        paint[7].planes = ::nri::Plane::DEPTH;
        // 0.5 differs from both the initial depth of 1.0 and the 0.25 cleared below, and all three
        // are exact in a float, so they can be compared for equality.
        paint[7].value.depthStencil = {0.5f, 0};
        // No rectangles are passed, so the paint covers the whole of each attachment.
        Core().CmdClearAttachments(CommandBuffer(), paint.data(), 8, nullptr, 0);
        NriPicaAttachmentClearDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.color = {1.0f, 0.0f, 0.0f, 1.0f};
        desc.depth = 0.25f;
        desc.clearColor = row.clearColor;
        desc.clearDepth = row.clearDepth;
        desc.renderingOwnedByNri = true;
        desc.attachments = {row.requirements};
        ASSERT_TRUE(clears.ClearAttachments(desc));
        EndRendering();

        const std::array<std::uint32_t, 4> painted = {51, 51, 51, 51};
        EXPECT_EQ(Bytes(Read(0)[5]), row.clearColor ? (std::array<std::uint32_t, 4>{255, 0, 0, 255}) : painted);
        // The guides follow the colour clear and a nonzero mask together. The depth flag plays no
        // part: in the first row the depth is cleared and the guides keep their paint.
        const bool guides = row.clearColor && row.requirements != 0;
        // Indexed by slot - 1, so the first entry belongs to slot 1. Its 128 is 0.5 stored in
        // eight bits. The entry for slot 3 is not used, because that slot is compared as floats.
        const std::array<std::array<std::uint32_t, 4>, 6> guideBytes = {
            {{128, 128, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 0}}};
        for (std::uint32_t slot = 1; slot <= 5; ++slot) {
            // The nearest half float to 0.2 is 1638/8192 = 0.199951171875. Rounded to a byte it
            // would still read 51, so the exact value is the stricter check.
            if (slot == 3) {  // half float: compare the values
                const TexelWords texel = Read(slot)[7];
                EXPECT_EQ(FloatOf(texel[0]), guides ? 0.0f : 0.199951171875f) << "0.2 as a half float";
                continue;
            }
            EXPECT_EQ(Bytes(Read(slot)[7]), guides ? guideBytes[slot - 1] : painted) << "slot " << slot;
        }
        const TexelWords geometry = Read(6)[3];
        if (guides) {
            EXPECT_EQ(geometry, (TexelWords{0, 0, 0, 0x3F800000u})) << "the uint guide's alpha holds 1.0f";
        } else {
            EXPECT_EQ(geometry, (TexelWords{0x3E4CCCCDu, 0x3E4CCCCDu, 0x3E4CCCCDu, 0x3E4CCCCDu}));
        }
        EXPECT_EQ(FloatOf(Read(Images::kDepth)[2][0]), row.clearDepth ? 0.25f : 0.5f);
    }
}

TEST_F(NriPicaMemoryFillClearLavapipeTest, ColorRectsPaintOnlyTheirRectangles) {
    BeginRendering();
    NriPicaColorRectsClearDesc desc;
    desc.color = {0.0f, 1.0f, 0.0f, 1.0f};
    // Rectangles are x, y, width, height. The first covers columns 1 and 2 of rows 1 and 2, the
    // second columns 10 and 11 over the full height: 4 + 16 = 20 green texels of 96.
    desc.rects[0] = {1, 1, 2, 2};
    desc.rects[1] = {10, 0, 2, 8};
    desc.rectCount = 2;
    desc.renderingOwnedByNri = true;
    ASSERT_TRUE(clears.ClearColorRects(desc));

    struct Row {
        const char* name;
        void (*change)(NriPicaColorRectsClearDesc&);
    };
    // Each row spoils one field of an otherwise accepted description, so the refusal can only come
    // from that field. 32768 is one past the largest signed 16-bit value and 65536 one past the
    // largest unsigned one.
    const std::vector<Row> refused = {
        {"x at 32768", [](NriPicaColorRectsClearDesc& d) { d.rects[1].x = 32768; }},
        {"negative y", [](NriPicaColorRectsClearDesc& d) { d.rects[0].y = -1; }},
        {"width 65536", [](NriPicaColorRectsClearDesc& d) { d.rects[0].width = 65536; }},
        {"zero height", [](NriPicaColorRectsClearDesc& d) { d.rects[1].height = 0; }},
        {"count 5", [](NriPicaColorRectsClearDesc& d) { d.rectCount = 5; }},
        {"count 0", [](NriPicaColorRectsClearDesc& d) { d.rectCount = 0; }},
        {"scope not NRI's", [](NriPicaColorRectsClearDesc& d) { d.renderingOwnedByNri = false; }},
        {"slot without command buffer", [](NriPicaColorRectsClearDesc& d) { d.frameSlot = 1; }},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        // The copy keeps the changes from piling up across rows. Blue appears nowhere in the
        // expected image, so a refused call that painted anyway is caught by the final comparison.
        NriPicaColorRectsClearDesc bad = desc;
        bad.color = {0.0f, 0.0f, 1.0f, 1.0f};
        row.change(bad);
        EXPECT_FALSE(clears.ClearColorRects(bad));
    }
    NriPicaAttachmentClearDesc attachments;
    attachments.width = kWidth;
    attachments.height = kHeight;
    attachments.clearColor = true;
    attachments.renderingOwnedByNri = false;
    EXPECT_FALSE(clears.ClearAttachments(attachments)) << "scope not NRI's";
    attachments.renderingOwnedByNri = true;
    // The depth clear keeps its default here, so switching the colour off leaves no attachment to
    // clear. The scope flag is set back to true first, so that it cannot be the cause of the
    // refusal.
    attachments.clearColor = false;
    EXPECT_FALSE(clears.ClearAttachments(attachments)) << "nothing to clear";
    EndRendering();

    const auto texels = Read(0);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // The second rectangle spans every row, so testing x is enough for it. Texels outside
            // both keep the zeroes of the initialisation pass.
            const bool inside = (x >= 1 && x < 3 && y >= 1 && y < 3) || x >= 10;
            EXPECT_EQ(Bytes(texels[y * kWidth + x]),
                      inside ? (std::array<std::uint32_t, 4>{0, 255, 0, 255}) : (std::array<std::uint32_t, 4>{}))
                << "at " << x << "," << y;
        }
    }
}

// Runs in its own entry with WEXOR_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS=0.
TEST(NriPicaMemoryFillClearSwitchTest, ZeroTurnsTheClearsOff) {
    const char* entry = std::getenv("WEXOR_ISOLATED");
    if (entry == nullptr || std::string(entry) != "frelk_nri_pica_memory_fill_clears_switched_off") {
        GTEST_SKIP() << "runs in its own process as frelk_nri_pica_memory_fill_clears_switched_off";
    }
    // The context is never initialised. The reason expected below names the environment, so the
    // switch has to be checked before the context is.
    Frelk::Wexor::NriInteropContext context;
    NriPicaMemoryFillClearPass clears;
    EXPECT_EQ(clears.UnavailableReason(), "NRI PICA memory-fill clear is not initialized");
    EXPECT_FALSE(clears.Initialize(context));
    EXPECT_EQ(clears.UnavailableReason(), "NRI PICA memory-fill clears disabled by environment");
}

}  // namespace
}  // namespace wexor::test
