// Every scene decoder is total: blocks of any length up to past the real ones, filled with arbitrary
// bytes (NaNs and infinities among them), against feature views and hook layouts with arbitrary fields,
// never read outside the block (the sanitizers watch) and never throw.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/scene/PicaNativeVertexState.h"
#include "frelk/wexor/scene/PicaProjectionDecoding.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::RendererDuomar::PicaFragmentFeatureView;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;

// In a little-endian float, a top byte of 0x7F or 0xFF gives an exponent of all ones once the byte
// below has its high bit set, which happens about half the time. A size of zero gives an empty
// block.
std::vector<std::uint8_t> RandomBlock(std::mt19937& random, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) {
        // Mostly small floats' bytes, with exponent bytes of all ones often enough to meet NaNs.
        byte = static_cast<std::uint8_t>(random() % 4 == 0 ? 0x7F | (random() & 0x80) : random());
    }
    return bytes;
}

TEST(SceneDecodersTotalityTest, ArbitraryBlocksFeaturesAndLayouts) {
    // The fixed seed repeats the same rounds on each run, so a failure can be reproduced. Adding
    // or removing a draw from the generator changes the inputs that follow it.
    std::mt19937 random(104);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 1699 here and to 6199 for the fragment block, around the 1616 and
        // 6112 bytes that SceneDrawFixture uses, so most blocks end early, often in the middle of
        // a value.
        const std::vector<std::uint8_t> vertex = RandomBlock(random, random() % 1700);
        const std::vector<std::uint8_t> previous = RandomBlock(random, random() % 1700);
        const std::vector<std::uint8_t> fragment = RandomBlock(random, random() % 6200);
        PicaFragmentFeatureView features;
        features.schema = random() % 4;
        features.lightingEnabled = random() % 2;
        features.fogMode = static_cast<std::uint8_t>(random() % 8);
        // Mode 5 always comes with fog enabled; the other modes get the flag once in eight rounds,
        // so mode and flag also disagree.
        features.fogEnabled = features.fogMode == 5 || random() % 8 == 0;
        // Counts reach 9 and the ids below reach 8, so the decoder has to bound both before it
        // indexes with them.
        features.lightingLayout.light_count = static_cast<std::uint8_t>(random() % 10);
        for (std::uint8_t& id : features.lightingLayout.light_ids) {
            id = static_cast<std::uint8_t>(random() % 9);
        }
        PicaVertexShaderHookLayout layout;
        layout.tag = random() % 2 == 0 ? 10 : 0;
        // The text offsets stay fixed and in ascending order, 10, 20, 30 and 40 within 100. The
        // variation is in the tag, the flags and the register fields below.
        layout.source_size = 100;
        layout.declarations_end = layout.program_begin = 10;
        layout.program_end = 20;
        layout.main_begin = 30;
        layout.main_end = 40;
        layout.flags = static_cast<std::uint32_t>(random());
        layout.transform = {1, static_cast<std::uint8_t>(random() % 100), 4, static_cast<std::uint8_t>(random() % 100),
                            3, static_cast<std::uint8_t>(random() % 100), 3, 0,
                            1};
        layout.skeleton = {1,
                           static_cast<std::uint8_t>(random() % 20),
                           static_cast<std::uint8_t>(random() % 2 == 0 ? 255 : random() % 20),
                           static_cast<std::uint8_t>(random() % 100),
                           3,
                           0,
                           1,
                           static_cast<std::uint8_t>(random() % 6)};

        // The environment is decoded first because its fog member is an input of the table
        // decoding below.
        const PicaNativeDrawEnvironment environment = DecodePicaNativeDrawEnvironment(vertex, fragment, features);
        EXPECT_LE(environment.lighting.vertexLightCount, 3);
        std::array<std::array<float, 2>, 128> pairs{};
        DecodePicaNativeFogLut(fragment, environment.fog, pairs);
        const PicaNativeVertexState state = DecodePicaNativeVertexState(vertex, previous, random() % 2, layout);
        EXPECT_LE(state.influenceCount, 4);
        // The results of these two calls are dropped: the bytes are arbitrary, so there is no
        // value to expect, only that the calls return.
        UsesPicaPerspectiveProjection(vertex);
        DecodePicaPerspectiveProjection(vertex);
    }
}

}  // namespace
