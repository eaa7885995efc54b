/*
 * Reads a font pack from a zip archive into memory, or reports one reason why it cannot.
 * ReadNativeHdFontPack opens the archive, parses the manifest, loads the fonts, picks the style
 * and then reads the sources, with PackReader charging each entry against one shared byte budget.
 * The helpers signal failure by throwing PackError, which is caught at that single place and
 * turned into an empty result. NativeSourceHoldsFont is the layout check that a pack with a style
 * choice must pass for each pair of source and font.
 */
#include "game/ui/render/NativeHdFontPack.h"

#include <cstring>
#include <exception>
#include <memory>

#include <zip.h>

#include "game/ui/render/VglFont.h"
#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

namespace {

// A pack failure: its message, ready for the caller's error string.
struct PackError {
    std::string message;
};

// The archive is only read, so it is discarded rather than closed with changes written back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Owns the archive from construction on, so a throw at any later step still releases it. One
// reader must serve the whole load, because the byte total lives in it.
class PackReader {
public:
    explicit PackReader(zip_t* archive) : archive_(archive) {}

    std::vector<std::uint8_t> Entry(const std::string& name) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip marks which stat fields it filled in; the size is used only when its flag is set.
        if (zip_stat(archive_.get(), name.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
            stat.size > kNativeHdFontEntryMaxBytes) {
            throw PackError{"missing or oversized HD font entry: " + name};
        }
        // The total never exceeds the limit, so the subtraction cannot wrap. After 250,000,000
        // bytes, 18,435,456 remain for the next entry. An entry named twice is read and counted
        // twice.
        if (stat.size > kNativeHdFontPackMaxBytes - total_) {
            throw PackError{"HD font coverage pack is too large"};
        }
        total_ += stat.size;
        std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen(archive_.get(), name.c_str(), 0));
        if (!file) {
            throw PackError{"cannot read HD font entry"};
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size));
        std::size_t read = 0;
        while (read < bytes.size()) {
            // zip_fread may deliver less than asked, hence the loop. Zero or a negative result
            // before the stated size is reached is a failure; an entry of size zero skips the loop
            // and gives an empty vector.
            const zip_int64_t got = zip_fread(file.get(), bytes.data() + read, bytes.size() - read);
            if (got <= 0) {
                throw PackError{"truncated HD font entry"};
            }
            read += static_cast<std::size_t>(got);
        }
        return bytes;
    }

private:
    std::unique_ptr<zip_t, ArchiveCloser> archive_;
    std::uint64_t total_ = 0;
};

[[noreturn]] void InvalidManifest() {
    throw PackError{"invalid HD font manifest"};
}

// The result refers into the JSON object and is valid only while that object lives unchanged.
const std::string& StringMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        InvalidManifest();
    }
    return it->get_ref<const std::string&>();
}

nlohmann::json ParseManifest(const std::vector<std::uint8_t>& bytes) {
    nlohmann::json manifest;
    try {
        manifest = Vuri::ParseBoundedJson(Vuri::TextUpToZero(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                          false);
    } catch (const std::exception& e) {
        // Parser exceptions become PackError, the type the caller of this helper handles.
        throw PackError{e.what()};
    }
    // The order matters: the type and presence tests come before each lookup, since operator[] on
    // a mutable JSON object would insert a missing key as null.
    if (!manifest.is_object() || !manifest.contains("format") || manifest["format"] != "wexor_vgl_coverage_v1" ||
        !manifest.contains("fonts") || !manifest["fonts"].is_array() ||
        manifest["fonts"].size() > kNativeHdFontMaxFonts) {
        InvalidManifest();
    }
    return manifest;
}

NativeHdFont ReadFont(PackReader& reader, const nlohmann::json& entry) {
    if (!entry.is_object()) {
        InvalidManifest();
    }
    NativeHdFont font;
    // The style is optional, but a present one must be a string. Without it the style stays empty,
    // which SelectStyle matches with neither "regular" nor "bold".
    if (const auto style = entry.find("style"); style != entry.end()) {
        if (!style->is_string()) {
            InvalidManifest();
        }
        font.style = style->get<std::string>();
    }
    font.native_file = reader.Entry(StringMember(entry, "native_file"));
    const std::vector<std::uint8_t> hd = reader.Entry(StringMember(entry, "coverage_file"));
    std::string message;
    if (!font.coverage.Load(font.native_file, hd, &message)) {
        throw PackError{message};
    }
    return font;
}

std::vector<std::vector<std::uint8_t>> ReadSources(PackReader& reader, const nlohmann::json& manifest) {
    std::vector<std::vector<std::uint8_t>> sources;
    const auto it = manifest.find("native_sources");
    // A manifest without this list is valid and yields no sources; a list of the wrong type is an
    // error.
    if (it == manifest.end()) {
        return sources;
    }
    if (!it->is_array()) {
        InvalidManifest();
    }
    if (it->size() > kNativeHdFontMaxSources) {
        throw PackError{"too many native font sources"};
    }
    for (const nlohmann::json& name : *it) {
        if (!name.is_string()) {
            InvalidManifest();
        }
        sources.push_back(reader.Entry(name.get<std::string>()));
    }
    return sources;
}

void SelectStyle(NativeHdFontPack& pack, const std::string& requestedStyle) {
    const std::string target = requestedStyle == "regular" ? "regular" : "bold";
    bool regular = false;
    bool bold = false;
    // The loop does not stop at a match, so a later font wins. For the styles bold, regular, bold
    // and an empty request, font 2 is selected and the choice flag is set; without a match the
    // selection stays 0.
    for (std::size_t i = 0; i < pack.fonts.size(); ++i) {
        if (pack.fonts[i].style == target) {
            pack.selected = i;
        }
        regular = regular || pack.fonts[i].style == "regular";
        bold = bold || pack.fonts[i].style == "bold";
    }
    pack.style_choice = regular && bold;
}

// Little-endian: the bytes 0x34, 0x12 give 0x1234. The caller must make sure that at + 1 is inside
// the span.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

bool NativeSourceHoldsFont(std::span<const std::uint8_t> source, std::span<const std::uint8_t> font) {
    // Both headers must be complete before the comparisons and the fixed-offset reads below.
    if (source.size() < kVglFontHeaderBytes || font.size() < kVglFontHeaderBytes ||
        std::memcmp(source.data(), "VGL1", 4) != 0 || std::memcmp(font.data(), "VGL1", 4) != 0) {
        return false;
    }
    const std::uint16_t characters = ReadU16(source, 4);
    // Bytes 12 to 15 must agree in both files, as must the 16-bit fields at 4 and 8. The field at
    // 6 may differ; only the source's value is used, to compute its exact size.
    if (ReadU16(font, 4) != characters || ReadU16(font, 8) != ReadU16(source, 8) ||
        std::memcmp(font.data() + 12, source.data() + 12, 4) != 0 || source[12] != 4 || source[15] != 2 ||
        font.size() > source.size()) {
        return false;
    }
    const std::uint64_t tableEnd = kVglFontHeaderBytes + kVglCharacterEntryBytes * characters;
    // The font reaches the end of the character table, and the source is at least as long as the
    // font, so the loop below stays inside both.
    if (font.size() < tableEnd ||
        source.size() != VglFontFileBytes(characters, ReadU16(source, 6), source[13], source[14])) {
        return false;
    }
    for (std::size_t at = kVglFontHeaderBytes; at < tableEnd; at += kVglCharacterEntryBytes) {
        // Only the first two bytes of each entry are compared.
        if (ReadU16(font, at) != ReadU16(source, at)) {
            return false;
        }
    }
    return true;
}

std::optional<NativeHdFontPack> ReadNativeHdFontPack(const std::filesystem::path& path,
                                                     const std::string& requestedStyle, std::string* error) {
    try {
        int openError = 0;
        zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY, &openError);
        if (archive == nullptr) {
            throw PackError{"cannot open HD font coverage pack"};
        }
        // The reader takes ownership at once, before anything that can throw.
        PackReader reader(archive);
        const nlohmann::json manifest = ParseManifest(reader.Entry("manifest.json"));
        NativeHdFontPack pack;
        for (const nlohmann::json& entry : manifest["fonts"]) {
            pack.fonts.push_back(ReadFont(reader, entry));
        }
        if (pack.fonts.empty()) {
            throw PackError{"empty HD font pack"};
        }
        SelectStyle(pack, requestedStyle);
        pack.native_sources = ReadSources(reader, manifest);
        // The runtime overwrites source data only when there is a style choice, so only then must
        // the fonts fit. Each pair is checked, since any source may be the one found in guest
        // memory: two fonts and three sources make six checks.
        if (pack.style_choice) {
            for (const auto& source : pack.native_sources) {
                for (const NativeHdFont& font : pack.fonts) {
                    if (!NativeSourceHoldsFont(source, font.native_file)) {
                        throw PackError{"font choice cannot fit the native allocation"};
                    }
                }
            }
        }
        return pack;
    } catch (const PackError& failure) {
        if (error != nullptr) {
            *error = failure.message;
        }
        return std::nullopt;
    }
}

}  // namespace WexorNativeGame
