#include "tests/frelk/wexor/texture_packs/support/TexturePackFilesFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "frelk/wexor/texture_packs/VavarePbrMaterialFiles.h"
#include "frelk/wexor/texture_packs/VavareTextureHash.h"

namespace texture_pack_fuzz {

namespace {

namespace fs = std::filesystem;
using namespace Wexor::Renderer;

void Check(bool property) {
    if (!property) {
        __builtin_trap();
    }
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// Where the C library's scan is defined: no digit run long enough to overflow a 32-bit decimal, no minus
// sign (an unsigned conversion of a negative number), and no "0x" without a digit after it (which C
// libraries read differently).
bool ScanIsDefined(std::string_view stem) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const char c = stem[i];
        run = IsHexDigit(c) ? run + 1 : 0;
        if (run > 9 || c == '-') {
            return false;
        }
        if (c == '0' && i + 1 < stem.size() && (stem[i + 1] | 0x20) == 'x' &&
            (i + 2 >= stem.size() || !IsHexDigit(stem[i + 2]))) {
            return false;
        }
    }
    return true;
}

void RunName(std::string_view text) {
    const std::string name(text.substr(0, text.find('\0')));
    const fs::path path(name);
    const PbrFileDescription description = Describe(path);
    Check(IsVavarePbrSidecar(path) == (description.isMaterialJson || description.kind >= 0));
    Check(description.kind >= -1 && description.kind < 4);
    if (const auto hash = ParseHash(name)) {
        Check(name.size() >= 1 && name.size() <= 16);
    }
    const std::optional<std::uint64_t> parsed = ParseVavareTextureFilenameHash(path);
    const std::string stem = path.stem().string();
    if (ScanIsDefined(stem)) {
        unsigned width = 0;
        unsigned height = 0;
        unsigned long long hash = 0;
        unsigned format = 0;
        const int converted = std::sscanf(stem.c_str(), "tex1_%ux%u_%llX_%u", &width, &height, &hash, &format);
        Check(parsed.has_value() == (converted == 4));
        Check(!parsed || *parsed == hash);
    }
}

// The pack every descriptor input is validated in, made on first use: a map and a base colour image
// that descriptors may name, a file that is no image, and a folder outside the pack.
struct FuzzPack {
    FuzzPack() {
        std::string pattern = (fs::temp_directory_path() / "texture-pack-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = pattern;
        root = folder / "pack";
        fs::create_directories(root / "maps");
        fs::create_directories(folder / "outside");
        for (const char* file : {"maps/n.png", "maps/orm.png", "base.png", "ABC_e.png", "notes.txt"}) {
            std::ofstream(root / file) << "x";
        }
        std::ofstream(folder / "outside" / "x.png") << "x";
        descriptor = root / "ABC.material.json";
    }
    ~FuzzPack() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    fs::path root;
    fs::path descriptor;
};

void RunDescriptor(std::string_view text) {
    static FuzzPack pack;
    std::ofstream(pack.descriptor, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    Candidate candidate;
    candidate.material.materialJson = pack.descriptor;
    candidate.material.maps[static_cast<std::size_t>(PbrMapKind::Emissive)] = pack.root / "ABC_e.png";
    try {
        Finish(pack.root, candidate);
        // A material that passes stays within the ranges its file may give.
        const auto& p = candidate.material.parameters;
        Check(p.baseColorFactor[3] == 1.0f && p.minimumRoughness >= 0.045f && p.seamWidth >= 0.001f);
        Check(p.textureSlot <= 2 || p.textureSlot == 255);
    } catch (const std::exception&) {
    }
}

}  // namespace

void RunTexturePackFileInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        RunName(text);
    } else {
        RunDescriptor(text);
    }
}

}  // namespace texture_pack_fuzz
