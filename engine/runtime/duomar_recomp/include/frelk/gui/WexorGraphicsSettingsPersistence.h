#pragma once
// The graphics settings runtime's persistence port over the engine configuration: the whole document is
// read as one nested JSON value, and the "Graphics" and "GraphicsPresets" blocks are stored (and the
// file saved) through the configuration. Without an engine context or configuration every operation
// reports failure and changes nothing. Stateless; safe from any thread the runtime persists from.
#include <nlohmann/json_fwd.hpp>

#include "frelk/wexor/settings/runtime/GraphicsSettingsPersistencePort.h"

namespace Frelk {

class WexorGraphicsSettingsPersistence final : public Wexor::GraphicsSettingsPersistencePort {
public:
    bool LoadRoot(nlohmann::json& root) override;
    bool StoreGraphics(const nlohmann::json& block) override;
    bool StoreGraphicsPresets(const nlohmann::json& block) override;
};

// Installs a new port in the runtime's slot, replacing any installed before.
void InstallWexorGraphicsSettingsPersistence();

}  // namespace Frelk
