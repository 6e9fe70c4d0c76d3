// The real memory status: the kernel's files and the address-space limit.

#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "platform/os/file_io.hpp"
#include "platform/os/memory.hpp"

namespace tovek::os {
namespace {

// Kernel status files are a few KiB; the cap only guards against surprises.
constexpr std::uint64_t status_file_cap = 1 << 20;

struct LevelFiles {
    std::string limit;
    std::string usage;
    std::optional<std::string> stat;
    CgroupVersion version;
};

// The levels of one hierarchy from the process's own group up to the mount
// point. A level without readable limit and usage files is skipped: the root
// group has none, and a group that this mount does not show is not there.
void read_hierarchy(const std::filesystem::path& mount, std::string_view group, CgroupVersion version,
                    std::vector<LevelFiles>& out) {
    const char* limit_file = version == CgroupVersion::V2 ? "memory.max" : "memory.limit_in_bytes";
    const char* usage_file = version == CgroupVersion::V2 ? "memory.current" : "memory.usage_in_bytes";
    std::filesystem::path dir = mount;
    // A group outside this cgroup namespace shows as "/..": only the mount's
    // own level is visible then.
    if (group.find("..") == std::string_view::npos) {
        const auto relative = std::filesystem::path(group).relative_path();
        if (!relative.empty()) dir /= relative;
    }
    for (;;) {
        auto limit = read_file_capped(dir / limit_file, status_file_cap);
        auto usage = read_file_capped(dir / usage_file, status_file_cap);
        if (limit && usage) {
            auto stat = read_file_capped(dir / "memory.stat", status_file_cap);
            out.push_back({std::move(*limit), std::move(*usage),
                           stat ? std::optional<std::string>(std::move(*stat)) : std::nullopt, version});
        }
        if (dir.native().size() <= mount.native().size()) break;
        dir = dir.parent_path();
    }
}

core::Result<std::string> read_status_file(const char* path) {
    auto text = read_file_capped(path, status_file_cap);
    if (!text) return core::fail(core::Error(text.error().kind(), "cannot read memory status: " + text.error().message()));
    return text;
}

}  // namespace

core::Result<MemoryStatus> memory_status() {
    TOVEK_TRY(const std::string meminfo, read_status_file("/proc/meminfo"));
    TOVEK_TRY(const std::string self_status, read_status_file("/proc/self/status"));

    std::optional<std::uint64_t> address_space_limit;
    if (struct rlimit rl; ::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        address_space_limit = rl.rlim_cur;

    // Limits may sit in the unified hierarchy, in the v1 memory controller,
    // or on hybrid systems in both: every one that applies is honoured.
    std::vector<LevelFiles> files;
    if (const auto cgroups = read_file_capped("/proc/self/cgroup", status_file_cap)) {
        if (auto group = cgroup_path_of(*cgroups, CgroupVersion::V2)) {
            const char* mount =
                ::access("/sys/fs/cgroup/cgroup.controllers", F_OK) == 0 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/unified";
            read_hierarchy(mount, *group, CgroupVersion::V2, files);
        }
        if (auto group = cgroup_path_of(*cgroups, CgroupVersion::V1))
            read_hierarchy("/sys/fs/cgroup/memory", *group, CgroupVersion::V1, files);
    }

    MemoryTexts texts{meminfo, self_status, {}, address_space_limit};
    for (const LevelFiles& f : files) {
        texts.cgroup_levels.push_back(
            {f.limit, f.usage, f.stat ? std::optional<std::string_view>(*f.stat) : std::nullopt, f.version});
    }
    return compute_memory_status(texts);
}

}  // namespace tovek::os
