// The grass mask preview: the rule evaluated over a coarse grid of its texture, with rectangles drawn
// and removed by mouse.

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/grass/textures/GrassMaskLevel.h"
#include "frelk/wexor/settings_panel/GrassTextureRuleControls.h"

namespace Frelk::Wexor {

namespace {

// Caps either axis of the sampled grid, so a frame evaluates and draws at most 64 * 64 = 4096
// cells however large the mask is.
constexpr std::uint32_t kMaximumCells = 64;
constexpr float kMaximumWidth = 320.0f;
constexpr float kMinimumHeight = 24.0f;
constexpr float kMaximumHeight = 180.0f;
// A fraction of the texture axis, not pixels: on a preview 320 pixels wide it is 3.2 pixels.
constexpr float kMinimumRectSide = 0.01f;
// In pixels. It only delays the outline of a drag in progress, so a shaky click shows none;
// whether a rectangle is added depends on kMinimumRectSide.
constexpr float kDragThreshold = 2.0f;
// Half an 8-bit step below one, so a value that would round to 255 counts as full despite float
// error.
constexpr float kFullLevel = 254.5f / 255.0f;
constexpr ImU32 kRectColour = IM_COL32(255, 200, 40, 255);
constexpr char kPreviewId[] = "##GrassMaskPreview";

// Maps between screen pixels and the 0..1 space in which rectangles are stored. Both sides of
// `size` must be above zero because ToTexture divides by them; LayoutGrid guarantees that with its
// lower clamps.
struct PreviewArea {
    ImVec2 origin;
    ImVec2 size;

    // A screen point in texture space, each coordinate clamped to 0..1.
    ImVec2 ToTexture(ImVec2 point) const {
        // The clamp lets a drag end outside the preview: with origin.x 100 and size.x 320, a
        // release at x 500 gives 1.25 and is stored as 1, the right edge.
        return ImVec2(std::clamp((point.x - origin.x) / size.x, 0.0f, 1.0f),
                      std::clamp((point.y - origin.y) / size.y, 0.0f, 1.0f));
    }
    ImVec2 ToScreen(float u, float v) const { return ImVec2(origin.x + u * size.x, origin.y + v * size.y); }
};

// Releasing a left drag that spans more than the minimum on both axes adds its rectangle.
bool AddDraggedRect(GrassPlacementRule& rule, const PreviewArea& area) {
    // The item queries below refer to the last submitted item, so this has to run after the
    // preview button and before any other widget.
    const ImGuiIO& io = ImGui::GetIO();
    // Only the left button's release ends a drag: a right click also activates the preview, and its
    // release must not turn a stale left press position into a rectangle.
    if (!ImGui::IsItemDeactivated() || !ImGui::IsMouseReleased(ImGuiMouseButton_Left) ||
        rule.ActiveRects.size() >= kMaximumGrassActiveRects) {
        return false;
    }
    // ImGui keeps the press position after the release, so no drag state has to be stored between
    // frames.
    const ImVec2 a = area.ToTexture(io.MouseClickedPos[ImGuiMouseButton_Left]);
    const ImVec2 b = area.ToTexture(io.MousePos);
    // Tested after clamping, on each axis separately: a drag from u 0.500 to 0.505 is dropped even
    // if it spans the full height.
    if (std::fabs(a.x - b.x) <= kMinimumRectSide || std::fabs(a.y - b.y) <= kMinimumRectSide) {
        return false;
    }
    // Sorting the corners makes a drag in any direction give uMin <= uMax and vMin <= vMax, which
    // the containment test in RemoveClickedRect relies on.
    rule.ActiveRects.push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    return true;
}

// A right click removes the latest rectangle containing the point.
bool RemoveClickedRect(GrassPlacementRule& rule, const PreviewArea& area) {
    if (!ImGui::IsItemHovered() || !ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        return false;
    }
    const ImVec2 p = area.ToTexture(ImGui::GetIO().MousePos);
    // Walks from the back because new rectangles are appended: where two overlap, the newer one
    // goes first and a second click takes the older.
    for (auto it = rule.ActiveRects.rbegin(); it != rule.ActiveRects.rend(); ++it) {
        if (p.x >= it->uMin && p.x <= it->uMax && p.y >= it->vMin && p.y <= it->vMax) {
            // The base of a reverse iterator lies one element past the one it refers to, so it is
            // advanced once to erase the matched rectangle itself. The erase invalidates the
            // iterators, hence the immediate return.
            rule.ActiveRects.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

// Both edges of a cell come from the same formula with j and j + 1, so neighbours share an edge
// and leave no gaps. At width 320 with 64 columns, cell 3 spans 15 to 20 pixels from the origin.
void DrawCells(ImDrawList* draw, const GrassMaskPreviewGrid& grid, ImVec2 origin) {
    for (std::uint32_t i = 0; i < grid.rows; ++i) {
        for (std::uint32_t j = 0; j < grid.columns; ++j) {
            const float value = grid.values[std::size_t{i} * grid.columns + j];
            const ImVec2 from(origin.x + grid.width * static_cast<float>(j) / static_cast<float>(grid.columns),
                              origin.y + grid.height * static_cast<float>(i) / static_cast<float>(grid.rows));
            const ImVec2 to(origin.x + grid.width * static_cast<float>(j + 1) / static_cast<float>(grid.columns),
                            origin.y + grid.height * static_cast<float>(i + 1) / static_cast<float>(grid.rows));
            draw->AddRectFilled(from, to, ImGui::GetColorU32(ImVec4(value, value, value, 1.0f)));
        }
    }
}

// Has to run while the preview button is still the last item, since the drag outline asks
// IsItemActive. The size check there mirrors AddDraggedRect, so no outline is shown for a
// rectangle that would be refused.
void DrawOutlines(ImDrawList* draw, const GrassPlacementRule& rule, const PreviewArea& area) {
    draw->AddRect(area.origin, area.ToScreen(1.0f, 1.0f), ImGui::GetColorU32(ImGuiCol_Border), 0.0f, 0, 1.0f);
    for (const GrassMaskRect& rect : rule.ActiveRects) {
        draw->AddRect(area.ToScreen(rect.uMin, rect.vMin), area.ToScreen(rect.uMax, rect.vMax), kRectColour, 0.0f, 0,
                      1.5f);
    }
    // The rectangle being dragged, drawn last so that the cells never hide it.
    if (ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
        ImGui::IsMouseDragging(ImGuiMouseButton_Left, kDragThreshold) &&
        rule.ActiveRects.size() < kMaximumGrassActiveRects) {
        const ImVec2 a = area.ToTexture(ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left]);
        const ImVec2 b = area.ToTexture(ImGui::GetIO().MousePos);
        draw->AddRect(area.ToScreen(a.x, a.y), area.ToScreen(b.x, b.y), kRectColour, 0.0f, 0, 2.0f);
    }
}

// Cell counts and pixel size of the preview of a ready mask, without values.
GrassMaskPreviewGrid LayoutGrid(const GrassScalarMask& mask, float availableWidth) {
    GrassMaskPreviewGrid grid;
    // A mask smaller than the cap gets one cell per texel.
    grid.columns = std::min<std::uint32_t>(mask.width, kMaximumCells);
    grid.rows = std::min<std::uint32_t>(mask.height, kMaximumCells);
    // The lower bound keeps the width positive when the panel has no room left, which PreviewArea
    // needs for its division.
    grid.width = std::clamp(availableWidth, 1.0f, kMaximumWidth);
    // Follows the mask's aspect ratio within limits: at width 320 a 1024x64 mask would be 20
    // pixels high and gets 24, while a square one is held to 180. Divides by the mask width, so
    // the mask must be ready.
    grid.height = std::clamp(grid.width * static_cast<float>(mask.height) / static_cast<float>(mask.width),
                             kMinimumHeight, kMaximumHeight);
    return grid;
}

}  // namespace

// Rejects zero sides, by which the layout divides, and a value array too short for the texel
// reads. The product is formed in size_t so that it is not limited to 32 bits.
bool GrassScalarMaskReady(const GrassScalarMask& mask) {
    return mask.width > 0 && mask.height > 0 && mask.values.size() >= std::size_t{mask.width} * mask.height;
}

std::optional<GrassMaskPreviewGrid> SampleGrassMaskPreview(const GrassScalarMask& mask, const GrassPlacementRule& rule,
                                                           float previewStrength, float availableWidth) {
    if (!GrassScalarMaskReady(mask)) {
        return std::nullopt;
    }
    GrassMaskPreviewGrid grid = LayoutGrid(mask, availableWidth);
    const std::uint32_t width = mask.width;
    const std::uint32_t height = mask.height;
    grid.values.reserve(std::size_t{grid.rows} * grid.columns);
    for (std::uint32_t i = 0; i < grid.rows; ++i) {
        // Picks one texel per cell without averaging: with 256 texel rows and 64 cell rows, cell
        // row 10 reads texel row 40. Detail between the picked texels does not reach the preview
        // or its figures.
        const std::uint32_t y = std::min(height - 1, i * height / grid.rows);
        for (std::uint32_t j = 0; j < grid.columns; ++j) {
            const std::uint32_t x = std::min(width - 1, j * width / grid.columns);
            const float texel = static_cast<float>(mask.values[std::size_t{y} * width + x]) / 255.0f;
            // The half texel puts the evaluation point at the texel's centre, so texel 40 of 256
            // is tested against the rectangles at u 0.158.
            const float level = EvaluateGrassMaskLevel(texel, rule, (static_cast<float>(x) + 0.5f) / width,
                                                       (static_cast<float>(y) + 0.5f) / height);
            // Strength is applied before counting, so the figures describe the final effect: at
            // strength 0.5 a level of 1 becomes 0.5 and is no longer full.
            const float value = previewStrength * level;
            grid.values.push_back(value);
            grid.present += value > kGrassMaskLevelCutoff ? 1 : 0;
            grid.full += value >= kFullLevel ? 1 : 0;
            grid.sum += value;
        }
    }
    return grid;
}

bool DrawMaskPreview(GrassPlacementRule& rule, float previewStrength) {
    const GrassScalarMask mask = GrassTextureSourceCache::Instance().AcquireMask(rule.Target.Rgba8Hash, rule.Channel);
    if (!GrassScalarMaskReady(mask)) {
        PanelWidgets::TextDisabled("Mask preview unavailable");
        return false;
    }
    // The size depends on the mask alone; the values are sampled once the mouse has edited the rectangles.
    const GrassMaskPreviewGrid layout = LayoutGrid(mask, ImGui::GetContentRegionAvail().x);
    const PreviewArea area{ImGui::GetCursorScreenPos(), ImVec2(layout.width, layout.height)};
    // Reserves the layout space and takes the mouse; the picture is painted over the same area
    // through the draw list. Both buttons are enabled because the left one adds rectangles and the
    // right one removes them.
    ImGui::InvisibleButton(kPreviewId, area.size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    PanelWidgets::RecordLastItem(kPreviewId);
    bool changed = AddDraggedRect(rule, area);
    changed |= RemoveClickedRect(rule, area);

    // Dereferenced without a check because the mask was found ready above. The width passed is
    // already clamped, so the grid comes out the same size as the layout the button used.
    const GrassMaskPreviewGrid grid = *SampleGrassMaskPreview(mask, rule, previewStrength, area.size.x);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    DrawCells(draw, grid, area.origin);
    DrawOutlines(draw, rule, area);
    // At least one, since a ready mask has a row and a column, so the divisions below are defined.
    const auto cells = static_cast<float>(grid.values.size());
    PanelWidgets::TextDisabled("Mean %.3f | present %.1f%% | full %.1f%%", grid.sum / cells,
                               static_cast<float>(grid.present) * 100.0f / cells,
                               static_cast<float>(grid.full) * 100.0f / cells);
    return changed;
}

}  // namespace Frelk::Wexor
