#pragma once

// Writes the A32 block trace "wexor_a32_block_trace_v2": a header line, then one compact JSON line per
// retained block-entry record, oldest first, keys in ascending order. The trace is a diagnostic file, so it
// goes straight to its path. The scoped writer writes it once: on the normal path the session's finish
// calls Write; when the session ends by an exception the destructor preserves the trace, and a failure
// there is printed to standard error instead of escaping.

#include <filesystem>
#include <utility>

namespace WexorA32Window {

struct NativeWidescreenProjectionState;

// Creates the missing parent folders and replaces the file; throws std::runtime_error naming the path.
void WriteA32BlockTrace(const std::filesystem::path& path, const NativeWidescreenProjectionState& state);

class ScopedA32BlockTraceWriter {
public:
    ScopedA32BlockTraceWriter() = default;
    ScopedA32BlockTraceWriter(std::filesystem::path path, const NativeWidescreenProjectionState* state)
        : path_(std::move(path)), state_(state) {}
    ScopedA32BlockTraceWriter(const ScopedA32BlockTraceWriter&) = delete;
    ScopedA32BlockTraceWriter& operator=(const ScopedA32BlockTraceWriter&) = delete;
    ~ScopedA32BlockTraceWriter();

    // Writes the trace unless it was written already or no path was given; a failure propagates and
    // leaves the trace unwritten, so the destructor tries once more.
    void Write();
    bool Written() const { return written_; }

private:
    std::filesystem::path path_;
    const NativeWidescreenProjectionState* state_ = nullptr;
    bool written_ = false;
};

}  // namespace WexorA32Window
