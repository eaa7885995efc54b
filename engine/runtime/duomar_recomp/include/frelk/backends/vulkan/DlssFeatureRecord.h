#pragma once
// The DLSS feature record: the DLSS features a run had alive and the swapchain size they were made for,
// kept as a small text file so that the next run can create the same features before their first use.
// Version 2, written here: "kestrowe-dlss-features-v2 <swapchain width> <height> <count>" and one line
// "<output width> <output height> <quality> <srgb> <preset>" per key (1 to 8 keys). The older version 1,
// still read: "kestrowe-dlss-feature-v1", one key's five numbers, then the swapchain width and height.
// Fields are separated by any whitespace. A key is valid when all five numbers read, its output size is
// not 0, the quality is at most 5, the sRGB flag at most 1 and the preset at most 255. Anything else
// makes the whole record unreadable; parsing never throws and never logs.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/DlssFeatureKey.h"

namespace Frelk {

struct DlssFeatureRecord {
    std::vector<Wexor::NriDlssFeatureKey> keys;
    std::uint32_t swapchainWidth = 0;
    std::uint32_t swapchainHeight = 0;

    bool operator==(const DlssFeatureRecord&) const = default;
};

inline constexpr std::size_t kMaxDlssRecordKeys = 8;

// One key's five numbers from the stream, or nullopt when they do not read or the key is invalid.
std::optional<Wexor::NriDlssFeatureKey> ReadDlssFeatureKey(std::istream& stream);
// A record in either version, or nullopt.
std::optional<DlssFeatureRecord> ParseDlssFeatureRecord(std::istream& stream);
// The version-2 text of the record.
std::string FormatDlssFeatureRecord(const DlssFeatureRecord& record);

// The recorded keys worth preparing now: only while the upscaler is DLSS, only for the swapchain size the
// record was made for, and only the keys of the current quality and the preset of the current model.
std::vector<Wexor::NriDlssFeatureKey> RecordedDlssKeysToPrepare(const DlssFeatureRecord& record,
                                                                const Wexor::GraphicsSettings& settings,
                                                                std::uint32_t swapchainWidth,
                                                                std::uint32_t swapchainHeight);

// The record's load, preparation and store cycle of a backend. Load runs at start-up; TakeKeysToPrepare
// answers a loaded record once (the pending flag is atomic: set at start-up, consumed on the frame
// thread); Store rewrites the file only when the live features changed generation and differ from the
// record. An empty path reads nothing and writes nothing. The file goes through the atomic cache writer;
// write errors are not reported, the record then stays as it is in memory.
class DlssFeatureRecordKeeper {
public:
    void Load(const std::filesystem::path& path, bool dlssAvailable);
    std::vector<Wexor::NriDlssFeatureKey> TakeKeysToPrepare(const Wexor::GraphicsSettings& settings,
                                                            std::uint32_t swapchainWidth,
                                                            std::uint32_t swapchainHeight);
    // True when the file was (re)written.
    bool Store(const std::filesystem::path& path, std::uint64_t generation,
               const std::vector<Wexor::NriDlssFeatureKey>& liveKeys, std::uint32_t swapchainWidth,
               std::uint32_t swapchainHeight);
    // Whether the live features are still of the generation last looked at (nothing to store).
    bool Unchanged(std::uint64_t generation) const { return generation == lastStoredGeneration_; }
    const std::optional<DlssFeatureRecord>& Record() const { return record_; }
    // A loaded record still awaits its one try.
    bool Pending() const { return pending_.load(); }

private:
    std::optional<DlssFeatureRecord> record_;
    std::uint64_t lastStoredGeneration_ = 0;
    std::atomic<bool> pending_{false};
};

}  // namespace Frelk
