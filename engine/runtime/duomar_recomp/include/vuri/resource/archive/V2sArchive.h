#pragma once

// Serves the entries of a zip file. Loads run concurrently, each on a read-only handle taken from a
// pool; Open, Close and WriteFile use the main handle and must not overlap loads or each other.
// A load refuses an entry whose claimed size its compressed bytes cannot hold or that passes a hard
// cap (before allocating anything), and an entry whose data fails its CRC. An archive whose entries
// together declare more than its size can plausibly hold, or more than a hard cap, does not open.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vuri/resource/ExpansionBound.h"
#include "vuri/resource/archive/Archive.h"

struct zip;

namespace Vuri {

class V2sArchive : virtual public Archive {
public:
    explicit V2sArchive(const std::string& archivePath);
    ~V2sArchive() override;

    bool Open() override;
    bool Close() override;
    bool WriteFile(const std::string& filePath, const std::vector<std::uint8_t>& data) override;
    std::shared_ptr<File> LoadFile(const std::string& filePath) override;
    std::shared_ptr<File> LoadFile(std::uint64_t hash) override;
    std::uint64_t DecompressedBytes() const override;

    // What the entries of one archive may declare in total: the floor is always allowed, beyond it
    // the total must stay within the expansion times the archive's file size, and under the cap.
    static constexpr std::uint64_t kDecompressedFloorBytes = kExpansionFloorBytes;
    static constexpr std::uint64_t kMaxArchiveExpansion = kMaxExpansionRatio;
    static constexpr std::uint64_t kMaxDecompressedBytes = std::uint64_t{4} << 30;

protected:
    zip* GetZipHandle();
    void ReleaseZipHandle(zip* handle);

private:
    // Closes every pooled handle; false when one failed to close.
    bool ClosePool();

    zip* mZipArchive = nullptr;
    // Set by a successful Open, cleared by Close: loads, on other threads, serve entries only meanwhile.
    std::atomic<bool> mOpen = false;
    std::uint64_t mDecompressedBytes = 0;
    std::mutex mPoolMutex;
    std::vector<zip*> mZipHandlePool;
};

}  // namespace Vuri
