// Pending composition spans: filing in recording order, the index by start address and eviction.

#include "runtime/pica/composition/WexorPicaPendingCompositionSpans.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

using Span = WexorPicaCommandListCompositionSpan;

bool IsUi(const Span& span) {
    return span.composition.layer == WexorPicaCompositionLayer::Ui;
}

bool Overlap(const Span& a, const Span& b) {
    return a.start < b.end && b.start < a.end;
}

bool Touch(const Span& a, const Span& b) {
    return a.end == b.start || b.end == a.start;
}

bool Inside(const Span& inner, const Span& outer) {
    return inner.start >= outer.start && inner.end <= outer.end;
}

// Overlaps without lying inside.
bool PartlyOverlaps(const Span& pending, const Span& span) {
    return (pending.start < span.start && pending.end > span.start) ||
           (pending.end > span.end && pending.start < span.end);
}

}  // namespace

// Because pending spans are disjoint and no two identical ones touch, only the spans that overlap or touch
// the new span can take part in filing it, and widening it over one of them brings in no others.
void WexorPicaPendingCompositionSpans::CollectNeighbours(std::uint32_t start, std::uint32_t end) {
    neighbours_.clear();
    // Ends rise with starts, so at most two spans before `start` reach it: one holding it, one ending on it.
    auto it = by_start_.upper_bound(start);
    while (it != by_start_.begin() && std::prev(it)->second.span.end >= start) {
        --it;
    }
    for (; it != by_start_.end() && it->first <= end; ++it) {
        neighbours_.push_back(it);
    }
    std::sort(neighbours_.begin(), neighbours_.end(),
              [](Index::iterator a, Index::iterator b) { return a->second.order < b->second.order; });
}

void WexorPicaPendingCompositionSpans::Erase(Index::iterator it) {
    by_order_.erase(it->second.order);
    by_start_.erase(it);
}

bool WexorPicaPendingCompositionSpans::Record(Span span, WexorNativePicaCompositionStats& stats) {
    if (span.start >= span.end) {
        return false;  // an empty span would break the disjoint index
    }
    CollectNeighbours(span.start, span.end);
    const bool ui = IsUi(span);
    if (ui) {
        for (auto it : neighbours_) {
            const Span& pending = it->second.span;
            if (PartlyOverlaps(pending, span) && !(IsUi(pending) && pending.composition == span.composition)) {
                ++stats.overlapping_packet_spans;
                return false;
            }
        }
    }
    for (auto it : neighbours_) {
        const Span& pending = it->second.span;
        if (ui && Inside(pending, span)) {
            Erase(it);
            continue;
        }
        const bool overlap = Overlap(pending, span);
        if ((overlap || Touch(pending, span)) && pending.composition == span.composition &&
            pending.light_binding == span.light_binding) {
            span.start = std::min(span.start, pending.start);
            span.end = std::max(span.end, pending.end);
            Erase(it);
            ++stats.coalesced_packet_spans;
            continue;
        }
        if (overlap) {
            // Spans removed before this one stay removed.
            ++stats.overlapping_packet_spans;
            return false;
        }
    }
    if (!by_order_.empty() && by_start_.size() >= capacity_) {
        const auto oldest = by_order_.begin();
        by_start_.erase(oldest->second);
        by_order_.erase(oldest);
        ++stats.evicted_packet_spans;
    }
    const std::uint32_t start = span.start;
    const std::uint64_t order = next_order_++;
    by_start_.emplace(start, Entry{std::move(span), order});
    by_order_.emplace(order, start);
    return true;
}

bool WexorPicaPendingCompositionSpans::Take(std::uint32_t address, std::uint32_t size, std::vector<Span>& spans,
                                            std::string* error, WexorNativePicaCompositionStats& stats) {
    spans.clear();
    const std::uint64_t end = std::uint64_t{address} + size;
    if (address % 4 != 0 || size % 4 != 0 || end > (std::uint64_t{1} << 32)) {
        return Fail(error, "submitted command-list range is invalid");
    }
    if (size == 0) {
        return true;
    }
    auto it = by_start_.upper_bound(address);
    if (it != by_start_.begin() && std::prev(it)->second.span.end > address) {
        it = std::prev(it);
    }
    // The index is ordered by start, so the output needs no sort of its own.
    while (it != by_start_.end() && it->first < end) {
        Span& pending = it->second.span;
        if (pending.start >= address && pending.end <= end) {
            spans.push_back(std::move(pending));
            ++stats.consumed_packet_spans;
        } else {
            ++stats.partially_overlapping_submissions;
        }
        by_order_.erase(it->second.order);
        it = by_start_.erase(it);
    }
    return true;
}

void WexorPicaPendingCompositionSpans::Clear() {
    by_start_.clear();
    by_order_.clear();
    neighbours_.clear();
}

std::vector<Span> WexorPicaPendingCompositionSpans::InRecordingOrder() const {
    std::vector<Span> spans;
    spans.reserve(by_order_.size());
    for (const auto& [order, start] : by_order_) {
        spans.push_back(by_start_.at(start).span);
    }
    return spans;
}

}  // namespace WexorNativeGame
