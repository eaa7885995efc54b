// The DSP shared-memory structures against a byte image of the region's layout.

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/services/dsp/DspSharedMemory.h"
#include "tests/services/dsp/support/DspRegionImage.h"

using namespace AudioCore::HLE;
using DspTest::DspRegionImage;

namespace {

// Checks that the typed DSP shared-memory structures and a plain byte image agree on where the
// tested values sit. Load and Store copy kDspRegionSize bytes between the two without converting
// anything, so a value set on one side has to be readable on the other at its own offset. The
// tests go both ways: image setters are read back through structure fields, and structure writes
// are read back through image getters. A last round trip compares the bytes that should not have
// changed.
DspSharedRegion Load(const DspRegionImage& image) {
    DspSharedRegion region;
    std::memcpy(RegionBytes(region).data(), image.Bytes().data(), kDspRegionSize);
    return region;
}

void Store(const DspSharedRegion& region, DspRegionImage& image) {
    std::memcpy(image.Bytes().data(), RegionBytes(region).data(), kDspRegionSize);
}

}  // namespace

TEST(DspSharedMemory, TypedFieldsReadTheBytesAtTheirOffsets) {
    DspRegionImage image;
    // The pattern goes in first, so the fields set afterwards sit among foreign bytes and a
    // shifted or wrongly sized field picks some of them up. Source 5 and queue entry 3 are used
    // instead of index 0, which makes a wrong element size visible too.
    image.FillPattern(7);
    image.Source(5)
        .Dirty(0x40080001u)
        .Gain(0, {1.0f, 0.5f, 0.25f, 0.125f})
        .Gain(2, {-1.0f, 2.0f, 3.0f, 4.0f})
        .Rate(0.75f)
        .Interpolation(2)
        .FilterEnables(3)
        .SimpleFilter(-2, 300)
        .Biquad(1, -2, 3, -4, 5)
        .BufferDirtyMask(0x9)
        .Queue(3, {.physical_address = 0x20001234,
                   .length = 0x00010002,
                   .adpcm_ps = 0x45,
                   .yn1 = -7,
                   .yn2 = 9,
                   .adpcm_dirty = 1,
                   .is_looping = 0,
                   .buffer_id = 0xBEEF})
        .Enable(1)
        .SyncCount(0x1234)
        .PlayPosition(0x00030004)
        .Inline({.physical_address = 0x18000010,
                 .length = 77,
                 .mono_or_stereo = 2,
                 .format = 2,
                 .adpcm_ps = 0x21,
                 .yn1 = -300,
                 .yn2 = 301,
                 .adpcm_dirty = true,
                 .is_looping = true,
                 .buffer_id = 42});
    image.SetAdpcmCoefficients(5, {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12, 13, -14, 2047, -2048});
    image.SetDspDirty(DspDirty::kOutputFormat | DspDirty::kAuxBus1Enable);
    image.SetMixVolume(1, 0.5f);
    image.SetOutputFormat(2);
    image.SetAuxEnable(0, 0);
    image.SetAuxEnable(1, 7);
    image.SetAuxSample(1, 3, 159, -123456);
    image.SetFrameCounter(0xFFFE);

    const DspSharedRegion region = Load(image);
    const auto& config = region.source_configurations.config[5];
    EXPECT_EQ(config.dirty, 0x40080001u);
    EXPECT_EQ(config.gain[0][3], 0.125f);
    EXPECT_EQ(config.gain[2][0], -1.0f);
    EXPECT_EQ(config.rate_multiplier, 0.75f);
    EXPECT_EQ(config.interpolation_mode, 2);
    EXPECT_TRUE(config.SimpleFilterEnabled());
    EXPECT_TRUE(config.BiquadFilterEnabled());
    EXPECT_EQ(config.simple_filter.b0, -2);
    EXPECT_EQ(config.simple_filter.a1, 300);
    // Biquad takes its arguments in the order a2, a1, b2, b1, b0; five different values expose
    // swapped members.
    EXPECT_EQ(config.biquad_filter.a2, 1);
    EXPECT_EQ(config.biquad_filter.a1, -2);
    EXPECT_EQ(config.biquad_filter.b2, 3);
    EXPECT_EQ(config.biquad_filter.b1, -4);
    EXPECT_EQ(config.biquad_filter.b0, 5);
    EXPECT_EQ(config.buffers_dirty, 0x9);
    const auto& queued = config.buffers[3];
    EXPECT_EQ(queued.physical_address.Value(), 0x20001234u);
    // The halves are 1 and 2, so joining them in the wrong order would give 0x00020001.
    EXPECT_EQ(queued.length.Value(), 0x00010002u);
    EXPECT_EQ(queued.adpcm_ps, 0x45);
    EXPECT_EQ(queued.adpcm_yn[0], -7);
    EXPECT_EQ(queued.adpcm_yn[1], 9);
    EXPECT_EQ(queued.adpcm_dirty, 1);
    EXPECT_EQ(queued.is_looping, 0);
    EXPECT_EQ(queued.buffer_id, 0xBEEF);
    EXPECT_EQ(config.enable, 1);
    EXPECT_EQ(config.sync_count, 0x1234);
    EXPECT_EQ(config.play_position.Value(), 0x00030004u);
    EXPECT_EQ(config.physical_address.Value(), 0x18000010u);
    EXPECT_EQ(config.length.Value(), 77u);
    EXPECT_EQ(config.MonoOrStereo(), 2);
    EXPECT_EQ(config.Format(), 2);
    EXPECT_EQ(config.adpcm_ps, 0x21);
    EXPECT_EQ(config.adpcm_yn[0], -300);
    EXPECT_EQ(config.adpcm_yn[1], 301);
    EXPECT_TRUE(config.AdpcmHistoryValid());
    EXPECT_TRUE(config.IsLooping());
    EXPECT_EQ(config.buffer_id, 42);
    // Indices 14 and 15 are the end of the row of sixteen coefficients.
    EXPECT_EQ(region.adpcm_coefficients.coeff[5][14], 2047);
    EXPECT_EQ(region.adpcm_coefficients.coeff[5][15], -2048);

    const DspConfiguration& dsp = region.dsp_configuration;
    EXPECT_EQ(dsp.dirty, DspDirty::kOutputFormat | DspDirty::kAuxBus1Enable);
    EXPECT_EQ(dsp.volume[1], 0.5f);
    EXPECT_EQ(dsp.output_format, 2);
    EXPECT_EQ(dsp.aux_bus_enable[0], 0);
    EXPECT_EQ(dsp.aux_bus_enable[1], 7);
    EXPECT_EQ(region.intermediate_mix_samples.aux[1][3][159], -123456);
    EXPECT_EQ(region.frame_counter, 0xFFFE);
}

TEST(DspSharedMemory, WordOrderFieldsStoreTheHighHalfFirst) {
    struct Case {
        std::uint16_t first_half;
        std::uint16_t second_half;
        std::uint32_t value;
    };
    // The first row tells the halves apart: stored as 1 then 2 it means 0x00010002, while a plain
    // 32-bit load gives 0x00020001.
    const Case cases[] = {
        {0x0001, 0x0002, 0x00010002u},
        {0x8000, 0x0000, 0x80000000u},  // an unused queue entry: bit 15 of the first stored half
        {0x0000, 0x8000, 0x00008000u},
        {0xFFFF, 0xFFFF, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        DspRegionImage image;
        // The queue starts 76 bytes into a source configuration, and an entry's length follows the
        // four bytes of its physical address. Writing the halves one by one with Put16 fixes their
        // stored order without relying on a 32-bit writer.
        const std::size_t length_at = DspTest::kSourceConfigOffset + 76 + 4;  // queue entry 0, length
        image.Put16(length_at, c.first_half);
        image.Put16(length_at + 2, c.second_half);
        const DspSharedRegion region = Load(image);
        EXPECT_EQ(region.source_configurations.config[0].buffers[0].length.Value(), c.value);
        // The plain little-endian reading is the same word rotated by 16 bits.
        EXPECT_EQ(image.Get32(length_at), (c.value >> 16) | (c.value << 16));

        // The opposite direction: Assign has to split the value in the same order. Status 23 is
        // the last one and starts 23 * 12 = 276 bytes into its block; the position lies 4 bytes
        // further, at 280.
        DspSharedRegion written{};
        written.source_statuses.status[23].current_buffer_position.Assign(c.value);
        DspRegionImage out;
        Store(written, out);
        EXPECT_EQ(out.GetWordOrder32(DspTest::kSourceStatusOffset + 23 * 12 + 4), c.value);
    }
}

TEST(DspSharedMemory, StatusesWrittenThroughTheStructuresLandAtTheirOffsets) {
    DspSharedRegion region{};
    auto& status = region.source_statuses.status[7];
    status.is_enabled = 1;
    status.current_buffer_id_dirty = 1;
    status.sync_count = 0xABCD;
    status.current_buffer_position.Assign(0x12345678);
    status.current_buffer_id = 3;
    status.last_buffer_id = 2;
    // Frame 159 is the last of 160, and the two 16-bit limits would reveal swapped channels or a
    // lost sign.
    region.final_samples.pcm16[159] = {-32768, 32767};

    DspRegionImage image;
    Store(region, image);
    // The image decodes the bytes by itself, so a layout mistake in the structure cannot cancel
    // out as it could when reading back through the same structure.
    const DspTest::SourceStatusEntry entry = image.SourceStatus(7);
    EXPECT_EQ(entry.is_enabled, 1);
    EXPECT_EQ(entry.buffer_id_changed, 1);
    EXPECT_EQ(entry.sync_count, 0xABCD);
    EXPECT_EQ(entry.position, 0x12345678u);
    EXPECT_EQ(entry.current_buffer_id, 3);
    EXPECT_EQ(entry.last_buffer_id, 2);
    EXPECT_EQ(image.FinalSample(159), (std::array<std::int16_t, 2>{-32768, 32767}));
}

TEST(DspSharedMemory, BytesOutsideTheWrittenBlocksComeBackUnchanged) {
    DspRegionImage image;
    image.FillPattern(0x5EED);
    const std::vector<std::uint8_t> original = image.Bytes();

    // What a frame does to a region: clear dirty words, write statuses and samples.
    DspSharedRegion region = Load(image);
    region.dsp_configuration.dirty = 0;
    for (auto& config : region.source_configurations.config) {
        config.dirty = 0;
        config.buffers_dirty = 0;
    }
    region.dsp_status = DspStatus{};
    for (auto& status : region.source_statuses.status) {
        status = SourceStatus::Status{};
    }
    for (auto& frame : region.final_samples.pcm16) {
        frame = {1, -1};
    }
    DspRegionImage out;
    Store(region, out);

    struct Range {
        std::size_t begin;
        std::size_t size;
    };
    // Offsets and sizes are plain numbers and not taken from the structures under test: the DSP
    // status, 160 stereo frames of 4 bytes (640), 24 statuses of 12 bytes and the DSP dirty word.
    // A further block written above needs its range here.
    std::vector<Range> written = {{0x0800, 32}, {0x0A80, 640}, {0x0D00, 24 * 12}, {0x2860, 4}};
    for (std::size_t i = 0; i < 24; ++i) {
        // A source configuration takes 192 bytes, with the dirty word in its first 4 and the
        // buffer mask in 2 bytes at offset 74. For source 1 that gives 0x3DE4 and 0x3E2E.
        written.push_back({0x3D24 + 192 * i, 4});
        written.push_back({0x3D24 + 192 * i + 74, 2});
    }
    // Ranges are half open: for the DSP status, 0x081F still counts as written and 0x0820 does
    // not.
    const auto is_written = [&](std::size_t offset) {
        for (const Range& range : written) {
            if (offset >= range.begin && offset < range.begin + range.size) {
                return true;
            }
        }
        return false;
    };
    // Differences are counted and checked once, so a shifted layout gives one failure with a total
    // instead of thousands.
    std::size_t changed_outside = 0;
    for (std::size_t offset = 0; offset < DspTest::kRegionSize; ++offset) {
        if (!is_written(offset) && out.Bytes()[offset] != original[offset]) {
            ++changed_outside;
        }
    }
    EXPECT_EQ(changed_outside, 0u);
    // The comparison skips the written ranges, so these checks confirm that the clearing itself
    // reached the bytes.
    EXPECT_EQ(out.DspDirty(), 0u);
    EXPECT_EQ(out.Source(23).DirtyWord(), 0u);
    EXPECT_EQ(out.Source(23).BufferDirtyMaskValue(), 0u);
}
