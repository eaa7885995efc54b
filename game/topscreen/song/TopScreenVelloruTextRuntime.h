#pragma once

// The instrument page's song name on the single screen: the game renders it itself when its own text
// constructor is run at the input-update site, and the runtime keeps the glyph quads and textures as UI
// primitives. It is the UI renderer's texture provider, serving its captured glyph textures and handing
// every other request to the provider it wraps. Capturing is not part of this build: nothing is ever
// captured, so Append adds nothing, every texture goes to the wrapped provider and the runtime is never
// in the middle of a capture.

#include <cstdint>
#include <string>
#include <vector>

#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/UiTextureProvider.h"

namespace WexorNativeGame {

class NativeA32Memory;

// The site where the text constructor's call sequence runs (the pause screen's input update).
inline constexpr std::uint32_t kTopScreenVelloruTextHookPc = 0x0041E988;

class TopScreenVelloruTextRuntime : public wexor::ui::UiTextureProvider {
public:
    // The wrapped provider is borrowed and may be null (then only captured textures resolve).
    TopScreenVelloruTextRuntime(NativeA32Memory& memory, const wexor::ui::UiTextureProvider* wrapped)
        : mMemory(&memory), mWrapped(wrapped) {}

    bool Resolve(const wexor::ui::UiTextureIdentity& identity, wexor::ui::UiTexturePixels& pixels,
                 std::string* error) const override;

    // Appends the captured song-text primitives.
    void Append(std::vector<wexor::ui::UiPrimitive>& primitives) const;
    // A capture is in progress, or the wanted song text differs from the captured one.
    bool NeedsExecution() const { return false; }
    // A capture's call sequence is half done: the guest must not be saved now.
    bool CaptureRunning() const { return false; }
    void Reset() {}

    const wexor::ui::UiTextureProvider* Wrapped() const { return mWrapped; }

private:
    NativeA32Memory* mMemory;
    const wexor::ui::UiTextureProvider* mWrapped;
};

}  // namespace WexorNativeGame
