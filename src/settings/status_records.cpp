/*
 * Maps a probe failure to the fixed text shown for it.
 */
#include "settings/status_records.hpp"

#include <array>

namespace tovek::settings {

std::string_view probe_failure_text(ProbeFailure failure) noexcept {
    constexpr std::array<std::string_view, 9> kTexts = {
        "No response",      "Lookup timed out", "Lookup unavailable", "Invalid address",       "Different version",
        "Invalid status",   "Identity changed", "Instance changed",   "Connection unavailable",
    };
    // The value is the index, so kTexts must follow the enum's order; one past the end yields an
    // empty view.
    const auto i = static_cast<std::size_t>(failure);
    return i < kTexts.size() ? kTexts[i] : std::string_view();
}

}  // namespace tovek::settings
