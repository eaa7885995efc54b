#include "game/input/NativeControlConfigFile.h"

#include <algorithm>
#include <array>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "runtime/guest/common/ErrorText.h"
#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

namespace {

constexpr std::array<std::string_view, 12> kTopLevelMembers{
    "aim",           "analog",          "bindings",          "calibration",
    "capture_mouse", "controller_guid", "controller_serial", "controller_touchpad",
    "devices",       "free_camera",     "profile",           "schema",
};

bool CheckDocumentFrame(const nlohmann::json& document, std::string* error) {
    if (!document.is_object()) {
        return Fail(error, "native control config root/output is invalid");
    }
    // The object keeps its members in byte order, so the first unknown one found is the first in that order.
    for (const auto& [name, value] : document.items()) {
        if (std::find(kTopLevelMembers.begin(), kTopLevelMembers.end(), name) == kTopLevelMembers.end()) {
            return Fail(error, "unknown native control config field: " + name);
        }
    }
    const auto schema = document.find("schema");
    const bool matches = schema != document.end() && schema->is_string() &&
                         schema->get_ref<const std::string&>() == kNativeControlConfigSchema;
    if (!matches) {
        return Fail(error, std::string("native control config schema must be ") + kNativeControlConfigSchema);
    }
    return true;
}

}  // namespace

bool LoadNativeControlConfig(const std::filesystem::path& path, NativeControlConfig* out, std::string* error) {
    // A folder opens as a stream here and fails only when read, by an exception; neither may escape.
    std::error_code kind;
    if (std::filesystem::is_directory(path, kind)) {
        return Fail(error, "cannot open native control config: " + path.string() + " is a folder");
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return Fail(error, "cannot open native control config: " + path.string());
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return Fail(error, "cannot read native control config: " + path.string());
    }
    nlohmann::json document;
    try {
        document = Vuri::ParseBoundedJson(text, false);
    } catch (const std::exception& exception) {
        return Fail(error, std::string("cannot parse native control config: ") + exception.what());
    }
    if (out == nullptr) {
        return Fail(error, "native control config root/output is invalid");
    }
    return CheckDocumentFrame(document, error);
}

}  // namespace WexorNativeGame
