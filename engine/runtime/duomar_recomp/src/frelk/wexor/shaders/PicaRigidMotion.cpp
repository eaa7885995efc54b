// The rigid origin decoder, its tracker and the rigid motion guide variant.

#include "frelk/wexor/shaders/PicaRigidMotion.h"

#include <cmath>
#include <cstring>

namespace Frelk::Wexor {

namespace {

constexpr std::size_t kFloatUniformsOffset = 80;
// Rows 0 to 22 are needed, so the buffer must hold at least 80 + 23 * 16 = 448 bytes.
constexpr std::size_t kRigidUniformBytes = kFloatUniformsOffset + 23 * 16;  // f[0..22]
// Tested in the first 32-bit word of the uniform block.
constexpr std::uint32_t kSkinnedBit = 1u << 2;
constexpr float kMinimumW = 1e-7f;

using Row = std::array<float, 4>;

// Copies with memcpy because the byte span promises no float alignment. The caller has to check
// the size first: row 22 starts at 80 + 352 = 432 and ends at byte 448.
Row UniformRow(std::span<const std::byte> bytes, std::size_t index) {
    Row row;
    std::memcpy(row.data(), bytes.data() + kFloatUniformsOffset + index * 16, sizeof(row));
    return row;
}

float Dot(const Row& a, const Row& b) {
    const float xy = a[0] * b[0] + a[1] * b[1];
    return xy + a[2] * b[2] + a[3] * b[3];
}

bool Finite(const Row& row) {
    return std::isfinite(row[0]) && std::isfinite(row[1]) && std::isfinite(row[2]) && std::isfinite(row[3]);
}

// Goes in just before main. Output location 3 and input locations 7 and 8 must be free in the
// source shader, and the vertex stage has to supply the two clip positions at 7 and 8.
constexpr std::string_view kGuideDeclarations =
    "layout(location=3) out vec4 pica_rigid_motion_guide;\n"
    "layout(location=7) in vec4 wexor_current_clip;\n"
    "layout(location=8) in vec4 wexor_previous_clip;\n"
    "layout(push_constant) uniform WexorDrawState { vec4 rigid_motion; vec4 jitter; } wexor_draw;\n";

// With rigid_motion.a at or below 0.5 the draw's own xyz is written unchanged; above it, motion is
// worked out per pixel. A current clip x of 0 and a previous x of 0.2, both with w 1, give 0.6 -
// 0.5 = 0.1. Non-finite input, a tiny or negative w, or a previous position off the screen writes
// zero.
constexpr std::string_view kGuideWrite =
    "    vec4 wexor_motion = vec4(wexor_draw.rigid_motion.xyz, 0.0);\n"
    "    if (wexor_draw.rigid_motion.a > 0.5) {\n"
    "        wexor_motion = vec4(0.0);\n"
    "        bool wexor_clips_finite = !any(isnan(wexor_current_clip)) && !any(isinf(wexor_current_clip)) &&\n"
    "            !any(isnan(wexor_previous_clip)) && !any(isinf(wexor_previous_clip));\n"
    "        if (wexor_clips_finite && wexor_current_clip.w > 1.0e-7 && wexor_previous_clip.w > 1.0e-7) {\n"
    "            vec2 wexor_current_uv = wexor_current_clip.xy / wexor_current_clip.w * 0.5 + 0.5;\n"
    "            vec2 wexor_previous_uv = wexor_previous_clip.xy / wexor_previous_clip.w * 0.5 + 0.5;\n"
    "            vec2 wexor_uv_motion = wexor_previous_uv - wexor_current_uv;\n"
    "            if (!any(isnan(wexor_uv_motion)) && !any(isinf(wexor_uv_motion)) &&\n"
    "                all(greaterThanEqual(wexor_previous_uv, vec2(0.0))) &&\n"
    "                all(lessThanEqual(wexor_previous_uv, vec2(1.0))))\n"
    "                wexor_motion = vec4(wexor_uv_motion, 3.0, 0.0);\n"
    "        }\n"
    "    }\n"
    "    pica_rigid_motion_guide = wexor_motion;\n";

}  // namespace

// Carries the model's origin through view and projection on the CPU. The output argument is
// written only on success, so a caller's earlier value survives a false return.
bool DecodeCommonRigidOriginClip(std::span<const std::byte> uniform_bytes, bool flip_y, std::array<float, 4>& clip) {
    if (uniform_bytes.size() < kRigidUniformBytes) return false;
    std::uint32_t bits = 0;
    std::memcpy(&bits, uniform_bytes.data(), sizeof(bits));
    if ((bits & kSkinnedBit) != 0) return false;
    Row projection[4];
    Row view[3];
    Row model[3];
    for (std::size_t k = 0; k < 4; ++k)
        projection[k] = UniformRow(uniform_bytes, k);
    for (std::size_t k = 0; k < 3; ++k)
        view[k] = UniformRow(uniform_bytes, 4 + k);
    for (std::size_t k = 0; k < 3; ++k)
        model[k] = UniformRow(uniform_bytes, 20 + k);
    for (const Row* rows : {projection, view, model}) {
        // Only the projection has four stored rows; the view and model matrices have three, their
        // last row being taken as 0, 0, 0, 1.
        const std::size_t count = rows == projection ? 4 : 3;
        for (std::size_t k = 0; k < count; ++k) {
            if (!Finite(rows[k])) return false;
        }
    }
    // Multiplying the model matrix by the point (0, 0, 0, 1) leaves just its fourth column, so no
    // full product is needed.
    const Row origin = {model[0][3], model[1][3], model[2][3], 1.0f};
    const Row eye = {Dot(view[0], origin), Dot(view[1], origin), Dot(view[2], origin), 1.0f};
    const Row r = {Dot(projection[0], eye), Dot(projection[1], eye), Dot(projection[2], eye), Dot(projection[3], eye)};
    // Depth changes sign in every case, y only on request, and w is kept for the later divide.
    const Row result = {r[0], flip_y ? -r[1] : r[1], -r[2], r[3]};
    // The magnitude of w is tested, so a negative w passes here; Track accepts only a positive
    // one.
    if (!Finite(result) || !(std::fabs(r[3]) > kMinimumW)) return false;
    clip = result;
    return true;
}

// Compares the draw's screen position with the one stored under the same key and then stores the
// new one. A valid motion needs valid samples in two consecutive frames, so a first sighting, a
// skipped frame or a second call within one frame yields none.
PicaRigidMotionTracker::Motion PicaRigidMotionTracker::Track(std::uint64_t draw_key, std::uint64_t frame,
                                                             const std::array<float, 4>& clip,
                                                             const std::array<float, 2>& offset) {
    const bool sample_valid =
        std::isfinite(clip[0]) && std::isfinite(clip[1]) && std::isfinite(clip[3]) && clip[3] > kMinimumW;
    std::array<float, 2> position{};
    if (sample_valid) {
        // Maps clip space to the 0 to 1 range and adds the offset: x 0.5 with w 1 becomes 0.75.
        position = {offset[0] + (clip[0] / clip[3] * 0.5f + 0.5f), offset[1] + (clip[1] / clip[3] * 0.5f + 0.5f)};
    }
    Motion motion;
    const auto found = records_.find(draw_key);
    if (found != records_.end() && found->second.valid && sample_valid && frame == found->second.frame + 1) {
        // Previous minus current, the same direction as in the shader: moving from 0.75 to 0.70
        // gives 0.05. A step longer than the whole screen is marked invalid.
        motion.motion = {found->second.position[0] - position[0], found->second.position[1] - position[1]};
        motion.valid = std::fabs(motion.motion[0]) <= 1.0f && std::fabs(motion.motion[1]) <= 1.0f;
    }
    // Overwrites the record that found points to, so it must follow the comparison. An invalid
    // sample is stored too, which stops the next frame from measuring against an older position.
    records_[draw_key] = {frame, position, sample_valid};
    return motion;
}

void PicaRigidMotionTracker::Reset() {
    records_.clear();
}

// Track at frame N needs the record of N - 1, so pruning with N before that call would drop the
// history it compares with.
void PicaRigidMotionTracker::PruneBeforeFrame(std::uint64_t frame) {
    std::erase_if(records_, [frame](const auto& entry) { return entry.second.frame < frame; });
}

// Splices the declarations in front of main and the write in front of the last closing brace. If
// either place is missing, the result keeps the source key.
PicaRigidMotionShaderVariant BuildPicaRigidMotionShaderVariant(std::string_view source, std::uint64_t source_key) {
    PicaRigidMotionShaderVariant result;
    result.key = source_key;
    const std::size_t main = source.find("void main()");
    // The last brace of the text is taken as the end of main, so main has to be the last braced
    // block in the source.
    const std::size_t last = source.rfind('}');
    if (main == std::string_view::npos || last == std::string_view::npos || last < main) {
        return result;
    }
    std::string text;
    text.reserve(source.size() + kGuideDeclarations.size() + kGuideWrite.size());
    text.append(source.substr(0, main)).append(kGuideDeclarations);
    text.append(source.substr(main, last - main)).append(kGuideWrite).append(source.substr(last));
    return {std::move(text), source_key ^ kPicaRigidMotionKeyTag, true};
}

}  // namespace Frelk::Wexor
