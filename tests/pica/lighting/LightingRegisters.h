/*
 * Turns lighting settings into register words inside a PicaRegisterStateBuilder that the caller
 * owns. Field setters work out a register and bit position and go through a few private helpers,
 * while positions, spot directions and attenuation write whole words. The writer keeps no register
 * values of its own, so its setters can be mixed with direct writes to the same builder, where the
 * later write to a bit counts. Setters return the writer, which lets a test chain them and then
 * take the finished registers from the builder.
 */
#pragma once

// Named writers of the fragment-lighting registers over the shared register-state builder, for tests:
// each changes only its own field and takes plain numbers, so tests can write what the decoder refuses.

#include <array>
#include <cstdint>

#include "runtime/pica/lighting/PicaLightingLut.h"
#include "runtime/pica/lighting/PicaLightingRegisters.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

namespace lighting_reg = Frelk::Wexor::PicaLightingRegister;

// Holds only a reference to the builder, so a temporary writer is enough for one chain: what it
// wrote stays in the builder after the writer is gone. The builder must outlive the writer.
class LightingRegisters {
public:
    explicit LightingRegisters(PicaRegisterStateBuilder& builder) : b_(builder) {}

    // Register 0x08F bit 0 and register 0x1C6 bit 0.
    LightingRegisters& Enable(bool on) { return Bits(lighting_reg::kEnable, 0, 1, on); }
    // Passing true sets the disable bit and so turns lighting off, even when Enable(true) was
    // called as well.
    LightingRegisters& Disable(bool on) { return Bits(lighting_reg::kDisable, 0, 1, on); }
    // The register stores the count minus one in three bits, so the valid range is 1 to 8: three
    // lights are written as 2, eight as 7.
    LightingRegisters& LightCount(unsigned count) { return Bits(lighting_reg::kLightCount, 0, 3, count - 1); }
    // Slots are four bits apart but only three bits wide: slot 2 occupies bits 8 to 10, and bit 11
    // is left alone.
    LightingRegisters& SlotLight(unsigned slot, unsigned light) {
        return Bits(lighting_reg::kPermutation, 4 * slot, 3, light);
    }

    // Colours as bytes, R, G, B.
    LightingRegisters& Specular0(unsigned n, std::array<unsigned, 3> rgb) {
        return Color(Light(lighting_reg::kLightSpecular0, n), rgb);
    }
    LightingRegisters& Specular1(unsigned n, std::array<unsigned, 3> rgb) {
        return Color(Light(lighting_reg::kLightSpecular1, n), rgb);
    }
    LightingRegisters& Diffuse(unsigned n, std::array<unsigned, 3> rgb) {
        return Color(Light(lighting_reg::kLightDiffuse, n), rgb);
    }
    LightingRegisters& Ambient(unsigned n, std::array<unsigned, 3> rgb) {
        return Color(Light(lighting_reg::kLightAmbient, n), rgb);
    }
    LightingRegisters& GlobalAmbient(std::array<unsigned, 3> rgb) { return Color(lighting_reg::kGlobalAmbient, rgb); }

    // Binary16 fields given raw.
    LightingRegisters& PositionBits(unsigned n, std::uint16_t x, std::uint16_t y, std::uint16_t z) {
        // X fills the low half and y the high half of one word, while z has a word to itself: x
        // 0x3C00 with y 0xBC00 gives 0xBC003C00. Widening before the shift keeps the arithmetic
        // unsigned.
        b_.Set(Light(lighting_reg::kLightPositionXY, n), std::uint32_t{x} | std::uint32_t{y} << 16);
        b_.Set(Light(lighting_reg::kLightPositionZ, n), z);
        return *this;
    }
    // Values pass through binary16, so a test that compares the decoded result exactly should use
    // numbers that format can hold, such as 0.5 or -2.
    LightingRegisters& Position(unsigned n, float x, float y, float z) {
        return PositionBits(n, EncodeBinary16(x), EncodeBinary16(y), EncodeBinary16(z));
    }
    // 13-bit two's complement fields given raw.
    LightingRegisters& SpotBits(unsigned n, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        // The masks keep a wide or sign-extended value from spilling into its neighbour. X 0x1000
        // and y 0x0FFF are stored as 0x0FFF1000.
        b_.Set(Light(lighting_reg::kLightSpotDirectionXY, n), (x & 0x1FFFu) | (y & 0x1FFFu) << 16);
        b_.Set(Light(lighting_reg::kLightSpotDirectionZ, n), z & 0x1FFFu);
        return *this;
    }
    // 20-bit floats given raw.
    LightingRegisters& AttenuationBits(unsigned n, std::uint32_t bias, std::uint32_t scale) {
        // Both words are written unmasked, unlike the spot fields, so a test can also fill the
        // bits above the 20-bit float and check that the decoder ignores them.
        b_.Set(Light(lighting_reg::kLightAttenuationBias, n), bias);
        b_.Set(Light(lighting_reg::kLightAttenuationScale, n), scale);
        return *this;
    }
    LightingRegisters& Attenuation(unsigned n, float bias, float scale) {
        return AttenuationBits(n, EncodeFloat20(bias), EncodeFloat20(scale));
    }
    // Bits 0 directional, 1 two-sided diffuse, 2 geometric factor 0, 3 geometric factor 1.
    LightingRegisters& LightConfig(unsigned n, unsigned bits) {
        // The four switches are written together, so a second call replaces the first instead of
        // adding to it: 0b1010 followed by 1 leaves only the directional bit set.
        return Bits(Light(lighting_reg::kLightConfig, n), 0, 4, bits);
    }

    LightingRegisters& Configuration(unsigned value) {
        return Bits(lighting_reg::kConfig0, lighting_reg::kConfig0Configuration, 4, value);
    }
    LightingRegisters& FresnelSelector(unsigned value) {
        return Bits(lighting_reg::kConfig0, lighting_reg::kConfig0FresnelSelector, 2, value);
    }
    LightingRegisters& BumpMode(unsigned mode, unsigned unit) {
        Bits(lighting_reg::kConfig0, lighting_reg::kConfig0BumpMode, 2, mode);
        return Bits(lighting_reg::kConfig0, lighting_reg::kConfig0BumpTextureUnit, 2, unit);
    }
    // The unit is written even when the factor is switched off, so tests can combine a disabled
    // factor with any unit.
    LightingRegisters& ShadowFactor(bool on, unsigned unit) {
        Bits(lighting_reg::kConfig0, lighting_reg::kConfig0ShadowFactor, 1, on);
        return Bits(lighting_reg::kConfig0, lighting_reg::kConfig0ShadowTextureUnit, 2, unit);
    }
    LightingRegisters& Config0Bit(unsigned bit, bool on) { return Bits(lighting_reg::kConfig0, bit, 1, on); }

    // Configuration word 1: the lookup inputs' switches and the per-light ones (set means off).
    LightingRegisters& InputOff(Frelk::Wexor::PicaLightingLutSampler sampler, bool off) {
        // The switch position comes from the sampler table instead of the enum value, so this
        // follows the table's layout. The bit means off: InputOff(sampler, false) is what turns an
        // input on.
        const auto& info = Frelk::Wexor::kPicaLightingLutSamplers[static_cast<int>(sampler)];
        return Bits(lighting_reg::kConfig1, static_cast<unsigned>(info.disable_bit), 1, off);
    }
    // Here and in the two setters below, n is the light's own number, not the slot that selects it
    // through SlotLight.
    LightingRegisters& ShadowOff(unsigned n, bool off) {
        return Bits(lighting_reg::kConfig1, lighting_reg::kConfig1ShadowDisabled + n, 1, off);
    }
    LightingRegisters& SpotOff(unsigned n, bool off) {
        return Bits(lighting_reg::kConfig1, lighting_reg::kConfig1SpotDisabled + n, 1, off);
    }
    LightingRegisters& DistanceOff(unsigned n, bool off) {
        return Bits(lighting_reg::kConfig1, lighting_reg::kConfig1DistanceAttenuationDisabled + n, 1, off);
    }
    // Every lookup input and every light's spot and distance attenuation off: lighting that reads no table.
    LightingRegisters& AllTablesOff() {
        // Call this before switching single inputs back on, since it sets three whole groups of
        // eight bits and would undo earlier InputOff, SpotOff or DistanceOff calls made with
        // false.
        b_.SetBits(lighting_reg::kConfig1, 16, 8, 0xFF);
        b_.SetBits(lighting_reg::kConfig1, lighting_reg::kConfig1SpotDisabled, 8, 0xFF);
        b_.SetBits(lighting_reg::kConfig1, lighting_reg::kConfig1DistanceAttenuationDisabled, 8, 0xFF);
        return *this;
    }

    // Lookup input k (sampler order): selector, absolute value, scale code.
    LightingRegisters& Input(Frelk::Wexor::PicaLightingLutSampler sampler, unsigned selector, bool absolute,
                             unsigned scale_code) {
        // Each input has a four-bit group at the same place in three registers. For RR, k is 6:
        // the selector and the scale code use bits 24 to 26 of their registers, and the absolute
        // switch uses bit 25.
        const unsigned k = static_cast<unsigned>(sampler);
        Bits(lighting_reg::kLutSelector, 4 * k, 3, selector);
        // The register bit means absolute value off, hence the negation: a zero register takes the
        // absolute value.
        Bits(lighting_reg::kLutAbsoluteOff, 4 * k + 1, 1, !absolute);
        return Bits(lighting_reg::kLutScale, 4 * k, 3, scale_code);
    }

private:
    // Per-light registers repeat at a fixed stride, so light n's copy lies n strides past light
    // 0's. N is not checked and must be 0 to 7, or the address leaves the light blocks. The cast
    // undoes the promotion to a wider integer.
    static std::uint16_t Light(std::uint16_t first, unsigned n) {
        return static_cast<std::uint16_t>(first + lighting_reg::kLightStride * n);
    }
    LightingRegisters& Bits(std::uint16_t id, unsigned low, unsigned count, std::uint32_t value) {
        b_.SetBits(id, low, count, value);
        return *this;
    }
    // Each channel is eight bits wide but starts ten bits after the next lower one: blue at 0,
    // green at 10, red at 20. {255, 128, 0} becomes 0x0FF20000. The gap bits are written as zero,
    // so a test that wants them set must do so after this call.
    LightingRegisters& Color(std::uint16_t id, std::array<unsigned, 3> rgb) {
        b_.Set(id, (rgb[0] & 0xFFu) << 20 | (rgb[1] & 0xFFu) << 10 | (rgb[2] & 0xFFu));
        return *this;
    }

    PicaRegisterStateBuilder& b_;
};

}  // namespace wexor::test
