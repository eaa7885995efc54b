// The raster side through display lists: depth clears and fill rectangles, texture rectangle corners in
// the cycle types, the combine mode and the shader it selects, viewport and scissor on screen and in
// framebuffers, the framebuffer commands, resource vertices patched by hash and custom shaders.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/interpreter/DisplayListFixture.h"
#include "tests/vuri/resource/support/LogCapture.h"

namespace wexor::test {
namespace {

// Value 2 in the two-bit cycle type field at bits 20 and 21 of the high other-mode word. The tests
// that set it expect a rectangle to grow by one pixel, 4 quarter pixels, to the right and
// downwards.
constexpr std::uint32_t kCopyCycle = 2u << 20;

// Rectangle corners in normalised device coordinates on the native 320 x 240 target.
float CornerX(std::int32_t quarter_pixels) {
    // 1280 quarter pixels span the width, so 0 maps to -1, 640 to 0 and 1280 to 1. Values outside
    // that range are not clamped, which the widened fill relies on: 2048 gives 2.2.
    return static_cast<float>(quarter_pixels) / (4.0f * 160.0f) - 1.0f;
}
float CornerY(std::int32_t quarter_pixels) {
    // The sign is opposite to CornerX because list coordinates count down from the top while
    // device y points up: 0 maps to 1, 480 to 0 and 960 to -1.
    return 1.0f - static_cast<float>(quarter_pixels) / (4.0f * 120.0f);
}

// Pointing the colour and depth image at the same buffer is what turns a fill into a depth clear.
// Both fills go into one list, so the single expected call shows that the full-screen one added
// nothing.
TEST_F(DisplayListTest, AFullScreenDepthClearIsIgnoredAndOthersClearTheirRegion) {
    Start();
    static std::uint16_t depth[4];
    ListBuilder list;
    list.ColorImage(depth)
        .DepthImage(depth)
        .FillRect(0, 0, 4 * 320 - 4, 4 * 240 - 4)
        .FillRect(40, 80, 400, 200)
        .EndDl();
    RunList(list);
    // x = ulx / 4, y = (lry + 4) / 4 measured from the bottom, size + 1 pixel, then x4 to the screen.
    const int y = 240 - (200 + 4) / 4;
    EXPECT_EQ(CallsOf({"ClearDepthRegion"}),
              (std::vector<std::string>{
                  CallText("ClearDepthRegion", 40 / 4 * 4, y * 4, (400 - 40 + 4) / 4 * 4, (200 - 80 + 4) / 4 * 4)}));
    // A depth clear must go through the region call alone; falling through to the ordinary fill
    // path would add two triangles.
    EXPECT_EQ(DrawnTriangles(), 0u);
}

// The two buffers differ here, so the fill is drawn as a rectangle of two triangles. Its corners
// are read back from loaded vertex slots 64 to 67, where 64 is the upper left and 66 the lower
// right.
TEST_F(DisplayListTest, ANativeSizeFillIsWidenedAndTakesTheFillColour) {
    Start();
    static std::uint16_t color[4];
    static std::uint16_t depth[4];
    struct Case {
        std::uint32_t lrx, lry;
        std::int32_t ul, lr_x, lr_y;  // expected corners in quarter pixels
    };
    // An exact 1280 x 960 fill is stretched far past the screen on each side, from -1024 to 2048.
    // One pixel less, 1276 x 956, keeps its own corners, and without copy mode the lower right
    // does not grow.
    for (const Case& c : {Case{1280, 960, -1024, 2048, 2048}, Case{1276, 956, 0, 1276, 956}}) {
        ListBuilder list;
        // Red 31, green 0, blue 15, alpha bit set.
        list.ColorImage(color).DepthImage(depth).FillColor((31u << 11) | (15u << 1) | 1).FillRect(0, 0, c.lrx, c.lry);
        list.EndDl();
        RunList(list);
        EXPECT_EQ(DrawnTriangles(), 2u);
        const auto& v = interpreter_->GeometryStage().loaded_vertices;
        EXPECT_FLOAT_EQ(v[64].x, CornerX(c.ul)) << c.lrx;
        EXPECT_FLOAT_EQ(v[64].y, CornerY(c.ul)) << c.lrx;
        EXPECT_FLOAT_EQ(v[66].x, CornerX(c.lr_x)) << c.lrx;
        EXPECT_FLOAT_EQ(v[66].y, CornerY(c.lr_y)) << c.lrx;
        // Five-bit channels scale to eight bits by value * 255 / 31 in integer arithmetic, so blue
        // 15 becomes 123, and the single alpha bit becomes 255.
        EXPECT_EQ((std::array<int, 4>{v[65].color.r, v[65].color.g, v[65].color.b, v[65].color.a}),
                  (std::array<int, 4>{255, 0, (15 * 255) / 31, 255}));
    }
}

// Runs one rectangle three ways and recomputes the far texture coordinates from the corners and
// step the interpreter should end up with. A flipped rectangle swaps the axes: s advances with the
// height and t with the width.
TEST_F(DisplayListTest, TextureRectangleCornersInOneCycleCopyAndFlipped) {
    Start();
    struct Case {
        std::uint32_t other_mode_h;
        bool flip;
        std::int32_t lrx, lry;  // after the copy-mode growth
        std::int32_t step_s;    // after the copy-mode division
    };
    const std::uint32_t ulx = 8, uly = 16, lrx = 72, lry = 48;
    const std::int16_t s = 32, t = 64, dsdx = 1024, dtdy = 512;
    for (const Case& c :
         {Case{0, false, 72, 48, 1024}, Case{kCopyCycle, false, 76, 52, 256}, Case{0, true, 72, 48, 1024}}) {
        ListBuilder list;
        list.OtherMode(c.other_mode_h, 0).TexRect(ulx, uly, lrx, lry, 0, s, t, dsdx, dtdy, c.flip).EndDl();
        RunList(list);
        const std::int32_t width = c.lrx - static_cast<std::int32_t>(ulx);
        const std::int32_t height = c.lry - static_cast<std::int32_t>(uly);
        // The step has 10 fraction bits, the size 2 and s 5, so the product drops 7 bits, and s *
        // 128 lines the start up with it. One cycle: (1024 * 64 + 32 * 128) >> 7 = 544. Copy: (256
        // * 68 + 4096) >> 7 = 168. Flipped, using height 32: 288.
        const std::int32_t far_s = (c.step_s * (c.flip ? height : width) + s * 128) >> 7;
        // The t step is not divided in copy mode, but the grown height still counts: 192 in one
        // cycle, (512 * 36 + 64 * 128) >> 7 = 208 in copy mode, and 320 when flipped, where the
        // width of 64 is used.
        const std::int32_t far_t = (dtdy * (c.flip ? width : height) + t * 128) >> 7;
        const auto& v = interpreter_->GeometryStage().loaded_vertices;
        // 64 upper left, 65 lower left, 66 lower right, 67 upper right.
        const std::array<std::array<float, 2>, 4> expected =
            c.flip ? std::array<std::array<float, 2>, 4>{{{32, 64},
                                                          {float(far_s), 64},
                                                          {float(far_s), float(far_t)},
                                                          {32, float(far_t)}}}
                   : std::array<std::array<float, 2>, 4>{
                         {{32, 64}, {32, float(far_t)}, {float(far_s), float(far_t)}, {float(far_s), 64}}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[64 + i].u, expected[i][0]) << "corner " << i << " h " << c.other_mode_h << c.flip;
            EXPECT_FLOAT_EQ(v[64 + i].v, expected[i][1]) << "corner " << i << " h " << c.other_mode_h << c.flip;
        }
        EXPECT_FLOAT_EQ(v[66].x, CornerX(c.lrx));
        EXPECT_FLOAT_EQ(v[66].y, CornerY(c.lry));
        EXPECT_EQ(interpreter_->RasterStage().combine_mode, 0u) << "restored after the rectangle";
        // The mode word must come out as the list set it, so that a rectangle cannot alter how
        // later triangles are drawn.
        EXPECT_EQ(interpreter_->RasterStage().other_mode_h, c.other_mode_h);
    }
}

// The rectangle samples tile 3 while the current first tile is 1. Drawing it has to switch tiles
// for a moment and then put index 1 back.
TEST_F(DisplayListTest, TextureRectangleOnAnotherTileRestoresTheFirstTile) {
    Start();
    ListBuilder list;
    list.Op(0xD7, 1u << 8, 0xFFFFFFFF).TexRect(0, 0, 40, 40, 3, 0, 0, 1024, 1024).EndDl();  // first tile 1
    RunList(list);
    EXPECT_EQ(interpreter_->RasterStage().first_tile_index, 1);
    // Both flags must be raised again once the tile is switched back; otherwise the next draw
    // would keep the textures imported for the rectangle.
    EXPECT_EQ(interpreter_->RasterStage().textures_changed, (std::array<bool, 2>{true, true}));
}

// Selectors for the combiner formula (a - b) * c + d, once per cycle for colour and alpha. Colour
// a and b take 4 bits, c 5 and d 3; the alpha selectors take 3 bits each. Nothing masks them, so a
// larger value would spill into a neighbouring field.
struct CombineFields {
    // cycle 1 colour, cycle 1 alpha, cycle 2 colour, cycle 2 alpha: a, b, c, d
    std::array<std::uint32_t, 4> c1, a1, c2, a2;
};

// The command's word layout.
std::pair<std::uint32_t, std::uint32_t> CombineWords(const CombineFields& f) {
    // Holds the a and c selectors of cycle 1 and colour a and c of cycle 2. They end at bit 23,
    // which leaves the top byte free for the opcode.
    const std::uint32_t w0 =
        (f.c1[0] << 20) | (f.c1[2] << 15) | (f.a1[0] << 12) | (f.a1[2] << 9) | (f.c2[0] << 5) | f.c2[2];
    // The remaining ten selectors fill this word's 32 bits without a gap, so a wrong shift makes
    // two fields overlap.
    const std::uint32_t w1 = (f.c1[1] << 28) | (f.c2[1] << 24) | (f.a2[0] << 21) | (f.a2[2] << 18) | (f.c1[3] << 15) |
                             (f.a1[1] << 12) | (f.a1[3] << 9) | (f.c2[3] << 6) | (f.a2[1] << 3) | f.a2[3];
    return {w0, w1};
}

// The packed combine mode's layout.
std::uint64_t Packed(const CombineFields& f) {
    // Packs 16 bits, with a at bit 0, b at 4, c at 8 and d at 13. For example {3, 5, 4, 1} gives
    // 0x2453. Widening before the shift keeps the result 64 bits wide for the caller's own shifts.
    const auto color = [](const std::array<std::uint32_t, 4>& e) {
        return std::uint64_t{e[0]} | (std::uint64_t{e[1]} << 4) | (std::uint64_t{e[2]} << 8) |
               (std::uint64_t{e[3]} << 13);
    };
    // Packs 12 bits in steps of three: {1, 7, 3, 2} gives 1 + 56 + 192 + 1024 = 0x4F9.
    const auto alpha = [](const std::array<std::uint32_t, 4>& e) {
        return std::uint64_t{e[0]} | (std::uint64_t{e[1]} << 3) | (std::uint64_t{e[2]} << 6) |
               (std::uint64_t{e[3]} << 9);
    };
    // The parts of 16, 12, 16 and 12 bits sit end to end at 0, 16, 28 and 44, so the packed mode
    // uses the low 56 bits.
    return color(f.c1) | (alpha(f.a1) << 16) | (color(f.c2) << 28) | (alpha(f.a2) << 44);
}

TEST_F(DisplayListTest, SetCombineUnpacksEverySelectorIntoThePackedCombineMode) {
    Start();
    // The mixed values reveal swapped selectors. The second case sets each field to its maximum,
    // which reveals a mask that is too narrow: w0 is 0x00FFFFFF and the packed mode has its low 56
    // bits set.
    for (const CombineFields& f : {CombineFields{{3, 5, 4, 1}, {1, 7, 3, 2}, {0, 2, 13, 4}, {6, 1, 4, 5}},
                                   CombineFields{{15, 15, 31, 7}, {7, 7, 7, 7}, {15, 15, 31, 7}, {7, 7, 7, 7}},
                                   CombineFields{{1, 0, 16, 0}, {0, 1, 0, 1}, {8, 9, 17, 3}, {2, 3, 1, 0}}}) {
        const auto [w0, w1] = CombineWords(f);
        ListBuilder list;
        list.Combine(w0, w1).EndDl();
        RunList(list);
        EXPECT_EQ(interpreter_->RasterStage().combine_mode, Packed(f)) << std::hex << w0 << " " << w1;
    }
}

// Follows a combine mode through to the shader id and the vertex buffer. No cycle type is set, so
// the mode stays at one cycle and the zeros given for cycle 2 do not reach the id.
TEST_F(DisplayListTest, ATriangleSelectsTheShaderOfItsCombinerAndFeedsItsInputs) {
    Start();
    // (TEXEL0 - 0) x SHADE + 0 in colour, SHADE in alpha: texture 0 and the shade colour as input 1.
    const CombineFields f{{1, 15, 4, 7}, {7, 7, 7, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const auto [w0, w1] = CombineWords(f);
    const std::vector<Frelk::Vtx> vertices = {Vertex(0, 0, 0, 51, 102, 204), Vertex(1, 0, 0, 51, 102, 204),
                                              Vertex(0, 1, 0, 51, 102, 204)};
    ListBuilder list;
    list.IdentityMatrices().Combine(w0, w1).Vtx(3, 0, vertices.data()).Tri1(0, 1, 2).EndDl();
    RunList(list);
    // Colour a = texel 0 (8), c = input 1; alpha d = input 1; no custom shader: id bits 17 up all ones.
    const std::uint64_t id0 = 0x8u | (0x1u << 8) | (0x1u << 28);
    const std::uint64_t id1 = ~std::uint64_t{0} << 17;
    const auto shaders = CallsOf({"CreateAndLoadNewShader"});
    ASSERT_EQ(shaders.size(), 1u);
    EXPECT_EQ(shaders[0], CallText("CreateAndLoadNewShader", static_cast<unsigned long long>(id0),
                                   static_cast<unsigned long long>(id1)));
    ASSERT_EQ(api_.batches.size(), 1u);
    const std::vector<float>& floats = api_.batches[0].floats;
    // Nine floats per vertex means no alpha is appended for input 1. The assertion also guards the
    // indexing below, which reads the first vertex's colour.
    ASSERT_EQ(floats.size(), 3u * 9u);  // x y z w, u v, input 1 rgb
    EXPECT_FLOAT_EQ(floats[6], 51 / 255.0f);
    EXPECT_FLOAT_EQ(floats[7], 102 / 255.0f);
    EXPECT_FLOAT_EQ(floats[8], 204 / 255.0f);
}

// Loads a 4 x 4 texture, then describes it through a wider tile. A sampler can clamp only at the
// texture's own edge, so the test expects the clamp as a shader option plus one extra float per
// vertex holding the limit.
TEST_F(DisplayListTest, AClampedTileWiderThanItsTextureClampsInTheShaderNotTheSampler) {
    Start();
    // A 4 x 4 RGBA 16-bit texture drawn through a tile 8 texels wide that clamps in S and wraps in T.
    static const std::array<std::uint16_t, 16> texels{};
    constexpr std::uint32_t kRgba = 0, kSize16 = 2;
    const CombineFields f{{15, 15, 31, 1}, {7, 7, 7, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};  // texel 0 alone
    const auto [w0, w1] = CombineWords(f);
    const std::int16_t s = 64;  // two texels in 10.5
    const std::vector<Frelk::Vtx> vertices = {Vertex(0, 0, 0, 0, 0, 0, 255, s, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    ListBuilder list;
    // The order matters: image address, load tile and block load come first, then tile 0 is set up
    // for drawing. One 8-byte line holds 4 texels of 16 bits, so the 16 loaded texels make 4 rows.
    // The second tile setup gives S the clamp flag and a mask of 3 bits, and T a mask of 2 bits.
    list.IdentityMatrices()
        .Op(0xD7, 0, 0xFFFFFFFF)  // texture scale 1.0 in both axes, first tile 0
        .Op(0xFD, (kRgba << 21) | (kSize16 << 19) | (4 - 1), ListBuilder::Ptr(texels.data()))
        .Op(0xF5, (kRgba << 21) | (kSize16 << 19) | (1u << 9), (7u << 24))  // load tile 7, 8-byte lines
        .Op(0xF3, 0, (7u << 24) | (15u << 12))                              // 16 texels
        .Op(0xF5, (kRgba << 21) | (kSize16 << 19) | (1u << 9), (2u << 14) | (2u << 8) | (3u << 4))
        .Op(0xF2, 0, ((8u - 1) * 4 << 12) | ((4u - 1) * 4))  // tile 0: 8 x 4 texels
        .Combine(w0, w1)
        .Vtx(3, 0, vertices.data())
        .Tri1(0, 1, 2)
        .EndDl();
    RunList(list);
    ASSERT_EQ(interpreter_->RasterStage().imported_texture_size[0], (std::pair<std::uint32_t, std::uint32_t>{4, 4}));
    const std::uint64_t id0 = (0x8u << 12) | (0x8u << 28);            // colour d and alpha d: texel 0
    const std::uint64_t id1 = (~std::uint64_t{0} << 17) | (1u << 8);  // texture 0 clamps in S
    EXPECT_EQ(CallsOf({"CreateAndLoadNewShader"}),
              (std::vector<std::string>{CallText("CreateAndLoadNewShader", static_cast<unsigned long long>(id0),
                                                 static_cast<unsigned long long>(id1))}));
    const auto samplers = CallsOf({"SetSamplerParameters"});
    ASSERT_FALSE(samplers.empty());
    // Looks at the last sampler call because that is the state left in force for the draw; zero in
    // both wrap arguments means that no clamp was requested there.
    EXPECT_EQ(samplers.back(), "SetSamplerParameters(0,false,0,0)") << "clamp left to the shader";
    ASSERT_EQ(api_.batches.size(), 1u);
    const std::vector<float>& floats = api_.batches[0].floats;
    ASSERT_EQ(floats.size(), 3u * 7u);  // x y z w, u v, the clamp limit in S
    // The scale 0xFFFF falls just short of 1.0, so 64 becomes 63 after the shift, and u is 63 / 32
    // = 1.96875 texels rather than 2.
    const float u = static_cast<float>((s * 0xFFFF) >> 16) / 32.0f;
    EXPECT_FLOAT_EQ(floats[4], u / 4.0f);
    EXPECT_FLOAT_EQ(floats[5], 0.0f);
    // The limit is the centre of the last real texel, 3.5 / 4 = 0.875. It comes from the texture's
    // width of 4, not the tile's 8.
    EXPECT_FLOAT_EQ(floats[6], (4.0f - 0.5f) / 4.0f);
}

TEST_F(DisplayListTest, SpriteBackgroundsDrawTheirWholeImageUnlessAMarkerIsSet) {
    Start();
    static const std::array<std::uint16_t, 12> texels{};
    // The background record: image part, frame, scale, format and the image itself.
    struct Background {
        std::uint16_t imageX, imageW;
        std::int16_t frameX;
        std::uint16_t frameW;
        std::uint16_t imageY, imageH;
        std::int16_t frameY;
        std::uint16_t frameH;
        std::uint16_t scaleW, scaleH;
        std::uint8_t imageFmt, imageSiz;
        std::uint16_t pad;
        std::uintptr_t imagePtr;
    };
    const Background bg{0, 4, 40, 16 * 4, 0, 3, 80, 12 * 4, 0, 0, 0, 2, 0, ListBuilder::Ptr(texels.data())};
    for (const bool marker : {false, true}) {
        ListBuilder list;
        list.OtherMode(kCopyCycle, 0);
        if (marker) {
            // The marker takes two command slots, so the raw pair has to follow its opcode
            // directly.
            list.Op(0x33, 0, 0).Raw(0, 0);
        }
        list.SelectFamily(5).Op(0x0A, 0, ListBuilder::Ptr(&bg)).EndDl();
        RunList(list);
        EXPECT_EQ(DrawnTriangles(), marker ? 0u : 2u);
        if (!marker) {
            EXPECT_EQ(interpreter_->RasterStage().imported_texture_size[0],
                      (std::pair<std::uint32_t, std::uint32_t>{4, 3}));
            const auto& v = interpreter_->GeometryStage().loaded_vertices;
            EXPECT_FLOAT_EQ(v[64].x, CornerX(40));
            EXPECT_FLOAT_EQ(v[66].x, CornerX(40 + 16 * 4 + 4)) << "copy mode grows the rectangle";
        }
    }
    // Undoes SelectFamily(5) once both passes are done, so the chosen command family does not
    // carry over into tests that run later in the same process.
    Frelk::gfx_set_target_ucode(Frelk::ucode_rlqex2);
}

TEST_F(DisplayListTest, InterpolatedTileSizesApplyOnlyAtTheTargetIndex) {
    Start();
    // Copies the float's bit pattern unchanged into a list word; a plain conversion would turn
    // 1.25 into 1.
    const auto bits = [](float value) {
        std::uint32_t word = 0;
        std::memcpy(&word, &value, sizeof(word));
        return std::uintptr_t{word};
    };
    for (const std::uint32_t target : {1u, 0u}) {  // the interpolation index starts at 0
        ListBuilder list;
        // The target index has to be set before the tile size command that is compared with it. On
        // a mismatch the interpreter must still step over the two raw pairs, or it would run float
        // bits as commands.
        list.Op(0x46, 0, target)
            .Op(0x45, 0, 2u << 24)  // tile 2
            .Raw(bits(1.25f), bits(2.5f))
            .Raw(bits(30.75f), bits(60.5f))
            .EndDl();
        // Clearing the tile before each run makes zeros the sign that the command was skipped,
        // whatever an earlier run left there.
        interpreter_->RasterStage().texture_tile[2] = {};
        RunList(list);
        const Frelk::TextureTile& tile = interpreter_->RasterStage().texture_tile[2];
        EXPECT_EQ((std::array<float, 4>{tile.uls, tile.ult, tile.lrs, tile.lrt}),
                  target == 0 ? (std::array<float, 4>{1.25f, 2.5f, 30.75f, 60.5f}) : (std::array<float, 4>{}))
            << target;
    }
}

TEST_F(DisplayListTest, MaskFlagsComeFromTheTmemSlotTheTextureTileReads) {
    Start();
    const CombineFields f{{15, 15, 31, 1}, {7, 7, 7, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};  // texel 0 alone
    const auto [w0, w1] = CombineWords(f);
    const std::vector<Frelk::Vtx> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    ListBuilder list;
    list.IdentityMatrices().Combine(w0, w1).Vtx(3, 0, vertices.data()).Tri1(0, 1, 2).EndDl();
    auto& r = interpreter_->RasterStage();
    // Tile and slot state is written directly because the list has no tile commands that would
    // replace it. Giving the two slots opposite flags shows which was read: looking up slot 0 by
    // texture number would find no mask.
    r.texture_tile[0].tmem_index = 1;  // texture 0's tile reads the second slot
    r.loaded_texture[0].masked = false;
    r.loaded_texture[1].masked = true;
    RunList(list);
    const std::uint64_t id0 = (0x8u << 12) | (0x8u << 28);
    // The option belongs to shader texture 0 although the flag came from slot 1.
    const std::uint64_t id1 = (~std::uint64_t{0} << 17) | Frelk::CombinerOption::kTexture0Mask;
    EXPECT_EQ(CallsOf({"CreateAndLoadNewShader"}),
              (std::vector<std::string>{CallText("CreateAndLoadNewShader", static_cast<unsigned long long>(id0),
                                                 static_cast<unsigned long long>(id1))}));
}

// Positions in the list count down from the top, while the expected calls count from the bottom
// unless invert_y is set. Both are then scaled by the target's ratio: 4 for the screen and the
// resized framebuffer, 1 for the fixed one.
TEST_F(DisplayListTest, ViewportAndScissorMapToTheScreenAndIntoFramebuffers) {
    Start();
    const int resized = interpreter_->CreateFrameBuffer(160, 120, 320, 240, 1, false);  // applied 640 x 480
    const int fixed = interpreter_->CreateFrameBuffer(160, 120, 320, 240, 0, false);
    // Viewport x 40, y 150 (its upper edge from the top), 160 x 120; scissor x 10, y 100, 100 x 80.
    const Frelk::Vp vp{{320, 240, 0, 0}, {480, 360, 0, 0}};
    const std::vector<Frelk::Vtx> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    struct Case {
        int framebuffer;  // 0: the screen
        bool invert_y;
        std::array<int, 4> viewport;
        std::array<int, 4> scissor;
    };
    // A framebuffer flips y against its own height of 120, so the viewport starts at 120 - 150 =
    // -30. The negative origin must be passed on unclamped.
    const Case cases[] = {
        {0, false, {40 * 4, (240 - 150) * 4, 160 * 4, 120 * 4}, {10 * 4, (240 - 100) * 4, 100 * 4, 80 * 4}},
        {0, true, {40 * 4, (150 - 120) * 4, 160 * 4, 120 * 4}, {10 * 4, (100 - 80) * 4, 100 * 4, 80 * 4}},
        {resized, false, {40 * 4, (120 - 150) * 4, 160 * 4, 120 * 4}, {10 * 4, (120 - 100) * 4, 100 * 4, 80 * 4}},
        {fixed, false, {40, 120 - 150, 160, 120}, {10, 120 - 100, 100, 80}},
    };
    for (const Case& c : cases) {
        api_.script.clip_parameters.invert_y = c.invert_y;
        ListBuilder list;
        if (c.framebuffer != 0) {
            list.SetFb(static_cast<std::uintptr_t>(c.framebuffer));
        }
        list.IdentityMatrices().MoveMem(8, 0, &vp).Scissor(40, 80, 440, 400).Vtx(3, 0, vertices.data()).Tri1(0, 1, 2);
        list.EndDl();
        RunList(list);
        const auto& v = c.viewport;
        const auto& s = c.scissor;
        EXPECT_EQ(CallsOf({"SetViewport", "SetScissor"}),
                  (std::vector<std::string>{CallText("SetViewport", v[0], v[1], v[2], v[3]),
                                            CallText("SetScissor", s[0], s[1], s[2], s[3])}))
            << "framebuffer " << c.framebuffer << " invert " << c.invert_y;
    }
}

// Checks the order of the API calls over a whole frame, including the draw target chosen at its
// start and end. In the list, framebuffer 0 as a copy source stands for the game framebuffer.
TEST_F(DisplayListTest, FramebufferCommandsDriveTheApi) {
    Start();
    const int fb = interpreter_->CreateFrameBuffer(64, 64, 320, 240, 0, false);
    bool done = false;
    ListBuilder list;
    // Both copies share one flag. The first sets it, so the second must do nothing, and just one
    // CopyFramebuffer is expected.
    list.SetFb(static_cast<std::uintptr_t>(fb))
        .SetFb(0)
        .ResetFb()
        .CopyFb(0, 7, true, &done)
        .CopyFb(0, 7, true, &done)
        .Op(0x23, 0, 9)  // sample framebuffer 9
        .EndDl();
    RunList(list);
    const int game = interpreter_->GameFramebufferId();
    EXPECT_EQ(
        CallsOf({"StartDrawToFramebuffer", "ClearFramebuffer(false", "CopyFramebuffer", "SelectTextureFb"}),
        (std::vector<std::string>{CallText("StartDrawToFramebuffer", game, 960.0f / 240.0f),  // frame start
                                  CallText("StartDrawToFramebuffer", fb, 1.0f), "ClearFramebuffer(false,true)",
                                  CallText("StartDrawToFramebuffer", 0, 960.0f / 240.0f),
                                  CallText("StartDrawToFramebuffer", game, 960.0f / 240.0f),
                                  CallText("CopyFramebuffer", 7, game, 0, 0, 1280, 960, 0, 0, 1280, 960),
                                  "SelectTextureFb(9)", CallText("StartDrawToFramebuffer", 0, 1.0f)}));  // frame end
    EXPECT_TRUE(done);
    // Selecting a framebuffer as texture must lower the changed flags; if they stayed raised, the
    // next draw would import tile textures over it.
    EXPECT_EQ(interpreter_->RasterStage().textures_changed, (std::array<bool, 2>{false, false}));
}

// The source rectangle is given by its corners, so the viewport {10, 20, 1280, 960} becomes 10, 20
// to 1290, 980, while the destination starts at 0, 0. The list names the source first and the API
// call the destination first.
TEST_F(DisplayListTest, CopyFromAFramebufferWithMsaaAtViewportSizeTakesTheGameViewport) {
    Start();
    interpreter_->SetMsaaLevel(2);
    interpreter_->GameWindowViewport() = {10, 20, 1280, 960};
    bool done = false;
    ListBuilder list;
    list.CopyFb(4, 5, false, &done).EndDl();
    RunList(list);
    EXPECT_EQ(CallsOf({"CopyFramebuffer"}),
              (std::vector<std::string>{CallText("CopyFramebuffer", 5, 4, 10, 20, 1290, 980, 0, 0, 1280, 960)}));
}

TEST_F(DisplayListTest, ReadFramebufferFillsTheBufferAndSwapsBytesOnRequest) {
    Start();
    for (const bool swap : {false, true}) {
        // The two bytes differ, so a swap shows up as 0x3412. The unswapped pass expects the
        // starting value back, which ties the change to the flag.
        std::vector<std::uint16_t> pixels(6, 0x1234);
        ListBuilder list;
        list.ReadFb(3, 3, 2, pixels.data(), swap).EndDl();
        RunList(list);
        EXPECT_EQ(CallsOf({"ReadFramebufferToCPU"}),
                  (std::vector<std::string>{CallText("ReadFramebufferToCPU", 3, 3u, 2u, pixels.data())}));
        EXPECT_EQ(pixels, std::vector<std::uint16_t>(6, swap ? 0x3412 : 0x1234));
    }
}

// The command first holds a byte offset, and the hash follows it. The first run replaces the
// offset with the vertex address, so the second run needs no lookup. The address points into the
// resource vector, which must therefore outlive the list.
TEST_F(DisplayListTest, HashVerticesPatchTheirCommandOnceAndStayWithinTheResource) {
    Start();
    const std::vector<Frelk::Vtx> resource = {Vertex(1, 1, 1), Vertex(2, 2, 2), Vertex(3, 3, 3)};
    int lookups = 0;
    Frelk::SetGfxResourceLookup({nullptr, [&](std::uint64_t hash) {
                                     ++lookups;
                                     EXPECT_EQ(hash, 0x0123456789ABCDEFull);
                                     return Frelk::GfxResourceData{
                                         reinterpret_cast<const std::uint8_t*>(resource.data()),
                                         resource.size() * sizeof(Frelk::Vtx)};
                                 }});
    ListBuilder list;
    // Skips one vertex, so slots 0 and 1 receive resource vertices 1 and 2, whose x values are 2
    // and 3. The identity matrices let those values through unchanged.
    list.IdentityMatrices().VtxVrsHash(2, 0, sizeof(Frelk::Vtx), 0x0123456789ABCDEFull).EndDl();
    for (int frame = 0; frame < 2; ++frame) {
        RunList(list);
        const auto& v = interpreter_->GeometryStage().loaded_vertices;
        EXPECT_FLOAT_EQ(v[0].x, 2.0f) << frame;
        EXPECT_FLOAT_EQ(v[1].x, 3.0f) << frame;
    }
    // Has to be checked before the second list, which uses the same hash with a command of its own
    // that is not patched yet.
    EXPECT_EQ(lookups, 1);
    // Index 2 is the vertex command, after the two matrix commands.
    EXPECT_EQ(list.commands()[2].w1, reinterpret_cast<std::uintptr_t>(&resource[1]));

    ListBuilder too_many;
    // Three vertices from offset one would end at the fourth, but the resource holds three, so the
    // load must be refused and slot 10 left alone.
    too_many.IdentityMatrices().VtxVrsHash(3, 10, sizeof(Frelk::Vtx), 0x0123456789ABCDEFull).EndDl();
    RunList(too_many);
    EXPECT_EQ(too_many.commands()[2].w1, sizeof(Frelk::Vtx)) << "not patched";
    EXPECT_NE(interpreter_->GeometryStage().loaded_vertices[10].x, 2.0f);
}

// The rejected name takes no index, so glow gets 0 and wave 1. Pushing glow again after the pop
// must find index 0 instead of adding a third entry. The paths are kept without their prefix.
TEST_F(DisplayListTest, CustomShadersAreRegisteredOnceAndNameTheTrianglesShader) {
    Start();
    VuriTest::LogCapture log;
    const std::vector<Frelk::Vtx> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    ListBuilder list;
    list.IdentityMatrices()
        .PushShader("shaders/unprefixed")
        .PushShader("__VRS__shaders/glow")
        .PopShader()
        .PushShader("__VRS__shaders/wave")
        .PushShader("__VRS__shaders/glow")
        .Vtx(3, 0, vertices.data())
        .Tri1(0, 1, 2)
        .EndDl();
    RunList(list);
    EXPECT_TRUE(
        log.Contains("[error] G_PUSH_SHADER: Shader is not a valid VRS resource name, unable to register push shader"));
    EXPECT_STREQ(interpreter_->CustomShaderPath(0), "shaders/glow");
    EXPECT_STREQ(interpreter_->CustomShaderPath(1), "shaders/wave");
    EXPECT_EQ(interpreter_->CustomShaderPath(2), nullptr);
    const auto shaders = CallsOf({"CreateAndLoadNewShader"});
    ASSERT_EQ(shaders.size(), 1u);
    // Bits 17 and up of the second id hold the custom shader's index. Glow is on top of the stack,
    // so they are 0; wave would give 1 << 17 = 131072.
    EXPECT_NE(shaders[0].find("," + std::to_string(0ull << 17) + ")"), std::string::npos) << shaders[0];
}

}  // namespace
}  // namespace wexor::test
