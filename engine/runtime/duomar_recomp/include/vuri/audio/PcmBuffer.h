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
    void Configure(int32_t sampleRate, uint32_t channels, uint32_t prebuffer);

    // Queues bytes / 2 / channels frames of interleaved little-endian i16; a partial trailing frame is
    // ignored. Producer side.
    void Write(const uint8_t* data, size_t bytes);

    // Fills the output with whole frames (zeros after the last whole frame). Device side; never allocates.
    void Render(std::span<int16_t> output);

    // Back to silence, waiting for the prebuffer; the underrun count stays.
    void Flush();

    uint32_t Channels() const { return mChannels; }
    uint32_t Prebuffer() const { return mPrebuffer; }
    uint32_t Capacity() const { return mCapacity; }
    uint32_t FadeLength() const { return mFadeLength; }
    uint32_t ReadIndex() const { return mReadIndex; }
    uint32_t Buffered() const { return mBuffered; }
    uint64_t Underruns() const { return mUnderruns; }
    bool Waiting() const { return mWaiting; }

private:
    std::vector<int16_t> mSamples;
    std::vector<int16_t> mLastFrame;
    std::vector<int16_t> mHoldFrame;
    uint32_t mChannels = 0;
    uint32_t mPrebuffer = 1;
    uint32_t mCapacity = 0;
    uint32_t mReadIndex = 0;
    uint32_t mBuffered = 0;
    uint32_t mFadeLength = 1;
    uint32_t mFadeInPosition = 0;
    uint32_t mFadeOutPosition = 1;
    uint64_t mUnderruns = 0;
    bool mWaiting = true;
};

}  // namespace Solvane
