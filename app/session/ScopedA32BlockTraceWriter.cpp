/*
 * Turns the block trace held by the projection state into text, one JSON document per line, and
 * makes sure it is written at most once successfully per writer. WriteA32BlockTrace does the file
 * work and reports failure by exception; the scoped writer reaches it through Write, which its
 * destructor calls as a last chance. The writer holds only a pointer to the state, so the state
 * must outlive it.
 */
#include "app/session/ScopedA32BlockTraceWriter.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "game/timing/NativeWidescreenProjectionState.h"

namespace WexorA32Window {

namespace {

using Record = NativeWidescreenProjectionState::A32BlockTraceRecord;

nlohmann::json RecordLine(const Record& record) {
    // nlohmann's default object keeps its keys sorted, which is the order the trace promises.
    nlohmann::json line = nlohmann::json::object();
    line["host_frame"] = record.hostFrame;
    line["pc"] = record.pc;
    line["memory_write_generation"] = record.memoryWriteGeneration;
    line["memory_write_fingerprint"] = record.memoryWriteFingerprint;
    line["fast_read_mismatch_count"] = record.fastReadMismatchCount;
    line["last_fast_read_mismatch_address"] = record.lastFastReadMismatchAddress;
    line["last_fast_read_mismatch_value"] = record.lastFastReadMismatchValue;
    line["last_checked_read_mismatch_value"] = record.lastCheckedReadMismatchValue;
    line["r"] = record.r;
    line["cpsr"] = record.cpsr;
    line["fpscr"] = record.fpscr;
    line["thread_pointer"] = record.threadPointer;
    line["vfp"] = record.vfp;
    line["exclusive_address"] = record.exclusiveAddress;
    line["exclusive_token"] = record.exclusiveToken;
    line["exclusive_size"] = static_cast<unsigned>(record.exclusiveSize);
    line["exclusive_valid"] = record.exclusiveValid;
    return line;
}

}  // namespace

void WriteA32BlockTrace(const std::filesystem::path& path, const NativeWidescreenProjectionState& state) {
    // A bare file name has an empty parent path, and there is no folder to create for it.
    if (!path.parent_path().empty()) {
        std::filesystem::create_directories(path.parent_path());
    }
    // Binary mode keeps each line end a single line feed on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot open A32 block trace: " + path.string());
    }
    const nlohmann::json header = {{"format", "wexor_a32_block_trace_v2"},
                                   {"records", state.blockTrace.size()},
                                   {"records_observed", state.blockTraceObserved},
                                   {"truncated", state.blockTraceTruncated}};
    out << header.dump() << '\n';
    for (const Record& record : state.blockTrace) {
        out << RecordLine(record).dump() << '\n';
    }
    // Buffered text may fail only when it reaches the file. Without the flush, such a failure
    // would surface in the stream's destructor, which does not report it, and the check below
    // would pass.
    out.flush();
    if (!out) {
        throw std::runtime_error("cannot write A32 block trace: " + path.string());
    }
}

void ScopedA32BlockTraceWriter::Write() {
    if (written_ || path_.empty() || state_ == nullptr) {
        return;
    }
    WriteA32BlockTrace(path_, *state_);
    // Set only after the write has returned, since an exception must leave the flag false for the
    // destructor's attempt.
    written_ = true;
}

// Destructors are noexcept by default, so an exception leaving this one would end the program
// through std::terminate, even outside stack unwinding.
ScopedA32BlockTraceWriter::~ScopedA32BlockTraceWriter() {
    try {
        Write();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wexor_native_game: failed to preserve A32 fault trace: %s\n", error.what());
    }
}

}  // namespace WexorA32Window
