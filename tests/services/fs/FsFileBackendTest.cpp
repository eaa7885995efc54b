// fs:USER and the RomFS through a file backend instead of host folders.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/services/fs/NativeA32DmrFileBackend.h"
#include "tests/services/fs/support/FsTestSession.h"

namespace {

using namespace fs_test;
using WexorNativeGame::NativeA32DmrFile;
using WexorNativeGame::NativeA32DmrFileBackend;

class MemoryFile : public NativeA32DmrFile {
public:
    explicit MemoryFile(std::string* bytes) : bytes_(bytes) {}
    bool Read(std::uint64_t offset, std::span<std::uint8_t> buffer, std::uint64_t* bytes_read) override {
        const std::size_t start = std::min<std::size_t>(offset, bytes_->size());
        const std::size_t count = std::min(buffer.size(), bytes_->size() - start);
        std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(start), count, buffer.begin());
        *bytes_read = count;
        return true;
    }
    bool Write(std::uint64_t offset, std::span<const std::uint8_t> buffer, std::uint64_t* bytes_written) override {
        if (bytes_->size() < offset + buffer.size()) {
            bytes_->resize(offset + buffer.size());
        }
        std::copy(buffer.begin(), buffer.end(), bytes_->begin() + static_cast<std::ptrdiff_t>(offset));
        *bytes_written = buffer.size();
        return true;
    }
    bool SetSize(std::uint64_t size) override {
        bytes_->resize(size);
        return true;
    }
    std::uint64_t GetSize() override { return bytes_->size(); }

private:
    std::string* bytes_;
};

// Files by (kind, path); records every open as "kind:path:mode".
class MemoryBackend : public NativeA32DmrFileBackend {
public:
    bool PrepareSaveRoot() override {
        ++prepared;
        return true;
    }
    bool DeleteFile(const char* path, std::size_t length, bool* existed) override {
        *existed = files.erase({1, std::string(path, length)}) != 0;
        return true;
    }
    bool OpenFile(std::uint32_t kind, const char* path, std::size_t length, std::uint32_t mode,
                  std::shared_ptr<NativeA32DmrFile>* out) override {
        const std::string name(path, length);
        opens.push_back(std::to_string(kind) + ":" + name + ":" + std::to_string(mode));
        auto it = files.find({kind, name});
        if (it == files.end()) {
            if ((mode & kModeCreate) == 0) {
                return false;
            }
            it = files.emplace(std::make_pair(kind, name), std::string()).first;
        }
        *out = std::make_shared<MemoryFile>(&it->second);
        return true;
    }

    int prepared = 0;
    std::map<std::pair<std::uint32_t, std::string>, std::string> files;
    std::vector<std::string> opens;
};

TEST(FsFileBackend, SaveDataGoesThroughTheBackend) {
    MemoryBackend backend;
    FsTestSession fs([&](WexorNativeGame::NativeA32DmrHostConfig& config) { config.file_backend = &backend; });
    const std::uint64_t archive = fs.OpenArchive();
    EXPECT_EQ(backend.prepared, 1);

    EXPECT_EQ(fs.CreateFile(archive, Text("/dir/../new.sav"), 6), 0u);
    EXPECT_EQ(backend.files.at({1, "new.sav"}), std::string(6, '\0'));
    EXPECT_EQ(fs.CreateFile(archive, Text("new.sav"), 2), 0xC82044B4u);
    EXPECT_EQ(backend.opens, (std::vector<std::string>{"1:new.sav:1", "1:new.sav:15", "1:new.sav:1"}));

    backend.opens.clear();
    EXPECT_EQ(fs.OpenFile(archive, Text("missing.sav"), 1).result, 0xC8804470u);
    const OpenResult file = fs.OpenFile(archive, Text("new.sav"), 2);
    ASSERT_EQ(file.result, 0u);
    EXPECT_EQ(backend.opens, (std::vector<std::string>{"1:missing.sav:1", "1:new.sav:6"}));

    fs.Write(file.handle, 4, "abc");
    EXPECT_EQ(fs.Reply(3), (std::vector<std::uint32_t>{0x08030082, 0, 3}));
    EXPECT_EQ(backend.files.at({1, "new.sav"}), std::string("\0\0\0\0abc", 7));
    fs.GetSize(file.handle);
    EXPECT_EQ(fs.Reply(3), (std::vector<std::uint32_t>{0x080400C0, 0, 7}));
    fs.SetSize(file.handle, 5);
    EXPECT_EQ(backend.files.at({1, "new.sav"}).size(), 5u);

    EXPECT_EQ(fs.DeleteFile(archive, Text("new.sav")), 0u);
    EXPECT_EQ(fs.DeleteFile(archive, Text("new.sav")), 0xC8804470u);
    // Nothing reached the host folder.
    EXPECT_FALSE(std::filesystem::exists(fs.SaveDir()));
}

TEST(FsFileBackend, RomFsComesFromTheBackendWithinItsWindow) {
    MemoryBackend backend;
    std::string image(0x40, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i);
    }
    backend.files[{0, "inputs/romfs"}] = image;
    const auto configure = [&](std::uint64_t offset, std::uint64_t size) {
        return [&backend, offset, size](WexorNativeGame::NativeA32DmrHostConfig& config) {
            config.file_backend = &backend;
            config.file_backend_romfs_path = "inputs/romfs";
            config.romfs_service_offset = offset;
            config.romfs_service_size = size;
        };
    };

    FsTestSession fs(configure(0x10, 0x20));
    const OpenResult romfs = fs.OpenRomFs();
    ASSERT_EQ(romfs.result, 0u);
    fs.Read(romfs.handle, 0x1C, 8);
    EXPECT_EQ(fs.Reply(3), (std::vector<std::uint32_t>{0x08020082, 0, 4}));
    EXPECT_EQ(fs.GuestBytes(kBufferAddress, 4), image.substr(0x2C, 4));

    FsTestSession too_small(configure(0x30, 0x20));
    EXPECT_EQ(too_small.OpenRomFs().result, 0xD9604400u);
}

}  // namespace
