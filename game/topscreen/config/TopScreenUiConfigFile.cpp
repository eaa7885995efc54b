/*
 * Moves a `TopScreenUiConfig` between memory, text and disk in two layers: the text functions pair
 * the JSON library with the document codec, and the file functions wrap them in a bounded read and
 * an atomic write. Loading runs read, parse, decode; saving runs encode, trial decode, dump,
 * temporary file, replace. No state is kept between calls, so callers must do their own locking
 * around a path they share.
 */
#include "game/topscreen/config/TopScreenUiConfigFile.h"

#include <cstdint>
#include <exception>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "game/topscreen/config/TopScreenUiConfigDocument.h"
#include "runtime/guest/common/ErrorText.h"
#include "vuri/resource/BoundedJson.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"
#include "vuri/utils/filesystemtools/RegularFile.h"

namespace WexorNativeGame {

bool ParseTopScreenUiConfigText(std::string_view text, TopScreenUiConfig* out, std::string* error) {
    // The reader reports malformed text by throwing, while the decoder answers false with its own
    // message; the catch brings both to the same result.
    try {
        const nlohmann::json document = Vuri::ParseBoundedJson(text, false);
        return DecodeTopScreenUiConfigDocument(document, out, error);
    } catch (const std::exception& exception) {
        return Fail(error, std::string("cannot parse TopScreen UI config: ") + exception.what());
    }
}

bool SerializeTopScreenUiConfigText(const TopScreenUiConfig& config, std::string* text, std::string* error) {
    if (text == nullptr) {
        return Fail(error, "TopScreen UI config text output is null");
    }
    // `dump` throws on a string that is not valid UTF-8, and `*text` is assigned only from its
    // finished result, so a throw leaves the caller's text as it was.
    try {
        const nlohmann::json document = EncodeTopScreenUiConfigDocument(config);
        TopScreenUiConfig scratch;
        // Only the verdict of this trial decode matters; `scratch` is dropped. An enumeration
        // outside its table was encoded as "unknown", a name that none of the tables holds.
        if (!DecodeTopScreenUiConfigDocument(document, &scratch, error)) {
            return false;
        }
        *text = document.dump(2) + "\n";
        return true;
    } catch (const std::exception& exception) {
        return Fail(error, std::string("cannot serialise TopScreen UI config: ") + exception.what());
    }
}

bool LoadTopScreenUiConfig(const std::filesystem::path& path, TopScreenUiConfig* out, std::string* error) {
    const Vuri::RegularFileRead file = Vuri::ReadRegularFile(path, Vuri::kSmallFileMaxBytes);
    switch (file.status) {
        case Vuri::RegularFileStatus::Read:
            break;
        case Vuri::RegularFileStatus::Missing:
            return Fail(error, "cannot open TopScreen UI config: " + path.string());
        case Vuri::RegularFileStatus::Refused:
            return Fail(error, "cannot open TopScreen UI config: " + path.string() + " " + file.reason);
    }
    return ParseTopScreenUiConfigText(file.contents, out, error);
}

bool SaveTopScreenUiConfig(const std::filesystem::path& path, const TopScreenUiConfig& config, std::string* error) {
    if (path.empty()) {
        return Fail(error, "TopScreen UI config path is empty");
    }
    // The text is complete before the disk is touched, so a refused record never reaches the
    // writer.
    std::string text;
    if (!SerializeTopScreenUiConfigText(config, &text, error)) {
        return false;
    }
    const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(path, text, Vuri::ProcessTemporaryName);
    switch (outcome.stage) {
        case Vuri::AtomicWriteStage::Done:
            return true;
        case Vuri::AtomicWriteStage::Open:
            return Fail(error, "cannot open temporary TopScreen UI config: " + outcome.temporary.string());
        case Vuri::AtomicWriteStage::Write:
        case Vuri::AtomicWriteStage::Sync:  // data not yet on the device is a failed write
            return Fail(error, "cannot write temporary TopScreen UI config: " + outcome.temporary.string());
        // Both stages share the message after the switch, which reports the system error instead
        // of the temporary's path.
        case Vuri::AtomicWriteStage::Resolve:
        case Vuri::AtomicWriteStage::Replace:
            break;
    }
    return Fail(error, "cannot replace TopScreen UI config: " + outcome.error.message());
}

}  // namespace WexorNativeGame
