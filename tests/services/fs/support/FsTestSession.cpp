// fs:USER requests for the file-system tests (FsTestSession.h).

#include "tests/services/fs/support/FsTestSession.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fs_test {

using WexorNativeGame::NativeA32HostAction;
using WexorNativeGame::NativeA32HostResult;

// Turns typed calls such as OpenFile or Write into the command words a guest would send, and runs
// them against a service harness whose save folder lies in a temporary host folder. A call first
// places its path or data in guest memory, then Send issues the request, and the caller reads the
// answer from the shared command buffer. Since the next request overwrites that buffer and the
// path area, results must be taken before another call is made. 64-bit values travel as a low word
// followed by a high word.
TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wexor-fs-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    // The error_code overload reports failure without a filesystem exception, which must not leave
    // a destructor.
    std::filesystem::remove_all(path_, ec);
}

void WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Covers a failed open as well as a failed write, since both leave the stream in a failed
    // state.
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadHostFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    // A missing file throws, so an empty string from this function means the file exists and has
    // no bytes.
    if (!stream) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

LowPath Text(const std::string& text) {
    // The zero is added as a counted string, because appending the literal "\0" would add nothing.
    // "b" becomes two bytes.
    return {3, text + std::string(1, '\0')};
}

LowPath Utf16(const std::u16string& text) {
    LowPath path{4, {}};
    for (const char16_t unit : text) {
        // Low byte first: the unit 0x00E9 is stored as E9 00.
        path.bytes += static_cast<char>(unit & 0xFF);
        path.bytes += static_cast<char>(unit >> 8);
    }
    path.bytes += std::string(2, '\0');
    return path;
}

FsTestSession::FsTestSession(const services_harness::ServicesHarness::ConfigEdit& edit)
    : save_dir_(folder_.Path() / "wexor_native_savedata") {
    harness_ =
        std::make_unique<services_harness::ServicesHarness>([&](WexorNativeGame::NativeA32DmrHostConfig& config) {
            config.save_data_directory = save_dir_;
            // Runs after the default folder is set so a test can override it; an empty
            // std::function would throw if called.
            if (edit) {
                edit(config);
            }
        });
    const std::uint32_t srv = harness_->ConnectSrv();
    // 7 is the length of "fs:USER".
    fs_ = harness_->GetServiceHandle(srv, "fs:USER", 7);
    // Initialize comes first on the new session; 0x20 is the process-id descriptor it requires.
    Send(fs_, {0x08010002, 0x20});
    EXPECT_EQ(Reply(2), (std::vector<std::uint32_t>{0x08010040, 0}));
}

std::string FsTestSession::LastEventName() const {
    const auto& events = harness_->Services().SvcEvents();
    return events.empty() ? std::string() : events.back().name;
}

void FsTestSession::Send(std::uint32_t session, const std::vector<std::uint32_t>& words) {
    const NativeA32HostResult result = harness_->Request(session, words);
    // A failed ASSERT returns only from Send, so the calling helper still goes on to read the
    // reply.
    ASSERT_EQ(result.Action(), NativeA32HostAction::Continue) << result.error;
}

void FsTestSession::PlacePath(const LowPath& path) {
    harness_->WriteGuestBytes(kPathAddress, path.bytes);
}

std::uint64_t FsTestSession::OpenArchive() {
    harness_->WriteGuestBytes(kPathAddress, std::string(1, '\0'));
    // Archive 4 with path type 1 and size 1; the descriptor (1 << 14) | 2 repeats that size.
    Send(fs_, {0x080C00C2, 4, 1, 1, (1u << 14) | 2, kPathAddress});
    const std::vector<std::uint32_t> reply = Reply(4);
    EXPECT_EQ(reply[0], 0x080C00C0u);
    EXPECT_EQ(reply[1], 0u);
    return static_cast<std::uint64_t>(reply[2]) | (static_cast<std::uint64_t>(reply[3]) << 32);
}

OpenResult FsTestSession::OpenFile(std::uint64_t archive, const LowPath& path, std::uint32_t flags) {
    PlacePath(path);
    const auto size = static_cast<std::uint32_t>(path.bytes.size());
    // The path size appears twice, as a plain word and in the descriptor, and the two must agree.
    // "game.sav" with its zero is 9 bytes, giving 0x24002.
    Send(fs_, {0x080201C2, 0, static_cast<std::uint32_t>(archive), static_cast<std::uint32_t>(archive >> 32), path.type,
               size, flags, 0, (size << 14) | 2, kPathAddress});
    const std::vector<std::uint32_t> reply = Reply(4);
    // Word 2 is the handle's descriptor, so the handle itself is word 3.
    return {reply[1], reply[3]};
}

std::uint32_t FsTestSession::CreateFile(std::uint64_t archive, const LowPath& path, std::int64_t size) {
    PlacePath(path);
    const auto path_size = static_cast<std::uint32_t>(path.bytes.size());
    // The conversion keeps the bit pattern, letting tests send negative sizes: -1 becomes two
    // words of 0xFFFFFFFF.
    const auto file_size = static_cast<std::uint64_t>(size);
    Send(fs_, {0x08080202, 0, static_cast<std::uint32_t>(archive), static_cast<std::uint32_t>(archive >> 32), path.type,
               path_size, 0, static_cast<std::uint32_t>(file_size), static_cast<std::uint32_t>(file_size >> 32),
               (path_size << 14) | 2, kPathAddress});
    return Reply(2)[1];
}

std::uint32_t FsTestSession::DeleteFile(std::uint64_t archive, const LowPath& path) {
    PlacePath(path);
    const auto size = static_cast<std::uint32_t>(path.bytes.size());
    Send(fs_, {0x08040142, 0, static_cast<std::uint32_t>(archive), static_cast<std::uint32_t>(archive >> 32), path.type,
               size, (size << 14) | 2, kPathAddress});
    return Reply(2)[1];
}

OpenResult FsTestSession::OpenRomFs() {
    // One block serves both paths: the archive path is the byte at offset 0, the file path the 12
    // bytes at offset 4, ending at 16.
    harness_->WriteGuestBytes(kPathAddress, std::string(16, '\0'));
    Send(fs_, {0x08030204, 0, 3, 1, 1, 2, 12, 1, 0, (1u << 14) | 2, kPathAddress, (12u << 14) | 2, kPathAddress + 4});
    const std::vector<std::uint32_t> reply = Reply(4);
    return {reply[1], reply[3]};
}

void FsTestSession::Read(std::uint32_t file, std::uint64_t offset, std::uint32_t size, std::uint32_t address) {
    // The descriptor ends in 0xC because the service writes into this buffer; Write uses 0xA for
    // one it reads. A size of 0x100 gives 0x100C.
    Send(file, {0x080200C2, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(offset >> 32), size,
                (size << 4) | 0xC, address});
}

void FsTestSession::Write(std::uint32_t file, std::uint64_t offset, const std::string& bytes, std::uint32_t address) {
    // An empty write is still sent, with size 0, but leaves guest memory untouched.
    if (!bytes.empty()) {
        harness_->WriteGuestBytes(address, bytes);
    }
    const auto size = static_cast<std::uint32_t>(bytes.size());
    Send(file, {0x08030102, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(offset >> 32), size, 0,
                (size << 4) | 0xA, address});
}

void FsTestSession::SetSize(std::uint32_t file, std::uint64_t size) {
    Send(file, {0x08050080, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size >> 32)});
}

std::string FsTestSession::GuestBytes(std::uint32_t address, std::size_t size) {
    std::string bytes(size, '\0');
    // Throws on an unreadable range, so zeros in the result are real guest bytes and not the
    // initial fill.
    if (!Memory().ReadBytes(address, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), size))) {
        throw std::runtime_error("guest range is not readable");
    }
    return bytes;
}

}  // namespace fs_test
