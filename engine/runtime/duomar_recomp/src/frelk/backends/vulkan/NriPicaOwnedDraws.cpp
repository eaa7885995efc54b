// Owned NRI draws of the PICA pipeline bridge: the frame's descriptors, the upload arena or the wrapped
// renderer buffers, the descriptor set of the shared layout, the recording and the draw.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/NriPicaOwnedTextureBytes.h"
#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"
#include "frelk/backends/vulkan/NriPicaPipelineBridgeImpl.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"

namespace Frelk::RendererDuomar {
namespace {

using Impl = NriPicaPipelineBridge::Impl;

// A written set's list holds one descriptor per register, and every register the set's ranges read has one.
static_assert(Impl::WrittenSetTable::kRegisters == kPicaNriDescriptorBindings.size());
static_assert(Impl::HeldSet::kBufferRegisters == kNriPicaUniformRegisters.size() + 1);

// The uniform, structured, texture, sampler and storage image registers name each register of the list
// once, so a draw that reaches WriteSet has written all of them.
constexpr bool EveryRegisterOnce() {
    std::array<int, Impl::WrittenSetTable::kRegisters> named{};
    const auto name = [&](std::uint32_t reg) {
        if (reg < named.size()) {
            ++named[reg];
        }
    };
    for (const std::uint32_t reg : kNriPicaUniformRegisters) {
        name(reg);
    }
    for (std::size_t slot = 0; slot < kNriPicaTextureRegisters.size(); ++slot) {
        name(kNriPicaTextureRegisters[slot]);
        name(kNriPicaSamplerRegisters[slot]);
    }
    name(kNriPicaStorageImageRegister);
    name(kNriPicaStructuredBufferRegister);
    for (const int count : named) {
        if (count != 1) {
            return false;
        }
    }
    return true;
}
static_assert(EveryRegisterOnce());

bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t extent) {
    return offset <= extent && size <= extent - offset;
}

nri::Filter Filter(std::uint32_t value) {
    return value == 1 ? nri::Filter::LINEAR : nri::Filter::NEAREST;
}

// 3 (clamp to border) and every unknown value repeat.
nri::AddressMode AddressMode(std::uint32_t value) {
    switch (value) {
        case 1:
            return nri::AddressMode::MIRRORED_REPEAT;
        case 2:
            return nri::AddressMode::CLAMP_TO_EDGE;
        default:
            return nri::AddressMode::REPEAT;
    }
}

nri::SamplerDesc ToNriSampler(const NriPicaSamplerKey& key) {
    nri::SamplerDesc desc;
    desc.minification = Filter(key.minFilter);
    desc.magnification = Filter(key.magFilter);
    desc.mip = Filter(key.mipMode);
    desc.u = AddressMode(key.addressModeU);
    desc.v = AddressMode(key.addressModeV);
    desc.w = nri::AddressMode::REPEAT;
    desc.mipBias = key.mipBias;
    desc.mipMin = key.minLod;
    desc.mipMax = key.maxLod;
    desc.compareFunc = nri::CompareFunc::NONE;
    desc.borderColor = nri::BorderColor::TRANSPARENT_BLACK;
    desc.isInteger = key.integer;
    return desc;
}

// TextureBindingMemo::Hash over the slots named: the images in one lane, the filters and address modes in
// the other.
template <std::size_t... Slot>
std::uint64_t HashTextures(const Impl::TextureBindingMemo::Textures& textures, const NriPicaOwnedStorageImage& storage,
                           std::index_sequence<Slot...>) {
    const auto bits = [](VkImage image) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image)); };
    std::uint64_t a = 0x9E3779B97F4A7C15ull ^ bits(storage.image);
    std::uint64_t b = 0xC2B2AE3D27D4EB4Full;
    const auto mix = [&](const NriPicaOwnedTexture& texture) {
        std::uint64_t filters[2];
        std::memcpy(filters, &texture.sampler, sizeof(filters));
        a = (a ^ bits(texture.image)) * 0xFF51AFD7ED558CCDull;
        b = (b ^ filters[0] ^ filters[1] << 1 ^ std::uint64_t{texture.sampler.addressModeV} << 3) *
            0xC4CEB9FE1A85EC53ull;
    };
    (mix(textures[Slot]), ...);
    return NriHashedEntryIndex::Fold(a, b);
}

// The twelve steps of one owned draw over the state the first checks found.
class OwnedDraw {
public:
    OwnedDraw(Impl& impl, const NriPicaOwnedDrawDesc& draw, nri::CommandBuffer& commandBuffer,
              const nri::CoreInterface& core, nri::Device& device, Impl::FrameDescriptors& frame)
        : impl_(impl), draw_(draw), commandBuffer_(commandBuffer), core_(core), device_(device), frame_(frame) {}

    bool Run(nri::Pipeline& pipeline, bool constantBlend) {
        return Buffers() && MeetTextures() && ConstantBuffers() && StructuredBuffer() && TexturesAndStorageImage() &&
               WriteSet() && Record(pipeline) && DynamicState(constantBlend) && DrawIndexedOrNot(draw_);
    }

    // Step 12, shared with DrawBoundGeometry.
    static bool Draw(const nri::CoreInterface& core, nri::CommandBuffer& commandBuffer,
                     const NriPicaOwnedDrawDesc& draw, nri::Buffer* indexBuffer) {
        if (!draw.indexed) {
            core.CmdDraw(commandBuffer, {draw.count, 1, 0, 0});
            return true;
        }
        if (indexBuffer != nullptr) {
            if (!Inside(draw.indexOffset, std::uint64_t{draw.count} * 2, draw.vertexBufferSize)) {
                return false;
            }
            core.CmdSetIndexBuffer(commandBuffer, *indexBuffer, draw.indexOffset, nri::IndexType::UINT16);
        }
        core.CmdDrawIndexed(commandBuffer, {draw.count, 1, 0, static_cast<std::int32_t>(draw.baseVertex), 0});
        return true;
    }

private:
    bool DrawIndexedOrNot(const NriPicaOwnedDrawDesc& draw) { return Draw(core_, commandBuffer_, draw, vertexBuffer_); }

    bool Buffers();
    // The memo's bindings of the draw's texture list, looked up before the uniform step so that the set
    // they were last bound in can spare it; asks nothing of the interop but its view generation.
    bool MeetTextures();
    bool ConstantBuffers();
    // The lead's uniform inputs are this draw's: the buffer, its size and the seven ranges.
    bool SameUniformInputs(const Impl::TextureBindingMemo::Bindings::SetLead& lead) const {
        const auto bits = [](const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); };
        return ((bits(lead.uniformBuffer) ^ bits(uniformBuffer_)) | (bits(lead.uniformSource) ^ bits(uniformSource_)) |
                (lead.uniformSize ^ draw_.uniformBufferSize) | [&]<std::size_t... I>(std::index_sequence<I...>) {
                    return ((lead.uniformRanges[I].offset ^ draw_.uniformRanges[I].offset) | ... | 0) |
                           ((lead.uniformRanges[I].size ^ draw_.uniformRanges[I].size) | ... | 0);
                }(std::make_index_sequence<kNriPicaUniformRegisters.size()>())) == 0;
    }
    template <std::size_t... Slot>
    bool ConstantBuffers(std::index_sequence<Slot...>) {
        return (ConstantBuffer<Slot>() && ...);
    }
    // The view of an earlier slot's range equal to this one, null when there is none. A block a draw
    // leaves out takes the range of the one before it (or of the fragment block), so the nearest slot is
    // asked first; every equal earlier range has passed the checks and holds the view the first was given.
    template <std::size_t Slot>
    nri::Descriptor* EarlierEqualView(const NriPicaByteRange& range) const {
        if constexpr (Slot == 0) {
            return nullptr;
        } else {
            const NriPicaByteRange& other = draw_.uniformRanges[Slot - 1];
            if (((other.offset ^ range.offset) | (other.size ^ range.size)) == 0) {
                return byRegister_[kNriPicaUniformRegisters[Slot - 1]];
            }
            return EarlierEqualView<Slot - 1>(range);
        }
    }
    template <std::size_t Slot>
    bool ConstantBuffer() {
        const NriPicaByteRange& range = draw_.uniformRanges[Slot];
        nri::Descriptor* view = EarlierEqualView<Slot>(range);
        if (view == nullptr) {
            if (range.size == 0 || !Inside(range.offset, range.size, draw_.uniformBufferSize)) {
                return false;
            }
            view = ConstantView(Slot, range);
            if (view == nullptr) {
                return false;
            }
        }
        byRegister_[kNriPicaUniformRegisters[Slot]] = view;
        return true;
    }
    bool StructuredBuffer();
    // Steps 4 and 5: a list met under the interop's current view generation from the memo, else asked of
    // the interop and the sampler cache.
    bool TexturesAndStorageImage();
    // The memo's bindings into their registers, slot by slot with the registers known.
    template <std::size_t... Slot>
    void TakeBindings(const Impl::TextureBindingMemo::Bindings& found, std::index_sequence<Slot...>) {
        static_assert(sizeof...(Slot) == kNriPicaTextureRegisters.size());
        ((byRegister_[kNriPicaTextureRegisters[Slot]] = found.views[Slot],
          byRegister_[kNriPicaSamplerRegisters[Slot]] = found.samplers[Slot]),
         ...);
        byRegister_[kNriPicaStorageImageRegister] = found.storage;
    }
    // The bindings the memo met again into their registers, with their lasting hash.
    void TakeMetAgain() {
        TakeBindings(*metAgain_, std::make_index_sequence<Impl::TextureBindingMemo::kTextureSlots>());
        lastingHash_ = metAgain_->lastingHash;
        lastingHashKnown_ = true;
    }
    // The eight buffer registers in the order a set lead keeps them.
    static constexpr std::array<std::uint32_t, Impl::HeldSet::kBufferRegisters> kBufferRegisters = {
        kNriPicaUniformRegisters[0], kNriPicaUniformRegisters[1],     kNriPicaUniformRegisters[2],
        kNriPicaUniformRegisters[3], kNriPicaUniformRegisters[4],     kNriPicaUniformRegisters[5],
        kNriPicaUniformRegisters[6], kNriPicaStructuredBufferRegister};
    // Whether each register is one of the eight buffer registers, whose views a record leaves out.
    static constexpr std::array<bool, Impl::WrittenSetTable::kRegisters> kBufferRegisterAt = [] {
        std::array<bool, Impl::WrittenSetTable::kRegisters> at{};
        for (const std::uint32_t reg : kBufferRegisters) {
            at[reg] = true;
        }
        return at;
    }();
    static constexpr std::size_t kStructuredLeadBuffer = kBufferRegisters.size() - 1;
    static_assert(kBufferRegisters[kStructuredLeadBuffer] == kNriPicaStructuredBufferRegister);
    using BufferViews = std::array<nri::Descriptor*, Impl::HeldSet::kBufferRegisters>;
    // Spelled out register by register: the loop the compiler kept read the register table as it went.
    template <std::size_t... I>
    bool SameBufferViews(const BufferViews& views, std::index_sequence<I...>) const {
        const auto bits = [](const nri::Descriptor* view) { return reinterpret_cast<std::uintptr_t>(view); };
        return ((bits(views[I]) ^ bits(byRegister_[kBufferRegisters[I]])) | ...) == 0;
    }
    bool SameBufferViews(const BufferViews& views) const {
        return SameBufferViews(views, std::make_index_sequence<kBufferRegisters.size()>());
    }
    // The set this draw binds becomes the lead of the bindings the memo met again.
    void LeadMetAgain() {
        if (metAgain_ == nullptr) {
            return;
        }
        Impl::TextureBindingMemo::Bindings::SetLead& lead = metAgain_->lastSet;
        lead.epoch = frame_.writtenSetsEpoch;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((lead.buffers[I] = byRegister_[kBufferRegisters[I]]), ...);
        }
        (std::make_index_sequence<kBufferRegisters.size()>());
        lead.written = {pool_, set_};
        lead.uniformBuffer = uniformBuffer_;
        lead.uniformSource = uniformSource_;
        lead.uniformSize = draw_.uniformBufferSize;
        lead.uniformRanges = draw_.uniformRanges;
    }
    bool Textures();
    bool StorageImage();
    bool WriteSet();
    // What this draw's set would hold, as the frame's record of a set keeps it.
    Impl::HeldSet Holds(std::uint64_t viewGeneration, std::uint64_t bufferGeneration) const;
    // held == Holds(viewGeneration, bufferGeneration), without making the record: its fields against the
    // draw's, the buffer registers against null, the differences gathered without a branch.
    bool HeldAsWritten(const Impl::HeldSet& held, std::uint64_t viewGeneration, std::uint64_t bufferGeneration) const {
        const auto bits = [](const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); };
        if ((held.viewGeneration ^ viewGeneration) | (held.bufferGeneration ^ bufferGeneration) |
            (bits(held.buffer) ^ bits(uniformSource_))) {
            return false;
        }
        constexpr std::size_t kUniforms = kNriPicaUniformRegisters.size();
        static_assert(std::tuple_size_v<decltype(held.ranges)> == 2 * kUniforms + 2);
        std::uint64_t differ =
            (held.ranges[2 * kUniforms] ^ structured_.offset) | (held.ranges[2 * kUniforms + 1] ^ structured_.size);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            differ |= (((held.ranges[2 * I] ^ draw_.uniformRanges[I].offset) |
                        (held.ranges[2 * I + 1] ^ draw_.uniformRanges[I].size)) |
                       ...);
        }
        (std::make_index_sequence<kUniforms>());
        [&]<std::size_t... R>(std::index_sequence<R...>) {
            differ |= ((bits(held.lasting[R]) ^ (kBufferRegisterAt[R] ? 0 : bits(byRegister_[R]))) | ...);
        }
        (std::make_index_sequence<Impl::WrittenSetTable::kRegisters>());
        return differ == 0;
    }
    bool Record(nri::Pipeline& pipeline);
    bool DynamicState(bool constantBlend);

    // A new transient view of the buffer range; null when it could not be made.
    nri::Descriptor* BufferView(nri::Buffer* buffer, nri::BufferViewType type, std::uint64_t offset, std::uint64_t size,
                                std::uint32_t stride) {
        nri::Descriptor* view = nullptr;
        const nri::BufferViewDesc desc{buffer, type, offset, size, stride};
        if (buffer == nullptr || core_.CreateBufferView(desc, view) != nri::Result::SUCCESS || view == nullptr) {
            return nullptr;
        }
        frame_.transient.push_back(view);
        return view;
    }
    // The frame's view of the uniform range of slot i: the slot's memo, else the frame's table, else a new
    // one. A draw's shared blocks are found in the memo; its own blocks are new ranges past every earlier
    // one, which the table answers without a search.
    nri::Descriptor* ConstantView(std::size_t i, const NriPicaByteRange& range) {
        const Impl::ConstantViewKey key{uniformBuffer_, uniformSource_, range.offset, range.size};
        Impl::ConstantViewMemo& memo = frame_.constantMemos[i];
        if (memo.view != nullptr && memo.key == key) {
            return memo.view;
        }
        std::size_t place = 0;
        nri::Descriptor* view = frame_.constantViews.Find(key, place);
        if (view == nullptr) {
            view = BufferView(uniformBuffer_, nri::BufferViewType::CONSTANT, range.offset, range.size, 0);
            if (view == nullptr) {
                return nullptr;
            }
            frame_.constantViews.InsertAt(place, key, view);
        }
        memo = {key, view};
        return view;
    }
    // The interop's wrapper of the renderer buffer (null when it could not wrap it), remembered for the
    // next draws naming the same buffer while the buffer generation stands.
    nri::Buffer* Wrapped(VkBuffer buffer, std::uint64_t size, std::uint8_t* mapped) {
        // Handles are addresses or counts: a multiplication brings every bit into the top ones taken.
        const std::uint64_t bits = reinterpret_cast<std::uintptr_t>(buffer) * 0x9E3779B97F4A7C15ull;
        Impl::WrappedBufferPlace& place = impl_.wrappedBuffers[bits >> (64 - Impl::kWrappedBufferBits)];
        if (bufferGeneration_ != 0) {
            for (const Impl::WrappedBufferMemo& memo : place) {
                if (memo.generation == bufferGeneration_ && memo.source == buffer) {
                    return memo.buffer;
                }
            }
        }
        if (!impl_.interop->WrapBuffer(buffer, size, mapped)) {
            return nullptr;
        }
        nri::Buffer* const wrapped = impl_.interop->Buffer(buffer);
        if (bufferGeneration_ != 0 && wrapped != nullptr) {
            // Neither holds the buffer under this generation: the older goes.
            place[1] = place[0];
            place[0] = {buffer, bufferGeneration_, wrapped};
        }
        return wrapped;
    }

    Impl& impl_;
    const NriPicaOwnedDrawDesc& draw_;
    nri::CommandBuffer& commandBuffer_;
    const nri::CoreInterface& core_;
    nri::Device& device_;
    Impl::FrameDescriptors& frame_;
    nri::Buffer* uniformBuffer_ = nullptr;
    VkBuffer uniformSource_ = VK_NULL_HANDLE;  // the wrapped renderer buffer, null for the arena's
    nri::Buffer* vertexBuffer_ = nullptr;
    std::uint64_t bufferGeneration_ = 0;  // the interop's, as the draw began binding its buffers
    // Left unset: the steps before WriteSet give every register its descriptor (see EveryRegisterOnce).
    Impl::WrittenSetTable::Descriptors byRegister_;
    // WrittenSetTable::LastingHash of byRegister_, once the memo path filled its texture registers.
    std::uint64_t lastingHash_ = 0;
    bool lastingHashKnown_ = false;
    // The memo's bindings of a texture list met again, not yet in their registers.
    Impl::TextureBindingMemo::Bindings* metAgain_ = nullptr;
    // The uniform registers hold the views of metAgain_'s lead, which nothing changes before WriteSet.
    bool uniformsOfLead_ = false;
    std::uint64_t textureGeneration_ = 0;  // the interop's view generation metAgain_ was looked up in
    std::uint64_t memoHash_ = 0;           // the list's memo hash when the look-up computed it
    NriPicaByteRange structured_;          // the range the structured view covers
    nri::DescriptorPool* pool_ = nullptr;
    nri::DescriptorSet* set_ = nullptr;
};

bool OwnedDraw::Buffers() {
    bufferGeneration_ = impl_.interop->BufferGeneration();
    if (impl_.ownedUploads && frame_.arena == nullptr) {
        frame_.arena = std::make_unique<NriPicaUploadArena>();
    }
    nri::Buffer* const arenaUniforms = frame_.arena != nullptr ? frame_.arena->UniformBuffer() : nullptr;
    const bool useArena =
        impl_.ownedUploads && !draw_.noOwnedUpload && draw_.uniformMapped != nullptr && draw_.vertexMapped != nullptr &&
        (frame_.arena->Matches(draw_.uniformBufferSize, draw_.vertexBufferSize) || frame_.usedSets == 0) &&
        frame_.arena->Configure(core_, device_, draw_.uniformBufferSize, draw_.vertexBufferSize);
    if (frame_.arena != nullptr && frame_.arena->UniformBuffer() != arenaUniforms) {
        // A new arena buffer may have the old one's address: views of the old one must not be found.
        Impl::ForgetConstantViews(frame_);
        // Leads name the frame's constant views by the epoch as well.
        frame_.writtenSetsEpoch = ++impl_.writtenSetEpochs;
    }
    if (useArena) {
        std::array<PicaNriUploadRange, 7> uniformRanges{};
        for (std::size_t i = 0; i < uniformRanges.size(); ++i) {
            uniformRanges[i] = {draw_.uniformRanges[i].offset, draw_.uniformRanges[i].size};
        }
        std::vector<PicaNriUploadRange> vertexRanges;
        vertexRanges.reserve(draw_.vertexStreamCount + 1);
        for (std::uint32_t i = 0; i < draw_.vertexStreamCount; ++i) {
            vertexRanges.push_back({draw_.vertexStreams[i].offset, draw_.vertexStreams[i].size});
        }
        if (draw_.indexed) {
            vertexRanges.push_back({draw_.indexOffset, std::uint64_t{draw_.count} * 2});
        }
        std::uint64_t copied = 0;
        if (!frame_.arena->Copy({draw_.uniformMapped, draw_.uniformBufferSize}, uniformRanges,
                                {draw_.vertexMapped, draw_.vertexBufferSize}, vertexRanges, copied)) {
            return false;
        }
        impl_.lastDrawUploadsOwned = true;
        impl_.lastDrawUploadedBytes = copied;
        uniformBuffer_ = frame_.arena->UniformBuffer();
        vertexBuffer_ = frame_.arena->VertexBuffer();
    }
    if (uniformBuffer_ == nullptr || vertexBuffer_ == nullptr) {
        uniformBuffer_ = Wrapped(draw_.uniformBuffer, draw_.uniformBufferSize, draw_.uniformMapped);
        uniformSource_ = draw_.uniformBuffer;
        vertexBuffer_ = Wrapped(draw_.vertexBuffer, draw_.vertexBufferSize, draw_.vertexMapped);
    }
    return uniformBuffer_ != nullptr && vertexBuffer_ != nullptr;
}

bool OwnedDraw::MeetTextures() {
    textureGeneration_ = impl_.interop->TextureViewGeneration();
    if (textureGeneration_ != 0) {
        Impl::TextureBindingMemo& memo = impl_.textureBindings;
        memo.Follow(textureGeneration_);
        metAgain_ = memo.FindMetAgain(draw_.textures, draw_.storageImage, memoHash_);
    }
    return true;
}

bool OwnedDraw::ConstantBuffers() {
    if (metAgain_ != nullptr) {
        // Under the lead's epoch the frame's constant views have only grown since the lead's draw took its
        // uniform views, so the same inputs would be given the same views. A lead never recorded names no
        // buffer, and every draw here has one.
        const Impl::TextureBindingMemo::Bindings::SetLead& lead = metAgain_->lastSet;
        if (lead.epoch == frame_.writtenSetsEpoch && SameUniformInputs(lead)) {
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                ((byRegister_[kNriPicaUniformRegisters[I]] = lead.buffers[I]), ...);
            }
            (std::make_index_sequence<kNriPicaUniformRegisters.size()>());
            uniformsOfLead_ = true;
            return true;
        }
    }
    return ConstantBuffers(std::make_index_sequence<kNriPicaUniformRegisters.size()>());
}

bool OwnedDraw::StructuredBuffer() {
    const NriPicaByteRange& range = draw_.structuredRange;
    nri::Descriptor* view = nullptr;
    structured_ = range.size != 0 ? range : NriPicaByteRange{0, 16};
    if (range.size != 0) {
        if (!Inside(range.offset, range.size, draw_.uniformBufferSize)) {
            return false;
        }
        nri::Buffer* buffer = Wrapped(draw_.uniformBuffer, draw_.uniformBufferSize, draw_.uniformMapped);
        view = BufferView(buffer, nri::BufferViewType::SHADER_RESOURCE, range.offset, range.size, 16);
    } else if (frame_.defaultStructuredView != nullptr && frame_.defaultStructuredBuffer == draw_.uniformBuffer) {
        view = frame_.defaultStructuredView;
    } else if (draw_.uniformBufferSize >= 16) {
        nri::Buffer* buffer = Wrapped(draw_.uniformBuffer, draw_.uniformBufferSize, draw_.uniformMapped);
        view = BufferView(buffer, nri::BufferViewType::SHADER_RESOURCE, 0, 16, 16);
        if (view != nullptr) {
            frame_.defaultStructuredView = view;
            frame_.defaultStructuredBuffer = draw_.uniformBuffer;
        }
    }
    byRegister_[kNriPicaStructuredBufferRegister] = view;
    return view != nullptr;
}

bool SameImage(const NriPicaOwnedTexture& a, const NriPicaOwnedTexture& b) {
    return a.image == b.image && a.format == b.format && a.usage == b.usage && a.width == b.width &&
           a.height == b.height && a.mipCount == b.mipCount;
}

bool OwnedDraw::Textures() {
    for (std::size_t slot = 0; slot < draw_.textures.size(); ++slot) {
        const NriPicaOwnedTexture& texture = draw_.textures[slot];
        if (texture.image == VK_NULL_HANDLE || texture.format == VK_FORMAT_UNDEFINED || texture.width == 0 ||
            texture.height == 0 || texture.mipCount == 0) {
            return false;
        }
        // Slots often share one image (the fallback of unused slots): the wrap and the view of the slot
        // before are the answers the interop would give again.
        nri::Descriptor* view = nullptr;
        if (slot != 0 && SameImage(texture, draw_.textures[slot - 1])) {
            view = byRegister_[kNriPicaTextureRegisters[slot - 1]];
        } else {
            view = impl_.interop->WrappedTextureView(texture.image, texture.format, VK_IMAGE_TYPE_2D, texture.usage,
                                                     texture.width, texture.height, texture.mipCount, false);
        }
        nri::Descriptor* sampler = view != nullptr ? impl_.Sampler(slot, texture.sampler) : nullptr;
        if (sampler == nullptr) {
            return false;
        }
        byRegister_[kNriPicaTextureRegisters[slot]] = view;
        byRegister_[kNriPicaSamplerRegisters[slot]] = sampler;
    }
    return true;
}

bool OwnedDraw::StorageImage() {
    const NriPicaOwnedStorageImage& image = draw_.storageImage;
    constexpr std::uint32_t kSampledAndStorage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    byRegister_[kNriPicaStorageImageRegister] = impl_.interop->WrappedTextureView(
        image.image, image.format, VK_IMAGE_TYPE_2D, kSampledAndStorage, image.width, image.height, 1, true);
    return byRegister_[kNriPicaStorageImageRegister] != nullptr;
}

bool OwnedDraw::TexturesAndStorageImage() {
    Impl::TextureBindingMemo& memo = impl_.textureBindings;
    const std::uint64_t generation = impl_.interop->TextureViewGeneration();
    if (generation == 0) {
        metAgain_ = nullptr;
        return Textures() && StorageImage();
    }
    if (generation != textureGeneration_) {
        // A view went while the buffers were bound: the list is looked up again under the generation now.
        memo.Follow(generation);
        memoHash_ = 0;
        metAgain_ = memo.FindMetAgain(draw_.textures, draw_.storageImage, memoHash_);
        uniformsOfLead_ = false;
    }
    if (metAgain_ != nullptr) {
        // Taken into their registers by WriteSet, unless the set they were last bound in is this draw's.
        return true;
    }
    const std::uint64_t hash = memoHash_;
    if (!Textures() || !StorageImage()) {
        return false;
    }
    lastingHash_ = Impl::WrittenSetTable::LastingHash(byRegister_);
    lastingHashKnown_ = true;
    // A view the interop destroyed while it answered (a failed creation) must not be kept.
    if (impl_.interop->TextureViewGeneration() == generation) {
        Impl::TextureBindingMemo::Bindings bindings;
        for (std::size_t slot = 0; slot < bindings.views.size(); ++slot) {
            bindings.views[slot] = byRegister_[kNriPicaTextureRegisters[slot]];
            bindings.samplers[slot] = byRegister_[kNriPicaSamplerRegisters[slot]];
        }
        bindings.storage = byRegister_[kNriPicaStorageImageRegister];
        bindings.lastingHash = lastingHash_;
        memo.Insert(draw_.textures, draw_.storageImage, hash, bindings);
    }
    return true;
}

bool OwnedDraw::WriteSet() {
    // A set of this serial written with the same descriptors holds what this draw would write.
    Impl::WrittenSetTable& written = frame_.writtenSets;
    const std::uint64_t generation = impl_.interop->TextureViewGeneration();
    std::uint64_t hash = 0;
    if (generation != 0) {
        if (frame_.writtenSetsGeneration != generation) {
            // A texture view was destroyed since: a view made at its address would pass for it.
            written.Clear();
            frame_.writtenSetsGeneration = generation;
            frame_.writtenSetsEpoch = ++impl_.writtenSetEpochs;
        }
        if (metAgain_ != nullptr) {
            // The lead's set holds the memo's texture registers and these buffer views: the table's entry
            // for this very list, which a search would find. Uniform views taken from this lead are its own:
            // only the structured view is left to compare.
            const Impl::TextureBindingMemo::Bindings::SetLead& lead = metAgain_->lastSet;
            if (lead.epoch == frame_.writtenSetsEpoch &&
                (uniformsOfLead_ ? lead.buffers[kStructuredLeadBuffer] == byRegister_[kNriPicaStructuredBufferRegister]
                                 : SameBufferViews(lead.buffers))) {
                pool_ = lead.written.pool;
                set_ = lead.written.set;
                return true;
            }
            TakeMetAgain();
        }
        hash = lastingHashKnown_ ? Impl::WrittenSetTable::Hash(byRegister_, lastingHash_)
                                 : Impl::WrittenSetTable::Hash(byRegister_);
        if (const Impl::WrittenSetTable::Written* found = written.Find(byRegister_, hash)) {
            pool_ = found->pool;
            set_ = found->set;
            LeadMetAgain();
            return true;
        }
    } else if (metAgain_ != nullptr) {
        TakeMetAgain();
    }
    const std::uint32_t perPool = impl_.descriptorSetsPerPool;
    const std::uint32_t place = frame_.usedSets;
    Impl::DescriptorPoolBlock& block = frame_.pools[place / perPool];
    pool_ = block.pool;
    set_ = block.sets[place % perPool];
    ++frame_.usedSets;
    // Only sets of views of a wrapped buffer are recorded (an arena buffer is the bridge's own and may be
    // made again at the old one's address); every other write leaves its set's record empty.
    const std::uint64_t buffers =
        generation != 0 && uniformSource_ != VK_NULL_HANDLE ? impl_.interop->BufferGeneration() : 0;
    std::vector<Impl::HeldSet>& held = frame_.held;
    if (buffers != 0 && place >= held.size()) {
        try {
            held.resize(std::size_t{place} + 1);
        } catch (const std::bad_alloc&) {
            // Unrecorded, the set is written as every set would be.
        }
    }
    // The record is compared in place and made only for a set written again: an unrecorded write keeps
    // the empty record.
    if (buffers == 0 || place >= held.size() || !HeldAsWritten(held[place], generation, buffers)) {
        std::array<nri::DescriptorRangeUpdateDesc, kPicaNriDescriptorBindings.size()> updates{};
        for (std::size_t range = 0; range < updates.size(); ++range) {
            updates[range] = {&byRegister_[kPicaNriDescriptorBindings[range].binding], 1, 0};
        }
        core_.UpdateDescriptorRanges(*set_, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
        if (place < held.size()) {
            held[place] = buffers != 0 ? Holds(generation, buffers) : Impl::HeldSet{};
        }
    }
    if (generation != 0) {
        written.Insert(byRegister_, hash, {pool_, set_});
        LeadMetAgain();
    }
    return true;
}

Impl::HeldSet OwnedDraw::Holds(std::uint64_t viewGeneration, std::uint64_t bufferGeneration) const {
    Impl::HeldSet holds;
    holds.viewGeneration = viewGeneration;
    holds.bufferGeneration = bufferGeneration;
    holds.buffer = uniformSource_;
    for (std::size_t i = 0; i < draw_.uniformRanges.size(); ++i) {
        holds.ranges[2 * i] = draw_.uniformRanges[i].offset;
        holds.ranges[2 * i + 1] = draw_.uniformRanges[i].size;
    }
    holds.ranges[2 * draw_.uniformRanges.size()] = structured_.offset;
    holds.ranges[2 * draw_.uniformRanges.size() + 1] = structured_.size;
    holds.lasting = byRegister_;
    for (const std::uint32_t uniform : kNriPicaUniformRegisters) {
        holds.lasting[uniform] = nullptr;
    }
    holds.lasting[kNriPicaStructuredBufferRegister] = nullptr;
    return holds;
}

bool OwnedDraw::Record(nri::Pipeline& pipeline) {
    core_.CmdSetDescriptorPool(commandBuffer_, *pool_);
    core_.CmdSetPipelineLayout(commandBuffer_, nri::BindPoint::GRAPHICS, *impl_.layout);
    core_.CmdSetPipeline(commandBuffer_, pipeline);
    core_.CmdSetDescriptorSet(commandBuffer_, 0, *set_);
    core_.CmdSetRootConstants(commandBuffer_, 0, draw_.rootConstants.data(),
                              static_cast<std::uint32_t>(draw_.rootConstants.size()));
    for (std::uint32_t i = 0; i < draw_.vertexStreamCount; ++i) {
        const NriPicaOwnedVertexStream& stream = draw_.vertexStreams[i];
        if (stream.size == 0 || stream.stride == 0 || !Inside(stream.offset, stream.size, draw_.vertexBufferSize)) {
            return false;
        }
        // The stride is the pipeline's: the stand-in's vertex input is static.
        const nri::VertexBufferDesc buffer{vertexBuffer_, stream.offset};
        core_.CmdSetVertexBuffers(commandBuffer_, stream.binding, &buffer, 1);
    }
    return true;
}

bool OwnedDraw::DynamicState(bool constantBlend) {
    const NriPicaOwnedViewport& v = draw_.viewport;
    const nri::Viewport viewport{v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth, true};
    core_.CmdSetViewports(commandBuffer_, &viewport, 1);
    const NriPicaOwnedScissor& s = draw_.scissor;
    nri::Rect scissor{0, 0, s.width & 0xFFFFu, s.height & 0xFFFFu};
    // The command reads the corner back as one 8-byte word. Two 4-byte stores could not hand their value
    // to that load, which would then wait until every store before it had reached the cache; one 8-byte
    // store of the same bytes can.
    static_assert(std::endian::native == std::endian::little && offsetof(nri::Rect, y) == offsetof(nri::Rect, x) + 4);
    const std::uint64_t corner = std::uint64_t{static_cast<std::uint32_t>(std::clamp(s.x, -32768, 32767))} |
                                 std::uint64_t{static_cast<std::uint32_t>(std::clamp(s.y, -32768, 32767))} << 32;
    std::memcpy(&scissor.x, &corner, sizeof(corner));
    core_.CmdSetScissors(commandBuffer_, &scissor, 1);
    if (constantBlend) {
        nri::Color color{};
        std::copy(draw_.blendConstants.begin(), draw_.blendConstants.end(), color.f);
        core_.CmdSetBlendConstants(commandBuffer_, color);
    }
    if (draw_.stencilReferenceSet) {
        core_.CmdSetStencilReference(commandBuffer_, draw_.stencilReference, draw_.stencilReference);
    }
    return true;
}

}  // namespace

void NriPicaPipelineBridge::Impl::BeginFrameSerial(FrameDescriptors& frame, std::uint64_t serial) {
    for (nri::Descriptor* descriptor : frame.transient) {
        core->DestroyDescriptor(descriptor);
    }
    frame.transient.clear();
    ForgetConstantViews(frame);
    frame.defaultStructuredView = nullptr;
    frame.defaultStructuredBuffer = VK_NULL_HANDLE;
    frame.serial = serial;
    frame.usedSets = 0;
    // The sets are written again from the first.
    frame.writtenSets.Clear();
    frame.writtenSetsEpoch = ++writtenSetEpochs;
}

std::uint64_t NriPicaPipelineBridge::Impl::WrittenSetTable::LastingHash(const Descriptors& descriptors) {
    // Two lanes, views and samplers, so the multiplications overlap; descriptors are aligned addresses,
    // so the final mix brings their high bits down to the low ones the index takes.
    const auto bits = [](const nri::Descriptor* descriptor) { return reinterpret_cast<std::uintptr_t>(descriptor); };
    std::uint64_t a = 0x9E3779B97F4A7C15ull ^ bits(descriptors[kNriPicaStorageImageRegister]);
    std::uint64_t b = 0xC2B2AE3D27D4EB4Full;
    for (std::size_t slot = 0; slot < kNriPicaTextureRegisters.size(); ++slot) {
        a = (a ^ bits(descriptors[kNriPicaTextureRegisters[slot]])) * 0xFF51AFD7ED558CCDull;
        b = (b ^ bits(descriptors[kNriPicaSamplerRegisters[slot]])) * 0xC4CEB9FE1A85EC53ull;
    }
    return NriHashedEntryIndex::Fold(a, b);
}

std::uint64_t NriPicaPipelineBridge::Impl::WrittenSetTable::Hash(const Descriptors& descriptors,
                                                                 std::uint64_t lasting) {
    // The seven uniform registers and the structured one, in two lanes over the lasting part.
    static_assert(kNriPicaUniformRegisters.size() == 7);
    const auto bits = [&](std::uint32_t reg) { return reinterpret_cast<std::uintptr_t>(descriptors[reg]); };
    std::uint64_t a = lasting;
    std::uint64_t b = 0xC2B2AE3D27D4EB4Full ^ bits(kNriPicaStructuredBufferRegister);
    for (std::size_t i = 0; i + 1 < kNriPicaUniformRegisters.size(); i += 2) {
        a = (a ^ bits(kNriPicaUniformRegisters[i])) * 0xFF51AFD7ED558CCDull;
        b = (b ^ bits(kNriPicaUniformRegisters[i + 1])) * 0xC4CEB9FE1A85EC53ull;
    }
    a = (a ^ bits(kNriPicaUniformRegisters[6])) * 0xFF51AFD7ED558CCDull;
    return NriHashedEntryIndex::Fold(a, b);
}

const NriPicaPipelineBridge::Impl::WrittenSetTable::Written* NriPicaPipelineBridge::Impl::WrittenSetTable::Find(
    const Descriptors& descriptors, std::uint64_t hash) const {
    const std::size_t found = index_.Find(hash, [&](std::size_t position) {
        const Entry& entry = entries_[position];
        return entry.hash == hash && entry.descriptors == descriptors;
    });
    return found == NriHashedEntryIndex::kNone ? nullptr : &entries_[found].written;
}

void NriPicaPipelineBridge::Impl::WrittenSetTable::Insert(const Descriptors& descriptors, std::uint64_t hash,
                                                          const Written& written) {
    entries_.push_back({descriptors, hash, written});
    try {
        index_.Add(static_cast<std::uint32_t>(entries_.size() - 1), hash,
                   [this](std::uint32_t position) { return entries_[position].hash; });
    } catch (...) {
        entries_.pop_back();
        throw;
    }
}

void NriPicaPipelineBridge::Impl::WrittenSetTable::Clear() {
    entries_.clear();
    index_.Clear();
}

std::uint64_t NriPicaPipelineBridge::Impl::TextureBindingMemo::Hash(const Textures& textures,
                                                                    const NriPicaOwnedStorageImage& storage) {
    // The images and the filters tell lists apart; the comparison confirms every other field. The sampler's
    // first four fields are read as two words, and the second address mode is shifted past the filters.
    static_assert(offsetof(NriPicaSamplerKey, minFilter) == 0 && offsetof(NriPicaSamplerKey, addressModeU) == 12);
    // The slots are spelled out: the loop the compiler kept added a third to the mixing.
    return HashTextures(textures, storage, std::make_index_sequence<kTextureSlots>());
}

void NriPicaPipelineBridge::Impl::TextureBindingMemo::Follow(std::uint64_t generation) {
    if (generation != generation_) {
        Clear();
        generation_ = generation;
    }
}

NriPicaPipelineBridge::Impl::TextureBindingMemo::Bindings* NriPicaPipelineBridge::Impl::TextureBindingMemo::Search(
    const Textures& textures, const NriPicaOwnedStorageImage& storage, std::uint64_t key, std::uint64_t& hash) {
    const auto same = [&](const Entry& entry) {
        if (entry.storage.image != storage.image || entry.storage.format != storage.format ||
            entry.storage.width != storage.width || entry.storage.height != storage.height) {
            return false;
        }
        return (entry.noNan && SameNriPicaOwnedTextureBytes(entry.textures.data(), textures.data(), textures.size())) ||
               SameNriPicaOwnedTextures(entry.textures, textures);
    };
    hash = Hash(textures, storage);
    const std::size_t found = index_.Find(hash, [&](std::size_t position) {
        const Entry& entry = entries_[position];
        return entry.hash == hash && same(entry);
    });
    if (found == NriHashedEntryIndex::kNone) {
        return nullptr;
    }
    LeadTo(key, static_cast<std::uint32_t>(found));
    return &entries_[found].bindings;
}

void NriPicaPipelineBridge::Impl::TextureBindingMemo::Insert(const Textures& textures,
                                                             const NriPicaOwnedStorageImage& storage,
                                                             std::uint64_t hash, const Bindings& bindings) {
    if (entries_.size() >= kMaxEntries) {
        Clear();
    }
    try {
        entries_.push_back(
            {hash, textures, storage, bindings, NriPicaOwnedTexturesHoldNoNan(textures.data(), textures.size())});
        index_.Add(static_cast<std::uint32_t>(entries_.size() - 1), hash,
                   [this](std::uint32_t position) { return entries_[position].hash; });
    } catch (const std::bad_alloc&) {
        // The memo only spares asking again: without room the draw goes on as asked.
        Clear();
        return;
    }
    const std::uint64_t key = LeadKey(textures, storage);
    LeadTo(key, static_cast<std::uint32_t>(entries_.size() - 1));
}

void NriPicaPipelineBridge::Impl::TextureBindingMemo::Clear() {
    entries_.clear();
    index_.Clear();
    leads_.fill(LeadPlace{});
}

void NriPicaPipelineBridge::Impl::ForgetConstantViews(FrameDescriptors& frame) {
    frame.constantViews.Clear();
    frame.constantMemos = {};
}

bool NriPicaPipelineBridge::Impl::ConstantViewTable::Before(const ConstantViewKey& a, const ConstantViewKey& b) {
    if (a.offset != b.offset) {
        return a.offset < b.offset;
    }
    if (a.size != b.size) {
        return a.size < b.size;
    }
    const auto buffer = [](const ConstantViewKey& key) { return reinterpret_cast<std::uintptr_t>(key.buffer); };
    const auto source = [](const ConstantViewKey& key) { return reinterpret_cast<std::uintptr_t>(key.source); };
    if (buffer(a) != buffer(b)) {
        return buffer(a) < buffer(b);
    }
    return source(a) < source(b);
}

// A draw binds its own blocks out of offset order (the fragment block's register comes before the
// previous vertex block's), so a new range is often one or two places before the end.
std::vector<NriPicaPipelineBridge::Impl::ConstantViewTable::Entry>::const_iterator
NriPicaPipelineBridge::Impl::ConstantViewTable::LowerBound(const ConstantViewKey& key) const {
    constexpr int kNearEnd = 8;
    auto position = entries_.end();
    for (int step = 0; step < kNearEnd && position != entries_.begin(); ++step) {
        const auto before = std::prev(position);
        if (Before(before->key, key)) {
            return position;
        }
        position = before;
    }
    return std::lower_bound(entries_.begin(), position, key,
                            [](const Entry& e, const ConstantViewKey& k) { return Before(e.key, k); });
}

nri::Descriptor* NriPicaPipelineBridge::Impl::ConstantViewTable::Find(const ConstantViewKey& key) const {
    std::size_t place = 0;
    return Find(key, place);
}

nri::Descriptor* NriPicaPipelineBridge::Impl::ConstantViewTable::Find(const ConstantViewKey& key,
                                                                      std::size_t& place) const {
    const auto entry = LowerBound(key);
    place = static_cast<std::size_t>(entry - entries_.begin());
    return entry != entries_.end() && entry->key == key ? entry->view : nullptr;
}

void NriPicaPipelineBridge::Impl::ConstantViewTable::Insert(const ConstantViewKey& key, nri::Descriptor* view) {
    entries_.insert(LowerBound(key), {key, view});
}

void NriPicaPipelineBridge::Impl::ConstantViewTable::InsertAt(std::size_t place, const ConstantViewKey& key,
                                                              nri::Descriptor* view) {
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place), {key, view});
}

const NriPicaPipelineBridge::Impl::OwnedDrawPipeline* NriPicaPipelineBridge::Impl::FindOwnedDrawPipeline(
    NriPicaPipelineId id) {
    // Ids are counted up by the renderer: the low bits alone spread them over the slots.
    OwnedDrawPipeline& slot = ownedDrawPipelines[id % ownedDrawPipelines.size()];
    if (slot.id == id && slot.pipeline != nullptr) {
        return &slot;
    }
    const auto found = owned.find(id);
    if (found == owned.end() || found->second == nullptr) {
        return nullptr;
    }
    const auto blend = constantBlend.find(id);
    slot = {id, found->second.get(), blend != constantBlend.end() && blend->second};
    return &slot;
}

void NriPicaPipelineBridge::Impl::ForgetOwnedDrawPipeline(NriPicaPipelineId id) {
    OwnedDrawPipeline& slot = ownedDrawPipelines[id % ownedDrawPipelines.size()];
    if (slot.id == id) {
        slot = {};
    }
}

nri::Descriptor* NriPicaPipelineBridge::Impl::Sampler(std::size_t slot, const NriPicaSamplerKey& key) {
    SamplerMemo& memo = samplerMemos[slot];
    if (memo.sampler != nullptr && memo.key == key) {
        return memo.sampler;
    }
    auto [entry, inserted] = samplers.try_emplace(key, nullptr);
    if (inserted) {
        const nri::SamplerDesc desc = ToNriSampler(key);
        if (core->CreateSampler(*interop->Device(), desc, entry->second) != nri::Result::SUCCESS ||
            entry->second == nullptr) {
            samplers.erase(entry);
            return nullptr;
        }
    }
    memo = {key, entry->second};
    return entry->second;
}

bool NriPicaPipelineBridge::BindOwnedDraw(const NriPicaOwnedDrawDesc& draw) {
    Impl& impl = *impl_;
    impl.lastDrawUploadsOwned = false;
    impl.lastDrawUploadedBytes = 0;
    if (!Available() || !OwnedDrawsEnabled() || draw.pipeline == 0 || draw.uniformBuffer == VK_NULL_HANDLE ||
        draw.uniformBufferSize == 0 || draw.vertexBuffer == VK_NULL_HANDLE || draw.vertexBufferSize == 0 ||
        draw.vertexStreams == nullptr || draw.vertexStreamCount == 0 || draw.count == 0 ||
        draw.storageImage.image == VK_NULL_HANDLE || draw.storageImage.format == VK_FORMAT_UNDEFINED ||
        draw.storageImage.width == 0 || draw.storageImage.height == 0) {
        return false;
    }
    const Impl::OwnedDrawPipeline* owned = impl.FindOwnedDrawPipeline(draw.pipeline);
    nri::CommandBuffer* commandBuffer = impl.interop->CommandBuffer(draw.frameSlot);
    nri::Device* device = impl.interop->Device();
    Impl::FrameDescriptors& frame = impl.frames[draw.frameSlot % impl.frames.size()];
    if (owned == nullptr || commandBuffer == nullptr || impl.core == nullptr || device == nullptr ||
        frame.pools.empty()) {
        return false;
    }
    try {
        if (frame.serial != draw.frameSerial) {
            impl.BeginFrameSerial(frame, draw.frameSerial);
        }
        if (frame.usedSets / impl.descriptorSetsPerPool == frame.pools.size() && !impl.AddDescriptorPool(frame)) {
            return false;
        }
        OwnedDraw recording(impl, draw, *commandBuffer, *impl.core, *device, frame);
        return recording.Run(*owned->pipeline, owned->constantBlend);
    } catch (...) {
        // Only an allocation can throw here; the draw is not recorded.
        return false;
    }
}

bool NriPicaPipelineBridge::DrawBoundGeometry(const NriPicaOwnedDrawDesc& draw) {
    Impl& impl = *impl_;
    if (!OwnedDrawsEnabled() || impl.core == nullptr || impl.interop == nullptr) {
        return false;
    }
    const Impl::OwnedDrawPipeline* owned = impl.FindOwnedDrawPipeline(draw.pipeline);
    nri::CommandBuffer* commandBuffer = impl.interop->CommandBuffer(draw.frameSlot);
    if (owned == nullptr || commandBuffer == nullptr) {
        return false;
    }
    impl.core->CmdSetPipeline(*commandBuffer, *owned->pipeline);
    return OwnedDraw::Draw(*impl.core, *commandBuffer, draw, nullptr);
}

bool NriPicaPipelineBridge::LastDrawUploadsOwnedByNri() const {
    return impl_->lastDrawUploadsOwned;
}

std::uint64_t NriPicaPipelineBridge::LastDrawUploadedBytes() const {
    return impl_->lastDrawUploadedBytes;
}

}  // namespace Frelk::RendererDuomar
