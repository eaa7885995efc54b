// The process state document and fingerprint: memory, the primary and secondary threads, TLS bookkeeping
// and the pending host action. A restore reads everything into locals first and commits only when the
// whole document was accepted.

#include "runtime/guest/process/NativeA32Process.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "runtime/guest/common/DocumentReader.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;

// Converts the process to a JSON document and back, and hashes the same fields into a 64-bit
// fingerprint. CaptureState and RestoreState meet only through the key names, so a new field has
// to be added to both, and to StateFingerprint if it should count there. The decoding helpers
// report bad input in two ways, by returning false with a message or by throwing, and RestoreState
// turns both into a false return. Timing and callbacks belong to neither the document nor the
// fingerprint: a restore clears the timing and leaves the callbacks installed.
constexpr char kProcessStateFormat[] = "wexor_native_a32_process_state_v1";
// Upper bounds for values read from a document. An enumerator added after Faulted or Fault would
// be rejected on restore until these bounds follow.
constexpr std::uint8_t kMaxThreadStatus = static_cast<std::uint8_t>(NativeA32ThreadStatus::Faulted);
constexpr std::uint8_t kMaxHostAction = static_cast<std::uint8_t>(NativeA32HostAction::Fault);
// One past the last 32-bit address, which is why it needs a 64-bit type.
constexpr std::uint64_t kAddressSpaceEnd = 1ull << 32;

// One step of the FNV-1a hash. The XOR comes before the multiplication; swapping them would change
// every fingerprint.
void MixByte(std::uint64_t& hash, std::uint8_t byte) {
    hash ^= byte;
    hash *= NativeA32Memory::kFnvPrime;
}

// Takes the low byte first by shifting, so the result does not depend on the host's byte order:
// 0x11223344 over 4 bytes is mixed as 0x44, 0x33, 0x22, 0x11. The count must not exceed 8, as a
// shift by 64 or more is undefined.
void MixLittleEndian(std::uint64_t& hash, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        MixByte(hash, static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The order and width of the fields are part of the fingerprint. A field added to GuestState needs
// a place here as well as in EncodeGuestState and DecodeGuestState.
void MixGuestState(std::uint64_t& hash, const GuestState& state) {
    for (std::uint32_t value : state.r) {
        MixLittleEndian(hash, value, 4);
    }
    MixLittleEndian(hash, state.cpsr, 4);
    MixLittleEndian(hash, state.fpscr, 4);
    MixLittleEndian(hash, state.thread_pointer, 4);
    for (std::uint32_t value : state.vfp) {
        MixLittleEndian(hash, value, 4);
    }
    MixLittleEndian(hash, state.exclusive_address, 4);
    MixLittleEndian(hash, state.exclusive_token, 8);
    MixByte(hash, state.exclusive_size);
    MixByte(hash, state.exclusive_valid ? 1 : 0);
}

// The word count comes from the type of the destination array, so a resized register file changes
// what is accepted. An array that is too short throws at the first missing element, and a value
// above 32 bits is not accepted.
template <std::size_t N>
void ReadWords(const nlohmann::json& object, const char* key, std::uint32_t (&words)[N]) {
    const nlohmann::json& array = object.at(key);
    if (!array.is_array()) {
        throw std::invalid_argument(std::string(key) + " is not an array");
    }
    for (std::size_t i = 0; i < N; ++i) {
        words[i] = static_cast<std::uint32_t>(state_json::UnsignedValue(array.at(i), key, UINT32_MAX));
    }
}

}  // namespace

// The register files become arrays in index order, and ReadWords puts them back by position.
nlohmann::json EncodeGuestState(const GuestState& state) {
    nlohmann::json value = nlohmann::json::object();
    value["r"] = std::vector<std::uint32_t>(std::begin(state.r), std::end(state.r));
    value["cpsr"] = state.cpsr;
    value["fpscr"] = state.fpscr;
    value["thread_pointer"] = state.thread_pointer;
    value["vfp"] = std::vector<std::uint32_t>(std::begin(state.vfp), std::end(state.vfp));
    value["exclusive_address"] = state.exclusive_address;
    value["exclusive_token"] = state.exclusive_token;
    value["exclusive_size"] = state.exclusive_size;
    value["exclusive_valid"] = state.exclusive_valid;
    return value;
}

// Signals trouble in two ways: false for a non-object or an oversized exclusive access, an
// exception for a missing key. The state may already be partly overwritten by then, so callers
// pass one they can throw away.
bool DecodeGuestState(const nlohmann::json& value, GuestState& state) {
    if (!value.is_object()) {
        return false;
    }
    state = GuestState{};
    ReadWords(value, "r", state.r);
    state.cpsr = state_json::ReadU32(value, "cpsr");
    state.fpscr = state_json::ReadU32(value, "fpscr");
    state.thread_pointer = state_json::ReadU32(value, "thread_pointer");
    ReadWords(value, "vfp", state.vfp);
    state.exclusive_address = state_json::ReadU32(value, "exclusive_address");
    state.exclusive_token = state_json::ReadU64(value, "exclusive_token");
    state.exclusive_size = state_json::ReadU8(value, "exclusive_size");
    state.exclusive_valid = state_json::ReadBool(value, "exclusive_valid");
    // An exclusive access covers at most 8 bytes, a doubleword; a larger size makes the whole
    // state invalid.
    return state.exclusive_size <= 8;
}

nlohmann::json NativeA32Process::CaptureState() const {
    nlohmann::json document = nlohmann::json::object();
    document["format"] = kProcessStateFormat;
    document["memory"] = memory_.CaptureState();
    document["primary_thread_state"] = EncodeGuestState(primary_thread_state_);
    document["primary_thread_status"] = primary_thread_status_;
    document["primary_thread_priority"] = primary_thread_priority_;
    document["primary_thread_entry_address"] = primary_thread_entry_address_;
    document["primary_thread_argument"] = primary_thread_argument_;
    document["current_thread_id"] = current_thread_id_;
    document["tls_base_address"] = tls_base_address_;
    document["tls_size"] = tls_size_;
    document["next_tls_offset"] = next_tls_offset_;

    nlohmann::json threads = nlohmann::json::array();
    // Written in container order, which matters because the restore expects each id to match its
    // position.
    for (const SecondaryThread& thread : secondary_threads_) {
        nlohmann::json entry = nlohmann::json::object();
        entry["id"] = thread.id;
        entry["priority"] = thread.priority;
        entry["entry_address"] = thread.entry_address;
        entry["argument"] = thread.argument;
        entry["state"] = EncodeGuestState(thread.state);
        entry["status"] = thread.status;
        threads.push_back(std::move(entry));
    }
    document["secondary_threads"] = std::move(threads);

    const NativeA32PendingFallback& pending = pending_fallback_;
    nlohmann::json fallback = nlohmann::json::object();
    fallback["active"] = pending.active;
    // An action outside the enumeration makes the process fault when applied; it is kept as that fault
    // so the captured state can be restored.
    fallback["action"] = std::min(pending.result.action, kMaxHostAction);
    // Null stands for no resume address, which keeps it apart from a real address of 0.
    fallback["resume_pc"] = pending.result.resume_pc ? nlohmann::json(*pending.result.resume_pc) : nlohmann::json();
    fallback["detail"] = pending.result.detail;
    fallback["error"] = pending.result.error;
    // Enumerations are stored as plain numbers, so renumbering them would change the meaning of
    // documents already saved.
    fallback["exit_kind"] = static_cast<std::uint8_t>(pending.exit.kind);
    fallback["exit_pc"] = pending.exit.pc;
    fallback["exit_reason"] = static_cast<std::uint8_t>(pending.exit.reason);
    fallback["exit_detail"] = pending.exit.detail;
    document["pending_fallback"] = std::move(fallback);
    return document;
}

namespace {

using state_json::ReadBool;
using state_json::ReadU32;
using state_json::ReadU64;

// The secondary threads in id order (1, 2, ...); false with the message when a record is invalid.
bool DecodeSecondaryThreads(const nlohmann::json& documents, std::deque<NativeA32Process::SecondaryThread>& threads,
                            std::string* error) {
    if (!documents.is_array()) {
        Fail(error, "native A32 secondary thread state is invalid");
        return false;
    }
    for (const nlohmann::json& entry : documents) {
        NativeA32Process::SecondaryThread thread;
        // The id and status are kept at 64 bits until they have been checked, so that an oversized
        // number is refused and not cut down to a valid one.
        const std::uint64_t id = ReadU64(entry, "id");
        thread.priority = ReadU32(entry, "priority");
        thread.entry_address = ReadU32(entry, "entry_address");
        thread.argument = ReadU32(entry, "argument");
        const bool state_valid = DecodeGuestState(entry.at("state"), thread.state);
        const std::uint64_t status = ReadU64(entry, "status");
        // The id must be one more than the number of threads read so far. Ids 1, 2 pass; 1, 3
        // fails at the second record, where 2 is expected. This also rules out duplicates and an
        // id of 0, which means the primary thread.
        if (id != threads.size() + 1 || !state_valid || status > kMaxThreadStatus) {
            Fail(error, "native A32 secondary thread record is invalid");
            return false;
        }
        thread.id = static_cast<std::uint32_t>(id);
        thread.status = static_cast<std::uint8_t>(status);
        threads.push_back(std::move(thread));
    }
    return true;
}

// The TLS area lies inside the address space, its next free offset inside the area, and every entry of
// it is writable in the restored memory.
bool TlsStateValid(const NativeA32Memory& memory, std::uint64_t tls_base, std::uint64_t tls_size,
                   std::uint64_t next_tls_offset) {
    // The tests depend on their order: once the base is known to be below 2^32 the subtraction
    // cannot wrap, and comparing the size with the room left avoids an overflowing sum. A base of
    // 0xFFFFF000 allows a size of up to 0x1000.
    bool tls_valid =
        tls_base < kAddressSpaceEnd && tls_size <= kAddressSpaceEnd - tls_base && next_tls_offset <= tls_size;
    for (std::uint64_t offset = 0; tls_valid && offset < tls_size; offset += NativeA32Process::kTlsEntrySize) {
        // The last entry may be cut short: with an area of one and a half entries, the second step
        // checks only the remaining half. An empty area passes without any memory check, provided
        // the next offset is 0.
        const std::uint64_t step = std::min<std::uint64_t>(NativeA32Process::kTlsEntrySize, tls_size - offset);
        tls_valid = memory.IsWritable(static_cast<std::uint32_t>(tls_base + offset), static_cast<std::size_t>(step));
    }
    return tls_valid;
}

// The pending host action and the exit it answers; false with the message when either is out of range.
bool DecodePendingFallback(const nlohmann::json& fallback, NativeA32PendingFallback& pending, std::string* error) {
    pending.active = ReadBool(fallback, "active");
    const std::uint64_t action = ReadU64(fallback, "action");
    // Checked before narrowing to a byte, because 260 would otherwise turn into 4 and could pass
    // for a real action.
    if (action > kMaxHostAction) {
        Fail(error, "native A32 pending host action is invalid");
        return false;
    }
    pending.result.action = static_cast<std::uint8_t>(action);
    // The key must be present even when there is no address; at() throws if it is missing, while
    // an explicit null clears the value.
    const nlohmann::json& resume_pc = fallback.at("resume_pc");
    if (resume_pc.is_null()) {
        pending.result.resume_pc.reset();
    } else {
        pending.result.resume_pc =
            static_cast<std::uint32_t>(state_json::UnsignedValue(resume_pc, "resume_pc", UINT32_MAX));
    }
    pending.result.detail = ReadU32(fallback, "detail");
    pending.result.error = fallback.at("error").get<std::string>();
    const std::uint64_t exit_kind = ReadU64(fallback, "exit_kind");
    const std::uint64_t exit_pc = ReadU32(fallback, "exit_pc");
    const std::uint64_t exit_reason = ReadU64(fallback, "exit_reason");
    const std::uint64_t exit_detail = ReadU32(fallback, "exit_detail");
    // The counts are exclusive limits: the highest valid number is the count minus one. Without
    // this test, the casts below could produce values that no enumerator has.
    if (exit_kind >= wexor::recomp::a32::kExecutionResultKindCount ||
        exit_reason >= wexor::recomp::a32::kFallbackReasonCount) {
        Fail(error, "native A32 pending exit state is invalid");
        return false;
    }
    pending.exit = wexor::recomp::a32::ExecutionResult::Make(
        static_cast<ExecutionResultKind>(exit_kind), static_cast<std::uint32_t>(exit_pc),
        static_cast<std::uint32_t>(exit_detail), static_cast<FallbackReason>(exit_reason));
    return true;
}

}  // namespace

// Returns false with a message for every kind of bad document, including missing keys and wrong
// types, whose exceptions are caught below. Nothing but the memory is changed before the commit at
// the end.
bool NativeA32Process::RestoreState(const nlohmann::json& document, std::string* error) {
    try {
        // The object test comes first because value() throws on other JSON types; this way such
        // input gets the format message and not the general decode error.
        if (!document.is_object() || document.value("format", std::string()) != kProcessStateFormat) {
            Fail(error, "native A32 process state format is invalid");
            return false;
        }

        GuestState primary_state{};
        if (!DecodeGuestState(document.at("primary_thread_state"), primary_state)) {
            Fail(error, "native A32 primary thread state is invalid");
            return false;
        }
        const std::uint64_t primary_status = ReadU64(document, "primary_thread_status");
        if (primary_status > kMaxThreadStatus) {
            Fail(error, "native A32 primary thread status is invalid");
            return false;
        }

        std::deque<SecondaryThread> threads;
        if (!DecodeSecondaryThreads(document.at("secondary_threads"), threads, error)) {
            return false;
        }

        const std::uint64_t current_thread_id = ReadU64(document, "current_thread_id");
        // Id 0 is the primary thread and 1 up to the thread count are the secondary ones, so with
        // two secondary threads 0, 1 and 2 are accepted and 3 is not. The threads must therefore
        // be decoded before this test.
        if (current_thread_id > threads.size()) {
            Fail(error, "native A32 current thread ID is invalid");
            return false;
        }

        const std::uint64_t tls_base = ReadU64(document, "tls_base_address");
        const std::uint64_t tls_size = ReadU64(document, "tls_size");
        const std::uint64_t next_tls_offset = ReadU64(document, "next_tls_offset");

        NativeA32PendingFallback pending;
        if (!DecodePendingFallback(document.at("pending_fallback"), pending, error)) {
            return false;
        }

        // These reads can throw, so they must stay ahead of the memory restore; after it, an
        // exception would leave new memory beside old threads.
        const std::uint32_t primary_priority = ReadU32(document, "primary_thread_priority");
        const std::uint32_t primary_entry = ReadU32(document, "primary_thread_entry_address");
        const std::uint32_t primary_argument = ReadU32(document, "primary_thread_argument");

        // The memory last, in place, so that regions where this process has them keep their storage; the
        // TLS is checked against the restored regions before the memory commits. Everything else of the
        // document has been read by then, so a restored memory means a restored process.
        bool tls_valid = true;
        // Run by the memory restore on the regions it has rebuilt. The outcome is also kept in
        // tls_valid, so the failure branch can tell a TLS refusal from an error in the memory
        // document.
        const auto check_tls = [&](const NativeA32Memory& restored) {
            tls_valid = TlsStateValid(restored, tls_base, tls_size, next_tls_offset);
            return tls_valid;
        };
        if (!memory_.RestoreState(document.at("memory"), error, check_tls)) {
            // Replaces the message only when the TLS check was what failed; otherwise the one from
            // the memory restore stands.
            if (!tls_valid) {
                Fail(error, "native A32 TLS state is invalid");
            }
            return false;
        }
        // A restored process starts with write tracing off.
        memory_.EnableWriteTraceFingerprint(false);

        // Commit; nothing below can fail.
        primary_thread_state_ = primary_state;
        // The narrowing casts here lose nothing: the status, the current thread id and the TLS
        // base were all range-checked above.
        primary_thread_status_ = static_cast<std::uint8_t>(primary_status);
        primary_thread_priority_ = primary_priority;
        primary_thread_entry_address_ = primary_entry;
        primary_thread_argument_ = primary_argument;
        current_thread_id_ = static_cast<std::uint32_t>(current_thread_id);
        tls_base_address_ = static_cast<std::uint32_t>(tls_base);
        tls_size_ = tls_size;
        next_tls_offset_ = next_tls_offset;
        secondary_threads_ = std::move(threads);
        pending_fallback_ = std::move(pending);
        // Counts gathered before the restore belong to a different course of execution, so they
        // start again from zero.
        timing_ = {};
        return true;
    } catch (const std::exception& exception) {
        Fail(error, std::string("native A32 process state decode failed: ") + exception.what());
    } catch (...) {
        // Catches whatever is not derived from std::exception, so that no exception leaves through
        // this function.
        Fail(error, "native A32 process state decode failed: unknown error");
    }
    return false;
}

// Continues from the memory's own fingerprint, then mixes the threads, TLS fields and pending
// action in a fixed order. Each integer has a fixed width, so equal states give equal values;
// changing the order or a width makes fingerprints recorded earlier useless for comparison.
std::uint64_t NativeA32Process::StateFingerprint() const {
    std::uint64_t hash = memory_.StateFingerprint();
    MixGuestState(hash, primary_thread_state_);
    MixByte(hash, primary_thread_status_);
    MixLittleEndian(hash, primary_thread_priority_, 4);
    MixLittleEndian(hash, primary_thread_entry_address_, 4);
    MixLittleEndian(hash, primary_thread_argument_, 4);
    MixLittleEndian(hash, current_thread_id_, 4);
    MixLittleEndian(hash, tls_base_address_, 4);
    MixLittleEndian(hash, tls_size_, 8);
    MixLittleEndian(hash, next_tls_offset_, 8);
    // The container order counts: the same threads in another order give a different fingerprint.
    for (const SecondaryThread& thread : secondary_threads_) {
        MixLittleEndian(hash, thread.id, 4);
        MixLittleEndian(hash, thread.priority, 4);
        MixLittleEndian(hash, thread.entry_address, 4);
        MixLittleEndian(hash, thread.argument, 4);
        MixGuestState(hash, thread.state);
        MixByte(hash, thread.status);
    }
    const NativeA32PendingFallback& pending = pending_fallback_;
    MixByte(hash, pending.active ? 1 : 0);
    MixByte(hash, pending.result.action);
    // The presence byte keeps a missing address apart from address 0: the first mixes a single 0,
    // the second a 1 followed by four zero bytes.
    MixByte(hash, pending.result.resume_pc ? 1 : 0);
    if (pending.result.resume_pc) {
        MixLittleEndian(hash, *pending.result.resume_pc, 4);
    }
    MixLittleEndian(hash, pending.result.detail, 4);
    for (char c : pending.result.error) {
        MixByte(hash, static_cast<std::uint8_t>(c));
    }
    MixByte(hash, static_cast<std::uint8_t>(pending.exit.kind));
    MixLittleEndian(hash, pending.exit.pc, 4);
    MixByte(hash, static_cast<std::uint8_t>(pending.exit.reason));
    MixLittleEndian(hash, pending.exit.detail, 4);
    return hash;
}

}  // namespace WexorNativeGame
