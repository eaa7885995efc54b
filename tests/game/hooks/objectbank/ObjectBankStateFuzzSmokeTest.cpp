// The object bank state fuzz driver over the seed documents and fixed-seed damage of them, so builds
// without libFuzzer check the same property.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/game/hooks/objectbank/support/ObjectBankStateFuzzDriver.h"

namespace {

// Feeds the fuzz driver two valid documents, damaged copies of them, and copies with one leaf
// value swapped, and expects its empty answer each time. The first test edits raw text, so an
// input may stop being JSON; the second edits the parsed tree, so every input reaches the restore.
// A fixture that cannot be opened reads as an empty string.
std::string Seed(const char* name) {
    std::ifstream file(std::string(WEXOR_OBJECT_BANK_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string RunDriver(const std::string& text) {
    return object_bank_state_fuzz::RunObjectBankStateFuzzInput(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                               text.size());
}

TEST(ObjectBankStateFuzzSmoke, SeedsAndTheirDamageAreTakenOrRefusedCleanly) {
    const std::vector<std::string> seeds = {Seed("idle.json"), Seed("release.json")};
    for (const std::string& seed : seeds) {
        // The driver skips empty text as no JSON, so a missing fixture would pass the next check
        // and later make the modulo by size() divide by zero.
        ASSERT_FALSE(seed.empty());
        EXPECT_EQ(RunDriver(seed), "");
    }
    // The fixed seed and plain modulo repeat the same damage on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = seeds[static_cast<std::size_t>(round) % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int edit = 0; edit < edits; ++edit) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 3) {
                case 0:  // a digit elsewhere: numbers out of range, phases, counts
                    damaged[at] = static_cast<char>('0' + random() % 10);
                    break;
                case 1:
                    damaged.erase(at, 1 + random() % 8);
                    break;
                default:
                    // The modulo must match the literal's 12 characters.
                    damaged.insert(at, 1, "9-.e,[]{}\"tf"[random() % 12]);
                    break;
            }
            // The next edit takes its position modulo the size, which must not be zero.
            if (damaged.empty()) {
                damaged = "{}";
            }
        }
        EXPECT_EQ(RunDriver(damaged), "") << round << ": " << damaged;
    }
}

TEST(ObjectBankStateFuzzSmoke, MembersOfEveryTypeAreRefusedCleanly) {
    const nlohmann::json seed = nlohmann::json::parse(Seed("release.json"));
    const std::vector<nlohmann::json> values = {
        nullptr,      true, -1, 1.5, "x", nlohmann::json::array(), nlohmann::json::object(), 18446744073709551615ull,
        4294967296ull};
    // Flattening keys each leaf by its JSON pointer, so a container is replaced only when it is
    // empty.
    const nlohmann::json flat = seed.flatten();
    for (const auto& pointer : flat.items()) {
        for (const nlohmann::json& value : values) {
            nlohmann::json document = seed;
            document[nlohmann::json::json_pointer(pointer.key())] = value;
            EXPECT_EQ(RunDriver(document.dump()), "") << pointer.key() << " = " << value.dump();
        }
    }
}

}  // namespace
