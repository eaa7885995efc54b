// The register-state builder: field setters, command-list bursts and draw packets.

#include "tests/pica/support/PicaRegisterStateBuilder.h"

#include <memory>
#include <vector>

#include "runtime/pica/decoding/WexorPicaRegisters.h"

namespace wexor::test {

namespace {

namespace Reg = WexorNativeGame::WexorPicaRegister;

// Each loader has its own block of registers; `first` names the register in loader 0's block.
std::uint16_t LoaderRegister(std::uint16_t first, unsigned k) {
    return static_cast<std::uint16_t>(first + Reg::kLoaderStride * k);
}

}  // namespace

// Replaces one field and keeps the register's other bits, so setters that share a register can be
// called in any order. Value bits beyond the field are dropped: 5 in a two-bit field is stored as
// 1.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetBits(std::uint16_t id, unsigned low, unsigned count,
                                                            std::uint32_t value) {
    // Shifting a 32-bit value by 32 is undefined, so a full-width field gets its mask directly.
    const std::uint32_t field = count >= 32 ? ~0u : (1u << count) - 1u;
    return Set(id, (values_[id] & ~(field << low)) | ((value & field) << low));
}

// The register counts in 8-byte units with bit 0 cleared, so the base moves in 16-byte steps:
// 0x20000018 is stored as 0x04000002, which stands for 0x20000010.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetAttributeBase(std::uint32_t physical) {
    return Set(Reg::kAttributeBase, (physical >> 3) & ~1u);
}

// Stored minus one in four bits, so 1 to 16 can be expressed; 0 would wrap to 16.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetAttributeCount(unsigned count) {
    return SetBits(Reg::kAttributeFormatHigh, 28, 4, count - 1);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetAttribute(unsigned index, unsigned type,
                                                                 unsigned component_count, bool fixed) {
    // The type takes the low two bits and the component count minus one the high two: type 3 with
    // 4 components is 0xF.
    const std::uint32_t nibble = (type & 3) | ((component_count - 1) & 3) << 2;
    if (index < 8) {
        SetBits(Reg::kAttributeFormatLow, 4 * index, 4, nibble);
    } else {
        SetBits(Reg::kAttributeFormatHigh, 4 * (index - 8), 4, nibble);
    }
    // The fixed flags sit at bits 16 to 27, one per attribute; from bit 28 on the register holds
    // the count of SetAttributeCount, so an index of 12 or more gets no flag.
    return index < 12 ? SetBits(Reg::kAttributeFormatHigh, 16 + index, 1, fixed) : *this;
}

// Packs one 4-bit code per component, the first in the lowest bits, so {0, 1, 2} becomes 0x210.
// Eight codes fit the low register and four more the low half of the high one, which also holds
// the stride and the count. The low register is replaced whole, so nothing of an earlier, longer
// list remains.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetLoader(unsigned k, std::uint32_t offset, unsigned stride,
                                                              std::initializer_list<std::uint8_t> components) {
    SetBits(LoaderRegister(Reg::kLoaderOffset, k), 0, 28, offset);
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    unsigned c = 0;
    for (std::uint8_t code : components) {
        if (c < 8) {
            low |= std::uint32_t{code & 0xFu} << (4 * c);
        } else {
            high |= std::uint32_t{code & 0xFu} << (4 * (c - 8));
        }
        ++c;
    }
    Set(LoaderRegister(Reg::kLoaderComponentsLow, k), low);
    SetBits(LoaderRegister(Reg::kLoaderComponentsHigh, k), 0, 16, high);
    SetBits(LoaderRegister(Reg::kLoaderComponentsHigh, k), 16, 8, stride);
    return SetLoaderComponentCount(k, static_cast<unsigned>(components.size()));
}

// Overrides only the count. Called after SetLoader, it can make the count disagree with the codes;
// called before, it is overwritten.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetLoaderComponentCount(unsigned k, unsigned count) {
    return SetBits(LoaderRegister(Reg::kLoaderComponentsHigh, k), 28, 4, count);
}

// The offset keeps 28 bits and bit 31 selects 16-bit indices: offset 0x1000 becomes 0x80001000
// with them and 0x00001000 without.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetIndexArray(std::uint32_t offset, bool sixteen_bit) {
    return Set(Reg::kIndexArray, (offset & 0x0FFFFFFFu) | (sixteen_bit ? 0x80000000u : 0u));
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetVertexCount(std::uint32_t count) {
    return Set(Reg::kVertexCount, count);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetBaseVertex(std::uint32_t first) {
    return Set(Reg::kBaseVertex, first);
}

// Changes two bits only; the rest of the primitive configuration stays.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetTopology(unsigned topology) {
    return SetBits(Reg::kPrimitiveConfig, 8, 2, topology);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetVertexShaderEntry(unsigned offset) {
    return SetBits(Reg::kVertexShaderEntry, 0, 16, offset);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetVertexShaderOutputMask(unsigned mask) {
    return SetBits(Reg::kVertexShaderOutputMask, 0, 16, mask);
}

// Each component has a byte of its own, of which five bits are written: codes {0, 1, 2, 3} give
// 0x03020100 in a register that was zero.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetOutputMap(unsigned n, std::array<unsigned, 4> codes) {
    for (unsigned component = 0; component < 4; ++component) {
        SetBits(static_cast<std::uint16_t>(Reg::kOutputMapFirst + n), 8 * component, 5, codes[component]);
    }
    return *this;
}

// Three bits wide, so a count of 8 would be stored as 0.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetOutputMapTotal(unsigned count) {
    return SetBits(Reg::kOutputMapTotal, 0, 3, count);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetGeometryStage(unsigned select) {
    return SetBits(Reg::kGeometryStageSelect, 0, 2, select);
}

// Width goes in the upper half of the size register and height in the lower, so 64x32 is
// 0x00400020. The address is stored divided by 8, which drops its low three bits. The unit is also
// switched on, so a test that wants it described but off calls SetTextureEnabled afterwards.
// Sampling and level settings are not touched.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetTexture(unsigned unit, unsigned width, unsigned height,
                                                               std::uint32_t physical, unsigned format) {
    SetBits(Reg::kTextureSize[unit], 16, 11, width);
    SetBits(Reg::kTextureSize[unit], 0, 11, height);
    SetBits(Reg::kTextureAddress[unit], 0, 28, physical >> 3);
    SetBits(Reg::kTextureFormat[unit], 0, 4, format);
    return SetTextureEnabled(unit, true);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetTextureEnabled(unsigned unit, bool enabled) {
    return SetBits(Reg::kTextureUnitConfig, unit, 1, enabled);
}

// Writes only the named fields of the parameter register, so its other bits survive repeated
// calls.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetTextureSampling(unsigned unit, unsigned type, unsigned wrap_s,
                                                                       unsigned wrap_t, bool min_linear,
                                                                       bool mag_linear, bool mip_linear) {
    const std::uint16_t id = Reg::kTextureParameters[unit];
    SetBits(id, 28, 3, type);
    SetBits(id, 12, 3, wrap_s);
    SetBits(id, 8, 3, wrap_t);
    SetBits(id, 2, 1, min_linear);
    SetBits(id, 1, 1, mag_linear);
    return SetBits(id, 24, 1, mip_linear);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetTextureLod(unsigned unit, int bias_raw, unsigned min_level,
                                                                  unsigned max_level) {
    const std::uint16_t id = Reg::kTextureLod[unit];
    // A negative bias becomes 13-bit two's complement through the cast and the field mask: -256 is
    // stored as 0x1F00.
    SetBits(id, 0, 13, static_cast<std::uint32_t>(bias_raw));
    SetBits(id, 24, 4, min_level);
    return SetBits(id, 16, 4, max_level);
}

// Bit 13 of the register that also holds the per-unit enable bits, so neither setter disturbs the
// other.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetTexture2UsesCoordinate1(bool on) {
    return SetBits(Reg::kTextureUnitConfig, 13, 1, on);
}

// The address is stored in 8-byte units: 0x18000000 becomes 0x03000000.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetColorBuffer(std::uint32_t physical, unsigned format) {
    SetBits(Reg::kColorBufferAddress, 0, 28, physical >> 3);
    return SetBits(Reg::kColorBufferFormat, 16, 3, format);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetDepthBuffer(std::uint32_t physical, unsigned format) {
    SetBits(Reg::kDepthBufferAddress, 0, 28, physical >> 3);
    return SetBits(Reg::kDepthBufferFormat, 0, 2, format);
}

// Height is stored minus one but width is not, and the flip bit is inverted. From a zero register,
// 16x16 unflipped gives 0x0100F010. A height of 0 would wrap to 1024.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetFramebufferSize(unsigned width, unsigned height, bool flipped) {
    SetBits(Reg::kFramebufferSize, 0, 11, width);
    SetBits(Reg::kFramebufferSize, 12, 10, height - 1);
    return SetBits(Reg::kFramebufferSize, 24, 1, !flipped);
}

// Overwrites both registers whole. These are separate from the write masks that SetDepthTest and
// SetColorWriteMask change.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetWritesAllowed(bool color, bool depth_stencil) {
    Set(Reg::kColorWritesAllowed, color ? 0xFu : 0u);
    return Set(Reg::kDepthStencilWritesAllowed, depth_stencil ? 0x3u : 0u);
}

// Takes half the width and height, as float24. The corners are cut to ten bits, so a negative one
// is kept as two's complement: -1 becomes 0x3FF.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetViewport(float half_width, float half_height, int corner_x,
                                                                int corner_y) {
    SetFloat24(Reg::kViewportHalfWidth, half_width);
    SetFloat24(Reg::kViewportHalfHeight, half_height);
    SetBits(Reg::kViewportCorner, 0, 10, static_cast<std::uint32_t>(corner_x));
    return SetBits(Reg::kViewportCorner, 16, 10, static_cast<std::uint32_t>(corner_y));
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetDepthMapping(float depth_range, float near_plane,
                                                                    bool z_buffering) {
    SetFloat24(Reg::kDepthRange, depth_range);
    SetFloat24(Reg::kDepthNearPlane, near_plane);
    return SetBits(Reg::kDepthFromZ, 0, 1, z_buffering);
}

// Each corner packs x low and y high, ten bits each: (16, 32) is 0x00200010.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetScissor(unsigned mode, unsigned x1, unsigned y1, unsigned x2,
                                                               unsigned y2) {
    SetBits(Reg::kScissorMode, 0, 2, mode);
    Set(Reg::kScissorFirstCorner, (x1 & 0x3FFu) | (y1 & 0x3FFu) << 16);
    return Set(Reg::kScissorSecondCorner, (x2 & 0x3FFu) | (y2 & 0x3FFu) << 16);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetCullMode(unsigned mode) {
    return SetBits(Reg::kCullMode, 0, 2, mode);
}

// Bits 0 and 1 only; bit 8 of the same register is the blend switch that SetBlend writes.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetFragmentOperationMode(unsigned mode) {
    return SetBits(Reg::kFragmentOperation, 0, 2, mode);
}

// Leaves bits 8 to 11 alone, which belong to SetColorWriteMask, so the two can be called in either
// order.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetDepthTest(bool test, unsigned compare, bool write) {
    SetBits(Reg::kDepthColorMask, 0, 1, test);
    SetBits(Reg::kDepthColorMask, 4, 3, compare);
    return SetBits(Reg::kDepthColorMask, 12, 1, write);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetColorWriteMask(unsigned rgba) {
    return SetBits(Reg::kDepthColorMask, 8, 4, rgba);
}

// Replaces the whole register, so every call has to give all fields. The write mask is the last
// argument but lies below the reference: enabled, compare 1, reference 0x80 and both masks 0xFF
// give 0xFF80FF11.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetStencilTest(bool enabled, unsigned compare, unsigned reference,
                                                                   unsigned compare_mask, unsigned write_mask) {
    return Set(Reg::kStencilTest, std::uint32_t{enabled} | (compare & 7u) << 4 | (write_mask & 0xFFu) << 8 |
                                      (reference & 0xFFu) << 16 | (compare_mask & 0xFFu) << 24);
}

// Operations sit four bits apart, three bits each: 0, 1 and 2 give 0x210.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetStencilOperations(unsigned fail, unsigned depth_fail,
                                                                         unsigned pass) {
    return Set(Reg::kStencilOperations, (fail & 7u) | (depth_fail & 7u) << 4 | (pass & 7u) << 8);
}

// The equations and factors are written even when blending is off, so the enable bit alone does
// not clear them. Equations 0, source factors 1 and destination factors 0 give 0x01010000.
PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetBlend(bool enabled, unsigned color_equation,
                                                             unsigned alpha_equation, unsigned source_color,
                                                             unsigned destination_color, unsigned source_alpha,
                                                             unsigned destination_alpha) {
    SetBits(Reg::kFragmentOperation, 8, 1, enabled);
    return Set(Reg::kBlendFunction, (color_equation & 7u) | (alpha_equation & 7u) << 8 | (source_color & 0xFu) << 16 |
                                        (destination_color & 0xFu) << 20 | (source_alpha & 0xFu) << 24 |
                                        (destination_alpha & 0xFu) << 28);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetBlendConstant(std::uint32_t rgba) {
    return Set(Reg::kBlendConstant, rgba);
}

PicaRegisterStateBuilder& PicaRegisterStateBuilder::SetLogicOperation(unsigned operation) {
    return SetBits(Reg::kLogicOperation, 0, 4, operation);
}

// Emits only registers that were set, in ascending id order whatever the order of the setter
// calls, and joins neighbours into one burst. Setting 0x80, 0x81 and 0x83 gives two commands: one
// with two values and one with a single value.
void PicaRegisterStateBuilder::AppendTo(PicaCommandListBuilder& list) const {
    std::size_t id = 0;
    while (id < values_.size()) {
        if (!set_[id]) {
            ++id;
            continue;
        }
        std::vector<std::uint32_t> run;
        const std::size_t first = id;
        // A command carries at most 256 parameters.
        while (id < values_.size() && set_[id] && run.size() < 256) {
            run.push_back(values_[id]);
            ++id;
        }
        // The run has at least one value here, because its first register was found set. The
        // consecutive flag makes each further value go to the next id.
        list.Burst(static_cast<std::uint16_t>(first), run, true);
    }
}

// Copies the entire register array, including registers no setter touched, which AppendTo leaves
// out.
WexorNativeGame::WexorPicaDrawPacket PicaRegisterStateBuilder::Packet(bool indexed) const {
    WexorNativeGame::WexorPicaDrawPacket packet;
    packet.indexed = indexed;
    packet.registers = values_;
    auto luts = std::make_shared<WexorNativeGame::WexorPicaLightingLutState>();
    // The hash is taken from the final table contents before the flag declares it valid; code that
    // changes the tables afterwards has to compute it again. Each packet gets its own table state,
    // so packets from one builder do not share it.
    luts->content_hash = WexorNativeGame::ComputeWexorPicaLightingLutContentHash(*luts);
    luts->content_hash_valid = true;
    packet.lighting_luts = std::move(luts);
    return packet;
}

}  // namespace wexor::test
