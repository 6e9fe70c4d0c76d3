// Public and private addresses need an address that is not private: the
// checks run in a network namespace of their own (a user namespace grants
// it without privileges) with 5.6.7.8 and 10.0.0.5 on its loopback device.
// The test re-runs this executable there with the disabled checks enabled;
// it is skipped where the system refuses the namespace.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "coordinator/relay_catalogue.hpp"
#include "coordinator/rendezvous.hpp"
#include "coordinator/subscription.hpp"
#include "loopback.hpp"
#include "support/coordinator/fixtures.hpp"

namespace tovek::coordinator {
namespace {

using test::key_hex;
using test::socket;

// Set to 1 for the re-run alone. The launching test skips when it is set and the fixture below
// skips when it is not, so a given process runs one side or the other.
constexpr const char* kChildVariable = "TOVEK_COORDINATOR_NAMESPACE";
// Exit status that stands for a skip. It has to differ from 0, all checks passed, and from 1,
// which GoogleTest returns when a check fails.
constexpr int kNoAddressTools = 77;

// The link is resolved here, in the test process, because the same link read by the shell or by
// unshare would name that program instead. readlink writes no terminator and returns the length,
// so the buffer is cut to it; on failure the path is empty.
std::string self_path() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    path.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return path;
}

// std::system returns a wait status, not the exit code: an exit with 77 arrives as 77 x 256 =
// 19,712 and WEXITSTATUS turns it back into 77. A command ended by a signal gives -1, which equals
// neither 0 nor kNoAddressTools and so is not taken for success or for a missing tool.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Launches the child run and turns its exit status into a skip, a pass or a failure. The filter
// below leaves this test out of the child run, and the variable check also stops it when the
// variable was set by hand.
TEST(CoordinatorNamespace, PublicAndPrivateAddresses) {
    if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "already inside the namespace";
    // Tries the namespace with a command that cannot fail by itself, so a refusal by the system
    // shows up as a skip and is not mixed up with failed checks in the real run. -r maps the user
    // to root in a new user namespace, and -n adds a new network namespace.
    if (run("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare -rn is refused here";
    // The assignment in front of the command puts the variable in the child's environment only.
    // The filter is in single quotes so that the shell does not expand its star.
    const std::string command = std::string(kChildVariable) + "=1 unshare -rn " + self_path() +
                                " --gtest_also_run_disabled_tests --gtest_filter='CoordinatorNamespaceChild.*'";
    const int code = run(command);
    if (code == kNoAddressTools) GTEST_SKIP() << "the ip tool cannot set the namespace's addresses";
    EXPECT_EQ(code, 0) << "the checks inside the namespace failed (their output is above)";
}

// Inside the namespace: loopback up with the two addresses, once.
void enter_namespace_addresses() {
    // A static's initialiser runs once per process, which matters because several tests come
    // through here and adding an address a second time fails. The addresses stay for the rest of
    // the child run.
    static const bool ready = run("ip link set lo up && ip addr add 5.6.7.8/32 dev lo && "
                                  "ip addr add 10.0.0.5/32 dev lo") == 0;
    // Ends the whole child process, not just the current test, so that the parent reads 77 and
    // skips instead of reporting a failure.
    if (!ready) std::exit(kNoAddressTools);
}

// The tests on this fixture carry the DISABLED_ prefix, so an ordinary run passes over them; the
// child run enables them by flag.
class CoordinatorNamespaceChild : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp returns at once and keeps the test body from running. It has to come
        // before the ip commands, which would otherwise be tried on the loopback device of the
        // real system when someone enables disabled tests by hand.
        if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs inside its network namespace only";
        enter_namespace_addresses();
    }
};

// Port 0 in a bind address asks the system for a free port, so coordinators made one after another
// do not compete for a fixed number.
const transport::SocketAddress kPublic = socket("5.6.7.8:0");
const transport::SocketAddress kPrivate = socket("10.0.0.5:0");

TEST_F(CoordinatorNamespaceChild, DISABLED_APublicCoordinatorMayNotListPrivateEndpoints) {
    // The listing is the same in both rounds and only the coordinator's own address differs, so
    // the refusal can come from nothing else.
    for (const auto& [at, refused] : {std::pair{kPublic, true}, std::pair{kPrivate, false}}) {
        test::TestCoordinator coordinator(0xC0, at);
        coordinator.listings[key_hex(1)] = test::valid_listing(1, "10.0.0.5:27777");
        os::ManualClock clock;
        auto subscription = DirectorySubscription::start(coordinator.endpoint(), directory_budget(1), clock);
        ASSERT_TRUE(subscription.ok()) << subscription.error().text();
        DirectoryMap directory;
        std::optional<core::Error> error;
        // Stops on an error or on a finished snapshot, whichever comes first. A wrong verdict
        // therefore ends the loop as well and is caught by the checks below, not by the time
        // limit.
        ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
            auto polled = poll_directory_subscription(*subscription, directory);
            if (!polled.ok()) error = polled.error();
            return error.has_value() || subscription->ready();
        }));
        if (refused) {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(*error, core::invalid_data("public coordinator advertised a private endpoint"));
            // A refused frame leaves no entry behind in the caller's map.
            EXPECT_TRUE(directory.empty());
        } else {
            ASSERT_FALSE(error.has_value()) << error->text();
            EXPECT_EQ(directory.size(), 1u);
        }
    }
}

TEST_F(CoordinatorNamespaceChild, DISABLED_RelaysNamedByAPublicCoordinatorAreNotPrivate) {
    for (const auto& [at, private_coordinator] : {std::pair{kPublic, false}, std::pair{kPrivate, true}}) {
        test::TestCoordinator coordinator(0xC0, at);
        coordinator.relays = {{"relay.example", key_hex(0x61)}};
        os::ManualClock clock;
        Bytes32 server{};
        server.fill(3);
        auto request = start_relay_catalogue(coordinator.endpoint(), server, test::seeded_identity(0x22), clock);
        ASSERT_TRUE(request.ok());
        std::optional<RelayCandidate> candidate;
        ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
            auto polled = poll_relay_catalogue(*request);
            EXPECT_TRUE(polled.ok());
            if (polled.ok() && *polled) candidate = **polled;
            return candidate.has_value() || !polled.ok();
        }));
        ASSERT_TRUE(candidate.has_value());
        EXPECT_EQ(candidate->private_coordinator, private_coordinator);
    }
}

TEST_F(CoordinatorNamespaceChild, DISABLED_APublicCoordinatorMayNotNameAPrivatePath) {
    struct Row {
        transport::SocketAddress coordinator;
        transport::SocketAddress path;
        bool accepted;
    };
    // Of the four pairings only a public coordinator naming a private path is refused. A private
    // one may name either kind, and a public path is fine from both.
    for (const Row& row : {Row{kPublic, socket("10.0.0.5:27777"), false},
                           Row{kPrivate, socket("10.0.0.5:27777"), true},
                           Row{kPrivate, socket("5.6.7.8:27777"), true},
                           Row{kPublic, socket("5.6.7.8:27777"), true}}) {
        test::TestCoordinator coordinator(0xC0, row.coordinator);
        const auto server_key = *transport::IdentityKey::from_hex(key_hex(0x51));
        // No server is started at this address. The rendezvous only has to return it as the peer,
        // and the test attempts no handshake with it.
        coordinator.servers[server_key.bytes()] = row.path;
        os::ManualClock clock;
        auto r = start_rendezvous(coordinator.endpoint(), transport::IpAddress::Family::V4, server_key,
                                  test::seeded_identity(0x22), GamePathKind::Punch, clock);
        ASSERT_TRUE(r.ok());
        std::optional<core::Result<StartedGamePath>> out;
        ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
            auto polled = rendezvous_game_path(*r);
            if (!polled.ok()) {
                out.emplace(core::fail(polled.error()));
            } else if (*polled) {
                out.emplace(std::move(**polled));
            }
            // The manual clock stands still unless moved, so without this a message that is
            // repeated on a timer would go out only once.
            clock.advance(std::chrono::milliseconds(5));
            return out.has_value();
        }));
        if (row.accepted) {
            ASSERT_TRUE(out->ok()) << out->error().text();
            EXPECT_EQ((*out)->peer, row.path);
        } else {
            ASSERT_FALSE(out->ok());
            EXPECT_EQ(out->error(), core::invalid_data("coordinator supplied an invalid game path"));
        }
    }
}

TEST_F(CoordinatorNamespaceChild, DISABLED_WithoutPrivateAddressesAPrivateRelayIsNeverDialled) {
    test::TestCoordinator relay(0xD1, kPrivate);
    for (const bool allow_private : {false, true}) {
        os::ManualClock clock;
        auto connection = CoordinatorConnection::create(relay.endpoint(), test::seeded_identity(0x22), clock);
        ASSERT_TRUE(connection.ok());
        connection->allow_private = allow_private;
        std::optional<core::Error> error;
        // The result is not asserted, because a run that times out fails one of the two checks
        // below in either round: without permission the error would be missing, with it the
        // connection would be.
        test::run_until(relay, clock, [&] {
            auto polled = poll_coordinator_connection(*connection);
            if (!polled.ok()) error = polled.error();
            return error.has_value() || connection->connected();
        });
        EXPECT_EQ(connection->connected(), allow_private);
        EXPECT_EQ(error.has_value(), !allow_private);
    }
    // The relay outlives both rounds, so this counts them together: one client from the permitted
    // round and none from the refused one.
    EXPECT_EQ(relay.connected_clients(), 1u);
}

}  // namespace
}  // namespace tovek::coordinator
