#pragma once
// The CoreAudio player's byte ring: whole blocks that fit are queued, blocks that do not are dropped,
// and the device takes what is queued and pads the rest of its buffer with silence. Not thread-safe
// by itself: the player holds its mutex around every call.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vuri {

class CoreAudioRing {
public:
    // 6,000 frames of the given channel count; empty and zeroed.
    void Allocate(std::int32_t channels);
    void Free();

    // Queues the block when it is smaller than the free space, else drops all of it. Returns whether
    // it was queued.
    bool Write(const std::uint8_t* data, std::size_t bytes);
    // Copies min(queued, bytes) into the output and zero-fills the rest.
    void Read(std::uint8_t* output, std::size_t bytes);
    void Clear();

    std::size_t QueuedBytes() const;
    // Queued frames; 0 without channels.
    std::int32_t BufferedFrames() const;
    std::size_t Size() const { return mData.size(); }

private:
    std::vector<std::uint8_t> mData;
    std::size_t mRead = 0;
    std::size_t mWrite = 0;
    std::int32_t mChannels = 0;
};

}  // namespace Vuri
