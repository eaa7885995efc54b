#include "frelk/wexor/shaders/ShadercCompilation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::Renderer {
namespace {

constexpr const char* kFragment = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(COLOR_R, 0.0, 0.0, 1.0); }
)";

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
    EXPECT_EQ(renderer.rfind("shaderc failed for broken: ", 0), 0u) << renderer;
    const std::string pass = MessageOf(
        [] { CompilePassShaderSpirv("#version 450\nvoid main() { nope; }\n", SpirvStage::Fragment, "pass", {}); });
    EXPECT_EQ(pass.rfind("pass: ", 0), 0u) << pass;
    const ShadercAudit after = ShadercCompilationAudit();
    EXPECT_EQ(after.calls, before.calls + 2);
    EXPECT_GT(after.nanoseconds, before.nanoseconds);
}

TEST(ShadercCompilationTest, PassDefinesReachTheShaderAndBothRoutinesMakeValidSpirv) {
    const auto pass = CompilePassShaderSpirv(kFragment, SpirvStage::Fragment, "pass", {{"COLOR_R", "0.5"}});
    ASSERT_GT(pass.size(), 5u);
    EXPECT_EQ(pass.front(), 0x07230203u);
    EXPECT_THROW(CompilePassShaderSpirv(kFragment, SpirvStage::Fragment, "pass", {}), std::runtime_error);
    const std::string plain = "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1); }\n";
    const auto words = CompileShadercSpirv(plain, SpirvStage::Fragment, "plain");
    ASSERT_GT(words.size(), 5u);
    EXPECT_EQ(words.front(), 0x07230203u);
    EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(plain, wexor::test::vulkan::ShaderStage::Fragment, "plain"));
}

class ShadercContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("shaderc-contract-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path folder_;
};

TEST_F(ShadercContractTest, FingerprintsHashTheBytesAndCountThem) {
    // FNV-1a 64 of "a" is af63dc4c8601ec8c; the multiplicative hash is (0x100000001b3 + 0x61) * 0x9e3779b185ebca87.
    EXPECT_EQ(ShaderLibraryFingerprint(Write("a.so", "a")), "af63dc4c8601ec8c:b7136bea4e00e08c:1");
    EXPECT_EQ(ShaderLibraryFingerprint(Write("empty.so", "")), "");
    EXPECT_EQ(ShaderLibraryFingerprint((folder_ / "missing.so").string()), "");
}

TEST_F(ShadercContractTest, TheContractListsEachDistinctLibraryOnceAndIsEmptyWhenOneIsUnreadable) {
    const std::string a = Write("libshaderc.so", "a");
    const std::string copy = Write("libglslang-copy.so", "a");
    const std::string b = Write("libspirv.so", "bb");
    const std::string contract = BuildShadercCompilerContract({a, copy, b});
    // Fingerprints come in ascending byte order, whatever order the libraries were found in.
    const std::string fa = ShaderLibraryFingerprint(a);
    const std::string fb = ShaderLibraryFingerprint(b);
    EXPECT_EQ(contract, "shaderc/vulkan1.1/performance/main/v1/" + std::min(fa, fb) + "/" + std::max(fa, fb));
    EXPECT_EQ(BuildShadercCompilerContract({a, (folder_ / "gone.so").string()}), "");
    EXPECT_EQ(BuildShadercCompilerContract({}), "");
    EXPECT_EQ(ShadercCompilerContract().rfind("shaderc/vulkan1.1/performance/main/v1/", 0), 0u);
    EXPECT_EQ(&ShadercCompilerContract(), &ShadercCompilerContract());
}

}  // namespace
}  // namespace Frelk::Renderer
