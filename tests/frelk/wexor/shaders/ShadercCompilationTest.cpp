/*
 * Checks the two routines that turn GLSL into SPIR-V and the contract string that identifies the
 * compiler behind them. CompileShadercSpirv takes plain source and targets Vulkan 1.1, while
 * CompilePassShaderSpirv also takes defines and targets Vulkan 1.2. Both add to one shared audit,
 * so the tests compare its values before and after a call instead of expecting fixed ones. The
 * contract tests fingerprint small files in a temporary folder, compare the hashes with a Python
 * version, and end with the file that really holds the compiler.
 */
#include "frelk/wexor/shaders/ShadercCompilation.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <shaderc/shaderc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/app/support/PythonOracle.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::Renderer {
namespace {

// COLOR_R has no definition in the source, so this compiles only when a define supplies it.
constexpr const char* kFragment = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(COLOR_R, 0.0, 0.0, 1.0); }
)";

using wexor::test::vulkan::TargetEnvironment;

// spirv-val over the words for the routine's own target.
::testing::AssertionResult Valid(const std::vector<std::uint32_t>& words, TargetEnvironment target) {
    std::string log;
    if (wexor::test::vulkan::ValidateSpirv(words, target, log)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << log;
}

// Returns the text of the exception the call throws. Without one the result is empty, so a
// comparison with an expected message fails as well.
std::string MessageOf(const auto& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

TEST(ShadercCompilationTest, BadStagesThrowBeforeAnythingIsCounted) {
    const ShadercAudit before = ShadercCompilationAudit();
    // Neither routine supports 0 or 4 as a stage. The unchanged call count afterwards shows that
    // the stage is checked before a compile is counted.
    for (const auto stage : {static_cast<SpirvStage>(0), static_cast<SpirvStage>(4)}) {
        EXPECT_THROW(CompileShadercSpirv("void main() {}", stage, "bad"), std::invalid_argument);
        EXPECT_EQ(MessageOf([&] { CompilePassShaderSpirv("void main() {}", stage, "bad", {}); }),
                  "unsupported pass shader stage");
    }
    EXPECT_EQ(ShadercCompilationAudit().calls, before.calls);
}

TEST(ShadercCompilationTest, CompileErrorsNameTheShaderAndStillCount) {
    const ShadercAudit before = ShadercCompilationAudit();
    const std::string renderer =
        MessageOf([] { CompileShadercSpirv("#version 450\nvoid main() { nope; }\n", SpirvStage::Fragment, "broken"); });
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // compiler's own text open. The pass routine puts just the label in front.
    EXPECT_EQ(renderer.rfind("shaderc failed for broken: ", 0), 0u) << renderer;
    const std::string pass = MessageOf(
        [] { CompilePassShaderSpirv("#version 450\nvoid main() { nope; }\n", SpirvStage::Fragment, "pass", {}); });
    EXPECT_EQ(pass.rfind("pass: ", 0), 0u) << pass;
    const ShadercAudit after = ShadercCompilationAudit();
    // Failed compiles count too, one for each routine.
    EXPECT_EQ(after.calls, before.calls + 2);
    EXPECT_GT(after.nanoseconds, before.nanoseconds);
}

TEST(ShadercCompilationTest, PassDefinesReachTheShaderAndBothRoutinesMakeValidSpirv) {
    const auto pass = CompilePassShaderSpirv(kFragment, SpirvStage::Fragment, "pass", {{"COLOR_R", "0.5"}});
    // A SPIR-V module opens with a header of five words, so a longer one holds instructions. The
    // second word has the major and minor version in its middle bytes: 0x00010500 is 1.5.
    ASSERT_GT(pass.size(), 5u);
    EXPECT_EQ(pass.front(), 0x07230203u);
    EXPECT_EQ(pass[1], 0x00010500u) << "Vulkan 1.2 takes SPIR-V 1.5";
    EXPECT_TRUE(Valid(pass, TargetEnvironment::Vulkan1_2));
    EXPECT_THROW(CompilePassShaderSpirv(kFragment, SpirvStage::Fragment, "pass", {}), std::runtime_error);
    const std::string plain = "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1); }\n";
    const auto words = CompileShadercSpirv(plain, SpirvStage::Fragment, "plain");
    ASSERT_GT(words.size(), 5u);
    EXPECT_EQ(words.front(), 0x07230203u);
    EXPECT_EQ(words[1], 0x00010300u) << "Vulkan 1.1 takes SPIR-V 1.3";
    EXPECT_TRUE(Valid(words, TargetEnvironment::Vulkan1_1));
    EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(plain, wexor::test::vulkan::ShaderStage::Fragment, "plain"));

    // Every stage of both routines makes valid SPIR-V.
    const std::string vertex = "#version 450\nvoid main() { gl_Position = vec4(SCALE); }\n";
    const std::string compute = "#version 450\nlayout(local_size_x = SCALE) in;\nvoid main() {}\n";
    for (const auto& [source, stage] : {std::pair{vertex, SpirvStage::Vertex}, {compute, SpirvStage::Compute}}) {
        SCOPED_TRACE(static_cast<int>(stage));
        EXPECT_TRUE(
            Valid(CompilePassShaderSpirv(source, stage, "pass", {{"SCALE", "1"}}), TargetEnvironment::Vulkan1_2));
        std::string plainSource = source;
        // This routine is given no defines, so the text is edited instead: the five letters of
        // SCALE, which occurs once in either source, become 1.
        plainSource.replace(plainSource.find("SCALE"), 5, "1");
        EXPECT_TRUE(Valid(CompileShadercSpirv(plainSource, stage, "plain"), TargetEnvironment::Vulkan1_1));
    }
}

TEST(ShadercCompilationTest, DefinesAreAppliedInTheirOrder) {
    // The same name twice: the order decides which value the shader sees.
    const auto first = CompilePassShaderSpirv(kFragment, SpirvStage::Fragment, "pass",
                                              {{"X", "1"}, {"X", "2"}, {"COLOR_R", "float(X)"}});
    // Here X ends as 1, so COLOR_R is float(1) and the words must equal those for 1.0; in the
    // compile above X ends as 2.
    const auto second = CompilePassShaderSpirv(kFragment, SpirvStage::Fragment, "pass",
                                               {{"X", "2"}, {"X", "1"}, {"COLOR_R", "float(X)"}});
    const auto two = CompilePassShaderSpirv(kFragment, SpirvStage::Fragment, "pass", {{"COLOR_R", "2.0"}});
    const auto one = CompilePassShaderSpirv(kFragment, SpirvStage::Fragment, "pass", {{"COLOR_R", "1.0"}});
    EXPECT_NE(first, second);
    EXPECT_EQ(first, two) << "the later definition wins";
    EXPECT_EQ(second, one);
    EXPECT_TRUE(Valid(first, TargetEnvironment::Vulkan1_2));
    EXPECT_TRUE(Valid(second, TargetEnvironment::Vulkan1_2));
}

class ShadercContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, which keeps the tests of this fixture out of each
        // other's files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("shaderc-contract-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = folder_ / name;
        // The temporary stream is destroyed at the end of this statement, which closes the file,
        // so it is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path folder_;
};

TEST_F(ShadercContractTest, FingerprintsHashTheBytesAndCountThem) {
    // FNV-1a 64 of "a" is af63dc4c8601ec8c; the multiplicative hash is (0x100000001b3 + 0x61) * 0x9e3779b185ebca87.
    EXPECT_EQ(ShaderLibraryFingerprint(Write("a.so", "a")), "af63dc4c8601ec8c:b7136bea4e00e08c:1");
    // An empty file gives the same empty string as a missing one.
    EXPECT_EQ(ShaderLibraryFingerprint(Write("empty.so", "")), "");
    EXPECT_EQ(ShaderLibraryFingerprint((folder_ / "missing.so").string()), "");
}

TEST_F(ShadercContractTest, TheContractListsEachDistinctLibraryOnceAndIsEmptyWhenOneIsUnreadable) {
    const std::string a = Write("libshaderc.so", "a");
    // The same bytes under another name have the same fingerprint, so the three paths give two
    // entries.
    const std::string copy = Write("libglslang-copy.so", "a");
    const std::string b = Write("libspirv.so", "bb");
    const std::string contract = BuildShadercCompilerContract({a, copy, b});
    // Fingerprints come in ascending byte order, whatever order the libraries were found in.
    const std::string fa = ShaderLibraryFingerprint(a);
    const std::string fb = ShaderLibraryFingerprint(b);
    EXPECT_EQ(contract, "shaderc/vulkan1.1/performance/main/v1/" + std::min(fa, fb) + "/" + std::max(fa, fb));
    // One unreadable library empties the whole contract instead of shortening the list.
    EXPECT_EQ(BuildShadercCompilerContract({a, (folder_ / "gone.so").string()}), "");
    EXPECT_EQ(BuildShadercCompilerContract({}), "");
    EXPECT_EQ(ShadercCompilerContract().rfind("shaderc/vulkan1.1/performance/main/v1/", 0), 0u);
    // Equal addresses show that repeated calls return a reference to one stored string.
    EXPECT_EQ(&ShadercCompilerContract(), &ShadercCompilerContract());
}

// Python's own hashes, byte by byte, over files from one byte to a few hundred kilobytes, on either side
// of the 64 KiB chunks the fingerprint reads in.
TEST_F(ShadercContractTest, FingerprintsArePythonsOverFilesOfSeveralSizes) {
    std::string arguments;
    std::string expected;
    // 200003 bytes take three full chunks of 65536 and 3395 bytes more.
    for (const std::size_t size : {1, 15, 16, 17, 4099, 65535, 65536, 65537, 200003}) {
        // Seeding with the size gives the same bytes in every run, so a mismatch can be repeated.
        std::mt19937 random(static_cast<std::uint32_t>(size));
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random() & 0xFF);
        }
        const std::string path = Write(std::to_string(size) + ".so", bytes);
        arguments += " '" + path + "'";
        // Kept in argument order, with the line feed that Python's print adds, so both outputs
        // compare as whole strings.
        expected += ShaderLibraryFingerprint(path) + "\n";
    }
    // Python integers do not overflow, so the mask after each multiplication stands in for the
    // wrapping of 64-bit unsigned arithmetic.
    const auto printed = wexor_test::RunPython(R"(import sys
P, K, mask = 0x100000001b3, 0x9e3779b185ebca87, 0xffffffffffffffff
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    f, m = 0xcbf29ce484222325, 0x100000001b3
    for b in data:
        f = ((f ^ b) * P) & mask
        m = ((m + b) * K) & mask
    print('%x:%x:%x' % (f, m, len(data)))
)",
                                               arguments);
    ASSERT_TRUE(printed.has_value()) << "python3 is installed by scripts/install-deps";
    EXPECT_EQ(*printed, expected);
}

// The contract fingerprints the file that holds the compile entry point, as the loader answers for it:
// with shaderc linked statically that is this test program, whose size the fingerprint's count field holds.
TEST(ShadercContractFileTest, TheFirstFingerprintIsThatOfTheFileHoldingTheCompiler) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&shaderc_compile_into_spv), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const std::string prefix = "shaderc/vulkan1.1/performance/main/v1/";
    const std::string& contract = ShadercCompilerContract();
    ASSERT_EQ(contract.rfind(prefix, 0), 0u) << contract;
    // With a single fingerprint there is no further slash and find returns npos; the count is then
    // still far larger than the string, and substr takes the rest.
    const std::string first = contract.substr(prefix.size(), contract.find('/', prefix.size()) - prefix.size());
    EXPECT_EQ(first, ShaderLibraryFingerprint(info.dli_fname)) << info.dli_fname;
    char size[32];
    std::snprintf(size, sizeof(size), ":%llx",
                  static_cast<unsigned long long>(std::filesystem::file_size(info.dli_fname)));
    // The byte count is the last field, in hexadecimal. The colon makes the whole field match, not
    // just the tail of a longer number.
    EXPECT_TRUE(first.ends_with(size)) << first << " for " << info.dli_fname;
}

}  // namespace
}  // namespace Frelk::Renderer
