// The CoreAudio player's byte ring: whole-block queueing and silence padding.

#include "vuri/audio/CoreAudioRing.h"

#include <algorithm>
#include <cstring>

namespace Vuri {

namespace {
// In stereo this makes 6000 * 2 * 2 = 24000 bytes, with six channels 72000. At 48000 Hz it is an
// eighth of a second.
constexpr std::size_t kRingFrames = 6000;
}

void CoreAudioRing::Allocate(std::int32_t channels) {
    mChannels = std::max(channels, 0);
    mData.assign(kRingFrames * sizeof(std::int16_t) * static_cast<std::size_t>(mChannels), 0);
    mRead = 0;
    mWrite = 0;
}

void CoreAudioRing::Free() {
    mData.clear();
    mData.shrink_to_fit();
    mRead = 0;
    mWrite = 0;
}

// Equal positions mean empty. Adding the size first keeps the unsigned difference from going below
// zero after a wrap: with size 24000, mWrite 100 and mRead 23900, 200 bytes are queued.
std::size_t CoreAudioRing::QueuedBytes() const {
    const std::size_t size = mData.size();
    return size == 0 ? 0 : (mWrite + size - mRead) % size;
}

std::int32_t CoreAudioRing::BufferedFrames() const {
    if (mChannels == 0) {
        return 0;
    }
    return static_cast<std::int32_t>(QueuedBytes() / (sizeof(std::int16_t) * static_cast<std::size_t>(mChannels)));
}

// Takes a block completely or not at all, so no frame is cut in half. A block equal to the free
// space is refused too, since filling the ring would make both positions equal and look empty.
bool CoreAudioRing::Write(const std::uint8_t* data, std::size_t bytes) {
    const std::size_t size = mData.size();
    if (data == nullptr || size == 0) {
        return false;
    }
    const std::size_t freeBytes = mRead == mWrite ? size : (mRead + size - mWrite) % size;
    if (bytes >= freeBytes) {
        return false;
    }
    // Splits the copy at the end of the storage: with size 24000 and mWrite at 23900, a 400-byte
    // block puts 100 bytes at the end and 300 at the start.
    const std::size_t first = std::min(bytes, size - mWrite);
    std::memcpy(mData.data() + mWrite, data, first);
    std::memcpy(mData.data(), data + first, bytes - first);
    mWrite = (mWrite + bytes) % size;
    return true;
}

void CoreAudioRing::Read(std::uint8_t* output, std::size_t bytes) {
    const std::size_t size = mData.size();
    const std::size_t count = std::min(QueuedBytes(), bytes);
    // Also keeps the modulo below away from a size of zero: a freed ring has nothing queued, so
    // the output is pure silence.
    if (count > 0) {
        const std::size_t first = std::min(count, size - mRead);
        std::memcpy(output, mData.data() + mRead, first);
        std::memcpy(output + first, mData.data(), count - first);
        mRead = (mRead + count) % size;
    }
    if (bytes > count) {
        std::memset(output + count, 0, bytes - count);
    }
}

void CoreAudioRing::Clear() {
    std::fill(mData.begin(), mData.end(), std::uint8_t{0});
    mRead = 0;
    mWrite = 0;
}

}  // namespace Vuri
