/*
 * Turns the text of kernel status files into the three memory figures, without reading a file
 * itself. Small helpers find a line by its key and parse its number strictly; the public parsers
 * add the unit and the rules for absent values. compute_memory_status combines them: the
 * control-group room lowers the physical figure, and the page-file figure is then built on that
 * result. An absent optional value travels as an empty optional inside a successful result, while
 * malformed text is an error that ends the computation.
 */
#include "platform/os/memory.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/numeric.hpp"

namespace tovek::os {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Newlines count as blank here because a control-group file is passed in whole, with the newline
// that ends it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (is_blank(s.front()) || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// The rest of the first line that starts with `key` followed by `separator`.
std::optional<std::string_view> find_line(std::string_view text, std::string_view key, char separator) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The separator must follow the key directly, so a longer name that merely begins with the
        // key does not match. The strict size test comes first and keeps line[key.size()] in
        // range.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == separator)
            return line.substr(key.size() + 1);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The whole text as one decimal number, or none.
std::optional<std::uint64_t> parse_decimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Overflow sets ec, and stopping before the end means trailing characters, so "12x" is refused
    // rather than read as 12. A sign is refused too.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

core::Error malformed(std::string_view what) {
    return core::invalid_data("cannot read memory status: malformed " + std::string(what));
}

}  // namespace

core::Result<std::optional<std::uint64_t>> parse_kib_field(std::string_view text, std::string_view key) {
    const auto rest = find_line(text, key, ':');
    if (!rest) return std::optional<std::uint64_t>();
    std::string_view value = trim(*rest);
    // For "MemAvailable:   2048 kB" the trimmed rest is "2048 kB"; cutting the unit and trimming
    // again leaves "2048", which becomes 2097152 bytes.
    if (value.size() < 2 || value.substr(value.size() - 2) != "kB") return core::fail(malformed(key));
    value = trim(value.substr(0, value.size() - 2));
    const auto kib = parse_decimal(value);
    if (!kib) return core::fail(malformed(key));
    const auto bytes = core::checked_mul<std::uint64_t>(*kib, 1024);
    if (!bytes) return core::fail(malformed(key));
    return std::optional<std::uint64_t>(*bytes);
}

core::Result<std::optional<std::uint64_t>> parse_stat_field(std::string_view text, std::string_view key) {
    const auto rest = find_line(text, key, ' ');
    if (!rest) return std::optional<std::uint64_t>();
    const auto value = parse_decimal(trim(*rest));
    if (!value) return core::fail(malformed("memory.stat " + std::string(key)));
    return std::optional<std::uint64_t>(*value);
}

core::Result<std::optional<std::uint64_t>> parse_cgroup_limit(std::string_view text) {
    const std::string_view value = trim(text);
    if (value == "max") return std::optional<std::uint64_t>();
    const auto bytes = parse_decimal(value);
    if (!bytes) return core::fail(malformed("control-group memory limit"));
    return std::optional<std::uint64_t>(*bytes);
}

core::Result<std::uint64_t> parse_cgroup_usage(std::string_view text) {
    const auto bytes = parse_decimal(trim(text));
    if (!bytes) return core::fail(malformed("control-group memory usage"));
    return *bytes;
}

core::Result<std::optional<std::uint64_t>> cgroup_room(const std::vector<CgroupLevel>& levels) {
    std::optional<std::uint64_t> room;
    for (const CgroupLevel& level : levels) {
        // Version 1 keeps the group's own cache in inactive_file and the
        // hierarchy's in total_inactive_file; version 2 counts the hierarchy.
        const std::string_view cache_key =
            level.version == CgroupVersion::V1 ? "total_inactive_file" : "inactive_file";
        TOVEK_TRY(const auto limit, parse_cgroup_limit(level.limit));
        // A level without a limit is skipped before its usage is parsed, so malformed usage text
        // matters only where there is a limit.
        if (!limit) continue;
        TOVEK_TRY(std::uint64_t used, parse_cgroup_usage(level.usage));
        if (level.stat) {
            TOVEK_TRY(const auto cache, parse_stat_field(*level.stat, cache_key));
            // The two files are separate texts and may disagree, so the cache is capped at the
            // usage; otherwise the unsigned subtraction could wrap to a huge figure.
            if (cache) used -= std::min(*cache, used);
        }
        // With a limit of 1000, usage of 900 and cache of 300, used is 600 and the room is 400. A
        // parent level with room for 250 then lowers the result to 250.
        const std::uint64_t here = core::saturating_sub(*limit, used);
        room = room ? std::min(*room, here) : here;
    }
    return room;
}

// The returned path is a view into the given text, so that text must outlive it.
std::optional<std::string_view> cgroup_path_of(std::string_view text, CgroupVersion version) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The text moves on before the line is examined, so each continue below goes to the next
        // line and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t a = line.find(':');
        // Splitting stops at the second colon, so a group path that contains colons stays whole.
        const std::size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
        if (b == std::string_view::npos) continue;
        std::string_view controllers = line.substr(a + 1, b - a - 1);
        const std::string_view group = line.substr(b + 1);
        if (version == CgroupVersion::V2) {
            if (line.substr(0, a) == "0" && controllers.empty()) return group;
            continue;
        }
        // Names are compared whole between commas: "4:cpu,memory:/app" gives "/app", while a
        // controller whose name only contains "memory" does not match.
        while (!controllers.empty()) {
            const std::size_t comma = controllers.find(',');
            if (controllers.substr(0, comma) == "memory") return group;
            if (comma == std::string_view::npos) break;
            controllers.remove_prefix(comma + 1);
        }
    }
    return std::nullopt;
}

std::uint64_t available_memory(const MemoryStatus& status) noexcept {
    return std::min({status.available_physical, status.available_page_file, status.available_virtual});
}

core::Result<MemoryStatus> compute_memory_status(const MemoryTexts& texts) {
    TOVEK_TRY(const auto available, parse_kib_field(texts.meminfo, "MemAvailable"));
    if (!available) return core::fail(core::invalid_data("cannot read memory status: no MemAvailable in /proc/meminfo"));
    // A kernel without swap support may leave the swap lines out: no swap.
    TOVEK_TRY(const auto swap_free, parse_kib_field(texts.meminfo, "SwapFree"));
    TOVEK_TRY(const auto room, cgroup_room(texts.cgroup_levels));
    TOVEK_TRY(const auto vm_size, parse_kib_field(texts.self_status, "VmSize"));
    if (!vm_size) return core::fail(core::invalid_data("cannot read memory status: no VmSize in /proc/self/status"));

    MemoryStatus status{};
    status.available_physical = room ? std::min(*available, *room) : *available;
    status.available_page_file = core::saturating_add(status.available_physical, swap_free.value_or(0));
    // An address space already larger than the limit gives 0 rather than a wrapped difference.
    status.available_virtual =
        core::saturating_sub(texts.address_space_limit.value_or(default_address_space), *vm_size);
    return status;
}

}  // namespace tovek::os
