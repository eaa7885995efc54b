/*
 * Connects the graphics settings to the engine's configuration. Loading copies out the whole
 * configuration tree, while storing replaces one named block, and both report false when there is
 * no engine context or no configuration. The install function must run before the settings code
 * can reach the configuration through this port.
 */
#include "frelk/gui/WexorGraphicsSettingsPersistence.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "vuri/Context.h"
#include "vuri/config/Config.h"

namespace Frelk {

namespace {

std::shared_ptr<Vuri::Config> EngineConfig() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context != nullptr ? context->GetConfig() : nullptr;
}

bool StoreBlock(const char* key, const nlohmann::json& block) {
    const auto config = EngineConfig();
    return config != nullptr && config->SetBlock(key, block);
}

}  // namespace

// Leaves root untouched on failure, so the caller must check the result before reading it.
bool WexorGraphicsSettingsPersistence::LoadRoot(nlohmann::json& root) {
    const auto config = EngineConfig();
    if (config == nullptr) {
        return false;
    }
    root = config->GetNestedJson();
    return true;
}

bool WexorGraphicsSettingsPersistence::StoreGraphics(const nlohmann::json& block) {
    return StoreBlock("Graphics", block);
}

bool WexorGraphicsSettingsPersistence::StoreGraphicsPresets(const nlohmann::json& block) {
    return StoreBlock("GraphicsPresets", block);
}

void InstallWexorGraphicsSettingsPersistence() {
    Wexor::InstallGraphicsSettingsPersistencePort(std::make_shared<WexorGraphicsSettingsPersistence>());
}

}  // namespace Frelk
