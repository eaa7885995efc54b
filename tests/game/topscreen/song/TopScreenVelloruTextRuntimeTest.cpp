// The song-text runtime stands between the UI renderer and the UI texture provider: a texture it never
// captured is the wrapped provider's, answer and message unchanged.

#include <string>

#include <gtest/gtest.h>

#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiTextureIdentity;
using wexor::ui::UiTexturePixels;

class OneTextureProvider : public wexor::ui::UiTextureProvider {
public:
    bool Resolve(const UiTextureIdentity& identity, UiTexturePixels& pixels, std::string* error) const override {
        if (identity.key != "wexor/native/pause_shared/item_icons") {
            *error = "unknown " + identity.key;
            return false;
        }
        pixels.width = 1;
        pixels.height = 1;
        pixels.rgba = {1, 2, 3, 4};
        pixels.replacement_pending = true;
        return true;
    }
    std::uint64_t Revision() const override { return 7; }
};

TEST(TopScreenVelloruTextRuntime, TexturesItNeverCapturedAreTheWrappedProvidersUnchanged) {
    NativeA32Memory memory;
    OneTextureProvider provider;
    TopScreenVelloruTextRuntime runtime(memory, &provider);
    UiTexturePixels pixels;
    std::string error;
    ASSERT_TRUE(runtime.Resolve({0x10, 0x20, "wexor/native/pause_shared/item_icons"}, pixels, &error)) << error;
    EXPECT_EQ(pixels.rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(pixels.replacement_pending);
    EXPECT_FALSE(runtime.Resolve({0, 0, "orbin/file_select/file_1"}, pixels, &error));
    EXPECT_EQ(error, "unknown orbin/file_select/file_1");
    // Its own textures never change once captured, so it never asks the renderer to re-upload.
    EXPECT_EQ(runtime.Revision(), 0u);
    std::vector<wexor::ui::UiPrimitive> primitives(2);
    runtime.Append(primitives);
    EXPECT_EQ(primitives.size(), 2u) << "Append keeps what the list already holds";
}

}  // namespace
