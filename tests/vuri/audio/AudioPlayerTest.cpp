// The audio player base and the null and SDL players: pass-through, matrix decoding and reopening.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/audio/AudioPlayer.h"
#include "vuri/audio/NullAudioPlayer.h"
#include "vuri/audio/SDLAudioPlayer.h"
#include "vuri/audio/SoundMatrixDecoder.h"
#include "tests/vuri/resource/support/LogCapture.h"

namespace {

using Vuri::AudioChannelsSetting;
using Vuri::AudioSettings;

// Records what the base class asks of a player.
class RecordingPlayer : public Vuri::AudioPlayer {
public:
    explicit RecordingPlayer(AudioSettings settings) : AudioPlayer(settings) {}

    std::int32_t Buffered() override { return 0; }

    // Each hook appends its name and a semicolon, so the order and number of calls can be compared
    // as one string.
    std::string calls;
    // Bytes gather over all calls until a test clears them, which lets split blocks be compared
    // with one whole block.
    std::vector<std::uint8_t> played;
    // Taken inside DoInit, this shows that the new channel count is already in force when the
    // device is opened.
    std::vector<std::int32_t> channelsAtInit;
    // Set to false to imitate a device that does not open.
    bool initResult = true;

protected:
    bool DoInit() override {
        calls += "init;";
        channelsAtInit.push_back(GetNumOutputChannels());
        return initResult;
    }
    void DoClose() override { calls += "close;"; }
    void DoPlay(const std::uint8_t* data, std::size_t bytes) override {
        calls += "play;";
        played.insert(played.end(), data, data + bytes);
    }
    void DoFlush() override { calls += "flush;"; }
};

// Builds settings with an odd sample length, 777, that the accessor test can recognise; the other
// values come from the caller or the defaults.
AudioSettings Settings(AudioChannelsSetting channels, std::int32_t rate = 48000, std::int32_t prebuffer = 1) {
    AudioSettings settings;
    settings.SampleRate = rate;
    settings.SampleLength = 777;
    settings.DesiredBuffered = prebuffer;
    settings.AudioChannels = channels;
    return settings;
}

// Makes 16-bit stereo frames of 4 bytes each in which left and right follow different ramps, so
// swapped or repeated channels would show. Frame 0 is 1000 and -300, frame 2 is 1026 and -286.
std::vector<std::uint8_t> StereoBlock(std::size_t frames) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<std::int16_t>(1000 + 13 * i));
        samples.push_back(static_cast<std::int16_t>(-300 + 7 * i));
    }
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Gives the reference output: a new decoder processes the whole input in one call. The bytes are
// copied while the decoder still exists, so the result does not depend on the lifetime of the
// returned samples.
std::vector<std::uint8_t> Decoded(std::int32_t rate, const std::vector<std::uint8_t>& stereo) {
    Vuri::SoundMatrixDecoder decoder(rate);
    const auto [samples, bytes] = decoder.Process(stereo.data(), stereo.size());
    const auto* begin = reinterpret_cast<const std::uint8_t*>(samples);
    return std::vector<std::uint8_t>(begin, begin + bytes);
}

TEST(AudioPlayerTest, StereoAndRawBlocksPassThroughUnchanged) {
    for (const AudioChannelsSetting mode : {AudioChannelsSetting::Stereo, AudioChannelsSetting::Raw51}) {
        RecordingPlayer player(Settings(mode));
        ASSERT_TRUE(player.Init());
        // The 30 stereo frames take 120 bytes, which is also 10 whole frames of six channels, so
        // the block suits both modes.
        const std::vector<std::uint8_t> block = StereoBlock(30);
        player.Play(block.data(), block.size());
        EXPECT_EQ(player.played, block);
    }
}

TEST(AudioPlayerTest, MatrixModeDecodesToSixChannelsBeforeThePlayer) {
    VuriTest::LogCapture log;
    // The rate differs from the helper's default, and the expected output is computed at 44100
    // too, so a decoder built with another rate could be noticed.
    RecordingPlayer player(Settings(AudioChannelsSetting::Matrix51, 44100));
    ASSERT_TRUE(player.Init());
    EXPECT_TRUE(log.Contains("[info] Initializing sound matrix decoder for surround"));
    EXPECT_EQ(player.GetNumOutputChannels(), 6);

    const std::vector<std::uint8_t> block = StereoBlock(600);
    // The first 1200 bytes are 300 of the 600 stereo frames, so the cut falls between frames.
    player.Play(block.data(), 1200);
    player.Play(block.data() + 1200, block.size() - 1200);
    EXPECT_EQ(player.played, Decoded(44100, block));  // state carries from one block to the next
}

// Selecting the matrix mode does not create the decoder. Playing before Init logs an error and
// drops the block instead of passing stereo data on as six channels.
TEST(AudioPlayerTest, MatrixModeWithoutDecoderPlaysNothing) {
    VuriTest::LogCapture log;
    RecordingPlayer player(Settings(AudioChannelsSetting::Matrix51));
    const std::vector<std::uint8_t> block = StereoBlock(4);
    player.Play(block.data(), block.size());  // never initialised: no decoder yet
    EXPECT_TRUE(player.played.empty());
    EXPECT_TRUE(log.Contains("[error] AudioPlayer: Matrix 5.1 mode enabled but SoundMatrixDecoder is not initialized"));
}

// A flush before Init must not reach the device hook. After Init it must both reach the hook and
// clear the decoder's history.
TEST(AudioPlayerTest, FlushOnlyAfterInitAndItResetsTheDecoder) {
    RecordingPlayer player(Settings(AudioChannelsSetting::Matrix51));
    player.Flush();
    EXPECT_EQ(player.calls, "");

    ASSERT_TRUE(player.Init());
    const std::vector<std::uint8_t> block = StereoBlock(200);
    player.Play(block.data(), block.size());
    // Drops the first pass, leaving only what is played after the flush for the comparison.
    player.played.clear();
    player.Flush();
    EXPECT_EQ(player.calls, "init;play;flush;");

    // After the reset the centre and LFE (channels 2 and 3) match a fresh decoder's.
    player.Play(block.data(), block.size());
    const std::vector<std::uint8_t> fresh = Decoded(48000, block);
    // Equal sizes are required before the loop indexes both buffers: 200 frames of 12 bytes, 2400
    // in all.
    ASSERT_EQ(player.played.size(), fresh.size());
    for (std::size_t frame = 0; frame < 200; ++frame) {
        for (const std::size_t channel : {2u, 3u}) {
            // Six interleaved 16-bit samples make a frame, so channel 2 of frame 1 starts at byte
            // (1 * 6 + 2) * 2 = 16.
            const std::size_t offset = (frame * 6 + channel) * 2;
            ASSERT_EQ(player.played[offset], fresh[offset]);
            ASSERT_EQ(player.played[offset + 1], fresh[offset + 1]);
        }
    }
}

// Walks one player through the channel modes, including a reopening that fails and a value outside
// the enumeration, then checks the full sequence of hooks.
TEST(AudioPlayerTest, ChangingChannelsReopensThePlayerInPlace) {
    VuriTest::LogCapture log;
    RecordingPlayer player(Settings(AudioChannelsSetting::Stereo));
    // Choosing the mode already in use succeeds without closing or opening anything.
    EXPECT_TRUE(player.SetAudioChannels(AudioChannelsSetting::Stereo));
    EXPECT_EQ(player.calls, "");

    EXPECT_TRUE(player.SetAudioChannels(AudioChannelsSetting::Matrix51));
    EXPECT_TRUE(log.Contains("[info] Changing audio channels from Stereo to 5.1 Matrix"));
    EXPECT_FALSE(player.IsInitialized());  // the flag belongs to Init alone
    const std::vector<std::uint8_t> block = StereoBlock(10);
    // Play works after the reopening although IsInitialized is still false, so that flag does not
    // tell whether blocks will be played.
    player.Play(block.data(), block.size());
    EXPECT_EQ(player.played.size(), 10u * 12u);

    // "5.1 Raw" drops the decoder: six-channel frames pass as given.
    player.played.clear();
    EXPECT_TRUE(player.SetAudioChannels(AudioChannelsSetting::Raw51));
    player.Play(block.data(), block.size());
    EXPECT_EQ(player.played, block);

    player.initResult = false;
    // The result of DoInit is passed on. The new mode is kept even so: the next change is logged
    // as coming from Stereo.
    EXPECT_FALSE(player.SetAudioChannels(AudioChannelsSetting::Stereo));
    player.initResult = true;
    // An unknown value still reopens the player, and it is given two channels.
    EXPECT_TRUE(player.SetAudioChannels(static_cast<AudioChannelsSetting>(9)));
    EXPECT_TRUE(log.Contains("Changing audio channels from Stereo to Unknown"));

    // Four real changes give four close and init pairs; the request for the current mode adds
    // none.
    EXPECT_EQ(player.calls, "close;init;play;close;init;play;close;init;close;init;");
    // In order: matrix, raw, the failed stereo attempt and the unknown value.
    EXPECT_EQ(player.channelsAtInit, (std::vector<std::int32_t>{6, 6, 2, 2}));
}

TEST(AudioPlayerTest, AccessorsReportTheSettings) {
    RecordingPlayer player(Settings(AudioChannelsSetting::Stereo, 32728, 640));
    EXPECT_EQ(player.GetSampleRate(), 32728);
    EXPECT_EQ(player.GetSampleLength(), 777);
    EXPECT_EQ(player.GetDesiredBuffered(), 640);
    player.SetSampleRate(44100);
    player.SetSampleLength(5);
    player.SetDesiredBuffered(6);
    EXPECT_EQ(player.GetSampleRate(), 44100);
    EXPECT_EQ(player.GetSampleLength(), 5);
    EXPECT_EQ(player.GetDesiredBuffered(), 6);
    EXPECT_EQ(player.calls, "");  // setters do not reopen anything
    EXPECT_EQ(player.OutputUnderruns(), 0u);
}

TEST(AudioPlayerTest, NullPlayerAcceptsEverythingSilently) {
    VuriTest::LogCapture log;
    {
        Vuri::NullAudioPlayer player(Settings(AudioChannelsSetting::Matrix51));
        // The null player reports success even in matrix mode and accepts data, yet nothing is
        // ever counted as buffered.
        EXPECT_TRUE(player.Init());
        const std::vector<std::uint8_t> block = StereoBlock(100);
        player.Play(block.data(), block.size());
        player.Flush();
        EXPECT_EQ(player.Buffered(), 0);
        EXPECT_EQ(player.OutputUnderruns(), 0u);
    }
    EXPECT_TRUE(log.Contains("[trace] destruct Null audio player"));
    EXPECT_TRUE(log.Contains("[trace] destruct audio player"));
}

// SDL's dummy driver (SDL_AUDIODRIVER=dummy in every test run) opens a device that consumes nothing
// while the ring waits for its prebuffer, so what is queued can be counted.
class SdlDummyTest : public testing::Test {
protected:
    // The last argument, 0, keeps a driver that is already set in the environment.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
};

TEST_F(SdlDummyTest, QueuesWholeFramesOfTheOpenedChannelCount) {
    // Far more than the 1000 frames queued at most, so the ring keeps waiting and the counts below
    // stay still.
    constexpr std::int32_t kLargePrebuffer = 100000;
    Vuri::SDLAudioPlayer player(Settings(AudioChannelsSetting::Stereo, 48000, kLargePrebuffer));
    std::vector<std::uint8_t> block = StereoBlock(1000);
    player.Play(block.data(), block.size());  // no device yet: nothing happens
    EXPECT_EQ(player.Buffered(), 0);

    ASSERT_TRUE(player.Init());
    EXPECT_TRUE(player.IsInitialized());
    // The block is now 4001 bytes: 1000 stereo frames of 4 bytes and one byte left over, which
    // must not be counted.
    block.push_back(1);  // a partial trailing frame
    player.Play(block.data(), block.size());
    EXPECT_EQ(player.Buffered(), 1000);
    EXPECT_EQ(player.OutputUnderruns(), 0u);
    player.Flush();
    EXPECT_EQ(player.Buffered(), 0);

    // "5.1 Matrix" turns each stereo frame into one six-channel frame.
    ASSERT_TRUE(player.SetAudioChannels(AudioChannelsSetting::Matrix51));
    EXPECT_EQ(player.GetNumOutputChannels(), 6);
    // 400 bytes are 100 stereo frames, and the decoder keeps the number of frames.
    player.Play(block.data(), 400);
    EXPECT_EQ(player.Buffered(), 100);

    // "5.1 Raw" reopens with six channels too, now taking six-channel input.
    ASSERT_TRUE(player.SetAudioChannels(AudioChannelsSetting::Raw51));
    EXPECT_EQ(player.Buffered(), 0);  // a reopened device starts empty
    // 611 bytes hold 50 frames of 12 bytes; the 11 remaining bytes are one short of another frame
    // and are dropped.
    player.Play(block.data(), 12 * 50 + 11);
    EXPECT_EQ(player.Buffered(), 50);

    ASSERT_TRUE(player.SetAudioChannels(AudioChannelsSetting::Stereo));
    // The same 600 bytes now count as 150 frames, because a stereo frame takes 4 bytes.
    player.Play(block.data(), 12 * 50);
    EXPECT_EQ(player.Buffered(), 150);
}

// A repeated Init must succeed and leave a player that queues each frame once: 64 frames in, 64
// counted.
TEST_F(SdlDummyTest, InitTwiceKeepsOneWorkingDevice) {
    Vuri::SDLAudioPlayer player(Settings(AudioChannelsSetting::Stereo, 44100, 100000));
    ASSERT_TRUE(player.Init());
    ASSERT_TRUE(player.Init());
    const std::vector<std::uint8_t> block = StereoBlock(64);
    player.Play(block.data(), block.size());
    EXPECT_EQ(player.Buffered(), 64);
}

}  // namespace
