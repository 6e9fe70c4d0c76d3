/*
 * Turns one frame's `HudInputs` into text and quads in an `InterfaceGeometry`, and reports what
 * was shown in a `HudDrawn`. `draw_hud` builds a short-lived `HudDrawer`, whose `draw` first
 * handles the scoreboard and the full map, each of which replaces everything else. Otherwise it
 * runs the pieces in a fixed order, as later ones depend on earlier results: the timer's width
 * feeds the feed layout, the layout sets the row budgets, and the left column's end and the
 * message feed's top bound the panel lines. Each piece checks for itself whether it applies. The
 * free functions at the end hold the rules for control points, loadouts and the reconnect banner.
 */
#include "ui/hud.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/numeric.hpp"
#include "core/printed_form.hpp"
#include "draw2d/interface_text.hpp"
#include "ui/damage_indicators.hpp"
#include "ui/map_diagnostics.hpp"
#include "ui/text_fields.hpp"

namespace tovek::ui {
namespace {

using namespace hud_colors;
using core::fixed_decimals;
using draw2d::InterfaceGeometry;


// Pads to at least two digits and never cuts: 5 becomes "05", 123 stays "123".
std::string two_digits(std::uint64_t v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Used for the diagnostic line of a control point, where an absent team must stay distinct from
// team 0: "None" against "Some(0)".
std::string printed_team(const std::optional<std::uint8_t>& t) {
    return t ? "Some(" + std::to_string(*t) + ")" : std::string("None");
}

Rgba byte_color(const defs::Colour& c) { return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f}; }

void draw_centered_text(InterfaceGeometry& g, float cx, float y, float s, std::string_view text, const Rgba& c) {
    draw2d::draw_interface_text(g, cx - draw2d::measure_interface_text(text, s, g.font()) / 2.0f, y, s, text, c);
}

// Left-aligned (a = 0) or right-aligned (a = 1) at x, fitted to a box.
void draw_in_box(InterfaceGeometry& g, float x, float y, float box, float s, std::string_view text, const Rgba& c,
                 float a) {
    draw2d::draw_interface_text_aligned(g, {x, y, box}, s, text, c, a);
}

// Whole percents, rounded up and held to 0 … 255.
// Fuel in exact integers: 7 of 100 ticks is 7 %, not the 8 % a binary
// fraction of 0.07 rounds up to.
std::uint8_t fuel_percent(std::uint32_t fuel, std::uint32_t fuel_ticks) {
    // A tank without capacity would divide by zero below, so it reads as empty or as the maximum.
    if (fuel_ticks == 0) return fuel == 0 ? 0 : 255;
    // Widened before multiplying, as a 32-bit product would overflow for large fuel values.
    const std::uint64_t hundredths = std::uint64_t{fuel} * 100;
    // Adding `fuel_ticks - 1` rounds up, so any fuel left shows as at least 1 %: 1 of 300 gives
    // (100 + 299) / 300 = 1, while 7 of 100 gives 799 / 100 = 7.
    return static_cast<std::uint8_t>(std::min<std::uint64_t>((hundredths + fuel_ticks - 1) / fuel_ticks, 255));
}

// The air fraction read as the decimal it stands for (the shortest one that
// reads back as the same float): 0.1f is 10 %, where its binary value,
// a little above a tenth, would round up to 11 %. NaN counts as 0.
std::uint8_t air_percent(float air) {
    // Written as a negated comparison so that NaN, which fails every ordering test, returns here
    // together with zero and negative values.
    if (!(air > 0.0f)) return 0;
    // From 2.56 on the result would be past 255 anyway, and leaving early keeps the whole part to
    // a single digit.
    if (!(air < 2.56f)) return 255;
    char text[64];
    // Fixed notation has no exponent, so the digits can be split at the point and read directly.
    const auto written = std::to_chars(text, text + sizeof text, air, std::chars_format::fixed);
    if (written.ec != std::errc{}) return 255;
    const std::string_view digits(text, static_cast<std::size_t>(written.ptr - text));
    const std::size_t point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
    std::uint32_t hundredths = 0;
    for (const char c : whole) hundredths = hundredths * 10 + static_cast<std::uint32_t>(c - '0');
    // Takes exactly two decimals and pads with zero: "0.5" has one digit after the point and
    // becomes 50, not 5.
    for (std::size_t i = 0; i < 2; ++i)
        hundredths = hundredths * 10 + (i < fraction.size() ? static_cast<std::uint32_t>(fraction[i] - '0') : 0);
    // A nonzero digit past the second decimal rounds up: 0.123 gives 12 and a rest, so 13. For
    // 2.559 that makes 256, which the cap below brings back to 255.
    const bool rest = fraction.size() > 2 && fraction.substr(2).find_first_not_of('0') != std::string_view::npos;
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(hundredths + (rest ? 1 : 0), 255));
}

bool overlays_closed(const HudInputs& in) { return !in.help_open && !in.context_help; }

// Draws a single frame. Positions and sizes are in pixels, with design units multiplied by `s_`.
class HudDrawer {
public:
    // Sizes are held at zero or above before the cast, because converting a negative float to an
    // unsigned type is undefined.
    HudDrawer(InterfaceGeometry& g, const HudInputs& in)
        : g_(g),
          in_(in),
          w_(in.width),
          h_(in.height),
          s_(interface_scale(static_cast<std::uint32_t>(std::max(in.width, 0.0f)),
                             static_cast<std::uint32_t>(std::max(in.height, 0.0f)))),
          m_(8.0f * s_),
          L_(17.0f * s_),
          W2_((in.width - 24.0f * s_) / 2.0f) {}

    HudDrawn draw();

private:
    bool own_body() const { return in_.view == HudViewKind::OwnBody; }
    bool spectating() const { return in_.view == HudViewKind::Spectating; }
    // The player's own body goes by health, a spectated one by its `present` and `alive` flags;
    // with neither view nothing is alive.
    bool viewed_alive() const {
        return own_body() ? in_.own.health != 0 : spectating() && in_.viewed.present && in_.viewed.alive;
    }
    // An index outside the weapon list gives null, so each caller has to test the result before
    // using it.
    const defs::WeaponDef* weapon(std::size_t i) const { return i < in_.weapons.size() ? &in_.weapons[i] : nullptr; }
    const defs::WeaponDef* viewed_weapon() const { return weapon(own_body() ? in_.own.held : in_.viewed.weapon); }
    // A player whose `life` is 0 has no team yet, so the stored `own.team` is not used for them.
    std::optional<std::uint8_t> viewer_team() const {
        if (own_body()) return in_.own.life != 0 ? std::optional<std::uint8_t>(in_.own.team) : std::nullopt;
        if (spectating() && in_.viewed.present) return in_.viewed.team;
        return std::nullopt;
    }
    const HudPlayer* player(std::uint64_t id) const {
        for (const HudPlayer& p : in_.players)
            if (p.id == id) return &p;
        return nullptr;
    }

    void scope_mask();
    void loadout_block(const defs::hud::Loadout& labels);
    void air_line(const defs::hud::Air& air);
    void panel_lines(float y, float t);
    void palette();
    void control_point(HudDrawn& drawn);
    void round_result();
    void bottom_left_lines();
    void aimed_name();
    void centre();
    void reticle();
    void notice();

    InterfaceGeometry& g_;
    // Held by reference, so the inputs must outlive the drawer; `draw_hud` constructs and uses it
    // within one expression.
    const HudInputs& in_;
    // Initialised in this order, which matters because `m_`, `L_` and `W2_` relate to the scale:
    // `m_` and `L_` are computed from `s_`.
    const float w_, h_, s_, m_, L_, W2_;
};

HudDrawn HudDrawer::draw() {
    HudDrawn drawn;
    const Screen screen = in_.screen;
    const bool match_screen =
        screen == Screen::Game || screen == Screen::Team || screen == Screen::Loadout || screen == Screen::Weapon;
    // Reported as shown even if no draw callback is set. The scoreboard comes first, so it hides a
    // full map that is open at the same time.
    if (in_.playing && in_.view != HudViewKind::None && in_.scoreboard_held && match_screen) {
        if (in_.draw_scoreboard) in_.draw_scoreboard();
        drawn.scoreboard = true;
        return drawn;
    }
    if (in_.full_map_shown) {
        if (in_.draw_map) in_.draw_map(true);
        drawn.full_map = true;
        return drawn;
    }
    // Goes into the geometry before the rest, so the HUD's text and bars are added after the mask.
    scope_mask();
    if (in_.minimap_shown && in_.draw_map) in_.draw_map(false);

    // Phase timer.
    std::string timer;
    float tw = 0;
    const auto& obj = in_.objective;
    // The last test guards the index into `phase_labels`; a phase without a label shows no timer.
    if (obj && obj->deadline_active && screen == Screen::Game && in_.playing && in_.view != HudViewKind::None &&
        overlays_closed(in_) && obj->phase < in_.phase_labels.size()) {
        // Rounds up at 60 ticks a second, so the clock reads 00:00 only when no ticks remain: 61
        // ticks give 120 / 60 = 2 seconds, 1 tick gives 1. The widening keeps the added 59 from
        // overflowing.
        const std::uint64_t seconds = (std::uint64_t{obj->remaining_ticks} + 59) / 60;
        timer = in_.phase_labels[obj->phase] + " · " + two_digits(seconds / 60) + ":" + two_digits(seconds % 60);
        tw = std::min(draw2d::measure_interface_text(timer, s_, g_.font()), 0.4f * w_);
    }
    // Needs the timer's presence and width, so the timer must be measured before this call and can
    // be drawn only after it.
    const HudFeedLayout layout = in_.layout_feed ? in_.layout_feed(!timer.empty(), tw) : HudFeedLayout{};
    if (!timer.empty())
        draw2d::draw_interface_text(g_, (w_ - tw) / 2.0f, m_, s_, draw2d::fit_interface_text(timer, tw, s_, g_.font()),
                                    kWhite);

    // Combat feed, newest first.
    float y = m_;
    // The budget counts wrapped lines, not entries, so a long entry can use up several rows and be
    // cut off when they run out.
    std::uint64_t rows = layout.combat_rows;
    if (in_.combat_feed) {
        const auto& entries = in_.combat_feed->entries();
        for (auto it = entries.rbegin(); it != entries.rend() && rows > 0; ++it) {
            // Expired entries are passed over without costing a row.
            if (it->expires_at <= in_.now) continue;
            std::string_view rest = it->text;
            while (rows > 0) {
                const auto line = next_wrapped_line(rest, layout.panel_width, s_, g_.font());
                if (!line) break;
                draw2d::draw_interface_text(g_, m_, y, s_, *line, it->colour);
                y += L_;
                --rows;
            }
        }
    }
    // On the chat screen the column continues below the whole reserved block, so the lines under
    // it do not move as feed entries come and go.
    if (screen == Screen::Chat) y = static_cast<float>(layout.combat_rows) * L_ + m_;

    if (in_.ui) {
        for (const auto& e : in_.ui->elements)
            if (const auto* labels = std::get_if<defs::hud::Loadout>(&e.value)) loadout_block(*labels);
        for (const auto& e : in_.ui->elements) {
            // Only the first air element is drawn, whereas each loadout element gets its block.
            if (const auto* air = std::get_if<defs::hud::Air>(&e.value)) {
                air_line(*air);
                break;
            }
        }
        // Text and counter elements continue the left column.
        std::uint64_t element_rows = layout.element_rows;
        // Counters belong to the player's own body and are skipped while spectating; plain text
        // elements are drawn regardless.
        const bool counters = in_.playing && own_body();
        for (const auto& e : in_.ui->elements) {
            if (element_rows == 0) break;
            // Declared outside the wrapping loop because `text` may be a view into it and has to
            // stay valid until the last line is drawn.
            std::string counter;
            std::string_view text;
            if (const auto* t = std::get_if<defs::hud::Text>(&e.value)) {
                text = t->text;
            } else if (const auto* c = std::get_if<defs::hud::PlayerCounter>(&e.value); c && counters) {
                counter = in_.counter_text ? in_.counter_text(*c) : c->label;
                text = counter;
            } else {
                continue;
            }
            while (element_rows > 0) {
                const auto line = next_wrapped_line(text, layout.panel_width, s_, g_.font());
                if (!line) break;
                draw2d::draw_interface_text(g_, m_, y, s_, *line, kGrey);
                y += L_;
                --element_rows;
            }
        }
    }

    // The feed returns the upper edge of what it drew, and the lower panel lines stay above it.
    // Without a feed the bottom of the screen takes that place.
    const float t = in_.draw_message_feed
                        ? in_.draw_message_feed(layout.panel_bottom, std::min(w_ - 16.0f * s_, 560.0f * s_),
                                                layout.message_rows)
                        : h_;
    drawn.message_feed = static_cast<bool>(in_.draw_message_feed);
    panel_lines(y, t);
    palette();
    control_point(drawn);
    round_result();
    bottom_left_lines();
    aimed_name();
    centre();
    notice();
    if (in_.indicators) in_.indicators->draw(g_, in_.now, {w_, h_}, s_, in_.aimed_view_yaw);
    if (in_.diagnostics_overlay) {
        // Formatted in place: the overlay is drawn every frame.
        char line[96];
        const int n = std::snprintf(line, sizeof line, "FPS %llu  tick %llu  revision %llu",
                                    static_cast<unsigned long long>(in_.fps),
                                    static_cast<unsigned long long>(in_.app_tick),
                                    static_cast<unsigned long long>(in_.world_revision));
        // `snprintf` returns the length it wanted, which can exceed the buffer, or a negative
        // value on error. The clamp keeps the view within the 95 characters that can have been
        // written.
        draw2d::draw_interface_text(g_, m_, h_ - 110.0f * s_, s_,
                                    std::string_view(line, static_cast<std::size_t>(std::clamp(n, 0, 95))), kGrey);
    }
    return drawn;
}

void HudDrawer::scope_mask() {
    // 0.8 is the same threshold at which `reticle` changes to the sight's reticle, so mask and
    // reticle switch together.
    if (!in_.playing || !viewed_alive() || in_.aim_progress < 0.8f) return;
    if (!(in_.replay_playing || in_.cursor_captured) || in_.viewed.sprinting) return;
    const defs::WeaponDef* w = viewed_weapon();
    if (w && w->view.sight && w->view.sight->scope) draw_scope_mask(g_, w_, h_, w->view.sight->scope->radius);
}

// Fills the two bottom corners: health and jetpack fuel on the left, the held item with its state
// and counts on the right. Nothing is drawn unless the held weapon belongs to the chosen loadout.
void HudDrawer::loadout_block(const defs::hud::Loadout& labels) {
    const HudOwnPlayer& own = in_.own;
    if (in_.screen == Screen::Chat || !in_.playing || !own_body() || own.life == 0) return;
    const defs::WeaponDef* held = weapon(own.held);
    if (!held || !held_in_loadout(in_.loadouts, own.loadout_choice, own.held)) return;
    const float y0 = h_ - m_ - 16.0f * s_;
    // A zero maximum counts as low, and testing it first avoids the division. With a maximum of
    // 100, 30 health is red and 31 is white.
    const bool low = own.max_health == 0 || static_cast<float>(own.health) / own.max_health <= 0.3f;
    draw_in_box(g_, m_, y0, W2_, s_, labels.health + " " + std::to_string(own.health), low ? kRed : kWhite, 0.0f);
    if (own.health != 0 && own.max_health != 0) {
        const float bw = std::min(72.0f * s_, W2_);
        // Health above the maximum fills the bar without running past its end.
        const float fill = bw * std::min(1.0f, static_cast<float>(own.health) / own.max_health);
        draw2d::push_solid_quad(g_, {m_, y0 + L_, bw, 2.0f * s_}, kBarBack);
        draw2d::push_solid_quad(g_, {m_, y0 + L_, fill, 2.0f * s_}, kGreen);
    }
    // Tests whether the optional holds a value, not whether that value is true; the value only
    // picks white or grey below.
    if (own.health != 0 && own.jetpack_active) {
        const defs::WeaponDef* pack = weapon(own.jetpack_item);
        if (pack && pack->jetpack) {
            draw_in_box(g_, m_, y0 - L_, W2_, s_,
                        "FUEL " + std::to_string(fuel_percent(own.fuel, pack->jetpack->fuel_ticks)) + "%",
                        *own.jetpack_active ? kWhite : kGrey, 0.0f);
        }
    }
    using M = defs::WeaponMechanism;
    const defs::WeaponDef& wd = *held;
    const float right = w_ - m_;
    const bool raised = !wd.shield && (wd.magazine != 0 || wd.mechanism == M::Build || wd.mechanism == M::Projectile ||
                                       wd.mechanism == M::Utility);
    // Items with a counts line move their name up one row, leaving `y0` free for the counts.
    const float y1 = raised ? y0 - L_ : y0;
    if ((wd.treatment || wd.repair) && own.use_remaining != 0 && own.use_total != 0) {
        // Progress runs up as the remaining ticks run down: 30 left of 120 gives 0.75, shown as
        // 75%. Capping the remainder at the total keeps it from going negative.
        const float p = 1.0f - static_cast<float>(std::min(own.use_remaining, own.use_total)) / own.use_total;
        const std::string label = wd.repair ? std::string("Repairing") : wd.label;
        draw_in_box(g_, right, y1, W2_, s_, label + " " + core::shortest_digits(100.0f * p) + "%", kGreen, 1.0f);
        const float bw = std::min(120.0f * s_, W2_);
        draw2d::push_solid_quad(g_, {w_ - m_ - bw, y1 - 4.0f * s_, bw, 2.0f * s_}, kBarBack);
        draw2d::push_solid_quad(g_, {w_ - m_ - bw, y1 - 4.0f * s_, bw * p, 2.0f * s_}, kGreen);
    } else if (!wd.shield && own.reload_ticks != 0) {
        // Ticks become seconds with one decimal, so 90 ticks read as 1.5.
        draw_in_box(g_, right, y1, W2_, s_, "RELOADING " + fixed_decimals(own.reload_ticks / 60.0, 1), kAmber, 1.0f);
    } else {
        draw_in_box(g_, right, y1, W2_, s_, wd.label, kWhite, 1.0f);
    }
    // The lists may be shorter than the weapon table; a missing entry reads as zero.
    const std::uint8_t rounds = own.held < own.rounds.size() ? own.rounds[own.held] : 0;
    const std::uint16_t reserve = own.held < own.reserve.size() ? own.reserve[own.held] : 0;
    const std::string blocks = labels.blocks + " " + std::to_string(own.blocks);
    const auto stock = [&] {
        draw_in_box(g_, right, y0, W2_, s_, "STOCK " + std::to_string(rounds), rounds != 0 ? kWhite : kAmber, 1.0f);
    };
    // At most one counts line is drawn, so the order of the tests matters. Repair tools must come
    // before other utilities, or they would show a stock instead of their cost, and a launcher is
    // kept out of the projectile case so that it can reach the magazine case.
    if (wd.mechanism == M::Build) {
        if (!in_.preview || in_.preview->cells == 0) {
            draw_in_box(g_, right, y0, W2_, s_, blocks, kWhite, 1.0f);
        } else {
            draw_in_box(g_, right, y0, W2_, s_, blocks + " · COST " + std::to_string(in_.preview->cells),
                        in_.preview->first_flag ? kWhite : kSalmon, 1.0f);
        }
    } else if (wd.mechanism == M::Projectile && !wd.launcher && !wd.surface_charge && !wd.mine && !wd.emplacement) {
        draw_in_box(g_, right, y0, W2_, s_, labels.projectiles + " " + std::to_string(rounds), kWhite, 1.0f);
    } else if (wd.surface_charge || wd.mine || wd.emplacement) {
        stock();
    } else if (wd.mechanism == M::Utility && wd.repair) {
        draw_in_box(g_, right, y0, W2_, s_, blocks + " · COST " + std::to_string(wd.repair->block_cost),
                    own.blocks < wd.repair->block_cost ? kAmber : kWhite, 1.0f);
    } else if (wd.mechanism == M::Utility && !wd.shield) {
        stock();
    } else if (wd.magazine != 0) {
        // A missing reserve and a declared reserve of zero both show "--", which is different from
        // a reserve that has been used up, shown as 0.
        const std::string tail = wd.reserve && *wd.reserve != 0 ? std::to_string(reserve) : std::string("--");
        draw_in_box(g_, right, y0, W2_, s_, labels.ammo + " " + std::to_string(rounds) + " / " + tail,
                    rounds != 0 ? kWhite : kAmber, 1.0f);
    }
}

void HudDrawer::air_line(const defs::hud::Air& air) {
    const HudOwnPlayer& own = in_.own;
    // The negated test hides the line at full air and also for NaN.
    if (in_.screen == Screen::Chat || !in_.playing || !own_body() || own.health == 0 || !(own.air < 1.0f)) return;
    // At 33 the line takes the row directly above the health text, which is where the fuel line
    // goes. With a jetpack it moves one 17-unit row higher, to 50, so that the two do not overlap.
    const float k = own.jetpack_active ? 50.0f : 33.0f;
    draw_in_box(g_, m_, h_ - m_ - k * s_, W2_, s_, air.label + " " + std::to_string(air_percent(own.air)) + "%",
                own.air <= 0.2f ? kAmber : kGrey, 0.0f);
}

// Lines form an upper and a lower group around the centre of the screen. Each group is drawn whole
// or not at all, so the lines are counted first and positioned afterwards.
void HudDrawer::panel_lines(float y, float t) {
    if (in_.screen != Screen::Game || !overlays_closed(in_)) return;
    std::uint64_t n_upper = 0, n_lower = 0;
    for (const auto& line : in_.panel_lines) ++(line.upper ? n_upper : n_lower);
    const float cw = std::min(0.4f * w_, 360.0f * s_);
    const float x = (w_ - cw) / 2.0f;
    // Starts below the left column, whose end is `y`, but never higher than 84 units. At height
    // 720 and scale 1 the group must end by 320, so from 84 up to 13 lines fit.
    const float yu = std::max(84.0f * s_, y + m_);
    const bool upper = yu + static_cast<float>(n_upper) * L_ <= h_ / 2.0f - 40.0f * s_;
    // The group's top is set back from `t` by its full height and a margin, so more lines push it
    // upwards until it would come too near the centre.
    const float yl = std::min(h_ - 94.0f * s_, t - (static_cast<float>(n_lower) * L_ + m_));
    const bool lower = !(yl < h_ / 2.0f + 55.0f * s_);
    std::uint64_t ku = 0, kl = 0;
    for (const auto& line : in_.panel_lines) {
        if (line.upper ? !upper : !lower) {
            ++(line.upper ? ku : kl);
            continue;
        }
        const float start = line.upper ? yu : yl;
        const std::uint64_t k = line.upper ? ku++ : kl++;
        draw2d::draw_interface_text(g_, x, start + static_cast<float>(k) * L_, s_,
                                    draw2d::fit_interface_text(line.text, cw, s_, g_.font()), byte_color(line.color));
    }
}

void HudDrawer::palette() {
    const defs::WeaponDef* held = weapon(in_.own.held);
    const defs::Palette* p = in_.palette;
    // The column count is divided by below, so a palette without columns has to leave here.
    if (in_.screen != Screen::Game || in_.own.health == 0 || !held || !held->colorize || !p || p->columns < 1) return;
    // The row count rounds up so that a part-filled last row gets its space: 10 colours in 8
    // columns give 17 / 8 = 2 rows.
    const std::size_t c = p->columns, n = p->colors.size(), r = (n + c - 1) / c;
    const float cell = 10.0f * s_;
    const float gx = w_ - m_ - static_cast<float>(c) * cell;
    const float gy = h_ - 51.0f * s_ - static_cast<float>(r) * cell;
    draw2d::draw_interface_text(g_, gx, gy - L_, s_,
                                draw2d::fit_interface_text(p->label, static_cast<float>(c) * cell, s_, g_.font()), kWhite);
    for (std::size_t i = 0; i < n; ++i) {
        const float cx = gx + static_cast<float>(i % c) * cell, cy = gy + static_cast<float>(i / c) * cell;
        // Pushed before the colour square: the white square is 11 wide and starts one unit
        // earlier, so the 9-wide one on top leaves a one-unit frame around the chosen colour.
        if (p->colors[i] == in_.block_colour) draw2d::push_solid_quad(g_, {cx - s_, cy - s_, 11.0f * s_, 11.0f * s_}, kWhite);
        draw2d::push_solid_quad(g_, {cx, cy, 9.0f * s_, 9.0f * s_}, byte_color(p->colors[i]));
    }
}

void HudDrawer::control_point(HudDrawn& drawn) {
    const auto& obj = in_.objective;
    if (!in_.playing || !viewed_alive() || !overlays_closed(in_) || !obj || obj->round_finished || !in_.ui ||
        !in_.ui->control_points)
        return;
    // The index returned lies within both `points` and `point_defs`, so both can be indexed with
    // it unchecked.
    const auto at = control_point_at(obj->points, in_.point_defs, in_.viewed.body);
    if (!at) return;
    const HudControlPoint& p = obj->points[*at];
    const defs::ControlPointDef& def = in_.point_defs[*at];
    const defs::ControlPointUi& cpu = *in_.ui->control_points;
    std::string status;
    // Contested outranks a claim, and a claim outranks ownership. A claimant on an owned point is
    // still neutralizing it; only on an unowned point does it capture. If no case applies, the
    // label stands alone.
    if (p.contested) status = cpu.contested;
    else if (p.claimant) status = p.owner ? cpu.neutralizing : cpu.capturing;
    else if (p.owner && *p.owner < in_.teams.size()) status = in_.teams[*p.owner].label;
    const std::string line = status.empty() ? def.label : def.label + " · " + status;
    const float tw = std::min(draw2d::measure_interface_text(line, s_, g_.font()), w_ - 2.0f * m_);
    draw2d::draw_interface_text_clipped(g_, w_ / 2.0f - tw / 2.0f, h_ / 2.0f + 42.0f * s_, s_, line, tw, kWhite);
    if (p.contested || p.claimant) {
        const Rect bar = {w_ / 2.0f - 50.0f * s_, h_ / 2.0f + 62.0f * s_, 100.0f * s_, 3.0f * s_};
        draw2d::push_solid_quad(g_, bar, kPanel);
        // A progress of 65535 fills the bar's 100 units, so 13107 fills 20.
        draw2d::push_solid_quad(g_, {bar[0], bar[1], 100.0f * s_ * static_cast<float>(p.progress) / 65535.0f, bar[3]},
                                capture_bar_color(p.claimant, in_.teams));
    }
    drawn.control_point = *at;
    drawn.control_point_line = "control_point_hud id=" + escape_diagnostic_text(def.id) +
                               " owner=" + printed_team(p.owner) + " claimant=" + printed_team(p.claimant) +
                               " progress=" + std::to_string(p.progress) +
                               " contested=" + (p.contested ? "true" : "false");
}

void HudDrawer::round_result() {
    const auto& obj = in_.objective;
    if (!obj || !obj->round_finished || !in_.ui || !in_.ui->phase) return;
    const defs::PhaseUi& phase = *in_.ui->phase;
    // A winning team outside the team list leaves the name empty, and the result is still
    // announced.
    const std::string team = obj->winning_team < in_.teams.size() ? in_.teams[obj->winning_team].label : std::string();
    draw_centered_text(g_, w_ / 2.0f, h_ / 2.0f - 30.0f * s_, s_,
                       team + " " + (obj->match_finished ? phase.match_finished : phase.round_finished), kAmber);
    if (obj->match_finished) return;
    // With no countdown running, an ellipsis stands in for the seconds.
    const std::string next = obj->next_round_ticks != 0
                                 ? phase.next_round + " " + fixed_decimals(obj->next_round_ticks / 60.0, 1)
                                 : phase.next_round + " \u2026";
    draw_centered_text(g_, w_ / 2.0f, h_ / 2.0f - 11.0f * s_, s_, next, kWhite);
}

void HudDrawer::bottom_left_lines() {
    const float y = h_ - m_ - 16.0f * s_;
    if ((!in_.playing || in_.view == HudViewKind::None) && in_.screen != Screen::Chat)
        draw2d::draw_interface_text(g_, m_, y, s_, "UNASSIGNED", kGrey);
    if (!in_.playing || !spectating()) return;
    // Stays in place when nobody is viewed, and also when the viewed id is not in the player list.
    std::string text = "SPECTATING \u2022 WAITING FOR PLAYERS";
    if (in_.viewed.present) {
        if (const HudPlayer* p = player(in_.viewed.id))
            text = "SPECTATING " + p->name + (in_.viewed.alive ? "" : " \u2022 DEAD");
    }
    if (in_.screen != Screen::Chat)
        draw2d::draw_interface_text(g_, m_, y, s_, draw2d::fit_interface_text(text, w_ - 2.0f * m_, s_, g_.font()), kWhite);
}

void HudDrawer::aimed_name() {
    if (!in_.aimed_player || !in_.playing) return;
    const HudPlayer* p = player(*in_.aimed_player);
    const auto team = viewer_team();
    // The text takes its colour from the viewer's own team, so a viewer without a listed team sees
    // no name.
    if (!p || !team || *team >= in_.teams.size()) return;
    draw_centered_text(g_, w_ / 2.0f, h_ / 2.0f + 16.0f * s_, s_,
                       draw2d::fit_interface_text(p->name, std::min(0.6f * w_, 320.0f * s_), s_, g_.font()),
                       byte_color(in_.teams[*team].color));
}

void HudDrawer::centre() {
    if (!in_.playing) return;
    const HudOwnPlayer& own = in_.own;
    // Shown only after a life has begun, so a player who has not spawned yet gets no death
    // message. It returns early, so a dead player has no reticle.
    if (own_body() && own.health == 0 && own.life != 0 && in_.ui && !in_.ui->death_label.empty()) {
        draw_centered_text(g_, w_ / 2.0f, h_ / 2.0f - 27.0f * s_, s_, in_.ui->death_label, kAmber);
        const auto message = draw2d::fit_interface_text(in_.death_message, w_ - 2.0f * m_, s_, g_.font());
        const float mw = draw2d::measure_interface_text(message, s_, g_.font());
        // Text nearly as wide as the screen stays at the left margin instead of starting
        // off-screen.
        draw2d::draw_interface_text(g_, std::max(m_, w_ / 2.0f - mw / 2.0f), h_ / 2.0f - m_, s_, message, kWhite);
        draw_centered_text(g_, w_ / 2.0f, h_ / 2.0f + 13.0f * s_, s_,
                           in_.ui->respawn_label + "  " + fixed_decimals(own.respawn_ticks / 60.0, 1), kWhite);
        return;
    }
    const bool alive = own_body() ? own.health != 0 : spectating() && in_.viewed.present && in_.viewed.alive;
    if (alive && (in_.replay_playing || in_.cursor_captured)) reticle();
}

void HudDrawer::reticle() {
    const defs::WeaponDef* w = viewed_weapon();
    if (!w || in_.viewed.sprinting) return;
    // Stays null when the player is fully aimed with a weapon that has no sight, in which case no
    // reticle is drawn. The optional it points to may also be empty, so both are tested.
    const std::optional<defs::ReticleDef>* chosen = nullptr;
    if (in_.aim_progress < 0.8f) chosen = &w->view.reticle;
    else if (w->view.sight) chosen = &w->view.sight->reticle;
    if (!chosen || !chosen->has_value()) return;
    SpreadInputs spread;
    spread.ballistics = w->ballistics;
    if (w->handling) spread.crouched_spread = w->handling->crouched_spread;
    spread.on_ground = in_.viewed.on_ground;
    spread.crouched = in_.viewed.crouched;
    spread.velocity_x = in_.viewed.velocity_x;
    spread.velocity_z = in_.viewed.velocity_z;
    spread.walk_speed = in_.walk_speed;
    spread.aim = in_.aim_progress;
    spread.bloom = in_.viewed.bloom;
    const float angle = weapon_spread(spread).value_or(0.0f);
    const float px = spread_pixels(angle, h_, in_.fov_degrees, in_.view_zoom);
    // A spread that is not finite is drawn as zero instead of reaching the geometry.
    draw_reticle(g_, {w_ / 2.0f, h_ / 2.0f}, s_, std::isfinite(px) ? px : 0.0f, **chosen);
}

void HudDrawer::notice() {
    if (!in_.playing || !own_body() || in_.own.health == 0 || !(in_.now < in_.notice_until) || in_.notice.empty()) return;
    const auto text = draw2d::fit_interface_text(in_.notice, w_ - 2.0f * m_, s_, g_.font());
    // Measures the full notice, not the fitted one. If it fits, the two widths agree and the text
    // is centred; if not, the start falls left of the margin and `max` holds it there.
    const float whole = draw2d::measure_interface_text(in_.notice, s_, g_.font());
    draw2d::draw_interface_text(g_, std::max(m_, w_ / 2.0f - whole / 2.0f), h_ / 2.0f + 34.0f * s_, s_, text, kAmber);
}

}  // namespace

HudDrawn draw_hud(InterfaceGeometry& geometry, const HudInputs& in) { return HudDrawer(geometry, in).draw(); }

// Returns the nearest point whose zone contains the body, or nothing. Points beyond the shorter of
// the two lists are ignored.
std::optional<std::size_t> control_point_at(std::span<const HudControlPoint> points,
                                            std::span<const defs::ControlPointDef> defs, const world::Position& body) {
    std::optional<std::size_t> best;
    double best_d2 = 0;
    for (std::size_t i = 0; i < points.size() && i < defs.size(); ++i) {
        const world::Vec3d d = points[i].position.difference(body);
        const double r = defs[i].radius, hgt = defs[i].height;
        // The zone is an upright cylinder: the radius limits horizontal distance only, and `hgt`
        // is the reach both above and below the point, so a height of 3 spans 6 in total.
        if (d[0] * d[0] + d[2] * d[2] > r * r || std::abs(d[1]) > hgt) continue;
        const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // The strict comparison leaves a tie with the lower index.
        if (!best || d2 < best_d2) {
            best = i;
            best_d2 = d2;
        }
    }
    return best;
}

Rgba capture_bar_color(std::optional<std::uint8_t> claimant, std::span<const defs::TeamDef> teams) {
    // An absent claimant or one outside the team list gets the amber fallback instead of an
    // invalid index.
    if (claimant && *claimant < teams.size()) return byte_color(teams[*claimant].color);
    return kAmber;
}

bool held_in_loadout(std::span<const defs::ResolvedLoadout> loadouts, const std::optional<HudLoadoutChoice>& choice,
                     std::uint16_t held) noexcept {
    // Without declared loadouts nothing restricts the held item.
    if (loadouts.empty()) return true;
    if (!choice || choice->loadout >= loadouts.size()) return false;
    const auto& items = loadouts[choice->loadout].items;
    // The choice itself must name a primary of that loadout; otherwise no item passes, not even a
    // secondary.
    const bool chosen = std::any_of(items.begin(), items.end(), [&](const defs::ResolvedLoadoutItem& i) {
        return i.weapon == choice->weapon && i.primary != 0;
    });
    if (!chosen) return false;
    return std::any_of(items.begin(), items.end(), [&](const defs::ResolvedLoadoutItem& i) {
        // Of the primaries only the chosen one passes. With primaries A and B and a secondary C,
        // choosing A accepts A and C but rejects B.
        return i.weapon == held && (held == choice->weapon || i.primary == 0);
    });
}

void draw_reconnect_overlay(InterfaceGeometry& g, float width, float height, float s) {
    constexpr std::string_view kText = "RECONNECTING\u2026";
    const float w = draw2d::measure_interface_text(kText, s, g.font());
    // Starts 8 units left of the centred text, and the box is 16 wider than the text, which leaves
    // equal padding on both sides.
    const float x = (width - w) * 0.5f - 8.0f * s;
    draw2d::push_solid_quad(g, {x, 0.2f * height, w + 16.0f * s, 28.0f * s}, kPanel);
    draw2d::draw_interface_text(g, x + 8.0f * s, 0.2f * height + (28.0f * s - 13.0f * s) * 0.5f - 3.0f * s, s, kText,
                                {0.93f, 0.94f, 0.93f, 1.0f});
}

}  // namespace tovek::ui
