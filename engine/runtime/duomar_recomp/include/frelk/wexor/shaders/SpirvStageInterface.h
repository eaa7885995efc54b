#pragma once
// The user locations through which the stages of a graphics pipeline talk, and the strip that makes a
// vertex shader write only what its fragment shader reads.
//
// A generated PICA vertex shader writes every output that any fragment shader paired with it might read,
// and a variant adds more (motion clips, surface normal and tint); the fragment shaders read fewer, and
// shaderc's optimisation drops the inputs a fragment shader declares but never uses. A pipeline whose
// vertex stage writes a location the fragment stage does not read is valid Vulkan, but the validation
// layer reports every such location, and the driver carries the value to the rasteriser for nothing. The
// same holds for a vertex attribute of the draw's vertex input that the vertex shader never reads. So a
// pipeline is made from the vertex shader stripped against its fragment shader, and from the attributes
// the stripped vertex shader reads.
//
// Locations are counted per variable as Vulkan assigns them: a scalar or vector takes one, a matrix one
// per column, an array its length times its element's, a block one per member; built-ins take none.
// Components of one location are not told apart: a location counts as read when any of its components is.
#include <cstdint>
#include <span>
#include <vector>

namespace Frelk::Wexor {

struct SpirvStageInterface {
    bool valid = false;                  // false for words that are no readable SPIR-V module
    std::vector<std::uint32_t> inputs;   // every location the entry point reads, ascending, once each
    std::vector<std::uint32_t> outputs;  // every location the entry point writes, ascending, once each
};

// The interface of the module's first entry point.
SpirvStageInterface ReflectSpirvStageInterface(std::span<const std::uint32_t> words);

// The vertex shader with every output removed whose location the fragment shader does not read: the
// stores to it, and the variable from the entry point's interface; an output the shader itself reads back
// becomes a private variable instead. Built-in outputs (the position, the point size) stay. Returns the vertex words
// unchanged when every output is read, and an empty vector when either module cannot be read or the stripped module
// would still write an unread location.
std::vector<std::uint32_t> StripUnreadVertexOutputs(std::span<const std::uint32_t> vertex,
                                                    std::span<const std::uint32_t> fragment);

// The vertex stage a pipeline is made from: the vertex shader stripped against the fragment shader (as
// given when it cannot be stripped), with the attribute locations that shader reads, so that the vertex
// input leaves out the others; every attribute is kept when the shader cannot be read.
struct MatchedVertexStage {
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> attributes;
    bool attributesKnown = false;

    bool ReadsAttribute(std::uint32_t location) const;
};
MatchedVertexStage MatchVertexStage(std::span<const std::uint32_t> vertex, std::span<const std::uint32_t> fragment);

}  // namespace Frelk::Wexor
