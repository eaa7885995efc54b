// The diagnostics instruments inside the backend, in its window on lavapipe with the validation guard:
// the scanout probe writes one row per presented frame, and the timeline names the native PICA pass.
// Each case runs in its own process with its switch set (diagnostics.cmake).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/backends/vulkan/diagnostics/GpuProfileScope.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using testing::IsEmpty;

class BackendDiagnosticsTest : public NativePicaFrameTest {};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

TEST_F(BackendDiagnosticsTest, TheScanoutProbeWritesOneRowPerPresentedFrame) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_backend_scanout_probe");
    vuri_test::TempDir folder;
    const std::string path = folder.File("scanout.csv");
    Environment().Set("KESTROWE_VULKAN_SCANOUT_PROBE", path);
    Backend& vulkan = Start();
    ASSERT_TRUE(VulkanBackendProbe::ScanoutProbe(vulkan).Enabled());
    int presented = 0;
    for (int frame = 0; frame < 5; ++frame) {
        vulkan.StartFrame();
        presented += vulkan.HasActiveFrame() ? 1 : 0;
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    const VkExtent2D extent = VulkanBackendProbe::SwapchainExtent(vulkan);
    Finish();
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(presented) + 1);
    ASSERT_GE(presented, 3);
    EXPECT_EQ(lines[0], "frame,image,width,height,native_presented,samples,black,mean_rgb,hash");
    std::vector<long> frames;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Split(lines[i]);
        ASSERT_EQ(fields.size(), 9u) << lines[i];
        frames.push_back(std::stol(fields[0]));
        // Each row's samples are those of its own picture.
        const long width = std::stol(fields[2]);
        const long height = std::stol(fields[3]);
        EXPECT_EQ(std::stol(fields[5]), ((width + 7) / 8) * ((height + 7) / 8)) << lines[i];
    }
    // Rows come as frames end, in increasing frame order; the last two were still pending at shutdown and
    // come in slot order. The last presented frame shows the final swapchain.
    for (std::size_t i = 1; i + 2 < frames.size(); ++i) {
        EXPECT_GT(frames[i], frames[i - 1]);
    }
    EXPECT_EQ(std::set<long>(frames.end() - 2, frames.end()),
              (std::set<long>{*std::max_element(frames.begin(), frames.end()),
                              *std::max_element(frames.begin(), frames.end()) - 1}));
    const std::string& last = *std::find_if(lines.begin() + 1, lines.end(), [&](const std::string& line) {
        return std::stol(Split(line)[0]) == *std::max_element(frames.begin(), frames.end());
    });
    EXPECT_EQ(Split(last)[2], std::to_string(extent.width)) << last;
    EXPECT_EQ(Split(last)[3], std::to_string(extent.height)) << last;
}

TEST_F(BackendDiagnosticsTest, TheTimelineNamesTheNativePicaPass) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_backend_gpu_timeline");
    Environment().Set("KESTROWE_GPU_TIMELINE", "1");
    Backend& vulkan = Start();
    ASSERT_TRUE(VulkanBackendProbe::GpuProfiler(vulkan).TimelineEnabled());
    for (int frame = 0; frame < 4; ++frame) {
        vulkan.StartFrame();
        ASSERT_TRUE(vulkan.HasActiveFrame());
        Target& target = VulkanBackendProbe::GetOrCreateNativePicaTarget(vulkan, TargetView(1, 0x18000000, 64, 64));
        VulkanBackendProbe::BeginNativePicaPass(vulkan, target);
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    const auto& totals = VulkanBackendProbe::GpuProfiler(vulkan).TimelineTotals();
    EXPECT_EQ(totals.count("native_pica"), 1u);
    EXPECT_EQ(totals.count("toon_raster"), 1u);
    bool named = false;
    for (const auto& [name, total] : totals) {
        named = named || name.rfind("native_pica_pass_", 0) == 0;
    }
    EXPECT_TRUE(named);
    Finish();
}

// With the grass stage profile on, the profiler measures and each frame's grass line, printed two frames
// later, carries the measured grass scopes and -1 for the unmeasured ones.
TEST_F(BackendDiagnosticsTest, TheGrassStageReportReceivesTheMeasuredGpuTimes) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_backend_grass_gpu_times");
    Backend& vulkan = Start();
    Frelk::WexorVulkanGpuProfiler& profiler = VulkanBackendProbe::MutableGpuProfiler(vulkan);
    ASSERT_TRUE(profiler.Enabled());
    StderrCapture capture;
    for (int frame = 0; frame < 5; ++frame) {
        vulkan.StartFrame();
        ASSERT_TRUE(vulkan.HasActiveFrame());
        const std::uint32_t slot = vulkan.Frame().frameSlot;
        const VkCommandBuffer commandBuffer = VulkanBackendProbe::FrameCommandBuffer(vulkan, slot);
        profiler.BeginScope(slot, Frelk::Wexor::GpuProfileScope::Grass, commandBuffer);
        profiler.BeginScope(slot, Frelk::Wexor::GpuProfileScope::GrassBlades, commandBuffer);
        profiler.EndScope(slot, Frelk::Wexor::GpuProfileScope::GrassBlades, commandBuffer);
        profiler.EndScope(slot, Frelk::Wexor::GpuProfileScope::Grass, commandBuffer);
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    const std::vector<std::string> lines = capture.Lines("KESTROWE_GRASS_PROFILE frame=");
    Finish();
    ASSERT_EQ(lines.size(), 3u);  // frames 1 to 3, reported by frames 3 to 5
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("gpu_total_ms=-1"), std::string::npos) << line;
        EXPECT_EQ(line.find("gpu_blades_ms=-1"), std::string::npos) << line;
        EXPECT_NE(line.find("gpu_compaction_ms=-1.000000"), std::string::npos) << line;
        EXPECT_NE(line.find("gpu_shadows_ms=-1.000000"), std::string::npos) << line;
        EXPECT_NE(line.find("gpu_lighting_ms=-1.000000"), std::string::npos) << line;
    }
}

// WEXOR_VULKAN_VALIDATION=1: the renderer's instance carries the layer and the debug-utils extension, its
// messenger counts into the telemetry, and a clean run counts no error.
TEST_F(BackendDiagnosticsTest, TheRenderersOwnValidationJoinsItsInstance) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_backend_validation");
    Backend& vulkan = Start();
    ASSERT_TRUE(VulkanBackendProbe::ValidationEnabled(vulkan));
    const std::vector<std::string>& extensions = VulkanBackendProbe::InstanceExtensions(vulkan);
    EXPECT_EQ(std::count(extensions.begin(), extensions.end(), std::string(VK_EXT_DEBUG_UTILS_EXTENSION_NAME)), 1);
    StderrCapture capture;
    for (int frame = 0; frame < 3; ++frame) {
        vulkan.StartFrame();
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    const Frelk::Wexor::RendererValidationSnapshot counts = VulkanBackendProbe::ValidationCounts(vulkan);
    EXPECT_TRUE(counts.vulkanEnabled);
    EXPECT_EQ(counts.vulkanError, 0u);
    EXPECT_THAT(capture.Lines("WEXOR Vulkan validation error: "), IsEmpty());
    Finish();
}

// With the diagnostics path set, the backend writes the file at Init (no frames yet), every third closed
// frame, and at shutdown; Python's own JSON reader takes it back, and the GPU milliseconds of a frame
// arrive two frames after it.
TEST_F(BackendDiagnosticsTest, TheDiagnosticsFileIsWrittenAtInitAfterFramesAndAtShutdown) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_backend_diagnostics_file");
    vuri_test::TempDir folder;
    const std::string path = folder.File("run/diagnostics.json");
    Environment().Set("WEXOR_VULKAN_DIAGNOSTICS_PATH", path);
    Environment().Set("WEXOR_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL", "3");
    const auto read = [&path] {
        std::ifstream in(path, std::ios::binary);
        return nlohmann::json::parse(in);
    };
    Backend& vulkan = Start();
    ASSERT_TRUE(vulkan.Diagnostics().Enabled());
    EXPECT_EQ(read().at("frame_count"), 0u);
    for (int frame = 0; frame < 3; ++frame) {
        vulkan.StartFrame();
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    EXPECT_EQ(read().at("frame_count"), 3u);
    for (int frame = 0; frame < 3; ++frame) {
        vulkan.StartFrame();
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    Finish();
    const std::string check =
        "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "assert d['format']=='wexor_vulkan_diagnostics_v1'; "
        "assert all(len(f)==458 for f in d['frames'])\" " +
        path;
    EXPECT_EQ(std::system(check.c_str()), 0);
    const nlohmann::json document = read();
    ASSERT_EQ(document.at("frame_count"), 6u);
    const nlohmann::json& frames = document.at("frames");
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const nlohmann::json& frame = frames[i];
        if (i > 0) {
            EXPECT_GT(frame.at("frame_index").get<std::uint64_t>(),
                      frames[i - 1].at("frame_index").get<std::uint64_t>());
        }
        EXPECT_EQ(frame.at("vulkan_adapter_vendor_id"), 0x10005u);
        EXPECT_EQ(frame.at("nri_swapchain_fallback_reason"), 3u);
        // Frames up to n - 2 received their GPU timings before shutdown.
        EXPECT_EQ(frame.at("gpu").at("frame_ms").is_number(), i + 2 < frames.size()) << i;
    }
}

}  // namespace
}  // namespace wexor::test::vulkan
