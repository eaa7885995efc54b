#pragma once

// Seeded random combiner settings for the cross-checks: register files every combiner path accepts, and
// inputs on the byte grid exactly as the combiners' rounding writes bytes.

#include <cstdint>
#include <random>
#include <span>

#include "runtime/pica/shaders/PicaTevProgram.h"
#include "tests/pica/shaders/TevStageWords.h"

namespace wexor::test {

class TevRandom {
public:
    explicit TevRandom(std::uint32_t seed) : random_(seed) {}

    std::uint32_t Pick(std::uint32_t count) {
        return std::uniform_int_distribution<std::uint32_t>(0, count - 1)(random_);
    }
    std::uint32_t Word() { return static_cast<std::uint32_t>(random_()); }

    // Six supported stages, with junk in the bits no field uses, and random buffer-update bits.
    void WriteSupportedStages(std::span<std::uint32_t> registers) {
        static constexpr std::uint32_t kSources[] = {0, 1, 2, 3, 4, 5, 6, 13, 14, 15};
        static constexpr std::uint32_t kColorModifiers[] = {0, 1, 2, 3, 4, 5, 8, 9, 12, 13};
        static constexpr std::uint32_t kAlphaOperations[] = {0, 1, 2, 3, 4, 5, 8, 9};
        for (int stage = 0; stage < 6; ++stage) {
            TevStageWords words;
            words.sources = TevSources(kSources[Pick(10)], kSources[Pick(10)], kSources[Pick(10)], kSources[Pick(10)],
                                       kSources[Pick(10)], kSources[Pick(10)]) |
                            (Word() & 0xF000F000u);
            words.modifiers = TevModifiers(kColorModifiers[Pick(10)], kColorModifiers[Pick(10)],
                                           kColorModifiers[Pick(10)], Pick(8), Pick(8), Pick(8)) |
                              (Word() & 0xFF888000u);
            words.operations = TevPair(Pick(10), kAlphaOperations[Pick(8)]) | (Word() & 0xFFF0FFF0u);
            words.scales = TevPair(Pick(4), Pick(4)) | (Word() & 0xFFFCFFFCu);
            WriteTevStage(registers, stage, words);
        }
        registers[kTevBufferUpdateRegister] = Word();
    }

    // Bytes as k times the float nearest 1/255, the form the combiners' rounding produces, so that
    // rounding an input (the primary colour) gives back the same float.
    Frelk::RendererDuomar::PicaTevInputs Inputs() {
        Frelk::RendererDuomar::PicaTevInputs inputs;
        auto fill = [&](Frelk::RendererDuomar::PicaTevColor& color) {
            for (float& channel : color)
                channel = static_cast<float>(Pick(256)) * (1.0f / 255.0f);
        };
        fill(inputs.primary);
        fill(inputs.primary_fragment);
        fill(inputs.secondary_fragment);
        for (auto& texture : inputs.textures)
            fill(texture);
        for (auto& constant : inputs.constants)
            fill(constant);
        fill(inputs.buffer_color);
        return inputs;
    }

private:
    std::mt19937 random_;
};

}  // namespace wexor::test
