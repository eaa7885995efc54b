/*
 * Stands in for the consumer behind a packet front end, so a test can see what was submitted and
 * steer how it was answered. Each submit method turns its argument into one variant record and
 * passes it through a single gate, which counts it, refuses it or stores it. Because all kinds
 * share that counter and that list, the order between kinds is kept. The two methods with
 * out-flags also note how the caller had set them, and write the configured answers only after the
 * record is accepted.
 */
#pragma once

// Records every record handed to it, in order. It can refuse the n-th record (counting every kind,
// from 1) and set the out-flags it is given.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/pica/frontend/WexorPicaPacketSink.h"

namespace wexor::test {

class RecordingPacketSink final : public WexorNativeGame::WexorPicaPacketSink {
public:
    // Both commands are held by value, so the record outlives the caller's array.
    struct MemoryFillPair {
        WexorNativeGame::WexorPicaMemoryFillCommand first;
        WexorNativeGame::WexorPicaMemoryFillCommand second;
    };
    using Record =
        std::variant<WexorNativeGame::WexorPicaHardwareRegisterWrite, WexorNativeGame::WexorPicaDrawPacket,
                     WexorNativeGame::WexorPicaInterruptId, WexorNativeGame::WexorPicaDisplayTransfer, MemoryFillPair>;

    std::vector<Record> records;
    // A refused record is counted but not stored, and later ones are accepted again. With 2 set,
    // three offers leave the first and third in the list. Zero never matches.
    std::optional<std::uint64_t> refuse_at;  // 1-based count of offered records
    std::string refusal_text = "sink refused the record";
    bool set_display_transfer_deferred = false;
    bool set_guest_memory_handled = false;
    bool set_memory_fill_deferred = false;
    std::uint64_t offered = 0;

    // Picks out the records of one kind as copies, in the order they arrived. T has to be one of
    // the variant's alternatives.
    template <typename T>
    std::vector<T> All() const {
        std::vector<T> out;
        for (const auto& record : records) {
            if (const T* value = std::get_if<T>(&record)) {
                out.push_back(*value);
            }
        }
        return out;
    }

    bool SubmitHardwareRegisterWrite(const WexorNativeGame::WexorPicaHardwareRegisterWrite& write,
                                     std::string* error) override {
        return Offer(write, error);
    }
    bool SubmitDrawPacket(const WexorNativeGame::WexorPicaDrawPacket& packet, std::string* error) override {
        return Offer(packet, error);
    }
    bool SubmitInterruptAfterGpuWork(WexorNativeGame::WexorPicaInterruptId id, std::string* error) override {
        return Offer(id, error);
    }
    bool SubmitDisplayTransfer(const WexorNativeGame::WexorPicaDisplayTransfer& transfer, bool* deferred,
                               std::string* error, bool* guest_memory_handled) override {
        // Read before anything is written, as the assignments below would hide what the caller
        // passed. A null pointer counts as cleared.
        flags_seen_cleared = (!deferred || !*deferred) && (!guest_memory_handled || !*guest_memory_handled);
        if (!Offer(transfer, error)) {
            return false;
        }
        if (deferred) *deferred = set_display_transfer_deferred;
        if (guest_memory_handled) *guest_memory_handled = set_guest_memory_handled;
        return true;
    }
    bool SubmitMemoryFill(const WexorNativeGame::WexorPicaMemoryFillCommand& fills, bool* deferred,
                          std::string* error) override {
        flags_seen_cleared = !deferred || !*deferred;
        // The reference is to the first of two adjacent commands, so callers must pass an element
        // that has another after it.
        if (!Offer(MemoryFillPair{(&fills)[0], (&fills)[1]}, error)) {
            return false;
        }
        if (deferred) *deferred = set_memory_fill_deferred;
        return true;
    }

    // Holds the result of the latest transfer or fill only; the next such call overwrites it, even
    // if it is refused.
    bool flags_seen_cleared = false;

private:
    bool Offer(Record record, std::string* error) {
        ++offered;
        if (refuse_at && offered == *refuse_at) {
            if (error) *error = refusal_text;
            return false;
        }
        records.push_back(std::move(record));
        return true;
    }
};

}  // namespace wexor::test
