/*
 * Turns what the session queued into what the player sees and hears: feed lines, notices, damage
 * indicators, lightning, bursts, sounds, camera kick and recoil. apply_presentation_events is the
 * way in; it empties the queues through FeedPort and hands each event to the handler for its type,
 * which reads FeedInputs and writes to FeedTargets or calls back into the port. Events carry a
 * server tick, and event_age turns it into seconds so that a late event gets a shortened, weakened
 * or omitted effect. A defined event with undeclared ids disconnects the session and drops the
 * events behind it. recover_bloom runs separately, and also gives the bloom table the size that
 * recoil relies on.
 */
#include "ui/events/presentation_events.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "core/numeric.hpp"
#include "sim/clock.hpp"
#include "world/voxel.hpp"

namespace tovek::ui::events {
namespace {

constexpr Rgba kNoticeLineColour{1.0f, 0.76f, 0.27f, 1.0f};
constexpr Rgba kSystemLineColour{0.8f, 0.8f, 0.8f, 1.0f};
constexpr Rgba kAllChatColour{0.95f, 0.95f, 0.95f, 1.0f};
constexpr Rgba kOtherChatColour{0.8f, 0.9f, 1.0f, 1.0f};
constexpr Rgba kGameLineColour{1.0f, 0.77f, 0.30f, 1.0f};
// Lowest value of each colour component of a chat line tinted by team, so a black team colour
// still gives a grey line.
constexpr float kTeamColourFloor = 0.35f;
constexpr float kTickSeconds = 0.016666668f;
constexpr float kFlashAgeLimit = 0.6f;
constexpr float kNoticeSeconds = 3.0f;
constexpr float kCombatSeconds = 7.0f;
constexpr float kKickLimit = 0.09f;
constexpr float kKickFloor = 1.1920929e-7f;
// In radians, about 88 degrees, so the view stops just short of vertical.
constexpr float kPitchLimit = 1.54f;
constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// Shared by notices, server text and game lines, which belong to no chat channel or team.
const ChannelKey kSystemTag{kScopeNotChat, 0, kChannelAll};

// Formats in two passes: the first writes nothing and returns the length, the second fills a
// string of that size. The arguments go through C varargs, so strings must be passed as c_str()
// and each type must match its specifier. A formatting error gives a negative length and so an
// empty string.
std::string format(const char* pattern, auto... args) {
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
    // The extra byte is the terminator, which lands on the null the string already keeps after its
    // last character.
    std::snprintf(out.data(), out.size() + 1, pattern, args...);
    return out;
}

// A duration after an age: none unless both are sensible and time remains.
std::optional<float> remaining_duration(float duration, float age) {
    // Written as !(duration > age) so that a NaN on either side also ends here. A duration of 3 s
    // at age 0.5 leaves 2.5 s; at age 3 nothing is left.
    if (!std::isfinite(duration) || duration <= 0.0f || !(duration > age) || !std::isfinite(age) || age < 0.0f) {
        return std::nullopt;
    }
    return duration - age;
}

// now + seconds, saturating: replay clocks come from files.
os::MonotonicTime later(os::MonotonicTime now, float seconds) {
    using D = os::MonotonicTime::duration;
    // Seconds times clock ticks per second, kept in double so that a huge value can be compared
    // before it is cast.
    const double ticks = static_cast<double>(seconds) * static_cast<double>(D::period::den) / D::period::num;
    const double room = static_cast<double>(os::MonotonicTime::max().time_since_epoch().count()) -
                        static_cast<double>(now.time_since_epoch().count());
    // Must come before the cast below, as converting a double that does not fit the integer type
    // is undefined. The negated test sends NaN to the maximum as well.
    if (!(ticks < room)) return os::MonotonicTime::max();
    return now + D(static_cast<D::rep>(ticks));
}

// Seconds since the event's tick, never negative. Without a server tick estimate every event
// counts as new.
float event_age(const FeedInputs& in, std::uint32_t tick) {
    if (!in.server_tick) return 0.0f;
    // The unsigned difference read as signed survives the counter wrapping: server tick 5 and
    // event tick 0xFFFFFFFE are 7 ticks apart. An event ahead of the estimate comes out negative
    // and is raised to 0 below.
    const auto d = static_cast<std::int32_t>(*in.server_tick - tick);
    return static_cast<float>(std::max<std::int32_t>(0, d)) * kTickSeconds;
}

// Compares the player id only, not the life counter, and is false for everyone while nobody is
// viewed.
bool is_subject(const FeedInputs& in, std::uint64_t id) {
    return in.viewed.subject && in.viewed.subject->player_id == id;
}

// Any declared loadout is enough. Otherwise there must be a selectable primary weapon, not a
// utility, whose mechanism the selection screen lists.
bool loadout_menu_offered(const present::PlayerPresentation& c) {
    if (!c.loadouts.empty()) return true;
    const auto& ui = c.ui.selection;
    return std::any_of(c.weapons.begin(), c.weapons.end(), [&](const defs::WeaponDef& w) {
        if (!w.loadout_selectable || w.mechanism == defs::WeaponMechanism::Utility ||
            w.loadout != defs::LoadoutSlot::Primary) {
            return false;
        }
        // No selection settings, or an empty list of choices, means no restriction by mechanism.
        if (!ui || ui->weapon_choices.empty()) return true;
        return std::find(ui->weapon_choices.begin(), ui->weapon_choices.end(), w.mechanism) !=
               ui->weapon_choices.end();
    });
}

void handle_replies(FeedPort& port, const FeedInputs& in, SelectionFields& s) {
    // Taken before the replay check, so replies that arrive during a replay are discarded and do
    // not wait for its end.
    const std::vector<SelectionReply> replies = port.take_selection_replies();
    // A replay has no requests of its own to answer: everything pending is forgotten, and the
    // acknowledgement is not looked at.
    if (in.replay_playing) {
        s.team_request_state = 2;
        s.weapon_request.reset();
        s.loadout_request.reset();
        s.team_choice_pending = false;
        return;
    }
    for (const SelectionReply& r : replies) {
        // Only the reply to the pending request counts. The state returns to 2 before the outcome
        // is handled, so a second reply with the same id is ignored.
        if (s.team_request_state == 2 || s.team_request_id != r.request) continue;
        // The flag has to be saved first, because the next line overwrites it and the accepted
        // case still needs it.
        const std::uint8_t flag = s.team_request_state;
        s.team_request_state = 2;
        switch (r.outcome) {
            case 1: s.status_text = "Please wait before selecting again."; break;
            case 2: s.status_text = "Selection is unavailable right now."; break;
            case 3: s.status_text = "The server denied this selection."; break;
            case 0:
                if (r.form == 2) {
                    s.team_chosen = true;
                    // With the flag set and a menu to offer, the choice stays pending until a
                    // loadout or weapon is acknowledged. In the other case it is cleared again
                    // below and play resumes at once.
                    s.team_choice_pending = flag == 1;
                    if (flag == 1 && in.content != nullptr && loadout_menu_offered(*in.content)) {
                        port.open_loadout_menu();
                    } else {
                        s.team_choice_pending = false;
                        port.resume_game();
                    }
                } else if (r.form == 3) {
                    s.team_choice_pending = false;
                    s.team_chosen = false;
                    port.resume_game();
                } else if (r.form == 5) {
                    // The choice starts over: it is pending again with no team chosen, and the
                    // Team screen comes back.
                    s.team_choice_pending = true;
                    s.team_chosen = false;
                    port.set_screen(Screen::Team);
                }
                break;
            default: break;
        }
    }
    const SelectionAck& ack = in.ack;
    // The acknowledgement is a value read on each call, not a queue. Clearing the matching request
    // below is what keeps the same acknowledgement from being applied twice.
    if (ack.result == 0xFF) return;
    if (s.loadout_request && s.loadout_request->first == ack.request) {
        // Copied out before the reset, which destroys the stored pair.
        const std::uint16_t loadout = s.loadout_request->second;
        s.loadout_request.reset();
        if (ack.result != 0) {
            s.status_text = "The server did not accept this loadout.";
        } else {
            s.current_loadout = loadout;
            s.team_choice_pending = false;
            port.resume_game();
        }
    }
    if (s.weapon_request && s.weapon_request->first == ack.request) {
        const std::uint8_t weapon = s.weapon_request->second;
        s.weapon_request.reset();
        if (ack.result != 0) {
            s.status_text = "The server did not accept this selection.";
        } else {
            // The weapon index is checked against the content first; without content, or out of
            // range, the weapon is treated as not throwable.
            const bool throwable = in.content != nullptr && weapon < in.content->weapons.size() &&
                                   in.content->weapons[weapon].loadout == defs::LoadoutSlot::Throwable;
            if (throwable) {
                // A throwable is remembered apart from the main weapon and leaves
                // team_choice_pending as it was, while a main weapon completes the choice.
                s.confirmed_grenade = weapon;
            } else {
                s.confirmed_weapon = weapon;
                s.team_choice_pending = false;
            }
            port.resume_game();
        }
    }
}

// Picks the event's sound from a flat table with weapons as rows and teams as columns. With a
// stride of 2, weapon 3 and team 1 read entry 3 * 2 + 1 = 7. A table that varies by something the
// event does not carry gives no sound, and one that does not vary stays at row or column 0.
std::optional<present::AudioId> table_sound(const present::PresentedEvent& e, std::optional<std::uint8_t> weapon,
                                            std::optional<std::uint8_t> team) {
    std::uint64_t row = 0, column = 0;
    if (e.per_weapon) {
        if (!weapon) return std::nullopt;
        row = *weapon;
    }
    if (e.per_team) {
        if (!team) return std::nullopt;
        column = *team;
    }
    const std::uint64_t index = row * e.stride + column;
    if (index >= e.sounds.size()) return std::nullopt;
    return e.sounds[index];
}

// The sounds of the events that sound on a chat line.
std::vector<present::AudioId> chat_cue_sounds(const FeedInputs& in) {
    if (in.content == nullptr) return {};
    return local_cue_sounds(in.content->events, defs::LocalCue::Chat, in.own_weapon, in.own_team);
}

void handle_chat(FeedPort& port, const FeedInputs& in, const FeedTargets& out, net::LineSink& log, const Chat& c,
                 bool suppressed, std::span<const present::AudioId> cues) {
    const present::PlayerPresentation* content = in.content;
    // The session's channels follow the two built-in ones, so channel 2 is channels[0]. Testing
    // for at least 2 first keeps the unsigned subtraction from wrapping. An unknown channel stays
    // null and is labelled CHAT.
    const defs::ChannelDef* channel =
        c.channel >= 2 && content != nullptr && c.channel - 2u < content->channels.size()
            ? &content->channels[c.channel - 2]
            : nullptr;
    std::string label;
    Rgba colour = kOtherChatColour;
    if (c.channel == 0) {
        label = "ALL";
        colour = kAllChatColour;
    } else if (c.channel == 1) {
        label = c.has_team ? "TEAM" : "SPECTATORS";
    } else {
        label = channel != nullptr ? channel->label : "CHAT";
    }
    // The sender's team colour replaces the default except on the ALL channel. With the floor,
    // team colour 0, 0, 128 becomes about 0.35, 0.35, 0.50.
    if (c.channel != 0 && c.has_team && content != nullptr && c.team < content->teams.size()) {
        const defs::Colour& t = content->teams[c.team].color;
        colour = {std::max(t[0] / 255.0f, kTeamColourFloor), std::max(t[1] / 255.0f, kTeamColourFloor),
                  std::max(t[2] / 255.0f, kTeamColourFloor), 1.0f};
    }
    std::string line = "[" + label + "] " + c.sender + ": " + c.text;
    if (in.diagnostics) log.write_line("feed_chat " + line);
    // Only lines limited to a team carry its number in the key. Others use team 0, so an open
    // channel has one key whichever team the sender is on.
    const bool scoped = c.has_team && (c.channel == 1 || (channel != nullptr && channel->team_only));
    const ChannelKey key{scoped ? kScopeTeam : kScopeOpen, scoped ? c.team : std::uint8_t{0}, c.channel};
    // The line is moved away here, so the sender's offsets below are worked out from the label and
    // the name.
    FeedMessage& m = out.messages.push_message(in.monotonic_now, std::move(line), colour, key);
    // The 3 counts the brackets and the space. In "[ALL] Bob: hi" the name starts at byte 6 and
    // ends before byte 9.
    m.sender = MessageSender{c.sender_id, label.size() + 3, label.size() + 3 + c.sender.size()};
    // The line is in the feed by now; suppression withholds only its sound.
    if (suppressed || content == nullptr || cues.empty()) return;
    port.play_interface_cues(cues);
}

void handle_damage(const FeedInputs& in, const FeedTargets& out, net::LineSink& log, const DamageFeedback& d) {
    // Indicators belong to one subject and one life, so a change of either clears them before this
    // hit is recorded.
    if (out.indicators.subject != in.viewed.subject) out.indicators.reset_subject(in.viewed.subject);
    const float age = event_age(in, d.tick);
    const DamageEvent event{d.direction, d.generation, static_cast<std::int8_t>(d.strength)};
    // A hit that the indicators turn down is not logged either.
    if (!out.indicators.record_hit(in.now, d.subject, event, age) || !in.diagnostics) return;
    const std::string direction =
        d.direction ? format("Some(DamageDirection { bearing: %u, wide: %s })", unsigned{d.direction->bearing},
                             d.direction->wide ? "true" : "false")
                    : "None";
    log.write_line(format("damage_feedback subject=%" PRIu64 " strength=%u direction=%s age_ms=%.0f", d.subject,
                          unsigned{d.strength}, direction.c_str(), static_cast<double>(age * 1000.0f)));
}

void handle_lightning(FeedPort& port, const FeedInputs& in, const FeedTargets& out, net::LineSink& log,
                      const Lightning& l) {
    if (!in.playing || !in.viewed.subject) return;
    const float age = event_age(in, l.tick);
    WeatherLightning& w = out.lightning;
    if (!w.present || !w.enabled || !w.thunder_bound) return;
    // Thunder is offered whatever the age, so a strike too old to flash can still be heard.
    port.offer_thunder(l.position, l.energy, age);
    if (in.diagnostics) {
        log.write_line(format("lightning_event tick=%u seed=%u position=%s energy=%.3f age=%.3f reduced=%s kind=%s",
                              l.tick, l.seed, world::to_string(l.position).c_str(), static_cast<double>(l.energy),
                              static_cast<double>(age), in.reduced_lightning_flashes ? "true" : "false",
                              l.kind == LightningKind::Ground ? "Ground" : "Cloud"));
    }
    const bool valid = l.energy > 0.0f && l.energy <= 1.0f && std::isfinite(age) && age >= 0.0f;
    if (!valid) return;
    // Counts each strike with valid energy, including those that do not replace the flash.
    ++w.strikes;
    // Signed difference, so the order holds across a tick wrap. A strike of the same tick as the
    // current flash, or an earlier one, does not replace it.
    const bool later_strike = !w.flash || static_cast<std::int32_t>(l.tick - w.flash->tick) > 0;
    if (age < kFlashAgeLimit && later_strike) w.flash = LightningFlash{l.position, l.tick, l.seed, l.energy, l.kind, age};
}

// Splits one shot's kick into a lasting part, added to the view angles, and a recovering part,
// kept as an offset. Needs w.handling to be set; handle_defined checks that before calling.
void apply_recoil(const FeedInputs& in, ViewEffects& v, net::LineSink& log, const defs::WeaponDef& w,
                  std::uint8_t weapon, float age) {
    const defs::Recoil& rc = w.handling->recoil;
    // The lower bound keeps the division by walk speed below from dividing by zero.
    const float reference = in.walk_speed ? std::max(*in.walk_speed, 0.01f) : 1.0f;
    // Blends from 1 at probe 0 to the weapon's rested_recoil at probe 1.
    const float rest = w.firearm ? 1.0f + in.view_aim_probe * (w.firearm->rested_recoil - 1.0f) : 1.0f;
    const float aim = std::clamp(in.aim_progress, 0.0f, 1.0f);
    // Counted before the draw, so the first shot uses number 1 and each shot gets its own
    // repeatable value.
    v.recoil_shots += 1;
    const float r = recoil_random(v.recoil_shots);
    // On the ground the scale grows with speed and stops at walking speed: a moving_scale of 1.5
    // at half that speed gives 1.25. In the air, speed plays no part.
    const float movement = in.grounded ? 1.0f + (rc.moving_scale - 1.0f) * std::min(1.0f, in.horizontal_speed / reference)
                                       : rc.airborne_scale;
    const float stance = in.crouched && in.grounded ? rc.crouched_scale : 1.0f;
    const float scale = (1.0f + (rc.aimed_scale - 1.0f) * aim) * stance * movement;
    // Only yaw is random and can go to either side; pitch takes its full value on each shot.
    const float kick_yaw = r * rc.yaw * rest * kDegrees * scale;
    const float kick_pitch = rc.pitch * rest * kDegrees * scale;
    // With retained at 0.25, a 4 degree kick puts 3 degrees into this offset and 1 degree into the
    // view further down.
    const float target_yaw = std::clamp(v.recoil_yaw + (1.0f - rc.retained) * kick_yaw, -0.15f, 0.15f);
    const float target_pitch = std::clamp(v.recoil_pitch + (1.0f - rc.retained) * kick_pitch, 0.0f, 0.25f);
    v.recoil_recovery_ms = rc.recovery_ms;
    // Halves for every recovery_ms of age, so a shot that arrives 100 ms late with a recovery of
    // 100 ms moves the offset only half way to its target. Zero recovery is handled apart to avoid
    // dividing by it.
    const float decay = rc.recovery_ms == 0 ? 1.0f : std::exp2(-1000.0f * age / static_cast<float>(rc.recovery_ms));
    v.recoil_yaw += (target_yaw - v.recoil_yaw) * decay;
    v.recoil_pitch += (target_pitch - v.recoil_pitch) * decay;
    // The table gets its size in recover_bloom; a weapon without an entry yet gains no bloom from
    // the shot.
    if (weapon < v.bloom.size()) {
        ViewEffects::Bloom& b = v.bloom[weapon];
        const float sum = b.amount + w.handling->bloom.per_shot;
        // The sum is capped at the maximum; a maximum that is no number leaves it uncapped.
        b.amount = std::isnan(std::min(sum, w.handling->bloom.maximum)) ? sum : std::min(sum, w.handling->bloom.maximum);
        // Each shot restarts the wait before recovery.
        b.delay = w.handling->bloom.delay_ticks;
    }
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    // Wraps the yaw into the half turn either side of 0. A yaw of 3.20 becomes 6.34 after adding
    // pi, 0.058 after fmod and -3.083 at the end. fmod keeps the sign of its input, hence the
    // correction for negatives.
    float yaw = std::fmod(v.view_yaw + rc.retained * kick_yaw + std::numbers::pi_v<float>, kTwoPi);
    if (yaw < 0.0f) yaw += kTwoPi;
    v.view_yaw = yaw - std::numbers::pi_v<float>;
    v.view_pitch = std::clamp(v.view_pitch + rc.retained * kick_pitch, -kPitchLimit, kPitchLimit);
    // View and offset are limited together: with the view at 1.50, at most 0.04 of offset remains.
    v.recoil_pitch = std::min(v.recoil_pitch, kPitchLimit - v.view_pitch);
    if (in.diagnostics) {
        log.write_line(format("recoil_event weapon=%u pitch=%.6f yaw=%.6f offset_pitch=%.6f offset_yaw=%.6f",
                              unsigned{in.viewed.weapon}, static_cast<double>(v.view_pitch),
                              static_cast<double>(v.view_yaw), static_cast<double>(v.recoil_pitch),
                              static_cast<double>(v.recoil_yaw)));
    }
}

// False when the event ended the session (the rest of the call is dropped).
bool handle_defined(FeedPort& port, const FeedInputs& in, const FeedTargets& out, net::LineSink& log,
                    const Defined& d) {
    const present::PlayerPresentation* content = in.content;
    // The event index comes from the server and is checked before it is used. Without content no
    // event is declared at all, so that ends the session too.
    if (content == nullptr || d.event >= content->events.size()) {
        port.disconnect("event references an undeclared presentation");
        return false;
    }
    // The later lookups of weapons and teams by these ids rely on this check and do not repeat it.
    if ((d.weapon && *d.weapon >= content->weapons.size()) || (d.team && *d.team >= content->teams.size())) {
        port.disconnect("event references an undeclared definition");
        return false;
    }
    const present::PresentedEvent& e = content->events[d.event];
    const defs::EventDef& def = e.def;
    const float age = event_age(in, d.tick);
    // At most one tick old. Bursts need this, while sounds, notices and kick allow for the age in
    // their own way.
    const bool fresh = age <= kTickSeconds;
    // Origin 0 is an event at a point: its bursts are shown whoever caused
    // it. The viewed player's own events move the view and carry the reload
    // whatever their anchor, and every fresh event's bursts at a muzzle or
    // grip follow the player who caused it, not the event's position: they
    // are requested whatever the anchor too.
    const bool local = d.origin == 0 && !in.advancing;
    const bool own = is_subject(in, d.actor);
    const float yaw = own ? in.aimed_view_yaw : port.player_yaw(d.actor).value_or(0.0f);

    // White unless a solid voxel lies just under the event; then its colour, unpacked from the low
    // byte up. A value of 0x204080 gives about 0.50, 0.25, 0.13.
    present::Vec3f ground{1.0f, 1.0f, 1.0f};
    if (in.world != nullptr) {
        if (const auto below = d.position.translate({0.0, -0.05, 0.0})) {
            const auto voxel = in.world->voxel_at(below->cell);
            if (voxel && voxel->solid()) {
                ground = {static_cast<float>(voxel->value & 0xFF) / 255.0f,
                          static_cast<float>((voxel->value >> 8) & 0xFF) / 255.0f,
                          static_cast<float>((voxel->value >> 16) & 0xFF) / 255.0f};
            }
        }
    }
    // The event's own bursts at its point, summed: its particles are told
    // from everything else the effects emit in the same moments.
    std::optional<BurstEmission> emission;
    if (fresh && local && in.viewer_eye) {
        const float c = std::cos(yaw), s = std::sin(yaw);
        // The event's three axes turned by yaw about the vertical. At a yaw of 90 degrees, an
        // offset of 1 along the third axis points along the first.
        const std::array<present::Vec3f, 3> frame{{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}}};
        for (std::size_t i = 0; i < def.particles.size(); ++i) {
            const defs::Burst& b = def.particles[i];
            // Preparation resolves one model per burst.
            if (b.anchor != defs::BurstAnchor::Event || i >= e.models.size()) continue;
            world::Vec3d turned{};
            // This i hides the outer one only inside the loop; the model below is still picked by
            // the burst's index.
            for (int i = 0; i < 3; ++i)
                turned[i] = frame[0][i] * b.offset[0] + frame[1][i] * b.offset[1] + frame[2][i] * b.offset[2];
            const auto at = d.position.translate(turned);
            if (!at) continue;
            const BurstEmission one = port.emit_burst(b, e.models[i], *at, frame, ground, *in.viewer_eye);
            if (!emission) {
                // The first report is kept whole. Later ones add only their counts, so allowed and
                // time_us describe the budget as the first burst met it.
                emission = one;
            } else {
                emission->emitted = core::saturating_add(emission->emitted, one.emitted);
                emission->dropped = core::saturating_add(emission->dropped, one.dropped);
            }
        }
    }
    const bool attached = std::any_of(def.particles.begin(), def.particles.end(),
                                      [](const defs::Burst& b) { return b.anchor != defs::BurstAnchor::Event; });
    if (fresh && !in.advancing && d.weapon && attached) port.queue_burst_event(d.event, d.actor, *d.weapon);

    const std::string team_label = d.team ? content->teams[*d.team].label : "-";
    const std::string weapon_label = d.weapon ? content->weapons[*d.weapon].label : "-";
    const std::string text = expand_event_text(def.text, d.actor_name, d.target_name, team_label, weapon_label, d.value);

    // Comes before the event's own sound, whose cue has the same owner, so the stop cannot reach
    // the new cue.
    if (def.local == defs::LocalCue::ReloadCancel) port.stop_cue(d.actor);

    const std::optional<present::AudioId> sound = table_sound(e, d.weapon, d.team);
    // A spatial sound needs a place, so an event with no position plays none. Nothing sounds while
    // advancing.
    if (!in.advancing && sound && !(d.origin == 2 && def.spatial)) {
        EventCue cue;
        cue.sound = *sound;
        cue.position_form = def.spatial ? (d.origin == 0 ? 1 : 2) : 0;
        cue.position = d.position;
        cue.reload = own && def.local == defs::LocalCue::Reload;
        cue.owner = d.actor;
        cue.non_positional = is_subject(in, d.actor) || is_subject(in, d.target);
        cue.start_offset = age;
        port.play_event_cue(cue);
        if (in.diagnostics) {
            const CueReport r = port.cue_report(cue);
            log.write_line(format("audio_event event=%s actor=%" PRIu64 " target=%" PRIu64
                                  " spatial=%s distance=%.4f gain=%.6f pan=%.6f obstruction=%.6f age_seconds=%.6f",
                                  def.id.c_str(), d.actor, d.target, def.spatial ? "true" : "false",
                                  static_cast<double>(r.distance), static_cast<double>(r.gain),
                                  static_cast<double>(r.pan), static_cast<double>(r.obstruction),
                                  static_cast<double>(age)));
        }
    }

    ViewEffects& v = out.view;
    if (own && !in.advancing) {
        // Firing ends the sprint blend even when the weapon is not the viewed one.
        if (def.local == defs::LocalCue::Fire) v.sprint_blend = 0.0f;
        const defs::WeaponDef* weapon = d.weapon ? &content->weapons[*d.weapon] : nullptr;
        if (weapon != nullptr && *d.weapon == in.viewed.weapon && def.local) {
            // While following another player, the fire and prime cues of a thrown projectile are
            // not passed on to the weapon; launchers and surface charges are.
            const bool thrown_start = in.viewed.following && weapon->mechanism == defs::WeaponMechanism::Projectile &&
                                      !weapon->launcher && !weapon->surface_charge &&
                                      (*def.local == defs::LocalCue::Fire || *def.local == defs::LocalCue::Prime);
            if (!thrown_start) port.apply_weapon_event(*d.weapon, *weapon, *def.local, age);
        }
        // Fades by 0.7 for each sixtieth of a second of age: a 1 degree kick two ticks late adds
        // 0.49 degrees. Kicks add up, but only to kKickLimit.
        const float k = def.camera_kick * kDegrees * std::pow(0.7f, age * 60.0f);
        if (k > kKickFloor) v.camera_kick = std::min(v.camera_kick + k, kKickLimit);
        if (def.local == defs::LocalCue::Fire && weapon != nullptr && *d.weapon == in.viewed.weapon &&
            !in.viewed.following && in.own_alive && weapon->handling) {
            apply_recoil(in, v, log, *weapon, *d.weapon, age);
        }
        // A flash of 500 ms seen 0.2 s late lasts 0.3 s more. With flash_ms at 0 there is none,
        // and an earlier deadline stays.
        if (const auto flash = remaining_duration(static_cast<float>(def.flash_ms) / 1000.0f, age)) {
            v.flash_deadline = later(in.now, *flash);
        }
    }

    bool noticed = false;
    if (def.notice) {
        switch (*def.notice) {
            case defs::Audience::All: noticed = true; break;
            case defs::Audience::Actor: noticed = is_subject(in, d.actor); break;
            case defs::Audience::Target: noticed = is_subject(in, d.target); break;
            // An event without a team reaches nobody through this audience.
            case defs::Audience::Team: noticed = d.team && *d.team == in.own_team; break;
        }
    }
    if (noticed && !text.empty()) {
        if (!in.advancing) {
            if (const auto shown = remaining_duration(kNoticeSeconds, age)) {
                v.notice_text = text;
                v.notice_deadline = later(in.now, *shown);
            }
        }
        // Set even while advancing, unlike the notice on screen.
        if (is_subject(in, d.target) && def.feed == defs::FeedKind::Combat) v.subject_combat_line = text;
    }
    // The feed does not depend on the notice's audience. Combat lines end on in.now and are
    // skipped once older than their display time; game lines are pushed whatever their age.
    if (def.feed == defs::FeedKind::Combat) {
        if (const auto shown = remaining_duration(kCombatSeconds, age)) {
            out.messages.push_combat_line(later(in.now, *shown), text);
        }
    } else if (def.feed == defs::FeedKind::Game) {
        out.messages.push_message(in.monotonic_now, text, kGameLineColour, kSystemTag);
    }
    if (in.diagnostics) {
        // Here sound tells whether the table had an entry, not whether it was played.
        log.write_line(format("mod_effect id=%s actor=%" PRIu64 " target=%" PRIu64 " weapon=%s sound=%s text=%s",
                              def.id.c_str(), d.actor, d.target, weapon_label.c_str(), sound ? "true" : "false",
                              text.c_str()));
        // A line of its own: the text above runs to the end of its line.
        if (emission) {
            log.write_line(format("event_particles id=%s emitted=%" PRIu64 " dropped=%" PRIu64 " allowed=%" PRIu64
                                  " time_us=%" PRIu64,
                                  def.id.c_str(), emission->emitted, emission->dropped, emission->allowed,
                                  emission->time_us));
        }
    }
    return true;
}

}  // namespace

float recoil_random(std::uint32_t shot) noexcept {
    // Mixes the shot number with wrapping 32-bit arithmetic, so the same shot gives the same value
    // everywhere.
    std::uint32_t h = shot * 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    // The mixed integer stays below 2^24, which a float holds exactly. Scaling by 2^-23 gives 0 up
    // to just under 2, and subtracting 1 centres it on 0.
    return static_cast<float>((h >> 8) ^ (h >> 23)) * 0x1p-23f - 1.0f;
}

std::vector<present::AudioId> local_cue_sounds(std::span<const present::PresentedEvent> events, defs::LocalCue cue,
                                               std::uint8_t own_weapon, std::uint8_t own_team) {
    std::vector<present::AudioId> out;
    for (const present::PresentedEvent& e : events) {
        if (e.def.local != cue) continue;
        const std::uint64_t row = e.per_weapon ? own_weapon : 0;
        const std::uint64_t column = e.per_team ? own_team : 0;
        const std::uint64_t index = row * e.stride + column;
        // An index past the table is skipped just like an empty entry.
        if (index < e.sounds.size() && e.sounds[index]) out.push_back(*e.sounds[index]);
    }
    return out;
}

std::string expand_event_text(std::string_view text, std::string_view actor, std::string_view target,
                              std::string_view team, std::string_view weapon, std::int32_t value) {
    // Needs a name of its own, because the table below holds only views and this text must outlive
    // them.
    const std::string number = std::to_string(value);
    const std::pair<std::string_view, std::string_view> names[] = {
        {"{actor}", actor}, {"{target}", target}, {"{team}", team}, {"{weapon}", weapon}, {"{value}", number}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == '{') {
            for (const auto& [key, name] : names) {
                // Near the end substr returns fewer characters and simply fails to match. A brace
                // that starts no known placeholder is copied as it is.
                if (text.substr(i, key.size()) == key) {
                    out += name;
                    i += key.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

void apply_presentation_events(FeedPort& port, const FeedInputs& in, const FeedTargets& out, net::LineSink& log) {
    for (std::string& line : port.take_notices()) {
        // Logged first, since the next line moves the text away.
        log.write_line(line);
        out.messages.push_message(in.monotonic_now, std::move(line), kNoticeLineColour, kSystemTag);
    }
    handle_replies(port, in, out.selection);
    // Withholds chat sounds, damage and lightning. Chat and system lines are still shown, so
    // catching up loses no text.
    const bool suppressed = !in.live || in.advancing;
    // The whole queue is taken at once, so events not handled in this call are gone.
    std::vector<PresentationEvent> events = port.take_presentation_events();
    // Gathered at the first chat line, for all the lines of this call.
    std::optional<std::vector<present::AudioId>> cues;
    for (const PresentationEvent& event : events) {
        if (const auto* t = std::get_if<SystemText>(&event)) {
            if (in.diagnostics) log.write_line("feed_system " + t->text);
            out.messages.push_message(in.monotonic_now, t->text, kSystemLineColour, kSystemTag);
        } else if (const auto* c = std::get_if<Chat>(&event)) {
            if (!cues) cues = chat_cue_sounds(in);
            handle_chat(port, in, out, log, *c, suppressed, *cues);
        } else if (const auto* d = std::get_if<DamageFeedback>(&event)) {
            if (!suppressed) handle_damage(in, out, log, *d);
        } else if (const auto* l = std::get_if<Lightning>(&event)) {
            if (!suppressed) handle_lightning(port, in, out, log, *l);
        } else if (const auto* e = std::get_if<Defined>(&event)) {
            // Runs while advancing too, as the handler decides effect by effect what to hold back.
            // A false return means the session was disconnected, so the loop stops.
            if (in.live && !handle_defined(port, in, out, log, *e)) return;
        }
    }
}

void recover_bloom(ViewEffects& view, std::span<const defs::WeaponDef> weapons) {
    // New entries start with no bloom and no delay, and entries beyond the weapon list are
    // dropped.
    view.bloom.resize(weapons.size());
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        ViewEffects::Bloom& b = view.bloom[i];
        // The delay counts calls: a delay of 3 skips three of them, and the fourth is the first to
        // lower the bloom.
        if (b.delay != 0) {
            --b.delay;
            continue;
        }
        // A weapon without handling recovers at rate 0 and so keeps its amount.
        const float rate = weapons[i].handling ? weapons[i].handling->bloom.recovery_per_second : 0.0f;
        const float left = b.amount - rate * sim::kTickSeconds;
        // A rate that is no number leaves the bloom as it is.
        if (!std::isnan(left)) b.amount = std::max(0.0f, left);
    }
}

}  // namespace tovek::ui::events
