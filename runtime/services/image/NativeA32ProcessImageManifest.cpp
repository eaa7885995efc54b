// The process package (NativeA32ProcessImageManifest.h): the manifest checked whole, then the code image
// and system regions mounted into a guest process.

#include "runtime/services/image/NativeA32ProcessImageManifest.h"
#include "runtime/guest/common/ErrorText.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/guest/common/DocumentReader.h"

namespace WexorNativeGame {
namespace {

using Json = nlohmann::json;

// One past the last 32-bit address, held in 64 bits so that subtracting a base gives the room left
// without wrapping: a base of 0xFFFFF000 leaves 0x1000 bytes.
constexpr std::uint64_t kAddressSpaceEnd = 0x100000000ull;
// A manifest is a small document; these bounds only keep hostile input from exhausting the host.
constexpr int kMaxManifestDepth = 64;
constexpr std::uint64_t kMaxManifestNodes = 1u << 20;

// A manifest number written as an unsigned integer ("-0" and 1.0 are not), within T's range.
template <std::unsigned_integral T>
T UnsignedValue(const Json& value, const std::string& what) {
    T number = 0;
    if (!value.is_number_unsigned()) {
        RefuseDocument(what + " must be unsigned");
    }
    // The type test above only proves the number is unsigned; this one applies T's range. The
    // message takes its width from T, so a 32-bit field reports "uint32".
    if (CheckDocumentInteger<T>(value, &number) != DocumentNumberFault::None) {
        RefuseDocument(what + " exceeds uint" + std::to_string(std::numeric_limits<T>::digits));
    }
    return number;
}

// The key doubles as the field's name in the refusal text. A missing key makes at() throw, as in
// the other readers here, and the enclosing load function turns that into its error string.
std::uint64_t ReadSize(const Json& object, const char* key) {
    return UnsignedValue<std::uint64_t>(object.at(key), key);
}

std::uint32_t ReadU32(const Json& object, const char* key) {
    return UnsignedValue<std::uint32_t>(object.at(key), key);
}

// Any JSON number as an unsigned 64-bit value. Negative integers wrap as a plain conversion would;
// floating-point values saturate (NaN is 0) so that no conversion is undefined.
std::uint64_t ReadNumber(const Json& object, const char* key) {
    // Used where a manifest may hold any kind of number. For example 2.9 gives 2, -3.5 gives 0,
    // 1e30 gives the largest 64-bit value, and the integer -1 gives 0xFFFFFFFFFFFFFFFF.
    const Json& value = object.at(key);
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isnan(d) || d <= 0.0) {
            return 0;
        }
        // The literal is 2^64. A double cannot hold 2^64 - 1 exactly, so the limit is tested with
        // >= against the next power of two; anything below it converts without overflow.
        if (d >= 18446744073709551616.0) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        return static_cast<std::uint64_t>(d);
    }
    // The library also reports unsigned values as integers, so the second test is what singles out
    // negative ones. They are read as signed first and then wrapped.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return value.get<std::uint64_t>();  // the library's own wrong-type error for non-numbers
}

std::string ReadString(const Json& object, const char* key) {
    return object.at(key).get<std::string>();
}
bool ReadBool(const Json& object, const char* key) {
    return object.at(key).get<bool>();
}
// Returns a reference into the parsed document, not a copy, so it is valid only while that
// document lives. A value that is not an array throws.
const Json::array_t& ReadArray(const Json& object, const char* key) {
    return object.at(key).get_ref<const Json::array_t&>();
}

// The console starts a thread only with a priority in 0..63 (its thread-creation call refuses any
// other), in user mode and ARM state, and with an FPSCR that leaves the architecture's reserved bits
// clear; a manifest with another value describes no process the console could run.
constexpr std::uint32_t kMaxThreadPriority = 63;
// The low five bits of CPSR hold the processor mode.
constexpr std::uint32_t kCpsrModeMask = 0x1F;
constexpr std::uint32_t kCpsrUserMode = 0x10;
// T is bit 5 and J is bit 24; ARM state needs both clear. A CPSR of 0x10 therefore passes, 0x30
// fails for Thumb, and 0x1F fails on its mode.
constexpr std::uint32_t kCpsrThumbOrJazelle = (1u << 5) | (1u << 24);
// Bits 5, 6, 13, 14, 19, 26 and 27.
constexpr std::uint32_t kFpscrReservedBits = 0x0C086060;

// Runs after the thread fields have been read. The priority is unsigned, so only its upper bound
// needs a test.
void CheckPrimaryThreadValues(const NativeA32PrimaryThreadConfig& thread) {
    if (thread.priority > kMaxThreadPriority) {
        RefuseDocument("priority must be in [0, 63]");
    }
    if ((thread.cpsr & kCpsrModeMask) != kCpsrUserMode || (thread.cpsr & kCpsrThumbOrJazelle) != 0) {
        RefuseDocument("initial_cpsr must select user mode and ARM state");
    }
    if ((thread.fpscr & kFpscrReservedBits) != 0) {
        RefuseDocument("initial_fpscr sets reserved bits");
    }
}

// Recognises a prefix of at least one character before ":/", which covers drive letters as well as
// named devices. A text that starts with ":/" does not count.
bool IsDevicePath(const std::string& text) {
    const std::size_t colon = text.find(":/");
    return colon != std::string::npos && colon >= 1;
}

// Turns a path from the manifest into one that can be opened, taking relative paths from the
// manifest's own directory. An empty text stays an empty path, which the caller can test for.
std::filesystem::path ResolvePackagedInputPath(const std::filesystem::path& manifest_path, std::string text) {
    if (text.empty()) {
        return {};
    }
    // Backslashes are replaced first, because the device test looks for ":/" and a host may treat
    // a backslash as an ordinary character in a file name.
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::filesystem::path input(text);
    if (input.has_root_directory() || IsDevicePath(text)) {
        return input.lexically_normal();
    }
    const std::filesystem::path base = manifest_path.parent_path();
    // A path may already begin with the name of the manifest's directory; resolving it from the
    // parent keeps that name from appearing twice. With the manifest in /games/pkg, both
    // "pkg/code.bin" and "code.bin" become /games/pkg/code.bin. Reading the first component is
    // valid because empty text returned earlier.
    if (!base.filename().empty() && *input.begin() == base.filename()) {
        return (base.parent_path() / input).lexically_normal();
    }
    return (base / input).lexically_normal();
}

// Clearing the lowest set bit leaves 0 only for a power of two: 4096 & 4095 is 0, while 6144 &
// 6143 is 4096. Zero is excluded explicitly, since the page size later serves as a divisor.
bool IsPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

NativeA32ProcessImageHeap ReadHeap(const Json& object, std::uint32_t page_size, const char* message) {
    NativeA32ProcessImageHeap heap;
    heap.base_address = ReadU32(object, "base_address");
    heap.size = ReadSize(object, "size");
    // The size is compared with the room above the base instead of adding the two, so a huge
    // 64-bit size cannot wrap past the test. A heap at 0x08000000 may be up to 0xF8000000 bytes,
    // ending exactly at the top of the address space.
    if (heap.size == 0 || heap.base_address % page_size != 0 || heap.size % page_size != 0 ||
        heap.size > kAddressSpaceEnd - heap.base_address) {
        RefuseDocument(message);
    }
    return heap;
}

std::array<std::uint64_t, kNativeA32ResourceLimitCount> ReadResourceLimitTable(const Json& object, const char* key) {
    const Json& values = object.at(key);
    // The count must match exactly, because each value's position in the array is its index in the
    // table.
    if (!values.is_array() || values.size() != kNativeA32ResourceLimitCount) {
        RefuseDocument("DMR resource limit table must contain ten values");
    }
    std::array<std::uint64_t, kNativeA32ResourceLimitCount> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = UnsignedValue<std::uint64_t>(values[i], "DMR resource limit value");
    }
    return table;
}

// Writes the listed values into region.initial_bytes and raises initial_extent to the end of the
// furthest one. The caller must already have sized initial_bytes to mapped_size, since the bytes
// are stored by index.
void ReadInitialValues(const Json& region_json, NativeA32ProcessSystemRegion& region) {
    std::map<std::uint64_t, std::uint64_t> written;  // offset -> end of every value written so far
    for (const Json& entry : ReadArray(region_json, "initial_values")) {
        const std::uint64_t offset = ReadSize(entry, "offset");
        const std::uint64_t size = ReadSize(entry, "size");
        const std::uint64_t value = ReadNumber(entry, "value");
        const bool size_ok = size == 1 || size == 2 || size == 4 || size == 8;
        // The offset is tested before it is subtracted, so the remaining room cannot wrap. The
        // value must fit its size: two bytes accept at most 0xFFFF. Eight bytes skip that test
        // because shifting a 64-bit number by 64 is undefined. A negative value arrives wrapped,
        // so -1 is accepted only with size 8.
        if (!size_ok || offset > region.mapped_size || size > region.mapped_size - offset ||
            (size < 8 && value >= (1ull << (8 * size)))) {
            RefuseDocument("invalid system region initial value");
        }
        const std::uint64_t end = offset + size;
        // The ranges already stored never overlap, so checking the nearest neighbour on each side
        // is enough. With 0..4 stored, a four-byte value at offset 2 is refused because its
        // predecessor ends at 4, while one at offset 4 only touches it and is accepted.
        auto next = written.lower_bound(offset);
        if (next != written.end() && next->first < end) {
            RefuseDocument("overlapping system region initial values");
        }
        if (next != written.begin() && std::prev(next)->second > offset) {
            RefuseDocument("overlapping system region initial values");
        }
        written.emplace(offset, end);
        // Entries may come in any order, so the extent keeps the maximum and not the last end.
        region.initial_extent = std::max(region.initial_extent, end);
        for (std::uint64_t i = 0; i < size; ++i) {
            // Bytes are stored little-endian: the two-byte value 0x1234 at offset 0x10 puts 0x34
            // at 0x10 and 0x12 at 0x11.
            region.initial_bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
}

// Builds the manifest field by field and leaves by exception at the first bad value, so a caller
// never gets a half-filled one. The page size is checked before segments, system regions and
// heaps, which all divide by it. With verify_files false, the file system is not asked about the
// RomFS image.
NativeA32ProcessImageManifest ParseManifestOrThrow(const Json& document, const std::filesystem::path& manifest_path,
                                                   bool verify_files) {
    NativeA32ProcessImageManifest manifest;
    // Tested before the other fields, so a document of another kind is refused for its format and
    // not for some missing key.
    if (document.value("format", std::string()) != kNativeA32ProcessManifestFormat) {
        RefuseDocument("unsupported native process manifest format");
    }
    const Json& source = document.at("source");
    const Json& process = document.at("process");
    const Json& thread = document.at("primary_thread");
    // The packaged paths below are resolved from this one, so it is made absolute first; a later
    // change of working directory then does not move them. Device paths are kept as given, since a
    // host that does not know the prefix could put its working directory in front.
    manifest.manifest_path = IsDevicePath(manifest_path.string())
                                 ? manifest_path.lexically_normal()
                                 : std::filesystem::absolute(manifest_path).lexically_normal();

    manifest.code_bin_path = ResolvePackagedInputPath(manifest.manifest_path, ReadString(source, "code_bin_path"));
    manifest.code_bin_sha256 = ReadString(source, "code_bin_sha256");
    manifest.code_bin_size = ReadSize(source, "code_bin_size");
    manifest.romfs_image_path =
        ResolvePackagedInputPath(manifest.manifest_path, ReadString(source, "romfs_image_path"));
    manifest.romfs_image_file_size = ReadNumber(source, "romfs_image_file_size");
    manifest.romfs_service_offset = ReadNumber(source, "romfs_service_offset");
    manifest.romfs_service_size = ReadNumber(source, "romfs_service_size");
    manifest.process_name = ReadString(process, "name");
    manifest.entrypoint = ReadU32(process, "entrypoint");
    manifest.page_size = ReadU32(process, "page_size");

    // The RomFS service range must be non-empty and lie within the image. The offset is checked
    // first so that the subtraction cannot wrap: in an image of 0x1000 bytes, an offset of 0x200
    // allows a size of at most 0xE00.
    if (manifest.code_bin_sha256.size() != 64 || manifest.romfs_image_path.empty() ||
        manifest.romfs_service_size == 0 || manifest.romfs_service_offset > manifest.romfs_image_file_size ||
        manifest.romfs_service_size > manifest.romfs_image_file_size - manifest.romfs_service_offset ||
        !IsPowerOfTwo(manifest.page_size)) {
        RefuseDocument("invalid code hash or process page size");
    }
    if (verify_files) {
        // The error_code overloads turn a file system failure into the refusal below instead of a
        // separate exception. Only the file's type and size are checked; its contents are not
        // read.
        std::error_code ec;
        const bool regular = std::filesystem::is_regular_file(manifest.romfs_image_path, ec);
        const std::uintmax_t size = regular ? std::filesystem::file_size(manifest.romfs_image_path, ec) : 0;
        if (!regular || ec || size != manifest.romfs_image_file_size) {
            RefuseDocument("native process RomFS image is missing or has changed size");
        }
    }

    const std::uint32_t page = manifest.page_size;
    std::vector<std::string> names;
    // Segments and system regions share this list, so a name may be used once across both. The
    // list is captured by reference, so each check sees the names added since.
    const auto name_unused = [&names](const std::string& name) {
        return std::find(names.begin(), names.end(), name) == names.end();
    };
    for (const Json& entry : ReadArray(process, "segments")) {
        NativeA32ProcessImageSegment segment;
        segment.name = ReadString(entry, "name");
        segment.address = ReadU32(entry, "address");
        segment.mapped_size = ReadSize(entry, "mapped_size");
        segment.declared_code_size = ReadSize(entry, "declared_code_size");
        segment.file_offset = ReadSize(entry, "file_offset");
        segment.file_size = ReadSize(entry, "file_size");
        segment.writable = ReadBool(entry, "writable");
        segment.executable = ReadBool(entry, "executable");
        // The sizes must be ordered declared_code_size <= file_size <= mapped_size, and the file
        // range must lie inside code.bin. With 0x1000-byte pages, a segment with 0x1800 bytes in
        // the file needs at least 0x2000 mapped. Only the address and the mapped size must be
        // page-aligned.
        if (segment.name.empty() || !name_unused(segment.name) || segment.mapped_size == 0 ||
            segment.file_size < segment.declared_code_size || segment.mapped_size < segment.file_size ||
            segment.address % page != 0 || segment.mapped_size % page != 0 ||
            segment.file_offset > manifest.code_bin_size ||
            segment.file_size > manifest.code_bin_size - segment.file_offset) {
            RefuseDocument("invalid native process segment");
        }
        // The name is copied before the segment is moved from; in the other order an emptied name
        // could be recorded.
        names.push_back(segment.name);
        manifest.segments.push_back(std::move(segment));
    }
    if (manifest.segments.empty()) {
        RefuseDocument("native process manifest has no segments");
    }

    // The running total never exceeds kNativeA32ConsoleMemoryBytes, because each region is tested
    // against what is left before it is added. That keeps the subtraction in the check from
    // wrapping.
    std::uint64_t system_bytes = 0;
    for (const Json& entry : ReadArray(process, "system_regions")) {
        NativeA32ProcessSystemRegion region;
        region.name = ReadString(entry, "name");
        region.address = ReadU32(entry, "address");
        region.mapped_size = ReadSize(entry, "mapped_size");
        region.writable = ReadBool(entry, "writable");
        region.executable = ReadBool(entry, "executable");
        // A region past the end of the address space could never be mapped, and regions the console's
        // memory could not hold are no console's; refusing them here bounds the image allocated below.
        if (region.name.empty() || !name_unused(region.name) || region.mapped_size == 0 || region.address % page != 0 ||
            region.mapped_size % page != 0 || region.mapped_size > kAddressSpaceEnd - region.address ||
            region.mapped_size > kNativeA32ConsoleMemoryBytes - system_bytes) {
            RefuseDocument("invalid native process system region");
        }
        system_bytes += region.mapped_size;
        // Must come before ReadInitialValues, which stores into this buffer by index. The check
        // above has already limited the size.
        region.initial_bytes.resize(static_cast<std::size_t>(region.mapped_size));
        ReadInitialValues(entry, region);
        names.push_back(region.name);
        manifest.system_regions.push_back(std::move(region));
    }

    const Json& limits = process.at("resource_limit");
    manifest.resource_limit_values = ReadResourceLimitTable(limits, "limit_values");
    manifest.resource_limit_initial_values = ReadResourceLimitTable(limits, "initial_values");
    manifest.linear_heap = ReadHeap(process.at("linear_heap"), page, "invalid DMR linear heap range");
    manifest.heap = ReadHeap(process.at("heap"), page, "invalid DMR heap range");

    NativeA32PrimaryThreadConfig& primary = manifest.primary_thread;
    // The start address comes from the process section, while the other thread fields come from
    // primary_thread.
    primary.entry_address = manifest.entrypoint;
    primary.stack_base_address = ReadU32(thread, "stack_base_address");
    primary.stack_size = ReadSize(thread, "stack_size");
    primary.tls_base_address = ReadU32(thread, "tls_base_address");
    primary.tls_size = ReadSize(thread, "tls_size");
    primary.thread_pointer = ReadU32(thread, "thread_pointer");
    primary.argument = ReadU32(thread, "argument0");
    primary.cpsr = ReadU32(thread, "initial_cpsr");
    primary.fpscr = ReadU32(thread, "initial_fpscr");
    primary.priority = ReadU32(thread, "priority");
    CheckPrimaryThreadValues(primary);
    return manifest;
}

// Parses strictly (no comments), refusing documents nested or sized beyond what a manifest needs.
template <typename Input>
Json ParseBounded(Input&& input) {
    // Counts parser events, not just values: {"a":1} produces four, for the object's start, the
    // key, the value and the object's end.
    std::uint64_t nodes = 0;
    const Json::parser_callback_t bound = [&nodes](int depth, Json::parse_event_t, Json&) {
        // Refusing inside the callback stops the parse at once, before the rest of the document is
        // built in memory.
        if (depth > kMaxManifestDepth) {
            RefuseDocument("native process manifest is nested too deeply");
        }
        if (++nodes > kMaxManifestNodes) {
            RefuseDocument("native process manifest is too large");
        }
        // Returning true keeps the element; false would make the parser drop it from the result.
        return true;
    };
    return Json::parse(std::forward<Input>(input), bound, true, false);
}

// Turns what ParseManifestOrThrow throws, including the JSON library's own errors for missing keys
// and wrong types, into error text and an empty result.
std::optional<NativeA32ProcessImageManifest> ParseNativeA32ProcessImageManifest(
    const Json& document, const std::filesystem::path& manifest_path, bool verify_files, std::string* error) {
    try {
        return ParseManifestOrThrow(document, manifest_path, verify_files);
    } catch (const std::exception& exception) {
        Fail(error, exception.what());
        return std::nullopt;
    }
}

// Maps the system regions, then the segments, then creates the primary thread, stopping at the
// first failure. Nothing here undoes earlier steps, so after a false return the process may
// already hold some of the regions.
bool MountNativeA32ProcessImageBytes(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                     std::span<const std::uint8_t> code_bin, std::string* error) {
    if (code_bin.size() != manifest.code_bin_size) {
        Fail(error, "code.bin size does not match process manifest");
        return false;
    }
    // Shared by both loops, so a failed mapping is reported the same way, with the region's name
    // in front of the reason. The image may be shorter than the size.
    const auto map = [&](const std::string& name, std::uint32_t address, std::uint64_t size, bool writable,
                         bool executable, std::span<const std::uint8_t> image) {
        NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base_address = address;
        config.size = size;
        config.writable = writable;
        config.executable = executable;
        config.initial_image = image;
        std::string map_error;
        if (!process.MapRegion(config, &map_error)) {
            Fail(error, "cannot map " + name + ": " + map_error);
            return false;
        }
        return true;
    };
    for (const NativeA32ProcessSystemRegion& region : manifest.system_regions) {
        // The mapping starts zero: only the image up to its last initial value is copied, so the rest of
        // a large region is never read or written.
        const std::span<const std::uint8_t> image =
            std::span(region.initial_bytes).first(static_cast<std::size_t>(region.initial_extent));
        if (!map(region.name, region.address, region.mapped_size, region.writable, region.executable, image)) {
            return false;
        }
    }
    for (const NativeA32ProcessImageSegment& segment : manifest.segments) {
        // The loader guarantees the range lies inside the image; checked again because a manifest value
        // may have been edited after loading.
        if (segment.file_offset > code_bin.size() || segment.file_size > code_bin.size() - segment.file_offset) {
            Fail(error, "cannot map " + segment.name + ": segment lies outside code.bin");
            return false;
        }
        // Only file_size bytes are handed over as the image, while mapped_size sets the length of
        // the mapping.
        if (!map(segment.name, segment.address, segment.mapped_size, segment.writable, segment.executable,
                 code_bin.subspan(segment.file_offset, segment.file_size))) {
            return false;
        }
    }
    std::string thread_error;
    // Created last, once every region and segment of the manifest has been mapped.
    if (!process.CreatePrimaryThread(manifest.primary_thread, &thread_error)) {
        Fail(error, "cannot create primary thread: " + thread_error);
        return false;
    }
    return true;
}

}  // namespace

// Reads the manifest from disk and also checks the RomFS image it names. The try block covers
// parsing too, so malformed JSON ends as an error string and an empty result.
std::optional<NativeA32ProcessImageManifest> LoadNativeA32ProcessImageManifest(
    const std::filesystem::path& manifest_path, std::string* error) {
    try {
        std::ifstream stream(manifest_path);
        if (!stream) {
            Fail(error, "cannot open native process manifest");
            return std::nullopt;
        }
        const Json document = ParseBounded(stream);
        return ParseNativeA32ProcessImageManifest(document, manifest_path, true, error);
    } catch (const std::exception& exception) {
        Fail(error, exception.what());
        return std::nullopt;
    }
}

std::optional<NativeA32ProcessImageManifest> LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t> bytes,
                                                                               std::string* error) {
    try {
        // Caught here to give a clear message in place of the parser's complaint about unexpected
        // end of input.
        if (bytes.empty()) {
            Fail(error, "native process manifest is empty");
            return std::nullopt;
        }
        const Json document = ParseBounded(bytes);
        // Bytes in memory have no location, so a fixed name stands in for the manifest path.
        // Relative paths inside the manifest therefore resolve from the current working directory,
        // and the RomFS image is not checked on disk.
        return ParseNativeA32ProcessImageManifest(document, "process_manifest", false, error);
    } catch (const std::exception& exception) {
        Fail(error, exception.what());
        return std::nullopt;
    }
}

bool MountNativeA32ProcessImage(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                const std::filesystem::path& code_bin_path, std::string* error) {
    try {
        // A path given by the caller takes precedence; the manifest's own path is used only when
        // that one is empty.
        const std::filesystem::path path = code_bin_path.empty() ? manifest.code_bin_path : code_bin_path;
        std::ifstream stream(path, std::ios::binary);
        if (!stream) {
            Fail(error, "cannot open code.bin: " + path.string());
            return false;
        }
        stream.seekg(0, std::ios::end);
        // The position at the end of the file is its size. tellg reports failure as -1, which must
        // be caught before the cast to unsigned below.
        const std::streamoff size = stream.tellg();
        if (!stream || size < 0) {
            Fail(error, "cannot determine code.bin size");
            return false;
        }
        // Refused before reading, so a wrong file of any size costs no allocation.
        if (static_cast<std::uint64_t>(size) != manifest.code_bin_size) {
            Fail(error, "code.bin size does not match process manifest");
            return false;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        // The size query left the position at the end, so it has to go back before the read.
        stream.seekg(0, std::ios::beg);
        // Requires the full count, so a file that shrank after it was measured is refused instead
        // of being mounted with a partly filled buffer.
        if (!stream.read(reinterpret_cast<char*>(bytes.data()), size) || stream.gcount() != size) {
            Fail(error, "cannot read complete code.bin");
            return false;
        }
        return MountNativeA32ProcessImageBytes(process, manifest, bytes, error);
    } catch (const std::exception& exception) {
        Fail(error, exception.what());
        return false;
    }
}

// Mounts an image already in memory. Its size is checked in MountNativeA32ProcessImageBytes, and
// an exception on the way becomes a false return with its text in error.
bool MountNativeA32ProcessImage(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                std::span<const std::uint8_t> code_bin, std::string* error) {
    try {
        return MountNativeA32ProcessImageBytes(process, manifest, code_bin, error);
    } catch (const std::exception& exception) {
        Fail(error, exception.what());
        return false;
    }
}

}  // namespace WexorNativeGame
