#include "platform/os/environment.hpp"

#include <cstdlib>

namespace tovek::os {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
    const std::string key(name);
    // The client changes no variable while it runs, so getenv is safe here.
    const char* value = std::getenv(key.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

const Environment& process_environment() noexcept {
    static const ProcessEnvironment environment;
    return environment;
}

std::optional<std::string> FixedEnvironment::get(std::string_view name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tovek::os
