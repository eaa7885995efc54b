/*
 * Refuses each catalog load with an exception and finds a recipe by scanning a catalog the caller
 * already holds, returning a pointer into that catalog's own vector.
 */
#include "tools/automation/NativeScenario.h"

#include <stdexcept>

namespace WexorNativeGame {

NativeScenarioCatalog LoadNativeScenarioCatalog(const std::filesystem::path&) {
    throw std::runtime_error("--scenario is not available in this build");
}

const NativeScenarioRecipe* FindNativeScenarioRecipe(const NativeScenarioCatalog& catalog, const std::string& id) {
    for (const NativeScenarioRecipe& recipe : catalog.recipes) {
        if (recipe.id == id) {
            return &recipe;
        }
    }
    return nullptr;
}

}  // namespace WexorNativeGame
