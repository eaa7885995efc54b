#pragma once
// A render-interface core table whose calls answer from a script: the result of each call in turn (success
// once the script runs out), with every object it makes counted until it is destroyed and the descriptions
// it was given kept for the test to read. Creation calls may come from several threads. One script is
// current at a time; its table is valid while it lives.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/nri/NRI.h"

namespace wexor::test {

class ScriptedNriCore {
public:
    enum class Call {
        PipelineLayout,
        DescriptorPool,
        DescriptorSets,
        PipelineCache,
        CacheData,
        GraphicsPipeline,
        Buffer,
        Map,
        BufferView,
        Sampler
    };

    // What one CreateCommittedBuffer and one MapBuffer saw. Buffers are host bytes of their size.
    struct BufferCall {
        nri::MemoryLocation location = nri::MemoryLocation::DEVICE;
        nri::BufferDesc desc;
        const nri::Buffer* buffer = nullptr;  // null when the creation was scripted to fail
    };
    struct MapCall {
        const nri::Buffer* buffer = nullptr;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    // One vertex buffer bound (per buffer of a CmdSetVertexBuffers) or the index buffer (slot kIndexSlot).
    struct BufferBind {
        static constexpr std::uint32_t kIndexSlot = ~std::uint32_t{0};
        std::uint32_t slot = 0;
        const nri::Buffer* buffer = nullptr;
        std::uint64_t offset = 0;
        bool operator==(const BufferBind&) const = default;
    };

    // What one CreateGraphicsPipeline saw.
    struct PipelineCall {
        nri::PipelineLibraryMode libraryMode = nri::PipelineLibraryMode::MONOLITHIC;
        nri::LogicFunc logicFunc = nri::LogicFunc::NONE;
        nri::DepthAttachmentDesc depth;
        nri::StencilAttachmentDesc stencil;
        std::vector<nri::ColorAttachmentDesc> colors;
        std::vector<nri::VertexStreamDesc> streams;
        std::vector<nri::VertexAttributeDesc> attributes;
        nri::Topology topology = nri::Topology::TRIANGLE_LIST;
        nri::CullMode cullMode = nri::CullMode::NONE;
        bool frontCounterClockwise = false;
        nri::Format depthStencilFormat = nri::Format::UNKNOWN;
        std::uint8_t sampleNum = 0;
        bool cacheSet = false;
        std::uint64_t vertexBytes = 0;
    };

    ScriptedNriCore();
    ~ScriptedNriCore();
    ScriptedNriCore(const ScriptedNriCore&) = delete;
    ScriptedNriCore& operator=(const ScriptedNriCore&) = delete;

    const nri::CoreInterface& Table() const { return table_; }
    nri::Device* Device() { return reinterpret_cast<nri::Device*>(&deviceStorage_); }

    // The next calls of that kind answer these results, in order.
    void Script(Call call, std::initializer_list<nri::Result> results);
    // The bytes GetPipelineCacheData reports; a size answered without data may be set apart.
    void SetCacheData(std::vector<std::uint8_t> bytes) { cacheData_ = std::move(bytes); }
    void SetReportedCacheSize(std::size_t size) { reportedCacheSize_ = size; }

    // A pipeline wrapper of an interop: an object counted as live until DestroyWrapper.
    nri::Pipeline* MakeWrapper();
    void DestroyWrapper(nri::Pipeline* wrapper) { Destroy(wrapper); }

    std::uint64_t Calls(Call call) const;
    // From now on a destroyed buffer view is kept, and a view made later with the same description takes its
    // address, the first destroyed first: an allocator may hand a freed address to the next object, and a
    // view of the same range at the old one's address is the one that could pass for it.
    void ReuseDestroyedViewAddresses() { reuseViewAddresses_ = true; }
    // Objects made and not yet destroyed, of every kind together.
    std::int64_t LiveObjects() const;
    std::vector<nri::DescriptorRangeDesc> LayoutRanges() const;
    std::vector<nri::RootConstantDesc> LayoutRootConstants() const;
    std::vector<nri::DescriptorPoolDesc> Pools() const;
    // The initial byte counts of the caches asked for, in order.
    std::vector<std::size_t> CacheRequests() const;
    std::vector<PipelineCall> Pipelines() const;
    std::vector<BufferCall> Buffers() const;
    std::vector<MapCall> Maps() const;
    std::uint64_t Unmaps() const;
    // The host bytes behind a live buffer.
    std::vector<std::uint8_t>& BufferBytes(const nri::Buffer* buffer);

    // Views, samplers and the recording of draws: the descriptions given, the commands by name in order,
    // and the descriptors of the last set update in range order.
    std::vector<nri::BufferViewDesc> BufferViews() const;
    std::vector<nri::SamplerDesc> Samplers() const;
    std::vector<std::string> Commands() const;
    std::vector<nri::Viewport> Viewports() const;
    std::vector<nri::Rect> Scissors() const;
    std::vector<nri::Color> BlendConstants() const;
    std::vector<nri::DrawDesc> Draws() const;
    std::vector<nri::DrawIndexedDesc> IndexedDraws() const;
    std::vector<BufferBind> BufferBinds() const;
    std::vector<const nri::Descriptor*> LastSetDescriptors() const;
    // The sets bound, in order (ClearCommands empties the list), and what a set holds: its last update's
    // descriptors in range order, empty when it was never written. Sets are distinct objects of their pool.
    std::vector<const nri::DescriptorSet*> BoundSets() const;
    std::vector<const nri::Descriptor*> SetDescriptors(const nri::DescriptorSet* set) const;
    // What a descriptor stands for, comparable across bridges: a live buffer view's or sampler's
    // description, else (an interop's token) its address.
    std::string DescriptorIdentity(const nri::Descriptor* descriptor) const;
    // What a set holds as a driver keeps it: the identities its last update's descriptors had when the set
    // was written, so a set keeps them after its descriptors are destroyed; empty when never written.
    std::vector<std::string> SetIdentities(const nri::DescriptorSet* set) const;
    void ClearCommands();

private:
    static ScriptedNriCore& Current();
    // DescriptorIdentity with the lock held.
    std::string IdentityOf(const nri::Descriptor* descriptor) const;
    nri::Result Next(Call call);
    template <typename Object>
    Object* Make();
    void Destroy(const void* object);

    static nri::Result CreatePipelineLayout(nri::Device&, const nri::PipelineLayoutDesc&, nri::PipelineLayout*&);
    static void DestroyPipelineLayout(nri::PipelineLayout* layout);
    static nri::Result CreateDescriptorPool(nri::Device&, const nri::DescriptorPoolDesc&, nri::DescriptorPool*&);
    static void DestroyDescriptorPool(nri::DescriptorPool* pool);
    static nri::Result AllocateDescriptorSets(nri::DescriptorPool&, const nri::PipelineLayout&, std::uint32_t,
                                              nri::DescriptorSet** sets, std::uint32_t count);
    static nri::Result CreatePipelineCache(nri::Device&, const nri::PipelineCacheDesc&, nri::PipelineCache*&);
    static nri::Result GetPipelineCacheData(const nri::PipelineCache&, std::size_t& size, void* data);
    static void DestroyPipelineCache(nri::PipelineCache* cache);
    static nri::Result CreateGraphicsPipeline(nri::Device&, const nri::GraphicsPipelineDesc&, nri::Pipeline*&);
    static void DestroyPipeline(nri::Pipeline* pipeline);
    static nri::Result CreateCommittedBuffer(nri::Device&, nri::MemoryLocation, const nri::BufferDesc&, nri::Buffer*&);
    static void* MapBuffer(nri::Buffer& buffer, std::uint64_t offset, std::uint64_t size);
    static void UnmapBuffer(nri::Buffer& buffer);
    static void DestroyBuffer(nri::Buffer* buffer);
    static nri::Result CreateBufferView(const nri::BufferViewDesc& desc, nri::Descriptor*& view);
    static nri::Result CreateSampler(nri::Device&, const nri::SamplerDesc& desc, nri::Descriptor*& sampler);
    static void DestroyDescriptor(nri::Descriptor* descriptor);
    static void UpdateDescriptorRanges(nri::DescriptorSet&, std::uint32_t, std::uint32_t rangeNum,
                                       const nri::DescriptorRangeUpdateDesc* updates);
    void Command(const char* name);
    void FillRecordingCalls();

    nri::CoreInterface table_{};
    std::uint64_t deviceStorage_ = 0;
    mutable std::mutex mutex_;
    std::map<Call, std::deque<nri::Result>> script_;
    std::map<Call, std::uint64_t> calls_;
    std::map<const void*, int> live_;
    bool reuseViewAddresses_ = false;
    std::map<std::string, std::deque<const void*>> destroyedViews_;  // by identity, oldest first
    std::vector<nri::DescriptorRangeDesc> ranges_;
    std::vector<nri::RootConstantDesc> rootConstants_;
    std::vector<nri::DescriptorPoolDesc> pools_;
    std::vector<std::size_t> cacheRequests_;
    std::vector<PipelineCall> pipelines_;
    std::vector<BufferCall> buffers_;
    std::vector<MapCall> maps_;
    std::uint64_t unmaps_ = 0;
    std::map<const void*, std::vector<std::uint8_t>> bufferBytes_;
    std::vector<nri::BufferViewDesc> bufferViews_;
    std::vector<nri::SamplerDesc> samplers_;
    std::vector<std::string> commands_;
    std::vector<nri::Viewport> viewports_;
    std::vector<nri::Rect> scissors_;
    std::vector<nri::Color> blendConstants_;
    std::vector<nri::DrawDesc> draws_;
    std::vector<nri::DrawIndexedDesc> indexedDraws_;
    std::vector<BufferBind> bufferBinds_;
    std::vector<const nri::Descriptor*> lastSet_;
    std::deque<std::uint64_t> setObjects_;
    std::map<const void*, std::vector<const nri::Descriptor*>> setContents_;
    std::map<const void*, std::vector<std::string>> setIdentities_;
    std::vector<const nri::DescriptorSet*> boundSets_;
    std::map<const void*, std::string> descriptorIdentities_;
    std::vector<std::uint8_t> cacheData_;
    std::size_t reportedCacheSize_ = static_cast<std::size_t>(-1);
};

}  // namespace wexor::test
