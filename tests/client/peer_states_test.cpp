#include "client/peer_states.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "defs/identifiers.hpp"
#include "defs/json/bounded_json.hpp"
#include "platform/wasm/support/wat.hpp"

namespace tovek::client {
namespace {

world::Position east_of_origin(double x) { return *world::Position{{0, 10, 0}, {}}.translate({x, 0.0, 0.0}); }

// One player's history: x 0 at snapshot count 10 and x 2 at count 12.
net::PlayerSlot two_samples(std::uint64_t player, float first_yaw, float last_yaw) {
    net::PlayerSlot slot;
    slot.used = true;
    slot.player = player;
    const std::array<std::uint64_t, 2> counts{10, 12};
    const std::array<double, 2> xs{0.0, 2.0};
    const std::array<float, 2> yaws{first_yaw, last_yaw};
    for (std::size_t k = 0; k < 2; ++k) {
        net::PlayerSample& s = slot.samples[k];
        s.present = true;
        s.count = counts[k];
        s.record.id = player;
        s.record.position = east_of_origin(xs[k]);
        s.record.yaw = yaws[k];
        s.record.alive = 1;
    }
    slot.count = 2;
    return slot;
}

std::optional<present::PlayerPose> keep(const present::PlayerPose& p) { return p; }

double east_offset(const present::PlayerPose& p) { return p.position.difference(east_of_origin(0.0))[0]; }

TEST(PeerStates, OthersAreInterpolatedAtTheRenderTimeAndTheLocalPlayerIsLeftOut) {
    net::PlayerSlot gone = two_samples(9, 0.0f, 0.0f);
    gone.samples[1].present = false;
    const std::vector<net::PlayerSlot> window{two_samples(7, 3.1f, -3.1f), two_samples(1, 0.0f, 0.0f), gone};
    const std::span<const net::PlayerSlot> slots(window);
    const PeerView live{true, true, 1};
    const auto states = interpolated_peer_states(slots, 11.0, live, keep);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].player, 7u);
    // Half way between x 0 and 2; yaw the short way across +-pi.
    EXPECT_NEAR(east_offset(states[0]), 1.0, 1e-6);
    EXPECT_NEAR(std::fabs(states[0].yaw), 3.14159f, 1e-3);
    // Past the newest sample: the newest.
    EXPECT_NEAR(east_offset(interpolated_peer_states(slots, 40.0, live, keep).at(0)), 2.0, 1e-6);
}

TEST(PeerStates, NothingIsListedBeforeTheFirstViewOrOutsidePlay) {
    const std::vector<net::PlayerSlot> window{two_samples(7, 0.0f, 0.0f)};
    const std::span<const net::PlayerSlot> slots(window);
    EXPECT_TRUE(interpolated_peer_states(slots, 10.0, {false, true, std::nullopt}, keep).empty());
    EXPECT_TRUE(interpolated_peer_states(slots, 10.0, {true, false, std::nullopt}, keep).empty());
    EXPECT_EQ(interpolated_peer_states(slots, 10.0, {true, true, std::nullopt}, keep).size(), 1u);
    // A declined conversion is skipped.
    const auto decline = [](const present::PlayerPose&) -> std::optional<int> { return std::nullopt; };
    EXPECT_TRUE(interpolated_peer_states(slots, 10.0, {true, true, std::nullopt}, decline).empty());
}

TEST(PeerStates, ReadyPlayersAreCountedPerTeam) {
    const std::vector<RosterEntry> roster{{0, true}, {0, false}, {2, true}, {std::nullopt, true}, {2, true}};
    EXPECT_EQ(ready_players_per_team(roster, 0, 3), (std::vector<std::uint64_t>{1, 0, 2}));
    EXPECT_TRUE(ready_players_per_team(roster, 0, 0).empty());
}

// A module built by wat2wasm with a "tovek.client/2" declaration appended
// as a custom section.
std::vector<std::uint8_t> client_mod(const std::string& declaration);

// A module declaring itself as `id` with the contract example.hud/1.
std::vector<std::uint8_t> declared_mod(const std::string& id) {
    defs::ClientMetadata m;
    m.info.name = "radar";
    m.info.title = "Radar";
    m.abi = 1;
    m.id = id;
    m.label = "Radar";
    m.contract = "example.hud/1";
    m.presentation = "tovek.game.presentation/73";
    m.memory_pages = 1;
    return client_mod(defs::client_metadata_json_text(m));
}

std::vector<std::uint8_t> client_mod(const std::string& declaration) {
    auto bytes = wasm::test::wat(R"((module (func (export "tovek_client_event"))))");
    EXPECT_TRUE(bytes.has_value());
    std::vector<std::uint8_t> payload;
    const std::string name = "tovek.client/2";
    payload.push_back(static_cast<std::uint8_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    payload.insert(payload.end(), declaration.begin(), declaration.end());
    std::vector<std::uint8_t> module = *bytes;
    module.push_back(0);
    for (std::size_t n = payload.size();; n >>= 7) {  // LEB128 size
        module.push_back(static_cast<std::uint8_t>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
        if (n < 0x80) break;
    }
    module.insert(module.end(), payload.begin(), payload.end());
    return module;
}

struct ModFiles {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tovek-mods-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ModFiles() { std::filesystem::create_directories(dir); }
    ~ModFiles() { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
};

settings::Grant grant_for(const std::vector<std::uint8_t>& module, std::optional<std::string> local) {
    settings::Grant g;
    g.id = "example.radar/1";
    g.contract = "example.hud/1";
    g.hash = defs::sha256_identity(std::span<const std::uint8_t>(module));
    g.local = std::move(local);
    return g;
}

TEST(ApprovedLocalMods, EachLocalGrantIsVerifiedAgainstItsApproval) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wat2wasm is not installed";
    ModFiles files;
    const auto good = declared_mod("example.radar/1");
    const auto other_id = declared_mod("example.other/1");

    std::vector<settings::Grant> grants;
    grants.push_back(grant_for(good, files.write("good.wasm", good)));
    grants.push_back(grant_for(good, std::nullopt));  // no local file: skipped
    // Edited after approval: the bytes no longer hash to the approval.
    grants.push_back(grant_for(good, files.write("edited.wasm", other_id)));
    // The approved bytes, but their declaration names another id.
    settings::Grant renamed = grant_for(other_id, files.write("renamed.wasm", other_id));
    grants.push_back(renamed);
    grants.push_back(grant_for(good, (files.dir / "missing.wasm").string()));

    ApprovedLocalMods walk(grants);
    auto first = walk.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->hash, grants[0].hash);
    ASSERT_TRUE(std::holds_alternative<ApprovedMod>(first->result));
    EXPECT_EQ(std::get<ApprovedMod>(first->result).declaration.id, "example.radar/1");
    EXPECT_EQ(std::get<ApprovedMod>(first->result).content, good);

    auto edited = walk.next();
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->hash, grants[2].hash);
    EXPECT_EQ(std::get<std::string>(edited->result), "File no longer matches its approved SHA-256.");

    auto renamed_item = walk.next();
    ASSERT_TRUE(renamed_item.has_value());
    EXPECT_EQ(std::get<std::string>(renamed_item->result), "File identity does not match its approval.");

    auto missing = walk.next();
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(std::get<std::string>(missing->result).empty());
    EXPECT_FALSE(walk.next().has_value());
}

TEST(ApprovedLocalMods, ADirectoryIsNotAModFile) {
    ModFiles files;
    settings::Grant g;
    g.local = files.dir.string();
    ApprovedLocalMods walk(std::span<const settings::Grant>(&g, 1));
    EXPECT_EQ(std::get<std::string>(walk.next()->result), "local client provider is not a file");
}

}  // namespace
}  // namespace tovek::client
