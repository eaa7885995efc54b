// The checks a restore runs on backend state snapshots read from a savestate file: each row edits a
// sound record and names the message it must get (or none). Sizes are chosen where a 32-bit or an
// unchecked 64-bit product would wrap and agree with an empty payload.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interfaces/PicaStateSnapshotChecks.h"

namespace {

using namespace Frelk::RendererDuomar;

// ExpectRows copies the sound record for each row, so copying has to work. A move that cannot
// throw lets std::vector move its elements when it grows instead of copying their pixel bytes.
static_assert(std::is_copy_constructible_v<PicaTextureCacheEntrySnapshot> &&
              std::is_nothrow_move_constructible_v<PicaTextureCacheEntrySnapshot>);
static_assert(std::is_copy_constructible_v<PicaRenderTargetColorSnapshot> &&
              std::is_nothrow_move_constructible_v<PicaRenderTargetColorSnapshot>);
static_assert(std::is_nothrow_move_constructible_v<PicaPresentationStateSnapshot>);

// One line of a test table. The edit gets a fresh copy of the sound record, so a row states only
// what it changes, and rows do not build on each other.
template <typename Record>
struct Row {
    const char* name;
    std::function<void(Record&)> edit;
    // Compared as a whole string, so a reworded message in the checks has to be changed here too.
    const char* refusal;  // null: accepted
};

// Runs each row twice through the check, once with an error string and once without. The sound
// record itself is never edited, which keeps the order of the rows free of meaning.
template <typename Record, typename Check>
void ExpectRows(const Record& sound, const std::vector<Row<Record>>& rows, Check check) {
    for (const Row<Record>& row : rows) {
        SCOPED_TRACE(row.name);
        Record record = sound;
        row.edit(record);
        std::string error;
        const bool accepted = check(record, &error);
        if (row.refusal == nullptr) {
            EXPECT_TRUE(accepted) << error;
        } else {
            EXPECT_FALSE(accepted);
            // Comparing the text and not only the verdict shows that the intended rule refused the
            // record, and not another one the edit happened to break.
            EXPECT_EQ(error, row.refusal);
        }
        // The error pointer may be null, and the verdict must not depend on whether the caller
        // wants a message.
        EXPECT_EQ(check(record, nullptr), accepted);
    }
}

constexpr std::uint32_t kWraps32 = 65536;  // 65536 x 65536 x 4 is 0 in 32 bits
// Its square, 2^64 - 2^33 + 1, still fits 64 bits, but four bytes a pixel take the product past
// them. A size check has to notice that before it multiplies.
constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();

PicaTextureCacheEntrySnapshot ThreeLevelTexture() {
    PicaTextureCacheEntrySnapshot entry;
    entry.physicalAddress = 0x18000000;
    entry.sourceWidth = 4;
    entry.sourceHeight = 4;
    entry.imageWidth = 4;
    entry.imageHeight = 4;
    entry.mipLevels = 3;
    // The sizes halve from level to level at four bytes a pixel: 4x4 is 64 bytes, 2x2 is 16 and
    // 1x1 is 4, together 84.
    entry.pixelBytes.assign(64 + 16 + 4, 0x5A);
    return entry;
}

// A copy of a 64x32 RGB8 target (6,144 bytes from 0x18300000) in two spans.
void GiveCopyProducer(PicaTextureCacheEntrySnapshot& entry) {
    entry.hasCopyProducer = true;
    entry.copyProducerNamespace = 1;
    entry.copyProducerCompletionId = 77;
    entry.copyProducerSourcePhysicalAddress = 0x18300000;
    entry.copyProducerSourceWidth = 64;
    entry.copyProducerSourceHeight = 32;
    entry.copyProducerSourceNativeFormat = 1;
    // 0x800 + 0x1000 is 0x1800, the 6,144 bytes of the source (64 x 32 x 3). The second span
    // therefore ends exactly at the source's end, and its destination starts where the first one's
    // stops. One more byte in it, or one address less, breaks a rule.
    entry.copyProducerSpans = {{0x18300000, 0x18000000, 0x800}, {0x18300800, 0x18000800, 0x1000}};
}

// Makes spans that are sound in everything but perhaps their number: one byte each, with adjacent
// ascending destinations. They all read the same source byte, which is allowed, since only
// destinations must not overlap.
std::vector<PicaRawCopySpan> Spans(std::size_t count) {
    std::vector<PicaRawCopySpan> spans;
    for (std::uint32_t i = 0; i < count; ++i) {
        spans.push_back({0x18300000, 0x18000000 + i, 1});
    }
    return spans;
}

TEST(PicaStateSnapshotChecks, TextureCacheEntries) {
    using E = PicaTextureCacheEntrySnapshot;
    // The payload must match exactly: a byte too many is refused like a byte too few.
    const char* kChain = "native PICA texture snapshot pixel bytes do not match its mip chain";
    const char* kLevels = "native PICA texture snapshot mip level count is outside 1 to 32";
    // Each shadow row breaks one condition and keeps the payload right. The two-level row, for
    // example, has 64 + 16 = 80 bytes, so the mip chain is sound and only the shadow rule can
    // refuse it.
    const char* kShadow = "native PICA texture snapshot shadow image is not a single-level shadow texture";
    // Covers spans that start before the source, end after it, are empty, or whose destination
    // runs past 32-bit addresses. Read at two bytes a pixel the source is only 4,096 bytes long,
    // so the unchanged second span, which ends at byte 6,144, falls outside.
    const char* kSpan = "native PICA texture snapshot copy producer span lies outside its source";
    const char* kSource = "native PICA texture snapshot copy producer source is invalid";
    const char* kCount = "native PICA texture snapshot copy producer span count is outside 1 to 4096";
    // Also the answer to spans out of order. A second destination of 0x17FFF000 with 0x1000 bytes
    // ends exactly where the first begins, so nothing overlaps, yet it is refused: destinations
    // must ascend. 0x180007FF is the last byte of the first span, an overlap of one byte.
    const char* kOverlap = "native PICA texture snapshot copy producer spans overlap";
    // Gives a sound shadow image, with the payload cut to its single 4x4 level of 64 bytes. Rows
    // call it first and then spoil one member.
    const auto shadow = [](E& e) {
        e.imageFormat = 1;
        e.nativeType = 2;
        e.mipLevels = 1;
        e.pixelBytes.resize(64);
    };
    // Sides stop halving at 1, so 32 levels of 4x2 take 32 + 8 + 30 x 4 = 160 bytes. The row with
    // 33 levels carries the bytes such a chain would need, which leaves the level count as the
    // only reason to refuse. In the last row hasCopyProducer stays false, so even 4,097 spans are
    // ignored.
    const std::vector<Row<E>> rows = {
        {"three 4x4 levels in 84 bytes", [](E&) {}, nullptr},
        {"three 4x4 levels in 83 bytes", [](E& e) { e.pixelBytes.resize(83); }, kChain},
        {"three 4x4 levels in 85 bytes", [](E& e) { e.pixelBytes.resize(85); }, kChain},
        {"one 4x4 level in 64 bytes", [](E& e) { e.mipLevels = 1, e.pixelBytes.resize(64); }, nullptr},
        {"32 levels of 4x2 end at 1x1",
         [](E& e) { e.imageHeight = 2, e.mipLevels = 32, e.pixelBytes.resize(32 + 8 + 30 * 4); }, nullptr},
        {"no mip level", [](E& e) { e.mipLevels = 0; }, kLevels},
        {"33 mip levels", [](E& e) { e.mipLevels = 33, e.pixelBytes.resize(64 + 16 + 31 * 4); }, kLevels},
        {"width 0", [](E& e) { e.imageWidth = 0; }, "native PICA texture snapshot image is empty"},
        {"65536 x 65536 without bytes", [](E& e) { e.imageWidth = e.imageHeight = kWraps32, e.mipLevels = 1; }, kChain},
        {"the largest size without bytes", [](E& e) { e.imageWidth = e.imageHeight = kLargest, e.mipLevels = 1; },
         kChain},
        {"the largest size over 32 levels", [](E& e) { e.imageWidth = e.imageHeight = kLargest, e.mipLevels = 32; },
         kChain},
        {"a single-level shadow image", shadow, nullptr},
        {"a shadow image of a colour texture", [&](E& e) { shadow(e), e.nativeType = 0; }, kShadow},
        {"a shadow image from a texture pack", [&](E& e) { shadow(e), e.customReplacement = true; }, kShadow},
        {"a shadow image of two levels", [&](E& e) { shadow(e), e.mipLevels = 2, e.pixelBytes.resize(80); }, kShadow},
        {"image format 2", [](E& e) { e.imageFormat = 2; }, "native PICA texture snapshot image format is unsupported"},
        {"a copy producer", GiveCopyProducer, nullptr},
        {"a producer without completion", [](E& e) { GiveCopyProducer(e), e.copyProducerCompletionId = 0; },
         "native PICA texture snapshot copy producer has no completion id"},
        {"a producer source of width 0", [](E& e) { GiveCopyProducer(e), e.copyProducerSourceWidth = 0; }, kSource},
        {"a producer source of height 65536", [](E& e) { GiveCopyProducer(e), e.copyProducerSourceHeight = 65536; },
         kSource},
        {"a producer source of format 5", [](E& e) { GiveCopyProducer(e), e.copyProducerSourceNativeFormat = 5; },
         kSource},
        {"a producer colour encoding of 3", [](E& e) { GiveCopyProducer(e), e.copyProducerColorEncoding = 3; },
         "native PICA texture snapshot copy producer color encoding is unsupported"},
        {"a producer without spans", [](E& e) { GiveCopyProducer(e), e.copyProducerSpans.clear(); }, kCount},
        {"4,096 spans", [](E& e) { GiveCopyProducer(e), e.copyProducerSpans = Spans(4096); }, nullptr},
        {"4,097 spans", [](E& e) { GiveCopyProducer(e), e.copyProducerSpans = Spans(4097); }, kCount},
        {"a span ending at the source's end",
         [](E& e) { GiveCopyProducer(e), e.copyProducerSpans[1].byteCount = 6144 - 0x800; }, nullptr},
        {"a span one byte past the source",
         [](E& e) { GiveCopyProducer(e), e.copyProducerSpans[1].byteCount = 6144 - 0x800 + 1; }, kSpan},
        {"the source read as two bytes a pixel",
         [](E& e) { GiveCopyProducer(e), e.copyProducerSourceNativeFormat = 3; }, kSpan},
        {"a span before the source", [](E& e) { GiveCopyProducer(e), e.copyProducerSpans[0].sourceAddress -= 4; },
         kSpan},
        {"an empty span", [](E& e) { GiveCopyProducer(e), e.copyProducerSpans[0].byteCount = 0; }, kSpan},
        {"a destination past 4 GiB", [](E& e) { GiveCopyProducer(e), e.copyProducerSpans[1].destinationAddress = ~0u; },
         kSpan},
        {"overlapping destinations",
         [](E& e) { GiveCopyProducer(e), e.copyProducerSpans[1].destinationAddress = 0x180007FF; }, kOverlap},
        {"descending destinations",
         [](E& e) { GiveCopyProducer(e), e.copyProducerSpans[1].destinationAddress = 0x17FFF000; }, kOverlap},
        {"producer members without a producer", [](E& e) { e.copyProducerSpans = Spans(4097); }, nullptr},
    };
    ExpectRows(ThreeLevelTexture(), rows, CheckPicaTextureCacheEntrySnapshot);
}

// The render scale keeps its default, which the rows call scale 0: the image must have the
// framebuffer's size and carry no guides. 8 x 4 pixels give 128 colour bytes and 32 values each of
// depth and stencil.
PicaRenderTargetColorSnapshot NativeSizeTarget() {
    PicaRenderTargetColorSnapshot target;
    target.renderTargetNamespace = 1;
    target.colorPhysicalAddress = 0x18300000;
    target.framebufferWidth = 8;
    target.framebufferHeight = 4;
    target.imageWidth = 8;
    target.imageHeight = 4;
    target.colorRgba8.assign(8 * 4 * 4, 0x11);
    target.depth.assign(8 * 4, 0.5f);
    target.stencil.assign(8 * 4, 0);
    return target;
}

// Stored at 1.5 times the PICA size, with every guide.
void Scaled(PicaRenderTargetColorSnapshot& target) {
    // 1500 thousandths of 8x4 is 12x6. The framebuffer size stays as it was, since a scaled image
    // may differ from it.
    target.renderScalePermille = 1500;
    target.imageWidth = 12;
    target.imageHeight = 6;
    const std::size_t pixels = 12 * 6;
    target.colorRgba8.assign(pixels * 4, 0x22);
    target.normalGuide.assign(pixels * 4, 1);
    target.materialGuide.assign(pixels * 4, 2);
    // Rigid motion takes eight bytes a pixel, 576 here, where the other guides take four, 288. A
    // row below halves it to show that the two sizes are not mixed up.
    target.rigidMotionGuide.assign(pixels * 8, 3);
    target.ambientGuide.assign(pixels * 4, 4);
    target.shadowStorage.assign(pixels * 4, 5);
    // 1.0 is the upper end of the accepted depth range.
    target.depth.assign(pixels, 1.0f);
    // The 32 values of the native size would not fit 72 pixels. An empty stencil is accepted, as
    // is an empty depth.
    target.stencil.clear();
}

TEST(PicaStateSnapshotChecks, ColorTargets) {
    using T = PicaRenderTargetColorSnapshot;
    // Guides go with the scale: none at scale 0, and the full set on a scaled target. Leaving out
    // just the ambient guide is refused like leaving out all of them.
    const char* kGuides = "native PICA color snapshot guides do not match its render scale";
    const char* kColor = "native PICA color snapshot color bytes do not match its size";
    // One message for a wrong number of values and for a value outside 0 to 1. NaN fails every
    // ordered comparison, so a check that only looks for values below 0 or above 1 would let it
    // through.
    const char* kDepth = "native PICA color snapshot depth does not match its size";
    // Some edits break several rules, so the expected message also fixes the order of the checks.
    // The 16x4 image gets its 256 colour bytes but keeps 32 depth values, and still the
    // framebuffer mismatch must be reported. The empty image sets both widths to 0, so the two
    // sizes agree and only emptiness is left to refuse.
    const std::vector<Row<T>> rows = {
        {"scale 0 without guides", [](T&) {}, nullptr},
        {"scale 0 with a normal guide", [](T& t) { t.normalGuide.assign(8 * 4 * 4, 0); }, kGuides},
        {"scale 0 with a rigid motion guide", [](T& t) { t.rigidMotionGuide.assign(8 * 4 * 8, 0); }, kGuides},
        {"scale 0 larger than its framebuffer", [](T& t) { t.imageWidth = 16, t.colorRgba8.resize(16 * 4 * 4); },
         "native PICA color snapshot image size differs from its framebuffer"},
        {"scaled with every guide", Scaled, nullptr},
        {"scaled without an ambient guide", [](T& t) { Scaled(t), t.ambientGuide.clear(); }, kGuides},
        {"scaled without any guide",
         [](T& t) {
             // Unlike depth and stencil, guides are not optional once a target is scaled, so a
             // record that drops all five together is no more acceptable than one that drops a
             // single guide.
             Scaled(t);
             t.normalGuide.clear(), t.materialGuide.clear(), t.rigidMotionGuide.clear();
             t.ambientGuide.clear(), t.shadowStorage.clear();
         },
         kGuides},
        {"scaled with a rigid motion guide of four bytes a pixel",
         [](T& t) { Scaled(t), t.rigidMotionGuide.resize(12 * 6 * 4); }, kGuides},
        {"colour one byte short", [](T& t) { t.colorRgba8.pop_back(); }, kColor},
        {"65536 x 65536 without bytes",
         [](T& t) {
             // The guides still have their 12x6 sizes and would be refused too. The row expects
             // the colour message, so colour bytes must be checked before guides.
             Scaled(t), t.imageWidth = t.imageHeight = kWraps32;
             t.colorRgba8.clear(), t.depth.clear();
         },
         kColor},
        {"the largest size without bytes",
         [](T& t) { t.renderScalePermille = 1000, t.imageWidth = t.imageHeight = kLargest, t.colorRgba8.clear(); },
         kColor},
        {"an empty image", [](T& t) { t.imageWidth = t.framebufferWidth = 0; },
         "native PICA color snapshot image is empty"},
        {"two samples", [](T& t) { t.sampleCount = 2; }, "native PICA color snapshot sample count is not 1"},
        {"no depth and no stencil", [](T& t) { t.depth.clear(), t.stencil.clear(); }, nullptr},
        {"depth one value short", [](T& t) { t.depth.pop_back(); }, kDepth},
        {"depth above 1", [](T& t) { t.depth[5] = 1.5f; }, kDepth},
        {"depth NaN", [](T& t) { t.depth[0] = std::numeric_limits<float>::quiet_NaN(); }, kDepth},
        {"stencil one value long", [](T& t) { t.stencil.push_back(0); },
         "native PICA color snapshot stencil does not match its size"},
    };
    ExpectRows(NativeSizeTarget(), rows, CheckPicaRenderTargetColorSnapshot);
}

TEST(PicaStateSnapshotChecks, DisplayImagesAndPresentationState) {
    using I = PicaDisplayImageColorSnapshot;
    // Serves both tables, because the presentation check passes on the message of an unsound image
    // unchanged.
    const char* kColor = "native PICA display image snapshot color bytes do not match its size";
    PicaDisplayImageColorSnapshot written;
    written.renderTargetNamespace = 2;
    written.outputPhysicalAddress = 0x18000000;
    written.imageWidth = 400;
    written.imageHeight = 240;
    // Decides what the payload must be: a written image needs width x height x 4 bytes, 384,000
    // here, and an image never written must have none. A written image of width 0 is refused
    // although its 0 bytes would match the product.
    written.initialized = true;
    written.colorRgba8.assign(400 * 240 * 4, 0x33);
    const std::vector<Row<I>> rows = {
        {"written", [](I&) {}, nullptr},
        {"never written, without bytes", [](I& i) { i.initialized = false, i.colorRgba8.clear(); }, nullptr},
        {"never written, with bytes", [](I& i) { i.initialized = false; }, kColor},
        {"written, one byte short", [](I& i) { i.colorRgba8.pop_back(); }, kColor},
        {"written, without bytes", [](I& i) { i.colorRgba8.clear(); }, kColor},
        {"written, 65536 x 65536 without bytes",
         [](I& i) { i.imageWidth = i.imageHeight = kWraps32, i.colorRgba8.clear(); }, kColor},
        {"written, of width 0", [](I& i) { i.imageWidth = 0, i.colorRgba8.clear(); }, kColor},
    };
    ExpectRows(written, rows, CheckPicaDisplayImageColorSnapshot);

    using P = PicaPresentationStateSnapshot;
    PicaPresentationStateSnapshot state;
    // The second image is a default one, never written and without bytes, and is sound as it
    // stands. A single byte pushed into it is enough to have the whole state refused, so the check
    // must go beyond the first image.
    state.displayImages = {written, PicaDisplayImageColorSnapshot{}};
    // Has to be set before the next line and the mode row reach through it. A state without a
    // scanout is also accepted, as the row with a default state shows.
    state.persistentScanout = PicaDisplayTransferView{};
    state.persistentScanout->presentationMode = 1;
    const std::vector<Row<P>> states = {
        {"two images and a scanout", [](P&) {}, nullptr},
        {"empty", [](P& p) { p = P{}; }, nullptr},
        {"an unsound image", [](P& p) { p.displayImages[1].colorRgba8.push_back(0); }, kColor},
        {"presentation mode 2", [](P& p) { p.persistentScanout->presentationMode = 2; },
         "native PICA presentation snapshot presentation mode is unsupported"},
    };
    ExpectRows(state, states, CheckPicaPresentationStateSnapshot);
}

}  // namespace
