// The geometry stage: matrices, vertices with lighting, texture generation, clip flags and fog, move
// word and move memory, and the geometry-family command handlers that decode their words into them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <spdlog/spdlog.h>

#include "frelk/interpreter/GfxExecStack.h"
#include "frelk/interpreter/Microcode.h"
#include "frelk/interpreter/DisplayListExecution.h"

namespace Frelk {

namespace {

// Row-vector convention: in Multiply(a, b) the transform a applies first, then b. SpMatrix relies
// on this order when it puts the new matrix on the left and when it builds MP_matrix as modelview
// times projection.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 result{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[i][k] * b[k][j];
            }
            result[i][j] = sum;
        }
    }
    return result;
}

Matrix4 ToMatrix4(const MtxF& m) {
    Matrix4 result{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            result[i][j] = m.mf[i][j];
        }
    }
    return result;
}

// Each element is signed 16.16 split over two arrays: the integer half supplies the sign and upper
// 16 bits, the fraction half the lower 16. Integer 1 with fraction 0x8000 gives 1.5; integer -1
// with fraction 0x8000 gives -32768 / 65536 = -0.5, because the fraction always adds upward.
MtxF DecodeFixedPoint(const MtxS& m) {
    MtxF result{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The shift is done on the unsigned value, so a negative integer half keeps its bit
            // pattern, and the cast back to signed restores the sign.
            const std::int32_t fixed = static_cast<std::int32_t>(
                (static_cast<std::uint32_t>(static_cast<std::int32_t>(m.integer[i][j])) << 16) | m.fraction[i][j]);
            result.mf[i][j] = static_cast<float>(fixed) / 65536.0f;
        }
    }
    return result;
}

// A replacement float matrix at the precision of the fixed-point matrix it stands for.
MtxF TruncateToFixedPoint(const MtxF& m) {
    MtxF result{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            result.mf[i][j] = std::trunc(m.mf[i][j] * 65536.0f) / 65536.0f;
        }
    }
    return result;
}

// Clamps before the cast, since converting a float outside the byte's range is undefined. The
// fraction is dropped: 254.9 becomes 254, and several bright lights summing to 400 give 255.
std::uint8_t CapChannel(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

}  // namespace

// Resolves a command's address word through SegAddr and returns null for address 0 or an odd
// address. The handlers pass the result on unchecked, so each receiver (SpMatrixAt, SpVertex, the
// move memory functions) has to test for null itself.
const void* DisplayListExecution::DataPointer(Interpreter& gfx, std::uintptr_t word) {
    const std::uintptr_t address = gfx.SegAddr(word);
    if (address == 0 || (address & 1) != 0) {
        return nullptr;
    }
    return reinterpret_cast<const void*>(address);
}

// Applies one matrix to the projection or to the top of the modelview stack, then rebuilds
// MP_matrix, which SpVertex reads. Anything else that changes either input has to rebuild it as
// well, as SpPopMatrix does.
void DisplayListExecution::SpMatrix(Interpreter& gfx, std::uint8_t parameters, const MtxF& matrix) {
    GeometryStageState& g = *gfx.geometry_;
    // With every modelview matrix popped there is no top to multiply, copy or combine with.
    if (g.modelview_matrix_stack_size == 0) {
        return;
    }
    const Matrix4 m = ToMatrix4(matrix);
    const bool load = (parameters & UcodeAttrMask(UcodeAttr::MtxLoad)) != 0;
    if ((parameters & UcodeAttrMask(UcodeAttr::MtxProjection)) != 0) {
        // The push flag has no effect for a projection matrix, and the lights stay valid because
        // they depend on the modelview top only.
        g.P_matrix = load ? m : Multiply(m, g.P_matrix);
    } else {
        // A push duplicates the top, and the load or multiply below then changes the copy. On a
        // full stack the push is skipped and the current top is changed in place, so a later pop
        // returns to an older matrix than the list expects.
        if ((parameters & UcodeAttrMask(UcodeAttr::MtxPush)) != 0 &&
            g.modelview_matrix_stack_size < kModelviewStackCapacity) {
            g.modelview_matrix_stack[g.modelview_matrix_stack_size] =
                g.modelview_matrix_stack[g.modelview_matrix_stack_size - 1];
            ++g.modelview_matrix_stack_size;
        }
        Matrix4& top = g.modelview_matrix_stack[g.modelview_matrix_stack_size - 1];
        top = load ? m : Multiply(m, top);
        // Light and look-at directions are cached relative to the modelview top, so SpVertex must
        // transform them again.
        g.lights_changed = true;
    }
    g.MP_matrix = Multiply(g.modelview_matrix_stack[g.modelview_matrix_stack_size - 1], g.P_matrix);
}

// Looks for a replacement matrix before decoding the one in memory. The lookup goes by pointer,
// not by contents: key when it is given, otherwise address. A replacement is truncated to 1/65536
// steps so that it matches what decoding would have produced.
void DisplayListExecution::SpMatrixAt(Interpreter& gfx, std::uint8_t parameters, const MtxS* address, const MtxS* key) {
    if (address == nullptr) {
        return;
    }
    if (gfx.mtx_replacements_ != nullptr) {
        const auto found = gfx.mtx_replacements_->find(const_cast<MtxS*>(key != nullptr ? key : address));
        if (found != gfx.mtx_replacements_->end()) {
            SpMatrix(gfx, parameters, TruncateToFixedPoint(found->second));
            return;
        }
    }
    SpMatrix(gfx, parameters, DecodeFixedPoint(*address));
}

// Pops up to count matrices; pops on an empty stack do nothing. Popping the last one leaves
// MP_matrix as it was, since there is no top to rebuild it from, and SpMatrix then ignores further
// matrices until the stack size is reset.
void DisplayListExecution::SpPopMatrix(Interpreter& gfx, std::uint32_t count) {
    GeometryStageState& g = *gfx.geometry_;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (g.modelview_matrix_stack_size > 0) {
            --g.modelview_matrix_stack_size;
            if (g.modelview_matrix_stack_size > 0) {
                g.MP_matrix = Multiply(g.modelview_matrix_stack[g.modelview_matrix_stack_size - 1], g.P_matrix);
            }
        }
    }
    g.lights_changed = true;
}

// Tells whether SpVertex should squeeze x for the window's shape. Drawing to the screen always
// qualifies; an offscreen framebuffer qualifies only if it follows the render resolution and has
// not opted out. The end iterator means no framebuffer is selected.
bool DisplayListExecution::AspectCorrected(Interpreter& gfx) {
    if (!gfx.fb_active_) {
        return true;
    }
    if (gfx.active_fb_ == gfx.framebuffers_.end()) {
        return false;
    }
    return gfx.active_fb_->second.resize && !gfx.active_fb_->second.aspect_correction_opt_out;
}

// Transforms and lights a run of vertices into loaded_vertices, where the triangle commands find
// them by slot. Matrices, lights, texture scale and geometry mode are used as they stand now, so
// later changes to them do not affect vertices already loaded.
void DisplayListExecution::SpVertex(Interpreter& gfx, std::size_t count, std::size_t dest_index, const Vtx* vertices) {
    GeometryStageState& g = *gfx.geometry_;
    // Testing dest_index first keeps the subtraction from wrapping. The whole load is dropped if
    // any part would not fit, so no partial run is written.
    if (vertices == nullptr || dest_index >= kLoadedVertexCount || count > kLoadedVertexCount - dest_index) {
        return;
    }
    const Matrix4& mp = g.MP_matrix;
    // With an empty stack slot 0 stands in, which keeps the index from wrapping below zero.
    const Matrix4& top =
        g.modelview_matrix_stack[g.modelview_matrix_stack_size > 0 ? g.modelview_matrix_stack_size - 1 : 0];
    const FrameDimensions& dims = gfx.cur_dimensions_;
    const float aspect = dims.height == 0 ? 1.0f : static_cast<float>(dims.width) / static_cast<float>(dims.height);
    const bool correct = AspectCorrected(gfx) && aspect > 0.0f;
    const bool lighting = (g.geometry_mode & 0x20000) != 0;

    // Runs once per change, not per load: SpMatrix, SpPopMatrix, SpLight, SpLookAt and the light
    // count in SpMoveWord raise the flag. It is left raised while lighting is off, so the work
    // happens at the first lit load.
    if (lighting && g.lights_changed) {
        const std::size_t lights = std::min<std::size_t>(g.current_num_lights, kMaxLights);
        // The last of the counted lights is the ambient one and has no direction. Writing i + 1 <
        // lights also copes with a count of 0, where lights - 1 would wrap.
        for (std::size_t i = 0; i + 1 < lights; ++i) {
            g.current_lights_coeffs[i] = TransformDirection(g.current_lights[i].dir, top);
        }
        for (std::size_t i = 0; i < g.lookat.size(); ++i) {
            g.lookat_transformed[i] = TransformDirection(g.lookat[i], top);
        }
        g.lights_changed = false;
    }

    for (std::size_t i = 0; i < count; ++i) {
        const Vtx& v = vertices[i];
        LoadedVertex& d = g.loaded_vertices[dest_index + i];
        const float ob[3] = {static_cast<float>(v.ob[0]), static_cast<float>(v.ob[1]), static_cast<float>(v.ob[2])};
        // The vertex is a row vector with an implied fourth component of 1, so row 3 of the matrix
        // is the translation.
        float x = ob[0] * mp[0][0] + ob[1] * mp[1][0] + ob[2] * mp[2][0] + mp[3][0];
        const float y = ob[0] * mp[0][1] + ob[1] * mp[1][1] + ob[2] * mp[2][1] + mp[3][1];
        const float z = ob[0] * mp[0][2] + ob[1] * mp[1][2] + ob[2] * mp[2][2] + mp[3][2];
        const float w = ob[0] * mp[0][3] + ob[1] * mp[1][3] + ob[2] * mp[2][3] + mp[3][3];
        if (correct) {
            // Content is laid out for 4:3, so x shrinks on wider targets. At 1920x1080 the aspect
            // is 1.778 and the factor 0.75; at 640x480 it is 1. This changes clip-space x before
            // the clip flags are computed, so those flags refer to the corrected position.
            x *= (4.0f / 3.0f) / aspect;
        }
        d.x = x;
        d.y = y;
        d.z = z;
        d.w = w;
        // The scale is a fraction of 65536: with 0x8000 a coordinate of 64 becomes 32. Texture
        // generation below overwrites both values when it is on.
        d.u = static_cast<float>((std::int32_t{v.tc[0]} * g.texture_scaling_factor_s) >> 16);
        d.v = static_cast<float>((std::int32_t{v.tc[1]} * g.texture_scaling_factor_t) >> 16);

        if (lighting) {
            const std::size_t lights = std::min<std::size_t>(g.current_num_lights, kMaxLights);
            float color[3] = {0.0f, 0.0f, 0.0f};
            if (lights > 0) {
                // Lighting starts from the ambient color, which takes no part in the direction
                // loop. With a light count of 0 the start is black.
                const LightRecord& ambient = g.current_lights[lights - 1];
                for (int c = 0; c < 3; ++c) {
                    color[c] = ambient.col[c];
                }
            }
            // In lit mode the vertex's first three color bytes hold a signed normal, where 127
            // stands for 1.0. Read as unsigned, negative components would turn into large positive
            // ones.
            const std::int8_t normal[3] = {static_cast<std::int8_t>(v.cn[0]), static_cast<std::int8_t>(v.cn[1]),
                                           static_cast<std::int8_t>(v.cn[2])};
            for (std::size_t l = 0; l + 1 < lights; ++l) {
                const LightRecord& light = g.current_lights[l];
                float intensity = 0.0f;
                // The positional path needs both the mode bit and a nonzero constant attenuation
                // in the light itself, so directional and positional lights can be mixed in one
                // list.
                if ((g.geometry_mode & 0x400000) != 0 && light.constant_attenuation != 0) {
                    const float delta[3] = {light.pos[0] - ob[0], light.pos[1] - ob[1], light.pos[2] - ob[2]};
                    const float squared = delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2];
                    const float length = std::sqrt(squared);
                    // A light exactly at the vertex has no direction; it adds nothing, and the
                    // division by zero is avoided.
                    if (length > 0.0f) {
                        float dot = 0.0f;
                        for (int c = 0; c < 3; ++c) {
                            dot += (normal[c] / 127.0f) * (delta[c] / length);
                        }
                        const float distance = std::floor(length);
                        // Attenuation never falls below 1 with nonnegative factors. At distance
                        // 255 with a linear factor of 128 and no quadratic one, 2 * 255 * 128 /
                        // 65535 is about 0.996, so the light arrives at roughly half strength.
                        const float attenuation = 1.0f + (2.0f * distance * light.linear_attenuation +
                                                          distance * distance * light.quadratic_attenuation / 8.0f) /
                                                             65535.0f;
                        intensity = std::clamp(dot, -1.0f, 1.0f) / attenuation;
                    }
                } else {
                    // The cached direction is already unit length and in the normal's space, so
                    // only the normal's factor of 127 is left to divide out.
                    float dot = 0.0f;
                    for (int c = 0; c < 3; ++c) {
                        dot += normal[c] * g.current_lights_coeffs[l][c];
                    }
                    intensity = dot / 127.0f;
                }
                // Lights behind the surface are skipped; a negative intensity would otherwise
                // darken what the other lights gave.
                if (intensity > 0.0f) {
                    for (int c = 0; c < 3; ++c) {
                        color[c] += intensity * light.col[c];
                    }
                }
            }
            // Sums are capped only here, after all lights are added. Alpha comes straight from the
            // vertex, as the fourth byte is not part of the normal.
            d.color = {CapChannel(color[0]), CapChannel(color[1]), CapChannel(color[2]), v.cn[3]};

            // Texture generation sits inside the lighting branch because it needs the normal;
            // without lighting its mode bit has no effect.
            if ((g.geometry_mode & 0x40000) != 0) {
                float dots[2] = {0.0f, 0.0f};
                for (int axis = 0; axis < 2; ++axis) {
                    for (int c = 0; c < 3; ++c) {
                        dots[axis] += normal[c] * g.lookat_transformed[axis][c];
                    }
                    // The clamp matters for acos below: rounding, or a normal slightly longer than
                    // 127, could push the value past 1 and yield NaN.
                    dots[axis] = std::clamp(dots[axis] / 127.0f, -1.0f, 1.0f);
                }
                const bool linear = (g.geometry_mode & 0x80000) != 0;
                const auto generate = [linear](float value) {
                    // Both forms map -1..1 onto 0..0.5. The factor 0.159155 is 1 / (2 pi), so an
                    // input of 1 gives pi * 0.159155 = 0.5 and an input of 0 gives 0.25, the same
                    // as the other form; they differ only in between.
                    return linear ? std::acos(-value) * 0.159155f : (value + 1.0f) * 0.25f;
                };
                d.u = generate(dots[0]) * g.texture_scaling_factor_s;
                d.v = generate(dots[1]) * g.texture_scaling_factor_t;
            }
        } else {
            d.color = {v.cn[0], v.cn[1], v.cn[2], v.cn[3]};
        }

        // Each bit marks one clip plane the vertex lies outside of. The comparison is against w,
        // before any perspective division, so it also works where w is zero or negative.
        d.clip_rej = 0;
        if (x < -w) {
            d.clip_rej |= 1;
        }
        if (x > w) {
            d.clip_rej |= 2;
        }
        if (y < -w) {
            d.clip_rej |= 4;
        }
        if (y > w) {
            d.clip_rej |= 8;
        }
        if (z > w) {
            d.clip_rej |= 32;
        }

        // Fog replaces the vertex's alpha, so this has to follow both color branches.
        if ((g.geometry_mode & 0x10000) != 0) {
            // Dividing by a w near zero would blow up, so a fixed large reciprocal is used. A
            // negative w gets a large positive one, which keeps the sign of z instead of flipping
            // it.
            float inverse_w = std::fabs(w) < 0.001f ? 999.99994f : (w < 0.0f ? 32767.0f : 1.0f / w);
            // With z = 5, w = 10, fog_mul = 256 and fog_offset = 0 the result is 128. The clamp on
            // the next line keeps large values from wrapping in the byte.
            const float fog = z * inverse_w * g.fog_mul + g.fog_offset;
            d.color.a = static_cast<std::uint8_t>(std::clamp(fog, 0.0f, 255.0f));
        }
    }
}

void DisplayListExecution::SpMoveWord(Interpreter& gfx, std::uint8_t type, std::uint16_t offset, std::uintptr_t value) {
    GeometryStageState& g = *gfx.geometry_;
    switch (type) {
        case 2:
            // The two encodings differ. The newer one counts 24 bytes per light without the
            // ambient light, so 48 gives 3; the older one counts 32 per light with it, so 96 gives
            // 3. Narrowing to a byte drops any high bits of the quotient.
            if (ucode_handler_index >= ucode_rlqex2) {
                g.current_num_lights = static_cast<std::uint8_t>(value / 24 + 1);
            } else {
                g.current_num_lights = static_cast<std::uint8_t>(value / 32);
            }
            g.lights_changed = true;
            break;
        case 6:
            // The offset is in bytes, four per segment, so offset 24 sets segment 6. An offset
            // beyond the table is ignored.
            if (offset / 4u < gfx.segment_pointers_.size()) {
                gfx.segment_pointers_[offset / 4u] = value;
            }
            break;
        case 7:
            if (static_cast<std::int32_t>(offset / 16u) == gfx.interpolation_index_) {
                gfx.segment_pointers_[offset & 15u] = value;
            }
            break;
        case 8:
            // Two signed 16-bit halves: the multiplier on top, the offset below. The casts keep
            // negative values negative.
            g.fog_mul = static_cast<std::int16_t>(value >> 16);
            g.fog_offset = static_cast<std::int16_t>(value & 0xFFFF);
            break;
        default:
            break;
    }
}

// Stores one light record; an index beyond the table is ignored. It does not change
// current_num_lights, so whether the light is directional, ambient or unused depends on the count
// set through SpMoveWord.
void DisplayListExecution::SpLight(Interpreter& gfx, std::size_t index, const LightRaw& light) {
    GeometryStageState& g = *gfx.geometry_;
    if (index >= kMaxLights) {
        return;
    }
    LightRecord& record = g.current_lights[index];
    std::memcpy(record.col.data(), light.col, 3);
    std::memcpy(record.colc.data(), light.colc, 3);
    std::memcpy(record.dir.data(), light.dir, 3);
    std::memcpy(record.pos.data(), light.pos, sizeof(light.pos));
    record.constant_attenuation = light.constant_attenuation;
    record.linear_attenuation = light.linear_attenuation;
    record.quadratic_attenuation = light.quadratic_attenuation;
    g.lights_changed = true;
}

// Only the direction bytes of the record matter here. The lights flag is shared, so raising it
// also refreshes the transformed look-at vectors used for texture generation.
void DisplayListExecution::SpLookAt(Interpreter& gfx, std::size_t index, const LightRaw& lookat) {
    GeometryStageState& g = *gfx.geometry_;
    if (index >= g.lookat.size()) {
        return;
    }
    std::memcpy(g.lookat[index].data(), lookat.dir, 3);
    g.lights_changed = true;
}

// Scale and translation are in quarter pixels and describe half extents around a center. Scale
// (640, 480) with translation (640, 480) gives x = 0, y = 240, width = 320, height = 240. Note
// that y is center plus half height, the edge with the larger coordinate; AdjustVIewportOrScissor
// receives it in that form.
void DisplayListExecution::SpViewport(Interpreter& gfx, const Vp& viewport) {
    RasterStageState& r = *gfx.raster_;
    const int scale_x = viewport.vscale[0];
    const int scale_y = viewport.vscale[1];
    r.viewport.x = static_cast<std::int16_t>(viewport.vtrans[0] / 4 - scale_x / 4);
    r.viewport.y = static_cast<std::int16_t>(viewport.vtrans[1] / 4 + scale_y / 4);
    r.viewport.width = static_cast<std::uint32_t>(scale_x / 2);
    r.viewport.height = static_cast<std::uint32_t>(scale_y / 2);
    AdjustVIewportOrScissor(gfx, &r.viewport);
    r.viewport_or_scissor_changed = true;
}

void DisplayListExecution::SpMoveMemRlqex2(Interpreter& gfx, std::uint8_t index, std::uint32_t offset, const void* data,
                                           std::size_t available) {
    if (data == nullptr) {
        return;
    }
    // Look-at vectors and lights share one table of 24-byte slots. The first two slots are look-at
    // vectors, so offset 24 is look-at 1, offset 48 is light 0 and offset 72 is light 1.
    if (index == 10 && available >= sizeof(LightRaw)) {
        LightRaw record;
        // Copied out first because DataPointer guarantees only an even address, which may be less
        // than the record's alignment.
        std::memcpy(&record, data, sizeof(record));
        if (offset >= 48) {
            SpLight(gfx, offset / 24 - 2, record);
        } else {
            SpLookAt(gfx, offset / 24, record);
        }
    } else if (index == 8 && available >= sizeof(Vp)) {
        Vp viewport;
        std::memcpy(&viewport, data, sizeof(viewport));
        SpViewport(gfx, viewport);
    }
}

void DisplayListExecution::SpMoveMemRlq(Interpreter& gfx, std::uint8_t index, const void* data, std::size_t available) {
    if (data == nullptr) {
        return;
    }
    if (index == 128 && available >= sizeof(Vp)) {
        Vp viewport;
        std::memcpy(&viewport, data, sizeof(viewport));
        SpViewport(gfx, viewport);
        return;
    }
    if (available < sizeof(LightRaw)) {
        return;
    }
    LightRaw record;
    std::memcpy(&record, data, sizeof(record));
    // Here each record has its own even index: 130 and 132 are look-at 0 and 1, and 134 to 148 are
    // lights 0 to 7. Other indices are ignored.
    if (index == 130 || index == 132) {
        SpLookAt(gfx, (index - 130u) / 2u, record);
    } else if (index >= 134 && index <= 148 && index % 2 == 0) {
        SpLight(gfx, (index - 134u) / 2u, record);
    }
}

// Clears first and sets second, so a bit present in both masks ends up set.
void DisplayListExecution::SpGeometryMode(Interpreter& gfx, std::uint32_t clear, std::uint32_t set) {
    gfx.geometry_->geometry_mode = (gfx.geometry_->geometry_mode & ~clear) | set;
}

void DisplayListExecution::SpTexture(Interpreter& gfx, std::uint16_t sc, std::uint16_t tc, std::uint8_t tile) {
    gfx.geometry_->texture_scaling_factor_s = sc;
    gfx.geometry_->texture_scaling_factor_t = tc;
    RasterStageState& r = *gfx.raster_;
    // The comparison must come before the new tile is stored. Only a change of tile marks both
    // textures for reloading; a new scale alone affects just the vertices loaded afterwards.
    if (r.first_tile_index != tile) {
        r.textures_changed = {true, true};
    }
    r.first_tile_index = tile;
}

// Replaces one bit field of the chosen word. The new bits must already be in position within the
// field: they are ORed in unmasked, so stray ones would stick in neighboring fields.
void DisplayListExecution::DpSetOtherMode(Interpreter& gfx, bool high, std::uint32_t shift, std::uint32_t length,
                                          std::uint32_t bits) {
    std::uint32_t& word = high ? gfx.raster_->other_mode_h : gfx.raster_->other_mode_l;
    if (length == 0 || shift >= 32) {
        return;
    }
    // Built in 64 bits because a 32-bit shift by a length of 32 is undefined. Shift 4 and length 3
    // give 0x70; a field running past bit 31 is cut at the top of the word.
    const std::uint64_t field = ((std::uint64_t{1} << std::min<std::uint32_t>(length, 32 - shift)) - 1) << shift;
    word = (word & ~static_cast<std::uint32_t>(field)) | bits;
}

void DisplayListExecution::SpDisplayMarker(Interpreter& gfx, const Gfx& command) {
    (void)gfx;
    const std::uint32_t type = (command.w0 >> 16) & 0xFF;
    const int line = static_cast<int>(command.w0 & 0xFFFF);
    // Type 7 opens a marker whose w1 is a text pointer, used directly and not resolved through
    // SegAddr. Type 8 closes the latest one.
    if (type == 7) {
        g_exec_stack.openDisp(reinterpret_cast<const char*>(command.w1), line);
    } else if (type == 8 && !g_exec_stack.closeDisp()) {
        spdlog::warn("CLOSE_DISPS without matching open {}:{}", type, line);
    }
}

// Handlers.

bool DisplayListExecution::Nothing(Interpreter&, Gfx**) {
    return false;
}

bool DisplayListExecution::Marker(Interpreter& gfx, Gfx** cmd) {
    SpDisplayMarker(gfx, **cmd);
    return false;
}

bool DisplayListExecution::RlqMtx(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    SpMatrixAt(gfx, static_cast<std::uint8_t>((c.w0 >> 16) & 0xFF), static_cast<const MtxS*>(DataPointer(gfx, c.w1)));
    return false;
}

bool DisplayListExecution::Rlqex2Mtx(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // This encoding carries bit 0 inverted, so it is flipped before SpMatrix tests the flags: a
    // low byte of 0 arrives as 1.
    SpMatrixAt(gfx, static_cast<std::uint8_t>((c.w0 & 0xFF) ^ 1), static_cast<const MtxS*>(DataPointer(gfx, c.w1)));
    return false;
}

bool DisplayListExecution::RlqPopMtx(Interpreter& gfx, Gfx**) {
    SpPopMatrix(gfx, 1);
    return false;
}

bool DisplayListExecution::Rlqex2PopMtx(Interpreter& gfx, Gfx** cmd) {
    // The operand is a byte count at 64 bytes per matrix, so 128 pops two.
    SpPopMatrix(gfx, static_cast<std::uint32_t>((*cmd)->w1 / 64));
    return false;
}

bool DisplayListExecution::RlqMoveMem(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // The program's own memory: its records are whole.
    SpMoveMemRlq(gfx, static_cast<std::uint8_t>((c.w0 >> 16) & 0xFF), DataPointer(gfx, c.w1), sizeof(LightRaw));
    return false;
}

bool DisplayListExecution::Rlqex2MoveMem(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // The offset travels in units of 8 bytes: a field of 6 means 48, which is light 0.
    SpMoveMemRlqex2(gfx, static_cast<std::uint8_t>(c.w0 & 0xFF), static_cast<std::uint32_t>((c.w0 >> 8) & 0x1F) * 8,
                    DataPointer(gfx, c.w1), sizeof(LightRaw));
    return false;
}

bool DisplayListExecution::RlqMoveWord(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // Type and offset trade places between the two encodings: here the type is the low byte with
    // the offset above it, while Rlqex2MoveWord has the type in bits 16 to 23 and the offset
    // below.
    SpMoveWord(gfx, static_cast<std::uint8_t>(c.w0 & 0xFF), static_cast<std::uint16_t>((c.w0 >> 8) & 0xFFFF), c.w1);
    return false;
}

bool DisplayListExecution::Rlqex2MoveWord(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    SpMoveWord(gfx, static_cast<std::uint8_t>((c.w0 >> 16) & 0xFF), static_cast<std::uint16_t>(c.w0 & 0xFFFF), c.w1);
    return false;
}

bool DisplayListExecution::RlqVtx(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // The low half of w0 is a length in bytes, and the shift by 4 turns it into a count: 0x0200
    // gives 32 vertices. The first slot has only 4 bits, so it reaches at most 15.
    SpVertex(gfx, (c.w0 >> 4) & 0xFFF, (c.w0 >> 16) & 0xF, static_cast<const Vtx*>(DataPointer(gfx, c.w1)));
    return false;
}

bool DisplayListExecution::RlqexVtx(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // The first slot is stored doubled from bit 16 on, so reading from bit 17 halves it.
    SpVertex(gfx, (c.w0 >> 10) & 0x3F, (c.w0 >> 17) & 0x7F, static_cast<const Vtx*>(DataPointer(gfx, c.w1)));
    return false;
}

bool DisplayListExecution::Rlqex2Vtx(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    const std::size_t count = (c.w0 >> 12) & 0xFF;
    // This encoding names the slot after the last vertex instead of the first: count 4 and end 10
    // fill slots 6 to 9.
    const std::size_t end = (c.w0 >> 1) & 0x7F;
    // A first slot before 0 has no storage.
    if (count > end) {
        return false;
    }
    SpVertex(gfx, count, end - count, static_cast<const Vtx*>(DataPointer(gfx, c.w1)));
    return false;
}

// Patches the texture coordinates of a vertex that is already loaded. They are signed and taken as
// they are, without the texture scale SpVertex applies; position, color and clip flags stay.
bool DisplayListExecution::RlqModifyVtx(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    const std::size_t index = (c.w0 >> 1) & 0x7FFF;
    if (index < kLoadedVertexCount) {
        LoadedVertex& v = gfx.geometry_->loaded_vertices[index];
        v.u = static_cast<float>(static_cast<std::int16_t>((c.w1 >> 16) & 0xFFFF));
        v.v = static_cast<float>(static_cast<std::int16_t>(c.w1 & 0xFFFF));
    }
    return false;
}

bool DisplayListExecution::RlqTri1(Interpreter& gfx, Gfx** cmd) {
    const std::uintptr_t w1 = (*cmd)->w1;
    // Indices in this encoding are multiplied by 10, so a byte of 30 means slot 3.
    SpTri1(gfx, ((w1 >> 16) & 0xFF) / 10, ((w1 >> 8) & 0xFF) / 10, (w1 & 0xFF) / 10, false);
    return false;
}

namespace {

// Unpacks three slots from the low 24 bits, one per byte and stored doubled: the bytes 0x02, 0x04,
// 0x06 give slots 1, 2 and 3. The families differ only in which command word they pass.
void TriangleFromBits(std::uintptr_t word, std::uint32_t (&indices)[3]) {
    indices[0] = static_cast<std::uint32_t>((word >> 17) & 0x7F);
    indices[1] = static_cast<std::uint32_t>((word >> 9) & 0x7F);
    indices[2] = static_cast<std::uint32_t>((word >> 1) & 0x7F);
}

}  // namespace

bool DisplayListExecution::RlqexTri1(Interpreter& gfx, Gfx** cmd) {
    std::uint32_t t[3];
    TriangleFromBits((*cmd)->w1, t);
    SpTri1(gfx, t[0], t[1], t[2], false);
    return false;
}

bool DisplayListExecution::Rlqex2Tri1(Interpreter& gfx, Gfx** cmd) {
    std::uint32_t t[3];
    TriangleFromBits((*cmd)->w0, t);
    SpTri1(gfx, t[0], t[1], t[2], false);
    return false;
}

bool DisplayListExecution::Tri2(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    std::uint32_t t[3];
    TriangleFromBits(c.w0, t);
    SpTri1(gfx, t[0], t[1], t[2], false);
    TriangleFromBits(c.w1, t);
    SpTri1(gfx, t[0], t[1], t[2], false);
    return false;
}

bool DisplayListExecution::RlqexQuad(Interpreter& gfx, Gfx** cmd) {
    const std::uintptr_t w1 = (*cmd)->w1;
    std::uint32_t t[3];
    TriangleFromBits(w1, t);
    SpTri1(gfx, t[0], t[1], t[2], false);
    // The quad's second triangle reuses the first and third corners and takes the fourth from the
    // top byte. Corners 0, 1, 2, 3 become triangles (0, 1, 2) and (0, 2, 3), which keeps the
    // winding the same.
    SpTri1(gfx, static_cast<std::uint32_t>((w1 >> 17) & 0x7F), static_cast<std::uint32_t>((w1 >> 1) & 0x7F),
           static_cast<std::uint32_t>((w1 >> 25) & 0x7F), false);
    return false;
}

bool DisplayListExecution::RlqSetGeometryMode(Interpreter& gfx, Gfx** cmd) {
    SpGeometryMode(gfx, 0, static_cast<std::uint32_t>((*cmd)->w1));
    return false;
}

bool DisplayListExecution::RlqClearGeometryMode(Interpreter& gfx, Gfx** cmd) {
    SpGeometryMode(gfx, static_cast<std::uint32_t>((*cmd)->w1), 0);
    return false;
}

bool DisplayListExecution::Rlqex2GeometryMode(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // The command keeps the bits of its 24-bit mask and sets those of w1.
    const auto keep = static_cast<std::uint32_t>(c.w0 & 0xFFFFFF);
    // As the mask is only 24 bits wide, bits 24 to 31 of the mode are cleared each time unless w1
    // sets them.
    gfx.geometry_->geometry_mode = (gfx.geometry_->geometry_mode & keep) | static_cast<std::uint32_t>(c.w1);
    return false;
}

bool DisplayListExecution::RlqSetOtherModeL(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    DpSetOtherMode(gfx, false, (c.w0 >> 8) & 0xFF, c.w0 & 0xFF, static_cast<std::uint32_t>(c.w1));
    return false;
}

bool DisplayListExecution::RlqSetOtherModeH(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    DpSetOtherMode(gfx, true, (c.w0 >> 8) & 0xFF, c.w0 & 0xFF, static_cast<std::uint32_t>(c.w1));
    return false;
}

namespace {

// The second extended family counts the field from the top: length - 1 and 32 - shift - length.
bool Rlqex2OtherModeField(std::uintptr_t w0, std::uint32_t* shift, std::uint32_t* length) {
    *length = static_cast<std::uint32_t>(w0 & 0xFF) + 1;
    // Signed 64-bit arithmetic lets an impossible field show up as negative instead of wrapping.
    // Stored values 9 and 2 mean length 3 and shift 32 - 9 - 3 = 20; a stored 31 with length 3
    // gives -2, and the command is dropped.
    const std::int64_t from_top = 32 - static_cast<std::int64_t>((w0 >> 8) & 0xFF) - *length;
    if (from_top < 0) {
        return false;
    }
    *shift = static_cast<std::uint32_t>(from_top);
    return true;
}

}  // namespace

bool DisplayListExecution::Rlqex2SetOtherModeL(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    std::uint32_t shift = 0;
    std::uint32_t length = 0;
    if (Rlqex2OtherModeField(c.w0, &shift, &length)) {
        DpSetOtherMode(gfx, false, shift, length, static_cast<std::uint32_t>(c.w1));
    }
    return false;
}

bool DisplayListExecution::Rlqex2SetOtherModeH(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    std::uint32_t shift = 0;
    std::uint32_t length = 0;
    if (Rlqex2OtherModeField(c.w0, &shift, &length)) {
        DpSetOtherMode(gfx, true, shift, length, static_cast<std::uint32_t>(c.w1));
    }
    return false;
}

bool DisplayListExecution::Texture(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // The scales go through SpTexture and reach only vertices loaded after this command.
    SpTexture(gfx, static_cast<std::uint16_t>((c.w1 >> 16) & 0xFFFF), static_cast<std::uint16_t>(c.w1 & 0xFFFF),
              static_cast<std::uint8_t>((c.w0 >> 8) & 7));
    return false;
}

}  // namespace Frelk
