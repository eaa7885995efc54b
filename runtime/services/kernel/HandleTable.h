#pragma once

// The guest process's handle table: records in creation order (captures write them so, and IPC code
// walks them so) and found by handle value in constant time. Values are unique within the table. It
// holds at most kHandleTableCapacity records, the size of an application's handle table on the
// console; whoever hands out handles checks Room() first and answers the console's out-of-handles
// result when it is too small.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace WexorNativeGame {

inline constexpr std::size_t kHandleTableCapacity = 512;

// `Record` has a std::uint32_t member `handle`.
template <typename Record>
class HandleTable {
public:
    std::size_t Room() const { return kHandleTableCapacity - records_.size(); }
    const std::vector<Record>& Records() const { return records_; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }
    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }

    Record* Find(std::uint32_t handle) {
        const auto position = positions_.find(handle);
        return position == positions_.end() ? nullptr : &records_[position->second];
    }
    const Record* Find(std::uint32_t handle) const { return const_cast<HandleTable*>(this)->Find(handle); }

    // False, with nothing added, when the table is full or already has the value.
    bool Add(Record record) {
        if (Room() == 0 || positions_.contains(record.handle)) {
            return false;
        }
        positions_.emplace(record.handle, records_.size());
        records_.push_back(std::move(record));
        return true;
    }

    // The record taken out; the others keep their order.
    std::optional<Record> Remove(std::uint32_t handle) {
        const auto position = positions_.find(handle);
        if (position == positions_.end()) {
            return std::nullopt;
        }
        const std::size_t index = position->second;
        positions_.erase(position);
        Record removed = std::move(records_[index]);
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
        for (std::size_t i = index; i < records_.size(); ++i) {
            positions_[records_[i].handle] = i;
        }
        return removed;
    }

    // A whole table at once (a restored one), if it fits the capacity. Empty when it was taken;
    // otherwise nothing changed and the answer is the first value that repeats, or the first value
    // beyond the capacity.
    std::optional<std::uint32_t> Assign(std::vector<Record> records) {
        std::unordered_map<std::uint32_t, std::size_t> positions;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i == kHandleTableCapacity || !positions.emplace(records[i].handle, i).second) {
                return records[i].handle;
            }
        }
        records_ = std::move(records);
        positions_ = std::move(positions);
        return std::nullopt;
    }

private:
    std::vector<Record> records_;
    std::unordered_map<std::uint32_t, std::size_t> positions_;  // handle -> index in records_
};

}  // namespace WexorNativeGame
