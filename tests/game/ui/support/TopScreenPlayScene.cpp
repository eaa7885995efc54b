/*
 * Pokes the guest memory a play scene needs straight into a test image. Opening the scene builds
 * its record, opens the HUD gates and links a touch-button renderer. The shared textures, life and
 * magic, and heart beat are written by separate calls, so a test sets only what it needs.
 */
#include "tests/game/ui/support/TopScreenPlayScene.h"

namespace WexorTestSupport {

namespace {
constexpr std::uint32_t kLiveSaveRecord = 0x00587958;
}

void SetTopScreenPauseSharedTextures(GuestImageBuilder& image) {
    const std::uint32_t slots[] = {2, 3, 5, 9, 10};
    std::uint32_t data = 0x08100000;
    for (const std::uint32_t slot : slots) {
        image.SetPauseSharedTexture(slot, image.BuildTextureObject(data));
        // The address advances by list position, not slot number: slot 2 gets 0x08100000 and slot
        // 10, fifth in the list, 0x08140000.
        data += 0x10000;
    }
}

TopScreenPlayScene OpenTopScreenPlaySceneHud(GuestImageBuilder& image, bool withPlayer) {
    const GuestImageBuilder::SceneRecord record = image.BuildSceneRecord(3, 2, withPlayer);
    image.Write16(0x0058799C, 1);             // HUD redraw gate
    image.Write16(record.scene + 0x2E30, 1);  // the player HUD is ready
    const std::uint32_t renderer = image.Allocate(0x40);
    const std::uint32_t colours = image.Allocate(64 * 40);
    image.Write32(renderer + 0x18, colours);
    // Each quad takes 64 bytes, four vertices of four floats, and alpha is the float at +12. Quad
    // 34 starts at 2176, so its last alpha is at 2236, inside the 2560 bytes allocated.
    for (std::uint32_t vertex = 0; vertex < 4; ++vertex)
        image.WriteFloat(colours + 34 * 64 + vertex * 16 + 12, 1.0f);
    image.Write32(0x0050AF38, renderer);
    return {record.scene, record.player};
}

void WriteTopScreenLifeAndMagic(GuestImageBuilder& image, const TopScreenLifeAndMagic& fields) {
    image.Write16(kLiveSaveRecord + 0x42, fields.capacity);
    image.Write16(kLiveSaveRecord + 0x44, fields.health);
    image.Write8(kLiveSaveRecord + 0x47, fields.magic);
    // The flag is written as exactly 1 or 0.
    image.Write8(kLiveSaveRecord + 0x4E, fields.magicAcquired ? 1 : 0);
    image.Write16(kLiveSaveRecord + 0x157A, fields.hudVisibilityMode);
    image.Write16(kLiveSaveRecord + 0x1584, fields.magicCapacity);
}

void WriteTopScreenHeartBeat(GuestImageBuilder& image, std::uint32_t word) {
    image.Write32(0x0050AF8C, word);
}

}  // namespace WexorTestSupport
