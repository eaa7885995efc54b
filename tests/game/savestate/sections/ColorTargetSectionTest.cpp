// The colour target section: the ten-step check with its reason words on saving (and the same check on
// loading), the guide rule, the load's messages, neutral guides and default depth, and the sizes checked
// before a load makes any image-sized buffer from the file's extents.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/savestate/sections/ColorTargetSection.h"

namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;
using Target = Frelk::RendererDuomar::PicaRenderTargetColorSnapshot;

// A target of `width` x `height` pixels on a 400 x 240 framebuffer; guides at a non-zero scale.
Target MakeTarget(std::uint32_t width = 400, std::uint32_t height = 240, std::uint16_t scale = 0) {
    // Targets built here share their namespace, addresses and framebuffer size, so two of them fit
    // in one section when their render scales differ. MakeTarget() beside MakeTarget(800, 480,
    // 2000) saves, while MakeTarget() beside a copy of itself is a duplicate.
    Target t;
    t.renderTargetNamespace = 1;
    t.colorPhysicalAddress = 0x18000000;
    t.depthPhysicalAddress = 0x18100000;
    t.framebufferWidth = 400;
    t.framebufferHeight = 240;
    t.framebufferDepthFormat = 3;
    t.renderScalePermille = scale;
    t.imageWidth = width;
    t.imageHeight = height;
    // Widening before the multiplication keeps the count in size_t. The default 400 x 240 gives
    // 96000 pixels, so 384000 colour bytes, 96000 depth floats and 96000 stencil bytes.
    const std::size_t pixels = std::size_t{width} * height;
    t.colorRgba8.assign(pixels * 4, 0x40);
    t.depth.assign(pixels, 0.5f);
    t.stencil.assign(pixels, 0x01);
    // The rigid-motion guide takes 8 bytes per pixel and the other four take 4. Their fill values
    // all differ, so a guide stored under another's key would show up when the loaded targets are
    // compared with the saved ones.
    if (scale != 0) {
        t.normalGuide.assign(pixels * 4, 1);
        t.materialGuide.assign(pixels * 4, 2);
        t.rigidMotionGuide.assign(pixels * 8, 3);
        t.ambientGuide.assign(pixels * 4, 4);
        t.shadowStorage.assign(pixels * 4, 5);
    }
    return t;
}

// The target comes in by value, so a change never reaches the caller's object, and the result can
// stand directly inside a braced list of targets.
Target With(Target t, const std::function<void(Target&)>& change) {
    change(t);
    return t;
}

// Turns the encoder's result into one string, empty on success, so that a table row can compare it
// directly. Callers that don't want the JSON leave section null and it goes to a scratch value.
std::string Save(const std::vector<Target>& targets, json* section = nullptr) {
    json scratch;
    PicaColorTargetIdentities identities;
    std::string error;
    return EncodeColorTargetsSection(true, targets, section != nullptr ? section : &scratch, &identities, &error)
               ? ""
               : error;
}

struct Loaded {
    bool ok = false;
    std::string error;
    bool available = false;
    std::vector<Target> targets;
    PicaColorTargetIdentities identities;
};

// Failures the decoder returns end up in ok and error. Exceptions are let through, which the
// checks for missing or oversized members rely on.
Loaded Load(const json& section) {
    Loaded l;
    l.ok = DecodeColorTargetsSection(section, &l.available, &l.targets, &l.identities, &l.error);
    return l;
}

// EXPECT is used because GoogleTest's ASSERT macros need a function returning void. A failed save
// is therefore recorded, but the caller still goes on with whatever is in section.
json Encoded(const std::vector<Target>& targets) {
    json section;
    EXPECT_EQ(Save(targets, &section), "");
    return section;
}

TEST(ColorTargetSection, TheCheckOnSavingGivesTheReasonOfItsFirstFailingStep) {
    // The depth rows probe the edges of 0 to 1: 1.0000001f is the next float above one, and
    // negative zero passes because it compares equal to zero. NaN compares false with both bounds,
    // so a test for "below 0 or above 1" would miss it. The last two rows pin the identity: a
    // different wBuffering does not make a target distinct, another render scale does.
    const struct {
        const char* name;
        std::vector<Target> targets;
        std::string error;  // empty: saves
    } cases[] = {
        {"a guest-extent capture", {MakeTarget()}, ""},
        {"an upscaled target of 800 x 480 with its guides", {MakeTarget(800, 480, 2000)}, ""},
        {"a guest-extent capture of another size", {MakeTarget(800, 480)}, "guides"},
        {"no colour address", {With(MakeTarget(), [](Target& t) { t.colorPhysicalAddress = 0; })}, "address"},
        {"no framebuffer width", {With(MakeTarget(), [](Target& t) { t.framebufferWidth = 0; })}, "extent"},
        {"no image height", {With(MakeTarget(), [](Target& t) { t.imageHeight = 0; })}, "extent"},
        {"four samples", {With(MakeTarget(), [](Target& t) { t.sampleCount = 4; })}, "samples"},
        {"colour one byte short", {With(MakeTarget(), [](Target& t) { t.colorRgba8.pop_back(); })}, "color"},
        {"an upscaled target without guides",
         {With(MakeTarget(800, 480, 2000), [](Target& t) { t.shadowStorage.clear(); })},
         "guides"},
        {"a rigid-motion guide of 4 bytes per pixel",
         {With(MakeTarget(800, 480, 2000), [](Target& t) { t.rigidMotionGuide.resize(800 * 480 * 4); })},
         "guides"},
        {"no depth", {With(MakeTarget(), [](Target& t) { t.depth.clear(); })}, "depth"},
        {"no stencil", {With(MakeTarget(), [](Target& t) { t.stencil.clear(); })}, ""},
        {"a stencil one byte short, the depth out of range too",
         {With(MakeTarget(),
               [](Target& t) {
                   // Both faults are set in one target to pin the order: the expected word is
                   // "stencil", so the stencil's size has to be checked before the depth values
                   // are scanned.
                   t.stencil.pop_back();
                   t.depth[0] = 2.0f;
               })},
         "stencil"},
        {"depth 1.0000001", {With(MakeTarget(), [](Target& t) { t.depth[7] = 1.0000001f; })}, "depth range"},
        {"depth NaN",
         {With(MakeTarget(), [](Target& t) { t.depth[7] = std::numeric_limits<float>::quiet_NaN(); })},
         "depth range"},
        {"depth -1e-30", {With(MakeTarget(), [](Target& t) { t.depth[7] = -1e-30f; })}, "depth range"},
        {"depth negative zero and one",
         {With(MakeTarget(), [](Target& t) { t.depth[0] = -0.0f, t.depth[1] = 1.0f; })},
         ""},
        {"the same identity twice",
         {MakeTarget(), With(MakeTarget(), [](Target& t) { t.wBuffering = true; })},
         "duplicate identity"},
        {"another render scale", {MakeTarget(), With(MakeTarget(400, 240, 1000), [](Target&) {})}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the one-target rows the last target is the sole one, and in the duplicate row it is
        // the second of the pair, where the clash is found. Its image size goes into the message,
        // for example "(extent, 400x0)" for the row without an image height.
        const Target& failing = c.targets.back();
        const std::string expected = c.error.empty() ? ""
                                                     : "savestate native PICA color target is invalid (" + c.error +
                                                           ", " + std::to_string(failing.imageWidth) + "x" +
                                                           std::to_string(failing.imageHeight) + ")";
        EXPECT_EQ(Save(c.targets), expected);
    }
    // These 65 equal targets would also clash as duplicates, so the count has to be tested before
    // the targets are looked at one by one. This message carries no reason word or size.
    EXPECT_EQ(Save(std::vector<Target>(65)), "savestate has too many native PICA color targets");
}

TEST(ColorTargetSection, GuidesAreWrittenOnlyForUpscaledTargetsAndLoadBack) {
    const Target native = MakeTarget();
    const Target upscaled = MakeTarget(800, 480, 2000);
    const json section = Encoded({native, upscaled});
    const json& targets = section.at("targets");
    ASSERT_EQ(targets.size(), 2u);
    // The difference of five members is the five guides: 16 for the native target, 16 + 5 = 21 for
    // the upscaled one.
    EXPECT_EQ(targets[0].size(), 16u);
    EXPECT_EQ(targets[1].size(), 21u);
    EXPECT_FALSE(targets[0].contains("normal_guide_rgba8"));
    // 800 x 480 is 384000 pixels, at 4 bytes each for the normal guide and 8 for rigid motion.
    EXPECT_EQ(targets[1].at("normal_guide_rgba8").get_binary().size(), 1536000u);
    EXPECT_EQ(targets[1].at("rigid_motion_guide_rgba16_float_le").get_binary().size(), 3072000u);
    // Depth as little-endian floats: 0.5 is 00 00 00 3f.
    const std::vector<std::uint8_t>& depth = targets[0].at("depth_float32_le").get_binary();
    // This has to be an ASSERT, because the next check reads the first four bytes through
    // iterators and would run past the end of a shorter buffer.
    ASSERT_EQ(depth.size(), 400u * 240 * 4);
    EXPECT_EQ((std::vector<std::uint8_t>(depth.begin(), depth.begin() + 4)),
              (std::vector<std::uint8_t>{0, 0, 0, 0x3F}));

    const Loaded loaded = Load(section);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_TRUE(loaded.available);
    EXPECT_EQ(loaded.targets, (std::vector<Target>{native, upscaled}));
    // The identities come back in the order of the targets.
    EXPECT_EQ(loaded.identities, (PicaColorTargetIdentities{IdentityOf(native), IdentityOf(upscaled)}));
}

TEST(ColorTargetSection, ALoadMakesNeutralGuidesAndTheDefaultDepth) {
    // The first target has a render scale and so needs guides, the second has none. An 8 x 8 image
    // on the 400 x 240 framebuffer is accepted, which keeps the buffers small enough to check
    // pixel by pixel.
    json section = Encoded({MakeTarget(8, 8, 1000), MakeTarget(400, 240, 0)});
    // The reference matters, since the keys are erased from the section itself. All five guides go
    // together, and depth goes with stencil, because a partial set is refused. The native target
    // has no guide keys, and erasing an absent key does nothing.
    for (json& target : section["targets"]) {
        for (const char* key : {"normal_guide_rgba8", "material_guide_rgba8", "rigid_motion_guide_rgba16_float_le",
                                "ambient_guide_rgba8", "shadow_r32_uint_le", "depth_float32_le", "stencil_u8"}) {
            target.erase(key);
        }
    }
    const Loaded loaded = Load(section);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    const Target& upscaled = loaded.targets.at(0);
    for (std::size_t p = 0; p < 64; ++p) {
        EXPECT_EQ(
            (std::vector<std::uint8_t>(upscaled.normalGuide.begin() + 4 * p, upscaled.normalGuide.begin() + 4 * p + 4)),
            (std::vector<std::uint8_t>{128, 128, 255, 0}));
        EXPECT_EQ((std::vector<std::uint8_t>(upscaled.ambientGuide.begin() + 4 * p,
                                             upscaled.ambientGuide.begin() + 4 * p + 4)),
                  (std::vector<std::uint8_t>{255, 255, 255, 0}));
    }
    // 64 pixels at 4 bytes make 256, and at 8 bytes for rigid motion 512.
    EXPECT_EQ(upscaled.materialGuide, std::vector<std::uint8_t>(256, 0));
    EXPECT_EQ(upscaled.rigidMotionGuide, std::vector<std::uint8_t>(512, 0));
    EXPECT_EQ(upscaled.shadowStorage, std::vector<std::uint8_t>(256, 0xFF));
    EXPECT_EQ(upscaled.depth, std::vector<float>(64, 1.0f));
    // Depth gets a default but stencil does not: it stays empty, a state that saving accepts too.
    EXPECT_TRUE(upscaled.stencil.empty());
    const Target& native = loaded.targets.at(1);
    // Without a render scale the load must not invent guides, as a native target that carries them
    // breaks the guide rule.
    EXPECT_TRUE(native.normalGuide.empty() && native.shadowStorage.empty());
    EXPECT_EQ(native.depth, std::vector<float>(400 * 240, 1.0f));
}

TEST(ColorTargetSection, TheLoadsMessages) {
    const json good = Encoded({MakeTarget(8, 8, 1000)}).at("targets")[0];
    // Changes a copy of the good target and wraps it as a one-entry list, so each row using it
    // differs from a loadable section by its own change alone.
    const auto with = [&](const std::function<void(json&)>& change) {
        json target = good;
        change(target);
        return json{{"targets", {target}}};
    };
    const std::string invalid = "savestate native PICA color target is invalid";
    // In the first row the inner braces hold a key and value pair, which the JSON library reads as
    // an object, so "targets" is {"a": 1} and not a list.
    const struct {
        const char* name;
        json section;
        std::string error;
    } cases[] = {
        {"targets that are no list", {{"targets", {{"a", 1}}}}, "savestate native PICA color target list is invalid"},
        {"65 targets",
         {{"targets", std::vector<json>(65, good)}},
         "savestate native PICA color target list is invalid"},
        {"colour that is no binary", with([](json& t) { t["color_rgba8"] = "rgba"; }),
         "savestate native PICA color payload is invalid"},
        {"four of the five guides", with([](json& t) { t.erase("ambient_guide_rgba8"); }),
         "savestate native PICA guide payload is incomplete"},
        {"a guide that is no binary", with([](json& t) {
             // The key is present, so the set counts as complete, and the refusal comes from the
             // value being a list of numbers instead of binary.
             t["material_guide_rgba8"] = json::array({0, 0});
         }),
         "savestate native PICA guide payload is invalid"},
        {"only a stencil", with([](json& t) { t.erase("depth_float32_le"); }),
         "savestate native PICA depth payload is invalid"},
        {"only a depth", with([](json& t) { t.erase("stencil_u8"); }),
         "savestate native PICA depth payload is invalid"},
        {"a depth that is no binary", with([](json& t) { t["depth_float32_le"] = 1.0; }),
         "savestate native PICA depth payload is invalid"},
        {"a depth of 255 bytes",
         with([](json& t) { t["depth_float32_le"] = json::binary(std::vector<std::uint8_t>(255)); }), invalid},
        {"a depth of 1.0000001", with([](json& t) {
             // 256 bytes are the 64 floats of an 8 x 8 image, so the size passes. The other 63
             // values are zero and in range, which leaves the first float as the sole cause.
             std::vector<std::uint8_t> depth(256, 0);
             depth[0] = 0x01, depth[1] = 0x00, depth[2] = 0x80, depth[3] = 0x3F;  // 0x3F800001
             t["depth_float32_le"] = json::binary(depth);
         }),
         invalid},
        {"a short stencil", with([](json& t) { t["stencil_u8"] = json::binary(std::vector<std::uint8_t>(63)); }),
         invalid},
        {"two samples", with([](json& t) { t["sample_count"] = 2; }), invalid},
        {"the same target twice", {{"targets", {good, good}}}, invalid},
        // The colour's size is checked before guides of the file's extent are made: a 65535 x 65535 image
        // would ask for 100 GB of neutral guides.
        {"a huge image with four bytes of colour, no guides and no depth", with([](json& t) {
             for (const char* key : {"normal_guide_rgba8", "material_guide_rgba8", "rigid_motion_guide_rgba16_float_le",
                                     "ambient_guide_rgba8", "shadow_r32_uint_le", "depth_float32_le", "stencil_u8"}) {
                 t.erase(key);
             }
             // 65535 x 65535 is about 4.29 billion pixels, so the colour should be some 17 GB
             // against the 4 bytes given. The five guides would add 24 bytes per pixel.
             t["image_width"] = 65535;
             t["image_height"] = 65535;
             t["color_rgba8"] = json::binary({1, 2, 3, 4});
         }),
         invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = Load(c.section);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error, c.error);
    }
    // Optional members and the section's "available" take their defaults; a missing required one throws.
    json sparse = good;
    sparse.erase("w_buffering");
    sparse.erase("scene_effects_resolved");
    const Loaded loaded = Load({{"targets", {sparse}}});
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_FALSE(loaded.available);
    // The two members erased earlier stay out, and the load above has shown that they are not
    // needed, so the throw comes from the missing sample count.
    sparse.erase("sample_count");
    EXPECT_THROW(Load({{"targets", {sparse}}}), std::exception);
    json wide = good;
    // 70000 is above 65535, the largest 16-bit value. The JSON library's own out_of_range is not
    // derived from the std type, so this check does not accept a missing-key error in its place.
    wide["framebuffer_width"] = 70000;
    EXPECT_THROW(Load({{"targets", {wide}}}), std::out_of_range);
}

// The running total counts what a load would make: 4096 x 4097 pixels of colour (64 MiB) with neutral
// guides and the default depth would be 537 MB, past the 512 MiB bound, and fails before any is made.
TEST(ColorTargetSection, TheRunningTotalIsCheckedBeforeALoadBuildsTheTarget) {
    // Starting from a scaled target makes the guides count: colour 4, guides 24 and depth 4 come
    // to 32 bytes per pixel. 4096 x 4096 would then be exactly 512 MiB, and the one extra row adds
    // 131072 bytes.
    json target = Encoded({MakeTarget(8, 8, 1000)}).at("targets")[0];
    for (const char* key : {"normal_guide_rgba8", "material_guide_rgba8", "rigid_motion_guide_rgba16_float_le",
                            "ambient_guide_rgba8", "shadow_r32_uint_le", "depth_float32_le", "stencil_u8"}) {
        target.erase(key);
    }
    target["image_width"] = 4096;
    target["image_height"] = 4097;
    // The colour has its full 67125248 bytes, so its own size check passes and the load gets as
    // far as the total.
    target["color_rgba8"] = json::binary(std::vector<std::uint8_t>(std::size_t{4096} * 4097 * 4));
    const Loaded loaded = Load({{"targets", {target}}});
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.error, "savestate native PICA color target is invalid");
}

TEST(ColorTargetSection, TheGuideRule) {
    EXPECT_TRUE(PicaColorTargetGuidesValid(MakeTarget()));
    // At render scale 0 an image larger than the framebuffer fails, even though it has no guides.
    EXPECT_FALSE(PicaColorTargetGuidesValid(MakeTarget(800, 480)));
    EXPECT_TRUE(PicaColorTargetGuidesValid(MakeTarget(800, 480, 2000)));
    // The added guide has the right size for 400 x 240. It is refused because a native target may
    // not carry one.
    EXPECT_FALSE(
        PicaColorTargetGuidesValid(With(MakeTarget(), [](Target& t) { t.normalGuide.assign(400 * 240 * 4, 0); })));
    // One missing byte in one guide, 1535999 instead of 1536000, is enough to fail the whole set.
    EXPECT_FALSE(
        PicaColorTargetGuidesValid(With(MakeTarget(800, 480, 2000), [](Target& t) { t.ambientGuide.pop_back(); })));
}

}  // namespace
