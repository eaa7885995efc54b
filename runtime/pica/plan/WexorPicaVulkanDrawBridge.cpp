// Filling the backend's flat draw, display-transfer and memory-fill views from plans and records.

#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/memory/WexorPicaByteLanes.h"
#include "runtime/pica/memory/WexorPicaPrefetch.h"
#include "runtime/pica/plan/StaticShadowActorCatalog.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "runtime/pica/plan/WexorPicaTitlePrograms.h"
#include "runtime/pica/plan/WexorQmdVertexSemanticLocations.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::RendererDuomar::PicaDrawView;
using Clock = std::chrono::steady_clock;

// Adds the seconds since the last lap to a total and starts the next lap; does nothing without a total.
class LapClock {
public:
    explicit LapClock(bool enabled) : enabled_(enabled) {
        if (enabled_) {
            lap_ = Clock::now();
        }
    }

    void Lap(double* total) {
        if (!enabled_) {
            return;
        }
        const auto now = Clock::now();
        *total += std::chrono::duration<double>(now - lap_).count();
        lap_ = now;
    }

private:
    bool enabled_;
    Clock::time_point lap_{};
};

using Frelk::RendererDuomar::PicaTextureView;
using Frelk::RendererDuomar::PicaVertexAttributeView;
using Frelk::RendererDuomar::PicaVertexBindingView;
namespace Limits = Frelk::RendererDuomar;

// Byte offsets of the fragment uniform block where it departs from the uniform record: the three depth
// members sit between the record's bytes 0..115 and 116..2099, and the record's bytes 2100..2111 are not
// part of the block.
constexpr std::size_t kFragmentRecordHead = 116;
constexpr std::size_t kFragmentDepthScale = 116;
constexpr std::size_t kFragmentDepthOffset = 120;
constexpr std::size_t kFragmentWBuffering = 124;
constexpr std::size_t kFragmentRecordMiddle = 128;
constexpr std::size_t kFragmentRecordMiddleEnd = 2100;
constexpr std::size_t kFragmentRecordTail = 2112;
constexpr std::size_t kFragmentAlphaTestWord = 2484;
constexpr std::size_t kVertexFlip = 4;
constexpr std::size_t kVertexIntegers = 16;
constexpr std::size_t kVertexFloats = 80;

static_assert(offsetof(WexorPicaVertexUniformState, i) == 4 && offsetof(WexorPicaVertexUniformState, f) == 68);
static_assert(kVertexFloats + sizeof(WexorPicaVertexUniformState::f) == Limits::kPicaVertexUniformBlockBytes);
static_assert(sizeof(WexorPicaFragmentUniformState) == Limits::kPicaFragmentUniformBlockBytes);

// A plan's vertex attribute is the view's attribute member for member, without padding, so a block copy of
// the plan's list is the view's list.
using AttributeRecord = WexorPicaVulkanVertexAttribute;
using AttributeView = Frelk::RendererDuomar::PicaVertexAttributeView;
static_assert(sizeof(AttributeRecord) == 6 && sizeof(AttributeView) == 6);
static_assert(offsetof(AttributeRecord, location) == offsetof(AttributeView, location) &&
              offsetof(AttributeRecord, binding) == offsetof(AttributeView, binding) &&
              offsetof(AttributeRecord, format) == offsetof(AttributeView, format) &&
              offsetof(AttributeRecord, componentCount) == offsetof(AttributeView, componentCount) &&
              offsetof(AttributeRecord, offset) == offsetof(AttributeView, offset));
static_assert(std::is_same_v<decltype(AttributeRecord::location), decltype(AttributeView::location)> &&
              std::is_same_v<decltype(AttributeRecord::binding), decltype(AttributeView::binding)> &&
              std::is_same_v<decltype(AttributeRecord::format), decltype(AttributeView::format)> &&
              std::is_same_v<decltype(AttributeRecord::componentCount), decltype(AttributeView::componentCount)> &&
              std::is_same_v<decltype(AttributeRecord::offset), decltype(AttributeView::offset)>);

// The runs of plan bytes a scratch keeps as the key of view members written from them. Each run holds its
// members one after the other without padding (the sum of their sizes is the run's length), so equal
// bytes are equal members, bit for bit; the members each run lists are all the view reads of them.
using DrawState = WexorPicaDecodedDrawState;
constexpr std::size_t kStateRunA = offsetof(DrawState, color_physical_address);
constexpr std::size_t kStateRunABytes = 16;
static_assert(offsetof(DrawState, color_writes_allowed) + sizeof(DrawState::color_writes_allowed) - kStateRunA ==
                  kStateRunABytes &&
              sizeof(DrawState::color_physical_address) + sizeof(DrawState::depth_physical_address) +
                      sizeof(DrawState::width) + sizeof(DrawState::height) + sizeof(DrawState::color_format) +
                      sizeof(DrawState::depth_format) + sizeof(DrawState::flipped) +
                      sizeof(DrawState::color_writes_allowed) ==
                  kStateRunABytes);
constexpr std::size_t kStateRunB = offsetof(DrawState, half_width);
constexpr std::size_t kStateRunBBytes = 68;
static_assert(offsetof(DrawState, blend_constant) + sizeof(DrawState::blend_constant) - kStateRunB == kStateRunBBytes &&
              sizeof(DrawState::half_width) + sizeof(DrawState::half_height) + sizeof(DrawState::depth_range) +
                      sizeof(DrawState::near_plane) + sizeof(DrawState::corner_x) + sizeof(DrawState::corner_y) +
                      sizeof(DrawState::z_buffering) + sizeof(DrawState::scissor_mode) + sizeof(DrawState::x1) +
                      sizeof(DrawState::y1) + sizeof(DrawState::x2) + sizeof(DrawState::y2) +
                      sizeof(DrawState::cull_mode) + sizeof(DrawState::fragment_operation_mode) +
                      sizeof(DrawState::color_write_mask) + sizeof(DrawState::logic_operation) +
                      sizeof(DrawState::depth_test_enabled) + sizeof(DrawState::depth_write_enabled) +
                      sizeof(DrawState::depth_compare) + sizeof(DrawState::stencil_enabled) +
                      sizeof(DrawState::stencil_compare) + sizeof(DrawState::stencil_reference) +
                      sizeof(DrawState::stencil_compare_mask) + sizeof(DrawState::stencil_write_mask) +
                      sizeof(DrawState::stencil_fail_operation) + sizeof(DrawState::stencil_depth_fail_operation) +
                      sizeof(DrawState::stencil_pass_operation) + sizeof(DrawState::blend_enabled) +
                      sizeof(DrawState::blend_color_equation) + sizeof(DrawState::blend_alpha_equation) +
                      sizeof(DrawState::blend_source_color) + sizeof(DrawState::blend_destination_color) +
                      sizeof(DrawState::blend_source_alpha) + sizeof(DrawState::blend_destination_alpha) +
                      sizeof(DrawState::blend_constant) ==
                  kStateRunBBytes);
// The key: run A, run B, the alpha test word, the topology.
constexpr std::size_t kFixedKeyRunB = kStateRunABytes;
constexpr std::size_t kFixedKeyAlpha = kFixedKeyRunB + kStateRunBBytes;
constexpr std::size_t kFixedKeyTopology = kFixedKeyAlpha + sizeof(std::uint32_t);
static_assert(kFixedKeyTopology + 1 <= std::tuple_size_v<decltype(WexorPicaVulkanDrawViewScratch::fixedFunctionBytes)>);
static_assert(kStateRunBBytes > 64);

bool SameFixedFunctionBytes(const DrawState& state, std::uint32_t alphaTest, const std::uint8_t* key) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&state);
    const std::uint8_t* a = bytes + kStateRunA;
    const std::uint8_t* b = bytes + kStateRunB;
    const std::uint8_t* keyB = key + kFixedKeyRunB;
    // Run B as four runs of 16 and the last 16 bytes, which overlap the fourth.
    const WexorPicaLane differs = WexorPicaLaneDifference(a, key) | WexorPicaLaneDifference(b, keyB) |
                                  WexorPicaLaneDifference(b + 16, keyB + 16) |
                                  WexorPicaLaneDifference(b + 32, keyB + 32) |
                                  WexorPicaLaneDifference(b + 48, keyB + 48) |
                                  WexorPicaLaneDifference(b + kStateRunBBytes - 16, keyB + kStateRunBBytes - 16);
    std::uint32_t keptAlpha = 0;
    std::memcpy(&keptAlpha, key + kFixedKeyAlpha, sizeof(keptAlpha));
    return WexorPicaLaneClear(differs) && keptAlpha == alphaTest && key[kFixedKeyTopology] == state.topology;
}

void KeepFixedFunctionBytes(const DrawState& state, std::uint32_t alphaTest, std::uint8_t* key) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&state);
    std::memcpy(key, bytes + kStateRunA, kStateRunABytes);
    std::memcpy(key + kFixedKeyRunB, bytes + kStateRunB, kStateRunBBytes);
    std::memcpy(key + kFixedKeyAlpha, &alphaTest, sizeof(alphaTest));
    key[kFixedKeyTopology] = state.topology;
}

// What the fragment hook layout reads of a generated fragment shader: the text size through the texture
// inputs as one run, then the interface version and the output contract's members.
using FragmentShader = WexorPicaGeneratedFragmentShader;
using OutputContract = Frelk::RendererDuomar::PicaFragmentOutputContract;
constexpr std::size_t kLayoutRun = offsetof(FragmentShader, text_size);
constexpr std::size_t kLayoutRunBytes = 75;
static_assert(offsetof(FragmentShader, texture_inputs) + sizeof(FragmentShader::texture_inputs) - kLayoutRun ==
                  kLayoutRunBytes &&
              sizeof(FragmentShader::text_size) + sizeof(FragmentShader::main_declaration_offset) +
                      sizeof(FragmentShader::main_body_offset) + sizeof(FragmentShader::lighting_extension_offset) +
                      sizeof(FragmentShader::alpha_test_end_offset) + sizeof(FragmentShader::fog_end_offset) +
                      sizeof(FragmentShader::output_end_offset) + sizeof(FragmentShader::combiner_end_offset) +
                      sizeof(FragmentShader::feature_flags) + sizeof(FragmentShader::texture_mask) +
                      sizeof(FragmentShader::texture_inputs) ==
                  kLayoutRunBytes &&
              sizeof(WexorPicaFragmentTextureInput) == 2 && kLayoutRunBytes > 64);
// The contract's members after its first: the mask and the four one-byte members, as one word.
constexpr std::size_t kContractWord = offsetof(OutputContract, output_mask);
static_assert(kContractWord + 8 == sizeof(OutputContract) &&
              offsetof(OutputContract, duplicate_location) + sizeof(OutputContract::duplicate_location) ==
                  sizeof(OutputContract) &&
              sizeof(OutputContract::output_mask) + sizeof(OutputContract::primary_location) +
                      sizeof(OutputContract::depth_output) + sizeof(OutputContract::location_out_of_range) +
                      sizeof(OutputContract::duplicate_location) ==
                  8 &&
              sizeof(OutputContract::valid) == 1);
// The key: the run, the interface version, the contract's first member and its word.
constexpr std::size_t kLayoutKeyVersion = 76;
constexpr std::size_t kLayoutKeyValid = kLayoutKeyVersion + sizeof(FragmentShader::interface_version);
constexpr std::size_t kLayoutKeyContract = 88;
static_assert(kLayoutRunBytes <= kLayoutKeyVersion && kLayoutKeyValid < kLayoutKeyContract &&
              kLayoutKeyContract + 8 <=
                  std::tuple_size_v<decltype(WexorPicaVulkanDrawViewScratch::fragmentLayoutBytes)>);

bool SameFragmentLayoutBytes(const FragmentShader& shader, const std::uint8_t* key) {
    const std::uint8_t* run = reinterpret_cast<const std::uint8_t*>(&shader) + kLayoutRun;
    // The run as four runs of 16 and its last 16 bytes, which overlap the fourth.
    const WexorPicaLane differs = WexorPicaLaneDifference(run, key) | WexorPicaLaneDifference(run + 16, key + 16) |
                                  WexorPicaLaneDifference(run + 32, key + 32) |
                                  WexorPicaLaneDifference(run + 48, key + 48) |
                                  WexorPicaLaneDifference(run + kLayoutRunBytes - 16, key + kLayoutRunBytes - 16);
    std::uint32_t version = 0;
    std::uint64_t contract = 0;
    std::uint64_t keptContract = 0;
    std::memcpy(&version, key + kLayoutKeyVersion, sizeof(version));
    std::memcpy(&contract, reinterpret_cast<const std::uint8_t*>(&shader.output_contract) + kContractWord,
                sizeof(contract));
    std::memcpy(&keptContract, key + kLayoutKeyContract, sizeof(keptContract));
    return WexorPicaLaneClear(differs) && version == shader.interface_version && contract == keptContract &&
           static_cast<bool>(key[kLayoutKeyValid]) == shader.output_contract.valid;
}

void KeepFragmentLayoutBytes(const FragmentShader& shader, std::uint8_t* key) {
    std::memcpy(key, reinterpret_cast<const std::uint8_t*>(&shader) + kLayoutRun, kLayoutRunBytes);
    std::memcpy(key + kLayoutKeyVersion, &shader.interface_version, sizeof(shader.interface_version));
    key[kLayoutKeyValid] = shader.output_contract.valid ? 1 : 0;
    std::memcpy(key + kLayoutKeyContract,
                reinterpret_cast<const std::uint8_t*>(&shader.output_contract) + kContractWord, 8);
}

// Room for N view records in which only the used ones are constructed: a draw fills a few of the 16, 16
// and 3 entries, and clearing all of them first cost more than filling the few.
template <typename T, std::size_t N>
class ViewArray {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    T& Emplace(std::size_t index, const T& value) { return *std::construct_at(Slot(index), value); }
    // The first count entries as the bytes of records laid out member for member like T: copying bytes
    // into the storage begins the entries' lifetimes as the copies of a construction would.
    template <typename Record>
    void CopyBytesOf(const Record* records, std::size_t count) {
        static_assert(sizeof(Record) == sizeof(T) && std::is_trivially_copyable_v<Record> &&
                      std::is_trivially_copyable_v<T>);
        if (count != 0) {
            std::memcpy(storage_, records, sizeof(T) * count);
        }
    }
    std::span<const T> First(std::size_t count) const {
        return {std::launder(reinterpret_cast<const T*>(storage_)), count};
    }

private:
    T* Slot(std::size_t index) { return std::launder(reinterpret_cast<T*>(storage_)) + index; }

    alignas(T) std::byte storage_[sizeof(T) * N];
};

// Everything a view points at that the plan does not hold: the uniform blocks and the view arrays, on the
// stack of one submission. The blocks are left uninitialised: packing writes every byte of both, and
// clearing 7.5 KiB first would cost as much as filling them. The view itself is the scratch's when there
// is one (building writes every member a draw sets, and puts back the defaults of those it leaves out,
// so a view built again over the last one is the same as one built fresh), else one made here.
struct DrawViewStorage {
    alignas(64) std::array<std::uint8_t, Limits::kPicaVertexUniformBlockBytes> vertexUniforms;
    alignas(64) std::array<std::uint8_t, Limits::kPicaFragmentUniformBlockBytes> fragmentUniforms;
    ViewArray<PicaVertexBindingView, Limits::kPicaDrawMaxVertexBindings> bindings;
    ViewArray<PicaVertexAttributeView, Limits::kPicaDrawMaxVertexAttributes> attributes;
    ViewArray<PicaTextureView, Limits::kPicaDrawMaxTextures> textures;
    std::optional<PicaDrawView> ownView;

    PicaDrawView& ViewFor(WexorPicaVulkanDrawViewScratch* scratch) {
        return scratch != nullptr ? scratch->view : ownView.emplace();
    }
};

// The sources a submission reads: each replacement where the overrides carry one, else the plan's own.
struct EffectiveSources {
    const WexorPicaVertexUniformState& vertexUniforms;
    const WexorPicaFragmentUniformState& fragmentUniforms;
    const Frelk::RendererDuomar::PicaNativeLightBinding& lightBinding;
    WexorPicaViewportState viewport;
    const std::array<float, 4>& blendColor;
    const std::vector<WexorPicaVulkanVertexBinding>& vertexBindings;
    bool bindingsReplaced;
};

template <typename T>
const T& Pick(const T* replacement, const T& own) {
    return replacement != nullptr ? *replacement : own;
}

EffectiveSources ChooseSources(const WexorPicaVulkanDrawPlan& plan, const WexorPicaVulkanDrawOverrides* overrides) {
    const WexorPicaVulkanDrawOverrides none;
    const WexorPicaVulkanDrawOverrides& o = overrides != nullptr ? *overrides : none;
    return {Pick(o.vertexUniforms, plan.vertexShader.uniforms.Get()),
            Pick(o.fragmentUniforms, plan.fragmentShader.uniforms.Get()),
            Pick(o.lightBinding, plan.lightBinding),
            o.viewport != nullptr ? *o.viewport : WexorPicaViewportOf(plan.drawState),
            Pick(o.blendColor, plan.drawState.blend_constant),
            Pick(o.vertexBindings, plan.vertexBindings),
            o.vertexBindings != nullptr};
}

// Copies one of the long runs of a uniform block through the C library's copy. Given a size it knows, g++
// expands the copy in place as rep movsq, which the library's vector copy beats by about a tenth of a whole
// submission over the three long runs; noipa keeps the size unknown here, as an inlined or specialised copy
// would be expanded in place again.
[[gnu::noipa]] void CopyBlockRun(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    std::memcpy(to, from, size);
}

template <typename T>
void Put(std::uint8_t* block, std::size_t offset, const T& value) {
    std::memcpy(block + offset, &value, sizeof(T));
}

void PackVertexUniforms(const EffectiveSources& sources, bool flipped, std::uint8_t* block) {
    Put(block, 0, sources.vertexUniforms.b);
    Put(block, kVertexFlip, static_cast<std::uint32_t>(flipped ? 1 : 0));
    std::memset(block + kVertexFlip + 4, 0, kVertexIntegers - kVertexFlip - 4);
    Put(block, kVertexIntegers, sources.vertexUniforms.i);
    CopyBlockRun(block + kVertexFloats, reinterpret_cast<const std::uint8_t*>(&sources.vertexUniforms.f),
                 sizeof(sources.vertexUniforms.f));
}

// The three words packing splices between the record's bytes, as they land in the block.
std::array<std::uint32_t, 3> FragmentDepthWords(const WexorPicaViewportState& viewport) {
    std::array<std::uint32_t, 3> words{};
    std::memcpy(&words[0], &viewport.depth_scale, sizeof(words[0]));
    std::memcpy(&words[1], &viewport.depth_offset, sizeof(words[1]));
    words[2] = viewport.depth_map_enable ? 0 : 1;
    return words;
}

void PackFragmentUniforms(const EffectiveSources& sources, std::uint8_t* block) {
    const auto* record = reinterpret_cast<const std::uint8_t*>(&sources.fragmentUniforms);
    const std::array<std::uint32_t, 3> depth = FragmentDepthWords(sources.viewport);
    std::memcpy(block, record, kFragmentRecordHead);
    Put(block, kFragmentDepthScale, depth[0]);
    Put(block, kFragmentDepthOffset, depth[1]);
    Put(block, kFragmentWBuffering, depth[2]);
    CopyBlockRun(block + kFragmentRecordMiddle, record + kFragmentRecordHead,
                 kFragmentRecordMiddleEnd - kFragmentRecordHead);
    CopyBlockRun(block + kFragmentRecordTail, record + kFragmentRecordTail,
                 Limits::kPicaFragmentUniformBlockBytes - kFragmentRecordTail);
}

// The fragment block of the view: the scratch's when it was packed from the same held record with the
// same depth words (the plan's own record only: a replacement is a caller's value, not a held record),
// else packed anew, into the scratch when there is one.
std::span<const std::uint8_t> FragmentBlock(const WexorPicaVulkanDrawPlan& plan,
                                            const WexorPicaVulkanDrawOverrides* overrides,
                                            const EffectiveSources& sources, DrawViewStorage& storage,
                                            WexorPicaVulkanDrawViewScratch* scratch) {
    const bool ownRecord = overrides == nullptr || overrides->fragmentUniforms == nullptr;
    if (scratch == nullptr || !ownRecord) {
        PackFragmentUniforms(sources, storage.fragmentUniforms.data());
        return storage.fragmentUniforms;
    }
    const std::array<std::uint32_t, 3> depth = FragmentDepthWords(sources.viewport);
    if (!scratch->fragmentPacked || !scratch->fragmentRecord.SharesWith(plan.fragmentShader.uniforms) ||
        scratch->fragmentDepth != depth) {
        scratch->fragmentPacked = false;
        PackFragmentUniforms(sources, scratch->fragmentBlock.data());
        scratch->fragmentRecord = plan.fragmentShader.uniforms;
        scratch->fragmentDepth = depth;
        scratch->fragmentPacked = true;
    }
    return scratch->fragmentBlock;
}

// The vertex block of the view: the scratch's when it was packed from the same held record with the same
// flip word (the plan's own record only, as for the fragment block), else packed anew, into the scratch
// when there is one.
std::span<const std::uint8_t> VertexBlock(const WexorPicaVulkanDrawPlan& plan,
                                          const WexorPicaVulkanDrawOverrides* overrides,
                                          const EffectiveSources& sources, DrawViewStorage& storage,
                                          WexorPicaVulkanDrawViewScratch* scratch) {
    const bool flipped = plan.drawState.flipped;
    const bool ownRecord = overrides == nullptr || overrides->vertexUniforms == nullptr;
    if (scratch == nullptr || !ownRecord) {
        PackVertexUniforms(sources, flipped, storage.vertexUniforms.data());
        return storage.vertexUniforms;
    }
    if (!scratch->vertexPacked || !scratch->vertexRecord.SharesWith(plan.vertexShader.uniforms) ||
        scratch->vertexFlipped != flipped) {
        scratch->vertexPacked = false;
        PackVertexUniforms(sources, flipped, scratch->vertexBlock.data());
        scratch->vertexRecord = plan.vertexShader.uniforms;
        scratch->vertexFlipped = flipped;
        scratch->vertexPacked = true;
    }
    return scratch->vertexBlock;
}

// The keys of the two blocks: the plan's own held record with every word packing puts beside its bytes.
// A caller's replacement record is no held record, so its block gets none.
Frelk::RendererDuomar::PicaUniformBlockKey VertexUniformKey(const WexorPicaVulkanDrawPlan& plan,
                                                            const WexorPicaVulkanDrawOverrides* overrides) {
    if (overrides != nullptr && overrides->vertexUniforms != nullptr) {
        return {};
    }
    return {plan.vertexShader.uniforms.Serial(), {plan.drawState.flipped ? 1u : 0u, 0u, 0u}};
}

Frelk::RendererDuomar::PicaUniformBlockKey FragmentUniformKey(const WexorPicaVulkanDrawPlan& plan,
                                                              const WexorPicaVulkanDrawOverrides* overrides,
                                                              const EffectiveSources& sources) {
    if (overrides != nullptr && overrides->fragmentUniforms != nullptr) {
        return {};
    }
    return {plan.fragmentShader.uniforms.Serial(), FragmentDepthWords(sources.viewport)};
}

const char* CheckLimits(const WexorPicaVulkanDrawPlan& plan, const EffectiveSources& sources) {
    if (sources.vertexBindings.size() > Limits::kPicaDrawMaxVertexBindings) {
        return "native PICA draw exceeds the 16 vertex binding limit";
    }
    if (plan.vertexAttributes.size() > Limits::kPicaDrawMaxVertexAttributes) {
        return "native PICA draw exceeds the 16 vertex attribute limit";
    }
    if (plan.textures.size() > Limits::kPicaDrawMaxTextures) {
        return "native PICA draw exceeds the three texture unit limit";
    }
    return nullptr;
}

// The hook layouts and the uber fragment shader of the view. The layout is a pure function of the
// fragment shader's recorded text positions, features, texture inputs and output contract, so a scratch's
// view made from equal bytes for a plan without an uber shader already holds this draw's layout and the
// uber members' defaults. The key is written only after the members, and cleared before they change.
void TakeFragmentHookLayouts(const WexorPicaVulkanDrawPlan& plan, WexorPicaVulkanDrawViewScratch* scratch,
                             PicaDrawView& view) {
    const bool uber = plan.sharedUberFragmentSource != nullptr;
    if (scratch != nullptr && !uber && scratch->fragmentLayoutWritten &&
        SameFragmentLayoutBytes(plan.fragmentShader, scratch->fragmentLayoutBytes.data())) {
        return;
    }
    if (scratch != nullptr) {
        scratch->fragmentLayoutWritten = false;
    }
    view.fragmentHookLayout = WexorPicaFragmentShaderHookLayout(plan.fragmentShader);
    if (uber) {
        view.uberFragmentKey = plan.uberFragmentShader.state_key;
        view.uberFragmentSource = *plan.sharedUberFragmentSource;
        view.uberFragmentSourceIdentity = plan.uberFragmentShader.source_identity;
        view.uberFragmentHookLayout = WexorPicaFragmentShaderHookLayout(plan.uberFragmentShader);
        return;
    }
    view.uberFragmentKey = 0;
    view.uberFragmentSource = {};
    view.uberFragmentSourceIdentity = {};
    view.uberFragmentHookLayout = {};
    if (scratch != nullptr) {
        KeepFragmentLayoutBytes(plan.fragmentShader, scratch->fragmentLayoutBytes.data());
        scratch->fragmentLayoutWritten = true;
    }
}

void FillShaders(const WexorPicaVulkanDrawPlan& plan, WexorPicaVulkanDrawViewScratch* scratch, PicaDrawView& view) {
    view.vertexShaderKey = plan.vertexShader.key;
    view.fragmentShaderKey = plan.fragmentShader.state_key;
    view.vertexShaderSource = plan.VertexSource();
    view.fragmentShaderSource = plan.FragmentSource();
    view.vertexSourceIdentity = plan.vertexShader.source_identity;
    view.fragmentSourceIdentity = plan.fragmentShader.source_identity;
    if (plan.vertexShader.temporal_program) {
        view.temporalVertexProgram = plan.vertexShader.temporal_program->View();
        view.temporalVertexTailSource = plan.vertexShader.temporal_program->previous_main_source;
    } else {
        view.temporalVertexProgram = {};
        view.temporalVertexTailSource = {};
    }
    TakeFragmentHookLayouts(plan, scratch, view);
    const WexorPicaFragmentFeatureSet& features = plan.fragmentFeatures;
    Frelk::RendererDuomar::PicaFragmentFeatureView& out = view.fragmentFeatures;
    out.schema = features.fragment_lighting_layout.version == 1 ? 2 : 1;
    out.lightingEnabled = features.fragment_lighting;
    out.fogEnabled = features.fog;
    out.fogDepthFlipped = features.fog_flip;
    out.fogMode = features.fog_mode;
    out.lightingLayout = features.fragment_lighting_layout;
    out.surfaceColorResponse = features.surface_color_response.value_or(0);
    out.surfaceColorResponseExtra = features.surface_color_response.has_value() ? 1 : 0;
}

void FillGeometry(const WexorPicaVulkanDrawPlan& plan, const EffectiveSources& sources, DrawViewStorage& storage,
                  PicaDrawView& view) {
    const std::size_t bindingCount = sources.vertexBindings.size();
    for (std::size_t i = 0; i < bindingCount; ++i) {
        const WexorPicaVulkanVertexBinding& binding = sources.vertexBindings[i];
        storage.bindings.Emplace(i, {binding.binding, binding.stride, binding.inputRate == 1, binding.Bytes()});
    }
    const std::size_t attributeCount = plan.vertexAttributes.size();
    storage.attributes.CopyBytesOf(plan.vertexAttributes.data(), attributeCount);
    view.vertexBindings = storage.bindings.First(bindingCount);
    view.vertexAttributes = storage.attributes.First(attributeCount);
    view.geometryIdentity = plan.geometryIdentity;
    view.geometryContentVersion = plan.geometryContentVersion;
    view.geometryIdentityAvailable = plan.geometryIdentityAvailable && !sources.bindingsReplaced;
    const std::uint16_t locations = ResolveWexorQmdVertexSemanticLocations(plan.drawState);
    view.qmdPositionLocation = static_cast<std::uint8_t>(locations & 0xFF);
    view.qmdTexcoordLocation = static_cast<std::uint8_t>(locations >> 8);
    view.indexBytes = plan.IndexBytes();
    view.indexed = plan.indexed;
    view.indicesAre16Bit = plan.indicesAre16Bit;
    view.baseVertex = plan.baseVertex;
    view.vertexCount = plan.vertexCount;
}

void FillTextures(const WexorPicaVulkanDrawPlan& plan, DrawViewStorage& storage, PicaDrawView& view) {
    const std::size_t count = plan.textures.size();
    for (std::size_t i = 0; i < count; ++i) {
        const WexorPicaVulkanTextureBinding& binding = plan.textures[i];
        const WexorPicaTextureState& state = binding.state;
        PicaTextureView& out = storage.textures.Emplace(i, {});
        out.unit = binding.unit;
        out.width = state.width;
        out.height = state.height;
        out.format = static_cast<std::uint8_t>(state.format);
        out.type = static_cast<std::uint8_t>(state.type);
        out.wrapS = state.wrap_s;
        out.wrapT = state.wrap_t;
        out.minLinear = state.min_linear ? 1 : 0;
        out.magLinear = state.mag_linear ? 1 : 0;
        out.mipLinear = state.mip_linear ? 1 : 0;
        out.lodBiasRaw = state.lod_bias_raw;
        out.minMipLevel = state.min_mip_level;
        out.maxMipLevel = state.max_mip_level;
        out.physicalAddress = state.physical_address;
        out.bytes = binding.Bytes();
        out.contentIdentity = binding.contentIdentity;
        out.contentIdentityValid = binding.contentIdentityValid;
        out.baseLevelIdentity = binding.baseLevelIdentity;
        out.baseLevelIdentityValid = binding.baseLevelIdentityValid;
        out.copyReferences = binding.copyReferences;
    }
    view.textures = storage.textures.First(count);
    if (plan.lightingLuts) {
        const WexorPicaLightingLutState& luts = *plan.lightingLuts;
        Frelk::RendererDuomar::PicaLightingLutView& out = view.lightingLut;
        out.entries = luts.lut_words.data();
        out.entryCount = static_cast<std::uint32_t>(luts.lut_words.size());
        out.identity = luts.content_hash_valid ? luts.content_hash : ComputeWexorPicaLightingLutContentHash(luts);
        out.valid = true;
    } else {
        view.lightingLut = {};
    }
}

void FillViewport(PicaDrawView& view, const WexorPicaViewportState& viewport) {
    view.viewportCornerX = static_cast<float>(viewport.corner_x);
    view.viewportCornerY = static_cast<float>(viewport.corner_y);
    view.viewportWidth = viewport.half_width * 2.0f;
    view.viewportHeight = viewport.half_height * 2.0f;
    view.depthRange = viewport.depth_scale;
    view.nearPlane = viewport.depth_offset;
    view.wBuffering = !viewport.depth_map_enable;
}

std::uint32_t AlphaTestWord(const WexorPicaFragmentUniformState& uniforms) {
    std::uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(&uniforms) + kFragmentAlphaTestWord, sizeof(word));
    return word;
}

void FillFixedFunction(const WexorPicaDecodedDrawState& state, const EffectiveSources& sources, PicaDrawView& view) {
    view.topology = state.topology;
    view.cullMode = state.cull_mode;
    FillViewport(view, sources.viewport);
    view.flipped = state.flipped;
    view.framebufferWidth = state.width;
    view.framebufferHeight = state.height;
    view.colorPhysicalAddress = state.color_physical_address;
    view.depthPhysicalAddress = state.depth_physical_address;
    view.colorFormat = static_cast<std::uint8_t>(state.color_format);
    view.depthFormat = static_cast<std::uint8_t>(state.depth_format);
    view.scissorMode = static_cast<std::uint8_t>(state.scissor_mode);
    view.scissorX1 = state.x1;
    view.scissorY1 = state.y1;
    view.scissorX2 = state.x2;
    view.scissorY2 = state.y2;
    view.colorWriteMask = state.color_write_mask;
    view.fragmentOperationMode = static_cast<std::uint8_t>(state.fragment_operation_mode);
    view.logicOperation = state.logic_operation;
    view.blendEnabled = state.blend_enabled;
    view.blendColorEquation = state.blend_color_equation;
    view.blendAlphaEquation = state.blend_alpha_equation;
    view.blendSourceColor = state.blend_source_color;
    view.blendDestinationColor = state.blend_destination_color;
    view.blendSourceAlpha = state.blend_source_alpha;
    view.blendDestinationAlpha = state.blend_destination_alpha;
    view.blendConstantColor = sources.blendColor;
    const std::uint32_t alphaTest = AlphaTestWord(sources.fragmentUniforms);
    view.alphaTestEnabled = (alphaTest & 1u) != 0;
    view.alphaTestFunction = static_cast<std::uint8_t>((alphaTest >> 4) & 7u);
    view.alphaTestReference = static_cast<std::uint8_t>(alphaTest >> 8);
    view.depthTestEnabled = state.depth_test_enabled;
    view.depthWriteEnabled = state.depth_write_enabled;
    view.depthCompare = state.depth_compare;
    view.stencilEnabled = state.stencil_enabled;
    view.stencilFunction = state.stencil_compare;
    view.stencilReference = state.stencil_reference;
    view.stencilInputMask = state.stencil_compare_mask;
    view.stencilWriteMask = state.stencil_write_mask;
    view.stencilFailOperation = state.stencil_fail_operation;
    view.stencilDepthFailOperation = state.stencil_depth_fail_operation;
    view.stencilPassOperation = state.stencil_pass_operation;
}

// The fixed-function members of the view. They are a pure function of the decoded state's bytes kept in
// the key, its topology and the alpha test word, unless a caller replaces the viewport or the blend
// colour; so a scratch's view written from equal bytes already holds this draw's members. The key is
// written only after the members, and cleared before they change.
void TakeFixedFunction(const WexorPicaVulkanDrawPlan& plan, const WexorPicaVulkanDrawOverrides* overrides,
                       const EffectiveSources& sources, WexorPicaVulkanDrawViewScratch* scratch, PicaDrawView& view) {
    const bool ownState = overrides == nullptr || (overrides->viewport == nullptr && overrides->blendColor == nullptr);
    if (scratch == nullptr || !ownState) {
        if (scratch != nullptr) {
            scratch->fixedFunctionWritten = false;
        }
        FillFixedFunction(plan.drawState, sources, view);
        return;
    }
    const std::uint32_t alphaTest = AlphaTestWord(sources.fragmentUniforms);
    if (scratch->fixedFunctionWritten &&
        SameFixedFunctionBytes(plan.drawState, alphaTest, scratch->fixedFunctionBytes.data())) {
        return;
    }
    scratch->fixedFunctionWritten = false;
    FillFixedFunction(plan.drawState, sources, view);
    KeepFixedFunctionBytes(plan.drawState, alphaTest, scratch->fixedFunctionBytes.data());
    scratch->fixedFunctionWritten = true;
}

// A light source's members from its identity through its radius lie one after the other without padding,
// as do the transform's words, so their bytes are compared as runs of 16 (the identity's bytes are equal
// exactly when the identities are). The runs of the three sources and the transform are compared all
// together and tested once: a scratch's view compares its binding with nearly every draw's, and mostly
// finds it equal, so every byte is read anyway and one test replaces a branch per word.
using LightSource = Frelk::RendererDuomar::PicaNativeLightSource;
using LightBinding = Frelk::RendererDuomar::PicaNativeLightBinding;
constexpr std::size_t kLightRunBegin = offsetof(LightSource, sourceIdentity);
constexpr std::size_t kLightRunBytes = offsetof(LightSource, radius) + sizeof(LightSource::radius) - kLightRunBegin;
static_assert(offsetof(LightSource, positionWorld) == kLightRunBegin + sizeof(LightSource::sourceIdentity) &&
              offsetof(LightSource, values) ==
                  offsetof(LightSource, positionWorld) + sizeof(LightSource::positionWorld) &&
              offsetof(LightSource, radius) == offsetof(LightSource, values) + sizeof(LightSource::values));
static_assert(kLightRunBytes == 3 * 16 && sizeof(LightBinding::worldToView) == 4 * 16);

// Equal members bit for bit (so -0 and 0, or two NaNs, are told apart as a copy would keep them) and the
// same snapshot objects: taking one binding for the other then changes no byte of the view.
bool SameLightBinding(const LightBinding& a, const LightBinding& b) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(a.worldToView.data());
    const auto* y = reinterpret_cast<const std::uint8_t*>(b.worldToView.data());
    WexorPicaLane differs = WexorPicaLaneDifference(x, y) | WexorPicaLaneDifference(x + 16, y + 16) |
                            WexorPicaLaneDifference(x + 32, y + 32) | WexorPicaLaneDifference(x + 48, y + 48);
    bool kinds = true;
#pragma GCC unroll 3
    for (std::size_t i = 0; i < a.selectedLights.size(); ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&a.selectedLights[i]) + kLightRunBegin;
        const auto* q = reinterpret_cast<const std::uint8_t*>(&b.selectedLights[i]) + kLightRunBegin;
        differs |= WexorPicaLaneDifference(p, q) | WexorPicaLaneDifference(p + 16, q + 16) |
                   WexorPicaLaneDifference(p + 32, q + 32);
        kinds = kinds && a.selectedLights[i].kind == b.selectedLights[i].kind;
    }
    return WexorPicaLaneClear(differs) && kinds && a.hasWorldToView == b.hasWorldToView &&
           a.scenePointLights == b.scenePointLights && a.sceneDirectionalLights == b.sceneDirectionalLights &&
           a.waterBodies == b.waterBodies && a.roomShadowShells == b.roomShadowShells;
}

// The view takes the binding. A scratch's view still carries the last submission's: it is copied over
// (with its reference counts) only when the binding differs.
void TakeLightBinding(const Frelk::RendererDuomar::PicaNativeLightBinding& binding,
                      WexorPicaVulkanDrawViewScratch* scratch, PicaDrawView& view) {
    if (scratch == nullptr || !SameLightBinding(view.lightBinding, binding)) {
        view.lightBinding = binding;
    }
}

void FillHeader(const WexorPicaVulkanDrawPlan& plan, std::uint64_t namespaceId, const EffectiveSources& sources,
                WexorPicaVulkanDrawViewScratch* scratch, PicaDrawView& view) {
    view.drawId = plan.submissionId;
    view.namespaceId = namespaceId;
    view.commandListAddress = plan.commandListAddress;
    view.commandListOffsetWords = plan.commandListOffsetWords;
    Frelk::RendererDuomar::CopyPicaCompositionTags(plan, view);
    view.staticShadowActor = IsWexorPicaStaticShadowActor(plan.nativeActorGeometry, plan.nativeActorIdentity);
    TakeLightBinding(sources.lightBinding, scratch, view);
    view.canonicalIdentity = plan.canonicalIdentity;
}

// Steps 2 to 9 of a draw submission: sources, uniform blocks, limits, view. False with the limit's message.
bool BuildDrawView(const WexorPicaVulkanDrawPlan& plan, std::uint64_t namespaceId,
                   const WexorPicaVulkanDrawOverrides* overrides, DrawViewStorage& storage, PicaDrawView& view,
                   std::string* error, WexorPicaVulkanDrawBridgeTiming* timing, LapClock& clock,
                   WexorPicaVulkanDrawViewScratch* scratch) {
    const EffectiveSources sources = ChooseSources(plan, overrides);
    const std::span<const std::uint8_t> vertexBlock = VertexBlock(plan, overrides, sources, storage, scratch);
    const std::span<const std::uint8_t> fragmentBlock = FragmentBlock(plan, overrides, sources, storage, scratch);
    clock.Lap(timing != nullptr ? &timing->uniformSeconds : nullptr);
    if (const char* refusal = CheckLimits(plan, sources)) {
        return Fail(error, refusal);
    }
    FillHeader(plan, namespaceId, sources, scratch, view);
    FillShaders(plan, scratch, view);
    FillGeometry(plan, sources, storage, view);
    FillTextures(plan, storage, view);
    TakeFixedFunction(plan, overrides, sources, scratch, view);
    view.vertexUniformBytes = vertexBlock;
    view.fragmentUniformBytes = fragmentBlock;
    view.vertexArtifacts = TitleVertexArtifacts();
    view.vertexUniformKey = VertexUniformKey(plan, overrides);
    view.fragmentUniformKey = FragmentUniformKey(plan, overrides, sources);
    clock.Lap(timing != nullptr ? &timing->viewSeconds : nullptr);
    return true;
}

PicaDisplayTransferView BuildTransferView(const WexorPicaDisplayTransferSubmission& submission, bool present,
                                          std::uint64_t namespaceId, bool signalInterrupt,
                                          Frelk::RendererDuomar::PicaPresentationMode mode) {
    const WexorPicaDisplayTransfer& transfer = submission.transfer;
    PicaDisplayTransferView view;
    view.completionId = submission.completion_id;
    view.namespaceId = namespaceId;
    view.inputAddress = submission.input_physical_address;
    view.outputAddress = submission.output_physical_address;
    view.inputWidth = static_cast<std::uint16_t>(transfer.input_size);
    view.inputHeight = static_cast<std::uint16_t>(transfer.input_size >> 16);
    view.outputWidth = static_cast<std::uint16_t>(transfer.output_size);
    view.outputHeight = static_cast<std::uint16_t>(transfer.output_size >> 16);
    if (transfer.texture_copy_bytes == 0) {
        const std::uint32_t downscale = (transfer.flags >> 24) & 3u;
        if (downscale != 0) {
            view.outputWidth /= 2;
        }
        if (downscale == 2) {
            view.outputHeight /= 2;
        }
    }
    view.flags = transfer.flags;
    view.present = present;
    view.presentationMode = static_cast<std::uint8_t>(mode);
    view.textureCopyBytes = transfer.texture_copy_bytes;
    view.afterDrawSubmissionId = submission.after_draw_submission_id;
    view.signalInterrupt = signalInterrupt;
    return view;
}

}  // namespace

bool SubmitWexorPicaVulkanDrawPlan(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                   const WexorPicaVulkanDrawPlan& plan, std::string* error, std::uint64_t namespaceId,
                                   const WexorPicaVulkanDrawOverrides* overrides,
                                   WexorPicaVulkanDrawBridgeTiming* timing, WexorPicaVulkanDrawViewScratch* scratch) {
    LapClock clock(timing != nullptr);
    DrawViewStorage storage;
    PicaDrawView& view = storage.ViewFor(scratch);
    if (!BuildDrawView(plan, namespaceId, overrides, storage, view, error, timing, clock, scratch)) {
        return false;
    }
    const bool submitted = backend.SubmitPicaDraw(view, error);
    clock.Lap(timing != nullptr ? &timing->backendSeconds : nullptr);
    return submitted;
}

void PrefetchWexorPicaVulkanDrawPlan(const WexorPicaVulkanDrawPlan& plan) {
    // The view reads nearly every line of the plan, so all of them are asked for. The count is fixed, so
    // the hints are spelled out: counting them cost three times the hints themselves.
    PrefetchWexorPicaBytes<sizeof(plan)>(&plan);
}

void PrefetchWexorPicaVulkanDrawPlanRecords(const WexorPicaVulkanDrawPlan& plan,
                                            const WexorPicaVulkanDrawPlan* before) {
    PrefetchWexorPicaBytes(plan.vertexBindings.data(),
                           plan.vertexBindings.size() * sizeof(*plan.vertexBindings.data()));
    PrefetchWexorPicaBytes(plan.vertexAttributes.data(),
                           plan.vertexAttributes.size() * sizeof(*plan.vertexAttributes.data()));
    PrefetchWexorPicaBytes(plan.textures.data(), plan.textures.size() * sizeof(*plan.textures.data()));
    // The vertex block is packed from the plan's own record when it is not the one the draw before packed
    // (a scratch then holds that block, and the record is not read); the fragment records are few and
    // shared, so they are already at hand.
    if (before == nullptr || !before->vertexShader.uniforms.SharesWith(plan.vertexShader.uniforms)) {
        PrefetchWexorPicaBytes<sizeof(WexorPicaVertexUniformState)>(&plan.vertexShader.uniforms.Get());
    }
    __builtin_prefetch(plan.sharedVertexSource.get());
    __builtin_prefetch(plan.sharedFragmentSource.get());
    __builtin_prefetch(plan.sharedIndexBytes.get());
    __builtin_prefetch(plan.lightingLuts.get());
}

void PrefetchWexorPicaVulkanDrawPlanPayloads(const WexorPicaVulkanDrawPlan& plan) {
    // The view spans each binding's bytes, which reads the header of the vector they are kept in; a shared
    // vector lies apart from everything else the view reads (a binding's own vector is in its record, asked
    // for a draw earlier).
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        if (const std::vector<std::uint8_t>* bytes = binding.sharedBytes.get(); bytes != nullptr) {
            __builtin_prefetch(bytes);
        }
    }
    for (const WexorPicaVulkanTextureBinding& binding : plan.textures) {
        if (const std::vector<std::uint8_t>* bytes = binding.sharedBytes.get(); bytes != nullptr) {
            __builtin_prefetch(bytes);
        }
    }
}

bool PrepareWexorPicaVulkanSequenceDraw(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                        const WexorPicaVulkanDrawPlan& plan, std::string* error,
                                        std::uint64_t namespaceId, const WexorPicaVulkanDrawOverrides* overrides) {
    LapClock clock(false);
    DrawViewStorage storage;
    PicaDrawView& view = storage.ViewFor(nullptr);
    if (!BuildDrawView(plan, namespaceId, overrides, storage, view, error, nullptr, clock, nullptr)) {
        return false;
    }
    return backend.PreparePicaSequenceDraw(view, error);
}

bool SubmitWexorPicaVulkanDisplayTransfer(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                          const WexorPicaDisplayTransferSubmission& transfer, bool present,
                                          std::string* error, std::uint64_t namespaceId, bool signalInterrupt,
                                          Frelk::RendererDuomar::PicaPresentationMode mode) {
    return backend.SubmitPicaDisplayTransfer(BuildTransferView(transfer, present, namespaceId, signalInterrupt, mode),
                                             error);
}

bool SubmitWexorPicaVulkanMemoryFill(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                     const WexorPicaMemoryFillSubmission& fill, std::string* error,
                                     std::uint64_t namespaceId) {
    Frelk::RendererDuomar::PicaMemoryFillView view;
    view.namespaceId = namespaceId;
    view.startAddress = fill.start_physical_address;
    view.endAddress = fill.end_physical_address;
    view.value = fill.value;
    view.control = fill.control;
    return backend.SubmitPicaMemoryFill(view, error);
}

}  // namespace WexorNativeGame

namespace WexorNativeGame {

bool ClearWexorPicaVulkanRenderTarget(Frelk::RendererDuomar::PicaRenderBackend& backend, std::uint64_t namespaceId,
                                      std::uint32_t colorPhysicalAddress, std::string* error) {
    return backend.ClearPicaRenderTarget(namespaceId, colorPhysicalAddress, error);
}

std::uint32_t DecodeWexorPicaAlphaTest(std::uint32_t alphaTestRegister) {
    const std::uint32_t enabled = alphaTestRegister & 1u;
    const std::uint32_t function = (alphaTestRegister >> 4) & 7u;
    const std::uint32_t reference = (alphaTestRegister >> 8) & 0xFFu;
    return enabled | (function << 8) | (reference << 16);
}

}  // namespace WexorNativeGame
