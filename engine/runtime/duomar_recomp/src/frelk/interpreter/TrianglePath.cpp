// Triangles from loaded vertices: clip rejection, culling, the depth, decal, viewport and scissor state,
// the combiner and its textures, and the vertex data appended to the triangle buffer.
#include <algorithm>
#include <array>

#include "frelk/interpreter/Microcode.h"
#include "frelk/interpreter/DisplayListExecution.h"

namespace Frelk {

namespace {

// Takes three loaded vertices to one triangle in the vertex buffer: SpTri1 rejects what cannot be
// seen, brings the rendering API's state up to date, picks the combiner program and hands over to
// AppendTriangle. Buffered triangles are drawn with whatever state is set when the buffer is
// flushed, so each state change flushes first. The applied state in rendering_state_ remembers
// what was last sent, which keeps unchanged state from breaking up a batch. The floats written per
// vertex depend on the combiner, the clamp bits and the mode words, and must follow the layout the
// chosen program reads.
constexpr std::size_t kTrianglesPerBatch = 256;

// The tile a texture reads: texture 0 the first tile, texture 1 the next one after tiles 0 and 1.
std::uint8_t TileOfTexture(const RasterStageState& r, int texture) {
    if (texture == 0) {
        return r.first_tile_index;
    }
    // First tile 0 gives 1 and 1 gives 2, but from 2 upwards both textures read the same tile. The
    // mask keeps the index within 0 to 7.
    return static_cast<std::uint8_t>(r.first_tile_index < 2 ? r.first_tile_index + 1 : r.first_tile_index) & 7;
}

const LoadedTexture& SlotOfTexture(const RasterStageState& r, int texture) {
    // The lowest bit of tmem_index picks one of the two loaded slots, so both textures can share a
    // slot.
    return r.loaded_texture[r.texture_tile[TileOfTexture(r, texture)].tmem_index & 1];
}

std::array<float, 4> Channels(const RGBA& c) {
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)};
}

std::array<float, 4> Repeat(float value) {
    return {value, value, value, value};
}

// What one combiner input selector stands for at a vertex, 0-255 per channel.
std::array<float, 4> Source(const RasterStageState& r, const LoadedVertex& v, std::uint8_t selector) {
    switch (selector) {
        case 3:
            return Channels(r.prim_color);
        case 4: {
            RGBA color = v.color;
            // With bits 30 and 31 both set, the vertex alpha is replaced by full opacity for the
            // combiner.
            if (((r.other_mode_l >> 30) & 3) == 3) {
                color.a = 255;
            }
            return Channels(color);
        }
        case 5:
            return Channels(r.env_color);
        case 6:
            // The colour channels are zero here and the fraction sits in alpha alone, unlike
            // selector 14, which repeats it in all four.
            return {0.0f, 0.0f, 0.0f, static_cast<float>(r.prim_lod_fraction)};
        case 10:
            return Repeat(r.prim_color.a);
        case 12:
            return Repeat(r.env_color.a);
        case 13: {
            if ((r.other_mode_l & (1u << 16)) == 0) {
                return Repeat(255.0f);
            }
            // A ramp over w: 3000 and nearer gives 0, 4500 gives 127.5, and 6000 and beyond gives
            // 255. Without bit 16 the input is a constant 255.
            return Repeat(std::clamp((v.w - 3000.0f) / 3000.0f, 0.0f, 1.0f) * 255.0f);
        }
        case 14:
            return Repeat(r.prim_lod_fraction);
        case 20:  // key centre
            return {static_cast<float>((r.key_r >> 8) & 0xFF), static_cast<float>((r.key_gb >> 24) & 0xFF),
                    static_cast<float>((r.key_gb >> 8) & 0xFF), 0.0f};
        case 21:  // key scale
            return {static_cast<float>(r.key_r & 0xFF), static_cast<float>((r.key_gb >> 16) & 0xFF),
                    static_cast<float>(r.key_gb & 0xFF), 0.0f};
        case 22:
            return Repeat(r.convert_k[4]);
        case 23:
            return Repeat(r.convert_k[5]);
        // Selector 0 lands here as well. AppendTriangle relies on that when one input list is
        // shorter than the other.
        default:
            return Repeat(0.0f);
    }
}

// Counts up to the first zero selector, so used inputs must sit together at the front. The bound
// is tested before the read, which lets a completely filled list end cleanly.
int InputCount(const std::array<std::uint8_t, kMaxShaderInputs>& mapping) {
    int count = 0;
    while (count < kMaxShaderInputs && mapping[count] != 0) {
        ++count;
    }
    return count;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> DisplayListExecution::TargetSize(Interpreter& gfx) {
    // The iterator is compared with end() before it is followed, so an active flag without a
    // current framebuffer falls back to the native size.
    if (gfx.fb_active_ && gfx.active_fb_ != gfx.framebuffers_.end()) {
        return {gfx.active_fb_->second.orig_width, gfx.active_fb_->second.orig_height};
    }
    return {gfx.native_dimensions_.width, gfx.native_dimensions_.height};
}

void DisplayListExecution::ApplyViewportAndScissor(Interpreter& gfx) {
    RasterStageState& r = *gfx.raster_;
    // The flag only says that something may have changed. Both rectangles are still compared with
    // the applied ones, so setting the same values again costs no flush.
    if (!r.viewport_or_scissor_changed) {
        return;
    }
    AppliedRenderingState& applied = gfx.rendering_state_;
    if (r.viewport != applied.viewport) {
        // Triangles already buffered belong to the old viewport and must be drawn before it is
        // replaced; the same goes for the scissor below.
        gfx.Flush();
        gfx.rapi_->SetViewport(r.viewport.x, r.viewport.y, static_cast<int>(r.viewport.width),
                               static_cast<int>(r.viewport.height));
        applied.viewport = r.viewport;
    }
    if (r.scissor != applied.scissor) {
        gfx.Flush();
        gfx.rapi_->SetScissor(r.scissor.x, r.scissor.y, static_cast<int>(r.scissor.width),
                              static_cast<int>(r.scissor.height));
        applied.scissor = r.scissor;
    }
    r.viewport_or_scissor_changed = false;
}

void DisplayListExecution::SpTri1(Interpreter& gfx, std::uint32_t vtx1, std::uint32_t vtx2, std::uint32_t vtx3,
                                  bool is_rect) {
    GeometryStageState& g = *gfx.geometry_;
    RasterStageState& r = *gfx.raster_;
    // An index outside the loaded vertices drops the triangle without an error.
    if (vtx1 >= kLoadedVertexCount || vtx2 >= kLoadedVertexCount || vtx3 >= kLoadedVertexCount) {
        return;
    }
    const LoadedVertex* v[3] = {&g.loaded_vertices[vtx1], &g.loaded_vertices[vtx2], &g.loaded_vertices[vtx3]};

    // Only a bit set in all three vertices rejects the triangle, meaning that they all fail the
    // same clip test. Flags 1, 1 and 3 share bit 0 and are dropped; flags 1, 2 and 3 share none
    // and go on, as such a triangle may still cross the view.
    if ((v[0]->clip_rej & v[1]->clip_rej & v[2]->clip_rej) != 0) {
        return;
    }

    const std::uint32_t cull_both = UcodeAttrMask(UcodeAttr::CullBoth);
    const std::uint32_t cull = g.geometry_mode & cull_both;
    if (cull != 0) {
        // Two edges leave vertex 1 after the divide by w, and the sign of their cross product is
        // the winding. With w = 1, the points (1,0), (0,0), (0,1) give 1 * 1 - 0 * 0 = 1, which
        // back culling drops and front culling keeps.
        const float dx1 = v[0]->x / v[0]->w - v[1]->x / v[1]->w;
        const float dy1 = v[0]->y / v[0]->w - v[1]->y / v[1]->w;
        const float dx2 = v[2]->x / v[2]->w - v[1]->x / v[1]->w;
        const float dy2 = v[2]->y / v[2]->w - v[1]->y / v[1]->w;
        float cross = dx1 * dy2 - dy1 * dx2;
        // A vertex behind the eye mirrors the projected winding.
        for (const LoadedVertex* vertex : v) {
            if (vertex->w < 0.0f) {
                cross = -cross;
            }
        }
        // Bit 0 of the extra mode swaps which winding counts as the front.
        if ((g.extra_geometry_mode & 1) != 0) {
            cross = -cross;
        }
        if (cull == cull_both) {
            return;
        }
        // Zero is included here and in the back test, so a triangle without area is dropped under
        // either kind of culling.
        if (cull == UcodeAttrMask(UcodeAttr::CullFront) && cross <= 0.0f) {
            return;
        }
        if (cull == UcodeAttrMask(UcodeAttr::CullBack) && cross >= 0.0f) {
            return;
        }
    }

    const std::uint32_t L = r.other_mode_l;
    const std::uint32_t H = r.other_mode_h;
    // The test needs bit 0x10 together with one of two enables, geometry mode bit 0 or bit 4 of
    // the low mode word. Writing depth hangs on bit 0x20 alone.
    const bool depth_test = ((g.geometry_mode & 1) != 0 || (L & 4) != 0) && (L & 0x10) != 0;
    const bool depth_mask = (L & 0x20) != 0;
    // Both switches are packed into one byte so that a single comparison catches a change in
    // either: test and write together give 3.
    const auto depth_state = static_cast<std::uint8_t>((depth_test ? 1 : 0) | (depth_mask ? 2 : 0));
    AppliedRenderingState& applied = gfx.rendering_state_;
    if (depth_state != applied.depth_test_and_mask) {
        gfx.Flush();
        gfx.rapi_->SetDepthTestAndMask(depth_test, depth_mask);
        applied.depth_test_and_mask = depth_state;
    }
    const bool decal = ((L >> 10) & 3) == 3;
    if (decal != applied.decal_mode) {
        gfx.Flush();
        gfx.rapi_->SetZmodeDecal(decal);
        applied.decal_mode = decal;
    }
    ApplyViewportAndScissor(gfx);

    CombinerOptionInputs inputs;
    inputs.other_mode_l = L;
    inputs.other_mode_h = H;
    inputs.grayscale = r.grayscale;
    for (int i = 0; i < 2; ++i) {
        // Mask and blend flags belong to the TMEM slot the texture's tile reads.
        const LoadedTexture& slot = SlotOfTexture(r, i);
        inputs.masked[i] = slot.masked;
        inputs.blended[i] = slot.blended;
    }
    // The id added last is the one in effect.
    if (!gfx.shader_ids_.empty()) {
        inputs.custom_shader_id = gfx.shader_ids_.back();
    }
    const CombinerOptions options = BuildCombinerOptions(inputs);
    ColorCombiner* comb = gfx.LookupOrCreateColorCombiner({r.combine_mode, options.options});

    std::uint32_t clamp_bits = 0;
    const bool linear_filter = ((H >> 12) & 3) != 0;
    for (int i = 0; i < 2; ++i) {
        // A texture the combiner does not sample keeps its changed flag, so its import waits for
        // the first triangle that uses it.
        if (!comb->used_textures[i]) {
            continue;
        }
        const std::uint8_t tile_index = TileOfTexture(r, i);
        if (r.textures_changed[i]) {
            // Buffered triangles may still refer to the texture about to be replaced.
            gfx.Flush();
            gfx.ImportTexture(i, tile_index, false);
            if (SlotOfTexture(r, i).masked) {
                // Setting bits in the unit number keeps the extra images apart: masks go to units
                // 2 and 3, blend images to 4 and 5.
                gfx.ImportTextureMask(i | 2, tile_index);
            }
            if (SlotOfTexture(r, i).blended) {
                gfx.ImportTexture(i | 4, tile_index, true);
            }
            r.textures_changed[i] = false;
        }
        const TextureTile& tile = r.texture_tile[tile_index];
        const auto [width, height] = TextureExtent(gfx, i, tile_index);
        // Tile corners are in quarter texels and the lower right one is inclusive, hence the added
        // 4: uls 0 and lrs 124 give (124 + 4) / 4 = 32 texels.
        const float tile_width = (tile.lrs - tile.uls + 4.0f) / 4.0f;
        const float tile_height = (tile.lrt - tile.ult + 4.0f) / 4.0f;
        // Clamping moves to the shader when bit 0 is set too or the texture's width is not the
        // tile's. Otherwise the sampler's own clamp at the texture edge falls in the right place.
        const bool clamp_s = (tile.cms & 2) != 0 && ((tile.cms & 1) != 0 || static_cast<float>(width) != tile_width);
        const bool clamp_t = (tile.cmt & 2) != 0 && ((tile.cmt & 1) != 0 || static_cast<float>(height) != tile_height);
        // Each texture owns two bits, s in the lower and t in the upper, so a t clamp on texture 1
        // sets 2 << 2 = 8. AppendTriangle unpacks them the same way.
        clamp_bits |= (clamp_s ? 1u : 0u) << (2 * i);
        clamp_bits |= (clamp_t ? 2u : 0u) << (2 * i);
        // A clamped axis is clamped by the shader, so the sampler repeats it.
        const std::uint8_t cms = clamp_s ? static_cast<std::uint8_t>(tile.cms & ~2) : tile.cms;
        const std::uint8_t cmt = clamp_t ? static_cast<std::uint8_t>(tile.cmt & ~2) : tile.cmt;
        TextureCacheNode* node = applied.textures[static_cast<std::size_t>(i)];
        // Sampler settings are remembered on the texture's cache node. With no node there is
        // nothing to compare against, so they are sent for every triangle.
        if (node == nullptr || node->second.linear_filter != linear_filter || node->second.cms != cms ||
            node->second.cmt != cmt) {
            gfx.Flush();
            gfx.rapi_->SetSamplerParameters(i, linear_filter, cms, cmt);
            if (node != nullptr) {
                node->second.linear_filter = linear_filter;
                node->second.cms = cms;
                node->second.cmt = cmt;
            }
        }
    }

    // This has to wait until both textures are examined, because the clamp bits take part in
    // choosing the program.
    gfx.UseColorCombinerProgram(comb, clamp_bits);
    const bool use_alpha = (L & (1u << 12)) != 0 || options.use_alpha;
    if (use_alpha != applied.alpha_blend) {
        gfx.Flush();
        gfx.rapi_->SetUseAlpha(use_alpha);
        applied.alpha_blend = use_alpha;
    }
    AppendTriangle(gfx, v, comb, use_alpha, clamp_bits, is_rect);
}

void DisplayListExecution::AppendTriangle(Interpreter& gfx, const LoadedVertex* const vertices[3], ColorCombiner* comb,
                                          bool use_alpha, std::uint32_t clamp_bits, bool is_rect) {
    RasterStageState& r = *gfx.raster_;
    const std::uint32_t L = r.other_mode_l;
    const bool linear_filter = ((r.other_mode_h >> 12) & 3) != 0;
    const GfxClipParameters clip = gfx.rapi_->GetClipParameters();
    // Colour and alpha inputs are written side by side, so the longer list sets the count. Past
    // its end the shorter one holds selector 0, which Source turns into zeros.
    const int inputs = std::max(InputCount(comb->shader_input_mapping[0]), InputCount(comb->shader_input_mapping[1]));

    std::array<float, 64> vertex_floats{};
    for (int k = 0; k < 3; ++k) {
        const LoadedVertex& v = *vertices[k];
        std::size_t n = 0;
        vertex_floats[n++] = v.x;
        vertex_floats[n++] = clip.invert_y ? -v.y : v.y;
        // Maps depth from -w..w to 0..w for an API that clips there: z = -w becomes 0 and z = w
        // stays w.
        vertex_floats[n++] = clip.z_is_from_0_to_1 ? (v.z + v.w) / 2.0f : v.z;
        vertex_floats[n++] = v.w;
        for (int i = 0; i < 2; ++i) {
            if (!comb->used_textures[i]) {
                continue;
            }
            const TextureTile& tile = r.texture_tile[TileOfTexture(r, i)];
            const auto [width, height] = TextureExtent(gfx, i, TileOfTexture(r, i));
            // Vertex coordinates are in 1/32 texel and the tile corner in 1/4 texel. With v.u =
            // 320 and uls = 8 this gives 10 - 2 = 8 texels, which on a 32-texel width becomes
            // 0.25.
            float u = v.u / 32.0f - tile.uls / 4.0f;
            float t = v.v / 32.0f - tile.ult / 4.0f;
            // Filtered triangles are shifted by half a texel; rectangles keep their exact
            // coordinates.
            if (linear_filter && !is_rect) {
                u += 0.5f;
                t += 0.5f;
            }
            // An extent of 0 counts as 1 so that the divisions below stay finite.
            const float w = static_cast<float>(std::max<std::uint32_t>(width, 1));
            const float h = static_cast<float>(std::max<std::uint32_t>(height, 1));
            vertex_floats[n++] = u / w;
            vertex_floats[n++] = t / h;
            // The limit is the centre of the last texel, 31.5 / 32 for a width of 32. It is
            // present only for a clamped axis, so these bits must be the ones the program was
            // chosen with.
            if ((clamp_bits >> (2 * i)) & 1) {
                vertex_floats[n++] = (w - 0.5f) / w;
            }
            if ((clamp_bits >> (2 * i)) & 2) {
                vertex_floats[n++] = (h - 0.5f) / h;
            }
        }
        if ((L >> 31) != 0) {
            // With both top bits set, the colour comes from the blend register and the amount from
            // the fog register's alpha. With bit 31 alone, the fog register gives the colour and
            // the vertex alpha the amount.
            const bool blend_fog = ((L >> 30) & 3) == 3;
            const RGBA& rgb = blend_fog ? r.blend_color : r.fog_color;
            vertex_floats[n++] = rgb.r / 255.0f;
            vertex_floats[n++] = rgb.g / 255.0f;
            vertex_floats[n++] = rgb.b / 255.0f;
            vertex_floats[n++] = (blend_fog ? r.fog_color.a : v.color.a) / 255.0f;
        }
        if (r.grayscale) {
            for (const float channel : Channels(r.grayscale_color)) {
                vertex_floats[n++] = channel / 255.0f;
            }
        }
        for (int slot = 0; slot < inputs; ++slot) {
            const std::array<float, 4> color = Source(r, v, comb->shader_input_mapping[0][slot]);
            vertex_floats[n++] = color[0] / 255.0f;
            vertex_floats[n++] = color[1] / 255.0f;
            vertex_floats[n++] = color[2] / 255.0f;
            if (use_alpha) {
                // The second mapping row selects the alpha inputs, of which only the fourth
                // channel is used.
                vertex_floats[n++] = Source(r, v, comb->shader_input_mapping[1][slot])[3] / 255.0f;
            }
        }
        // Tested at the first vertex only, for the room of all three, since n is the same for each
        // of them. A flush between vertices would tear the triangle apart.
        if (k == 0 && gfx.buf_vbo_len_ + 3 * n > kTriangleBufferFloats) {
            // Wider vertices than a full batch was sized for: draw what is there first.
            gfx.Flush();
        }
        std::copy_n(vertex_floats.begin(), n, gfx.buf_vbo_.get() + gfx.buf_vbo_len_);
        gfx.buf_vbo_len_ += n;
    }
    if (++gfx.buf_vbo_num_tris_ == kTrianglesPerBatch) {
        gfx.Flush();
    }
}

}  // namespace Frelk
