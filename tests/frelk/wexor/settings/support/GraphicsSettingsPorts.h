#pragma once
// Persistence ports for runtime tests: one in memory whose answers can be scripted (succeed, answer
// false, throw) and which counts its calls, and one over a real engine configuration file, as the
// host's port works.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/runtime/GraphicsSettingsPersistencePort.h"
#include "vuri/config/Config.h"

namespace Frelk::Wexor::Testing {

class MemoryPersistencePort : public GraphicsSettingsPersistencePort {
public:
    enum class Answer { Succeed, ReturnFalse, Throw };

    explicit MemoryPersistencePort(nlohmann::json root = nlohmann::json::object()) : root(std::move(root)) {}

    bool LoadRoot(nlohmann::json& out) override;
    bool StoreGraphics(const nlohmann::json& block) override;
    bool StoreGraphicsPresets(const nlohmann::json& block) override;

    nlohmann::json root;  // what LoadRoot hands out; stores write their block into it
    Answer load = Answer::Succeed;
    Answer store = Answer::Succeed;
    int loads = 0;           // calls of LoadRoot, whatever they answered
    int graphicsStores = 0;  // calls of StoreGraphics, whatever they answered
    int presetStores = 0;

private:
    bool StoreBlock(const char* key, const nlohmann::json& block, int& calls);
};

// Loads the configuration's nested document and stores blocks with SetBlock, which writes the file.
class ConfigPersistencePort : public GraphicsSettingsPersistencePort {
public:
    explicit ConfigPersistencePort(const std::string& path) : config(std::make_shared<Vuri::Config>(path)) {}

    bool LoadRoot(nlohmann::json& out) override;
    bool StoreGraphics(const nlohmann::json& block) override;
    bool StoreGraphicsPresets(const nlohmann::json& block) override;

    std::shared_ptr<Vuri::Config> config;
};

}  // namespace Frelk::Wexor::Testing
