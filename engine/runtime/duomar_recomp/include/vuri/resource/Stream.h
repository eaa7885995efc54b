#pragma once

// The byte-stream interface that binary readers and archives read through.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vuri {

enum class SeekOffsetType {
    Start = 0,
    Current = 1,
    End = 2,
};

// An abstract byte stream with a read/write position.
class Stream {
public:
    virtual ~Stream() = default;

    virtual std::uint64_t GetLength() = 0;
    virtual void Seek(std::int32_t offset, SeekOffsetType type) = 0;
    virtual std::unique_ptr<char[]> Read(std::size_t length) = 0;
    virtual void Read(char* destination, std::size_t length) = 0;
    virtual std::int8_t ReadByte() = 0;
    virtual void Write(char* source, std::size_t length) = 0;
    virtual void WriteByte(std::int8_t value) = 0;
    virtual std::vector<char> ToVector() = 0;
    virtual void Flush() = 0;
    virtual void Close() = 0;

    std::uint64_t GetBaseAddress() const { return mBaseAddress; }

protected:
    std::uint64_t mBaseAddress = 0;
};

}  // namespace Vuri
