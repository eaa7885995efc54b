/*
 * Builds the complete WAVE image in memory and then hands it to the atomic file writer. The input
 * checks come first because the encoder does its size arithmetic in 32 bits without checking it
 * again. The stage at which the writer stopped decides which exception the caller sees.
 */
#include "tools/diagnostics/StereoPcm16Wave.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace WexorNativeGame {

namespace {

// Shifts put the low byte first, so the result does not depend on the host's byte order.
void PutU16(std::vector<char>& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void PutU32(std::vector<char>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Copies exactly four characters, which is why the format tag carries a trailing space.
void PutTag(std::vector<char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

std::vector<char> EncodeWave(std::uint32_t sampleRate, std::span<const std::int16_t> samples) {
    constexpr std::uint16_t kChannels = 2;
    constexpr std::uint16_t kBytesPerSample = 2;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * kBytesPerSample);
    std::vector<char> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36. Two
    // samples give 4 data bytes, a size of 40 and a file of 48 bytes.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, kChannels);
    PutU32(out, sampleRate);
    // Bytes per second: a rate of 48000 gives 192000.
    PutU32(out, sampleRate * kChannels * kBytesPerSample);
    PutU16(out, kChannels * kBytesPerSample);
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (std::int16_t sample : samples) {
        PutU16(out, static_cast<std::uint16_t>(sample));
    }
    return out;
}

}  // namespace

void WriteStereoPcm16Wave(const std::filesystem::path& path, std::uint32_t sampleRate,
                          std::span<const std::int16_t> samples) {
    const std::string name = path.string();
    // Dividing the limit, instead of multiplying the count, avoids overflow in the check itself;
    // the 36 leaves room for the header bytes that the RIFF size includes.
    if (sampleRate == 0 || samples.size() > (std::numeric_limits<std::uint32_t>::max() - 36) / 2) {
        throw std::runtime_error("native PCM dump is too large or has no sample rate");
    }
    // A reader would take the stray sample for the left half of a frame that never ends.
    if (samples.size() % 2 != 0) {
        throw std::runtime_error("native PCM dump has half a stereo frame");
    }
    const std::vector<char> bytes = EncodeWave(sampleRate, samples);
    // A bare file name has no parent folder to create.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    // Through a temporary of this process's own unique name, created exclusively: a link or another
    // writer's file already at a fixed temporary name would otherwise receive the capture.
    const Vuri::AtomicWriteOutcome outcome =
        Vuri::WriteFileAtomically(path, std::string_view(bytes.data(), bytes.size()), Vuri::ProcessTemporaryName);
    // Write and sync failures throw here without the system's reason; the other failures leave the
    // switch and share the throw below, which includes it.
    switch (outcome.stage) {
        case Vuri::AtomicWriteStage::Done:
            return;
        case Vuri::AtomicWriteStage::Write:
        case Vuri::AtomicWriteStage::Sync:
            throw std::runtime_error("failed to write native PCM dump: " + name);
        case Vuri::AtomicWriteStage::Open:
        case Vuri::AtomicWriteStage::Resolve:
        case Vuri::AtomicWriteStage::Replace:
            break;
    }
    throw std::runtime_error("failed to create native PCM dump: " + name + ": " + outcome.error.message());
}

}  // namespace WexorNativeGame
