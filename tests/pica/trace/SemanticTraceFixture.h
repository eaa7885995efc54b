#pragma once

// A semantic trace written into a private temporary folder and read back as real JSON: every line must
// parse, end with one line feed and re-serialise (sorted keys, compact) to exactly its own bytes, and the
// event ids must run 1..n. Plus a minimal draw (default packet and plan) for the draw records.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/pica/vertex/WexorPicaTemporalVertexProgram.h"
#include "tests/pica/support/PicaTempFolder.h"

namespace WexorTraceTest {

class TraceFolder : public WexorPicaTest::PicaTempFolder {
public:
    TraceFolder() : PicaTempFolder("pica_trace") {}
};

// The file's events, checked as described above (failures are reported as test failures).
std::vector<nlohmann::json> ReadTrace(const std::filesystem::path& file);

// Only the events whose "event" is `kind`, in file order.
std::vector<nlohmann::json> EventsOf(const std::vector<nlohmann::json>& events, const std::string& kind);

struct TraceDraw {
    TraceDraw();

    WexorNativeGame::WexorPicaDrawSubmission submission;
    WexorNativeGame::WexorPicaVulkanDrawPlan plan;
    std::shared_ptr<WexorNativeGame::WexorPicaTemporalVertexProgram> vertex_program;  // the plan's, once made

    // Gives the plan a vertex shader hook layout and returns it for editing.
    Frelk::RendererDuomar::PicaVertexShaderHookLayout& HookLayout();
    void Record(WexorNativeGame::WexorPicaSemanticTraceWriter& writer, std::uint64_t presentation_frame = 0) const;
};

// A writer on a fresh file of a fresh folder, with the draw recorded once; the draw event back.
nlohmann::json RecordedDraw(const TraceDraw& draw);

}  // namespace WexorTraceTest
