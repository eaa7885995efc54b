#pragma once
// The SDL player's ring of interleaved i16 frames. Playback waits until a prebuffer of frames is
// queued and fades in from there; an underrun fades the last frame out and waits for the prebuffer
// again; a producer that runs ahead loses its oldest frames and playback fades back in.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Solvane {

class PcmBuffer {
public:
    // Sizes the ring (at least three prebuffers and 250 ms) and the fade (5 ms) for the rate, and
    // returns to the starting state: silent, waiting for the prebuffer, no underrun counted.
    void Configure(std::int32_t sampleRate, std::uint32_t channels, std::uint32_t prebuffer);

    // Queues bytes / 2 / channels frames of interleaved little-endian i16; a partial trailing frame is
    // ignored. Producer side.
    void Write(const std::uint8_t* data, std::size_t bytes);

    // Fills the output with whole frames (zeros after the last whole frame). Device side; never allocates.
    void Render(std::span<std::int16_t> output);

    // Back to silence, waiting for the prebuffer; the underrun count stays.
    void Flush();

    std::uint32_t Channels() const { return mChannels; }
    std::uint32_t Prebuffer() const { return mPrebuffer; }
    std::uint32_t Capacity() const { return mCapacity; }
    std::uint32_t FadeLength() const { return mFadeLength; }
    std::uint32_t ReadIndex() const { return mReadIndex; }
    std::uint32_t Buffered() const { return mBuffered; }
    std::uint64_t Underruns() const { return mUnderruns; }
    bool Waiting() const { return mWaiting; }

private:
    std::vector<std::int16_t> mSamples;
    std::vector<std::int16_t> mLastFrame;
    std::vector<std::int16_t> mHoldFrame;
    std::uint32_t mChannels = 0;
    std::uint32_t mPrebuffer = 1;
    std::uint32_t mCapacity = 0;
    std::uint32_t mReadIndex = 0;
    std::uint32_t mBuffered = 0;
    std::uint32_t mFadeLength = 1;
    std::uint32_t mFadeInPosition = 0;
    std::uint32_t mFadeOutPosition = 1;
    std::uint64_t mUnderruns = 0;
    bool mWaiting = true;
};

}  // namespace Solvane
