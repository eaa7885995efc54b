// The byte lanes' equality of short runs answers as the library's comparison does.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/pica/memory/WexorPicaByteLanes.h"

namespace {

using WexorNativeGame::WexorPicaSameBytes;

// Two runs of `size` bytes placed at `offset` in their buffers and ending them, so a read past either run
// leaves its allocation.
struct Runs {
    std::vector<unsigned char> left;
    std::vector<unsigned char> right;
    std::size_t offset = 0;

    Runs(std::size_t size, std::size_t at) : left(at + size), right(at + size), offset(at) {
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = static_cast<unsigned char>(0x5a + 7 * i);
            right[i] = left[i];
        }
    }
    bool Same(std::size_t size) const { return WexorPicaSameBytes(left.data() + offset, right.data() + offset, size); }
    bool Library(std::size_t size) const {
        return size == 0 || std::memcmp(left.data() + offset, right.data() + offset, size) == 0;
    }
};

// Every length across the word widths and the library's share, at aligned and unaligned starts: equal runs,
// and runs that differ in one byte at every position, by the lowest or the highest bit or all of them.
TEST(PicaByteLanesTest, SameBytesAgreesWithTheLibraryForEveryLengthAndDifference) {
    for (std::size_t size = 0; size <= 48; ++size) {
        for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
            Runs runs(size, offset);
            ASSERT_TRUE(runs.Same(size)) << "size " << size << " offset " << offset;
            for (std::size_t at = 0; at < size; ++at) {
                for (const unsigned char flip : {0x01, 0x80, 0xff}) {
                    runs.right[offset + at] ^= flip;
                    EXPECT_EQ(runs.Same(size), runs.Library(size))
                        << "size " << size << " offset " << offset << " byte " << at << " flip " << int{flip};
                    EXPECT_FALSE(runs.Same(size)) << "size " << size << " byte " << at;
                    runs.right[offset + at] ^= flip;
                }
            }
        }
    }
}

// Bytes before and after the run never count: a difference just outside it leaves the runs equal.
TEST(PicaByteLanesTest, SameBytesReadsOnlyTheRun) {
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{12}, std::size_t{20}, std::size_t{32}}) {
        std::vector<unsigned char> left(size + 2, 0x11);
        std::vector<unsigned char> right(size + 2, 0x11);
        right.front() = 0x22;
        right.back() = 0x22;
        EXPECT_TRUE(WexorPicaSameBytes(left.data() + 1, right.data() + 1, size)) << "size " << size;
    }
}

}  // namespace
