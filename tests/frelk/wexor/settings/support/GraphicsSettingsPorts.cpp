/*
 * Stands in for the host's storage in two ways. The memory port counts each call first, then lets
 * the scripted answer decide whether it throws, returns false or goes on to touch its JSON root.
 * The configuration port passes each call straight to the engine configuration, and its loads
 * always answer true.
 */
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
    return StoreBlock("Graphics", block, graphicsStores);
}

bool MemoryPersistencePort::StoreGraphicsPresets(const nlohmann::json& block) {
    return StoreBlock("GraphicsPresets", block, presetStores);
}

// The block reaches root only on Succeed; after a false answer or a throw the earlier content is
// still there, though the call has been counted.
bool MemoryPersistencePort::StoreBlock(const char* key, const nlohmann::json& block, int& calls) {
    ++calls;
    if (!Answered(store, "store")) {
        return false;
    }
    root[key] = block;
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
