/*
 * Assembles the GLSL source of a three-stage antialiasing filter from string pieces held in this
 * program. Edge detection writes an edges image, the weight stage reads that image with two lookup
 * textures and writes blend weights, and the last stage mixes neighbouring colours by those
 * weights. BuildSmaa1xComputeShader joins a shared prelude with the library chunks, rewrites parts
 * of the joined text for compute use, and then appends the bindings and main function of the
 * requested stage. The pieces depend on each other by name: the prelude declares the samplers that
 * the rewritten macros use, and the shared start of main declares the `pixel` and `uv` that the
 * stage endings read.
 */
#include "frelk/wexor/passes/Smaa1xShader.h"

namespace Frelk::Wexor {
namespace {

// The macro layer: the library is written against these names so that its functions read the same in
// every shading language; the compute stages replace the sampling macros with separate-sampler forms.
constexpr std::string_view kMacroLayer = R"glsl(
#ifndef SMAA_RT_METRICS
#error "SMAA_RT_METRICS must be (1 / width, 1 / height, width, height)"
#endif
#if defined(SMAA_PRESET_HIGH)
#define SMAA_THRESHOLD 0.1
#define SMAA_MAX_SEARCH_STEPS 16
#define SMAA_MAX_SEARCH_STEPS_DIAG 8
#define SMAA_CORNER_ROUNDING 25
#endif
#ifndef SMAA_THRESHOLD
#define SMAA_THRESHOLD 0.1
#endif
#ifndef SMAA_MAX_SEARCH_STEPS
#define SMAA_MAX_SEARCH_STEPS 16
#endif
#define SMAA_LOCAL_CONTRAST_ADAPTATION_FACTOR 2.0
// Area lookup: 16-texel cells of orthogonal patterns, 80 rows per subsample-offset block.
#define SMAA_AREATEX_MAX_DISTANCE 16.0
#define SMAA_AREATEX_BLOCK_ROWS 80.0
#define SMAA_AREATEX_PIXEL_SIZE (1.0 / vec2(160.0, 560.0))
#define SMAA_SEARCHTEX_SIZE vec2(64.0, 16.0)
#if defined(SMAA_GLSL_4)
#define float2 vec2
#define float3 vec3
#define float4 vec4
#define int2 ivec2
#define bool2 bvec2
#define mad(a, b, c) ((a) * (b) + (c))
#define saturate(a) clamp(a, 0.0, 1.0)
#define lerp(a, b, t) mix(a, b, t)
#define SMAATexture2D(tex) sampler2D tex
#define SMAASampleLevelZero(tex, coord) textureLod(tex, coord, 0.0)
#define SMAASampleLevelZeroPoint(tex, coord) textureLod(tex, coord, 0.0)
#define SMAASampleLevelZeroOffset(tex, coord, offset) textureLodOffset(tex, coord, 0.0, offset)
#define SMAASample(tex, coord) texture(tex, coord)
#define SMAASamplePoint(tex, coord) texture(tex, coord)
#define SMAASampleOffset(tex, coord, offset) texture(tex, coord, offset)
#define SMAAGather(tex, coord) textureGather(tex, coord)
#endif
    float
    SMAALuma(float3 color) {
    return dot(color, float3(0.2126, 0.7152, 0.0722));
}
)glsl";

// Edge detection on luma: an edge to the left or top where the luma step passes the threshold and is not
// much weaker than the strongest step around it (local contrast adaptation).
constexpr std::string_view kEdgeDetection = R"glsl(
#if defined(SMAA_INCLUDE_VS)
void SMAAEdgeDetectionVS(float2 texcoord, out float4 offset[3]) {
    offset[0] = mad(SMAA_RT_METRICS.xyxy, float4(-1.0, 0.0, 0.0, -1.0), texcoord.xyxy);
    offset[1] = mad(SMAA_RT_METRICS.xyxy, float4(1.0, 0.0, 0.0, 1.0), texcoord.xyxy);
    offset[2] = mad(SMAA_RT_METRICS.xyxy, float4(-2.0, 0.0, 0.0, -2.0), texcoord.xyxy);
}
#endif
#if defined(SMAA_INCLUDE_PS)
float2 SMAALumaEdgeDetectionPS(float2 texcoord, float4 offset[3], SMAATexture2D(colorTex)) {
    float luma = SMAALuma(SMAASamplePoint(colorTex, texcoord).rgb);
    float lumaLeft = SMAALuma(SMAASamplePoint(colorTex, offset[0].xy).rgb);
    float lumaTop = SMAALuma(SMAASamplePoint(colorTex, offset[0].zw).rgb);
    float2 delta = abs(luma - float2(lumaLeft, lumaTop));
    float2 edges = step(float2(SMAA_THRESHOLD, SMAA_THRESHOLD), delta);
    if (dot(edges, float2(1.0, 1.0)) == 0.0)
        discard;
    float lumaRight = SMAALuma(SMAASamplePoint(colorTex, offset[1].xy).rgb);
    float lumaBottom = SMAALuma(SMAASamplePoint(colorTex, offset[1].zw).rgb);
    float2 maxDelta = max(delta, abs(luma - float2(lumaRight, lumaBottom)));
    float lumaLeftLeft = SMAALuma(SMAASamplePoint(colorTex, offset[2].xy).rgb);
    float lumaTopTop = SMAALuma(SMAASamplePoint(colorTex, offset[2].zw).rgb);
    maxDelta = max(maxDelta, abs(float2(lumaLeft, lumaTop) - float2(lumaLeftLeft, lumaTopTop)));
    float finalDelta = max(maxDelta.x, maxDelta.y);
    edges *= step(float2(finalDelta, finalDelta), SMAA_LOCAL_CONTRAST_ADAPTATION_FACTOR * delta);
    return edges;
}
#endif
)glsl";

// Line searches over the edges image, two pixels per bilinear fetch (the near pixel weighs 3/4, the far
// one 1/4); the search lookup turns the last fetch into the pixels overshot past the line's end. Lines of
// top edges (green) are searched along rows with left edges (red) as their ends, lines of left edges along
// columns with top edges as their ends.
constexpr std::string_view kSearches = R"glsl(
#if defined(SMAA_INCLUDE_PS)
float SMAASearchOvershoot(SMAATexture2D(searchTex), float lineValue, float crossValue, float direction) {
    float2 texel = float2(direction * 32.0 + round(4.0 * lineValue), round(4.0 * crossValue)) + 0.5;
    return round(SMAASampleLevelZeroPoint(searchTex, texel / SMAA_SEARCHTEX_SIZE).r * 255.0);
}
bool SMAALineContinues(float2 e) { return e.x > 0.875 && e.y < 0.125; }
float SMAASearchXLeft(SMAATexture2D(edgesTex), SMAATexture2D(searchTex), float2 pixel) {
    float x = pixel.x;
    float2 e = float2(0.0, 0.0);
    for (int i = 0; i < SMAA_MAX_SEARCH_STEPS; i++) {
        e = SMAASampleLevelZero(edgesTex, float2(x + 0.25, pixel.y + 0.5) * SMAA_RT_METRICS.xy).gr;
        if (!SMAALineContinues(e) || i == SMAA_MAX_SEARCH_STEPS - 1)
            break;
        x -= 2.0;
    }
    return x - 1.0 + SMAASearchOvershoot(searchTex, e.x, e.y, 0.0);
}
float SMAASearchXRight(SMAATexture2D(edgesTex), SMAATexture2D(searchTex), float2 pixel) {
    float x = pixel.x;
    float2 e = float2(0.0, 0.0);
    for (int i = 0; i < SMAA_MAX_SEARCH_STEPS; i++) {
        e.x = SMAASampleLevelZero(edgesTex, float2(x + 0.75, pixel.y + 0.5) * SMAA_RT_METRICS.xy).g;
        e.y = SMAASampleLevelZero(edgesTex, float2(x + 1.75, pixel.y + 0.5) * SMAA_RT_METRICS.xy).r;
        if (!SMAALineContinues(e) || i == SMAA_MAX_SEARCH_STEPS - 1)
            break;
        x += 2.0;
    }
    return x + 1.0 - SMAASearchOvershoot(searchTex, e.x, e.y, 1.0);
}
float SMAASearchYUp(SMAATexture2D(edgesTex), SMAATexture2D(searchTex), float2 pixel) {
    float y = pixel.y;
    float2 e = float2(0.0, 0.0);
    for (int i = 0; i < SMAA_MAX_SEARCH_STEPS; i++) {
        e = SMAASampleLevelZero(edgesTex, float2(pixel.x + 0.5, y + 0.25) * SMAA_RT_METRICS.xy).rg;
        if (!SMAALineContinues(e) || i == SMAA_MAX_SEARCH_STEPS - 1)
            break;
        y -= 2.0;
    }
    return y - 1.0 + SMAASearchOvershoot(searchTex, e.x, e.y, 0.0);
}
float SMAASearchYDown(SMAATexture2D(edgesTex), SMAATexture2D(searchTex), float2 pixel) {
    float y = pixel.y;
    float2 e = float2(0.0, 0.0);
    for (int i = 0; i < SMAA_MAX_SEARCH_STEPS; i++) {
        e.x = SMAASampleLevelZero(edgesTex, float2(pixel.x + 0.5, y + 0.75) * SMAA_RT_METRICS.xy).r;
        e.y = SMAASampleLevelZero(edgesTex, float2(pixel.x + 0.5, y + 1.75) * SMAA_RT_METRICS.xy).g;
        if (!SMAALineContinues(e) || i == SMAA_MAX_SEARCH_STEPS - 1)
            break;
        y += 2.0;
    }
    return y + 1.0 - SMAASearchOvershoot(searchTex, e.x, e.y, 1.0);
}
#endif
)glsl";

// Blending weights: each line's ends give the crossing-edge codes (3 for a crossing edge on the positive
// side, above or left, 1 below or right), its distances to the pixel index the area lookup. Red and green
// hold the top edge's weights (this pixel from above, the pixel above from this one), blue and alpha the
// left edge's.
constexpr std::string_view kBlendingWeights = R"glsl(
#if defined(SMAA_INCLUDE_VS)
void SMAABlendingWeightCalculationVS(float2 texcoord, out float2 pixcoord, out float4 offset[3]) {
    pixcoord = texcoord * SMAA_RT_METRICS.zw;
    offset[0] = mad(SMAA_RT_METRICS.xyxy, float4(-0.25, -0.125, 1.25, -0.125), texcoord.xyxy);
    offset[1] = mad(SMAA_RT_METRICS.xyxy, float4(-0.125, -0.25, -0.125, 1.25), texcoord.xyxy);
    offset[2] = mad(SMAA_RT_METRICS.xxyy, float4(-2.0, 2.0, -2.0, 2.0) * float(SMAA_MAX_SEARCH_STEPS),
                    float4(offset[0].xz, offset[1].yw));
}
#endif
#if defined(SMAA_INCLUDE_PS)
float2 SMAAArea(SMAATexture2D(areaTex), float2 dist, float2 codes, float offsetBlock) {
    float2 texel = mad(float2(SMAA_AREATEX_MAX_DISTANCE, SMAA_AREATEX_MAX_DISTANCE), codes,
                       min(dist, float2(SMAA_AREATEX_MAX_DISTANCE - 1.0, SMAA_AREATEX_MAX_DISTANCE - 1.0)));
    texel += float2(0.5, 0.5 + offsetBlock * SMAA_AREATEX_BLOCK_ROWS);
    return SMAASampleLevelZeroPoint(areaTex, texel * SMAA_AREATEX_PIXEL_SIZE).rg;
}
float SMAAEdgeAt(SMAATexture2D(edgesTex), float2 pixel, int channel) {
    float2 e = SMAASamplePoint(edgesTex, (pixel + 0.5) * SMAA_RT_METRICS.xy).rg;
    return channel == 0 ? e.r : e.g;
}
float4 SMAABlendingWeightCalculationPS(float2 texcoord, float2 pixcoord, float4 offset[3],
                                       SMAATexture2D(edgesTex), SMAATexture2D(areaTex),
                                       SMAATexture2D(searchTex), float4 subsampleIndices) {
    float4 weights = float4(0.0, 0.0, 0.0, 0.0);
    float2 pixel = floor(pixcoord);
    float2 e = SMAASamplePoint(edgesTex, texcoord).rg;
    if (e.g > 0.0) {
        float left = SMAASearchXLeft(edgesTex, searchTex, pixel);
        float right = SMAASearchXRight(edgesTex, searchTex, pixel);
        float2 codes;
        codes.x = 3.0 * SMAAEdgeAt(edgesTex, float2(left, pixel.y - 1.0), 0) +
                  SMAAEdgeAt(edgesTex, float2(left, pixel.y), 0);
        codes.y = 3.0 * SMAAEdgeAt(edgesTex, float2(right + 1.0, pixel.y - 1.0), 0) +
                  SMAAEdgeAt(edgesTex, float2(right + 1.0, pixel.y), 0);
        float2 area = SMAAArea(areaTex, float2(pixel.x - left, right - pixel.x), codes, subsampleIndices.y);
        weights.rg = area.gr;
    }
    if (e.r > 0.0) {
        float top = SMAASearchYUp(edgesTex, searchTex, pixel);
        float bottom = SMAASearchYDown(edgesTex, searchTex, pixel);
        float2 codes;
        codes.x = 3.0 * SMAAEdgeAt(edgesTex, float2(pixel.x - 1.0, top), 1) +
                  SMAAEdgeAt(edgesTex, float2(pixel.x, top), 1);
        codes.y = 3.0 * SMAAEdgeAt(edgesTex, float2(pixel.x - 1.0, bottom + 1.0), 1) +
                  SMAAEdgeAt(edgesTex, float2(pixel.x, bottom + 1.0), 1);
        float2 area = SMAAArea(areaTex, float2(pixel.y - top, bottom - pixel.y), codes, subsampleIndices.x);
        weights.ba = area.gr;
    }
    return weights;
}
#endif
)glsl";

// Neighbourhood blending: a pixel mixes with its neighbours along the axis whose edges weigh more; a pixel
// without weights keeps its colour exactly.
constexpr std::string_view kNeighborhoodBlending = R"glsl(
#if defined(SMAA_INCLUDE_VS)
void SMAANeighborhoodBlendingVS(float2 texcoord, out float4 offset) {
    offset = mad(SMAA_RT_METRICS.xyxy, float4(1.0, 0.0, 0.0, 1.0), texcoord.xyxy);
}
#endif
#if defined(SMAA_INCLUDE_PS)
float4 SMAANeighborhoodBlendingPS(float2 texcoord, float4 offset, SMAATexture2D(colorTex),
                                  SMAATexture2D(blendTex)) {
    float4 own = SMAASamplePoint(blendTex, texcoord);
    // Top, bottom, left, right: what this pixel takes from each neighbour.
    float4 a = float4(own.r, SMAASamplePoint(blendTex, offset.zw).g, own.b, SMAASamplePoint(blendTex, offset.xy).a);
    float4 color = SMAASamplePoint(colorTex, texcoord);
    if (dot(a, float4(1.0, 1.0, 1.0, 1.0)) < 1e-5)
        return color;
    float2 step1;
    float2 step2;
    float2 weight;
    if (a.z + a.w > a.x + a.y) {
        step1 = float2(-SMAA_RT_METRICS.x, 0.0);
        step2 = float2(SMAA_RT_METRICS.x, 0.0);
        weight = a.zw;
    } else {
        step1 = float2(0.0, -SMAA_RT_METRICS.y);
        step2 = float2(0.0, SMAA_RT_METRICS.y);
        weight = a.xy;
    }
    weight *= 1.0 / max(1.0, weight.x + weight.y);
    float4 first = SMAASamplePoint(colorTex, texcoord + step1);
    float4 second = SMAASamplePoint(colorTex, texcoord + step2);
    return color * (1.0 - weight.x - weight.y) + first * weight.x + second * weight.y;
}
#endif
)glsl";

// Holds what has to stand before the library chunks. The macro layer stops with #error unless
// SMAA_RT_METRICS is defined, and the SMAA_GLSL_4 and preset macros select its branches, so
// defining them later would have no effect. For a 1920 by 1080 target the metrics are (1/1920,
// 1/1080, 1920, 1080). Both INCLUDE macros are set because a compute main calls the VS function
// and the PS function of its stage itself. The push block is 16 bytes, extent at offset 0 and
// inverse_extent at offset 8, and the caller's data must match it.
constexpr std::string_view kPrelude = R"glsl(#version 450
layout(push_constant) uniform SmaaState {
    uvec2 extent;
    vec2 inverse_extent;
} smaa_state;
layout(set = 0, binding = 4) uniform sampler smaa_linear_sampler;
layout(set = 0, binding = 5) uniform sampler smaa_point_sampler;
#define SMAA_GLSL_4 1
#define SMAA_PRESET_HIGH 1
#define SMAA_RT_METRICS vec4(smaa_state.inverse_extent, vec2(smaa_state.extent))
#define SMAA_INCLUDE_VS 1
#define SMAA_INCLUDE_PS 1
)glsl";

// A dispatch works in groups of 8 by 8 pixels, so its group counts have to be rounded up: a width
// of 1366 needs 171 groups, which cover 1368 columns. The bounds test at the start of main drops
// the two extra columns.
constexpr std::string_view kBodyHead = R"glsl(
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
)glsl";

// Opens main and leaves it open; the stage ending that follows supplies the statements and the
// closing brace. Invocations beyond the extent return before any fetch or store. The half-pixel
// shift puts uv on the texel centre, so pixel 0 of a 4-pixel row gets 0.125. The point fetches and
// the whole-pixel neighbour offsets of the library rely on this, since a coordinate on a texel
// border could pick either side.
constexpr std::string_view kInvocation = R"glsl(
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, smaa_state.extent)))
        return;
    vec2 uv = (vec2(pixel) + 0.5) * smaa_state.inverse_extent;
)glsl";

// Binding 0 is the input colour and binding 3 the storage image that receives the result, as in
// the other two stages. An rgba8 target is enough here because an edge value is either 0 or 1, and
// both are stored exactly. The line searches of the next stage depend on these exact values, since
// they recover neighbouring edges from the fractions of a bilinear fetch.
constexpr std::string_view kEdgesBody = R"glsl(
layout(set = 0, binding = 0) uniform texture2D smaa_color;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D smaa_edges;
)glsl";
// The text starts on the line of the opening quote because it continues the body of main. The VS
// function is called per pixel; its offsets are linear in the coordinate, so this gives the values
// that interpolation between vertices would give. Pixels without an edge are stored too, as zeros,
// so results of an earlier frame do not stay in the image. The left edge goes to red and the top
// edge to green, the channels that the searches expect.
constexpr std::string_view kEdgesMain = R"glsl(    vec4 offset[3];
    SMAAEdgeDetectionVS(uv, offset);
    vec2 edges = SMAALumaEdgeDetectionPS(uv, offset, smaa_color);
    imageStore(smaa_edges, ivec2(pixel), vec4(edges, 0.0, 1.0));
}
)glsl";

// The edges come from the previous stage, so its writes must be visible to sampled reads before
// this one runs. The area and search textures must have the sizes written into the macro layer,
// 160 by 560 and 64 by 16 texels, because texel positions are divided by these constants and not
// by the real texture size. The rgba8 output rounds weights to steps of 1/255.
constexpr std::string_view kWeightsBody = R"glsl(
layout(set = 0, binding = 0) uniform texture2D smaa_edges;
layout(set = 0, binding = 1) uniform texture2D smaa_area;
layout(set = 0, binding = 2) uniform texture2D smaa_search;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D smaa_weights;
)glsl";
// The zero subsample indices select the first 80-row block of the area texture. Multiplying uv by
// the extent gives pixel centres, so pixel 5 arrives as 5.5 and floor returns 5. If its top edge
// belongs to a line from pixel 3 to pixel 9, the distances are 2 and 4, and the area texel is 16
// times the crossing code plus the distance on each axis. Codes reach 4 and distances are capped
// at 15, so the largest index is 4 * 16 + 15 = 79, the last row of the block.
constexpr std::string_view kWeightsMain = R"glsl(    vec2 pixcoord;
    vec4 offset[3];
    SMAABlendingWeightCalculationVS(uv, pixcoord, offset);
    vec4 weights = SMAABlendingWeightCalculationPS(uv, pixcoord, offset, smaa_edges, smaa_area, smaa_search,
                                                   vec4(0.0));
    imageStore(smaa_weights, ivec2(pixel), weights);
}
)glsl";

// The weights at binding 1 must be the finished output of the weight stage for the same colour
// image. The output is rgba16f and not rgba8, so colours above 1 pass through without being cut
// off.
constexpr std::string_view kNeighborhoodBody = R"glsl(
layout(set = 0, binding = 0) uniform texture2D smaa_color;
layout(set = 0, binding = 1) uniform texture2D smaa_weights;
layout(set = 0, binding = 3, rgba16f) uniform writeonly image2D smaa_output;
)glsl";
// The offset points at the right and lower neighbours, whose alpha and green weights tell what
// this pixel takes from them; the weights for its upper and left neighbours are in its own texel.
// With 0.25 from above and nothing else, the result is 0.75 of its own colour plus 0.25 of the
// pixel above. Weights that add up to more than 1 are scaled down first: 0.8 and 0.7 become about
// 0.53 and 0.47, which leaves nothing of the pixel itself.
constexpr std::string_view kNeighborhoodMain = R"glsl(    vec4 offset;
    SMAANeighborhoodBlendingVS(uv, offset);
    vec4 color = SMAANeighborhoodBlendingPS(uv, offset, smaa_color, smaa_weights);
    imageStore(smaa_output, ivec2(pixel), color);
}
)glsl";

// Changes `text` in place, from left to right, and leaves it as it was when `from` does not occur.
// `from` must not be empty, because an empty string is found at any position and the loop would
// not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Searching goes on behind the inserted text, so a replacement that contains the searched
        // words is not matched again.
        at += to.size();
    }
}

}  // namespace

// The order matters: GLSL needs macros and functions to be declared before their use. The first
// chunk defines the types, sampling macros and SMAALuma that later chunks call, and the weight
// functions call the searches of the chunk before them. The text here is the form before the edits
// below are applied.
const std::array<std::string_view, 5> kOfficialSmaaShaderSourceChunks = {
    kMacroLayer, kEdgeDetection, kSearches, kBlendingWeights, kNeighborhoodBlending,
};

// Each `from` must match the chunk text character for character. An edit that finds nothing is
// passed over silently, so a changed macro line in the chunks needs the same change here. The
// sampling edits join a separate texture with one of the two prelude samplers at the point of use,
// and take bilinear or nearest filtering from the macro's name. Plain texture() calls become
// textureLod with level 0, because a compute shader has no implicit derivatives to choose a level
// from.
const std::array<SmaaSourceEdit, 9> kSmaaSourceEdits = {{
    // A compute shader cannot discard; the edge function then returns no edge, which is stored.
    {"discard;", "return float2(0.0, 0.0);"},
    {"#define SMAATexture2D(tex) sampler2D tex", "#define SMAATexture2D(tex) texture2D tex"},
    {"#define SMAASampleLevelZero(tex, coord) textureLod(tex, coord, 0.0)",
     "#define SMAASampleLevelZero(tex, coord) textureLod(sampler2D(tex, smaa_linear_sampler), coord, 0.0)"},
    {"#define SMAASampleLevelZeroPoint(tex, coord) textureLod(tex, coord, 0.0)",
     "#define SMAASampleLevelZeroPoint(tex, coord) textureLod(sampler2D(tex, smaa_point_sampler), coord, 0.0)"},
    {"#define SMAASampleLevelZeroOffset(tex, coord, offset) textureLodOffset(tex, coord, 0.0, offset)",
     "#define SMAASampleLevelZeroOffset(tex, coord, offset) textureLodOffset(sampler2D(tex, smaa_linear_sampler), "
     "coord, 0.0, offset)"},
    {"#define SMAASample(tex, coord) texture(tex, coord)",
     "#define SMAASample(tex, coord) textureLod(sampler2D(tex, smaa_linear_sampler), coord, 0.0)"},
    {"#define SMAASamplePoint(tex, coord) texture(tex, coord)",
     "#define SMAASamplePoint(tex, coord) textureLod(sampler2D(tex, smaa_point_sampler), coord, 0.0)"},
    {"#define SMAASampleOffset(tex, coord, offset) texture(tex, coord, offset)",
     "#define SMAASampleOffset(tex, coord, offset) textureLodOffset(sampler2D(tex, smaa_linear_sampler), coord, "
     "0.0, offset)"},
    {"#define SMAAGather(tex, coord) textureGather(tex, coord)",
     "#define SMAAGather(tex, coord) textureGather(sampler2D(tex, smaa_linear_sampler), coord)"},
}};

// Maps a stage to the constant that names its shader.
const char* Smaa1xShaderName(Smaa1xStage stage) {
    switch (stage) {
        case Smaa1xStage::EdgeDetection:
            return kSmaaEdgesShaderName;
        case Smaa1xStage::BlendingWeights:
            return kSmaaBlendWeightsShaderName;
        case Smaa1xStage::NeighborhoodBlending:
            return kSmaaNeighborhoodShaderName;
    }
    // Reached only by a value outside the three cases, for example one cast from an integer, so a
    // caller that passes such values has to handle null.
    return nullptr;
}

// Returns the complete source for one stage as a new string. The switch chooses the two
// stage-specific parts, and everything else is common to the three stages.
std::string BuildSmaa1xComputeShader(Smaa1xStage stage) {
    std::string_view body;
    std::string_view entry;
    switch (stage) {
        case Smaa1xStage::EdgeDetection:
            body = kEdgesBody;
            entry = kEdgesMain;
            break;
        case Smaa1xStage::BlendingWeights:
            body = kWeightsBody;
            entry = kWeightsMain;
            break;
        case Smaa1xStage::NeighborhoodBlending:
            body = kNeighborhoodBody;
            entry = kNeighborhoodMain;
            break;
        default:
            // An unknown stage gives an empty string, and no partial shader is built.
            return {};
    }
    // The prelude goes first because #version may be preceded only by white space and comments.
    std::string text(kPrelude);
    // A stage receives the whole library, including functions it does not call. These can stay
    // because they take their textures as parameters and name no stage binding.
    for (const std::string_view chunk : kOfficialSmaaShaderSourceChunks) {
        text += chunk;
    }
    // The edits run before the stage parts are appended, so they touch only the prelude and the
    // library. The stage parts already declare separate textures and are written in their final
    // form.
    for (const SmaaSourceEdit& edit : kSmaaSourceEdits) {
        ReplaceAll(text, edit.from, edit.to);
    }
    text += kBodyHead;
    text += body;
    // This part and the next form a single main function, so nothing may be appended between them.
    text += kInvocation;
    text += entry;
    return text;
}

}  // namespace Frelk::Wexor
