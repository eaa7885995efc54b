// One voice played frame by frame: queue order, looping, play positions and running dry.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "tests/services/dsp/support/SampleBuffers.h"
#include "tests/services/dsp/support/VoiceHarness.h"
#include "runtime/services/dsp/Source.h"

using namespace AudioCore;
using namespace AudioCore::HLE;
using DspTest::Pcm16Ramp;
using DspTest::VoiceHarness;

namespace {

// Format code the tests hand to the voice; elsewhere below 0 stands for PCM8 and 3 for a format
// the voice counts as unplayable.
constexpr std::uint16_t kPcm16 = 1;
constexpr std::uint16_t kMono = 1;

// A ramp with step 0 repeats its first value, so every frame of the result holds `value`.
std::vector<std::uint8_t> Pcm16Constant(std::size_t count, std::int16_t value) {
    return Pcm16Ramp(count, value, 0);
}

// Frames the resampler produces lag two frames behind the input: its history (xn2, xn1) comes first.
constexpr std::size_t kLag = 2;

// Plays frames until the voice has run dry and returns each distinct current buffer id in order.
std::vector<std::uint16_t> PlayedIds(VoiceHarness& voice, int max_frames = 40) {
    std::vector<std::uint16_t> ids;
    for (int frame = 0; frame < max_frames; ++frame) {
        const SourceStatus::Status status = voice.Tick();
        // Id 0 means no current buffer. A buffer that spans several frames is recorded once, and
        // so would be two successive buffers sharing an id.
        if (status.current_buffer_id != 0 && (ids.empty() || ids.back() != status.current_buffer_id)) {
            ids.push_back(status.current_buffer_id);
        }
        // Checked after the id is recorded, so the frame that reports the voice disabled can still
        // contribute one.
        if (status.is_enabled == 0) {
            break;
        }
    }
    return ids;
}

}  // namespace

// The slots hold ids 5, 3 and 4, so slot order and id order differ and only sorting by id gives 3,
// 4, 5.
TEST(Source, QueuedBuffersPlayInIdOrderThenRunDry) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    voice.Queue(0, voice.Put(0x0000, Pcm16Constant(300, 100)), 300, 5);
    voice.Queue(1, voice.Put(0x1000, Pcm16Constant(300, 200)), 300, 3);
    voice.Queue(2, voice.Put(0x2000, Pcm16Constant(300, 300)), 300, 4);
    voice.Enable();

    EXPECT_EQ(PlayedIds(voice), (std::vector<std::uint16_t>{3, 4, 5}));
    // The frame that found the queue empty reported the change once.
    const SourceStatus::Status after = voice.source.GetCurrentStatus();
    // Tick already returned the status with the change flag set, so this second read of the same
    // frame must show the flag cleared while the ids stay.
    EXPECT_EQ(after.is_enabled, 0);
    EXPECT_EQ(after.current_buffer_id, 0);
    EXPECT_EQ(after.last_buffer_id, 5);
    EXPECT_EQ(after.current_buffer_id_dirty, 0);
    // The source must clear the dirty words it has consumed; a bit left set would apply the same
    // configuration again on the next frame.
    EXPECT_EQ(voice.config.dirty, 0u);
    EXPECT_EQ(voice.config.buffers_dirty, 0u);
}

// Follows one 100-frame buffer through three ticks: one starts it, one plays it, and one finds
// nothing left and disables the voice.
TEST(Source, SilentFirstFrameThenDataRunsOutAfterHundredFrames) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    voice.Queue(0, voice.Put(0, Pcm16Constant(100, 1000)), 100, 1);
    voice.config.filters_enabled = 1;
    voice.config.simple_filter = {0x4000, 0};  // halves every sample
    voice.config.dirty |= SourceDirty::kFilterEnable | SourceDirty::kSimpleFilter;
    voice.Enable();

    // First frame: the buffer only starts.
    SourceStatus::Status status = voice.Tick();
    for (const StereoFrame16& frame : voice.source.CurrentFrame()) {
        ASSERT_EQ(frame, (StereoFrame16{0, 0}));
    }
    EXPECT_EQ(status.is_enabled, 1);
    EXPECT_EQ(status.current_buffer_id_dirty, 1);
    EXPECT_EQ(status.current_buffer_id, 1);
    EXPECT_EQ(status.current_buffer_position.Value(), 0u);

    // Second frame: 100 frames of sound (filtered), then silence; the position moved by 100.
    status = voice.Tick();
    const StereoBuffer16& frame = voice.source.CurrentFrame();
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        // The lag shifts the sound without lengthening it: 100 input frames give 100 output
        // frames, the first two from the zeroed history. So 0 and 1 are silent, 2 to 99 hold 1000
        // / 2 = 500, and the last two inputs stay behind in the history.
        const std::int16_t expected = (i >= kLag && i < 100) ? 500 : 0;
        ASSERT_EQ(frame[i], (StereoFrame16{expected, expected})) << "frame " << i;
    }
    // Using up the last sample does not disable the voice; that happens in the next frame, when no
    // buffer can be fetched.
    EXPECT_EQ(status.is_enabled, 1);
    EXPECT_EQ(status.current_buffer_id_dirty, 0);
    EXPECT_EQ(status.current_buffer_position.Value(), 100u);

    // Third frame: the queue is dry.
    status = voice.Tick();
    EXPECT_EQ(status.is_enabled, 0);
    EXPECT_EQ(status.current_buffer_id_dirty, 1);
    EXPECT_EQ(status.last_buffer_id, 1);
    EXPECT_EQ(status.current_buffer_id, 0);
}

// The 40-frame loop starts at frame 10, so the first pass supplies 30 frames and each later pass
// all 40. An offset applied to the repeats as well would shift every check after the first pass.
TEST(Source, LoopingInlineBufferStartsAtPlayPositionOnlyOnce) {
    VoiceHarness voice;
    const std::vector<std::uint8_t> ramp = Pcm16Ramp(40, 100, 100);  // s[i] = 100 (i + 1)
    voice.Inline(voice.Put(0, ramp), 40, 7, true, kPcm16, kMono);
    voice.config.play_position = DspU32::From(10);
    voice.config.dirty |= SourceDirty::kPlayPosition;
    voice.Enable();

    SourceStatus::Status status = voice.Tick();
    EXPECT_EQ(status.current_buffer_id, 7);
    // The start position is already reported by the frame that only starts the buffer, before any
    // sample is consumed.
    EXPECT_EQ(status.current_buffer_position.Value(), 10u);
    EXPECT_EQ(status.current_buffer_id_dirty, 0) << "an inline buffer never reports a buffer change";

    status = voice.Tick();
    const StereoBuffer16& frame = voice.source.CurrentFrame();
    const auto s = [](std::size_t i) { return static_cast<std::int16_t>(100 * (i + 1)); };
    EXPECT_EQ(frame[kLag][0], s(10)) << "first playthrough starts at the play position";
    // Frames 10 to 39 of the ramp land on outputs 2 to 31, so output 31 is the last one before the
    // loop, with value 4000.
    EXPECT_EQ(frame[kLag + 29][0], s(39));
    EXPECT_EQ(frame[32][0], s(0)) << "the repeat starts at frame 0";
    EXPECT_EQ(frame[32 + 39][0], s(39));
    // The first full pass fills outputs 32 to 71, and output 72 begins the next one, again at the
    // ramp's first value, 100.
    EXPECT_EQ(frame[32 + 40][0], s(0));
    EXPECT_EQ(status.current_buffer_id_dirty, 0);
    EXPECT_EQ(status.is_enabled, 1);
}

// At 50 frames the buffer wraps several times within each 160-frame output, yet only its first
// start may raise the change flag.
TEST(Source, LoopingQueuedBufferReportsOnlyItsFirstStart) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    voice.Queue(0, voice.Put(0, Pcm16Constant(50, 300)), 50, 2, true);
    voice.Enable();

    std::vector<int> changed;
    for (int frame = 0; frame < 4; ++frame) {
        const SourceStatus::Status status = voice.Tick();
        changed.push_back(status.current_buffer_id_dirty);
        EXPECT_EQ(status.current_buffer_id, 2);
        EXPECT_EQ(status.is_enabled, 1);
    }
    EXPECT_EQ(changed, (std::vector<int>{1, 0, 0, 0}));
}

TEST(Source, FlushDropsTheQueueWhileTheCurrentBufferPlaysOn) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    voice.Queue(0, voice.Put(0x0000, Pcm16Constant(300, 700)), 300, 1);
    voice.Queue(1, voice.Put(0x1000, Pcm16Constant(300, 800)), 300, 2);
    voice.Enable();
    voice.Tick();  // buffer 1 starts

    // A plain assignment makes the flush the only request in this frame; the earlier tick has
    // already taken in the format, queue and enable settings.
    voice.config.dirty = SourceDirty::kFlush;
    const SourceStatus::Status status = voice.Tick();
    EXPECT_EQ(status.current_buffer_id, 1);
    EXPECT_EQ(voice.source.CurrentFrame()[100][0], 700);
    EXPECT_EQ(voice.source.State().input_queue.size(), 0u);
    // After the flush frame buffer 1 has 300 - 160 = 140 frames left, so one more frame reports id
    // 1 before the voice runs dry. Id 2 would show up here if the flush had left it queued.
    EXPECT_EQ(PlayedIds(voice), (std::vector<std::uint16_t>{1}));
}

// All requests arrive in one configuration, so the result depends on the reset being applied
// first; applied later, it would wipe out the new buffer and the enable.
TEST(Source, ResetEnableAndQueueInOneFrameApplyInThatOrder) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    // Looping keeps buffer 7 from ending by itself, so its absence later can only come from the
    // reset.
    voice.Queue(0, voice.Put(0x0000, Pcm16Constant(300, 700)), 300, 7, true);
    voice.Gain(0, {1, 1, 0, 0});
    voice.Enable();
    voice.Tick();
    voice.Tick();
    ASSERT_EQ(voice.source.State().current_buffer_id, 7);

    voice.config.dirty = SourceDirty::kReset;
    voice.Format(kPcm16, kMono);
    voice.Queue(0, voice.Put(0x1000, Pcm16Constant(300, 900)), 300, 9);
    voice.Enable();
    const SourceStatus::Status status = voice.Tick();

    EXPECT_EQ(status.is_enabled, 1);
    EXPECT_EQ(status.current_buffer_id, 9);
    EXPECT_EQ(status.current_buffer_id_dirty, 1);
    EXPECT_EQ(voice.source.State().input_queue.size(), 0u) << "the looping buffer went with the reset";
    // The gain was set to 1 before the reset and not sent again, so 0 shows that the reset cleared
    // the mixing state too.
    EXPECT_EQ(voice.source.State().gain[0][0], 0.0f);
    for (const StereoFrame16& frame : voice.source.CurrentFrame()) {
        ASSERT_EQ(frame, (StereoFrame16{0, 0})) << "the reset voice only starts its buffer in this frame";
    }
}

// Zero, negative and NaN rates fall back to 1, while positive infinity becomes the largest finite
// float. Negative zero compares equal to zero and NaN fails every ordered comparison, so both need
// their own case.
TEST(Source, RateMultiplierIsKeptPositiveAndFinite) {
    struct Case {
        float configured;
        float held;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 1.0f},
        {-0.0f, 1.0f},
        {-2.5f, 1.0f},
        {nan, 1.0f},
        {-inf, 1.0f},
        {0.5f, 0.5f},
        {inf, std::numeric_limits<float>::max()},
    };
    // Each case gets a fresh voice, so a value held from the case before cannot pass for the
    // result of this one.
    for (const Case& c : cases) {
        VoiceHarness voice;
        voice.config.rate_multiplier = c.configured;
        // The voice is not enabled: the multiplier has to be corrected when the configuration is
        // read, not when samples are played.
        voice.config.dirty = SourceDirty::kRateMultiplier;
        voice.Tick();
        EXPECT_EQ(voice.source.State().rate_multiplier, c.held) << "configured " << c.configured;
    }
}

TEST(Source, GainsRouteLeftAndRightIntoTheirMixChannels) {
    VoiceHarness voice;
    voice.Format(kPcm16, 2);
    voice.Queue(
        0, voice.Put(0, DspTest::Pcm16Stereo(std::vector<std::pair<std::int16_t, std::int16_t>>(400, {1000, -2000}))),
        400, 1, true);
    voice.Gain(0, {1, 1, 0, 0});
    voice.Enable();
    voice.Tick();
    voice.Tick();

    // The mixes must start at zero because MixInto adds to what is already there.
    std::array<QuadBuffer32, 3> mixes{};
    for (std::size_t m = 0; m < 3; ++m) {
        voice.source.MixInto(mixes[m], m);
    }
    for (std::size_t i = kLag; i < kSamplesPerFrame; ++i) {
        ASSERT_EQ(mixes[0][i], (QuadFrame32{1000, -2000, 0, 0})) << "frame " << i;
        ASSERT_EQ(mixes[1][i], (QuadFrame32{})) << "frame " << i;
        ASSERT_EQ(mixes[2][i], (QuadFrame32{})) << "frame " << i;
    }
    // Only mix indices 0 to 2 exist; index 3 must throw rather than reach past the gains.
    EXPECT_THROW(voice.source.MixInto(mixes[0], 3), std::out_of_range);

    // The one-pass form adds the same, on the vector path and on the saturating one (huge gains).
    for (const float big : {1.0f, 3.0e6f, -1.0e30f}) {
        // With a gain of 3.0e6 the left sample 1000 becomes 3.0e9, above the 32-bit maximum of
        // 2147483647, so the product cannot simply be converted to an integer.
        voice.config.gain = {{{0.5f, -1.5f, 2.0f, 0.0f}, {big, 1.0f, -1.0f, big}, {0.0f, 0.0f, 0.0f, 0.0f}}};
        voice.config.dirty = SourceDirty::kGain0 | SourceDirty::kGain1 | SourceDirty::kGain2;
        voice.Tick();
        std::array<QuadBuffer32, 3> one_by_one{};
        std::array<QuadBuffer32, 3> together{};
        for (std::size_t m = 0; m < 3; ++m) {
            // The seed sits 15 below the largest 32-bit value in one channel and exactly at the
            // smallest in another, so even small contributions cross a limit and both forms must
            // treat that alike.
            one_by_one[m].fill({0x7FFFFFF0, -5, 17, std::numeric_limits<std::int32_t>::min()});
            voice.source.MixInto(one_by_one[m], m);
            together[m].fill({0x7FFFFFF0, -5, 17, std::numeric_limits<std::int32_t>::min()});
        }
        voice.source.MixIntoAll(together);
        EXPECT_EQ(one_by_one, together) << big;
        // Two forms that both added nothing would also compare equal; this makes sure that the mix
        // really changed.
        EXPECT_NE(one_by_one[1][50], (QuadFrame32{0x7FFFFFF0, -5, 17, std::numeric_limits<std::int32_t>::min()}));
    }
}

// Each case leaves the frame loop without progress: no resampler to consume samples, or a looping
// buffer that yields none however often it restarts. The loop must give up and leave silence
// instead of spinning.
TEST(Source, FramesEndWhenBuffersOrModesSupplyNothing) {
    enum class Fault { UnknownInterpolationMode, LoopingFormat3, LoopingEmptyBuffer };
    for (const Fault fault : {Fault::UnknownInterpolationMode, Fault::LoopingFormat3, Fault::LoopingEmptyBuffer}) {
        SCOPED_TRACE(static_cast<int>(fault));
        VoiceHarness voice;
        voice.Format(kPcm16, kMono);
        voice.Queue(0, voice.Put(0, Pcm16Constant(10, 1234)), 10, 1);
        voice.Enable();
        voice.Tick();  // buffer 1 starts

        switch (fault) {
            case Fault::UnknownInterpolationMode:
                voice.config.interpolation_mode = 7;
                voice.config.dirty |= SourceDirty::kInterpolationMode;
                break;
            case Fault::LoopingFormat3:
                // Buffer 1 was decoded as PCM16 when it started, so the new format affects only
                // buffer 2.
                voice.Format(3, kMono);
                voice.Queue(1, voice.Put(0x100, Pcm16Constant(100, 1)), 100, 2, true);
                break;
            case Fault::LoopingEmptyBuffer:
                voice.Queue(1, voice.Put(0x100, {}), 0, 2, true);
                break;
        }
        const SourceStatus::Status status = voice.Tick();
        const StereoBuffer16& frame = voice.source.CurrentFrame();
        // Index 12 is the 10 frames of buffer 1 plus the lag of 2, a bound beyond which all three
        // cases must be silent.
        for (std::size_t i = 12; i < kSamplesPerFrame; ++i) {
            ASSERT_EQ(frame[i], (StereoFrame16{0, 0})) << "frame " << i;
        }
        const Source::Anomalies& counts = voice.source.AnomalyCounts();
        if (fault == Fault::UnknownInterpolationMode) {
            EXPECT_EQ(counts.unknown_interpolation_modes, 1u);
            EXPECT_EQ(frame[kLag][0], 0) << "nothing plays with a mode that has no resampler";
            // With no resampler nothing is consumed, so buffer 1 keeps its place at position 0.
            EXPECT_EQ(status.current_buffer_position.Value(), 0u);
        } else {
            EXPECT_EQ(frame[kLag][0], 1234) << "the playable buffer still played";
            EXPECT_EQ(counts.stalled_frames, 1u);
            EXPECT_EQ(counts.unplayable_formats, fault == Fault::LoopingFormat3 ? 1u : 0u);
            EXPECT_EQ(status.current_buffer_id, 2);
        }
        // A stalled voice is not a dry one: it still has a current buffer and therefore stays
        // enabled.
        EXPECT_EQ(status.is_enabled, 1);
        // Nothing is asserted here; the check is that the call returns.
        voice.Tick();  // later frames end as well
    }
}

// Position 50 in a 20-frame buffer is cut to 20, which leaves 20 - 20 = 0 frames. The buffer still
// becomes current for one frame, and the next finds the queue dry.
TEST(Source, PlayPositionBeyondTheBufferIsClampedAndCounted) {
    VoiceHarness voice;
    voice.Inline(voice.Put(0, Pcm16Constant(20, 5)), 20, 3, false, kPcm16, kMono);
    voice.config.play_position = DspU32::From(50);
    voice.config.dirty |= SourceDirty::kPlayPosition;
    voice.Enable();

    SourceStatus::Status status = voice.Tick();
    EXPECT_EQ(status.is_enabled, 1);
    EXPECT_EQ(status.current_buffer_id, 3);
    EXPECT_EQ(status.current_buffer_position.Value(), 20u);
    EXPECT_EQ(voice.source.AnomalyCounts().clamped_play_positions, 1u);

    status = voice.Tick();
    EXPECT_EQ(status.is_enabled, 0);
    EXPECT_EQ(status.last_buffer_id, 3);
}

// Id 4 sorts first and loops, but its address resolves to no memory. It must be discarded without
// becoming current, or PlayedIds would list 4 as well.
TEST(Source, UnresolvableDataDropsTheBufferEvenWhenLooping) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    voice.Queue(0, 0x10000000, 100, 4, true);  // outside every mapping
    voice.Queue(1, voice.Put(0, Pcm16Constant(300, 50)), 300, 6);
    voice.Enable();
    EXPECT_EQ(PlayedIds(voice), (std::vector<std::uint16_t>{6}));
}

TEST(Source, PartialInlineUpdateRedecodesPcm16AtThePlayPosition) {
    // The guest rewrote the data in place; a partial update re-reads it from the current position, or
    // from its first frame when that position lies beyond the frames the new length decodes.
    struct Case {
        std::uint32_t length;
        bool restarts;
    };
    // The position is 160 in all three cases. Length 300 leaves unread frames, length 160 ends
    // exactly there and keeps the position, and length 100 falls short of it and restarts at 0.
    for (const Case c : {Case{300, false}, Case{160, false}, Case{100, true}}) {
        SCOPED_TRACE(c.length);
        VoiceHarness voice;
        const std::uint32_t address = voice.Put(0, Pcm16Ramp(300, 1, 1));
        voice.Format(kPcm16, kMono);
        voice.Queue(0, address, 300, 1);
        voice.Enable();
        voice.Tick();
        voice.Tick();
        const std::uint32_t position = voice.source.State().current_sample_number;
        ASSERT_EQ(position, 160u);

        // Writes to the same offset as before, so the address held by the voice now leads to the
        // negated ramp.
        voice.Put(0, Pcm16Ramp(300, -1, -1));
        voice.config.length = DspU32::From(c.length);
        voice.config.dirty = SourceDirty::kPartialEmbeddedBuffer;
        // Calls the parser directly instead of Tick, so no samples are consumed between the new
        // decoding and the checks.
        voice.source.ParseConfig(voice.config, voice.coefficients);
        const DecodedSampleQueue& buffer = voice.source.State().current_buffer;
        ASSERT_EQ(buffer.samples.size(), c.length);
        const std::uint32_t start = c.restarts ? 0 : position;
        EXPECT_EQ(voice.source.State().current_sample_number, start);
        EXPECT_EQ(buffer.cursor, start);
        // With length 160 the cursor stands at the end of the buffer and there is no front frame
        // to read.
        if (start < c.length) {
            // The new ramp holds -(k + 1) at frame k: -161 when playback goes on at 160, -1 when
            // it restarts.
            EXPECT_EQ(buffer.Front(0)[0], -static_cast<int>(start) - 1);
        }
    }
}

// Sleep must keep its own copy of the unread samples, since the reset that follows empties the
// live buffer before Wakeup brings them back.
TEST(Source, SleepAndWakeupRestoreTheUnreadRest) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    voice.Queue(0, voice.Put(0, Pcm16Ramp(300, 1, 1)), 300, 1);
    voice.Enable();
    voice.Tick();
    voice.Tick();
    const std::size_t remaining = voice.source.State().current_buffer.Remaining();
    // Taken by value, because the reset below discards the buffer it comes from. It is ramp frame
    // 160, with value 161.
    const StereoFrame16 next = voice.source.State().current_buffer.Front(0);

    voice.source.Sleep();
    voice.config.dirty = SourceDirty::kReset;
    voice.Tick();
    ASSERT_EQ(voice.source.State().current_buffer.Remaining(), 0u);

    voice.source.Wakeup();
    const DecodedSampleQueue& buffer = voice.source.State().current_buffer;
    // The restored buffer holds only the unread part, 300 - 160 = 140 frames, so reading begins at
    // 0 and not at the old cursor.
    EXPECT_EQ(buffer.cursor, 0u);
    EXPECT_EQ(buffer.samples.size(), remaining);
    EXPECT_EQ(buffer.Front(0), next);
    EXPECT_TRUE(voice.source.State().enabled);
}

TEST(Source, BuffersBeyondTheRestorableLengthPlayTheirFirstPart) {
    VoiceHarness voice;
    constexpr std::uint32_t kLimit = 16777216;
    // Mono PCM8 takes one byte per frame, so the memory covers the full requested length and any
    // shortening comes from the limit, not from an address that fails to resolve.
    voice.memory.assign(kLimit + 1, 0x11);
    voice.Inline(VoiceHarness::kPhysical, kLimit + 1, 1, false, 0, kMono);  // PCM8
    voice.Enable();
    voice.Tick();
    // The request is one frame over the limit: the excess is dropped and counted, and the rest
    // remains playable.
    EXPECT_EQ(voice.source.State().current_buffer.samples.size(), kLimit);
    EXPECT_EQ(voice.source.AnomalyCounts().cut_buffers, 1u);
}

TEST(Source, MixingAllSourcesAddsWhatEachSourceAddsInTurn) {
    // Voices on the vector path and on the saturating one, a disabled voice and a silent one.
    const std::array<std::array<float, 4>, 6> gains{{{0.5f, -1.5f, 2.0f, 0.0f},
                                                     {3.0e6f, 1.0f, -1.0f, 0.25f},
                                                     {-1.0e30f, 0.0f, 0.0f, 7.0f},
                                                     {65535.0f, -65535.0f, 0.001f, -0.75f},
                                                     {0.0f, 0.0f, 0.0f, 0.0f},
                                                     {1.0f, 1.0f, 1.0f, 1.0f}}};
    std::vector<VoiceHarness> voices(gains.size());
    for (std::size_t v = 0; v < voices.size(); ++v) {
        VoiceHarness& voice = voices[v];
        voice.Format(kPcm16, 2);
        std::vector<std::pair<std::int16_t, std::int16_t>> frames;
        for (int i = 0; i < 400; ++i) {
            // Narrowing to 16 bits wraps, which spreads the samples over the whole range: for
            // voice 0 at i = 202, 32926 becomes -32610. The factor v + 1 gives each voice a
            // different signal.
            frames.emplace_back(static_cast<std::int16_t>(i * 163 * static_cast<int>(v + 1)),
                                static_cast<std::int16_t>(-i * 97 + static_cast<int>(v) * 1000));
        }
        voice.Queue(0, voice.Put(0, DspTest::Pcm16Stereo(frames)), 400, 1, true);
        for (std::size_t m = 0; m < 3; ++m) {
            // Rotates the four gains by one place per mix, so voice 1's 3.0e6 falls on channel 0,
            // then 3, then 2, and each mix takes a different pattern.
            voice.Gain(m, {gains[v][m], gains[v][(m + 1) % 4], gains[v][(m + 2) % 4], gains[v][(m + 3) % 4]});
        }
        // Voice 5 has unit gains but is left disabled, while voice 4 is enabled with zero gains,
        // so the two reach silence by different routes.
        voice.Enable(v != 5);
        voice.Tick();
        voice.Tick();
    }
    std::vector<Source> sources;
    for (const VoiceHarness& voice : voices) {
        // Copies each played source out of its harness, because MixAllSources takes a collection
        // of sources; both mixing methods then work on these same copies.
        sources.push_back(voice.source);
    }
    std::array<QuadBuffer32, 3> one_by_one{};
    std::array<QuadBuffer32, 3> together{};
    for (std::size_t m = 0; m < 3; ++m) {
        one_by_one[m].fill({0x7FFFFFF0, -5, 17, std::numeric_limits<std::int32_t>::min()});
        together[m] = one_by_one[m];
    }
    for (const Source& source : sources) {
        source.MixIntoAll(one_by_one);
    }
    MixAllSources(sources, together);
    EXPECT_EQ(one_by_one, together);
    // Guards against both results matching merely because neither method added anything to the
    // seed.
    EXPECT_NE(one_by_one[0][80], (QuadFrame32{0x7FFFFFF0, -5, 17, std::numeric_limits<std::int32_t>::min()}));
}
