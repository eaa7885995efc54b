/*
 * Carries the DLSS feature record from one run to the next. Load reads it from disk and arms a
 * flag, TakeKeysToPrepare hands out the matching keys once, and Store replaces the record when the
 * set of live features has changed.
 */
#include <fstream>
#include <span>

#include "frelk/backends/vulkan/DlssFeatureRecord.h"
#include "frelk/wexor/shaders/CacheFileWriter.h"

namespace Frelk {

void DlssFeatureRecordKeeper::Load(const std::filesystem::path& path, bool dlssAvailable) {
    record_.reset();
    pending_.store(false);
    if (path.empty() || !dlssAvailable) {
        return;
    }
    std::ifstream stream(path);
    if (!stream) {
        return;
    }
    record_ = ParseDlssFeatureRecord(stream);
    pending_.store(record_.has_value());
}

std::vector<Wexor::NriDlssFeatureKey> DlssFeatureRecordKeeper::TakeKeysToPrepare(
    const Wexor::GraphicsSettings& settings, std::uint32_t swapchainWidth, std::uint32_t swapchainHeight) {
    // The exchange clears the flag even if no key matches, so later calls return nothing until
    // Load arms it again.
    if (!pending_.exchange(false) || !record_) {
        return {};
    }
    return RecordedDlssKeysToPrepare(*record_, settings, swapchainWidth, swapchainHeight);
}

bool DlssFeatureRecordKeeper::Store(const std::filesystem::path& path, std::uint64_t generation,
                                    const std::vector<Wexor::NriDlssFeatureKey>& liveKeys, std::uint32_t swapchainWidth,
                                    std::uint32_t swapchainHeight) {
    if (generation == lastStoredGeneration_) {
        return false;
    }
    // Noted before the checks below, so a generation without live keys or with an unchanged record
    // is not examined again.
    lastStoredGeneration_ = generation;
    if (liveKeys.empty()) {
        return false;
    }
    DlssFeatureRecord live{liveKeys, swapchainWidth, swapchainHeight};
    // An empty record_ compares unequal, so the first live set gets through.
    if (record_ == live) {
        return false;
    }
    record_ = std::move(live);
    if (path.empty()) {
        return false;
    }
    const std::string text = FormatDlssFeatureRecord(*record_);
    const auto bytes = std::as_bytes(std::span(text));
    return Renderer::WriteCacheFileAtomically(
        path, {}, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, nullptr);
}

}  // namespace Frelk
