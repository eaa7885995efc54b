#pragma once
// The renderer host's display-list interpreter, whose working role here is the frame host: it brings the
// window backend and the rendering API (both owned by the engine window) up and down, holds the render
// dimensions, the native (console) dimensions and the game viewport that the renderer GUI reads and
// writes every frame, creates the game framebuffers and keeps resized ones in step with the render size,
// answers pixel-depth queries with one read-back per frame, and keeps the colour-combiner pool and the
// texture cache of the display-list path.
//
// A process-wide instance slot (GfxSetInstance) lets the rendering backends reach the interpreter
// through the flat entry points below; it holds no ownership. Main thread only; no operation reports an
// error (the window backend and the rendering API report their own).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/interfaces/GfxWindowBackend.h"
#include "frelk/interpreter/ColorCombiner.h"
#include "frelk/interpreter/DisplayListCommand.h"
#include "frelk/interpreter/DisplayList.h"
#include "frelk/interpreter/DisplayListState.h"
#include "frelk/interpreter/Framebuffers.h"
#include "frelk/interpreter/GfxTextureCache.h"

namespace Frelk {

class GfxDebugger;
struct TextureImport;
struct TextureRegion;

// The display-list command family whose table is active; Init selects the second extended family.
inline constexpr std::int32_t kUcodeRlqex2 = 4;
extern std::int32_t ucode_handler_index;

// Floats of the triangle buffer: room for the largest batch of vertex data between two flushes.
inline constexpr std::size_t kTriangleBufferFloats = 24576;

struct FrameDimensions {
    float internal_mul = 1.0f;  // internal resolution multiplier
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float aspect_ratio = 0.0f;
};

// The state last applied to the rendering API, so that unchanged state is not sent again.
struct AppliedRenderingState {
    std::uint8_t depth_test_and_mask = 0;
    bool decal_mode = false;
    bool alpha_blend = false;
    XYWidthHeight viewport;
    XYWidthHeight scissor;
    ShaderProgram* shader_program = nullptr;
    std::array<TextureCacheNode*, 6> textures{};
};

class Interpreter {
public:
    Interpreter();
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Opens the window titled after the game for the rendering API, starts the API, makes the game and
    // MSAA resolve framebuffers and reads ".InternalResolution" and ".MSAAValue".
    void Init(GfxWindowBackend* wapi, GfxRenderingAPI* rapi, const char* game_name, bool start_in_fullscreen,
              std::uint32_t width, std::uint32_t height, std::uint32_t posX, std::uint32_t posY);
    // Shuts the rendering API and the window backend down; Init's pointers are not owned.
    void Destroy();

    // Frame operations: StartFrame, then RunGuiOnly (a frame without a display list), then EndFrame.
    void StartFrame();
    void RunGuiOnly();
    void EndFrame();

    // A framebuffer of the requested size; with resize set it follows the render resolution.
    int CreateFrameBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t native_width,
                          std::uint32_t native_height, std::uint8_t resize, bool aspect_correction_opt_out);
    // Queues a depth query at a point in game space, to be read back with the frame's first GetPixelDepth.
    void GetPixelDepthPrepare(float x, float y);
    // The depth at a point in game space; queued points are read back together, once, and cached until
    // the next RunGuiOnly.
    std::uint16_t GetPixelDepth(float x, float y);

    void GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* posX, std::int32_t* posY);
    void GetCurDimensions(std::uint32_t* width, std::uint32_t* height);
    void SetNativeDimensions(float width, float height);
    void SetResolutionMultiplier(float multiplier);
    void SetMsaaLevel(std::uint32_t level);
    int GetTargetFps();
    void SetTargetFps(int fps);
    void SetMaxFrameLatency(int frames);
    void HandleWindowEvents();
    bool IsFrameReady();
    bool ViewportMatchesRendererResolution();
    GfxRenderingAPI* GetCurrentRenderingAPI();  // null before Init
    void SetGfxDebugger(std::shared_ptr<GfxDebugger> debugger);
    std::shared_ptr<GfxDebugger> GetGfxDebugger();
    void TextureCacheClear();
    void ShaderCacheClear();

    // Colour combiners of the display-list path.
    // Fills a combiner from its key; an unsupported colour selector is reported on standard error and
    // encoded as SHADER_0.
    static void GenerateCC(ColorCombiner* comb, const ColorCombinerKey& key);
    ColorCombiner* LookupOrCreateColorCombiner(const ColorCombinerKey& key);
    ShaderProgram* LookupOrCreateShaderProgram(std::uint64_t shader_id0, std::uint64_t shader_id1);
    // Makes the combiner's program for the clamp bits (texture 0 S, T, texture 1 S, T) current.
    ShaderProgram* UseColorCombinerProgram(ColorCombiner* comb, std::uint32_t clamp_bits);
    // Drops every combiner and the current program, then the rendering API's shaders.
    void ClearColorCombiners();
    static const char* CCMUXtoStr(std::uint32_t selector);
    static const char* ACMUXtoStr(std::uint32_t selector);

    // Draws what the triangle buffer holds at the primitive depth, and empties it.
    void Flush();

    // Executes one frame's display list between the frame preamble and end of RunGuiOnly. Matrices whose
    // addresses the replacements hold are taken from them instead (kept only for the call).
    void Run(Gfx* commands, const std::unordered_map<MtxS*, MtxF>& mtx_replacements);

    // A segmented address (bit 0 set) resolved through the segment table; any other word unchanged.
    std::uintptr_t SegAddr(std::uintptr_t address) const;

    // Texture loading: the pending texture image, tiles, loads into the two TMEM slots and palettes.
    void GfxDpSetTextureImage(std::uint8_t format, std::uint8_t size, std::uint32_t width, const char* text,
                              std::uint32_t flags, RawTexMetadata metadata, const void* addr);
    void GfxDpSetTile(std::uint8_t format, std::uint32_t size, std::uint32_t line, std::uint32_t tmem,
                      std::uint8_t tile, std::uint32_t palette, std::uint32_t cmt, std::uint32_t maskt,
                      std::uint32_t shiftt, std::uint32_t cms, std::uint32_t masks, std::uint32_t shifts);
    void GfxDpSetTileSize(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs,
                          std::uint16_t lrt);
    void GfxDpLoadBlock(std::uint8_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t dxt);
    void GfxDpLoadTile(std::uint8_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt);
    void GfxDpLoadTlut(std::uint8_t tile, std::uint32_t high_index);

    // Texture import for a draw: converts what the tile reads to RGBA8 and binds it to texture unit `slot`
    // (0-1 the textures, 2-3 their masks, 4-5 their blended replacements), through the texture cache.
    // Nothing is bound when the source is missing or cannot be converted; the reason is logged.
    void ImportTexture(int slot, int tile, bool blended);
    void ImportTextureMask(int slot, int tile);
    // Binds the cached texture for the key to the unit (true), or a fresh one the caller must upload (false).
    bool TextureCacheLookup(int slot, const TextureCacheKey& key);
    // Forgets every cached texture of the address, keeping the renderer ids for reuse.
    void TextureCacheDelete(const std::uint8_t* texture_addr);
    // Masks and replacement images by texture resource name (without the resource prefix).
    void RegisterBlendedTexture(const char* name, const std::uint8_t* mask, const std::uint8_t* replacement);
    void UnregisterBlendedTexture(const char* name);
    const std::map<std::string, MaskedTextureEntry>& BlendedTextures() const { return masked_textures_; }

    // Command handlers of the texture commands. Each takes the address of the current command pointer; a
    // command of several slots moves the pointer to its last slot and returns false, so the caller's usual
    // one-slot advance steps past it. None moves the pointer otherwise.
    bool HandleSetTextureImage(Gfx** cmd);             // "G_SETTIMG"
    bool HandleSetTextureImageVrsFilepath(Gfx** cmd);  // "G_SETTIMG_VRS_FILEPATH"
    bool HandleSetTextureImageVrsHash(Gfx** cmd);      // "G_SETTIMG_VRS_HASH", 2 slots
    bool HandleSetTile(Gfx** cmd);                     // "G_SETTILE"
    bool HandleSetTileSize(Gfx** cmd);                 // "G_SETTILESIZE"
    bool HandleLoadBlock(Gfx** cmd);                   // "G_LOADBLOCK"
    bool HandleLoadBlockWide(Gfx** cmd);               // "G_LOADBLOCK_WIDE", 2 slots
    bool HandleLoadTile(Gfx** cmd);                    // "G_LOADTILE"
    bool HandleLoadTlut(Gfx** cmd);                    // "G_LOADTLUT"
    bool HandleRegisterBlendedTexture(Gfx** cmd);      // "G_REGBLENDEDTEX", 2 slots
    bool HandleInvalidateTextureCache(Gfx** cmd);      // "G_INVALTEXCACHE"

    // The resource path registered under a custom shader id, or null.
    const char* CustomShaderPath(std::uint64_t shader_id) const;

    // State the renderer GUI, the engine window and the display-list path read or write.
    FrameDimensions& CurrentDimensions() { return cur_dimensions_; }
    XYWidthHeight& NativeDimensions() { return native_dimensions_; }
    XYWidthHeight& GameWindowViewport() { return game_window_viewport_; }
    void* GameFramebufferTexture() const { return game_framebuffer_texture_; }
    std::uint32_t MsaaLevel() const { return msaa_level_; }
    const std::map<int, FBInfo>& Framebuffers() const { return framebuffers_; }
    int GameFramebufferId() const { return game_framebuffer_; }
    int ResolveFramebufferId() const { return resolve_framebuffer_; }
    GeometryStageState& GeometryStage() { return *geometry_; }
    RasterStageState& RasterStage() { return *raster_; }
    GfxTextureCache& TextureCache() { return texture_cache_; }
    const AppliedRenderingState& AppliedState() const { return rendering_state_; }
    std::size_t ColorCombinerCount() const { return color_combiner_pool_.size(); }
    // S x S x 4 bytes for converting one texture, S being the API's largest texture side (at most 8192);
    // made on first use, as only the display-list texture importer needs it.
    std::uint8_t* TextureStagingBuffer();
    std::size_t TextureStagingBufferBytes() const { return texture_staging_bytes_; }
    // Texture addresses that stand for a framebuffer.
    void RegisterFramebufferTexture(const void* texture_addr, int fb_id);
    void UnregisterFramebufferTexture(const void* texture_addr);
    const std::unordered_map<const void*, int>& FramebufferTextures() const { return framebuffer_textures_; }

private:
    // The format importers: each converts the import's region to RGBA8 and uploads it to the texture the
    // cache lookup bound, or logs why it cannot and uploads nothing.
    void ImportTextureRgba16(const TextureImport& import);
    void ImportTextureRgba32(const TextureImport& import);
    void ImportTextureIA4(const TextureImport& import);
    void ImportTextureIA8(const TextureImport& import);
    void ImportTextureIA16(const TextureImport& import);
    void ImportTextureI4(const TextureImport& import);
    void ImportTextureI8(const TextureImport& import);
    void ImportTextureCi4(const TextureImport& import);
    void ImportTextureCi8(const TextureImport& import);
    void ImportTextureImg(const TextureImport& import);
    void ImportTextureRaw(const TextureImport& import);
    // Refuses a null source with the importer's name, else converts into the staging buffer and uploads.
    void ImportConverted(const TextureImport& import, const char* importer,
                         void (*convert)(const TextureRegion&, std::uint8_t*));
    // Converts by the image flags, then by format and size.
    void ConvertAndUpload(const TextureImport& import);
    // Converted pixels into the staging buffer, null (logged) when they do not fit.
    std::uint8_t* StagingFor(const TextureImport& import, std::uint32_t width, std::uint32_t height);
    void ClearBoundTexture(const TextureCacheNode* node);

    // Game space to framebuffer pixels, for depth queries.
    std::pair<float, float> DepthQueryPoint(float x, float y) const;
    // The start of a frame's drawing: geometry reset, depth queries dropped, the target bound and cleared,
    // viewport and scissor to be sent again.
    void BeginFrameDrawing();
    // The end of a frame's drawing: the game framebuffer is resolved and handed to the GUI.
    void FinishFrameDrawing();

    std::unique_ptr<GeometryStageState> geometry_;
    std::unique_ptr<RasterStageState> raster_;
    AppliedRenderingState rendering_state_;
    GfxTextureCache texture_cache_;
    std::map<ColorCombinerKey, ColorCombiner> color_combiner_pool_;
    std::map<ColorCombinerKey, ColorCombiner>::iterator prev_combiner_;
    std::unique_ptr<std::uint8_t[]> texture_staging_buffer_;
    std::size_t texture_staging_bytes_ = 0;
    std::uint32_t window_width_ = 0;
    std::uint32_t window_height_ = 0;
    std::int32_t window_x_ = 0;
    std::int32_t window_y_ = 0;
    FrameDimensions cur_dimensions_;
    FrameDimensions prev_dimensions_;
    XYWidthHeight game_window_viewport_;
    XYWidthHeight native_dimensions_;
    XYWidthHeight prev_native_dimensions_;
    void* game_framebuffer_texture_ = nullptr;
    std::uint32_t msaa_level_ = 1;
    std::unique_ptr<float[]> buf_vbo_;
    std::size_t buf_vbo_len_ = 0;
    std::size_t buf_vbo_num_tris_ = 0;
    GfxWindowBackend* wapi_ = nullptr;
    GfxRenderingAPI* rapi_ = nullptr;
    std::shared_ptr<GfxDebugger> debugger_;
    std::array<std::uintptr_t, 16> segment_pointers_{};
    bool fb_active_ = false;
    bool rendering_to_game_framebuffer_ = false;
    std::map<int, FBInfo>::iterator active_fb_;
    std::map<int, FBInfo> framebuffers_;
    int game_framebuffer_ = 0;
    int resolve_framebuffer_ = 0;
    std::set<std::pair<float, float>> get_pixel_depth_pending_;
    GfxPixelDepthMap get_pixel_depth_cached_;
    std::map<std::string, MaskedTextureEntry> masked_textures_;
    std::unordered_map<const void*, int> framebuffer_textures_;
    std::unordered_map<std::uint64_t, std::string> custom_shaders_;
    std::vector<std::uint64_t> shader_ids_;
    std::uint64_t next_shader_id_ = 0;

    // Display-list execution state; the command handlers are DisplayListExecution's.
    friend struct DisplayListExecution;
    const std::unordered_map<MtxS*, MtxF>* mtx_replacements_ = nullptr;
    bool marker_on_ = false;
    std::int32_t interpolation_index_ = 0;
    std::int32_t interpolation_index_target_ = 0;
    std::uint32_t unexecuted_list_logged_ = 0;  // resource-list commands already logged, one bit each
};

// Points the instance slot at the interpreter; the slot does not keep it alive.
void GfxSetInstance(std::shared_ptr<Interpreter> interpreter);
// The interpreter of the instance slot while it lives, else empty.
std::shared_ptr<Interpreter> GfxGetInstance();

// The custom shader registered under the id, or null (also when no interpreter is registered).
const char* gfx_get_shader(std::int16_t id);

// Whether a command word is the text of a resource path: false for values below 0x10000, at or above
// 2^48 or odd (no text pointer), else whether the text starts with the resource prefix.
bool gfx_check_image_signature(const char* text);
// The text without a leading "alt/" (an alternative asset names the same texture).
std::string GetBaseTexturePath(const char* text);

}  // namespace Frelk

// Flat entry points for the rendering backends, working on the interpreter of the instance slot. Without
// a live registered interpreter they do nothing, and gfx_create_framebuffer answers 0 (the screen).
extern "C" {
int gfx_create_framebuffer(std::uint32_t width, std::uint32_t height, std::uint32_t native_width,
                           std::uint32_t native_height, std::uint8_t resize, bool aspect_correction_opt_out);
void gfx_texture_cache_clear();
// Drops the combiner pool and the current program before the rendering API drops its shaders.
void gfx_shader_cache_clear();
void gfx_register_fb_texture(const void* texture_addr, int fb_id);
void gfx_unregister_fb_texture(const void* texture_addr);
}
