#pragma once

// A draw's large uniform record held by reference: copies of a shader record (and so of a draw plan)
// share one record instead of cloning its kilobytes, and the plan builder hands draws whose records are
// equal byte for byte one interned copy, so a frame's draws read a few records instead of one each.
//
// Reading gives the record's bytes exactly as a value member would; an empty handle reads the default
// record. Writing goes through `Mutable()`, which first copies a record that anyone else also holds, so a
// change never reaches another plan. The reference `Mutable()` returns stays valid until the handle is
// next assigned, and writing through it after the handle was copied would reach the copy too: take it,
// change the record, let it go.
//
// A handle the store gave out also carries the record's serial: a number no other record of the process
// ever gets, so two handles with the same non-zero serial read the same bytes, and a consumer that kept
// bytes beside a serial knows them unchanged without comparing them. A handle that may be written
// (`Mutable`) or holds a record of its own has serial 0: nothing vouches for its bytes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace WexorNativeGame {

// A serial for a record the store has just made: never 0, never given twice in the process, so a record
// dropped and made again is told apart from the one before.
inline std::uint64_t NextWexorPicaRecordSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

template <class Record>
class WexorPicaSharedRecord {
public:
    // A held record with the serial that vouches for its bytes (0: none). The serial lives beside the
    // record rather than in the handle, so a handle stays the size of one shared pointer.
    struct Stamped {
        // Made in place by make_shared, so the record is copied once.
        Stamped(const Record& bytes, std::uint64_t stamp) : record(bytes), serial(stamp) {}

        Record record;
        std::uint64_t serial = 0;
    };

    WexorPicaSharedRecord() = default;
    // A record of its own, holding these bytes.
    WexorPicaSharedRecord(const Record& record)  // NOLINT: reads like the value
        : record_(std::make_shared<Stamped>(record, std::uint64_t{0})) {}
    // A record shared with other holders; never written through (see `Mutable`). Null reads the default.
    explicit WexorPicaSharedRecord(std::shared_ptr<Stamped> shared) : record_(std::move(shared)) {}

    WexorPicaSharedRecord& operator=(const Record& record) {
        record_ = std::make_shared<Stamped>(record, std::uint64_t{0});
        return *this;
    }

    const Record& Get() const { return record_ ? record_->record : Default(); }
    const Record& operator*() const { return Get(); }
    const Record* operator->() const { return &Get(); }
    operator const Record&() const { return Get(); }  // NOLINT: reads like the value

    // The record to change in place: a copy of its own first when the record is shared or the default.
    Record& Mutable() {
        if (!record_ || record_.use_count() != 1) {
            record_ = std::make_shared<Stamped>(Get(), std::uint64_t{0});
        } else {
            // Written in place while no one else holds it, so the bytes are no longer the serial's.
            record_->serial = 0;
        }
        return record_->record;
    }

    // True when both read the same held record (not merely equal bytes); two empty handles share.
    bool SharesWith(const WexorPicaSharedRecord& other) const { return record_ == other.record_; }

    // The serial the store gave the record this handle reads, or 0 (see the head of this file).
    std::uint64_t Serial() const { return record_ ? record_->serial : 0; }

private:
    static const Record& Default() {
        static const Record record{};
        return record;
    }

    std::shared_ptr<Stamped> record_;
};

}  // namespace WexorNativeGame
