// The camera matrices and skeleton state decoded from a draw's vertex uniforms, against Eigen's inverses
// of the same matrices.
#include "frelk/wexor/scene/PicaNativeVertexState.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <limits>
#include <vector>

#include "tests/frelk/wexor/scene/support/UniformBlockBuilder.h"

namespace {

using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using Frelk::Wexor::DecodePicaNativeVertexState;
using Frelk::Wexor::SceneTest::UniformBlockBuilder;

// The first register of each matrix, shared by the layouts and the blocks so that a layout points
// at the rows CameraBlock wrote. A row takes one register: projection 0 to 3, view 4 to 6, model 7
// to 9, palette 20 to 22. The tests decode such a block, then spoil one input at a time (a row, a
// flag, the length) and look at which parts of the state drop out.
constexpr std::uint8_t kProjection = 0;
constexpr std::uint8_t kView = 4;
constexpr std::uint8_t kModel = 7;
constexpr std::uint8_t kPalette = 20;

PicaVertexShaderHookLayout TransformLayout() {
    PicaVertexShaderHookLayout layout;
    layout.tag = 10;
    layout.source_size = 100;
    // The positions must not run backwards: 10, 10, 20, 30, 90 within a source of 100. The refusal
    // test breaks this by moving main_begin to 95, past main_end.
    layout.declarations_end = layout.program_begin = 10;
    layout.program_end = 20;
    layout.main_begin = 30;
    layout.main_end = 90;
    layout.flags = 0x10;
    // After the leading operation come first registers paired with row counts: four rows for the
    // projection, three each for the view and the model.
    layout.transform = {1, kProjection, 4, kView, 3, kModel, 3, 0, 1};
    return layout;
}

PicaVertexShaderHookLayout SkinnedLayout() {
    PicaVertexShaderHookLayout layout = TransformLayout();
    // Added to the transform bit, because a skeleton is refused when the flags hold 0x10 alone,
    // however complete its entries are.
    layout.flags |= 0x20;
    layout.skeleton = {1, 3, 4, kPalette, 3, 5, 6, 4};
    return layout;
}

// The comma initialiser fills row by row, the order in which CameraBlock copies the elements into
// registers.
const Eigen::Matrix4d kProjectionRows = (Eigen::Matrix4d() << 1.2, 0, 0.1, 0,  //
                                         0, 1.6, 0.2, 0,                       //
                                         0, 0, -0.5, -2.0,                     //
                                         0, 0, -1, 0)
                                            .finished();
const Eigen::Matrix4d kViewRows = (Eigen::Matrix4d() << 0.8, 0, -0.6, 3,  //
                                   0, 1, 0, -4,                           //
                                   0.6, 0, 0.8, 25,                       //
                                   0, 0, 0, 1)
                                      .finished();

UniformBlockBuilder CameraBlock(bool flip) {
    UniformBlockBuilder block(1616);
    block.Word(4, flip ? 1 : 0);
    for (int row = 0; row < 4; ++row) {
        block.Register(kProjection + row, kProjectionRows(row, 0), kProjectionRows(row, 1), kProjectionRows(row, 2),
                       kProjectionRows(row, 3));
    }
    for (int row = 0; row < 3; ++row) {
        block.Register(kView + row, kViewRows(row, 0), kViewRows(row, 1), kViewRows(row, 2), kViewRows(row, 3));
        // The comparisons turn into 1 or 0, so the model and the palette are identity rows:
        // finite, and neutral to the camera matrices.
        block.Register(kModel + row, row == 0, row == 1, row == 2, 0);
        block.Register(kPalette + row, row == 0, row == 1, row == 2, 0);
    }
    return block;
}

// The decoded matrices are stored by columns, so row 0 of column 3 is element 12. The tolerance
// grows with the expected value: 1e-4 around 0, but 2.6e-3 for 25, since floats are held against
// doubles.
void ExpectMatrix(const std::array<float, 16>& actual, const Eigen::Matrix4d& expected) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual[column * 4 + row], expected(row, column), 1e-4 * (1.0 + std::abs(expected(row, column))))
                << "row " << row << " column " << column;
        }
    }
}

TEST(PicaNativeVertexStateTest, InversesMatchEigenInTheRendererClipConvention) {
    for (const bool flip : {false, true}) {
        const auto state = DecodePicaNativeVertexState(CameraBlock(flip).Bytes(), {}, false, TransformLayout());
        ASSERT_TRUE(state.transformLayoutValid);
        ASSERT_TRUE(state.transformPresent && state.viewInverseValid && state.clipToWorldValid);
        EXPECT_FALSE(state.skinned);
        EXPECT_FALSE(state.previousTransformPresent);
        Eigen::Matrix4d clip = kProjectionRows;
        // The expected clip matrix is not the uniforms' projection as it stands: its z row is
        // negated in both rounds, its y row only when the flip word is set. The view inverse has
        // no part in this and is the same either way.
        clip.row(2) *= -1.0;
        if (flip) {
            clip.row(1) *= -1.0;
        }
        ExpectMatrix(state.viewInverse, kViewRows.inverse());
        ExpectMatrix(state.clipToWorld, (clip * kViewRows).inverse());
    }
}

TEST(PicaNativeVertexStateTest, PreviousUniformsAreDecodedApart) {
    UniformBlockBuilder previous = CameraBlock(false);
    // Only row 0 changes and the view stays invertible: the previous camera sits at (-7, 4, -26),
    // the current one at (-17.4, 4, -18.2). Mixing up the two blocks would therefore show in the
    // translation column.
    previous.Register(kView, 1, 0, 0, 7);  // another camera position
    const auto state =
        DecodePicaNativeVertexState(CameraBlock(false).Bytes(), previous.Bytes(), true, TransformLayout());
    ASSERT_TRUE(state.previousTransformPresent && state.previousViewInverseValid);
    Eigen::Matrix4d view = kViewRows;
    view.row(0) << 1, 0, 0, 7;
    ExpectMatrix(state.previousViewInverse, view.inverse());
    ExpectMatrix(state.viewInverse, kViewRows.inverse());
    // A singular view leaves its inverse invalid but the transform present.
    UniformBlockBuilder singular = CameraBlock(false);
    singular.Register(kView, 0, 0, 0, 0);
    const auto degenerate = DecodePicaNativeVertexState(singular.Bytes(), {}, false, TransformLayout());
    EXPECT_TRUE(degenerate.transformPresent);
    EXPECT_FALSE(degenerate.viewInverseValid);
}

TEST(PicaNativeVertexStateTest, SkinningFollowsTheBooleansAndThePalette) {
    UniformBlockBuilder single = CameraBlock(false);
    single.Boolean(3);
    UniformBlockBuilder multiple = CameraBlock(false);
    // Boolean 3 alone gives one influence, booleans 3 and 4 together give four, and a block with
    // neither is rigid.
    multiple.Boolean(3).Boolean(4);
    UniformBlockBuilder rigid = CameraBlock(false);
    struct Case {
        const UniformBlockBuilder* block;
        bool skinned;
        int influences;
    };
    for (const Case& c : {Case{&single, true, 1}, Case{&multiple, true, 4}, Case{&rigid, false, 0}}) {
        const auto state = DecodePicaNativeVertexState(c.block->Bytes(), {}, false, SkinnedLayout());
        EXPECT_TRUE(state.skeletonLayoutValid);
        EXPECT_TRUE(state.transformPresent);
        EXPECT_EQ(state.skinned, c.skinned);
        EXPECT_EQ(state.skeletonPresent, c.skinned);
        EXPECT_EQ(state.influenceCount, c.influences);
    }
    // Skinned, the palette must be finite; the model rows no longer matter.
    single.Register(kPalette + 1, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0);
    single.Register(kModel, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0);
    EXPECT_FALSE(DecodePicaNativeVertexState(single.Bytes(), {}, false, SkinnedLayout()).transformPresent);
    // The same NaN as in the skinned block, but boolean 3 is off here: the palette is not needed
    // and the transform stays present.
    rigid.Register(kPalette + 1, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0);
    EXPECT_TRUE(DecodePicaNativeVertexState(rigid.Bytes(), {}, false, SkinnedLayout()).transformPresent);
}

TEST(PicaNativeVertexStateTest, UntrustedLayoutsOrShortBlocksGiveTheDefaultState) {
    PicaVertexShaderHookLayout noTransformBit = TransformLayout();
    noTransformBit.flags = 0;
    PicaVertexShaderHookLayout unordered = TransformLayout();
    unordered.main_begin = 95;  // after main's end
    PicaVertexShaderHookLayout wrongTag = TransformLayout();
    wrongTag.tag = 9;
    PicaVertexShaderHookLayout projectionPastTheFile = TransformLayout();
    // Four rows from register 93 would end at register 96, while a block of 1616 bytes holds
    // registers 0 to 95: 80 + 16 * 96 = 1616.
    projectionPastTheFile.transform.projection_first_uniform = 93;
    for (const PicaVertexShaderHookLayout* layout : {&noTransformBit, &unordered, &wrongTag, &projectionPastTheFile}) {
        const auto state = DecodePicaNativeVertexState(CameraBlock(false).Bytes(), {}, false, *layout);
        EXPECT_FALSE(state.transformLayoutValid);
        EXPECT_FALSE(state.transformPresent);
        // TransformLayout sets the operation to 1, so a 0 shows that the refused layout was not
        // copied into the state.
        EXPECT_EQ(state.transformLayout.operation, 0);
    }
    UniformBlockBuilder shortBlock = CameraBlock(false);
    // These 224 bytes hold registers 0 to 8, and the model's third row needs register 9. The
    // layout itself remains valid; only the transform goes missing.
    shortBlock.Mutable().resize(80 + 16 * 9);  // the model rows end past it
    const auto state = DecodePicaNativeVertexState(shortBlock.Bytes(), {}, false, TransformLayout());
    EXPECT_TRUE(state.transformLayoutValid);
    EXPECT_FALSE(state.transformPresent);
    // A skeleton without its capability bit is not trusted.
    PicaVertexShaderHookLayout skeletonWithoutBit = SkinnedLayout();
    skeletonWithoutBit.flags = 0x10;
    EXPECT_FALSE(
        DecodePicaNativeVertexState(CameraBlock(false).Bytes(), {}, false, skeletonWithoutBit).skeletonLayoutValid);
}

}  // namespace

namespace {

TEST(PicaNativeVertexStateTest, CameraCacheGivesTheSameStateAsDecodingAlone) {
    // Three cameras in turn (one of them singular) through a cache of two entries, with and without
    // previous uniforms: every result equals the one decoded without the cache.
    std::vector<UniformBlockBuilder> blocks = {CameraBlock(false), CameraBlock(true), CameraBlock(false)};
    blocks[2].Register(kView, 0, 0, 0, 0);
    Frelk::Wexor::PicaNativeCameraCache cache;
    // Nine rounds go through the six pairings of camera and previous flag, then repeat three of
    // them. The previous bytes are passed in odd rounds as well, where the flag alone must keep
    // them out.
    for (int round = 0; round < 9; ++round) {
        const UniformBlockBuilder& current = blocks[round % 3];
        const UniformBlockBuilder& previous = blocks[(round + 1) % 3];
        const bool withPrevious = round % 2 == 0;
        const auto plain =
            DecodePicaNativeVertexState(current.Bytes(), previous.Bytes(), withPrevious, TransformLayout());
        const auto cached =
            DecodePicaNativeVertexState(current.Bytes(), previous.Bytes(), withPrevious, TransformLayout(), &cache);
        // Compared without a tolerance: a cached inverse must equal the recomputed one exactly,
        // for the singular camera too.
        EXPECT_EQ(cached.viewInverse, plain.viewInverse) << round;
        EXPECT_EQ(cached.clipToWorld, plain.clipToWorld) << round;
        EXPECT_EQ(cached.previousClipToWorld, plain.previousClipToWorld) << round;
        EXPECT_EQ(cached.viewInverseValid, plain.viewInverseValid) << round;
        EXPECT_EQ(cached.previousViewInverseValid, plain.previousViewInverseValid) << round;
        EXPECT_EQ(cached.clipToWorldValid, plain.clipToWorldValid) << round;
    }
}

}  // namespace
