// The fuzz target's property over mutations of its seeds, in the ordinary test run: byte changes, cuts
// and insertions of MessagePack type bytes into the payload form (the file form's checksum stops them at
// the header), and the committed seed files, which must stay valid states with every section.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/NativeA32SavestateDocument.h"
#include "game/savestate/NativeA32SavestateFile.h"
#include "game/savestate/sections/ColorTargetSection.h"
#include "game/savestate/sections/GuestFramebufferSection.h"
#include "game/savestate/sections/PresentationSection.h"
#include "game/savestate/sections/TextureCacheSection.h"
#include "game/savestate/sections/TopScreenTemporalSection.h"
#include "tests/game/savestate/support/SavestateDocumentFuzzDriver.h"
#include "tests/game/savestate/support/SavestateOracles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An empty string means the input kept the property; other text says how it broke. A test can
// therefore compare with "" and have the reason printed on failure.
std::string Broken(const Bytes& input) {
    return savestate_fuzz::RunSavestateDocumentFuzzInput(input.data(), input.size());
}

// Checks the two seeds unchanged first, then runs 2000 rounds of edits on the payload seed. The
// fixed random seed makes the sequence repeatable, so the round number in a failure message is
// enough to find the input again.
TEST(SavestateDocumentFuzzSmoke, MutatedSeedsKeepTheProperty) {
    const std::vector<Bytes> seeds = savestate_fuzz::SavestateDocumentFuzzSeeds();
    // The code below indexes the seeds by position, 0 for the file form and 1 for the payload
    // form, so a different count must end the test here.
    ASSERT_EQ(seeds.size(), 2u);
    for (const Bytes& seed : seeds) {
        // A seed that already breaks the property would make the failures of its mutations
        // meaningless.
        ASSERT_EQ(Broken(seed), "");
    }
    // Set WEXOR_WRITE_SAVESTATE_FUZZ_SEEDS to a folder to write the seed files the fuzz run starts from.
    if (const char* folder = std::getenv("WEXOR_WRITE_SAVESTATE_FUZZ_SEEDS")) {
        // These names are the ones TheCommittedSeedsAreValidStates opens, and the "hostile-"
        // prefix below is the one the hostile test reads back. Rename them in step.
        savestate_test::WriteBytes(std::filesystem::path(folder) / "state-file.bin", seeds[0]);
        savestate_test::WriteBytes(std::filesystem::path(folder) / "state-payload.bin", seeds[1]);
        for (const auto& [name, seed] : savestate_fuzz::SavestateDocumentHostileSeeds()) {
            savestate_test::WriteBytes(std::filesystem::path(folder) / ("hostile-" + name + ".bin"), seed);
        }
    }
    const std::uint8_t inserts[] = {0x00, 0x7F, 0x80, 0x90, 0xC0, 0xC2, 0xC3, 0xC4, 0xCA, 0xCB, 0xCC,
                                    0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD9, 0xDC, 0xDD, 0xDE, 0xFF};
    // The engine's output is fixed by the C++ standard, and the plain remainders below avoid the
    // library's distributions, whose results may differ between implementations.
    std::mt19937 random(151);
    for (int round = 0; round < 2000; ++round) {
        Bytes input = seeds[1];
        // The limit is drawn again at each check. The first edit always happens, a second needs a
        // draw of 1 or 2, a third needs a 2, and a fourth is impossible, so a round makes one to
        // three edits.
        for (int edit = 0; edit <= static_cast<int>(random() % 3); ++edit) {
            // Byte 0 stays as it is: it belongs to the fuzz input, not to the state, and the
            // decoding tests below skip it. With 10 bytes, the position runs from 1 to 9.
            const std::size_t at = 1 + random() % (input.size() - 1);
            switch (random() % 3) {
                case 0:
                    // Half of these edits store a byte from the table and half flip a single bit.
                    // sizeof gives the element count only because the elements are one byte wide.
                    input[at] = random() % 2 == 0 ? inserts[random() % sizeof(inserts)]
                                                  : static_cast<std::uint8_t>(input[at] ^ (1u << (random() % 8)));
                    break;
                case 1:
                    // Removes one to eight bytes, clamped to the end. At position 7 of 10 bytes, a
                    // draw of 5 would reach 13, so the cut stops at 10 and takes three bytes.
                    input.erase(
                        input.begin() + static_cast<std::ptrdiff_t>(at),
                        input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), at + 1 + random() % 8)));
                    break;
                default:
                    input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), inserts[random() % sizeof(inserts)]);
                    break;
            }
            // With fewer than two bytes left, the next edit would take a remainder by zero when it
            // picks its position, so the seed is restored.
            if (input.size() < 2) {
                input = seeds[1];
            }
        }
        ASSERT_EQ(Broken(input), "") << "round " << round;
    }
}

// Each hostile seed is refused with a message, and the whole run of them leaves the process's peak
// resident size within the reader's bounds (with the sanitizer's overhead), where each alone once cost
// gigabytes. The committed copies are those seeds.
TEST(SavestateDocumentFuzzSmoke, TheHostileSeedsAreRefusedWithinTheBounds) {
    const std::filesystem::path folder(WEXOR_SAVESTATE_FUZZ_SEED_DIR);
    // Read before the loop, because a peak does not fall again and only its growth across the loop
    // can be measured.
    const std::uint64_t before = savestate_test::PeakResidentBytes();
    for (const auto& [name, seed] : savestate_fuzz::SavestateDocumentHostileSeeds()) {
        SCOPED_TRACE(name);
        EXPECT_LT(seed.size(), 65536u);  // within the fuzz run's input length
        // Refusing an input also keeps the property, so an empty result here does not show a
        // refusal. The direct decode below does.
        EXPECT_EQ(Broken(seed), "");
        // Drops the fuzz input's leading byte, since the container decoder expects the state
        // alone.
        Bytes file(seed.begin() + 1, seed.end());
        nlohmann::json document;
        std::string error;
        EXPECT_FALSE(WexorNativeGame::DecodeNativeA32StateContainer(file, document, nullptr, &error));
        EXPECT_FALSE(error.empty());
        // Compares the committed copy byte for byte, so a change to the seed generator needs the
        // files written again.
        EXPECT_EQ(savestate_test::ReadBytes(folder / ("hostile-" + name + ".bin")), seed);
    }
    // 384 shifted left by 20 is 402,653,184 bytes, or 384 MiB, for all the hostile seeds together.
    EXPECT_LT(savestate_test::PeakResidentBytes() - before, std::uint64_t{384} << 20);
}

TEST(SavestateDocumentFuzzSmoke, TheCommittedSeedsAreValidStates) {
    const std::filesystem::path folder(WEXOR_SAVESTATE_FUZZ_SEED_DIR);
    for (const char* name : {"state-file.bin", "state-payload.bin"}) {
        SCOPED_TRACE(name);
        const Bytes seed = savestate_test::ReadBytes(folder / name);
        // Ends the test on a missing or cut seed, before the code below steps past the first byte
        // of the file.
        ASSERT_GT(seed.size(), 41u);
        EXPECT_EQ(Broken(seed), "");
    }
    const Bytes file = savestate_test::ReadBytes(folder / "state-file.bin");
    nlohmann::json document;
    std::string error;
    ASSERT_TRUE(
        WexorNativeGame::DecodeNativeA32StateContainer(Bytes(file.begin() + 1, file.end()), document, nullptr, &error))
        << error;
    const nlohmann::json& runtime = document.at("runtime");
    // A section added to or dropped from the runtime block changes this count, and the committed
    // seeds must then be written again.
    EXPECT_EQ(runtime.size(), 11u);
    // The whole block loads, so that mutations start from a block the load accepts.
    WexorNativeGame::NativeA32SavestateRuntimeState whole;
    EXPECT_TRUE(WexorNativeGame::DecodeRuntimeBlock(document, {}, &whole, &error)) << error;
    EXPECT_EQ(whole.frame_count, 600u);
    namespace R = Frelk::RendererDuomar;
    bool available = false;
    std::vector<R::PicaTextureCacheEntrySnapshot> entries;
    EXPECT_TRUE(WexorNativeGame::DecodeTextureCacheSection(runtime.at("native_pica_texture_cache"), &available,
                                                           &entries, &error))
        << error;
    EXPECT_EQ(entries.size(), 2u);
    std::vector<R::PicaRenderTargetColorSnapshot> targets;
    // Filled by the colour target decode and then read by the presentation decode, so these two
    // calls must stay in this order.
    WexorNativeGame::PicaColorTargetIdentities identities;
    EXPECT_TRUE(WexorNativeGame::DecodeColorTargetsSection(runtime.at("native_pica_color_targets"), &available,
                                                           &targets, &identities, &error))
        << error;
    R::PicaPresentationStateSnapshot presentation;
    EXPECT_TRUE(WexorNativeGame::DecodePresentationSection(runtime.at("native_pica_presentation_state"), identities,
                                                           &available, &presentation, &error))
        << error;
    EXPECT_TRUE(presentation.persistentScanout.has_value());
    EXPECT_TRUE(WexorNativeGame::DecodeGuestFramebuffersSection(runtime.at("native_pica_guest_framebuffers"),
                                                                &available, &targets, &error))
        << error;
    EXPECT_TRUE(available);
    WexorNativeGame::NativeA32SavestateRuntimeState state;
    // No result is checked from this call, so the two expectations on the state's fields are what
    // show that the section was read.
    WexorNativeGame::DecodeTopScreenTemporalSection(runtime.at(WexorNativeGame::kTopScreenTemporalSectionKey), state);
    EXPECT_TRUE(state.projection_present);
    // 1.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(state.projection.map_x.game_value, 1.5f);
}

}  // namespace
