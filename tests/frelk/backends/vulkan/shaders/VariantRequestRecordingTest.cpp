// The backend's variant request recorder as Init leaves it: WEXOR_PICA_VARIANT_REQUESTS unset or empty
// records nothing and creates no file; a path starts a recording that the draws' observations add to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/wexor/shaders/PicaVariantRequestRecorder.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kVariable = "WEXOR_PICA_VARIANT_REQUESTS";

// Getline adds no empty entry for a final newline, so the size of the result is the number of
// records.
std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The temporary working folder doubles as a detector: a file created under a relative path during
// the run would land there and WorkFolderEmpty would see it.
class VulkanVariantRequestTest : public VulkanBackendTest {
protected:
    // Inits a backend with the variable as given, from a working folder of its own, and observes one draw
    // through its recorder; returns the enabled lines logged.
    std::vector<std::string> InitAndObserve(std::optional<std::string> value) {
        // The variable has to be in place before Init, which sets up the recorder; no value means
        // unset, which is tested apart from an empty string.
        Environment().Set(kVariable, std::move(value));
        // The current folder belongs to the whole process, so it is put back before work_ is
        // removed.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(work_.Path());
        // Capturing starts before Init because the line looked for is logged during it.
        LogCapture log;
        Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
        vulkan.Init();
        Frelk::Wexor::PicaShaderPipelineRequest request;
        request.vertex_key = 1;
        const Frelk::Wexor::EffectsSettings effects;
        // The first argument, 7, is the pipeline id that the recording test expects to find again
        // as sixteen digits padded with zeros.
        VulkanBackendProbe::VariantRequests(vulkan).Observe(7, request, effects, Frelk::Wexor::GraphicsSettings(), 1,
                                                            Frelk::Wexor::PicaShaderPipelineResult());
        vulkan.Shutdown();
        std::filesystem::current_path(previous);
        // Filtering by this text keeps other messages of the backend out of the comparison.
        return log.LinesContaining("Native PICA variant request recording enabled");
    }

    bool WorkFolderEmpty() const { return std::filesystem::is_empty(work_.Path()); }

    vuri_test::TempDir work_;
};

TEST_F(VulkanVariantRequestTest, UnsetRecordsNothing) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_variant_requests_unset");
    EXPECT_THAT(InitAndObserve(std::nullopt), IsEmpty());
    EXPECT_TRUE(WorkFolderEmpty());
}

TEST_F(VulkanVariantRequestTest, EmptyRecordsNothing) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_variant_requests_empty");
    EXPECT_THAT(InitAndObserve(""), IsEmpty());
    EXPECT_TRUE(WorkFolderEmpty());
}

TEST_F(VulkanVariantRequestTest, APathStartsARecording) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_variant_requests_set");
    // The recording gets a folder of its own, so work_ must stay empty even when a file is
    // written.
    vuri_test::TempDir out;
    const std::filesystem::path path = out.Path() / "requests.jsonl";
    EXPECT_THAT(InitAndObserve(path.string()),
                ElementsAre("info Native PICA variant request recording enabled: " + path.string()));
    const std::vector<std::string> lines = Lines(path);
    // The order is fixed: a session record, the graphics settings, then the observed draw. A wrong
    // count stops the test before the lines are indexed.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], R"({"face_normal_guide":false,"format":"wexor_pica_variant_requests_v1","record":"session"})");
    EXPECT_THAT(lines[1], testing::StartsWith(R"({"graphics":{)"));
    EXPECT_THAT(lines[2], testing::HasSubstr(R"("pipeline_id":"0000000000000007")"));
    EXPECT_TRUE(WorkFolderEmpty());
}

}  // namespace
}  // namespace wexor::test::vulkan
