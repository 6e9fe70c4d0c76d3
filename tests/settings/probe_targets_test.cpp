// Which status-probe state survives a change of the visible rows; the
// status records' equality.

#include <gtest/gtest.h>

#include "platform/crypto/ed25519.hpp"
#include "settings/probe_targets.hpp"
#include "settings/status_records.hpp"
#include "support/counting_allocator.hpp"

// Every allocation of this test executable is counted, so a test can
// show that a call allocates nothing.

namespace tovek::settings::probe_targets_test {
namespace {

// Builds a real public key from a seed of 32 equal bytes, so the same number gives the same
// identity on every run and the tests need no stored keys. The result of from_bytes is
// dereferenced at once, which relies on it accepting a key that the signer itself produced.
transport::IdentityKey key_of(std::uint8_t seed_byte) {
    std::array<std::uint8_t, 32> seed_bytes{};
    seed_bytes.fill(seed_byte);
    const crypto::Ed25519SigningKey signer{crypto::Ed25519Seed(seed_bytes)};
    return *transport::IdentityKey::from_bytes(signer.public_key());
}

ProbeTarget target(std::string address, std::optional<transport::IdentityKey> identity = std::nullopt) {
    ProbeTarget t;
    t.address = std::move(address);
    // Copies from t.address because the parameter was moved from on the line above. The list
    // starts as just the row's own address, so a case that wants a difference here has to replace
    // or extend it.
    t.probe_addresses = {t.address};
    t.identity_key = identity;
    return t;
}

// Only the scope and the coordinator key vary. Two calls with equal arguments therefore build
// equal relays, and a case can differ in exactly one of the two.
ProbeRelay relay(std::uint32_t scope = 0, std::string key = "k") {
    transport::SocketAddress socket{*transport::IpAddress::parse("2001:db8::5"), 27777, 0, scope};
    return ProbeRelay{Endpoint{"coord.example:27778", std::move(key)}, socket};
}

ProbeRelay relay_v4(std::string_view ip, std::uint16_t port = 27777) {
    return ProbeRelay{Endpoint{"coord.example:27778", "k"}, {*transport::IpAddress::parse(ip), port, 0, 0}};
}

struct Sync {
    std::vector<ProbeTarget> previous;
    std::vector<ProbeTarget> next;
};

// Both view sets are named locals so that they outlive the ProbeTargetTest temporary, whichever
// way it holds them.
bool unchanged(const Sync& s, std::string_view address) {
    const ProbeTargetViews before = probe_target_views(s.previous);
    const ProbeTargetViews after = probe_target_views(s.next);
    return ProbeTargetTest(before, after).probe_target_unchanged(address);
}

TEST(ProbeTargets, RetentionRules) {
    const auto k1 = key_of(1), k2 = key_of(2);
    // Takes the target by value, so the change lands on a copy and the shared rows a and b stay as
    // they are for the later cases.
    auto with = [](ProbeTarget t, auto change) {
        change(t);
        return t;
    };
    struct Case {
        const char* what;
        Sync sync;
        const char* address;
        bool expected;
    };
    const ProbeTarget a = target("a:1", k1);
    const ProbeTarget b = target("b:2");
    // Most rows alter one field and expect the state to be dropped. Order counts in the probe
    // addresses but not among the rows themselves. Addresses are compared as text: "Host:1" is not
    // "host:1", and "host" is not "host:27777". When a:1 was listed with k1 and then k2, a new row
    // with k2 is still unchanged, so comparing with just the first earlier row of an address would
    // fail here.
    const Case cases[] = {
        {"first sync", {{}, {a, b}}, "a:1", false},
        {"same target", {{a, b}, {a, b}}, "a:1", true},
        {"moved row", {{a, b}, {b, a}}, "a:1", true},
        {"identity appears", {{b}, {with(b, [&](ProbeTarget& t) { t.identity_key = k1; })}}, "b:2", false},
        {"identity changes", {{a}, {with(a, [&](ProbeTarget& t) { t.identity_key = k2; })}}, "a:1", false},
        {"advertised key changes", {{a}, {with(a, [&](ProbeTarget& t) { t.advertised_key = k2; })}}, "a:1", false},
        {"probe addresses reordered",
         {{with(a, [](ProbeTarget& t) { t.probe_addresses = {"x:1", "y:1"}; })},
          {with(a, [](ProbeTarget& t) { t.probe_addresses = {"y:1", "x:1"}; })}},
         "a:1", false},
        {"one probe address more",
         {{a}, {with(a, [](ProbeTarget& t) { t.probe_addresses.push_back("z:1"); })}}, "a:1", false},
        {"relay added", {{a}, {with(a, [](ProbeTarget& t) { t.relay = relay(); })}}, "a:1", false},
        {"relay same",
         {{with(a, [](ProbeTarget& t) { t.relay = relay(); })}, {with(a, [](ProbeTarget& t) { t.relay = relay(); })}},
         "a:1", true},
        {"relay scope differs",
         {{with(a, [](ProbeTarget& t) { t.relay = relay(1); })}, {with(a, [](ProbeTarget& t) { t.relay = relay(2); })}},
         "a:1", false},
        {"relay coordinator key differs",
         {{with(a, [](ProbeTarget& t) { t.relay = relay(0, "k"); })},
          {with(a, [](ProbeTarget& t) { t.relay = relay(0, "K"); })}},
         "a:1", false},
        {"IPv4 relay same",
         {{with(a, [](ProbeTarget& t) { t.relay = relay_v4("192.0.2.7"); })},
          {with(a, [](ProbeTarget& t) { t.relay = relay_v4("192.0.2.7"); })}},
         "a:1", true},
        {"IPv4 relay address differs",
         {{with(a, [](ProbeTarget& t) { t.relay = relay_v4("192.0.2.7"); })},
          {with(a, [](ProbeTarget& t) { t.relay = relay_v4("192.0.2.8"); })}},
         "a:1", false},
        {"IPv4 relay port differs",
         {{with(a, [](ProbeTarget& t) { t.relay = relay_v4("192.0.2.7", 1); })},
          {with(a, [](ProbeTarget& t) { t.relay = relay_v4("192.0.2.7", 2); })}},
         "a:1", false},
        {"instance changes",
         {{a}, {with(a, [](ProbeTarget& t) { t.instance = InstanceId{}; })}}, "a:1", false},
        {"gone from the rows", {{a, b}, {b}}, "a:1", false},
        {"listed twice with two keys, new has the second",
         {{a, with(a, [&](ProbeTarget& t) { t.identity_key = k2; })},
          {with(a, [&](ProbeTarget& t) { t.identity_key = k2; })}},
         "a:1", true},
        {"case differs", {{target("Host:1")}, {target("host:1")}}, "host:1", false},
        {"default port spelled out", {{target("host")}, {target("host:27777")}}, "host:27777", false},
    };
    for (const Case& c : cases) EXPECT_EQ(unchanged(c.sync, c.address), c.expected) << c.what;
}

TEST(ProbeTargets, TheTestAllocatesNothing) {
    std::vector<ProbeTarget> rows;
    for (int i = 0; i < 64; ++i) {
        // These addresses have 22 or 23 characters, more than the 15 that libstdc++ keeps inside a
        // string, so there a hidden copy of one would show in the count.
        ProbeTarget t = target("server-" + std::to_string(i) + ".example:27777", key_of(static_cast<std::uint8_t>(i)));
        t.relay = relay(static_cast<std::uint32_t>(i));
        rows.push_back(std::move(t));
    }
    const ProbeTargetViews before = probe_target_views(rows);
    const ProbeTargetViews after = probe_target_views(rows);
    const ProbeTargetTest test(before, after);
    // Read only after the views and the test object exist. Building them may allocate; the lookups
    // that follow may not.
    const std::uint64_t start = test::heap_allocations.load();
    int kept = 0;
    for (const ProbeTarget& t : rows) kept += test.probe_target_unchanged(t.address) ? 1 : 0;
    // Covers the path where the address is not found. It must add 0, which is why the total is 64
    // for 65 lookups.
    kept += test.probe_target_unchanged("absent.example:27777") ? 1 : 0;
    EXPECT_EQ(test::heap_allocations.load() - start, 0u);
    EXPECT_EQ(kept, 64);
}

TEST(StatusRecords, SnapshotsCompareKeysAndStatus) {
    const StatusSnapshot live{key_of(1), LiveStatus{"Mill", 3, 8, true}};
    StatusSnapshot keyless = live;
    keyless.key.reset();
    EXPECT_NE(live, keyless);
    // The extra parentheses keep the preprocessor from splitting the braced list into macro
    // arguments at its commas.
    EXPECT_EQ(live, (StatusSnapshot{key_of(1), LiveStatus{"Mill", 3, 8, true}}));
    EXPECT_NE(live, (StatusSnapshot{key_of(1), LiveStatus{"Mill", 4, 8, true}}));
    // The status holds either a live answer or a failure, and the two kinds compare unequal even
    // under the same key.
    EXPECT_NE(live, (StatusSnapshot{key_of(1), ProbeFailure::NoResponse}));
    EXPECT_EQ(probe_failure_text(ProbeFailure::NoResponse), "No response");
    EXPECT_EQ(probe_failure_text(ProbeFailure::InvalidAddress), "Invalid address");
    EXPECT_EQ(probe_failure_text(ProbeFailure::ConnectionUnavailable), "Connection unavailable");
    // Pins the number behind the enumerator, so a change that renumbers it fails here.
    EXPECT_EQ(static_cast<int>(ProbeFailure::ConnectionUnavailable), 8);
}

}  // namespace
}  // namespace tovek::settings::probe_targets_test
