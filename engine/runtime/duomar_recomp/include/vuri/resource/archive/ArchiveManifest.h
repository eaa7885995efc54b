#pragma once

// The descriptive "manifest.json" of an archive. Only GameVersion affects loading; the rest is kept
// for whoever shows it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vuri {

struct ArchiveManifest {
    std::string Name;
    std::string Icon;
    std::string Author;
    std::string Version;
    std::string Website;
    std::string Description;
    std::string License;
    std::int32_t CodeVersion = 0;
    std::uint32_t GameVersion = 0;
    std::string Main;
    std::map<std::string, std::string> Binaries;
    std::vector<std::string> Dependencies;
    std::string Checksum;
    std::string Signature;
    std::string PublicKey;
};

}  // namespace Vuri
