#pragma once

// fs:USER requests as the guest sends them, on top of the services harness, with a fresh save folder
// per test (removed again at the end).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/services/support/ServicesHarness.h"

namespace fs_test {

inline constexpr std::uint32_t kPathAddress = 0x00103000;    // low-path bytes (data segment)
inline constexpr std::uint32_t kBufferAddress = 0x1F000000;  // Read/Write buffers (64 KiB, writable)
inline constexpr std::uint32_t kBufferSize = 0x10000;
inline constexpr std::uint32_t kReadOnlyAddress = 0x00101000;  // mapped, not writable

// A folder under the system's temporary folder, removed with everything in it on destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

void WriteHostFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadHostFile(const std::filesystem::path& path);

// A low path: its type and the bytes the guest places in memory.
struct LowPath {
    std::uint32_t type = 3;
    std::string bytes;
};
LowPath Text(const std::string& text);      // type 3 with the terminating zero
LowPath Utf16(const std::u16string& text);  // type 4, little-endian units with the terminating zero

struct OpenResult {
    std::uint32_t result = 0;
    std::uint32_t handle = 0;
};

class FsTestSession {
public:
    explicit FsTestSession(const services_harness::ServicesHarness::ConfigEdit& edit = {});

    services_harness::ServicesHarness& Harness() { return *harness_; }
    WexorNativeGame::NativeA32DmrHostServices& Services() { return harness_->Services(); }
    WexorNativeGame::NativeA32Memory& Memory() { return harness_->Memory(); }
    const std::filesystem::path& SaveDir() const { return save_dir_; }
    std::uint32_t FsHandle() const { return fs_; }

    // The last recorded event's name, and the words of the command buffer.
    std::string LastEventName() const;
    std::vector<std::uint32_t> Reply(std::size_t words) { return harness_->CommandBuffer(words); }
    std::uint32_t R0() { return harness_->State().r[0]; }

    // Sends the words on a session; fails the test unless the call continues.
    void Send(std::uint32_t session, const std::vector<std::uint32_t>& words);

    std::uint64_t OpenArchive();  // fails the test unless it succeeds
    OpenResult OpenFile(std::uint64_t archive, const LowPath& path, std::uint32_t flags);
    std::uint32_t CreateFile(std::uint64_t archive, const LowPath& path, std::int64_t size);
    std::uint32_t DeleteFile(std::uint64_t archive, const LowPath& path);
    OpenResult OpenRomFs();

    // File sessions; results are in Reply().
    void Read(std::uint32_t file, std::uint64_t offset, std::uint32_t size, std::uint32_t address = kBufferAddress);
    void Write(std::uint32_t file, std::uint64_t offset, const std::string& bytes,
               std::uint32_t address = kBufferAddress);
    void GetSize(std::uint32_t file) { Send(file, {0x08040000}); }
    void SetSize(std::uint32_t file, std::uint64_t size);
    void Close(std::uint32_t file) { Send(file, {0x08080000}); }
    // Makes the file's changes durable (they reach the host file only at Flush, Close, the archive's
    // commit and the end of the services).
    void Flush(std::uint32_t file) { Send(file, {0x08090000}); }
    std::string GuestBytes(std::uint32_t address, std::size_t size);

private:
    void PlacePath(const LowPath& path);

    TemporaryFolder folder_;
    std::filesystem::path save_dir_;
    std::unique_ptr<services_harness::ServicesHarness> harness_;
    std::uint32_t fs_ = 0;
};

}  // namespace fs_test
