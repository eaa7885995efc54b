#pragma once
// The settings readers under arbitrary input, for the libFuzzer target and for a short deterministic run
// inside the ordinary tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Frelk::Wexor::Testing {

// Parses the input as the engine parses stored JSON (bounded, up to the first zero byte), decodes it as a
// "Graphics" block and imports it as a whole configuration, over the default record and over the busy
// one, and reads it (or its "GraphicsPresets" member) as a preset block. Checks that nothing throws,
// that a newer schema or a configuration without anything to import leaves the base exactly, that every
// other result, written and decoded again, gives the same document without any issue, and that a preset
// library written and read again keeps its names and settings. Returns an empty text when all hold,
// else what broke.
std::string RunGraphicsSettingsFuzzInput(const std::uint8_t* data, std::size_t size);

// `count` deterministic edits of the seed documents: members removed, replaced by values of every
// kind and edge (null, negative, beyond 32 bits or the float range, wrong types, lists beyond their
// caps), other schema versions, and a few truncated texts.
std::vector<std::string> MutateGraphicsDocuments(const std::vector<nlohmann::json>& seeds, std::size_t count);

}  // namespace Frelk::Wexor::Testing
