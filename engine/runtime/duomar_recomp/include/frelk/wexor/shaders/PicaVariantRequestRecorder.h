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
// EffectsId remembers the address of the effects object and the revision of its recent calls (the last
// kRecentEffects pairs) and, for a remembered pair, answers the same id without looking at the content: a
// caller that edits its effects in place passes a new revision with them, and never a temporary that may
// reuse an earlier object's address. Draws that alternate between a few effects objects so never encode
// the settings again.
//
// No lock: Configure runs at the backend's start-up, Observe on the thread that submits its draws.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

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

    static constexpr std::size_t kRecentEffects = 8;

private:
    struct RecentEffects {
        const EffectsSettings* effects = nullptr;
        std::uint64_t revision = 0;
        std::uint32_t id = 0;
    };

    std::ofstream out_;
    std::unordered_set<std::string> written_;
    std::map<std::string, std::uint32_t> effectsIds_;  // compact "graphics" text -> id
    std::vector<RecentEffects> recent_;                // most recent first, at most kRecentEffects
};

}  // namespace Frelk::Wexor
