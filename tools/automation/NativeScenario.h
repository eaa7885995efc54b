#pragma once

// Structural scenarios: a catalog of recipes that drive the guest to a chosen scene and entrance for a
// capture. This build reads no catalogs: loading one throws, so no scenario is ever selected, and a
// bootstrap never completes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace WexorNativeGame {

class NativeA32Process;
struct NativeA32SceneViewCapture;

struct NativeScenarioRecipe {
    std::string id;
    std::string scene_path;
    std::uint32_t entrance_index = 0;
};

struct NativeScenarioRuntimeContract {};

struct NativeScenarioCatalog {
    NativeScenarioRuntimeContract contract;
    std::vector<NativeScenarioRecipe> recipes;
};

// Throws std::runtime_error "--scenario is not available in this build".
NativeScenarioCatalog LoadNativeScenarioCatalog(const std::filesystem::path& path);
// The recipe with that id, or null.
const NativeScenarioRecipe* FindNativeScenarioRecipe(const NativeScenarioCatalog& catalog, const std::string& id);

struct NativeScenarioBootstrapStats {
    std::uint64_t advances = 0;
};

class NativeScenarioBootstrap {
public:
    NativeScenarioBootstrap(const NativeScenarioRuntimeContract& contract, NativeScenarioRecipe recipe)
        : mContract(contract), mRecipe(std::move(recipe)) {}

    // One refresh of the recipe over the running game; false with a message when a step failed. No
    // recipe step runs in this build, so nothing advances and nothing fails.
    bool Advance(NativeA32Process& process, const NativeA32SceneViewCapture& view, std::uint64_t refreshes,
                 std::string* error) {
        (void)process;
        (void)view;
        (void)refreshes;
        (void)error;
        return true;
    }
    bool Finished() const { return false; }
    bool Complete() const { return false; }
    // Why the capture did not complete; empty while nothing failed.
    const std::string& FailureReason() const { return mFailureReason; }
    NativeScenarioBootstrapStats Stats() const { return {}; }
    const NativeScenarioRecipe& Recipe() const { return mRecipe; }

private:
    NativeScenarioRuntimeContract mContract;
    NativeScenarioRecipe mRecipe;
    std::string mFailureReason;
};

}  // namespace WexorNativeGame
