/*
 * Builds the geometry of the minimap or the full map and, when the pointer rests on marks, a
 * tooltip naming the nearest ones. draw_map picks the visible window, draws the panel, and then
 * lets ContentDrawer add links, marks and the viewer's own symbol, later ones over earlier ones.
 * While marks are drawn they are offered to TooltipCandidates, whose slots tooltip_lines turns
 * into text at the end. Candidates and the drawn lists refer to scene entries by index, so the
 * scene must not change during a drawing or while its result is in use.
 */
#include "ui/map_draw.hpp"

#include <algorithm>
#include <cstdio>
#include <cmath>

#include "draw2d/interface_text.hpp"
#include "ui/map_marks.hpp"

namespace tovek::ui {
namespace {

constexpr Rgba kOutlineDark = {0.025f, 0.035f, 0.045f, 1.0f};
constexpr Rgba kLabelGrey = {0.7f, 0.75f, 0.78f, 1.0f};
constexpr Rgba kMarkText = {0.95f, 0.96f, 0.95f, 1.0f};
constexpr Rgba kReportRed = {0.95f, 0.36f, 0.29f, 1.0f};
constexpr Rgba kGridLine = {0.03f, 0.04f, 0.05f, 0.55f};
constexpr Rgba kTooltipBack = {0.02f, 0.024f, 0.026f, 0.94f};
// Stands in for the name of a player whose id isn't in the roster.
constexpr std::string_view kDefaultName = "PLAYER";

Rgba byte_color(const defs::Colour& c, float alpha) {
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, alpha};
}

// An index beyond the team list gives neutral grey with the same alpha, so a mark of an unknown
// team is still drawn and still fades.
Rgba team_color(std::span<const MapTeam> teams, std::uint8_t team, float alpha) {
    if (team >= teams.size()) return {kMapNeutralGrey[0], kMapNeutralGrey[1], kMapNeutralGrey[2], alpha};
    return byte_color(teams[team].color, alpha);
}

// The first entry with this id wins. The view points into the scene's player list and is valid as
// long as that list is.
std::string_view roster_name(std::span<const MapPlayer> players, std::uint64_t id) {
    for (const MapPlayer& p : players)
        if (p.id == id) return p.name;
    return kDefaultName;
}

float squared_distance(std::array<float, 2> a, std::array<float, 2> b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy;
}

// Clips the segment a→b to the rectangle [lo, hi] by its parameter; none
// when nothing of it lies inside.
std::optional<std::array<std::array<float, 2>, 2>> clip_segment(std::array<float, 2> a, std::array<float, 2> b,
                                                                std::array<float, 2> lo, std::array<float, 2> hi) {
    // t0 and t1 bound the part of the segment still inside, as fractions of the way from a to b;
    // both axes narrow it in turn.
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 2; ++i) {
        const float d = b[i] - a[i];
        // The segment hardly moves along this axis, so dividing by d would blow up. It is either
        // outside for its whole length or not limited by this axis.
        if (std::abs(d) < 0.0001f) {
            if (a[i] < lo[i] || a[i] > hi[i]) return std::nullopt;
            continue;
        }
        // The fractions at which the line crosses the two borders. From -10 to 30 against borders
        // 0 and 20 they are 10/40 = 0.25 and 30/40 = 0.75. A segment running backwards crosses
        // them in the other order, hence the swap.
        float ta = (lo[i] - a[i]) / d, tb = (hi[i] - a[i]) / d;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 < t1)) return std::nullopt;
    const std::array<float, 2> p = {a[0] + (b[0] - a[0]) * t0, a[1] + (b[1] - a[1]) * t0};
    const std::array<float, 2> q = {a[0] + (b[0] - a[0]) * t1, a[1] + (b[1] - a[1]) * t1};
    // Drops pieces shorter than 0.01, which also keeps push_line from dividing by a zero length.
    if (squared_distance(p, q) < 0.0001f) return std::nullopt;
    return std::array<std::array<float, 2>, 2>{p, q};
}

// Widens the segment into a rectangle by moving both ends half the width to either side. From (0,
// 0) to (10, 0) with width 2 the normal is (0, 1), so the corners lie at y = 1 and y = -1. The
// ends must differ, since the length is a divisor.
void push_line(InterfaceGeometry& g, std::array<float, 2> a, std::array<float, 2> b, float width, const Rgba& color) {
    const float len = std::sqrt(squared_distance(a, b));
    const float nx = -(b[1] - a[1]) / len * width / 2.0f, ny = (b[0] - a[0]) / len * width / 2.0f;
    const draw2d::Point a1{a[0] + nx, a[1] + ny}, b1{b[0] + nx, b[1] + ny}, b2{b[0] - nx, b[1] - ny},
        a2{a[0] - nx, a[1] - ny};
    draw2d::push_interface_triangle(g, a1, b1, b2, color);
    draw2d::push_interface_triangle(g, a1, b2, a2, color);
}

std::array<draw2d::Point, 4> diamond(float x, float y, float r) {
    return {{{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}}};
}

// Draws the panel background, the terrain image and the sector grid.
void draw_panel(InterfaceGeometry& g, const MapScene& scene, const MapWindow& window) {
    const float s = scene.s;
    const Rect& r = window.rect;
    // This quad is s larger on each side than the panel painted over it next, which leaves a rim
    // of width s.
    draw2d::push_solid_quad(g, {r[0] - s, r[1] - s, r[2] + 2 * s, r[3] + 2 * s}, {0.25f, 0.3f, 0.32f, 1.0f});
    draw2d::push_solid_quad(g, r, {0.025f, 0.035f, 0.045f, 1.0f});
    if (scene.overview) {
        const OverviewQuad q = scene.overview(window);
        const std::size_t before = g.vertices.size();
        draw2d::push_interface_quad(g, q.screen, q.uv, {1.0f, 1.0f, 1.0f, 1.0f});
        // The quad's vertices are marked afterwards to sample the overview image; starting at the
        // old vertex count leaves earlier geometry alone.
        for (std::size_t i = before; i < g.vertices.size(); ++i) g.vertices[i].image = draw2d::kImageOverview;
    }
    const auto extent = world_extent(scene.bounds);
    const SectorGrid grid = sector_grid(extent[0], extent[1]);
    const auto& bmin = scene.bounds.min;
    const auto& bmax = scene.bounds.max;
    for (std::uint64_t i = 1; i <= grid.columns; ++i) {
        const float x = window.screen_x_of_cell(bmin[0] + static_cast<std::int64_t>((i - 1) * grid.step));
        // The comparisons are strict, so lines on the panel's own border or scrolled out of it are
        // skipped.
        if (r[0] < x && x < r[0] + r[2]) draw2d::push_solid_quad(g, {x, r[1], s, r[3]}, kGridLine);
    }
    for (std::uint64_t j = 1; j <= grid.rows; ++j) {
        // Rows are counted down from the upper bound of axis 2: with a maximum of 256 and a step
        // of 64, row 2 starts at 192.
        const float y = window.screen_y_of_cell(bmax[2] - static_cast<std::int64_t>((j - 1) * grid.step));
        if (r[1] < y && y < r[1] + r[3]) draw2d::push_solid_quad(g, {r[0], y, r[2], s}, kGridLine);
    }
    // Sector letters and numbers sit outside the panel's rectangle and belong to the full map; the
    // minimap has just the lines.
    if (!scene.full) return;
    for (std::uint64_t i = 1; i <= grid.columns; ++i) {
        const float a = window.screen_x_of_cell(bmin[0] + static_cast<std::int64_t>((i - 1) * grid.step));
        // The last column can be narrower than a step. With an extent of 150 and a step of 64,
        // column 3 ends at 150 instead of 192.
        const float b = window.screen_x_of_cell(bmin[0] + static_cast<std::int64_t>(std::min(i * grid.step, extent[0])));
        // The label is centred on the part of the column still in view, so it stays beside the
        // panel while the map is panned; slices narrower than 16 s go unlabelled.
        const float lo = std::max(a, r[0]), hi = std::min(b, r[0] + r[2]);
        if (hi - lo < 16.0f * s) continue;
        const char letter[2] = {static_cast<char>('A' + (i - 1)), 0};
        const float x = (lo + hi) / 2.0f - 4.0f * s;
        draw2d::draw_interface_text(g, x, r[1] - 20.0f * s, s, letter, kLabelGrey);
        draw2d::draw_interface_text(g, x, r[1] + r[3] + 4.0f * s, s, letter, kLabelGrey);
    }
    for (std::uint64_t j = 1; j <= grid.rows; ++j) {
        const float a = window.screen_y_of_cell(bmax[2] - static_cast<std::int64_t>((j - 1) * grid.step));
        const float b = window.screen_y_of_cell(bmax[2] - static_cast<std::int64_t>(std::min(j * grid.step, extent[1])));
        const float lo = std::max(a, r[1]), hi = std::min(b, r[1] + r[3]);
        if (hi - lo < 16.0f * s) continue;
        const std::string number = std::to_string(j);
        const float y = (lo + hi) / 2.0f - 8.0f * s;
        draw2d::draw_interface_text(g, r[0] - 16.0f * s, y, s, number, kLabelGrey);
        draw2d::draw_interface_text(g, r[0] + r[2] + 8.0f * s, y, s, number, kLabelGrey);
    }
}

// Carries what the mark-drawing steps share for the length of one draw_map call. It holds
// references, so it must not outlive the scene, the window or the result. Marks that get drawn
// update the counts and index lists in out, and the diagnostics read those later.
struct ContentDrawer {
    InterfaceGeometry& g;
    const MapScene& scene;
    const MapWindow& window;
    MapDrawResult& out;
    bool hover_active;
    bool present_sorted = false;

    // The mark's screen centre, pulled inside the panel, or none outside it.
    std::optional<std::array<float, 2>> place(const world::Position& p) const {
        const auto sp = window.screen_point(p);
        const Rect& r = window.rect;
        // The test uses the true point, before any shifting, so a mark outside the panel vanishes
        // instead of sticking to its edge.
        if (!rect_contains(r, sp[0], sp[1])) return std::nullopt;
        // With s = 1 a point 1 pixel from the left edge is moved to 4. Limiting h to half the
        // shorter side keeps the lower clamp bound from passing the upper one, which std::clamp
        // requires.
        const float h = std::min(4.0f * scene.s, std::min(r[2], r[3]) / 2.0f);
        return std::array<float, 2>{std::clamp(sp[0], r[0] + h, r[0] + r[2] - h),
                                    std::clamp(sp[1], r[1] + h, r[1] + r[3] - h)};
    }

    void offer(const TooltipCandidate& c, std::array<float, 2> at) {
        // Measures from the mark's shifted position, so hovering matches what is seen on screen.
        if (hover_active) out.candidates.offer(c, squared_distance(at, scene.pointer), scene.s);
    }

    void control_points() {
        const float s = scene.s;
        const auto points = scene.control_points;
        // Links go first so that the point markers cover their ends.
        if (scene.full) {
            const Rect& r = window.rect;
            for (std::size_t i = 0; i < points.size(); ++i) {
                for (const std::uint32_t j : points[i].links) {
                    // A link is drawn from its lower-numbered end, so one listed at both ends
                    // appears once, and it must be listed at the lower end to appear. Indices past
                    // the list are skipped.
                    if (j <= i || j >= points.size()) continue;
                    // The clipping rectangle is inset by s, which leaves room for the line's own
                    // width inside the panel.
                    const auto clipped = clip_segment(window.screen_point(points[i].position),
                                                      window.screen_point(points[j].position), {r[0] + s, r[1] + s},
                                                      {r[0] + r[2] - s, r[1] + r[3] - s});
                    if (!clipped) continue;
                    const auto& a = points[i].owner;
                    const auto& b = points[j].owner;
                    // A link takes the team colour when both ends have the same owner; with
                    // differing owners or an unowned end it stays grey.
                    const Rgba color = a && b && *a == *b ? team_color(scene.teams, *a, 0.45f)
                                                          : Rgba{kMapNeutralGrey[0], kMapNeutralGrey[1],
                                                                 kMapNeutralGrey[2], 0.45f};
                    push_line(g, (*clipped)[0], (*clipped)[1], s, color);
                }
            }
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto at = place(points[i].position);
            if (!at) continue;
            const float x = (*at)[0], y = (*at)[1];
            const Rgba fill = points[i].owner ? team_color(scene.teams, *points[i].owner, 1.0f)
                                              : byte_color(scene.neutral_color, 1.0f);
            // 4 s / √2 is the distance from the diamond's centre to its sides, the counterpart of
            // the 4 s used for the square anchor mark.
            draw_map_marker_quad(g, diamond(x, y, 4.0f * s), {x, y}, 4.0f * s / std::numbers::sqrt2_v<float>,
                                 s / 2.0f, kOutlineDark, fill);
            if (scene.full) {
                const Rect& r = window.rect;
                const std::string number = std::to_string(i + 1);
                const float tw = draw2d::measure_interface_text(number, s, g.font());
                // The inner max keeps the upper bound at or above the lower one even when the
                // number is wider than the panel.
                const float tx = std::clamp(x + 6.0f * s, r[0], std::max(r[0], r[0] + r[2] - tw));
                const float ty = std::clamp(y - 8.0f * s, r[1], std::max(r[1], r[1] + r[3] - 16.0f * s));
                draw2d::draw_interface_text(g, tx, ty, s, number, kMarkText);
            }
            // The id is the index into scene.control_points, which tooltip_lines uses to find the
            // label again; reports and signals are offered the same way.
            offer({TooltipCandidate::Kind::ControlPoint, MapContactKind::Player, i, 0, false}, *at);
        }
    }

    // Whether a player entry of this id is present, looked up in the
    // entries' ids sorted once per drawing.
    bool present(std::uint64_t id) {
        // The ids are gathered on the first call, so a drawing that never asks pays nothing. The
        // list lives in out to reuse its storage between frames, and it must be sorted for the
        // binary search.
        if (!present_sorted) {
            out.present_players.clear();
            for (const MapPlayer& p : scene.players)
                if (p.present) out.present_players.push_back(p.id);
            std::sort(out.present_players.begin(), out.present_players.end());
            present_sorted = true;
        }
        return std::binary_search(out.present_players.begin(), out.present_players.end(), id);
    }

    void contacts(const MapViewer& viewer) {
        const float s = scene.s;
        // Taken once, so that the contacts of a frame are judged at the same instant.
        const double now = contact_time(scene);
        for (std::size_t i = 0; i < scene.contacts.size(); ++i) {
            const MapContact& c = scene.contacts[i];
            const auto shade = contact_shade(c, now, scene.hold_ticks, scene.fade_ticks);
            if (!shade) continue;
            if (c.kind == MapContactKind::Player) {
                // The viewer's own contact is left out because draw_map draws that symbol itself,
                // on top of the others.
                if (!c.display || c.id == viewer.id) continue;
                // A teammate needs a present roster entry, while an enemy is shown on the strength
                // of the contact alone.
                if (c.team == viewer.team && !present(c.id)) continue;
            }
            const auto at = place(c.position);
            if (!at) continue;
            const float x = (*at)[0], y = (*at)[1];
            const Rgba color = team_color(scene.teams, c.team, shade->opacity);
            const Rgba outline = {kOutlineDark[0], kOutlineDark[1], kOutlineDark[2], shade->opacity};
            switch (c.kind) {
                case MapContactKind::Player:
                    draw_map_symbol(g, *at, s, MapSymbol::player(c.yaw), color, false);
                    // The conditional picks one of the two counters itself, and that one is
                    // incremented.
                    ++(c.team == viewer.team ? out.counts.teammates : out.counts.enemies);
                    break;
                case MapContactKind::Anchor:
                    draw_map_marker_quad(g,
                                         {{{x - 4 * s, y - 4 * s}, {x + 4 * s, y - 4 * s}, {x + 4 * s, y + 4 * s},
                                           {x - 4 * s, y + 4 * s}}},
                                         {x, y}, 4.0f * s, s / 2.0f, outline, color);
                    ++out.counts.anchors;
                    break;
                case MapContactKind::Marker:
                    draw_map_marker_quad(g, diamond(x, y, 4.0f * s), {x, y}, 4.0f * s / std::numbers::sqrt2_v<float>,
                                         s / 2.0f, outline, color);
                    ++out.counts.objectives;
                    break;
            }
            // Counts anything not current, including contacts still at full opacity during their
            // hold time.
            if (!shade->current) ++out.counts.fading;
            out.drawn_contacts.push_back(i);
            offer({TooltipCandidate::Kind::Contact, c.kind, c.id, c.team, shade->current}, *at);
        }
    }

    void reports() {
        const ReportClock clock = scene.report_clock.value_or(ReportClock{});
        // Stays at 0 when the clock's local tick lies ahead, where the unsigned subtraction would
        // wrap to a huge number.
        const std::uint64_t elapsed = scene.tick > clock.local_tick ? scene.tick - clock.local_tick : 0;
        if (elapsed > 2147483647ull) return;
        // Carries the clock's base forward by the local ticks passed since: base 1000 at local
        // tick 500 makes 1030 at tick 530. A report observed at 1010 and expiring at 1040 then has
        // age 20 of 30 and is drawn; ten ticks later it is gone.
        const std::uint32_t now = clock.base + static_cast<std::uint32_t>(elapsed);
        for (std::size_t i = 0; i < scene.reports.size(); ++i) {
            const MapSensorReport& r = scene.reports[i];
            const std::uint64_t lifetime = r.expires > r.observed ? r.expires - r.observed : 0;
            // Unsigned 32-bit subtraction gives the right age across a wrap: now 5 and observed
            // 4294967290 make 11. A report observed one tick after now gets age 4294967295, beyond
            // any ordinary lifetime.
            const std::uint32_t age = now - static_cast<std::uint32_t>(r.observed);
            if (age >= lifetime) continue;
            const auto at = place(r.position);
            if (!at) continue;
            draw_map_symbol(g, *at, scene.s, MapSymbol::report(), kReportRed, false);
            ++out.counts.sensors;
            out.drawn_reports.push_back(i);
            offer({TooltipCandidate::Kind::Report, MapContactKind::Player, i, 0, false}, *at);
        }
    }

    void signals(const MapViewer& viewer) {
        const Rgba color = team_color(scene.teams, viewer.team, 1.0f);
        for (std::size_t i = 0; i < scene.signals.size(); ++i) {
            const MapSignal& sig = scene.signals[i];
            // Signals of other teams stay hidden. Dropping definitions out of range here is what
            // allows tooltip_lines to index signal_defs without checking again.
            if (sig.team != viewer.team || sig.definition >= scene.signal_defs.size()) continue;
            const auto at = place(sig.position);
            if (!at) continue;
            draw_map_symbol(g, *at, scene.s, MapSymbol::signal(scene.signal_defs[sig.definition].glyph), color, false);
            out.drawn_signals.push_back(i);
            offer({TooltipCandidate::Kind::Signal, MapContactKind::Player, i, 0, false}, *at);
        }
    }
};

}  // namespace

std::string_view name(MapContactKind kind) noexcept {
    switch (kind) {
        case MapContactKind::Player: return "Player";
        case MapContactKind::Anchor: return "Anchor";
        case MapContactKind::Marker: return "Marker";
    }
    return "Player";
}

double contact_time(const MapScene& scene) noexcept {
    // The fraction moves the time smoothly between ticks, and the clamp keeps it from running past
    // the next one: tick 100 with fraction 0.25 is 100.25.
    return static_cast<double>(scene.tick) + std::clamp(static_cast<double>(scene.tick_fraction), 0.0, 1.0);
}

// Decides whether a contact is visible and how strongly. It is at full opacity while current or
// within the hold time, then fades linearly and finally has no shade at all. The map and the
// diagnostics both call this, so a change here alters both.
std::optional<ContactShade> contact_shade(const MapContact& c, double now, std::uint16_t hold, std::uint16_t fade) noexcept {
    // The difference is read as signed, so a sighting counts when its sequence is later than the
    // removal: with removal 7, sequence 7 stays hidden and 8 brings the contact back.
    if (c.removal_sequence && static_cast<std::int32_t>(c.latest_sequence - *c.removal_sequence) <= 0) return std::nullopt;
    const double seen = static_cast<double>(c.last_seen) + static_cast<double>(kInterpolationDelayTicks);
    // An expiry time, where there is one, replaces the last sighting as the start of the hold. It
    // has no say in the test for current below.
    const double reference = c.expires ? static_cast<double>(*c.expires) : seen;
    // The flag alone isn't enough; the sighting, with the interpolation delay added, must also
    // reach the present time.
    if (c.current && seen >= now) return ContactShade{1.0f, true};
    if (reference + hold > now) return ContactShade{1.0f, false};
    // With no fade time the contact disappears right after the hold, and the division below is
    // never made with zero.
    if (fade == 0) return std::nullopt;
    // With reference 100, hold 60 and fade 40, time 170 is 10 ticks into the fade: 10 / 40 = 0.25,
    // leaving an opacity of 0.75. At 200 the opacity reaches 0 and the contact has no shade.
    const double faded = std::max(now - reference - hold, 0.0) / fade;
    const auto opacity = static_cast<float>(std::clamp(1.0 - faded, 0.0, 1.0));
    if (opacity == 0.0f) return std::nullopt;
    return ContactShade{opacity, false};
}

void TooltipCandidates::offer(const TooltipCandidate& candidate, float d2, float s) noexcept {
    // The reach is 7 s, compared as squares: 196 for s = 2. Written as a negation, the test also
    // turns away a NaN distance.
    if (!(d2 <= (7.0f * s) * (7.0f * s))) return;
    // Counted before a slot is sought, so marks that find no room still add to the number behind
    // "+N MORE".
    ++count;
    // Insert before the first slot that is empty or farther; the slots after
    // it shift down one place as they are, so equal distances keep the order
    // they were offered in, and the fourth drops off.
    std::size_t at = 0;
    while (at < slots.size() && slots[at] && slots[at]->second <= d2) ++at;
    if (at == slots.size()) return;
    // Works from the back so that no slot is overwritten before it has been copied. With squared
    // distances 1, 4, 9, 16 and a new 5, the slots become 1, 4, 5, 9.
    for (std::size_t i = slots.size() - 1; i > at; --i) slots[i] = slots[i - 1];
    slots[at] = std::make_pair(candidate, d2);
}

void tooltip_lines(const MapScene& scene, const TooltipCandidates& candidates, std::vector<std::string>& lines) {
    const auto team_label = [&](std::uint8_t team) -> std::string_view {
        return team < scene.teams.size() ? std::string_view(scene.teams[team].label) : std::string_view();
    };
    std::size_t n = 0;
    while (n < candidates.slots.size() && candidates.slots[n]) ++n;
    // Strings already in the list are kept and cleared one by one, so a caller passing the same
    // vector each frame reuses their storage.
    lines.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TooltipCandidate& c = candidates.slots[i]->first;
        std::string& line = lines[i];
        line.clear();
        switch (c.kind) {
            case TooltipCandidate::Kind::Contact: {
                if (!c.current) line += "LAST SEEN \u00b7 ";
                if (c.contact_kind == MapContactKind::Anchor) {
                    line += scene.anchor_label;
                } else if (c.contact_kind == MapContactKind::Marker) {
                    line += scene.marker_label;
                } else if (scene.viewer && c.id == scene.viewer->id && scene.playing && scene.viewer->own_body) {
                    // Needs the viewed body to be one's own while playing; otherwise the viewed
                    // player is given by name after "PLAYER".
                    line += "YOU";
                } else if (scene.viewer && c.id == scene.viewer->id) {
                    line += "PLAYER \u00b7 ";
                    line += roster_name(scene.players, c.id);
                } else {
                    line += roster_name(scene.players, c.id);
                }
                line += " \u00b7 ";
                line += team_label(c.team);
                break;
            }
            case TooltipCandidate::Kind::Report:
                line += "SENSOR CONTACT";
                break;
            case TooltipCandidate::Kind::ControlPoint: {
                // Here the id is an index, so this must be the scene from which the candidates
                // were gathered.
                const MapControlPoint& p = scene.control_points[c.id];
                line += p.label;
                const std::string_view owner = p.owner ? team_label(*p.owner) : std::string_view();
                if (!owner.empty()) {
                    line += " \u00b7 ";
                    line += owner;
                }
                if (p.contested) {
                    line += " \u00b7 ";
                    line += scene.contested_text;
                }
                break;
            }
            case TooltipCandidate::Kind::Signal: {
                const MapSignal& sig = scene.signals[c.id];
                line += scene.signal_defs[sig.definition].label;
                line += " \u00b7 ";
                line += roster_name(scene.players, sig.issuer);
                break;
            }
        }
    }
}

std::vector<std::string> tooltip_lines(const MapScene& scene, const TooltipCandidates& candidates) {
    std::vector<std::string> lines;
    tooltip_lines(scene, candidates, lines);
    return lines;
}

// Places the box to the lower right of the pointer and flips it to the other side on an axis where
// it would overrun the window's 8 s margin. Two rows at s = 1 make it 2 * 22 + 10 = 54 high.
Rect tooltip_box(float widest, std::size_t rows, float s, std::array<float, 2> pointer, float width, float height) {
    const float W = std::min(widest + 16.0f * s, width - 16.0f * s);
    const float H = 22.0f * s * static_cast<float>(rows) + 10.0f * s;
    float x = pointer[0] + 12.0f * s;
    // In a window 800 wide, a box of 200 at pointer 700 would end at 912, past 792, so it moves to
    // 700 - 12 - 200 = 488.
    if (x + W > width - 8.0f * s) x = pointer[0] - 12.0f * s - W;
    // The max is applied last, so when the box doesn't fit, the left margin wins and the start of
    // the text stays in view; the vertical axis follows the same rule.
    x = std::max(8.0f * s, std::min(x, width - 8.0f * s - W));
    float y = pointer[1] + 16.0f * s;
    if (y + H > height - 8.0f * s) y = pointer[1] - 12.0f * s - H;
    y = std::max(8.0f * s, std::min(y, height - 8.0f * s - H));
    return {x, y, W, H};
}

void draw_map(InterfaceGeometry& g, const MapScene& scene, MapDrawResult& out) {
    // The lists and the tooltip's lines keep their storage.
    std::vector<std::string> spare_lines;
    // Rescues the line storage before the reset below destroys the old tooltip.
    if (out.tooltip) spare_lines = std::move(out.tooltip->lines);
    out.tooltip.reset();
    // Everything is reset ahead of the early returns, so a frame that draws nothing leaves no
    // results from the previous one.
    out.drawn = false;
    out.window = MapWindow{};
    out.frame = Rect{};
    out.counts = MapCounts{};
    out.candidates = TooltipCandidates{};
    out.drawn_contacts.clear();
    out.drawn_reports.clear();
    out.drawn_signals.clear();
    const auto extent = world_extent(scene.bounds);
    if (extent[0] == 0 || extent[1] == 0) return;
    const float s = scene.s;
    if (scene.full) {
        const FullMapLayout layout = full_map_layout(scene.width, scene.height, s, scene.bounds);
        draw2d::push_solid_quad(g, {0, 0, scene.width, scene.height}, {0.0f, 0.0f, 0.0f, 0.65f});
        draw2d::push_solid_quad(g, layout.frame, {0.02f, 0.024f, 0.026f, 0.94f});
        out.frame = layout.frame;
        out.window = scene.view.visible_window(layout.window);
    } else {
        // The minimap is built around the viewer's position and can't exist without one; the full
        // map can be shown with nobody viewed.
        if (!scene.viewer) return;
        out.window = minimap_window(scene.width, s, scene.bounds, scene.minimap_level, scene.viewer->position);
    }
    out.drawn = true;
    draw_panel(g, scene, out.window);
    // While the map is being dragged no candidates are collected, and so no tooltip appears.
    const bool hover = scene.full && scene.hover && !scene.view.dragging &&
                       rect_contains(out.window.rect, scene.pointer[0], scene.pointer[1]);
    ContentDrawer d{g, scene, out.window, out, hover, false};
    if (scene.viewer && scene.control_points_shown) d.control_points();
    if (scene.viewer) d.contacts(*scene.viewer);
    if (scene.playing && scene.viewer) d.reports();
    if (scene.playing && scene.viewer && scene.signals_allowed) d.signals(*scene.viewer);
    if (scene.viewer) {
        // Drawn after the other marks so that it lies on top. Being offered last, it ranks behind
        // marks at an equal distance.
        if (const auto at = d.place(scene.viewer->position)) {
            draw_map_symbol(g, *at, s, MapSymbol::player(scene.viewer->yaw), team_color(scene.teams, scene.viewer->team, 1.0f),
                            true);
            d.offer({TooltipCandidate::Kind::Contact, MapContactKind::Player, scene.viewer->id, scene.viewer->team, true},
                    *at);
        }
    }
    if (!hover) return;
    MapTooltip tip;
    tip.lines = std::move(spare_lines);
    tooltip_lines(scene, out.candidates, tip.lines);
    if (tip.lines.empty()) return;
    // Six marks in reach with four lines shown leave 2, drawn as "+2 MORE".
    tip.extra = out.candidates.count > tip.lines.size() ? out.candidates.count - tip.lines.size() : 0;
    char more_text[40] = {};
    std::string_view more;
    if (tip.extra > 0) {
        const int n = std::snprintf(more_text, sizeof more_text, "+%llu MORE", static_cast<unsigned long long>(tip.extra));
        // snprintf returns the length it wanted to write, or a negative value on failure; the
        // clamp keeps the view within the 39 characters that the buffer can hold.
        more = std::string_view(more_text, static_cast<std::size_t>(std::clamp(n, 0, 39)));
    }
    float widest = more.empty() ? 0.0f : draw2d::measure_interface_text(more, s);
    for (const auto& line : tip.lines) widest = std::max(widest, draw2d::measure_interface_text(line, s));
    // The "more" line takes a row of its own, so it has to be counted in the height as well as in
    // the width.
    tip.box = tooltip_box(widest, tip.lines.size() + (more.empty() ? 0 : 1), s, scene.pointer, scene.width,
                          scene.height);
    const Rect& b = tip.box;
    draw2d::push_solid_quad(g, b, kTooltipBack);
    for (std::size_t i = 0; i < tip.lines.size(); ++i) {
        // tooltip_box may have capped the width to the window, so the text is fitted to the inside
        // of the box, 8 s in from both sides.
        const auto text = draw2d::fit_interface_text(tip.lines[i], b[2] - 16.0f * s, s, g.font());
        draw2d::draw_interface_text(g, b[0] + 8.0f * s, b[1] + 6.5f * s + 22.0f * s * static_cast<float>(i), s, text,
                                    {0.95f, 0.96f, 0.95f, 1.0f});
    }
    if (!more.empty())
        draw2d::draw_interface_text(g, b[0] + 8.0f * s, b[1] + 6.5f * s + 22.0f * s * static_cast<float>(tip.lines.size()),
                                    s, more, kLabelGrey);
    // b refers to the box inside tip, so the move has to wait until drawing is finished.
    out.tooltip = std::move(tip);
}

// Starts from an empty result on each call; passing in a result kept between frames reuses its
// lists instead.
MapDrawResult draw_map(InterfaceGeometry& g, const MapScene& scene) {
    MapDrawResult out;
    draw_map(g, scene, out);
    return out;
}

}  // namespace tovek::ui
