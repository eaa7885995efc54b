// The texture catalog browser in headless frames over the real catalog and grass texture cache (both
// emptied around each case): its lines, the drop-down's rows and tags, the frozen list, the order, the
// drop-down's height, previous and next, and the empty catalog.
#include "frelk/wexor/settings_panel/TextureCatalogViewer.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

// Dear ImGui doesn't display the part of a label from `###` on, but the recorded labels still
// contain it, so it marks which recorded widgets are drop-down rows.
constexpr char kSuffix[] = "###catalog_entry";

class TextureCatalogViewerTest : public testing::Test {
protected:
    TextureCatalogViewerTest() { TextureCatalogRuntime::Instance().Clear(); }
    ~TextureCatalogViewerTest() override {
        TextureCatalogRuntime::Instance().Clear();
        GrassTextureSourceCache::Instance().Clear();
    }

    // Each repetition is one more sighting of the same texture, which the rows show as their
    // count: `times` of 2 gives "seen 2".
    static void Observe(std::uint64_t hash, std::uint16_t width, std::uint16_t height, std::uint8_t format = 0,
                        int times = 1) {
        for (int i = 0; i < times; ++i) {
            TextureCatalogRuntime::Instance().Observe(hash, 0x18000000, width, height, format);
        }
    }

    // The drop-down's row labels of the last frame, in order, without the id suffix.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const PanelWidgetItem& item : harness.Items()) {
            if (item.label.ends_with(kSuffix)) {
                // sizeof also counts the terminating zero, hence the minus one: the suffix is 16
                // characters long and its array 17.
                rows.push_back(item.label.substr(0, item.label.size() - (sizeof(kSuffix) - 1)));
            }
        }
        return rows;
    }

    // The height of the open drop-down's window.
    static float DropDownHeight() {
        // Dear ImGui names combo popups "##Combo_" plus a number and keeps closed windows in this
        // list, so the Active check is needed to pick the one that is open now.
        for (const ImGuiWindow* window : GImGui->Windows) {
            if (window->Active && std::string(window->Name).starts_with("##Combo_")) {
                return window->Size.y;
            }
        }
        ADD_FAILURE() << "no drop-down is open";
        return 0.0f;
    }

    std::vector<TextureCatalogTag> tags;
    std::size_t rows = 12;
    TextureCatalogSelectionState state;
    TextureCatalogViewerResult result;
    int changes = 0;
    float rowHeight = 0.0f;
    float padding = 0.0f;
    float openHeight = 0.0f;
    // Declared last because the harness constructor already draws two frames through this body,
    // which reads and writes the members above. The fixture's constructor body, and with it the
    // catalog's Clear(), runs only after those two frames.
    Testing::PanelHarness harness{[this] {
        result = DrawTextureCatalogViewer(state, tags, rows);
        changes += result.changed ? 1 : 0;
        // Taken inside the frame, so that the height a test expects is computed from the same font
        // and style the panel was drawn with.
        rowHeight = ImGui::GetTextLineHeightWithSpacing();
        padding = ImGui::GetStyle().WindowPadding.y;
    }};
};

TEST_F(TextureCatalogViewerTest, RowsShowTheirTagsPaddedAndTheSelectionFallsOnTheFirstTaggedTexture) {
    Observe(0x40, 8, 8);
    Observe(0x20, 16, 16, 3);
    Observe(0x10, 64, 32);
    Observe(0x10, 32, 32);
    // A tag sized 0 x 0 covers every size of its hash: WATER reaches both textures of 0x10, METAL
    // only the 64x32 one. The repeated WATER must show once, and the empty label must add nothing
    // to the row of 0x20. The hashes 0x10, 0x20 and 0x30 make three assigned.
    tags = {{0x10, 0, 0, "WATER"},
            {0x10, 0, 0, "WATER"},
            {0x10, 64, 32, "METAL"},
            {0x30, 0, 0, "GRASS"},  // not observed, but assigned
            {0x20, 0, 0, "A_LABEL_LONGER_THAN_TWENTY"},
            {0x20, 16, 16, ""}};
    harness.Frame();
    EXPECT_TRUE(harness.Shows("Observed textures: 4 | assigned: 3")) << "distinct tag hashes, not tags";
    EXPECT_TRUE(harness.Shows("Select a texture, then configure it in the current feature."));
    ASSERT_TRUE(result.selected.has_value());
    // All four textures were seen once, so the counts decide nothing here. The 32x32 texture of
    // 0x10 comes first although the 64x32 one was observed before it.
    EXPECT_EQ(TextureCatalogIdentityOf(*result.selected), (TextureCatalogIdentity{0x10, 32, 32, 0}));
    EXPECT_EQ(changes, 0) << "the automatic choice is not a change";
    EXPECT_TRUE(harness.Shows("0000000000000010 | 32x32 | fmt 0"));
    EXPECT_TRUE(harness.Shows("Selected 0000000000000010 | 32x32 | WATER"));

    harness.Click("Texture catalog selection");
    // Labels are padded to twenty characters so that the hashes line up, several are joined with a
    // plus sign, and a longer one is kept whole instead of being cut.
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "[WATER               ] 0000000000000010 | 32x32 | fmt 0 | seen 1",
                          "[WATER+METAL         ] 0000000000000010 | 64x32 | fmt 0 | seen 1",
                          "[A_LABEL_LONGER_THAN_TWENTY] 0000000000000020 | 16x16 | fmt 3 | seen 1",
                          "[UNASSIGNED          ] 0000000000000040 | 8x8 | fmt 0 | seen 1",
                      }));
    // The harness compares whole labels, so the suffix that Rows() strips has to be given here.
    harness.Click("[UNASSIGNED          ] 0000000000000040 | 8x8 | fmt 0 | seen 1###catalog_entry");
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(result.selected.has_value());
    EXPECT_EQ(result.selected->hash, 0x40u);
    EXPECT_TRUE(harness.Shows("Selected 0000000000000040 | 8x8 | UNASSIGNED"));
    EXPECT_TRUE(harness.Shows("Texture preview is waiting for decoded RGBA pixels.")) << "nothing cached";
}

TEST_F(TextureCatalogViewerTest, TheOpenDropDownKeepsTheListItOpenedWith) {
    Observe(0x10, 8, 8);
    harness.Frame();
    harness.Click("Texture catalog selection");
    ASSERT_EQ(Rows().size(), 1u);
    // Seen twice, this texture would go above 0x10 if the open list were rebuilt. The summary line
    // follows the live catalog and counts it at once, while the rows come from
    // `state.popupEntries`, which is emptied on closing and filled anew on the next opening.
    Observe(0x20, 8, 8, 0, 2);
    harness.Frame();
    EXPECT_TRUE(harness.Shows("Observed textures: 2 | assigned: 0"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[UNASSIGNED          ] 0000000000000010 | 8x8 | fmt 0 | seen 1"}));
    ASSERT_EQ(state.popupEntries.size(), 1u);

    harness.Click("Texture catalog selection");  // closes it
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(state.popupEntries.empty());
    harness.Click("Texture catalog selection");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[UNASSIGNED          ] 0000000000000020 | 8x8 | fmt 0 | seen 2",
                                                "[UNASSIGNED          ] 0000000000000010 | 8x8 | fmt 0 | seen 1"}));
}

TEST_F(TextureCatalogViewerTest, AnotherOrderReordersTheList) {
    Observe(0x30, 8, 8, 0, 3);
    Observe(0x10, 8, 8);
    harness.Frame();
    // With three sightings against one, 0x30 leads the default order, while sorting by hash puts
    // 0x10 first. The two orders differ, so a sort mode that had no effect would be noticed.
    EXPECT_EQ(result.selected->hash, 0x30u) << "most observed first";
    harness.Click("Order texture catalog by");
    harness.Click("Hash");
    EXPECT_EQ(state.sortMode, TextureCatalogSortMode::Hash);
    EXPECT_EQ(changes, 0) << "the order is no selection";
    harness.Click("Texture catalog selection");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[UNASSIGNED          ] 0000000000000010 | 8x8 | fmt 0 | seen 1",
                                                "[UNASSIGNED          ] 0000000000000030 | 8x8 | fmt 0 | seen 3"}));
    EXPECT_EQ(result.selected->hash, 0x30u) << "the selection stays";
}

TEST_F(TextureCatalogViewerTest, TheDropDownIsOneRowHighForZeroAndAtMost32Rows) {
    // Fifty entries exceed the cap of 32, so every case has more rows than fit and has to scroll.
    for (std::uint64_t hash = 1; hash <= 50; ++hash) {
        Observe(hash, 8, 8);
    }
    struct Case {
        std::size_t rows;
        float visible;
    };
    // The expected height is the visible rows plus the padding above and below. A request for 0
    // rows still gives 1, 8 is taken as it is, and 100 is cut to 32.
    for (const Case c : {Case{0, 1.0f}, Case{8, 8.0f}, Case{100, 32.0f}}) {
        rows = c.rows;
        state = {};
        harness.Frame();
        harness.Click("Texture catalog selection");
        EXPECT_FLOAT_EQ(DropDownHeight(), c.visible * rowHeight + 2.0f * padding) << c.rows;
        EXPECT_LT(Rows().size(), 50u) << c.rows << ": only the visible rows are laid out";
        // Closes the drop-down again. Left open, it would be closed by the next case's click, and
        // DropDownHeight() would find no window.
        harness.Click("Texture catalog selection");
    }
}

TEST_F(TextureCatalogViewerTest, PreviousAndNextWrapAroundAndReportAChange) {
    // The falling counts fix the order as 0x10, 0x20, 0x30. Previous from the first entry
    // therefore lands on the last, and next from there returns to the first.
    Observe(0x10, 8, 8, 0, 3);
    Observe(0x20, 8, 8, 0, 2);
    Observe(0x30, 8, 8, 0, 1);
    harness.Frame();
    EXPECT_EQ(result.selected->hash, 0x10u);
    harness.Click("Previous texture");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(result.selected->hash, 0x30u);
    harness.Click("Next texture");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(result.selected->hash, 0x10u);
}

TEST_F(TextureCatalogViewerTest, AnEmptyCatalogOffersNothingToSelect) {
    state.selected = TextureCatalogIdentity{0x10, 8, 8, 0};  // seen before the catalog emptied
    harness.Frame();
    EXPECT_FALSE(result.selected.has_value());
    // The outdated identity has to leave the state as well as the result, because the state is
    // what the next frame starts from.
    EXPECT_FALSE(state.selected.has_value());
    EXPECT_TRUE(harness.Shows("Observed textures: 0 | assigned: 0"));
    EXPECT_TRUE(harness.Shows("No observed texture"));
    EXPECT_TRUE(harness.Shows("No texture has been observed in the current scene."));
    EXPECT_FALSE(harness.Shows("Previous texture"));
    EXPECT_FALSE(harness.Shows("Next texture"));
}

TEST_F(TextureCatalogViewerTest, TheSelectedTexturesCachedPixelsArePreviewed) {
    Observe(0x77, 2, 2);
    // Four bytes for each of the 2 x 2 texels, 16 in all, which is exactly what the preview needs
    // to draw instead of showing its waiting line.
    const std::vector<std::uint8_t> pixels(2 * 2 * 4, 200);
    GrassTextureSourceCache::Instance().ObserveDecoded(0x77, 2, 2, pixels);
    harness.Frame();
    const auto preview = harness.Find("##shared_texture_catalog_preview");
    ASSERT_TRUE(preview.has_value());
    // The tiny image is enlarged, not drawn at its own 2 pixels.
    EXPECT_FLOAT_EQ(preview->maxY - preview->minY, 190.0f);
    EXPECT_FALSE(harness.Shows("Texture preview is waiting for decoded RGBA pixels."));
}

}  // namespace
}  // namespace Frelk::Wexor
