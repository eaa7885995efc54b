#pragma once

// The composition spans recorded but not yet handed to a submitted command list, at most 16,384 of them
// (the oldest give way). Spans are filed in recording order beside an index by start address, so filing a span or
// taking those of a list costs the logarithm of the pending count plus the spans it touches, never a walk over all of
// them: spans pile up whenever the game writes ranges it never submits.
//
// Filing keeps the pending spans disjoint. A span merges with pending spans of identical attribution and
// light binding that overlap or touch it; a ui span swallows the spans lying inside it; any other overlap
// refuses the new span, and the spans it already merged stay removed. Outcomes follow the recording order
// exactly as a walk over all pending spans would.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/pica/composition/WexorNativePicaCompositionStats.h"
#include "runtime/pica/frontend/WexorPicaComposition.h"

namespace WexorNativeGame {

class WexorPicaPendingCompositionSpans {
public:
    static constexpr std::size_t kCapacity = 16384;

    // A smaller capacity serves tests that exercise eviction.
    explicit WexorPicaPendingCompositionSpans(std::size_t capacity = kCapacity) : capacity_(capacity) {}

    // Files one span; false when it is empty or was refused for an overlap. Counts coalesced,
    // overlapping and evicted spans into `stats`.
    bool Record(WexorPicaCommandListCompositionSpan span, WexorNativePicaCompositionStats& stats);

    // Moves the spans lying inside [address, address + size) to `spans`, sorted by start, and drops the
    // ones the range cuts. False, with "submitted command-list range is invalid", for a range that is not
    // word-aligned or passes the end of the address space.
    bool Take(std::uint32_t address, std::uint32_t size, std::vector<WexorPicaCommandListCompositionSpan>& spans,
              std::string* error, WexorNativePicaCompositionStats& stats);

    void Clear();
    std::size_t Size() const { return by_start_.size(); }
    // The pending spans, oldest first.
    std::vector<WexorPicaCommandListCompositionSpan> InRecordingOrder() const;

private:
    struct Entry {
        WexorPicaCommandListCompositionSpan span;
        std::uint64_t order = 0;
    };
    using Index = std::map<std::uint32_t, Entry>;

    void CollectNeighbours(std::uint32_t start, std::uint32_t end);
    void Erase(Index::iterator it);

    std::size_t capacity_;
    Index by_start_;                                   // disjoint spans by start address
    std::map<std::uint64_t, std::uint32_t> by_order_;  // recording order -> start address
    std::uint64_t next_order_ = 0;
    std::vector<Index::iterator> neighbours_;  // scratch of Record, kept to spare an allocation per span
};

}  // namespace WexorNativeGame
