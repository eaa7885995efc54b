// The angle, actor-motion, lifecycle and mesh-submit replacements through the typed dispatcher over a
// synthetic guest image: the angle table across an entry, velocity written before position (and kept when
// the position cannot be written), the kill and scale words, and the command buffer copy with its refusals.

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "game/gameplay/ActorKinematics.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;

// The return address the fixture puts in R14; ExpectReturned looks for it in R15 and in the
// result.
constexpr std::uint32_t kCaller = 0x00200404;
// The guest word that holds the command buffer's current write address.
constexpr std::uint32_t kCursorWord = 0x54CC4C;
// Not 1, so a replacement that forgot to multiply by the update rate would give different
// positions.
constexpr float kRate = 2.0f;

class TypedActorMotion : public ::testing::Test {
protected:
    TypedActorMotion() {
        ResetWexorTypedGameplayStats();
        context.update_rate = kRate;
        guest.r[14] = kCaller;
        // An angle table of two entries per component form: entry 1 at +16, entry 2 at +32.
        table = image.Allocate(16 * 256);
        // One entry for each high byte of an angle. The first word rises by 0.001 per entry and
        // the second falls by as much; the last two are 1/256 of those steps, so the values run on
        // smoothly across the 256 angles an entry covers.
        for (std::uint32_t e = 0; e < 256; ++e) {
            image.WriteFloat(table + 16 * e, 0.001f * e);
            image.WriteFloat(table + 16 * e + 4, 1.0f - 0.001f * e);
            image.WriteFloat(table + 16 * e + 8, 0.001f / 256);
            image.WriteFloat(table + 16 * e + 12, -0.001f / 256);
        }
        // Each of the two angle routines loads the table's address from its own literal word, so
        // both must be set.
        for (const std::uint32_t address : {0x2CFCDCu, 0x338F9Cu}) {
            image.WriteCodeWord(address, table);
        }
        Literal(0x2CFCD8, 1.0f);
        Literal(0x338F98, 1.0f);
    }

    // Result and block count are cleared so that values from an earlier call cannot satisfy
    // ExpectReturned. The counters are not cleared and add up over a test.
    bool Call(std::uint32_t pc, std::uint32_t r0) {
        result = ExecutionResult{};
        blocks = 0;
        guest.r[0] = r0;
        guest.r[15] = pc;
        return ExecuteWexorTypedGameplay(pc, guest, image.Memory(), &result, context, &blocks);
    }

    // Stores the float's bit pattern as a code word, since the routines read their constants from
    // the code region.
    void Literal(std::uint32_t address, float f) { image.WriteCodeWord(address, std::bit_cast<std::uint32_t>(f)); }
    float F(std::uint32_t address) { return std::bit_cast<float>(image.Read32(address)); }

    // Meant to follow a successful Call with the same `pc`: the detail of a finished routine is
    // its entry address, and one block is counted.
    void ExpectReturned(std::uint32_t pc) {
        EXPECT_EQ(guest.r[15], kCaller);
        EXPECT_EQ(result.pc, kCaller);
        EXPECT_EQ(result.detail, pc);
        EXPECT_EQ(blocks, 1u);
    }

    std::uint32_t Actor(std::uint32_t at = 0) {
        const std::uint32_t actor = at != 0 ? at : image.Allocate(420);
        // Pairs of offset and value. The offsets are stored as floats, which hold such small
        // integers exactly, and are cast back below. KinematicsMatchTheGameplayFunctions repeats
        // these values by hand, so change both together.
        const float fields[][2] = {{0x28, 10}, {0x2C, 20},    {0x30, 30},  {0x60, 1},    {0x64, -2},    {0x68, 3},
                                   {0x6C, 4},  {0x70, -1.5f}, {0x74, -20}, {0xA4, 0.5f}, {0xA8, 0.25f}, {0xAC, -0.5f}};
        for (const auto& f : fields) {
            image.WriteFloat(actor + static_cast<std::uint32_t>(f[0]), f[1]);
        }
        image.Write16(actor + 0x34, 0x0180);  // pitch
        image.Write16(actor + 0x36, 0x2040);  // yaw
        return actor;
    }

    // The expected sample, computed by the gameplay functions from the same table. The high byte
    // picks the entry: 0x2040 reads entry 0x20, at table + 0x200. The 1.0f must match the literals
    // set in the constructor.
    wexor::gameplay::AngleSample Angle(std::uint16_t angle) {
        const std::uint32_t e = table + 16 * (angle >> 8);
        const wexor::gameplay::AngleTableEntry entry{F(e), F(e + 4), F(e + 8), F(e + 12)};
        return {wexor::gameplay::InterpolateAngleSin(angle, 1.0f, entry),
                wexor::gameplay::InterpolateAngleCos(angle, 1.0f, entry)};
    }

    GuestImageBuilder image;
    WexorTypedGameplayContext context;
    GuestState guest{};
    ExecutionResult result;
    std::uint32_t blocks = 0;
    std::uint32_t table = 0;
};

TEST_F(TypedActorMotion, AngleLookupsAcrossATableEntry) {
    // The last angle of entry 1, the first of entry 2, and one halfway through entry 255, the end
    // of the table.
    for (const std::uint16_t angle : {std::uint16_t{0x01FF}, std::uint16_t{0x0200}, std::uint16_t{0xFF80}}) {
        ASSERT_TRUE(Call(0x2CFCA0, 0xFFFF0000u | angle));  // only the low half is the angle
        EXPECT_EQ(std::bit_cast<float>(guest.vfp[0]), Angle(angle).sine) << angle;
        ExpectReturned(0x2CFCA0);
        ASSERT_TRUE(Call(0x338F60, angle));
        EXPECT_EQ(std::bit_cast<float>(guest.vfp[0]), Angle(angle).cosine) << angle;
    }
    // The last step of entry 1 stays below entry 2's sine.
    ASSERT_TRUE(Call(0x2CFCA0, 0x01FF));
    EXPECT_LT(std::bit_cast<float>(guest.vfp[0]), F(table + 32));
    // Two lookups for each of the three angles and the one just above.
    EXPECT_EQ(GetWexorTypedGameplayStats().angle_calls, 7u);
    // A scale that is not a number is refused and counted as a read failure, although the word
    // itself can be read.
    Literal(0x338F98, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(Call(0x338F60, 0x100));
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
}

TEST_F(TypedActorMotion, KinematicsMatchTheGameplayFunctions) {
    // The constants sit behind the routines that use them: 0x33BE5C belongs to 0x33BD9C, 0x35FB90
    // to 0x35FB14, 0x36B9DC to 0x36B96C, and the last two to 0x376864. They must equal the factors
    // passed in the switch below.
    Literal(0x33BE5C, 0.5f);
    Literal(0x35FB90, 1.0f);
    Literal(0x36B9DC, 0.5f);
    Literal(0x376934, 1.0f);
    Literal(0x376938, 0.5f);
    const auto pitch = Angle(0x0180);
    const auto yaw = Angle(0x2040);
    for (const std::uint32_t pc : {0x33BD9Cu, 0x35FB14u, 0x365860u, 0x36B96Cu, 0x376864u}) {
        // A new actor each round, because the call changes its velocity or position.
        const std::uint32_t actor = Actor();
        wexor::gameplay::ActorKinematics k;
        k.position = {10, 20, 30};
        k.velocity = {1, -2, 3};
        k.horizontal_speed = 4;
        k.gravity = -1.5f;
        k.minimum_vertical_velocity = -20;
        k.displacement = {0.5f, 0.25f, -0.5f};
        // Works out the expected result on the host from the same starting values; the default
        // case is 0x376864.
        switch (pc) {
            case 0x33BD9C:
                wexor::gameplay::ActorUpdatePositionWithVelocityFromRotation(k, kRate, 0.5f, pitch, yaw);
                break;
            case 0x35FB14:
                wexor::gameplay::ActorUpdateVelocityXZGravity(k, kRate, 1.0f, yaw);
                break;
            case 0x365860:
                wexor::gameplay::ActorUpdateVelocityXYZ(k, pitch, yaw);
                break;
            case 0x36B96C:
                wexor::gameplay::ActorUpdatePosition(k, kRate, 0.5f);
                break;
            default:
                wexor::gameplay::ActorMoveForward(k, kRate, {1.0f, 0.5f}, yaw);
                break;
        }
        ASSERT_TRUE(Call(pc, actor)) << std::hex << pc;
        // Exact comparison without a tolerance, so the replacement has to produce the very same
        // floats as the gameplay function.
        EXPECT_EQ(F(actor + 0x60), k.velocity.x) << std::hex << pc;
        EXPECT_EQ(F(actor + 0x64), k.velocity.y) << std::hex << pc;
        EXPECT_EQ(F(actor + 0x68), k.velocity.z) << std::hex << pc;
        EXPECT_EQ(F(actor + 0x28), k.position.x) << std::hex << pc;
        EXPECT_EQ(F(actor + 0x2C), k.position.y) << std::hex << pc;
        EXPECT_EQ(F(actor + 0x30), k.position.z) << std::hex << pc;
        ExpectReturned(pc);
    }
    EXPECT_EQ(GetWexorTypedGameplayStats().actor_calls, 5u);
}

TEST_F(TypedActorMotion, AnActorImageThatCannotBeReadWritesNothing) {
    Literal(0x376934, 1.0f);
    Literal(0x376938, 0.5f);
    // An actor straddling the end of the read-only code region: the 420-byte image is read in one piece,
    // which the memory refuses across regions, so neither velocity nor position is written.
    const std::uint32_t actor = GuestImageBuilder::kCodeEnd - 0x40;
    // With the actor 0x40 bytes before the region's end, +0x28 is still inside the code and needs
    // WriteCodeWord, while +0x6C lies 0x2C bytes past the end.
    image.WriteCodeWord(actor + 0x28, std::bit_cast<std::uint32_t>(10.0f));
    image.WriteFloat(actor + 0x6C, 4.0f);
    EXPECT_FALSE(Call(0x376864, actor));
    EXPECT_EQ(F(actor + 0x68), 0.0f);
    EXPECT_EQ(F(actor + 0x28), 10.0f);
    EXPECT_EQ(guest.r[0], actor);
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
    // An infinite factor refuses before anything is written.
    Literal(0x36B9DC, std::numeric_limits<float>::infinity());
    const std::uint32_t other = Actor();
    EXPECT_FALSE(Call(0x36B96C, other));
    EXPECT_EQ(F(other + 0x28), 10.0f);
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    // The infinite factor counts as a read failure too, on top of the one from the straddling
    // actor.
    EXPECT_EQ(stats.read_failures, 2u);
    EXPECT_EQ(stats.actor_calls, 0u);
}

TEST_F(TypedActorMotion, ParentKillAndScale) {
    const std::uint32_t actor = Actor();
    image.Write32(actor + 0x124, 0x08001000);
    // The two routines answer opposite questions about the word at +0x124: 0x371E40 gives 1 when
    // it is set, 0x36C940 gives 1 when it is zero.
    ASSERT_TRUE(Call(0x371E40, actor));
    EXPECT_EQ(guest.r[0], 1u);
    ASSERT_TRUE(Call(0x36C940, actor));
    EXPECT_EQ(guest.r[0], 0u);
    image.Write32(actor + 0x124, 0);
    ASSERT_TRUE(Call(0x36C940, actor));
    EXPECT_EQ(guest.r[0], 1u);
    ExpectReturned(0x36C940);

    // 0x35 must become 0x34: only bit 0 is cleared and the other flags stay.
    image.Write32(actor + 4, 0x35);
    image.Write32(actor + 0x13C, 0x00300000);
    image.Write32(actor + 0x140, 0x00300010);
    ASSERT_TRUE(Call(0x374428, actor));
    EXPECT_EQ(image.Read32(actor + 4), 0x34u);
    EXPECT_EQ(image.Read32(actor + 0x13C), 0u);
    EXPECT_EQ(image.Read32(actor + 0x140), 0u);

    // The scale arrives in S0 as raw float bits; Call sets only R0 and R15, so the value reaches
    // the routine.
    guest.vfp[0] = std::bit_cast<std::uint32_t>(0.75f);
    ASSERT_TRUE(Call(0x37572C, actor));
    for (const std::uint32_t offset : {0x54u, 0x58u, 0x5Cu}) {
        EXPECT_EQ(F(actor + offset), 0.75f);
    }
    // One call each of 0x371E40, 0x374428 and 0x37572C, and two of 0x36C940.
    EXPECT_EQ(GetWexorTypedGameplayStats().actor_calls, 5u);
    // An actor in the read-only code region makes the scale's store fail, while the null actor
    // below already fails when the kill reads its flags.
    EXPECT_FALSE(Call(0x37572C, GuestImageBuilder::kCodeBase + 0x100));
    EXPECT_EQ(GetWexorTypedGameplayStats().write_failures, 1u);
    EXPECT_FALSE(Call(0x374428, 0));
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
}

TEST_F(TypedActorMotion, MeshSubmitCopiesWholeWordPairsOnly) {
    const std::uint32_t buffer = image.Allocate(64);
    const std::uint32_t source = image.Allocate(64);
    const std::uint32_t packet = image.Allocate(32);
    // Every source word is different and there are more of them than any copy here takes, so a
    // wrong order or a copy that runs on would be seen.
    for (std::uint32_t i = 0; i < 16; ++i) {
        image.Write32(source + 4 * i, 0xA0000000u + i);
    }
    image.Write32(kCursorWord, buffer);
    // Source pointers start at +8 and are picked by the index at +20, so index 1 reads +12. The
    // size in bytes is at +16.
    image.Write32(packet + 20, 1);          // index
    image.Write32(packet + 8 + 4, source);  // the source of entry 1
    // Size 0: nothing copied, the cursor stays.
    image.Write32(packet + 16, 0);
    ASSERT_TRUE(Call(0x466E2C, packet));
    // R0 returns the cursor after the copy, R1 the address of the cursor word and R2 the cursor
    // before the copy; with size 0 the first and last are equal.
    EXPECT_EQ(guest.r[0], buffer);
    EXPECT_EQ(guest.r[1], kCursorWord);
    EXPECT_EQ(guest.r[2], buffer);
    EXPECT_EQ(image.Read32(kCursorWord), buffer);
    EXPECT_EQ(image.Read32(buffer), 0u);
    ExpectReturned(0x466E2C);
    // Size 12: refused as a plain fallback, memory untouched.
    image.Write32(packet + 16, 12);
    // Twelve bytes are one and a half pairs of words, so the routine declines before it touches
    // the buffer or the cursor.
    EXPECT_FALSE(Call(0x466E2C, packet));
    EXPECT_EQ(image.Read32(kCursorWord), buffer);
    EXPECT_EQ(image.Read32(buffer), 0u);
    WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.retained_aot_fallbacks, 1u);
    EXPECT_EQ(stats.read_failures + stats.write_failures, 0u);
    // Size 16: copied, the cursor advances.
    image.Write32(packet + 16, 16);
    ASSERT_TRUE(Call(0x466E2C, packet));
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image.Read32(buffer + 4 * i), 0xA0000000u + i);
    }
    // The word after the four copied ones must still be zero.
    EXPECT_EQ(image.Read32(buffer + 16), 0u);
    EXPECT_EQ(image.Read32(kCursorWord), buffer + 16);
    EXPECT_EQ(guest.r[0], buffer + 16);
    EXPECT_EQ(guest.r[2], buffer);
    // Only the copies of size 0 and 16 count; the refused size 12 does not.
    EXPECT_EQ(GetWexorTypedGameplayStats().renderer_calls, 2u);
    // A source crossing the end of the heap into unmapped memory: a read failure, nothing written.
    image.Write32(packet + 8 + 4, GuestImageBuilder::kHeapBase + GuestImageBuilder::kHeapSize - 8);
    // Points the cursor at a part of the buffer that is still zero, so that even a partial copy
    // would show.
    image.Write32(kCursorWord, buffer + 32);
    EXPECT_FALSE(Call(0x466E2C, packet));
    EXPECT_EQ(image.Read32(buffer + 32), 0u);
    EXPECT_EQ(image.Read32(kCursorWord), buffer + 32);
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
}

}  // namespace
