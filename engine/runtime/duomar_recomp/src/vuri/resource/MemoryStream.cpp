// The memory stream: bounds-checked reads and growing writes over a shared byte vector.

#include "vuri/resource/MemoryStream.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Vuri {

// Reads and writes bytes at a moving position, mBaseAddress, over a vector held by shared pointer.
// Streams built on the same vector see each other's writes but keep separate positions. Seek
// accepts any target; the bounds are checked by the next read, which throws, or the next write,
// which grows the vector.
MemoryStream::MemoryStream() : mBuffer(std::make_shared<std::vector<char>>()), mBufferSize(0) {}

// Copies the bytes, so the caller's memory may go away afterwards.
MemoryStream::MemoryStream(char* data, std::size_t size)
    : mBuffer(std::make_shared<std::vector<char>>(data, data + size)), mBufferSize(size) {}

// The size is taken from the member because the parameter has been moved from; mBuffer must
// therefore be initialized first, and the buffer must not be null.
MemoryStream::MemoryStream(std::shared_ptr<std::vector<char>> buffer)
    : mBuffer(std::move(buffer)), mBufferSize(mBuffer->size()) {}

MemoryStream::MemoryStream(std::shared_ptr<std::vector<char>> buffer, std::size_t position)
    : mBuffer(std::move(buffer)), mBufferSize(mBuffer->size()) {
    mBaseAddress = position;
}

std::uint64_t MemoryStream::GetLength() {
    return mBuffer->size();
}

void MemoryStream::Seek(std::int32_t offset, SeekOffsetType type) {
    // Sign extension makes a negative offset work with unsigned addition: -4 at position 10 wraps
    // round to 6.
    const std::uint64_t delta = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    switch (type) {
        case SeekOffsetType::Start:
            mBaseAddress = delta;
            break;
        case SeekOffsetType::Current:
            mBaseAddress += delta;
            break;
        case SeekOffsetType::End:
            // End counts back from the last byte: with 10 bytes, offset 0 gives position 9 and
            // offset 3 gives 6.
            mBaseAddress = static_cast<std::uint64_t>(mBufferSize) - 1 - delta;
            break;
        default:
            break;
    }
}

void MemoryStream::CheckReadable(std::size_t length) const {
    const std::uint64_t size = mBuffer->size();
    // Comparing with the remaining bytes avoids a sum that could overflow. At position 8 of 10, a
    // length of 2 passes and 3 throws; a zero-length read at the very end throws too.
    if (mBaseAddress > size || length > size - mBaseAddress || (length == 0 && mBaseAddress >= size)) {
        throw std::out_of_range("MemoryStream: read of " + std::to_string(length) + " bytes at position " +
                                std::to_string(mBaseAddress) + " passes the end of a " + std::to_string(size) +
                                "-byte buffer");
    }
}

std::unique_ptr<char[]> MemoryStream::Read(std::size_t length) {
    // Checking first means an oversized length allocates nothing and leaves the position alone.
    CheckReadable(length);
    auto result = std::make_unique<char[]>(length);
    if (length != 0) {
        std::memcpy(result.get(), mBuffer->data() + mBaseAddress, length);
    }
    mBaseAddress += length;
    return result;
}

void MemoryStream::Read(char* destination, std::size_t length) {
    CheckReadable(length);
    if (length != 0) {
        std::memcpy(destination, mBuffer->data() + mBaseAddress, length);
    }
    mBaseAddress += length;
}

std::int8_t MemoryStream::ReadByte() {
    // The position moves even when the read fails.
    const std::uint64_t at = mBaseAddress++;
    if (at >= mBuffer->size()) {
        throw std::out_of_range("MemoryStream: byte read at position " + std::to_string(at) + " passes the end of a " +
                                std::to_string(mBuffer->size()) + "-byte buffer");
    }
    return static_cast<std::int8_t>((*mBuffer)[at]);
}

// Only ever enlarges the vector. New bytes are zero, so a one-byte write at position 8 of a 4-byte
// buffer gives 9 bytes with 4 to 7 zero.
void MemoryStream::GrowTo(std::uint64_t end) {
    if (end > mBuffer->size()) {
        if (end > mBuffer->max_size()) {
            throw std::length_error("MemoryStream: write past the largest possible buffer");
        }
        mBuffer->resize(end, 0);
        mBufferSize = mBuffer->size();
    }
}

void MemoryStream::Write(char* source, std::size_t length) {
    // A wrapped sum would look like a small end, GrowTo would do nothing and the copy would land
    // outside the buffer.
    if (length > UINT64_MAX - mBaseAddress) {
        throw std::length_error("MemoryStream: write position overflows");
    }
    GrowTo(mBaseAddress + length);
    if (length != 0) {
        std::memcpy(mBuffer->data() + mBaseAddress, source, length);
    }
    mBaseAddress += length;
}

void MemoryStream::WriteByte(std::int8_t value) {
    if (mBaseAddress == UINT64_MAX) {
        throw std::length_error("MemoryStream: write position overflows");
    }
    GrowTo(mBaseAddress + 1);
    (*mBuffer)[mBaseAddress] = static_cast<char>(value);
    mBaseAddress++;
}

std::vector<char> MemoryStream::ToVector() {
    return *mBuffer;
}

void MemoryStream::Flush() {}

// The buffer and position stay as they are, so the stream remains usable after closing.
void MemoryStream::Close() {}

}  // namespace Vuri
