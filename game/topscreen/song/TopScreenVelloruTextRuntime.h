#pragma once

// The instrument page's song name on the single screen: the game renders it itself when its own text
// constructor is run at the input-update site, and the runtime keeps the glyph quads and textures as UI
// primitives. It is the UI renderer's texture provider, serving its captured glyph textures and handing
// every other request to the provider it wraps.
//
// A capture is a sequence of five visits of the hook, one guest call each: allocate the text object, run
// the constructor on the song's message, read the glyphs, run the finish and release functions, restore
// the guest's registers. It runs again only when the song's message or the game's language changes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/UiTextureProvider.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// The site where the text constructor's call sequence runs (the pause screen's input update).
inline constexpr std::uint32_t kTopScreenVelloruTextHookPc = 0x0041E988;

// Song texts the game was made to build (its text constructor called) and to release again; a sequence
// that fails between the two leaves the counts apart.
struct TopScreenVelloruTextStats {
    std::uint64_t text_builds = 0;
    std::uint64_t text_releases = 0;
};

class TopScreenVelloruTextRuntime : public wexor::ui::UiTextureProvider {
public:
    // One glyph texture resolved during a capture, served under its own key.
    struct CapturedTexture {
        std::uint64_t tag = 0;  // the texture object's address, its data word in the high half
        std::string key;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::vector<std::uint8_t> rgba;
        bool replacementPending = false;
    };

    // The wrapped provider is borrowed and may be null (then only captured textures resolve).
    TopScreenVelloruTextRuntime(NativeA32Memory& memory, const wexor::ui::UiTextureProvider* wrapped)
        : mMemory(&memory), mWrapped(wrapped) {}

    bool Resolve(const wexor::ui::UiTextureIdentity& identity, wexor::ui::UiTexturePixels& pixels,
                 std::string* error) const override;

    // Takes the song the page geometry shows as the wanted text; a page without a known song clears the
    // captured text. Changes nothing while a sequence runs. False with the failure in `error`.
    bool Prepare(const TopScreenVelloruGeometry& geometry, std::string* error);
    // A capture is in progress, or the wanted song text differs from the captured one.
    bool NeedsExecution() const;
    // One step of the sequence at the hook. True when the guest was sent into the next call; false lets
    // the game's block run (after the last step with the registers the hook had). Throws
    // std::runtime_error on a failure, after the last step for everything but the stack and the allocation.
    bool Execute(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                 std::uint32_t* blocks);
    // Appends the captured song-text primitives.
    void Append(std::vector<wexor::ui::UiPrimitive>& primitives) const;
    // A capture's call sequence is half done: the guest must not be saved now.
    bool CaptureRunning() const { return mPhase != 0; }
    // Drops the captured text, the wanted text and any sequence in flight; the counters keep their values.
    void Reset();

    const wexor::ui::UiTextureProvider* Wrapped() const { return mWrapped; }
    const std::vector<CapturedTexture>& CapturedTextures() const { return mTextures; }
    std::uint64_t Executions() const { return mExecutions; }
    std::uint64_t Captures() const { return mCaptures; }
    const TopScreenVelloruTextStats& Stats() const { return mStats; }

private:
    bool Capture();
    void Call(wexor::recomp::a32::GuestState& guest, std::uint32_t function, std::span<const std::uint32_t> arguments,
              wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks) const;

    NativeA32Memory* mMemory;
    const wexor::ui::UiTextureProvider* mWrapped;
    std::vector<wexor::ui::UiPrimitive> mPrimitives;
    std::vector<CapturedTexture> mTextures;
    std::uint32_t mCapturedMessage = 0;
    std::uint32_t mCapturedLanguage = 0;
    std::uint32_t mPhase = 0;  // 0 idle, 1-4 waiting for the return of the allocation .. release
    wexor::recomp::a32::GuestState mSaved{};
    TopScreenVelloruGeometry mGeometry;
    std::uint32_t mWantedMessage = 0;
    std::uint32_t mWantedLanguage = 0;
    std::uint32_t mOwner = 0;
    std::string mError;
    std::uint64_t mExecutions = 0;
    std::uint64_t mCaptures = 0;
    TopScreenVelloruTextStats mStats;
};

}  // namespace WexorNativeGame
