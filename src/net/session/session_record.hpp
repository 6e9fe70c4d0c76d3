#pragma once
// The fields of one client session. ClientSession owns one record; the
// session's operations (creation, tick, pump, poll, dispatch, views, leave)
// work on it. Later loading and play steps add their state here.

#include <array>
#include <chrono>
#include <deque>
#include <set>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/object_cache.hpp"
#include "map/map_document.hpp"
#include "net/entity_tracks.hpp"
#include "net/interpolation_players.hpp"
#include "net/material_accounting.hpp"
#include "net/navigation_tracker.hpp"
#include "net/objective_tracks.hpp"
#include "net/observer_track.hpp"
#include "net/replay_recorder.hpp"
#include "net/session/recent_round_trips.hpp"
#include "net/session/cell_membership.hpp"
#include "net/session/session_content.hpp"
#include "net/session/departure.hpp"
#include "net/session/disposal_queue.hpp"
#include "net/session/match_requests.hpp"
#include "net/session/environment.hpp"
#include "net/session/network_stats.hpp"
#include "net/session/outgoing.hpp"
#include "net/session/replay_playback_state.hpp"
#include "net/session/route_hints.hpp"
#include "net/session/server_clock.hpp"
#include "net/session/session_phase.hpp"
#include "net/session/session_seams.hpp"
#include "net/session/world_offer.hpp"
#include "protocol/frame_assembler.hpp"
#include "protocol/game_message.hpp"
#include "protocol/terrain_order.hpp"
#include "protocol/water_assembly.hpp"
#include "sim/player_body.hpp"
#include "sim/tick_input.hpp"
#include "transport/transport_socket.hpp"
#include "world/world.hpp"

namespace tovek::map {
struct MapDescription;
}

namespace tovek::net {

// The values of `SessionRecord::view` that name a viewed body.
inline constexpr std::uint8_t view_observing = 1;
inline constexpr std::uint8_t view_own = 2;

class ClientSession;
// Only the files that run a world load need its decoders and loaders.
struct WorldLoad;

inline constexpr std::size_t pending_input_capacity = 120;
inline constexpr std::uint64_t initial_frame_budget = 4'194'304;

struct PendingInput {
    sim::TickInput input;
    std::uint32_t sequence = 0;
    std::uint64_t tick = 0;
};

// The inputs sent and not yet acknowledged: a ring of 120, allocated once.
class PendingInputs {
public:
    PendingInputs() { entries_.resize(pending_input_capacity); }
    void push(const PendingInput& entry) noexcept;
    void clear() noexcept { count_ = 0; }
    std::size_t size() const noexcept { return count_; }
    // i = 0 is the oldest.
    const PendingInput& at(std::size_t i) const noexcept { return entries_[(head_ + i) % entries_.size()]; }
    const PendingInput* newest() const noexcept { return count_ == 0 ? nullptr : &at(count_ - 1); }

private:
    std::vector<PendingInput> entries_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// Replacement-path probing: no candidate means the current path is checked.
struct PathCheck {
    std::optional<transport::TransportSocket> candidate;
    os::MonotonicTime opened_at{};
    os::MonotonicTime next_probe_at{};
    std::uint64_t probe = 0;
};

struct StatusRequestInFlight {
    std::uint64_t nonce = 0;
    os::MonotonicTime sent_at{};
};

struct OwnPlayer {
    std::uint16_t spawn_counter = 0;
    std::uint8_t held_tool = 0;
    std::uint16_t reload_ticks = 0;
    bool alive = false;
};

// The validated map description the session holds, with its identity.
struct HeldDescription {
    std::shared_ptr<const map::MapDescription> description;
    Digest digest{};
    std::uint64_t length = 0;
};

struct CatchUp {
    std::uint64_t world_revision = 0;
    os::MonotonicTime started{};
    os::MonotonicTime progress_at{};
};

struct ChangeRecord {
    world::Cell3 cell{};
    std::uint32_t previous_value = 0;
    std::uint16_t previous_material = 0;
    std::uint32_t value = 0;
    std::uint16_t material = 0;
    bool collapsed = false;
    friend bool operator==(const ChangeRecord&, const ChangeRecord&) = default;
};

struct WaterCost {
    double estimate = 0.0;   // seconds per column
    double deviation = 0.0;  // mean absolute deviation, seconds
};

struct LastWaterUpdate {
    std::uint32_t generation = 0;
    std::uint32_t parts = 0;
    bool covered = false;
};

struct EditResultRecord {
    std::uint32_t id = 0;
    protocol::EditOutcome code{};
    std::uint64_t revision = 0;
};

struct ActionResultRecord {
    std::uint32_t id = 0;
    std::uint32_t seed = 0;
    std::uint8_t hits = 0;
    std::uint8_t outcome = 0;
};

// The latest lists of the last applied replicated state.
struct LatestLists {
    std::vector<protocol::ReplicatedPlayer> players;
    std::vector<sim::ThrownGrenade> grenades;
    std::vector<sim::PlacedEquipment> supplies;
    std::vector<sim::PlacedEquipment> recon_stations;
    std::vector<sim::PlacedEquipment> mines;
    std::vector<sim::EmplacementState> emplacements;
    std::vector<protocol::SmokeRecord> smoke;
    std::vector<protocol::WaterFlow> water_flows;
    std::vector<protocol::TornadoRecord> tornadoes;
    std::vector<sim::DebrisPiece> debris;
};

// Emptied as a whole, every store at once, when the session leaves a world.
struct EntityCollections {
    GrenadeTracks grenades;
    EquipmentTracks supplies;
    EquipmentTracks recon_stations;
    EquipmentTracks mines;
    EmplacementTracks emplacements;
    DebrisTracks debris;
};

struct WaterReportDue {
    bool current = false;
};

struct SessionRecord {
    // Made and destroyed where the load's definition is seen.
    SessionRecord();
    ~SessionRecord();

    SessionEnvironment env;

    // Phase, destination and identity.
    SessionPhase state = SessionPhase::Idle;
    transport::SocketAddress destination;
    std::optional<std::uint64_t> session;
    std::uint64_t client_nonce = 0;
    std::optional<Digest> verified_manifest;
    bool complete_content = true;
    bool native_presentation = false;
    std::optional<Digest> content_identity;
    bool content_installed = false;
    bool state_ready = false;
    bool interest_pending = false;
    std::array<std::uint64_t, 2> loading_allowance{};
    std::optional<std::uint64_t> allowance_cap;
    std::optional<assets::ObjectCache> content_cache;

    // Connection.
    std::optional<transport::TransportSocket> connection;
    // When set, messages go here instead of the connection (tests).
    std::unique_ptr<PacketSink> packet_sink;
    std::optional<Departure> departure;
    std::optional<std::string> end_reason;
    std::vector<std::uint8_t> packet_buffer;
    bool link_failed = false;
    std::optional<std::chrono::nanoseconds> round_trip;
    RecentRoundTrips recent_round_trips;  // the samples round_trip took, for waits a stall must not stretch
    os::MonotonicTime next_status_at{};
    bool join_announced = false;
    os::MonotonicTime last_received{};
    std::chrono::nanoseconds max_poll_gap{0};
    std::uint64_t receive_budget = 256;
    std::uint16_t capacity = 16;
    std::uint64_t terrain_window = 256;
    std::uint32_t transfer = 0;
    std::uint32_t epoch = 0;
    RouteHintCollector route_hints;
    std::optional<PathCheck> path_check;
    std::uint64_t path_generation = 0;
    std::optional<os::MonotonicTime> next_route_query_at;
    std::optional<StatusRequestInFlight> status_request;

    // Clock and ticks.
    os::MonotonicTime clock_now{};
    std::uint64_t tick = 0;
    std::chrono::nanoseconds work_budget = std::chrono::milliseconds(2);
    std::uint32_t input_sequence = 0;
    PendingInputs pending_inputs;

    // Replay.
    std::optional<ReplayRecorder> recorder;
    bool replay_playing = false;
    std::uint64_t record_depth = 0;
    PlaybackState playback;
    std::optional<NetworkStats> frozen_stats;

    // World and content.
    std::optional<world::World> world;
    MaterialAccountingPass material_accounting;
    std::optional<WorldCut> pending_world;
    std::unique_ptr<WorldLoad> world_load;
    std::optional<CatchUp> catch_up;
    std::optional<WorldOffer> state_offer;
    std::optional<HeldDescription> map_description;
    std::optional<Digest> installed_map_digest;
    std::shared_ptr<const map::MapDocument> map_document;
    std::optional<world::TerrainBox> interest;
    std::optional<world::TerrainBox> installed_interest;
    std::uint64_t world_generation = 0;
    protocol::TerrainOrder terrain_order;
    protocol::WaterAssembly water;
    std::optional<LastWaterUpdate> last_water_update;
    std::optional<WaterCost> water_cost;
    CellMembership cell_membership;
    std::vector<std::array<std::uint64_t, 3>> pending_terrain_changes;  // z, y, x relative
    std::set<std::pair<std::int64_t, std::int64_t>> changed_water_columns;
    std::deque<ChangeRecord> change_history;
    std::uint64_t change_history_capacity = 0;
    std::unique_ptr<ContentResolution> content_load;
    // The content providers of this session (none until a coordinator adds
    // them); made when the session is.
    std::optional<ProviderPool> content_providers;
    std::optional<SessionContent> content;
    std::unique_ptr<InstallableContent> presentation_content;
    std::array<std::uint64_t, 2> content_counts{};
    // Until content is installed: a capacity of 16 and no teams.
    std::array<std::uint64_t, 2> entity_limits{16, 32};
    std::unique_ptr<ClientModPolicy> client_mod_policy;
    std::unique_ptr<ClientModHost> mod_host;
    std::vector<std::string> mod_lines;
    // The client mods' panel lines after the last event.
    std::vector<ClientPanelLine> panel_lines;
    DisposalQueue disposal;

    // Replicated state and views.
    sim::PlayerBody body;
    // The spectated body the last viewed_body() call interpolated.
    sim::PlayerBody viewed_body;
    world::Position previous_eye;
    std::array<float, 3> camera_offset{};
    ServerClock snapshot_clock;
    // Each visible player's last few records, on the snapshot clock's scale.
    PlayerSamples player_history;
    // Whom the player sees through: nobody (0), an observed player
    // (`view_observing`) or its own body (`view_own`).
    std::uint8_t view = 0;
    std::uint8_t view_index = 0;
    std::optional<std::uint32_t> state_tick;
    std::uint64_t state_revision = 0;
    std::uint64_t world_revision = 0;
    OwnPlayer own_player;
    protocol::CombatState combat;
    // The held jetpack as the last replicated state confirmed it; `combat`
    // carries it on through the predicted steps.
    std::optional<sim::JetpackState> confirmed_jetpack;
    std::uint64_t own_player_tick = 0;
    std::uint64_t state_received_tick = 0;
    std::uint64_t next_fire_tick = 0;
    std::uint64_t build_ready_tick = 0;
    std::optional<protocol::WeatherState> weather;
    LatestLists latest;
    EntityCollections entities;
    std::optional<protocol::ObjectiveState> objective_state;
    std::optional<std::uint32_t> objective_sequence;
    NavigationView navigation;
    ObjectiveTracks objectives;
    ObserverTrack observer;
    protocol::FrameAssembler frames;
    StateDeliveryStats state_delivery;

    // Requests in flight.
    std::optional<protocol::GameMessage> pending_edit;
    std::optional<protocol::GameMessage> pending_action;
    std::optional<protocol::GameMessage> pending_client_input;
    std::uint64_t held_inputs = 0;
    std::uint64_t suppressed_inputs = 0;
    std::uint32_t next_edit_id = 1;
    std::uint32_t next_action_id = 1;
    std::uint32_t next_client_input_id = 1;
    std::optional<EditResultRecord> last_edit_result;
    std::optional<ActionResultRecord> last_action_result;
    std::optional<DeferredPlacement> deferred_placement;
    std::optional<PlacementPlan> placement_preview;
    std::optional<ExpectedAction> expected_action;
    std::optional<WaterReportDue> water_report;
    SocialSync social;
    std::array<std::uint32_t, 2> action_reference{};

};

// The installed world's memory footprint, 0 without one.
inline std::uint64_t world_footprint(const SessionRecord& r) noexcept { return r.world ? r.world->byte_size() : 0; }

}  // namespace tovek::net
