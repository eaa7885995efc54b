// The PCM dump written at exit: a readable WAVE file (read back by Python's wave), or a failure that says
// so and keeps what was there, so a run that could not save its capture never reports success.
#include "tools/diagnostics/StereoPcm16Wave.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/support/PythonOracle.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/HostileFile.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    }
    return value;
}

struct TempFolder {
    TempFolder() : path(std::filesystem::temp_directory_path() / ("pcm-dump-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path), {}));
    }
    std::filesystem::path path;
};

TEST(StereoPcm16WaveTest, WritesAWaveFileOfTheSamples) {
    TempFolder folder;
    const auto path = folder.path / "capture.wav";
    const std::vector<std::int16_t> samples{1, -1, 0x1234, -32768};
    WexorNativeGame::WriteStereoPcm16Wave(path, 32728, samples);
    const std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 44u + 8u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(bytes, 4), 36u + 8u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(bytes, 24), 32728u);
    EXPECT_EQ(U32(bytes, 28), 32728u * 4u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(U32(bytes, 40), 8u);
    EXPECT_EQ(bytes.substr(44), std::string("\x01\x00\xff\xff\x34\x12\x00\x80", 8));
    EXPECT_EQ(folder.Entries(), 1u);

    // Python's reader agrees on the format and the frames.
    const std::optional<std::string> read = wexor_test::RunPython(R"(import sys, wave
with wave.open(sys.argv[1], "rb") as w:
    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), w.readframes(2).hex())
)",
                                                                  "'" + path.string() + "'");
    ASSERT_TRUE(read.has_value()) << "python3 could not read the file";
    EXPECT_EQ(*read, "2 2 32728 2 0100ffff34120080\n");
}

// What the dump refuses is refused before anything is made: no folder, no temporary, no file.
TEST(StereoPcm16WaveTest, RefusedDumpsCreateNothing) {
    TempFolder folder;
    const auto path = folder.path / "made" / "capture.wav";
    const struct {
        std::uint32_t rate;
        std::vector<std::int16_t> samples;
        const char* error;
    } cases[] = {
        {0, {1, 2}, "native PCM dump is too large or has no sample rate"},
        {32728, {1, 2, 3}, "native PCM dump has half a stereo frame"},
    };
    for (const auto& entry : cases) {
        std::string message;
        try {
            WexorNativeGame::WriteStereoPcm16Wave(path, entry.rate, entry.samples);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        EXPECT_EQ(message, entry.error);
        EXPECT_EQ(folder.Entries(), 0u);
    }
    // An empty capture is a valid file of its header alone, in a folder made for it.
    WexorNativeGame::WriteStereoPcm16Wave(path, 32728, {});
    const std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(U32(bytes, 4), 36u);
    EXPECT_EQ(U32(bytes, 40), 0u);
}

// The dump's temporary is a name of this process's own, created exclusively: a link (or a file) that
// someone left at the old fixed "<path>.tmp" receives nothing, and whatever is not a regular file at the
// path itself stays what it was.
TEST(StereoPcm16WaveTest, WritesNothingThroughLinksOrOverNodes) {
    TempFolder folder;
    const auto path = folder.path / "capture.wav";
    const auto user = folder.path / "notes.txt";
    std::ofstream(user, std::ios::binary) << "the user's notes";
    std::filesystem::create_symlink(user, folder.path / "capture.wav.tmp");
    const std::vector<std::int16_t> samples{1, 2, 3, 4};
    WexorNativeGame::WriteStereoPcm16Wave(path, 32728, samples);
    EXPECT_EQ(ReadAll(user), "the user's notes");
    EXPECT_EQ(ReadAll(path).size(), 44u + 8u);
    EXPECT_EQ(folder.Entries(), 3u);  // the notes, the link, the capture: no temporary left

    for (const vuri_test::HostileKind kind :
         {vuri_test::HostileKind::Folder, vuri_test::HostileKind::Fifo, vuri_test::HostileKind::LinkToDevice}) {
        SCOPED_TRACE(vuri_test::HostileName(kind));
        const auto target = folder.path / (std::string("node-") + std::to_string(static_cast<int>(kind)) + ".wav");
        ASSERT_TRUE(vuri_test::MakeHostile(target, kind));
        const auto end = std::filesystem::canonical(target);
        const std::filesystem::file_type before = vuri_test::KindAt(end);
        std::string message;
        try {
            WexorNativeGame::WriteStereoPcm16Wave(target, 32728, samples);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        EXPECT_EQ(message.rfind("failed to create native PCM dump: " + target.string() + ": the target is a ", 0), 0u)
            << message;
        EXPECT_EQ(vuri_test::KindAt(end), before);
    }
}

// A disk that fills up half-way, which even root cannot write past: a file-size limit below the
// capture. Process-wide, so it runs in its own process.
TEST(StereoPcm16WaveTest, AFullDiskFailsTheDumpAndKeepsTheOldFile) {
    WEXOR_REQUIRE_ISOLATED("tools_pcm_dump_full_disk");
    TempFolder folder;
    const auto path = folder.path / "capture.wav";
    std::ofstream(path, std::ios::binary) << "old capture";
    const std::vector<std::int16_t> samples(64 * 1024, 7);

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
        WexorNativeGame::WriteStereoPcm16Wave(path, 32728, samples);
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);

    EXPECT_EQ(message, "failed to write native PCM dump: " + path.string());
    EXPECT_EQ(ReadAll(path), "old capture");
    EXPECT_EQ(folder.Entries(), 1u);
}

}  // namespace
