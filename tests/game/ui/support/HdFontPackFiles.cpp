/*
 * Builds font packs in memory and writes them as zip archives. HdFontPackEntries makes the font
 * files and a manifest that names them, and WriteHdFontPack stores any such list. Keeping the two
 * apart lets a test alter or drop entries in between.
 */
#include "tests/game/ui/support/HdFontPackFiles.h"

#include <zip.h>

#include "tests/game/ui/support/VglTestFont.h"

namespace wexor::test {

bool WriteHdFontPack(const std::filesystem::path& path, const PackEntries& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return false;
    }
    for (const auto& [name, bytes] : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so `entries` must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            // A source passes to the archive only when the add succeeds, so it is freed here;
            // zip_discard then drops the archive without writing it.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

PackEntries HdFontPackEntries(const std::vector<const char*>& styles, const nlohmann::json& extra) {
    nlohmann::json manifest = {{"format", "wexor_vgl_coverage_v1"}, {"fonts", nlohmann::json::array()}};
    PackEntries entries;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const std::string native = "n" + std::to_string(i) + ".vgl";
        const std::string hd = "hd" + std::to_string(i) + ".vgl";
        nlohmann::json font = {{"native_file", native}, {"coverage_file", hd}};
        // A null style leaves the key out altogether, rather than writing an empty or null value.
        if (styles[i] != nullptr) {
            font["style"] = styles[i];
        }
        manifest["fonts"].push_back(font);
        const auto seed = static_cast<std::uint8_t>(i);
        entries.push_back({native, WriteVgl(TinyVglFont(8, seed))});
        entries.push_back({hd, WriteVgl(TinyVglFont(16, seed))});
    }
    // Merging goes by top-level key and comes last, so a "fonts" key in `extra` replaces the whole
    // generated array.
    manifest.update(extra);
    const std::string text = manifest.dump();
    entries.push_back({"manifest.json", std::vector<std::uint8_t>(text.begin(), text.end())});
    return entries;
}

}  // namespace wexor::test
