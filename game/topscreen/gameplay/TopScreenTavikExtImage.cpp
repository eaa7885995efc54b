/*
 * Turns the bytes of a QAR archive into a block ready to be placed in guest memory. CollectSlots
 * walks the archive's type table and hands the file indices of "qanm" types to VisitFile, which
 * records where the data of a recognised name lies. BuildTopScreenTavikExtImage then fills the
 * child's gaps from the adult set, measures the result, copies the animations and writes the slot
 * words that point to them. ArchiveView stands between this code and the raw bytes: its readers
 * return nothing for an offset outside the file, except for Half, which relies on an earlier
 * length check.
 */
#include "game/topscreen/gameplay/TopScreenTavikExtImage.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace WexorNativeGame {

namespace {

constexpr char kNotQar[] = "vantri_tavik_ext.qar is not a QAR v1 archive";
constexpr char kNoAnimations[] = "vantri_tavik_ext.qar holds none of the 3.0 animations";
constexpr char kTooLarge[] = "vantri_tavik_ext.qar does not fit into guest memory";

// Caps the entries visited per type, so a huge file count in a damaged archive cannot keep the
// loop in CollectSlots running for billions of steps.
constexpr std::uint64_t kMaxListEntries = 4096;
constexpr std::uint64_t kMaxFileIndex = 32766;

// The position is the slot number, so the order has to stay in step with kDashAnimations in
// TopScreenGameplayTavik.cpp: "nml_dash_free" is slot 0 and answers animation 108.
constexpr std::array<std::string_view, kTopScreenTavikSlotCount> kSlotNames = {
    "nml_dash_free", "nml_dash", "nml_heavy_dash_free", "nml_heavy_dash",      "nml_damage_dash_free",
    "ft_dash_long",  "ft_dash",  "ft_heavy_dash_long",  "ft_damage_dash_long", "ft_damage_dash"};

// Where a slot's animation lies in the archive.
struct SlotFile {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;  // rounded up to 4
};

using SlotSet = std::array<std::optional<SlotFile>, kTopScreenTavikSlotCount>;

// Reads of the archive, each checked in 64 bits against the file's length.
class ArchiveView {
public:
    explicit ArchiveView(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}

    // Written as a subtraction after the offset test so that no sum can wrap. In a 100-byte file,
    // offset 96 with length 8 fails because 8 is more than the 4 bytes left. An offset equal to
    // the file size passes with length 0.
    bool Contains(std::uint64_t offset, std::uint64_t length) const {
        return offset <= mBytes.size() && length <= mBytes.size() - offset;
    }

    std::optional<std::uint32_t> Word(std::uint64_t offset) const {
        if (!Contains(offset, 4)) {
            return std::nullopt;
        }
        // Put together byte by byte, so neither the alignment of the offset nor the byte order of
        // the host matters.
        const std::uint8_t* p = mBytes.data() + offset;
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }

    // Has no range check of its own, so both bytes must be known to exist. The one call, at offset
    // 8, comes after the builder has made sure of 24 bytes.
    std::uint16_t Half(std::uint64_t offset) const {
        return static_cast<std::uint16_t>(mBytes[offset] | mBytes[offset + 1] << 8);
    }

    // The NUL-terminated text starting at `offset`, when it starts and ends inside the file.
    std::optional<std::string_view> Name(std::uint64_t offset) const {
        if (offset >= mBytes.size()) {
            return std::nullopt;
        }
        const char* start = reinterpret_cast<const char*>(mBytes.data() + offset);
        const void* nul = std::memchr(start, 0, mBytes.size() - offset);
        if (nul == nullptr) {
            return std::nullopt;
        }
        // The text is a view into the archive's bytes and must not outlive them.
        return std::string_view(start, static_cast<const char*>(nul) - start);
    }

    bool StartsWith(std::uint64_t offset, std::string_view text) const {
        return Contains(offset, text.size()) && std::memcmp(mBytes.data() + offset, text.data(), text.size()) == 0;
    }

    std::span<const std::uint8_t> Bytes() const { return mBytes; }

private:
    std::span<const std::uint8_t> mBytes;
};

// The set (0 adult, 1 child) and slot a file name fills, or nothing.
std::optional<std::pair<int, std::size_t>> SlotOfName(std::string_view name) {
    // "adult_nml_dash.qanm" loses its ending and its first six characters, leaves "nml_dash" and
    // gives set 0, slot 1. The ending is optional, so "child_ft_dash" gives set 1, slot 6.
    int set = 0;
    if (name.size() >= 5 && name.substr(0, 5) == "adult") {
        set = 0;
    } else if (name.substr(0, 5) == "child") {
        set = 1;
    } else {
        return std::nullopt;
    }
    if (name.size() > 10 && name.substr(name.size() - 5) == ".qanm") {
        name.remove_suffix(5);
    }
    if (name.size() < 6) {
        return std::nullopt;
    }
    // The set word and one separator, whatever that separator is.
    name.remove_prefix(6);
    // The whole rest has to match, since some names begin with another one: "nml_dash" is also the
    // start of "nml_dash_free".
    for (std::size_t slot = 0; slot < kSlotNames.size(); ++slot) {
        if (name == kSlotNames[slot]) {
            return std::make_pair(set, slot);
        }
    }
    return std::nullopt;
}

// Two tables indexed by the same file index: 8-byte records with size and name offset, and 4-byte
// words with the data offset.
struct TableOffsets {
    std::uint64_t files = 0;
    std::uint64_t dataOffsets = 0;
};

// One file index of a "qanm" type: records its slot when name and data check out.
void VisitFile(const ArchiveView& view, const TableOffsets& tables, std::uint64_t index, std::array<SlotSet, 2>& sets) {
    if (index > kMaxFileIndex) {
        return;
    }
    const std::uint64_t record = tables.files + 8 * index;
    const std::uint64_t dataWord = tables.dataOffsets + 4 * index;
    if (!view.Contains(record, 8) || !view.Contains(dataWord, 4)) {
        return;
    }
    // The Contains test above covers the three words read here and below, so their optionals hold
    // a value.
    const std::uint64_t size = *view.Word(record);
    const std::optional<std::string_view> name = view.Name(*view.Word(record + 4));
    if (!name) {
        return;
    }
    const std::optional<std::pair<int, std::size_t>> slot = SlotOfName(*name);
    if (!slot) {
        return;
    }
    const std::uint64_t offset = *view.Word(dataWord);
    // A size of 5 becomes 8, and 8 stays 8. In 64 bits even 0xFFFFFFFF rounds up to 0x100000000
    // instead of wrapping to 0 and passing the length test.
    const std::uint64_t rounded = (size + 3) & ~std::uint64_t{3};
    // Anything under 4 bytes cannot hold the "qanm" mark. The rounded length has to fit because
    // that is what the builder copies, so a file whose padding would run past the end of the
    // archive is skipped.
    if (size < 4 || offset >= view.Bytes().size() || offset % 4 != 0 || !view.Contains(offset, rounded) ||
        !view.StartsWith(offset, "qanm")) {
        return;
    }
    // A later file for the same set and slot replaces the earlier one, so the visiting order
    // decides which duplicate wins.
    sets[slot->first][slot->second] = SlotFile{offset, rounded};
}

// Every "qanm" type's files, in the order of the type table.
std::array<SlotSet, 2> CollectSlots(const ArchiveView& view) {
    std::array<SlotSet, 2> sets{};
    // The four header fields read here end at byte 24, the minimum length the builder demands
    // before it calls this function.
    const std::uint64_t typeCount = view.Half(8);
    const std::uint64_t typeTable = *view.Word(12);
    const TableOffsets tables{*view.Word(16), *view.Word(20)};
    for (std::uint64_t type = 0; type < typeCount; ++type) {
        const std::uint64_t record = typeTable + 16 * type;
        // Twelve of a record's 16 bytes are used, so the last record may lack its final word.
        // Records further on lie at higher offsets, which is why the first one outside the file
        // ends the walk.
        if (!view.Contains(record, 12)) {
            break;
        }
        const std::uint64_t fileCount = *view.Word(record);
        const std::uint64_t list = *view.Word(record + 4);
        const std::optional<std::string_view> name = view.Name(*view.Word(record + 8));
        if (!name || *name != "qanm" || fileCount == 0) {
            continue;
        }
        const std::uint64_t visits = fileCount < kMaxListEntries ? fileCount : kMaxListEntries;
        for (std::uint64_t entry = 0; entry < visits; ++entry) {
            const std::optional<std::uint32_t> index = view.Word(list + 4 * entry);
            if (!index) {
                break;
            }
            VisitFile(view, tables, *index, sets);
        }
    }
    return sets;
}

// RoundUp(17, 16) is 32, while 16 and 0 stay as they are. The step must not be zero.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int shift = 0; shift < 4; ++shift) {
        bytes[offset + shift] = static_cast<std::uint8_t>(value >> (8 * shift));
    }
}

// Compares data offsets, so it holds both for a child slot filled from the adult one and for two
// archive names that share their data. Such a slot is copied once and both slot words hold the
// same address.
bool SharesAdultCopy(const SlotSet& adult, const SlotSet& child, std::size_t slot) {
    return adult[slot] && child[slot] && child[slot]->offset == adult[slot]->offset;
}

}  // namespace

std::uint32_t TopScreenTavikArchiveHash(std::span<const std::uint8_t> bytes) {
    std::uint32_t hash = 0x811C9DC5u;
    for (const std::uint8_t byte : bytes) {
        // The unsigned product wraps at 32 bits, as the hash intends. An empty span gives the
        // starting value.
        hash = (hash ^ byte) * 0x01000193u;
    }
    return hash;
}

bool BuildTopScreenTavikExtImage(std::span<const std::uint8_t> archive, std::uint32_t guestBase,
                                 TopScreenTavikExtImage* out, std::string* error) {
    auto fail = [error](const char* message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    const ArchiveView view(archive);
    if (archive.size() < 24 || !view.StartsWith(0, std::string_view("QAR\x01", 4))) {
        return fail(kNotQar);
    }
    std::array<SlotSet, 2> sets = CollectSlots(view);
    SlotSet& adult = sets[0];
    SlotSet& child = sets[1];
    bool any = false;
    for (std::size_t slot = 0; slot < kTopScreenTavikSlotCount; ++slot) {
        // Filled in before anything is measured, so the passes below can treat a borrowed slot
        // like any other child slot.
        if (!child[slot]) {
            child[slot] = adult[slot];
        }
        any = any || adult[slot] || child[slot];
    }
    if (!any) {
        return fail(kNoAnimations);
    }

    // Measures exactly what the copy passes below will write, with the same 16-byte rounding and
    // the same test for shared data. The two must change together, or a copy would run past the
    // buffer. An adult animation of 100 bytes and a separate child one of 40 need 256 + 112 + 48 =
    // 416 bytes, which becomes 4096.
    std::uint64_t length = kTopScreenTavikCopiesStart;
    for (std::size_t slot = 0; slot < kTopScreenTavikSlotCount; ++slot) {
        length += adult[slot] ? RoundUp(adult[slot]->size, 16) : 0;
        length += child[slot] && !SharesAdultCopy(adult, child, slot) ? RoundUp(child[slot]->size, 16) : 0;
    }
    length = RoundUp(length, 4096);
    // Compares with the space from the base to the end of the 32-bit range, 0xFA000000 bytes for a
    // base of 0x06000000. An image that ends exactly at the top is accepted.
    if (length > (std::uint64_t{1} << 32) - guestBase) {
        return fail(kTooLarge);
    }

    TopScreenTavikExtImage image;
    // The zero fill also supplies the slot words of missing animations, the patch mask and the
    // padding between copies, none of which is written later.
    image.bytes.assign(static_cast<std::size_t>(length), 0);
    image.hash = TopScreenTavikArchiveHash(archive);
    PutWord(image.bytes, 0, kTopScreenTavikImageMagic);
    PutWord(image.bytes, 4, image.hash);
    std::uint64_t next = kTopScreenTavikCopiesStart;
    // Appends one animation and returns its guest address. Offsets advance in steps of 16, so the
    // guest addresses are aligned to 16 as long as the base is.
    auto copy = [&](const SlotFile& file) {
        const std::uint64_t at = next;
        std::memcpy(image.bytes.data() + at, archive.data() + file.offset, static_cast<std::size_t>(file.size));
        next = RoundUp(at + file.size, 16);
        return guestBase + static_cast<std::uint32_t>(at);
    };
    std::array<std::uint32_t, kTopScreenTavikSlotCount> adultWords{};
    for (std::size_t slot = 0; slot < kTopScreenTavikSlotCount; ++slot) {
        if (adult[slot]) {
            adultWords[slot] = copy(*adult[slot]);
            PutWord(image.bytes, kTopScreenTavikAdultSlotWords + 4 * slot, adultWords[slot]);
            image.adult_present[slot] = 1;
        }
    }
    // Runs after the adult pass because a shared slot takes its address from adultWords.
    for (std::size_t slot = 0; slot < kTopScreenTavikSlotCount; ++slot) {
        if (child[slot]) {
            const std::uint32_t word = SharesAdultCopy(adult, child, slot) ? adultWords[slot] : copy(*child[slot]);
            PutWord(image.bytes, kTopScreenTavikChildSlotWords + 4 * slot, word);
            image.child_present[slot] = 1;
        }
    }
    *out = std::move(image);
    return true;
}

}  // namespace WexorNativeGame
