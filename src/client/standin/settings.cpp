#include "client/standin/settings.hpp"

#include <cstdlib>

namespace tovek::client {

Settings load_settings() { return Settings{}; }

std::optional<std::filesystem::path> settings_path() {
    if (const char* explicit_path = std::getenv("TOVEK_SETTINGS"); explicit_path && *explicit_path) {
        return std::filesystem::path(explicit_path);
    }
    if (const char* base = std::getenv("LOCALAPPDATA"); base && *base) {
        return std::filesystem::path(base) / "Tovek" / "settings.json";
    }
    return std::nullopt;
}

}  // namespace tovek::client
