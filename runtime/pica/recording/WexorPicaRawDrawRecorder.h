#pragma once

// Writes a raw draw recording: a session header, then once per pipeline id the draw's line, preceded by
// the resource lines it is the first to use. Each draw line is flushed, so the file is complete up to the
// last draw; write errors after the file opened are not reported. Main thread only.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "runtime/pica/recording/WexorPicaRawDraw.h"

namespace WexorNativeGame {

class WexorPicaRawDrawRecorder {
public:
    // Starts a new session in a truncated file; false (recorder inactive) when it cannot be opened.
    bool Configure(const std::filesystem::path& path, bool parametric_tev, bool uber_fragments, std::string* error);
    // Records the draw unless its pipeline id was recorded in this session or no file is open.
    void Observe(std::uint64_t pipeline_id, const WexorPicaDrawPacket& packet, const WexorPicaRawDrawWitness& witness);
    // The resource's id, writing its line the first time the data is seen; ids of different data that
    // hash alike get "-1", "-2", ... suffixes.
    std::string Resource(std::string_view kind, std::string data);

    bool Active() const { return output_.is_open(); }

private:
    std::ofstream output_;
    std::unordered_set<std::uint64_t> recorded_pipelines_;
    std::unordered_map<std::string, std::string> resources_;
};

}  // namespace WexorNativeGame
