#pragma once

// A PICA register state, to be written through a command list or taken as a draw packet directly.
//
// Set replaces a whole register; the named setters below change only their own fields, so several of them
// can share one register, and they take plain numbers so that tests can write values the decoder refuses.
// Fields wider than their register field are cut to it. Registers that were never set stay 0 and are not
// written to a command list.

#include <array>
#include <cstdint>
#include <initializer_list>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaFloatEncoders.h"

namespace wexor::test {

class PicaRegisterStateBuilder {
public:
    PicaRegisterStateBuilder& Set(std::uint16_t id, std::uint32_t value) {
        values_[id] = value;
        set_[id] = true;
        return *this;
    }
    // Replaces `count` bits from bit `low` and keeps the rest of the register.
    PicaRegisterStateBuilder& SetBits(std::uint16_t id, unsigned low, unsigned count, std::uint32_t value);
    PicaRegisterStateBuilder& SetFloat24(std::uint16_t id, float value) { return Set(id, EncodeFloat24(value)); }
    // Two binary16 values in the low and high halves of one register.
    PicaRegisterStateBuilder& SetBinary16Pair(std::uint16_t id, float low, float high) {
        return Set(id, std::uint32_t{EncodeBinary16(low)} | std::uint32_t{EncodeBinary16(high)} << 16);
    }
    PicaRegisterStateBuilder& SetFloat20(std::uint16_t id, float value) { return Set(id, EncodeFloat20(value)); }

    // Vertex input. The base is a physical address, kept to a multiple of 16.
    PicaRegisterStateBuilder& SetAttributeBase(std::uint32_t physical);
    PicaRegisterStateBuilder& SetAttributeCount(unsigned count);  // 1..16
    PicaRegisterStateBuilder& SetAttribute(unsigned index, unsigned type, unsigned component_count, bool fixed);
    // Loader k: offset from the base, bytes per vertex and its component codes (the count is their number).
    PicaRegisterStateBuilder& SetLoader(unsigned k, std::uint32_t offset, unsigned stride,
                                        std::initializer_list<std::uint8_t> components);
    PicaRegisterStateBuilder& SetLoaderComponentCount(unsigned k, unsigned count);
    PicaRegisterStateBuilder& SetIndexArray(std::uint32_t offset, bool sixteen_bit);
    PicaRegisterStateBuilder& SetVertexCount(std::uint32_t count);
    PicaRegisterStateBuilder& SetBaseVertex(std::uint32_t first);
    PicaRegisterStateBuilder& SetTopology(unsigned topology);

    // Vertex shader: entry point, output mask (bit r: output register r is written out), output map On
    // with the semantic codes of components x, y, z, w (5 bits each), the output map total, and the
    // geometry-stage select field (2 runs a geometry shader).
    PicaRegisterStateBuilder& SetVertexShaderEntry(unsigned offset);
    PicaRegisterStateBuilder& SetVertexShaderOutputMask(unsigned mask);
    PicaRegisterStateBuilder& SetOutputMap(unsigned n, std::array<unsigned, 4> codes);
    PicaRegisterStateBuilder& SetOutputMapTotal(unsigned count);
    PicaRegisterStateBuilder& SetGeometryStage(unsigned select);

    // Texture units 0..2. SetTexture also enables the unit.
    PicaRegisterStateBuilder& SetTexture(unsigned unit, unsigned width, unsigned height, std::uint32_t physical,
                                         unsigned format);
    PicaRegisterStateBuilder& SetTextureEnabled(unsigned unit, bool enabled);
    PicaRegisterStateBuilder& SetTextureSampling(unsigned unit, unsigned type, unsigned wrap_s, unsigned wrap_t,
                                                 bool min_linear, bool mag_linear, bool mip_linear);
    // The bias in 1/256 units, as a 13-bit two's complement field.
    PicaRegisterStateBuilder& SetTextureLod(unsigned unit, int bias_raw, unsigned min_level, unsigned max_level);
    PicaRegisterStateBuilder& SetTexture2UsesCoordinate1(bool on);

    // Framebuffer. `flipped` is the decoded sense: the register bit is its opposite.
    PicaRegisterStateBuilder& SetColorBuffer(std::uint32_t physical, unsigned format);
    PicaRegisterStateBuilder& SetDepthBuffer(std::uint32_t physical, unsigned format);
    PicaRegisterStateBuilder& SetFramebufferSize(unsigned width, unsigned height, bool flipped);
    PicaRegisterStateBuilder& SetWritesAllowed(bool color, bool depth_stencil);

    // Viewport and scissor; the floats go in as float24.
    PicaRegisterStateBuilder& SetViewport(float half_width, float half_height, int corner_x, int corner_y);
    PicaRegisterStateBuilder& SetDepthMapping(float depth_range, float near_plane, bool z_buffering);
    PicaRegisterStateBuilder& SetScissor(unsigned mode, unsigned x1, unsigned y1, unsigned x2, unsigned y2);
    PicaRegisterStateBuilder& SetCullMode(unsigned mode);

    // Output merger.
    PicaRegisterStateBuilder& SetFragmentOperationMode(unsigned mode);
    PicaRegisterStateBuilder& SetDepthTest(bool test, unsigned compare, bool write);
    PicaRegisterStateBuilder& SetColorWriteMask(unsigned rgba);
    PicaRegisterStateBuilder& SetStencilTest(bool enabled, unsigned compare, unsigned reference, unsigned compare_mask,
                                             unsigned write_mask);
    PicaRegisterStateBuilder& SetStencilOperations(unsigned fail, unsigned depth_fail, unsigned pass);
    PicaRegisterStateBuilder& SetBlend(bool enabled, unsigned color_equation, unsigned alpha_equation,
                                       unsigned source_color, unsigned destination_color, unsigned source_alpha,
                                       unsigned destination_alpha);
    PicaRegisterStateBuilder& SetBlendConstant(std::uint32_t rgba);
    PicaRegisterStateBuilder& SetLogicOperation(unsigned operation);

    std::uint32_t Value(std::uint16_t id) const { return values_[id]; }

    void AppendTo(PicaCommandListBuilder& list) const;

    // A draw packet of this register state as the front end would hand it over, without a command list:
    // empty shader stages and lighting tables whose content hash is set.
    WexorNativeGame::WexorPicaDrawPacket Packet(bool indexed = false) const;

private:
    std::array<std::uint32_t, 0x300> values_{};
    std::array<bool, 0x300> set_{};
};

}  // namespace wexor::test
