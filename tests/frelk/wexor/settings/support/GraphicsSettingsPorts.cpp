#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"

#include <stdexcept>

namespace Frelk::Wexor::Testing {

namespace {

bool Answered(MemoryPersistencePort::Answer answer, const char* operation) {
    if (answer == MemoryPersistencePort::Answer::Throw) {
        throw std::runtime_error(std::string(operation) + " failed on purpose");
    }
    return answer == MemoryPersistencePort::Answer::Succeed;
}

}  // namespace

bool MemoryPersistencePort::LoadRoot(nlohmann::json& out) {
    ++loads;
    if (!Answered(load, "load")) {
        return false;
    }
    out = root;
    return true;
}

bool MemoryPersistencePort::StoreGraphics(const nlohmann::json& block) {
    ++graphicsStores;
    if (!Answered(store, "store")) {
        return false;
    }
    root["Graphics"] = block;
    return true;
}

bool MemoryPersistencePort::StoreGraphicsPresets(const nlohmann::json& block) {
    ++presetStores;
    if (!Answered(store, "store")) {
        return false;
    }
    root["GraphicsPresets"] = block;
    return true;
}

bool ConfigPersistencePort::LoadRoot(nlohmann::json& out) {
    out = config->GetNestedJson();
    return true;
}

bool ConfigPersistencePort::StoreGraphics(const nlohmann::json& block) {
    return config->SetBlock("Graphics", block);
}

bool ConfigPersistencePort::StoreGraphicsPresets(const nlohmann::json& block) {
    return config->SetBlock("GraphicsPresets", block);
}

}  // namespace Frelk::Wexor::Testing
