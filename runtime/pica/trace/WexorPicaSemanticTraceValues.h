#pragma once

// Value encoders shared by the semantic trace's record builders (not for other layers): 32-bit floats
// widened with non-finite values as null, canonical ids, and the objects that both the draw and the
// shader-source events carry.

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace Frelk::RendererDuomar {
struct PicaVertexShaderHookLayout;
}

namespace WexorNativeGame {

struct WexorPicaVulkanDrawPlan;

nlohmann::json TraceFloat(float value);
nlohmann::json TraceFloat3(const std::array<float, 3>& values);
nlohmann::json TraceId(std::uint64_t id);

// The id of a generated source text: the canonical hash of its bytes.
std::uint64_t TraceSourceId(const std::string& text);

// The plan's vertex shader hook layout, or null when the plan holds none.
const Frelk::RendererDuomar::PicaVertexShaderHookLayout* TraceHookLayout(const WexorPicaVulkanDrawPlan& plan);

// The "vertex_program_state" object of a draw; `boolean_mask` has bit n set when boolean uniform n is true.
nlohmann::json VertexProgramStateJson(const Frelk::RendererDuomar::PicaVertexShaderHookLayout& layout,
                                      std::uint32_t boolean_mask);

}  // namespace WexorNativeGame
