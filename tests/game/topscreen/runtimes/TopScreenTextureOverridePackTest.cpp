// The "WXTU" texture override pack: files built record by record from the documented layout, the parser's
// refusals (each leaving the earlier pack in place), the payload matching rule on host bytes and in guest
// memory, and random damage of valid packs, which only ever gives false with a message.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/topscreen/runtimes/support/TopScreenTexturePackFuzzDriver.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using WexorNativeGame::TopScreenTextureOverrideHash;
using WexorNativeGame::TopScreenTextureOverridePack;

// Builds pack files field by field, little-endian, as the format lays them out.
class PackWriter {
public:
    // A version 2 header is 16 bytes and any other version gets the 12-byte form, with the profile
    // count left out. The counts are written as given and not compared with the records appended
    // later, so a test can announce more records than it writes.
    PackWriter(std::uint32_t version, std::uint32_t entries, std::uint32_t profiles = 0) {
        Append("WXTU");
        U32(version);
        U32(entries);
        if (version == 2) {
            U32(profiles);
        }
    }

    // Hashes both sides itself, so the record is sound by construction. The source bytes do not go
    // into the file, just their hash.
    PackWriter& Entry(const Bytes& source, const Bytes& replacement) {
        return EntryWithHash(TopScreenTextureOverrideHash(source), TopScreenTextureOverrideHash(replacement),
                             replacement, static_cast<std::uint32_t>(replacement.size()));
    }

    // The head is 8 + 8 + 4 = 20 bytes, followed by the payload. Hash and size are taken on trust,
    // which lets a test state a wrong hash or a size that runs past the end.
    PackWriter& EntryWithHash(std::uint64_t source, std::uint64_t hash, const Bytes& payload, std::uint32_t size) {
        U64(source);
        U64(hash);
        U32(size);
        Append(payload);
        return *this;
    }

    // The head is 4 + 2 + 2 + 1 + 3 + 4 + 8 = 24 bytes, then the name, then the payload. The
    // payload size comes before the payload hash here, the reverse of an entry record.
    PackWriter& Profile(const std::string& semantic, std::uint16_t width, std::uint16_t height, std::uint8_t format,
                        const Bytes& payload) {
        U32(static_cast<std::uint32_t>(semantic.size()));
        U16(width);
        U16(height);
        bytes.push_back(format);
        Append(Bytes{0xAA, 0xBB, 0xCC});  // reserved bytes are ignored
        U32(static_cast<std::uint32_t>(payload.size()));
        U64(TopScreenTextureOverrideHash(payload));
        Append(semantic);
        Append(payload);
        return *this;
    }

    void U16(std::uint16_t value) { Int(value, 2); }
    void U32(std::uint32_t value) { Int(value, 4); }
    void U64(std::uint64_t value) { Int(value, 8); }
    void Append(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    void Append(const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

    Bytes bytes;

private:
    // Low byte first whatever the host's byte order: U16(512) appends 0x00, then 0x02.
    void Int(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
};

// Both have four bytes because a payload is compared with replacements of its own size; with
// unequal lengths the pair would not match.
const Bytes kGame = {1, 2, 3, 4};
const Bytes kWide = {9, 8, 7, 6};

// A valid version 2 pack: one entry and two profile textures.
Bytes ValidPack() {
    // Entries have to come before profiles, as the writer appends in call order. The file is 16 +
    // 24 + 116 + 41 = 197 bytes long.
    return PackWriter(2, 1, 2)
        .Entry(kGame, kWide)
        .Profile("wexor/topscreen/3.0/ui_atlas", 512, 256, 0x0D, Bytes(64, 0x5A))
        .Profile("pause/backdrop", 8, 8, 0x00, Bytes{1, 2, 3})
        .bytes;
}

// Checks the refusal without stopping the test and hands back the message. The string starts
// empty, so a refusal that sets no message shows up as a mismatch at the caller.
std::string LoadError(TopScreenTextureOverridePack& pack, const Bytes& bytes) {
    std::string error;
    EXPECT_FALSE(pack.LoadBytes(bytes, &error));
    return error;
}

// PackWriter signs its records with the same function the parser checks them with, so a wrong hash
// could cancel itself out in the other tests. Fixed outside values prevent that here.
TEST(TopScreenTextureOverridePack, HashesAreFnv1a64) {
    // Values from Python: h = 0xcbf29ce484222325; for b in data: h = ((h ^ b) * 0x100000001b3) % 2**64
    EXPECT_EQ(TopScreenTextureOverrideHash({}), 0xcbf29ce484222325ull);
    const Bytes a = {'a'};
    const Bytes foobar = {'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(TopScreenTextureOverrideHash(a), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(TopScreenTextureOverrideHash(foobar), 0x85944171f73967e8ull);
}

TEST(TopScreenTextureOverridePack, AValidPackLoadsEveryRecordInFileOrder) {
    TopScreenTextureOverridePack pack;
    EXPECT_TRUE(pack.Empty());
    std::string error;
    ASSERT_TRUE(pack.LoadBytes(ValidPack(), &error)) << error;
    EXPECT_FALSE(pack.Empty());
    ASSERT_EQ(pack.entries.size(), 1u);
    EXPECT_EQ(pack.entries[0].source_hash, TopScreenTextureOverrideHash(kGame));
    EXPECT_EQ(pack.entries[0].replacement, kWide);
    ASSERT_EQ(pack.profile_textures.size(), 2u);
    const auto* atlas = pack.FindProfileTexture("wexor/topscreen/3.0/ui_atlas");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->width, 512);
    EXPECT_EQ(atlas->height, 256);
    EXPECT_EQ(atlas->format, 0x0D);
    EXPECT_EQ(atlas->payload, Bytes(64, 0x5A));
    // Comparing addresses shows two things: the second record in the file is the second in the
    // vector, and the lookup returns the stored record itself. Such a pointer must not be used
    // after a load that replaces the pack.
    EXPECT_EQ(pack.FindProfileTexture("pause/backdrop"), &pack.profile_textures[1]);
    // Names match whole and case-sensitively; a prefix or a changed capital finds nothing.
    EXPECT_EQ(pack.FindProfileTexture("pause/backdro"), nullptr);
    EXPECT_EQ(pack.FindProfileTexture("Pause/backdrop"), nullptr);

    // An empty version 1 pack is exactly its 12-byte header and replaces the loaded one.
    ASSERT_TRUE(pack.LoadBytes(PackWriter(1, 0).bytes, &error)) << error;
    EXPECT_TRUE(pack.Empty());
}

TEST(TopScreenTextureOverridePack, EveryDamagedFileIsRefusedWithItsMessageAndKeepsTheEarlierPack) {
    const Bytes valid = ValidPack();
    Bytes trailing = PackWriter(1, 0).bytes;
    trailing.push_back(0);
    Bytes badMagic = valid;
    badMagic[3] = 'V';
    // One byte short of the 16-byte header, yet longer than the 12 bytes version 1 needs, so the
    // refusal has to depend on the version.
    Bytes shortV2 = PackWriter(2, 0, 0).bytes;
    shortV2.pop_back();
    // The size of 4 is right and the stated hash of 2 is wrong, so the record passes the length
    // check and fails at the hash.
    Bytes badHash = PackWriter(1, 1).EntryWithHash(1, 2, kWide, 4).bytes;
    // The second payload starts at 12 + 24 + 20 = 56 in a 60-byte file. Adding 0xFFFFFFFF to 56 in
    // 32 bits would wrap to 55 and look in range, so the bound check must not overflow.
    Bytes pastEnd = PackWriter(1, 2).Entry(kGame, kWide).EntryWithHash(1, 2, kWide, 0xFFFFFFFFu).bytes;
    Bytes shortEntry = PackWriter(1, 1).bytes;
    // Nineteen zero bytes, one fewer than an entry head.
    shortEntry.resize(shortEntry.size() + 19);
    Bytes shortProfile = PackWriter(2, 0, 1).bytes;
    // Twenty-three zero bytes, one fewer than a profile head.
    shortProfile.resize(shortProfile.size() + 23);
    Bytes badProfileHash = PackWriter(2, 0, 1).Profile("n", 1, 1, 0, {1}).bytes;
    // The payload is the last thing in the file, so this turns its single byte from 1 into 2 while
    // the stored hash still describes 1.
    badProfileHash.back() = 2;
    Bytes longSemantic = PackWriter(2, 0, 1).Profile("name", 1, 1, 0, {}).bytes;
    // With no payload the last byte belongs to the name: its length says 4 and three bytes remain.
    longSemantic.pop_back();
    Bytes shortPayload = PackWriter(2, 0, 1).Profile("name", 1, 1, 0, {7}).bytes;
    // Here the last byte is the payload, so the name is whole and one payload byte is announced
    // with none left.
    shortPayload.pop_back();

    // Messages are compared in full, so each case must fail at its own check and not at an earlier
    // one. The explicit length 6 keeps the final zero of "atlas\0", which building the string from
    // the literal alone would drop. The duplicate records differ in size and payload, so the name
    // alone makes them clash.
    const struct {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "invalid TopScreen texture override pack header"},
        {"eleven bytes", Bytes(valid.begin(), valid.begin() + 11), "invalid TopScreen texture override pack header"},
        {"magic", badMagic, "invalid TopScreen texture override pack header"},
        {"version 3", PackWriter(3, 0).bytes, "unsupported TopScreen texture override pack version"},
        {"version 0", PackWriter(0, 0).bytes, "unsupported TopScreen texture override pack version"},
        {"15-byte v2 header", shortV2, "truncated TopScreen texture override pack header"},
        {"v1 trailing byte", trailing, "TopScreen texture override pack has trailing data"},
        {"v2 trailing byte",
         [&] {
             Bytes b = valid;
             b.push_back(0);
             return b;
         }(),
         "TopScreen texture override pack has trailing data"},
        {"19-byte entry head", shortEntry, "truncated TopScreen texture override entry"},
        {"payload past the end", pastEnd, "truncated TopScreen texture override payload"},
        {"entry hash", badHash, "TopScreen texture override payload hash mismatch"},
        {"count above the records", PackWriter(1, 0x7FFFFFFFu).bytes, "truncated TopScreen texture override entry"},
        {"23-byte profile head", shortProfile, "truncated TopScreen profile texture entry"},
        {"empty semantic", PackWriter(2, 0, 1).Profile("", 1, 1, 0, {}).bytes,
         "invalid TopScreen profile texture semantic"},
        {"semantic past the end", longSemantic, "invalid TopScreen profile texture semantic"},
        {"zero-ended semantic", PackWriter(2, 0, 1).Profile(std::string("atlas\0", 6), 1, 1, 0, {}).bytes,
         "invalid TopScreen profile texture payload"},
        {"zero width", PackWriter(2, 0, 1).Profile("n", 0, 1, 0, {}).bytes,
         "invalid TopScreen profile texture payload"},
        {"zero height", PackWriter(2, 0, 1).Profile("n", 1, 0, 0, {}).bytes,
         "invalid TopScreen profile texture payload"},
        {"profile payload past the end", shortPayload, "invalid TopScreen profile texture payload"},
        {"profile hash", badProfileHash, "TopScreen profile texture payload hash mismatch"},
        {"duplicate semantic", PackWriter(2, 0, 2).Profile("n", 1, 1, 0, {1}).Profile("n", 2, 2, 0, {2}).bytes,
         "duplicate TopScreen profile texture semantic"},
    };
    for (const auto& test : cases) {
        // A new pack per case, loaded with good data first, so that there is something to lose and
        // no case depends on the one before.
        TopScreenTextureOverridePack pack;
        std::string error;
        ASSERT_TRUE(pack.LoadBytes(valid, &error)) << error;
        EXPECT_EQ(LoadError(pack, test.bytes), test.message) << test.what;
        EXPECT_EQ(pack.entries.size(), 1u) << test.what;
        EXPECT_NE(pack.FindProfileTexture("pause/backdrop"), nullptr) << test.what;
    }
}

TEST(TopScreenTextureOverridePack, PayloadsMatchOnlyEntriesOfTheirSizeReplacementHashFirst) {
    const Bytes longGame = {1, 2, 3, 4, 5, 6};
    const Bytes longWide = {6, 5, 4, 3, 2, 1};
    TopScreenTextureOverridePack pack;
    // Both entries name the same source hash; only the second one has a six-byte replacement.
    Bytes file =
        PackWriter(1, 2)
            .EntryWithHash(TopScreenTextureOverrideHash(longGame), TopScreenTextureOverrideHash(kWide), kWide, 4)
            .Entry(longGame, longWide)
            .bytes;
    std::string error;
    ASSERT_TRUE(pack.LoadBytes(file, &error)) << error;

    Bytes payload = longGame;
    // 2 means the bytes were replaced. The source hash fits both entries; the first is passed over
    // because its replacement has four bytes and the payload six, and the second is written.
    EXPECT_EQ(pack.Apply(payload), 2);
    EXPECT_EQ(payload, longWide);
    // 1 means the payload already holds a replacement. It now hashes to the second entry's
    // replacement hash, so it is recognised and left as it is, which makes repeated calls
    // harmless.
    EXPECT_EQ(pack.Apply(payload), 1);
    EXPECT_EQ(payload, longWide);

    Bytes other = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(pack.Apply(other), 0);
    EXPECT_EQ(other, Bytes(6, 0));
    Bytes empty;
    EXPECT_EQ(pack.Apply(empty), 0);
    EXPECT_EQ(TopScreenTextureOverridePack{}.Apply(payload), 0);
}

class TopScreenTextureOverridePackMemory : public ::testing::Test {
protected:
    void SetUp() override {
        // Both regions start with the kGame bytes, so the content would match in either one; what
        // tells them apart is that kConstants cannot be written.
        const Bytes image = {1, 2, 3, 4};
        ASSERT_TRUE(memory_.MapRegion({"textures", kData, 0x1000, true, false, image}));
        ASSERT_TRUE(memory_.MapRegion({"constants", kConstants, 0x1000, false, false, image}));
        std::string error;
        ASSERT_TRUE(pack_.LoadBytes(PackWriter(1, 1).Entry(kGame, kWide).bytes, &error)) << error;
    }

    // The vector is sized first because ReadBytes takes the length from it.
    Bytes Read(std::uint32_t address, std::size_t size) {
        Bytes out(size);
        EXPECT_TRUE(memory_.ReadBytes(address, out));
        return out;
    }

    static constexpr std::uint32_t kData = 0x08000000;
    static constexpr std::uint32_t kConstants = 0x00400000;
    WexorNativeGame::NativeA32Memory memory_;
    TopScreenTextureOverridePack pack_;
};

TEST_F(TopScreenTextureOverridePackMemory, AGuestPayloadIsReplacedThenRecognised) {
    std::string error;
    EXPECT_EQ(pack_.Apply(memory_, kData, 4, &error), 2);
    EXPECT_EQ(Read(kData, 4), kWide);
    EXPECT_EQ(pack_.Apply(memory_, kData, 4, &error), 1);
    EXPECT_EQ(error, "");
    // A range of a size no replacement has is never matched, nor one of that size holding other bytes.
    EXPECT_EQ(pack_.Apply(memory_, kData + 4, 0x800, &error), 0);
    EXPECT_EQ(pack_.Apply(memory_, kData + 4, 4, &error), 0);
    // Finding no match is not an error: 0 with an empty message means nothing matched, while 0
    // with a message means the range could not be used.
    EXPECT_EQ(error, "");
}

TEST_F(TopScreenTextureOverridePackMemory, UnreachableOrReadOnlyRangesAreRefusedUntouched) {
    // In order: readable but not writable, unmapped, two bytes inside the region and two past its
    // end, and a range whose end wraps round 2^32 to address 2.
    const struct {
        std::uint32_t address;
        std::uint32_t size;
    } cases[] = {{kConstants, 4}, {0x10000000, 4}, {kData + 0xFFE, 4}, {0xFFFFFFFEu, 4}};
    for (const auto& test : cases) {
        std::string error;
        EXPECT_EQ(pack_.Apply(memory_, test.address, test.size, &error), 0) << std::hex << test.address;
        EXPECT_EQ(error, "TopScreen native texture payload is unavailable") << std::hex << test.address;
    }
    // These bytes do match the pack's entry, so their survival shows that the access check stopped
    // the write.
    EXPECT_EQ(Read(kConstants, 4), kGame);
    // The message pointer is optional, also on a refusal.
    EXPECT_EQ(pack_.Apply(memory_, kConstants, 4, nullptr), 0);
}

TEST(TopScreenTextureOverridePack, LoadReadsTheFileAndRefusesMissingOrOversizedOnes) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("wexor_wxtu_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    const Bytes valid = ValidPack();
    // The temporary stream closes at the end of the statement, so the data is on disk before Load
    // opens the file.
    std::ofstream(dir / "good.wxtu", std::ios::binary)
        .write(reinterpret_cast<const char*>(valid.data()), static_cast<std::streamsize>(valid.size()));
    TopScreenTextureOverridePack pack;
    std::string error;
    ASSERT_TRUE(pack.Load(dir / "good.wxtu", &error)) << error;
    EXPECT_EQ(pack.profile_textures.size(), 2u);

    EXPECT_FALSE(pack.Load(dir / "missing.wxtu", &error));
    EXPECT_EQ(error, "cannot open TopScreen texture override pack");
    // A directory exists but is refused with the same message as a missing file.
    EXPECT_FALSE(pack.Load(dir, &error));
    EXPECT_EQ(error, "cannot open TopScreen texture override pack");

    // A sparse file one byte over the bound is refused from its size alone.
    std::ofstream(dir / "huge.wxtu", std::ios::binary) << "WXTU";
    // The file begins with the right magic and is then extended without writing data, so the size
    // message cannot stem from a bad first word.
    std::filesystem::resize_file(dir / "huge.wxtu", TopScreenTextureOverridePack::kMaxFileBytes + 1);
    EXPECT_FALSE(pack.Load(dir / "huge.wxtu", &error));
    EXPECT_EQ(error, "TopScreen texture override pack is too large");
    EXPECT_EQ(pack.profile_textures.size(), 2u);
    std::filesystem::remove_all(dir);
}

TEST(TopScreenTextureOverridePack, RandomDamageOfAValidPackIsRefusedWithAMessageOrLoadsSoundRecords) {
    const Bytes valid = ValidPack();
    // The fixed seed gives the same sequence on each run, so the round number printed on a failure
    // is enough to rebuild the damaged bytes.
    std::mt19937 random(159);
    for (int round = 0; round < 4000; ++round) {
        Bytes damaged = valid;
        if (round % 2 == 0) {
            // The remainder is 0 to 196, always shorter than the valid pack, and 0 gives an empty
            // file.
            damaged.resize(random() % valid.size());
        } else {
            // One to four bit flips keep the length. Such a pack may still load, for instance when
            // a flip lands in the ignored reserved bytes or when two flips cancel out.
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
        }
        EXPECT_EQ(topscreen_texture_pack_fuzz::RunTexturePackFuzzInput(damaged.data(), damaged.size()), "") << round;
    }
}

}  // namespace
