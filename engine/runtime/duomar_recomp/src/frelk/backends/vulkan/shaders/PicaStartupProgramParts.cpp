/*
 * Pairs vertex and fragment programs into the list of parts to prepare at startup. It reads the
 * SPIR-V words directly to learn which interface locations each program writes or reads, and pairs
 * a fragment program only with a vertex program that writes every location it reads. PartBuilder
 * runs this match both ways: Pass finds a vertex program for each fragment program, CanonicalBases
 * a fragment program for each vertex program. PicaStartupProgramParts joins the results, canonical
 * bases first.
 */
#include "frelk/backends/vulkan/shaders/PicaStartupProgramParts.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace Frelk::RendererDuomar {
namespace {

// A SPIR-V module opens with a five-word header; instructions start right after it.
constexpr std::size_t kFirstInstruction = 5;
constexpr std::uint32_t kOpCapability = 17;
constexpr std::uint32_t kOpVariable = 59;
constexpr std::uint32_t kOpDecorate = 71;
constexpr std::uint32_t kDecorationLocation = 30;
constexpr std::uint32_t kCapabilityGeometry = 2;
constexpr std::uint32_t kStorageInput = 1;
constexpr std::uint32_t kStorageOutput = 3;

// Calls visit(position, opcode, wordCount) for each instruction until it answers false, the word count
// is 0 or the instruction runs past the end.
template <typename Visit>
void WalkInstructions(std::span<const std::uint32_t> spirv, Visit visit) {
    std::size_t position = kFirstInstruction;
    while (position < spirv.size()) {
        // The first word of an instruction holds its word count in the high half and its opcode in
        // the low half: 0x00040047 is opcode 71 with 4 words.
        const std::uint32_t wordCount = spirv[position] >> 16;
        // A count of 0 would loop forever; the second test is written as a subtraction so that it
        // cannot overflow, and it keeps visitors inside the span for wordCount words.
        if (wordCount == 0 || wordCount > spirv.size() - position) {
            return;
        }
        if (!visit(position, spirv[position] & 0xFFFFu, wordCount)) {
            return;
        }
        position += wordCount;
    }
}

// Each bit is a location. Outputs 0b0111 serve inputs 0b0101, but not 0b1001, where bit 3 is left
// over. Unread outputs do no harm, and a fragment program without inputs follows any vertex
// program.
bool CanFollow(std::uint64_t vertexOutputs, std::uint64_t fragmentInputs) {
    return (fragmentInputs & ~vertexOutputs) == 0;
}

// The parts of one fragment family, and whether any of them uses vertex program 0, which decides
// if that program still needs a canonical base.
struct FamilyPass {
    std::vector<PicaStartupProgramPart> parts;
    bool pairedFirstVertex = false;
};

// Keeps only a view of the vertex programs, so their storage must outlive the builder.
// vertexOutputs_ runs parallel to vertexPrograms_ and is filled once, which spares parsing each
// vertex module again for every fragment program.
class PartBuilder {
public:
    PartBuilder(std::span<const PicaVertexArtifact> vertexPrograms, const PicaStartupProgramDevice& device)
        : vertexPrograms_(vertexPrograms), device_(device) {
        for (const PicaVertexArtifact& vertex : vertexPrograms) {
            vertexOutputs_.push_back(SpirvInterfaceLocations(vertex.spirv, kStorageOutput));
        }
    }

    bool Usable(const PicaFragmentArtifact& fragment) const {
        // Fragment programs that declare the Geometry capability are left out on devices without
        // primitiveIds.
        return fragment.nri && (device_.primitiveIds || !SpirvNeedsGeometry(fragment.spirv));
    }

    // The first vertex program the fragment program can follow.
    std::optional<std::size_t> FirstVertexFor(const PicaFragmentArtifact& fragment) const {
        const std::uint64_t inputs = SpirvInterfaceLocations(fragment.spirv, kStorageInput);
        for (std::size_t vertex = 0; vertex < vertexPrograms_.size(); ++vertex) {
            if (CanFollow(vertexOutputs_[vertex], inputs)) {
                return vertex;
            }
        }
        return std::nullopt;
    }

    // Fragment programs that are unusable or match no vertex program are skipped without an error.
    // Each remaining one gives one part, or two when the sample count is not 1, differing only in
    // the last member.
    FamilyPass Pass(std::span<const PicaFragmentArtifact> family) const {
        FamilyPass pass;
        for (const PicaFragmentArtifact& fragment : family) {
            if (!Usable(fragment)) {
                continue;
            }
            const std::optional<std::size_t> vertex = FirstVertexFor(fragment);
            if (!vertex) {
                continue;
            }
            pass.pairedFirstVertex = pass.pairedFirstVertex || *vertex == 0;
            const std::span<const std::uint32_t> vertexSpirv = vertexPrograms_[*vertex].spirv;
            pass.parts.push_back({vertexSpirv, fragment.spirv, false});
            if (device_.sampleCount != 1) {
                pass.parts.push_back({vertexSpirv, fragment.spirv, true});
            }
        }
        return pass;
    }

    // One part for each vertex program from firstVertex on, paired with the first usable native
    // fragment program that can follow it. Unlike Pass, it throws when a program finds no partner.
    std::vector<PicaStartupProgramPart> CanonicalBases(std::span<const PicaFragmentArtifact> native,
                                                       std::size_t firstVertex) const {
        std::vector<PicaStartupProgramPart> parts;
        for (std::size_t vertex = firstVertex; vertex < vertexPrograms_.size(); ++vertex) {
            const PicaFragmentArtifact* base = nullptr;
            for (const PicaFragmentArtifact& fragment : native) {
                if (Usable(fragment) &&
                    CanFollow(vertexOutputs_[vertex], SpirvInterfaceLocations(fragment.spirv, kStorageInput))) {
                    base = &fragment;
                    break;
                }
            }
            if (base == nullptr) {
                throw std::runtime_error("native program preparation has no canonical base for a vertex program");
            }
            parts.push_back({vertexPrograms_[vertex].spirv, base->spirv, false});
        }
        return parts;
    }

private:
    std::span<const PicaVertexArtifact> vertexPrograms_;
    PicaStartupProgramDevice device_;
    std::vector<std::uint64_t> vertexOutputs_;
};

}  // namespace

std::uint64_t SpirvInterfaceLocations(std::span<const std::uint32_t> spirv, std::uint32_t storageClass) {
    if (spirv.size() < 6) {
        return 0;
    }
    // Decorations come before variables in a module, so a location is seen before its target's
    // storage class is known. Both are collected first and joined after the walk.
    std::multimap<std::uint32_t, std::uint32_t> locations;  // target id -> location
    std::set<std::uint32_t> variables;
    WalkInstructions(spirv, [&](std::size_t at, std::uint32_t opcode, std::uint32_t wordCount) {
        // OpDecorate holds target, decoration and value in words 1 to 3; OpVariable holds type,
        // result id and storage class there. The word count is checked before these are read.
        if (opcode == kOpDecorate && wordCount >= 4 && spirv[at + 2] == kDecorationLocation) {
            locations.emplace(spirv[at + 1], spirv[at + 3]);
        } else if (opcode == kOpVariable && wordCount >= 4 && spirv[at + 3] == storageClass) {
            variables.insert(spirv[at + 2]);
        }
        return true;
    });
    std::uint64_t mask = 0;
    for (const auto& [target, location] : locations) {
        // The mask has 64 bits, so higher locations are ignored; a larger shift would be
        // undefined. Locations 0 and 3 give 0b1001.
        if (location < 64 && variables.contains(target)) {
            mask |= std::uint64_t{1} << location;
        }
    }
    return mask;
}

bool SpirvNeedsGeometry(std::span<const std::uint32_t> spirv) {
    if (spirv.size() < 7) {
        return false;
    }
    bool geometry = false;
    WalkInstructions(spirv, [&](std::size_t at, std::uint32_t opcode, std::uint32_t wordCount) {
        // Capabilities open a SPIR-V module, so the first other instruction ends the search.
        if (opcode != kOpCapability) {
            return false;
        }
        geometry = geometry || (wordCount >= 2 && spirv[at + 1] == kCapabilityGeometry);
        return true;
    });
    return geometry;
}

std::vector<PicaStartupProgramPart> PicaStartupProgramParts(
    std::span<const PicaVertexArtifact> vertexPrograms, std::span<const PicaFragmentArtifact> uberFragmentPrograms,
    std::span<const PicaFragmentArtifact> nativeFragmentPrograms, const PicaStartupProgramDevice& device) {
    if (vertexPrograms.empty()) {
        throw std::runtime_error("native program preparation has no vertex family");
    }
    if (nativeFragmentPrograms.empty()) {
        throw std::runtime_error("native program preparation has no fragment family");
    }
    const PartBuilder builder(vertexPrograms, device);
    FamilyPass uber = builder.Pass(uberFragmentPrograms);
    FamilyPass native = builder.Pass(nativeFragmentPrograms);
    // The native family can be non-empty and still yield no part once Pass has skipped its
    // programs; this counts as having no family. An uber family without parts is accepted.
    if (native.parts.empty()) {
        throw std::runtime_error("native program preparation has no fragment family");
    }
    // Only vertex program 0 can go without a base. With three vertex programs and a family part on
    // program 0, bases are made for programs 1 and 2.
    const bool skipFirst = uber.pairedFirstVertex || native.pairedFirstVertex;
    std::vector<PicaStartupProgramPart> parts = builder.CanonicalBases(nativeFragmentPrograms, skipFirst ? 1 : 0);
    parts.insert(parts.end(), uber.parts.begin(), uber.parts.end());
    parts.insert(parts.end(), native.parts.begin(), native.parts.end());
    return parts;
}

}  // namespace Frelk::RendererDuomar
