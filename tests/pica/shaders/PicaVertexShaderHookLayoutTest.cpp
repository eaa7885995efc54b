// The vertex layout records: their not-found state is never available, each range check sits exactly on
// its boundary, and a hook layout fits only the text it was recorded for.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace {

using namespace Frelk::RendererDuomar;

// One change to a record and what the check under test answers after it.
template <typename Layout>
struct LayoutRow {
    // Streamed into the assertion, so a failing row is identified by this text.
    const char* name;
    // Edits the copy in place. The tables pass generic lambdas, which take their parameter type
    // from this signature, so one style of row serves every record type.
    std::function<void(Layout&)> change;
    bool expected;
};

// Applies each row's change to a copy of `base` and compares what `check` answers with the row's answer.
template <typename Layout, typename Check>
void ExpectRows(const Layout& base, const std::vector<LayoutRow<Layout>>& rows, Check check) {
    // EXPECT_EQ does not stop the test, so a failing row still lets the later ones run.
    for (const auto& row : rows) {
        // A fresh copy per row keeps changes from adding up. With a shared object, the first row
        // that breaks a bound would make the later rows answer false for the wrong reason.
        Layout layout = base;
        row.change(layout);
        EXPECT_EQ(check(layout), row.expected) << row.name;
    }
}

// A generic lambda, so the same check works for the texture coordinate, transform, skeleton and
// surface records, which share only the name of this method.
constexpr auto kAvailable = [](const auto& layout) { return layout.Available(); };

// Builds a complete record with several fields on their highest accepted value: boolean 15,
// uniform 95, component 3. The rows can then cross a bound by adding one, to 16, 96 or 4, while
// the rest stays acceptable.
PicaVertexTextureCoordinateLayout FoundTextureCoordinates() {
    PicaVertexTextureCoordinateLayout layout;
    layout.present = 1;
    layout.boolean_uniform = 15;
    layout.call_selector = {95, 3};
    layout.routine_compare_uniform = 95;
    layout.routine_compare_x = 0;
    layout.routine_compare_y = 3;
    layout.first_selector = {0, 0};
    layout.first_compare_uniform = 1;
    layout.first_compare_x = 1;
    layout.first_compare_y = 2;
    layout.u_uniform = 10;
    layout.v_uniform = 11;
    layout.offset = {12, 3};
    // The route fields are input register, scale selector and boolean. This route has each of them
    // at its limit, and the rows push the input and the boolean to 16 one at a time.
    layout.routes[0] = {15, {95, 3}, 15};
    layout.routes[1] = {7, {20, 0}, 1};
    layout.routes[2] = {8, {21, 1}, 2};
    // Three is the largest accepted count. The rows show 0 and 4 refused, while 1 and 2 are
    // accepted as long as the routes below the count are complete.
    layout.route_count = 3;
    return layout;
}

TEST(PicaVertexShaderHookLayout, TextureCoordinateAvailability) {
    const std::vector<LayoutRow<PicaVertexTextureCoordinateLayout>> rows = {
        {"found", [](auto&) {}, true},
        {"not present", [](auto& l) { l.present = 0; }, false},
        {"boolean 16", [](auto& l) { l.boolean_uniform = 16; }, false},
        {"selector uniform 96", [](auto& l) { l.call_selector.uniform = 96; }, false},
        {"selector component 4", [](auto& l) { l.call_selector.component = 4; }, false},
        {"routine y component 4", [](auto& l) { l.routine_compare_y = 4; }, false},
        {"first compare uniform 96", [](auto& l) { l.first_compare_uniform = 96; }, false},
        {"v row 96", [](auto& l) { l.v_uniform = 96; }, false},
        {"offset component 4", [](auto& l) { l.offset.component = 4; }, false},
        {"no routes", [](auto& l) { l.route_count = 0; }, false},
        {"four routes", [](auto& l) { l.route_count = 4; }, false},
        {"first route input 16", [](auto& l) { l.routes[0].input_register = 16; }, false},
        {"first route boolean 16", [](auto& l) { l.routes[0].boolean_uniform = 16; }, false},
        {"third route uniform 96 with three", [](auto& l) { l.routes[2].scale.uniform = 96; }, false},
        // Routes past the count are not looked at.
        {"third route unset with two",
         [](auto& l) {
             l.routes[2] = {};
             // The count drops together with the reset route. Routes 0 and 1 are untouched and in
             // range, so the record stays available.
             l.route_count = 2;
         },
         true},
        {"second and third unset with one",
         [](auto& l) {
             // Assignment runs right to left: route 2 is reset first and its value is then copied
             // to route 1, leaving route 0 as the only filled one.
             l.routes[1] = l.routes[2] = {};
             l.route_count = 1;
         },
         true},
    };
    EXPECT_FALSE(PicaVertexTextureCoordinateLayout{}.Available());
    ExpectRows(FoundTextureCoordinates(), rows, kAvailable);
}

TEST(PicaVertexShaderHookLayout, TransformAndSkeletonAvailability) {
    // Each matrix block ends exactly on uniform 95: the projection covers 92 + 4 rows = 92 to 95,
    // the view and model blocks 93 + 3 rows = 93 to 95. Moving a block's start up by one would
    // make it reach 96, which is why the rows use 93 for the projection and 94 for the view.
    const PicaVertexTransformLayout transform{1, 92, 4, 93, 3, 93, 3, 15, 15};
    const std::vector<LayoutRow<PicaVertexTransformLayout>> transform_rows = {
        {"found at the top rows", [](auto&) {}, true},
        {"kind 2", [](auto& l) { l.operation = 2; }, false},
        {"projection row 93", [](auto& l) { l.projection_first_uniform = 93; }, false},
        {"projection 3 rows", [](auto& l) { l.projection_rows = 3; }, false},
        {"view row 94", [](auto& l) { l.view_first_uniform = 94; }, false},
        {"model 4 rows", [](auto& l) { l.model_rows = 4; }, false},
        {"position input 16", [](auto& l) { l.position_input = 16; }, false},
        {"normal input 16", [](auto& l) { l.normal_input = 16; }, false},
    };
    EXPECT_FALSE(PicaVertexTransformLayout{}.Available());
    ExpectRows(transform, transform_rows, kAvailable);

    // The palette starts at 93 with 3 rows per bone, so even the first bone's matrix ends on 95.
    // Four influences is the upper limit and the rows show one is the lower.
    const PicaVertexSkeletonLayout skeleton{1, 15, 15, 93, 3, 15, 15, 4};
    // The bone-count switch has two kinds of accepted value: a boolean index up to 15, or 255 for
    // a skeleton without the switch. The value 16 is refused, so a plain upper bound would not
    // describe this field.
    const std::vector<LayoutRow<PicaVertexSkeletonLayout>> skeleton_rows = {
        {"found", [](auto&) {}, true},
        {"no bone-count switch", [](auto& l) { l.multiple_influence_boolean_uniform = 255; }, true},
        {"bone-count switch 16", [](auto& l) { l.multiple_influence_boolean_uniform = 16; }, false},
        {"enable 16", [](auto& l) { l.enable_boolean_uniform = 16; }, false},
        {"palette row 94", [](auto& l) { l.palette_first_uniform = 94; }, false},
        {"4 rows per bone", [](auto& l) { l.rows_per_matrix = 4; }, false},
        {"weight input 16", [](auto& l) { l.bone_weight_input = 16; }, false},
        {"no influences", [](auto& l) { l.maximum_influences = 0; }, false},
        {"one influence", [](auto& l) { l.maximum_influences = 1; }, true},
        {"five influences", [](auto& l) { l.maximum_influences = 5; }, false},
    };
    EXPECT_FALSE(PicaVertexSkeletonLayout{}.Available());
    ExpectRows(skeleton, skeleton_rows, kAvailable);
}

// The transform program is handed out only through the record's own check: a record one step past a
// bound gives no pointer, a complete one gives the layout's own record.
TEST(PicaVertexShaderHookLayout, TransformProgramOnlyForAnAvailableRecord) {
    PicaVertexShaderHookLayout layout;
    EXPECT_EQ(layout.TransformProgram(), nullptr);
    layout.transform = PicaVertexTransformLayout{1, 92, 4, 93, 3, 93, 3, 15, 15};
    // The address is compared, not the contents: the pointer refers to the member inside this
    // layout, so it must not outlive the layout.
    EXPECT_EQ(layout.TransformProgram(), &layout.transform);
    // With 3 rows, a model block starting at 94 would reach uniform 96, one past the last accepted
    // row.
    layout.transform.model_first_uniform = 94;
    EXPECT_EQ(layout.TransformProgram(), nullptr);
    // The model row goes back to its accepted value first, so the next null can only come from the
    // normal input.
    layout.transform.model_first_uniform = 93;
    layout.transform.normal_input = 16;
    EXPECT_EQ(layout.TransformProgram(), nullptr);
}

// Fills what plain availability needs and leaves the skinned-normal selectors at their defaults.
// The same record therefore answers true to Available and false to SkinnedNormalsAvailable until
// those are set.
PicaVertexSurfaceLayout FoundSurface() {
    PicaVertexSurfaceLayout layout;
    layout.normal_temporary = 15;
    layout.tint_boolean_uniform = 15;
    layout.tint_first_uniform = 95;
    layout.tint_second_uniform = 94;
    layout.inner_boolean_uniform = 1;
    layout.inner_input = 15;
    layout.inner_scale = {95, 3};
    layout.light_selector = {95, 3};
    // 93 is the highest accepted start for each entry. The rows raise the three entries to 94
    // separately, so a check that skipped one of them would be noticed.
    layout.light_rows = {93, 93, 93};
    return layout;
}

TEST(PicaVertexShaderHookLayout, SurfaceAndSkinnedNormalsAvailability) {
    const std::vector<LayoutRow<PicaVertexSurfaceLayout>> rows = {
        {"found", [](auto&) {}, true},
        {"normal temporary 16", [](auto& l) { l.normal_temporary = 16; }, false},
        {"tint uniform 96", [](auto& l) { l.tint_second_uniform = 96; }, false},
        {"inner input 16", [](auto& l) { l.inner_input = 16; }, false},
        {"scale component 4", [](auto& l) { l.inner_scale.component = 4; }, false},
        {"light selector uniform 96", [](auto& l) { l.light_selector.uniform = 96; }, false},
        {"first light row 94", [](auto& l) { l.light_rows[0] = 94; }, false},
        {"second light row 94", [](auto& l) { l.light_rows[1] = 94; }, false},
        {"third light row 94", [](auto& l) { l.light_rows[2] = 94; }, false},
    };
    EXPECT_FALSE(PicaVertexSurfaceLayout{}.Available());
    ExpectRows(FoundSurface(), rows, kAvailable);

    PicaVertexSurfaceLayout skinned = FoundSurface();
    EXPECT_FALSE(skinned.SkinnedNormalsAvailable());
    // The six selectors from here on are what skinned normals need beyond the surface record. They
    // differ from one another, and each stays within uniform 95 and component 3.
    skinned.bone_index_scale = {90, 0};
    skinned.bone_weight_scale = {90, 1};
    skinned.normal_scale = {91, 2};
    skinned.bone_count = {92, 3};
    skinned.bone_comparison_x = {93, 0};
    skinned.bone_comparison_y = {93, 1};
    // The position scale is optional.
    EXPECT_TRUE(skinned.SkinnedNormalsAvailable());
    // Spoils only the last selector that was set, so the answer turns false because of this one
    // component.
    skinned.bone_comparison_y.component = 4;
    EXPECT_FALSE(skinned.SkinnedNormalsAvailable());
}

// Makes a layout with fixed offsets and a caller-chosen text length. Since main ends at 40, a
// length below that would put the offset past the text.
PicaVertexShaderHookLayout Recorded(std::uint64_t size) {
    PicaVertexShaderHookLayout layout;
    layout.tag = kPicaVertexHookLayoutTag;
    layout.source_size = size;
    // These two offsets have to be equal: the row that moves the program's begin to 11 is refused.
    // Between the program's end at 20 and main at 30 a gap is allowed.
    layout.declarations_end = layout.program_begin = 10;
    layout.program_end = 20;
    layout.main_begin = 30;
    layout.main_end = 40;
    return layout;
}

TEST(PicaVertexShaderHookLayout, ValidOnlyForItsOwnText) {
    // Blanks are enough because a layout with the right tag, length and offsets is accepted
    // without shader code at those places. The length 42 leaves two characters after main's end at
    // 40, so main need not close the text.
    const std::string text(42, ' ');
    // The order rows miss by one: main at 19 lies before the program's end at 20, and an end at 29
    // lies before main's begin at 30. An offset equal to the length, 42, is still accepted, even
    // when it makes the ranges empty, while 43 is not.
    const std::vector<LayoutRow<PicaVertexShaderHookLayout>> rows = {
        {"recorded", [](auto&) {}, true},
        {"unrecorded", [](auto& l) { l = {}; }, false},
        {"tag 9", [](auto& l) { l.tag = 9; }, false},
        {"other length", [](auto& l) { l.source_size = 41; }, false},
        {"program begins after the declarations", [](auto& l) { l.program_begin = 11; }, false},
        {"main before the program end", [](auto& l) { l.main_begin = 19; }, false},
        {"main ends before it begins", [](auto& l) { l.main_end = 29; }, false},
        {"offset unset", [](auto& l) { l.main_end = kPicaVertexHookOffsetUnset; }, false},
        {"offset past the text", [](auto& l) { l.main_end = 43; }, false},
        {"every offset at the end",
         [](auto& l) { l.declarations_end = l.program_begin = l.program_end = l.main_begin = l.main_end = 42; }, true},
    };
    ExpectRows(Recorded(42), rows, [&](const auto& layout) { return layout.ValidFor(text); });
}

TEST(PicaVertexShaderHookLayout, EqualityReachesTheNestedRecords) {
    // Serves both as the source of each row's copy and as the value compared against, so a row
    // differs from it only by its own change.
    const PicaVertexShaderHookLayout base = Recorded(42);
    // Each changed value must differ from what Recorded leaves in that field, otherwise the copy
    // would still compare equal. That includes the zeros written to the route's scale component
    // and to the reserved byte, which takes part in equality too. The last row guards against a
    // comparison that is never true.
    const std::vector<LayoutRow<PicaVertexShaderHookLayout>> rows = {
        {"flags", [](auto& l) { l.flags = 0x47; }, false},
        {"third coordinate route count", [](auto& l) { l.texture_coordinates[2].route_count = 1; }, false},
        {"first route scale component", [](auto& l) { l.texture_coordinates[0].routes[1].scale.component = 0; }, false},
        {"transform normal input", [](auto& l) { l.transform.normal_input = 3; }, false},
        {"skeleton influences", [](auto& l) { l.skeleton.maximum_influences = 2; }, false},
        {"surface reserved byte", [](auto& l) { l.surface.reserved = 0; }, false},
        {"same", [](auto&) {}, true},
    };
    ExpectRows(base, rows, [&](const auto& layout) { return layout == base; });
}

}  // namespace
