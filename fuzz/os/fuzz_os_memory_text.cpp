// Kernel memory texts through the memory-status parsers: any bytes give a
// status or an error, never a crash, and a status never reports more
// physical memory than MemAvailable or a smaller page file than physical.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os/memory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // Split the input at '|' into meminfo, status and a limit/usage/stat triple.
    std::string_view parts[5];
    std::string_view rest = all;
    for (int i = 0; i < 5; ++i) {
        const std::size_t bar = rest.find('|');
        parts[i] = rest.substr(0, bar);
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    using namespace tovek::os;
    std::vector<CgroupLevel> levels;
    if (!parts[2].empty()) levels.push_back({parts[2], parts[3], parts[4], size % 2 ? CgroupVersion::V1 : CgroupVersion::V2});
    const auto status = compute_memory_status({parts[0], parts[1], levels, std::nullopt});
    if (status.ok()) {
        const auto available = parse_kib_field(parts[0], "MemAvailable");
        if (!available.ok() || !*available || status->available_physical > **available ||
            status->available_page_file < status->available_physical)
            __builtin_trap();
    }
    return 0;
}
