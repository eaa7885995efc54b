#pragma once

// The plan builder's store of a kind of large uniform record: `Intern` answers a held record with exactly
// the given bytes when it has one, else keeps a copy of them, so draws with equal records share one and a
// frame's plans touch a few records instead of kilobytes each. Records are found by a content hash over
// all their bytes and accepted only after a full byte comparison; a hash collision costs a comparison,
// never a wrong record. The records the builder used last are tried first, before any hashing.
//
// Records no plan holds any longer are dropped as the store grows, so the store keeps about what the
// live plans use. Not thread-safe: the builder that owns it interns from one thread; the handles it gives
// out may be copied and released anywhere.
//
// Each record gets a serial when the store makes it (see WexorPicaSharedRecord), handed out with every
// handle to it; the store never writes a record it made, so the serial vouches for its bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "runtime/pica/decoding/WexorPicaRecordBytesHash.h"
#include "runtime/pica/frontend/WexorPicaSharedRecord.h"

namespace WexorNativeGame {

template <class Record>
class WexorPicaRecordStore {
    static_assert(std::is_trivially_copyable_v<Record>, "records are compared and hashed as bytes");

public:
    using Shared = WexorPicaSharedRecord<Record>;

    Shared Intern(const Record& record) {
        for (std::size_t i = 0; i < kRecent; ++i) {
            const Held& held = recent_[(nextRecent_ + kRecent - 1 - i) % kRecent];
            if (held && SameBytes(held->record, record)) {
                return Shared(held);
            }
        }
        const std::uint64_t hash = HashWexorPicaRecordBytes(&record, sizeof(Record));
        Held found;
        const auto [first, last] = byHash_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (SameBytes(it->second->record, record)) {
                found = it->second;
                break;
            }
        }
        if (!found) {
            if (byHash_.size() >= dropAt_) {
                DropUnheld();
            }
            found = std::make_shared<typename Shared::Stamped>(record, NextWexorPicaRecordSerial());
            byHash_.emplace(hash, found);
        }
        recent_[nextRecent_] = found;
        nextRecent_ = (nextRecent_ + 1) % kRecent;
        return Shared(std::move(found));
    }

    // Records held, for tests and diagnostics.
    std::size_t Size() const { return byHash_.size(); }

protected:
    // A record of the store's own to build into before interning it, so a build needs no large local.
    Record& Scratch() {
        if (!scratch_) {
            scratch_ = std::make_unique<Record>();
        }
        return *scratch_;
    }

private:
    using Held = std::shared_ptr<typename Shared::Stamped>;

    static bool SameBytes(const Record& a, const Record& b) { return std::memcmp(&a, &b, sizeof(Record)) == 0; }

    void DropUnheld() {
        // A record only the store holds (its map entry, perhaps a recent slot) can be found again by nothing
        // but the store, so dropping it changes no plan.
        for (auto it = byHash_.begin(); it != byHash_.end();) {
            const long recentRefs = std::count(recent_.begin(), recent_.end(), it->second);
            if (it->second.use_count() == 1 + recentRefs) {
                std::replace(recent_.begin(), recent_.end(), it->second, Held{});
                it = byHash_.erase(it);
            } else {
                ++it;
            }
        }
        dropAt_ = std::max<std::size_t>(256, 2 * byHash_.size());
    }

    static constexpr std::size_t kRecent = 8;
    std::array<Held, kRecent> recent_{};
    std::size_t nextRecent_ = 0;
    std::unordered_multimap<std::uint64_t, Held> byHash_;
    std::size_t dropAt_ = 256;
    std::unique_ptr<Record> scratch_;
};

}  // namespace WexorNativeGame
