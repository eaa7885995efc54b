#pragma once
// The state of the NRI PICA pipeline bridge, shared by its two source files; replaced wholesale on
// shutdown.
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "frelk/backends/vulkan/NriHashedEntryIndex.h"
#include "frelk/backends/vulkan/NriPicaOwnedTextureBytes.h"
#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"
#include "frelk/backends/vulkan/NriPicaUploadArena.h"
#include "frelk/backends/vulkan/PicaDevicePipelinePool.h"
#include "frelk/backends/vulkan/PicaPipelineIdentity.h"
#include "frelk/backends/vulkan/PicaPreparationQueue.h"

namespace Frelk::RendererDuomar {

struct NriPicaPipelineBridge::Impl {
    struct DescriptorPoolBlock {
        nri::DescriptorPool* pool = nullptr;
        std::vector<nri::DescriptorSet*> sets;
    };
    // One constant-buffer range of a frame: the NRI buffer the view covers (the arena's or the wrapped
    // one), the renderer's buffer it wraps (null for the arena) and the range.
    struct ConstantViewKey {
        nri::Buffer* buffer = nullptr;
        VkBuffer source = VK_NULL_HANDLE;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        bool operator==(const ConstantViewKey&) const = default;
    };
    // The frame's constant-buffer views, ordered by range. Draws take their own blocks from the frame's
    // uniform ring at rising offsets, so a new view lies past, or a few places before, the last views
    // made: it is placed by walking back from the end, and only a range met again far back needs a
    // binary search. The array is kept from frame to frame, so views cost no allocation once the frame
    // slot has seen its largest frame.
    class ConstantViewTable {
    public:
        // Null when the range has no view in the current frame.
        nri::Descriptor* Find(const ConstantViewKey& key) const;
        // Find, also giving the key's place in the order, so that a missing view made next is inserted
        // without a second search.
        nri::Descriptor* Find(const ConstantViewKey& key, std::size_t& place) const;
        // The key must be absent; throws only when growing the array fails.
        void Insert(const ConstantViewKey& key, nri::Descriptor* view);
        // Insert at the place Find gave for the key, with no entry added in between.
        void InsertAt(std::size_t place, const ConstantViewKey& key, nri::Descriptor* view);
        void Clear() { entries_.clear(); }
        std::size_t Size() const { return entries_.size(); }

    private:
        struct Entry {
            ConstantViewKey key;
            nri::Descriptor* view = nullptr;
        };
        static bool Before(const ConstantViewKey& a, const ConstantViewKey& b);
        // The first entry not before the key, as std::lower_bound finds it.
        std::vector<Entry>::const_iterator LowerBound(const ConstantViewKey& key) const;

        std::vector<Entry> entries_;  // ordered by Before
    };
    // The last view of one uniform range slot, in front of the frame's view table.
    struct ConstantViewMemo {
        ConstantViewKey key;
        nri::Descriptor* view = nullptr;
    };
    // The descriptor sets of a frame serial by what they hold: the descriptors of the draw, one per register
    // (the set's ranges take them in binding order, so the list determines every write). A draw whose list
    // equals a written set's binds that set again. A set is written once per serial and its entry lives
    // until the serial ends, so a set found holds exactly the list it was written with, provided every
    // descriptor named is still the object it was: the frame's buffer views and the bridge's samplers live
    // until the serial ends or the bridge shuts down, and the interop's texture views until its view
    // generation advances, which empties the table (see FrameDescriptors::writtenSetsGeneration). Lists
    // are found by a hash in an open-addressed index and confirmed by comparing the whole list. Arrays
    // keep their capacity from serial to serial.
    class WrittenSetTable {
    public:
        static constexpr std::size_t kRegisters = 31;
        using Descriptors = std::array<nri::Descriptor*, kRegisters>;
        struct Written {
            nri::DescriptorPool* pool = nullptr;
            nri::DescriptorSet* set = nullptr;
        };
        // The list's hash: that of its eight buffer registers over LastingHash of the rest, so a draw whose
        // texture list was met before brings that part with it and hashes only its buffer views.
        static std::uint64_t Hash(const Descriptors& descriptors) {
            return Hash(descriptors, LastingHash(descriptors));
        }
        // Of the texture, sampler and storage image registers alone.
        static std::uint64_t LastingHash(const Descriptors& descriptors);
        // The list's hash, given LastingHash of it.
        static std::uint64_t Hash(const Descriptors& descriptors, std::uint64_t lasting);
        // The set written with exactly these descriptors, null when none was.
        const Written* Find(const Descriptors& descriptors, std::uint64_t hash) const;
        // The list must be absent. Throws only when growing fails, leaving the table as it was.
        void Insert(const Descriptors& descriptors, std::uint64_t hash, const Written& written);
        void Clear();
        std::size_t Size() const { return entries_.size(); }

    private:
        struct Entry {
            Descriptors descriptors{};
            std::uint64_t hash = 0;
            Written written;
        };

        std::vector<Entry> entries_;
        NriHashedEntryIndex index_;
    };
    // What a frame's set holds since it was last written, in terms that outlive the serial it was written
    // in: the descriptors that live longer than a serial (the interop's texture views, the bridge's
    // samplers), and for the eight buffer registers, whose views are the serial's own, the wrapped renderer
    // buffer and the ranges they cover (a view is its buffer, range and kind to the driver, and each
    // register has one kind). Kept only for sets written with views of a wrapped buffer, under both
    // generations of the interop: the texture views are the objects they were while its view generation
    // stands, and the buffer handle names the buffer it did while its buffer generation stands. So a set
    // whose record equals what the next draw would write holds exactly that, and is not written again.
    // A record with generation 0 holds nothing known.
    struct HeldSet {
        static constexpr std::size_t kBufferRegisters = 8;  // the seven uniform ranges, then the structured one
        std::uint64_t viewGeneration = 0;
        std::uint64_t bufferGeneration = 0;
        VkBuffer buffer = VK_NULL_HANDLE;
        std::array<std::uint64_t, 2 * kBufferRegisters> ranges{};  // offset and size of each
        WrittenSetTable::Descriptors lasting{};                    // null at the buffer registers
        bool operator==(const HeldSet&) const = default;
    };
    // The texture slots' views and samplers and the storage image's view of the lists drawn lately, by the
    // textures and storage image a draw names. Both frames in flight share it: the interop's views and the
    // bridge's samplers are not a serial's. The interop hands out one view per image and kind until its
    // view generation advances, and a sampler is made once per key and kept until shutdown, so while the
    // generation the memo follows stands, an equal list is answered exactly as asking again would answer
    // it. Lists are found by a hash of their handles and filters in an open-addressed index and confirmed
    // by comparing their bytes, or where those differ or a float is not a number, every field. Arrays keep
    // their capacity; past kMaxEntries lists the memo starts again.
    class TextureBindingMemo {
    public:
        static constexpr std::size_t kTextureSlots = 11;
        static constexpr std::size_t kMaxEntries = 256;
        using Textures = std::array<NriPicaOwnedTexture, kTextureSlots>;
        struct Bindings {
            std::array<nri::Descriptor*, kTextureSlots> views{};
            std::array<nri::Descriptor*, kTextureSlots> samplers{};
            nri::Descriptor* storage = nullptr;
            std::uint64_t lastingHash = 0;  // WrittenSetTable::LastingHash of a list holding these
            // The set a draw met with these bindings was last bound in, with the views of its eight buffer
            // registers, while its frame's written sets were those of `epoch` (0: none). The set was found
            // in or entered into that table, so a draw meeting these bindings again with the same buffer
            // views would find exactly this set there. The uniform views were the frame's for the buffer,
            // its size and the seven ranges kept beside them; the epoch also changes whenever the frame's
            // constant views are forgotten, so under it the same inputs give the same uniform views.
            struct SetLead {
                std::uint64_t epoch = 0;
                std::array<nri::Descriptor*, HeldSet::kBufferRegisters> buffers{};
                WrittenSetTable::Written written;
                nri::Buffer* uniformBuffer = nullptr;
                VkBuffer uniformSource = VK_NULL_HANDLE;
                std::uint64_t uniformSize = 0;
                std::array<NriPicaByteRange, 7> uniformRanges{};
            };
            SetLead lastSet;
        };
        static std::uint64_t Hash(const Textures& textures, const NriPicaOwnedStorageImage& storage);
        // Empties the memo when the interop's generation is no longer the one its views were given in.
        void Follow(std::uint64_t generation);
        // The bindings given for exactly this list, null when none are kept. The entry the list's images
        // last led to is asked first: a list met there again is confirmed by its bytes alone, without its
        // hash. Else `hash` is set to Hash(textures, storage) for Insert, the index is searched, and the
        // entry found is the one these images lead to next.
        Bindings* FindMetAgain(const Textures& textures, const NriPicaOwnedStorageImage& storage, std::uint64_t& hash) {
            // Equal bytes without a NaN are an equal list, and an equal entry is the only one (a list is
            // kept only when none is equal to it): the index search would find this entry.
            const std::uint64_t key = LeadKey(textures, storage);
            const LeadPlace& place = PlaceOf(key);
            const Lead& lead = place[0].key == key ? place[0] : place[1];
            if (lead.key == key && lead.position < entries_.size()) {
                Entry& entry = entries_[lead.position];
                if (entry.noNan && entry.storage.image == storage.image && entry.storage.format == storage.format &&
                    entry.storage.width == storage.width && entry.storage.height == storage.height &&
                    SameNriPicaOwnedTextureBytes(entry.textures.data(), textures.data(), textures.size())) {
                    return &entry.bindings;
                }
            }
            return Search(textures, storage, key, hash);
        }
        // The list must be absent. When growing fails the memo is left empty.
        void Insert(const Textures& textures, const NriPicaOwnedStorageImage& storage, std::uint64_t hash,
                    const Bindings& bindings);
        void Clear();
        std::size_t Size() const { return entries_.size(); }

    private:
        struct Entry {
            std::uint64_t hash = 0;
            Textures textures{};
            NriPicaOwnedStorageImage storage;
            Bindings bindings;
            bool noNan = false;  // no sampler float is not a number: equal bytes are an equal list
        };
        // The entry a list whose images give `key` was last found in or kept as. Only a lead: the entry
        // may hold another list since, and is compared before it is taken.
        struct Lead {
            std::uint64_t key = 0;
            std::uint32_t position = ~std::uint32_t{0};
        };
        // Each place holds the leads of two keys, the one led to last first, so that two lists whose keys
        // pick one place, drawn by turns, each find their lead; a key leads from one of them at most.
        static constexpr std::size_t kLeadBits = 7;
        using LeadPlace = std::array<Lead, 2>;
        // The three units' images and the storage image, which most lists of a frame differ in; the
        // multiplication brings every bit into the top ones the lead's place is taken from.
        static std::uint64_t LeadKey(const Textures& textures, const NriPicaOwnedStorageImage& storage) {
            const auto bits = [](VkImage image) {
                return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image));
            };
            const auto turn = [](std::uint64_t word, int by) { return word << by | word >> (64 - by); };
            return (bits(textures[0].image) ^ turn(bits(textures[1].image), 16) ^ turn(bits(textures[2].image), 32) ^
                    turn(bits(storage.image), 48)) *
                   0x9E3779B97F4A7C15ull;
        }
        LeadPlace& PlaceOf(std::uint64_t key) { return leads_[key >> (64 - kLeadBits)]; }
        // The key now leads to the entry at `position`.
        void LeadTo(std::uint64_t key, std::uint32_t position) {
            LeadPlace& place = PlaceOf(key);
            if (place[0].key != key) {
                place[1] = place[0];
            }
            place[0] = {key, position};
        }
        // FindMetAgain past its lead: the index's answer, which the lead of `key` then names.
        Bindings* Search(const Textures& textures, const NriPicaOwnedStorageImage& storage, std::uint64_t key,
                         std::uint64_t& hash);

        std::vector<Entry> entries_;
        NriHashedEntryIndex index_;
        std::uint64_t generation_ = 0;
        std::array<LeadPlace, std::size_t{1} << kLeadBits> leads_{};
    };
    // What owned draws take per frame in flight; recycled when a new frame serial arrives.
    struct FrameDescriptors {
        std::vector<DescriptorPoolBlock> pools;
        std::vector<nri::Descriptor*> transient;
        // The frame's constant-buffer views (all of them transient descriptors), shared by every draw of
        // the frame that binds the same range of the same buffer.
        ConstantViewTable constantViews;
        std::array<ConstantViewMemo, 7> constantMemos{};
        std::unique_ptr<NriPicaUploadArena> arena;  // made on first use
        std::uint64_t serial = ~std::uint64_t{0};
        std::uint32_t usedSets = 0;
        nri::Descriptor* defaultStructuredView = nullptr;  // one of the transient descriptors
        VkBuffer defaultStructuredBuffer = VK_NULL_HANDLE;
        // The serial's written sets, valid under the interop's view generation they were written in; 0
        // (the interop keeps none) writes every draw's set.
        WrittenSetTable writtenSets;
        std::uint64_t writtenSetsGeneration = 0;
        // Names the written sets since the table was last emptied and the constant views since they were
        // last forgotten, among every frame's (see writtenSetEpochs); 0 until the table is first emptied.
        std::uint64_t writtenSetsEpoch = 0;
        // By the sets' places in the frame's order (block by block), kept from serial to serial: a frame
        // that draws what the one before drew takes the same sets in the same order.
        std::vector<HeldSet> held;
    };
    // The last sampler of one texture slot, in front of the sampler cache.
    struct SamplerMemo {
        NriPicaSamplerKey key;
        nri::Descriptor* sampler = nullptr;
    };

    // One creation in flight, shared by the tables and its queued task.
    struct OwnedCreation {
        NriPicaGraphicsPipelineDesc description;  // a copy owning its words, bindings and attributes
        NriPicaPipelineFactory factory = NriPicaPipelineFactory::Default;
        std::vector<std::uint8_t> identity;
        std::vector<NriPicaPipelineId> waiting;
        // Written by the task; read only once the task state says done.
        nri::Pipeline* result = nullptr;
        std::shared_ptr<PicaPreparationTask> task;
        PicaPreparationQueue* queue = nullptr;
    };
    using OwnedPipeline = std::shared_ptr<nri::Pipeline>;
    using Identity = std::vector<std::uint8_t>;

    Impl();
    // Shares the pipeline's ownership with a deleter that destroys it through the table it was made with.
    OwnedPipeline Own(nri::Pipeline* pipeline) const;
    void Adopt(NriPicaPipelineId id, const OwnedPipeline& pipeline, const NriPicaGraphicsPipelineDesc& desc);
    bool CreateLayout();
    bool AddDescriptorPool(FrameDescriptors& frame);
    void DestroyFrameDescriptors(FrameDescriptors& frame);
    // Ends the frame's previous serial: its transient descriptors go, its sets are reused from the start.
    void BeginFrameSerial(FrameDescriptors& frame, std::uint64_t serial);
    // Forgets the frame's constant-buffer views (they stay transient descriptors until the serial ends).
    static void ForgetConstantViews(FrameDescriptors& frame);
    // The slot's sampler for the key, made once per key; null when the creation failed.
    nri::Descriptor* Sampler(std::size_t slot, const NriPicaSamplerKey& key);
    void TracePipelineCreation(const NriPicaGraphicsPipelineDesc& desc, bool libraries,
                               std::uint64_t nanoseconds) const;

    // Guards the statistics; never held together with the cache lock.
    mutable std::mutex statisticsMutex;
    NriPicaPipelineStatistics statistics;
    mutable std::mutex cacheMutex;
    nri::PipelineCache* cache = nullptr;
    bool cacheInitialized = false;

    NriPicaInterop* interop = nullptr;
    // The interop's table as it was at initialisation: what was made with it is destroyed with it.
    const nri::CoreInterface* core = nullptr;
    std::string reason;
    std::unordered_map<VkPipeline, nri::Pipeline*> wrapped;
    nri::PipelineLayout* layout = nullptr;
    std::vector<FrameDescriptors> frames;
    // The last epoch given to a frame's emptied written sets: epochs are never given twice, so a lead
    // naming one is of that frame's table as it has been since.
    std::uint64_t writtenSetEpochs = 0;

    std::map<NriPicaPipelineId, OwnedPipeline> owned;
    std::map<NriPicaPipelineId, bool> constantBlend;
    // The owned pipelines of the ids drawn lately and whether they take blend constants, in front of the
    // two tables, each id in the slot its bits pick. Adoption never replaces a table's pipeline, so a
    // slot holds until its id is dropped (DropOwned empties the id's slot) or the tables are cleared
    // (Reset empties them all).
    struct OwnedDrawPipeline {
        NriPicaPipelineId id = 0;
        nri::Pipeline* pipeline = nullptr;
        bool constantBlend = false;
    };
    static constexpr std::size_t kOwnedDrawPipelineBits = 6;
    std::array<OwnedDrawPipeline, std::size_t{1} << kOwnedDrawPipelineBits> ownedDrawPipelines{};
    // The id's owned pipeline and its blend, null when the id has no owned pipeline.
    const OwnedDrawPipeline* FindOwnedDrawPipeline(NriPicaPipelineId id);
    void ForgetOwnedDrawPipeline(NriPicaPipelineId id);
    // Nodes of the two tables that DropOwned took out, reused by the next adoption: ids come and go with
    // the renderer's pipeline records, and a node kept spares an allocation and a release each time.
    static constexpr std::size_t kSpareNodes = 16;
    std::vector<std::map<NriPicaPipelineId, OwnedPipeline>::node_type> spareOwnedNodes;
    std::vector<std::map<NriPicaPipelineId, bool>::node_type> spareConstantBlendNodes;
    std::map<Identity, std::shared_ptr<OwnedCreation>> pendingByIdentity;
    std::map<NriPicaPipelineId, std::shared_ptr<OwnedCreation>> pendingById;
    std::set<NriPicaPipelineId> failed;
    PicaDevicePipelinePool<nri::Pipeline> pool;
    NriPicaPipelineIdentity interner;
    // The identity of the description being looked up, rebuilt in place per request; the tables get
    // copies.
    Identity lookupIdentity;

    // Left set by Initialize only once every frame has its first pool.
    bool ownedDraws = false;
    bool ownedUploads = false;
    bool allLibraries = false;
    bool librariesOrAll = false;
    std::uint32_t descriptorSetsPerPool = 0;

    CreationGate creationGate;
    std::map<NriPicaSamplerKey, nri::Descriptor*> samplers;  // kept until shutdown
    std::array<SamplerMemo, 11> samplerMemos{};
    // Kept only under an interop view generation (0: none kept, so every draw asks the interop).
    TextureBindingMemo textureBindings;
    // The wrappers of the renderer buffers owned draws named lately (their uniform buffer, the vertex
    // buffers of their geometry), each in the slot its handle's bits pick, with the interop's buffer
    // generation it was given under. While that generation stands the interop keeps the wrapper, and
    // wrapping the buffer again only finds it: a draw naming the same buffer takes the wrapper without
    // asking. Generation 0 keeps nothing. Each place holds two, the one wrapped last first: a draw names
    // its uniform and its vertex buffer by turns, and two buffers whose bits pick one place would otherwise
    // put each other out at every draw.
    struct WrappedBufferMemo {
        VkBuffer source = VK_NULL_HANDLE;
        std::uint64_t generation = 0;
        nri::Buffer* buffer = nullptr;
    };
    static constexpr std::size_t kWrappedBufferBits = 4;
    using WrappedBufferPlace = std::array<WrappedBufferMemo, 2>;
    std::array<WrappedBufferPlace, std::size_t{1} << kWrappedBufferBits> wrappedBuffers{};
    bool lastDrawUploadsOwned = false;
    std::uint64_t lastDrawUploadedBytes = 0;
};

}  // namespace Frelk::RendererDuomar
