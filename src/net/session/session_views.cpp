// What a frame reads of the session between two ticks: whose eyes the
// player looks through, that player's body, team and held tool, the
// movement in force, the weapon definitions, and the weather and tornadoes
// at the frame's moment. The viewed player is the own player while the
// server says the player plays (view 2) and the spectated player while it
// says the player observes one (view 1). No view changes the session.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/assert.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "sim/tornado_sample.hpp"
#include "sim/weather_sample.hpp"

namespace tovek::net {

namespace {

// Being the observer counts only while playing; in another phase the views that ask this fall back
// to the own player even when view is still 1.
bool spectating(const SessionRecord& r) noexcept { return r.state == SessionPhase::Playing && r.view == 1; }

// The latest observer sample, when there is one with a player in it.
const protocol::ObservedPlayer* latest_sample(const SessionRecord& r) noexcept {
    // Looks at the newest entry alone: when that one holds no player the answer is null, even if
    // older entries have one. The pointer leads into the observer history, so use it before the
    // history changes.
    const std::size_t n = r.observer.size();
    if (n == 0) return nullptr;
    const auto& state = r.observer.sample(n - 1).state;
    return state ? &*state : nullptr;
}

std::optional<protocol::ObservedPlayer> observed_at(const SessionRecord& r, double x) {
    // The test for NaN comes first because std::clamp hands a NaN through unchanged. Other values
    // are held to the tick: 1.7 reads as 1 and -0.2 as 0.
    const float fraction = std::isnan(x) ? 0.0f : static_cast<float>(std::clamp(x, 0.0, 1.0));
    return interpolate_observed_player(r.observer, r.tick, fraction);
}

// The content's movement, its walking, crouching and sprinting speeds
// scaled by the loadout's speed multiplier; none without a movement or with
// a loadout beyond the validated ones.
std::optional<defs::Movement> movement_for(const SessionRecord& r, std::optional<std::uint16_t> loadout) {
    if (!r.content) return std::nullopt;
    const auto* movement = r.content->nth<defs::MovementDef>(0);
    if (movement == nullptr) return std::nullopt;
    // A copy, so the scaling below never reaches the shared definition in the content.
    defs::Movement m = movement->motion;
    if (!loadout) return m;
    // The index must lie below the count: with three loadouts 0 to 2 pass and 3 gives no movement
    // at all, not the unscaled one.
    if (*loadout >= r.content->loadouts) return std::nullopt;
    const auto* def = r.content->nth<defs::LoadoutDef>(*loadout);
    if (def == nullptr) return std::nullopt;
    // A multiplier of 1.5 turns a walking speed of 4 into 6. Only the three speeds are scaled; the
    // other values of the movement stay as the content defines them.
    m.walk_speed *= def->speed_multiplier;
    m.crouch_speed *= def->speed_multiplier;
    m.sprint_speed *= def->speed_multiplier;
    return m;
}

std::optional<std::uint16_t> own_loadout(const SessionRecord& r) noexcept {
    if (!r.combat.loadout) return std::nullopt;
    return r.combat.loadout->index;
}

}  // namespace

// Interpolates towards the present eye instead of extrapolating past it: x = 0 gives the eye of
// the previous tick, x = 1 the current one, x = 0.25 a quarter of the way. An observer without a
// usable sample gets the own player's camera.
world::Position ClientSession::camera_position(double x) const {
    const auto& r = *r_;
    if (spectating(r)) {
        if (const auto observed = observed_at(r, x)) return sim::player_eye(observed->body);
    }
    const auto eye = sim::player_eye(r.body);
    const double t = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    const auto p = world::Position::lerp(r.previous_eye, eye, t);
    TOVEK_ASSERT(p.has_value(), "admitted camera position");
    // The offset is added after the interpolation and in full, whatever x is. It applies to the
    // own player's camera only; the observed eye above returns without it.
    const auto moved = p->translate(world::Vec3d{r.camera_offset[0], r.camera_offset[1], r.camera_offset[2]});
    TOVEK_ASSERT(moved.has_value(), "admitted camera position");
    return *moved;
}

// The eye at the newest known state, with neither interpolation nor camera offset; for a position
// that moves smoothly between ticks use camera_position.
world::Position ClientSession::viewed_eye() const {
    const auto& r = *r_;
    if (spectating(r)) {
        if (const auto* sample = latest_sample(r)) return sim::player_eye(sample->body);
    }
    return sim::player_eye(r.body);
}

const sim::PlayerBody& ClientSession::viewed_body() const {
    auto& r = *r_;
    if (spectating(r)) {
        if (const auto observed = observed_at(r, 1.0)) {
            // The interpolated body is a local value, so it is stored in the record to give the
            // returned reference something that outlives the call. The next call while observing
            // overwrites it; copy the body if two of them are to be compared.
            r.viewed_body = observed->body;
            return r.viewed_body;
        }
    }
    return r.body;
}

// Whether the viewed body stands in open space. With no body to judge the answer is true; with a
// body but no world to test it against, it is false. That is why the sample and the session are
// looked at before the world.
bool ClientSession::viewed_body_check() const {
    const auto& r = *r_;
    if (r.state != SessionPhase::Playing) return true;
    if (r.view == 1) {
        if (latest_sample(r) == nullptr) return true;
        if (!r.world) return false;
        const auto observed = observed_at(r, 1.0);
        // The newest sample can exist while the interpolation yields nothing; the own body is then
        // tested, the same one viewed_body returns in that case.
        return sim::body_inside_open_space(*r.world, observed ? observed->body : r.body);
    }
    if (r.view == 2) {
        if (!r.session) return true;
        if (!r.world) return false;
        return sim::body_inside_open_space(*r.world, r.body);
    }
    return true;
}

std::optional<std::uint64_t> ClientSession::viewed_player_session() const noexcept {
    const auto& r = *r_;
    if (r.state != SessionPhase::Playing) return std::nullopt;
    if (r.view == 1) {
        const auto* sample = latest_sample(r);
        return sample ? std::optional<std::uint64_t>(sample->id) : std::nullopt;
    }
    // May itself be empty, when the session has no id yet.
    if (r.view == 2) return r.session;
    return std::nullopt;
}

std::optional<std::uint8_t> ClientSession::viewed_team() const noexcept {
    const auto& r = *r_;
    if (r.state != SessionPhase::Playing) return std::nullopt;
    if (r.view == 1) {
        const auto* sample = latest_sample(r);
        return sample ? std::optional<std::uint8_t>(sample->team) : std::nullopt;
    }
    // Until the own player has spawned once the counter is 0 and no team is reported, so a
    // view_index from before the first spawn is not taken for a team.
    if (r.view == 2 && r.own_player.spawn_counter != 0) return r.view_index;
    return std::nullopt;
}

std::uint8_t ClientSession::viewed_weapon_index() const noexcept {
    const auto& r = *r_;
    if (spectating(r)) {
        // Without a sample the own held tool is answered, so the index is not proof that an
        // observed player was found.
        if (const auto* sample = latest_sample(r)) return sample->weapon;
    }
    return r.own_player.held_tool;
}

bool ClientSession::pose_value() const {
    const auto& r = *r_;
    // View 0 has neither an own nor an observed player to pose.
    if (r.state != SessionPhase::Playing || r.view == 0) return false;
    if (r.view == 1) {
        // The two flags the server sets while the observed player's tool is
        // drawn and ready.
        const auto* sample = latest_sample(r);
        return sample != nullptr && sample->flags[3] && sample->flags[4];
    }
    const defs::WeaponDef* held = weapon_def(r.own_player.held_tool);
    if (held == nullptr) return false;
    // A launcher counts whatever its magazine holds, so this must stay ahead of the magazine test
    // below.
    if (held->launcher) return true;
    // A projectile weapon with a surface charge counts only if its terrain_recovery_ticks is 0.
    // With a value of 20, say, it is not a projectile here and needs supply or recon to reach the
    // magazine test.
    const bool projectile = held->mechanism == defs::WeaponMechanism::Projectile &&
                            (!held->surface_charge || held->surface_charge->terrain_recovery_ticks == 0);
    if (projectile || held->supply || held->recon) {
        const std::size_t index = r.own_player.held_tool;
        // The bounds test comes first, since the held tool index may lie beyond the magazines;
        // such a tool answers false, as an empty magazine does.
        return index < r.combat.magazine.size() && r.combat.magazine[index] != 0;
    }
    return false;
}

std::optional<PlacementPreview> ClientSession::placement_preview() const noexcept {
    const auto& plan = r_->placement_preview;
    if (!plan) return std::nullopt;
    // The cells before the next index are placed already.
    const std::span<const world::Cell3> cells(plan->cells);
    // With 5 cells and a next index of 2 the last 3 are shown; an index of 7 is held to 5 and
    // gives an empty span instead of reaching past the end. The span refers to the plan's own
    // cells and is valid only as long as the plan keeps them.
    return PlacementPreview{cells.subspan(std::min<std::size_t>(cells.size(), plan->next_index)), plan->valid,
                            plan->dragging};
}

std::optional<protocol::ObservedPlayer> ClientSession::observed_sample(double x) const {
    const auto& r = *r_;
    if (!spectating(r)) return std::nullopt;
    return observed_at(r, x);
}

std::optional<protocol::ObservedPlayer> ClientSession::latest_observed_state() const {
    // Asks for neither phase nor view, unlike observed_sample: the newest state is returned as
    // received, also when the player is not observing now.
    const auto* sample = latest_sample(*r_);
    if (sample == nullptr) return std::nullopt;
    return *sample;
}

std::optional<defs::Movement> ClientSession::own_movement() const { return movement_for(*r_, own_loadout(*r_)); }

std::optional<defs::Movement> ClientSession::viewed_movement() const {
    const auto& r = *r_;
    if (spectating(r)) {
        const auto* sample = latest_sample(r);
        // A missing sample, or one without a loadout, leads to the content's unscaled movement;
        // the own loadout is not used in its place.
        return movement_for(r, sample != nullptr ? sample->loadout : std::nullopt);
    }
    return movement_for(r, own_loadout(r));
}

// Null without content, so callers test the result even for an index they know to be defined.
const defs::WeaponDef* ClientSession::weapon_def(std::size_t n) const noexcept {
    return r_->content ? r_->content->weapon(n) : nullptr;
}

double ClientSession::snapshot_render_time(double x) const noexcept {
    // The qualification is needed: inside the class the plain name finds this member and hides the
    // free function. The same holds for weather_tick below.
    return net::snapshot_render_time(r_->snapshot_clock, r_->tick, x);
}

SnapshotWindow ClientSession::snapshot_window(double x) const noexcept {
    // The histories are played back on their own store's clock, the one
    // their samples' counts are on.
    const PlayerSamples& players = r_->player_history;
    return SnapshotWindow{players.slots, players.clock.render_time(r_->tick, static_cast<float>(x))};
}

std::optional<std::uint32_t> ClientSession::weather_tick() const noexcept {
    return net::weather_tick(r_->snapshot_clock, r_->tick);
}

// The admitted interest is what the world was loaded for; it outlives the
// world when that is retired, and a newly admitted one waits for its world.
std::optional<world::TerrainBox> ClientSession::map_region() const noexcept {
    const auto& r = *r_;
    if (!r.world || !r.installed_interest) return std::nullopt;
    return *r.installed_interest;
}

std::optional<sim::WeatherSample> ClientSession::sample_weather(double x) const {
    const auto& r = *r_;
    // Two different weathers are needed: the content's definitions and the state held in the
    // record. The world supplies the bounds.
    if (!r.content || !r.content->weather || !r.weather || !r.world) return std::nullopt;
    const auto time = weather_time(r.snapshot_clock, r.tick, x);
    if (!time) return std::nullopt;
    return sim::sample_weather_state(*r.content->weather, *r.weather, time->tick, time->fraction, r.world->bounds);
}

std::vector<sim::TornadoSample> ClientSession::sample_tornadoes(double x) const {
    const auto& r = *r_;
    std::vector<sim::TornadoSample> out;
    // The state r.weather is not asked for here, unlike in sample_weather: a tornado is sampled
    // from its own record and the content's profiles.
    if (!r.content || !r.content->weather || !r.world) return out;
    const auto time = weather_time(r.snapshot_clock, r.tick, x);
    if (!time) return out;
    out.reserve(r.latest.tornadoes.size());
    for (const auto& record : r.latest.tornadoes) {
        // A record that yields no sample is left out, so the result can be shorter than the list
        // and its positions need not match the record indices.
        if (auto sample = sim::sample_tornado_by_profile(*r.content->weather, *r.world, time->tick, time->fraction,
                                                         record)) {
            out.push_back(*sample);
        }
    }
    return out;
}

// The same samples limited to the nearest ones, returned in list order and not by distance. With
// squared distances 9, 1, 4, 1, 16 and a limit of 2 the records 1 and 3 are sampled, in that
// order. A chosen record that yields no sample is not replaced by the next nearest.
std::vector<sim::TornadoSample> ClientSession::sample_tornadoes(double x, const world::Position& near,
                                                                std::size_t most) const {
    const auto& r = *r_;
    // Nothing has to be chosen when the whole list fits the limit, so the distances are not
    // computed.
    if (r.latest.tornadoes.size() <= most) return sample_tornadoes(x);
    std::vector<sim::TornadoSample> out;
    if (!r.content || !r.content->weather || !r.world) return out;
    const auto time = weather_time(r.snapshot_clock, r.tick, x);
    if (!time) return out;
    // Distance and list position alone, to pick the nearest in linear
    // time; the chosen track points are found again.
    struct Placed {
        double distance;
        std::size_t index;
    };
    const auto& records = r.latest.tornadoes;
    std::vector<Placed> placed;
    placed.reserve(records.size());
    const defs::IndexedWeather& weather = *r.content->weather;
    const auto point_of = [&](const sim::TornadoRecord& record) -> std::optional<sim::TornadoTrackPoint> {
        const defs::TornadoProfile* profile = weather.tornado(record.profile);
        // A record naming an unknown profile has no track point and never enters the choice.
        if (profile == nullptr) return std::nullopt;
        return sim::tornado_track_point(*profile, record, time->tick, time->fraction);
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto point = point_of(records[i]);
        if (!point) continue;
        const world::Vec3d d = point->position.difference(near);
        // Left squared, since the root would not change which is nearer.
        const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // A distance without a number sorts last.
        placed.push_back({std::isnan(squared) ? std::numeric_limits<double>::infinity() : squared, i});
    }
    if (placed.size() > most) {
        // The index breaks ties, so equally distant tornadoes are chosen the same way each time.
        // The comparison also needs distances free of NaN, which would break the strict ordering
        // the standard algorithms require.
        const auto nearer = [](const Placed& a, const Placed& b) {
            return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
        };
        // Only splits the nearest from the rest, without sorting either side. The size test above
        // keeps the middle iterator in front of the end; a limit of 0 is valid and leaves nothing.
        std::nth_element(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(most), placed.end(), nearer);
        placed.resize(most);
        // Restores list order, which the split has mixed up, so the result is ordered as in the
        // overload without a limit.
        std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.index < b.index; });
    }
    out.reserve(placed.size());
    for (const Placed& p : placed) {
        const sim::TornadoRecord& record = records[p.index];
        const auto point = point_of(record);
        if (!point) continue;
        // The profile can be dereferenced because point_of returned a point, which it does only
        // after finding that profile.
        if (auto sample = sim::sample_tornado_at(*weather.tornado(record.profile), record, *r.world, *point))
            out.push_back(*sample);
    }
    return out;
}

}  // namespace tovek::net
