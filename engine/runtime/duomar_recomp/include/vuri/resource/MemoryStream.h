#pragma once

// A stream over a byte vector that may be shared with other streams. Reads past the end raise
// std::out_of_range; writes past the end grow the vector, filling any gap with zeros.

#include <memory>
#include <vector>

#include "vuri/resource/Stream.h"

namespace Vuri {

class MemoryStream : public Stream {
public:
    MemoryStream();
    MemoryStream(char* data, std::size_t size);
    explicit MemoryStream(std::shared_ptr<std::vector<char>> buffer);
    MemoryStream(std::shared_ptr<std::vector<char>> buffer, std::size_t position);

    std::uint64_t GetLength() override;
    // Seeking from the end addresses recorded size - 1 - offset: offset 0 is the last byte.
    void Seek(std::int32_t offset, SeekOffsetType type) override;
    std::unique_ptr<char[]> Read(std::size_t length) override;
    void Read(char* destination, std::size_t length) override;
    std::int8_t ReadByte() override;
    void Write(char* source, std::size_t length) override;
    void WriteByte(std::int8_t value) override;
    std::vector<char> ToVector() override;
    void Flush() override;
    void Close() override;

private:
    void CheckReadable(std::size_t length) const;
    void GrowTo(std::uint64_t end);

    std::shared_ptr<std::vector<char>> mBuffer;
    std::size_t mBufferSize = 0;
};

}  // namespace Vuri
