// The image gather's worker threads: how rows are dealt, and that every thread count gives the same image
// and records bit for bit. Runs under ThreadSanitizer as well: the workers share the inputs read-only and
// write only their own rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/GuideTable.h"
#include "frelk/wexor/gi/reference/GatherAcceleration.h"
#include "frelk/wexor/gi/reference/PixelGather.h"
#include "tests/frelk/wexor/gi/support/GatherScenes.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::SameGather;
using wexor::test::gi::SameRecords;
using wexor::test::gi::SceneGatherSettings;
using wexor::test::gi::SteppedWall;
using wexor::test::gi::UniformGuide;

TEST(ImageGather, WorkersTakeInterleavedRowsAndAgreeOnEveryPixel) {
    struct Count {
        std::uint32_t threads, workers;
    };
    for (const Count& c : std::vector<Count>{{0, 1}, {1, 1}, {3, 3}, {16, 16}, {17, 16}, {40, 16}}) {
        GatherSettings settings;
        settings.Threads = c.threads;
        EXPECT_EQ(GatherWorkerCount(settings), c.workers) << c.threads;
    }
    EXPECT_EQ(GatherWorkerRows(0, 3, 5), (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(GatherWorkerRows(1, 3, 5), (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(GatherWorkerRows(2, 3, 5), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(GatherWorkerRows(15, 16, 5), (std::vector<std::uint32_t>{}));

    // Five rows: with 3 threads the rows are dealt unevenly, with 40 most of the sixteen workers idle. The
    // images and records are the same for every thread count, bit for bit.
    const std::uint32_t w = 20, h = 5;
    const GatherInput input = SteppedWall(w, h);
    const GuideTable guide = UniformGuide(w, h, 2, 6);
    for (const bool single : {false, true}) {
        std::vector<PixelGather> first;
        std::vector<GuideSample> firstRecords;
        for (const std::uint32_t threads : {0u, 1u, 3u, 40u}) {
            GatherSettings settings = SceneGatherSettings();
            settings.Threads = threads;
            std::vector<GuideSample> records;
            GatherAcceleration acceleration;
            acceleration.Guide = &guide;
            acceleration.Records = &records;
            const std::vector<PixelGather> image =
                single ? GatherImageF32(input, settings, acceleration) : GatherImage(input, settings, acceleration);
            ASSERT_EQ(image.size(), std::size_t{w} * h);
            ASSERT_EQ(records.size(), image.size() * settings.Sections);
            if (threads == 0) {
                first = image;
                firstRecords = records;
                EXPECT_GT(std::count_if(image.begin(), image.end(), [](const PixelGather& p) { return p.Valid; }), 40);
                continue;
            }
            for (std::size_t i = 0; i < image.size(); ++i) {
                EXPECT_TRUE(SameGather(image[i], first[i]))
                    << "threads " << threads << " pixel " << i << " float " << single;
            }
            EXPECT_TRUE(SameRecords(records, firstRecords)) << "threads " << threads << " float " << single;
        }
    }
}

}  // namespace
