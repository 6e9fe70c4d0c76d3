#include "net/loopback/server/match_bots.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

#include "protocol/view_angles.hpp"
#include "sim/player_body.hpp"

namespace tovek::test {

namespace {

constexpr std::uint8_t kRifle = 0;
constexpr std::uint8_t kGrenade = 5;
constexpr std::uint8_t kSmoke = 6;
// A player just spawned is left alone this long: it gets to look round
// before it is shot at.
constexpr std::uint32_t kSpawnProtection = 5 * 60;
// Shots go true less often the further the target: one in (distance /
// this)², but at least one in three.
constexpr double kAimRange = 1.2;
// A bot aiming at an enemy shoots every this many ticks (two shots a
// second).
constexpr std::uint32_t kShotEvery = 30;
// A bot shoots only at an enemy it has seen for this long without losing
// sight of it: a player coming round a corner gets a moment to act.
constexpr std::uint32_t kReaction = 45;
// A bot walks towards an enemy it sees only while it is farther than this,
// and backs away from one nearer than the other.
constexpr double kCloseIn = 12.0;
constexpr double kKeepAway = 6.0;
// Every this many ticks a walking bot checks whether it got anywhere.
constexpr std::uint32_t kStuckCheck = 20;
// A shot that goes wide aims this far beside and above the target's middle,
// clear of its body at any range.
constexpr double kWideAside = 1.2;
constexpr double kWideAbove = 1.5;
// No shot passes a player just spawned nearer than this to the line up its
// body, before its target or past it: farther than any of the body's hit
// boxes reach from it.
constexpr double kClearance = 1.2;
// Nor is a grenade thrown while one just spawned stands this near: a throw
// lands a few cells ahead and its blast reaches four more.
constexpr double kGrenadeClearance = 10.0;

float wrapped(float angle) {
    constexpr float pi = std::numbers::pi_v<float>;
    while (angle > pi) angle -= 2 * pi;
    while (angle < -pi) angle += 2 * pi;
    return angle;
}

// The next of a bot's own steady sequence of draws in [0, 1): the same
// match plays the same on any machine.
double draw(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
}

double length_of(const std::array<double, 3>& v) { return std::hypot(v[0], v[1], v[2]); }

// A player just spawned: where its feet stand and how tall it is.
struct Spared {
    world::Position feet;
    double height = 0.0;
};

// The least distance between the path of a shot, the half-line from the
// origin along the unit vector `u` (a shot that misses flies on), and the
// line up a body, from `b` (measured from the shot's origin) `height` up.
// The squared distance is a convex quadratic in the height up the body and
// the length along the path: its least lies where both derivatives vanish,
// or else on an edge of where the two may go (the feet, the top of the
// body, or the shot's origin).
double gap_to_body(const std::array<double, 3>& b, const std::array<double, 3>& u, double height) {
    const auto to_path = [&](double up) {
        const std::array<double, 3> q{b[0], b[1] + up, b[2]};
        const double along = std::max(0.0, q[0] * u[0] + q[1] * u[1] + q[2] * u[2]);
        return length_of({q[0] - along * u[0], q[1] - along * u[1], q[2] - along * u[2]});
    };
    double least = std::min(to_path(0.0), to_path(height));
    least = std::min(least, length_of({b[0], b[1] + std::clamp(-b[1], 0.0, height), b[2]}));
    const double across = 1.0 - u[1] * u[1];
    if (across > 1e-9) {
        const double along = (b[0] * u[0] + b[1] * u[1] + b[2] * u[2] - b[1] * u[1]) / across;
        const double up = along * u[1] - b[1];
        if (along >= 0.0 && up >= 0.0 && up <= height) {
            least = std::min(least, length_of({b[0] - along * u[0], b[1] + up - along * u[1], b[2] - along * u[2]}));
        }
    }
    return least;
}

// Whether a shot from `from` along the unit vector `u` passes the body of
// one of `spared` nearer than the clearance, before its target or past it.
bool passes_near(const world::Position& from, const std::array<double, 3>& u, const std::vector<Spared>& spared) {
    return std::any_of(spared.begin(), spared.end(), [&](const Spared& s) {
        return gap_to_body(s.feet.difference(from), u, s.height) < kClearance;
    });
}

// Whether nothing solid stands between the eye and a point `d` from it.
bool in_sight(const world::World& world, const world::Position& eye, const std::array<double, 3>& d) {
    const double length = length_of(d);
    if (length <= 0.0) return true;
    const std::array<float, 3> direction{static_cast<float>(d[0] / length), static_cast<float>(d[1] / length),
                                         static_cast<float>(d[2] / length)};
    const auto cast = world.cast_ray_hit(eye, direction, static_cast<float>(length));
    return cast.state != world::RayCast::kKnown || cast.hit.distance >= length;
}

// A shot's yaw and pitch along `d`, no steeper than a view may look: a
// state carrying a pitch beyond the protocol's limit cannot be encoded, so
// none would be sent while an enemy stands straight above or below.
std::pair<float, float> angles_of(const std::array<double, 3>& d) {
    return {static_cast<float>(std::atan2(d[0], d[2])),
            std::clamp(static_cast<float>(std::atan2(d[1], std::hypot(d[0], d[2]))), -protocol::PITCH_LIMIT,
                       protocol::PITCH_LIMIT)};
}

// The way a shot at these angles goes, as the match fires it.
std::array<double, 3> shot_direction(float yaw, float pitch) {
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

// The life a bot's request speaks for: its present one, none while it is
// not in the match.
auto life_of(const MatchPlay& match, std::uint64_t id) {
    const MatchPlayer* p = match.player(id);
    return p != nullptr ? p->combat.life : decltype(p->combat.life){0};
}

}  // namespace

MatchBots::MatchBots(std::size_t count, std::uint64_t first_id) {
    for (std::size_t i = 0; i < count; ++i) {
        Bot b;
        b.id = first_id + i;
        b.heading = static_cast<float>(i) * 1.3f;
        b.luck = 0x9E3779B97F4A7C15ull * (b.id + 1);
        bots_.push_back(b);
    }
}

void MatchBots::forward(const Bot& bot, std::vector<Delivery> from, std::vector<Delivery>& out) {
    for (auto& d : from) {
        // What is for the bot alone goes nowhere; what others hear goes on.
        if (d.to != bot.id) out.push_back(std::move(d));
    }
}

void MatchBots::request(MatchPlay& match, Bot& bot, const protocol::GameMessage& message, std::vector<Delivery>& out) {
    forward(bot, match.answer(bot.id, message), out);
}

void MatchBots::act(MatchPlay& match, Bot& bot, protocol::Action action, float yaw, float pitch,
                    std::vector<Delivery>& out) {
    protocol::ActionRequest a;
    a.request = ++bot.request;
    a.life = life_of(match, bot.id);
    a.action = action;
    a.yaw = yaw;
    a.pitch = pitch;
    request(match, bot, a, out);
}

void MatchBots::edit(MatchPlay& match, Bot& bot, const world::Cell3& cell, bool place, float yaw,
                     std::vector<Delivery>& out) {
    protocol::EditRequest e;
    e.request = ++bot.request;
    e.life = life_of(match, bot.id);
    e.place = place;
    e.cell = {cell[0], cell[1], cell[2]};
    e.yaw = yaw;
    request(match, bot, e, out);
}

std::vector<Delivery> MatchBots::step(MatchPlay& match) {
    std::vector<Delivery> out;
    ++tick_;
    if (!joined_) {
        joined_ = true;
        going_home_ = false;  // joining, they spawn there anyway
        for (std::size_t i = 0; i < bots_.size(); ++i) {
            Bot& bot = bots_[i];
            match.join(bot.id, sim::PlayerBody{});
            protocol::Social team;
            team.body = protocol::social::Request{++bot.social, 0,
                                                  protocol::social::SelectTeam{static_cast<std::uint8_t>(i % 2)}};
            request(match, bot, team, out);
            protocol::Social name;
            name.body = protocol::social::Request{++bot.social, 0, protocol::social::SetName{"Bot " + std::to_string(i + 1)}};
            request(match, bot, name, out);
            act(match, bot, protocol::action::ChooseWeapon{kRifle}, 0.0f, 0.0f, out);
        }
    }
    if (going_home_) {
        going_home_ = false;
        for (Bot& bot : bots_) act(match, bot, protocol::action::ChooseWeapon{kRifle}, 0.0f, 0.0f, out);
    }
    for (std::size_t i = 0; i < bots_.size(); ++i) {
        Bot& bot = bots_[i];
        const MatchPlayer* self = match.player(bot.id);
        if (self == nullptr || !alive(*self)) continue;
        // The nearest living enemy in sight is the one it aims at; with none
        // in sight it goes looking for the nearest. Enemies just spawned are
        // left alone, and a shot must not pass near them.
        const auto eye = sim::player_eye(self->body);
        std::optional<std::array<double, 3>> aim;
        std::optional<std::array<double, 3>> sought;
        std::uint64_t target = 0;
        double nearest = 0.0;
        std::vector<Spared> spared;
        for (const auto& [id, other] : match.players()) {
            if (!alive(other) || !other.teamed || other.combat.team == self->combat.team) continue;
            if (match.tick() - other.spawned_at < kSpawnProtection) {
                spared.push_back(Spared{other.body.position, sim::body_height(other.body.crouched)});
                continue;
            }
            const auto middle = other.body.position.translate({0.0, 1.0, 0.0});
            if (!middle) continue;
            const auto d = middle->difference(eye);
            const double length = length_of(d);
            if (!sought || length < length_of(*sought)) sought = d;
            // Told to open fire, it takes the nearest enemy wherever it is,
            // as the checks that need a player shot rely on.
            if ((!aim || length < nearest) && (aiming_true_ || in_sight(match.world(), eye, d))) {
                aim = d;
                target = id;
                nearest = length;
            }
        }
        // Seeing a new enemy, it takes a moment before it shoots.
        if (target != bot.target) {
            bot.target = target;
            bot.sighted_at = tick_;
        }
        if (aim) sought = aim;
        float yaw = wrapped(bot.heading);
        float pitch = 0.0f;
        if (sought) std::tie(yaw, pitch) = angles_of(*sought);
        // Walking in a circle, looking where it aims; it closes in on the
        // enemy it looks at only to a fair distance and backs away from a
        // nearer one, rather than walking into it.
        bot.heading = wrapped(bot.heading + 0.03f);
        sim::TickInput input;
        if (!standing_still_) {
            const double distance = sought ? length_of(*sought) : kCloseIn + 1.0;
            input.forward = distance > kCloseIn ? 1 : distance < kKeepAway ? -1 : 0;
            input.strafe = static_cast<std::int8_t>(std::sin(bot.heading - yaw) > 0 ? 1 : -1);
            // Stopped by a wall, a step or the side of the trench, it jumps;
            // in water it swims up, so that none stays stuck all match.
            const auto at = self->body.position.relative_to(world::Cell3{0, 0, 0});
            if (++bot.since_check == kStuckCheck) {
                bot.stuck = std::hypot(at[0] - bot.was[0], at[2] - bot.was[1]) < 0.5;
                bot.was = {at[0], at[2]};
                bot.since_check = 0;
            }
            input.jump = bot.stuck || match.world().water_depth_below(eye) > 0.0f;
        }
        input.yaw = yaw;
        input.pitch = pitch;
        input.reserved = {200, static_cast<std::uint8_t>(40 * i), 60};
        forward(bot, match.input(bot.id, input), out);
        match.set_ping(bot.id, 0);
        // Its shots and throws leave from the eye this step moved: their
        // clearance of those just spawned is measured from there, not from
        // where it looked out before the step.
        const auto from = sim::player_eye(self->body);

        if (holding_fire_) {
            // Its last block goes as it would a second later: a quiet moment
            // leaves no block of theirs in a scripted player's way.
            if (bot.built) {
                edit(match, bot, *bot.built, false, yaw, out);
                bot.built.reset();
            }
            continue;
        }
        const std::uint32_t phase = (tick_ + static_cast<std::uint32_t>(i) * 7) % 600;
        const auto& c = self->combat;
        const bool near_spared = std::any_of(spared.begin(), spared.end(), [&](const Spared& s) {
            return length_of(s.feet.difference(from)) < kGrenadeClearance;
        });
        if (i == 0 && phase % 180 == 0) {
            if (near_spared) continue;
            act(match, bot, protocol::action::SelectTool{kGrenade}, yaw, pitch, out);
            act(match, bot, protocol::action::Fire{}, yaw, 0.0f, out);
            act(match, bot, protocol::action::Reload{}, yaw, pitch, out);
            act(match, bot, protocol::action::SelectTool{kRifle}, yaw, pitch, out);
        } else if (i == 1 && phase == 300 && c.magazine.size() > kSmoke) {
            act(match, bot, protocol::action::SelectTool{kSmoke}, yaw, pitch, out);
            act(match, bot, protocol::action::Fire{}, yaw, 0.0f, out);
            act(match, bot, protocol::action::Reload{}, yaw, pitch, out);
            act(match, bot, protocol::action::SelectTool{kRifle}, yaw, pitch, out);
        } else if (i == 2 && phase % 60 == 30) {
            // A block built two cells ahead on the floor, taken away again a
            // second later.
            const auto ahead = self->body.position.translate({2.0 * std::sin(yaw), 0.5, 2.0 * std::cos(yaw)});
            if (ahead) {
                const bool place = !bot.built.has_value();
                const world::Cell3 cell = bot.built.value_or(ahead->cell);
                edit(match, bot, cell, place, yaw, out);
                bot.built = place ? std::optional<world::Cell3>(cell) : std::nullopt;
            }
        } else if (aim && phase % kShotEvery == 0 && (aiming_true_ || tick_ - bot.sighted_at >= kReaction)) {
            if (c.weapon < c.magazine.size() && c.magazine[c.weapon] == 0) {
                act(match, bot, protocol::action::Reload{}, yaw, pitch, out);
                continue;
            }
            // Most shots go wide, the more the further the target, so that a
            // player in sight is hurt now and then rather than cut down at
            // once. A wide shot aims beside and over the target, clear of
            // it (and over whoever stands behind it).
            const double spread = nearest / kAimRange;
            const auto every = static_cast<std::uint32_t>(std::max(3.0, std::ceil(spread * spread)));
            const bool wide = !aiming_true_ && draw(bot.luck) * every >= 1.0;
            auto ray = *aim;
            if (wide) {
                const double across = std::max(std::hypot(ray[0], ray[2]), 1e-6);
                ray = {ray[0] + kWideAside * ray[2] / across, ray[1] + kWideAbove, ray[2] - kWideAside * ray[0] / across};
            }
            const auto [shot_yaw, shot_pitch] = angles_of(ray);
            if (passes_near(from, shot_direction(shot_yaw, shot_pitch), spared)) continue;
            act(match, bot, protocol::action::Fire{}, shot_yaw, shot_pitch, out);
        }
    }
    return out;
}

}  // namespace tovek::test
