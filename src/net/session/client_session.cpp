/*
 * Runs a client session's life around one heap-held SessionRecord: joining, sending, reporting on
 * the link and loading, and tearing down. The join, offline and rejoin paths meet in one function
 * that builds the record and, when connecting, sends the first request through the same send path
 * as later messages. That path picks a sink and decides whether a link failure ends in an error or
 * just marks the link as stalled. Disconnecting freezes the statistics, hands the socket to a
 * departure and the world to the disposal queue, then resets the record so the views have nothing
 * stale to show.
 */
#include "net/session/client_session.hpp"

#include <algorithm>
#include <atomic>

#include "net/session/installable_content.hpp"
#include "net/session/join_options.hpp"
#include "net/session/outgoing.hpp"
#include "net/session/peer_match.hpp"
#include "net/session/session_record.hpp"
#include "net/session/world_load.hpp"
#include "platform/os/memory.hpp"
#include "protocol/codec.hpp"
#include "protocol/terrain_order.hpp"

namespace tovek::net {

namespace {

// Relaxed order is enough: the increment itself is atomic, and no other data is published through
// the counter.
std::atomic<std::uint64_t> nonce_counter{0};

// Adds a process-wide counter to the wall clock's count, so two sessions made at the same clock
// reading still differ: at reading 1000, counters 2 and 3 give 1002 and 1003. A clock set before
// 1970 contributes nothing, which avoids casting a negative count.
std::uint64_t make_client_nonce(const os::Clock& clock) {
    const std::uint64_t counter = nonce_counter.fetch_add(1, std::memory_order_relaxed);
    const auto since_1970 = clock.now_wall().time_since_epoch().count();
    if (since_1970 < 0) return counter;
    return counter + static_cast<std::uint64_t>(since_1970);
}

// Join stores this figure in both loading allowances and announces them to the server in the join
// request.
std::uint64_t half_of_least(const os::MemoryStatus& m) noexcept {
    return os::available_memory(m) / 2;
}

}  // namespace

// A full ring drops its oldest entry to take the new one. With four places, head 3 and count 4,
// head moves to 0, count falls to 3, and the entry goes to (0 + 3) % 4 = 3, the place just
// vacated.
void PendingInputs::push(const PendingInput& entry) noexcept {
    if (count_ == entries_.size()) {
        head_ = (head_ + 1) % entries_.size();
        --count_;
    }
    entries_[(head_ + count_) % entries_.size()] = entry;
    ++count_;
}

ClientSession::ClientSession(std::unique_ptr<SessionRecord> record) noexcept : r_(std::move(record)) {}
ClientSession::ClientSession(ClientSession&&) noexcept = default;

ClientSession& ClientSession::operator=(ClientSession&& other) noexcept {
    if (this != &other) {
        // The old record moves into a local whose destructor sends its Depart at the end of this
        // block, after r_ already holds the new record. Without the self check above, assigning a
        // session to itself would end it.
        ClientSession dropped(std::move(*this));
        r_ = std::move(other.r_);
    }
    return *this;
}

ClientSession::~ClientSession() {
    // A moved-from session has no record. A disconnected one has already dealt with its departure,
    // so Depart goes out just for a session still live, and its result is dropped because a
    // destructor cannot report it.
    if (!r_) return;
    if (r_->state != SessionPhase::Disconnected && r_->session) {
        (void)send_to_server(protocol::Depart{*r_->session});
    }
}

core::Result<ClientSession> ClientSession::join(JoinOptions options) { return join(std::move(options), {}); }

core::Result<ClientSession> ClientSession::offline() { return offline({}); }

core::Result<ClientSession> ClientSession::rejoin(const transport::SocketAddress& destination,
                                                  std::optional<assets::ObjectCache> content_cache,
                                                  transport::TransportSocket connection) {
    return rejoin(destination, std::move(content_cache), std::move(connection), {});
}

core::Result<ClientSession> ClientSession::play_replay(SharedRecording recording) {
    return play_replay(std::move(recording), {});
}

bool ClientSession::recording() const noexcept { return r_->recorder.has_value() && !r_->recorder->stopped(); }
std::optional<float> ClientSession::replay_tick_fraction() const {
    return replay_tick_fraction(r_->env.clock->now_monotonic());
}
const PlaybackState& ClientSession::playback() const noexcept { return r_->playback; }
const SocialSync& ClientSession::social() const noexcept { return r_->social; }
SessionPhase ClientSession::state() const noexcept { return r_->state; }
std::optional<std::uint64_t> ClientSession::session_id() const noexcept { return r_->session; }
// The player id is the session id, so both become empty together on disconnect.
std::optional<std::uint64_t> ClientSession::own_player_id() const noexcept { return r_->session; }
const transport::SocketAddress& ClientSession::destination() const noexcept { return r_->destination; }
std::uint64_t ClientSession::tick() const noexcept { return r_->tick; }
const std::optional<std::string>& ClientSession::end_reason() const noexcept { return r_->end_reason; }
std::optional<std::chrono::nanoseconds> ClientSession::round_trip() const noexcept { return r_->round_trip; }
void ClientSession::set_work_budget(std::chrono::nanoseconds budget) noexcept { r_->work_budget = budget; }
const std::vector<protocol::RouteHint>& ClientSession::route_hints() const noexcept {
    return r_->route_hints.hints();
}

core::Result<ClientSession> ClientSession::join(JoinOptions options, SessionEnvironment env) {
    std::optional<transport::TransportSocket> connection = std::move(options.connection);
    // A socket handed in by the caller is used as it is; one is opened here only when connecting
    // without one. An identity given in the options is kept, otherwise a fresh one is made from a
    // random seed.
    if (!connection && options.connect) {
        auto identity = options.identity;
        if (!identity) {
            crypto::Ed25519Seed seed;
            if (auto filled = env.random->fill(seed.span()); !filled.ok()) {
                // The source's failure goes on whole (its code too), as kind Other.
                core::Error failure = std::move(filled).error();
                if (failure.kind() != core::ErrorKind::Other) {
                    failure = failure.code() ? core::Error::with_code(core::ErrorKind::Other, *failure.code(),
                                                                      failure.message())
                                             : core::Error(core::ErrorKind::Other, failure.message());
                }
                return core::fail(std::move(failure));
            }
            auto built = transport::build_noise(seed, *env.random);
            // Wiped before the result is looked at, so the seed is cleared on the failure path
            // too.
            seed.wipe();
            if (!built.ok()) return core::fail(std::move(built).error());
            identity = std::move(*built);
        }
        auto opened = transport::TransportSocket::connect(options.destination, identity, options.pinned_key,
                                                          *env.clock, *env.random);
        if (!opened.ok()) return core::fail(std::move(opened).error());
        connection.emplace(std::move(*opened));
    }

    auto r = std::make_unique<SessionRecord>();
    const auto now = env.clock->now_monotonic();
    r->client_nonce = make_client_nonce(*env.clock);
    auto memory = env.memory();
    // A failed memory reading fails the whole join, since the allowances sent to the server depend
    // on it.
    if (!memory.ok()) return core::fail(std::move(memory).error());
    const std::uint64_t allowance = half_of_least(*memory);
    r->loading_allowance = {allowance, allowance};

    // The environment is moved away here, so the clock and memory readings must come earlier, and
    // later code has to go through r->env.
    r->env = std::move(env);
    r->content_providers.emplace(content_services(r->env), *r->env.random);
    r->destination = options.destination;
    r->verified_manifest = options.verified_manifest;
    r->content_cache = std::move(options.content_cache);
    r->connection = std::move(connection);
    r->next_status_at = now;
    r->clock_now = now;
    // Starting from the join time makes link_stalled and network_stats measure silence from here,
    // before any datagram has arrived.
    r->last_received = now;
    r->packet_buffer.reserve(protocol::DATAGRAM_LIMIT);
    r->body.steady_time = 60.0f;
    r->frames.set_first_limit(initial_frame_budget);
    r->frames.set_second_limit(initial_frame_budget);
    r->state = options.connect ? SessionPhase::Connecting : SessionPhase::Idle;

    ClientSession session(std::move(r));
    if (options.connect) {
        // No session id exists yet, so absorb_link_failure does not swallow a broken link: the
        // join fails, and the destructor of the unfinished session sends no Depart.
        TOVEK_TRY_STATUS(session.send_to_server(protocol::JoinRequest{
            session.r_->client_nonce, session.r_->loading_allowance[0], session.r_->loading_allowance[1], 0}));
    }
    return session;
}

core::Result<ClientSession> ClientSession::offline(SessionEnvironment env) {
    JoinOptions options;
    // The loopback address with port 0 only fills the destination field that join copies into the
    // record.
    options.destination = transport::SocketAddress{transport::IpAddress::v4(127, 0, 0, 1), 0};
    return join(std::move(options), std::move(env));
}

core::Result<ClientSession> ClientSession::rejoin(const transport::SocketAddress& destination,
                                                  std::optional<assets::ObjectCache> content_cache,
                                                  transport::TransportSocket connection, SessionEnvironment env) {
    // A socket without a known peer is refused like one connected elsewhere, because every message
    // of the session will go to this address.
    const auto peer = connection.peer_address();
    if (!peer || !same_destination(*peer, destination)) {
        return core::fail(core::invalid_input("game transport destination differs from join"));
    }
    JoinOptions options;
    // The peer's own form: a mapped destination names the same IPv4 server,
    // and the transport sends to the address it connected.
    options.destination = *peer;
    options.connect = true;
    // With the socket already present, join skips opening one and creating an identity.
    options.connection.emplace(std::move(connection));
    options.content_cache = std::move(content_cache);
    TOVEK_TRY(auto session, join(std::move(options), std::move(env)));
    session.r_->native_presentation = true;
    // Makes loading_progress report zero of zero, instead of catch-up or world counts, while no
    // content is loading and none is installed.
    session.r_->complete_content = true;
    return session;
}

// Passes unfinished disposal work from an old session to its successor. The order matters: the old
// session must be disconnected first, which retires its world and uses up the scratch, and the new
// one must not yet have a world or disposal work of its own.
void ClientSession::inherit_disposal_queue(ClientSession& previous) {
    TOVEK_ASSERT(!r_->world && !previous.r_->world, "assertion failed: self.world.is_none() && previous.world.is_none()");
    TOVEK_ASSERT(r_->disposal.untouched(), "new client only");
    TOVEK_ASSERT(!previous.r_->disposal.has_scratch(), "disconnect the previous client first");
    r_->disposal.take_over(previous.r_->disposal);
}

// Returns the refusal text, or nothing when the policy was taken. A refused policy leaves the
// earlier one in place, while a null policy skips validation and clears it.
std::optional<std::string> ClientSession::set_client_mod_policy(std::unique_ptr<ClientModPolicy> policy) {
    if (r_->session) return std::string("client mod policy changes require a new session");
    if (policy) {
        if (auto refused = policy->validate()) return refused;
    }
    r_->client_mod_policy = std::move(policy);
    return std::nullopt;
}

core::Status<> ClientSession::send_to_server(const protocol::GameMessage& message) {
    auto& r = *r_;
    if (r.replay_playing) {
        // Playback still encodes the message, so an oversized or invalid one fails as it would
        // live, but nothing is sent.
        if (!protocol::encode_within_limit(message, r.packet_buffer).ok()) {
            return core::fail(core::invalid_input("invalid offline outgoing packet"));
        }
        return core::ok_unit;
    }
    // A sink set in the record takes precedence over the session's own socket. The optional is
    // declared outside the branch because sink points into it until the send is done.
    PacketSink* sink = r.packet_sink.get();
    std::optional<SocketPacketSink> socket_sink;
    if (sink == nullptr) {
        if (!r.connection) return core::fail(core::Error(core::ErrorKind::NotConnected, "not connected to a server"));
        sink = &socket_sink.emplace(*r.connection);
    }
    return absorb_link_failure(send_message(*sink, r.destination, message, r.packet_buffer));
}

core::Status<> ClientSession::absorb_link_failure(core::Status<> result) {
    auto& r = *r_;
    if (result.ok()) return result;
    // An admitted session rides out a broken link: the link shows as
    // stalled until a datagram arrives again, and the watchdogs decide.
    if (r.session && loading_or_playing(r.state) && is_link_failure(result.error().kind())) {
        // Makes link_stalled answer true at once, without waiting for the silence threshold. Other
        // kinds of failure, and any failure before a session id is held, go back to the caller.
        r.link_failed = true;
        return core::ok_unit;
    }
    return result;
}

// Fills the slot only after the send succeeded, so an error leaves the earlier content untouched.
// A link failure that absorb_link_failure takes in counts as success here, and the slot is filled
// then too.
core::Status<> ClientSession::send_gated(protocol::GameMessage message, std::optional<protocol::GameMessage>& slot) {
    auto& r = *r_;
    if (!r.replay_playing && !r.connection && !r.packet_sink) {
        return core::fail(core::Error(core::ErrorKind::NotConnected, "not connected to a server"));
    }
    TOVEK_TRY_STATUS(send_to_server(message));
    slot = std::move(message);
    return core::ok_unit;
}

// Besides the budgets this changes the frame limit and resets navigation, so callers that must
// keep navigation state need apply_capacity_budgets alone.
void ClientSession::apply_capacity(std::uint16_t capacity) {
    auto& r = *r_;
    apply_capacity_budgets(capacity);
    r.frames.set_first_limit(protocol::frame_limit_for_capacity(capacity));
    r.navigation.reset(capacity);
}

void ClientSession::apply_capacity_budgets(std::uint16_t capacity) {
    auto& r = *r_;
    r.capacity = capacity;
    // Rounds up to groups of 16 with at least one: capacity 0 or 16 gives one group and a budget
    // of 256, capacity 17 gives two and 512.
    const std::uint64_t groups = std::max<std::uint64_t>(1, (std::uint64_t{capacity} + 15) / 16);
    r.receive_budget = 256 * groups;
    r.terrain_window = protocol::reorder_window(capacity);
}

std::optional<Departure> ClientSession::take_departure() {
    auto out = std::move(r_->departure);
    // A moved-from optional still counts as filled, so the reset is what makes a second call
    // return nothing.
    r_->departure.reset();
    return out;
}

std::optional<transport::SocketAddress> ClientSession::transport_route() const {
    if (!r_->connection) return std::nullopt;
    const auto peer = r_->connection->peer_address();
    if (!peer) return std::nullopt;
    return r_->connection->relay_of(*peer);
}

void ClientSession::run_world_disposal(std::chrono::nanoseconds budget) {
    auto& r = *r_;
    const os::Clock& clock = *r.env.clock;
    const auto start = clock.now_monotonic();
    r.disposal.run_for(budget, clock);
    // What the disposal left of the upkeep time goes to the installed
    // world's material accounting.
    if (!r.world) return;
    const auto resumed = clock.now_monotonic();
    const auto used = resumed - start;
    // Disposal comes first and may use everything: from a budget of 2 ms, a disposal that takes
    // 1.5 ms leaves 0.5 ms for the materials, and one that overruns leaves none.
    if (used >= budget) return;
    account_world_materials(r.material_accounting, *r.world, budget - used, resumed, clock, world::loading_ledger(),
                            r.loading_allowance[0]);
}

void ClientSession::disconnect_with_message(std::string reason) {
    auto& r = *r_;
    // A second call changes nothing, so the first reason and the first frozen statistics stand.
    if (r.state == SessionPhase::Disconnected) return;
    // Taken before anything is torn down, while the phase, session id and socket can still be
    // read. From here on network_stats returns this copy, and the log line below prints it.
    r.frozen_stats = network_stats();
    // While the session still plays, so that an active recording takes it.
    clear_placement_preview();
    r.path_check.reset();
    const auto now = r.env.clock->now_monotonic();
    if (r.session && r.connection) {
        // The socket moves into the departure instead of closing here, so take_departure can hand
        // it on. The result of the first attempt is ignored because the session ends either way.
        Departure departure(std::move(*r.connection), *r.session, now, *r.env.clock, *r.env.lines);
        r.connection.reset();
        (void)depart_session(departure, now);
        r.departure.reset();
        r.departure.emplace(std::move(departure));
    }
    // With the phase set and the session id cleared, the destructor will not send a second Depart.
    r.state = SessionPhase::Disconnected;
    r.session.reset();
    r.connection.reset();
    r.end_reason = reason;
    r.env.lines->write_line("disconnected: " + reason + "; connection=Some(" + format_network_stats(*r.frozen_stats) +
                            ")");

    r.pending_edit.reset();
    r.pending_action.reset();
    r.pending_client_input.reset();
    r.expected_action.reset();
    r.deferred_placement.reset();
    r.snapshot_clock.reset();
    r.player_history.clear();
    r.view = 0;
    r.view_index = 0;
    r.frames = protocol::FrameAssembler{};
    // A fresh assembler does not carry over the limits, so both return to the values join starts
    // with; this also undoes the limit set by apply_capacity.
    r.frames.set_first_limit(initial_frame_budget);
    r.frames.set_second_limit(initial_frame_budget);
    r.social.reset();
    r.own_player = OwnPlayer{};
    r.combat = protocol::CombatState{};
    r.confirmed_jetpack.reset();
    dispose_world_load();
    r.pending_world.reset();
    r.material_accounting.reset();
    if (r.world) {
        // The world is not destroyed on the spot but queued together with its scratch, so that
        // run_world_disposal can work it off within a time budget. The assertion holds the rule
        // that an installed world always has scratch set aside for it.
        auto scratch = r.disposal.take_scratch();
        TOVEK_ASSERT(scratch.has_value(), "installed world has disposal scratch");
        auto world = std::move(*r.world);
        r.world.reset();
        r.disposal.retire_world(std::move(world), std::move(*scratch));
    }
    r.content_load.reset();
    r.catch_up.reset();
    r.mod_host.reset();
    r.mod_lines.clear();
    r.panel_lines.clear();
    r.objective_state.reset();
    r.objective_sequence.reset();
    r.content_identity.reset();
    r.content_installed = false;
    r.state_ready = false;
    r.interest_pending = false;
    r.state_tick.reset();
    r.pending_inputs.clear();
    r.route_hints.close();
    r.next_route_query_at.reset();
    r.status_request.reset();
    // The link's measure ends with the link: a disconnected session shows no
    // latency.
    r.round_trip.reset();
    r.water_report.reset();
    // Nothing of the session's content or world stays behind to answer
    // the views.
    r.content.reset();
    r.presentation_content.reset();
    // The provider connections go; their statistics stay for the shell.
    if (r.content_providers) r.content_providers->reset();
    r.observer.reset();
    r.latest = LatestLists{};
    r.entities = EntityCollections{};
    r.weather.reset();
    r.map_description.reset();
    r.map_document.reset();
    r.installed_map_digest.reset();
    r.state_offer.reset();
    r.interest.reset();
    r.installed_interest.reset();
    r.terrain_order = protocol::TerrainOrder{};
    r.water.reset(0);
    r.last_water_update.reset();
    r.water_cost.reset();
    r.pending_terrain_changes.clear();
    r.cell_membership.clear();
    r.change_history.clear();
    r.changed_water_columns.clear();
    r.objectives.reset();
    // Reset with the last applied capacity, as r.capacity itself is not cleared here.
    r.navigation.reset(r.capacity);
    r.last_edit_result.reset();
    r.last_action_result.reset();
}

NetworkStats ClientSession::network_stats() const {
    const auto& r = *r_;
    if (r.frozen_stats) return *r.frozen_stats;
    NetworkStats s;
    s.status = r.state;
    s.recovering = link_stalled();
    s.session = r.session;
    // The later of the live clock and the record's own time is used, and a receipt stamped later
    // still counts as zero rather than a negative age.
    const auto now = std::max(r.env.clock->now_monotonic(), r.clock_now);
    s.received_ago = now > r.last_received ? now - r.last_received : std::chrono::nanoseconds{0};
    s.max_poll_gap = r.max_poll_gap;
    s.state_tick = r.state_tick;
    s.state_delivery = r.state_delivery;
    s.frames = assembly_stats(r.frames);
    if (r.connection) s.transport = r.connection->connection_stats(r.destination);
    return s;
}

bool ClientSession::link_stalled() const {
    using namespace std::chrono_literals;
    const auto& r = *r_;
    // Playback shows the link as it was when the input was recorded.
    if (r.replay_playing) return r.playback.recorded_recovering;
    const auto measured = r.round_trip.value_or(0ns) * 4;
    // Four round trips, held between 750 ms and 3 s: 100 ms gives 750 ms, 300 ms gives 1.2 s, 1 s
    // gives 3 s, and an unmeasured round trip gives the 750 ms floor.
    const auto threshold = std::clamp<std::chrono::nanoseconds>(measured, 750ms, 3s);
    // Without a session id, or outside loading and playing, silence does not count as a stall.
    if (!r.session || !loading_or_playing(r.state)) return false;
    if (r.link_failed) return true;
    const auto now = std::max(r.env.clock->now_monotonic(), r.clock_now);
    const auto silent = now > r.last_received ? now - r.last_received : 0ns;
    return silent >= threshold;
}

namespace {

std::uint64_t saturating_difference(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : 0; }

// The counts of a world-state load in its current step: bytes hashed while
// verifying, chunks while transferring, the loader's or decoder's own
// counts after that.
LoadingProgress world_state_progress(const WorldLoad& load) {
    // A running verification takes precedence over the phase. A phase whose loader or decoder does
    // not exist yet falls through to zero of zero.
    if (load.verification) return {load.verification->position(), load.verification->size()};
    switch (load.phase) {
        case LoadPhase::Transfer: return {load.received, chunk_count(load.offer.length)};
        case LoadPhase::LoadRegions:
            if (load.region_loader) {
                const auto p = load.region_loader->progress();
                return {p.done, p.total};
            }
            break;
        case LoadPhase::DecodeDescription:
            if (load.description_decoder) {
                const auto p = load.description_decoder->progress();
                return {p.done, p.total};
            }
            break;
    }
    return {0, 0};
}

}  // namespace

// Tries its sources in a fixed order: content being loaded, then catch-up, then a world-state
// load. Zero of zero stands for no measurable progress, so callers must not divide by the total
// unchecked.
LoadingProgress ClientSession::loading_progress() const {
    const auto& r = *r_;
    if (r.content_load) {
        const auto p = r.content_load->progress();
        if (!p.transferring) return {p.completed, p.total};
        // Until something has completed, a transfer reports nothing, even with parts in flight.
        if (p.completed == 0) return {0, 0};
        const auto l = p.in_flight_length;
        // Parts count 1024 bytes each, with a guard against overflow, and are capped at the length
        // in flight: 3 parts of a 2500-byte item make 3072, cut to 2500.
        const auto parts = std::min(l, p.in_flight_parts > UINT64_MAX / 1024 ? UINT64_MAX : p.in_flight_parts * 1024);
        // A provider's download fills the receipt only once it is whole:
        // until then its own count is what moves.
        const auto provided = r.content_providers ? r.content_providers->download_progress() : 0;
        // The three counts describe the same item, so the largest is taken instead of the sum.
        // With 10000 completed, 2048 from parts and 2300 from the provider, a 2500-byte item gives
        // 12300.
        const auto done = p.completed + std::min(l, std::max({parts, p.download_bytes, provided}));
        return {std::min(p.total, done), p.total};
    }
    if (r.complete_content && !r.content_installed) return {0, 0};
    // Catch-up counts the revisions applied since it began against the
    // newest the replicated state names.
    if (r.catch_up) {
        if (!r.state_tick) return {0, 0};
        const std::uint64_t done = saturating_difference(r.world_revision, r.catch_up->world_revision);
        // Started at revision 100, with the world at 130 and the state at 150, this reports 30 of
        // 50. If the world has passed the state, at 160, the total rises to match: 60 of 60.
        return {done, std::max(done, saturating_difference(r.state_revision, r.catch_up->world_revision))};
    }
    // A world load whose offer is not a state offer reports zero of zero.
    if (r.world_load && r.world_load->offer.is_state) return world_state_progress(*r.world_load);
    return {0, 0};
}

}  // namespace tovek::net
