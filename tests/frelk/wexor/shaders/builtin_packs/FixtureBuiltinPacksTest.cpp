// The built-in lists and lookups over parsed pack content: this binary embeds the fixtures' synthetic packs
// (written by tests/fixtures/spirv_packs/spvk.py, independent of the runtime's writer) in place of the
// product's, so every list below is what ReadSpirvPack and the conversions made of real pack bytes, not
// what the testing hook installed. The expected bodies are the fixture shaders' compiled files.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"
#include "frelk/wexor/shaders/BuiltinSpirvPacks.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "frelk/wexor/shaders/SpirvPack.h"

namespace wexor::test {
namespace {

namespace Packs = Frelk::Renderer::BuiltinSpirvPacks;
using Frelk::Renderer::SpirvStage;
using Frelk::RendererDuomar::PicaShaderSourceIdentity;

// A file that can't be opened records a test failure but doesn't stop the test: the caller gets an
// empty string and goes on. Binary mode keeps every byte, which matters for the SPIR-V bodies and
// for source text used as a lookup key.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A compiled fixture body, "<shader>.<environment>[.<define>]".
std::vector<std::uint32_t> Body(const std::string& key) {
    // The byte count is divided by 4, so a trailing partial word would be dropped. An unreadable
    // file gives an empty vector, which then fails the comparison with any module that was found.
    const std::string bytes = ReadFile(std::filesystem::path(WEXOR_SPIRV_PACK_FIXTURE_DIR) / (key + ".spv"));
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The lookups match on the text itself, so it must be passed exactly as it is on disk.
std::string Text(const char* shader) {
    return ReadFile(std::filesystem::path(WEXOR_SPIRV_PACK_SHADERS) / shader);
}

// Copies the view into a vector because std::span has no operator==, while EXPECT_EQ can compare
// vectors and print their elements.
std::vector<std::uint32_t> Words(std::span<const std::uint32_t> words) {
    return {words.begin(), words.end()};
}

// Tests where the words live, not what they hold: a copy with equal contents fails. The end bound
// is inclusive, so a body that finishes on the pack's last byte still counts as inside.
bool InPack(std::span<const std::uint32_t> words, const unsigned char* pack, std::size_t size) {
    const auto* at = reinterpret_cast<const unsigned char*>(words.data());
    return at >= pack && at + words.size_bytes() <= pack + size;
}

TEST(FixtureBuiltinPacks, FragmentLookupsFollowFamilyOrderAndTheNriFlag) {
    struct Row {
        const char* what;
        PicaShaderSourceIdentity identity;
        bool nri;
        const char* body;  // nullptr: no module
    };
    // The third number of an identity is the source size. Rows sharing an identity but not the
    // flag, such as the first two, show that the flag alone picks the module.
    const Row rows[] = {
        {"native, plain", {0x1111, 0x2222, 0x30}, false, "red.frag.vulkan1.1"},
        {"native, NRI: the same identity gives the other module", {0x1111, 0x2222, 0x30}, true, "green.frag.vulkan1.1"},
        {"a four-word body is passed over for the later valid one",
         {0x3333, 0x4444, 0x50},
         false,
         "blue.frag.vulkan1.1"},
        {"a zero source size answers empty, though an entry holds it", {0x5555, 0x6666, 0}, false, nullptr},
        {"temporal is searched before toon", {0x7777, 0x8888, 0x70}, false, "green.frag.vulkan1.1"},
        {"toon NRI, bit 0 of flags 3, after a kind-3 entry of the same keys",
         {0x9999, 0xaaaa, 0x90},
         true,
         "red.frag.vulkan1.1"},
        {"toon plain: bit 1 alone", {0x9999, 0xaaaa, 0x90}, false, "blue.frag.vulkan1.1"},
        {"the uber pack is never searched", {0xbbbb, 0xcccc, 0xd0}, true, nullptr},
        {"a kind-1 entry of the pass pack is no fragment family's", {1, 2, 3}, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::span<const std::uint32_t> found = Frelk::Wexor::FindPicaBuiltInFragmentSpirv(row.identity, row.nri);
        // A row without a body must be handled first, since Body builds a file name from the
        // string and can't take a null pointer.
        if (row.body == nullptr) {
            EXPECT_TRUE(found.empty());
        } else {
            EXPECT_EQ(Words(found), Body(row.body));
        }
    }
    // The lists hold what their packs hold, of their kind only, viewing the pack bytes in place.
    EXPECT_EQ(Frelk::RendererDuomar::NativeFragmentArtifacts().size(), 5u);
    EXPECT_EQ(Frelk::Wexor::TemporalFragmentArtifacts().size(), 1u);  // a pass-shader entry skipped
    EXPECT_EQ(Frelk::Wexor::ToonFragmentArtifacts().size(), 3u);      // a kind-3 entry skipped
    const auto uber = Frelk::Wexor::UberFragmentArtifacts();
    // An ASSERT, because the lines below index the first element and must not run on an empty
    // list.
    ASSERT_EQ(uber.size(), 1u);
    EXPECT_TRUE(uber[0].nri);
    EXPECT_EQ(uber[0].identity, (PicaShaderSourceIdentity{0xbbbb, 0xcccc, 0xd0}));
    EXPECT_EQ(Words(uber[0].spirv), Body("green.frag.vulkan1.1"));
    for (const auto& artifact : Frelk::RendererDuomar::NativeFragmentArtifacts()) {
        EXPECT_TRUE(InPack(artifact.spirv, Packs::NativePack, Packs::NativePackSize));
    }
    // Identical bodies are stored once, so both plain red entries view the same words.
    EXPECT_EQ(Frelk::RendererDuomar::NativeFragmentArtifacts()[0].spirv.data(),
              Frelk::RendererDuomar::NativeFragmentArtifacts()[4].spirv.data());
}

TEST(FixtureBuiltinPacks, PassShadersResolveFromTheParsedPassPackWithoutCompiling) {
    // Taken before any lookup so that the last check compares a difference; compiles made earlier
    // in the process don't disturb it.
    const std::uint64_t callsBefore = Frelk::Renderer::ShadercCompilationAudit().calls;
    const auto artifacts = Frelk::Renderer::BuiltinPassArtifacts();
    ASSERT_EQ(artifacts.size(), 6u);  // a kind-3 and a kind-1 entry skipped
    // Compares addresses, not text: both entries must view the same stored copy.
    EXPECT_EQ(artifacts[1].source.data(), artifacts[2].source.data()) << "one text stored once";
    EXPECT_EQ(artifacts[3].source.data(), artifacts[4].source.data());
    EXPECT_TRUE(InPack(artifacts[5].spirv, Packs::PassPack, Packs::PassPackSize));

    Frelk::Renderer::CachedPassShaderCompiler compiler;
    EXPECT_EQ(compiler.Resolve(Text("double.comp"), SpirvStage::Compute, "double.comp", {}),
              Body("double.comp.vulkan1.2"))
        << "the four-word body before it is passed over";
    const std::string tinted = Text("tinted.frag");
    EXPECT_EQ(compiler.Resolve(tinted, SpirvStage::Fragment, "tinted.frag", {{"TINT", "0.25"}}),
              Body("tinted.frag.vulkan1.2.TINT=0.25"));
    EXPECT_EQ(compiler.Resolve(tinted, SpirvStage::Fragment, "tinted.frag", {{"TINT", "0.5"}}),
              Body("tinted.frag.vulkan1.2.TINT=0.5"));
    // Three Resolve calls, three artifact hits and no request counted. Equal words alone wouldn't
    // prove this, since a fresh compile could produce them too.
    EXPECT_EQ(compiler.artifact_hits, 3u);
    EXPECT_EQ(compiler.Stats().requests, 0u);

    using Frelk::Renderer::FindBuiltinPassShaderSpirv;
    // The last argument is the variant. The bodies expected in this test pair 1 with the vulkan1.1
    // files and 2 with the vulkan1.2 ones.
    EXPECT_EQ(Words(FindBuiltinPassShaderSpirv(Text("fullscreen.vert"), SpirvStage::Vertex, {}, 1)),
              Body("fullscreen.vert.vulkan1.1"));
    // The same text and stage under the other variant must find nothing; there is no falling back
    // to the variant 1 module.
    EXPECT_TRUE(FindBuiltinPassShaderSpirv(Text("fullscreen.vert"), SpirvStage::Vertex, {}, 2).empty());
    EXPECT_EQ(Words(FindBuiltinPassShaderSpirv(Text("red.frag"), SpirvStage::Fragment, {}, 1)),
              Body("red.frag.vulkan1.1"));
    EXPECT_TRUE(FindBuiltinPassShaderSpirv(Text("red.frag"), SpirvStage::Fragment, {}, 2).empty())
        << "only a kind-3 entry holds it for variant 2";
    EXPECT_TRUE(FindBuiltinPassShaderSpirv(tinted, SpirvStage::Fragment, {}, 2).empty())
        << "defines are part of the key";
    // One added space makes it a different source. The unchanged text resolved above, so the empty
    // answer comes from the text and not from a missing entry.
    EXPECT_TRUE(FindBuiltinPassShaderSpirv(Text("double.comp") + " ", SpirvStage::Compute, {}, 2).empty());

    const auto caster = Frelk::Wexor::CasterFragmentArtifacts();
    ASSERT_EQ(caster.size(), 1u);
    EXPECT_EQ(caster[0].stage, SpirvStage::Fragment);
    EXPECT_EQ(caster[0].variant, 2u);
    EXPECT_EQ(Words(caster[0].spirv), Body("blue.frag.vulkan1.2"));
    // Checked last so that it covers the direct lookups and the caster list as well as the three
    // Resolve calls.
    EXPECT_EQ(Frelk::Renderer::ShadercCompilationAudit().calls, callsBefore);
}

// Each line of cases.txt is a file name, a tab and the expected message. Nothing after the tab
// means the reader must accept the file.
TEST(FixtureBuiltinPacks, PacksWrittenInPythonGiveTheReaderMessages) {
    const std::filesystem::path folder = std::filesystem::path(WEXOR_SPIRV_PACK_FIXTURE_DIR) / "malformed";
    std::istringstream cases(ReadFile(folder / "cases.txt"));
    std::string line;
    int rows = 0;
    while (std::getline(cases, line)) {
        const std::size_t tab = line.find('\t');
        // Without a tab the name and message can't be told apart, so the test stops here instead
        // of reading a wrong file.
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string name = line.substr(0, tab);
        const std::string message = line.substr(tab + 1);
        SCOPED_TRACE(name);
        const std::string bytes = ReadFile(folder / name);
        // Rounds up to whole words: 5 bytes need (5 + 3) / 4 = 2 words. The reader is still given
        // the true byte count, so it doesn't see the padding and odd-sized files keep their odd
        // size.
        std::vector<std::uint32_t> storage((bytes.size() + 3) / 4);  // 4-aligned, as the built-in arrays are
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        // A marker value: an accepted pack must leave the string alone, not merely clear it.
        std::string error = "untouched";
        const auto entries =
            Frelk::Renderer::ReadSpirvPack({reinterpret_cast<const std::byte*>(storage.data()), bytes.size()}, &error);
        EXPECT_EQ(error, message.empty() ? "untouched" : message);
        // The conditional applies to the whole && expression. An accepted file gives one entry,
        // except empty.spvk, which is valid with none; a refused file gives none.
        EXPECT_EQ(entries.size(), message.empty() && name != "empty.spvk" ? 1u : 0u);
        ++rows;
    }
    // Guards against a cases file that is missing or cut short, where the loop would check little
    // or nothing and still pass.
    EXPECT_GE(rows, 7);  // every message and the accepted edges
}

}  // namespace
}  // namespace wexor::test
