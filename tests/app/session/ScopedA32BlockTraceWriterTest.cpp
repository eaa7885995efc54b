/*
 * Checks the text of A32 block traces written to temporary folders, and when that text gets
 * written. States are filled by hand through RecordBlockEntry, then either passed straight to
 * WriteA32BlockTrace or handed by pointer to a scoped writer. A trace is one header line followed
 * by one line per kept record, so the scoped tests can tell what was written by counting lines.
 * The scoped writer writes on an explicit Write or else in its destructor, and the tests drive
 * both, including during exception unwinding.
 */
#include "app/session/ScopedA32BlockTraceWriter.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/vuri/support/TempDir.h"

namespace WexorA32Window {
namespace {

using Record = NativeWidescreenProjectionState::A32BlockTraceRecord;

// These values are repeated by hand in the Python script below, so a change here needs the same
// change there.
Record SampleRecord() {
    Record record;
    record.hostFrame = 7;
    record.pc = 0x00100004;
    // The largest 64-bit value shows up any signed conversion or rounding through a double in the
    // output.
    record.memoryWriteGeneration = 0xFFFFFFFFFFFFFFFFull;
    record.memoryWriteFingerprint = 0x0123456789ABCDEFull;
    record.fastReadMismatchCount = 2;
    record.lastFastReadMismatchAddress = 0x08000010;
    record.lastFastReadMismatchValue = 5;
    record.lastCheckedReadMismatchValue = 6;
    for (uint32_t i = 0; i < 16; ++i) {
        // Gives each register its own pattern, such as 0x0F0F0F0F for r[15], so swapped or missing
        // registers change the text.
        record.r[i] = i * 0x01010101u;
    }
    record.cpsr = 0x60000010;
    record.fpscr = 0x03000000;
    record.threadPointer = 0x1FF82000;
    // Only the first and last entries are set; the script expects the 30 between them to be 0,
    // which pins both the length and the order of the array.
    record.vfp[0] = 0x3F800000;
    record.vfp[31] = 0xFFFFFFFF;
    record.exclusiveAddress = 0x08000020;
    record.exclusiveToken = 9;
    record.exclusiveSize = 4;
    record.exclusiveValid = true;
    return record;
}

// A final line feed adds no empty entry, so "a\nb\n" gives two lines and the size equals the
// number of lines written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(A32BlockTrace, WritesAHeaderAndCompactSortedRecordLinesThatPythonReproduces) {
    vuri_test::TempDir dir;
    NativeWidescreenProjectionState state;
    state.RecordBlockEntry(SampleRecord());
    const std::filesystem::path path = dir.Path() / "trace.jsonl";
    WriteA32BlockTrace(path, state);

    // Python builds the same values and serialises them compactly with sorted keys; the file must match
    // byte for byte, every line ended by a line feed.
    const auto expected = wexor_test::RunPython(R"(import json
header = {"format": "wexor_a32_block_trace_v2", "records": 1, "records_observed": 1, "truncated": False}
record = {"host_frame": 7, "pc": 0x00100004, "memory_write_generation": 2**64 - 1,
          "memory_write_fingerprint": 0x0123456789ABCDEF, "fast_read_mismatch_count": 2,
          "last_fast_read_mismatch_address": 0x08000010, "last_fast_read_mismatch_value": 5,
          "last_checked_read_mismatch_value": 6, "r": [i * 0x01010101 for i in range(16)],
          "cpsr": 0x60000010, "fpscr": 0x03000000, "thread_pointer": 0x1FF82000,
          "vfp": [0x3F800000] + [0] * 30 + [0xFFFFFFFF], "exclusive_address": 0x08000020,
          "exclusive_token": 9, "exclusive_size": 4, "exclusive_valid": True}
for value in (header, record):
    print(json.dumps(value, sort_keys=True, separators=(",", ":")), end="\n")
)");
    if (!expected) {
        GTEST_SKIP() << "python3 is not available";
    }
    EXPECT_EQ(vuri_test::ReadFile(path), *expected);
}

TEST(A32BlockTrace, WritesTheLatestRecordsOfALongRunWithTheObservedCount) {
    vuri_test::TempDir dir;
    NativeWidescreenProjectionState state;
    Record record;
    // More entries than the trace keeps. With 65536 kept, the oldest survivor is 70000 - 65536 =
    // 4464 and the newest is 69999.
    for (uint32_t i = 0; i < 70000; ++i) {
        record.pc = i;
        state.RecordBlockEntry(record);
    }
    const std::filesystem::path path = dir.Path() / "trace.jsonl";
    WriteA32BlockTrace(path, state);
    const std::vector<std::string> lines = Lines(vuri_test::ReadFile(path));
    // Stops the test on a wrong size, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 1u + 65536u);
    EXPECT_EQ(lines[0],
              R"({"format":"wexor_a32_block_trace_v2","records":65536,"records_observed":70000,"truncated":true})");
    // The comma after the number keeps a longer one, such as 44640, from matching.
    EXPECT_THAT(lines[1], testing::HasSubstr(R"("pc":4464,)"));
    EXPECT_THAT(lines.back(), testing::HasSubstr(R"("pc":69999,)"));
}

TEST(A32BlockTrace, ATraceOfARunThatNeverRanTheGuestHoldsOnlyTheHeaderInAFolderItCreates) {
    vuri_test::TempDir dir;
    NativeWidescreenProjectionState state;
    // Switches tracing on by hand, as no block entry is recorded in this test.
    state.blockTraceEnabled = true;
    const std::filesystem::path path = dir.Path() / "missing" / "deeper" / "trace.jsonl";
    WriteA32BlockTrace(path, state);
    EXPECT_EQ(vuri_test::ReadFile(path),
              "{\"format\":\"wexor_a32_block_trace_v2\",\"records\":0,\"records_observed\":0,\"truncated\":false}\n");
}

TEST(A32BlockTrace, FailuresNameThePath) {
    vuri_test::TempDir dir;
    const NativeWidescreenProjectionState state;
    // A folder cannot be opened as an output file, which gives the first message; the second row
    // gets past opening and fails later.
    const struct {
        std::filesystem::path path;
        const char* message;
    } cases[] = {
        {dir.Path(), "cannot open A32 block trace: "},
        // Opening succeeds; every write fails for want of space.
        {"/dev/full", "cannot write A32 block trace: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            WriteA32BlockTrace(c.path, state);
            // Reached only when nothing was thrown. It records a failure without throwing, so the
            // catch below does not swallow it.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message + c.path.string());
        }
    }
}

TEST(ScopedA32BlockTraceWriter, PreservesTheTraceWhenTheSessionEndsByAnException) {
    vuri_test::TempDir dir;
    NativeWidescreenProjectionState state;
    state.RecordBlockEntry(SampleRecord());
    const std::filesystem::path path = dir.Path() / "fault" / "trace.jsonl";
    try {
        // Lives inside the try block, so unwinding destroys it, and the trace is on disk before
        // the handler is entered.
        ScopedA32BlockTraceWriter writer(path, &state);
        throw std::runtime_error("guest fault");
    } catch (const std::runtime_error&) {
    }
    // The header and the one record, in a folder that did not exist before.
    EXPECT_EQ(Lines(vuri_test::ReadFile(path)).size(), 2u);
}

TEST(ScopedA32BlockTraceWriter, WritesOnceWhenTheNormalPathAlreadyWrote) {
    vuri_test::TempDir dir;
    NativeWidescreenProjectionState state;
    const std::filesystem::path path = dir.Path() / "trace.jsonl";
    {
        ScopedA32BlockTraceWriter writer(path, &state);
        writer.Write();
        EXPECT_TRUE(writer.Written());
        // Records after the finish must not reach the file through the destructor.
        state.RecordBlockEntry(SampleRecord());
    }
    // Only the header, because the state was empty at the explicit Write. A second write from the
    // destructor would have added the later record and made two lines.
    EXPECT_EQ(Lines(vuri_test::ReadFile(path)).size(), 1u);
}

TEST(ScopedA32BlockTraceWriter, AnUnwritablePathIsReportedAndTheExceptionHandlingGoesOn) {
    vuri_test::TempDir dir;
    // A regular file stands where the trace's parent folder would be, so the path can be neither
    // created nor opened.
    vuri_test::WriteFile(dir.Path() / "file", "not a folder");
    NativeWidescreenProjectionState state;
    const std::filesystem::path path = dir.Path() / "file" / "trace.jsonl";
    testing::internal::CaptureStderr();
    bool handled = false;
    try {
        ScopedA32BlockTraceWriter writer(path, &state);
        // The finish fails first; the destructor retries once and reports instead of throwing.
        EXPECT_THROW(writer.Write(), std::exception);
        EXPECT_FALSE(writer.Written());
        // Makes the destructor run during unwinding, where an exception escaping from it would end
        // the process through std::terminate.
        throw std::runtime_error("guest fault");
    } catch (const std::runtime_error& error) {
        // Compares the text to show that the original exception arrived, not one from the failed
        // write.
        handled = std::string(error.what()) == "guest fault";
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(handled);
    EXPECT_THAT(printed, testing::StartsWith("wexor_native_game: failed to preserve A32 fault trace: "));
    // Two attempts failed but only one line is printed: the explicit Write reports by throwing,
    // the destructor by printing.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST(ScopedA32BlockTraceWriter, WithoutAPathWritesNothing) {
    NativeWidescreenProjectionState state;
    testing::internal::CaptureStderr();
    { ScopedA32BlockTraceWriter writer({}, &state); }
    // An empty path means no trace was asked for, so the destructor must not complain about it
    // either.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace WexorA32Window
