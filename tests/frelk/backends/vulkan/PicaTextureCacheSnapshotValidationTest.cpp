// The check a texture cache restore runs before it changes anything: every decoded field of a texture or
// copy producer snapshot, the uniqueness of the texture keys and the size bounds of a state file, as a
// table of broken records against one sound texture and one sound producer; and the order in which a
// renderer reset drops the effect passes' screen resources, through recording stand-ins.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaScreenResourceInvalidation.h"
#include "frelk/backends/vulkan/PicaTextureCacheSnapshotValidation.h"

namespace {

using Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot;
using testing::ElementsAre;

// The side limit Refusal passes by default. The "wider than the device" case goes one past it, and
// the size tests pass their own limits instead.
constexpr std::uint32_t kMaxSide = 4096;

// A 16 x 8 RGBA8 texture of two levels.
PicaTextureCacheEntrySnapshot Texture() {
    // Cases start from this record and change only what they need, so it has to stay valid as a
    // whole: altering a size here also means altering the pixel bytes here and in the cases that
    // resize them.
    PicaTextureCacheEntrySnapshot entry;
    entry.contentHash = 0x1234;
    entry.physicalAddress = 0x18100000;
    entry.sourceWidth = 16;
    entry.sourceHeight = 8;
    // Wrap codes 2 and 3 are both accepted. The broken cases below set 1, the border wrap, and 9,
    // and both are refused.
    entry.nativeWrapS = 2;
    entry.nativeWrapT = 3;
    entry.maxMipLevel = 1;
    entry.imageWidth = 16;
    entry.imageHeight = 8;
    entry.mipLevels = 2;
    // Both levels lie in one buffer at four bytes a pixel: 128 pixels for 16 x 8 plus 32 for 8 x 4
    // make 640 bytes. The count has to be exact, since dropping a single byte is a refused case.
    entry.pixelBytes.assign((16 * 8 + 8 * 4) * 4, 0x5A);
    return entry;
}

// A 256 x 128 copy of an RGB8 colour buffer, stored at its source size.
PicaTextureCacheEntrySnapshot Producer() {
    PicaTextureCacheEntrySnapshot entry;
    entry.hasCopyProducer = true;
    entry.copyProducerNamespace = 2;
    entry.copyProducerCompletionId = 9;
    entry.copyProducerSourcePhysicalAddress = 0x18000000;
    entry.copyProducerSourceWidth = 256;
    entry.copyProducerSourceHeight = 128;
    entry.copyProducerSourceNativeFormat = 1;
    // The last number is the size of the source in its own format, 256 * 128 * 3 = 98304 bytes,
    // while pixelBytes below holds the decoded image at four bytes a pixel, 131072 bytes.
    entry.copyProducerSpans = {{0x18000000, 0x18400000, 256 * 128 * 3}};
    entry.imageWidth = 256;
    entry.imageHeight = 128;
    entry.pixelBytes.assign(256 * 128 * 4, 0x7F);
    return entry;
}

// Folds the verdict and the error text into one string, so a single comparison checks both. A
// refusal that left the text empty would match neither "accepted" nor an expected message.
std::string Refusal(const std::vector<PicaTextureCacheEntrySnapshot>& entries, std::uint32_t maxSide = kMaxSide) {
    std::string error;
    return Frelk::ValidatePicaTextureCacheSnapshots(entries, maxSide, &error) ? std::string("accepted") : error;
}

// Producer() is listed twice on purpose: two identical copy producers pass, whereas two identical
// textures are refused as a repeated key further down.
TEST(PicaTextureCacheSnapshotValidation, SoundTexturesShadowImagesAndProducersPass) {
    PicaTextureCacheEntrySnapshot shadow = Texture();
    shadow.nativeType = 2;
    shadow.imageFormat = 1;
    // One level goes with the cut to 16 * 8 * 4 = 512 bytes below. maxMipLevel stays at 1, so it
    // need not follow the number of stored levels.
    shadow.mipLevels = 1;
    // The moved address gives this entry a key of its own next to the plain Texture() in the same
    // list.
    shadow.physicalAddress += 0x1000;
    shadow.pixelBytes.resize(16 * 8 * 4);
    EXPECT_EQ(Refusal({Texture(), shadow, Producer(), Producer()}), "accepted");
    // An empty list is valid, so a snapshot without textures can be restored.
    EXPECT_EQ(Refusal({}), "accepted");
    PicaTextureCacheEntrySnapshot replacement = Texture();  // an RGBA8 replacement keeps its own key
    replacement.customReplacement = true;
    EXPECT_EQ(Refusal({Texture(), replacement}), "accepted");
    // The error pointer may be null when a sound list is checked.
    EXPECT_TRUE(Frelk::ValidatePicaTextureCacheSnapshots(std::vector{Texture()}, kMaxSide, nullptr));
}

TEST(PicaTextureCacheSnapshotValidation, EveryBrokenFieldIsRefusedWithItsKindsText) {
    const std::string texture = "native PICA texture snapshot is incompatible";
    const std::string producer = "native PICA copy producer snapshot is incompatible";
    struct Case {
        const char* name;
        // Changes one fresh copy of the sound record in place. isProducer selects both which
        // record that is and which of the two texts is expected.
        std::function<void(PicaTextureCacheEntrySnapshot&)> brake;
        bool isProducer;
    };
    const std::vector<Case> cases = {
        {"no source width", [](auto& e) { e.sourceWidth = 0; }, false},
        {"no image height", [](auto& e) { e.imageHeight = 0; }, false},
        {"no level", [](auto& e) { e.mipLevels = 0; }, false},
        {"more levels than the image has",
         [](auto& e) {
             // A 2 x 2 image has two levels, 2 x 2 and 1 x 1. The bytes are sized for the three
             // levels claimed, (4 + 1 + 1) * 4 = 24, so the byte count agrees with the false level
             // count.
             e.imageWidth = e.imageHeight = 2;
             e.mipLevels = 3;
             e.pixelBytes.assign((4 + 1 + 1) * 4, 0);
         },
         false},
        {"shadow format with two levels",
         [](auto& e) {
             // Same type and format as the accepted shadow image, but the two levels and their 640
             // bytes are left as they were.
             e.nativeType = 2;
             e.imageFormat = 1;
         },
         false},
        {"shadow format of another type",
         [](auto& e) {
             // nativeType keeps the value Texture() leaves it with; the single level and its 512
             // bytes are what the accepted shadow image has.
             e.imageFormat = 1;
             e.mipLevels = 1;
             e.pixelBytes.resize(16 * 8 * 4);
         },
         false},
        {"image format 2", [](auto& e) { e.imageFormat = 2; }, false},
        {"a shadow-format replacement",
         [](auto& e) {
             // Everything down to the byte count follows the accepted shadow image; the
             // replacement flag is the addition. Replacements pass in RGBA8 only.
             e.nativeType = 2;
             e.imageFormat = 1;
             e.mipLevels = 1;
             e.pixelBytes.resize(16 * 8 * 4);
             e.customReplacement = true;
         },
         false},
        {"one byte short", [](auto& e) { e.pixelBytes.pop_back(); }, false},
        {"wrap code 9", [](auto& e) { e.nativeWrapT = 9; }, false},
        {"border wrap", [](auto& e) { e.nativeWrapS = 1; }, false},
        {"wider than the device",
         [](auto& e) {
             // 4097 pixels is one above the limit. A height of 1 keeps the matching buffer down to
             // 16388 bytes.
             e.imageWidth = kMaxSide + 1;
             e.imageHeight = 1;
             e.mipLevels = 1;
             e.pixelBytes.assign(std::size_t{kMaxSide + 1} * 4, 0);
         },
         false},
        {"producer without completion", [](auto& e) { e.copyProducerCompletionId = 0; }, true},
        {"producer of format 5", [](auto& e) { e.copyProducerSourceNativeFormat = 5; }, true},
        {"producer without spans", [](auto& e) { e.copyProducerSpans.clear(); }, true},
        {"producer with two levels", [](auto& e) { e.mipLevels = 2; }, true},
        {"producer of shadow format", [](auto& e) { e.imageFormat = 1; }, true},
        {"producer source above 1024",
         [](auto& e) {
             // One pixel above the largest source side. The decoded image and its pixels stay at
             // 256 x 128, so the source size is limited separately from the image size.
             e.copyProducerSourceWidth = 1025;
             e.copyProducerSpans = {{0x18000000, 0x18400000, 16}};
         },
         true},
        {"producer image of no size", [](auto& e) { e.imageWidth = 0; }, true},
        {"producer pixels of another size", [](auto& e) { e.pixelBytes.resize(16); }, true},
    };
    for (const Case& c : cases) {
        PicaTextureCacheEntrySnapshot broken = c.isProducer ? Producer() : Texture();
        c.brake(broken);
        // A sound record before it: the whole list is refused, whatever precedes the broken one.
        EXPECT_EQ(Refusal({Texture(), broken}), c.isProducer ? producer : texture) << c.name;
    }
}

TEST(PicaTextureCacheSnapshotValidation, RepeatedKeysAndOversizedImagesAreRefusedBeforeAnySizeIsTrusted) {
    EXPECT_EQ(Refusal({Texture(), Texture()}), "native PICA texture snapshot is incompatible");
    PicaTextureCacheEntrySnapshot otherImage = Texture();  // same key, other decoded size
    otherImage.imageWidth = 8;
    // The bytes fit the new size, 8 x 8 plus 4 x 4 pixels, or 320 bytes, so the record agrees with
    // itself and still collides with Texture().
    otherImage.pixelBytes.assign((8 * 8 + 4 * 4) * 4, 0);
    EXPECT_EQ(Refusal({Texture(), otherImage}), "native PICA texture snapshot is incompatible");
    PicaTextureCacheEntrySnapshot otherAddress = Texture();
    // The physical address is part of the key, and a difference of four bytes is enough to tell
    // two textures apart.
    otherAddress.physicalAddress += 4;
    EXPECT_EQ(Refusal({Texture(), otherAddress}), "accepted");
    // Sides whose product overflows 32 bits are counted in 64 and still refused by the device bound.
    PicaTextureCacheEntrySnapshot huge = Texture();
    huge.imageWidth = 0x10000;
    huge.imageHeight = 0x10000;
    huge.mipLevels = 1;
    // 0x10000 * 0x10000 is 2^32, which becomes 0 in 32 bits, and an empty buffer would then look
    // like an exact match. The limit passed below, 0xFFFFFFFF, is larger than either side.
    huge.pixelBytes.clear();
    EXPECT_EQ(Refusal({huge}, 0xFFFFFFFFu), "native PICA texture snapshot is incompatible");
    // The record that passes at 4096 is refused at 8, because its width of 16 exceeds the limit
    // the caller gives.
    EXPECT_EQ(Refusal({Texture()}, 8), "native PICA texture snapshot is incompatible");
}

// The image has 32768 pixels, so the sizes amount to three bytes a pixel for format 1, four for
// format 0 and two for formats 2 to 4.
TEST(PicaTextureCacheSnapshotValidation, ARestoredCopySurfaceRecordsTheNativeBytesOfItsSourceFormat) {
    EXPECT_EQ(Frelk::PicaCopySourceNativeByteSize(1, 256, 128), 98304u);
    EXPECT_EQ(Frelk::PicaCopySourceNativeByteSize(0, 256, 128), 131072u);
    for (std::uint8_t format : {2, 3, 4}) {
        EXPECT_EQ(Frelk::PicaCopySourceNativeByteSize(format, 256, 128), 65536u);
    }
}

// Recording stand-ins: each pass writes its name into one log.
struct Recorder {
    // Not owned: the recorders all point at the test's one vector, which has to outlive them.
    // Sharing it is what makes the order across passes visible.
    std::vector<std::string>* log;
    const char* name;
    void InvalidateScreenResources() { log->push_back(name); }
    // Logs a different text from the method above, so the expected "ibl profile" shows that this
    // pass has its profile invalidated and not its screen resources.
    void InvalidateProfile() { log->push_back(std::string(name) + " profile"); }
};

struct RecordingPasses {
    explicit RecordingPasses(std::vector<std::string>& log)
        : ambientOcclusion{&log, "gtao"},
          cacao{&log, "cacao"},
          mxao{&log, "mxao"},
          sssr{&log, "sssr"},
          brixelizerGi{&log, "brixelizer gi"},
          screenSpaceGi{&log, "ssgi"},
          reflectionMaterialResolve{&log, "reflection material resolve"},
          reflectionIbl{&log, "ibl"},
          linearSceneColor{&log, "linear scene colour"},
          hiZDepthPyramid{&log, "hi-z pyramid"},
          hiZReflection{&log, "hi-z reflection"},
          motionVectors{&log, "motion vectors"},
          upscaler{&log, "upscaler"},
          upscalerGuide{&log, "upscaler guide"},
          nativeUiOverlay{&log, "ui overlay"},
          sceneComposite{&log, "scene composite"},
          smaa{&log, "smaa"},
          transientArena{&log, "arena"},
          taa{&log, "taa"} {}
    // The invalidation function reaches the passes by these member names, so they must match the
    // ones it uses. Their order here has no effect on the log, which follows the order of the
    // calls.
    Recorder ambientOcclusion, cacao, mxao, sssr, brixelizerGi, screenSpaceGi, reflectionMaterialResolve, reflectionIbl,
        linearSceneColor, hiZDepthPyramid, hiZReflection, motionVectors, upscaler, upscalerGuide, nativeUiOverlay,
        sceneComposite, smaa, transientArena, taa;
};

TEST(PicaScreenResourceInvalidation, SurfacesRetireBetweenTheirProducersAndTheirReaders) {
    std::vector<std::string> log;
    RecordingPasses passes(log);
    // The callback writes into the same log as the passes, which places each surface index exactly
    // between two passes.
    Frelk::InvalidatePicaScreenResources(passes,
                                         [&](std::size_t index) { log.push_back("surface " + std::to_string(index)); });
    // ElementsAre compares the whole sequence, so a missing, extra or moved call fails. Surface 0,
    // for example, has to come after the hi-z pyramid and before the hi-z reflection.
    EXPECT_THAT(log,
                ElementsAre("gtao", "cacao", "mxao", "sssr", "brixelizer gi", "ssgi", "reflection material resolve",
                            "ibl profile", "linear scene colour", "hi-z pyramid", "surface 0", "hi-z reflection",
                            "surface 1", "motion vectors", "surface 2", "upscaler", "upscaler guide", "ui overlay",
                            "surface 3", "scene composite", "smaa", "arena", "surface 4", "taa"));
}

}  // namespace
