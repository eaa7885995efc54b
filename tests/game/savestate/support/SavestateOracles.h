#pragma once
// Outside oracles of the savestate file and crafted files for its reader: Python's msgpack reads our
// payloads and writes foreign documents, the zstd tool decompresses our frames and writes frames that
// declare no size, and Python computes the checksum. Containers are crafted here byte by byte, so a test
// can state any header.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <unistd.h>
#include <zstd.h>

#include "game/savestate/NativeA32SavestateFile.h"

namespace savestate_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A container with the header's fields as given and the checksum of `payload` (or `checksum`).
struct Header {
    std::uint32_t version = WexorNativeGame::kStateCompressedVersion;
    std::uint32_t header_size = WexorNativeGame::kStateHeaderSize;
    std::optional<std::uint64_t> stored_size;  // default: the payload's size
    std::optional<std::uint64_t> checksum;     // default: the payload's FNV-1a-64
    std::uint64_t uncompressed_size = 0;
};

inline Bytes Container(const Header& header, const Bytes& payload) {
    Bytes file(WexorNativeGame::kStateMagic.begin(), WexorNativeGame::kStateMagic.end());
    WexorNativeGame::AppendLittleEndian(file, header.version);
    WexorNativeGame::AppendLittleEndian(file, header.header_size);
    WexorNativeGame::AppendLittleEndian(file, header.stored_size.value_or(payload.size()));
    WexorNativeGame::AppendLittleEndian(file, header.checksum.value_or(WexorNativeGame::StateFileChecksum(payload)));
    WexorNativeGame::AppendLittleEndian(file, header.uncompressed_size);
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

inline Bytes Compressed(const Bytes& bytes) {
    Bytes frame(ZSTD_compressBound(bytes.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), bytes.data(), bytes.size(), 3));
    return frame;
}

// A version-2 file around `messagepack`, compressed by the library with its size declared.
inline Bytes CompressedContainer(const Bytes& messagepack) {
    Header header;
    header.uncompressed_size = messagepack.size();
    return Container(header, Compressed(messagepack));
}

// A zstd frame made by hand, as a hostile writer would: `prefix` in one raw block, then `fill` repeated in
// run-length blocks (four bytes per 128 KiB) up to `content` bytes, with that size declared. `cut_after`
// blocks (when given) the frame stops, unfinished. A gigabyte of content takes about 32 KiB.
inline Bytes RunLengthFrame(const Bytes& prefix, std::uint8_t fill, std::uint64_t content,
                            std::optional<std::size_t> cut_after = std::nullopt) {
    constexpr std::uint64_t kBlock = std::uint64_t{128} << 10;
    Bytes frame = {0x28, 0xB5, 0x2F, 0xFD, 0xE0};  // magic; single segment with an 8-byte content size
    WexorNativeGame::AppendLittleEndian(frame, content);
    const auto block = [&](std::uint32_t type, std::uint64_t size, bool last) {
        const std::uint32_t header = (last ? 1u : 0u) | type << 1 | static_cast<std::uint32_t>(size) << 3;
        frame.insert(frame.end(), {static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(header >> 8),
                                   static_cast<std::uint8_t>(header >> 16)});
    };
    std::uint64_t left = content - prefix.size();
    std::size_t blocks = 0;
    if (!prefix.empty()) {
        block(0, prefix.size(), left == 0);
        frame.insert(frame.end(), prefix.begin(), prefix.end());
        ++blocks;
    }
    while (left > 0 && (!cut_after || blocks < *cut_after)) {
        const std::uint64_t size = std::min(left, kBlock);
        left -= size;
        block(1, size, left == 0);
        frame.push_back(fill);
        ++blocks;
    }
    return frame;
}

// The most this process has held resident so far, in bytes.
inline std::uint64_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

inline bool RunTool(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Python's msgpack is Debian's python3-msgpack (scripts/install-deps), so the script runs with the
// system's interpreter, whatever python3 comes first on the PATH. What it printed, or nothing when it
// failed.
inline std::optional<std::string> RunSystemPython(const std::string& script, const std::string& arguments) {
    std::string script_path = (std::filesystem::temp_directory_path() / "wexor-savestate-oracle-XXXXXX").string();
    const int fd = mkstemp(script_path.data());
    if (fd < 0) {
        return std::nullopt;
    }
    close(fd);
    std::ofstream(script_path, std::ios::binary) << script;
    const std::string command = "/usr/bin/python3 '" + script_path + "' " + arguments;
    std::optional<std::string> output;
    if (FILE* pipe = popen(command.c_str(), "r"); pipe != nullptr) {
        std::string text;
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) {
            text.append(chunk, n);
        }
        if (pclose(pipe) == 0) {
            output = std::move(text);
        }
    }
    std::filesystem::remove(script_path);
    return output;
}

inline constexpr char kMsgpackOracle[] = R"PY(
import json, sys
import msgpack

def describe(value):
    # Binary values as {"bin": hex}, so that the JSON side can tell them from strings.
    if isinstance(value, bytes):
        return {"bin": value.hex()}
    if isinstance(value, list):
        return [describe(v) for v in value]
    if isinstance(value, dict):
        return {k: describe(v) for k, v in value.items()}
    return value

ordered = True
def pairs(items):
    global ordered
    keys = [k.encode("utf-8") if isinstance(k, str) else k for k, _ in items]
    if keys != sorted(keys):
        ordered = False
    return dict(items)

def foreign(value):
    if isinstance(value, dict):
        if list(value.keys()) == ["bin"] and isinstance(value["bin"], str):
            return bytes.fromhex(value["bin"])
        return {k: foreign(v) for k, v in value.items()}
    if isinstance(value, list):
        return [foreign(v) for v in value]
    return value

mode = sys.argv[1]
if mode == "describe":
    with open(sys.argv[2], "rb") as f:
        document = msgpack.unpackb(f.read(), raw=False, object_pairs_hook=pairs, strict_map_key=True)
    print(json.dumps({"ordered": ordered, "document": describe(document)}))
elif mode == "pack":
    with open(sys.argv[2]) as f:
        document = foreign(json.load(f, object_pairs_hook=lambda items: dict(items)))
    with open(sys.argv[3], "wb") as f:
        f.write(msgpack.packb(document, use_bin_type=True))
    print("packed")
elif mode == "fnv":
    with open(sys.argv[2], "rb") as f:
        data = f.read()[int(sys.argv[3]):]
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) % (1 << 64)
    print(h)
)PY";

inline std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// The document as Python's msgpack reads it, with "ordered" telling whether every map's keys ascend.
inline std::optional<nlohmann::json> PythonDescribe(const std::filesystem::path& messagepack) {
    const std::optional<std::string> out = RunSystemPython(kMsgpackOracle, "describe " + Quoted(messagepack));
    if (!out) {
        return std::nullopt;
    }
    return nlohmann::json::parse(*out);
}

// MessagePack written by Python from a JSON text: {"bin": hex} becomes a binary value, floats stay
// floats (5.0 is a float), lists and objects as written, keys in the text's order.
inline std::optional<Bytes> PythonPack(const std::filesystem::path& folder, const std::string& document) {
    const std::filesystem::path text = folder / "foreign.json";
    const std::filesystem::path packed = folder / "foreign.msgpack";
    std::ofstream(text) << document;
    if (!RunSystemPython(kMsgpackOracle, "pack " + Quoted(text) + " " + Quoted(packed))) {
        return std::nullopt;
    }
    return ReadBytes(packed);
}

inline std::optional<std::uint64_t> PythonChecksum(const std::filesystem::path& file, std::size_t from) {
    const std::optional<std::string> out =
        RunSystemPython(kMsgpackOracle, "fnv " + Quoted(file) + " " + std::to_string(from));
    if (!out) {
        return std::nullopt;
    }
    return std::stoull(*out);
}

// Our view of a document in the describe form: binaries as {"bin": hex}.
inline nlohmann::json Described(const nlohmann::json& value) {
    if (value.is_binary()) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (const std::uint8_t byte : value.get_binary()) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        return {{"bin", hex}};
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const nlohmann::json& element : value) {
            out.push_back(Described(element));
        }
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, element] : value.items()) {
            out[key] = Described(element);
        }
        return out;
    }
    return value;
}

}  // namespace savestate_test
