/*
 * Builds a synthetic frame in row-major order, with one depth, three normal, four raw and two
 * motion values per pixel. Constant data is filled in bulk first, and the loop then writes the
 * normal's z and the raw values.
 */
#include "tests/frelk/wexor/gi/support/TemporalScenes.h"

namespace wexor::test::gi {

using Frelk::Renderer::DiffuseGi::FlowAndDepth;
using Frelk::Renderer::DiffuseGi::TemporalFrame;

TemporalFrame FlatWallFrame(std::uint32_t width, std::uint32_t height) {
    TemporalFrame frame;
    frame.width = width;
    frame.height = height;
    frame.viewX = {1.6, 0.0, -0.8};
    frame.viewY = {0.0, -1.2, 0.6};
    frame.motionDirection = 1;
    frame.motionUnits = 2;
    frame.jitterConvention = 1;
    frame.reprojection = FlowAndDepth;
    const std::size_t n = std::size_t{width} * height;
    frame.depth.assign(n, 4.0);
    frame.normals.assign(3 * n, 0.0);
    frame.raw.assign(4 * n, 0.0);
    frame.motion.assign(2 * n, 0.0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t{y} * width + x;
            frame.normals[3 * i + 2] = 1.0;
            frame.raw[4 * i + 0] = 0.2 + 0.01 * x;
            frame.raw[4 * i + 1] = 0.3 + 0.02 * y;
            frame.raw[4 * i + 2] = 0.25;
            // The remainder is taken before scaling: pixel (5, 4) has 9 % 7 = 2 and so 0.52.
            frame.raw[4 * i + 3] = 0.5 + 0.01 * ((x + y) % 7);
        }
    }
    return frame;
}

}  // namespace wexor::test::gi
