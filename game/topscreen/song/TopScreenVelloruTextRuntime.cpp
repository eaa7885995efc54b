/*
 * Drives the game's own text code through a sequence of guest calls and keeps a copy of the glyph
 * quads and pixels it produced. Prepare sets the wanted message and language, NeedsExecution
 * compares them with the captured pair, and Execute advances one phase per visit of the hook.
 * Capture runs between the constructor and the finish call, while the text object still exists.
 * Afterwards Append hands out the quads and Resolve serves their pixels by key, neither of them
 * touching guest memory for captured text.
 */
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "game/topscreen/song/TopScreenVelloruTextPrimitives.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegSp;

constexpr std::uint32_t kMessageSystem = 0x003448C8;
constexpr std::uint32_t kLanguageOffset = 3900;
constexpr std::uint32_t kAllocate = 0x00313CE0;
constexpr std::uint32_t kConstruct = 0x002F57F0;
constexpr std::uint32_t kFinish = 0x002F6944;
constexpr std::uint32_t kRelease = 0x003525D4;
constexpr std::uint32_t kOwnerSize = 76;
// The text constructor's layout arguments.
constexpr std::uint32_t kTextWidth = 32;
constexpr std::uint32_t kTextHeight = 30;
constexpr std::uint32_t kStackReserve = 32;

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// FNV-1a over the pixel bytes: xor first, then multiply. Overflow wraps, as the hash intends, and
// an empty image gives the basis itself.
std::uint64_t HashRgba(const std::vector<std::uint8_t>& rgba) {
    std::uint64_t hash = kFnvBasis;
    for (std::uint8_t byte : rgba) {
        hash = (hash ^ byte) * kFnvPrime;
    }
    return hash;
}

// The key follows from size and content, not from guest addresses, so the same glyph image
// captured again gets the same key. The longest result is well under 96 characters: two sizes of
// five digits and sixteen hex digits.
std::string CapturedKey(std::uint16_t width, std::uint16_t height, std::uint64_t hash) {
    char text[96];
    std::snprintf(text, sizeof(text), "wexor/topscreen/song_text/%ux%u/%llx", unsigned{width}, unsigned{height},
                  static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

bool TopScreenVelloruTextRuntime::Resolve(const wexor::ui::UiTextureIdentity& identity,
                                          wexor::ui::UiTexturePixels& pixels, std::string* error) const {
    // Captured textures are matched by key alone, because Capture sets the addresses in their
    // identities to zero. They take precedence over the wrapped provider.
    for (const CapturedTexture& texture : mTextures) {
        if (texture.key == identity.key) {
            pixels.width = texture.width;
            pixels.height = texture.height;
            pixels.rgba = texture.rgba;
            pixels.replacement_pending = texture.replacementPending;
            return true;
        }
    }
    if (mWrapped == nullptr) {
        if (error != nullptr) {
            *error = "no UI texture provider for " + identity.key;
        }
        return false;
    }
    return mWrapped->Resolve(identity, pixels, error);
}

bool TopScreenVelloruTextRuntime::Prepare(const TopScreenVelloruGeometry& geometry, std::string* error) {
    // The wanted message and the geometry are used by later phases, so they must stay fixed until
    // the sequence ends. A song change in the meantime is picked up by the first call after it.
    if (mPhase != 0) {
        return true;
    }
    std::uint32_t message = 0;
    if (!ReadTopScreenVelloruSongMessage(*mMemory, geometry, &message, error)) {
        return false;
    }
    // Reset also clears the captured message, so returning to the same song later builds its text
    // again.
    if (message == 0) {
        Reset();
        return true;
    }
    std::uint32_t system = 0;
    std::uint32_t language = 0;
    // The range test comes before the addition, so the language address cannot wrap around.
    if (!mMemory->Read32(kMessageSystem, &system) || system == 0 || system > 0xFFFFFFFFu - kLanguageOffset ||
        !mMemory->Read32(system + kLanguageOffset, &language)) {
        if (error != nullptr) {
            *error = "cannot read native message language";
        }
        return false;
    }
    mWantedMessage = message;
    mWantedLanguage = language;
    mGeometry = geometry;
    return true;
}

// With nothing wanted, message 0, no new sequence starts, but one already begun is still carried
// to its end.
bool TopScreenVelloruTextRuntime::NeedsExecution() const {
    return mPhase != 0 ||
           (mWantedMessage != 0 && (mWantedMessage != mCapturedMessage || mWantedLanguage != mCapturedLanguage));
}

// Every call of the sequence is set up from the registers saved in phase 0 and names the hook
// address, where the next phase picks up.
void TopScreenVelloruTextRuntime::Call(GuestState& guest, std::uint32_t function,
                                       std::span<const std::uint32_t> arguments, ExecutionResult* result,
                                       std::uint32_t* blocks) const {
    StartTopScreenGuestCall(guest, mSaved, kStackReserve, kTopScreenVelloruTextHookPc, function, arguments, result);
    if (blocks != nullptr) {
        *blocks = 1;
    }
}

// Each phase handles the result of the call before it, sets the next phase and starts the next
// call: 0 allocates, 1 constructs, 2 captures and finishes, 3 releases, 4 restores the registers.
bool TopScreenVelloruTextRuntime::Execute(GuestState& guest, ExecutionResult* result, std::uint32_t* blocks) {
    switch (mPhase) {
        case 0: {
            if (!NeedsExecution()) {
                return false;
            }
            // Tested before anything is saved or cleared, so this failure leaves the previous text
            // and the idle phase as they were.
            if (!TopScreenCallerStackValid(*mMemory, guest, kStackReserve)) {
                throw std::runtime_error("native song text has no valid caller stack");
            }
            // Phase 4 puts this copy back, and the calls in between are based on it. The old text
            // is dropped right after, so Append adds nothing until the new capture succeeds.
            mSaved = guest;
            mError.clear();
            mPrimitives.clear();
            mTextures.clear();
            mPhase = 1;
            const std::array<std::uint32_t, 1> arguments = {kOwnerSize};
            Call(guest, kAllocate, arguments, result, blocks);
            return true;
        }
        case 1: {
            mOwner = guest.r[0];
            if (mOwner == 0) {
                // Nothing was allocated, so there is nothing to finish or release.
                mPhase = 0;
                throw std::runtime_error("native song text allocation failed");
            }
            mPhase = 2;
            const std::array<std::uint32_t, 4> arguments = {mOwner, mWantedMessage, kTextWidth, kTextHeight};
            Call(guest, kConstruct, arguments, result, blocks);
            // The first four arguments travel in registers and the fifth on the stack. The write
            // has to follow Call, which sets up the stack pointer used here.
            if (!mMemory->Write32(guest.r[kRegSp], 0)) {
                mPhase = 0;
                mOwner = 0;
                throw std::runtime_error("cannot write native song text stack argument");
            }
            ++mStats.text_builds;
            return true;
        }
        case 2: {
            // Errors are only noted here and thrown in phase 4. Throwing now would skip the finish
            // and release calls and leave the text object allocated.
            if (guest.r[0] != mOwner) {
                mError = "native text constructor returned a different owner";
            } else if (!Capture() && mError.empty()) {
                mError = "native text capture failed";
            }
            mPhase = 3;
            const std::array<std::uint32_t, 1> arguments = {mOwner};
            Call(guest, kFinish, arguments, result, blocks);
            return true;
        }
        case 3: {
            mPhase = 4;
            const std::array<std::uint32_t, 1> arguments = {mOwner};
            Call(guest, kRelease, arguments, result, blocks);
            ++mStats.text_releases;
            return true;
        }
        case 4: {
            // The hook's registers come back before a noted error is thrown, so the guest state is
            // whole in either case.
            guest = mSaved;
            mPhase = 0;
            mOwner = 0;
            ++mExecutions;
            if (!mError.empty()) {
                throw std::runtime_error("native song text: " + mError);
            }
            // Reached only on success. After an error the captured pair keeps its old values,
            // NeedsExecution still answers true and the next visit starts over.
            mCapturedMessage = mWantedMessage;
            mCapturedLanguage = mWantedLanguage;
            ++mCaptures;
            return false;
        }
        default:
            return false;
    }
}

bool TopScreenVelloruTextRuntime::Capture() {
    std::vector<wexor::ui::UiPrimitive> primitives;
    if (!ReadTopScreenVelloruTextPrimitives(*mMemory, mOwner, mGeometry, primitives, &mError)) {
        return false;
    }
    std::vector<CapturedTexture> textures;
    for (wexor::ui::UiPrimitive& primitive : primitives) {
        const CapturedTexture* record = nullptr;
        // Quads that share a texture object share one record, so its pixels are resolved and
        // hashed once. The cast keeps the low half of the tag, which is the object's address.
        for (const CapturedTexture& texture : textures) {
            if (static_cast<std::uint32_t>(texture.tag) == primitive.texture.object_address) {
                record = &texture;
                break;
            }
        }
        if (record == nullptr) {
            wexor::ui::UiTexturePixels pixels;
            if (mWrapped == nullptr) {
                mError = "no UI texture provider for " + primitive.texture.key;
                return false;
            }
            if (!mWrapped->Resolve(primitive.texture, pixels, &mError)) {
                return false;
            }
            CapturedTexture texture;
            // Data word 0x12 and object address 0x34 give the tag 0x0000001200000034.
            texture.tag = std::uint64_t{primitive.texture.data_address} << 32 | primitive.texture.object_address;
            texture.key = CapturedKey(pixels.width, pixels.height, HashRgba(pixels.rgba));
            texture.width = pixels.width;
            texture.height = pixels.height;
            texture.rgba = std::move(pixels.rgba);
            texture.replacementPending = pixels.replacement_pending;
            textures.push_back(std::move(texture));
            // The pointer is used only within this turn of the loop, so a later push_back that
            // moves the vector does no harm.
            record = &textures.back();
        }
        // The object is released after the capture, so the primitive gives up its guest addresses
        // and keeps the content key that Resolve looks for.
        primitive.texture = {0, 0, record->key};
    }
    // Both members are replaced together and only after every texture resolved, so quads never
    // refer to a key that is not held.
    mPrimitives = std::move(primitives);
    mTextures = std::move(textures);
    return true;
}

void TopScreenVelloruTextRuntime::Append(std::vector<wexor::ui::UiPrimitive>& primitives) const {
    primitives.insert(primitives.end(), mPrimitives.begin(), mPrimitives.end());
}

void TopScreenVelloruTextRuntime::Reset() {
    mPrimitives.clear();
    mTextures.clear();
    mPhase = 0;
    mWantedMessage = 0;
    mWantedLanguage = 0;
    mOwner = 0;
    mError.clear();
    mCapturedMessage = 0;
    mCapturedLanguage = 0;
}

}  // namespace WexorNativeGame
