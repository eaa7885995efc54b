// The host-side state of the object bank as a JSON document, and its validated take-over. The guest-side
// state (the two regions and the game's entries) lives in guest memory and is not part of it.

#include <array>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

namespace {

using nlohmann::json;
using wexor::recomp::a32::GuestState;

// RestoreState compares this tag for exact equality, so changing it makes every document captured
// before the change unloadable.
constexpr const char* kFormat = "wexor_object_bank_extension_v1";

// The order here is the document format: position i in the "stats" array belongs to pointer i. A
// new counter must go at the end, because inserting one in the middle would shift the values of
// documents already saved. The pointers refer into `stats` and are valid only as long as it lives.
std::array<std::uint64_t*, 11> CounterFields(ObjectBankExtension::Counters& stats) {
    return {&stats.lookups,        &stats.extraHits,      &stats.loads,           &stats.loadFailures,
            &stats.frees,          &stats.roomMarks,      &stats.sweeps,          &stats.nativeCalls,
            &stats.loadingCancels, &stats.deferredQueued, &stats.deferredReleases};
}

// A member that must be an unsigned integer no larger than `max`. A member of another JSON type is
// reported by the JSON library; a negative, fractional or too large number by `outOfRange`, so that no
// value is narrowed before it is checked.
std::uint64_t Unsigned(const json& value, std::uint64_t max, const std::string& outOfRange) {
    // Strings, booleans, null, arrays and objects make this get() throw, and RestoreState turns
    // that exception into a std::runtime_error.
    if (!value.is_number()) {
        static_cast<void>(value.get<std::uint64_t>());  // the library's type error
    }
    // A document built in memory may hold a non-negative number as a signed integer.
    const bool nonNegative =
        value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    // The sign test must come first. Converted to 64 unsigned bits, -1 becomes 2^64 - 1, which
    // would pass when `max` is the full 64-bit range. Floating-point numbers fail here even when
    // whole, so 2.0 is rejected.
    if (!nonNegative || value.get<std::uint64_t>() > max) {
        throw std::runtime_error(outOfRange);
    }
    return value.get<std::uint64_t>();
}

// `name` is the dotted path used only in the error text, while `key` does the lookup. A missing
// key throws from at(). The cast loses nothing because the value has already been checked against
// 32 bits.
std::uint32_t Word(const json& object, const char* key, const std::string& name) {
    return static_cast<std::uint32_t>(Unsigned(object.at(key), std::numeric_limits<std::uint32_t>::max(),
                                               "object bank snapshot member is out of range: " + name));
}

// `out` must have room for `count` words. The size is compared before the first write, so a longer
// array cannot run past it and a shorter one cannot leave registers at zero unnoticed. A value
// that is not an array throws from get_ref.
void ReadRegisters(const json& array, std::uint32_t* out, std::size_t count, const std::string& name) {
    const json::array_t& elements = array.get_ref<const json::array_t&>();
    if (elements.size() != count) {
        throw std::runtime_error("object bank caller register count is invalid");
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint32_t>(Unsigned(elements[i], std::numeric_limits<std::uint32_t>::max(),
                                                     "object bank snapshot member is out of range: " + name));
    }
}

// Every member is required. The result is built in a local, so a throw halfway leaves the
// extension's own caller state alone.
GuestState ReadCaller(const json& caller) {
    GuestState state{};
    ReadRegisters(caller.at("r"), state.r, 16, "caller.r");
    ReadRegisters(caller.at("vfp"), state.vfp, 32, "caller.vfp");
    state.cpsr = Word(caller, "cpsr", "caller.cpsr");
    state.fpscr = Word(caller, "fpscr", "caller.fpscr");
    state.thread_pointer = Word(caller, "thread_pointer", "caller.thread_pointer");
    state.exclusive_address = Word(caller, "exclusive_address", "caller.exclusive_address");
    // The token may use all 64 bits, so the limit excludes no unsigned value and the check only
    // rejects negative or fractional numbers.
    state.exclusive_token = Unsigned(caller.at("exclusive_token"), std::numeric_limits<std::uint64_t>::max(),
                                     "object bank snapshot member is out of range: caller.exclusive_token");
    state.exclusive_size = static_cast<std::uint8_t>(Unsigned(
        caller.at("exclusive_size"), 0xFF, "object bank snapshot member is out of range: caller.exclusive_size"));
    state.exclusive_valid = caller.at("exclusive_valid").get<bool>();
    return state;
}

// Keep the keys in step with ReadCaller: a member written here but not read there is silently
// lost, and one read there but not written here makes every new capture fail to restore.
json WriteCaller(const GuestState& state) {
    json caller = json::object();
    caller["r"] = json::array();
    for (const std::uint32_t value : state.r) {
        caller["r"].push_back(value);
    }
    caller["vfp"] = json::array();
    for (const std::uint32_t value : state.vfp) {
        caller["vfp"].push_back(value);
    }
    caller["cpsr"] = state.cpsr;
    caller["fpscr"] = state.fpscr;
    caller["thread_pointer"] = state.thread_pointer;
    caller["exclusive_address"] = state.exclusive_address;
    caller["exclusive_token"] = state.exclusive_token;
    caller["exclusive_size"] = state.exclusive_size;
    caller["exclusive_valid"] = state.exclusive_valid;
    return caller;
}

bool OneOf(ObjectBankExtension::Call call, ObjectBankExtension::Call a, ObjectBankExtension::Call b) {
    return call == a || call == b;
}

}  // namespace

json ObjectBankExtension::CaptureState() const {
    json document = json::object();
    document["format"] = kFormat;
    document["region"] = HasRegion();
    // The enums are stored as their numeric values, so renumbering Operation or Call would change
    // the meaning of saved documents.
    document["operation"] = static_cast<std::uint32_t>(operation_);
    document["awaiting"] = static_cast<std::uint32_t>(awaiting_);
    document["index"] = index_;
    document["buffer"] = buffer_;
    document["caller"] = WriteCaller(caller_);
    // CounterFields hands out mutable pointers, which a const method cannot take from `stats_`,
    // hence the copy.
    Counters stats = stats_;
    json counters = json::array();
    for (const std::uint64_t* counter : CounterFields(stats)) {
        counters.push_back(*counter);
    }
    document["stats"] = counters;
    return document;
}

// Guest memory must already hold its matching contents, since the checks read the region and the
// release queue from it. Everything is parsed into locals and members are assigned only at the
// end, so a throw leaves the object as it was. The result is true or an exception, never false.
bool ObjectBankExtension::RestoreState(const json& document) {
    try {
        // 1. The document and the guest memory it was taken against.
        if (document.at("format").get<std::string>() != kFormat || document.at("region").get<bool>() != HasRegion()) {
            throw std::runtime_error("object bank snapshot does not match guest memory");
        }
        // 2. The phase.
        const auto operation =
            static_cast<Operation>(Unsigned(document.at("operation"), 6, "object bank snapshot phase is invalid"));
        // The limits 6 and 4 are the highest values of Operation and Call, so the casts always
        // yield a declared enumerator. A new enumerator needs its limit raised here.
        const auto awaiting =
            static_cast<Call>(Unsigned(document.at("awaiting"), 4, "object bank snapshot phase is invalid"));
        // 3. The continuation's fields.
        const std::uint32_t index = Word(document, "index", "index");
        const std::uint32_t buffer = document.contains("buffer") ? Word(document, "buffer", "buffer") : 0;
        const GuestState caller = ReadCaller(document.at("caller"));
        // 4. The extension region's bookkeeping.
        const bool region = HasRegion();
        // Both stay zero without a region. Only the Load and Sweep checks use them, and those
        // operations already require one.
        std::uint32_t count = 0;
        std::uint32_t mark = 0;
        if (region) {
            const Counts counts = Count();
            count = counts.count;
            mark = counts.mark;
            const std::uint8_t sweepPending = Read8(kRegionBase + 0xA18);
            // The flag byte must be 0 or 1, and 1 needs a nonzero word at 0xA1C. Flag 0 with word
            // 0 passes; flag 1 with word 0 throws.
            if (sweepPending > 1 || (sweepPending == 1 && Read32(kRegionBase + 0xA1C) == 0)) {
                throw std::runtime_error("object bank retirement metadata is invalid");
            }
        }
        // 5. The release queue.
        const std::uint32_t queued = QueuedReleases();
        // 6. The operation against its snapshot.
        if (operation == Operation::None) {
            if (awaiting != Call::None || index != 0) {
                throw std::runtime_error("idle object bank snapshot has a continuation");
            }
        } else {
            const std::uint32_t sp = caller.r[13];
            const std::uint32_t pc = caller.r[15];
            // The 32 bytes just below the caller's stack pointer must be writable. Testing `sp >=
            // 32` first keeps the subtraction from wrapping: an sp of 16 would otherwise give
            // 0xFFFFFFF0.
            bool valid = sp >= 32 && memory_->IsWritable(sp - 32, 32);
            switch (operation) {
                case Operation::Load:
                    valid = valid && pc == 0x33AB24 && region && index < 20 && awaiting == Call::Load;
                    break;
                case Operation::Sweep:
                    valid = valid && pc == 0x2E4FC8 && region && index < 20 &&
                            OneOf(awaiting, Call::ReleaseLoad, Call::Free);
                    break;
                case Operation::FreeAll:
                    valid = valid && pc == 0x44E778 && region && index < 20 &&
                            OneOf(awaiting, Call::ReleaseLoad, Call::Free);
                    break;
                case Operation::Cancel:
                    // Cancel's index spans both banks: 19 native entries, plus 20 extension
                    // entries when the region exists. Index 25 is therefore valid only with a
                    // region.
                    valid = valid && pc == 0x44E778 && index < (region ? 39u : 19u) &&
                            OneOf(awaiting, Call::Free, Call::CancelLoad);
                    break;
                case Operation::RoomReplace:
                    valid = valid && pc == 0x3A75F0 && index == 0 && OneOf(awaiting, Call::Free, Call::CancelLoad);
                    break;
                default:  // Release
                    // An empty queue rejects every index, so a pending release always refers to an
                    // entry still queued.
                    valid = valid && (pc == 0x44E768 || pc == 0x452430) && index < queued &&
                            OneOf(awaiting, Call::ReleaseLoad, Call::Free);
                    break;
            }
            if (!valid) {
                throw std::runtime_error("object bank snapshot continuation is invalid");
            }
            // With index 5, the count may be 5 or 6: the entry being loaded is either not counted
            // yet or already the last one.
            if (operation == Operation::Load && count != index && count != std::uint64_t{index} + 1) {
                throw std::runtime_error("object bank snapshot allocation count is invalid");
            }
            // A sweep must stand on the last entry, at or above the mark. With index 7 the count
            // must be 8 and the mark at most 7.
            if (operation == Operation::Sweep && (count != std::uint64_t{index} + 1 || mark > index)) {
                throw std::runtime_error("object bank snapshot retirement index is invalid");
            }
        }
        // 7. The counters; a document of the older eight leaves the last three at zero.
        const json& counters = document.at("stats");
        if (!counters.is_array() || (counters.size() != 8 && counters.size() != 11)) {
            throw std::runtime_error("object bank snapshot counters are invalid");
        }
        // Filling a local keeps `stats_` intact if a later element is bad.
        Counters stats;
        const std::array<std::uint64_t*, 11> fields = CounterFields(stats);
        for (std::size_t i = 0; i < counters.size(); ++i) {
            *fields[i] = Unsigned(counters[i], std::numeric_limits<std::uint64_t>::max(),
                                  "object bank snapshot member is out of range: stats");
        }
        // 8. Commit.
        operation_ = operation;
        awaiting_ = awaiting;
        index_ = index;
        buffer_ = buffer;
        caller_ = caller;
        stats_ = stats;
        return true;
    } catch (const nlohmann::json::exception& error) {
        // Missing keys and wrong types surface as JSON library exceptions; rethrowing them gives
        // callers one exception type. The std::runtime_error throws above are not caught here and
        // keep their own text.
        throw std::runtime_error(error.what());
    }
}

}  // namespace WexorNativeGame
