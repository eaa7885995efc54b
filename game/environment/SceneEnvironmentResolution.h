#pragma once

// Turns the profile in effect into the record the renderer reads: authored angles become unit vectors and
// radians, only visible placed lights are kept (at most sixteen), each with world axes, premultiplied
// colour, reach, extents, beam cosines and a stable identity. The explanation document and the light gizmo
// call the same functions, so what they show matches what the renderer receives bit for bit: degrees
// become radians by 0.017453292 and sines and cosines are taken in single precision.
//
// All functions are pure and may run on any thread.

#include <array>
#include <cstdint>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

// pi / 180 rounded to single precision.
inline constexpr float kSceneEnvironmentRadiansPerDegree = 0.017453292f;

float SceneEnvironmentRadians(float degrees);

// The unit direction of azimuth and elevation in degrees: (sin az cos el, sin el, cos az cos el).
std::array<float, 3> SceneEnvironmentDirection(float azimuthDegrees, float elevationDegrees);

// Bits 63..48 0xD1A0 by day or 0xD1A1 at night, 47..32 the scene id, 31..0 the light's id.
std::uint64_t PlacedLightIdentity(std::uint16_t sceneId, bool night, std::uint32_t id);

// The scene id, plus 0x10000 at night, plus 1: never 0, which is the record that carries no scene.
std::uint64_t SceneEnvironmentScopeIdentity(std::uint16_t sceneId, bool night);

Frelk::RendererDuomar::PicaPlacedLight ResolvePlacedLight(const PlacedLight& light, std::uint64_t identity);

// The record for the profile; `revision` stays 0 (the runtime sets it when publishing), and slots beyond
// the count keep their defaults so that equal profiles give equal records. The record is the same whether
// the profile is enabled or not; the flag travels with it.
Frelk::RendererDuomar::PicaEnvironmentLighting ResolveSceneEnvironment(const SceneEnvironmentProfile& profile,
                                                                       std::uint16_t sceneId, bool night);

}  // namespace WexorNativeGame
