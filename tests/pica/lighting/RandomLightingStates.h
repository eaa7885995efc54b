#pragma once

// Seeded random fragment-lighting states for the GPU cross-checks: every field in its valid range, values
// that keep every vector away from zero length, and lookup tables that are continuous (each entry's
// difference leads to the next entry's value), so that inputs a rounding apart look up values a rounding
// apart.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include "runtime/pica/lighting/PicaLightingLut.h"
#include "tests/pica/lighting/LightingRegisters.h"
#include "tests/pica/lighting/LightingTestShader.h"

namespace wexor::test {

class LightingRandom {
public:
    explicit LightingRandom(std::uint32_t seed) : random_(seed) {}

    unsigned Pick(unsigned count) { return std::uniform_int_distribution<unsigned>(0, count - 1)(random_); }
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }
    bool Coin() { return Pick(2) == 1; }

    // Lighting registers of a random state; about one in five reads no table.
    PicaRegisterStateBuilder Registers() {
        static constexpr unsigned kConfigurations[] = {0, 1, 2, 3, 4, 5, 6, 8};
        PicaRegisterStateBuilder builder;
        LightingRegisters r(builder);
        // Mostly few lights (a shader's cost grows with them), sometimes all eight.
        r.Enable(true).LightCount(Pick(6) == 0 ? 8 : 1 + Pick(4)).Configuration(kConfigurations[Pick(8)]);
        r.FresnelSelector(Pick(4)).BumpMode(Pick(3), Pick(3)).ShadowFactor(Coin(), Pick(3));
        for (unsigned bit : {16u, 17u, 18u, 19u, 27u, 30u})
            r.Config0Bit(bit, Coin());
        builder.Set(lighting_reg::kConfig1, static_cast<std::uint32_t>(random_()));
        if (Pick(5) == 0) r.AllTablesOff();
        for (unsigned slot = 0; slot < 8; ++slot)
            r.SlotLight(slot, Pick(8));
        for (unsigned n = 0; n < 8; ++n) {
            r.Specular0(n, Color()).Specular1(n, Color()).Diffuse(n, Color()).Ambient(n, Color());
            r.Position(n, Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(0.25f, 1.5f));
            r.SpotBits(n, Pick(0x2000), Pick(0x2000), Pick(0x2000)).LightConfig(n, Pick(16));
            r.Attenuation(n, Uniform(-0.5f, 0.5f), Uniform(0.0f, 2.0f));
        }
        for (unsigned k = 0; k < Frelk::Wexor::kPicaLightingLutSamplerCount; ++k)
            r.Input(static_cast<Frelk::Wexor::PicaLightingLutSampler>(k), Pick(8), Coin(), Pick(8));
        r.GlobalAmbient(Color());
        return builder;
    }

    // 24 continuous tables: a sine wave of random phase and frequency per table.
    std::shared_ptr<WexorNativeGame::WexorPicaLightingLutState> Tables() {
        auto tables = std::make_shared<WexorNativeGame::WexorPicaLightingLutState>();
        for (unsigned t = 0; t < 24; ++t) {
            const float phase = Uniform(0.0f, 6.28f);
            const float frequency = Uniform(0.5f, 3.0f);
            auto value = [&](unsigned e) {
                return static_cast<int>(std::lround(4095.0 * (0.5 + 0.5 * std::sin(phase + frequency * e / 40.0))));
            };
            for (unsigned e = 0; e < 256; ++e) {
                const int difference =
                    e == 255 ? 0 : static_cast<int>(std::lround((value(e + 1) - value(e)) * 2047.0 / 4095.0));
                tables->lut_words[t * 256 + e] = static_cast<std::uint32_t>(value(e)) |
                                                 static_cast<std::uint32_t>(std::abs(difference)) << 12 |
                                                 (difference < 0 ? 0x800000u : 0u);
            }
        }
        tables->content_hash = WexorNativeGame::ComputeWexorPicaLightingLutContentHash(*tables);
        tables->content_hash_valid = true;
        return tables;
    }

    // A pixel's quaternion, view and samples; the view at least half a unit long.
    void PixelInputs(LightingCase& c) {
        c.normquat = {Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(0.5f, 1.0f)};
        c.view = {Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(0.5f, 2.0f), 0.0f};
        c.bump = {Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f)};
        c.shadow = {Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f), Uniform(0.0f, 1.0f)};
    }

private:
    std::array<unsigned, 3> Color() { return {Pick(256), Pick(256), Pick(256)}; }

    std::mt19937 random_;
};

}  // namespace wexor::test
