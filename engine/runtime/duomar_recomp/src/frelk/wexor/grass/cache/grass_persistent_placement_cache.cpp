/*
 * Saves grass placements as one file per key in a folder and loads them back. A file is a fixed
 * header followed by thirteen arrays in their in-memory form, and one visitor gives reading,
 * writing and checksumming the same array order. Storing validates, writes a temporary file,
 * renames it into place and then evicts old files. Loading checks the header, the counts, the
 * checksum and the values before it returns a placement. A shared mutex lets loads in this process
 * run together, while a store excludes them.
 */
#include "frelk/wexor/grass/cache/grass_persistent_placement_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "frelk/wexor/grass/cache/GrassWordHash.h"

namespace Frelk::Wexor {
namespace {

static_assert(std::endian::native == std::endian::little, "placement files are the in-memory records");

constexpr std::array<char, 8> kMagic{'G', 'R', 'C', 'A', 'C', 'H', 'E', '1'};
constexpr std::uint32_t kFormatVersion = 1;
// Written in native order, so a file from a machine of the opposite order reads back as 0x04030201
// and is refused.
constexpr std::uint32_t kByteOrderMarker = 0x01020304u;
// 0x1FFFFF20 is 536870688; the 224 header bytes bring it to 536870912, which is exactly 512 MiB.
constexpr std::uint64_t kMaxPayloadBytes = 0x1FFFFF20ull;  // keeps the file within 512 MiB
constexpr std::uint64_t kReadChunkBytes = 8388608;
constexpr std::size_t kArrayCount = 13;
// Bytes per record, in the order of ForEachArray. Store adds up the payload with sizeof while Load
// recounts it from this table, so the two must agree or stored files are refused.
constexpr std::array<std::uint32_t, kArrayCount> kElementSizes{48, 16, 32, 4, 36, 4, 44, 4, 4, 36, 32, 12, 64};

// Loads share the folder; a store owns it for its write, rename and eviction.
std::shared_mutex diskMutex;
// Tells apart the temporary files of one process; the pid in the name tells processes apart.
std::atomic<std::uint64_t> serial{0};
// One per thread, so parallel loads do not overwrite each other's figures.
thread_local GrassPlacementDiskLoadTiming timing;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
           1000000.0;
}

using Checksum = GrassWordHash;

// Written and read as raw bytes, so the layout is the format. The 13 element sizes end at 48 + 52
// = 100, and reserved0 fills the gap that puts the 64-bit counts at 104.
struct Header {
    std::array<char, 8> magic{};
    std::uint32_t version = 0;
    std::uint32_t byteOrder = 0;
    std::uint64_t keyFirst = 0;
    std::uint64_t keySecond = 0;
    std::uint64_t payloadBytes = 0;
    std::uint64_t checksum = 0;
    std::array<std::uint32_t, kArrayCount> elementSizes{};
    std::uint32_t reserved0 = 0;
    std::array<std::uint64_t, kArrayCount> counts{};
    std::uint32_t oversizedClusters = 0;
    std::uint32_t largestCluster = 0;
    std::uint32_t interiorOverflows = 0;
    std::uint32_t reserved1 = 0;
};
static_assert(sizeof(Header) == kGrassPlacementFileHeaderBytes);
static_assert(offsetof(Header, elementSizes) == 48 && offsetof(Header, reserved0) == 100 &&
              offsetof(Header, counts) == 104 && offsetof(Header, oversizedClusters) == 208 &&
              offsetof(Header, interiorOverflows) == 216 && offsetof(Header, reserved1) == 220);

// The header fields the checksum covers, before the payload.
void AbsorbHeader(Checksum& sum, const Header& header) {
    const auto* sizes = reinterpret_cast<const std::uint8_t*>(header.elementSizes.data());
    // These 52 bytes take ten steps: six whole words, then four single bytes. Magic, version, byte
    // order, key and payload size are not summed; Load compares them directly.
    sum.Bytes(sizes, sizeof(header.elementSizes));
    for (std::uint64_t count : header.counts) {
        sum.Word(count);
    }
    // Two 32-bit values share one step, the second in the upper half: 2 and 5 give
    // 0x0000000500000002.
    sum.Word(static_cast<std::uint64_t>(header.oversizedClusters) |
             (static_cast<std::uint64_t>(header.largestCluster) << 32));
    const auto* overflows = reinterpret_cast<const std::uint8_t*>(&header.interiorOverflows);
    // One step per byte, which gives a different sum from a single step over the whole value.
    // Merging them would make existing files fail their checksum.
    for (std::size_t i = 0; i < 4; ++i) {
        sum.Word(overflows[i]);
    }
}

struct ArrayBytes {
    std::uint8_t* data;
    std::uint64_t count;
};

// The thirteen arrays in file order; `resize` gives each its count first.
template <typename Placement, typename Visit>
void ForEachArray(Placement& p, Visit&& visit) {
    // This order is part of the file format: the header's counts, the size table and the payload
    // all follow it. Moving, adding or removing an array calls for a matching table and a new
    // format version.
    visit(p.instances);
    visit(p.cullingAnchors);
    visit(p.clusters);
    visit(p.clusterOrder);
    visit(p.visibilityNodes);
    visit(p.midrange.instanceOrder);
    visit(p.midrange.clusters);
    visit(p.midrange.instanceCluster);
    visit(p.midrange.clusterOrder);
    visit(p.midrange.nodes);
    visit(p.shadowGridPoints);
    visit(p.shadowGridReferences);
    visit(p.shadowSurfaces);
}

template <std::size_t N>
bool Finite(const std::array<float, N>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}
bool Finite(float v) {
    return std::isfinite(v);
}
bool NonNegative(float v) {
    // NaN and infinity fail the first test; negative zero passes, because it is not less than
    // zero.
    return std::isfinite(v) && !(v < 0.0f);
}
// first <= size and count <= size - first, without overflow.
bool RangeWithin(std::uint64_t first, std::uint64_t count, std::uint64_t size) {
    // With size 10, first 8 and count 2 pass and count 3 fails. An empty range at first 10 passes.
    // Adding first and count instead could wrap for huge values.
    return first <= size && count <= size - first;
}

bool AllBelow(const std::vector<std::uint32_t>& values, std::uint64_t bound) {
    // An empty list passes for every bound, while a bound of 0 refuses a list with any entry.
    return std::all_of(values.begin(), values.end(), [bound](std::uint32_t v) { return v < bound; });
}

// Names "%016llx-%016llx.grass" only: eviction never touches a file someone else put in the folder.
bool IsPlacementFileName(const std::string& name) {
    // The length, 39, is tested first, so the fixed positions read after it exist. Only lower-case
    // digits pass, as Path writes them.
    if (name.size() != 16 + 1 + 16 + 6 || name.compare(33, 6, ".grass") != 0 || name[16] != '-') {
        return false;
    }
    for (std::size_t i = 0; i < 33; ++i) {
        if (i == 16) {
            continue;
        }
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// "<placement file name>.<pid>.<serial>.tmp": the pid, or nothing when the name is not of that pattern.
std::optional<long long> TemporaryOwner(const std::string& name) {
    constexpr std::size_t kFinal = 16 + 1 + 16 + 6;
    if (name.size() <= kFinal + 1 || !IsPlacementFileName(name.substr(0, kFinal)) || name[kFinal] != '.' ||
        !name.ends_with(".tmp")) {
        return std::nullopt;
    }
    // For a name ending in ".grass.412.7.tmp" the middle is "412.7", which gives pid 412 and
    // serial 7. A bare ".grass.tmp" yields "tmp" here, which has no dot and is refused below.
    const std::string middle = name.substr(kFinal + 1, name.size() - kFinal - 1 - 4);
    const std::size_t dot = middle.find('.');
    // A dot at either end would leave the pid or the serial empty.
    if (dot == std::string::npos || dot == 0 || dot + 1 == middle.size()) {
        return std::nullopt;
    }
    const std::string pid = middle.substr(0, dot);
    const std::string counter = middle.substr(dot + 1);
    const auto digits = [](const std::string& s) {
        return s.size() <= 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(pid) || !digits(counter)) {
        return std::nullopt;
    }
    return std::stoll(pid);
}

// One write may take fewer bytes than asked, so the loop goes on from where it stopped, and
// repeats a call that a signal interrupted. A size of zero succeeds without a call, which covers
// empty arrays.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Deletes placement files from the oldest write time on until both limits hold. The file just
// written counts towards both totals but is never deleted. Errors while listing the folder are
// thrown, and Store catches them.
void Evict(const std::filesystem::path& directory, const std::filesystem::path& written, std::uint64_t maxBytes,
           std::uint64_t maxFiles) {
    struct File {
        std::filesystem::path path;
        std::uint64_t size = 0;
        std::filesystem::file_time_type time;
    };
    std::vector<File> files;
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (!entry.is_regular_file() || !IsPlacementFileName(entry.path().filename().string())) {
            continue;
        }
        File file{entry.path(), entry.file_size(), entry.last_write_time()};
        total += file.size;
        files.push_back(std::move(file));
    }
    std::uint64_t count = files.size();
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.time < b.time; });
    for (const File& file : files) {
        if (total <= maxBytes && count <= maxFiles) {
            break;
        }
        if (file.path == written) {
            continue;
        }
        std::error_code error;
        // Totals drop only for a file that was really removed; after a failure the loop goes on to
        // the next oldest.
        if (std::filesystem::remove(file.path, error)) {
            total -= std::min(total, file.size);
            --count;
        }
    }
}

}  // namespace

// The reference is to the calling thread's own record, which the next load on that thread resets
// if a folder is set.
GrassPlacementDiskLoadTiming& GrassLastPlacementDiskLoadTiming() {
    return timing;
}

std::filesystem::path GrassPersistentPlacementCache::Path(const GrassPlacementDiskKey& key) const {
    if (directory.empty()) {
        return {};
    }
    char name[64];
    // Both halves are padded to 16 digits, so the name length is fixed. Key 10 and 255 gives
    // "000000000000000a-00000000000000ff.grass".
    std::snprintf(name, sizeof(name), "%016llx-%016llx.grass", static_cast<unsigned long long>(key.first),
                  static_cast<unsigned long long>(key.second));
    return directory / name;
}

// Checks that the arrays fit together: matching lengths, indexes and ranges inside the arrays they
// point into, finite numbers. Store runs it before writing and Load after reading, so both sides
// keep the same rules.
bool Validate(const GrassWorldPlacement& p) {
    const std::uint64_t n = p.instances.size();
    // Shadow references are either absent altogether or present once per instance.
    if (p.cullingAnchors.size() != n || (!p.shadowGridReferences.empty() && p.shadowGridReferences.size() != n)) {
        return false;
    }
    for (const GrassWorldAnchor& blade : p.instances) {
        if (!Finite(blade.position) || !Finite(blade.height) || !Finite(blade.halfWidth) || !Finite(blade.rotation)) {
            return false;
        }
    }
    for (const GrassWorldCullingAnchor& anchor : p.cullingAnchors) {
        if (!Finite(anchor.position) || !Finite(anchor.visibility)) {
            return false;
        }
    }
    for (const GrassWorldCluster& cluster : p.clusters) {
        if (!RangeWithin(cluster.firstInstance, cluster.instanceCount, n) || !Finite(cluster.centre) ||
            !NonNegative(cluster.radius) || !Finite(cluster.height) || !Finite(cluster.minVisibility)) {
            return false;
        }
    }
    if (p.clusterOrder.size() != p.clusters.size() || !AllBelow(p.clusterOrder, p.clusters.size())) {
        return false;
    }
    const std::uint64_t nodes = p.visibilityNodes.size();
    for (std::uint64_t i = 0; i < nodes; ++i) {
        const GrassClusterVisibilityNode& node = p.visibilityNodes[i];
        // A node's end must lie beyond its own index, so a jump to it moves forward and cannot
        // loop. The last of 5 nodes, index 4, can only have end 5.
        if (!(i < node.end && node.end <= nodes) || !RangeWithin(node.first, node.count, p.clusterOrder.size()) ||
            !Finite(node.centre) || !Finite(node.maxHeight) || !Finite(node.minVisibility) ||
            !NonNegative(node.radius)) {
            return false;
        }
    }
    const GrassMidrangeClusters& mid = p.midrange;
    const std::uint64_t k = mid.clusters.size();
    // The lengths are tied to the instances and clusters only when there are midrange clusters.
    // Without any, the bound checks below still refuse entries in instanceCluster and
    // clusterOrder.
    if (k > 0 && (mid.instanceOrder.size() != n || mid.instanceCluster.size() != n || mid.clusterOrder.size() != k)) {
        return false;
    }
    if (!AllBelow(mid.instanceOrder, n) || !AllBelow(mid.instanceCluster, k) || !AllBelow(mid.clusterOrder, k)) {
        return false;
    }
    for (const GrassMidrangeCluster& cluster : mid.clusters) {
        if (!RangeWithin(cluster.first, cluster.count, mid.instanceOrder.size()) || cluster.count < 1 ||
            cluster.count > 10000 || !Finite(cluster.centre) || !Finite(cluster.maxExtent) ||
            !Finite(cluster.firstVisibility) || !Finite(cluster.firstPosition) || !NonNegative(cluster.radius)) {
            return false;
        }
    }
    const std::uint64_t midNodes = mid.nodes.size();
    for (std::uint64_t i = 0; i < midNodes; ++i) {
        const GrassMidrangeClusters::Node& node = mid.nodes[i];
        if (!(i < node.end && node.end <= midNodes) || !RangeWithin(node.first, node.count, mid.clusterOrder.size()) ||
            !Finite(node.centre) || !Finite(node.maxExtent) || !Finite(node.minVisibility) ||
            !NonNegative(node.radius)) {
            return false;
        }
    }
    for (const GrassShadowSurface& surface : p.shadowSurfaces) {
        if (!Finite(surface.p0) || !Finite(surface.p1) || !Finite(surface.p2) || !Finite(surface.normal)) {
            return false;
        }
    }
    for (const GrassShadowGridPoint& point : p.shadowGridPoints) {
        // Each point names its surface, so points without any surfaces are refused.
        if (!Finite(point.position) || !Finite(point.w) || !Finite(point.normal) ||
            point.surface >= p.shadowSurfaces.size()) {
            return false;
        }
    }
    for (const GrassShadowGridReference& reference : p.shadowGridReferences) {
        if (reference.pointA >= p.shadowGridPoints.size() || reference.pointB >= p.shadowGridPoints.size() ||
            !Finite(reference.blend) || reference.blend < 0.0f || reference.blend > 1.0f) {
            return false;
        }
    }
    return true;
}

// Returns null for each kind of failure; the optional flag tells them apart. It is false when no
// folder is set or the file's size cannot be read, and true when a file was found but refused.
std::shared_ptr<GrassWorldPlacement> GrassPersistentPlacementCache::Load(const GrassPlacementDiskKey& key,
                                                                         bool* rejected) const {
    if (rejected != nullptr) {
        *rejected = false;
    }
    if (directory.empty()) {
        return nullptr;
    }
    try {
        // Cleared first, so a load that stops early does not show the figures of the one before.
        timing = {};
        const auto waitStart = std::chrono::steady_clock::now();
        // Held to the end of the load, so no store in this process can replace or evict the file
        // while it is read.
        std::shared_lock lock(diskMutex);
        timing.mutexWaitMs = MillisecondsSince(waitStart);
        const auto readStart = std::chrono::steady_clock::now();
        const std::filesystem::path path = Path(key);
        std::error_code error;
        const std::uint64_t fileBytes = std::filesystem::file_size(path, error);
        if (error) {
            return nullptr;
        }
        // Set in advance, so each early return from here on reports a refusal; only success clears
        // it.
        if (rejected != nullptr) {
            *rejected = true;
        }
        if (fileBytes < kGrassPlacementFileHeaderBytes || fileBytes > kGrassPlacementFileMaxBytes) {
            return nullptr;
        }
        std::ifstream in;
        // Buffering is switched off before the file is opened, since a later request may have no
        // effect. The large reads then need no stream buffer.
        in.rdbuf()->pubsetbuf(nullptr, 0);
        in.open(path, std::ios::binary);
        Header header;
        // The payload size must match the real file size, which catches a cut or extended file.
        // The key is compared too, so a file renamed to another key is refused.
        if (!in.read(reinterpret_cast<char*>(&header), sizeof(header)) || header.magic != kMagic ||
            header.version != kFormatVersion || header.byteOrder != kByteOrderMarker || header.keyFirst != key.first ||
            header.keySecond != key.second || header.payloadBytes != fileBytes - kGrassPlacementFileHeaderBytes) {
            return nullptr;
        }
        // Every count is held against what remains of the payload before anything is allocated.
        std::uint64_t accounted = 0;
        for (std::size_t i = 0; i < kArrayCount; ++i) {
            // Dividing what is left avoids a multiplication that could overflow. With 100 payload
            // bytes and 48-byte records at most 2 fit; that leaves 4, so a following 16-byte array
            // must be empty.
            if (header.elementSizes[i] != kElementSizes[i] ||
                header.counts[i] > (header.payloadBytes - accounted) / kElementSizes[i]) {
                return nullptr;
            }
            accounted += header.counts[i] * kElementSizes[i];
        }
        if (accounted != header.payloadBytes) {
            return nullptr;
        }
        auto placement = std::make_shared<GrassWorldPlacement>();
        Checksum sum;
        AbsorbHeader(sum, header);
        bool complete = true;
        std::size_t index = 0;
        ForEachArray(*placement, [&](auto& array) {
            // The visitor cannot stop early, so after a failed read the remaining arrays are
            // passed over.
            const std::uint64_t count = header.counts[index++];
            if (!complete) {
                return;
            }
            array.resize(count);
            auto* bytes = reinterpret_cast<std::uint8_t*>(array.data());
            const std::uint64_t size = count * sizeof(array[0]);
            for (std::uint64_t done = 0; done < size;) {
                // An array of 20 MiB is read in pieces of 8, 8 and 4 MiB.
                const std::uint64_t chunk = std::min(kReadChunkBytes, size - done);
                if (!in.read(reinterpret_cast<char*>(bytes + done), static_cast<std::streamsize>(chunk))) {
                    complete = false;
                    return;
                }
                done += chunk;
            }
            sum.Bytes(bytes, size);
        });
        placement->midrange.oversizedClusters = header.oversizedClusters;
        placement->midrange.largestCluster = header.largestCluster;
        placement->midrange.interiorOverflows = header.interiorOverflows;
        timing.readMs = MillisecondsSince(readStart);
        timing.bytes = fileBytes;
        if (!complete) {
            return nullptr;
        }
        const auto validateStart = std::chrono::steady_clock::now();
        // The checksum goes first, so values are examined only when the bytes are those that were
        // summed. Validate then still refuses contents that break the placement rules.
        const bool valid = sum.Value() == header.checksum && Validate(*placement);
        timing.validateMs = MillisecondsSince(validateStart);
        if (!valid) {
            return nullptr;
        }
        // Renewing the time is what makes eviction least recently used.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), error);
        if (rejected != nullptr) {
            *rejected = false;
        }
        return placement;
    } catch (...) {
        // An exception, such as a failed allocation, also ends as null, and the flag keeps the
        // value it had by then.
        return nullptr;
    }
}

// Writes the placement under its key and returns true once the file has its final name. A false
// return means the placement was not stored.
bool GrassPersistentPlacementCache::Store(const GrassPlacementDiskKey& key,
                                          const GrassWorldPlacement& placement) const {
    // An empty folder or a file limit of zero turns storing off. Validation runs before the lock,
    // so it does not hold up loads.
    if (directory.empty() || maxFiles == 0 || !Validate(placement)) {
        return false;
    }
    std::unique_lock lock(diskMutex);
    Header header;
    header.magic = kMagic;
    header.version = kFormatVersion;
    header.byteOrder = kByteOrderMarker;
    header.keyFirst = key.first;
    header.keySecond = key.second;
    header.elementSizes = kElementSizes;
    std::size_t index = 0;
    std::uint64_t payload = 0;
    ForEachArray(placement, [&](const auto& array) {
        header.counts[index++] = array.size();
        payload += array.size() * sizeof(array[0]);
    });
    // The file must fit the folder's limit on its own, because eviction never removes the one just
    // written.
    if (payload > kMaxPayloadBytes || payload + kGrassPlacementFileHeaderBytes > maxBytes) {
        return false;
    }
    header.payloadBytes = payload;
    header.oversizedClusters = placement.midrange.oversizedClusters;
    header.largestCluster = placement.midrange.largestCluster;
    header.interiorOverflows = placement.midrange.interiorOverflows;
    Checksum sum;
    // Must come after the counts and the three midrange figures are set, because the sum covers
    // them.
    AbsorbHeader(sum, header);
    ForEachArray(placement, [&](const auto& array) {
        // Summed one array at a time, as in Load. Leftover bytes are hashed singly at the end of
        // each array, so joining arrays would change the result.
        sum.Bytes(reinterpret_cast<const std::uint8_t*>(array.data()), array.size() * sizeof(array[0]));
    });
    header.checksum = sum.Value();

    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        return false;
    }
    const std::filesystem::path final = Path(key);
    std::filesystem::path temporary = final;
    // The temporary lies in the same folder, so the rename does not cross file systems and loads
    // never see a half-written file under the final name.
    temporary += "." + std::to_string(::getpid()) + "." + std::to_string(serial.fetch_add(1) + 1) + ".tmp";
    // Created exclusively and never through a link: whatever already has the name is left alone.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // Removes the temporary on every return from here on. After a successful rename the name is
    // gone and the removal does nothing.
    struct Cleanup {
        const std::filesystem::path& path;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } cleanup{temporary};
    bool written = WriteAll(fd, &header, sizeof(header));
    ForEachArray(placement, [&](const auto& array) {
        written = written && WriteAll(fd, array.data(), array.size() * sizeof(array[0]));
    });
    // The close comes first in the expression, so the descriptor is released even after a failed
    // write. Its own result counts too, since a write error may surface only then.
    written = (::close(fd) == 0) && written;
    if (!written) {
        return false;
    }
    std::filesystem::rename(temporary, final, error);
    if (error) {
        // A fallback for when the rename is refused: clear the target and try once more. If that
        // fails as well, the key may have no file left, which Load reports as a plain miss.
        std::filesystem::remove(final, error);
        std::filesystem::rename(temporary, final, error);
        if (error) {
            return false;
        }
    }
    try {
        // Still under the exclusive lock, so eviction cannot delete a file that a load in this
        // process is reading.
        Evict(directory, final, maxBytes, maxFiles);
    } catch (...) {
        // The file is in place; an incomplete eviction is retried by the next store.
    }
    return true;
}

// Clears temporaries that other processes left in the folder. Names outside the temporary pattern
// are not touched, and files with this process's pid stay, because one of its stores may still be
// writing them.
void RemoveStaleGrassPlacementTemporaries(const std::filesystem::path& directory) {
    if (directory.empty()) {
        return;
    }
    std::error_code error;
    const long long self = ::getpid();
    // Uses the forms that report through an error code, so a folder that is absent or cannot be
    // read just ends the loop.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::optional<long long> owner = TemporaryOwner(it->path().filename().string());
        if (owner && *owner != self) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace Frelk::Wexor
