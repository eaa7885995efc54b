/*
 * Turns a UI texture key into RGBA8 pixels, taken from a profile asset in the override pack, a
 * generated glyph sheet or a texture object in guest memory. For guest textures, control runs in a
 * fixed order: get a descriptor, check the object against it, read the surface, apply the override
 * pack, decode, then whiten text or offer the pixels to the custom source. A failing step ends the
 * resolve with false. The helpers share one stats record, which the const methods can update
 * because it is mutable.
 */
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"

#include <optional>

#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/ui/render/WexorNativeUiGlyphTexture.h"
#include "game/ui/render/WexorNativeUiTextureDescriptor.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorPicaResourceSnapshot.h"
#include "runtime/pica/textures/PicaTextureDecode.h"

namespace WexorNativeGame {

namespace {

// Bounds both sides of a custom texture, so the byte count peaks at 16384 × 16384 × 4 = 1 GiB and
// both sides still fit the 16-bit size fields of the output.
constexpr int kMaxCustomTextureEdge = 16384;

constexpr std::string_view kGlyphTextureKey = "wexor/topscreen/camera_option_glyphs";
constexpr std::string_view kTouchHudKey = "wexor/native/solvane_touch_hud";
constexpr std::string_view kGeneratedTextKey = "wexor/native/generated_text";

// The game's texture object: the image size word, then width, height, format and type codes and the image
// address, read as one block of 36 bytes from +44.
constexpr std::uint32_t kQtexSizeWordOffset = 36;
// The block covers object offsets 44 to 79, so the image address at 76 is its last word.
constexpr std::uint32_t kQtexMetadataOffset = 44;
constexpr std::size_t kQtexMetadataBytes = 36;

// Touch HUD and generated text carry no descriptor of their own: the object describes itself, within a
// limit that bounds what a guest word can make the provider read.
enum class PathKind : std::uint8_t { Touch, Text, Localized };

struct TexturePath {
    // The defaults are what ClassifyKey answers for an ordinary key; a limit of 0 is harmless
    // there because Resolve uses the limit for the other two kinds alone.
    PathKind kind = PathKind::Localized;
    std::uint16_t limit = 0;
};

struct QtexObject {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t data_address = 0;
    std::optional<std::uint8_t> format;  // nothing for a pair the PICA cannot sample
};

// Counts and reports in one step. The constant false lets bool callers return it directly, while
// those returning an optional ignore it and return nothing themselves.
bool Refuse(std::uint64_t& counter, std::string* error, std::string_view message) {
    ++counter;
    Fail(error, message);
    return false;
}

// Keys are compared whole, so a key that merely begins like one of these counts as Localized and
// must then be found by the descriptor lookup.
TexturePath ClassifyKey(std::string_view key) {
    if (key == kTouchHudKey) {
        return {PathKind::Touch, 4096};
    }
    if (key == kGeneratedTextKey) {
        return {PathKind::Text, 1024};
    }
    return {};
}

// Little-endian: bytes 34 12 (hex) give 0x1234. Nothing checks the range here, so the caller must
// have at + 1 inside the span.
std::uint16_t LoadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The upper half is widened before the shift, so its top bit never lands in the sign bit of an
// int.
std::uint32_t LoadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{LoadU16(bytes, at)} | (std::uint32_t{LoadU16(bytes, at + 2)} << 16);
}

bool ReadQtexObject(const WexorPicaPhysicalMemoryView& view, std::uint32_t objectAddress,
                    WexorNativeUiTextureProviderStats& stats, QtexObject& object, std::string* error) {
    if (objectAddress == 0) {
        return Refuse(stats.missing_sources, error, "WexOR UI texture has no native QTEX source object");
    }
    std::array<std::uint8_t, kQtexMetadataBytes> metadata{};
    // The first test must come before the addition, which could otherwise wrap to a low address.
    // The highest object address let through is 0xFFFFFFD3, whose metadata address is 0xFFFFFFFF.
    if (objectAddress > 0xFFFFFFFFU - kQtexMetadataOffset ||
        !view.ReadGuest(objectAddress + kQtexMetadataOffset, metadata)) {
        return Refuse(stats.missing_sources, error, "WexOR UI QTEX source metadata is outside guest memory");
    }
    ++stats.source_reads;
    object.width = LoadU16(metadata, 0);
    object.height = LoadU16(metadata, 2);
    // An unknown code pair is not refused yet; the format stays empty, and
    // DescribeGeneratedTexture or MatchDescriptor turns the object down.
    object.format = WexorNativePicaFormatForCodes(LoadU16(metadata, 4), LoadU16(metadata, 6));
    // The offset is relative to the block: 76 - 44 = 32, the last four of its 36 bytes.
    object.data_address = LoadU32(metadata, 76 - kQtexMetadataOffset);
    return true;
}

// Accepts powers of two from 8 up to the limit: 64 & 63 is 0 and passes, 96 & 95 is 64 and fails.
// The lower bound also keeps out 0, which would pass the bit test.
bool IsTextEdge(std::uint16_t edge, std::uint16_t limit) {
    return edge >= 8 && edge <= limit && (edge & (edge - 1)) == 0;
}

// Builds the descriptor from the object itself, so generated textures can go through the same
// MatchDescriptor call as localized ones. The size and format comparisons there then hold by
// construction, and the address check is the one that still decides.
std::optional<WexorNativeUiTextureDescriptor> DescribeGeneratedTexture(const WexorPicaPhysicalMemoryView& view,
                                                                       std::uint32_t objectAddress,
                                                                       const QtexObject& object, std::uint16_t limit,
                                                                       WexorNativeUiTextureProviderStats& stats,
                                                                       std::string* error) {
    if (!object.format || !IsTextEdge(object.width, limit) || !IsTextEdge(object.height, limit)) {
        Refuse(stats.rejected, error, "invalid native generated-text texture descriptor");
        return std::nullopt;
    }
    // The size the object must declare follows from its format and sides: 128 × 32 at 4 bits per
    // pixel is 2048 bytes.
    const std::uint64_t size = WexorNativePicaBaseLevelBytes(*object.format, object.width, object.height);
    std::array<std::uint8_t, 4> word{};
    // The size word lies before the metadata block and needs its own read. The addition cannot
    // wrap, because ReadQtexObject has already accepted the larger offset 44. A failed read and a
    // differing size are refused alike.
    if (!view.ReadGuest(objectAddress + kQtexSizeWordOffset, word) || LoadU32(word, 0) != size) {
        Refuse(stats.rejected, error, "native generated-text texture size mismatch");
        return std::nullopt;
    }
    WexorNativeUiTextureDescriptor descriptor;
    descriptor.width = object.width;
    descriptor.height = object.height;
    descriptor.encodings.push_back({*object.format, size});
    return descriptor;
}

// Compares the live object with what its key promises and returns the encoding whose byte size
// Resolve then reads. Later steps dereference object.format without a check, relying on this one
// having passed.
std::optional<WexorNativeUiTextureEncoding> MatchDescriptor(const wexor::ui::UiTextureIdentity& identity,
                                                            const QtexObject& object,
                                                            const WexorNativeUiTextureDescriptor& descriptor,
                                                            WexorNativeUiTextureProviderStats& stats,
                                                            std::string* error) {
    if (object.width != descriptor.width || object.height != descriptor.height) {
        Refuse(stats.rejected, error, "WexOR UI QTEX dimensions do not match its semantic");
        return std::nullopt;
    }
    if (!object.format) {
        Refuse(stats.rejected, error, "WexOR UI QTEX runtime PICA format is unsupported");
        return std::nullopt;
    }
    const std::optional<WexorNativeUiTextureEncoding> encoding = descriptor.FindEncoding(*object.format);
    if (!encoding) {
        Refuse(stats.rejected, error, "WexOR UI QTEX runtime encoding does not match its semantic");
        return std::nullopt;
    }
    // The renderer keys its textures by both addresses, so pixels from a moved image would be filed under
    // the old place: refused, the identity made afresh by the capture resolves.
    if (object.data_address == 0 || object.data_address != identity.data_address) {
        Refuse(stats.rejected, error, "WexOR UI QTEX source/surface identity is stale");
        return std::nullopt;
    }
    return encoding;
}

// The image address is taken as a PICA physical address first, then as a guest address.
bool ReadSurface(const WexorPicaPhysicalMemoryView& view, std::uint32_t address, std::uint64_t size,
                 WexorNativeUiTextureProviderStats& stats, std::vector<std::uint8_t>& bytes, std::string* error) {
    // The buffer gets its full length first, since the reads below receive just an address and
    // this buffer to fill.
    bytes.assign(static_cast<std::size_t>(size), 0);
    if (view.Read(address, bytes)) {
        ++stats.physical_reads;
    } else if (const std::optional<std::uint32_t> physical = view.TranslateGuest(address, size);
               physical && view.Read(*physical, bytes)) {
        ++stats.translated_guest_reads;
    } else {
        // Leaves the caller no zero-filled or partly read buffer that could be taken for pixels.
        bytes.clear();
        Fail(error, "WexOR UI texture surface is outside mapped PICA memory");
        return false;
    }
    stats.bytes_read += size;
    return true;
}

// Runs on the stored bytes before decoding, so the font hook, the decoder and the custom source
// all receive what the pack leaves. The pack's answer affects nothing but the counters; one check
// adds to exactly one of the three outcomes.
void ApplyOverridePack(const TopScreenTextureOverridePack* pack, std::vector<std::uint8_t>& bytes,
                       WexorNativeUiTextureProviderStats& stats) {
    if (pack == nullptr || pack->Empty()) {
        return;
    }
    ++stats.override_checks;
    switch (pack->Apply(bytes)) {
        case 2:
            ++stats.overrides_applied;
            break;
        case 1:
            ++stats.overrides_already_applied;
            break;
        default:
            ++stats.override_no_matches;
            break;
    }
}

// What the font hook needs to recognise the text texture, addressed as the GPU would address it.
WexorPicaTextureState TextTextureState(const WexorPicaPhysicalMemoryView& view, const QtexObject& object,
                                       std::uint64_t size) {
    // Needs an object that MatchDescriptor accepted, because the format is dereferenced below.
    WexorPicaTextureState state;
    state.enabled = true;
    state.width = object.width;
    state.height = object.height;
    state.format = static_cast<WexorPicaTextureFormat>(*object.format);
    state.max_mip_level = 0;
    // Tries the address in the same order as ReadSurface, so the state names the place the bytes
    // came from. If neither translation succeeds, the physical address keeps its default.
    if (view.Translate(object.data_address, size)) {
        state.physical_address = object.data_address;
    } else if (const std::optional<std::uint32_t> physical = view.TranslateGuest(object.data_address, size)) {
        state.physical_address = *physical;
    }
    return state;
}

// The game draws text as alpha over a colour of its own choosing, so the UI takes it white.
void WhitenAlphaText(std::uint8_t format, wexor::ui::UiTexturePixels& out) {
    // PICA formats 8 and 11 are A8 and A4, which hold alpha without colour; text in another format
    // keeps its decoded colours.
    if (format != 8 && format != 11) {
        return;
    }
    // Steps over whole RGBA pixels and leaves the fourth byte, the alpha that carries the glyph
    // shapes, untouched. The condition also copes with an empty buffer.
    for (std::size_t at = 0; at + 3 < out.rgba.size(); at += 4) {
        out.rgba[at] = 255;
        out.rgba[at + 1] = 255;
        out.rgba[at + 2] = 255;
    }
}

}  // namespace

// The array length is part of the declared type: a tenth entry needs both signatures changed,
// while a removed one would leave a trailing field with an empty key.
std::array<WexorNativeUiTextureProviderSummaryField, 9> WexorNativeUiTextureProviderSummary(
    const WexorNativeUiTextureProviderStats& stats) {
    return {{
        {"native_texture_provider_resolves", stats.resolves},
        {"native_texture_provider_physical_reads", stats.physical_reads},
        {"native_texture_provider_translated_guest_reads", stats.translated_guest_reads},
        {"native_texture_provider_bytes_read", stats.bytes_read},
        {"native_texture_provider_decode_failures", stats.decode_failures},
        {"native_texture_provider_override_checks", stats.override_checks},
        {"native_texture_provider_overrides_applied", stats.overrides_applied},
        {"native_texture_provider_overrides_already_applied", stats.overrides_already_applied},
        {"native_texture_provider_override_no_matches", stats.override_no_matches},
    }};
}

// Expects `out` to hold its final size and decoded pixels already, since both the base level size
// and the request are taken from it. When no replacement is taken, those pixels stay as they are.
void WexorNativeA32UiTextureProvider::ApplyCustomTexture(std::uint8_t format, std::span<const std::uint8_t> raw,
                                                         wexor::ui::UiTexturePixels& out) const {
    if (!mResolveCustom || format > 13) {
        return;
    }
    const std::uint64_t baseLevel = WexorNativePicaBaseLevelBytes(format, out.width, out.height);
    if (baseLevel == 0 || raw.size() < baseLevel) {
        return;
    }
    WexorNativeUiCustomTextureRequest request;
    // Anything in `raw` after the base level is cut off, so a texture gives the source the same
    // bytes whether or not more data follows.
    request.nativeBytes = raw.first(static_cast<std::size_t>(baseLevel));
    request.width = out.width;
    request.height = out.height;
    request.format = format;
    // This is a view into `out`, not a copy, so the pixels must not be replaced until the source
    // has answered.
    request.pixels = out.rgba;
    const WexorNativeUiCustomTexture answer = mResolveCustom(request);
    // The decoded pixels stay in place, so there is something to draw while the replacement is
    // being prepared.
    if (answer.kind == 1) {
        ++mStats.custom_textures_pending;
        out.replacement_pending = true;
        return;
    }
    // The range is settled before the sides are multiplied, as a negative int would become a huge
    // size_t. A 256 × 128 answer must bring 131072 bytes. The bounds also make the 16-bit casts
    // below lossless.
    const bool sized = answer.width >= 1 && answer.width <= kMaxCustomTextureEdge && answer.height >= 1 &&
                       answer.height <= kMaxCustomTextureEdge;
    if (answer.kind != 2 || !answer.pixels || !sized ||
        answer.pixels->size() != std::size_t(answer.width) * std::size_t(answer.height) * 4) {
        return;
    }
    out.width = static_cast<std::uint16_t>(answer.width);
    out.height = static_cast<std::uint16_t>(answer.height);
    // Copied, not moved, because the source shares ownership of a const buffer and may hand it out
    // again.
    out.rgba = *answer.pixels;
    ++mStats.custom_textures_applied;
}

bool WexorNativeA32UiTextureProvider::Resolve(const wexor::ui::UiTextureIdentity& identity,
                                              wexor::ui::UiTexturePixels& out, std::string* error) const {
    ++mStats.resolves;
    // Clears what an earlier call left in `out`, so the early returns below hand back no old
    // pixels.
    out = {};
    Fail(error, "");
    // A profile texture takes precedence over the meaning of any key, the glyph sheet included. If
    // it fails to decode, the resolve fails; there is no fallback to the guest texture.
    if (mPack != nullptr) {
        if (const TopScreenProfileTextureAsset* profile = mPack->FindProfileTexture(identity.key)) {
            return ResolveProfileTexture(*profile, out, error);
        }
    }
    if (identity.key == kGlyphTextureKey) {
        BuildWexorNativeUiGlyphTexture(out);
        return true;
    }
    const TexturePath path = ClassifyKey(identity.key);
    std::optional<WexorNativeUiTextureDescriptor> descriptor;
    // A localized key is looked up before guest memory is touched, so an unknown key costs no
    // read. Generated textures wait until the object is read, because their descriptor is made
    // from it.
    if (path.kind == PathKind::Localized) {
        descriptor = ResolveWexorNativeUiTextureDescriptor(identity.key, error);
        if (!descriptor) {
            return false;
        }
    }
    QtexObject object;
    if (!ReadQtexObject(*mView, identity.object_address, mStats, object, error)) {
        return false;
    }
    if (path.kind != PathKind::Localized) {
        descriptor = DescribeGeneratedTexture(*mView, identity.object_address, object, path.limit, mStats, error);
        if (!descriptor) {
            return false;
        }
    }
    const std::optional<WexorNativeUiTextureEncoding> encoding =
        MatchDescriptor(identity, object, *descriptor, mStats, error);
    if (!encoding) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadSurface(*mView, object.data_address, encoding->byte_size, mStats, bytes, error)) {
        return false;
    }
    ApplyOverridePack(mPack, bytes, mStats);
    out.width = object.width;
    out.height = object.height;
    // Declared outside the branch because decodeBytes may end up viewing its bytes, which must
    // live until the decode below.
    WexorPicaResourceSnapshot snapshot;
    std::span<const std::uint8_t> decodeBytes = bytes;
    if (path.kind == PathKind::Text && fontResolver) {
        const WexorPicaTextureState state = TextTextureState(*mView, object, encoding->byte_size);
        snapshot.kind = WexorPicaResourceKind::Texture;
        snapshot.physical_address = state.physical_address;
        snapshot.bytes = bytes;
        fontResolver(*mView, state, snapshot);
        // Unless the hook reports a valid, non-zero size, the object's own size stays. The format
        // is not taken from the snapshot, so substituted bytes must be in the object's format.
        if (snapshot.payload_dimensions_valid && snapshot.payload_width != 0 && snapshot.payload_height != 0) {
            out.width = snapshot.payload_width;
            out.height = snapshot.payload_height;
        }
        decodeBytes = snapshot.Bytes();
    }
    if (!::Wexor::Renderer::DecodePicaTextureRgba8(*object.format, out.width, out.height, decodeBytes, out.rgba,
                                                   error)) {
        ++mStats.decode_failures;
        // The size was set before decoding, so the whole output is reset to keep a failed resolve
        // from reporting dimensions.
        out = {};
        return false;
    }
    // Text is never offered to the custom source; its replacement comes through the font hook.
    // Touch HUD and localized textures are offered with the bytes as the override pack left them.
    if (path.kind == PathKind::Text) {
        WhitenAlphaText(*object.format, out);
    } else {
        ApplyCustomTexture(*object.format, bytes, out);
    }
    return true;
}

// The asset brings its own size, format and payload, so there is no guest object to check and the
// override pack's Apply is not run. The custom source may still replace the result.
bool WexorNativeA32UiTextureProvider::ResolveProfileTexture(const TopScreenProfileTextureAsset& profile,
                                                            wexor::ui::UiTexturePixels& out, std::string* error) const {
    out.width = profile.width;
    out.height = profile.height;
    if (!::Wexor::Renderer::DecodePicaTextureRgba8(profile.format, profile.width, profile.height, profile.payload,
                                                   out.rgba, error)) {
        ++mStats.profile_texture_failures;
        out = {};
        return false;
    }
    ++mStats.profile_textures;
    ApplyCustomTexture(profile.format, profile.payload, out);
    return true;
}

}  // namespace WexorNativeGame
