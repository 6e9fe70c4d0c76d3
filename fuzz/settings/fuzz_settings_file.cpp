// The settings file is the player's own, but it may be damaged or edited by
// hand: the reader must refuse anything malformed without crashing, and a
// record it accepts must be written so that it reads back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto first = tovek::settings::read_settings_json(text);
    if (!first.ok()) return 0;
    const std::string written = tovek::settings::write_settings_json(*first);
    auto again = tovek::settings::read_settings_json(written);
    if (!again.ok() || !(*again == *first)) std::abort();
    if (tovek::settings::write_settings_json(*again) != written) std::abort();
    return 0;
}
