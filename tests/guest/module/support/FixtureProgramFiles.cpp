// The assembled fixture program: its image, its symbols and its reference run under qemu-arm.

#include "tests/guest/module/support/FixtureProgramFiles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <span>
#include <stdexcept>

namespace fixture_files {

// The size must be exactly three sections, 0x3000 bytes. MapProgram relies on this when it slices
// the image without further checks.
std::vector<std::uint8_t> ReadProgramImage() {
    std::ifstream file(WEXOR_FIXTURE_PROGRAM_BIN, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " WEXOR_FIXTURE_PROGRAM_BIN);
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.size() != 3 * kSectionSize) {
        throw std::runtime_error("unexpected image size of " WEXOR_FIXTURE_PROGRAM_BIN);
    }
    return image;
}

std::map<std::string, std::uint32_t> ReadProgramSymbols() {
    std::ifstream file(WEXOR_FIXTURE_PROGRAM_SYMBOLS);
    if (!file) {
        throw std::runtime_error("cannot read " WEXOR_FIXTURE_PROGRAM_SYMBOLS);
    }
    std::map<std::string, std::uint32_t> symbols;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string address;
        std::string type;
        std::string name;
        // Lines with fewer than three fields, such as an undefined symbol listed without an
        // address, are skipped. If a name occurs twice, the later address wins.
        if (fields >> address >> type >> name) {
            symbols[name] = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
        }
    }
    return symbols;
}

// Reads the symbol file again on each call. An unknown name throws, so a misspelt symbol cannot
// pass as address 0.
std::uint32_t Symbol(const std::string& name) {
    const auto symbols = ReadProgramSymbols();
    const auto found = symbols.find(name);
    if (found == symbols.end()) {
        throw std::runtime_error("fixture program has no symbol " + name);
    }
    return found->second;
}

std::uint32_t CodeWord(const std::vector<std::uint8_t>& image, std::uint32_t pc) {
    // A pc below the base wraps to a huge offset: 0x000FFFFC gives 0xFFFFFFFC. The at() calls then
    // throw instead of reading outside the image.
    const std::size_t offset = pc - kImageBase;
    // Joins the bytes in little-endian order, so 01 02 03 04 gives 0x04030201. Each byte is
    // widened to unsigned first, which keeps the shift by 24 out of the sign bit of int.
    return static_cast<std::uint32_t>(image.at(offset)) | static_cast<std::uint32_t>(image.at(offset + 1)) << 8 |
           static_cast<std::uint32_t>(image.at(offset + 2)) << 16 |
           static_cast<std::uint32_t>(image.at(offset + 3)) << 24;
}

std::string RunProgramUnderQemu() {
    // The quotes keep a path with spaces together as one shell word.
    const std::string command = std::string("'") + WEXOR_QEMU_ARM + "' '" + WEXOR_FIXTURE_PROGRAM_ELF + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot start " + command);
    }
    std::string output;
    char buffer[256];
    std::size_t read = 0;
    // Drains the pipe before closing it, so a program with a lot of output is not left blocked on
    // a full pipe. Appending by length keeps zero bytes.
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, read);
    }
    // Waits for the program to end. A non-zero status throws, so partial output from a failed run
    // is not taken as the reference.
    if (pclose(pipe) != 0) {
        throw std::runtime_error("the fixture program failed under " + command);
    }
    return output;
}

std::unique_ptr<WexorNativeGame::NativeA32Memory> MapProgram() {
    const std::vector<std::uint8_t> image = ReadProgramImage();
    auto memory = std::make_unique<WexorNativeGame::NativeA32Memory>();
    const std::span<const std::uint8_t> bytes(image);
    struct Section {
        const char* name;
        bool writable;
        bool executable;
    };
    // The order has to follow the image layout, because the index sets both the guest address and
    // the slice of the file. Constants land at 0x00101000 and data at 0x00102000.
    const Section sections[] = {{"code", false, true}, {"constants", false, false}, {"data", true, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        WexorNativeGame::NativeA32MemoryRegionConfig config;
        config.name = sections[i].name;
        config.base_address = kImageBase + static_cast<std::uint32_t>(i) * kSectionSize;
        config.size = kSectionSize;
        config.writable = sections[i].writable;
        config.executable = sections[i].executable;
        config.initial_image = bytes.subspan(i * kSectionSize, kSectionSize);
        std::string error;
        // A region that cannot be mapped ends the whole setup, so callers do not receive a partly
        // mapped program.
        if (!memory->MapRegion(config, &error)) {
            throw std::runtime_error("cannot map the fixture program: " + error);
        }
    }
    return memory;
}

}  // namespace fixture_files
