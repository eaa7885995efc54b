// The texture compatibility list read from a process manifest: refused lists keep their texts, accepted ones
// reach both the interface texture set and the texture-pack runtime.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/texture_packs/TextureBudget.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "game/ui/frontend/SolvaneFrontendTextureAliases.h"
#include "tests/vuri/support/TempDir.h"

namespace {

// Each test writes a manifest with a list of aliases, loads it, and compares what arrived in two
// process-wide places: the pack runtime, which takes every entry, and the interface set, which
// takes the nonzero native hashes.
class SolvaneFrontendTextureAliasesTest : public ::testing::Test {
protected:
    // Both places outlive the fixture, so they are emptied here to keep one test's list out of the
    // next.
    void TearDown() override {
        SolvaneFrontend::PublishInterfaceTextureHashes({});
        Wexor::Renderer::VavareTexturePackRuntime::Instance().SetHashAliases({});
    }
    void Load(const nlohmann::json& aliases) {
        // The stream is a temporary that closes at the end of the statement, so the whole file is
        // on disk before it is loaded.
        std::ofstream(manifest_)
            << nlohmann::json{{"format", "wexor_native_process_manifest_v1"}, {"texture_hash_aliases", aliases}}.dump();
        SolvaneFrontend::LoadTextureAliases(manifest_);
    }
    static nlohmann::json Aliases(std::size_t count) {
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = 0; i < count; ++i) {
            // Entry 255 gets native 0x10FF, original 0xF0000000000000FF and, being odd, modern
            // true. The originals are too large for a signed 64-bit number, so they survive only
            // if read as unsigned.
            list.push_back({{"native", 0x1000 + i}, {"original", 0xF000000000000000ull + i}, {"modern", i % 2 == 1}});
        }
        return list;
    }
    // Returns a copy made under the mutex, so callers can compare it without holding the lock.
    static std::vector<std::uint64_t> Interface() {
        std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        return SolvaneFrontend::InterfaceTextureHashes;
    }

    vuri_test::TempDir home_;
    std::filesystem::path manifest_ = home_.Path() / "manifest.json";
};

TEST_F(SolvaneFrontendTextureAliasesTest, ExactlyTheLimitLoadsAndOneMoreIsRefused) {
    Load(Aliases(256));
    const std::vector<Wexor::Renderer::TextureHashAlias> handed =
        Wexor::Renderer::VavareTexturePackRuntime::Instance().HashAliases();
    ASSERT_EQ(handed.size(), 256u);
    EXPECT_EQ(handed[255].native, 0x1000u + 255);
    EXPECT_EQ(handed[255].original, 0xF000000000000000ull + 255);
    EXPECT_TRUE(handed[255].modern);
    EXPECT_EQ(Interface().size(), 256u);

    try {
        Load(Aliases(257));
        // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW so
        // that the exact text can be checked too.
        ADD_FAILURE() << "257 aliases accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid texture compatibility manifest");
    }
    // The count is checked before anything is replaced, so the 256 entries from the first load are
    // still there.
    EXPECT_EQ(Wexor::Renderer::VavareTexturePackRuntime::Instance().HashAliases().size(), 256u)
        << "a refused list replaces nothing";
}

TEST_F(SolvaneFrontendTextureAliasesTest, ZeroNativeHashReachesThePackRuntimeOnly) {
    Load({{{"native", 0}, {"original", 7}, {"modern", false}},
          {{"native", 5}, {"original", 8}, {"modern", true}},
          {{"native", 5}, {"original", 9}, {"modern", false}}});
    const std::vector<Wexor::Renderer::TextureHashAlias> handed =
        Wexor::Renderer::VavareTexturePackRuntime::Instance().HashAliases();
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_EQ(handed[0].native, 0u);
    EXPECT_EQ(handed[0].original, 7u);
    // Native 0 is dropped from this set only. 5 appears twice because two entries share it, and
    // they are not merged.
    EXPECT_EQ(Interface(), (std::vector<std::uint64_t>{5, 5})) << "duplicates kept, zero left out";

    // Without the member the list is empty, and it replaces the earlier one.
    std::ofstream(manifest_) << R"({"format": "wexor_native_process_manifest_v1"})";
    SolvaneFrontend::LoadTextureAliases(manifest_);
    EXPECT_TRUE(Wexor::Renderer::VavareTexturePackRuntime::Instance().HashAliases().empty());
    EXPECT_TRUE(Interface().empty());
}

TEST_F(SolvaneFrontendTextureAliasesTest, MalformedEntriesAndFilesAreRefused) {
    // Two kinds of refusal: a missing member or a number where a boolean belongs surfaces as the
    // JSON library's own exception, while a negative hash or a list that is not an array gives a
    // runtime_error. The library's exceptions do not derive from runtime_error, so the checks
    // cannot stand in for each other.
    EXPECT_THROW(Load({{{"native", 1}, {"original", 2}}}), nlohmann::json::exception);
    EXPECT_THROW(Load({{{"native", 1}, {"original", 2}, {"modern", 1}}}), nlohmann::json::exception);
    EXPECT_THROW(Load({{{"native", -1}, {"original", 2}, {"modern", true}}}), std::runtime_error);
    EXPECT_THROW(Load(nlohmann::json::object()), std::runtime_error);
    try {
        SolvaneFrontend::LoadTextureAliases(home_.Path() / "missing.json");
        ADD_FAILURE() << "a missing manifest loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("missing.json"), std::string::npos) << error.what();
    }
}

}  // namespace
