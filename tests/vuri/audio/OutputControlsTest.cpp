// Output volume and mute applied to sample blocks.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/audio/AudioSettings.h"
#include "vuri/audio/OutputControls.h"

namespace {

// The volume and mute live outside the fixture and are shared by the whole process, so a value
// stored by one test would still be in force in the next.
class OutputControlsTest : public testing::Test {
protected:
    // GoogleTest runs this after a failed assertion too, so a failing case cannot leave the output
    // muted or quiet for later tests.
    void TearDown() override {
        Solvane::OutputVolume.store(1.0f);
        Solvane::OutputMuted.store(false);
    }
};

TEST_F(OutputControlsTest, StartsAtFullVolumeUnmuted) {
    EXPECT_EQ(Solvane::OutputVolume.load(), 1.0f);
    EXPECT_FALSE(Solvane::OutputMuted.load());
}

// Truncation is toward zero on both sides: 1001 and -1001 at 0.5 give 500 and -500, not -501, and
// 3 at 0.25 is 0.75, which becomes 0. Mute wins over the volume, so even a NaN volume gives zeros
// once muted.
TEST_F(OutputControlsTest, GainScalesAndTruncatesEachSample) {
    const std::vector<std::int16_t> input = {0, 1001, -1001, 32767, -32768, 3};
    const struct {
        float volume;
        bool muted;
        std::vector<std::int16_t> expected;
    } cases[] = {
        {1.0f, false, input},
        {0.5f, false, {0, 500, -500, 16383, -16384, 1}},
        {0.25f, false, {0, 250, -250, 8191, -8192, 0}},
        {2.0f, false, input},                                     // clamped to 1: untouched
        {-1.0f, false, {0, 0, 0, 0, 0, 0}},                       // clamped to 0
        {std::numeric_limits<float>::quiet_NaN(), false, input},  // not a number: untouched
        {std::numeric_limits<float>::infinity(), false, input},
        {1.0f, true, {0, 0, 0, 0, 0, 0}},
        {0.5f, true, {0, 0, 0, 0, 0, 0}},
        {std::numeric_limits<float>::quiet_NaN(), true, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " muted " << c.muted);
        Solvane::OutputVolume.store(c.volume);
        Solvane::OutputMuted.store(c.muted);
        // The controls are applied in place, so each case needs a new copy; otherwise the gains
        // would multiply from case to case.
        std::vector<std::int16_t> samples = input;
        Solvane::ApplyOutputControls(samples);
        EXPECT_EQ(samples, c.expected);
    }
}

// The channel names are compared with STREQ because they are C strings, where EXPECT_EQ would
// compare addresses. The casts to 3 and -1 step just outside both ends of the enum.
TEST(AudioSettingsTest, NamesOfChannelModesAndBackends) {
    EXPECT_STREQ(Vuri::AudioChannelsSettingName(Vuri::AudioChannelsSetting::Stereo), "Stereo");
    EXPECT_STREQ(Vuri::AudioChannelsSettingName(Vuri::AudioChannelsSetting::Matrix51), "5.1 Matrix");
    EXPECT_STREQ(Vuri::AudioChannelsSettingName(Vuri::AudioChannelsSetting::Raw51), "5.1 Raw");
    EXPECT_STREQ(Vuri::AudioChannelsSettingName(static_cast<Vuri::AudioChannelsSetting>(3)), "Unknown");
    EXPECT_STREQ(Vuri::AudioChannelsSettingName(static_cast<Vuri::AudioChannelsSetting>(-1)), "Unknown");

    EXPECT_EQ(Vuri::AudioBackendText(Vuri::AudioBackend::Wasapi), "wasapi");
    EXPECT_EQ(Vuri::AudioBackendText(Vuri::AudioBackend::Sdl), "sdl");
    EXPECT_EQ(Vuri::AudioBackendText(Vuri::AudioBackend::CoreAudio), "coreaudio");
    EXPECT_EQ(Vuri::AudioBackendText(Vuri::AudioBackend::Null), "null");
    EXPECT_EQ(Vuri::AudioBackendText(static_cast<Vuri::AudioBackend>(4)), "");
}

}  // namespace
