// The display effect resource table: what a binding call refuses (and that a refusal changes nothing), the
// portable mirror every binding fills, lookups after Unbind, and reads resolved through the portable view in
// batches of 39.
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Frelk::Wexor::DisplayEffectResourceTable;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectResourceAccess;
using Frelk::Wexor::EffectResourceUse;
using Frelk::Wexor::SceneColorEncoding;
using R = EffectResource;

// Only needs to be nonzero here: a format of 0 is itself refused, so the other refused rows must
// carry a real one to fail for the reason they name.
constexpr std::uint32_t kRgba8 = 37;

TEST(DisplayEffectResourceTableTest, RefusalsChangeNothing) {
    struct Bind {
        const char* name;
        R resource;
        std::uint64_t image, view;
        std::uint32_t format, width, height;
        SceneColorEncoding encoding;
    };
    // Each row departs from an acceptable binding in one respect, so a refusal can be put down to
    // the named cause. Five rows aim at DisplaySource, which is already bound when they run, and
    // so also show that a refused rebind leaves the old entry alone.
    const Bind refused[] = {
        {"colour resource without a colour encoding", R::CompositeColor, 1, 2, kRgba8, 4, 4, SceneColorEncoding::None},
        {"depth with a colour encoding", R::SceneDepth, 1, 2, kRgba8, 4, 4, SceneColorEncoding::Srgb},
        {"guide with a linear encoding", R::NormalGuide, 1, 2, kRgba8, 4, 4, SceneColorEncoding::Linear},
        {"colour resource with an unknown encoding", R::TaaColor, 1, 2, kRgba8, 4, 4, SceneColorEncoding{3}},
        {"width 0", R::DisplaySource, 1, 2, kRgba8, 0, 4, SceneColorEncoding::Srgb},
        {"height 0", R::DisplaySource, 1, 2, kRgba8, 4, 0, SceneColorEncoding::Srgb},
        {"no view", R::DisplaySource, 1, 0, kRgba8, 4, 4, SceneColorEncoding::Srgb},
        {"no image", R::DisplaySource, 0, 2, kRgba8, 4, 4, SceneColorEncoding::Srgb},
        {"no format", R::DisplaySource, 1, 2, 0, 4, 4, SceneColorEncoding::Srgb},
        {"resource 39", R::None, 1, 2, kRgba8, 4, 4, SceneColorEncoding::None},
    };
    DisplayEffectResourceTable table;
    // Image 7 and serial 5 differ from the values the rows pass (image 0 or 1, serial 9), so even
    // a partial overwrite would show up in the checks below.
    ASSERT_TRUE(table.BindImage(R::DisplaySource, 7, 8, kRgba8, 240, 400, 5, SceneColorEncoding::Srgb));
    for (const Bind& bind : refused) {
        SCOPED_TRACE(bind.name);
        EXPECT_FALSE(table.BindImage(bind.resource, bind.image, bind.view, bind.format, bind.width, bind.height, 9,
                                     bind.encoding));
        const auto* kept = table.Find(R::DisplaySource);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->image, 7u);
        EXPECT_EQ(kept->serial, 5u);
        // Catches the rows aimed at other resources: an entry wrongly made for SceneDepth, say,
        // would raise the count to 2 while DisplaySource still looked right.
        EXPECT_EQ(table.BoundCount(), 1u);
    }
    int object = 0;
    EXPECT_FALSE(table.BindSemanticObject(R::SceneView, &object, 0, 1)) << "size 0";
    EXPECT_FALSE(table.BindSemanticObject(R::SceneView, nullptr, 4, 1)) << "no object";
    EXPECT_FALSE(table.BindSemanticObject(R::None, &object, 4, 1));
    EXPECT_FALSE(table.BindSemantic(R::SceneFrame, 0, 1)) << "value 0";
    // 40 lies one past None (39), so this tests the range and not just the None value; the value 5
    // is nonzero and gives no other cause for refusal.
    EXPECT_FALSE(table.BindSemantic(static_cast<R>(40), 5, 1));
    EXPECT_EQ(table.Find(R::SceneView), nullptr);
    EXPECT_EQ(table.Find(static_cast<R>(40)), nullptr);
    EXPECT_EQ(table.BoundCount(), 1u);
    // The eight colour resources take either colour encoding; the rest none.
    for (const R colour : {R::DisplaySource, R::Reflections, R::LinearSceneColor, R::CompositeColor, R::TaaColor,
                           R::UpscaledColor, R::SmaaColor, R::UpscalerSource}) {
        EXPECT_TRUE(table.BindImage(colour, 1, 2, kRgba8, 4, 4, 1, SceneColorEncoding::Linear));
        // The same resource is bound again with no Unbind between; a rebind is accepted.
        EXPECT_TRUE(table.BindImage(colour, 1, 2, kRgba8, 4, 4, 1, SceneColorEncoding::Srgb));
    }
    EXPECT_TRUE(table.BindImage(R::PresentationTarget, 1, 2, kRgba8, 4, 4, 1, SceneColorEncoding::None));
}

TEST(DisplayEffectResourceTableTest, EveryBindingFillsItsPortableEntryAndUnbindClearsBoth) {
    DisplayEffectResourceTable table;
    // The numbers are all different, so two swapped fields, such as width and height, cannot pass
    // unnoticed in the checks on the portable entry.
    ASSERT_TRUE(table.BindImage(R::SceneDepth, 0x11, 0x12, 126, 400, 240, 77, SceneColorEncoding::None));
    int view = 0;
    ASSERT_TRUE(table.BindSemanticObject(R::SceneView, &view, sizeof(view), 3));
    ASSERT_TRUE(table.BindSemantic(R::SceneFrame, 0x99, 4));
    // Taken once and used again after Unbind below, where it must show the change: it looks into
    // the table's own entries and is no snapshot, so the table has to outlive it.
    const auto portable = table.PortableBindings();
    EXPECT_TRUE(portable.Valid());
    EXPECT_EQ(table.BoundCount(), 3u);

    const auto* depth = portable.Find(Frelk::Wexor::BuildWexorEffectResourceIdentity(R::SceneDepth));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->kind, Frelk::Renderer::ExtensionResourceBindingKind::Image);
    EXPECT_EQ(depth->object.namespaceTag, 0x5745584F52494D47ull);  // "WEXORIMG"
    EXPECT_EQ(depth->object.handle, 0x11u);
    // The serial 77 given at binding arrives in frameSerial; the version stays 1 and does not
    // follow it.
    EXPECT_EQ(depth->object.version, 1u);
    EXPECT_EQ(depth->frameSerial, 77u);
    EXPECT_EQ(depth->format, 126u);
    EXPECT_EQ(depth->width, 400u);
    EXPECT_EQ(depth->height, 240u);
    EXPECT_EQ(depth->imageFlag, 1u);
    const auto* scene = portable.Find(Frelk::Wexor::BuildWexorEffectResourceIdentity(R::SceneView));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->kind, Frelk::Renderer::ExtensionResourceBindingKind::SemanticObject);
    EXPECT_EQ(scene->object.namespaceTag, 0x5745584F5253454Dull);  // "WEXORSEM"
    // The handle is the object's own address, so the caller's object must stay where it is for as
    // long as the entry is in use.
    EXPECT_EQ(scene->object.handle, reinterpret_cast<std::uint64_t>(&view));
    // One sum covers four fields: a single nonzero one makes it nonzero.
    EXPECT_EQ(scene->format + scene->width + scene->height + scene->imageFlag, 0u) << "image fields for images only";
    const auto* entry = table.Find(R::SceneView);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->object, &view);
    EXPECT_EQ(entry->objectSize, sizeof(view));
    EXPECT_EQ(entry->imageDescribed, 0);
    EXPECT_EQ(table.Find(R::SceneFrame)->object, nullptr) << "a plain semantic value carries no object";

    table.Unbind(R::SceneDepth);
    table.Unbind(static_cast<R>(45));  // ignored
    EXPECT_EQ(table.Find(R::SceneDepth), nullptr);
    EXPECT_EQ(portable.Find(Frelk::Wexor::BuildWexorEffectResourceIdentity(R::SceneDepth)), nullptr);
    // Three bindings less SceneDepth leave 2, which also shows that the out-of-range Unbind
    // removed nothing.
    EXPECT_EQ(table.BoundCount(), 2u);
    EXPECT_TRUE(portable.Valid()) << "an unbound entry is empty again";
    table.Clear();
    EXPECT_EQ(table.BoundCount(), 0u);
}

TEST(DisplayEffectResourceTableTest, ReadSetsDeclareOnlyReadsAndStopAtTheFirstColourRead) {
    DisplayEffectResourceTable table;
    ASSERT_TRUE(table.BindImage(R::SceneDepth, 1, 2, 126, 4, 4, 1, SceneColorEncoding::None));
    ASSERT_TRUE(table.BindImage(R::Reflections, 3, 4, kRgba8, 4, 4, 1, SceneColorEncoding::Linear));
    const std::vector<EffectResourceUse> writes = {{R::TaaColor, EffectResourceAccess::Write},
                                                   {R::SceneDepth, EffectResourceAccess::Write}};
    // SceneDepth is bound and still leaves no trace in the set, because a write declares nothing;
    // being bound is not enough.
    const auto none = table.ResolveReads(writes);
    EXPECT_EQ(none.validation.declaredMask, 0u);
    EXPECT_EQ(none.validation.declaredReadCount, 0u);
    for (std::size_t resource = 0; resource < Frelk::Wexor::kEffectResourceCount; ++resource) {
        EXPECT_EQ(none.bindings[resource], nullptr);
        EXPECT_FALSE(none.Declares(static_cast<R>(resource)));
    }
    // Depth, then the unbound display source, then the bound reflections: the first colour read decides.
    const std::vector<EffectResourceUse> reads = {{R::SceneDepth, EffectResourceAccess::Read},
                                                  {R::DisplaySource, EffectResourceAccess::Read},
                                                  {R::Reflections, EffectResourceAccess::Read}};
    const auto set = table.ResolveReads(reads);
    EXPECT_EQ(set.FindFirstColorRead(reads), nullptr);
    // The set hands out the table's own entry, not a copy, so this compares addresses.
    EXPECT_EQ(set.Find(R::SceneDepth), table.Find(R::SceneDepth));
    // A resource's number is its bit. DisplaySource is bit 2 and the only one of the three reads
    // left unbound, so the missing mask is 4; the other two reads give bits 3 and 14.
    EXPECT_EQ(set.validation.missingMask, std::uint64_t{1} << 2);
    EXPECT_EQ(set.validation.resolvedMask, (std::uint64_t{1} << 3) | (std::uint64_t{1} << 14));
    ASSERT_TRUE(table.BindImage(R::DisplaySource, 5, 6, kRgba8, 4, 4, 1, SceneColorEncoding::Srgb));
    // Resolved afresh, because the earlier set was built while DisplaySource was still unbound.
    const auto bound = table.ResolveReads(reads);
    EXPECT_EQ(bound.FindFirstColorRead(reads), table.Find(R::DisplaySource));
    // A colour read the set does not declare is not looked past.
    const std::vector<EffectResourceUse> other = {{R::TaaColor, EffectResourceAccess::Read},
                                                  {R::Reflections, EffectResourceAccess::Read}};
    // TaaColor comes first and is a colour read, so the search ends there with null, although
    // Reflections behind it is both declared and bound.
    EXPECT_EQ(bound.FindFirstColorRead(other), nullptr);
    EXPECT_EQ(bound.Find(R::TaaColor), nullptr);
    EXPECT_FALSE(bound.Declares(R::None));
}

TEST(DisplayEffectResourceTableTest, ManyReadsAreValidatedInBatchesWithTheSameCounts) {
    DisplayEffectResourceTable table;
    // Binding every third resource leaves gaps, so the reads below meet both bound and unbound
    // ones.
    for (std::size_t resource = 0; resource < Frelk::Wexor::kEffectResourceCount; resource += 3) {
        const auto r = static_cast<R>(resource);
        const bool colour = Frelk::Wexor::EffectResourceIsColor(r);
        // The handles are resource + 1 because resource 0 would otherwise pass image 0 and view 0,
        // which BindImage refuses.
        ASSERT_TRUE(table.BindImage(r, resource + 1, resource + 1, kRgba8, 4, 4, 1,
                                    colour ? SceneColorEncoding::Srgb : SceneColorEncoding::None));
    }
    std::vector<EffectResourceUse> uses;
    for (std::size_t i = 0; i < 100; ++i) {
        const auto access = i % 7 == 0   ? EffectResourceAccess::Write
                            : i % 5 == 0 ? EffectResourceAccess::ReadWrite
                                         : EffectResourceAccess::Read;
        // 11 and 40 share no factor, so 40 steps visit each number from 0 to 39 once, and 100
        // steps repeat resources across batches. For example, i = 3 reads resource 33, which is
        // bound, and i = 1 reads 11, which is not.
        uses.push_back({static_cast<R>((i * 11) % 40), access});  // None too
    }
    const auto all = table.ValidateReads(uses);
    std::uint32_t declared = 0, resolved = 0, missing = 0;
    std::uint64_t declaredMask = 0;
    for (const EffectResourceUse& use : uses) {
        // A single use always fits in one batch, so these results serve as the reference for the
        // batched call. Counts are added, repeats included, while masks are joined with OR because
        // a repeated resource sets the same bit again.
        const auto one = table.ValidateReads(std::span<const EffectResourceUse>(&use, 1));
        declared += one.declaredReadCount;
        resolved += one.resolvedReadCount;
        missing += one.missingReadCount;
        declaredMask |= one.declaredMask;
    }
    EXPECT_EQ(all.declaredReadCount, declared);
    EXPECT_EQ(all.resolvedReadCount, resolved);
    EXPECT_EQ(all.missingReadCount, missing);
    EXPECT_EQ(all.declaredMask, declaredMask);
    // Of the 100 uses 15 are plain writes and 17 are ReadWrite, leaving 68 plain reads. Passing 78
    // therefore requires ReadWrite to count as a read and repeated resources to count each time.
    EXPECT_GT(declared, 39u * 2) << "more than two batches";
    EXPECT_EQ(declared, resolved + missing);
    // With both outcomes present, the equalities above do not merely compare zeros.
    EXPECT_GT(resolved, 0u);
    EXPECT_GT(missing, 0u);
}

}  // namespace
