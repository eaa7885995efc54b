// The SDL player's frame ring: prebuffering, fades around underruns and overflow handling.

#include "vuri/audio/PcmBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Solvane {

void PcmBuffer::Configure(int32_t sampleRate, uint32_t channels, uint32_t prebuffer) {
    const int64_t rate = std::max<int64_t>(sampleRate, 0);
    mChannels = channels;
    mPrebuffer = std::max<uint32_t>(prebuffer, 1);
    mFadeLength = static_cast<uint32_t>(std::max<int64_t>(rate / 200, 1));
    const uint64_t capacity = std::max<uint64_t>(3ull * mPrebuffer, static_cast<uint64_t>(rate / 4));
    mCapacity = static_cast<uint32_t>(std::min<uint64_t>(capacity, std::numeric_limits<uint32_t>::max()));

    mSamples.assign(static_cast<size_t>(mCapacity) * mChannels, 0);
    mLastFrame.assign(mChannels, 0);
    mHoldFrame.assign(mChannels, 0);
    mReadIndex = 0;
    mBuffered = 0;
    mFadeInPosition = 0;
    mFadeOutPosition = mFadeLength;
    mUnderruns = 0;
    mWaiting = true;
}

void PcmBuffer::Write(const uint8_t* data, size_t bytes) {
    if (data == nullptr || mChannels == 0 || mCapacity == 0) {
        return;
    }
    const size_t frameBytes = static_cast<size_t>(mChannels) * sizeof(int16_t);
    size_t frames = bytes / frameBytes;
    if (frames > mCapacity) {
        // Only the newest frames of an oversized block fit.
        data += (frames - mCapacity) * frameBytes;
        frames = mCapacity;
    }
    if (frames == 0) {
        return;
    }

    const auto incoming = static_cast<uint32_t>(frames);
    if (static_cast<uint64_t>(mBuffered) + incoming > mCapacity) {
        // The producer ran ahead of the device: drop the oldest frames and fade back in.
        const uint32_t excess = mBuffered + incoming - mCapacity;
        mReadIndex = static_cast<uint32_t>((static_cast<uint64_t>(mReadIndex) + excess) % mCapacity);
        mBuffered = mCapacity - incoming;
        mWaiting = true;
        mFadeInPosition = 0;
    }

    for (uint32_t frame = 0; frame < incoming; ++frame) {
        const uint64_t slot = (static_cast<uint64_t>(mReadIndex) + mBuffered) % mCapacity;
        std::memcpy(mSamples.data() + slot * mChannels, data + frame * frameBytes, frameBytes);
        ++mBuffered;
    }
}

void PcmBuffer::Render(std::span<int16_t> output) {
    std::fill(output.begin(), output.end(), int16_t{0});
    if (mChannels == 0 || output.size() < mChannels) {
        return;
    }

    const size_t frames = output.size() / mChannels;
    const int64_t fadeLength = mFadeLength;
    for (size_t frame = 0; frame < frames; ++frame) {
        if (mWaiting && mBuffered >= mPrebuffer) {
            mWaiting = false;
            mFadeInPosition = 0;
        }
        if (!mWaiting && mBuffered == 0) {
            mWaiting = true;
            mHoldFrame = mLastFrame;  // same size: no allocation
            mFadeOutPosition = 0;
            ++mUnderruns;
        }

        int16_t* out = output.data() + frame * mChannels;
        if (mWaiting) {
            const int64_t remaining = fadeLength - 1 - static_cast<int64_t>(mFadeOutPosition);
            for (uint32_t channel = 0; channel < mChannels; ++channel) {
                const int64_t value = mFadeOutPosition < mFadeLength ? remaining * mHoldFrame[channel] / fadeLength : 0;
                out[channel] = static_cast<int16_t>(value);
                mLastFrame[channel] = out[channel];
            }
            mFadeOutPosition = std::min(mFadeOutPosition + 1, mFadeLength);
        } else {
            const int16_t* queued = mSamples.data() + static_cast<size_t>(mReadIndex) * mChannels;
            for (uint32_t channel = 0; channel < mChannels; ++channel) {
                int64_t value = queued[channel];
                if (mFadeInPosition < mFadeLength) {
                    value = value * mFadeInPosition / fadeLength;
                }
                out[channel] = static_cast<int16_t>(value);
                mLastFrame[channel] = out[channel];
            }
            mReadIndex = (mReadIndex + 1) % mCapacity;
            --mBuffered;
            mFadeInPosition = std::min(mFadeInPosition + 1, mFadeLength);
        }
    }
}

void PcmBuffer::Flush() {
    mReadIndex = 0;
    mBuffered = 0;
    mFadeInPosition = 0;
    mFadeOutPosition = mFadeLength;
    mWaiting = true;
    std::fill(mHoldFrame.begin(), mHoldFrame.end(), int16_t{0});
    std::fill(mLastFrame.begin(), mLastFrame.end(), int16_t{0});
}

}  // namespace Solvane
