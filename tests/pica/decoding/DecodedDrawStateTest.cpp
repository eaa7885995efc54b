// Decoding a draw's fixed-function state from its register file. Expected values are worked out by hand
// from the register layouts, never by running the decoder; only the decode through a memo is checked
// against the plain one.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace {

using namespace WexorNativeGame;
using wexor::test::PicaRegisterStateBuilder;

using Mutation = std::function<void(PicaRegisterStateBuilder&)>;

// A lit, textured, depth- and stencil-tested draw of a 400x240 scene.
PicaRegisterStateBuilder SceneState() {
    // Returned by value, so a test can chain further setters on its own copy without changing the
    // scene for others.
    PicaRegisterStateBuilder b;
    b.SetAttributeBase(0x20100000)
        .SetAttributeCount(3)
        .SetAttribute(0, 3, 3, false)
        .SetAttribute(1, 3, 2, false)
        .SetAttribute(2, 1, 4, false)
        .SetAttribute(3, 2, 4, true)
        .SetLoader(0, 0x100, 24, {0, 1, 2})
        .SetLoader(1, 0x8000, 20, {3, 14, 15, 1, 2, 4, 5, 6, 7, 8, 9, 10})
        .SetIndexArray(0x20000, true)
        .SetVertexCount(36)
        .SetBaseVertex(5)
        .SetTexture(0, 256, 128, 0x20200000, 12)
        .SetTextureSampling(0, 0, 2, 3, true, true, true)
        .SetTextureLod(0, -32, 1, 5)
        .SetTexture(1, 64, 32, 0x18040000, 0)
        .SetTextureSampling(1, 2, 1, 0, false, true, false)
        .SetTextureEnabled(1, false)
        .SetTexture2UsesCoordinate1(true)
        .SetColorBuffer(0x18000000, 0)
        .SetDepthBuffer(0x18060000, 3)
        .SetFramebufferSize(400, 240, true)
        .SetWritesAllowed(true, true)
        .SetViewport(200.0f, 120.0f, 8, -4)
        .SetDepthMapping(-1.0f, 0.0f, true)
        .SetScissor(3, 0, 0, 399, 239)
        .SetCullMode(2)
        .SetDepthTest(true, 5, true)
        .SetColorWriteMask(0xF)
        .SetStencilTest(true, 2, 0x80, 0xFF, 0x0F)
        .SetStencilOperations(1, 2, 3)
        .SetBlend(true, 0, 1, 6, 7, 1, 0)
        .SetBlendConstant(0x80FF4000)
        .SetLogicOperation(3)
        .SetTopology(1);
    // Raw vertex-shader registers. 0x2B9 keeps last input 2 and 0x2BA keeps offset 0x12, each with
    // high bits set that must not reach the decoded value. The nibbles of 0x2BB give inputs 0, 1,
    // 2 and then zeros, and the low nibble of 0x2BC is entry 8 of the same map.
    b.Set(0x2B9, 0xA0000002).Set(0x2BA, 0x7FFF0012).Set(0x2BB, 0x00000210).Set(0x2BC, 0xF).Set(0x2BD, 0x1F);
    return b;
}

// Starts from a default state and assigns what the registers should yield, so a field without a
// line here, such as x1, y1 or the third texture unit, is expected to keep its default. That also
// holds for logic_operation, although the scene sets logic operation 3 while blending is on.
TEST(PicaDrawStateDecode, DecodesEveryFieldOfARealisticDraw) {
    WexorPicaDecodedDrawState expected;
    expected.attribute_base_address = 0x20100000;
    expected.attribute_count = 3;
    expected.attributes[0] = {3, 3, false};
    expected.attributes[1] = {3, 2, false};
    expected.attributes[2] = {1, 4, false};
    expected.attributes[3] = {2, 4, true};
    for (unsigned i = 4; i < 16; ++i) {
        // A zero format nibble is type 0 with one component, since the component count is stored
        // minus one. Entries 4 to 11 therefore expect {0, 1} although the scene never sets them.
        expected.attributes[i] = {0, 1, i >= 12};
    }
    // Entries 12-15 read the fixed flags and the count as format nibbles: 0x202 bits 16-31 = 0x2008.
    expected.attributes[12] = {0, 3, true};
    // Worked through: attribute 3 is fixed, which sets bit 19 and makes the nibble of entry 12
    // equal 8, that is type 0 and 2 + 1 components. The count of 3 is stored as 2 in the top
    // nibble, so entry 15 reads type 2 and one component.
    expected.attributes[15] = {2, 1, true};
    // The second value is the attribute base plus the loader's offset, 0x20100000 + 0x100.
    // Component entries keep their raw nibbles, including 14 and 15 in the next loader.
    expected.loaders[0] = {0x100, 0x20100100, 24, 3, {0, 1, 2}};
    expected.loaders[1] = {0x8000, 0x20108000, 20, 12, {3, 14, 15, 1, 2, 4, 5, 6, 7, 8, 9, 10}};
    for (unsigned k = 2; k < 12; ++k) {
        // An unused loader has offset 0, and its address is still computed, so it equals the
        // attribute base instead of staying zero.
        expected.loaders[k].address = 0x20100000;
    }
    expected.indexed = true;
    expected.indices_are_16_bit = true;
    // The index offset is relative to the attribute base as well: 0x20100000 + 0x20000.
    expected.index_address = 0x20120000;
    expected.vertex_count = 36;
    expected.base_vertex = 5;
    expected.textures[0] = {
        true, 256, 128, 0x20200000, WexorPicaTextureFormat::Etc1, WexorPicaTextureType::Plain2D, 2, 3, true, true,
        true, -32, 1,   5};
    // This unit is switched off, yet its size, address, format and sampling fields are still
    // decoded. Only the first value tells whether the unit is in use.
    expected.textures[1] = {
        false, 64, 32, 0x18040000, WexorPicaTextureFormat::Rgba8, WexorPicaTextureType::Shadow2D, 1, 0, false, true,
        false, 0,  0,  0};
    expected.texture2_uses_coordinate1 = true;
    expected.color_physical_address = 0x18000000;
    expected.depth_physical_address = 0x18060000;
    expected.width = 400;
    expected.height = 240;
    expected.color_format = WexorPicaFramebufferColorFormat::Rgba8;
    expected.depth_format = WexorPicaDepthFormat::D24S8;
    expected.flipped = true;
    expected.color_writes_allowed = true;
    expected.depth_stencil_writes_allowed = true;
    expected.half_width = 200.0f;
    expected.half_height = 120.0f;
    expected.depth_range = -1.0f;
    expected.near_plane = 0.0f;
    expected.corner_x = 8;
    expected.corner_y = -4;
    expected.z_buffering = true;
    expected.scissor_mode = WexorPicaScissorMode::Include;
    expected.x2 = 399;
    expected.y2 = 239;
    expected.cull_mode = 2;
    expected.color_write_mask = 0xF;
    expected.depth_test_enabled = true;
    expected.depth_write_enabled = true;
    expected.depth_compare = 5;
    expected.stencil_enabled = true;
    expected.stencil_compare = 2;
    expected.stencil_reference = 0x80;
    expected.stencil_compare_mask = 0xFF;
    expected.stencil_write_mask = 0x0F;
    expected.stencil_fail_operation = 1;
    expected.stencil_depth_fail_operation = 2;
    expected.stencil_pass_operation = 3;
    expected.blend_enabled = true;
    expected.blend_alpha_equation = 1;
    expected.blend_source_color = 6;
    expected.blend_destination_color = 7;
    expected.blend_source_alpha = 1;
    // The lowest byte is red: 0x80FF4000 splits into 0x00, 0x40, 0xFF and 0x80 for red, green,
    // blue and alpha.
    expected.blend_constant = {0.0f, 64.0f / 255.0f, 1.0f, 128.0f / 255.0f};
    expected.vertex_shader_main_offset = 0x12;
    expected.vertex_shader_last_input = 2;
    expected.vertex_shader_input_map = {0, 1, 2, 0, 0, 0, 0, 0, 0xF};
    expected.vertex_shader_output_mask = 0x1F;
    expected.topology = 1;

    WexorPicaDecodedDrawState decoded;
    std::string error;
    ASSERT_TRUE(DecodeWexorPicaDrawState(SceneState().Packet(true), decoded, &error)) << error;
    EXPECT_TRUE(error.empty());
    // The arrays are compared entry by entry first so that a failure names the attribute, loader
    // or unit. The whole-state comparison at the end covers the scalar fields, but can only report
    // that something differs.
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(decoded.attributes[i], expected.attributes[i]) << "attribute " << i;
    }
    for (unsigned k = 0; k < 12; ++k) {
        EXPECT_EQ(decoded.loaders[k], expected.loaders[k]) << "loader " << k;
    }
    for (unsigned unit = 0; unit < 3; ++unit) {
        EXPECT_EQ(decoded.textures[unit], expected.textures[unit]) << "texture " << unit;
    }
    EXPECT_EQ(decoded.blend_constant, expected.blend_constant);
    EXPECT_EQ(decoded.vertex_shader_input_map, expected.vertex_shader_input_map);
    EXPECT_TRUE(decoded == expected);
}

// The draw plan's kept heads compare only the registers and the indexed flag for it, so a packet that shares
// those two with another and nothing else must decode to the same state.
TEST(PicaDrawStateDecode, ReadsOnlyTheRegistersAndTheIndexedFlag) {
    // Both values of the flag are run because it is one of the two inputs that may change the
    // result.
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        const WexorPicaDrawPacket scene = SceneState().Packet(indexed);
        WexorPicaDrawPacket other;
        // From here on other shares just the registers and the indexed flag with scene. The
        // assignments below give its remaining parts values of their own, so a decoder that began
        // to read one of them could make the two states differ. A new packet field that the
        // decoder must ignore belongs here too.
        other.registers = scene.registers;
        other.indexed = scene.indexed;
        other.command_list_address = 0x30001000;
        other.command_list_offset_words = 9;
        other.composition_domain = WexorPicaCompositionDomain::Scene;
        other.composition.source_pc = 0x00100004;
        other.composition.native_value = 7;
        other.composition.projected_shadow = true;
        other.composition.actor_geometry = true;
        other.light_binding.hasWorldToView = true;
        for (WexorPicaShaderState* shader : {&other.vertex_shader, &other.geometry_shader}) {
            std::array<std::uint32_t, 4096> words{};
            for (std::size_t i = 0; i < words.size(); ++i) {
                // The multiplier is odd, so modulo 2^32 each index gets a different word, and
                // reading any part of the program or the swizzles would bring in varied data.
                words[i] = static_cast<std::uint32_t>(i * 2654435761u);
            }
            shader->program = WexorPicaSharedWordArray(words);
            shader->swizzles = WexorPicaSharedWordArray(words);
            shader->program_word_count = 300;
            shader->swizzle_word_count = 40;
            shader->float_uniforms.fill({0.5f, -1.0f, 2.0f, 8.0f});
            shader->integer_uniforms.fill(0x01020304u);
            shader->boolean_uniforms.fill(true);
        }
        other.fog_lut.fill(0xDEADBEEFu);
        other.proctex_luts.Mutable().noise.fill(3u);
        other.proctex_luts.Mutable().color.fill(5u);
        auto luts = std::make_shared<WexorPicaLightingLutState>();
        luts->lut_words.fill(0x55AA55AAu);
        other.lighting_luts = luts;
        other.default_attributes.fill({1.0f, 2.0f, 3.0f, 4.0f});

        WexorPicaDecodedDrawState fromScene;
        WexorPicaDecodedDrawState fromOther;
        ASSERT_TRUE(DecodeWexorPicaDrawState(scene, fromScene, nullptr));
        ASSERT_TRUE(DecodeWexorPicaDrawState(other, fromOther, nullptr));
        EXPECT_EQ(fromScene, fromOther);
    }
}

// Each case breaks one or two rules in a register file that is otherwise zero, and where two are
// broken the message tells which check came first. The order is loaders by index (offset before
// count), index array, framebuffer formats, cull mode, scissor mode, fragment mode, blend state.
// Reordering checks in the decoder changes these messages even if the same draws are refused.
TEST(PicaDrawStateDecode, RefusalsComeInCheckOrderAndLeaveTheOutputAlone) {
    struct Case {
        const char* name;
        Mutation mutate;
        const char* message;
    };
    const char* const kLoaderAddress = "PICA vertex loader address overflows";
    const char* const kLoaderCount = "PICA vertex loader component count exceeds hardware limit";
    const char* const kIndexAddress = "PICA index buffer address overflows";
    const char* const kFormat = "PICA framebuffer uses an invalid native format";
    const char* const kCull = "PICA rasterizer uses an unknown cull mode";
    const char* const kScissor = "PICA rasterizer uses an unknown scissor mode";
    const char* const kFragment = "PICA output merger uses an unknown fragment mode";
    const char* const kBlend = "PICA output merger uses an invalid blend state";
    // With this base an offset of 0x100 gives 0x100000000, the first address that no longer fits
    // in 32 bits. Loaders left at offset 0 stay at 0xFFFFFF00 and pass, so only the offset set by
    // the case can overflow.
    const auto high_base = [](PicaRegisterStateBuilder& b) { b.SetAttributeBase(0xFFFFFF00); };
    const Case cases[] = {
        {"loader 0 offset past 4 GiB",
         [&](auto& b) {
             high_base(b);
             b.SetLoader(0, 0x100, 4, {0});
         },
         kLoaderAddress},
        {"loader 11 offset past 4 GiB",
         [&](auto& b) {
             // The last loader with the largest 28-bit offset, which shows that the loop reaches
             // index 11 and that the sum is not simply cut to 32 bits.
             high_base(b);
             b.SetLoader(11, 0x0FFFFFFF, 4, {0});
         },
         kLoaderAddress},
        {"offset checked before count",
         [&](auto& b) {
             // Loader 0 breaks both loader rules here, and the address message has to win.
             high_base(b);
             b.SetLoader(0, 0x100, 4, {0}).SetLoaderComponentCount(0, 13);
         },
         kLoaderAddress},
        {"loader count 13", [](auto& b) { b.SetLoaderComponentCount(0, 13); }, kLoaderCount},
        {"loader count 15", [](auto& b) { b.SetLoaderComponentCount(7, 15); }, kLoaderCount},
        {"loader 0 checked fully before loader 1",
         [&](auto& b) {
             // Loader 0 has a bad count and loader 1 a bad address. The count message shows that
             // one loader is finished before the next begins, not all addresses first and then all
             // counts.
             high_base(b);
             b.SetLoaderComponentCount(0, 13).SetLoader(1, 0x100, 4, {0});
         },
         kLoaderCount},
        {"index offset of a non-indexed draw",
         [&](auto& b) {
             // The second argument makes no difference to the check: the index address is computed
             // and refused on overflow even when the draw uses no indices.
             high_base(b);
             b.SetIndexArray(0x100, false);
         },
         kIndexAddress},
        {"loaders before the index",
         [&](auto& b) {
             // The fault sits in loader 11, so the count message proves that the whole loader loop
             // runs ahead of the index check.
             high_base(b);
             b.SetLoaderComponentCount(11, 14).SetIndexArray(0x100, true);
         },
         kLoaderCount},
        {"colour format 5", [](auto& b) { b.SetColorBuffer(0, 5); }, kFormat},
        {"colour format 7", [](auto& b) { b.SetColorBuffer(0, 7); }, kFormat},
        {"depth format 1", [](auto& b) { b.SetDepthBuffer(0, 1); }, kFormat},
        {"index before the framebuffer",
         [&](auto& b) {
             high_base(b);
             b.SetIndexArray(0x100, true).SetColorBuffer(0, 6);
         },
         kIndexAddress},
        {"cull mode 3", [](auto& b) { b.SetCullMode(3); }, kCull},
        {"framebuffer before cull", [](auto& b) { b.SetDepthBuffer(0, 1).SetCullMode(3); }, kFormat},
        {"scissor mode 2", [](auto& b) { b.SetScissor(2, 0, 0, 10, 10); }, kScissor},
        {"cull before scissor", [](auto& b) { b.SetCullMode(3).SetScissor(2, 0, 0, 0, 0); }, kCull},
        {"fragment mode 2", [](auto& b) { b.SetFragmentOperationMode(2); }, kFragment},
        {"scissor before fragment mode", [](auto& b) { b.SetScissor(2, 0, 0, 0, 0).SetFragmentOperationMode(2); },
         kScissor},
        {"colour equation 5", [](auto& b) { b.SetBlend(true, 5, 0, 1, 0, 1, 0); }, kBlend},
        {"alpha equation 7", [](auto& b) { b.SetBlend(true, 0, 7, 1, 0, 1, 0); }, kBlend},
        {"source colour factor 15", [](auto& b) { b.SetBlend(true, 0, 0, 15, 0, 1, 0); }, kBlend},
        {"destination colour factor 15", [](auto& b) { b.SetBlend(true, 0, 0, 1, 15, 1, 0); }, kBlend},
        {"source alpha factor 15", [](auto& b) { b.SetBlend(true, 0, 0, 1, 0, 15, 0); }, kBlend},
        {"destination alpha factor 15, blending off", [](auto& b) { b.SetBlend(false, 0, 0, 1, 0, 1, 15); }, kBlend},
        {"fragment mode before blend", [](auto& b) { b.SetFragmentOperationMode(2).SetBlend(true, 6, 0, 1, 0, 1, 0); },
         kFragment},
    };

    // Filled with values that a decode of a nearly empty register file would not produce, so a
    // decoder that writes some fields before it refuses the draw is caught by the comparison.
    WexorPicaDecodedDrawState sentinel;
    sentinel.attribute_base_address = 0x1234560;
    sentinel.loaders[0].address = 0xABCDEF;
    sentinel.vertex_count = 0xDEADBEEF;
    sentinel.textures[0].width = 77;
    sentinel.cull_mode = 1;
    sentinel.half_width = 42.0f;
    sentinel.blend_source_color = 9;
    sentinel.topology = 2;

    for (const Case& c : cases) {
        PicaRegisterStateBuilder b;  // an all-zero register file decodes
        c.mutate(b);
        WexorPicaDecodedDrawState decoded = sentinel;
        // A preset text shows that a refusal replaces the old message and doesn't append to it.
        std::string error = "stale";
        EXPECT_FALSE(DecodeWexorPicaDrawState(b.Packet(), decoded, &error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_TRUE(decoded == sentinel) << c.name;
        // The error pointer is optional: with null the draw must be refused just the same, and the
        // output must again stay as it was.
        EXPECT_FALSE(DecodeWexorPicaDrawState(b.Packet(), decoded, nullptr)) << c.name;
        EXPECT_TRUE(decoded == sentinel) << c.name;
    }
}

// The accepted side of the limits in the refusal test: 0xFFFFFF00 + 0xFF is 0xFFFFFFFF, the
// highest 32-bit address, while one more is refused. Twelve components pass where 13 do not. Only
// the start addresses are checked here, not how far the data would run from them.
TEST(PicaDrawStateDecode, AddressesMayEndAtTheLastByte) {
    PicaRegisterStateBuilder b;
    b.SetAttributeBase(0xFFFFFF00)
        .SetLoader(0, 0xFF, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
        .SetIndexArray(0xFF, false);
    WexorPicaDecodedDrawState decoded;
    std::string error;
    ASSERT_TRUE(DecodeWexorPicaDrawState(b.Packet(), decoded, &error)) << error;
    EXPECT_EQ(decoded.loaders[0].address, 0xFFFFFFFFu);
    EXPECT_EQ(decoded.loaders[0].component_count, 12);
    EXPECT_EQ(decoded.index_address, 0xFFFFFFFFu);
    EXPECT_FALSE(decoded.indexed);
}

// Each case sets a few registers on top of zeros, must decode without an error, and then checks
// the fields that depend on them. Raw register writes are used where a setter would hide the bit
// position.
TEST(PicaDrawStateDecode, FieldRules) {
    struct Case {
        const char* name;
        Mutation mutate;
        std::function<void(const WexorPicaDecodedDrawState&)> check;
    };
    const Case cases[] = {
        {"all-zero registers", [](auto&) {},
         [](const auto& s) {
             // The count is stored minus one, so a zero field means one attribute. The height
             // below follows the same rule.
             EXPECT_EQ(s.attribute_count, 1);
             EXPECT_TRUE(s.flipped);  // bit 24 clear
             EXPECT_EQ(s.height, 1);
             // With the depth test off the compare value is forced to 1 and does not show the 0
             // held by the register.
             EXPECT_EQ(s.depth_compare, 1);
             EXPECT_FALSE(s.depth_test_enabled);
             EXPECT_EQ(s.logic_operation, 0);
             EXPECT_EQ(s.blend_source_color, 0);
         }},
        {"flip bit set", [](auto& b) { b.SetFramebufferSize(240, 400, false); },
         [](const auto& s) {
             EXPECT_FALSE(s.flipped);
             EXPECT_EQ(s.width, 240);
             EXPECT_EQ(s.height, 400);
         }},
        {"depth write only (0x107 = 0x1000) without depth-stencil writes", [](auto& b) { b.Set(0x107, 0x1000); },
         [](const auto& s) {
             // Bit 12 asks for depth writes while bit 0, the test, is clear. The decoder then
             // reports the test as enabled with compare 1, so that a write without a comparison
             // can still be carried out. The write itself stays off because register 0x115 is
             // zero.
             EXPECT_TRUE(s.depth_test_enabled);
             EXPECT_EQ(s.depth_compare, 1);
             EXPECT_FALSE(s.depth_write_enabled);
         }},
        {"depth write only with depth-stencil writes", [](auto& b) { b.Set(0x107, 0x1000).Set(0x115, 0x2); },
         [](const auto& s) {
             // Same request, but bit 1 of 0x115 now permits depth-stencil writes, so both
             // conditions for a depth write hold.
             EXPECT_TRUE(s.depth_write_enabled);
             EXPECT_EQ(s.depth_compare, 1);
         }},
        {"compare field without the test bit", [](auto& b) { b.Set(0x107, 0x0070); },
         [](const auto& s) {
             // Bits 4 to 6 hold compare 7, which is ignored because neither the test bit nor the
             // write bit is set.
             EXPECT_FALSE(s.depth_test_enabled);
             EXPECT_EQ(s.depth_compare, 1);
         }},
        {"colour mask needs colour writes", [](auto& b) { b.SetColorWriteMask(0xB).Set(0x113, 0); },
         [](const auto& s) { EXPECT_EQ(s.color_write_mask, 0); }},
        {"colour mask with colour writes", [](auto& b) { b.SetColorWriteMask(0xB).Set(0x113, 0x4); },
         [](const auto& s) { EXPECT_EQ(s.color_write_mask, 0xB); }},
        {"stencil with D24", [](auto& b) { b.SetDepthBuffer(0, 2).SetStencilTest(true, 3, 1, 2, 0xFF); },
         [](const auto& s) {
             // Format 2 has no stencil bits, so the test is reported as off even though its enable
             // bit is set. The compare value is passed through regardless, so stencil_enabled has
             // to be looked at first.
             EXPECT_FALSE(s.stencil_enabled);
             EXPECT_EQ(s.stencil_compare, 3);
             EXPECT_EQ(s.stencil_write_mask, 0);  // no depth-stencil writes
         }},
        {"stencil with D24S8",
         [](auto& b) { b.SetDepthBuffer(0, 3).SetStencilTest(true, 3, 1, 2, 0xFF).SetWritesAllowed(false, true); },
         [](const auto& s) {
             // Format 3 carries stencil and writes are allowed, so the enable bit and the write
             // mask both come through unchanged.
             EXPECT_TRUE(s.stencil_enabled);
             EXPECT_EQ(s.stencil_write_mask, 0xFF);
         }},
        {"float24 signed zeros, one and infinity",
         [](auto& b) { b.Set(0x41, 0x000000).Set(0x43, 0x800000).Set(0x4D, 0x3F0000).Set(0x4E, 0x7F0000); },
         [](const auto& s) {
             // A 24-bit float has one sign bit, seven exponent bits with bias 63 and 16 mantissa
             // bits: 0x3F0000 is 1.0 and 0x7F0000 is infinity. Since 0.0f == -0.0f, EXPECT_EQ
             // alone can't tell the zeros apart, hence the signbit checks.
             EXPECT_EQ(s.half_width, 0.0f);
             EXPECT_FALSE(std::signbit(s.half_width));
             EXPECT_EQ(s.half_height, 0.0f);
             EXPECT_TRUE(std::signbit(s.half_height));
             EXPECT_EQ(s.depth_range, 1.0f);
             EXPECT_EQ(s.near_plane, std::numeric_limits<float>::infinity());
         }},
        {"corner sign extension", [](auto& b) { b.Set(0x68, 0x020003FF); },
         [](const auto& s) {
             // Each corner is a signed 10-bit field, x in the low half and y in the high half:
             // 0x3FF gives -1 and 0x200 gives -512.
             EXPECT_EQ(s.corner_x, -1);
             EXPECT_EQ(s.corner_y, -512);
         }},
        {"corner largest positive", [](auto& b) { b.Set(0x68, 0xFDFF01FF); },
         [](const auto& s) {
             // The high half 0xFDFF keeps 0x1FF after masking to 10 bits, so y is 511. Bits above
             // the field must not leak into the sign.
             EXPECT_EQ(s.corner_x, 511);
             EXPECT_EQ(s.corner_y, 511);
         }},
        {"LOD bias sign extension from bit 12",
         [](auto& b) { b.Set(0x84, 0x1000).Set(0x94, 0xEFFF).Set(0x9C, 0xFFFF); },
         [](const auto& s) {
             // The bias is a signed 13-bit field. 0x1000 is only the sign bit, -4096; 0xEFFF keeps
             // 0x0FFF, which is 4095; 0xFFFF keeps 0x1FFF, which is -1.
             EXPECT_EQ(s.textures[0].lod_bias_raw, -4096);
             EXPECT_EQ(s.textures[1].lod_bias_raw, 4095);
             EXPECT_EQ(s.textures[2].lod_bias_raw, -1);
         }},
        {"attributes 12-15 are fixed whatever 0x202 holds", [](auto& b) { b.Set(0x202, 0x0000FFFF); },
         [](const auto& s) {
             // The low half of 0x202 holds the formats of entries 8 to 11, while the count and the
             // fixed flags sit in the high half, which is zero here. Entries 12 to 15 have no flag
             // of their own and are always reported as fixed.
             EXPECT_EQ(s.attribute_count, 1);
             for (unsigned i = 0; i < 16; ++i) {
                 EXPECT_EQ(s.attributes[i].fixed, i >= 12) << i;
             }
             EXPECT_EQ(s.attributes[8], (WexorPicaVertexAttribute{3, 4, false}));
         }},
        {"undefined texture type and size-less format decode", [](auto& b) { b.Set(0x9B, 0x70000000).Set(0x9E, 15); },
         [](const auto& s) {
             // Texture type 7 and format 15 are passed on as raw enum values instead of being
             // refused, so a switch over either enum needs a path for values without a name.
             EXPECT_EQ(static_cast<int>(s.textures[2].type), 7);
             EXPECT_EQ(static_cast<int>(s.textures[2].format), 15);
             EXPECT_FALSE(s.textures[2].enabled);
         }},
        {"vertex-shader input map across both registers",
         [](auto& b) { b.Set(0x2BB, 0x76543210).Set(0x2BC, 0xFEDCBA98); },
         [](const auto& s) {
             // Eight nibbles per register, lowest first: 0x2BB covers entries 0 to 7 and 0x2BC
             // entries 8 to 15. The two constants are chosen so that nibble i equals i.
             for (unsigned i = 0; i < 16; ++i) {
                 EXPECT_EQ(s.vertex_shader_input_map[i], i);
             }
         }},
        {"geometry stage only for mode 2", [](auto& b) { b.Set(0x229, 0x102); },
         [](const auto& s) { EXPECT_TRUE(s.uses_geometry_shader); }},
        {"geometry stage mode 3", [](auto& b) { b.Set(0x229, 3); },
         [](const auto& s) { EXPECT_FALSE(s.uses_geometry_shader); }},
        {"scissor coordinates keep 10 bits", [](auto& b) { b.Set(0x66, 0xFFFFFFFF).Set(0x65, 1); },
         [](const auto& s) {
             // All 32 bits of 0x66 are set, but x1 and y1 each take 10 of them, so both stop at
             // 1023.
             EXPECT_EQ(s.scissor_mode, WexorPicaScissorMode::Exclude);
             EXPECT_EQ(s.x1, 0x3FF);
             EXPECT_EQ(s.y1, 0x3FF);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaRegisterStateBuilder b;
        c.mutate(b);
        WexorPicaDecodedDrawState decoded;
        std::string error;
        ASSERT_TRUE(DecodeWexorPicaDrawState(b.Packet(), decoded, &error)) << error;
        c.check(decoded);
    }
}

// A run of decodes through one memo must give what each packet gives alone: the same answer, text and state,
// and an untouched output on a refusal. The walk moves the attribute base alone (with bases that push some
// loader or the index past 4 GiB), edits one layout register (offsets near the top, counts of 13 and more,
// the last loader's register), edits the refused fields and any register of the fixed-function blocks,
// repeats packets and returns to earlier ones. The outputs start from one of two full states in turn, so a
// field the memo fails to fill shows.
TEST(PicaDrawStateDecode, DecodesThroughAMemoAsAlone) {
    // The fixed seed makes a failing step repeatable with the same standard library. Another
    // library may map the same random bits to other ranges, which changes the walk and the two
    // totals checked at its end.
    std::mt19937 random(308);
    // Yields 0 to n - 1, so n must be at least 1; with 0 the upper bound would wrap to the full
    // 32-bit range.
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    const auto any = [&] { return static_cast<std::uint32_t>(random()); };
    constexpr std::uint16_t kBase = 0x200;
    constexpr std::uint16_t kFirstLayout = 0x201;
    constexpr std::uint16_t kLastLayout = 0x226;
    // A layout register value: loader offsets mostly small, sometimes at the top of their 28 bits; loader
    // counts mostly valid, sometimes 13-15; attribute formats anything.
    const auto layout_value = [&](std::uint16_t id) -> std::uint32_t {
        // The first two layout registers hold attribute formats (field 3). After them come three
        // registers per loader: offset, component list, then stride and count. For example 0x203
        // gives 0 and 0x204 gives 1, while 0x226 is 35 past 0x203 and gives 2, the count register
        // of loader 11.
        const unsigned field = (id - kFirstLayout) < 2 ? 3 : (id - 0x203) % 3;
        if (field == 0) {
            return below(4) == 0 ? 0x0FFFFFFFu - below(0x200) : below(0x100000);
        }
        if (field == 2) {
            // One value in eight gets a count of 13 to 15, which is refused; the others get 0 to
            // 12. The count belongs in the top four bits.
            const std::uint32_t count = below(8) == 0 ? 13 + below(3) : below(13);
            return (any() & 0x0FFFFFFFu) | count << 28;
        }
        return any();
    };
    const auto base_value = [&]() -> std::uint32_t {
        switch (below(3)) {
            case 0:
                return any();
            case 1:
                // The register holds the address shifted right by 3. This range puts the base
                // within the last 256 MiB, where 28-bit offsets can cross 4 GiB. The default below
                // stays under 0x20000000, where even the largest offset fits.
                return (0xFFFFFFF0u - below(0x10000000)) >> 3;  // near the top: some offsets overflow
            default:
                return below(0x04000000);
        }
    };
    // Registers the other refusals read, with values that are sometimes refused.
    const auto refused_field = [&](WexorPicaDrawPacket& p) {
        switch (below(6)) {
            case 0:
                p.registers[0x227] = any();  // index array
                break;
            case 1:
                p.registers[0x117] = below(8) << 16;  // colour format
                break;
            case 2:
                p.registers[0x040] = below(4);  // cull mode
                break;
            case 3:
                p.registers[0x065] = below(4);  // scissor mode
                break;
            case 4:
                // The low bits pick fragment mode 0 to 3, of which 2 is refused, and bit 8
                // switches blending.
                p.registers[0x100] = below(4) | below(2) << 8;  // fragment mode, blending
                break;
            default:
                // Half the time this is an accepted function (source factors 1, the rest 0), so
                // that the walk can recover after a random value was refused.
                p.registers[0x101] = below(2) == 0 ? 0x01010000u : any();  // blend function
                break;
        }
    };

    // The first is a default state and the second a fully decoded scene. A field that stays
    // unwritten may happen to match one of them, but hardly both.
    std::array<WexorPicaDecodedDrawState, 2> sentinels{};
    ASSERT_TRUE(DecodeWexorPicaDrawState(SceneState().Packet(true), sentinels[1]));

    WexorPicaDrawStateDecodeMemo memo;
    // Starts with three packets, so the pick further down never calls below(0).
    std::vector<WexorPicaDrawPacket> earlier{SceneState().Packet(), SceneState().Packet(true),
                                             PicaRegisterStateBuilder{}.Packet()};
    WexorPicaDrawPacket packet = earlier[0];
    // Empty until the first accepted draw. An empty optional equals no layout, so nothing is
    // counted before then.
    std::optional<std::array<std::uint32_t, kWexorPicaVertexLayoutRegisterCount>> accepted_layout;
    int same_layout_accepted = 0;
    int same_layout_refused = 0;
    for (int step = 0; step < 8000; ++step) {
        // Edits pile up in packet from step to step. The default branch, taken for 8 and 9, is the
        // way back to a kept packet; without it the walk could remain stuck on a draw that one old
        // edit makes the decoder refuse.
        switch (below(10)) {
            case 0:
            case 1:
                packet.registers[kBase] = base_value();
                break;
            case 2: {
                const auto id = static_cast<std::uint16_t>(kFirstLayout + below(kLastLayout - kFirstLayout + 1));
                packet.registers[id] = layout_value(id);
                break;
            }
            case 3:
                packet.registers[kLastLayout] = layout_value(kLastLayout);
                break;
            case 4:
                refused_field(packet);
                break;
            case 5:
                packet.indexed = !packet.indexed;
                packet.registers[below(0x300)] = any();
                break;
            case 6: {
                // The rasterizer and the output-merger blocks.
                const std::uint32_t at = below(0x60);
                // Values below 0x30 land in 0x040 to 0x06F and the rest in 0x100 to 0x12F; 0x35,
                // for instance, becomes 0x105. Small numbers are written half the time because
                // mode fields seldom get a valid value from random bits.
                packet.registers[at < 0x30 ? 0x040 + at : 0x100 + (at - 0x30)] = below(2) == 0 ? below(16) : any();
                break;
            }
            case 7:
                break;  // the same packet again
            default:
                // The current packet is kept one time in four, before the pick, so the pick may
                // return that very packet. Refused packets are kept as well.
                if (below(4) == 0) {
                    earlier.push_back(packet);
                }
                packet = earlier[below(static_cast<std::uint32_t>(earlier.size()))];
                break;
        }
        SCOPED_TRACE(step);
        // Both decodes of a step start from the same state, so they can be compared after a
        // refusal too, when neither may have written anything.
        const WexorPicaDecodedDrawState& sentinel = sentinels[step % 2];
        WexorPicaDecodedDrawState alone = sentinel;
        WexorPicaDecodedDrawState memoized = sentinel;
        std::string alone_error = "stale";
        std::string memoized_error = "stale";
        const bool alone_ok = DecodeWexorPicaDrawState(packet, alone, &alone_error);
        // One call in four passes no error pointer, to cover refusals through the memo where no
        // text is wanted.
        const bool memoized_ok = below(4) == 0 ? DecodeWexorPicaDrawState(packet, memoized, memo, nullptr)
                                               : DecodeWexorPicaDrawState(packet, memoized, memo, &memoized_error);
        if (memoized_error == "stale") {
            memoized_error = alone_error;  // no text was asked for
        }
        ASSERT_EQ(memoized_ok, alone_ok);
        ASSERT_EQ(memoized_error, alone_error);
        ASSERT_TRUE(memoized == alone);
        if (alone_ok) {
            // What the memo keeps of the accepted draw's loaders for its captures.
            std::uint32_t with_data = 0;
            for (unsigned k = 0; k < kWexorPicaVertexLoaderCount; ++k) {
                const WexorPicaVertexLoader& loader = alone.loaders[k];
                // A loader counts as having data only if both its component count and its stride
                // are nonzero. For the scene, loaders 0 and 1 qualify, which gives mask 0b11 and a
                // count of 2.
                with_data |= loader.component_count != 0 && loader.stride != 0 ? std::uint32_t{1} << k : 0;
            }
            // Checked only after an accepted draw; what the memo holds here after a refusal is
            // left open.
            ASSERT_EQ(memo.loaders_with_data, with_data);
            ASSERT_EQ(memo.loaders_with_data_count, std::popcount(with_data));
        }

        std::array<std::uint32_t, kWexorPicaVertexLayoutRegisterCount> layout{};
        std::copy_n(packet.registers.begin() + kFirstLayout, layout.size(), layout.begin());
        // Compared before accepted_layout is updated, so this counts steps whose layout equals
        // that of the last accepted draw before them.
        if (accepted_layout == layout) {
            ++(alone_ok ? same_layout_accepted : same_layout_refused);
        }
        // A refused draw leaves the remembered layout alone, so later steps are still measured
        // against the last one that decoded.
        if (alone_ok) {
            accepted_layout = layout;
        }
    }
    // The walk reaches both sides of the remembered layout: draws it decodes and draws it must still refuse.
    EXPECT_GT(same_layout_accepted, 500);
    // These draws fail with layout registers that were accepted before, for instance because the
    // base moved up and an offset now overflows. A memo that took a known layout as proof of a
    // valid draw would fail in this group.
    EXPECT_GT(same_layout_refused, 200);
}

// Every bit of every register, flipped alone after the memo took a draw, must reach the decode as it reaches
// a decode alone, and the draw before it must decode as before once it comes back.
TEST(PicaDrawStateDecode, EveryRegisterBitReachesADecodeThroughAMemo) {
    // The memo is shared by all flips of one pass, so whatever an earlier flip left in it is
    // carried into the later ones.
    for (const bool indexed : {false, true}) {
        const WexorPicaDrawPacket before = SceneState().Packet(indexed);
        WexorPicaDecodedDrawState expected_before;
        ASSERT_TRUE(DecodeWexorPicaDrawState(before, expected_before));
        WexorPicaDrawStateDecodeMemo memo;
        for (std::uint16_t id = 0; id < kWexorPicaRegisterCount; ++id) {
            for (unsigned bit = 0; bit < 32; ++bit) {
                WexorPicaDrawPacket after = before;
                after.registers[id] ^= 1u << bit;
                WexorPicaDecodedDrawState alone;
                std::string alone_error;
                const bool alone_ok = DecodeWexorPicaDrawState(after, alone, &alone_error);
                WexorPicaDecodedDrawState memoized;
                std::string memoized_error;
                // Puts the memo back on the unflipped draw, so the next packet differs from the
                // remembered one in exactly one bit. A register missing from the memo's comparison
                // would then show as a stale result.
                ASSERT_TRUE(DecodeWexorPicaDrawState(before, memoized, memo));
                ASSERT_EQ(DecodeWexorPicaDrawState(after, memoized, memo, &memoized_error), alone_ok)
                    << std::hex << id << " bit " << std::dec << bit;
                ASSERT_EQ(memoized_error, alone_error);
                // After a refusal the states can't be compared: alone is still a default state,
                // while memoized holds the unflipped draw.
                if (alone_ok) {
                    ASSERT_TRUE(memoized == alone) << std::hex << id << " bit " << std::dec << bit;
                }
                // Runs after refused flips as well, so a refusal that leaves the memo half updated
                // shows up here.
                ASSERT_TRUE(DecodeWexorPicaDrawState(before, memoized, memo));
                ASSERT_TRUE(memoized == expected_before) << std::hex << id << " bit " << std::dec << bit;
            }
        }
    }
}

// An accepted decode writes every field, through the memo's hits and misses alike, so that a caller may decode
// into storage it never set. Two byte patterns stand in for such storage: a field left unwritten keeps its
// pattern, and the two cannot both equal what the field decodes to.
TEST(PicaDrawStateDecode, AnAcceptedDecodeWritesEveryField) {
    // Overwrites the object byte by byte, which works only while the state consists of plain
    // values; a member that owned memory would be destroyed by it. The cast to void pointer avoids
    // the warning some compilers give for memset on a class.
    const auto filled = [](unsigned char byte) {
        WexorPicaDecodedDrawState state;
        std::memset(static_cast<void*>(&state), byte, sizeof(state));
        return state;
    };
    // Both bytes are valid contents for a bool, false and true, so comparing a field that was left
    // unwritten stays well defined. An unwritten 32-bit field would read 0 in one pattern and
    // 0x01010101 in the other.
    const std::array<WexorPicaDecodedDrawState, 2> patterns{filled(0x00), filled(0x01)};
    // First sight, the same draw again, a moved attribute base, a changed texture unit, a changed
    // fixed-function register, a draw unlike the others, and the first again.
    const std::vector<WexorPicaDrawPacket> walk{
        SceneState().Packet(true),
        SceneState().Packet(true),
        SceneState().SetAttributeBase(0x20300000).Packet(true),
        SceneState().SetTexture(0, 128, 64, 0x20400000, 3).Packet(),
        SceneState().SetCullMode(1).Packet(),
        PicaRegisterStateBuilder{}.Packet(),
        SceneState().Packet(true),
    };
    // One memo per pattern, so each sees the whole walk with the same hits and misses. With a
    // shared memo the second pattern would always be decoded as a repeat of the first.
    std::array<WexorPicaDrawStateDecodeMemo, 2> memos{};
    for (std::size_t step = 0; step < walk.size(); ++step) {
        SCOPED_TRACE(step);
        WexorPicaDecodedDrawState expected{};
        ASSERT_TRUE(DecodeWexorPicaDrawState(walk[step], expected));
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            // The plain decode is checked as well, which tells a field that is never written from
            // one that only the memo's shortcut skips.
            WexorPicaDecodedDrawState alone = patterns[p];
            ASSERT_TRUE(DecodeWexorPicaDrawState(walk[step], alone));
            EXPECT_TRUE(alone == expected) << "pattern " << p;
            WexorPicaDecodedDrawState memoized = patterns[p];
            ASSERT_TRUE(DecodeWexorPicaDrawState(walk[step], memoized, memos[p]));
            EXPECT_TRUE(memoized == expected) << "pattern " << p;
        }
    }
}

// The base state meets every condition, and each case changes one of them, either in the state or
// through the mode argument. Gas mode is the one change that keeps the result true.
TEST(PicaDrawStateDecode, FragmentDepthIsRasterDepthOnlyForTheIdentityMapping) {
    WexorPicaDecodedDrawState base;
    base.z_buffering = true;
    base.depth_range = -1.0f;
    base.near_plane = 0.0f;
    struct Case {
        const char* name;
        std::function<void(WexorPicaDecodedDrawState&)> change;
        WexorPicaTevMode mode;
        bool expected;
    };
    // The range has to be exactly -1 and the near plane exactly 0. The float next to -1 and an
    // offset of 1e-7 are both rejected, so a comparison with a tolerance would fail here.
    const Case cases[] = {
        {"identity mapping", [](auto&) {}, WexorPicaTevMode::Specialized, true},
        {"gas mode", [](auto& s) { s.fragment_operation_mode = WexorPicaFragmentOperationMode::Gas; },
         WexorPicaTevMode::Specialized, true},
        {"parametric build", [](auto&) {}, WexorPicaTevMode::Parametric, false},
        {"shadow mode", [](auto& s) { s.fragment_operation_mode = WexorPicaFragmentOperationMode::Shadow; },
         WexorPicaTevMode::Specialized, false},
        {"w-buffering", [](auto& s) { s.z_buffering = false; }, WexorPicaTevMode::Specialized, false},
        {"depth range near -1", [](auto& s) { s.depth_range = std::nextafter(-1.0f, 0.0f); },
         WexorPicaTevMode::Specialized, false},
        {"depth range +1", [](auto& s) { s.depth_range = 1.0f; }, WexorPicaTevMode::Specialized, false},
        {"near plane offset", [](auto& s) { s.near_plane = 1e-7f; }, WexorPicaTevMode::Specialized, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes from adding up.
        WexorPicaDecodedDrawState s = base;
        c.change(s);
        EXPECT_EQ(WexorPicaFragmentDepthIsRasterDepth(s, c.mode), c.expected) << c.name;
    }
}

TEST(PicaDrawStateDecode, DecodeColorScalesEachByte) {
    // The lowest byte comes first, as red, and 255 maps to exactly 1.0. In the second value only
    // red is set, so alpha has to come out as 0 and not default to opaque.
    EXPECT_EQ(DecodeColor(0xFF804000), (std::array<float, 4>{0.0f, 64.0f / 255.0f, 128.0f / 255.0f, 1.0f}));
    EXPECT_EQ(DecodeColor(0x000000FF), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
}

}  // namespace
