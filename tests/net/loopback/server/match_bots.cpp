#include "net/loopback/server/match_bots.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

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
constexpr double kAimRange = 1.5;


float wrapped(float angle) {
    constexpr float pi = std::numbers::pi_v<float>;
    while (angle > pi) angle -= 2 * pi;
    while (angle < -pi) angle += 2 * pi;
    return angle;
}

// Whether one of `spared` stands near the line along `aim`, before the
// target or behind it (a shot that misses flies on): a shot could meet it.
bool in_line(const std::array<double, 3>& aim, const std::vector<std::array<double, 3>>& spared) {
    const double length = std::hypot(aim[0], aim[1], aim[2]);
    for (const auto& d : spared) {
        const double along = (d[0] * aim[0] + d[1] * aim[1] + d[2] * aim[2]) / length;
        if (along <= 0.0) continue;
        const double off = std::sqrt(std::max(0.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along));
        if (off < 1.0 + 0.1 * along) return true;
    }
    return false;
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
        // The nearest living enemy, aimed at from the eye.
        const auto eye = sim::player_eye(self->body);
        std::optional<std::array<double, 3>> aim;
        double nearest = 0.0;
        // Enemies just spawned, which a shot must not pass near either.
        std::vector<std::array<double, 3>> spared;
        for (const auto& [id, other_player] : match.players()) {
            const MatchPlayer* other = &other_player;
            if (!alive(*other) || !other->teamed || other->combat.team == self->combat.team) continue;
            if (match.tick() - other->spawned_at < kSpawnProtection) {
                spared.push_back(other->body.position.translate({0.0, 1.0, 0.0})->difference(eye));
                continue;
            }
            const auto d = other->body.position.translate({0.0, 1.0, 0.0})->difference(eye);
            const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (!aim || length < nearest) {
                aim = d;
                nearest = length;
            }
        }
        float yaw = wrapped(bot.heading);
        float pitch = 0.0f;
        if (aim) {
            yaw = static_cast<float>(std::atan2((*aim)[0], (*aim)[2]));
            // No steeper than a view may look: a state carrying a pitch
            // beyond the protocol's limit cannot be encoded, so none would
            // be sent while an enemy stands straight above or below.
            pitch = std::clamp(static_cast<float>(std::atan2((*aim)[1], std::hypot((*aim)[0], (*aim)[2]))),
                               -protocol::PITCH_LIMIT, protocol::PITCH_LIMIT);
        }
        // Walking in a circle, looking where it aims.
        bot.heading = wrapped(bot.heading + 0.03f);
        sim::TickInput input;
        if (!standing_still_) {
            input.forward = 1;
            input.strafe = static_cast<std::int8_t>(std::sin(bot.heading - yaw) > 0 ? 1 : -1);
        }
        input.yaw = yaw;
        input.pitch = pitch;
        input.reserved = {200, static_cast<std::uint8_t>(40 * i), 60};
        forward(bot, match.input(bot.id, input), out);
        match.set_ping(bot.id, 0);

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
        if (i == 0 && phase % 180 == 0) {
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
        } else if (aim && phase % 15 == 0 && !in_line(*aim, spared)) {
            if (c.weapon < c.magazine.size() && c.magazine[c.weapon] == 0) {
                act(match, bot, protocol::action::Reload{}, yaw, pitch, out);
            } else {
                // Most shots go a little wide, the more the further the
                // target, so that a player in sight is hurt now and then
                // rather than cut down at once.
                const double spread = nearest / kAimRange;
                const auto every = static_cast<std::uint32_t>(std::max(3.0, std::ceil(spread * spread)));
                const bool wide = !aiming_true_ && (tick_ / 15 + static_cast<std::uint32_t>(i)) % every != 0;
                // A wide shot also goes high, over whoever stands behind.
                act(match, bot, protocol::action::Fire{}, wrapped(yaw + (wide ? 0.08f : 0.0f)),
                    std::min(pitch + (wide ? 0.1f : 0.0f), protocol::PITCH_LIMIT), out);
            }
        }
    }
    return out;
}

}  // namespace tovek::test
