/*
 * Walks the actor lists in guest memory and turns each live actor that has a cylinder into a
 * record for the grass interaction bridge. Collecting copies the block of list heads once, then
 * follows each list through the link stored in its actors, copying one actor at a time into a
 * reused buffer. Publishing collects and hands the result to the bridge under the same frame
 * number. Guest memory is only read, and a failed read shortens the result instead of raising an
 * error.
 */
#include "game/hooks/NativeActorInteractions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <unordered_set>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

namespace {

constexpr std::uint32_t kActorContextOffset = 0x208C;
constexpr std::size_t kActorContextSize = 524;
// Twelve entries of 8 bytes from here end at byte 108, inside the 524 copied.
constexpr std::size_t kActorListsOffset = 12;  // into the context
constexpr std::uint32_t kActorLists = 12;
// Caps the walk when a list's stored length is larger than this.
constexpr std::uint32_t kMaximumListActors = 255;
// Must cover every field read from the copied actor; the last one, at 0x140, ends at 0x144 (324).
constexpr std::size_t kActorSize = 420;
constexpr std::uint16_t kPlayerId = 0;
constexpr std::uint16_t kSpecialId = 154;
constexpr std::uint16_t kSpecialWhenQuietId = 20;

// Copies the bytes because guest fields need not be aligned for T. Nothing checks the range: the
// caller must keep offset + sizeof(T) within the span.
template <typename T>
T Field(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The byte of id 20 lies past the 420 bytes read for every actor; unreadable, the actor counts as ordinary.
std::uint8_t InteractorKind(const NativeA32Memory& memory, std::uint16_t id, std::uint32_t address) {
    if (id == kPlayerId) {
        return 0;
    }
    std::uint8_t quiet = 1;
    // The address test keeps address + 0x1B0 from wrapping past 32 bits. Only a successful read of
    // 0 makes id 20 special.
    if (id == kSpecialId || (id == kSpecialWhenQuietId && address <= UINT32_MAX - 0x1B0 &&
                             memory.ReadFast(address + 0x1B0, &quiet) && quiet == 0)) {
        return 2;
    }
    return 1;
}

// Adds `actor`'s record when it is alive (update and draw routines) and has a cylinder.
void AddInteractor(const NativeA32Memory& memory, std::span<const std::uint8_t> actor, std::uint32_t address,
                   std::uint32_t context, std::uint64_t frame, std::vector<Frelk::Wexor::GrassInteractor>& records) {
    const auto id = Field<std::uint16_t>(actor, 0x00);
    const auto radius = Field<std::int16_t>(actor, 0xB0);
    const auto height = Field<std::int16_t>(actor, 0xB2);
    const auto yShift = Field<std::int16_t>(actor, 0xB4);
    // The sizes are signed, so negative ones are refused along with 0.
    if (Field<std::uint32_t>(actor, 0x13C) == 0 || Field<std::uint32_t>(actor, 0x140) == 0 || radius < 1 ||
        height < 1) {
        return;
    }
    Frelk::Wexor::GrassInteractor record;
    record.kind = InteractorKind(memory, id, address);
    // The id fills the upper half and the address the lower, so an actor with another id at a
    // reused address gets a new identity.
    record.identity = (static_cast<std::uint64_t>(id) << 32) | address;
    record.context = context;
    record.position = {Field<float>(actor, 0x28), Field<float>(actor, 0x2C) + static_cast<float>(yShift),
                       Field<float>(actor, 0x30)};
    // Equal to the position, so the record itself reports no movement.
    record.previous = record.position;
    record.radius = static_cast<float>(radius);
    // Converted before halving, so an odd height keeps its half: 45 gives 22.5.
    record.height = static_cast<float>(height) / 2.0f;
    record.frame = frame;
    record.teleported = false;
    records.push_back(record);
}

// Prints the raw fields, with y unshifted and the height not halved, also for actors that
// AddInteractor then leaves out.
void PrintActor(std::span<const std::uint8_t> actor, std::uint32_t address, std::uint32_t category,
                std::uint64_t frame) {
    std::fprintf(stderr,
                 "[grass-actor] frame=%llu address=%08x id=%d category=%u pos=%.2f,%.2f,%.2f radius=%d height=%d "
                 "yshift=%d update=%08x\n",
                 static_cast<unsigned long long>(frame), static_cast<unsigned>(address),
                 static_cast<int>(Field<std::uint16_t>(actor, 0x00)), static_cast<unsigned>(category),
                 Field<float>(actor, 0x28), Field<float>(actor, 0x2C), Field<float>(actor, 0x30),
                 static_cast<int>(Field<std::int16_t>(actor, 0xB0)), static_cast<int>(Field<std::int16_t>(actor, 0xB2)),
                 static_cast<int>(Field<std::int16_t>(actor, 0xB4)),
                 static_cast<unsigned>(Field<std::uint32_t>(actor, 0x13C)));
}

}  // namespace

std::vector<Frelk::Wexor::GrassInteractor> CollectNativeActorInteractions(const NativeA32Memory& memory,
                                                                          std::uint32_t context,
                                                                          std::uint64_t frameSequence) {
    std::vector<Frelk::Wexor::GrassInteractor> records;
    std::array<std::uint8_t, kActorContextSize> lists{};
    // The bound keeps the address sum within 32 bits. A null context or an unreadable block yields
    // no records.
    if (context == 0 || context > UINT32_MAX - kActorContextOffset ||
        !memory.ReadBytes(context + kActorContextOffset, lists)) {
        return records;
    }
    // The variable only has to exist, whatever its value; output is limited to every 60th frame.
    const bool diagnostics = std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr && frameSequence % 60 == 0;
    // Shared by all lists, so a looping link ends the walk and no actor is recorded twice.
    std::unordered_set<std::uint32_t> visited;
    std::array<std::uint8_t, kActorSize> actor{};
    for (std::uint32_t list = 0; list < kActorLists; ++list) {
        const std::span<const std::uint8_t> entry(lists.data() + kActorListsOffset + 8 * list, 8);
        const auto length = Field<std::uint32_t>(entry, 0);
        std::uint32_t address = Field<std::uint32_t>(entry, 4);
        for (std::uint32_t visit = 0; visit < std::min(length, kMaximumListActors) && address != 0; ++visit) {
            // Any failure ends this list only, as the link can no longer be relied on; records
            // already gathered stay. The address is marked before the other tests, so a later list
            // that reaches a refused actor stops there too.
            if (!visited.insert(address).second || !memory.ReadBytes(address, actor) || actor[0x02] != list) {
                break;
            }
            if (diagnostics) {
                PrintActor(actor, address, list, frameSequence);
            }
            AddInteractor(memory, actor, address, context, frameSequence, records);
            // Followed even when AddInteractor skipped the actor.
            address = Field<std::uint32_t>(actor, 0x130);
        }
    }
    return records;
}

void PublishNativeActorInteractions(const NativeA32Memory& memory, std::uint32_t context, std::uint64_t frameSequence) {
    const std::vector<Frelk::Wexor::GrassInteractor> records =
        CollectNativeActorInteractions(memory, context, frameSequence);
    // An empty result is published as well, so the bridge is called for every frame.
    Frelk::Wexor::GrassInteractionBridge::Instance().PublishFrame(frameSequence, records);
}

}  // namespace WexorNativeGame
