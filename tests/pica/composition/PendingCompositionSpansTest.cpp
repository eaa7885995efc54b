// Pending composition spans: filing, eviction and taking, against a literal walk.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "runtime/pica/composition/WexorPicaPendingCompositionSpans.h"

namespace {

using namespace WexorNativeGame;
using Span = WexorPicaCommandListCompositionSpan;
using Layer = WexorPicaCompositionLayer;

// The provenance follows from the layer, so two spans built with the same layer and source_pc
// carry equal compositions. The world_to_view flag alters only the light binding, which lets a row
// pair equal labels with different lights.
Span MakeSpan(std::uint32_t start, std::uint32_t end, Layer layer = Layer::OpaqueWorld, std::uint32_t source_pc = 1,
              bool world_to_view = false) {
    Span span;
    span.start = start;
    span.end = end;
    span.composition.layer = layer;
    span.composition.provenance = layer == Layer::Ui ? WexorPicaCompositionProvenance::UiLifecycle
                                                     : WexorPicaCompositionProvenance::ModelDrawPass;
    span.composition.source_pc = source_pc;
    span.light_binding.hasWorldToView = world_to_view;
    return span;
}

// Compares the light binding as well as the label, because spans may only merge when both agree.
bool SameSpan(const Span& a, const Span& b) {
    return a.start == b.start && a.end == b.end && a.composition == b.composition && a.light_binding == b.light_binding;
}

// Used only in failure messages. Of the light binding it shows just the world-to-view flag, so two
// spans that SameSpan tells apart can print alike.
std::string Describe(const std::vector<Span>& spans) {
    std::string text;
    for (const auto& s : spans) {
        text += "[" + std::to_string(s.start) + "," + std::to_string(s.end) + ") layer " +
                std::to_string(static_cast<int>(s.composition.layer)) + " pc " +
                std::to_string(s.composition.source_pc) + (s.light_binding.hasWorldToView ? " w2v" : "") + "; ";
    }
    return text;
}

// The filing rules taken literally: every step walks all pending spans in recording order. The indexed
// queue must give the same spans, in the same order, with the same counts.
struct LiteralPendingSpans {
    // Oldest span at the front, newest at the back. Record refuses overlaps it can't merge or
    // swallow, so the spans held here never overlap, though they may touch.
    std::deque<Span> spans;
    // Must be at least 1, since a full queue drops its front span before the new one is added.
    std::size_t capacity;
    // Compared as a whole with the indexed queue's counters, so Record and Take must count each
    // outcome in the same field as the queue does.
    WexorNativePicaCompositionStats stats;

    // The span is taken by value because it grows as it absorbs neighbours, and the grown copy is
    // what gets filed.
    bool Record(Span n) {
        // Spans are half-open, so equal bounds mean no bytes. Empty and reversed spans return
        // false without touching a counter.
        if (n.start >= n.end) return false;
        const bool ui = n.composition.layer == Layer::Ui;
        if (ui) {
            for (const auto& p : spans) {
                // True when a pending span crosses the new span's start or its end. For a new
                // [0,64), a pending [56,72) crosses the end because 72 > 64 and 56 < 64, while
                // [8,16) lies inside and is left for swallowing. This pass runs before anything is
                // erased, so a refusal here leaves the queue whole.
                const bool partly = (p.start < n.start && p.end > n.start) || (p.end > n.end && p.start < n.end);
                // Only the composition is compared here, not the light binding. A crossing UI span
                // with the same label but other lights passes this check and is refused by the
                // overlap test in the walk below.
                if (partly && !(p.composition.layer == Layer::Ui && p.composition == n.composition)) {
                    ++stats.overlapping_packet_spans;
                    return false;
                }
            }
        }
        for (auto it = spans.begin(); it != spans.end();) {
            const Span& p = *it;
            // Tested before merging, so a span inside a UI span disappears whatever its label and
            // isn't counted as coalesced. The bounds are the current ones, which earlier merges
            // may have widened.
            if (ui && p.start >= n.start && p.end <= n.end) {
                it = spans.erase(it);
                continue;
            }
            const bool overlap = p.start < n.end && n.start < p.end;
            // With half-open spans, [0,8) and [8,16) share no byte but do touch. Touching is
            // enough to merge equal spans, yet never a reason to refuse different ones.
            const bool touch = p.end == n.start || n.end == p.start;
            if ((overlap || touch) && p.composition == n.composition && p.light_binding == n.light_binding) {
                // The widened bounds apply to the rest of the walk: [8,16) meets [0,8) and becomes
                // [0,16), which then touches [16,24) and becomes [0,24). Both bounds are read
                // before the erase, because p refers to the element being removed.
                n.start = std::min(n.start, p.start);
                n.end = std::max(n.end, p.end);
                it = spans.erase(it);
                ++stats.coalesced_packet_spans;
                continue;
            }
            // The new span is dropped together with all it has absorbed. For example, [8,20)
            // absorbs [0,8), then meets [16,24) with another label: the queue keeps only [16,24),
            // with one merge and one overlap counted.
            if (overlap) {
                ++stats.overlapping_packet_spans;
                return false;
            }
            ++it;
        }
        // Checked after the walk, so a span that absorbed or swallowed another has already freed a
        // slot and evicts nothing.
        if (spans.size() == capacity) {
            spans.pop_front();
            ++stats.evicted_packet_spans;
        }
        // A merged span goes to the back and so counts as the newest, even if it absorbed the
        // oldest one.
        spans.push_back(n);
        return true;
    }

    // Models only what remains pending and the counters. It has no range checks, so callers must
    // pass aligned ranges that the indexed queue would accept.
    void Take(std::uint32_t address, std::uint32_t size) {
        // Computed in 64 bits because a range may end exactly at the top of the address space:
        // 0xFFFFFFF0 + 0x10 would wrap to 0 in 32 bits and match nothing.
        const std::uint64_t end = std::uint64_t{address} + size;
        for (auto it = spans.begin(); it != spans.end();) {
            // The size test is needed because an empty range can still lie within a span: address
            // 8 with size 0 would satisfy both comparisons for [0,16) and remove it.
            if (size != 0 && it->start < end && it->end > address) {
                // The conditional picks which counter to increment. Spans wholly inside the range
                // are consumed and the others are cut, but both kinds leave the queue.
                ++(it->start >= address && it->end <= end ? stats.consumed_packet_spans
                                                          : stats.partially_overlapping_submissions);
                it = spans.erase(it);
            } else {
                ++it;
            }
        }
    }
};

TEST(PicaPendingCompositionSpans, FilingRows) {
    // Its source_pc is the default 1, which is what makes the pending UI span with source 2 a
    // different label.
    const Span ui = MakeSpan(0, 64, Layer::Ui);
    struct Row {
        const char* name;
        std::vector<Span> pending;  // filed first, in this order
        Span span;
        bool filed;
        std::vector<Span> after;  // in recording order
        // Counts caused by filing the row's own span, without those from filing the pending ones.
        std::uint64_t coalesced, overlapping;
    };
    const std::vector<Row> rows = {
        {"touching identical spans coalesce", {MakeSpan(0, 8)}, MakeSpan(8, 16), true, {MakeSpan(0, 16)}, 1, 0},
        {"a span bridging two identical ones absorbs both",
         {MakeSpan(0, 8), MakeSpan(16, 24)},
         MakeSpan(8, 16),
         true,
         {MakeSpan(0, 24)},
         2,
         0},
        {"touching spans of other labels stay apart",
         {MakeSpan(0, 8, Layer::TransparentWorld)},
         MakeSpan(8, 16),
         true,
         {MakeSpan(0, 8, Layer::TransparentWorld), MakeSpan(8, 16)},
         0,
         0},
        {"an overlap with another label is refused",
         {MakeSpan(0, 16, Layer::Atmosphere)},
         MakeSpan(8, 24),
         false,
         {MakeSpan(0, 16, Layer::Atmosphere)},
         0,
         1},
        {"an equal label with another light binding is refused on overlap",
         {MakeSpan(0, 16, Layer::OpaqueWorld, 1, true)},
         MakeSpan(8, 24),
         false,
         {MakeSpan(0, 16, Layer::OpaqueWorld, 1, true)},
         0,
         1},
        {"a ui span swallows the spans inside it",
         {MakeSpan(0, 8), MakeSpan(16, 32, Layer::Atmosphere), MakeSpan(64, 72)},
         ui,
         true,
         {MakeSpan(64, 72), ui},
         0,
         0},
        {"a ui span partly over a world span is refused and removes nothing",
         {MakeSpan(8, 16), MakeSpan(56, 72)},
         ui,
         false,
         {MakeSpan(8, 16), MakeSpan(56, 72)},
         0,
         1},
        {"a ui span widens over a ui span of the same label",
         {MakeSpan(8, 16), MakeSpan(48, 96, Layer::Ui)},
         ui,
         true,
         {MakeSpan(0, 96, Layer::Ui)},
         1,
         0},
        {"a ui span partly over a ui span of another source is refused",
         {MakeSpan(48, 96, Layer::Ui, 2)},
         ui,
         false,
         {MakeSpan(48, 96, Layer::Ui, 2)},
         0,
         1},
        // The walk follows the recording order: what it removed before meeting the overlap stays removed.
        {"a refusal keeps the coalesced spans met before it removed",
         {MakeSpan(0, 8), MakeSpan(16, 24, Layer::Atmosphere)},
         MakeSpan(8, 20),
         false,
         {MakeSpan(16, 24, Layer::Atmosphere)},
         1,
         1},
        {"a refusal met first removes nothing",
         {MakeSpan(16, 24, Layer::Atmosphere), MakeSpan(0, 8)},
         MakeSpan(8, 20),
         false,
         {MakeSpan(16, 24, Layer::Atmosphere), MakeSpan(0, 8)},
         0,
         1},
        {"an empty span is not filed", {MakeSpan(0, 8)}, MakeSpan(16, 16), false, {MakeSpan(0, 8)}, 0, 0},
    };
    for (const auto& row : rows) {
        WexorPicaPendingCompositionSpans pending;
        WexorNativePicaCompositionStats stats;
        for (const auto& span : row.pending)
            ASSERT_TRUE(pending.Record(span, stats)) << row.name;
        // Clears whatever the setup counted, so the expectations below concern a single Record
        // call.
        stats = {};
        EXPECT_EQ(pending.Record(row.span, stats), row.filed) << row.name;
        const auto after = pending.InRecordingOrder();
        // The sizes must match before the loop indexes row.after, hence an assertion that stops
        // the test instead of an expectation.
        ASSERT_EQ(after.size(), row.after.size()) << row.name << ": " << Describe(after);
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_TRUE(SameSpan(after[i], row.after[i])) << row.name << ": " << Describe(after);
        }
        EXPECT_EQ(stats.coalesced_packet_spans, row.coalesced) << row.name;
        EXPECT_EQ(stats.overlapping_packet_spans, row.overlapping) << row.name;
    }
}

TEST(PicaPendingCompositionSpans, TheSpanPastCapacityEvictsTheOldest) {
    WexorPicaPendingCompositionSpans pending;
    WexorNativePicaCompositionStats stats;
    // Alternating labels so that touching neighbours never merge.
    for (std::uint32_t i = 0; i <= WexorPicaPendingCompositionSpans::kCapacity; ++i) {
        // The loop bound is inclusive, so one span more than the capacity is filed: [0,8), [8,16)
        // and so on, each accepted.
        ASSERT_TRUE(pending.Record(MakeSpan(8 * i, 8 * i + 8, i % 2 ? Layer::OpaqueWorld : Layer::Atmosphere), stats));
    }
    // The literal pins the capacity itself, so changing kCapacity fails here even though the loop
    // adapts.
    EXPECT_EQ(pending.Size(), 16384u);
    EXPECT_EQ(stats.evicted_packet_spans, 1u);
    std::vector<Span> taken;
    // The range [0,16) covers the first two spans filed. Getting only the second back shows that
    // the eviction removed the front of the queue and not the newcomer.
    ASSERT_TRUE(pending.Take(0, 16, taken, nullptr, stats));
    ASSERT_EQ(taken.size(), 1u);  // [0, 8) was the oldest
    EXPECT_EQ(taken[0].start, 8u);
}

TEST(PicaPendingCompositionSpans, TakeRows) {
    struct Row {
        const char* name;
        std::uint32_t address, size;
        bool ok;
        std::vector<std::uint32_t> taken_starts;
        // For address 8 and size 64 the range is [8,72). It cuts [0,16) and [64,80), consumes
        // [16,24) and [40,56), and leaves only the span at the top of the address space: consumed
        // 2, cut 2, left 1.
        std::uint64_t consumed, cut;
        std::size_t left;
    };
    // Pending, filed out of address order: [64,80) [0,16) [16,24) [40,56) [0xFFFFFFF0,0xFFFFFFF8).
    const std::vector<Row> rows = {
        {"a misaligned address fails", 2, 64, false, {}, 0, 0, 5},
        {"a misaligned size fails", 0, 62, false, {}, 0, 0, 5},
        {"a range past the address space fails", 0xFFFFFFF0, 0x14, false, {}, 0, 0, 5},
        {"a range ending at the top of the address space is taken", 0xFFFFFFF0, 0x10, true, {0xFFFFFFF0}, 1, 0, 4},
        {"inside spans come out sorted", 0, 64, true, {0, 16, 40}, 3, 0, 2},
        {"a cut span is discarded and counted", 8, 64, true, {16, 40}, 2, 2, 1},
        {"an empty range takes nothing", 8, 0, true, {}, 0, 0, 5},
        {"a range between spans takes nothing", 24, 16, true, {}, 0, 0, 5},
    };
    for (const auto& row : rows) {
        WexorPicaPendingCompositionSpans pending;
        WexorNativePicaCompositionStats stats;
        // The touching spans [0,16) and [16,24) have different layers, so nothing merges and all
        // five are pending when Take runs.
        for (const auto& span : {MakeSpan(64, 80), MakeSpan(0, 16, Layer::Ui), MakeSpan(16, 24),
                                 MakeSpan(40, 56, Layer::Atmosphere), MakeSpan(0xFFFFFFF0, 0xFFFFFFF8)}) {
            ASSERT_TRUE(pending.Record(span, stats)) << row.name;
        }
        stats = {};
        std::vector<Span> taken = {MakeSpan(1, 2)};  // stale content is cleared
        std::string error;
        EXPECT_EQ(pending.Take(row.address, row.size, taken, &error, stats), row.ok) << row.name;
        // A successful take must leave the error string empty, and a refused one must give this
        // exact text.
        EXPECT_EQ(error, row.ok ? "" : "submitted command-list range is invalid") << row.name;
        std::vector<std::uint32_t> starts;
        for (const auto& span : taken)
            starts.push_back(span.start);
        // Compared for refused takes too, where the expected list is empty, so the stale span must
        // be cleared on that path as well.
        EXPECT_EQ(starts, row.taken_starts) << row.name;
        EXPECT_EQ(stats.consumed_packet_spans, row.consumed) << row.name;
        EXPECT_EQ(stats.partially_overlapping_submissions, row.cut) << row.name;
        EXPECT_EQ(pending.Size(), row.left) << row.name;
    }
}

// Random filing and taking over a small address range, against the literal walk.
TEST(PicaPendingCompositionSpans, MatchesTheLiteralWalkOverRandomHistories) {
    // The fixed seed lets a failing history and step be reproduced with the same build.
    std::mt19937 random(41);
    const Layer layers[] = {Layer::OpaqueWorld, Layer::Atmosphere, Layer::Ui};
    for (int history = 0; history < 40; ++history) {
        // Capacities run from 4 to 12. They are kept small so that evictions happen among the few
        // spans that fit in this address range.
        const std::size_t capacity = 4 + history % 9;
        WexorPicaPendingCompositionSpans pending(capacity);
        LiteralPendingSpans literal{{}, capacity, {}};
        WexorNativePicaCompositionStats stats;
        for (int step = 0; step < 600; ++step) {
            if (random() % 6 == 0) {
                // Takes move in steps of 4 while spans lie on multiples of 8, so a range can begin
                // or end in the middle of a span. Sizes run from 0 to 92, which includes the empty
                // range.
                const std::uint32_t address = 4 * (random() % 40);
                const std::uint32_t size = 4 * (random() % 24);
                std::vector<Span> taken;
                ASSERT_TRUE(pending.Take(address, size, taken, nullptr, stats));
                literal.Take(address, size);
                // The literal walk returns no spans, so the taken ones are checked only for
                // strictly rising starts. What was taken shows indirectly through the remaining
                // spans and the counters.
                for (std::size_t i = 1; i < taken.size(); ++i)
                    ASSERT_LT(taken[i - 1].start, taken[i].start);
            } else {
                // Starts run from 0 to 152 and lengths from 8 to 48. With three layers, two
                // sources and two light bindings, merges, swallows and refusals all get frequent
                // chances.
                const std::uint32_t start = 8 * (random() % 20);
                const std::uint32_t end = start + 8 * (1 + random() % 6);
                const Span span = MakeSpan(start, end, layers[random() % 3], 1 + random() % 2, random() % 4 == 0);
                // The return values alone aren't enough, since a refused span can still have
                // removed others. The full contents are therefore compared below after each step.
                ASSERT_EQ(pending.Record(span, stats), literal.Record(span))
                    << "history " << history << " step " << step;
            }
            const auto indexed = pending.InRecordingOrder();
            ASSERT_EQ(indexed.size(), literal.spans.size())
                << "history " << history << " step " << step << ": " << Describe(indexed);
            for (std::size_t i = 0; i < indexed.size(); ++i) {
                ASSERT_TRUE(SameSpan(indexed[i], literal.spans[i]))
                    << "history " << history << " step " << step << ": " << Describe(indexed);
            }
            // The counters are never reset within a history, so they cover all steps so far.
            ASSERT_EQ(stats, literal.stats) << "history " << history << " step " << step;
        }
    }
}

}  // namespace
