#pragma once
// The process-wide store of the title's default grass rules: a JSON object with "Sources" and
// "Masks" rule arrays. Start-up installs it once; the settings reader takes a copy when it meets
// settings written before the current schema. Every operation holds the store's own mutex for one
// document copy, so any thread may call them.
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace Frelk::Wexor {

// Stores a copy of the document, replacing any stored one.
void InstallTitleGrassRuleDefaults(const nlohmann::json& document);

// Drops the stored document; does nothing when there is none.
void ClearTitleGrassRuleDefaults();

// A copy of the stored document, or no value when none is installed.
std::optional<nlohmann::json> CopyTitleGrassRuleDefaults();

}  // namespace Frelk::Wexor
