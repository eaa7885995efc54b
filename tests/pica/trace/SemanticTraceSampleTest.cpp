// Writes a trace with every kind of event to the path in WEXOR_PICA_TRACE_SAMPLE, for the Python JSON
// check that runs after it (trace_python_oracle.cmake).

#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"
#include "tests/pica/trace/SemanticTraceFixture.h"
#include "tests/support/Isolated.h"

namespace {

// The values are chosen to strain the JSON output: non-finite floats, the largest 64-bit identity
// and a register with all bits set. Isolation matters because the target path comes from the
// environment.
TEST(SemanticTraceSampleTest, WritesEveryEventKind) {
    WEXOR_REQUIRE_ISOLATED("pica_trace_sample");
    const char* path = std::getenv("WEXOR_PICA_TRACE_SAMPLE");
    ASSERT_NE(path, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    WexorTraceTest::TraceDraw draw;
    draw.plan.vertexShader.source = "#version 450\n// \"quoted\"\tand tabbed\nvoid main() {}\n";
    // The identity is 18446744073709551615, which a double cannot hold exactly, so it has to be
    // written as an integer.
    draw.plan.lightBinding.selectedLights[0] = {1, ~std::uint64_t{0}, {nan, 1.5f, -0.25f}, {}, 1e20f};
    auto lights = std::make_shared<Frelk::RendererDuomar::PicaSceneDirectionalLights>();
    lights->count = 1;
    lights->lights[0] = {5, {0.0f, 1.0f, 0.0f}, {1.0f, 0.5f, 0.125f}, true};
    // Matches the identity of the only light, so that light is written as the shadow caster.
    lights->shadowCasterIdentity = 5;
    draw.plan.lightBinding.sceneDirectionalLights = lights;
    draw.plan.drawState.half_width = std::numeric_limits<float>::infinity();
    draw.submission.packet.registers[0x80] = 0xFFFFFFFF;
    // Calling HookLayout also attaches a vertex program to the plan, which a default draw does not
    // have.
    draw.HookLayout().tag = 10;
    WexorNativeGame::WexorPicaVulkanVertexBinding binding;
    binding.stride = 4;
    binding.bytes = {0, 0, 0xC0, 0x7F, 0, 0, 0x80, 0x3F};  // NaN, then 1.0
    draw.plan.vertexBindings.push_back(binding);
    // One float per vertex at a stride of 4, so the eight bytes above make two records, the first
    // of them NaN.
    draw.plan.vertexAttributes.push_back({0, 0, 3, 1, 0});

    WexorNativeGame::WexorPicaDisplayTransferSubmission transfer;
    transfer.completion_id = 2;
    WexorNativeGame::WexorPicaMemoryFillSubmission fill;
    fill.interrupt = static_cast<WexorNativeGame::WexorPicaInterruptId>(1);
    {
        WexorNativeGame::WexorPicaSemanticTraceWriter writer{std::filesystem::path(path)};
        writer.BeginSession("nri", "native30_no_interpolation", "topscreen");
        writer.RecordMemoryFill(0, 0, fill);
        writer.RecordMemoryFill(0, 0, WexorNativeGame::WexorPicaMemoryFillSubmission{});
        draw.Record(writer, 0);
        draw.Record(writer, 0);
        writer.RecordDisplayTransfer(0, 0, transfer, false, true);
        // The two selections cover both extremes: one with an address and a transfer, the other
        // with empty optionals and a null transfer.
        writer.RecordPresentationSelection(0, 0, false, 0x1F000000u, std::nullopt, &transfer);
        writer.RecordPresentationSelection(0, 0, true, std::nullopt, std::nullopt, nullptr);
        writer.RecordFrameBoundary(0, 0, true);
    }
    // The block above makes nine calls but twelve events are expected, so some calls write more
    // than one. Reading the file back also applies the fixture's checks to each line.
    EXPECT_EQ(WexorTraceTest::ReadTrace(path).size(), 12u);
}

}  // namespace
