#pragma once
// A variant request recording read back: the header's face-normal guide flag, the effects of every
// effects record by id (a later record of an id replaces an earlier one) and the request records in file
// order, each of which must name an effects id defined above it.
//
// The loader never throws. It refuses, with the path (and the line number where there is one) in its
// message, a file without a session header, a header of another format, a line before the header, a line
// that is not JSON unless it is the last, a record that does not decode, and a request of unknown
// effects; a line of any other "record" after the header is skipped. A torn last line, which a run that
// ended abruptly leaves, is ignored. The caller's session changes only on success.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/shaders/PicaVariantRequestRecord.h"

namespace Frelk::Wexor {

struct PicaVariantRequestSession {
    bool face_normal_guide = false;
    std::map<std::uint32_t, EffectsSettings> effects_by_id;
    std::vector<PicaVariantRequestRecord> requests;
};

bool LoadPicaVariantRequests(const std::filesystem::path& path, PicaVariantRequestSession& session, std::string* error);

}  // namespace Frelk::Wexor
