#pragma once

// The scene light catalog fuzz target's property over arbitrary bytes read as a catalog's text: the parse
// never throws; a rejection always carries a message; an accepted catalog counts exactly the emitters it
// holds and every emitter keeps the ranges a valid file promises. Returns what broke, or an empty text.
// The libFuzzer entry (WEXOR_LIBFUZZER_ENTRY) aborts on a broken property; the test binary runs the same
// function over mutated catalogs.

#include <cstddef>
#include <cstdint>
#include <string>

namespace scene_light_catalog_fuzz {

std::string RunSceneLightCatalogFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace scene_light_catalog_fuzz
