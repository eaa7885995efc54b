/*
 * Builds a camera animation sample from guest records and stores a finished sample into a guest
 * camera. Building starts from the defaults, then walks the record list in order; each record's
 * channels are sampled at the requested frame and applied to the same sample, so a later record
 * acts on what earlier ones left. Building only reads guest memory and sets *out on full success
 * alone. Storing goes field by field with no rollback, so CanWriteCameraAnimationSample is the
 * check to make beforehand.
 */
#include "game/hooks/typed/CameraAnimationSampleIo.h"

#include <array>
#include <bit>
#include <cstring>

#include "game/gameplay/CameraCurve.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "runtime/guest/cpu/VfpBinary32.h"

namespace WexorNativeGame {

namespace {

using namespace wexor::gameplay;

// The last float read from the defaults sits at 0x44 and ends at byte 72, so one range check
// covers every offset used on them.
constexpr std::uint32_t kDefaultsSize = 72;
constexpr std::uint32_t kRecordSize = 14;
constexpr std::uint32_t kChannelHeader = 16;

float FloatAt(const std::array<std::uint8_t, kDefaultsSize>& bytes, std::uint32_t offset) {
    float value = 0.0f;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

bool ReadDefaults(const NativeA32Memory& memory, std::uint32_t address, CameraAnimationDefaultsWire* d) {
    std::array<std::uint8_t, kDefaultsSize> bytes{};
    if (address == 0 || !typed::AddressFits(address, 0, kDefaultsSize) || !memory.ReadBytes(address, bytes)) {
        return false;
    }
    std::memcpy(&d->frame_limit, bytes.data() + 12, 4);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // B comes before A in the guest record: B fills 0x18 to 0x23 and A fills 0x24 to 0x2F.
        d->position_b[i] = FloatAt(bytes, 0x18 + 4 * i);
        d->position_a[i] = FloatAt(bytes, 0x24 + 4 * i);
    }
    d->angle_b = FloatAt(bytes, 0x30);
    d->angle_a = FloatAt(bytes, 0x3C);
    d->scalar = FloatAt(bytes, 0x44);
    return true;
}

// One channel at `address`: its header, then its keys as one directly readable span.
bool SampleChannel(const NativeA32Memory& memory, std::uint32_t address, float frame,
                   CameraAnimationChannelSample* sample) {
    std::array<std::uint8_t, kChannelHeader> header{};
    if (!typed::AddressFits(address, 0, kChannelHeader) || !memory.ReadBytes(address, header)) {
        return false;
    }
    CameraCurveView view;
    view.kind = header[0];
    std::memcpy(&view.count, header.data() + 4, 4);
    std::memcpy(&view.period, header.data() + 12, 4);
    std::span<const std::uint8_t> keys;
    // Any other kind, or a count of zero or less, leaves the key span empty, and the status of
    // SampleCameraCurve decides what becomes of the channel.
    if (view.kind >= kCameraCurveLinear && view.kind <= kCameraCurveStep && view.count > 0) {
        // Sized in 64 bits because the count comes from the guest: 0x10000000 Hermite keys of 16
        // bytes make 2^32, which 32 bits would turn into 0 and let past the range check.
        const std::uint64_t size =
            std::uint64_t{static_cast<std::uint32_t>(view.count)} * (view.kind == kCameraCurveHermite ? 16 : 8);
        if (!typed::AddressFits(address, kChannelHeader, size)) {
            return false;
        }
        keys = memory.SynchronousReadView(address + kChannelHeader, static_cast<std::size_t>(size));
        // A view of another length means the keys are not available as one span, and the whole
        // build fails.
        if (keys.size() != size) {
            return false;
        }
    }
    view.keys = keys.data();
    view.size = keys.size();
    float value = 0.0f;
    const int status = SampleCameraCurve(view, frame, false, &value);
    // Statuses up to kCameraCurveUnsupportedKind do not stop the build: the channel counts as
    // read, but it is marked valid only for kCameraCurveOk.
    if (status > kCameraCurveUnsupportedKind) {
        return false;
    }
    sample->value = value;
    sample->valid = status == kCameraCurveOk ? 1 : 0;
    return true;
}

}  // namespace

bool BuildCameraAnimationSample(const NativeA32Memory& memory, std::uint32_t defaults, std::uint32_t record_list,
                                float frame, CameraAnimationBuild* out) {
    CameraAnimationDefaultsWire wire;
    std::uint32_t count = 0;
    // The list holds its count at +4 and that many 32-bit record offsets from +8. A count with the
    // top bit set fails; a count of zero succeeds and yields the defaults alone.
    if (!ReadDefaults(memory, defaults, &wire) || !typed::ReadField(memory, record_list, 4, &count) ||
        static_cast<std::int32_t>(count) < 0 || !typed::AddressFits(record_list, 8, std::uint64_t{count} * 4)) {
        return false;
    }
    CameraAnimationBuild build;
    InitializeCameraAnimationSample(wire, &build.sample);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t offset = 0;
        std::array<std::uint8_t, kRecordSize> record{};
        if (!typed::ReadField(memory, record_list, 8 + 4 * i, &offset) ||
            !typed::AddressFits(record_list, offset, kRecordSize) || !memory.ReadBytes(record_list + offset, record)) {
            return false;
        }
        const std::uint32_t at = record_list + offset;
        const std::uint8_t type = record[4];
        std::array<CameraAnimationChannelSample, 3> channels{};
        for (std::uint32_t c = 0; c < CameraAnimationRecordChannelCount(type); ++c) {
            std::int16_t channelOffset = 0;
            // Channel offsets are 16-bit values from byte 8 of the record, so three of them end at
            // byte 14, the record size. Zero means no channel, and its sample stays
            // value-initialized.
            std::memcpy(&channelOffset, record.data() + 8 + 2 * c, 2);
            if (channelOffset == 0) {
                continue;
            }
            // The offset is signed and relative to the record, not to the list. The sum is kept in
            // 64 bits so that leaving the guest address space shows: a record at 0x100 with offset
            // -0x200 gives -0x100 and fails.
            const std::int64_t channel = std::int64_t{at} + channelOffset;
            if (channel <= 0 || channel > 0xFFFFFFFFll ||
                !SampleChannel(memory, static_cast<std::uint32_t>(channel), frame, &channels[c])) {
                return false;
            }
            build.channels += channels[c].valid;
        }
        ApplyCameraAnimationRecord(type, channels, &build.sample);
    }
    *out = build;
    return true;
}

namespace {

struct CameraField {
    std::uint32_t offset;
    std::uint32_t size;
};

// Must match the stores in WriteCameraAnimationSample: two vectors, two floats and one 16-bit
// angle. A field added there needs a row here.
constexpr CameraField kCameraFields[] = {{0x80, 12}, {0x8C, 12}, {0xD0, 4}, {0x144, 4}, {0x1A2, 2}};

}  // namespace

bool CanWriteCameraAnimationSample(const NativeA32Memory& memory, std::uint32_t camera) {
    for (const CameraField& field : kCameraFields) {
        if (!typed::FieldWritable(memory, camera, field.offset, field.size)) {
            return false;
        }
    }
    return true;
}

bool WriteCameraAnimationSample(NativeA32Memory& memory, std::uint32_t camera, const CameraAnimationSample& sample,
                                std::uint32_t& fpscr) {
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (!typed::WriteField(memory, camera, 0x80 + 4 * i, sample.position_a[i])) {
            return false;
        }
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (!typed::WriteField(memory, camera, 0x8C + 4 * i, sample.position_b[i])) {
            return false;
        }
    }
    if (!typed::WriteField(memory, camera, 0xD0, sample.scalar) ||
        !typed::WriteField(memory, camera, 0x144, sample.angle_a_degrees)) {
        return false;
    }
    // The low half of the result is the converted integer and the high half the exception flags.
    // Only the low 16 bits reach the camera, so 40000.0 is stored as 0x9C40.
    const std::uint64_t converted =
        wexor::recomp::a32::VfpBinary32ToSigned(std::bit_cast<std::uint32_t>(sample.angle_b_units), fpscr);
    if (!typed::WriteField(memory, camera, 0x1A2, static_cast<std::uint16_t>(converted))) {
        return false;
    }
    // Merged after the last store, so a failed write leaves the caller's FPSCR as it was.
    fpscr |= static_cast<std::uint32_t>(converted >> 32);
    return true;
}

}  // namespace WexorNativeGame
