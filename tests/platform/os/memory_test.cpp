/*
 * Checks the arithmetic that turns kernel text into three byte figures: available physical memory,
 * page file and address space. Most tests pass fixed texts to the parsers and to
 * compute_memory_status, so results do not depend on the machine; one calls memory_status for live
 * values. The tables share sample texts with round sizes in GiB, which lets expected values be
 * worked out by hand. Further tests cover refusal of malformed text, the least of the three
 * figures, and finding a process's control group.
 */
#include <gtest/gtest.h>

#include "platform/os/memory.hpp"

namespace tovek::os {
namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;

// MemAvailable is 8 GiB and SwapFree 1 GiB, giving 8 GiB physical and 9 GiB page file. The commit
// figures are set so that CommitLimit minus Committed_AS would be negative; the expected results
// do not draw on them.
constexpr std::string_view meminfo_8g =
    "MemTotal:       16000000 kB\n"
    "MemFree:         1000000 kB\n"
    "MemAvailable:    8388608 kB\n"
    "Buffers:          100000 kB\n"
    "SwapTotal:       2097152 kB\n"
    "SwapFree:        1048576 kB\n"
    "CommitLimit:     9000000 kB\n"
    "Committed_AS:    9500000 kB\n"
    "HugePages_Total:       0\n";

constexpr std::string_view meminfo_no_swap =
    "MemTotal:       16000000 kB\n"
    "MemAvailable:    8388608 kB\n";

// VmSize is exactly 1 GiB. VmPeak differs slightly, so reading the wrong line would change the
// address-space result.
constexpr std::string_view status_1g =
    "Name:\tclient\n"
    "VmPeak:\t 1048600 kB\n"
    "VmSize:\t 1048576 kB\n"
    "VmRSS:\t   20000 kB\n";

// One row of inputs and the expected figures in bytes. An empty levels list stands for no control
// group, and an empty rlimit_as for no address-space limit.
struct StatusCase {
    const char* name;
    std::string_view meminfo;
    std::vector<CgroupLevel> levels;
    std::optional<std::uint64_t> rlimit_as;
    std::uint64_t physical;
    std::uint64_t page_file;
    std::uint64_t virtual_;
};

TEST(MemoryStatus, ComputedFromTexts) {
    // Without a limit, the address space left is the default total less the 1 GiB of VmSize.
    const std::uint64_t v_default = default_address_space - 1 * GiB;
    // Physical is the smaller of MemAvailable and the tightest group's room; page file adds free
    // swap to that. For example, limits of 4 and 3 GiB with 1 GiB used each leave 3 and 2 GiB, so
    // physical is 2 GiB and page file 3 GiB. Inactive file cache is subtracted from usage first: 1
    // GiB used with 512 MiB inactive leaves 512 MiB under a 1 GiB limit. Usage 4096 bytes over the
    // limit gives 0, since unsigned subtraction would wrap to a huge number.
    const StatusCase cases[] = {
        {"no control group", meminfo_8g, {}, std::nullopt, 8 * GiB, 9 * GiB, v_default},
        {"group without limit", meminfo_8g, {{"max\n", "123456\n"}}, std::nullopt, 8 * GiB, 9 * GiB, v_default},
        {"limit room below MemAvailable", meminfo_8g, {{"2147483648\n", "1073741824\n"}}, std::nullopt, 1 * GiB,
         2 * GiB, v_default},
        {"limit room above MemAvailable", meminfo_8g, {{"68719476736\n", "0\n"}}, std::nullopt, 8 * GiB, 9 * GiB,
         v_default},
        {"usage above limit gives no room, never a wrapped figure", meminfo_8g,
         {{"1073741824\n", "1073745920\n"}}, std::nullopt, 0, 1 * GiB, v_default},
        {"reclaimable file cache does not count as used", meminfo_8g,
         {{"1073741824\n", "1073741824\n", "anon 100\ninactive_file 536870912\nactive_file 9\n"}}, std::nullopt,
         512 * MiB, 1 * GiB + 512 * MiB, v_default},
        {"v1 counts the hierarchy's cache", meminfo_8g,
         {{"1073741824\n", "1073741824\n", "inactive_file 1\ntotal_inactive_file 268435456\n", CgroupVersion::V1}},
         std::nullopt, 256 * MiB, 1 * GiB + 256 * MiB, v_default},
        {"tightest level decides", meminfo_8g,
         {{"max\n", "5\n"}, {"4294967296\n", "1073741824\n"}, {"3221225472\n", "1073741824\n"}}, std::nullopt,
         2 * GiB, 3 * GiB, v_default},
        {"missing SwapFree means no swap", meminfo_no_swap, {}, std::nullopt, 8 * GiB, 8 * GiB, v_default},
        {"address-space limit", meminfo_8g, {}, 3 * GiB, 8 * GiB, 9 * GiB, 2 * GiB},
        {"address-space limit below VmSize", meminfo_8g, {}, 512 * MiB, 8 * GiB, 9 * GiB, 0},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryTexts texts{c.meminfo, status_1g, c.levels, c.rlimit_as};
        const auto status = compute_memory_status(texts);
        ASSERT_TRUE(status.ok()) << status.error().text();
        EXPECT_EQ(status->available_physical, c.physical);
        EXPECT_EQ(status->available_page_file, c.page_file);
        EXPECT_EQ(status->available_virtual, c.virtual_);
    }
}

// Every malformed text must give InvalidData rather than a guessed figure. The overflow row holds
// 2^54 kB, which fits in 64 bits until multiplied by 1024, when it reaches 2^64. A SwapFree line
// that is absent counts as zero, but one that is present and unreadable is an error.
TEST(MemoryStatus, MalformedTextsAreRefused) {
    struct Case {
        const char* name;
        std::string_view meminfo;
        std::string_view status;
        std::vector<CgroupLevel> levels;
    };
    const Case cases[] = {
        {"no MemAvailable", "MemTotal: 1 kB\nSwapFree: 0 kB\n", status_1g, {}},
        {"MemAvailable not a number", "MemAvailable: lots kB\n", status_1g, {}},
        {"MemAvailable without unit", "MemAvailable: 1234\n", status_1g, {}},
        {"MemAvailable negative", "MemAvailable: -5 kB\n", status_1g, {}},
        {"MemAvailable overflows in bytes", "MemAvailable: 18014398509481984 kB\n", status_1g, {}},
        {"MemAvailable beyond 64 bits", "MemAvailable: 99999999999999999999 kB\n", status_1g, {}},
        {"SwapFree malformed", "MemAvailable: 1 kB\nSwapFree: 1 MB\n", status_1g, {}},
        {"no VmSize", meminfo_8g, "Name: x\n", {}},
        {"VmSize malformed", meminfo_8g, "VmSize: 12x kB\n", {}},
        {"limit malformed", meminfo_8g, status_1g, {{"unlimited\n", "1\n"}}},
        {"empty limit", meminfo_8g, status_1g, {{"", "1\n"}}},
        {"usage malformed", meminfo_8g, status_1g, {{"100\n", "\n"}}},
        {"stat value malformed", meminfo_8g, status_1g, {{"100\n", "50\n", "inactive_file many\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto status = compute_memory_status({c.meminfo, c.status, c.levels, std::nullopt});
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind(), core::ErrorKind::InvalidData);
        // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
        EXPECT_EQ(status.error().message().rfind("cannot read memory status: ", 0), 0u) << status.error().message();
    }
}

TEST(MemoryStatus, FieldParsing) {
    // Only a whole key at the start of a line matches.
    EXPECT_EQ(*parse_kib_field("XMemAvailable: 1 kB\nMemAvailable: 2 kB\n", "MemAvailable"), 2048u);
    // The star unwraps the result and leaves an optional: a missing key is a success without a
    // value, which callers can tell apart from a malformed one.
    EXPECT_EQ(*parse_kib_field("MemAvailableX: 1 kB\n", "MemAvailable"), std::nullopt);
    // A tab after the colon and a last line without a newline are both accepted.
    EXPECT_EQ(*parse_kib_field("MemAvailable:\t7 kB", "MemAvailable"), 7 * KiB);
    EXPECT_EQ(*parse_stat_field("total_inactive_file 5\ninactive_file 3\n", "inactive_file"), 3u);
    EXPECT_EQ(*parse_cgroup_limit("max\n"), std::nullopt);
    // This is 2^63 - 4096. It comes back as a number, whereas "max" comes back as no limit.
    EXPECT_EQ(*parse_cgroup_limit("9223372036854771712\n"), 9223372036854771712u);
}

TEST(MemoryStatus, AvailableMemoryIsTheLeastOfTheThreeFigures) {
    struct Case {
        MemoryStatus status;
        std::uint64_t least;
    };
    // The first three rows put the least value in each position in turn; the others cover zero and
    // the largest 64-bit value.
    for (const Case c : {Case{{1, 2, 3}, 1}, Case{{5, 4, 6}, 4}, Case{{9, 8, 7}, 7},
                         Case{{0, 1u << 30, 1u << 30}, 0}, Case{{~0ull, ~0ull, ~0ull}, ~0ull}}) {
        EXPECT_EQ(available_memory(c.status), c.least);
    }
}

TEST(MemoryStatus, RealReaderReportsCapacity) {
    const auto status = memory_status();
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_GT(status->available_physical, 0u);
    // Holds on any machine because the page file figure is the physical one plus free swap, which
    // may be zero.
    EXPECT_GE(status->available_page_file, status->available_physical);
    EXPECT_GT(status->available_virtual, 0u);
}

}  // namespace
}  // namespace tovek::os

namespace tovek::os {
namespace {

// V1 takes the line whose comma-separated controller list contains exactly "memory", so
// "cpuset,memory" matches and "memoryx" does not. V2 takes the line with hierarchy 0 and an empty
// list. Lines that do not parse are skipped, and no match gives nullopt.
TEST(MemoryStatus, GroupOfProcess) {
    constexpr std::string_view hybrid =
        "9:name=systemd:/\n"
        "4:memory:/process_api/fd4b\n"
        "3:cpu,cpuacct:/x\n"
        "0::/user.slice/app.scope\n";
    EXPECT_EQ(cgroup_path_of(hybrid, CgroupVersion::V1), "/process_api/fd4b");
    EXPECT_EQ(cgroup_path_of(hybrid, CgroupVersion::V2), "/user.slice/app.scope");
    EXPECT_EQ(cgroup_path_of("0::/\n", CgroupVersion::V1), std::nullopt);
    EXPECT_EQ(cgroup_path_of("5:cpuset,memory:/a", CgroupVersion::V1), "/a");
    EXPECT_EQ(cgroup_path_of("5:memoryx:/a\ngarbage\n", CgroupVersion::V1), std::nullopt);
}

}  // namespace
}  // namespace tovek::os
