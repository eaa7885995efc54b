// The libFuzzer target's driver over the schema and configuration documents and deterministic edits of
// them, so that every build runs it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"
#include "tests/frelk/wexor/settings/support/SettingsFuzzDriver.h"

namespace Frelk::Wexor {
namespace {

// Every document the fixture generator writes for the schema and configuration tests, in name order.
std::vector<nlohmann::json> SeedDocuments() {
    std::vector<std::string> names;
    for (const char* folder : {"schema", "config"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(WEXOR_SETTINGS_FIXTURE_DIR) + "/" + folder))
            names.push_back(std::string(folder) + "/" + entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<nlohmann::json> documents;
    for (const std::string& name : names)
        documents.push_back(Testing::ReadSettingsFixture(name));
    return documents;
}

TEST(GraphicsSettingsFuzzSmoke, ReadingRoundTripsWhateverTheDocument) {
    const std::vector<nlohmann::json> seeds = SeedDocuments();
    ASSERT_GE(seeds.size(), 20u);
    std::vector<std::string> inputs;
    for (const nlohmann::json& seed : seeds)
        inputs.push_back(seed.dump());
    for (std::string& input : Testing::MutateGraphicsDocuments(seeds, 80))
        inputs.push_back(std::move(input));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        const std::string broken =
            Testing::RunGraphicsSettingsFuzzInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        ASSERT_TRUE(broken.empty()) << "input " << i << ": " << broken << "\n" << input.substr(0, 400);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
