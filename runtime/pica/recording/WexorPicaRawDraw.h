#pragma once

// Raw draw records: the complete captured PICA state of a draw (registers, both shader stages, tables,
// default attributes, attribution) with the keys and source identities of the shaders generated for it,
// as one line of a JSON-lines recording. Programs, swizzle arrays and table sets are content-addressed
// resources that draw lines refer to by id; word arrays are hexadecimal text without trailing zero words.
// The loader bounds every line's nesting, checks every number's range before it is narrowed and changes its
// output only when the whole file is read; errors name the file and the line.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace WexorNativeGame {

inline constexpr const char* kWexorPicaRawDrawRecordFormat = "wexor_pica_raw_draws_v1";

struct WexorPicaRawDrawWitness {
    std::uint64_t vertex_key = 0;
    std::uint64_t fragment_key = 0;
    Frelk::RendererDuomar::PicaShaderSourceIdentity vertex;
    Frelk::RendererDuomar::PicaShaderSourceIdentity fragment;

    bool operator==(const WexorPicaRawDrawWitness&) const = default;
};

struct WexorPicaRawDraw {
    std::uint64_t pipeline_id = 0;
    WexorPicaDrawPacket packet;
    WexorPicaRawDrawWitness witness;
};

struct WexorPicaRawDrawSession {
    bool parametric_tev = false;
    bool uber_fragments = false;
    std::vector<WexorPicaRawDraw> draws;  // in file order
};

// (kind, data) -> resource id; kinds are "program" and "luts".
using WexorPicaRawDrawResourceCallback = std::function<std::string(std::string_view kind, std::string data)>;
using WexorPicaRawDrawResources = std::map<std::string, std::string, std::less<>>;

// The draw line's object. The callback is called for the vertex program, vertex swizzles, geometry
// program, geometry swizzles and the tables, in that order.
nlohmann::json EncodeWexorPicaRawDraw(const WexorPicaRawDraw& draw, const WexorPicaRawDrawResourceCallback& resource);
// `out` changes only on success; failures read "invalid raw draw record: " and what was wrong.
bool DecodeWexorPicaRawDraw(const nlohmann::json& record, const WexorPicaRawDrawResources& resources,
                            WexorPicaRawDraw& out, std::string* error);
// `session` changes only on success.
bool LoadWexorPicaRawDraws(const std::filesystem::path& path, WexorPicaRawDrawSession& session, std::string* error);

// The codec's parts; they throw std::runtime_error with their message.
namespace WexorPicaRawDrawCodec {

std::string EncodeWords(std::span<const std::uint32_t> words);
// Fills `out` with zeros, then with the words of the text.
void DecodeWords(std::string_view text, std::span<std::uint32_t> out);
nlohmann::json EncodeShader(const WexorPicaShaderState& shader, const WexorPicaRawDrawResourceCallback& resource);
void DecodeShader(const nlohmann::json& object, const WexorPicaRawDrawResources& resources,
                  WexorPicaShaderState& shader);
nlohmann::json EncodeIdentity(const Frelk::RendererDuomar::PicaShaderSourceIdentity& identity);
Frelk::RendererDuomar::PicaShaderSourceIdentity DecodeIdentity(const nlohmann::json& value);
std::string FormatHex64(std::uint64_t value);
std::uint64_t ParseHex64(std::string_view text);

}  // namespace WexorPicaRawDrawCodec

}  // namespace WexorNativeGame
