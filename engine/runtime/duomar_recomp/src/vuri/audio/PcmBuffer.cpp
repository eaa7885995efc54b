// The SDL player's frame ring: prebuffering, fades around underruns and overflow handling.

#include "vuri/audio/PcmBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Solvane {

// Sizes the ring and empties it. At 48000 Hz a fade lasts 240 frames (5 ms) and the ring holds at
// least 12000 (250 ms); a prebuffer of 5000 raises that to 15000. The minimum of 1 for prebuffer
// and fade keeps Render from starting on an empty ring or dividing by zero.
void PcmBuffer::Configure(std::int32_t sampleRate, std::uint32_t channels, std::uint32_t prebuffer) {
    const std::int64_t rate = std::max<std::int64_t>(sampleRate, 0);
    mChannels = channels;
    mPrebuffer = std::max<std::uint32_t>(prebuffer, 1);
    mFadeLength = static_cast<std::uint32_t>(std::max<std::int64_t>(rate / 200, 1));
    const std::uint64_t capacity = std::max<std::uint64_t>(3ull * mPrebuffer, static_cast<std::uint64_t>(rate / 4));
    mCapacity =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, std::numeric_limits<std::uint32_t>::max()));

    mSamples.assign(static_cast<std::size_t>(mCapacity) * mChannels, 0);
    mLastFrame.assign(mChannels, 0);
    mHoldFrame.assign(mChannels, 0);
    mReadIndex = 0;
    mBuffered = 0;
    mFadeInPosition = 0;
    // A fade-out position at its end means silence, so playback starts quiet instead of fading out
    // from a frame that was never played.
    mFadeOutPosition = mFadeLength;
    mUnderruns = 0;
    mWaiting = true;
}

// Appends whole frames; leftover bytes of a partial frame are ignored. No lock is taken here, and
// Render and Flush change the same indices, so the caller must keep these calls from overlapping.
void PcmBuffer::Write(const std::uint8_t* data, std::size_t bytes) {
    if (data == nullptr || mChannels == 0 || mCapacity == 0) {
        return;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(mChannels) * sizeof(std::int16_t);
    std::size_t frames = bytes / frameBytes;
    if (frames > mCapacity) {
        // Only the newest frames of an oversized block fit.
        data += (frames - mCapacity) * frameBytes;
        frames = mCapacity;
    }
    if (frames == 0) {
        return;
    }

    const auto incoming = static_cast<std::uint32_t>(frames);
    if (static_cast<std::uint64_t>(mBuffered) + incoming > mCapacity) {
        // The producer ran ahead of the device: drop the oldest frames and fade back in.
        const std::uint32_t excess = mBuffered + incoming - mCapacity;
        // With capacity 12000, 11000 frames queued and 2000 arriving, the oldest 1000 are skipped
        // and 10000 kept, so the loop below ends exactly at 12000.
        mReadIndex = static_cast<std::uint32_t>((static_cast<std::uint64_t>(mReadIndex) + excess) % mCapacity);
        mBuffered = mCapacity - incoming;
        mWaiting = true;
        mFadeInPosition = 0;
    }

    for (std::uint32_t frame = 0; frame < incoming; ++frame) {
        // No write index is stored; the next free slot follows from the read index and fill count.
        // The 64-bit sum cannot wrap before the modulo.
        const std::uint64_t slot = (static_cast<std::uint64_t>(mReadIndex) + mBuffered) % mCapacity;
        std::memcpy(mSamples.data() + slot * mChannels, data + frame * frameBytes, frameBytes);
        ++mBuffered;
    }
}

// Decides frame by frame between waiting, which plays a fade-out and then silence, and playing,
// which consumes the ring. Samples left over after the last whole frame stay zero.
void PcmBuffer::Render(std::span<std::int16_t> output) {
    std::fill(output.begin(), output.end(), std::int16_t{0});
    if (mChannels == 0 || output.size() < mChannels) {
        return;
    }

    const std::size_t frames = output.size() / mChannels;
    const std::int64_t fadeLength = mFadeLength;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // Playback starts once the prebuffer has filled, not at the first frame, so small gaps in
        // delivery do not cause another underrun at once. As mPrebuffer is at least 1, the
        // underrun test below cannot fire on the same frame.
        if (mWaiting && mBuffered >= mPrebuffer) {
            mWaiting = false;
            mFadeInPosition = 0;
        }
        if (!mWaiting && mBuffered == 0) {
            mWaiting = true;
            // The fade-out starts from the last frame sent, already scaled by any fade-in then in
            // progress, so the level does not jump.
            mHoldFrame = mLastFrame;  // same size: no allocation
            mFadeOutPosition = 0;
            ++mUnderruns;
        }

        std::int16_t* out = output.data() + frame * mChannels;
        if (mWaiting) {
            // Falls in a straight line to zero: with a length of 240 and a held sample of 1000,
            // the first frame gives 239 * 1000 / 240 = 995 and the last gives 0.
            const std::int64_t remaining = fadeLength - 1 - static_cast<std::int64_t>(mFadeOutPosition);
            for (std::uint32_t channel = 0; channel < mChannels; ++channel) {
                const std::int64_t value =
                    mFadeOutPosition < mFadeLength ? remaining * mHoldFrame[channel] / fadeLength : 0;
                out[channel] = static_cast<std::int16_t>(value);
                mLastFrame[channel] = out[channel];
            }
            mFadeOutPosition = std::min(mFadeOutPosition + 1, mFadeLength);
        } else {
            const std::int16_t* queued = mSamples.data() + static_cast<std::size_t>(mReadIndex) * mChannels;
            for (std::uint32_t channel = 0; channel < mChannels; ++channel) {
                std::int64_t value = queued[channel];
                if (mFadeInPosition < mFadeLength) {
                    // The first frame after a start is silent and the 121st of 240 is at half
                    // level; from position 240 on, samples pass unscaled.
                    value = value * mFadeInPosition / fadeLength;
                }
                out[channel] = static_cast<std::int16_t>(value);
                mLastFrame[channel] = out[channel];
            }
            mReadIndex = (mReadIndex + 1) % mCapacity;
            --mBuffered;
            mFadeInPosition = std::min(mFadeInPosition + 1, mFadeLength);
        }
    }
}

// Drops the queued frames and goes silent at once, with no fade-out, then waits for a new
// prebuffer. The underrun count and the configured sizes are kept.
void PcmBuffer::Flush() {
    mReadIndex = 0;
    mBuffered = 0;
    mFadeInPosition = 0;
    mFadeOutPosition = mFadeLength;
    mWaiting = true;
    std::fill(mHoldFrame.begin(), mHoldFrame.end(), std::int16_t{0});
    std::fill(mLastFrame.begin(), mLastFrame.end(), std::int16_t{0});
}

}  // namespace Solvane
