#pragma once

// The combiner cross-checks' verdict: pixel x of an RGBA32F readback against the CPU result of case x,
// both taken as bytes (round(v * 255)). The first mismatches are reported with their case and channel.

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/shaders/PicaTevProgram.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace wexor::test {

inline int CountTevByteMismatches(const vulkan::OffscreenImage& image,
                                  const std::vector<Frelk::RendererDuomar::PicaTevColor>& expected) {
    int mismatches = 0;
    for (std::uint32_t x = 0; x < expected.size(); ++x) {
        for (int c = 0; c < 4; ++c) {
            const long gpu = std::lround(image.Float(x, 0, c) * 255.0f);
            const long cpu = std::lround(expected[x][c] * 255.0f);
            if (gpu != cpu && ++mismatches <= 10) {
                ADD_FAILURE() << "case " << x << " channel " << c << ": GPU " << gpu << ", CPU " << cpu;
            }
        }
    }
    return mismatches;
}

}  // namespace wexor::test
