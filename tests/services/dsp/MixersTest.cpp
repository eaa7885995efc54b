// The final mixing stage: downmix, clamping, dirty bits, output formats and its state document.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/services/dsp/support/DspRegionImage.h"
#include "runtime/services/dsp/Mixers.h"

using namespace AudioCore;
using namespace AudioCore::HLE;

namespace {

// Drives the final mixing stage with simple input and compares its 16-bit stereo output, its state
// and its JSON document with exact values. Constant repeats one quad over a whole frame, so the
// expected output pair can be worked out by hand. Configured builds mixers whose settings came in
// through ParseConfig; a test then calls Tick and looks at CurrentFrame or State. Load and Store
// move a shared region from and to the byte image where a test needs the guest's view. The later
// tests cover Sleep and Wakeup, CaptureState and RestoreState.
QuadBuffer32 Constant(QuadFrame32 channels) {
    QuadBuffer32 buffer{};
    buffer.fill(channels);
    return buffer;
}

// The caller owns the region, so the references into it that are handed to Tick stay valid as long
// as the pointer is kept.
std::unique_ptr<DspSharedRegion> Load(const DspTest::DspRegionImage& image) {
    auto region = std::make_unique<DspSharedRegion>();
    std::memcpy(RegionBytes(*region).data(), image.Bytes().data(), kDspRegionSize);
    return region;
}

// Tick works on the region and not on the image, so its changes reach the image's getters through
// this copy.
void Store(const DspSharedRegion& region, DspTest::DspRegionImage& image) {
    std::memcpy(image.Bytes().data(), RegionBytes(region).data(), kDspRegionSize);
}

// Mixers configured through a DSP configuration with the given volumes and output format.
std::unique_ptr<Mixers> Configured(std::array<float, 3> volumes, std::uint16_t output_format) {
    auto mixers = std::make_unique<Mixers>();
    // Reset gives the starting point the tests count on: volumes 0, both aux buses off and output
    // format 1.
    mixers->Reset();
    DspConfiguration configuration{};
    configuration.volume = volumes;
    configuration.output_format = output_format;
    // ParseConfig takes a value when its dirty bit is set, so the volumes and the format filled in
    // above need their bits here. The aux bits are left out and the buses stay off.
    configuration.dirty =
        DspDirty::kMixer0Volume | DspDirty::kMixer1Volume | DspDirty::kMixer2Volume | DspDirty::kOutputFormat;
    mixers->ParseConfig(configuration);
    return mixers;
}

// The guest's side of a Tick: read holds what came back on the aux buses, write receives the mixes
// sent out. Both start at zero.
struct Io {
    IntermediateMixSamples read{};
    IntermediateMixSamples write{};
};

}  // namespace

TEST(Mixers, DownmixOfOneMix) {
    struct Case {
        const char* name;
        std::uint16_t output_format;
        float volume;
        QuadFrame32 channels;
        StereoFrame16 expected;
    };
    // In the stereo modes channels 0 and 2 go left, 1 and 3 right: {100, 200, 30, 4} gives 100 +
    // 30 and 200 + 4. Mono halves the sum before clamping, so 40000 + 40000 becomes 40000 and then
    // 32767; clamping first would end at 16383. For truncation, -3 at volume 0.5 is -1.5 and
    // becomes -1, where rounding down would give -2.
    const Case cases[] = {
        {"mono sums all four and halves", 0, 1.0f, {1000, 1000, 1000, 1000}, {2000, 2000}},
        {"stereo folds 2 into left, 3 into right", 1, 1.0f, {100, 200, 30, 4}, {130, 204}},
        {"surround folds as stereo", 2, 1.0f, {100, 200, 30, 4}, {130, 204}},
        {"stereo clamps high", 1, 1.0f, {30000, 0, 30000, 0}, {32767, 0}},
        {"stereo clamps low", 1, 1.0f, {0, -30000, 0, -30000}, {0, -32768}},
        {"truncates toward zero", 1, 0.5f, {3, -3, 0, 0}, {1, -1}},
        {"mono truncates toward zero", 0, 0.5f, {3, 0, 0, 0}, {0, 0}},
        {"mono clamps", 0, 1.0f, {40000, 40000, 0, 0}, {32767, 32767}},
        {"32-bit extremes saturate", 1, 2.0f, {2147483647, -2147483647 - 1, 2147483647, 0}, {32767, -32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mixes 1 and 2 get volume 0, so the nines fed to them below must not be heard.
        auto mixers = Configured({c.volume, 0.0f, 0.0f}, c.output_format);
        Io io;
        // The configuration is zeroed, so its dirty word is 0 and Tick keeps the settings from
        // Configured. Tick takes an object it can write to, and this temporary lives until the
        // call has finished.
        mixers->Tick(*std::make_unique<DspConfiguration>(), io.read, io.write,
                     {Constant(c.channels), Constant({9, 9, 9, 9}), Constant({9, 9, 9, 9})});
        // ASSERT stops at the first wrong frame, which avoids 160 copies of one failure.
        for (const StereoFrame16& frame : mixers->CurrentFrame()) {
            ASSERT_EQ(frame, c.expected);
        }
    }
}

TEST(Mixers, EachMixClampsBeforeTheNextIsAdded) {
    auto mixers = Configured({1.0f, 1.0f, 1.0f}, 1);
    Io io;
    DspConfiguration unchanged{};
    // 30000 + 30000 is held at 32767 before -10000 is added, which leaves 22767. Adding the three
    // mixes first would give 50000 and end at 32767.
    const DspStatus status =
        mixers->Tick(unchanged, io.read, io.write,
                     {Constant({30000, 0, 0, 0}), Constant({30000, 0, 0, 0}), Constant({-10000, 0, 0, 0})});
    EXPECT_EQ(mixers->CurrentFrame()[0], (StereoFrame16{22767, 0}));
    EXPECT_EQ(mixers->CurrentFrame()[159], (StereoFrame16{22767, 0}));
    EXPECT_EQ(status.raw, DspStatus{}.raw);
}

TEST(Mixers, DirtyBitsApplyOnlyTheirFieldsAndAreCleared) {
    Mixers mixers;
    mixers.Reset();
    DspConfiguration configuration{};
    // These values stay the same through the steps and differ from what Reset leaves, so a field
    // taken without its bit shows up at once.
    configuration.volume = {0.25f, 0.5f, 0.75f};
    configuration.output_format = 0;
    configuration.aux_bus_enable = {1, 1};

    struct Step {
        std::uint32_t dirty;
        std::array<float, 3> volumes;
        std::array<bool, 2> aux;
        std::uint16_t output_format;
    };
    // The rows build on each other, because the mixers are not reset between them. The first still
    // expects the values from Reset, and by the last one the three volumes, both aux flags and the
    // format have been taken.
    const Step steps[] = {
        {1u << 3, {0, 0, 0}, {false, false}, 1},  // a bit without meaning: only cleared
        {DspDirty::kMixer1Volume, {0, 0.5f, 0}, {false, false}, 1},
        {DspDirty::kAuxBus1Enable, {0, 0.5f, 0}, {false, true}, 1},
        {DspDirty::kOutputFormat, {0, 0.5f, 0}, {false, true}, 0},
        {DspDirty::kMixer0Volume | DspDirty::kMixer2Volume | DspDirty::kAuxBus0Enable,
         {0.25f, 0.5f, 0.75f},
         {true, true},
         0},
    };
    for (const Step& step : steps) {
        configuration.dirty = step.dirty;
        mixers.ParseConfig(configuration);
        EXPECT_EQ(configuration.dirty, 0u);
        EXPECT_EQ(mixers.State().intermediate_mixer_volume, step.volumes) << step.dirty;
        EXPECT_EQ(mixers.State().aux_bus_enable, step.aux) << step.dirty;
        EXPECT_EQ(mixers.State().output_format, step.output_format) << step.dirty;
    }

    // With the dirty word at 0 nothing is taken.
    configuration.volume = {9.0f, 9.0f, 9.0f};
    // The word is still 0 from the clearing in the last step, so the 9.0 volumes must be ignored.
    mixers.ParseConfig(configuration);
    EXPECT_EQ(mixers.State().intermediate_mixer_volume, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
}

TEST(Mixers, OutputFormatBitSwitchesToMonoFromThatFrame) {
    DspTest::DspRegionImage image;
    // Both bits arrive with the very first frame, so Tick has to parse the configuration before it
    // mixes. In the format left by Reset the result would be {100, 300}; mono gives (100 + 300) /
    // 2 = 200 on both sides.
    image.SetDspDirty(DspDirty::kOutputFormat | DspDirty::kMixer0Volume);
    image.SetOutputFormat(0);
    image.SetMixVolume(0, 1.0f);
    auto region = Load(image);

    auto mixers = std::make_unique<Mixers>();
    mixers->Reset();
    const std::array<QuadBuffer32, 3> mixes{Constant({100, 300, 0, 0}), QuadBuffer32{}, QuadBuffer32{}};
    // The same samples serve as read and write side; with both aux buses off neither is used.
    mixers->Tick(region->dsp_configuration, region->intermediate_mix_samples, region->intermediate_mix_samples, mixes);
    EXPECT_EQ(mixers->CurrentFrame()[0], (StereoFrame16{200, 200}));
    Store(*region, image);
    EXPECT_EQ(image.DspDirty(), 0u);
}

TEST(Mixers, AuxBusesSendTheirMixToTheGuestAndPlayWhatItReturns) {
    DspTest::DspRegionImage read_image;
    // The bit of aux bus 1 is absent, so that bus stays in the off state Reset gave it.
    read_image.SetDspDirty(DspDirty::kAuxBus0Enable | DspDirty::kMixer0Volume | DspDirty::kMixer1Volume |
                           DspDirty::kMixer2Volume);
    read_image.SetAuxEnable(0, 1);
    read_image.SetAuxEnable(1, 0);
    for (std::size_t mix = 0; mix < 3; ++mix) {
        read_image.SetMixVolume(mix, 1.0f);
    }
    // What the guest returns on aux bus 0 (mix 1's replacement) and on aux bus 1 (unused: bus off).
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        read_image.SetAuxSample(0, 0, i, static_cast<std::int32_t>(i));
        read_image.SetAuxSample(0, 1, i, -static_cast<std::int32_t>(i));
        // 5000 would stand out in the sum if this bus were read although it is off.
        read_image.SetAuxSample(1, 0, i, 5000);
    }
    DspTest::DspRegionImage write_image;
    // A pattern instead of zeros makes a stray write to the unused set visible.
    write_image.FillPattern(3);
    const std::vector<std::uint8_t> write_before = write_image.Bytes();
    auto read_region = Load(read_image);
    auto write_region = Load(write_image);

    std::array<QuadBuffer32, 3> mixes{};
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        const auto n = static_cast<std::int32_t>(i);
        mixes[0][i] = {1, 0, 0, 0};
        // The base differs by channel and the offset by sample, so swapped indices give a wrong
        // number: sample 5 of channel 2 is 3005.
        mixes[1][i] = {1000 + n, 2000 + n, 3000 + n, 4000 + n};
        mixes[2][i] = {0, 7, 0, 0};
    }
    Mixers mixers;
    mixers.Reset();
    mixers.Tick(read_region->dsp_configuration, read_region->intermediate_mix_samples,
                write_region->intermediate_mix_samples, mixes);
    Store(*write_region, write_image);

    // Mix 1 went out channel-major into the write region's first set; the second set is untouched.
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        // The mixers index by sample and then channel, shared memory by channel and then sample,
        // so the data is transposed on its way out.
        for (std::size_t c = 0; c < 4; ++c) {
            ASSERT_EQ(write_image.AuxSample(0, c, i), static_cast<std::int32_t>(1000 * (c + 1) + i)) << c << " " << i;
        }
    }
    // One set is 4 channels * 160 samples * 4 bytes = 2560 bytes, and the second follows directly.
    const std::size_t second_set = DspTest::kIntermediateMixOffset + 2560;
    EXPECT_TRUE(std::equal(write_image.Bytes().begin() + second_set, write_image.Bytes().begin() + second_set + 2560,
                           write_before.begin() + second_set));
    // Heard: mix 0 + the returned set 0 in place of mix 1 + mix 2 itself (its bus is off).
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        // At i = 10 left is 1 + 10 = 11 and right is 7 - 10 = -3. Mix 1's own samples, 1010 and
        // above, must not be part of the sum.
        const auto n = static_cast<std::int16_t>(i);
        ASSERT_EQ(mixers.CurrentFrame()[i],
                  (StereoFrame16{static_cast<std::int16_t>(1 + n), static_cast<std::int16_t>(7 - n)}))
            << i;
    }
    // The state keeps the returned samples in mix 1's place, transposed back to one quad per
    // sample.
    EXPECT_EQ(mixers.State().intermediate_mix_buffer[1][10], (QuadFrame32{10, -10, 0, 0}));
}

TEST(Mixers, UnsupportedOutputFormatIsSkippedAndStaysRestorable) {
    auto mixers = Configured({1.0f, 0.0f, 0.0f}, 0);
    DspConfiguration configuration{};
    // 7 lies outside the formats 0 to 2 used above. Its bit is still cleared, the refusal is
    // counted and the earlier mono setting stays in force.
    configuration.output_format = 7;
    configuration.dirty = DspDirty::kOutputFormat;
    mixers->ParseConfig(configuration);
    EXPECT_EQ(configuration.dirty, 0u);
    EXPECT_EQ(mixers->State().output_format, 0);
    EXPECT_EQ(mixers->UnsupportedOutputFormatCount(), 1u);

    Io io;
    // Still mono: (10 + 20 + 30 + 40) / 2 = 50.
    mixers->Tick(configuration, io.read, io.write, {Constant({10, 20, 30, 40}), QuadBuffer32{}, QuadBuffer32{}});
    EXPECT_EQ(mixers->CurrentFrame()[0], (StereoFrame16{50, 50}));

    Mixers restored;
    std::string error;
    // RestoreState refuses a document with an unsupported format, so a 7 kept in the state would
    // have made this capture impossible to load.
    EXPECT_TRUE(restored.RestoreState(mixers->CaptureState(), &error)) << error;
}

TEST(Mixers, NonFiniteVolumesAreTakenAsFiniteValues) {
    struct Case {
        float guest;
        float taken;
    };
    // NaN becomes 0 and an infinity becomes the largest finite float of its sign. A finite volume
    // passes unchanged, even a negative one.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max()},
        {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::lowest()},
        {-2.5f, -2.5f},
    };
    for (const Case& c : cases) {
        auto mixers = Configured({c.guest, 1.0f, 1.0f}, 1);
        EXPECT_EQ(mixers->State().intermediate_mixer_volume[0], c.taken) << c.guest;
        Io io;
        mixers->Tick(*std::make_unique<DspConfiguration>(), io.read, io.write,
                     {Constant({1, 0, 1, 0}), Constant({0, 5, 0, 0}), QuadBuffer32{}});

        // The state survives a trip through JSON text, which has no NaN or infinity.
        const std::string text = mixers->CaptureState().dump();
        Mixers restored;
        std::string error;
        ASSERT_TRUE(restored.RestoreState(nlohmann::json::parse(text), &error)) << error;
        // NaN never equals itself, so this comparison would also fail if one had stayed in the
        // state.
        EXPECT_EQ(restored.State(), mixers->State());
        EXPECT_EQ(restored.CurrentFrame(), mixers->CurrentFrame());
    }
}

TEST(Mixers, SleepAndWakeupRestoreTheFrameAndState) {
    auto mixers = Configured({1.0f, 0.0f, 0.0f}, 0);
    Io io;
    DspConfiguration none{};
    mixers->Tick(none, io.read, io.write, {Constant({8, 8, 8, 8}), QuadBuffer32{}, QuadBuffer32{}});
    const StereoBuffer16 frame = mixers->CurrentFrame();
    const Mixers::MixerState state = mixers->State();
    // Sleep puts state and frame aside, Reset replaces the live ones and Wakeup brings the stored
    // pair back. Format 1 in between shows that the reset really took effect.
    mixers->Sleep();
    mixers->Reset();
    EXPECT_EQ(mixers->State().output_format, 1);
    mixers->Wakeup();
    EXPECT_EQ(mixers->CurrentFrame(), frame);
    EXPECT_EQ(mixers->State(), state);

    const nlohmann::json document = mixers->CaptureState();
    // After waking, the backup no longer holds what was put to sleep, which was format 0 and {16,
    // 16} in the first pair.
    EXPECT_EQ(document["backup_state"]["output_format"], 1);
    EXPECT_EQ(document["backup_frame"][0], nlohmann::json::array({0, 0}));
}

TEST(Mixers, StateRoundTripsThroughText) {
    auto mixers = Configured({0.5f, -1.25f, 3.0f}, 2);
    DspConfiguration aux{};
    aux.aux_bus_enable = {0, 1};
    aux.dirty = DspDirty::kAuxBus1Enable;
    Io io;
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an
    // int. It enters on aux bus 1 as channel 2, sample 7, and so ends up in mix buffer 2 at sample
    // 7, channel 2.
    io.read.aux[1][2][7] = -2147483647 - 1;
    mixers->Tick(aux, io.read, io.write, {Constant({1, -2, 3, -4}), Constant({70000, 0, 0, -70000}), QuadBuffer32{}});
    // Sleep fills the backup but leaves the live state in place, which the check of the mix buffer
    // under "state" below relies on.
    mixers->Sleep();

    const nlohmann::json document = mixers->CaptureState();
    EXPECT_EQ(document["schema"], "vavare_hle_mixers_v1");
    EXPECT_TRUE(document["state"]["output_format"].is_number_unsigned());
    EXPECT_EQ(document["state"]["intermediate_mix_buffer"][2][7][2], -2147483647 - 1);
    EXPECT_EQ(document["current_frame"].size(), kSamplesPerFrame);

    Mixers restored;
    std::string error;
    ASSERT_TRUE(restored.RestoreState(nlohmann::json::parse(document.dump()), &error)) << error;
    // Comparing whole documents covers the backup and both frames as well as the live state.
    EXPECT_EQ(restored.CaptureState(), document);

    // Both continue alike.
    Io next;
    DspConfiguration none{};
    const std::array<QuadBuffer32, 3> mixes{Constant({5, 5, 5, 5}), Constant({6, 6, 6, 6}), Constant({7, 7, 7, 7})};
    // Bus 1 is still on in both objects, so the zeros in next.read take the place of mix 2. A
    // restore that lost the flag would let the sevens through.
    mixers->Tick(none, next.read, next.write, mixes);
    restored.Tick(none, next.read, next.write, mixes);
    EXPECT_EQ(restored.CurrentFrame(), mixers->CurrentFrame());
}

TEST(Mixers, RejectedDocumentsLeaveTheMixersUnchanged) {
    auto mixers = Configured({0.5f, 1.0f, 2.0f}, 0);
    Io io;
    DspConfiguration none{};
    mixers->Tick(none, io.read, io.write, {Constant({100, 200, 300, 400}), QuadBuffer32{}, QuadBuffer32{}});
    // The cases are edited copies of this document, and the mixers must still capture to exactly
    // this after each refusal.
    const nlohmann::json good = mixers->CaptureState();

    struct Case {
        const char* name;
        nlohmann::json document;
        std::string message_prefix;
    };
    std::vector<Case> cases;
    const std::string reader = "invalid HLE mixer state: ";
    // Works on a fresh copy of the good document, so a refusal can be put down to the one change
    // made here.
    const auto with = [&](const char* name, auto change, std::string prefix) {
        nlohmann::json document = good;
        change(document);
        cases.push_back({name, std::move(document), std::move(prefix)});
    };
    cases.push_back({"not an object", "text", "invalid HLE mixer state schema"});
    with(
        "no schema", [](auto& d) { d.erase("schema"); }, "invalid HLE mixer state schema");
    with(
        "other schema", [](auto& d) { d["schema"] = "vavare_source_filters_v1"; }, "invalid HLE mixer state schema");
    with(
        "output format 3", [](auto& d) { d["state"]["output_format"] = 3; },
        "invalid output format in HLE mixer state");
    with(
        "backup output format 3", [](auto& d) { d["backup_state"]["output_format"] = 3; },
        "invalid output format in HLE mixer state");
    // -1 already fails while the number is being read, so it gets the reader's prefix and not the
    // message about the format.
    with(
        "negative output format", [](auto& d) { d["state"]["output_format"] = -1; }, reader);
    with(
        "state missing", [](auto& d) { d.erase("state"); }, reader);
    with(
        "volumes short",
        [](auto& d) {
            d["state"]["intermediate_mixer_volume"] = {1.0, 2.0};
        },
        reader);
    with(
        "volume as text", [](auto& d) { d["state"]["intermediate_mixer_volume"][1] = "1"; }, reader);
    // 1e39 is a valid double but lies above the largest float, about 3.4e38.
    with(
        "volume beyond float", [](auto& d) { d["state"]["intermediate_mixer_volume"][1] = 1e39; }, reader);
    // The number 0 is not accepted in place of false.
    with(
        "aux flag not boolean", [](auto& d) { d["backup_state"]["aux_bus_enable"][0] = 0; }, reader);
    // Removing index 159 leaves 159 of 160 samples; a short mix is refused and not padded.
    with(
        "mix short", [](auto& d) { d["state"]["intermediate_mix_buffer"][1].erase(159); }, reader);
    // One above the largest 32-bit value: it must be refused and not wrap round to a negative
    // sample.
    with(
        "mix sample beyond 32 bits", [](auto& d) { d["state"]["intermediate_mix_buffer"][0][3][1] = 2147483648LL; },
        reader);
    with(
        "frame short", [](auto& d) { d["current_frame"].erase(0); }, reader);
    with(
        "frame sample beyond 16 bits", [](auto& d) { d["backup_frame"][5][1] = -32769; }, reader);
    with(
        "frame missing", [](auto& d) { d.erase("backup_frame"); }, reader);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(mixers->RestoreState(c.document, &error));
        // With position 0, rfind can match nowhere but at the start, so this is a prefix test that
        // leaves the rest of the text open.
        EXPECT_EQ(error.rfind(c.message_prefix, 0), 0u) << error;
        EXPECT_EQ(mixers->CaptureState(), good);
        // A null error pointer is allowed and does not change the outcome.
        EXPECT_FALSE(mixers->RestoreState(c.document, nullptr));
    }

    // Longer arrays keep their first elements.
    nlohmann::json longer = good;
    // The extra volume, flag and frame pair are dropped on reading, so the capture afterwards
    // equals the unextended document.
    longer["state"]["intermediate_mixer_volume"].push_back(99.0);
    longer["state"]["aux_bus_enable"].push_back(true);
    longer["current_frame"].push_back({1, 2});
    std::string error;
    EXPECT_TRUE(mixers->RestoreState(longer, &error)) << error;
    EXPECT_EQ(mixers->CaptureState(), good);
}
