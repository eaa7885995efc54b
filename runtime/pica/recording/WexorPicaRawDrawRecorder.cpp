/*
 * Writes the session header, then for each new pipeline id one draw line with any resource lines
 * it is first to need ahead of it. Configure starts a file and forgets the previous session;
 * Observe encodes a draw, and the encoder calls back into Resource, which writes unseen data at
 * once and returns its id.
 */
#include "runtime/pica/recording/WexorPicaRawDrawRecorder.h"

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

namespace {

// The standard FNV-1a 64 of every byte, 0 included.
std::uint64_t Fnv1a64(std::string_view data) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : data) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper hash bits
        // where char is signed.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

bool WexorPicaRawDrawRecorder::Configure(const std::filesystem::path& path, bool parametric_tev, bool uber_fragments,
                                         std::string* error) {
    if (output_.is_open()) {
        output_.close();
    }
    output_.clear();
    // Both containers describe one file: a resource id kept from the last session would refer to a
    // line the new file does not have.
    recorded_pipelines_.clear();
    resources_.clear();
    output_.open(path, std::ios::binary | std::ios::trunc);
    if (!output_) {
        output_.close();
        if (error) {
            *error = "cannot write raw draw records to " + path.native();
        }
        return false;
    }
    const nlohmann::json header = {{"format", kWexorPicaRawDrawRecordFormat},
                                   {"parametric_tev", parametric_tev},
                                   {"record", "session"},
                                   {"uber_fragments", uber_fragments}};
    output_ << header.dump() << '\n';
    output_.flush();
    return true;
}

void WexorPicaRawDrawRecorder::Observe(std::uint64_t pipeline_id, const WexorPicaDrawPacket& packet,
                                       const WexorPicaRawDrawWitness& witness) {
    // The open check comes first, so an id seen while no file is open is not marked as recorded.
    if (!output_.is_open() || !recorded_pipelines_.insert(pipeline_id).second) {
        return;
    }
    const WexorPicaRawDraw draw{pipeline_id, packet, witness};
    const nlohmann::json record = EncodeWexorPicaRawDraw(
        draw, [this](std::string_view kind, std::string data) { return Resource(kind, std::move(data)); });
    output_ << record.dump() << '\n';
    output_.flush();
}

std::string WexorPicaRawDrawRecorder::Resource(std::string_view kind, std::string data) {
    const std::string base = std::string(kind) + ":" + WexorPicaRawDrawCodec::FormatHex64(Fnv1a64(data));
    std::string id = base;
    // Three different texts with one hash get base, base-1 and base-2; seeing the third again
    // walks the same chain and returns base-2.
    for (std::uint64_t n = 1;; ++n) {
        const auto found = resources_.find(id);
        if (found == resources_.end()) {
            break;
        }
        if (found->second == data) {
            return id;
        }
        id = base + "-" + std::to_string(n);
    }
    const nlohmann::json record = {{"data", data}, {"id", id}, {"record", "resource"}};
    if (output_.is_open()) {
        output_ << record.dump() << '\n';
    }
    resources_.emplace(id, std::move(data));
    return id;
}

}  // namespace WexorNativeGame
