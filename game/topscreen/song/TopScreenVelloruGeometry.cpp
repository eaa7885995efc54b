/*
 * Rebuilds the instrument page's song view from the guest's own tables and turns it into textured
 * primitives. Reading comes first: the page state and the browser's selection decide the song,
 * then panels, notes and markers fill fixed quad slots (0 to 5, 6 to 13, 14 and 15) of one
 * geometry record. Appending and the message lookup then work from that record, so they agree on
 * the song and on whether it is known. A failed read yields no partial geometry.
 */
#include "game/topscreen/song/TopScreenVelloruGeometry.h"

#include <algorithm>
#include <cmath>

#include "game/topscreen/hud/TopScreenHudGuestFloat.h"
#include "game/topscreen/song/TopScreenVelloruBrowser.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kSongListPage = 12;
constexpr std::uint32_t kSongViewPage = 4;

// The page's quad arrays: per panel element, float pairs of position, size, texel origin and texel size.
constexpr std::uint32_t kPanelPositions = 0x0050944C;
constexpr std::uint32_t kPanelSizes = 0x005097AC;
constexpr std::uint32_t kPanelTexels = 0x00509E6C;
constexpr std::uint32_t kPanelTexelSizes = 0x00509B0C;
// The order matters: the first three entries are treated as the upper panels and the last three as
// the lower ones, and the position in this list, not the element number, is the quad slot.
constexpr std::array<std::uint32_t, 6> kPanelElements = {0, 1, 2, 35, 36, 37};

constexpr std::uint32_t kKnownSongBits = 0x00587A14;
constexpr std::uint32_t kSlotSongIds = 0x0050A3B0;
constexpr std::uint32_t kSongBits = 0x0053C9D4;
// The first id whose entry address no longer fits in 32 bits: 0x0053C9D4 + 4 * 1072369035 is
// exactly 2^32 and would wrap to address 0.
constexpr std::uint32_t kFirstInvalidSongId = 1072369035;
constexpr std::uint32_t kNoteCounts = 0x004D53C8;
constexpr std::uint32_t kNoteLists = 0x004D541C;
constexpr std::uint32_t kNoteOffsets = 0x0050A1CC;
constexpr std::uint32_t kNoteAtlasU = 0x0050A1E0;
constexpr std::uint32_t kMessageBases = 0x004D5480;
// 2^32 - 2477, so the largest accepted base, 0xFFFFF652, gives the id 0xFFFFFFFF.
constexpr std::uint32_t kMessageBaseLimit = 0xFFFFF653;  // the id below stays a 32-bit value
constexpr std::uint32_t kMessageOffset = 2477;

constexpr std::uint32_t kNoteCount = 8;
// Types run from 0 to 4; five floats from the offset table end exactly where the atlas table
// begins, at 0x0050A1E0.
constexpr std::uint32_t kLastNoteType = 4;

constexpr std::uint8_t kSongColors[kTopScreenVelloruSongCount][3] = {
    {216, 130, 230}, {240, 200, 60}, {60, 200, 70},  {240, 140, 40},  {210, 150, 90}, {110, 200, 230},
    {240, 60, 50},   {150, 80, 220}, {100, 220, 90}, {150, 160, 190}, {70, 130, 240}, {240, 225, 70},
};

// Presentation of the page: the page art and the song box share the pause menu's touch-controls subsystem.
constexpr wexor::ui::UiPrimitiveRole kPageRole = 22;
constexpr std::uint32_t kPageOwner = 0x005D2078;
constexpr float kPageTextureWidth = 512.0f;
constexpr float kPageTextureHeight = 256.0f;
constexpr float kSongBoxTextureSize = 512.0f;

// Rejects infinities and NaN as well as failed reads, so no such value enters the arithmetic on
// the panels. The outputs may already be overwritten when this returns false.
bool ReadFinitePair(NativeA32Memory& memory, std::uint32_t address, float* first, float* second) {
    return ReadTopScreenHudFloat(memory, address, first) && ReadTopScreenHudFloat(memory, address + 4, second) &&
           std::isfinite(*first) && std::isfinite(*second);
}

bool ReadPanels(NativeA32Memory& memory, TopScreenVelloruGeometry& geometry) {
    for (std::size_t k = 0; k < kPanelElements.size(); ++k) {
        // A pair of floats takes 8 bytes: element 35 has offset 280 (0x118), so its position is
        // read at 0x00509564.
        const std::uint32_t offset = 8 * kPanelElements[k];
        TopScreenVelloruQuad& quad = geometry.quads[k];
        if (!ReadFinitePair(memory, kPanelPositions + offset, &quad.x, &quad.y) ||
            !ReadFinitePair(memory, kPanelSizes + offset, &quad.w, &quad.h) ||
            !ReadFinitePair(memory, kPanelTexels + offset, &quad.u, &quad.v) ||
            !ReadFinitePair(memory, kPanelTexelSizes + offset, &quad.du, &quad.dv)) {
            return false;
        }
        // The game's page sits on the bottom screen; these move its upper and lower panels onto the song
        // view of the single screen and trim the texel seams the move would show.
        quad.x += 40.0f;
        quad.y += k < 3 ? 168.0f : -182.0f;
        // The top edge moves down by one while the bottom edge stays: y 10 and height 20 become y
        // 179 and height 19, which still ends at 198. The texel origin and height change alike, so
        // the art keeps its scale.
        if (k < 3) {
            quad.y += 1.0f;
            quad.h -= 1.0f;
            quad.v += 1.0f;
            quad.dv -= 1.0f;
        } else if (k == 5) {
            // Starts one texel further left and keeps the right texel edge; the size on screen is
            // unchanged.
            quad.u -= 1.0f;
            quad.du += 1.0f;
        } else if (k == 3) {
            // Drops the last texel column only.
            quad.du -= 1.0f;
        }
        quad.a = geometry.browsing ? 0.68f : 0.3f;
        quad.visible = quad.w != 0.0f && quad.h != 0.0f;
    }
    return true;
}

struct SongTables {
    bool known = false;
    std::uint32_t noteCount = 0;
    std::uint32_t noteList = 0;
};

// The order of the chain matters: the song id is read and range-checked before it forms an
// address. `song` must already be a valid slot, as it indexes the tables unchecked here.
bool ReadSongTables(NativeA32Memory& memory, std::uint32_t song, SongTables* tables) {
    std::uint32_t knownBits = 0;
    std::uint32_t songId = 0;
    std::uint32_t bit = 0;
    if (!memory.Read32(kKnownSongBits, &knownBits) || !memory.Read32(kSlotSongIds + 4 * song, &songId) ||
        songId >= kFirstInvalidSongId || !memory.Read32(kSongBits + 4 * songId, &bit) ||
        !memory.Read32(kNoteCounts + 4 * song, &tables->noteCount) ||
        !memory.Read32(kNoteLists + 4 * song, &tables->noteList)) {
        return false;
    }
    // The entry is a bit mask and not a bit number; an entry of 0 would make the song unknown.
    tables->known = (knownBits & bit) != 0;
    return true;
}

// Fills all eight note slots on every call, the unused ones with size zero. The song, browsing and
// known fields must be set before. Unused slots still read the tables as type 0, so an unreadable
// table fails the call even when no note is shown.
bool ReadNotes(NativeA32Memory& memory, const SongTables& tables, TopScreenVelloruGeometry& geometry,
               std::string* error) {
    for (std::uint32_t i = 0; i < kNoteCount; ++i) {
        std::uint32_t type = 0;
        bool shown = false;
        // A list longer than eight notes is cut to its first eight; a null list shows none.
        if (geometry.browsing && geometry.known && i < tables.noteCount && tables.noteList != 0) {
            if (!memory.Read32(tables.noteList + 4 * i, &type)) {
                return Fail(error, "cannot read native velloru note type");
            }
            shown = true;
        }
        // Keeps the two table reads in range: a type of 7 is drawn as 4.
        const std::uint32_t t = std::min(type, kLastNoteType);
        float offset = 0.0f;
        float atlasU = 0.0f;
        if (!ReadTopScreenHudFloat(memory, kNoteOffsets + 4 * t, &offset)) {
            return Fail(error, "cannot read native velloru note position");
        }
        if (!ReadTopScreenHudFloat(memory, kNoteAtlasU + 4 * t, &atlasU)) {
            return Fail(error, "cannot read native velloru note atlas table");
        }
        // Notes are 16 wide at a pitch of 24, which leaves gaps of 8: slot 0 sits at x 122, slot 2
        // at 170 and slot 7 at 290.
        const float size = shown ? 16.0f : 0.0f;
        geometry.quads[6 + i] = {shown,
                                 24.0f * static_cast<float>(i) + 122.0f,
                                 offset + 168.0f,
                                 size,
                                 size,
                                 atlasU,
                                 160.0f,
                                 16.0f,
                                 16.0f,
                                 1.0f,
                                 1.0f,
                                 1.0f,
                                 0.85f};
    }
    return true;
}

// The two markers differ only in x, so the second is copied from the first after it is complete.
// Both take the song's colour, which is why the song must be chosen before this runs.
void SetMarkers(TopScreenVelloruGeometry& geometry) {
    const std::array<float, 3> color = TopScreenVelloruSongColor(geometry.song);
    const float w = geometry.browsing ? 24.0f : 0.0f;
    const float h = geometry.browsing ? 28.0f : 0.0f;
    geometry.quads[14] = {geometry.browsing, 308.0f,   24.0f,    w,    h, 112.0f, 160.0f, 23.0f, 28.0f,
                          color[0],          color[1], color[2], 0.68f};
    geometry.quads[15] = geometry.quads[14];
    geometry.quads[15].x = 68.0f;
}

// Sets what the page art and the song box have in common; the caller still has to fill
// destination, uv and color.
wexor::ui::UiPrimitive PagePrimitive(const wexor::ui::UiTextureIdentity& texture, std::uint32_t sourceQuad,
                                     std::uint32_t layer) {
    wexor::ui::UiPrimitive primitive;
    primitive.subsystem = wexor::ui::UiSubsystem::TouchControls;
    primitive.role = kPageRole;
    primitive.owner_address = kPageOwner;
    primitive.source_quad = sourceQuad;
    primitive.texture = texture;
    primitive.layer = layer;
    primitive.visible = true;
    return primitive;
}

}  // namespace

std::array<float, 3> TopScreenVelloruSongColor(std::uint32_t song) {
    // An index past the table gives white instead of reading beyond it.
    if (song >= kTopScreenVelloruSongCount) {
        return {1.0f, 1.0f, 1.0f};
    }
    const std::uint8_t* rgb = kSongColors[song];
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
}

bool ReadTopScreenVelloruGeometry(NativeA32Memory& memory, const TopScreenVelloruBrowser& browser,
                                  TopScreenVelloruGeometry* out, std::string* error) {
    if (out == nullptr) {
        return Fail(error, "TopScreen velloru geometry output is null");
    }
    *out = {};
    // The output is already cleared and the result grows in a local, so every failure from here on
    // leaves the caller with an empty record and not with a half-read one.
    TopScreenVelloruState state;
    if (!ReadTopScreenVelloruState(memory, &state)) {
        return Fail(error, "cannot read native velloru owner state");
    }
    // Nothing to draw is a success, so callers have to look at `valid` and not only at the return
    // value.
    if (!state.active || browser.hidden) {
        return true;
    }
    TopScreenVelloruGeometry geometry;
    // The browser's -2 means no selection; the list page then falls back to the guest's slot and
    // counts as not browsing, which dims the panels and hides notes and markers.
    const bool listSelection = state.page == kSongListPage && browser.selected >= 0;
    geometry.browsing = listSelection || state.page == kSongViewPage;
    geometry.song = static_cast<std::uint8_t>(listSelection ? browser.selected : state.slot);
    if (!ReadPanels(memory, geometry)) {
        return Fail(error, "cannot read native PauseVelloru quad arrays");
    }
    SongTables tables;
    if (!ReadSongTables(memory, geometry.song, &tables)) {
        return Fail(error, "cannot read native velloru song tables");
    }
    geometry.known = tables.known;
    const std::array<float, 3> color = TopScreenVelloruSongColor(geometry.song);
    // The box stands in for the notes: while browsing, an unknown song shows the box and a known
    // one its notes, never both.
    geometry.songBoxVisible = geometry.browsing && !geometry.known;
    geometry.songBoxDestination = {173.0f, 26.0f, 54.0f, 24.0f};
    // In texels, divided by the 512 texture size when the primitive is built: 406 becomes about
    // 0.793.
    geometry.songBoxTexture = {406.0f, 484.0f, 54.0f, 24.0f};
    geometry.songBoxColor = {color[0], color[1], color[2], 0.85f};
    // Needs `browsing`, `known` and the tables from above, and sets its own error text, so the
    // failure is passed on as it is.
    if (!ReadNotes(memory, tables, geometry, error)) {
        return false;
    }
    SetMarkers(geometry);
    geometry.valid = true;
    *out = geometry;
    return true;
}

std::size_t AppendTopScreenVelloruPresentation(const TopScreenVelloruGeometry& geometry,
                                               const wexor::ui::UiTextureIdentity& page,
                                               std::vector<wexor::ui::UiPrimitive>& primitives,
                                               const wexor::ui::UiTextureIdentity& songBox) {
    // Without the page texture nothing is added, not even the song box.
    if (page.key.empty()) {
        return 0;
    }
    const std::size_t before = primitives.size();
    for (std::size_t k = 0; k < geometry.quads.size(); ++k) {
        const TopScreenVelloruQuad& quad = geometry.quads[k];
        if (!quad.visible || quad.w == 0.0f || quad.h == 0.0f) {
            continue;
        }
        // The slot number becomes the primitive's source quad; the song box takes 16, after the
        // last marker's 15, and a layer one above the page's.
        wexor::ui::UiPrimitive primitive = PagePrimitive(page, static_cast<std::uint32_t>(k), 20);
        primitive.destination = {quad.x, quad.y, quad.w, quad.h};
        primitive.uv = {quad.u / kPageTextureWidth, quad.v / kPageTextureHeight, quad.du / kPageTextureWidth,
                        quad.dv / kPageTextureHeight};
        primitive.color = {quad.r, quad.g, quad.b, quad.a};
        primitives.push_back(std::move(primitive));
    }
    // A missing box texture drops only the box; the page quads stay.
    if (geometry.songBoxVisible && !songBox.key.empty()) {
        wexor::ui::UiPrimitive primitive = PagePrimitive(songBox, 16, 21);
        const auto& d = geometry.songBoxDestination;
        const auto& t = geometry.songBoxTexture;
        const auto& c = geometry.songBoxColor;
        primitive.destination = {d[0], d[1], d[2], d[3]};
        primitive.uv = {t[0] / kSongBoxTextureSize, t[1] / kSongBoxTextureSize, t[2] / kSongBoxTextureSize,
                        t[3] / kSongBoxTextureSize};
        primitive.color = {c[0], c[1], c[2], c[3]};
        primitives.push_back(std::move(primitive));
    }
    // Existing entries of the vector are kept, so the result counts only what this call added.
    return primitives.size() - before;
}

bool ReadTopScreenVelloruSongMessage(NativeA32Memory& memory, const TopScreenVelloruGeometry& geometry,
                                     std::uint32_t* message, std::string* error) {
    if (message == nullptr) {
        return Fail(error, "TopScreen velloru song message output is null");
    }
    *message = 0;
    // An unknown song or an empty view is no error: the call succeeds with message 0.
    if (!geometry.valid || !geometry.browsing || !geometry.known) {
        return true;
    }
    std::uint32_t base = 0;
    // The range check on the song comes before the read, and the limit check before the addition
    // below, which therefore cannot wrap.
    if (geometry.song >= kTopScreenVelloruSongCount || !memory.Read32(kMessageBases + 4 * geometry.song, &base) ||
        base >= kMessageBaseLimit) {
        return Fail(error, "cannot read native velloru message table");
    }
    *message = base + kMessageOffset;
    return true;
}

}  // namespace WexorNativeGame
