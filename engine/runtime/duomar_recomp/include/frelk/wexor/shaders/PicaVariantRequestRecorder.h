#pragma once
// Writes a variant request recording while the game runs: a session header when configured, then, the
// first time each request key is seen, the request's line, preceded by an effects record whenever the
// effects configuration in force has not been written yet.
//
// The key of a draw is its pipeline id, effects id, settings revision, the request's recorded fields and
// the source ids of its canonical and produced shaders, so a new revision or effects configuration makes
// every draw new again. Each request line is flushed at once: a recording that ends abruptly is complete
// up to its last whole line (the loader ignores a torn last line). Write failures are not reported; the
// stream stays failed and later lines are lost.
//
// EffectsId remembers the address of the effects object and the revision of its last call and, for the
// same pair, answers the same id without looking at the content: a caller that edits its effects in place
// passes a new revision with them, and never a temporary that may reuse an earlier object's address.
//
// No lock: Configure runs at the backend's start-up, Observe on the thread that submits its draws.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_set>

namespace Frelk::Wexor {

struct EffectsSettings;
struct GraphicsSettings;
struct PicaShaderPipelineRequest;
struct PicaShaderPipelineResult;

class PicaVariantRequestRecorder {
public:
    // Starts a new recording at the path, truncating what was there; on failure the recorder stays
    // closed and the error reads "cannot write variant requests to " and the path.
    bool Configure(const std::filesystem::path& path, std::string* error);
    // The id (1, 2, ... in order of first appearance) of the effects configuration, writing its record
    // when it is new.
    std::uint32_t EffectsId(const EffectsSettings& effects, const GraphicsSettings& graphics, std::uint64_t revision);
    // Records one resolved draw; does nothing while closed.
    void Observe(std::uint64_t pipeline_id, const PicaShaderPipelineRequest& request, const EffectsSettings& effects,
                 const GraphicsSettings& graphics, std::uint64_t revision, const PicaShaderPipelineResult& result);

private:
    std::ofstream out_;
    std::unordered_set<std::string> written_;
    std::map<std::string, std::uint32_t> effectsIds_;  // compact "graphics" text -> id
    const EffectsSettings* lastEffects_ = nullptr;
    std::uint64_t lastRevision_ = 0;
    std::uint32_t lastId_ = 0;
};

}  // namespace Frelk::Wexor
