#pragma once

// The fuzz driver of the front end's outside input: a process manifest's "oxbrim_frontend" section read
// by the settings' Initialize from a file, and a saved "Oxbrim" block (the document's member of that
// name, when it has one). Returns "" when the property holds, else what broke: Initialize either
// initialises with no error text or stays uninitialised with one; a block is refused with a message or
// read into values within their ranges that save and read back the same; the section's "presentation"
// member is refused with a message or reads the same twice; the manifest's "texture_hash_aliases" list is
// refused with a message or handed over whole, its non-zero native hashes published in order.

#include <cstddef>
#include <cstdint>
#include <string>

namespace frontend_manifest_fuzz {

std::string RunFrontendManifestFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace frontend_manifest_fuzz
