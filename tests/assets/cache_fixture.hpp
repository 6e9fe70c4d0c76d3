#pragma once
// A temporary cache folder with a volume whose free space and allocation unit
// the test sets, and files placed with chosen ages.

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/object_cache.hpp"
#include "core/assert.hpp"
#include "platform/crypto/sha256.hpp"

namespace tovek::assets::testing {

struct FakeVolume {
    std::atomic<std::uint64_t> free_bytes{1ull << 40};
    std::atomic<std::uint64_t> unit{4096};
    std::atomic<int> measurements{0};
    // When not 0 the volume holds this many bytes in all and its free space
    // is what the regular files of the measured folder leave of it, so
    // deletions make room as on a real disk.
    std::atomic<std::uint64_t> capacity{0};
};

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovek-assets-XXXXXX").string();
        TOVEK_ASSERT(::mkdtemp(pattern.data()) != nullptr, "temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
    return out;
}

inline ContentHash hash_of(const std::vector<std::uint8_t>& bytes) { return crypto::sha256(bytes); }

inline CacheServices fake_services(std::shared_ptr<FakeVolume> volume, const os::Clock& clock) {
    CacheServices s;
    s.headroom = [volume](const std::filesystem::path& root) -> core::Result<world::DiskHeadroom> {
        volume->measurements.fetch_add(1);
        if (const std::uint64_t capacity = volume->capacity.load(); capacity != 0) {
            std::uint64_t occupied = 0;
            for (const auto& e : std::filesystem::directory_iterator(root)) {
                if (e.is_regular_file() && !e.is_symlink()) occupied += *charged_size(e.file_size(), volume->unit.load());
            }
            return world::DiskHeadroom{capacity > occupied ? capacity - occupied : 0, volume->unit.load()};
        }
        return world::DiskHeadroom{volume->free_bytes.load(), volume->unit.load()};
    };
    s.clock = &clock;
    return s;
}

inline void write_file(const std::filesystem::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    const auto bytes = bytes_of(size, 7);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void set_last_write(const std::filesystem::path& path, os::WallTime when) {
    const auto ns = when.time_since_epoch().count();
    const timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
    TOVEK_ASSERT(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0, "set file time");
}

}  // namespace tovek::assets::testing
