/*
 * Follows the game's glyph blits in guest memory and swaps its text textures for enlarged ones.
 * ObserveBlit identifies the glyph through MatchGlyph and records it with Place on the surface
 * keyed by image address; Resolve later finds the surface behind a texture, rebuilds its output if
 * stale and puts that into the snapshot. ObserveLookup works apart from this path and overwrites
 * font data in guest memory with the selected style. Load has to succeed first, because without
 * fonts nothing is recorded. Placements refer to fonts by index, so surfaces must not outlive the
 * font list they were recorded with.
 */
#include "game/ui/render/NativeHdFontRuntime.h"

#include <algorithm>
#include <array>
#include <optional>

#include "game/ui/render/NativeHdFontTexture.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorPicaResourceSnapshot.h"

namespace WexorNativeGame {

bool NativeHdFontRuntime::Load(const std::filesystem::path& path, std::string* error, const std::string* weight) {
    std::optional<NativeHdFontPack> pack = ReadNativeHdFontPack(path, weight != nullptr ? *weight : "", error);
    if (!pack) {
        return false;
    }
    fonts_ = std::move(pack->fonts);
    nativeSources_ = std::move(pack->native_sources);
    selected_ = pack->selected;
    styleChoice_ = pack->style_choice;
    // One blank record per font, since both vectors are indexed alike. The old records and
    // surfaces describe the previous fonts and cannot be carried over.
    verified_.assign(fonts_.size(), {});
    surfaces_.clear();
    return true;
}

namespace {

// Text surfaces the game blits into are at most 1024 × 1024, in whole 8 × 8 tiles.
bool ValidSurfaceSide(std::uint32_t side) {
    return side != 0 && side <= 1024 && side % 8 == 0;
}

// Little-endian, with at no greater than 16. Each byte is widened before its shift so that a high
// top byte does not shift into the sign bit of an int.
std::uint32_t ReadLe32(const std::array<std::uint8_t, 20>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// A view of another length than asked for counts as unequal, so unreadable memory never matches a
// non-empty file.
bool GuestEquals(const NativeA32Memory& memory, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    const std::span<const std::uint8_t> view = memory.SynchronousReadView(address, bytes.size());
    return view.size() == bytes.size() && std::equal(view.begin(), view.end(), bytes.begin());
}

}  // namespace

std::array<std::pair<const char*, std::uint64_t>, 5> NativeHdFontRuntime::SummaryCounters() const {
    return {{{"hd_font_style_selections", stats_.style_selections},
             {"hd_font_native_blits", stats_.native_blits},
             {"hd_font_atlas_rebuilds", stats_.atlas_rebuilds},
             {"hd_font_texture_replacements", stats_.texture_replacements},
             {"hd_font_style_choices", styleChoice_ ? 1u : 0u}}};
}

void NativeHdFontRuntime::ObserveLookup(const wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory) {
    std::uint32_t address = 0;
    // The bound on r0 keeps r0 + 4 from wrapping round to low addresses. The word there is the
    // address of the font data.
    if (!styleChoice_ || selected_ >= fonts_.size() || guest.r[0] > 0xFFFFFFFBu ||
        !memory.Read32(guest.r[0] + 4, &address) || address == 0) {
        return;
    }
    const std::vector<std::uint8_t>& font = fonts_[selected_].native_file;
    // Nothing is written when the range cannot be viewed in full or already holds the selected
    // font, so repeated lookups after a swap end here.
    if (memory.SynchronousReadView(address, font.size()).size() != font.size() || GuestEquals(memory, address, font)) {
        return;
    }
    // The load proved every source can hold every font in place, so the write stays inside the game's data.
    for (const std::vector<std::uint8_t>& source : nativeSources_) {
        // The whole source must match before anything is overwritten. The first match ends the
        // search, and the selection is counted only if the write succeeds.
        if (GuestEquals(memory, address, source)) {
            if (memory.WriteBytes(address, font)) {
                ++stats_.style_selections;
            }
            return;
        }
    }
}

// Tells whether guest memory at the address holds this font's native file, avoiding a full
// comparison for each blit. Only positive answers are remembered, one per font, for the address
// that matched last; a mismatch is compared anew on the next call.
bool NativeHdFontRuntime::FontDataMatches(std::size_t font, std::uint32_t address, NativeA32Memory& memory) {
    const std::vector<std::uint8_t>& file = fonts_[font].native_file;
    VerifiedFontData& verified = verified_[font];
    // No generation while a write pointer into the range has escaped: then every answer is compared.
    const std::optional<std::uint64_t> generation = memory.HasEscapedWritePointer(address, file.size())
                                                        ? std::nullopt
                                                        : memory.RangeWriteGeneration(address, file.size());
    // The shortcut needs the same address and an unchanged write generation. Without a generation
    // it is never taken, and the result below is not stored either.
    if (verified.valid && verified.address == address && generation && *generation == verified.generation) {
        return true;
    }
    const bool equal = GuestEquals(memory, address, file);
    if (equal && generation) {
        verified = {true, address, *generation};
    }
    return equal;
}

// Finds the pack font and byte offset behind a glyph address. The drawer holds font object
// pointers at offsets 16 and 20, and the word at offset 4 of such an object is its data address.
// With data at 0x08100000 and a glyph at 0x08100240, the offset is 0x240, the key under which the
// coverage stores the HD glyph.
bool NativeHdFontRuntime::MatchGlyph(std::uint32_t drawer, std::uint32_t glyph, std::uint32_t cellWidth,
                                     std::uint32_t cellHeight, NativeA32Memory& memory, GlyphMatch& match) {
    for (std::size_t font = 0; font < fonts_.size(); ++font) {
        const NativeFontCoverage& coverage = fonts_[font].coverage;
        // The cell size is tested first because it costs no guest reads and spares most of the
        // work for fonts that cannot match.
        if (coverage.native_cell_width != cellWidth || coverage.native_cell_height != cellHeight) {
            continue;
        }
        for (const std::uint32_t slot : {16u, 20u}) {
            std::uint32_t object = 0;
            std::uint32_t data = 0;
            // The tests build on each other from left to right: each address is bounded before it
            // is read, and data > glyph is ruled out before the subtraction, which would wrap. The
            // font comparison, the costly step, comes near the end.
            if (std::uint64_t{drawer} + slot > 0xFFFFFFFCu || !memory.Read32(drawer + slot, &object) ||
                object > 0xFFFFFFFBu || !memory.Read32(object + 4, &data) || data == 0 || data > glyph ||
                !FontDataMatches(font, data, memory) || coverage.Glyph(glyph - data) == nullptr) {
                continue;
            }
            match = {font, glyph - data};
            return true;
        }
    }
    return false;
}

void NativeHdFontRuntime::Place(std::uint32_t key, std::uint32_t width, std::uint32_t height,
                                const GlyphPlacement& placement) {
    // A new key at the limit of 128 drops all surfaces, while a known key never does. Dropped
    // surfaces come back as the game blits into them again.
    if (surfaces_.size() >= kNativeHdFontMaxSurfaces && !surfaces_.contains(key)) {
        surfaces_.clear();
    }
    Surface& surface = surfaces_[key];
    // A fresh entry has size 0 × 0 and so always passes through here, as the caller admits no zero
    // side. For a known address a new size means another surface, whose old placements no longer
    // apply.
    if (surface.width != width || surface.height != height) {
        surface = Surface{};
        surface.width = width;
        surface.height = height;
    }
    const auto same = std::find_if(surface.placements.begin(), surface.placements.end(),
                                   [&](const GlyphPlacement& p) { return p.x == placement.x && p.y == placement.y; });
    if (same != surface.placements.end()) {
        // Drawing the same glyph at the same place again leaves the surface clean, so redrawn but
        // unchanged text causes no rebuild by itself.
        if (same->font != placement.font || same->native_offset != placement.native_offset) {
            *same = placement;
            surface.dirty = true;
        }
    } else {
        // A full list is emptied rather than trimmed. Replacing a glyph at a known position is
        // handled above and works at the limit too.
        if (surface.placements.size() >= kNativeHdFontMaxPlacements) {
            surface.placements.clear();
        }
        surface.placements.push_back(placement);
        surface.dirty = true;
    }
    ++stats_.native_blits;
}

void NativeHdFontRuntime::ObserveBlit(const wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory) {
    std::array<std::uint8_t, 20> arguments{};
    // The five stack words are the glyph address, cell width, cell height, x and y, read in one go
    // from r13.
    if (fonts_.empty() || !memory.ReadBytes(guest.r[13], arguments)) {
        return;
    }
    const std::uint32_t glyph = ReadLe32(arguments, 0);
    const std::uint32_t cellWidth = ReadLe32(arguments, 4);
    const std::uint32_t cellHeight = ReadLe32(arguments, 8);
    const std::uint32_t x = ReadLe32(arguments, 12);
    const std::uint32_t y = ReadLe32(arguments, 16);
    const std::uint32_t width = guest.r[2];
    const std::uint32_t height = guest.r[3];
    // The position is checked before the subtraction so that it cannot wrap. On a surface 256
    // wide, an 8-wide cell at x = 250 is refused because 8 > 6.
    if (!ValidSurfaceSide(width) || !ValidSurfaceSide(height) || x > width || y > height || cellWidth > width - x ||
        cellHeight > height - y) {
        return;
    }
    GlyphMatch match;
    if (!MatchGlyph(guest.r[0], glyph, cellWidth, cellHeight, memory, match)) {
        return;
    }
    Place(guest.r[1], width, height, {match.font, match.offset, x, y});
}

NativeHdFontRuntime::Surface* NativeHdFontRuntime::FindSurface(const WexorPicaPhysicalMemoryView& view,
                                                               std::uint32_t guest, std::uint32_t width,
                                                               std::uint32_t height,
                                                               std::span<const std::uint8_t> bytes) {
    // An address match returns without a look at size or content; Resolve checks the size
    // afterwards. The returned pointer is good until the surface is removed from the map.
    if (const auto it = surfaces_.find(guest); it != surfaces_.end()) {
        return &it->second;
    }
    // The texture may be a copy of a surface the game blitted into elsewhere.
    std::vector<std::uint8_t> image(bytes.size());
    for (auto& [key, surface] : surfaces_) {
        // Equal size is required first, so guest images are read only for surfaces that could
        // match. The buffer is shared by all candidates and is overwritten by each read.
        if (surface.width == width && surface.height == height && view.ReadGuest(key, image) &&
            std::equal(image.begin(), image.end(), bytes.begin())) {
            return &surface;
        }
    }
    return nullptr;
}

void NativeHdFontRuntime::Rebuild(Surface& surface, std::span<const std::uint8_t> bytes) {
    // The old output goes first, so if no new one can be built, Resolve finds none and leaves the
    // texture as it is.
    surface.output.reset();
    surface.output_scale = 0;
    surface.output_hash = 0;
    std::vector<NativeHdGlyphDraw> draws;
    std::uint32_t scale = 0;
    for (const GlyphPlacement& placement : surface.placements) {
        const Font& font = fonts_[placement.font];
        const NativeFontCoverage& coverage = font.coverage;
        const std::vector<std::uint8_t>* hd = coverage.Glyph(placement.native_offset);
        // A4 takes half a byte per pixel: a 16 × 16 cell is 128 bytes. The sum below is in 64
        // bits, so it cannot wrap past the file-size test.
        const std::uint64_t glyphBytes = std::uint64_t{coverage.native_cell_width} * coverage.native_cell_height / 2;
        if (hd == nullptr || placement.native_offset + glyphBytes > font.native_file.size() ||
            (scale != 0 && coverage.scale != scale)) {
            continue;
        }
        const std::span<const std::uint8_t> native(font.native_file.data() + placement.native_offset, glyphBytes);
        // The placement is drawn only if its native bytes pass this check against the current
        // texture, as the game may have changed the image since the blit. The scale is fixed only
        // after it, so a rejected placement cannot decide the scale; later glyphs of another scale
        // are skipped.
        if (!NativeGlyphIntact(bytes, surface.width, surface.height, native, coverage.native_cell_width,
                               coverage.native_cell_height, placement.x, placement.y)) {
            continue;
        }
        scale = coverage.scale;
        draws.push_back({*hd, coverage.native_cell_width, coverage.native_cell_height, placement.x, placement.y});
    }
    // The limit counts enlarged pixels: a 256 × 128 surface at scale 4 has 524,288. Above it no
    // output is made.
    if (!draws.empty() &&
        std::uint64_t{scale} * scale * surface.width * surface.height <= kNativeHdFontMaxOutputPixels) {
        auto output = std::make_shared<std::vector<std::uint8_t>>(
            BuildNativeHdA4Texture(bytes, surface.width, surface.height, scale, draws));
        if (!output->empty()) {
            surface.output_hash = HashWexorPicaSnapshotBytes(*output);
            surface.output_scale = scale;
            surface.output = std::move(output);
            ++stats_.atlas_rebuilds;
        }
    }
    // The bytes are recorded even when no output came about; otherwise the same texture would
    // start another futile rebuild on each Resolve.
    surface.source_bytes.assign(bytes.begin(), bytes.end());
    surface.dirty = false;
}

void NativeHdFontRuntime::Resolve(const WexorPicaPhysicalMemoryView& view, const WexorPicaTextureState& texture,
                                  WexorPicaResourceSnapshot& snapshot) {
    // The output height starts at 1, so nothing is replaced until SetOutputHeight has been given
    // 480 or more.
    if (outputHeight_ < 480 || texture.format != WexorPicaTextureFormat::A4 || texture.max_mip_level != 0 ||
        surfaces_.empty()) {
        return;
    }
    const std::span<const std::uint8_t> bytes = snapshot.Bytes();
    if (bytes.empty()) {
        return;
    }
    const std::optional<std::uint32_t> guest = view.Translate(texture.physical_address, bytes.size());
    if (!guest) {
        return;
    }
    Surface* surface = FindSurface(view, *guest, texture.width, texture.height, bytes);
    // FindSurface may return a surface of another size by address alone. The byte count must also
    // fit A4 exactly: 256 × 128 pixels are 16,384 bytes.
    if (surface == nullptr || surface->width != texture.width || surface->height != texture.height ||
        bytes.size() != std::uint64_t{surface->width} * surface->height / 2) {
        return;
    }
    // The dirty flag covers new placements; the byte comparison covers writes to the image that no
    // observed blit reported.
    if (surface->dirty ||
        !std::equal(bytes.begin(), bytes.end(), surface->source_bytes.begin(), surface->source_bytes.end())) {
        Rebuild(*surface, bytes);
    }
    if (!surface->output) {
        return;
    }
    // The snapshot shares ownership of the output, so a later rebuild or dropped surface does not
    // take the pixels from it.
    snapshot.shared_bytes = surface->output;
    // The local span may view this vector, so it is cleared only after the last use of that span.
    snapshot.bytes.clear();
    snapshot.payload_width = static_cast<std::uint16_t>(surface->width * surface->output_scale);
    snapshot.payload_height = static_cast<std::uint16_t>(surface->height * surface->output_scale);
    snapshot.payload_dimensions_valid = true;
    // Both hashes are those of the enlarged bytes, so the replacement is not taken for the native
    // texture where content is told apart by hash.
    snapshot.content_hash = surface->output_hash;
    snapshot.base_level_hash = surface->output_hash;
    ++stats_.texture_replacements;
}

}  // namespace WexorNativeGame
