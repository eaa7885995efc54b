/*
 * Reads semantic trace files back as JSON and supplies the draws that the trace tests record.
 * RecordedDraw joins the pieces: it writes one TraceDraw to a temporary file, has ReadTrace check
 * and parse each line, and picks out the draw event with EventsOf. Format problems are raised as
 * non-fatal test failures, so the events that could be read are still returned.
 */
#include "tests/pica/trace/SemanticTraceFixture.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace WexorTraceTest {

std::vector<nlohmann::json> ReadTrace(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<nlohmann::json> events;
    // A file that cannot be opened also ends up here as empty text and gives no events and no
    // failure, so callers have to check the number they expect.
    if (text.empty()) {
        return events;
    }
    EXPECT_EQ(text.back(), '\n') << "last line of " << file << " has no line feed";
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(begin, end - begin);
        // Moved on before parsing, so that the `continue` after a bad line goes to the next one.
        begin = end + 1;
        nlohmann::json event;
        try {
            event = nlohmann::json::parse(line);
        } catch (const nlohmann::json::exception& error) {
            ADD_FAILURE() << "line " << events.size() + 1 << " is not JSON: " << error.what() << "\n" << line;
            continue;
        }
        // The parsed object's keys are a sorted map: its compact dump equals the line only when the line
        // was compact with every object's keys in ascending byte order.
        EXPECT_EQ(event.dump(), line);
        EXPECT_EQ(event.value("format", ""), "wexor_pica_semantic_trace_v1");
        // Ids are compared with the number of events kept so far. A line that fails to parse is
        // not counted, so the ids after it are reported too.
        EXPECT_EQ(event.value("event_id", std::uint64_t{0}), events.size() + 1);
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<nlohmann::json> EventsOf(const std::vector<nlohmann::json>& events, const std::string& kind) {
    std::vector<nlohmann::json> selected;
    for (const auto& event : events) {
        if (event.value("event", "") == kind) {
            selected.push_back(event);
        }
    }
    return selected;
}

TraceDraw::TraceDraw() : submission(1, WexorNativeGame::WexorPicaDrawPacket{}) {
    plan.vertexShader.source = "void main() {}\n";
    plan.fragmentShader.source = "void main() { pica_color = vec4(1.0); }\n";
}

// The first call creates the program and shares it with the plan, so edits through the returned
// reference reach the plan. Later calls return the same layout.
Frelk::RendererDuomar::PicaVertexShaderHookLayout& TraceDraw::HookLayout() {
    if (!vertex_program) {
        vertex_program = std::make_shared<WexorNativeGame::WexorPicaTemporalVertexProgram>();
        plan.vertexShader.temporal_program = vertex_program;
    }
    return vertex_program->hook_layout;
}

void TraceDraw::Record(WexorNativeGame::WexorPicaSemanticTraceWriter& writer, std::uint64_t presentation_frame) const {
    writer.RecordDraw(presentation_frame, 7, submission, plan, false, true, false);
}

nlohmann::json RecordedDraw(const TraceDraw& draw) {
    TraceFolder folder;
    const auto file = folder.File("trace.jsonl");
    {
        // The inner scope destroys the writer before the file is read, while the folder lives on
        // until the function returns.
        WexorNativeGame::WexorPicaSemanticTraceWriter writer(file);
        draw.Record(writer);
    }
    const auto draws = EventsOf(ReadTrace(file), "draw");
    EXPECT_EQ(draws.size(), 1u);
    return draws.empty() ? nlohmann::json() : draws.front();
}

}  // namespace WexorTraceTest
