// Transform and skeleton decoding of a draw's vertex uniforms.
#include "frelk/wexor/scene/PicaNativeVertexState.h"

#include <algorithm>
#include <cstring>

#include "frelk/wexor/grass/scene/PicaUniformBlockReader.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

namespace Frelk::Wexor {

namespace {

using namespace SceneDecoding;
using RendererDuomar::PicaVertexShaderHookLayout;
using RendererDuomar::PicaVertexSkeletonLayout;
using RendererDuomar::PicaVertexTransformLayout;

// Highest index a layout may name for a boolean. The mask word has 32 bits, so an accepted index
// also keeps the shift in BooleanSet in range.
constexpr std::uint8_t kLastBoolean = 15;
constexpr std::uint8_t kLastInput = 15;
// Byte offset of the block's second word; the first word, at offset 0, is the boolean mask.
constexpr std::size_t kFlipViewportOffset = 4;

// The hook offsets are set, inside the recorded length and in their order (the text itself is not given).
bool HookOffsetsOrdered(const PicaVertexShaderHookLayout& layout) {
    const std::uint64_t offsets[] = {layout.declarations_end, layout.program_begin, layout.program_end,
                                     layout.main_begin, layout.main_end};
    // An offset equal to source_size passes, so a section may end where the text ends.
    const bool inside = std::all_of(std::begin(offsets), std::end(offsets), [&](std::uint64_t offset) {
        return offset != RendererDuomar::kPicaVertexHookOffsetUnset && offset <= layout.source_size;
    });
    // The declarations must stop exactly where the program begins, while the other neighbours may
    // leave a gap. With a source_size of 120, the offsets 40, 40, 90, 95, 120 pass and 40, 41, 90,
    // 95, 120 fail.
    return layout.tag == RendererDuomar::kPicaVertexHookLayoutTag && inside &&
           layout.declarations_end == layout.program_begin && layout.program_begin <= layout.program_end &&
           layout.program_end <= layout.main_begin && layout.main_begin <= layout.main_end;
}

// The upper bounds keep each matrix within registers 0 to 95: four projection rows from 92 end at
// 95, and so do three rows from 93. DecodeUniformSet relies on these row counts and does not check
// them again.
bool TransformUsable(const PicaVertexTransformLayout& transform) {
    return transform.operation == 1 && transform.projection_rows == 4 && transform.view_rows == 3 &&
           transform.model_rows == 3 && transform.projection_first_uniform <= 92 &&
           transform.view_first_uniform <= 93 && transform.model_first_uniform <= 93;
}

// A skeleton may lack the multiple influence boolean, but needs the enabling one. The palette
// bound covers its first matrix only, registers 93 to 95 at the latest. At least one influence is
// required, which keeps the count of a skinned draw above zero.
bool SkeletonUsable(const PicaVertexSkeletonLayout& skeleton) {
    return skeleton.operation == 1 && skeleton.enable_boolean_uniform <= kLastBoolean &&
           (skeleton.multiple_influence_boolean_uniform <= kLastBoolean ||
            skeleton.multiple_influence_boolean_uniform == RendererDuomar::kPicaVertexLayoutNone) &&
           skeleton.palette_first_uniform <= 93 && skeleton.rows_per_matrix == 3 &&
           skeleton.bone_index_input <= kLastInput && skeleton.bone_weight_input <= kLastInput &&
           skeleton.maximum_influences >= 1 && skeleton.maximum_influences <= 4;
}

// The range test comes first, so an index above 15 reads as false and never reaches the shift.
// With mask 0x8, index 3 is set and index 2 is not.
bool BooleanSet(std::uint32_t mask, std::uint8_t index) {
    return index <= kLastBoolean && ((mask >> index) & 1u) != 0;
}

// Identity with its first `rows` rows taken from consecutive registers; false when one is missing.
bool RowsFromRegisters(std::span<const std::uint8_t> block, std::uint8_t first, std::uint8_t rows,
                       DirectionalShadowMatrix& matrix) {
    // Starting from the identity leaves 0, 0, 0, 1 as the last row when only three rows are read,
    // which makes view a full 4x4 matrix for multiplying and inverting.
    matrix = IdentityDirectionalShadowMatrix();
    for (std::uint8_t row = 0; row < rows; ++row) {
        // Rows written before a missing register stay in the matrix, so its content counts only
        // when true is returned.
        const auto reg = ReadVertexRegister(block, static_cast<std::size_t>(first) + row);
        if (!reg) {
            return false;
        }
        for (int column = 0; column < 4; ++column) {
            // Elements are stored column by column while a register holds a row: column 3 of row 2
            // lands in element 14.
            matrix[column * 4 + row] = (*reg)[column];
        }
    }
    return true;
}

// Goes through RowsFromRegisters and drops the matrix, so these rows pass or fail by the same test
// as the camera's.
bool RegistersFinite(std::span<const std::uint8_t> block, std::uint8_t first, std::uint8_t rows) {
    DirectionalShadowMatrix unused{};
    return RowsFromRegisters(block, first, rows, unused);
}

// What one uniform block yields besides its two inverse matrices, which go out through references.
// Each inverse has its own flag and may be used only when that flag is set.
struct UniformSetResult {
    bool transformPresent = false;
    bool viewInverseValid = false;
    bool clipToWorldValid = false;
    bool skinned = false;
    std::uint8_t influenceCount = 0;
    bool skeletonPresent = false;
};

// The inverses of one camera, from the cache when it inverted the very same matrices.
void InvertCamera(const DirectionalShadowMatrix& projection, const DirectionalShadowMatrix& view,
                  PicaNativeCameraCache* cameras, std::array<float, 16>& viewInverse,
                  std::array<float, 16>& clipToWorld, bool& viewInverseValid, bool& clipToWorldValid) {
    // Without a cache both inverses are computed on every call.
    if (cameras != nullptr) {
        for (const PicaNativeCameraCache::Entry& entry : cameras->entries) {
            // Compared as bits: the registers are finite here, and equal bits give equal inverses.
            if (entry.used && std::memcmp(entry.projection.data(), projection.data(), sizeof(projection)) == 0 &&
                std::memcmp(entry.view.data(), view.data(), sizeof(view)) == 0) {
                viewInverse = entry.viewInverse;
                clipToWorld = entry.clipToWorld;
                // The flags are kept with the matrices, so a failed inversion is remembered too
                // and not tried again.
                viewInverseValid = entry.viewInverseValid;
                clipToWorldValid = entry.clipToWorldValid;
                return;
            }
        }
    }
    viewInverseValid = InvertDirectionalShadowMatrix(view, viewInverse);
    // The product takes world to clip space, so its inverse leads back. It can fail through the
    // projection alone while the view inverse stays valid.
    clipToWorldValid = InvertDirectionalShadowMatrix(MultiplyDirectionalShadowMatrices(projection, view), clipToWorld);
    if (cameras != nullptr) {
        // The slots are filled in turn and the oldest entry is overwritten. With four slots, next
        // runs 0, 1, 2, 3 and then 0 again.
        PicaNativeCameraCache::Entry& entry = cameras->entries[cameras->next];
        cameras->next = (cameras->next + 1) % cameras->entries.size();
        entry = {projection, view, viewInverse, clipToWorld, viewInverseValid, clipToWorldValid, true};
    }
}

// Decodes one block, current or previous, with the layouts already stored in state; the transform
// layout must have passed TransformUsable. An early return leaves every flag false and both output
// matrices untouched.
UniformSetResult DecodeUniformSet(std::span<const std::uint8_t> block, const PicaNativeVertexState& state,
                                  PicaNativeCameraCache* cameras, std::array<float, 16>& viewInverse,
                                  std::array<float, 16>& clipToWorld) {
    UniformSetResult result;
    const PicaVertexTransformLayout& transform = state.transformLayout;
    const PicaVertexSkeletonLayout& skeleton = state.skeletonLayout;
    // A block too short for the mask counts as having all booleans clear, hence as not skinned.
    const std::uint32_t mask = block.size() >= 4 ? ReadWord(block, 0) : 0;
    const bool skinned = state.skeletonLayoutValid && BooleanSet(mask, skeleton.enable_boolean_uniform);
    DirectionalShadowMatrix projection{};
    DirectionalShadowMatrix view{};
    if (!RowsFromRegisters(block, transform.projection_first_uniform, transform.projection_rows, projection) ||
        !RowsFromRegisters(block, transform.view_first_uniform, transform.view_rows, view)) {
        return result;
    }
    // These rows are only tested, not handed on. A skinned draw is judged by its first palette
    // matrix, so unusable model registers do not reject it.
    const bool model = skinned ? RegistersFinite(block, skeleton.palette_first_uniform, skeleton.rows_per_matrix)
                               : RegistersFinite(block, transform.model_first_uniform, transform.model_rows);
    if (!model) {
        return result;
    }
    // Set before the inversion: a camera that cannot be inverted still counts as a present
    // transform, with its inverse flags false.
    result.transformPresent = true;
    const bool flipViewport = block.size() >= kFlipViewportOffset + 4 && ReadWord(block, kFlipViewportOffset) != 0;
    for (int column = 0; column < 4; ++column) {
        // Negates the z row, elements 2, 6, 10 and 14, and for a flipped viewport also the y row,
        // elements 1, 5, 9 and 13. This must precede InvertCamera, which uses the changed
        // projection as cache key, so that flipped and unflipped draws do not share an entry.
        projection[column * 4 + 2] = -projection[column * 4 + 2];
        if (flipViewport) {
            projection[column * 4 + 1] = -projection[column * 4 + 1];
        }
    }
    InvertCamera(projection, view, cameras, viewInverse, clipToWorld, result.viewInverseValid, result.clipToWorldValid);
    if (skinned) {
        result.skinned = true;
        // A skinned draw whose multiple influence boolean is clear or absent uses one bone per
        // vertex, whatever maximum the layout names.
        result.influenceCount =
            BooleanSet(mask, skeleton.multiple_influence_boolean_uniform) ? skeleton.maximum_influences : 1;
        result.skeletonPresent = result.influenceCount != 0;
    }
    return result;
}

}  // namespace

// Checks the layout, then decodes the current block and, if there is one, the previous block. A
// layout without a usable transform gives a default state, and neither block is read.
PicaNativeVertexState DecodePicaNativeVertexState(std::span<const std::uint8_t> vertexUniformBytes,
                                                  std::span<const std::uint8_t> previousVertexUniformBytes,
                                                  bool hasPreviousVertexUniforms,
                                                  const PicaVertexShaderHookLayout& layout,
                                                  PicaNativeCameraCache* cameras) {
    PicaNativeVertexState state;
    if (!HookOffsetsOrdered(layout) || (layout.flags & RendererDuomar::kPicaVertexHookTransform) == 0 ||
        !TransformUsable(layout.transform)) {
        return state;
    }
    // The layouts must be stored before DecodeUniformSet runs, since it reads them from state.
    state.transformLayout = layout.transform;
    state.transformLayoutValid = true;
    // An unusable skeleton does not reject the draw; it is then decoded as unskinned, through its
    // model rows.
    if ((layout.flags & RendererDuomar::kPicaVertexHookSkeleton) != 0 && SkeletonUsable(layout.skeleton)) {
        state.skeletonLayout = layout.skeleton;
        state.skeletonLayoutValid = true;
    }
    const UniformSetResult current =
        DecodeUniformSet(vertexUniformBytes, state, cameras, state.viewInverse, state.clipToWorld);
    state.transformPresent = current.transformPresent;
    state.viewInverseValid = current.viewInverseValid;
    state.clipToWorldValid = current.clipToWorldValid;
    state.skinned = current.skinned;
    state.influenceCount = current.influenceCount;
    state.skeletonPresent = current.skeletonPresent;
    // The previous block is read with the current layouts and the same cache, so a camera that did
    // not move can reuse the inverses just stored. Without a previous block these fields keep
    // their defaults.
    if (hasPreviousVertexUniforms) {
        const UniformSetResult previous = DecodeUniformSet(previousVertexUniformBytes, state, cameras,
                                                           state.previousViewInverse, state.previousClipToWorld);
        state.previousTransformPresent = previous.transformPresent;
        state.previousViewInverseValid = previous.viewInverseValid;
        state.previousClipToWorldValid = previous.clipToWorldValid;
        state.previousSkinned = previous.skinned;
        state.previousInfluenceCount = previous.influenceCount;
        state.previousSkeletonPresent = previous.skeletonPresent;
    }
    return state;
}

}  // namespace Frelk::Wexor
