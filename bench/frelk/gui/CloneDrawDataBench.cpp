// The copy routed GUI rendering makes of each frame's draw data, against recording the same frame with
// ImGui, at 20,000 vertices. A 60 Hz frame lasts 16.7 ms; the copy is meant to stay under 2 % of it
// (about 333 us).

#include <benchmark/benchmark.h>

#include <imgui.h>

#include "frelk/gui/RastelGui.h"

namespace {

// 5,000 filled rectangles of 4 vertices each.
constexpr int kRectangles = 5000;

class HeadlessImGui {
public:
    HeadlessImGui() : context_(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // no window layout file left in the folder the benchmark runs in
        io.DisplaySize = ImVec2(1280.0f, 800.0f);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessImGui() { ImGui::DestroyContext(context_); }

    // Records one frame of the rectangles and returns its draw data.
    static ImDrawData* Record() {
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        for (int index = 0; index < kRectangles; ++index) {
            const float x = static_cast<float>(index % 100) * 12.0f;
            const float y = static_cast<float>(index / 100) * 12.0f;
            list->AddRectFilled(ImVec2(x, y), ImVec2(x + 10.0f, y + 10.0f), IM_COL32(40, 80, 160, 255));
        }
        ImGui::Render();
        return ImGui::GetDrawData();
    }

private:
    ImGuiContext* context_;
};

void BM_CloneImGuiDrawData(benchmark::State& state) {
    HeadlessImGui imgui;
    const ImDrawData* data = HeadlessImGui::Record();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Frelk::CloneImGuiDrawData(data));
    }
    state.counters["vertices"] = data->TotalVtxCount;
}
BENCHMARK(BM_CloneImGuiDrawData)->Unit(benchmark::kMicrosecond);

void BM_RecordSameFrame(benchmark::State& state) {
    HeadlessImGui imgui;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HeadlessImGui::Record());
    }
}
BENCHMARK(BM_RecordSameFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
