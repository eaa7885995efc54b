// The GPU copy dumps on lavapipe, each case in its own process (the prefix and the "dumped" flags are read
// and set once per process; the CTest entry names the prefix in KESTROWE_GPU_COPY_DUMP): the first capture
// of a copy, written by its lazy delivery, with its cells counted on a pixel-doubled picture and its file
// read back by Python; the first derived texture, whose file equals the texture read back after the frame;
// a capture without a native width; a prefix in a missing folder; and an empty prefix.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using testing::HasSubstr;
using testing::Not;

// Runs texture copies from targets with more pixels than their native size and compares what the
// backend prints and writes with pixels the test knows or reads back. Prefix prepares the output
// folder before the backend starts; a target is then filled, a frame opened and its command buffer
// wrapped, and the copy submitted with stderr captured. The capture dump belongs to the copy and
// the consumer dump to the later texture lookup. Because a process dumps each kind once, every
// test demands a process of its own.
class GpuTextureCopyDumpTest : public NativePicaTextureCopyFixture {
protected:
    // The prefix the entry set; its folder is made unless it is to be missing.
    static std::string Prefix(bool makeFolder = true) {
        // An unset variable is treated like an empty one, since building a string from a null
        // pointer is not allowed.
        const char* value = std::getenv("KESTROWE_GPU_COPY_DUMP");
        const std::string prefix = value != nullptr ? value : "";
        if (!prefix.empty()) {
            const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
            // Removes the prefix's whole parent folder, so a file found later was written by this
            // run. The prefix must therefore lie in a folder that holds nothing else.
            std::filesystem::remove_all(folder);
            if (makeFolder) {
                std::filesystem::create_directories(folder);
            }
        }
        return prefix;
    }
    static std::vector<std::uint8_t> ReadFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        // A file that cannot be opened gives an empty vector, which then fails the comparison with
        // a dump, as that has at least a header.
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The header and the pixels of a dump file.
    static std::vector<std::uint8_t> Dump(const std::string& header, std::span<const std::uint8_t> pixels) {
        std::vector<std::uint8_t> bytes(header.begin(), header.end());
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
        return bytes;
    }
    // A guest-ordered copy delivered lazily, with what it printed.
    std::string SubmitLazily(Backend& vulkan, const TransferView& view) {
        // GoogleTest allows one stderr capture at a time, so it is ended before returning and the
        // caller can start another for the lookup.
        testing::internal::CaptureStderr();
        std::string error;
        const bool submitted = vulkan.SubmitNativePicaTextureCopy(view, &error);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(submitted) << error;
        return log;
    }
};

TEST_F(GpuTextureCopyDumpTest, Capture) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_gpu_copy_dump_capture");
    const std::string prefix = Prefix();
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    // A 320 x 240 picture rendered at 640 x 480 by pixel repetition.
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 320, 240, 0, 640, 480);
    std::vector<std::uint8_t> native(320 * 240 * 4);
    for (std::uint8_t& byte : native) {
        byte = static_cast<std::uint8_t>(random_() & 0xFF);
    }
    std::vector<std::uint8_t> doubled(640 * 480 * 4);
    for (std::uint32_t y = 0; y < 480; ++y) {
        for (std::uint32_t x = 0; x < 640; ++x) {
            // Each native pixel fills a 2 x 2 block: the target's pixel (3, 5) comes from the
            // native pixel (1, 2).
            std::memcpy(&doubled[(y * 640 + x) * 4], &native[((y / 2) * 320 + x / 2) * 4], 4);
        }
    }
    Upload(vulkan, target, doubled);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    const std::string log = SubmitLazily(vulkan, Copy(1, kTarget, kTexture, 4096));
    const std::string path = prefix + ".capture.raw";
    // There is one cell for each native pixel, 320 x 240 = 76800, and none has detail because the
    // pixels of a block are equal. The native size is that of the whole picture, 320 x 240 x 4 =
    // 307200 bytes, not the 4096 bytes the copy asked for.
    EXPECT_EQ(log, "KESTROWE_GPU_COPY_DUMP file=" + path +
                       " extent=640x480 cells=76800 cells_with_internal_detail=0\n"
                       "KESTROWE_GPU_COPY_CAPTURE extent=640x480 native=320x240 native_bytes=307200\n");
    EXPECT_EQ(vulkan.GpuTextureCopies().statistics.synchronousWaits, 1u) << "the frame's prefix was flushed";
    EXPECT_TRUE(ReadFile(path) == Dump("RGBA8 640 480\n", doubled)) << "the capture as the target holds it";
    // The header and the size as another reader sees them.
    const std::string script =
        "python3 -c \"import sys; d = open(sys.argv[1], 'rb').read(); "
        "h, _, p = d.partition(b'\\n'); w, v = map(int, h.split()[1:]); "
        "print(h.decode(), len(p) == w * v * 4)\" '" +
        path + "'";
    std::FILE* python = popen(script.c_str(), "r");
    ASSERT_NE(python, nullptr);
    char line[64] = {};
    // The result is kept and asserted after pclose, so the child process is waited for even when
    // it printed nothing.
    const bool read = std::fgets(line, sizeof line, python) != nullptr;
    EXPECT_EQ(pclose(python), 0);
    ASSERT_TRUE(read);
    EXPECT_STREQ(line, "RGBA8 640 480 True\n");

    // A second copy of the process writes nothing.
    std::filesystem::remove(path);
    EXPECT_EQ(SubmitLazily(vulkan, Copy(2, kTarget, kTexture + 0x10000, 4096)), "");
    EXPECT_FALSE(std::filesystem::exists(path));
    CloseFrame();
    rawCopies_.clear();
    Finish();
}

TEST_F(GpuTextureCopyDumpTest, Consumer) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_gpu_copy_dump_consumer");
    const std::string prefix = Prefix();
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 3, 16, 16);  // RGB5A1: 128 bytes
    Fill(vulkan, target);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    SubmitLazily(vulkan, Copy(9, kTarget, kTexture, 128));
    // Names the copy submitted above by its id 9, address and size, which is how the lookup can
    // connect the texture with the captured picture.
    const std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> references = {{9, 1, kTexture, 128}};
    const std::vector<std::uint8_t> guest(128);
    Frelk::RendererDuomar::PicaTextureView view;
    view.width = 8;
    view.height = 8;
    view.format = 2;  // RGB5A1, the texture format of the copy's colour buffer
    view.physicalAddress = kTexture;
    view.bytes = guest;
    view.copyReferences = references;
    testing::internal::CaptureStderr();
    std::string error;
    Frelk::TextureRecord* record = vulkan.GetOrCreateNativePicaTexture(view, &error, 0, kNamespace, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(record, nullptr) << error;
    // The view declares 8 x 8, so a width of 16 shows that the texture was derived from the larger
    // capture and not decoded from the guest bytes.
    ASSERT_EQ(record->width, 16u);
    const std::string path = prefix + ".consumer.raw";
    // Read before the frame closes, so the dump must already be complete on disk at this point.
    const std::vector<std::uint8_t> file = ReadFile(path);
    CloseFrame();
    // What the frame derived, read back after it: the dump made the same work visible mid-frame.
    const std::vector<std::uint8_t> derived = SampleImageLevel(vulkan, record->view, false, 16, 16, 0);
    EXPECT_TRUE(file == Dump("RGBA8 16 16\n", derived));
    std::uint64_t detailed = 0;
    for (std::uint32_t cell = 0; cell < 64; ++cell) {
        // A cell is 2 x 2 pixels of the 16 x 16 texture; cell 9, for instance, starts at column 2,
        // row 2.
        const std::uint32_t left = cell % 8 * 2;
        const std::uint32_t top = cell / 8 * 2;
        bool uniform = true;
        for (std::uint32_t i = 0; i < 4; ++i) {
            // Compares each pixel of the cell with its top left one, i running over the columns of
            // the upper row and then the lower; i = 3 is the bottom right pixel.
            uniform = uniform && std::memcmp(&derived[((top + i / 2) * 16 + left + i % 2) * 4],
                                             &derived[(top * 16 + left) * 4], 4) == 0;
        }
        detailed += uniform ? 0 : 1;
    }
    // The picture is not made of repeated pixels here, so the expected number of detailed cells is
    // counted from the read-back texture instead of being fixed.
    EXPECT_THAT(log, HasSubstr("KESTROWE_GPU_COPY_DUMP file=" + path + " extent=16x16 cells=64 " +
                               "cells_with_internal_detail=" + std::to_string(detailed) + "\n"));
    EXPECT_THAT(log, HasSubstr("KESTROWE_GPU_COPY_CONSUMER sampled=16x16 declared=8x8 producer=9 encoding=2 "
                               "scene_effects=0\n"));
    rawCopies_.clear();
    Finish();
}

TEST_F(GpuTextureCopyDumpTest, ZeroWidth) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_gpu_copy_dump_zero_width");
    const std::string prefix = Prefix();
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 0, 16, 16);
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Frelk::GpuTextureCopySurface surface;
    surface.nativeHeight = 8;  // no native width
    surface.spans = {{kTarget, kTexture, 256}};
    Frelk::GpuTextureCopySourceImport source;
    source.image = target.color.image;
    source.width = source.height = 16;
    // Calls the steps of a capture one by one, as the surface is built by hand. The flush has to
    // come before the dump, which reads pixels the frame's commands have yet to produce.
    ASSERT_TRUE(vulkan.CaptureGpuTextureCopySource(source, surface));
    vulkan.PublishGpuTextureCopySurface(surface);
    vulkan.FlushGpuTextureCopyPrefix();
    testing::internal::CaptureStderr();
    vulkan.DumpGpuTextureCopyCapture(surface);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string path = prefix + ".capture.raw";
    // Without a native width there are no cells to count, and the encoding to native size reports
    // a failure. That message comes after the dump's own line and does not stop the file from
    // being written.
    EXPECT_EQ(log, "KESTROWE_GPU_COPY_DUMP file=" + path +
                       " extent=16x16 cells=0 cells_with_internal_detail=0\n"
                       "KESTROWE_GPU_COPY_DUMP_FAILED invalid PICA framebuffer encode extent/format\n");
    EXPECT_TRUE(ReadFile(path) == Dump("RGBA8 16 16\n", pixels)) << "written all the same";
    CloseFrame();
    Finish();
}

TEST_F(GpuTextureCopyDumpTest, MissingFolder) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_gpu_copy_dump_missing_folder");
    const std::string prefix = Prefix(false);
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 0, 16, 16);
    Fill(vulkan, target);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    const std::string log = SubmitLazily(vulkan, Copy(1, kTarget, kTexture, 256));
    // The line is printed even though the file cannot be created. The detail count is left out of
    // the match because it depends on the fill.
    EXPECT_THAT(log, HasSubstr("KESTROWE_GPU_COPY_DUMP file=" + prefix + ".capture.raw extent=16x16 cells=64 "));
    EXPECT_THAT(log, HasSubstr("KESTROWE_GPU_COPY_CAPTURE extent=16x16 native=8x8 native_bytes=256\n"));
    // The dump must not create the missing folder itself, and the copy must still succeed, which
    // SubmitLazily has checked.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(prefix).parent_path()));
    CloseFrame();
    rawCopies_.clear();
    Finish();
}

TEST_F(GpuTextureCopyDumpTest, EmptyPrefix) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_gpu_copy_dump_empty_prefix");
    ASSERT_EQ(Prefix(), "");
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 3, 16, 16);
    Fill(vulkan, target);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    const std::string log = SubmitLazily(vulkan, Copy(9, kTarget, kTexture, 128));
    // In contrast to the capture test, which counts one wait for the same kind of delivery, since
    // there the dump needs finished pixels mid-frame.
    EXPECT_EQ(vulkan.GpuTextureCopies().statistics.synchronousWaits, 0u) << "the lazy delivery flushed nothing";
    const std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> references = {{9, 1, kTexture, 128}};
    const std::vector<std::uint8_t> guest(128);
    Frelk::RendererDuomar::PicaTextureView view;
    view.width = 8;
    view.height = 8;
    view.format = 2;
    view.physicalAddress = kTexture;
    view.bytes = guest;
    view.copyReferences = references;
    testing::internal::CaptureStderr();
    std::string error;
    // Repeats the lookup that triggers the consumer dump elsewhere; the texture must still be
    // delivered when nothing is dumped.
    EXPECT_NE(vulkan.GetOrCreateNativePicaTexture(view, &error, 0, kNamespace, nullptr), nullptr) << error;
    const std::string lookup = testing::internal::GetCapturedStderr();
    // Both logs are searched because the capture lines would appear at submission and the consumer
    // lines at the lookup. The first pattern is also a prefix of the failure message, so that is
    // excluded too.
    for (const std::string& printed : {log, lookup}) {
        EXPECT_THAT(printed, Not(HasSubstr("KESTROWE_GPU_COPY_DUMP")));
        EXPECT_THAT(printed, Not(HasSubstr("KESTROWE_GPU_COPY_CAPTURE")));
        EXPECT_THAT(printed, Not(HasSubstr("KESTROWE_GPU_COPY_CONSUMER")));
    }
    CloseFrame();
    rawCopies_.clear();
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
