// The reference's row scheduler and the accumulation and filter on worker threads: how rows are dealt, and
// that every thread count gives the same pixels and history bit for bit. Runs under ThreadSanitizer as
// well: the workers share the inputs and the input history read-only and write only their own rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "frelk/wexor/gi/reference/FilterImage.h"
#include "frelk/wexor/gi/reference/ParallelRows.h"
#include "frelk/wexor/gi/reference/TemporalAccumulator.h"
#include "tests/frelk/wexor/gi/support/TemporalScenes.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::FlatWallFrame;

TEST(ParallelRows, OneThreadRunsInOrderInlineAndMoreTakeInterleavedRows) {
    std::vector<std::uint32_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool inline_only = true;
    for (const std::uint32_t threads : {0u, 1u}) {
        order.clear();
        ParallelRows(5, threads, [&](std::uint32_t row) {
            order.push_back(row);
            inline_only = inline_only && std::this_thread::get_id() == caller;
        });
        EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    }
    EXPECT_TRUE(inline_only);

    // Three threads over seven rows: thread k owns rows k, k + 3, ...; each row runs exactly once, and
    // the rows of one thread run in increasing order on that thread.
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, std::uint32_t>> runs;
    ParallelRows(7, 3, [&](std::uint32_t row) {
        const std::lock_guard<std::mutex> lock(mutex);
        runs.emplace_back(std::this_thread::get_id(), row);
    });
    ASSERT_EQ(runs.size(), 7u);
    std::vector<int> seen(7, 0);
    for (const auto& [id, row] : runs) {
        ++seen[row];
        EXPECT_NE(id, caller);
        for (const auto& [other, other_row] : runs) {
            if (other == id) {
                EXPECT_EQ(other_row % 3, row % 3);
            }
        }
    }
    EXPECT_EQ(seen, std::vector<int>(7, 1));

    // Forty threads are capped at sixteen.
    std::mutex ids_mutex;
    std::vector<std::thread::id> ids;
    ParallelRows(64, 40, [&](std::uint32_t) {
        const std::lock_guard<std::mutex> lock(ids_mutex);
        if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) == ids.end()) {
            ids.push_back(std::this_thread::get_id());
        }
    });
    EXPECT_LE(ids.size(), 16u);
}

bool SamePixel(const TemporalPixel& a, const TemporalPixel& b) {
    const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return a.receiver == b.receiver && a.written == b.written && same(a.colour.r, b.colour.r) &&
           same(a.colour.g, b.colour.g) && same(a.colour.b, b.colour.b) && same(a.a, b.a) &&
           same(a.varianceJ, b.varianceJ) && same(a.varianceA, b.varianceA) && same(a.alphaJ, b.alphaJ) &&
           same(a.samplesJ, b.samplesJ) && same(a.changeJ, b.changeJ) && a.historyAccepted == b.historyAccepted &&
           a.moving == b.moving && a.tapMask == b.tapMask && a.tapOrigin == b.tapOrigin;
}

TEST(AccumulationThreads, EveryThreadCountGivesTheSameFramesAndFilter) {
    // A wall with a nearer box that moves one pixel right per frame, with the motion that says so.
    const std::uint32_t w = 24, h = 9;
    for (const Precision precision : {Precision::Double, Precision::Float}) {
        std::vector<TemporalResult> first;
        std::vector<std::vector<double>> firstHistory;
        std::vector<std::vector<FilteredPixel>> firstFiltered;
        for (const std::uint32_t threads : {0u, 1u, 40u}) {
            TemporalAccumulator acc(precision);
            TemporalSettings settings;
            settings.workerThreads = threads;
            FilterSettings filter;
            filter.workerThreads = threads;
            for (int k = 0; k < 4; ++k) {
                TemporalFrame frame = FlatWallFrame(w, h);
                for (std::uint32_t y = 2; y < 6; ++y) {
                    for (std::uint32_t x = 4 + k; x < 10 + k; ++x) {
                        const std::size_t i = std::size_t{y} * w + x;
                        frame.depth[i] = 2.0;
                        frame.motion[2 * i] = k == 0 ? 0.0 : -1.0;
                        frame.raw[4 * i] = 1.5;
                    }
                }
                const TemporalResult result = acc.Process(frame, settings);
                const std::vector<FilteredPixel> filtered =
                    FilterImage(MakeFilterInput(frame, result), filter, precision);
                ASSERT_EQ(filtered.size(), std::size_t{w} * h);
                if (threads == 0) {
                    first.push_back(result);
                    firstHistory.push_back(acc.History());
                    firstFiltered.push_back(filtered);
                    continue;
                }
                EXPECT_EQ(result.accepted, first[k].accepted);
                EXPECT_EQ(result.moving, first[k].moving);
                for (std::size_t i = 0; i < result.pixels.size(); ++i) {
                    EXPECT_TRUE(SamePixel(result.pixels[i], first[k].pixels[i])) << threads << " " << k << " " << i;
                    EXPECT_EQ(std::memcmp(&filtered[i].colour, &firstFiltered[k][i].colour, sizeof(Rgb)), 0);
                }
                const std::vector<double> history = acc.History();
                ASSERT_EQ(history.size(), firstHistory[k].size());
                EXPECT_EQ(std::memcmp(history.data(), firstHistory[k].data(), history.size() * sizeof(double)), 0);
            }
        }
        EXPECT_GT(first[3].accepted, 100u);
    }
}

}  // namespace
