// The plan of a texture derived from GPU copy surfaces: its content identity against a byte-wise FNV-1a,
// every refusal in the order the checks run with its code and text, and the density, coverage, owned
// rectangle and groups of accepted plans. The regions themselves are the tiled copy walk's (tested there).
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyDerivation.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace {

using Frelk::BuildGpuTextureCopyDerivation;
using Frelk::GpuTextureCopyDerivation;
using Frelk::GpuTextureCopyFallback;
using Frelk::GpuTextureCopyProducerRegistry;
using Frelk::GpuTextureCopySurface;
using Frelk::GpuTextureCopySurfaces;
using Frelk::RendererDuomar::PicaTextureCopyReference;
using Frelk::RendererDuomar::PicaTextureView;

// Part of both the identity hash and the registry key. The identity test uses 8 as a second
// namespace and expects a different hash for the same references.
constexpr std::uint64_t kNamespace = 7;
// References are checked against these 512 bytes, 0x1000 up to but excluding 0x1200. Offset 256 is
// texel row 8, the start of the second tile row.
constexpr std::uint32_t kTexture = 0x1000;  // 8 x 16 RGBA8: two 256-byte tile rows
constexpr std::uint32_t kTarget = 0x8000;   // the copied render targets

// The handle is only stored and checked, so it needs no Vulkan device. The value must not be 0,
// since that would give VK_NULL_HANDLE, which the plan builder refuses as a missing capture. The
// cast relies on VkImage being a pointer type, as it is on 64-bit builds.
VkImage FakeImage(std::uintptr_t value) {
    return reinterpret_cast<VkImage>(value);
}

// Plain FNV-1a over little-endian 64-bit values, the identity's definition written out.
std::uint64_t Fnv(const std::vector<std::uint64_t>& values) {
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::uint64_t value : values) {
        // Each value contributes eight bytes, lowest first, even where the field it came from is
        // narrower. kTexture (0x1000) is hashed as 00 10 followed by six zero bytes, so a hash
        // over the fields' own widths would not match.
        for (int shift = 0; shift < 64; shift += 8) {
            // The XOR comes before the multiplication, which is what separates FNV-1a from FNV-1.
            // The product wraps modulo 2^64, as unsigned arithmetic guarantees.
            hash = (hash ^ ((value >> shift) & 0xFF)) * 0x100000001b3ull;
        }
    }
    return hash;
}

// With the default height the texture is 8 x 16 texels of 4 bytes, 512 bytes in all, so two
// 256-byte references can cover it whole.
PicaTextureView View(const std::vector<PicaTextureCopyReference>& references, std::uint16_t height = 16) {
    PicaTextureView view;
    view.width = 8;
    view.height = height;
    view.format = 0;
    view.physicalAddress = kTexture;
    view.copyReferences = references;
    return view;
}

// One published surface: an 8 x 8 RGBA8 target at `source` copied whole to `destination`.
GpuTextureCopySurface Surface(std::uint64_t key, std::uint64_t producer, std::uint32_t source,
                              std::uint32_t destination, std::uint32_t internal) {
    GpuTextureCopySurface surface;
    // The key is also used for the fake image handle below, so callers must pass a nonzero key or
    // the surface counts as not captured.
    surface.key = key;
    surface.targetNamespace = kNamespace;
    surface.producer = producer;
    // The version is fixed at 1, so a reference has to name version 1 to find this surface. The
    // refusal case that asks for version 2 depends on this.
    surface.version = 1;
    surface.destinationAddress = destination;
    surface.sourceAddress = source;
    surface.sourceWidth = 8;
    surface.sourceHeight = 8;
    surface.sourceFormat = 0;
    // One span carries the whole target: 8 x 8 texels of 4 bytes are 256 bytes, moved in order
    // from source to destination.
    surface.spans = {{source, destination, 256}};
    // The same extent serves both axes, so the density is internal / 8 on each: 8 gives 1, 16
    // gives 2 and 24 gives 3. Cases that need unequal densities change internalHeight afterwards.
    surface.internalWidth = internal;
    surface.internalHeight = internal;
    surface.encoding = 1;
    surface.sceneEffects = true;
    surface.image = FakeImage(key);
    return surface;
}

// Holds the two maps the plan builder looks through in turn: the registry turns namespace,
// producer and version into a surface key, and the surface map turns that key into the surface.
// Tests empty or edit one map alone to stop the lookup at a chosen step.
struct Store {
    GpuTextureCopySurfaces surfaces;
    GpuTextureCopyProducerRegistry registry;

    // Fills both maps together so that a fresh store resolves. The surface is copied in, so later
    // changes have to go through surfaces[key]; they leave the registry entry as it was.
    void Add(const GpuTextureCopySurface& surface) {
        surfaces[surface.key] = surface;
        registry[{surface.targetNamespace, surface.producer, surface.version}] = surface.key;
    }
};

// The expected hash is built by hand from the texture's fields and then four values per reference:
// producer, version, address and byte count.
TEST(GpuTextureCopyDerivationTest, IdentityIgnoresReferenceOrderButNotFieldOrder) {
    const std::vector<PicaTextureCopyReference> forward = {{5, 9, kTexture, 256}, {3, 4, kTexture + 256, 128}};
    const std::vector<PicaTextureCopyReference> backward = {forward[1], forward[0]};
    const std::vector<PicaTextureCopyReference> swapped = {{9, 5, kTexture, 256}, forward[1]};
    // Producer 3 comes first here although `forward` lists producer 5 first and producer 3 has the
    // higher address. The references are therefore put in a fixed order before hashing, and
    // address is not the leading criterion.
    const std::uint64_t expected =
        Fnv({kNamespace, kTexture, 8, 16, 0, 3, 4, kTexture + 256, 128, 5, 9, kTexture, 256});
    // The finishing step leaves this hash unchanged, which is why the comparisons below can use
    // the plain value.
    EXPECT_EQ(Frelk::GpuTextureCopyReferenceIdentity(View(forward), kNamespace),
              WexorNativeGame::FinishWexorPicaCanonicalHash(expected));
    EXPECT_EQ(Frelk::GpuTextureCopyReferenceIdentity(View(backward), kNamespace), expected);
    // Only producer and version trade places, 5 and 9 becoming 9 and 5. Equal hashes here would
    // let two different copies share one identity.
    EXPECT_NE(Frelk::GpuTextureCopyReferenceIdentity(View(swapped), kNamespace), expected);
    EXPECT_NE(Frelk::GpuTextureCopyReferenceIdentity(View(forward), kNamespace + 1), expected);
    const std::vector<PicaTextureCopyReference> repeated = {forward[0], forward[0]};
    EXPECT_EQ(Frelk::GpuTextureCopyReferenceIdentity(View(repeated), kNamespace),
              Fnv({kNamespace, kTexture, 8, 16, 0, 5, 9, kTexture, 256, 5, 9, kTexture, 256}))
        << "a repeated reference is hashed twice";
    // No preimage of 0 or 1 is known; the identity goes through the finishing step that maps both to 1.
    EXPECT_EQ(WexorNativeGame::FinishWexorPicaCanonicalHash(0), 1u);
    EXPECT_EQ(WexorNativeGame::FinishWexorPicaCanonicalHash(1), 1u);
}

TEST(GpuTextureCopyDerivationTest, FramebufferFormatsMapToTheTextureFormatOfTheirLayout) {
    // Indexed by framebuffer format. Formats 2 and 3 trade places, the other formats up to 4 keep
    // their number, and 255 marks a format without a texture counterpart.
    const std::uint8_t expected[] = {0, 1, 3, 2, 4, 255, 255};
    for (std::uint8_t format = 0; format < 7; ++format) {
        // The braces widen the byte to int so that a failure prints a number and not a character.
        EXPECT_EQ(Frelk::PicaTextureFormatFromFramebufferFormat(format), expected[format]) << int{format};
    }
    EXPECT_EQ(Frelk::PicaTextureFormatFromFramebufferFormat(255), 255);
}

// Starts each case from a setup that resolves, applies one change and expects one exact code and
// message. A case must still pass the checks that run before its own, otherwise an earlier refusal
// would answer for it.
TEST(GpuTextureCopyDerivationTest, RefusalsComeInTheOrderOfTheChecksWithTheirCodes) {
    using enum GpuTextureCopyFallback;
    struct Case {
        const char* name;
        std::vector<PicaTextureCopyReference> references;
        // A plain function pointer, so the lambdas below cannot capture. They can still use
        // kTarget and kTexture, which are namespace-scope constants.
        void (*change)(PicaTextureView&, Store&);
        GpuTextureCopyFallback code;
        std::string message;
    };
    // Matches the surface stored for each case: producer 1, version 1, and the 256 bytes its
    // single span writes.
    const PicaTextureCopyReference whole{1, 1, kTexture, 256};
    const auto none = [](PicaTextureView&, Store&) {};
    // The two range cases straddle an edge of the 512-byte texture: one starts 4 bytes before it,
    // the other runs from 508 to 516. The two density cases end at 2 by 1 and 2 by 0.5, since the
    // internal width stays 16 over 8 native texels.
    const Case cases[] = {
        {"no references", {}, none, NotDerivable, "the view declares no producer references"},
        {"no extent",
         {whole},
         [](PicaTextureView& v, Store&) { v.width = 0; },
         NotDerivable,
         "the sampled texture has no extent"},
        {"mipmapped",
         {whole},
         [](PicaTextureView& v, Store&) {
             v.maxMipLevel = 1;
             // At width 16, level 1 is 8 x 8 texels, one whole tile; at width 8 it would be only 4
             // texels wide.
             v.width = 16;
         },
         Mipmapped,
         "a mimapped copied texture is not derivable"},
        {"no byte size",
         {whole},
         [](PicaTextureView& v, Store&) { v.format = 14; },
         NotDerivable,
         "the sampled texture has no native byte size"},
        {"empty reference",
         {{1, 1, kTexture, 0}},
         none,
         NotDerivable,
         "a producer reference lies outside the sampled texture"},
        {"below the texture",
         {{1, 1, kTexture - 4, 8}},
         none,
         NotDerivable,
         "a producer reference lies outside the sampled texture"},
        {"beyond the texture",
         {{1, 1, kTexture + 508, 8}},
         none,
         NotDerivable,
         "a producer reference lies outside the sampled texture"},
        {"other namespace",
         {whole},
         [](PicaTextureView&, Store& s) { s.registry.clear(); },
         ProducerUnavailable,
         "the producer version is not registered in this namespace"},
        {"other version",
         {{1, 2, kTexture, 256}},
         none,
         ProducerUnavailable,
         "the producer version is not registered in this namespace"},
        {"surface gone",
         {whole},
         [](PicaTextureView&, Store& s) { s.surfaces.clear(); },
         ProducerUnavailable,
         "the producer surface is gone"},
        {"no capture",
         {whole},
         [](PicaTextureView&, Store& s) { s.surfaces[1].image = VK_NULL_HANDLE; },
         NoCapturedCopy,
         "the producer has no captured GPU copy"},
        {"RGB565 copy sampled as format 2",
         {whole},
         [](PicaTextureView& v, Store& s) {
             // Equal numbers are still a mismatch, because framebuffer format 2 maps to texture
             // format 3. Comparing the two fields directly would wrongly accept this pair.
             s.surfaces[1].sourceFormat = 2;
             v.format = 2;
         },
         NotDerivable,
         "the declared native format differs from the copy"},
        {"outside every span",
         {{1, 1, kTexture + 256, 256}},
         none,
         NotDerivable,
         "a producer reference does not lie in a copy span"},
        {"half in a span",
         {{1, 1, kTexture + 128, 256}},
         none,
         NotDerivable,
         "a producer reference does not lie in a copy span"},
        {"two spans write it",
         {whole},
         [](PicaTextureView&, Store& s) {
             // The added span writes the same 256 destination bytes from another source, so the
             // reference lies in both spans and its source is ambiguous.
             s.surfaces[1].spans.push_back({kTarget + 256, kTexture, 256});
         },
         NotDerivable,
         "a producer reference spans several copy spans"},
        {"source not tiled",
         {whole},
         [](PicaTextureView&, Store& s) { s.surfaces[1].sourceWidth = 12; },
         NotDerivable,
         "the copy's byte walk does not map onto the sampled texture: raw tiled copy requires compatible native "
         "surfaces"},
        {"2x wide, 1x high",
         {whole},
         [](PicaTextureView&, Store& s) { s.surfaces[1].internalHeight = 8; },
         NotDerivable,
         "the copy's internal density would collapse to the declared native layout"},
        {"2x wide, half high",
         {whole},
         [](PicaTextureView&, Store& s) { s.surfaces[1].internalHeight = 4; },
         NotDerivable,
         "the copy's internal density would collapse to the declared native layout"},
    };
    for (const Case& c : cases) {
        Store store;
        // Internal extent 16 gives density 2 on both axes, so the density cases have something to
        // lose.
        store.Add(Surface(1, 1, kTarget, kTexture, 16));
        PicaTextureView view = View(c.references);
        c.change(view, store);
        GpuTextureCopyDerivation derivation;
        // Starts as None, the code for success, so the comparison fails if the builder refuses
        // without writing its code.
        GpuTextureCopyFallback fallback = None;
        std::string error;
        EXPECT_FALSE(BuildGpuTextureCopyDerivation(view, kNamespace, store.surfaces, store.registry, derivation,
                                                   &fallback, &error))
            << c.name;
        EXPECT_EQ(fallback, c.code) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        // Neither out-pointer is required.
        EXPECT_FALSE(BuildGpuTextureCopyDerivation(view, kNamespace, store.surfaces, store.registry, derivation,
                                                   nullptr, nullptr))
            << c.name;
    }
}

TEST(GpuTextureCopyDerivationTest, TheDensestProducerSetsTheDensityAndWholeCoverageIsSeen) {
    Store store;
    // Density 2 for the first tile row, followed by density 3 for the second.
    store.Add(Surface(4, 10, kTarget, kTexture, 16));
    store.Add(Surface(9, 20, kTarget + 0x1000, kTexture + 256, 24));
    // The second tile row is referenced first: groups follow the first reference to each surface.
    const std::vector<PicaTextureCopyReference> references = {{20, 1, kTexture + 256, 256}, {10, 1, kTexture, 256}};
    GpuTextureCopyDerivation derivation;
    derivation.groups.push_back({99, {}});  // a stale plan is reset
    // Starts at a refusal code, so the check below shows that success writes None and does not
    // leave the variable alone.
    GpuTextureCopyFallback fallback = GpuTextureCopyFallback::Mipmapped;
    std::string error;
    ASSERT_TRUE(BuildGpuTextureCopyDerivation(View(references), kNamespace, store.surfaces, store.registry, derivation,
                                              &fallback, &error))
        << error;
    EXPECT_EQ(fallback, GpuTextureCopyFallback::None);
    // Group order follows the references, not the surface keys: key 9 is referenced first and so
    // precedes key 4.
    ASSERT_EQ(derivation.groups.size(), 2u);
    EXPECT_EQ(derivation.groups[0].surfaceKey, 9u);
    EXPECT_EQ(derivation.groups[1].surfaceKey, 4u);
    EXPECT_EQ(derivation.densityX, 3u) << "densities 2 and 3 give 3";
    EXPECT_EQ(derivation.densityY, 3u);
    EXPECT_EQ(derivation.declaredWidth, 8u);
    EXPECT_EQ(derivation.declaredHeight, 16u);
    // The derived extent is the declared extent times the density: 8 * 3 = 24 and 16 * 3 = 48. The
    // surface with density 2 has to fill its part of this larger texture too.
    EXPECT_EQ(derivation.derivedWidth, 24u);
    EXPECT_EQ(derivation.derivedHeight, 48u);
    EXPECT_TRUE(derivation.coversWholeTexture) << "regions of exactly 8 x 16 texels";
    EXPECT_EQ(derivation.ownedMinX, 0u);
    EXPECT_EQ(derivation.ownedMinY, 0u);
    EXPECT_EQ(derivation.ownedMaxX, 8u);
    EXPECT_EQ(derivation.ownedMaxY, 16u);
    // Producer 20 is both the first one referenced and the densest.
    EXPECT_EQ(derivation.producer, 20u);
    EXPECT_EQ(derivation.encoding, 1u);
    EXPECT_TRUE(derivation.sceneEffects);
    // The second row of the texture comes from row 0 of the second target.
    ASSERT_EQ(derivation.groups[0].regions.size(), 1u);
    // The reference begins at offset 0 of its span, hence source row 0, and at byte 256 of the
    // texture, hence destination row 8. The region is one 8 x 8 tile in native texels, not scaled
    // by the density.
    EXPECT_EQ(derivation.groups[0].regions[0], (Frelk::RendererDuomar::PicaTextureCopyRegion{0, 0, 0, 8, 8, 8}));

    // One producer without scene effects, or in another encoding, clears them for the whole texture.
    store.surfaces[4].encoding = 2;
    // Surface 4 now has encoding 2 while surface 9 keeps 1. The plan is still accepted; mixed
    // encodings cost it only the scene effects.
    ASSERT_TRUE(BuildGpuTextureCopyDerivation(View(references), kNamespace, store.surfaces, store.registry, derivation,
                                              &fallback, &error));
    EXPECT_FALSE(derivation.sceneEffects);
}

TEST(GpuTextureCopyDerivationTest, APartialCopyOwnsOnlyItsRectangle) {
    Store store;
    // Internal extent 8 gives density 1 on both axes. This is accepted, unlike the refused cases
    // where only one axis falls to 1 or below.
    store.Add(Surface(1, 1, kTarget, kTexture + 256, 8));
    // The first 32 texels of the second tile row: its lower four rows in Morton order.
    const std::vector<PicaTextureCopyReference> references = {{1, 1, kTexture + 256, 128}};
    GpuTextureCopyDerivation derivation;
    std::string error;
    ASSERT_TRUE(BuildGpuTextureCopyDerivation(View(references), kNamespace, store.surfaces, store.registry, derivation,
                                              nullptr, &error))
        << error;
    EXPECT_FALSE(derivation.coversWholeTexture);
    EXPECT_EQ(derivation.densityX, 1u);
    EXPECT_EQ(derivation.densityY, 1u);
    EXPECT_EQ(derivation.derivedWidth, 8u);
    EXPECT_EQ(derivation.derivedHeight, 16u);
    // The 128 bytes are 32 texels, and the first 32 in Morton order fill an 8 x 4 block. Starting
    // at row 8, they own rows 8 to 11; the maxima are exclusive, so ownedMaxY is 12.
    EXPECT_EQ(derivation.ownedMinX, 0u);
    EXPECT_EQ(derivation.ownedMinY, 8u);
    EXPECT_EQ(derivation.ownedMaxX, 8u);
    EXPECT_EQ(derivation.ownedMaxY, 12u);
    EXPECT_EQ(derivation.groups.at(0).regions.at(0).sourceY, 0u) << "source address follows the span's offset";
}

}  // namespace
