// SDL's "disk" driver writes every buffer the device callback fills to a file, so the samples the
// player hands to SDL can be read back in the order they would have been heard.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "vuri/audio/SDLAudioPlayer.h"
#include "tests/vuri/support/TempDir.h"

namespace {

TEST(SdlDiskOutputTest, SamplesComeOutInOrderWithFadesAroundThem) {
    WEXOR_REQUIRE_ISOLATED("vuri_audio_sdl_disk_order");
    vuri_test::TempDir dir;
    const std::string outputPath = dir.File("device.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", outputPath.c_str(), 1);

    constexpr std::int32_t kRate = 8000;  // fade 40 frames, ring 2,000 frames
    constexpr std::int32_t kFrames = 1500;
    constexpr std::int32_t kFade = 40;
    Vuri::AudioSettings settings;
    settings.SampleRate = kRate;
    settings.DesiredBuffered = 256;
    settings.AudioChannels = Vuri::AudioChannelsSetting::Stereo;

    std::vector<std::int16_t> samples;
    for (std::int32_t i = 0; i < kFrames; ++i) {
        samples.push_back(static_cast<std::int16_t>(1000 + i));
        samples.push_back(static_cast<std::int16_t>(-1000 - 2 * i));
    }

    {
        Vuri::SDLAudioPlayer player(settings);
        ASSERT_TRUE(player.Init()) << SDL_GetError();
        // One block, queued under the device lock, so the callback sees all of it at once.
        player.Play(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2);
        // Wait until the device has played everything and faded out (bounded, about 0.3 s of audio).
        for (int i = 0; i < 1000 && (player.Buffered() > 0 || player.OutputUnderruns() == 0); ++i) {
            SDL_Delay(10);
        }
        ASSERT_EQ(player.Buffered(), 0);
        ASSERT_EQ(player.OutputUnderruns(), 1u);
        SDL_Delay(100);  // one more callback past the fade-out
    }                    // closing the device closes the file

    const std::string raw = vuri_test::ReadFile(outputPath);
    ASSERT_EQ(raw.size() % 4, 0u);
    std::vector<std::int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), raw.size());
    const std::size_t frames = out.size() / 2;

    // The first frame played at full level is frame kFade of the block.
    std::size_t start = frames;
    for (std::size_t f = 0; f < frames; ++f) {
        if (out[2 * f] == 1000 + kFade && out[2 * f + 1] == -1000 - 2 * kFade) {
            start = f - kFade;
            break;
        }
    }
    ASSERT_LT(start, frames) << "the block never reached the device";
    ASSERT_LE(start + kFrames + kFade, frames);

    for (std::size_t f = 0; f < start; ++f) {
        ASSERT_EQ(out[2 * f], 0) << "silence before the prebuffer, frame " << f;
        ASSERT_EQ(out[2 * f + 1], 0) << "silence before the prebuffer, frame " << f;
    }
    for (std::int32_t i = 0; i < kFrames; ++i) {
        const std::int32_t gainNumerator = i < kFade ? i : kFade;
        const std::int32_t left = (1000 + i) * gainNumerator / kFade;
        const std::int32_t right = (-1000 - 2 * i) * gainNumerator / kFade;
        ASSERT_EQ(out[2 * (start + i)], left) << "frame " << i;
        ASSERT_EQ(out[2 * (start + i) + 1], right) << "frame " << i;
    }
    const std::int32_t lastLeft = 1000 + kFrames - 1;
    const std::int32_t lastRight = -1000 - 2 * (kFrames - 1);
    for (std::int32_t k = 0; k < kFade; ++k) {
        const std::size_t f = start + kFrames + k;
        ASSERT_EQ(out[2 * f], (kFade - 1 - k) * lastLeft / kFade) << "fade-out frame " << k;
        ASSERT_EQ(out[2 * f + 1], (kFade - 1 - k) * lastRight / kFade) << "fade-out frame " << k;
    }
    for (std::size_t f = start + kFrames + kFade; f < frames; ++f) {
        ASSERT_EQ(out[2 * f], 0) << "silence after the fade-out, frame " << f;
    }
}

}  // namespace
