// PICA texture copies from native render targets, on lavapipe with the validation layer on (any message
// fails) and real NRI passes: the byte geometry alone; the refusals; lazy delivery through a reader the
// guest memory holds, whose bytes equal the CPU encoding of the target's pixels; the repeat answer; the
// fallback to the GPU encoder when the raw-copy callback refuses, with the guest memory then holding the
// CPU encoding; a failing write-back; and, in entries of their own, the verification mode and a renderer
// without the capture pass.
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaTextureCopy.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::RendererDuomar::PicaRawCopySpan;
using testing::ElementsAre;
using testing::HasSubstr;

// A texture copy reuses the display transfer's size fields for its strides: the widths carry line
// lengths and the heights carry gaps, both in units of 16 bytes. An input line of 2 with a gap of
// 1 reads 32 bytes, skips 16 and goes on. The namespace, producer and submission ids keep their
// defaults, since the planner's result is judged here on addresses and sizes alone.
PicaDisplayTransferView Geometry(std::uint32_t source, std::uint32_t destination, std::uint32_t bytes,
                                 std::uint16_t inputLine, std::uint16_t inputGap, std::uint16_t outputLine,
                                 std::uint16_t outputGap) {
    PicaDisplayTransferView view;
    view.inputAddress = source;
    view.outputAddress = destination;
    view.textureCopyBytes = bytes;
    view.inputWidth = inputLine;
    view.inputHeight = inputGap;
    view.outputWidth = outputLine;
    view.outputHeight = outputGap;
    return view;
}

// The planner is called directly, with no renderer or target, so a failure here points at the span
// arithmetic and not at ownership, delivery or encoding.
TEST(NativePicaTextureCopyGeometryTest, CopiesWholeSixteenByteUnitsAlongBothLines) {
    struct Case {
        const char* name;
        PicaDisplayTransferView view;
        std::vector<PicaRawCopySpan> spans;
        // The ends are exclusive and leave out a gap after the last line: 96 bytes in 32-byte
        // lines with 16-byte gaps end at 0x1000 + 3 * 32 + 2 * 16 = 0x1080. They need 64 bits,
        // because a copy may end exactly at 0x100000000, which a 32-bit value would turn into 0.
        std::uint64_t sourceEnd;
        std::uint64_t destinationEnd;
    };
    const std::vector<Case> cases = {
        {"the last 15 bytes are not copied",
         Geometry(0x1000, 0x8000, 31, 0, 0, 0, 0),
         {{0x1000, 0x8000, 16}},
         0x1010,
         0x8010},
        {"no gaps: one span whatever the line widths",
         Geometry(0x1000, 0x8000, 96, 2, 0, 1, 0),
         {{0x1000, 0x8000, 96}},
         0x1060,
         0x8060},
        {"32-byte source lines 16 bytes apart into a contiguous destination",
         Geometry(0x1000, 0x8000, 96, 2, 1, 0, 0),
         {{0x1000, 0x8000, 32}, {0x1030, 0x8020, 32}, {0x1060, 0x8040, 32}},
         0x1080,
         0x8060},
        {"lines of different widths cut each other; adjacent spans stay apart",
         Geometry(0x1000, 0x8000, 64, 3, 1, 2, 2),
         {{0x1000, 0x8000, 32}, {0x1020, 0x8040, 16}, {0x1040, 0x8050, 16}},
         0x1050,
         0x8060},
        {"ending exactly at 2^32",
         Geometry(0xFFFFFFE0, 0x8000, 32, 0, 0, 0, 0),
         {{0xFFFFFFE0, 0x8000, 32}},
         0x100000000ull,
         0x8020},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Frelk::NativePicaTextureCopyGeometry geometry = Frelk::PlanNativePicaTextureCopy(row.view);
        EXPECT_EQ(geometry.spans, row.spans);
        EXPECT_EQ(geometry.sourceEnd, row.sourceEnd);
        EXPECT_EQ(geometry.destinationEnd, row.destinationEnd);
    }
    struct Refusal {
        PicaDisplayTransferView view;
        const char* message;
    };
    // The size is rounded down before it is checked, so 15 bytes count as zero. A gap beside a
    // zero line width is refused on either side, as it would never advance. The last row wraps
    // through its gap alone: its 64 bytes would fit a contiguous copy at 0xFFFFFF00, but the
    // second 16-byte line would start 0x100000 further on, past 2^32.
    for (const Refusal& refusal : {
             Refusal{Geometry(0x1000, 0x8000, 15, 0, 0, 0, 0), "raw PICA copy has zero size or strided width"},
             Refusal{Geometry(0x1000, 0x8000, 64, 0, 1, 0, 0), "raw PICA copy has zero size or strided width"},
             Refusal{Geometry(0x1000, 0x8000, 64, 0, 0, 0, 3), "raw PICA copy has zero size or strided width"},
             Refusal{Geometry(0xFFFFFFF0, 0x8000, 32, 0, 0, 0, 0), "raw PICA copy wraps physical addresses"},
             Refusal{Geometry(0x1000, 0xFFFFFF00, 64, 0, 0, 1, 0xFFFF), "raw PICA copy wraps physical addresses"},
         }) {
        SCOPED_TRACE(refusal.message);
        // The message is compared as well as the exception type, since two different refusals
        // share std::runtime_error. The failure inside the try block catches a plan that returns
        // normally.
        try {
            Frelk::PlanNativePicaTextureCopy(refusal.view);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), refusal.message);
        }
    }
}

class NativePicaTextureCopyTest : public NativePicaTextureCopyFixture {};

TEST_F(NativePicaTextureCopyTest, RefusesCopiesTheGpuPathCannotReproduce) {
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    // Format 0 takes 4 bytes per pixel, so this target covers 8 * 8 * 4 = 256 guest bytes.
    // Ownership goes by that native size; the 16 × 16 internal extent does not widen the range.
    MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 0, 16, 16);
    // A second target in another namespace, and one at the same address but taller, which only a copy
    // reaching past the first one's end makes the single owner.
    MakeTarget(vulkan, kNamespace + 1, kOther, 8, 8, 0, 16, 16);
    // This one covers 512 bytes from the same address. Offsets 0 to 255 therefore have two owners,
    // offsets 256 to 511 have one, and offset 512 has none, which is what the source addresses in
    // the cases below select.
    MakeTarget(vulkan, kNamespace, kTarget, 8, 16, 0, 16, 16);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    struct Case {
        const char* name;
        PicaDisplayTransferView view;
        const char* message;
    };
    const auto copy = [](std::uint32_t source, std::uint32_t destination, std::uint32_t bytes) {
        return Copy(1, source, destination, bytes);
    };
    // Each row should break one rule only, so that its message identifies the check. Both alias
    // rows read from kTarget + 256, where the source has a single owner. The first of them writes
    // 16 bytes from kTarget - 15, so its last byte is the target's first.
    const std::vector<Case> cases = {
        {"fewer than 16 bytes", copy(kTarget, kTexture, 15), "raw PICA copy has zero size or strided width"},
        {"two owners", copy(kTarget, kTexture, 256), "raw PICA copy source ownership is ambiguous"},
        {"an owner in another namespace only", copy(kOther, kTexture, 64), "raw PICA copy has no coherent GPU source"},
        {"past every target", copy(kTarget + 512, kTexture, 32), "raw PICA copy has no coherent GPU source"},
        {"a destination touching a target by one byte", copy(kTarget + 256, kTarget - 15, 16),
         "raw PICA copy destination aliases an active GPU attachment"},
        {"a destination inside the taller target", copy(kTarget + 256, kTarget + 0x100, 16),
         "raw PICA copy destination aliases an active GPU attachment"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_FALSE(vulkan.SubmitNativePicaTextureCopy(row.view, &error));
        EXPECT_EQ(error, row.message);
    }

    const std::string order = "raw PICA copy requires ordered offscreen work and coherent memory access";
    // This copy breaks no rule, and the checks below each change one condition around it. That
    // ties each refusal to the changed condition, provided the copy itself is accepted, which is
    // asserted further down.
    const PicaDisplayTransferView valid = copy(kTarget + 256, kTarget - 16, 16);  // ends where the target starts
    PicaDisplayTransferView presented = valid;
    presented.present = true;
    std::string error;
    EXPECT_FALSE(vulkan.SubmitNativePicaTextureCopy(presented, &error));
    EXPECT_EQ(error, order) << "presentation only";
    // The split and scanout flags are renderer state and outlive the call. Each is put back before
    // the next check, or the following refusals would pass for the wrong reason, as they all share
    // one message.
    Probe::SetExternalComputeSplit(vulkan, true);
    EXPECT_FALSE(vulkan.SubmitNativePicaTextureCopy(valid, &error));
    EXPECT_EQ(error, order) << "split frame";
    Probe::SetExternalComputeSplit(vulkan, false);
    Probe::SetScanoutRecorded(vulkan, true);
    EXPECT_FALSE(vulkan.SubmitNativePicaTextureCopy(valid, &error));
    EXPECT_EQ(error, order) << "scanout recorded";
    Probe::SetScanoutRecorded(vulkan, false);
    // Each pass installs the whole set of callbacks again, so one callback at a time is empty and
    // the one left out before is back.
    for (const char* missing : {"read", "write", "completion"}) {
        InstallGuestMemory(vulkan, missing);
        EXPECT_FALSE(vulkan.SubmitNativePicaTextureCopy(valid, &error));
        EXPECT_EQ(error, order) << "without " << missing;
    }
    // The full set has to return before the accepted copy below; the last pass of the loop left
    // the completion callback empty.
    InstallGuestMemory(vulkan);
    EXPECT_TRUE(vulkan.GpuTextureCopies().copySurfaces.empty()) << "nothing refused left a surface";
    EXPECT_TRUE(completions_.empty());
    error.clear();
    EXPECT_TRUE(vulkan.SubmitNativePicaTextureCopy(valid, &error)) << error;
    CloseFrame();
    // The source range has two owners, yet the error is the ordering one: the check for a
    // recording frame comes before the ownership check.
    EXPECT_FALSE(vulkan.SubmitNativePicaTextureCopy(copy(kTarget, kTexture + 0x1000, 64), &error));
    EXPECT_EQ(error, order) << "no frame recording";
    Finish();
}

TEST_F(NativePicaTextureCopyTest, LazyDeliveryHandsTheGuestAReaderOfTheCpuEncoding) {
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 2, 16, 16);  // RGB565: 128 bytes
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    // The expected bytes come from the CPU codec, which reduces the 16 × 16 internal pixels to the
    // 8 × 8 native image in format 2. The offsets used below are offsets into this whole native
    // image, not into the copied bytes.
    const std::vector<std::uint8_t> encoded = Frelk::RendererDuomar::EncodePicaFramebuffer(pixels, 16, 16, 8, 8, 2);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Probe::SetFrameNumber(vulkan, 30);
    // 32-byte source lines with 16-byte gaps into a contiguous destination.
    PicaDisplayTransferView view = Copy(7, kTarget, kTexture, 96);
    view.inputWidth = 2;
    view.inputHeight = 1;
    std::string error;
    ASSERT_TRUE(vulkan.SubmitNativePicaTextureCopy(view, &error)) << error;
    ASSERT_EQ(rawCopies_.size(), 1u);
    // The source advances 48 bytes per line and the destination 32, so the 96 bytes reach to
    // offset 128 of the source, exactly the target's end.
    EXPECT_EQ(rawCopies_[0].spans,
              (std::vector<PicaRawCopySpan>{
                  {kTarget, kTexture, 32}, {kTarget + 48, kTexture + 32, 32}, {kTarget + 96, kTexture + 64, 32}}));
    // The completion is reported at submission, before a single byte has been encoded for the
    // guest. The guest must therefore keep the reader to get at the data.
    EXPECT_THAT(completions_, ElementsAre(7u));
    EXPECT_TRUE(writes_.empty()) << "nothing written before the guest reads";
    const auto& statistics = vulkan.TextureCopyStatistics();
    EXPECT_EQ(statistics.deliveries, 1u);
    EXPECT_EQ(statistics.deferredDeliveries, 1u);
    EXPECT_EQ(statistics.deferredSpans, 3u);
    EXPECT_EQ(statistics.gpuWaits, 0u);
    EXPECT_FALSE(statistics.verification);
    ASSERT_EQ(vulkan.GpuTextureCopies().copySurfaces.size(), 1u);
    const Frelk::GpuTextureCopySurface& surface = vulkan.GpuTextureCopies().copySurfaces.begin()->second;
    EXPECT_EQ(surface.producer, 7u);
    // The serial is the frame number set above, and the byte size is that of the whole target,
    // 128, although only 96 bytes are copied.
    EXPECT_EQ(surface.producerSerial, 30u);
    EXPECT_EQ(surface.nativeByteSize, 128u);
    EXPECT_EQ(surface.sourceAddress, kTarget);
    EXPECT_EQ(surface.internalWidth, 16u);
    EXPECT_EQ(surface.rawImage, VK_NULL_HANDLE) << "the scene is the target's own colour";
    EXPECT_TRUE(Frelk::GpuTextureCopySurfaceHeld(surface)) << "the reader holds the surface";

    // The same copy again (a presentation replay) is answered at once; a new producer delivers again.
    ASSERT_TRUE(vulkan.SubmitNativePicaTextureCopy(view, &error)) << error;
    EXPECT_EQ(rawCopies_.size(), 1u);
    EXPECT_EQ(statistics.deliveries, 1u);

    // The reader flushes the frame, reads the capture back once and serves every span.
    std::vector<std::uint8_t> bytes(96);
    // The reader is addressed by destination, not by source. The expected bytes are therefore the
    // three source lines at offsets 0, 48 and 96 joined without their gaps.
    ASSERT_TRUE(rawCopies_[0].reader(kTexture, bytes));
    std::vector<std::uint8_t> expected(encoded.begin(), encoded.begin() + 32);
    expected.insert(expected.end(), encoded.begin() + 48, encoded.begin() + 80);
    expected.insert(expected.end(), encoded.begin() + 96, encoded.begin() + 128);
    EXPECT_EQ(bytes, expected);
    std::vector<std::uint8_t> tail(16);
    // A read may start inside a span. Destination offset 80 lies 16 bytes into the third span,
    // whose source starts at 96, so the bytes come from offsets 112 to 127.
    ASSERT_TRUE(rawCopies_[0].reader(kTexture + 80, tail));
    EXPECT_EQ(tail, std::vector<std::uint8_t>(encoded.begin() + 112, encoded.begin() + 128));
    EXPECT_EQ(vulkan.GpuTextureCopies().statistics.lazyEncodes, 1u) << "read back once";

    // Only the producer changes, the addresses stay the same. The first surface is still held by
    // its reader, so the new delivery adds a second one instead of replacing it.
    view.completionId = 8;
    ASSERT_TRUE(vulkan.SubmitNativePicaTextureCopy(view, &error)) << error;
    EXPECT_EQ(rawCopies_.size(), 2u);
    EXPECT_THAT(completions_, ElementsAre(7u, 8u));
    EXPECT_EQ(vulkan.GpuTextureCopies().copySurfaces.size(), 2u);
    CloseFrame();
    // The readers own the hold on the surfaces, and these vector entries are where the test keeps
    // them. Clearing the vector releases the hold but does not itself remove the surfaces from the
    // map.
    rawCopies_.clear();
    EXPECT_FALSE(Frelk::GpuTextureCopySurfaceHeld(vulkan.GpuTextureCopies().copySurfaces.begin()->second))
        << "dropping the readers frees the surfaces";
    Finish();
}

TEST_F(NativePicaTextureCopyTest, TheGpuEncoderDeliversWhatTheRawCopyCallbackRefuses) {
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 32, 24);  // RGBA8: 512 bytes
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    // The internal image is scaled by 2 across and by 3 down, so an encoder that mixed up the two
    // factors would give different bytes.
    const std::vector<std::uint8_t> encoded = Frelk::RendererDuomar::EncodePicaFramebuffer(pixels, 32, 24, 16, 8, 0);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Probe::SetFrameNumber(vulkan, 40);
    refuseRawCopy_ = true;
    // 64-byte lines with 32-byte gaps at both ends, from the middle of the target.
    PicaDisplayTransferView view = Copy(11, kTarget + 64, kTexture, 200);
    view.inputWidth = view.outputWidth = 4;
    view.inputHeight = view.outputHeight = 2;
    std::string error;
    ASSERT_TRUE(vulkan.SubmitNativePicaTextureCopy(view, &error)) << error;
    // The raw-copy callback is offered the copy only with the capture pass present and
    // verification off. Otherwise the encoder is used directly and there is no refusal to count;
    // the delivered bytes must be the same either way.
    const bool lazyTried = NriCaptureAvailable() && !Frelk::NativePicaTextureCopyVerification();
    EXPECT_EQ(refusedRawCopies_, lazyTried ? 1 : 0) << "offered to the guest memory first";
    EXPECT_TRUE(rawCopies_.empty());
    EXPECT_THAT(completions_, ElementsAre(11u));
    // 192 of the 200 bytes: three whole lines.
    for (std::uint32_t line = 0; line < 3; ++line) {
        // Source and destination share a stride of 64 + 32 = 96 bytes, so one line offset serves
        // both; the extra 64 is where the copy starts in the target.
        for (std::uint32_t i = 0; i < 64; ++i) {
            ASSERT_EQ(Guest(kTexture + line * 96 + i), encoded[64 + line * 96 + i]) << line << " " << i;
        }
    }
    // The map itself is asked, because Guest returns 0 for an absent address and could not tell an
    // untouched byte from a written zero. Offset 64 is the first gap byte, and 256 is the end of
    // the third line, 2 * 96 + 64.
    EXPECT_FALSE(guest_.contains(kTexture + 64)) << "the gaps stay untouched";
    EXPECT_FALSE(guest_.contains(kTexture + 256)) << "nor past the copy";
    const auto& statistics = vulkan.TextureCopyStatistics();
    EXPECT_EQ(statistics.deliveries, 1u);
    EXPECT_EQ(statistics.deferredDeliveries, 0u);
    EXPECT_EQ(statistics.gpuWaits, 1u);
    // One write per line: the gaps split the 192 bytes into three spans of 64.
    EXPECT_EQ(statistics.writes, 3u);
    EXPECT_EQ(statistics.bytesWritten, 192u);
    EXPECT_EQ(vulkan.GpuTextureCopies().latestCopies.at({kNamespace, kTexture}).bytesDelivered, true);
    // Recording went on in the same command buffer: the frame still closes cleanly.
    ASSERT_TRUE(vulkan.SubmitNativePicaTextureCopy(view, &error)) << error;
    EXPECT_EQ(statistics.gpuWaits, 1u) << "delivered once";
    CloseFrame();
    Finish();
}

TEST_F(NativePicaTextureCopyTest, AFailingWriteBackFailsTheCopyAndKeepsItsSurface) {
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 3, 16, 16);
    Fill(vulkan, target);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    // Refusing the raw copy sends the delivery to the encoder, the path that uses the write
    // callback; the second flag then makes that write fail.
    refuseRawCopy_ = true;
    refuseWrite_ = true;
    std::string error;
    const PicaDisplayTransferView view = Copy(12, kTarget, kTexture, 128);
    EXPECT_FALSE(vulkan.SubmitNativePicaTextureCopy(view, &error));
    EXPECT_EQ(error, "raw PICA copy writeback/completion failed");
    EXPECT_TRUE(completions_.empty());
    EXPECT_EQ(vulkan.GpuTextureCopies().copySurfaces.size(), NriCaptureAvailable() ? 1u : 0u)
        << "a published surface stays published";
    // The failed copy must not be recorded as the latest one. If it were, the retry below, with
    // the same producer, would be taken for a repeat and its bytes would not be delivered.
    EXPECT_TRUE(vulkan.GpuTextureCopies().latestCopies.empty());
    // The guest accepts the bytes the next time: the same copy is delivered then.
    refuseWrite_ = false;
    EXPECT_TRUE(vulkan.SubmitNativePicaTextureCopy(view, &error)) << error;
    EXPECT_THAT(completions_, ElementsAre(12u));
    // A completion the guest refuses fails a lazy delivery too, after the reader was handed over.
    refuseRawCopy_ = false;
    refuseCompletion_ = true;
    // A new producer and destination keep this apart from the copy just delivered. The refused
    // completion again leaves no latest-copy entry, so the copy does not count as done.
    EXPECT_FALSE(vulkan.SubmitNativePicaTextureCopy(Copy(13, kTarget, kTexture + 0x1000, 64), &error));
    const bool lazy = NriCaptureAvailable() && !Frelk::NativePicaTextureCopyVerification();
    // The lazy path has no write-back and names only the completion, while the encoder path uses
    // one message for a failed write and a failed completion.
    EXPECT_EQ(error, lazy ? "raw PICA copy completion failed" : "raw PICA copy writeback/completion failed");
    EXPECT_FALSE(vulkan.GpuTextureCopies().latestCopies.contains({kNamespace, kTexture + 0x1000}));
    CloseFrame();
    Finish();
}

// With KESTROWE_RAW_COPY_ENCODE_VERIFY set the deferred path is never taken and both encoders agree.
TEST_F(NativePicaTextureCopyTest, VerificationComparesTheEncodersAndNeverDefers) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_texture_copy_verify");
    Backend& vulkan = Start();
    InstallGuestMemory(vulkan);
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 1, 24, 24);  // RGB8: 192 bytes
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    const std::vector<std::uint8_t> encoded = Frelk::RendererDuomar::EncodePicaFramebuffer(pixels, 24, 24, 8, 8, 1);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    // Only the submission runs under the capture, and its result is asserted after the capture has
    // ended. A fatal assertion in between would leave the test with stderr still captured.
    testing::internal::CaptureStderr();
    std::string error;
    const bool submitted = vulkan.SubmitNativePicaTextureCopy(Copy(5, kTarget, kTexture, 192), &error);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(submitted) << error;
    EXPECT_TRUE(rawCopies_.empty());
    const auto& statistics = vulkan.TextureCopyStatistics();
    EXPECT_TRUE(statistics.verification);
    // All 192 bytes of the target, 8 * 8 * 3, are compared. The count matters beside the zero
    // mismatches, which would also hold if nothing had been compared.
    EXPECT_EQ(statistics.verifiedBytes, 192u);
    EXPECT_EQ(statistics.verificationMismatches, 0u);
    EXPECT_THAT(log, testing::Not(HasSubstr("KESTROWE_RAW_COPY_ENCODE_MISMATCH")));
    for (std::uint32_t i = 0; i < 192; ++i) {
        ASSERT_EQ(Guest(kTexture + i), encoded[i]) << i;
    }
    CloseFrame();
    Finish();
}

// Without the capture pass nothing can be sampled on the GPU: the line says so once, and the guest bytes
// still come from the encoder although the raw-copy callback is there.
TEST_F(NativePicaTextureCopyTest, WithoutTheCapturePassTheEncoderDeliversAndTheCopyIsUnsampleable) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_texture_copy_no_capture");
    Backend& vulkan = Start();
    ASSERT_FALSE(NriCaptureAvailable());
    InstallGuestMemory(vulkan);
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 8, 8, 4, 16, 16);  // RGBA4: 128 bytes
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    const std::vector<std::uint8_t> encoded = Frelk::RendererDuomar::EncodePicaFramebuffer(pixels, 16, 16, 8, 8, 4);
    // The command buffer is not wrapped for NRI here, unlike in the other tests; the encoder
    // delivers without it.
    OpenFrame(0);
    testing::internal::CaptureStderr();
    std::string error;
    // Of the 135 bytes, 128 are copied, eight units of 16 and the whole target; the log line
    // reports the requested 135. Both copies share one capture, so the exact comparison below also
    // proves that the second one logs nothing.
    const bool first = vulkan.SubmitNativePicaTextureCopy(Copy(21, kTarget, kTexture, 135), &error);
    const bool second = vulkan.SubmitNativePicaTextureCopy(Copy(22, kTarget, kTexture + 0x1000, 64), &error);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first && second) << error;
    EXPECT_EQ(log, "KESTROWE_GPU_COPY_UNSAMPLEABLE bytes=135 spans=1 native=8x8 format=4\n");
    EXPECT_TRUE(rawCopies_.empty());
    EXPECT_TRUE(vulkan.GpuTextureCopies().copySurfaces.empty());
    EXPECT_THAT(completions_, ElementsAre(21u, 22u));
    for (std::uint32_t i = 0; i < 128; ++i) {
        ASSERT_EQ(Guest(kTexture + i), encoded[i]) << i;
    }
    // Each copy waits for the GPU by itself, as nothing is deferred or shared between the two
    // deliveries.
    EXPECT_EQ(vulkan.TextureCopyStatistics().gpuWaits, 2u);
    CloseFrame();
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
