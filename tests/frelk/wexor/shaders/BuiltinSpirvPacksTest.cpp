// The built-in artifact lists: the shipped packs read as valid packs, the lists are parsed once and
// give every thread the same views, the testing hook replaces the parsed fragment families only while it
// is set, and the conversions from entries keep pack order, skip other kinds and view the pack in place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"
#include "frelk/wexor/shaders/BuiltinSpirvPacks.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"
#include "frelk/wexor/shaders/SpirvPack.h"

namespace wexor::test {
namespace {

namespace Packs = Frelk::Renderer::BuiltinSpirvPacks;
using Frelk::Renderer::PassShaderArtifact;
using Frelk::Renderer::SpirvPackEntry;
using Frelk::Renderer::SpirvStage;
using Frelk::RendererDuomar::PicaFragmentArtifact;

// The first word is the SPIR-V magic number, and five words is the length of a SPIR-V header. The
// tests tell the modules apart by address, through data(), so each needs storage of its own.
constexpr std::array<std::uint32_t, 5> kModuleA{0x07230203, 0x10500, 0, 1, 11};
constexpr std::array<std::uint32_t, 5> kModuleB{0x07230203, 0x10500, 0, 1, 22};
// One word less than a SPIR-V header, so a lookup must not return it even when all its keys match.
constexpr std::array<std::uint32_t, 4> kShort{0x07230203, 0x10500, 0, 1};

TEST(BuiltinSpirvPacks, EveryShippedPackIsAValidPackOfItsSize) {
    const std::pair<const unsigned char*, std::size_t> packs[] = {
        {Packs::PassPack, Packs::PassPackSize},     {Packs::CasterPack, Packs::CasterPackSize},
        {Packs::NativePack, Packs::NativePackSize}, {Packs::TemporalPack, Packs::TemporalPackSize},
        {Packs::ToonPack, Packs::ToonPackSize},     {Packs::UberPack, Packs::UberPackSize},
    };
    for (const auto& [bytes, size] : packs) {
        std::string error;
        // Success shows in the error text staying empty, not in the number of entries, so a pack
        // without entries passes too.
        const std::vector<SpirvPackEntry> entries = Frelk::Renderer::ReadSpirvPack(Packs::Bytes(bytes, size), &error);
        EXPECT_EQ(error, "") << "a built-in pack the reader refuses";
        // The entries view their words inside the pack, and reading 32-bit words there needs a
        // start on a four-byte boundary.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 4, 0u);
        EXPECT_GE(size, 16u);
    }
}

TEST(BuiltinSpirvPacks, ListsAreParsedOnceAndSharedByEveryThread) {
    using Lists = std::array<const void*, 6>;
    // Takes the address of each list's storage, not its contents: a list parsed again into other
    // storage would give equal entries but another pointer.
    const auto take = [] {
        return Lists{Frelk::Renderer::BuiltinPassArtifacts().data(),
                     Frelk::Wexor::CasterFragmentArtifacts().data(),
                     Frelk::RendererDuomar::NativeFragmentArtifacts().data(),
                     Frelk::Wexor::TemporalFragmentArtifacts().data(),
                     Frelk::Wexor::ToonFragmentArtifacts().data(),
                     Frelk::Wexor::UberFragmentArtifacts().data()};
    };
    std::array<Lists, 4> seen{};
    std::vector<std::thread> threads;
    for (Lists& lists : seen) {
        // Each thread writes its own element of a fixed array, so no lock is needed. The main
        // thread asks for the lists after the joins, so the threads can race for the first parse
        // if nothing in this process asked before.
        threads.emplace_back([&lists, &take] { lists = take(); });
    }
    for (std::thread& thread : threads) {
        // The joins make the threads' writes visible to the comparison below, and destroying a
        // thread still joinable would end the process.
        thread.join();
    }
    for (const Lists& lists : seen) {
        EXPECT_EQ(lists, take());
    }
    // Texts the pass pack does not hold, and PICA programs (the fragment packs ship empty), miss: the callers
    // compile.
    EXPECT_TRUE(Frelk::Renderer::FindBuiltinPassShaderSpirv("void main() {}", SpirvStage::Fragment, {}, 1).empty());
    EXPECT_TRUE(Frelk::Wexor::FindPicaBuiltInFragmentSpirv({1, 2, 3}, false).empty());
}

TEST(BuiltinSpirvPacks, TheTestingHookReplacesTheParsedFamiliesOnlyWhileSet) {
    // The array must live until the hook is cleared, because the hook keeps a view of it.
    const std::array<PicaFragmentArtifact, 1> toon{{{{1, 2, 3}, true, kModuleA}}};
    Frelk::Wexor::SetPicaBuiltInFragmentFamiliesForTesting({.toon = toon});
    EXPECT_EQ(Frelk::Wexor::ToonFragmentArtifacts().data(), toon.data());
    // The identity and the flag both belong to the key: {1, 2, 3} with true finds the module,
    // while the other flag or a last word of 0 finds nothing.
    EXPECT_EQ(Frelk::Wexor::FindPicaBuiltInFragmentSpirv({1, 2, 3}, true).data(), kModuleA.data());
    EXPECT_TRUE(Frelk::Wexor::FindPicaBuiltInFragmentSpirv({1, 2, 3}, false).empty());
    EXPECT_TRUE(Frelk::Wexor::FindPicaBuiltInFragmentSpirv({1, 2, 0}, true).empty());
    // Default-made families bring the parsed lists back. Left set, the hook would show later tests
    // an array that is gone once this test returns.
    Frelk::Wexor::SetPicaBuiltInFragmentFamiliesForTesting({});
    EXPECT_TRUE(Frelk::Wexor::ToonFragmentArtifacts().empty());
    EXPECT_TRUE(Frelk::Wexor::FindPicaBuiltInFragmentSpirv({1, 2, 3}, true).empty());
}

// Kind 2 at indexes 0 and 3 becomes pass artifacts, kind 1 at 1 and 4 becomes fragment artifacts,
// and kind 3 at 2 belongs to neither. The pass pair shares every key and the fragment pair its
// identity, so lookups must choose by module length and by flag.
std::vector<SpirvPackEntry> MixedEntries() {
    std::vector<SpirvPackEntry> entries(5);
    entries[0] = {.kind = 2, .stage = 3, .variant = 2, .name = "compute", .spirv = kShort};
    entries[0].defines = {{"A", "1"}, {"B", "2"}};
    entries[1] = {.kind = 1, .flags = 3, .identity = {7, 8, 9}, .spirv = kModuleA};
    entries[2] = {.kind = 3, .stage = 2, .variant = 2, .name = "unused", .spirv = kModuleA};
    entries[3] = {.kind = 2, .stage = 3, .variant = 2, .name = "compute", .spirv = kModuleB};
    entries[3].defines = {{"A", "1"}, {"B", "2"}};
    entries[4] = {.kind = 1, .flags = 2, .identity = {7, 8, 9}, .spirv = kModuleB};
    return entries;
}

TEST(BuiltinSpirvPacks, PassShaderEntriesBecomeArtifactsInPackOrder) {
    const std::vector<SpirvPackEntry> entries = MixedEntries();
    const std::vector<PassShaderArtifact> artifacts = Frelk::Renderer::PassShaderArtifactsFromPack(entries);
    ASSERT_EQ(artifacts.size(), 2u);
    EXPECT_EQ(artifacts[0].stage, SpirvStage::Compute);
    EXPECT_EQ(artifacts[0].variant, 2u);
    // Equal addresses prove that the artifact views the entry's name and defines without copying
    // them, so the entries must outlive the artifacts.
    EXPECT_EQ(artifacts[0].source.data(), entries[0].name.data());
    EXPECT_EQ(artifacts[0].defines.data(), entries[0].defines.data());
    EXPECT_EQ(artifacts[1].spirv.data(), kModuleB.data());
    // The first artifact's four words are passed over for the later one with the same keys; defines
    // match by position only.
    using Frelk::Renderer::FindPassShaderArtifact;
    EXPECT_EQ(FindPassShaderArtifact(artifacts, "compute", SpirvStage::Compute, {{"A", "1"}, {"B", "2"}}, 2).data(),
              kModuleB.data());
    EXPECT_TRUE(FindPassShaderArtifact(artifacts, "compute", SpirvStage::Compute, {{"B", "2"}, {"A", "1"}}, 2).empty());
    EXPECT_TRUE(FindPassShaderArtifact(artifacts, "compute", SpirvStage::Compute, {}, 2).empty());
    EXPECT_TRUE(FindPassShaderArtifact(artifacts, "compute", SpirvStage::Compute, {{"A", "1"}, {"B", "2"}}, 1).empty());
}

TEST(BuiltinSpirvPacks, FragmentEntriesBecomeArtifactsWithTheirNriBit) {
    const std::vector<SpirvPackEntry> entries = MixedEntries();
    const std::vector<PicaFragmentArtifact> artifacts = Frelk::RendererDuomar::PicaFragmentArtifactsFromPack(entries);
    ASSERT_EQ(artifacts.size(), 2u);
    // Flags 3 have bit 0 set and flags 2 do not, so bit 0 decides.
    EXPECT_TRUE(artifacts[0].nri);
    EXPECT_FALSE(artifacts[1].nri);  // bit 1 alone does not mark the NRI variant
    EXPECT_EQ(artifacts[0].identity, (Frelk::RendererDuomar::PicaShaderSourceIdentity{7, 8, 9}));
    using Frelk::RendererDuomar::FindPicaFragmentArtifactSpirv;
    EXPECT_EQ(FindPicaFragmentArtifactSpirv(artifacts, {7, 8, 9}, true).data(), kModuleA.data());
    EXPECT_EQ(FindPicaFragmentArtifactSpirv(artifacts, {7, 8, 9}, false).data(), kModuleB.data());
}

}  // namespace
}  // namespace wexor::test
