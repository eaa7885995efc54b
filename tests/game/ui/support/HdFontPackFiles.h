#pragma once

// HD font coverage packs written at test time with libzip.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace wexor::test {

using PackEntries = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Writes the entries (deflated, so large runs of zeros stay small on disk); false when libzip refuses.
bool WriteHdFontPack(const std::filesystem::path& path, const PackEntries& entries);

// The entries of a pack whose fonts carry these styles (an absent style for nullptr): font i is the tiny
// 8 × 8 / 16 × 16 pair of seed i ("n<i>.vgl", "hd<i>.vgl"), and `extra` is merged into the manifest.
PackEntries HdFontPackEntries(const std::vector<const char*>& styles,
                              const nlohmann::json& extra = nlohmann::json::object());

}  // namespace wexor::test
