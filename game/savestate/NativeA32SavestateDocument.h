#pragma once

// The savestate document's own blocks, apart from the five objects' sections: the compatibility block
// that ties a state to one code image, process and build; the runtime block of the session's and the
// renderer's state, written from and read into the runtime record; the guest memory overlays merged into
// the captured process memory; and the state hash. Every encoder checks before it writes, every decoder
// reads into the record it is given only what it has checked; a decoder throws for a required member that
// is missing or of the wrong type, which the load reports through its exception rule.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

struct NativeA32SavestateCompatibility;
struct NativeA32SavestateRuntimeState;

// The four strings: the runtime ABI, the code image, the process and the source snapshot.
nlohmann::json EncodeCompatibilityBlock(const NativeA32SavestateCompatibility& compatibility);

// Compares the document's "compatibility" with the running session's (a missing key counts as the empty
// string). Throws when the block is missing or one of its strings is of another type.
bool CheckCompatibilityBlock(const nlohmann::json& document, const NativeA32SavestateCompatibility& compatibility,
                             std::string* error);

// The runtime block's twelve keys (steps 5 to 10 of a save): checks the visual replay payload and encodes
// the renderer sections, stopping at the first refusal with its message. The guest framebuffers are added
// by AddGuestFramebuffers once the objects are captured.
bool EncodeRuntimeBlock(const NativeA32SavestateRuntimeState& state, nlohmann::json* runtime, std::string* error);

// "native_pica_guest_framebuffers" into the document's runtime block, when the record has any.
void AddGuestFramebuffers(const NativeA32SavestateRuntimeState& state, nlohmann::json& document);

// The record's settings text as the top-level "host_settings", when it has one: false with "savestate
// host settings are invalid" unless it parses (without comments) to a JSON object.
bool AddHostSettings(const NativeA32SavestateRuntimeState& state, nlohmann::json& document, std::string* error);

// Copies every overlay into the first captured memory region (in list order) that holds all of it. Only
// the document changes. False with "savestate framebuffer lies outside emulated memory" when no region
// holds one; throws for a malformed "memory" member.
bool MergeGuestMemoryOverlays(const NativeA32SavestateRuntimeState& state, nlohmann::json& document,
                              std::string* error);

// FNV-1a-64 of the document's MessagePack with the memory write generation set to 1, so that two saves of
// one state differ in nothing but that counter hash alike. The bytes are hashed as they are produced; the
// document is given back as it was.
std::uint64_t NativeA32StateHash(nlohmann::json& document);

// Reads the runtime block and the top-level "host_settings" into `state` (a fresh record) and checks the
// timing mode against the session's and the runtime clock. False with the load's message; throws for a
// required member that is missing or of the wrong type.
bool DecodeRuntimeBlock(const nlohmann::json& document, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState* state, std::string* error);

}  // namespace WexorNativeGame
