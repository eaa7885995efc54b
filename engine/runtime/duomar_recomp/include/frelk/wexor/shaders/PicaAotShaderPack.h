#pragma once
// The optional ahead-of-time shader pack: SPIR-V of generated PICA shaders keyed by (stage, source
// identity), in one little-endian file with the magic "WXPSAOT", a descriptor schema version, a table of
// 56-byte entries and the bodies, each checked by the canonical shader hash. The whole file is at most
// 512 MiB.
//
// Load reads the file once into words and indexes it; any rejection leaves the pack empty and answers
// false with the reason, nothing throws for bad input. After a load the pack is read-only, so Find may
// run on any thread; the spans it returns stay valid until the next Load or Clear. The writer is the
// format's reference: it sorts its input, so any input order gives the same file, and publishes the file
// by renaming "<path>.tmp" over it, so a failed write or rename removes the temporary and keeps the old
// pack. Packs are trusted local artefacts, never fetched or shared: their words reach the driver only
// after the size bound, the magic and the checksum.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "frelk/wexor/shaders/PicaAotShaderStage.h"

namespace Frelk::Wexor {

struct PicaAotShaderBinary {
    PicaAotShaderStage stage = PicaAotShaderStage::Vertex;
    PicaAotShaderSourceIdentity identity;
    std::vector<std::uint32_t> spirv;
};

bool WritePicaAotShaderPack(const std::filesystem::path& path, std::uint32_t descriptorSchemaVersion,
                            std::span<const PicaAotShaderBinary> binaries, std::string* error);

class PicaAotShaderPack {
public:
    struct Key {
        std::uint32_t stage = 0;
        std::uint64_t sourceId = 0;
        std::uint64_t secondaryHash = 0;
        std::uint64_t sourceSize = 0;
        auto operator<=>(const Key&) const = default;
    };
    struct Range {
        std::uint64_t wordOffset = 0;
        std::uint64_t wordCount = 0;
    };

    bool Load(const std::filesystem::path& path, std::string* error);
    // The checks of Load after the file read, over the file's bytes; the path stays empty.
    bool Parse(std::span<const std::uint8_t> bytes, std::string* error);
    void Clear();
    std::span<const std::uint32_t> Find(PicaAotShaderStage stage, std::string_view source) const;
    std::span<const std::uint32_t> Find(PicaAotShaderStage stage, const PicaAotShaderSourceIdentity& identity) const;
    bool Loaded() const { return !index_.empty(); }
    std::size_t EntryCount() const { return index_.size(); }
    std::uint32_t DescriptorSchemaVersion() const { return descriptorSchemaVersion_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::uint32_t descriptorSchemaVersion_ = 0;
    std::vector<std::uint32_t> words_;
    std::map<Key, Range> index_;
};

}  // namespace Frelk::Wexor
