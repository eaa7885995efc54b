// The savestate container against outside oracles (Python's msgpack and checksum, the zstd tool), the
// reader's checks one crafted file each, hostile payloads behind valid checksums, and the writer's
// failures, each of which must leave the previous state and no temporary.

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zstd.h>

#include "game/savestate/NativeA32SavestateFile.h"
#include "runtime/guest/common/StateMessagePack.h"
#include "tests/game/savestate/support/SavestateOracles.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;
using namespace savestate_test;
using json = nlohmann::json;

json SmallDocument() {
    return {{"format", kStateDocumentFormat},
            {"zeta", {{"b", 2}, {"a", json::binary({1, 2, 3})}}},
            {"alpha", json::array({1, -2, 2.5, "text", nullptr, true})},
            {"memory", json::binary(std::vector<std::uint8_t>(5000, 0xAB))}};
}

Bytes Messagepack(const json& document) {
    return EncodeStateMessagePack(document);
}

std::size_t Entries(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

struct ReadOutcome {
    bool ok = false;
    std::string error;
    json document;
    NativeA32SavestateIoResult io;
};

ReadOutcome ReadState(const fs::path& path) {
    ReadOutcome outcome;
    outcome.io.file_bytes = 99;  // must be zeroed
    outcome.ok = ReadNativeA32StateDocument(path, outcome.document, &outcome.io, &outcome.error);
    return outcome;
}

bool AllZero(const NativeA32SavestateIoResult& io) {
    return io.file_bytes == 0 && io.payload_bytes == 0 && io.state_hash == 0 && io.capture_seconds == 0.0 &&
           io.encode_seconds == 0.0 && io.io_seconds == 0.0 && io.decode_seconds == 0.0 && io.restore_seconds == 0.0;
}

TEST(NativeA32SavestateFile, AWrittenStateReadsBackAndTheOraclesAgree) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "new" / "deeper" / "state.wexorsav";  // the folders are made
    const json document = SmallDocument();
    NativeA32SavestateIoResult written;
    std::string error;
    ASSERT_TRUE(WriteNativeA32StateFile(document, path, &written, &error)) << error;
    const Bytes file = ReadBytes(path);
    const Bytes messagepack = Messagepack(document);
    EXPECT_EQ(written.file_bytes, file.size());
    EXPECT_EQ(written.payload_bytes, messagepack.size());
    EXPECT_EQ(Entries(path.parent_path()), 1u);  // no temporary left

    // The header, read here field by field.
    ASSERT_GE(file.size(), 41u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("WEXORSV\0", 8));
    std::uint64_t stored = 0;
    std::uint64_t checksum = 0;
    std::uint64_t uncompressed = 0;
    ASSERT_TRUE(ReadU64(file, 16, &stored) && ReadU64(file, 24, &checksum) && ReadU64(file, 32, &uncompressed));
    EXPECT_EQ((std::vector<std::uint8_t>(file.begin() + 8, file.begin() + 16)),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 40, 0, 0, 0}));
    EXPECT_EQ(stored + 40, file.size());
    EXPECT_EQ(uncompressed, messagepack.size());
    EXPECT_EQ(PythonChecksum(path, 40), checksum);

    // The zstd tool takes the payload as a standard frame and gives back our MessagePack.
    WriteBytes(folder.Path() / "payload.zst", Bytes(file.begin() + 40, file.end()));
    ASSERT_TRUE(RunTool("zstd -q -d -f " + Quoted(folder.Path() / "payload.zst") + " -o " +
                        Quoted(folder.Path() / "payload.msgpack")));
    EXPECT_EQ(ReadBytes(folder.Path() / "payload.msgpack"), messagepack);
    // Python's msgpack reads it: keys ascending in every map, byte arrays as binary values.
    const std::optional<json> described = PythonDescribe(folder.Path() / "payload.msgpack");
    ASSERT_TRUE(described.has_value()) << "python3 with msgpack (scripts/install-deps)";
    EXPECT_TRUE(described->at("ordered").get<bool>());
    EXPECT_EQ(described->at("document"), Described(document));

    const ReadOutcome read = ReadState(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.document, document);
    EXPECT_EQ(read.io.file_bytes, file.size());
    EXPECT_EQ(read.io.payload_bytes, messagepack.size());
    EXPECT_EQ(read.io.state_hash, 0u);
    EXPECT_EQ(read.io.restore_seconds, 0.0);

    // A null record and a null error string are allowed.
    json again;
    EXPECT_TRUE(ReadNativeA32StateDocument(path, again, nullptr, nullptr));
    EXPECT_TRUE(WriteNativeA32StateFile(document, path, nullptr, nullptr));
}

TEST(NativeA32SavestateFile, ForeignDocumentsFromPythonLoadOrFailOnTheirFormat) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "state.wexorsav";
    const struct {
        const char* name;
        std::string document;
        const char* error;  // nullptr: loads
    } cases[] = {
        {"keys in any order, floats and binaries",
         R"({"z": 1.5, "format": "wexor_native_a32_savestate_v1", "b": {"bin": "00ff"}})", nullptr},
        {"another version", R"({"format": "wexor_native_a32_savestate_v2"})",
         "savestate document format is not supported"},
        {"no format", R"({"other": 1})", "savestate document format is not supported"},
        {"an array", R"(["wexor_native_a32_savestate_v1"])", "savestate document format is not supported"},
        {"a format that is no string", R"({"format": 1})",
         "savestate read failed: [json.exception.type_error.302] type must be string, but is number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> packed = PythonPack(folder.Path(), c.document);
        ASSERT_TRUE(packed.has_value()) << "python3 with msgpack (scripts/install-deps)";
        WriteBytes(path, CompressedContainer(*packed));
        const ReadOutcome read = ReadState(path);
        EXPECT_EQ(read.ok, c.error == nullptr) << read.error;
        if (c.error != nullptr) {
            EXPECT_EQ(read.error, c.error);
            EXPECT_TRUE(AllZero(read.io));
        } else {
            EXPECT_EQ(read.document.at("b"), json::binary({0x00, 0xFF}));
            EXPECT_EQ(read.document.at("z"), 1.5);
        }
    }
}

// One file per check of the reader, each failing with the check's message and all-zero statistics.
TEST(NativeA32SavestateFile, EveryCheckOfTheReaderRefusesItsFile) {
    vuri_test::TempDir folder;
    const Bytes messagepack = Messagepack(SmallDocument());
    const Bytes good = CompressedContainer(messagepack);
    const Bytes frame(good.begin() + 40, good.end());
    const auto with = [&](auto change) {
        Bytes file = good;
        change(file);
        return file;
    };
    const auto header = [&](auto change) {
        Header h;
        h.uncompressed_size = messagepack.size();
        change(h);
        return Container(h, frame);
    };
    // The zstd tool's frame without a declared size.
    WriteBytes(folder.Path() / "doc.msgpack", messagepack);
    ASSERT_TRUE(RunTool("zstd -q -f --no-content-size " + Quoted(folder.Path() / "doc.msgpack") + " -o " +
                        Quoted(folder.Path() / "doc.zst")));
    Bytes trailing = messagepack;
    trailing.push_back(0xC0);

    const struct {
        const char* name;
        Bytes file;
        std::string error;
    } cases[] = {
        {"39 bytes", Bytes(good.begin(), good.begin() + 39), "savestate file size is invalid"},
        {"40 bytes", Bytes(good.begin(), good.begin() + 40), "savestate container header is invalid"},
        {"one byte appended", with([](Bytes& f) { f.push_back(0); }), "savestate container header is invalid"},
        {"wrong magic", with([](Bytes& f) { f[7] = 'X'; }), "savestate file magic is invalid"},
        {"version 3", header([](Header& h) { h.version = 3; }), "savestate container header is invalid"},
        {"header size 41", header([](Header& h) { h.header_size = 41; }), "savestate container header is invalid"},
        {"stored size 0", header([](Header& h) { h.stored_size = 0; }), "savestate container header is invalid"},
        {"uncompressed size 0", header([](Header& h) { h.uncompressed_size = 0; }),
         "savestate container header is invalid"},
        {"uncompressed size beyond 1 GiB", header([](Header& h) { h.uncompressed_size = (1ull << 30) + 1; }),
         "savestate container header is invalid"},
        // Whatever else is wrong with the frame, the checksum is checked first.
        {"a flipped payload byte", with([](Bytes& f) { f[45] ^= 0x10; }), "savestate payload checksum does not match"},
        {"an uncompressed size that is not the frame's", header([](Header& h) { h.uncompressed_size += 1; }),
         "savestate compressed payload size does not match"},
        {"a payload that is no zstd frame", Container({.uncompressed_size = messagepack.size()}, messagepack),
         "savestate compressed payload size does not match"},
        {"a frame without its size",
         Container({.uncompressed_size = messagepack.size()}, ReadBytes(folder.Path() / "doc.zst")),
         "savestate compressed payload size does not match"},
        {"a frame cut short",
         [&] {
             Bytes cut(frame.begin(), frame.end() - 4);
             return Container({.uncompressed_size = messagepack.size()}, cut);
         }(),
         "savestate payload could not be decompressed"},
        {"trailing MessagePack bytes", CompressedContainer(trailing),
         "savestate read failed: [json.exception.parse_error.110] parse error at byte " +
             std::to_string(messagepack.size() + 1) +
             ": syntax error while parsing MessagePack value: expected end of input; last byte: 0xC0"},
        {"raw MessagePack that is no document", Container({.version = 1}, Bytes{0xC1}),
         "savestate read failed: [json.exception.parse_error.112] parse error at byte 1: syntax error while parsing "
         "MessagePack value: invalid byte: 0xC1"},
    };
    const fs::path path = folder.Path() / "state.wexorsav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.file);
        const ReadOutcome read = ReadState(path);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, c.error);
        EXPECT_TRUE(AllZero(read.io));
        // The span decoder gives the same answers without a file.
        json document;
        std::string error;
        EXPECT_FALSE(DecodeNativeA32StateContainer(c.file, document, nullptr, &error));
        EXPECT_EQ(error, c.error);
    }

    // Version 1: the raw MessagePack loads, whatever its uncompressed-size field holds.
    WriteBytes(path, Container({.version = 1, .uncompressed_size = 0xDEADBEEFDEADBEEFull}, messagepack));
    const ReadOutcome raw = ReadState(path);
    ASSERT_TRUE(raw.ok) << raw.error;
    EXPECT_EQ(raw.document, SmallDocument());
    EXPECT_EQ(raw.io.payload_bytes, messagepack.size());
}

// Only a regular file is opened: a FIFO would block the read, a folder or a missing file cannot be read.
// The message names the file and why.
TEST(NativeA32SavestateFile, OnlyARegularFileIsOpened) {
    vuri_test::TempDir folder;
    const fs::path fifo = folder.Path() / "fifo.wexorsav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {
        {fifo, "it is not a regular file"},
        {folder.Path(), "it is a folder"},
        {folder.Path() / "missing.wexorsav", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const ReadOutcome read = ReadState(c.path);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, "could not open savestate file: " + c.path.string() + ": " + c.reason);
        EXPECT_TRUE(AllZero(read.io));
    }
}

// Payloads with valid checksums and declared sizes that would overflow the stack or build a node per
// byte: both end at the engine's bounds with the bound named. The run is 32 MiB of one-byte values (a
// few kilobytes compressed); the reader stops at its declared count, before any element is built.
TEST(NativeA32SavestateFile, HostilePayloadsEndAtTheDocumentBounds) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "state.wexorsav";
    Bytes deep(2000000, 0x91);
    deep.push_back(0xC0);
    const std::uint32_t count = std::uint32_t{1} << 25;
    Bytes run = {0xDD, static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16), 0, 0};
    run.resize(run.size() + count, 0x01);
    const struct {
        const char* name;
        Bytes messagepack;
        const char* error;
    } cases[] = {
        {"2,000,000 nested arrays", deep, "savestate read failed: MessagePack document nests deeper than 512 levels"},
        {"a run of one-byte values", run,
         "savestate read failed: MessagePack document holds more than 16777216 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = CompressedContainer(c.messagepack);
        EXPECT_LT(file.size(), 16384u);
        WriteBytes(path, file);
        const ReadOutcome read = ReadState(path);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, c.error);
    }
}

// The hand-made frames are what the library makes of them.
TEST(NativeA32SavestateFile, RunLengthFramesDecodeAsMade) {
    const Bytes prefix = {0x92, 0xA1, 'x', 0xC6, 0, 0, 0x01, 0};
    const Bytes frame = RunLengthFrame(prefix, 0x5A, prefix.size() + 65536 * 3);
    Bytes expected = prefix;
    expected.resize(prefix.size() + 65536 * 3, 0x5A);
    Bytes decoded(expected.size());
    EXPECT_EQ(ZSTD_decompress(decoded.data(), decoded.size(), frame.data(), frame.size()), expected.size());
    EXPECT_EQ(decoded, expected);
}

// A frame may expand only as far as the file's size lets it (32 times it, or 64 MiB at least), and a frame
// that breaks off costs what it gave, not what it declared. Each refusal leaves the process's peak
// resident size about where it was; before, the declared size was allocated and filled first.
TEST(NativeA32SavestateFile, AFrameExpandsOnlyAsFarAsTheFileHolds) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "state.wexorsav";
    const std::uint64_t gib = std::uint64_t{1} << 30;
    const Bytes gigabyte = RunLengthFrame({}, 0, gib);
    const Bytes broken = RunLengthFrame({}, 0, std::uint64_t{60} << 20, 4);
    const struct {
        const char* name;
        Bytes file;
        std::string error;
    } cases[] = {
        {"1 GiB of zeros from 32 KiB", Container({.uncompressed_size = gib}, gigabyte),
         "savestate payload of " + std::to_string(gigabyte.size()) + " compressed bytes cannot expand to " +
             std::to_string(gib) + " bytes"},
        {"60 MiB declared, 512 KiB given", Container({.uncompressed_size = std::uint64_t{60} << 20}, broken),
         "savestate payload could not be decompressed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.file.size(), 40000u);
        WriteBytes(path, c.file);
        const std::uint64_t before = PeakResidentBytes();
        const ReadOutcome read = ReadState(path);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, c.error);
        EXPECT_LT(PeakResidentBytes() - before, std::uint64_t{24} << 20);
    }
    // The bound follows the file: 64 MiB from anything, beyond that 32 times the stored bytes, at most 1 GiB.
    EXPECT_EQ(StateExpansionLimit(1), std::uint64_t{64} << 20);
    EXPECT_EQ(StateExpansionLimit(std::uint64_t{4} << 20), std::uint64_t{128} << 20);
    EXPECT_EQ(StateExpansionLimit(std::uint64_t{1} << 40), kStateMaxPayloadBytes);
}

// The decoded document may take four times its MessagePack in memory, 256 MiB at least: 16 million empty
// strings (600 bytes of file, 16 MiB of MessagePack, about 1.7 GiB decoded) are refused at their array's
// header, before any string is built.
TEST(NativeA32SavestateFile, ADocumentTakesOnlyABoundedMultipleOfItsBytesInMemory) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "state.wexorsav";
    const std::uint32_t count = (std::uint32_t{1} << 24) - 2;  // within the value bound
    const Bytes header = {0xDD, static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                          static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    const Bytes frame = RunLengthFrame(header, 0xA0, header.size() + count);
    const Bytes file = Container({.uncompressed_size = header.size() + count}, frame);
    EXPECT_LT(file.size(), 1024u);
    WriteBytes(path, file);
    const std::uint64_t before = PeakResidentBytes();
    const ReadOutcome read = ReadState(path);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, "savestate read failed: MessagePack document needs more than 268435456 bytes of memory");
    // The MessagePack and the decompressor's window, with the sanitizer's overhead: nowhere near 1.7 GiB.
    EXPECT_LT(PeakResidentBytes() - before, std::uint64_t{256} << 20);
    EXPECT_EQ(StateDocumentMemoryLimit(std::uint64_t{100} << 20), std::uint64_t{400} << 20);
}

// "format" and "compatibility" are read from the document's first members and checked before the rest of
// it is built: a document of another format holding 15 million small values (240 MiB once built, within
// every bound) is refused at its walk, and a refusing head check ends the read with its own message.
TEST(NativeA32SavestateFile, FormatAndHeadAreCheckedBeforeTheRestIsBuilt) {
    const std::uint32_t count = 15000000;
    const auto document = [&](const json& format) {
        Bytes bytes = {0x83};
        for (const Bytes& part : {Messagepack(json("compatibility")), Messagepack(json{{"code_bin_sha256", "a"}}),
                                  Messagepack(json("format")), Messagepack(format), Messagepack(json("zz"))}) {
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        bytes.insert(bytes.end(), {0xDD, static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                                   static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
        return Container({.uncompressed_size = bytes.size() + count},
                         RunLengthFrame(bytes, 0x00, bytes.size() + count));
    };
    json seen;
    const NativeA32StateHeadCheck refuse = [&](const json& head, std::string* error) {
        seen = head;
        *error = "refused by its head";
        return false;
    };
    const struct {
        const char* name;
        Bytes file;
        NativeA32StateHeadCheck check;
        std::string error;
    } cases[] = {
        {"another format", document("wexor_native_a32_savestate_v0"), {}, "savestate document format is not supported"},
        {"a format that is no string",
         document(7),
         {},
         "savestate read failed: [json.exception.type_error.302] type must be string, but is number"},
        {"a head the caller refuses", document(kStateDocumentFormat), refuse, "refused by its head"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json decoded;
        std::string error;
        const std::uint64_t before = PeakResidentBytes();
        EXPECT_FALSE(DecodeNativeA32StateContainer(c.file, decoded, nullptr, &error, c.check));
        EXPECT_EQ(error, c.error);
        // The 15 MiB of MessagePack and the decompressor's window, not the 240 MiB document.
        EXPECT_LT(PeakResidentBytes() - before, std::uint64_t{128} << 20);
    }
    EXPECT_EQ(seen, (json{{"compatibility", {{"code_bin_sha256", "a"}}}, {"format", kStateDocumentFormat}}));
}

// A state of mostly empty memory compresses far beyond what a reader lets a frame expand to: it is
// written raw, and reads back.
TEST(NativeA32SavestateFile, AStateCompressingBeyondTheBoundIsWrittenRawAndReadsBack) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "state.wexorsav";
    json document = SmallDocument();
    document["memory"] = json::binary(std::vector<std::uint8_t>(std::size_t{80} << 20, 0));
    std::string error;
    ASSERT_TRUE(WriteNativeA32StateFile(document, path, nullptr, &error)) << error;
    const Bytes file = ReadBytes(path);
    ASSERT_GE(file.size(), 41u);
    EXPECT_EQ(file[8], kStateRawVersion);
    const ReadOutcome read = ReadState(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.document, document);
    // A small state stays compressed.
    ASSERT_TRUE(WriteNativeA32StateFile(SmallDocument(), path, nullptr, &error)) << error;
    EXPECT_EQ(ReadBytes(path)[8], kStateCompressedVersion);
}

// Write failures that hold for every user, root included. Each leaves the old state as it was and no
// temporary; a link planted at the old fixed temporary name is never followed.
TEST(NativeA32SavestateFile, AFailedWriteLeavesTheOldStateAndNoTemporary) {
    vuri_test::TempDir folder;
    const json document = SmallDocument();

    const fs::path occupied = folder.Path() / "occupied.wexorsav";  // a non-empty folder where the file goes
    fs::create_directory(occupied);
    vuri_test::WriteFile(occupied / "keep", "x");
    std::string error;
    NativeA32SavestateIoResult io;
    EXPECT_FALSE(WriteNativeA32StateFile(document, occupied, &io, &error));
    EXPECT_EQ(error.rfind("could not atomically replace savestate file: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("could not atomically replace savestate file: ").size());
    EXPECT_EQ(vuri_test::ReadFile(occupied / "keep"), "x");
    EXPECT_TRUE(AllZero(io));

    const fs::path plain = folder.Path() / "plain";  // a regular file where a folder must be made
    vuri_test::WriteFile(plain, "file");
    EXPECT_FALSE(WriteNativeA32StateFile(document, plain / "state.wexorsav", nullptr, &error));
    EXPECT_EQ(error.rfind("could not create savestate directory: ", 0), 0u) << error;
    EXPECT_EQ(vuri_test::ReadFile(plain), "file");

    const fs::path state = folder.Path() / "state.wexorsav";
    const fs::path victim = folder.Path() / "victim";
    vuri_test::WriteFile(victim, "victim");
    fs::create_symlink(victim, folder.Path() / "state.wexorsav.tmp");
    ASSERT_TRUE(WriteNativeA32StateFile(document, state, nullptr, &error)) << error;
    EXPECT_EQ(vuri_test::ReadFile(victim), "victim");
    EXPECT_EQ(Entries(folder.Path()), 5u);  // occupied, plain, victim, the link and the state
}

// The write cut off by a file-size limit, which even root cannot bypass. Process-wide, so it runs in
// its own process.
TEST(NativeA32SavestateFile, AWriteCutShortKeepsTheOldState) {
    WEXOR_REQUIRE_ISOLATED("game_savestate_write_failure");
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "state.wexorsav";
    vuri_test::WriteFile(path, "old");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    json document = SmallDocument();
    std::vector<std::uint8_t> noise(64 * 1024);  // does not compress below the limit
    std::mt19937 rng(7);
    for (std::uint8_t& byte : noise) {
        byte = static_cast<std::uint8_t>(rng());
    }
    document["noise"] = json::binary(noise);
    std::string error;
    const bool saved = WriteNativeA32StateFile(document, path, nullptr, &error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "could not write savestate file: File too large");
    EXPECT_EQ(vuri_test::ReadFile(path), "old");
    EXPECT_EQ(Entries(folder.Path()), 1u);
}

TEST(NativeA32SavestateFile, ByteOrderRoutines) {
    Bytes bytes;
    AppendLittleEndian(bytes, std::uint32_t{0x11223344});
    AppendLittleEndian(bytes, std::uint64_t{0x0102030405060708});
    EXPECT_EQ(bytes, (Bytes{0x44, 0x33, 0x22, 0x11, 8, 7, 6, 5, 4, 3, 2, 1}));
    std::uint64_t value = 0;
    EXPECT_TRUE(ReadU64(bytes, 4, &value));
    EXPECT_EQ(value, 0x0102030405060708u);
    EXPECT_FALSE(ReadU64(bytes, 5, &value));   // seven bytes left
    EXPECT_FALSE(ReadU64(bytes, 13, &value));  // beyond the end
}

}  // namespace
