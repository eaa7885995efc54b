// The raw copy ledger of the submission queue: which destination bytes of GPU-side texture copies still
// hold what the copy wrote. Registering a copy takes its bytes from older copies, a guest write takes them
// from all; textures captured later refer to the owned parts instead of reading guest memory there.

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"

namespace WexorNativeGame {

namespace {

using Lock = std::lock_guard<WexorPicaQueueMutex>;

constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;

// Disjoint half-open address ranges, merged where they touch. Lookups cost a logarithm of the number of
// ranges, so a copy of many lines is not compared line by line against every other line.
class RangeSet {
public:
    RangeSet() = default;
    RangeSet(std::uint64_t begin, std::uint64_t end) { Insert(begin, end); }

    void Insert(std::uint64_t begin, std::uint64_t end) {
        if (begin >= end) {
            return;
        }
        auto it = ranges_.upper_bound(begin);
        if (it != ranges_.begin() && std::prev(it)->second >= begin) {
            --it;
            begin = it->first;
            end = std::max(end, it->second);
            it = ranges_.erase(it);
        }
        while (it != ranges_.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = ranges_.erase(it);
        }
        ranges_.emplace(begin, end);
    }

    bool Overlaps(std::uint64_t begin, std::uint64_t end) const {
        const auto it = ranges_.upper_bound(begin);
        return (it != ranges_.begin() && std::prev(it)->second > begin) || (it != ranges_.end() && it->first < end);
    }

    // Calls `gap(begin, end)` for each part of [begin, end) outside the set, in ascending order.
    template <typename Gap>
    void ForEachGap(std::uint64_t begin, std::uint64_t end, Gap&& gap) const {
        std::uint64_t cursor = begin;
        auto it = ranges_.upper_bound(begin);
        if (it != ranges_.begin()) {
            cursor = std::max(cursor, std::prev(it)->second);
        }
        for (; it != ranges_.end() && it->first < end && cursor < end; ++it) {
            if (it->first > cursor) {
                gap(cursor, it->first);
            }
            cursor = std::max(cursor, it->second);
        }
        if (cursor < end) {
            gap(cursor, end);
        }
    }

private:
    std::map<std::uint64_t, std::uint64_t> ranges_;  // begin -> end
};

// [address, address + count) as a set; a count beyond the address space reaches its end.
RangeSet RangeFrom(std::uint32_t address, std::uint64_t count) {
    return RangeSet(address, address + std::min(count, kAddressSpaceEnd));
}

std::uint64_t EndOf(const WexorNativePicaSubmissionQueue::RawCopySpan& span) {
    return std::uint64_t{span.physical_address} + span.byte_count;
}

// Removes `cuts` from `spans`; each span leaves its remaining pieces in ascending order where it stood.
// Spans the cuts miss stay as they are, and a list no cut touches is not rebuilt.
void SubtractRanges(std::vector<WexorNativePicaSubmissionQueue::RawCopySpan>& spans, const RangeSet& cuts) {
    const auto cut = [&cuts](const auto& span) { return cuts.Overlaps(span.physical_address, EndOf(span)); };
    if (std::ranges::none_of(spans, cut)) {
        return;
    }
    std::vector<WexorNativePicaSubmissionQueue::RawCopySpan> kept;
    kept.reserve(spans.size() + 1);
    for (const auto& span : spans) {
        if (!cut(span)) {
            kept.push_back(span);
            continue;
        }
        cuts.ForEachGap(span.physical_address, EndOf(span), [&kept](std::uint64_t begin, std::uint64_t end) {
            kept.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)});
        });
    }
    spans = std::move(kept);
}

}  // namespace

void WexorNativePicaSubmissionQueue::SubtractOwnedSpan(std::vector<RawCopySpan>& spans, std::uint32_t physical_address,
                                                       std::uint64_t byte_count) {
    if (byte_count != 0) {
        SubtractRanges(spans, RangeFrom(physical_address, byte_count));
    }
}

bool WexorNativePicaSubmissionQueue::ObservePhysicalWriteSpan(std::uint32_t physical_address,
                                                              std::uint64_t byte_count) {
    return guest_write_observation_ && view_.ForEachGuestAlias(physical_address, byte_count, guest_write_observation_);
}

bool WexorNativePicaSubmissionQueue::RegisterRawCopyProducer(std::uint64_t completion_id,
                                                             std::uint64_t after_draw_submission_id,
                                                             std::span<const RawCopySpan> spans, std::string* error) {
    if (completion_id == 0) {
        return Fail(error, "raw PICA texture copy has no completion identity");
    }
    if (std::ranges::any_of(raw_copy_producers_,
                            [completion_id](const RawCopyProducer& p) { return p.completion_id == completion_id; })) {
        return true;
    }
    if (!guest_write_observation_) {
        return Fail(error, "raw PICA texture copy requires guest write observation");
    }
    // Observed from now on, so that a guest write to the copied bytes gives them back to guest memory.
    std::vector<RawCopySpan> collected;
    RangeSet destination;
    for (const RawCopySpan& span : spans) {
        if (span.byte_count == 0) {
            continue;
        }
        if (!ObservePhysicalWriteSpan(span.physical_address, span.byte_count)) {
            return Fail(error,
                        "raw PICA texture copy destination cannot be observed: an escaped writable pointer "
                        "overlaps it");
        }
        collected.push_back(span);
        destination.Insert(span.physical_address, EndOf(span));
    }
    if (collected.empty()) {
        return Fail(error, "raw PICA texture copy owns no destination bytes");
    }
    for (RawCopyProducer& producer : raw_copy_producers_) {
        SubtractRanges(producer.spans, destination);
    }
    DropEmptyProducers();
    raw_copy_producers_.push_back({completion_id, after_draw_submission_id, std::move(collected)});
    return true;
}

void WexorNativePicaSubmissionQueue::InvalidateRawCopyOwnership(std::uint32_t physical_address,
                                                                std::uint64_t byte_count) {
    if (byte_count == 0) {
        return;
    }
    const RangeSet written = RangeFrom(physical_address, byte_count);
    for (RawCopyProducer& producer : raw_copy_producers_) {
        SubtractRanges(producer.spans, written);
    }
    DropEmptyProducers();
}

void WexorNativePicaSubmissionQueue::DropEmptyProducers() {
    std::erase_if(raw_copy_producers_, [](const RawCopyProducer& producer) { return producer.spans.empty(); });
}

void WexorNativePicaSubmissionQueue::NotifyGuestWrite(std::uint32_t guest_address, std::uint64_t byte_count) {
    if (byte_count == 0) {
        return;
    }
    const Lock lock(mutex_);
    if (raw_copy_producers_.empty()) {
        return;
    }
    std::uint64_t address = guest_address;
    std::uint64_t remaining = byte_count;
    while (remaining != 0) {
        const auto segment = address < kAddressSpaceEnd
                                 ? view_.GuestSegment(static_cast<std::uint32_t>(address), remaining)
                                 : std::nullopt;
        const std::optional<std::uint32_t> physical = segment && segment->second != 0 && segment->second <= remaining
                                                          ? view_.TranslateGuest(segment->first, segment->second)
                                                          : std::nullopt;
        if (!physical) {
            // Which copied bytes the write reached is unknown: none of them can be trusted any more, and
            // neither can the write generations the caches hold.
            raw_copy_producers_.clear();
            ResetSnapshotObservation();
            return;
        }
        InvalidateRawCopyOwnership(*physical, segment->second);
        address += segment->second;
        remaining -= segment->second;
    }
}

void WexorNativePicaSubmissionQueue::CollectCopyReferences(std::uint64_t draw_submission_id,
                                                           std::uint32_t physical_address, std::uint64_t byte_count,
                                                           std::vector<CopyReference>& out) const {
    out.clear();
    if (byte_count == 0 || byte_count > kAddressSpaceEnd) {
        return;
    }
    const std::uint64_t begin = physical_address;
    const std::uint64_t end = begin + byte_count;
    RangeSet attributed;
    std::uint64_t total = 0;
    for (auto producer = raw_copy_producers_.rbegin(); producer != raw_copy_producers_.rend(); ++producer) {
        // Only copies made after earlier draws exist for this one.
        if (producer->after_draw_submission_id >= draw_submission_id) {
            continue;
        }
        for (const RawCopySpan& span : producer->spans) {
            const std::uint64_t piece_begin = std::max<std::uint64_t>(begin, span.physical_address);
            const std::uint64_t piece_end = std::min(end, EndOf(span));
            if (piece_begin >= piece_end) {
                continue;
            }
            attributed.ForEachGap(piece_begin, piece_end, [&](std::uint64_t gap_begin, std::uint64_t gap_end) {
                out.push_back({producer->completion_id, producer->after_draw_submission_id,
                               static_cast<std::uint32_t>(gap_begin), static_cast<std::uint32_t>(gap_end - gap_begin)});
                total += gap_end - gap_begin;
            });
            attributed.Insert(piece_begin, piece_end);
        }
        if (total >= byte_count) {
            break;
        }
    }
}

void WexorNativePicaSubmissionQueue::CollectLiveCopyReferences(std::vector<CopyReference>& out) const {
    const Lock lock(mutex_);
    for (auto producer = raw_copy_producers_.rbegin(); producer != raw_copy_producers_.rend(); ++producer) {
        for (const RawCopySpan& span : producer->spans) {
            out.push_back(
                {producer->completion_id, producer->after_draw_submission_id, span.physical_address, span.byte_count});
        }
    }
}

}  // namespace WexorNativeGame
