#pragma once

// A lighting probe that logs every call it receives and answers with bindings set by the test.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/pica/composition/WexorPicaLightingProbe.h"

namespace wexor::test {

class RecordingLightingProbe final : public WexorNativeGame::WexorPicaLightingProbe {
public:
    struct Call {
        std::string operation;       // "observe", "scene_lights", "renderer", "world_to_view", "reset"
        std::uint32_t argument = 0;  // pc, play state or render object

        bool operator==(const Call&) const = default;
    };

    mutable std::vector<Call> calls;
    std::map<std::uint32_t, Frelk::RendererDuomar::PicaNativeLightBinding> bindings;  // by render object
    std::optional<std::array<float, 16>> world_to_view;

    void ObserveBlockEntry(std::uint32_t pc, const wexor::recomp::a32::GuestState&,
                           wexor::recomp::a32::MemoryBus&) override {
        calls.push_back({"observe", pc});
    }
    void CaptureSceneLights(std::uint32_t play_state, wexor::recomp::a32::MemoryBus&) override {
        calls.push_back({"scene_lights", play_state});
    }
    Frelk::RendererDuomar::PicaNativeLightBinding CaptureRenderer(std::uint32_t render_object,
                                                                  wexor::recomp::a32::MemoryBus&) const override {
        calls.push_back({"renderer", render_object});
        const auto found = bindings.find(render_object);
        return found != bindings.end() ? found->second : Frelk::RendererDuomar::PicaNativeLightBinding{};
    }
    std::optional<std::array<float, 16>> CaptureWorldToView(wexor::recomp::a32::MemoryBus&) override {
        calls.push_back({"world_to_view", 0});
        return world_to_view;
    }
    void Reset() override { calls.push_back({"reset", 0}); }

    // The calls other than the per-entry observation, which every step makes.
    std::vector<Call> Captures() const {
        std::vector<Call> out;
        for (const auto& call : calls) {
            if (call.operation != "observe") out.push_back(call);
        }
        return out;
    }
};

}  // namespace wexor::test
