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
    void Allocate(int32_t channels);
    void Free();

    // Queues the block when it is smaller than the free space, else drops all of it. Returns whether
    // it was queued.
    bool Write(const uint8_t* data, size_t bytes);
    // Copies min(queued, bytes) into the output and zero-fills the rest.
    void Read(uint8_t* output, size_t bytes);
    void Clear();

    size_t QueuedBytes() const;
    // Queued frames; 0 without channels.
    int32_t BufferedFrames() const;
    size_t Size() const { return mData.size(); }

private:
    std::vector<uint8_t> mData;
    size_t mRead = 0;
    size_t mWrite = 0;
    int32_t mChannels = 0;
};

}  // namespace Vuri
