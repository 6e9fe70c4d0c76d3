// The release manifest arrives from the network: reading and judging it
// must never crash, whatever the body holds.

#include <cstdint>
#include <string_view>

#include "settings/release_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto manifest = tovek::settings::read_release_manifest(body);
    if (!manifest.ok()) return 0;
    (void)tovek::settings::judge_release_manifest(*manifest, tovek::settings::ReleaseId{2026, 11, 7, 7},
                                                  "windows-x64");
    for (const auto& [name, archive] : manifest->platforms) {
        (void)tovek::settings::validate_release_archive(archive);
    }
    return 0;
}
