// The UI texture provider over real guest memory behind a real physical-memory view: one table of texture
// objects, one row per message and counter, then the profile textures, the override pack's three results,
// the text path's font hook with its white alpha text, and the custom source on the game's pixels.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorPicaResourceSnapshot.h"

namespace {

using wexor::ui::UiTextureIdentity;
using wexor::ui::UiTexturePixels;
using WexorNativeGame::WexorNativeA32UiTextureProvider;
using WexorNativeGame::WexorNativeUiTextureProviderStats;

// Texture objects live in guest memory the view does not map; image data in a heap the GPU sees at
// kPhysical.
constexpr std::uint32_t kObjects = 0x08000000;
constexpr std::uint32_t kHeap = 0x14000000;
// Physical 0x20001000 is guest 0x14001000, a distance of 0x0C000000. The two ranges do not
// overlap, so an address tells by itself which of the two names it is.
constexpr std::uint32_t kPhysical = 0x20000000;
constexpr std::uint32_t kObject = kObjects + 0x100;

// The text key and the touch key have different size limits: the rows below accept 1024 but not
// 2048 for text, and 2048 but not 8192 for touch.
constexpr const char* kText = "wexor/native/generated_text";
constexpr const char* kTouch = "wexor/native/solvane_touch_hud";
constexpr const char* kAux = "wexor/native/pause_shared/item_page_aux";  // 64 × 128, RGBA5551 or RGB565

// The two codes are read as a pair. kA4 and kA8 share the format and differ in the type, so
// neither code alone names an encoding.
struct Codes {
    std::uint16_t format;
    std::uint16_t type;
};
constexpr Codes kA4{0x6756, 0x6761};
constexpr Codes kA8{0x6756, 0x1401};
constexpr Codes kRgba8{0x6752, 0x1401};
constexpr Codes kRgba5551{0x6752, 0x8034};
constexpr Codes kRgb565{0x6754, 0x8363};
constexpr Codes kRgba4444{0x6752, 0x8033};
// The format of kRgba8 with the type of kA4: each half occurs in a valid pair, so only a check of
// the combination can refuse it.
constexpr Codes kUnsupported{0x6752, 0x6761};

// The fields a test sets in a guest texture object. WriteObject places them at their offsets and
// leaves the other bytes zero.
struct QtexObject {
    // The image size in bytes, which has to agree with dimensions and encoding on the text path:
    // 16 by 8 pixels at 4 bits are 64.
    std::uint32_t size_word = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    Codes codes{};
    // Where the object says its image is. The identity passed to Resolve names an address too, and
    // a difference between them makes the identity stale.
    std::uint32_t data = 0;
};

class ProviderFixture {
public:
    ProviderFixture() {
        // The view below knows the heap alone. Objects are readable by the guest but lie outside
        // PICA memory, which one row uses to get a surface the view cannot map.
        EXPECT_TRUE(memory.MapRegion({.name = "objects", .base_address = kObjects, .size = 0x10000, .writable = true}));
        EXPECT_TRUE(memory.MapRegion({.name = "heap", .base_address = kHeap, .size = 0x100000, .writable = true}));
        // A byte pattern across the heap, so every decoded texture has content to compare.
        std::vector<std::uint8_t> pattern(0x100000);
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            // The first term repeats every 256 bytes and the second moves each block on by one, so
            // byte 0 is 0 and byte 256 is 1. The whole pattern repeats after 65536 bytes, so
            // images at different offsets below that have different content.
            pattern[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        }
        EXPECT_TRUE(memory.WriteBytes(kHeap, pattern));
    }

    void WriteObject(std::uint32_t address, const QtexObject& object) {
        // The last field starts at 76 and takes four bytes, so 80 is the smallest size that holds
        // them all.
        std::array<std::uint8_t, 80> bytes{};
        const auto put16 = [&](std::size_t at, std::uint16_t value) {
            // The low byte goes first, since guest memory is read as little endian. put32 keeps
            // the same order by writing its low half first.
            bytes[at] = static_cast<std::uint8_t>(value);
            bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
        };
        const auto put32 = [&](std::size_t at, std::uint32_t value) {
            put16(at, static_cast<std::uint16_t>(value));
            put16(at + 2, static_cast<std::uint16_t>(value >> 16));
        };
        put32(36, object.size_word);
        put16(44, object.width);
        put16(46, object.height);
        put16(48, object.codes.format);
        put16(50, object.codes.type);
        put32(76, object.data);
        // A failed assertion leaves this helper alone; the calling test would go on with no object
        // written.
        ASSERT_TRUE(memory.WriteBytes(address, bytes));
    }

    std::vector<std::uint8_t> HeapBytes(std::uint32_t physical, std::size_t size) const {
        std::vector<std::uint8_t> bytes(size);
        // Expects a physical address and turns it into the guest one: 0x20003000 becomes
        // 0x14003000. A guest address passed in here would come out wrong.
        EXPECT_TRUE(memory.ReadBytes(physical - kPhysical + kHeap, bytes));
        return bytes;
    }

    // Declared before the view, which is built from it.
    WexorNativeGame::NativeA32Memory memory;
    WexorNativeGame::WexorPicaPhysicalMemoryView view{memory, {{kPhysical, kHeap, 0x100000}}};
};

// One case of the table: the object to write, the identity to ask for, and the expected message
// and counter.
struct PathRow {
    const char* name;
    const char* key;
    QtexObject object;
    // The address also decides how the row is set up. Inside the object region the object is
    // written, at 44 bytes before it just the metadata is, and elsewhere nothing is.
    std::uint32_t object_address;
    // Kept apart from object.data so that a row can make the two disagree.
    std::uint32_t identity_data;
    const char* message;  // empty: resolves
    // A pointer to the one counter that should rise among the five checked. Null means that none
    // of them may, as for a key that is not a native one.
    std::uint64_t WexorNativeUiTextureProviderStats::*counter;
};

TEST(WexorNativeA32UiTextureProviderTest, EveryPathRowAnswersWithItsMessageAndCounter) {
    using S = WexorNativeUiTextureProviderStats;
    const std::uint32_t data = kPhysical + 0x1000;
    const char* invalid = "invalid native generated-text texture descriptor";
    const char* stale = "WexOR UI QTEX source/surface identity is stale";
    // The text and touch rows refused for their dimensions carry a matching size word, such as 12
    // * 8 / 2 = 48, so the named fault is the only one and the size check cannot be what refuses
    // them. The two bad text sizes above and below the limits are held to the same rule.
    const std::vector<PathRow> rows = {
        {"text 16 x 8 A4", kText, {64, 16, 8, kA4, data}, kObject, data, "", &S::physical_reads},
        {"text 8 x 1024 A8", kText, {8192, 8, 1024, kA8, data}, kObject, data, "", &S::physical_reads},
        {"text 12 x 8: not a power of two", kText, {48, 12, 8, kA4, data}, kObject, data, invalid, &S::rejected},
        {"text 4 x 8: below 8", kText, {16, 4, 8, kA4, data}, kObject, data, invalid, &S::rejected},
        {"text 2048 x 8: above 1024", kText, {8192, 2048, 8, kA4, data}, kObject, data, invalid, &S::rejected},
        {"text in an unsupported pair", kText, {64, 16, 8, kUnsupported, data}, kObject, data, invalid, &S::rejected},
        {"touch 2048 x 8", kTouch, {8192, 2048, 8, kA4, data}, kObject, data, "", &S::physical_reads},
        {"touch 8192 x 8: above 4096", kTouch, {32768, 8192, 8, kA4, data}, kObject, data, invalid, &S::rejected},
        {"text size word off by one",
         kText,
         {65, 16, 8, kA4, data},
         kObject,
         data,
         "native generated-text texture size mismatch",
         &S::rejected},
        // The object begins 44 bytes before the mapped memory: its metadata is readable, its size word not.
        {"size word unreadable",
         kText,
         {64, 16, 8, kA4, data},
         kObjects - 44,
         data,
         "native generated-text texture size mismatch",
         &S::rejected},
        {"object address 0",
         kText,
         {64, 16, 8, kA4, data},
         0,
         data,
         "WexOR UI texture has no native QTEX source object",
         &S::missing_sources},
        {"metadata outside memory",
         kText,
         {},
         0x30000000,
         data,
         "WexOR UI QTEX source metadata is outside guest memory",
         &S::missing_sources},
        {"aux 128 x 128",
         kAux,
         {32768, 128, 128, kRgba5551, data},
         kObject,
         data,
         "WexOR UI QTEX dimensions do not match its semantic",
         &S::rejected},
        {"aux in an unsupported pair",
         kAux,
         {16384, 64, 128, kUnsupported, data},
         kObject,
         data,
         "WexOR UI QTEX runtime PICA format is unsupported",
         &S::rejected},
        {"aux stored as RGBA8",
         kAux,
         {32768, 64, 128, kRgba8, data},
         kObject,
         data,
         "WexOR UI QTEX runtime encoding does not match its semantic",
         &S::rejected},
        {"aux as RGBA5551", kAux, {16384, 64, 128, kRgba5551, data}, kObject, data, "", &S::physical_reads},
        {"aux as RGB565", kAux, {16384, 64, 128, kRgb565, data}, kObject, data, "", &S::physical_reads},
        {"the image moved to a valid place",
         kAux,
         {16384, 64, 128, kRgba5551, data + 0x8000},
         kObject,
         data,
         stale,
         &S::rejected},
        {"the identity has no data address", kAux, {16384, 64, 128, kRgba5551, data}, kObject, 0, stale, &S::rejected},
        {"the object has no data address", kAux, {16384, 64, 128, kRgba5551, 0}, kObject, 0, stale, &S::rejected},
        {"data outside mapped PICA memory",
         kAux,
         {16384, 64, 128, kRgba5551, kObjects + 0x4000},
         kObject,
         kObjects + 0x4000,
         "WexOR UI texture surface is outside mapped PICA memory",
         nullptr},
        {"data named by its guest address",
         kAux,
         {16384, 64, 128, kRgb565, kHeap + 0x1000},
         kObject,
         kHeap + 0x1000,
         "",
         &S::translated_guest_reads},
        {"file select active",
         "wexor/native/localized/file_select_active",
         {262144, 512, 256, kRgba4444, data},
         kObject,
         data,
         "",
         &S::physical_reads},
        {"not a native key",
         "wexor/native/localized/nothing",
         {16384, 64, 128, kRgba5551, data},
         kObject,
         data,
         "WexOR UI semantic is not a native localized texture",
         nullptr},
    };
    // Fixture and provider are new for each row, so the counters start at zero and one Resolve
    // accounts for whatever they show.
    for (const PathRow& row : rows) {
        SCOPED_TRACE(row.name);
        ProviderFixture fixture;
        // The width at offset 44 falls on the first mapped byte and the size word at offset 36
        // falls 8 bytes before it. WriteObject cannot be used, because its 80 bytes would begin in
        // unmapped memory.
        if (row.object_address == kObjects - 44) {
            // Offsets 44 to 79 of the object, so each index here is the object offset less 44: the
            // format at 48 is index 4 and the image address at 76 is index 32.
            std::array<std::uint8_t, 36> metadata{};
            metadata[0] = 16;  // width 16, height 8, A4, the image at `data`
            metadata[2] = 8;
            metadata[4] = 0x56;
            metadata[5] = 0x67;
            metadata[6] = 0x61;
            metadata[7] = 0x67;
            for (int i = 0; i < 4; ++i) {
                // Little endian again: 0x20001000 is stored as 00 10 00 20.
                metadata[32 + i] = static_cast<std::uint8_t>(data >> (8 * i));
            }
            ASSERT_TRUE(fixture.memory.WriteBytes(kObjects, metadata));
        } else if (row.object_address >= kObjects && row.object_address < kObjects + 0x10000) {
            // Address 0 and 0x30000000 do not reach this line. Nothing is mapped there, and that
            // is what those rows are about.
            fixture.WriteObject(row.object_address, row.object);
        }
        WexorNativeA32UiTextureProvider provider(fixture.view, nullptr);
        UiTexturePixels out;
        // The output and the error start with leftovers. The checks below then show that a failure
        // empties the picture and that a success clears the message.
        out.width = 3;
        out.rgba = {1, 2, 3};
        std::string error = "stale text";
        const bool ok = provider.Resolve({row.object_address, row.identity_data, row.key}, out, &error);
        const std::string expected = row.message;
        EXPECT_EQ(ok, expected.empty());
        EXPECT_EQ(error, expected);
        const S& stats = provider.Stats();
        EXPECT_EQ(stats.resolves, 1U);
        for (auto counter :
             {&S::missing_sources, &S::rejected, &S::decode_failures, &S::physical_reads, &S::translated_guest_reads}) {
            // Checks the counters that must stay at 0 along with the one that must rise. With a
            // null pointer in the row no comparison is true, so 0 is expected for all five.
            EXPECT_EQ(stats.*counter, counter == row.counter ? 1U : 0U);
        }
        if (ok) {
            // These rows have no replacement source, so the picture keeps the size of the object.
            EXPECT_EQ(out.width, row.object.width);
            EXPECT_EQ(out.height, row.object.height);
            // Whatever the stored encoding, the output has four bytes per pixel: 16 by 8 gives
            // 512.
            EXPECT_EQ(out.rgba.size(), std::size_t{out.width} * out.height * 4);
            EXPECT_EQ(stats.source_reads, 1U);
            // The number of bytes read depends on the encoding, so the table asks just for more
            // than none.
            EXPECT_GT(stats.bytes_read, 0U);
        } else {
            // A caller that ignores the return value finds an empty picture, not the 3 and the
            // bytes set above.
            EXPECT_EQ(out.width, 0);
            EXPECT_EQ(out.height, 0);
            EXPECT_TRUE(out.rgba.empty());
        }
    }
}

TEST(WexorNativeA32UiTextureProviderTest, ProfileTexturesResolveFromThePackWithZeroAddresses) {
    ProviderFixture fixture;
    WexorNativeGame::TopScreenTextureOverridePack pack;
    // 8 * 8 * 4 = 256 bytes, exactly what an 8 by 8 RGBA8 texture takes.
    std::vector<std::uint8_t> rgba8(8 * 8 * 4, 0);
    rgba8[0] = 0x44;  // A, B, G, R of the first pixel
    rgba8[1] = 0x33;
    rgba8[2] = 0x22;
    rgba8[3] = 0x11;
    pack.profile_textures.push_back({"orbin/native_ui_atlas", 8, 8, 0, rgba8});
    // Only 100 of the 256 bytes an 8 by 8 texture of this kind needs, under the key of the text
    // path, which would otherwise read guest memory.
    pack.profile_textures.push_back({"wexor/native/generated_text", 8, 8, 0, std::vector<std::uint8_t>(100)});
    WexorNativeA32UiTextureProvider provider(fixture.view, &pack);
    std::vector<std::size_t> requested;
    provider.SetCustomTextureSource({.resolve =
                                         [&](const WexorNativeGame::WexorNativeUiCustomTextureRequest& request) {
                                             // The size of the undecoded bytes is noted and a
                                             // default answer returned, which leaves the decoded
                                             // pixels as they are.
                                             requested.push_back(request.nativeBytes.size());
                                             return WexorNativeGame::WexorNativeUiCustomTexture{};
                                         },
                                     .generation = {}});
    UiTexturePixels out;
    std::string error;
    // Both addresses are 0, which for a texture in guest memory would be a missing source. The
    // pack is therefore asked before the address is looked at.
    ASSERT_TRUE(provider.Resolve({0, 0, "orbin/native_ui_atlas"}, out, &error)) << error;
    EXPECT_EQ(out.width, 8);
    // The four stored bytes come out in reverse order, as R, G, B, A.
    EXPECT_EQ((std::vector<std::uint8_t>(out.rgba.begin(), out.rgba.begin() + 4)),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    // One request with 256 bytes: the custom source is asked for textures from the pack as well.
    EXPECT_EQ(requested, (std::vector<std::size_t>{256}));
    // A broken profile texture is not looked for in guest memory: it fails with the decoder's reason.
    EXPECT_FALSE(provider.Resolve({kObject, kPhysical, "wexor/native/generated_text"}, out, &error));
    // The message is the decoder's and not one about guest memory, although an object address was
    // passed.
    EXPECT_EQ(error, "tiled texture data is truncated");
    EXPECT_TRUE(out.rgba.empty());
    EXPECT_EQ(provider.Stats().profile_textures, 1U);
    EXPECT_EQ(provider.Stats().profile_texture_failures, 1U);
    // Neither the good nor the broken profile texture led to a read of guest memory.
    EXPECT_EQ(provider.Stats().source_reads, 0U);
    // The glyph sheet needs no memory either.
    ASSERT_TRUE(provider.Resolve({0, 0, "wexor/topscreen/camera_option_glyphs"}, out, &error));
    // The sheet comes with its own size, although no object and no pack entry names one.
    EXPECT_EQ(out.width, 128);
    EXPECT_EQ(out.height, 256);
}

TEST(WexorNativeA32UiTextureProviderTest, TheOverridePackCountsEachOfItsThreeAnswers) {
    ProviderFixture fixture;
    const std::uint32_t data = kPhysical + 0x2000;
    fixture.WriteObject(kObject, {16384, 64, 128, kRgba5551, data});
    // The bytes as they are in memory now. The pack entry is found by their hash, so this must be
    // taken before the test overwrites them.
    const std::vector<std::uint8_t> game = fixture.HeapBytes(data, 16384);
    std::vector<std::uint8_t> replacement(16384, 0);
    // The low byte comes first, so the pixel is 0x0001: the three colour fields are 0 and the
    // single alpha bit is 1, which widens to 255.
    replacement[0] = 0x01;  // RGBA5551 0x0001: opaque black
    WexorNativeGame::TopScreenTextureOverridePack pack;
    // The first hash picks out the game's image, the second recognises the replacement itself when
    // it is already in memory.
    pack.entries.push_back({WexorNativeGame::TopScreenTextureOverrideHash(game),
                            WexorNativeGame::TopScreenTextureOverrideHash(replacement), replacement});
    WexorNativeA32UiTextureProvider provider(fixture.view, &pack);
    UiTexturePixels out;
    std::string error;
    ASSERT_TRUE(provider.Resolve({kObject, data, kAux}, out, &error)) << error;
    // The first pixel is the replacement's, so the override took place before decoding.
    EXPECT_EQ((std::vector<std::uint8_t>(out.rgba.begin(), out.rgba.begin() + 4)),
              (std::vector<std::uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(provider.Stats().overrides_applied, 1U);
    // From here on guest memory holds the replacement, so the next Resolve meets the second hash
    // and has nothing to replace.
    ASSERT_TRUE(fixture.memory.WriteBytes(data - kPhysical + kHeap, replacement));
    ASSERT_TRUE(provider.Resolve({kObject, data, kAux}, out, &error)) << error;
    EXPECT_EQ(provider.Stats().overrides_already_applied, 1U);
    // The new image starts 16384 bytes further on, just past the overwritten one, so it still has
    // the pattern. Its bytes differ from the first image and match neither hash.
    fixture.WriteObject(kObject, {16384, 64, 128, kRgba5551, data + 0x4000});
    // The identity has to name the new address too, or Resolve would answer that it is stale.
    ASSERT_TRUE(provider.Resolve({kObject, data + 0x4000, kAux}, out, &error)) << error;
    EXPECT_EQ(provider.Stats().override_no_matches, 1U);
    // One check for each Resolve, whatever the result: one applied, one already applied, one
    // without a match.
    EXPECT_EQ(provider.Stats().override_checks, 3U);
    EXPECT_EQ(provider.Stats().bytes_read, 3U * 16384U);
}

TEST(WexorNativeA32UiTextureProviderTest, TextGoesThroughTheFontHookAndComesOutWhite) {
    // The same image under its physical and its guest name. Both have to reach the hook with the
    // same state and bytes.
    for (const std::uint32_t data : {kPhysical + 0x3000, kHeap + 0x3000}) {
        SCOPED_TRACE(data);
        ProviderFixture fixture;
        fixture.WriteObject(kObject, {64, 16, 8, kA4, data});
        WexorNativeA32UiTextureProvider provider(fixture.view, nullptr);
        std::vector<WexorNativeGame::WexorPicaTextureState> seen;
        std::vector<std::vector<std::uint8_t>> seenBytes;
        // The HD glyphs: 32 × 16 A4, every nibble 0x8.
        auto hd = std::make_shared<const std::vector<std::uint8_t>>(32 * 16 / 2, 0x88);
        // The hook gets the texture state and a snapshot of the image, and may put other bytes and
        // another size into the snapshot before it is decoded.
        provider.fontResolver = [&](const WexorNativeGame::WexorPicaPhysicalMemoryView&,
                                    const WexorNativeGame::WexorPicaTextureState& state,
                                    WexorNativeGame::WexorPicaResourceSnapshot& snapshot) {
            seen.push_back(state);
            // Copied before the next line puts the larger glyphs in the snapshot, so the test can
            // compare what the game had there.
            seenBytes.emplace_back(snapshot.Bytes().begin(), snapshot.Bytes().end());
            snapshot.shared_bytes = hd;
            // 32 by 16 pixels at 4 bits are 256 bytes, the length of hd. Size and bytes have to
            // change together, as the next case shows.
            snapshot.payload_width = 32;
            snapshot.payload_height = 16;
            snapshot.payload_dimensions_valid = true;
        };
        UiTexturePixels out;
        std::string error;
        ASSERT_TRUE(provider.Resolve({kObject, data, kText}, out, &error)) << error;
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_TRUE(seen[0].enabled);
        // The state carries the game's size, 16 by 8. The larger size exists in the snapshot
        // alone.
        EXPECT_EQ(seen[0].width, 16);
        EXPECT_EQ(seen[0].height, 8);
        EXPECT_EQ(seen[0].format, WexorNativeGame::WexorPicaTextureFormat::A4);
        EXPECT_EQ(seen[0].max_mip_level, 0);
        EXPECT_EQ(seen[0].physical_address, kPhysical + 0x3000);  // the guest name translated
        // The 64 bytes are read by physical address in both passes, which HeapBytes needs.
        EXPECT_EQ(seenBytes[0], fixture.HeapBytes(kPhysical + 0x3000, 64));
        // The output takes the size the hook set, not that of the object.
        EXPECT_EQ(out.width, 32);
        EXPECT_EQ(out.height, 16);
        ASSERT_EQ(out.rgba.size(), 32U * 16U * 4U);
        // A stored nibble n becomes n * 17, so 8 gives 136, or 0x88. The colour is white
        // throughout and the glyph is in the alpha alone.
        for (std::size_t at = 0; at < out.rgba.size(); at += 4) {
            ASSERT_EQ((std::array<std::uint8_t, 4>{out.rgba[at], out.rgba[at + 1], out.rgba[at + 2], out.rgba[at + 3]}),
                      (std::array<std::uint8_t, 4>{255, 255, 255, 0x88}));
        }
    }
    // A hook that promises a larger size without the bytes for it fails in the decoder, counted as such.
    {
        ProviderFixture fixture;
        fixture.WriteObject(kObject, {64, 16, 8, kA4, kPhysical});
        WexorNativeA32UiTextureProvider provider(fixture.view, nullptr);
        provider.fontResolver = [](const WexorNativeGame::WexorPicaPhysicalMemoryView&,
                                   const WexorNativeGame::WexorPicaTextureState&,
                                   WexorNativeGame::WexorPicaResourceSnapshot& snapshot) {
            // 64 by 64 pixels at 4 bits need 2048 bytes, but the snapshot still holds the game's
            // 64.
            snapshot.payload_width = 64;
            snapshot.payload_height = 64;
            snapshot.payload_dimensions_valid = true;
        };
        UiTexturePixels out;
        std::string error;
        EXPECT_FALSE(provider.Resolve({kObject, kPhysical, kText}, out, &error));
        EXPECT_EQ(error, "tiled 4bpp texture data is truncated");
        // The failure comes after the source was read and accepted, and the picture is still left
        // empty.
        EXPECT_EQ(out.width, 0);
        EXPECT_TRUE(out.rgba.empty());
        EXPECT_EQ(provider.Stats().decode_failures, 1U);
        // The touch HUD texture never goes through the font hook.
        fixture.WriteObject(kObject, {64, 16, 8, kA4, kPhysical});
        // The same object with the same hook set. Had the hook run, its 64 by 64 claim would have
        // made this fail too.
        EXPECT_TRUE(provider.Resolve({kObject, kPhysical, kTouch}, out, &error)) << error;
        EXPECT_EQ(out.width, 16);
    }
    // Without a hook the game's own A4 text comes out white with its alpha; the custom source is not asked.
    ProviderFixture fixture;
    const std::uint32_t data = kPhysical + 0x5000;
    std::vector<std::uint8_t> nibbles(64, 0);
    // The low nibble is the first pixel: 3 widens to 0x33 and 15 to 0xFF, the two alpha values
    // checked below.
    nibbles[0] = 0xF3;  // stored pixels 0 and 1: (0, 0) alpha 3, (1, 0) alpha 15
    // The image address is physical, while writing needs the guest address.
    ASSERT_TRUE(fixture.memory.WriteBytes(data - kPhysical + kHeap, nibbles));
    fixture.WriteObject(kObject, {64, 16, 8, kA4, data});
    WexorNativeA32UiTextureProvider provider(fixture.view, nullptr);
    int asked = 0;
    provider.SetCustomTextureSource({.resolve =
                                         [&](const WexorNativeGame::WexorNativeUiCustomTextureRequest&) {
                                             ++asked;
                                             // Kind 1 marks a replacement as pending in the test
                                             // below, so asking this source would show in the
                                             // counter and in the flag.
                                             return WexorNativeGame::WexorNativeUiCustomTexture{.kind = 1};
                                         },
                                     .generation = {}});
    UiTexturePixels out;
    // The error pointer may be null when the caller does not want the text.
    ASSERT_TRUE(provider.Resolve({kObject, data, kText}, out, nullptr));
    EXPECT_EQ((std::vector<std::uint8_t>(out.rgba.begin(), out.rgba.begin() + 8)),
              (std::vector<std::uint8_t>{255, 255, 255, 0x33, 255, 255, 255, 0xFF}));
    EXPECT_EQ(out.rgba[8 * 4 * 2 + 3], 0);  // (2, 0) is stored pixel 4: alpha 0, still white
    EXPECT_EQ(out.rgba[8 * 4 * 2], 255);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(out.replacement_pending);
}

TEST(WexorNativeA32UiTextureProviderTest, TheCustomSourceSeesTheGameTextureAndMayKeepItPending) {
    ProviderFixture fixture;
    const std::uint32_t data = kPhysical + 0x6000;
    fixture.WriteObject(kObject, {16384, 64, 128, kRgb565, data});
    WexorNativeA32UiTextureProvider provider(fixture.view, nullptr);
    std::uint64_t generation = 41;
    // The lambda holds the answer and the generation by reference, so the test can change both
    // between two calls without setting a new source.
    WexorNativeGame::WexorNativeUiCustomTexture answer{.kind = 1};
    std::vector<std::uint8_t> requestBytes;
    std::size_t requestPixels = 0;
    provider.SetCustomTextureSource({.resolve =
                                         [&](const WexorNativeGame::WexorNativeUiCustomTextureRequest& request) {
                                             // A copy, so the comparison after Resolve does not
                                             // depend on how long the request's bytes stay valid.
                                             requestBytes.assign(request.nativeBytes.begin(),
                                                                 request.nativeBytes.end());
                                             // The request carries both forms of the image: 64 *
                                             // 128 * 2 = 16384 stored bytes and 64 * 128 * 4 =
                                             // 32768 decoded ones.
                                             requestPixels = request.pixels.size();
                                             EXPECT_EQ(request.format, 3);
                                             EXPECT_EQ(request.width, 64);
                                             EXPECT_EQ(request.height, 128);
                                             return answer;
                                         },
                                     .generation = [&] { return generation; }});
    // The revision is the generation of the custom source and can be asked before anything was
    // resolved.
    EXPECT_EQ(provider.Revision(), 41U);
    UiTexturePixels game;
    ASSERT_TRUE(provider.Resolve({kObject, data, kAux}, game, nullptr));
    // With a pending answer Resolve still succeeds with the game's picture. The flag tells the
    // caller that another one may follow.
    EXPECT_TRUE(game.replacement_pending);
    EXPECT_EQ(game.width, 64);
    // The source gets the bytes as they lie in guest memory, before decoding.
    EXPECT_EQ(requestBytes, fixture.HeapBytes(data, 16384));
    EXPECT_EQ(requestPixels, 64U * 128U * 4U);
    EXPECT_EQ(provider.Stats().custom_textures_pending, 1U);

    // A finished answer brings its own size and pixels: 128 * 256 * 4 = 131072 bytes, twice the
    // game's width and height.
    answer = {.kind = 2,
              .width = 128,
              .height = 256,
              .pixels = std::make_shared<const std::vector<std::uint8_t>>(128 * 256 * 4, 9)};
    generation = 42;
    UiTexturePixels ready;
    // The same identity again. The source is asked anew, so its new answer replaces the pending
    // one.
    ASSERT_TRUE(provider.Resolve({kObject, data, kAux}, ready, nullptr));
    EXPECT_FALSE(ready.replacement_pending);
    EXPECT_EQ(ready.width, 128);
    EXPECT_EQ(ready.height, 256);
    // The pixels are passed through as they are, without scaling to the size of the object.
    EXPECT_EQ(ready.rgba, *answer.pixels);
    // The new value is read from the source at the time of the call, so a caller can compare
    // revisions to notice that pictures may have changed.
    EXPECT_EQ(provider.Revision(), 42U);
}

}  // namespace
