#pragma once
// The game's own lighting and fog of one draw, decoded from the two uniform blocks every draw carries
// (the draw view's vertex and fragment uniform bytes) and its fragment feature view, in renderer terms for
// the effect passes that relight, shadow and fog the scene.
//
// Every decoder here is total: a short block, a non-finite value or a feature view that contradicts
// itself gives the default state with its present flags clear, never an exception. The blocks are read in
// place (little-endian floats; vertex float register r at byte 80 + 16 r); the fog table is hashed rather
// than kept.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaFragmentLightingLayout.h"

namespace Frelk::Wexor {

// The first float register of each of the game's three vertex lights: direction, then colour, then a
// second colour in the two registers after it.
inline constexpr std::array<std::uint8_t, 3> kLightDirectionSlots = {80, 83, 86};

// Entries of the fog table: 128 (value, difference) pairs.
inline constexpr std::uint16_t kPicaNativeFogLutEntries = 128;

struct PicaNativeVertexLight {
    std::array<float, 3> direction{};  // toward the light: the register's direction negated and normalised
    std::array<float, 3> color{};
    std::array<float, 3> secondColor{};
    bool present = false;
};

// One fragment light, by hardware light number.
struct PicaNativeFragmentLight {
    std::array<float, 3> specular0{};
    std::array<float, 3> specular1{};
    std::array<float, 3> diffuse{};
    std::array<float, 3> ambient{};
    std::array<float, 3> position{};
    std::array<float, 3> spotDirection{};
    std::array<float, 2> distanceAttenuation{};  // bias, scale
    bool decoded = false;
    bool present = false;
};

struct PicaNativeDepthState {
    float depthScale = 0.0f;
    float depthOffset = 1.0f;
    bool wBuffering = false;
    bool present = false;
};

struct PicaNativeLightingState {
    std::array<PicaNativeVertexLight, 3> vertexLights{};
    std::uint8_t vertexLightCount = 0;
    bool vertexLightingEnabled = false;  // boolean uniform 9
    bool vertexLightingPresent = false;
    RendererDuomar::PicaFragmentLightingLayout lightingLayout;
    std::array<PicaNativeFragmentLight, 8> fragmentLights{};
    std::array<float, 3> globalAmbient{};
    bool fragmentLightingEnabled = false;
    bool fragmentLightingPresent = false;
    PicaNativeDepthState depthState;
};

struct PicaNativeFogState {
    std::array<float, 3> color{};
    std::uint64_t tableHash = 0;  // HashPicaUniformBytes of the 1024 table bytes
    std::uint16_t entryCount = 0;
    std::uint8_t fogMode = 0;
    std::uint8_t fogEnabled = 0;       // the feature view's fog mode 5 flag
    std::uint8_t fogDepthFlipped = 0;  // the feature view's third fog byte
    bool present = false;
};

struct PicaNativeDrawEnvironment {
    PicaNativeLightingState lighting;
    PicaNativeFogState fog;
    bool lightingEnabled = false;  // the feature view's lighting flag
};

// 0 for no bytes; otherwise CityHash64 of them with 0 and 1 replaced by 1, so 0 means "no identity".
std::uint64_t HashPicaUniformBytes(std::span<const std::uint8_t> bytes);

PicaNativeDrawEnvironment DecodePicaNativeDrawEnvironment(std::span<const std::uint8_t> vertexUniformBytes,
                                                          std::span<const std::uint8_t> fragmentUniformBytes,
                                                          const RendererDuomar::PicaFragmentFeatureView& features);

// Fills the 128 (value, difference) pairs of the fog table when the fog state was decoded with its table
// and the block still holds a finite table; false otherwise, with `pairs` untouched.
bool DecodePicaNativeFogLut(std::span<const std::uint8_t> fragmentUniformBytes, const PicaNativeFogState& fog,
                            std::span<std::array<float, 2>> pairs);

}  // namespace Frelk::Wexor
