// The texture cache section: the mip-chain size, the entry check as a table (each case saved and loaded,
// so both directions are held to the same rule), the key spaces, the save's long message, the load's
// messages, and strict reads of members that Python's msgpack writes with the wrong types.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/savestate/NativeA32SavestateFile.h"
#include "game/savestate/sections/TextureCacheSection.h"
#include "tests/game/savestate/support/SavestateOracles.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;
using json = nlohmann::json;
using Entry = Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot;
using Frelk::RendererDuomar::PicaRawCopySpan;

// A valid entry without a copy producer. The defaults give 8 * 8 * 4 = 256 bytes of pixels, and
// tests that need an invalid entry start from this one and change a member.
Entry Plain(std::uint32_t width = 8, std::uint32_t height = 8, std::uint8_t levels = 1) {
    Entry e;
    e.contentHash = 0x1234;
    e.physicalAddress = 0x18000000;
    e.sourceWidth = static_cast<std::uint16_t>(width);
    e.sourceHeight = static_cast<std::uint16_t>(height);
    e.imageWidth = width;
    e.imageHeight = height;
    e.mipLevels = levels;
    // The pixel count must match the mip chain exactly, so it comes from the function the first
    // test pins down. If the extents have no valid chain size, four bytes are used so that the
    // entry can still be built.
    e.pixelBytes.assign(PicaDecodedMipChainBytes(width, height, levels).value_or(4), 0x5A);
    return e;
}

// A copy-producer entry: 8 x 8 RGBA8 texels copied from an 8 x 8 source in `format` at 0x1000.
Entry Copied(std::uint8_t format = 0, std::vector<PicaRawCopySpan> spans = {{0x1000, 0, 64}}) {
    // Builds on Plain(), so the image has one level and 256 bytes. In format 0 the 8 x 8 source
    // takes four bytes a texel and covers 0x1000 up to 0x1100, which the default span of 64 bytes
    // stays well inside.
    Entry e = Plain();
    e.hasCopyProducer = true;
    e.copyProducerNamespace = 7;
    e.copyProducerCompletionId = 11;
    e.copyProducerAfterDrawSubmissionId = 13;
    e.copyProducerSourcePhysicalAddress = 0x1000;
    e.copyProducerSourceWidth = 8;
    e.copyProducerSourceHeight = 8;
    e.copyProducerSourceNativeFormat = format;
    e.copyProducerSpans = std::move(spans);
    return e;
}

// The entry in the section's form, written here from the key table rather than by the encoder.
json EntryJson(const Entry& e) {
    // Starts as an explicit array so that an entry without spans gives an empty list, not null.
    json spans = json::array();
    for (const PicaRawCopySpan& s : e.copyProducerSpans) {
        spans.push_back({{"source_address", s.sourceAddress},
                         {"destination_address", s.destinationAddress},
                         {"byte_count", s.byteCount}});
    }
    // The three filter members become booleans by comparing with zero, because the section stores
    // them as such and the decoder refuses an integer there. The pixels are wrapped as binary,
    // since a string or a list of numbers is refused as a payload.
    return {{"content_hash", e.contentHash},
            {"replacement_generation", e.replacementGeneration},
            {"physical_address", e.physicalAddress},
            {"source_width", e.sourceWidth},
            {"source_height", e.sourceHeight},
            {"native_format", e.nativeFormat},
            {"native_type", e.nativeType},
            {"native_wrap_s", e.nativeWrapS},
            {"native_wrap_t", e.nativeWrapT},
            {"min_linear", e.minLinear != 0},
            {"mag_linear", e.magLinear != 0},
            {"mip_linear", e.mipLinear != 0},
            {"lod_bias_raw", e.lodBiasRaw},
            {"min_mip_level", e.minMipLevel},
            {"max_mip_level", e.maxMipLevel},
            {"custom_replacement", e.customReplacement},
            {"image_width", e.imageWidth},
            {"image_height", e.imageHeight},
            {"mip_levels", e.mipLevels},
            {"image_format", e.imageFormat},
            {"custom_replacement_hash", e.customReplacementHash},
            {"custom_replacement_pending", e.customReplacementPending},
            {"custom_replacement_ready", e.customReplacementReady},
            {"has_copy_producer", e.hasCopyProducer},
            {"copy_producer_namespace", e.copyProducerNamespace},
            {"copy_producer_completion_id", e.copyProducerCompletionId},
            {"copy_producer_after_draw_submission_id", e.copyProducerAfterDrawSubmissionId},
            {"copy_producer_source_physical_address", e.copyProducerSourcePhysicalAddress},
            {"copy_producer_source_width", e.copyProducerSourceWidth},
            {"copy_producer_source_height", e.copyProducerSourceHeight},
            {"copy_producer_source_native_format", e.copyProducerSourceNativeFormat},
            {"copy_producer_spans", spans},
            {"copy_producer_color_encoding", e.copyProducerColorEncoding},
            {"copy_producer_scene_effects_resolved", e.copyProducerSceneEffectsResolved},
            {"pixel_bytes", json::binary(e.pixelBytes)}};
}

// Wraps entries as the encoder would, so the result can be compared with its output or given to
// Decode() directly.
json Section(const std::vector<json>& entries, bool available = true) {
    return {{"available", available}, {"entries", entries}};
}

// The outcome of one load, with flags that start at false so that a true value was set by the
// decoder.
struct Decoded {
    bool ok = false;
    std::string error;
    bool available = false;
    std::vector<Entry> entries;
};

// Leaves exceptions to the caller. The tests that use it expect rule violations to come back as
// false with a message.
Decoded Decode(const json& section) {
    Decoded d;
    d.ok = DecodeTextureCacheSection(section, &d.available, &d.entries, &d.error);
    return d;
}

TEST(TextureCacheSection, DecodedMipChainBytes) {
    // A level never shrinks below 1 x 1, so each of the 32 levels adds four bytes: 32 * 4 = 128.
    // One level more is refused below, which makes 32 the limit.
    EXPECT_EQ(PicaDecodedMipChainBytes(1, 1, 32), 128u);
    // The ninth level is 1 x 1 because the height, already 1 at the eighth level (2 x 1), is held
    // at 1 while the width is halved again.
    EXPECT_EQ(PicaDecodedMipChainBytes(256, 128, 9), 174764u);  // 4 x (32768 + 8192 + ... + 2 + 1)
    EXPECT_EQ(PicaDecodedMipChainBytes(1, 1, 33), std::nullopt);
    EXPECT_EQ(PicaDecodedMipChainBytes(0, 1, 1), std::nullopt);
    EXPECT_EQ(PicaDecodedMipChainBytes(1, 0, 1), std::nullopt);
    EXPECT_EQ(PicaDecodedMipChainBytes(1, 1, 0), std::nullopt);
    // The product of the two extents still fits in 64 bits; multiplying it by four bytes a texel
    // is what overflows. The size must then be absent and not wrapped round.
    EXPECT_EQ(PicaDecodedMipChainBytes(0xFFFFFFFF, 0xFFFFFFFF, 1), std::nullopt);  // beyond 64 bits
    // The second level halves the width, rounding down to 0x7FFFFFFF, and keeps the height at 1.
    // The sum needs more than 32 bits, so the arithmetic has to be done in 64.
    EXPECT_EQ(PicaDecodedMipChainBytes(0xFFFFFFFF, 1, 2), 4ull * 0xFFFFFFFF + 4ull * 0x7FFFFFFF);
}

// Each entry alone, saved and loaded: both must accept it or refuse it.
TEST(TextureCacheSection, TheEntryCheckIsTheSameOnSavingAndLoading) {
    // Changes a copy after its pixels were made, so a row that alters a size or level count keeps
    // the old pixel buffer unless it resizes it as well.
    const auto with = [](Entry e, const std::function<void(Entry&)>& change) {
        change(e);
        return e;
    };
    // Ranges are half open. Spans at 0 and 99 of 100 bytes share destination byte 99 and clash,
    // while 0 and 100 only touch. Format 1 takes three bytes a texel, so its source is 64 * 3 =
    // 0xC0 bytes and ends at 0x10C0; a span from 0x1001 of that length runs one byte over.
    // 0xFFFFFFC0 + 64 is exactly 2^32 and allowed. The last row has a one-byte span inside its
    // source, but the source's 256 bytes from 0xFFFFFF01 end at 2^32 + 1.
    const struct {
        const char* name;
        Entry entry;
        // The single expectation for both directions. The two-level producer row resizes its
        // pixels to 256 + 64 bytes, the right size for that chain, so it is the level count that
        // refuses it and not a short buffer.
        bool valid;
    } cases[] = {
        {"8 x 8, one level", Plain(), true},
        {"1 x 1 with 32 levels: 128 bytes", Plain(1, 1, 32), true},
        {"1 x 1 with 33 levels", with(Plain(1, 1, 32), [](Entry& e) { e.mipLevels = 33; }), false},
        {"256 x 128 with 9 levels: 174,764 bytes", Plain(256, 128, 9), true},
        {"pixels one byte short", with(Plain(), [](Entry& e) { e.pixelBytes.pop_back(); }), false},
        {"no source width", with(Plain(), [](Entry& e) { e.sourceWidth = 0; }), false},
        {"no image height", with(Plain(), [](Entry& e) { e.imageHeight = 0; }), false},
        {"a shadow image", with(Plain(), [](Entry& e) { e.imageFormat = 1, e.nativeType = 2; }), true},
        {"a shadow image of another type", with(Plain(), [](Entry& e) { e.imageFormat = 1; }), false},
        {"a replaced shadow image",
         with(Plain(), [](Entry& e) { e.imageFormat = 1, e.nativeType = 2, e.customReplacement = true; }), false},
        {"image format 2", with(Plain(), [](Entry& e) { e.imageFormat = 2; }), false},
        {"a copy producer", Copied(), true},
        {"a copy producer needs no source extent", with(Copied(), [](Entry& e) { e.sourceWidth = 0; }), true},
        {"a copy producer without completion id", with(Copied(), [](Entry& e) { e.copyProducerCompletionId = 0; }),
         false},
        {"a copy producer of two levels",
         with(Copied(), [](Entry& e) { e.mipLevels = 2, e.pixelBytes.resize(256 + 64); }), false},
        {"a copy producer of a shadow image", with(Copied(), [](Entry& e) { e.imageFormat = 1, e.nativeType = 2; }),
         false},
        {"colour encoding 3", with(Copied(), [](Entry& e) { e.copyProducerColorEncoding = 3; }), false},
        {"source format 5", with(Copied(), [](Entry& e) { e.copyProducerSourceNativeFormat = 5; }), false},
        {"source width 65536", with(Copied(), [](Entry& e) { e.copyProducerSourceWidth = 65536; }), false},
        {"destinations 0-99 and 100-199", Copied(0, {{0x1000, 0, 100}, {0x1000, 100, 100}}), true},
        {"destinations 0-99 and 99-198", Copied(0, {{0x1000, 0, 100}, {0x1000, 99, 100}}), false},
        {"a span of no bytes (saving)", Copied(0, {{0x1000, 0, 0}}), false},
        {"format 1: the source ends at 0x10C0", Copied(1, {{0x1000, 0, 0xC0}}), true},
        {"format 1: a span ending at 0x10C1", Copied(1, {{0x1001, 0, 0xC0}}), false},
        {"a span starting before the source", Copied(0, {{0x0FFF, 0, 4}}), false},
        {"a destination ending at 2^32", Copied(0, {{0x1000, 0xFFFFFFC0, 64}}), true},
        {"a destination ending past 2^32", Copied(0, {{0x1000, 0xFFFFFFC1, 64}}), false},
        {"a source ending at 2^32",
         with(Copied(0, {{0xFFFFFF00, 0, 256}}), [](Entry& e) { e.copyProducerSourcePhysicalAddress = 0xFFFFFF00; }),
         true},
        {"a source ending past 2^32, its span inside",
         with(Copied(0, {{0xFFFFFF01, 0, 1}}), [](Entry& e) { e.copyProducerSourcePhysicalAddress = 0xFFFFFF01; }),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json section;
        std::string error;
        EXPECT_EQ(EncodeTextureCacheSection(true, {c.entry}, &section, &error), c.valid) << error;
        // Loads the hand-written form and not the encoder's output, because a refused entry gives
        // no section to load and would leave the decoder's own check untested.
        const Decoded loaded = Decode(Section({EntryJson(c.entry)}));
        if (c.valid) {
            EXPECT_EQ(section, Section({EntryJson(c.entry)}));  // all 35 keys under the table's names
            ASSERT_TRUE(loaded.ok) << loaded.error;
            // Must stop the test on failure, since the next line reads the first entry.
            ASSERT_EQ(loaded.entries.size(), 1u);
            EXPECT_EQ(loaded.entries[0], c.entry);
        } else {
            // A result of 0 means that the message starts with this text. The numbers after
            // "address=" differ by entry and are compared in full in the test of the save's
            // message.
            EXPECT_EQ(error.rfind("savestate native PICA cached texture is invalid: address=", 0), 0u) << error;
            EXPECT_FALSE(loaded.ok);
            // The load tells span faults apart from the rest of the entry: a span of no bytes, for
            // example, gives the second message. Saving has one message for both.
            EXPECT_TRUE(loaded.error == "savestate native PICA cached texture is invalid" ||
                        loaded.error == "savestate native PICA copy producer span is invalid")
                << loaded.error;
        }
    }
}

TEST(TextureCacheSection, KeysAreUniqueWithinEachKeySpace) {
    // Differs from Plain() in its pixels only. It is refused beside it, so the pixels are not part
    // of the key and two contents cannot share one.
    Entry other_pixels = Plain();
    other_pixels.pixelBytes.assign(other_pixels.pixelBytes.size(), 0x11);
    Entry other_generation = Plain();
    other_generation.replacementGeneration = 1;
    Entry same_copy = Copied();
    same_copy.physicalAddress = 0x18001000;  // producer entries are keyed by the producer alone
    // One draw submission later, 14 instead of 13, is enough to make another producer key,
    // although everything else is equal.
    Entry later_copy = Copied();
    later_copy.copyProducerAfterDrawSubmissionId = 14;
    const struct {
        const char* name;
        std::vector<Entry> entries;
        bool valid;
    } cases[] = {
        {"the same sixteen key members, other pixels", {Plain(), other_pixels}, false},
        {"another replacement generation", {Plain(), other_generation}, true},
        {"a copy entry beside a plain one of equal address and sizes", {Plain(), Copied()}, true},
        {"the same producer twice", {Copied(), same_copy}, false},
        {"another draw of the same producer", {Copied(), later_copy}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json section;
        std::string error;
        // Saves with available set to false, which does not switch the checks off: duplicates are
        // still refused.
        EXPECT_EQ(EncodeTextureCacheSection(false, c.entries, &section, &error), c.valid) << error;
        std::vector<json> objects;
        for (const Entry& e : c.entries) {
            objects.push_back(EntryJson(e));
        }
        // The list is read and checked here even though the section says it is not available, and
        // the entries come back along with the false flag.
        const Decoded loaded = Decode(Section(objects, false));
        EXPECT_EQ(loaded.ok, c.valid) << loaded.error;
        if (c.valid) {
            EXPECT_EQ(loaded.entries, c.entries);
            EXPECT_FALSE(loaded.available);
        } else {
            // The load uses its general entry message for a duplicate key as well, so the text
            // alone does not tell a clash from a malformed entry.
            EXPECT_EQ(loaded.error, "savestate native PICA cached texture is invalid");
        }
    }
}

TEST(TextureCacheSection, TheSavesMessageNamesTheEntryAndTheRunningTotals) {
    // One 64 x 64 level needs 64 * 64 * 4 = 16384 bytes, so cutting the buffer to 16000 makes the
    // entry invalid. The address 0x18010000 appears in the message in decimal, as 402718720.
    Entry short_pixels = Plain(64, 64, 1);
    short_pixels.pixelBytes.resize(16000);
    short_pixels.physicalAddress = 0x18010000;
    std::string error;
    json section;
    // The running total already includes the refused entry, hence 16000, while the entry count
    // does not, hence 0.
    EXPECT_FALSE(EncodeTextureCacheSection(true, {short_pixels}, &section, &error));
    EXPECT_EQ(error,
              "savestate native PICA cached texture is invalid: address=402718720 source=64x64 image=64x64 mips=1 "
              "bytes=16000 total_bytes=16000 entries=0");
    // Behind two accepted entries, one of them a copy producer, which is not counted as an entry.
    EXPECT_FALSE(EncodeTextureCacheSection(true, {Plain(), Copied(), short_pixels}, &section, &error));
    EXPECT_EQ(error,
              "savestate native PICA cached texture is invalid: address=402718720 source=64x64 image=64x64 mips=1 "
              "bytes=16000 total_bytes=16512 entries=1");

    const std::vector<Entry> too_many(kMaxSavestateTextureCacheEntries + 1);  // refused before any is looked at
    EXPECT_FALSE(EncodeTextureCacheSection(true, too_many, &section, &error));
    EXPECT_EQ(error, "savestate has too many native PICA cached textures");
    // The largest list allowed must pass in both directions. Entries of 1 x 1 hold four bytes
    // each, which keeps the section small.
    std::vector<Entry> most(kMaxSavestateTextureCacheEntries, Plain(1, 1, 1));
    for (std::size_t k = 0; k < most.size(); ++k) {
        // Gives each entry a key of its own; without this the second one would be refused as a
        // duplicate.
        most[k].contentHash = k;
    }
    EXPECT_TRUE(EncodeTextureCacheSection(true, most, &section, &error)) << error;
    const Decoded loaded = Decode(section);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loaded.entries, most);
    EXPECT_TRUE(loaded.available);
}

TEST(TextureCacheSection, TheLoadsMessagesAndDefaults) {
    const json plain = EntryJson(Plain());
    const json copied = EntryJson(Copied());
    // Sets one member in a copy, so plain and copied stay valid for the rows that follow.
    const auto with = [](json object, const char* key, json value) {
        object[key] = std::move(value);
        return object;
    };
    // The 4097 entries are copies of one another, so the list message and not the entry message
    // shows that the length is checked before the keys. {{"a", 1}} turns into an object in the
    // JSON library, which is how the rows get something that is no list; real lists are spelled
    // with json::array where braces could be read as an object. A producer needs at least one
    // span, so an empty list is refused.
    const struct {
        const char* name;
        json section;
        const char* error;
    } cases[] = {
        {"entries that are no list", {{"entries", {{"a", 1}}}}, "savestate native PICA texture cache list is invalid"},
        {"no entries", {{"available", true}}, "savestate native PICA texture cache list is invalid"},
        {"4097 entries", Section(std::vector<json>(4097, plain)),
         "savestate native PICA texture cache list is invalid"},
        {"spans that are no list", Section({with(copied, "copy_producer_spans", {{"a", 1}})}),
         "savestate native PICA copy producer spans are invalid"},
        {"no spans", Section({with(copied, "copy_producer_spans", json::array())}),
         "savestate native PICA copy producer spans are invalid"},
        {"4097 spans",
         Section({with(
             copied, "copy_producer_spans",
             std::vector<json>(4097, {{"source_address", 0x1000}, {"destination_address", 0}, {"byte_count", 1}}))}),
         "savestate native PICA copy producer spans are invalid"},
        {"a span of no bytes",
         Section({with(copied, "copy_producer_spans",
                       json::array({{{"source_address", 0x1000}, {"destination_address", 0}, {"byte_count", 0}}}))}),
         "savestate native PICA copy producer span is invalid"},
        {"pixels as a string", Section({with(plain, "pixel_bytes", "pixels")}),
         "savestate native PICA texture payload is invalid"},
        {"pixels as a list of numbers", Section({with(plain, "pixel_bytes", json::array({1, 2, 3}))}),
         "savestate native PICA texture payload is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded loaded = Decode(c.section);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error, c.error);
    }

    // The optional members take their defaults, and without a copy producer its members are not read.
    json sparse = plain;
    // Dropping has_copy_producer makes the entry a plain one. The level count must come back as 1
    // to agree with the 256 bytes of pixels, or the entry check would refuse it.
    for (const char* key : {"mip_linear", "lod_bias_raw", "min_mip_level", "max_mip_level", "mip_levels",
                            "has_copy_producer", "copy_producer_namespace", "copy_producer_spans"}) {
        sparse.erase(key);
    }
    // Would be the wrong type for a completion id, so the load can succeed only if the member is
    // left alone.
    sparse["copy_producer_completion_id"] = "not read";
    json section = {{"entries", {sparse}}};
    const Decoded loaded = Decode(section);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // The section has no "available" member, which reads as false without stopping the entries
    // from loading.
    EXPECT_FALSE(loaded.available);
    EXPECT_EQ(loaded.entries, std::vector<Entry>{Plain()});
}

// Members of the wrong type or width, written by Python's msgpack into a real state file: the read
// succeeds (the container is sound) and the section's decoder throws, which the load reports.
TEST(TextureCacheSection, ForeignMembersOfTheWrongTypeThrow) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "state.wexorsav";
    // dump() without an indent puts no space after a colon, and the replacement below depends on
    // that to find where a value begins.
    const std::string entry = savestate_test::Described(EntryJson(Plain())).dump();
    // Edits the text instead of the JSON value, because NaN has no JSON form and the library would
    // write it as null. The key must exist in the entry and have a plain number or boolean as its
    // value.
    const auto replaced = [&](const std::string& key, const std::string& value) {
        // The opening quote matters: without it, source_width would also match the end of
        // copy_producer_source_width.
        const std::string quoted = "\"" + key + "\":";
        std::string text = entry;
        const std::size_t at = text.find(quoted) + quoted.size();
        // The value ends at the next comma or closing brace. For source_width, the 8 between the
        // colon and the comma is replaced by 70000. A list or an object would be cut at its first
        // inner comma.
        const std::size_t end = text.find_first_of(",}", at);
        return text.replace(at, end - at, value);
    };
    // The errors are the complete exception texts. 70000 is above 65535 and -32769 is below
    // -32768, so both are integers of an acceptable kind that do not fit the member's width. The
    // last two texts come from the JSON library itself, whose exceptions the decoder lets through.
    const struct {
        const char* name;
        std::string entry;
        const char* error;
    } cases[] = {
        {"70000 as a 16-bit width", replaced("source_width", "70000"), "source_width is out of range"},
        {"a negative address", replaced("physical_address", "-1"), "physical_address is negative"},
        {"a float for an integer", replaced("image_width", "8.0"), "image_width is not an unsigned integer"},
        {"NaN for an integer", replaced("image_height", "NaN"), "image_height is not an unsigned integer"},
        {"true for an integer", replaced("native_format", "true"), "native_format is not an unsigned integer"},
        {"an integer for a boolean", replaced("min_linear", "1"), "min_linear is not a boolean"},
        {"-32769 as a 16-bit bias", replaced("lod_bias_raw", "-32769"), "lod_bias_raw is out of range"},
        {"a list for an entry", "[1, 2]", "[json.exception.type_error.304] cannot use at() with array"},
        {"a required member missing", R"({"replacement_generation": 0})",
         "[json.exception.out_of_range.403] key 'content_hash' not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the entry into a document with the format name, so the failure comes from the entry
        // and not from the file around it. "available" may be missing, as it is optional.
        const std::string text =
            std::string(R"({"format": "wexor_native_a32_savestate_v1", "cache": {"entries": [)") + c.entry + "]}}";
        const std::optional<savestate_test::Bytes> packed = savestate_test::PythonPack(folder.Path(), text);
        // An empty result means that the state could not be packed, so the message names what the
        // test needs to run.
        ASSERT_TRUE(packed.has_value()) << "python3 with msgpack (scripts/install-deps)";
        savestate_test::WriteBytes(path, savestate_test::CompressedContainer(*packed));
        json document;
        std::string error;
        // Reading has to succeed first, otherwise an error in the container could be taken for the
        // decoder's.
        ASSERT_TRUE(ReadNativeA32StateDocument(path, document, nullptr, &error)) << error;
        bool available = false;
        std::vector<Entry> entries;
        // A try block is used because the exact text is compared, not just the fact that something
        // was thrown. Returning normally, with true or with false, counts as a failure.
        try {
            DecodeTextureCacheSection(document.at("cache"), &available, &entries, &error);
            ADD_FAILURE() << "decoded";
        } catch (const std::exception& exception) {
            EXPECT_EQ(std::string(exception.what()), c.error);
        }
    }
}

}  // namespace
