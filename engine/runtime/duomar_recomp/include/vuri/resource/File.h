#pragma once

// The unit an archive hands to the resource loader: a file's bytes and how they are read.

#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include "vuri/resource/BinaryReader.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace Vuri {

// One file as an archive delivered it. Archives fill Buffer and IsLoaded; the resource loader
// attaches the reader.
struct File {
    std::shared_ptr<std::vector<char>> Buffer;
    std::size_t ReaderOffset = 0;
    std::variant<std::shared_ptr<tinyxml2::XMLDocument>, std::shared_ptr<BinaryReader>> Reader;
    bool IsLoaded = false;
};

}  // namespace Vuri
