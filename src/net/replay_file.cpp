#include "net/replay_file.hpp"

#include <string_view>

#include "platform/os/file_io.hpp"
#include "platform/os/paths.hpp"

namespace tovek::net {

std::optional<std::filesystem::path> default_replay_folder() {
    auto profile = os::profile_dir();
    if (!profile) return std::nullopt;
    return *profile / REPLAY_FOLDER;
}

core::Status<> save_replay_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return os::write_file_atomic(path,
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

core::Result<std::vector<std::uint8_t>> load_replay_file(const std::filesystem::path& path, std::uint64_t cap) {
    TOVEK_TRY(std::string text, os::read_file_capped(path, cap));
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace tovek::net
