// The presentation section (display images and the last presented transfer) and the guest framebuffer
// descriptors: each check as a table, saved and loaded where both directions apply.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/savestate/sections/ColorTargetSection.h"
#include "game/savestate/sections/GuestFramebufferSection.h"
#include "game/savestate/sections/PresentationSection.h"

namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;
using Frelk::RendererDuomar::PicaDisplayTransferView;
using Image = Frelk::RendererDuomar::PicaDisplayImageColorSnapshot;
using State = Frelk::RendererDuomar::PicaPresentationStateSnapshot;
using Target = Frelk::RendererDuomar::PicaRenderTargetColorSnapshot;

// The colour target a depth target may name.
const PicaColorTargetIdentity kTarget{1, 0x18000000, 0x18100000, 400, 240, 0, 3, 0};

// The sizes are fixed at 8 x 4, so an initialized image holds 8 * 4 * 4 = 128 bytes of colour. An
// uninitialized one keeps its colour empty, which the section's check demands: the same image with
// 128 zero bytes is refused below.
Image MakeImage(std::uint32_t output = 0x18300000, bool initialized = true) {
    Image i;
    i.renderTargetNamespace = 1;
    i.outputPhysicalAddress = output;
    i.imageWidth = 8;
    i.imageHeight = 4;
    i.initialized = initialized;
    if (initialized) {
        i.colorRgba8.assign(8 * 4 * 4, 0x33);
    }
    return i;
}

// Sets the flag and copies the whole identity, since a depth target is accepted only if the
// state's colour targets contain it. The image comes in by value, so the caller's copy stays as it
// was.
Image WithDepthTarget(Image i, const PicaColorTargetIdentity& target) {
    i.hasDepthTarget = true;
    i.depthTargetNamespace = target.render_target_namespace;
    i.depthTargetColorPhysicalAddress = target.color_physical_address;
    i.depthTargetDepthPhysicalAddress = target.depth_physical_address;
    i.depthTargetFramebufferWidth = target.framebuffer_width;
    i.depthTargetFramebufferHeight = target.framebuffer_height;
    i.depthTargetFramebufferColorFormat = target.framebuffer_color_format;
    i.depthTargetFramebufferDepthFormat = target.framebuffer_depth_format;
    i.depthTargetRenderScalePermille = target.render_scale_permille;
    return i;
}

// The default output address and the namespace equal those of MakeImage(), so Transfer() belongs
// to a state holding that image. Passing another output makes a transfer whose image the state
// must hold as well.
PicaDisplayTransferView Transfer(std::uint32_t output = 0x18300000) {
    PicaDisplayTransferView t;
    t.completionId = 5;
    t.namespaceId = 1;
    t.inputAddress = 0x18000000;
    t.outputAddress = output;
    t.inputWidth = 400;
    t.inputHeight = 240;
    t.outputWidth = 400;
    t.outputHeight = 240;
    t.flags = 0x1000;
    t.present = true;
    t.presentationMode = 1;
    return t;
}

// Without a second argument the state has no last transfer, which is valid by itself.
State StateOf(std::vector<Image> images, std::optional<PicaDisplayTransferView> transfer = std::nullopt) {
    State s;
    s.displayImages = std::move(images);
    s.persistentScanout = transfer;
    return s;
}

// Returns the empty string on success and the encoder's message otherwise, so a table can hold ""
// for a state that must be accepted. kTarget is the one colour target that a depth target can
// match here.
std::string Save(const State& state, json* section) {
    std::string error;
    return EncodePresentationSection(true, state, {kTarget}, section, &error) ? "" : error;
}

// What one load produced, gathered so that a test can check the result, the message and the state
// after the call. The flags start at false, so a true value was set by the decoder.
struct Loaded {
    bool ok = false;
    std::string error;
    bool available = false;
    State state;
};

// Passes the same target list as Save(), so a depth target accepted on saving is judged by the
// same rule on loading. Exceptions from the decoder pass through to the caller, which the
// EXPECT_THROW checks rely on.
Loaded Load(const json& section) {
    Loaded l;
    l.ok = DecodePresentationSection(section, {kTarget}, &l.available, &l.state, &l.error);
    return l;
}

// Compares the eleven members that the tests expect to survive a save and load. Members such as
// textureCopyBytes are left out because a load leaves them at zero, so comparing them would tie
// the check to data the section does not carry.
bool SameTransfer(const PicaDisplayTransferView& a, const PicaDisplayTransferView& b) {
    return a.completionId == b.completionId && a.namespaceId == b.namespaceId && a.inputAddress == b.inputAddress &&
           a.outputAddress == b.outputAddress && a.inputWidth == b.inputWidth && a.inputHeight == b.inputHeight &&
           a.outputWidth == b.outputWidth && a.outputHeight == b.outputHeight && a.flags == b.flags &&
           a.present == b.present && a.presentationMode == b.presentationMode;
}

// Each state saved and (for the states a save writes) loaded back; a refused state is refused by a load
// of its section too, written from a valid state's form.
TEST(PresentationSection, TheImageAndTransferChecksOnSavingAndLoading) {
    // Changes a copy and returns it, so each row of the table can spoil one member of an otherwise
    // valid image and the refusal has a single cause.
    const auto with = [](Image i, const std::function<void(Image&)>& change) {
        change(i);
        return i;
    };
    // Differs from kTarget only in its last member, the render scale: 1000 instead of 0. An image
    // naming it is refused, which shows that the scale takes part in the match and not just the
    // addresses and sizes.
    const PicaColorTargetIdentity elsewhere{1, 0x18000000, 0x18100000, 400, 240, 0, 3, 1000};
    const std::string image_invalid = "savestate native PICA display image is invalid";
    const std::string last_invalid = "savestate native PICA last presentation is invalid";
    // An empty error marks a state that must be saved and loaded back unchanged. The rows for one
    // output show the key of an image: two images at 0x18300000 clash within namespace 1, but not
    // when one of them is in namespace 2.
    const struct {
        const char* name;
        State state;
        std::string error;
    } cases[] = {
        {"an initialized image", StateOf({MakeImage()}), ""},
        {"an image without pixels", StateOf({MakeImage(0x18300000, false)}), ""},
        {"an image without pixels that has colour",
         StateOf({with(MakeImage(0x18300000, false), [](Image& i) { i.colorRgba8.assign(128, 0); })}), image_invalid},
        {"colour one byte short", StateOf({with(MakeImage(), [](Image& i) { i.colorRgba8.pop_back(); })}),
         image_invalid},
        {"no output address", StateOf({with(MakeImage(), [](Image& i) { i.outputPhysicalAddress = 0; })}),
         image_invalid},
        {"no width", StateOf({with(MakeImage(0x18300000, false), [](Image& i) { i.imageWidth = 0; })}), image_invalid},
        {"a depth target of the state", StateOf({WithDepthTarget(MakeImage(), kTarget)}), ""},
        {"a depth target not in the state", StateOf({WithDepthTarget(MakeImage(), elsewhere)}), image_invalid},
        {"the same members without a depth target",
         StateOf({with(WithDepthTarget(MakeImage(), elsewhere), [](Image& i) { i.hasDepthTarget = false; })}), ""},
        {"two images at one output", StateOf({MakeImage(), MakeImage()}), image_invalid},
        {"two outputs", StateOf({MakeImage(), MakeImage(0x18400000)}), ""},
        {"the same output of another namespace",
         StateOf({MakeImage(), with(MakeImage(), [](Image& i) { i.renderTargetNamespace = 2; })}), ""},
        {"a last transfer to an initialized image", StateOf({MakeImage()}, Transfer()), ""},
        {"a last transfer to an image without pixels", StateOf({MakeImage(0x18300000, false)}, Transfer()),
         last_invalid},
        {"a last transfer to no image", StateOf({MakeImage()}, Transfer(0x18400000)), last_invalid},
        {"a last transfer without completion id",
         StateOf({MakeImage()},
                 [] {
                     PicaDisplayTransferView t = Transfer();
                     t.completionId = 0;
                     return t;
                 }()),
         last_invalid},
        {"presentation mode 2",
         StateOf({MakeImage()},
                 [] {
                     PicaDisplayTransferView t = Transfer();
                     t.presentationMode = 2;
                     return t;
                 }()),
         last_invalid},
        {"no input height",
         StateOf({MakeImage()},
                 [] {
                     PicaDisplayTransferView t = Transfer();
                     t.inputHeight = 0;
                     return t;
                 }()),
         last_invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json section;
        EXPECT_EQ(Save(c.state, &section), c.error);
        // A refused state has nothing to load, so the row ends after its message has been
        // compared.
        if (!c.error.empty()) {
            continue;
        }
        // The member count is the same with and without a depth target. The row that clears
        // hasDepthTarget but keeps the other depth members is still loaded back equal, so those
        // members are written regardless of the flag.
        EXPECT_EQ(section.at("display_images").at(0).size(), 16u);
        const Loaded loaded = Load(section);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        EXPECT_TRUE(loaded.available);
        EXPECT_EQ(loaded.state.displayImages, c.state.displayImages);
        // Must be an ASSERT, because the next block dereferences both optionals and relies on
        // their agreeing.
        ASSERT_EQ(loaded.state.persistentScanout.has_value(), c.state.persistentScanout.has_value());
        if (c.state.persistentScanout.has_value()) {
            EXPECT_TRUE(SameTransfer(*loaded.state.persistentScanout, *c.state.persistentScanout));
        }
    }
    std::string error;
    json section;
    // The 65 images are identical and would fail the duplicate check too, so getting the count
    // message shows that the count is checked first.
    EXPECT_FALSE(EncodePresentationSection(true, StateOf(std::vector<Image>(65)), {}, &section, &error));
    EXPECT_EQ(error, "savestate has too many native PICA display images");
}

TEST(PresentationSection, TheLoadsMessagesAndTheMembersAStateDoesNotCarry) {
    json good;
    // The order matters to the rows below: image 0 is the transfer's output at 0x18300000, and
    // image 1 at 0x18400000 carries the depth target.
    ASSERT_EQ(Save(StateOf({MakeImage(), WithDepthTarget(MakeImage(0x18400000), kTarget)}, Transfer()), &good), "");
    // Edits a fresh copy of the valid section, so no row sees the damage done by another.
    const auto with = [&](const std::function<void(json&)>& change) {
        json section = good;
        change(section);
        return section;
    };
    // Each row keeps the section readable but breaks a rule, so the load returns false with a
    // message instead of throwing. Erasing image 0 leaves only the output 0x18400000, while the
    // transfer still names 0x18300000. Setting the scale to 1000 makes image 1 name a target other
    // than kTarget, whose scale is 0.
    const struct {
        const char* name;
        json section;
        std::string error;
    } cases[] = {
        {"images that are no list", with([](json& s) { s["display_images"] = 1; }),
         "savestate native PICA display image list is invalid"},
        {"65 images", with([](json& s) { s["display_images"] = std::vector<json>(65, s["display_images"][0]); }),
         "savestate native PICA display image list is invalid"},
        {"colour that is no binary", with([](json& s) { s["display_images"][1]["color_rgba8"] = "rgba"; }),
         "savestate native PICA display payload is invalid"},
        {"a depth target of another scale",
         with([](json& s) { s["display_images"][1]["depth_target_render_scale_permille"] = 1000; }),
         "savestate native PICA display image is invalid"},
        {"a transfer to the image that is gone", with([](json& s) { s["display_images"].erase(0); }),
         "savestate native PICA last presentation is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = Load(c.section);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error, c.error);
    }
    // A last transfer that is not available is not read; one that is needs its members.
    const Loaded unavailable = Load(with([](json& s) {
        // The string in "flags" would make a read of the transfer fail, so a successful load
        // proves that the object is skipped once its "available" is false.
        s["last_presented_transfer"] = {{"available", false}, {"flags", "x"}};
    }));
    ASSERT_TRUE(unavailable.ok) << unavailable.error;
    EXPECT_FALSE(unavailable.state.persistentScanout.has_value());
    // Missing members and wrong types are reported by exceptions, not by the error string. The
    // transfer object itself is required too, even though its content is optional. The integer 1
    // does not pass for a boolean, nor -8 for an unsigned width.
    EXPECT_THROW(Load(with([](json& s) { s["last_presented_transfer"].erase("flags"); })), std::exception);
    EXPECT_THROW(Load(with([](json& s) { s.erase("last_presented_transfer"); })), std::exception);
    EXPECT_THROW(Load(with([](json& s) { s["last_presented_transfer"]["present"] = 1; })), std::exception);
    EXPECT_THROW(Load(with([](json& s) { s["display_images"][0]["image_width"] = -8; })), std::exception);

    // A loaded transfer leaves the members a state does not carry at zero, whatever the record held.
    const Loaded loaded = Load(good);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_TRUE(loaded.state.persistentScanout.has_value());
    EXPECT_EQ(loaded.state.persistentScanout->textureCopyBytes, 0u);
    EXPECT_EQ(loaded.state.persistentScanout->afterDrawSubmissionId, 0u);
    EXPECT_FALSE(loaded.state.persistentScanout->signalInterrupt);
    // A missing "available" reads as false and a missing "scene_effects_resolved" is tolerated, so
    // neither makes the load fail.
    json defaults = good;
    defaults.erase("available");
    defaults["display_images"][0].erase("scene_effects_resolved");
    const Loaded sparse = Load(defaults);
    ASSERT_TRUE(sparse.ok) << sparse.error;
    EXPECT_FALSE(sparse.available);
}

TEST(GuestFramebufferSection, DescriptorsLoadWithTheirChecks) {
    // The image size is left unset here on purpose of the later comparison, and wBuffering is true
    // so that it can be told apart from the value a missing member takes.
    Target top;
    top.renderTargetNamespace = 1;
    top.colorPhysicalAddress = 0x18000000;
    top.depthPhysicalAddress = 0x18100000;
    top.framebufferWidth = 400;
    top.framebufferHeight = 240;
    top.framebufferDepthFormat = 3;
    top.wBuffering = true;
    const json good = EncodeGuestFramebuffersSection({top});
    ASSERT_EQ(good.at("targets").at(0).size(), 9u);
    EXPECT_TRUE(good.at("available").get<bool>());
    // Starts with available at true, so a false result can only come from the decoder having
    // written it. The tuple keeps the outputs together for the structured bindings below.
    const auto load = [](const json& section) {
        bool available = true;
        std::vector<Target> targets;
        std::string error;
        const bool ok = DecodeGuestFramebuffersSection(section, &available, &targets, &error);
        return std::make_tuple(ok, available, targets, error);
    };

    const auto [ok, available, targets, error] = load(good);
    ASSERT_TRUE(ok) << error;
    EXPECT_TRUE(available);
    // The loaded target is not quite the saved one: its image size comes back as the framebuffer
    // size, 400 x 240, although it was never set in top.
    Target expected = top;
    expected.imageWidth = 400;
    expected.imageHeight = 240;
    ASSERT_EQ(targets, std::vector<Target>{expected});

    // Replaces one member of the only target in a copy of the valid section.
    const auto with = [&](const char* key, json value) {
        json section = good;
        section["targets"][0][key] = std::move(value);
        return section;
    };
    // Height 244 is refused where 240 passes, so being nonzero is not enough for a size. In the
    // last two rows the list itself is wrong, and the message names the list instead of a
    // framebuffer.
    const struct {
        const char* name;
        json section;
        const char* error;
    } cases[] = {
        {"400 x 244", with("framebuffer_height", 244), "savestate guest framebuffer is invalid"},
        {"no width", with("framebuffer_width", 0), "savestate guest framebuffer is invalid"},
        {"no colour address", with("color_physical_address", 0), "savestate guest framebuffer is invalid"},
        {"colour format 5", with("framebuffer_color_format", 5), "savestate guest framebuffer is invalid"},
        {"targets that are no list",
         {{"available", true}, {"targets", 3}},
         "savestate guest framebuffer list is invalid"},
        {"65 targets",
         {{"available", true}, {"targets", std::vector<json>(65, good["targets"][0])}},
         "savestate guest framebuffer list is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [failed_ok, failed_available, failed_targets, failed_error] = load(c.section);
        EXPECT_FALSE(failed_ok);
        EXPECT_EQ(failed_error, c.error);
        // A failed load reports the section as not available, although these sections say that it
        // is and the variable started at true.
        EXPECT_FALSE(failed_available);
    }
    // Not available: nothing is read, not even a broken list.
    const auto [skipped_ok, skipped_available, skipped_targets, skipped_error] =
        load({{"available", false}, {"targets", 3}});
    // The same value 3 for "targets" fails in the table above, where the section is available, so
    // the flag must be looked at before the list.
    EXPECT_TRUE(skipped_ok);
    EXPECT_FALSE(skipped_available);
    EXPECT_TRUE(skipped_targets.empty());
    // 400.0 equals the valid width in value, but it is stored as a float and the read is strict
    // about the type.
    EXPECT_THROW(load(with("framebuffer_width", 400.0)), std::exception);
    json missing = good;
    missing["targets"][0].erase("framebuffer_depth_format");
    EXPECT_THROW(load(missing), std::exception);
    json sparse = good;
    // The valid section holds true for this member, so the false read back is the default for a
    // missing one. Unlike the depth format above, it may be left out.
    sparse["targets"][0].erase("w_buffering");
    EXPECT_FALSE(std::get<2>(load(sparse)).at(0).wBuffering);
}

}  // namespace
