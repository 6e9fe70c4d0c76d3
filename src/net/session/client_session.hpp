#pragma once
// The client's whole relationship with one game server. The application
// holds exactly one ClientSession for its whole life and replaces it whole
// (never resets it): an offline placeholder at start-up, a server session
// per join. Every tick drives it (tick_client); every frame reads it through
// its views; a leave goes through disconnect, which hands the world to the
// disposal queue the next session inherits.
//
// The session's fields live in its record (session_record.hpp), which only
// the files that read or stage them include: holding, moving and asking a
// session its views does not need the record's many message and state types.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/shared_bytes.hpp"
#include "core/result.hpp"
#include "net/replay_operation.hpp"
#include "net/session/digest.hpp"
#include "net/session/session_phase.hpp"
#include "platform/os/clock.hpp"
#include "protocol/action_messages.hpp"
#include "protocol/game_message.hpp"
#include "protocol/social_message.hpp"
#include "protocol/team_messages.hpp"
#include "world/position.hpp"

namespace tovek::assets {
class ObjectCache;
}  // namespace tovek::assets
namespace tovek::defs {
struct Movement;
struct WeaponDef;
enum class WeaponAction : std::uint8_t;
}  // namespace tovek::defs
namespace tovek::map {
struct TerrainRegions;
}  // namespace tovek::map
namespace tovek::protocol {
struct ObservedPlayer;
}  // namespace tovek::protocol
namespace tovek::sim {
struct Duration;
struct PlayerBody;
struct TickInput;
struct TornadoSample;
struct WeatherSample;
}  // namespace tovek::sim
namespace tovek::transport {
struct SocketAddress;
class TransportSocket;
}  // namespace tovek::transport
namespace tovek::world {
struct Position;
struct TerrainBox;
struct Voxel;
}  // namespace tovek::world

namespace tovek::net {

class ClientModPolicy;
class Departure;
struct InstallableContent;
struct JoinOptions;
struct NetworkStats;
struct PlaybackClock;
struct PlaybackState;
struct PlayerSampleRing;
struct ReplayRecording;
struct SessionEnvironment;
struct SessionRecord;
struct SocialSync;
struct WorldCut;
struct WorldOffer;
using SharedRecording = std::shared_ptr<const ReplayRecording>;

inline constexpr std::chrono::nanoseconds client_tick_duration{16'666'667};

// The visible players' histories (one slot per player, its samples oldest
// first, counted on the snapshot clock's scale) and the render time they are
// drawn at, in server ticks.
struct SnapshotWindow {
    std::span<const PlayerSampleRing> histories;
    double render_time = 0.0;
};

// The block placement preview as it is shown: the plan's cells still to be
// placed, whether the plan can be placed, and whether it is still dragged.
struct PlacementPreview {
    std::span<const world::Cell3> cells;
    bool valid = false;
    bool dragging = false;
};

struct LoadingProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    friend bool operator==(const LoadingProgress&, const LoadingProgress&) = default;
};

class ClientSession {
public:
    // A new session: with `connect`, towards the destination over the given
    // or a newly opened transport, Connecting, its first JoinRequest sent;
    // otherwise offline and Idle.
    // Without an environment: the real clock, memory query, random source
    // and line sink (join_options.hpp declares the options).
    static core::Result<ClientSession> join(JoinOptions options, SessionEnvironment env);
    static core::Result<ClientSession> join(JoinOptions options);
    // The offline placeholder towards 127.0.0.1:0. Fails only when the
    // memory query fails.
    static core::Result<ClientSession> offline(SessionEnvironment env);
    static core::Result<ClientSession> offline();
    // A server session over a connection the caller dialled; its peer must
    // be the destination (InvalidInput "game transport destination differs
    // from join").
    static core::Result<ClientSession> rejoin(const transport::SocketAddress& destination,
                                              std::optional<assets::ObjectCache> content_cache,
                                              transport::TransportSocket connection, SessionEnvironment env);
    static core::Result<ClientSession> rejoin(const transport::SocketAddress& destination,
                                              std::optional<assets::ObjectCache> content_cache,
                                              transport::TransportSocket connection);

    ClientSession(ClientSession&&) noexcept;
    ClientSession& operator=(ClientSession&&) noexcept;
    // An admitted session that was not disconnected sends one Depart.
    ~ClientSession();

    // Takes over the previous session's disposal work; this session must be
    // new and the previous one disconnected.
    void inherit_disposal_queue(ClientSession& previous);
    // Installs the client-mod policy of a session not admitted yet; the
    // refusal text otherwise.
    std::optional<std::string> set_client_mod_policy(std::unique_ptr<ClientModPolicy> policy);

    // One client tick of 16,666,667 ns at `now`: records the input, advances
    // the tick counter, pumps the network and polls the session. A replay
    // session instead applies the recorded operations that came due.
    core::Status<> tick_client(sim::TickInput& input, os::MonotonicTime now);

    // Recording and playback (replay_controls.cpp, replay_playback.cpp).
    // A replay session: offline, Connecting, fed from a complete recording.
    static core::Result<ClientSession> play_replay(SharedRecording recording, SessionEnvironment env);
    static core::Result<ClientSession> play_replay(SharedRecording recording);
    // Starts recording a server session that has not joined yet.
    core::Status<> start_recording();
    // The recording so far, up to its last complete point, ending it; none
    // when nothing is playable or nothing was recorded.
    std::optional<SharedRecording> stop_recording();
    bool recording() const noexcept;
    // "Recording stopped: …" once recording failed.
    std::optional<std::string> recording_stop_message() const;
    // Skips playback forward; true when a skip started.
    bool replay_skip(sim::Duration by);
    void set_replay_paused(bool paused);
    // Advances a paused playback by one recorded tick.
    void request_replay_step();
    // 0 half, 1 normal, 2 double speed.
    void set_replay_speed(std::uint8_t speed);
    // After the ticks a step could run: a playing clock more than a few
    // ticks past the next event not yet read waits at that event, so it never runs on
    // past what was played; the time it gave up is counted as `behind`.
    void hold_replay_clock(os::MonotonicTime now);
    // How far playback is between two replayed ticks, in [0, 1]; none
    // before the clock starts.
    std::optional<float> replay_tick_fraction(os::MonotonicTime now) const;
    std::optional<float> replay_tick_fraction() const;
    // The bookkeeping after each replayed tick.
    void note_replayed_tick(const sim::TickInput& input, os::MonotonicTime now);
    const PlaybackState& playback() const noexcept;
    // The pump on its own (also used by the tick).
    core::Status<> connect_session(os::MonotonicTime now);
    core::Status<> poll_session(sim::TickInput& input);
    // One decoded server message.
    core::Status<> handle_server_message(protocol::GameMessage message);
    // Sends one message to the server through the session's path.
    core::Status<> send_to_server(const protocol::GameMessage& message);
    // A connection-level failure while admitted and Loading or Playing
    // marks the link failed and counts as success; other results pass.
    core::Status<> absorb_link_failure(core::Status<> result);
    // The gate of requests that wait for an answer: sent as send_to_server
    // sends, then kept in its slot (also when a link failure was absorbed).
    core::Status<> send_gated(protocol::GameMessage message, std::optional<protocol::GameMessage>& slot);
    core::Status<> refresh_loading_allowance();
    // Sends the social resync when its flag is set (the flag is cleared).
    core::Status<> request_social_resync();

    // Ends the session with a reason; a second call does nothing.
    void disconnect_with_message(std::string reason);
    // Releases retired worlds for about `budget`, then offers the rest to
    // the installed world's accounting.
    void run_world_disposal(std::chrono::nanoseconds budget);
    // The departure in progress, for the shell to poll to its end.
    std::optional<Departure> take_departure();
    // Offers a freshly connected path to the same server: true when the
    // pump will probe it.
    core::Result<bool> offer_replacement_path(transport::TransportSocket connection);
    // The relay through which the server is reached, if any.
    std::optional<transport::SocketAddress> transport_route() const;
    // Sets the admitted capacity and the budgets that follow from it, as a
    // full description does: the navigation markers and the frame limit
    // start again for it.
    void apply_capacity(std::uint16_t capacity);
    // Only the capacity and the receive and reorder budgets, as a
    // description that changes only the interest does.
    void apply_capacity_budgets(std::uint16_t capacity);

    // One loading step: content, then the world's transfer, verification,
    // decoding and installation, within the work budget.
    core::Status<> load_world_snapshot();
    // Moves a Loading session to Playing once world, content and the first
    // state are in place.
    void enter_playing();
    // The application's acknowledgement that it prepared the presentation
    // of the installed content.
    core::Status<> confirm_content_installation(const Digest& identity);
    // Writes one authoritative voxel at a world-relative cell.
    core::Status<> apply_terrain_change(const std::array<std::uint64_t, 3>& cell, world::Voxel voxel, bool collapsed);
    // Applies the water snapshot the assembler completed, if any.
    core::Status<> apply_water_snapshot();
    // The shell's per-frame hand-off: the changed cells (absolute) and water
    // columns since the last call; the cell set starts over.
    std::vector<world::Cell3> take_terrain_changes();
    std::set<std::pair<std::int64_t, std::int64_t>> take_water_columns();
    void set_change_history_capacity(std::uint64_t capacity);

    // The player's match requests. Each is offered to the replay recorder
    // first; a request that its checks refuse sends nothing and reports
    // false without an error. Sending errors are returned.
    //
    // The reference pair the next request builds on: the last pending team
    // request, or the choice still awaiting confirmation.
    std::array<std::uint32_t, 2> action_reference() const;
    core::Result<bool> send_action(const protocol::Action& action, float yaw, float pitch);
    // Reports true when the switch is expected, also when the request must
    // wait for the pending one (the poll sends it then).
    core::Result<bool> select_tool(std::uint8_t slot);
    core::Result<bool> choose_weapon(std::uint8_t weapon);
    core::Result<bool> choose_loadout(std::uint16_t row, std::uint8_t weapon);
    core::Result<bool> request_fire(float yaw, float pitch);
    core::Result<bool> request_prime(float yaw, float pitch);
    core::Result<bool> request_reload();
    core::Result<bool> request_use(bool on_self, float yaw, float pitch);
    core::Result<bool> request_detonate();
    core::Result<bool> request_repair(float yaw, float pitch);
    // The pump as a recorded request, at the environment clock's time.
    core::Status<> pump_connection();
    // A declared point action; the refusal or sending error as its text.
    std::optional<std::string> request_point_action(std::uint8_t action, const protocol::SignalTarget& target);
    // Records the point action and sends it through the gate, kept as the
    // pending client input until the server acknowledges it.
    core::Status<> send_client_input(std::uint8_t action, const protocol::SignalTarget& target);

    core::Result<bool> request_block_edit(bool place, float yaw, float pitch);
    core::Result<bool> send_edit(bool place, const world::Cell3& cell, float yaw, float pitch);
    void request_place_line(float yaw, float pitch);
    void request_place_stencil(float yaw, float pitch);
    void clear_placement_preview();

    // Queues a social request: (queued, its sequence number).
    std::pair<bool, std::uint32_t> send_social(const protocol::social::RequestKind& request);
    bool send_chat(std::uint8_t channel, std::string_view text);
    bool set_player_name(std::string_view name);
    const SocialSync& social() const noexcept;
    // The presentation's hand-off of the social events in order.
    std::deque<protocol::social::EventKind> take_social_events();

    // Views: none fails, and none changes the session.
    SessionPhase state() const noexcept;
    std::optional<std::uint64_t> session_id() const noexcept;
    // The own player's id: players are known by their sessions, so it is
    // the session id the server admitted; none before admission.
    std::optional<std::uint64_t> own_player_id() const noexcept;
    const transport::SocketAddress& destination() const noexcept;
    std::uint64_t tick() const noexcept;
    const std::optional<std::string>& end_reason() const noexcept;
    std::optional<std::chrono::nanoseconds> round_trip() const noexcept;
    void set_work_budget(std::chrono::nanoseconds budget) noexcept;
    NetworkStats network_stats() const;
    bool link_stalled() const;
    LoadingProgress loading_progress() const;
    // None without a plan; valid until the plan next changes.
    std::optional<PlacementPreview> placement_preview() const noexcept;
    // The views of the viewed player: the own one while the server says the
    // player plays, the spectated one while it says the player observes one.
    world::Position camera_position(double x) const;
    world::Position viewed_eye() const;
    // Valid until the next call.
    const sim::PlayerBody& viewed_body() const;
    // Whether the viewed body is clear of unloaded terrain.
    bool viewed_body_check() const;
    std::optional<std::uint64_t> viewed_player_session() const noexcept;
    std::optional<std::uint8_t> viewed_team() const noexcept;
    std::uint8_t viewed_weapon_index() const noexcept;
    // Whether the viewed player's tool is drawn in hand.
    bool pose_value() const;
    std::optional<protocol::ObservedPlayer> observed_sample(double x) const;
    std::optional<protocol::ObservedPlayer> latest_observed_state() const;
    // The movement in force: the content's, scaled by the loadout's speed.
    std::optional<defs::Movement> own_movement() const;
    std::optional<defs::Movement> viewed_movement() const;
    // The n-th weapon definition of the installed content.
    const defs::WeaponDef* weapon_def(std::size_t n) const noexcept;
    double snapshot_render_time(double x) const noexcept;
    // The visible players' histories with the render time they are drawn at.
    SnapshotWindow snapshot_window(double x) const noexcept;
    std::optional<sim::WeatherSample> sample_weather(double x) const;
    std::vector<sim::TornadoSample> sample_tornadoes(double x) const;
    // The same for the `most` tornadoes whose track points lie nearest
    // `near` (ties to the earlier), still in list order: the ground under
    // each, what sampling costs, is looked up for those alone.
    std::vector<sim::TornadoSample> sample_tornadoes(double x, const world::Position& near, std::size_t most) const;
    std::optional<std::uint32_t> weather_tick() const noexcept;
    // The session's map region: the box of the world, in cells from its
    // lower corner (maximum exclusive), that the installed world was loaded
    // for and covers; none without an installed world.
    std::optional<world::TerrainBox> map_region() const noexcept;
    const std::vector<protocol::RouteHint>& route_hints() const noexcept;

    // The record, for the session's own steps and for tests that stage a
    // state (an admitted session, a world) directly.
    SessionRecord& record() noexcept { return *r_; }
    const SessionRecord& record() const noexcept { return *r_; }

private:
    friend struct SessionSteps;
    core::Status<> replay_tick(os::MonotonicTime now);
    core::Status<> replay_pump();
    core::Status<> replay_loop(PlaybackClock& clock, os::MonotonicTime now);
    // During playback: takes the input sequence the live loading step set
    // in the poll of the input just replayed, when it is next in the
    // recording.
    core::Status<> replay_input_sequence();
    // Whether a recorded operation may apply now: true, false (wait), or
    // the loading step's error.
    core::Result<bool> replay_ready(const ReplayOperation& op);
    core::Status<> apply_replayed(ReplayOperation op, os::MonotonicTime now);
    // A recorded player request, through the request operation that made it.
    core::Status<> replay_request(const ReplayOperation& op);
    void end_replay_bootstrap(PlaybackClock& clock, os::MonotonicTime now);
    core::Status<> handle_description(const protocol::SessionDescription& description);
    void apply_replicated_state(protocol::ReplicatedState state);
    core::Status<> handle_world_message(protocol::GameMessage message);
    void handle_terrain_change(const protocol::TerrainChange& message);
    void handle_water_update(const protocol::WaterUpdate& message);
    void handle_transfer_part(const protocol::WorldTransferPart& message);
    void handle_observer_view(const protocol::ObserverView& message);
    void handle_objective_state(protocol::ObjectiveState message);
    void handle_navigation_state(protocol::NavigationState message);
    WorldCut capture_world_cut() const;
    // Starts fetching an offered payload; the text that ends the session.
    std::optional<std::string> begin_world_transfer(const WorldOffer& offer);
    void dispose_world_load();
    core::Status<> content_step();
    core::Status<> install_content(InstallableContent resolved);
    core::Status<> idle_world_step();
    core::Status<> transfer_step();
    core::Status<> decode_step();
    core::Status<> complete_decode();
    // Starts decoding trusted bytes; the text that ends the session.
    std::optional<std::string> start_world_decode(assets::SharedBytes bytes);
    core::Status<> install_world(map::TerrainRegions regions);
    core::Status<> send_loading_allowance();
    core::Status<> send_keep_alive();
    core::Status<> send_client_status(const sim::TickInput& input, std::uint32_t view_tick);
    core::Status<> playing_step(const sim::TickInput& input);
    core::Status<> finish_poll(bool was_playing);
    void step_entities();
    // Match requests' own steps.
    core::Status<> handle_social_message(const protocol::Social& message);
    bool admit_social_event(protocol::social::EventKind event);
    core::Status<> send_social_requests();
    core::Status<> resend_expected_action();
    core::Status<> process_deferred_placement(float yaw, float pitch);
    core::Status<> advance_placement_plan(const sim::TickInput& input);
    core::Result<bool> send_place_edit(const world::Cell3& cell, float yaw, float pitch);
    bool begin_placement_plan(float yaw, float pitch, defs::WeaponAction action);
    core::Result<bool> send_choice(const protocol::Action& choice);
    bool exceeds_capacity(const protocol::GameMessage& message) const;

    explicit ClientSession(std::unique_ptr<SessionRecord> record) noexcept;
    std::unique_ptr<SessionRecord> r_;
};

}  // namespace tovek::net
