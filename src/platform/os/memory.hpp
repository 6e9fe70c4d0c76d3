#pragma once
// How much memory the machine can still give this process: the three figures
// of the Windows memory status the loading budgets were designed around,
// measured the Linux way.
//   physical  = MemAvailable of /proc/meminfo, lowered to the room left under
//               every memory limit of the process's control groups;
//   page file = physical + SwapFree (never CommitLimit - Committed_AS, which is
//               near zero on machines that overcommit);
//   virtual   = the address-space limit (RLIMIT_AS, else 128 TiB) minus VmSize.
// The pure functions below take the kernel's texts so that every rule can be
// tested against fixtures; memory_status() reads the real files.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tovek::os {

struct MemoryStatus {
    std::uint64_t available_physical;
    std::uint64_t available_page_file;
    std::uint64_t available_virtual;
    friend bool operator==(const MemoryStatus&, const MemoryStatus&) = default;
};

// What the process can still take: the least of the three figures, since
// running out of any one of them refuses the allocation.
std::uint64_t available_memory(const MemoryStatus& status) noexcept;

// The address space a 64-bit Linux process gets without a limit.
inline constexpr std::uint64_t default_address_space = std::uint64_t(1) << 47;  // 128 TiB

// Version 1 (memory controller) or the unified version 2; they name their
// files and their memory.stat keys differently.
enum class CgroupVersion { V1, V2 };

// One level of a control-group hierarchy, from the process's own group up to
// the top that is visible. Each text is the whole content of the file.
struct CgroupLevel {
    std::string_view limit;  // memory.max ("max" = no limit) or memory.limit_in_bytes
    std::string_view usage;  // memory.current or memory.usage_in_bytes
    // memory.stat, when readable: its file cache that the kernel reclaims
    // before refusing memory does not count as used.
    std::optional<std::string_view> stat = std::nullopt;
    CgroupVersion version = CgroupVersion::V2;
};

struct MemoryTexts {
    std::string_view meminfo;      // /proc/meminfo
    std::string_view self_status;  // /proc/self/status
    std::vector<CgroupLevel> cgroup_levels;  // of every hierarchy that applies
    std::optional<std::uint64_t> address_space_limit;  // RLIMIT_AS; none = unlimited
};

// The value of a "Key:   N kB" line of /proc/meminfo or /proc/self/status, in
// bytes; none when the key is absent; an error when its line is malformed.
core::Result<std::optional<std::uint64_t>> parse_kib_field(std::string_view text, std::string_view key);

// The value of a "key N" line of memory.stat, in bytes; none when absent.
core::Result<std::optional<std::uint64_t>> parse_stat_field(std::string_view text, std::string_view key);

// A control group's limit file: none for "max" (no limit), else the bytes.
core::Result<std::optional<std::uint64_t>> parse_cgroup_limit(std::string_view text);

// A control group's usage file: its bytes.
core::Result<std::uint64_t> parse_cgroup_usage(std::string_view text);

// Bytes still available under the control-group limits: the least, over the
// levels with a limit, of limit - (usage - reclaimable file cache), 0 where a
// group is at or over its limit; none when no level has a limit.
core::Result<std::optional<std::uint64_t>> cgroup_room(const std::vector<CgroupLevel>& levels);

core::Result<MemoryStatus> compute_memory_status(const MemoryTexts& texts);

// The process's group in /proc/self/cgroup ("id:controllers:path" lines): the
// unified hierarchy's "0::path" for V2, the line whose controllers include
// "memory" for V1.
std::optional<std::string_view> cgroup_path_of(std::string_view proc_self_cgroup, CgroupVersion version);

// Reads /proc/meminfo, /proc/self/status, the control groups of
// /proc/self/cgroup under /sys/fs/cgroup, and RLIMIT_AS.
core::Result<MemoryStatus> memory_status();

}  // namespace tovek::os
