/*
 * Reads and writes a small text record of the DLSS features that were in use, together with the
 * swapchain size they belonged to. Parsing accepts two layouts, told apart by the first word,
 * while formatting writes the newer one. A parsed record is then narrowed to the keys that fit the
 * current settings, so that those features can be prepared ahead.
 */
#include "frelk/backends/vulkan/DlssFeatureRecord.h"

#include <sstream>

namespace Frelk {
namespace {

constexpr const char* kVersion2 = "kestrowe-dlss-features-v2";
constexpr const char* kVersion1 = "kestrowe-dlss-feature-v1";

}  // namespace

std::optional<Wexor::NriDlssFeatureKey> ReadDlssFeatureKey(std::istream& stream) {
    // Read wide, so that a value beyond a field's range is refused instead of narrowed.
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t quality = 0;
    std::uint64_t srgb = 0;
    std::uint64_t preset = 0;
    // Extracting -1 into an unsigned 64-bit value succeeds and wraps to the maximum, so the range
    // check below is what refuses negative numbers.
    if (!(stream >> width >> height >> quality >> srgb >> preset)) {
        return std::nullopt;
    }
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX || quality > 5 || srgb > 1 ||
        preset > 255) {
        return std::nullopt;
    }
    return Wexor::NriDlssFeatureKey{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                    static_cast<std::uint8_t>(quality), static_cast<std::uint8_t>(srgb),
                                    static_cast<std::uint8_t>(preset)};
}

// A record is accepted whole or not at all: one bad key discards the keys read before it. Text
// after the last expected value is not looked at.
std::optional<DlssFeatureRecord> ParseDlssFeatureRecord(std::istream& stream) {
    std::string version;
    if (!(stream >> version)) {
        return std::nullopt;
    }
    DlssFeatureRecord record;
    if (version == kVersion2) {
        std::size_t count = 0;
        // The count is bounded before the loop, so a damaged record cannot make it read and store
        // an unlimited number of keys.
        if (!(stream >> record.swapchainWidth >> record.swapchainHeight >> count) || count < 1 ||
            count > kMaxDlssRecordKeys) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<Wexor::NriDlssFeatureKey> key = ReadDlssFeatureKey(stream);
            if (!key) {
                return std::nullopt;
            }
            record.keys.push_back(*key);
        }
        return record;
    }
    // The older layout holds a single key and puts it before the swapchain size, the reverse of
    // the newer order.
    if (version == kVersion1) {
        const std::optional<Wexor::NriDlssFeatureKey> key = ReadDlssFeatureKey(stream);
        if (!key || !(stream >> record.swapchainWidth >> record.swapchainHeight)) {
            return std::nullopt;
        }
        record.keys.push_back(*key);
        return record;
    }
    return std::nullopt;
}

std::string FormatDlssFeatureRecord(const DlssFeatureRecord& record) {
    std::ostringstream text;
    text << kVersion2 << ' ' << record.swapchainWidth << ' ' << record.swapchainHeight << ' ' << record.keys.size()
         << '\n';
    for (const Wexor::NriDlssFeatureKey& key : record.keys) {
        // The narrow fields are widened because a stream prints an 8-bit integer as a character,
        // which ReadDlssFeatureKey could not read back as a number.
        text << key.outputWidth << ' ' << key.outputHeight << ' ' << unsigned{key.quality} << ' ' << unsigned{key.srgb}
             << ' ' << unsigned{key.preset} << '\n';
    }
    return text.str();
}

std::vector<Wexor::NriDlssFeatureKey> RecordedDlssKeysToPrepare(const DlssFeatureRecord& record,
                                                                const Wexor::GraphicsSettings& settings,
                                                                std::uint32_t swapchainWidth,
                                                                std::uint32_t swapchainHeight) {
    const Wexor::UpscalerSettings& upscaler = settings.AA.Upscaler;
    // Keys recorded for another swapchain size are dropped altogether.
    if (settings.AA.Mode != Wexor::AntiAliasingMode::Upscaler || upscaler.Provider != Wexor::UpscalerProvider::DLSS ||
        record.swapchainWidth != swapchainWidth || record.swapchainHeight != swapchainHeight) {
        return {};
    }
    const auto quality = static_cast<std::uint8_t>(upscaler.Quality);
    const std::uint32_t preset = Wexor::DlssRenderPreset(upscaler.DlssModel, upscaler.Quality);
    std::vector<Wexor::NriDlssFeatureKey> keys;
    for (const Wexor::NriDlssFeatureKey& key : record.keys) {
        if (key.quality == quality && key.preset == preset) {
            keys.push_back(key);
        }
    }
    return keys;
}

}  // namespace Frelk
