#pragma once

// Where a host may keep save data and the RomFS other than in plain host files. The window session
// installs none; the file-system service then uses the save folder and the RomFS image directly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace WexorNativeGame {

class NativeA32DmrFile {
public:
    virtual ~NativeA32DmrFile() = default;
    virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> buffer, std::uint64_t* bytes_read) = 0;
    virtual bool Write(std::uint64_t offset, std::span<const std::uint8_t> buffer, std::uint64_t* bytes_written) = 0;
    virtual bool SetSize(std::uint64_t size) = 0;
    virtual std::uint64_t GetSize() = 0;
};

class NativeA32DmrFileBackend {
public:
    static constexpr std::uint32_t kKindRomFs = 0;
    static constexpr std::uint32_t kKindSaveData = 1;
    static constexpr std::uint32_t kModeRead = 1;
    static constexpr std::uint32_t kModeWrite = 2;
    static constexpr std::uint32_t kModeCreate = 4;

    virtual ~NativeA32DmrFileBackend() = default;
    // Makes the save root usable.
    virtual bool PrepareSaveRoot() = 0;
    // False when the file could not be removed; `existed` tells whether there was one.
    virtual bool DeleteFile(const char* path, std::size_t length, bool* existed) = 0;
    virtual bool OpenFile(std::uint32_t kind, const char* path, std::size_t length, std::uint32_t mode,
                          std::shared_ptr<NativeA32DmrFile>* out) = 0;
};

}  // namespace WexorNativeGame
