#pragma once

// Ids of the PICA registers the draw-state decoder reads: the index into a draw packet's 768-entry
// register file. Texture units 0, 1 and 2 keep their registers at different ids, so those come as
// three-entry tables indexed by unit.

#include <array>
#include <cstdint>

namespace WexorNativeGame::WexorPicaRegister {

// Rasterizer.
inline constexpr std::uint16_t kCullMode = 0x040;
inline constexpr std::uint16_t kViewportHalfWidth = 0x041;
inline constexpr std::uint16_t kViewportHalfHeight = 0x043;
inline constexpr std::uint16_t kDepthRange = 0x04D;
inline constexpr std::uint16_t kDepthNearPlane = 0x04E;
// Vertex-shader outputs: how many there are, and the semantic codes of output maps O0..O6.
inline constexpr std::uint16_t kOutputMapTotal = 0x04F;
inline constexpr std::uint16_t kOutputMapFirst = 0x050;
inline constexpr std::uint16_t kOutputMapLast = 0x056;
inline constexpr std::uint16_t kScissorMode = 0x065;
inline constexpr std::uint16_t kScissorFirstCorner = 0x066;
inline constexpr std::uint16_t kScissorSecondCorner = 0x067;
inline constexpr std::uint16_t kViewportCorner = 0x068;
inline constexpr std::uint16_t kDepthFromZ = 0x06D;

// Texture units.
inline constexpr std::uint16_t kTextureUnitConfig = 0x080;
inline constexpr std::array<std::uint16_t, 3> kTextureSize = {0x082, 0x092, 0x09A};
inline constexpr std::array<std::uint16_t, 3> kTextureParameters = {0x083, 0x093, 0x09B};
inline constexpr std::array<std::uint16_t, 3> kTextureLod = {0x084, 0x094, 0x09C};
inline constexpr std::array<std::uint16_t, 3> kTextureAddress = {0x085, 0x095, 0x09D};
inline constexpr std::array<std::uint16_t, 3> kTextureFormat = {0x08E, 0x096, 0x09E};

// Shadow texture (bias and projection) and procedural texture (registers 0x0A8..0x0AD; 0x0AE and 0x0AF
// select and feed its tables).
inline constexpr std::uint16_t kShadowTexture = 0x08B;
inline constexpr std::uint16_t kLightingEnable = 0x08F;
inline constexpr std::uint16_t kProcTexFirst = 0x0A8;

// Texture combiner stages 0..5: the source, operand, combiner, constant colour and scale words lie at
// the stage's base + kTevSource .. kTevScale.
inline constexpr std::array<std::uint16_t, 6> kTevStageBase = {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8};
inline constexpr std::uint16_t kTevSource = 0;
inline constexpr std::uint16_t kTevOperand = 1;
inline constexpr std::uint16_t kTevCombiner = 2;
inline constexpr std::uint16_t kTevConstant = 3;
inline constexpr std::uint16_t kTevScale = 4;
inline constexpr std::uint16_t kFogControl = 0x0E0;  // fog mode, combiner-buffer updates
inline constexpr std::uint16_t kFogColor = 0x0E1;
inline constexpr std::uint16_t kTevBufferColor = 0x0FD;

// Output merger and framebuffer.
inline constexpr std::uint16_t kFragmentOperation = 0x100;
inline constexpr std::uint16_t kBlendFunction = 0x101;
inline constexpr std::uint16_t kLogicOperation = 0x102;
inline constexpr std::uint16_t kBlendConstant = 0x103;
inline constexpr std::uint16_t kAlphaTest = 0x104;
inline constexpr std::uint16_t kStencilTest = 0x105;
inline constexpr std::uint16_t kStencilOperations = 0x106;
inline constexpr std::uint16_t kDepthColorMask = 0x107;
inline constexpr std::uint16_t kColorWritesAllowed = 0x113;
inline constexpr std::uint16_t kDepthStencilWritesAllowed = 0x115;
inline constexpr std::uint16_t kDepthBufferFormat = 0x116;
inline constexpr std::uint16_t kColorBufferFormat = 0x117;
inline constexpr std::uint16_t kDepthBufferAddress = 0x11C;
inline constexpr std::uint16_t kColorBufferAddress = 0x11D;
inline constexpr std::uint16_t kFramebufferSize = 0x11E;

inline constexpr std::uint16_t kShadowBias = 0x130;

// Vertex input. Loader k keeps its three registers at kLoaderOffset + 3k, kLoaderComponentsLow + 3k and
// kLoaderComponentsHigh + 3k.
inline constexpr std::uint16_t kAttributeBase = 0x200;
inline constexpr std::uint16_t kAttributeFormatLow = 0x201;
inline constexpr std::uint16_t kAttributeFormatHigh = 0x202;
inline constexpr std::uint16_t kLoaderOffset = 0x203;
inline constexpr std::uint16_t kLoaderComponentsLow = 0x204;
inline constexpr std::uint16_t kLoaderComponentsHigh = 0x205;
inline constexpr std::uint16_t kLoaderStride = 3;
inline constexpr std::uint16_t kIndexArray = 0x227;
inline constexpr std::uint16_t kVertexCount = 0x228;
inline constexpr std::uint16_t kGeometryStageSelect = 0x229;
inline constexpr std::uint16_t kBaseVertex = 0x22A;
inline constexpr std::uint16_t kPrimitiveConfig = 0x25E;

// Vertex shader.
inline constexpr std::uint16_t kVertexShaderInputCount = 0x2B9;
inline constexpr std::uint16_t kVertexShaderEntry = 0x2BA;
inline constexpr std::uint16_t kVertexShaderInputMapLow = 0x2BB;
inline constexpr std::uint16_t kVertexShaderInputMapHigh = 0x2BC;
inline constexpr std::uint16_t kVertexShaderOutputMask = 0x2BD;

}  // namespace WexorNativeGame::WexorPicaRegister
