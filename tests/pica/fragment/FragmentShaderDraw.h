#pragma once

// A draw for the fragment-shader generator tests: a register state named by field (plain numbers, so
// that refused values can be written) whose decoded state is derived from the same registers, as the
// submission queue derives it, and the generator called over it in a chosen mode and purpose.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/lighting/LightingRegisters.h"
#include "tests/pica/shaders/TevStageWords.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

struct FragmentShaderBuild {
    bool ok = false;
    std::string error;
    std::unique_ptr<WexorNativeGame::WexorPicaGeneratedFragmentShader> shader =
        std::make_unique<WexorNativeGame::WexorPicaGeneratedFragmentShader>();
};

// The uniform record as the renderer packs it into the block: bytes 0-115 as they are, then depth_scale, depth_offset
// and w_buffering, then record bytes 116-2099, then from 2112 on the record again.
inline std::vector<std::byte> PackFragmentUniformBlock(const WexorNativeGame::WexorPicaFragmentUniformState& record,
                                                       float depth_scale, float depth_offset) {
    std::vector<std::byte> block(sizeof(record));
    const auto* bytes = reinterpret_cast<const std::byte*>(&record);
    std::memcpy(block.data(), bytes, 116);
    std::memcpy(block.data() + 116, &depth_scale, 4);
    std::memcpy(block.data() + 120, &depth_offset, 4);
    const std::int32_t w_buffering = 0;
    std::memcpy(block.data() + 124, &w_buffering, 4);
    std::memcpy(block.data() + 128, bytes + 116, 2100 - 116);
    std::memcpy(block.data() + 2112, bytes + 2112, sizeof(record) - 2112);
    return block;
}

class FragmentShaderDraw {
public:
    // Over `registers` (for instance a lighting state), with a 16 x 16 RGBA8 target and a 24-bit depth
    // buffer, as a real draw has.
    explicit FragmentShaderDraw(PicaRegisterStateBuilder registers = {}) : registers_(std::move(registers)) {
        registers_.SetColorBuffer(0x18000000, 0).SetDepthBuffer(0x18100000, 3).SetFramebufferSize(16, 16, false);
    }

    PicaRegisterStateBuilder& Registers() { return registers_; }
    LightingRegisters Lighting() { return LightingRegisters(registers_); }

    FragmentShaderDraw& Stage(int stage, const TevStageWords& words) {
        const std::uint32_t base = kTevStageBases[stage];
        registers_.Set(base, words.sources).Set(base + 1, words.modifiers).Set(base + 2, words.operations);
        registers_.Set(base + 4, words.scales);
        return *this;
    }
    // Every stage passes the previous one through, so that stage 0 alone decides the colour.
    FragmentShaderDraw& OnlyStage0(const TevStageWords& words) {
        Stage(0, words);
        for (int stage = 1; stage < 6; ++stage)
            Stage(stage, kTevPassThrough);
        return *this;
    }
    FragmentShaderDraw& Texture(unsigned unit, bool enabled) {
        registers_.SetTextureEnabled(unit, enabled);
        return *this;
    }
    // Register 0x083 bits 28-30.
    FragmentShaderDraw& Texture0Type(unsigned type) {
        registers_.SetBits(0x083, 28, 3, type);
        return *this;
    }
    FragmentShaderDraw& ProceduralTexture(bool enabled) {
        registers_.SetBits(0x080, 10, 1, enabled ? 1 : 0);
        return *this;
    }
    FragmentShaderDraw& Fog(unsigned mode, bool flip) {
        registers_.SetBits(0x0E0, 0, 3, mode).SetBits(0x0E0, 16, 1, flip ? 1 : 0);
        return *this;
    }
    FragmentShaderDraw& AlphaTest(bool enabled, unsigned function, unsigned reference) {
        registers_.SetBits(0x104, 0, 1, enabled ? 1 : 0).SetBits(0x104, 4, 3, function).SetBits(0x104, 8, 8, reference);
        return *this;
    }
    FragmentShaderDraw& ShadowOutput() {
        registers_.SetFragmentOperationMode(3);
        return *this;
    }
    // Depth range -1 and near plane 0 from z: the raster depth, which a specialised shader need not write.
    FragmentShaderDraw& RasterDepth() {
        registers_.SetDepthMapping(-1.0f, 0.0f, true);
        return *this;
    }

    WexorNativeGame::WexorPicaDrawPacket Packet() const { return registers_.Packet(); }

    FragmentShaderBuild Generate(WexorNativeGame::WexorPicaTevMode mode,
                                 WexorNativeGame::WexorPicaShaderBuildPurpose purpose =
                                     WexorNativeGame::WexorPicaShaderBuildPurpose::Draw) const {
        const auto packet = std::make_unique<WexorNativeGame::WexorPicaDrawPacket>(Packet());
        return GenerateFrom(*packet, mode, purpose);
    }

    static FragmentShaderBuild GenerateFrom(const WexorNativeGame::WexorPicaDrawPacket& packet,
                                            WexorNativeGame::WexorPicaTevMode mode,
                                            WexorNativeGame::WexorPicaShaderBuildPurpose purpose) {
        FragmentShaderBuild build;
        WexorNativeGame::WexorPicaDecodedDrawState decoded;
        std::string decode_error;
        if (!WexorNativeGame::DecodeWexorPicaDrawState(packet, decoded, &decode_error)) {
            ADD_FAILURE() << "the draw does not decode: " << decode_error;
            return build;
        }
        build.ok = WexorNativeGame::GenerateWexorPicaFragmentShader(packet, decoded, *build.shader, &build.error,
                                                                    purpose, mode);
        return build;
    }

private:
    PicaRegisterStateBuilder registers_;
};

}  // namespace wexor::test
