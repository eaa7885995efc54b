// The texture pixel preview: a coarse nearest-texel image of decoded RGBA8 pixels.

#include "frelk/wexor/settings_panel/TexturePixelPreview.h"

#include <algorithm>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"

namespace Frelk::Wexor {

namespace {

// Bounds the work to 56 x 56 = 3136 filled rectangles per preview, however large the texture is.
constexpr std::uint32_t kMaximumCells = 56;
constexpr char kPreviewId[] = "##shared_texture_catalog_preview";

}  // namespace

void DrawTexturePixelPreview(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                             float maxWidth, float maxHeight) {
    // 64-bit: a 32-bit product of a hostile size could wrap below the span's length.
    if (width == 0 || height == 0 || rgba.size() / 4 < std::uint64_t{width} * height) {
        PanelWidgets::TextDisabled("Texture preview is waiting for decoded RGBA pixels.");
        return;
    }
    // The smaller ratio fits both sides and keeps the aspect: 512x256 in a 260x190 box scales by
    // about 0.508 to 260x130.
    const float scale = std::min(maxWidth / static_cast<float>(width), maxHeight / static_cast<float>(height));
    // A very thin texture keeps at least one pixel per side; ImGui does not accept a zero-sized
    // invisible button.
    const ImVec2 size(std::max(scale * static_cast<float>(width), 1.0f),
                      std::max(scale * static_cast<float>(height), 1.0f));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Draw-list calls do not advance the layout, so this button reserves the space and gives
    // RecordLastItem an item to record.
    ImGui::InvisibleButton(kPreviewId, size);
    PanelWidgets::RecordLastItem(kPreviewId);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::uint32_t columns = std::min(width, kMaximumCells);
    const std::uint32_t rows = std::min(height, kMaximumCells);
    for (std::uint32_t j = 0; j < rows; ++j) {
        const std::uint64_t y = std::uint64_t{j} * height / rows;
        for (std::uint32_t i = 0; i < columns; ++i) {
            const std::uint64_t x = std::uint64_t{i} * width / columns;
            const std::uint8_t* texel = rgba.data() + (y * width + x) * 4;
            // Both corners come from the same formula with i and i + 1, so neighbouring cells
            // share an edge without gaps from rounding.
            const ImVec2 from(origin.x + size.x * static_cast<float>(i) / static_cast<float>(columns),
                              origin.y + size.y * static_cast<float>(j) / static_cast<float>(rows));
            const ImVec2 to(origin.x + size.x * static_cast<float>(i + 1) / static_cast<float>(columns),
                            origin.y + size.y * static_cast<float>(j + 1) / static_cast<float>(rows));
            draw->AddRectFilled(from, to, IM_COL32(texel[0], texel[1], texel[2], texel[3]));
        }
    }
    // Drawn last so that the frame lies on top of the cells.
    draw->AddRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(255, 255, 255, 160), 0.0f, 0, 1.0f);
}

}  // namespace Frelk::Wexor
