// The extra hero animations of the gameplay runtime: the archive image loaded once and mapped at
// 0x06000000, the game's animation query answered from its slot words, and the animation-table words
// that guest code patched to point into the image put back.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::recomp::a32::kRegLr;

namespace {

constexpr std::uint32_t kAnimationQueryPc = 0x0034807C;
constexpr std::uint32_t kHeroAnimationCount = 582;
// Exclusive end of the range that RestoreTavikArchive accepts as a pointer into the slot words.
// The adult words fill +128 to +167 and the child words +192 to +231, so both sets lie below +256,
// where the animation copies begin.
constexpr std::uint32_t kSlotWordsEnd = kTopScreenTavikExtBase + 0x100;

// Animation index of each of the ten slots.
constexpr std::array<std::int32_t, kTopScreenTavikSlotCount> kDashAnimations = {108, 109, 154, 155, 196,
                                                                                295, 296, 365, 373, 374};
// The animation-table words guest code may have pointed into the image, in the order of the patch mask.
constexpr std::array<std::uint32_t, 13> kPatchedAnimations = {108, 109, 154, 155, 196, 295, 296,
                                                              365, 373, 374, 138, 139, 360};

// Linear search that gives the position in kDashAnimations, for example 4 for animation 196. An
// index outside the table gives -1, which ReplacementAddress turns into "no replacement".
int SlotOf(std::int32_t index) {
    for (std::size_t slot = 0; slot < kDashAnimations.size(); ++slot) {
        if (kDashAnimations[slot] == index) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

// The whole file, or nothing with the reason. A file larger than anything that can be mapped is not read.
bool ReadArchive(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes) {
    // The error_code overload keeps a failed path lookup from throwing. Directories are turned
    // away first because on some platforms a stream opens on one and fails only when it is read.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::vector<std::uint8_t> data;
    char buffer[65536];
    // The last read usually comes up short and sets the fail bit, which ends the loop. gcount
    // still tells how many bytes arrived, so the tail is appended before the condition is tested
    // again.
    while (file) {
        file.read(buffer, sizeof(buffer));
        data.insert(data.end(), buffer, buffer + file.gcount());
        // Tested after each chunk, so an oversized file costs at most one 64 KiB chunk beyond the
        // limit before it is given up.
        if (data.size() > kTopScreenTavikArchiveMaxBytes) {
            return false;
        }
    }
    if (file.bad() && data.empty()) {
        return false;
    }
    *bytes = std::move(data);
    return true;
}

}  // namespace

// Follows the archive's own tables in guest memory: the word at +32 is an index into 16-byte
// records whose address is at +12, and the first word of that record has to equal the hero's
// animation count. Index 2 therefore reads 32 bytes into the records. A negative index means there
// is no such record and ends the test before the table is touched.
bool TopScreenGameplayRuntime::IsHeroArchive(std::uint32_t archive) const {
    const std::int32_t entry = static_cast<std::int32_t>(Read32(archive + 32));
    if (entry < 0) {
        return false;
    }
    return Read32(Read32(archive + 12) + 16u * static_cast<std::uint32_t>(entry)) == kHeroAnimationCount;
}

// Gives the guest address of the slot word, not of the animation, since the word in turn points to
// the copy. Animation 196 is slot 4, so the adult set gives 0x06000000 + 128 + 16 = 0x06000090 and
// the child set 0x060000D0. Zero means the game's own animation stays in use: no slot, no image,
// or an empty slot in the current set.
std::uint32_t TopScreenGameplayRuntime::ReplacementAddress(std::int32_t index) const {
    const int slot = SlotOf(index);
    if (slot < 0) {
        return 0;
    }
    const auto& present = mTavikAgeSet == 1 ? mTavikImage.child_present : mTavikImage.adult_present;
    if (!mTavikImagePresent || present[static_cast<std::size_t>(slot)] == 0) {
        return 0;
    }
    // 64 is the distance between the adult words at +128 and the child words at +192, so the age
    // set has to be 0 or 1 for the result to name a slot word. It has to change together with
    // those two offsets.
    return kTopScreenTavikExtBase + kTopScreenTavikAdultSlotWords + 4u * static_cast<std::uint32_t>(slot) +
           64u * mTavikAgeSet;
}

// Takes the archive address from r0 and the animation index from r1. Every refusal returns false
// before a register is written, so the query can still be handled as if this method had not run.
bool TopScreenGameplayRuntime::TavikQanmQuery(GuestState& state, ExecutionResult* result) {
    const std::uint32_t archive = state.r[0];
    const std::int32_t index = static_cast<std::int32_t>(state.r[1]);
    if (!mTavikExtActive || archive != mTavikArchive || index == -1) {
        return false;
    }
    const std::uint32_t address = ReplacementAddress(index);
    // The archive's tables are read last, once the index is known to have a replacement, so
    // queries for other animations cost no guest memory reads here.
    if (address == 0 || !IsHeroArchive(archive)) {
        return false;
    }
    // Control goes on at the link register with the answer in r0, just as if the guest function
    // had run and returned. r3 receives the same address.
    state.r[0] = address;
    state.r[3] = address;
    ++mStats.tavik_ext_answers;
    return Continue(state, state.r[kRegLr], kAnimationQueryPc, result);
}

void TopScreenGameplayRuntime::LoadTavikImage() {
    // Set before anything can fail. EnsureTavikExtRegion loads only while this is false, so a
    // missing or bad archive is reported once and not read again at each call.
    mTavikLoadAttempted = true;
    std::string error;
    if (mTavikArchivePath.empty()) {
        error = "vantri_tavik_ext.qar is not installed";
    } else {
        std::vector<std::uint8_t> bytes;
        if (!ReadArchive(mTavikArchivePath, &bytes)) {
            error = "cannot read " + mTavikArchivePath.string();
        } else if (BuildTopScreenTavikExtImage(bytes, kTopScreenTavikExtBase, &mTavikImage, &error)) {
            mTavikImagePresent = true;
        }
    }
    if (!error.empty()) {
        mLastError = error;
        std::fprintf(stderr, "TopScreen Tavik animations unavailable: %s\n", error.c_str());
    }
}

// Returns true once the image lies in guest memory. The load comes first, then the region is
// either reused when it is already mapped or newly mapped.
bool TopScreenGameplayRuntime::EnsureTavikExtRegion() {
    if (!mTavikLoadAttempted) {
        LoadTavikImage();
    }
    if (!mTavikImagePresent) {
        return false;
    }
    if (mTavikRegionReady) {
        return true;
    }
    const std::vector<std::uint8_t>& bytes = mTavikImage.bytes;
    if (mMemory->IsMapped(kTopScreenTavikExtBase, bytes.size())) {
        // A region that already holds this very image is kept as it is, because guest code may
        // have filled in its archive address, patch mask and saved words, which
        // RestoreTavikArchive needs. Any other content is overwritten by the fresh image, which
        // also sets those words back to zero.
        if (Read32(kTopScreenTavikExtBase) != kTopScreenTavikImageMagic ||
            Read32(kTopScreenTavikExtBase + 4) != mTavikImage.hash) {
            if (!mMemory->WriteHostBytes(kTopScreenTavikExtBase, bytes)) {
                throw std::runtime_error("TopScreen Tavik animations cannot refresh their region");
            }
        }
        mTavikRegionReady = true;
        return true;
    }
    std::string error = "guest memory regions overlap";
    // Reached when the full range is not mapped. If the first byte is mapped all the same, a
    // shorter region occupies the base, so no mapping is tried and the preset overlap message is
    // reported.
    if (!mMemory->IsMapped(kTopScreenTavikExtBase, 1) &&
        mMemory->MapRegion({"topscreen_tavik_ext", kTopScreenTavikExtBase, bytes.size(), true, false, bytes}, &error)) {
        mTavikRegionReady = true;
        return true;
    }
    mLastError = "cannot map their region: " + error;
    std::fprintf(stderr, "TopScreen Tavik animations cannot map their region: %s\n", error.c_str());
    // Dropping the image makes the failure final: the load is marked as attempted, so later calls
    // return false early and ReplacementAddress answers 0.
    mTavikImage = TopScreenTavikExtImage();
    mTavikImagePresent = false;
    return false;
}

// Undoes the guest's patches with what the image region itself records: the patched archive at +8,
// the mask at +12 and the original words from +16. The pending flag stays set in one case, when
// patches exist but no hero archive is known yet.
void TopScreenGameplayRuntime::RestoreTavikArchive(std::uint32_t archive) {
    if (!mMemory->IsMapped(kTopScreenTavikExtBase, 256) ||
        Read32(kTopScreenTavikExtBase) != kTopScreenTavikImageMagic) {
        mTavikRestorePending = false;
        return;
    }
    const std::uint32_t mask = Read32(kTopScreenTavikExtBase + 12);
    if (mask != 0) {
        if (archive == 0) {
            return;  // no hero archive yet: try again at the next visit
        }
        // With a different archive the patched table is no longer the current one, so nothing is
        // written to it and just the mask is cleared below.
        if (archive == Read32(kTopScreenTavikExtBase + 8)) {
            const std::uint32_t table = Read32(archive + 80);
            for (std::uint32_t bit = 0; bit < kPatchedAnimations.size(); ++bit) {
                // A mask bit, an entry of kPatchedAnimations and a saved word share one index. Bit
                // 10 stands for animation 138, whose table word is at +552 and whose original is
                // saved at +56 in the image.
                if ((mask & (1u << bit)) == 0) {
                    continue;
                }
                const std::uint32_t word = table + 4u * kPatchedAnimations[bit];
                const std::uint32_t pointer = Read32(word);
                // A table word is put back only while it still points at a slot word. One that has
                // since been given another value is left alone.
                if (pointer >= kTopScreenTavikExtBase + kTopScreenTavikAdultSlotWords && pointer < kSlotWordsEnd) {
                    Write32(word, Read32(kTopScreenTavikExtBase + 16 + 4 * bit), kWriteFailure);
                    ++mStats.tavik_ext_entry_restores;
                }
            }
        }
        // Clearing the mask marks the patches as undone, so a later call does not write the old
        // words again.
        Write32(kTopScreenTavikExtBase + 12, 0, kWriteFailure);
    }
    mTavikRestorePending = false;
}

}  // namespace WexorNativeGame
